// Child processes: waiting, exit codes and ending them (the start is in ProcessSpawn.cpp).
#include "runtime/platform/Process.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <utility>

#include "runtime/platform/ProcessKeeper.h"

#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif

namespace Qor::Platform
{

namespace
{

std::atomic<SignalObserver> g_signalObserver{nullptr};

// What the system's headers may not name yet: the signal of a whole process group through its leader's
// descriptor (Linux 6.9), and the start of the record a descriptor tells of its process (Linux 6.15), whose
// exit status stays known after another reaped the process.
constexpr unsigned kSignalProcessGroup = 1u << 2;
struct ProcessDescriptorInfo
{
    uint64_t mask;
    uint64_t cgroupId;
    uint32_t ids[11];
    int32_t exitStatus;
};
constexpr uint64_t kInfoExit = 1u << 3;
const unsigned long kGetInfo = _IOWR(0xFF, 11, ProcessDescriptorInfo);

void Tell(pid_t target, int signal)
{
    if (const SignalObserver observer = g_signalObserver.load())
        observer(target, signal);
}

int Signal(pid_t target, int signal)
{
    Tell(target, signal);
    return ::kill(target, signal);
}

// A signal through the child's descriptor; target is its id (negative for its group) for the observer.
int SignalThrough(int pidfd, pid_t target, int signal, unsigned flags)
{
    Tell(target, signal);
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, flags));
}

// waitid on the child, through its descriptor when it has one (by id on a system that cannot wait on one).
int WaitChild(int pidfd, pid_t pid, siginfo_t& info, int flags)
{
    int r;
    do
    {
        info = siginfo_t{};
        r = pidfd >= 0 ? ::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, flags) : -1;
        if (pidfd < 0 || (r < 0 && errno == EINVAL))
            r = ::waitid(P_PID, static_cast<id_t>(pid), &info, flags);
    } while (r < 0 && errno == EINTR);
    return r;
}

} // namespace

void SetSignalObserver(SignalObserver observer)
{
    g_signalObserver.store(observer);
}

Process::Process() = default;

Process::~Process()
{
    if (m_pid > 0 && !m_exitCode)
        Reap(true);
    Forget();
}

Process::Process(Process&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_parent(std::exchange(other.m_parent, -1)),
      m_pidfd(std::exchange(other.m_pidfd, -1)), m_exitCode(std::exchange(other.m_exitCode, std::nullopt)),
      m_endSignal(std::exchange(other.m_endSignal, 0)), m_ownGroup(std::exchange(other.m_ownGroup, false)),
      m_output(std::exchange(other.m_output, -1)), m_keeper(std::move(other.m_keeper))
{
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other)
    {
        if (m_pid > 0 && !m_exitCode)
            Reap(true);
        Forget();
        m_pid = std::exchange(other.m_pid, -1);
        m_parent = std::exchange(other.m_parent, -1);
        m_pidfd = std::exchange(other.m_pidfd, -1);
        m_exitCode = std::exchange(other.m_exitCode, std::nullopt);
        m_endSignal = std::exchange(other.m_endSignal, 0);
        m_ownGroup = std::exchange(other.m_ownGroup, false);
        m_output = std::exchange(other.m_output, -1);
        m_keeper = std::move(other.m_keeper);
    }
    return *this;
}

void Process::CloseOutput()
{
    if (m_output >= 0)
        ::close(m_output);
    m_output = -1;
}

void Process::Forget()
{
    CloseOutput();
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    m_pidfd = -1;
    ReleaseKeeper();
}

void Process::ReleaseKeeper()
{
    // Only once the child was reaped (or never started): the keeper's end would end a running child. A fork's
    // copy has no keeper thread to join.
    if (m_keeper && m_parent != ::getpid())
        static_cast<void>(m_keeper.release());
    m_keeper.reset();
}

bool Process::Start(const std::string& path, const std::vector<std::string>& args, std::string* error)
{
    return Start(path, args, SpawnOptions{}, error);
}

void Process::RecordEnd(int code, int status)
{
    m_endSignal = code == CLD_EXITED ? 0 : status;
    m_exitCode = code == CLD_EXITED ? status : 128 + status;
}

bool Process::ReapById(bool block)
{
    // A child with a group of its own is first seen to have ended without being reaped, so that its group can
    // be ended while the child's id still names it.
    siginfo_t info{};
    const int flags = WEXITED | (block ? 0 : WNOHANG) | (m_ownGroup ? WNOWAIT : 0);
    if (WaitChild(-1, m_pid, info, flags) < 0)
    {
        m_exitCode = -1; // not our child any more (reaped elsewhere): nothing is signalled
        return true;
    }
    if (info.si_pid != m_pid)
        return false; // still running
    if (m_ownGroup)
    {
        // What the child started ends with it.
        Signal(-m_pid, SIGKILL);
        WaitChild(-1, m_pid, info, WEXITED);
    }
    RecordEnd(info.si_code, info.si_status);
    return true;
}

