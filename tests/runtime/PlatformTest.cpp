// Platform layer: file mapping, processes, sockets, events and threads, folders, library names.
#include "FileClock.h"
#include "TestSupport.h"

#include "runtime/platform/Library.h"
#include "runtime/platform/ReadOnlyFile.h"
#include "runtime/platform/Paths.h"
#include "runtime/platform/Process.h"
#include "runtime/platform/Socket.h"
#include "runtime/platform/Threads.h"
#include "runtime/sync/ThreadObject.h"
#include "runtime/util/OsUtils.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <fstream>
#include <future>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

using namespace Qor::Platform;
using RuntimeTest::ScratchDir;
using namespace std::chrono_literals;

TEST(FileReading, ReadsByOffsetAndComesBackShortOnceTheFileShrinks)
{
    ScratchDir dir;
    RuntimeTest::WriteFile(dir.File("capture.bin"), "header and records");
    ReadOnlyFile file;
    ASSERT_TRUE(file.Open(dir.File("capture.bin")));
    ASSERT_EQ(file.Size(), 18u);
    char bytes[8] = {};
    EXPECT_EQ(file.ReadAt(7, bytes, 3), 3u);
    EXPECT_EQ(std::string(bytes, 3), "and");
    ReadOnlyFile moved(std::move(file));
    EXPECT_FALSE(file.IsOpen());
    // Cut while open: later reads give what is left, and nothing faults.
    std::filesystem::resize_file(dir.File("capture.bin"), 9);
    EXPECT_EQ(moved.ReadAt(7, bytes, 8), 2u);
    EXPECT_EQ(moved.ReadAt(12, bytes, 4), 0u);

    std::string error;
    ReadOnlyFile missing;
    EXPECT_FALSE(missing.Open(dir.File("missing.bin"), &error));
    EXPECT_NE(error.find("missing.bin"), std::string::npos);
    EXPECT_FALSE(missing.Open(dir.Folder(), &error)); // a folder is no capture
    EXPECT_FALSE(missing.IsOpen());
}

// A named pipe (put where a capture was, between a host's look and the open) is refused at once, without
// waiting for a writer.
TEST(FileReading, ANamedPipeIsRefusedWithoutWaiting)
{
    ScratchDir dir;
    ASSERT_EQ(::mkfifo(dir.File("capture.bin").c_str(), 0600), 0);
    auto opened = std::async(std::launch::async,
                             [&]
                             {
                                 std::string error;
                                 ReadOnlyFile file;
                                 return file.Open(dir.File("capture.bin"), &error) ? std::string() : error;
                             });
    if (opened.wait_for(30s) != std::future_status::ready)
    {
        ADD_FAILURE() << "opening a named pipe waits for a writer";
        std::_Exit(1); // the waiting thread cannot be stopped
    }
    EXPECT_NE(opened.get().find("Not a regular file"), std::string::npos);
}

// Rewritten in place the open file is another content; a file only read stays the one opened, and so does
// one deleted or replaced by a rename, whose bytes the open file still reads.
TEST(FileReading, TellsWhetherTheOpenContentsChanged)
{
    ScratchDir dir;
    const std::string path = dir.File("capture.bin");
    enum Change
    {
        kWrite,
        kRenameOver,
        kDelete,
        kNone
    };
    const struct
    {
        const char* what;
        Change change;
        const char* text; // written over the open file, or into the one renamed over it
        bool unchanged;
    } cases[] = {
        {"same length", kWrite, "HEADER AND RECORDS", false},
        {"longer", kWrite, "HEADER AND RECORDS AND MORE", false},
        {"shorter", kWrite, "HEADER", false},
        {"renamed over", kRenameOver, "HEADER AND RECORDS", true},
        {"deleted", kDelete, nullptr, true},
        {"only read", kNone, nullptr, true},
    };
    for (const auto& c : cases)
    {
        RuntimeTest::WriteFile(path, "header and records");
        ReadOnlyFile file;
        ASSERT_TRUE(file.Open(path));
        EXPECT_TRUE(file.Unchanged()) << c.what;
        EXPECT_EQ(file.Identity().size, 18u) << c.what;
        // Taking a name away must move the change time for the case to show anything.
        testsupport::WaitForFileClockToPass(path);
        if (c.change == kWrite)
        {
            const auto written = std::filesystem::last_write_time(path);
            RuntimeTest::WriteFile(path, c.text);
            // A rewrite within the file system's time step would keep the time: it is set apart here.
            std::filesystem::last_write_time(path, written + std::chrono::seconds(1));
        }
        else if (c.change == kRenameOver)
        {
            RuntimeTest::WriteFile(dir.File("saved.bin"), c.text);
            std::filesystem::rename(dir.File("saved.bin"), path);
        }
        else if (c.change == kDelete)
        {
            std::filesystem::remove(path);
        }
        EXPECT_EQ(file.Unchanged(), c.unchanged) << c.what;
        char bytes[6] = {};
        EXPECT_EQ(file.ReadAt(0, bytes, 6), 6u) << c.what;
        EXPECT_EQ(std::string(bytes, 6), c.unchanged ? "header" : "HEADER") << c.what;
    }
    ReadOnlyFile closed;
    EXPECT_FALSE(closed.Unchanged());
}