bool Process::Reap(bool block)
{
    if (m_pid <= 0)
        return false;
    if (m_exitCode)
        return true;
    if (m_parent != ::getpid())
    {
        m_exitCode = -1; // a fork's copy: not its child
        return true;
    }
    if (m_pidfd < 0)
    {
        const bool ended = ReapById(block);
        if (ended)
            ReleaseKeeper();
        return ended;
    }
    // The descriptor is readable once the child has ended, whoever reaps it.
    while (!WaitServing(m_pidfd, POLLIN,
                        block ? std::chrono::milliseconds::max() : std::chrono::milliseconds(0)))
    {
        if (!block)
            return false;
        if (errno != ETIMEDOUT)
            break; // the wait below blocks instead
    }
    // What the child started ends with it.
    if (m_ownGroup)
        EndGroup();
    siginfo_t info{};
    if (WaitChild(m_pidfd, m_pid, info, WEXITED) == 0)
        RecordEnd(info.si_code, info.si_status);
    else
    {
        // Reaped by the host: the system may still tell how it ended.
        ProcessDescriptorInfo ended{};
        ended.mask = kInfoExit;
        if (::ioctl(m_pidfd, kGetInfo, &ended) == 0 && (ended.mask & kInfoExit) != 0)
            RecordEnd(WIFEXITED(ended.exitStatus) ? CLD_EXITED : CLD_KILLED,
                      WIFEXITED(ended.exitStatus) ? WEXITSTATUS(ended.exitStatus)
                                                  : WTERMSIG(ended.exitStatus));
        else
            m_exitCode = -1;
    }
    ReleaseKeeper();
    return true;
}

bool Process::EndGroup()
{
    if (m_pidfd >= 0)
    {
        if (SignalThrough(m_pidfd, -m_pid, SIGKILL, kSignalProcessGroup) == 0)
            return true;
        // A system that cannot signal a group through a descriptor: by id, while the child holds it.
        if (errno != EINVAL || !HoldsItsId())
            return false;
    }
    return Signal(-m_pid, SIGKILL) == 0;
}