TEST(FileReading, PrivateMemoryIsZeroUntilWritten)
{
    PrivateMemory memory;
    ASSERT_TRUE(memory.Reserve(uint64_t{1} << 32)); // reserved, not committed
    EXPECT_EQ(memory.Data()[(uint64_t{1} << 32) - 1], 0);
    memory.Data()[12345] = 7;
    EXPECT_EQ(memory.Data()[12345], 7);
    memory.Release();
    EXPECT_EQ(memory.Data(), nullptr);
}

TEST(Process, StartsWithoutShellAndReportsExitCode)
{
    Process p;
    // Arguments reach the program as they are: no shell splits or expands them.
    ASSERT_TRUE(p.Start("/bin/sh", {"-c", "test \"$0\" = 'a b;*' && exit 3", "a b;*"}));
    EXPECT_TRUE(p.Wait(20s));
    EXPECT_EQ(p.TryGetExitCode(), 3);
    EXPECT_EQ(p.Wait(), 3);

    Process running;
    ASSERT_TRUE(running.Start("/bin/sh", {"-c", "while :; do :; done"}));
    EXPECT_FALSE(running.Wait(1ms));
    EXPECT_FALSE(running.TryGetExitCode().has_value());
    EXPECT_TRUE(running.Kill());
    EXPECT_EQ(running.Wait(), 128 + 9);

    std::string error;
    Process relative;
    EXPECT_FALSE(relative.Start("sh", {}, &error));
    EXPECT_FALSE(relative.IsStarted());
    Process missing;
    EXPECT_FALSE(missing.Start("/nonexistent/program", {}, &error));
}

// Whether a process has ended (gone, or a zombie left for its parent), once it has or the wait ran out.
bool EndedWithin(pid_t pid, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string skip, name, state;
        if (!(stat >> skip >> name >> state) || state == "Z" || state == "X")
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
}

// A child of a session of its own leads its group, which no process of this session can join; what it writes
// is read back here; its group ends as it is reaped, and once reaped nothing is signalled.
TEST(Process, OwnSessionCapturedOutputAndTheGroupEndedAtTheReap)
{
    SpawnOptions options;
    options.ownSession = true;
    options.captureOutput = true;
    Process p;
    // The child leaves a process of its own in its group, tells its id, and waits to be ended.
    ASSERT_TRUE(
        p.Start("/bin/sh", {"-c", "echo out; echo err >&2; sleep 60 & echo $!; exec sleep 60"}, options));
    EXPECT_EQ(::getsid(p.Id()), p.Id());
    EXPECT_EQ(::getpgid(p.Id()), p.Id());
    const pid_t joiner = ::fork();
    if (joiner == 0)
        ::_exit(::setpgid(0, p.Id()) == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(joiner, &status, 0), joiner);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "a process of another session joined";

    std::string output;
    char buffer[256];
    for (int i = 0; i < 500 && std::count(output.begin(), output.end(), '\n') < 3; ++i)
    {
        output.append(buffer, p.ReadOutput(buffer, sizeof buffer));
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(output.rfind("out\nerr\n", 0), 0u) << output;
    const pid_t left = static_cast<pid_t>(std::stol(output.substr(8)));
    EXPECT_EQ(::getpgid(left), p.Id());
    EXPECT_TRUE(p.Kill());
    EXPECT_EQ(p.Wait(), 128 + 9);
    EXPECT_TRUE(EndedWithin(left, 20s)) << "what the child started outlived its reap";
    EXPECT_FALSE(p.Kill());
    EXPECT_FALSE(p.KillGroup());
    EXPECT_EQ(p.ReadOutput(buffer, sizeof buffer), 0u);
}

// A host thread that forks (without exec) while a start's pipes exist holds their ends open for as long as
// its child lives; the start waits for no such fork, and is over while the fork's child still sleeps.
std::mutex g_forkMutex;
std::condition_variable g_forkChanged;
bool g_forkAsked = false;
pid_t g_forked = -1;

void AskAHostThreadToFork()
{
    std::unique_lock lock(g_forkMutex);
    g_forkAsked = true;
    g_forkChanged.notify_all();
    g_forkChanged.wait(lock, [] { return g_forked != -1; });
}

TEST(Process, AStartWaitsForNoForkOfAnotherThread)
{
    std::thread host(
        [&]
        {
            std::unique_lock lock(g_forkMutex);
            g_forkChanged.wait(lock, [] { return g_forkAsked; });
            const pid_t child = ::fork();
            if (child == 0)
            {
                ::sleep(20);
                ::_exit(0);
            }
            g_forked = child;
            g_forkChanged.notify_all();
        });
    SetSpawnObserver(&AskAHostThreadToFork);
    Process p;
    SpawnOptions options;
    options.captureOutput = true;
    options.endWithParent = true;
    EXPECT_TRUE(p.Start("/bin/true", {}, options));
    SetSpawnObserver(nullptr);
    host.join();
    ASSERT_GT(g_forked, 0);
    int status = 0;
    EXPECT_EQ(::waitpid(g_forked, &status, WNOHANG), 0) << "the start waited until the fork's child ended";
    ::kill(g_forked, SIGKILL);
    ::waitpid(g_forked, &status, 0);
    EXPECT_EQ(p.Wait(), 0);
}

// A copy of a Process that a fork of its parent made (a host's worker that runs destructors, say) leaves the
// child alone: it is not the copy's child, so nothing there waits for it, signals it or ends it.
TEST(Process, AForksCopyLeavesTheChildAlone)
{
    SpawnOptions options;
    options.ownSession = true;
    options.endWithParent = true;
    Process p;
    ASSERT_TRUE(p.Start("/bin/sleep", {"60"}, options));
    const pid_t copy = ::fork();
    if (copy == 0)
    {
        const bool killed = p.Kill() || p.KillGroup();
        const bool waited = p.Wait(0ms);
        p = Process();
        ::_exit(killed ? 1 : waited ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(copy, &status, 0), copy);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the copy signalled the child, or took it for its own";
    EXPECT_FALSE(p.TryGetExitCode().has_value()) << "the child was ended from the copy";
    EXPECT_TRUE(p.Kill());
    EXPECT_EQ(p.Wait(), 128 + SIGKILL);
}

// How a host handles its children's ends, for a process of the test's own: reaped in its SIGCHLD handler,
// or SIGCHLD ignored (the system reaps them).
void ReapEveryChild(int)
{
    const int saved = errno;
    while (::waitpid(-1, nullptr, WNOHANG) > 0)
    {
    }
    errno = saved;
}

// What a run in an id namespace of its own found; each failure is an exit code of its own.
enum IdRun : int
{
    kIdRunKept = 0,        // the process that took the id lived on, and the ended child's exit code was told
    kIdRunCannotSetUp = 2, // no namespace, no /proc of its own or no id of choice: the case cannot be made
    kIdRunNotTaken = 3,    // the id was not given to the later process
    kIdRunSignalled = 4,   // the process that took the id was ended
    kIdRunCodeLost = 5,    // how the child ended was not told
};

// As the first process of a new id namespace: a child of a session of its own ends, the host's handling
// reaps it, and the host's next child is given its id. Ending, waiting for and reaping the first child then
// never signals that next child, and tells how the first ended.
[[noreturn]] void TakeTheIdOfAnEndedChild(bool ignore)
{
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", 0, nullptr) != 0)
        ::_exit(kIdRunCannotSetUp);
    struct sigaction action
    {
    };
    action.sa_handler = ignore ? SIG_IGN : &ReapEveryChild;
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    ::sigaction(SIGCHLD, &action, nullptr);
    SpawnOptions options;
    options.ownSession = true;
    Process p;
    if (!p.Start("/bin/sh", {"-c", "exit 3"}, options))
        ::_exit(kIdRunCannotSetUp);
    const pid_t id = p.Id();
    // Gone, reaped by the host's handling.
    for (int i = 0; i < 2000 && (::kill(id, 0) == 0 || errno != ESRCH); ++i)
        ::usleep(1000);
    const int lastId = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY);
    const std::string before = std::to_string(id - 1);
    if (lastId < 0 || ::write(lastId, before.data(), before.size()) != static_cast<ssize_t>(before.size()))
        ::_exit(kIdRunCannotSetUp);
    ::close(lastId);
    const pid_t later = ::fork();
    if (later == 0)
    {
        for (;;)
            ::pause();
    }
    if (later != id)
        ::_exit(kIdRunNotTaken);
    p.Kill();
    p.KillGroup();
    p.Wait(1s);
    const std::optional<int> code = p.TryGetExitCode();
    const bool kept = ::kill(later, 0) == 0;
    ::kill(later, SIGKILL);
    ::_exit(!kept ? kIdRunSignalled : code != 3 ? kIdRunCodeLost : kIdRunKept);
}

// A host that reaps its children, or ignores SIGCHLD, gives an ended child's id away behind its Process: the
// Process holds the child by its descriptor and signals the process that took the id never. Run in an id
// namespace of its own, where the id a process is given can be chosen.
TEST(Process, AnIdTheSystemGaveAwayIsNeverSignalled)
{
    for (const bool ignore : {false, true})
    {
        SCOPED_TRACE(ignore ? "a host that ignores SIGCHLD" : "a host that reaps its children");
        const pid_t run = ::fork();
        if (run == 0)
        {
            if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0)
                ::_exit(kIdRunCannotSetUp);
            const pid_t first = ::fork();
            if (first == 0)
                TakeTheIdOfAnEndedChild(ignore);
            int status = 0;
            ::_exit(first > 0 && ::waitpid(first, &status, 0) == first && WIFEXITED(status)
                        ? WEXITSTATUS(status)
                        : kIdRunCannotSetUp);
        }
        ASSERT_GT(run, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(run, &status, 0), run);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == kIdRunCannotSetUp)
            GTEST_SKIP() << "no id namespace of its own can be made here";
        EXPECT_EQ(WEXITSTATUS(status), kIdRunKept);
    }
}