bool Process::HoldsItsId()
{
    if (m_pid <= 0 || m_exitCode)
        return false;
    siginfo_t info{};
    return WaitChild(m_pidfd, m_pid, info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

std::optional<int> Process::TryGetExitCode()
{
    Reap(false);
    return m_exitCode;
}

bool Process::Wait(std::chrono::milliseconds timeout, WaitCompanion* companion)
{
    if (m_pid <= 0)
        return false;
    if (m_pidfd >= 0)
    {
        if (m_exitCode)
            return true;
        if (!WaitServing(m_pidfd, POLLIN, timeout, companion))
            return false;
        return Reap(false);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::microseconds(100);
    while (!Reap(false))
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        const auto step = std::min<std::chrono::steady_clock::duration>(pause, deadline - now);
        if (companion && companion->Descriptor() >= 0)
        {
            pollfd output{companion->Descriptor(), POLLIN, 0};
            if (::poll(&output, 1,
                       static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(step).count())) > 0)
                companion->Serve();
        }
        else
            std::this_thread::sleep_for(step);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
    return true;
}

int Process::Wait()
{
    if (m_pid <= 0)
        return -1;
    Reap(true);
    return m_exitCode.value_or(-1);
}

bool Process::Kill()
{
    // Not reaped yet (Reap just saw it running): its descriptor, or its id, is still the child's.
    if (m_pid <= 0 || Reap(false))
        return false;
    if (m_pidfd >= 0)
        return SignalThrough(m_pidfd, m_pid, SIGKILL, 0) == 0;
    return Signal(m_pid, SIGKILL) == 0;
}

bool Process::KillGroup()
{
    if (m_pid <= 0 || !m_ownGroup || m_exitCode)
        return false;
    // A child found ended has its group ended as it is reaped.
    if (Reap(false))
        return false;
    return EndGroup();
}

size_t Process::ReadOutput(char* buffer, size_t size)
{
    if (m_output < 0 || size == 0)
        return 0;
    ssize_t n;
    do
        n = ::read(m_output, buffer, size);
    while (n < 0 && errno == EINTR);
    if (n == 0)
        CloseOutput(); // every writer closed it: nothing more comes
    return n > 0 ? static_cast<size_t>(n) : 0;
}

namespace
{

using Clock = std::chrono::steady_clock;

std::atomic<SocketSearchObserver> g_socketSearchObserver{nullptr};

// The entries of a folder, read with the system call into a buffer of its own (no allocation); names are
// valid until the next call.
class FolderEntries
{
public:
    FolderEntries(int at, const char* path) : m_fd(::openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderEntries()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderEntries(const FolderEntries&) = delete;
    FolderEntries& operator=(const FolderEntries&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // The next entry's name; null at the end or on an error.
    const char* Next()
    {
        if (m_fd < 0)
            return nullptr;
        if (m_at >= m_filled)
        {
            ssize_t n;
            do
                n = ::getdents64(m_fd, m_buffer, sizeof m_buffer);
            while (n < 0 && errno == EINTR);
            if (n <= 0)
                return nullptr;
            m_filled = static_cast<size_t>(n);
            m_at = 0;
        }
        unsigned short length = 0;
        std::memcpy(&length, m_buffer + m_at + offsetof(dirent64, d_reclen), sizeof length);
        const char* name = m_buffer + m_at + offsetof(dirent64, d_name);
        m_at += length == 0 ? m_filled : length;
        return name;
    }

private:
    int m_fd;
    alignas(dirent64) char m_buffer[8192];
    size_t m_filled = 0;
    size_t m_at = 0;
};

// The process group of a process from the start of its status line (the fields after the name in
// parentheses, which may itself hold any character but is short); -1 when it cannot be read.
pid_t GroupOf(int procFolder, const char* pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "%s/stat", pid);
    const int fd = ::openat(procFolder, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The pid, a name of at most 64 bytes, the state, the parent and the group fit.
    char line[256];
    ssize_t n;
    do
        n = ::read(fd, line, sizeof line - 1);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return -1;
    line[n] = '\0';
    const char* nameEnd = std::strrchr(line, ')');
    char state = 0;
    int parent = 0, group = -1;
    if (!nameEnd || std::sscanf(nameEnd + 1, " %c %d %d", &state, &parent, &group) != 3)
        return -1;
    return group;
}

// Whether a process holds the socket whose link text is given, reading its descriptors only as far as a
// match and only until the deadline.
SocketSearch HoldsSocket(int procFolder, pid_t pid, const char* link, Clock::time_point deadline)
{
    if (const SocketSearchObserver observer = g_socketSearchObserver.load())
        observer(pid);
    char path[64];
    std::snprintf(path, sizeof path, "%d/fd", static_cast<int>(pid));
    FolderEntries descriptors(procFolder, path);
    if (!descriptors.IsOpen())
        return SocketSearch::NotHeld;
    const size_t length = std::strlen(link);
    while (const char* name = descriptors.Next())
    {
        if (Clock::now() >= deadline)
            return SocketSearch::OutOfTime;
        if (name[0] == '.')
            continue;
        char target[64];
        const ssize_t n = ::readlinkat(descriptors.Fd(), name, target, sizeof target);
        if (n == static_cast<ssize_t>(length) && std::memcmp(target, link, length) == 0)
            return SocketSearch::Held;
    }
    return SocketSearch::NotHeld;
}

} // namespace

void SetSocketSearchObserver(SocketSearchObserver observer)
{
    g_socketSearchObserver.store(observer);
}

SocketSearch GroupHoldsSocket(pid_t group, uint64_t socketInode, Clock::time_point deadline)
{
    if (group <= 0 || socketInode == 0)
        return SocketSearch::NotHeld;
    char link[64];
    std::snprintf(link, sizeof link, "socket:[%llu]", static_cast<unsigned long long>(socketInode));
    FolderEntries proc(AT_FDCWD, "/proc");
    if (!proc.IsOpen())
        return SocketSearch::NotHeld;
    // The leader first: the player itself most often holds its connection.
    if (const auto found = HoldsSocket(proc.Fd(), group, link, deadline); found != SocketSearch::NotHeld)
        return found;
    while (const char* name = proc.Next())
    {
        if (Clock::now() >= deadline)
            return SocketSearch::OutOfTime;
        char* end = nullptr;
        const long pid = std::strtol(name, &end, 10);
        if (end == name || *end != '\0' || pid <= 0 || pid == group)
            continue;
        if (GroupOf(proc.Fd(), name) != group)
            continue;
        if (const auto found = HoldsSocket(proc.Fd(), static_cast<pid_t>(pid), link, deadline);
            found != SocketSearch::NotHeld)
            return found;
    }
    return SocketSearch::NotHeld;
}

} // namespace Qor::Platform