TEST(Socket, LoopbackRoundTripAndClosedPeer)
{
    TcpListener listener;
    ASSERT_TRUE(listener.Listen(0));
    ASSERT_NE(listener.Port(), 0);
    TcpSocket client;
    ASSERT_TRUE(client.Connect("127.0.0.1", listener.Port()));
    TcpSocket server = listener.Accept(20s);
    ASSERT_TRUE(server.IsOpen());
    for (SocketHandle h : {client.Handle(), server.Handle()})
        EXPECT_NE(::fcntl(h, F_GETFD) & FD_CLOEXEC, 0); // children never inherit them

    ASSERT_TRUE(client.SendAll("VQOR", 4));
    char hello[4];
    ASSERT_TRUE(server.ReceiveAll(hello, 4));
    EXPECT_EQ(std::string(hello, 4), "VQOR");

    server.Close();
    ASSERT_TRUE(client.WaitReadable(20s));
    char byte;
    EXPECT_EQ(client.Receive(&byte, 1), 0);
    // Writing to a closed peer fails instead of raising SIGPIPE.
    bool failed = false;
    const std::string chunk(65536, 'x');
    for (int i = 0; i < 100 && !failed; ++i)
        failed = !client.SendAll(chunk.data(), chunk.size());
    EXPECT_TRUE(failed);

    // The helper of the channel's transport answers non-zero on success and zero for a handle that is none.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    EXPECT_NE(Qor::DisableHandleInheritance(fd), 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
    EXPECT_EQ(Qor::DisableHandleInheritance(-1), 0);

    TcpSocket refused;
    listener.Close();
    EXPECT_FALSE(refused.Connect("127.0.0.1", 1));
}

uint64_t InodeOf(SocketHandle handle)
{
    struct stat status
    {
    };
    return ::fstat(handle, &status) == 0 ? static_cast<uint64_t>(status.st_ino) : 0;
}

// The socket at the other end of a loopback connection is found in the connection tables, and a process
// group holds it only when one of its processes has it among its descriptors.
TEST(Socket, PeerOfALoopbackConnectionAndTheGroupThatHoldsIt)
{
    TcpListener listener;
    ASSERT_TRUE(listener.Listen(0));
    TcpSocket client;
    ASSERT_TRUE(client.Connect("127.0.0.1", listener.Port()));
    TcpSocket server = listener.Accept(20s);
    ASSERT_TRUE(server.IsOpen());
    const uint64_t peer = PeerSocketInode(client.Handle());
    EXPECT_NE(peer, 0u);
    EXPECT_EQ(peer, InodeOf(server.Handle()));

    // Two children, each leading a group of its own; only the first inherits a copy of the peer's socket.
    const int inherited = ::dup(server.Handle());
    ASSERT_GE(inherited, 0);
    SpawnOptions options;
    options.ownProcessGroup = true;
    Process holder;
    ASSERT_TRUE(holder.Start("/bin/sleep", {"20"}, options));
    ::close(inherited);
    Process other;
    ASSERT_TRUE(other.Start("/bin/sleep", {"20"}, options));
    EXPECT_EQ(GroupHoldsSocket(holder.Id(), peer), SocketSearch::Held);
    EXPECT_EQ(GroupHoldsSocket(other.Id(), peer), SocketSearch::NotHeld);
    EXPECT_EQ(GroupHoldsSocket(holder.Id(), InodeOf(client.Handle())), SocketSearch::NotHeld);
    EXPECT_EQ(GroupHoldsSocket(holder.Id(), peer, std::chrono::steady_clock::now()), SocketSearch::OutOfTime);
    // A deadline still ahead when the search starts ends it once it passes, here while the leader is visited.
    static std::atomic<pid_t> visited{-1};
    SetSocketSearchObserver(
        [](pid_t process)
        {
            visited.store(process);
            std::this_thread::sleep_for(20ms);
        });
    EXPECT_EQ(GroupHoldsSocket(holder.Id(), peer, std::chrono::steady_clock::now() + 1ms),
              SocketSearch::OutOfTime);
    SetSocketSearchObserver(nullptr);
    EXPECT_EQ(visited.load(), holder.Id());
    for (Process* p : {&holder, &other})
    {
        p->Kill();
        p->Wait();
    }

    // A dual-stack IPv6 listener: its end is in the IPv6 table, under the IPv4-mapped loopback address.
    const int v6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(v6, 0);
    const int off = 0;
    ::setsockopt(v6, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:127.0.0.1", &address.sin6_addr), 1);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(v6, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(v6, 1), 0);
    ASSERT_EQ(::getsockname(v6, reinterpret_cast<sockaddr*>(&address), &length), 0);
    TcpSocket client6;
    ASSERT_TRUE(client6.Connect("127.0.0.1", ntohs(address.sin6_port)));
    const int accepted = ::accept4(v6, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(PeerSocketInode(client6.Handle()), InodeOf(accepted));
    ::close(accepted);
    ::close(v6);

    // A listener on the IPv6 loopback address alone is found by its port, and only while it listens.
    const int only6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(only6, 0);
    const int on = 1;
    ::setsockopt(only6, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    address = sockaddr_in6{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    length = sizeof address;
    ASSERT_EQ(::bind(only6, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(only6, 1), 0);
    ASSERT_EQ(::getsockname(only6, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint16_t port6 = ntohs(address.sin6_port);
    EXPECT_EQ(IPv6LoopbackListenerInode(port6), InodeOf(only6));
    ::close(only6);
    EXPECT_EQ(IPv6LoopbackListenerInode(port6), 0u);
}

TEST(Events, AutoResetReleasesOneManualStays)
{
    Event autoReset(Event::Kind::AutoReset);
    autoReset.Set();
    EXPECT_TRUE(autoReset.Wait(0ms));
    EXPECT_FALSE(autoReset.Wait(0ms));

    Event manual(Event::Kind::ManualReset);
    manual.Set();
    EXPECT_TRUE(manual.Wait(0ms));
    EXPECT_TRUE(manual.Wait(0ms));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(0ms));

    Event done(Event::Kind::AutoReset);
    Thread t;
    std::atomic<uint32_t> seen{0};
    t.Start(
        [&]
        {
            seen = CurrentThreadId();
            done.Set();
        });
    const uint32_t id = t.Id();
    EXPECT_TRUE(done.Wait(20s));
    t.Join();
    EXPECT_EQ(seen.load(), id);
    EXPECT_NE(seen.load(), CurrentThreadId());
}

class NamedWorker : public Qor::CThreadObject
{
public:
    ~NamedWorker() override
    {
        m_release.Set();
        Join();
    }
    void Run() override
    {
        SetCurrentThreadName("Logger");
        char name[16] = {};
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
        m_name = name;
        m_started.Set();
        m_release.Wait();
    }
    Event m_started{Event::Kind::ManualReset};
    Event m_release{Event::Kind::ManualReset};
    std::string m_name;
};

TEST(Threads, ThreadObjectRunsNamedAndIsJoined)
{
    NamedWorker worker;
    worker.Start();
    ASSERT_TRUE(worker.m_started.Wait(20s));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_EQ(worker.m_name, "Logger");
    worker.m_release.Set();
    worker.Join();
    EXPECT_FALSE(worker.IsRunning());
}

TEST(Paths, ExecutableAndModuleFolders)
{
    const std::string exe = ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.substr(exe.size() - 12), "test_runtime");
    EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(&ExecutablePath)), exe);
    EXPECT_EQ(OS_UTILS::GetExecutableFolder(), FolderOf(exe));
    EXPECT_EQ(OS_UTILS::GetExecutableFolder().back(), '/');
    LibraryHandle lib = LoadLibraryAbsolute(VTEST_MODULE_PATH);
    ASSERT_NE(lib, nullptr);
    EXPECT_TRUE(
        std::filesystem::equivalent(ModulePathOf(FindSymbol(lib, "VastelTestAnswer")), VTEST_MODULE_PATH));
    FreeLibrary(lib);
    EXPECT_EQ(FolderOf("plain"), "");
    EXPECT_EQ(ModulePathOf(nullptr), "");
}

TEST(Paths, EnvironmentVariables)
{
    ::setenv("VASTEL_TEST_EMPTY", "", 1);
    EXPECT_EQ(GetEnvironmentVariable("VASTEL_TEST_EMPTY"), std::optional<std::string>(""));
    ::unsetenv("VASTEL_TEST_EMPTY");
    EXPECT_FALSE(GetEnvironmentVariable("VASTEL_TEST_EMPTY").has_value());
}

TEST(LibraryNames, WindowsNamesMapToLinuxFiles)
{
    const std::pair<const char*, const char*> cases[] = {
        {"d3dcompiler_47.dll", "libd3dcompiler_47.so"},
        {"dxc/dxcompiler.dll", "dxc/libdxcompiler.so"},
        {"C:/x/Ntdll.DLL", "C:/x/libNtdll.so"},
        {"libqtrnotify.dll", "libqtrnotify.so"},
        {"libz.so.1", "libz.so.1"},
        {"dll", "dll"},
        {"a\\b\\dbghelp.dll", "a\\b\\libdbghelp.so"},
    };
    for (const auto& [windows, linux] : cases)
        EXPECT_EQ(MapLibraryName(windows), linux) << windows;
}

TEST(StringUtilities, ReplaceJoinAndDrivePrefix)
{
    struct Replace
    {
        const char *text, *pattern, *replacement, *expected;
    };
    const Replace replaces[] = {
        {"2024-03-05_14.07.09_87.last.tsv", ".last.", ".", "2024-03-05_14.07.09_87.tsv"},
        {"C:\\logs\\qor", "\\", "/", "C:/logs/qor"},
        {"aaa", "a", "aa", "aaaaaa"}, // continues after the inserted text
        {"abc", "", "x", "abc"},
        {"", "a", "b", ""},
    };
    for (const auto& r : replaces)
        EXPECT_EQ(Qor::ReplaceAll(r.text, r.pattern, r.replacement), r.expected) << r.text;
    EXPECT_EQ(Qor::ToBackslashes("dxc/dxil.dll"), "dxc\\dxil.dll");
    EXPECT_EQ(Qor::JoinPath("logs/", "a.tsv"), "logs/a.tsv");
    EXPECT_EQ(Qor::FormatLogValue(42) + Qor::FormatLogValue(std::string()), "42");

    EXPECT_TRUE(Qor::HasDrivePrefix(u" \tC:\\app"));
    EXPECT_TRUE(Qor::HasDrivePrefix(u"C:"));
    EXPECT_FALSE(Qor::HasDrivePrefix(u"\\\\server\\share"));
    EXPECT_FALSE(Qor::HasDrivePrefix(u"dxc\\dxil.dll"));
    EXPECT_FALSE(Qor::HasDrivePrefix(u"  C"));
}

} // namespace
