// Starting a child process with clone and exec: absolute path only, optional working folder, standard input,
// output, process group or session and end with the parent.
#include "runtime/platform/Process.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <new>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

#include "runtime/platform/ProcessKeeper.h"

#ifndef CLONE_PIDFD
#define CLONE_PIDFD 0x1000
#endif

extern char** environ;

namespace Qor::Platform
{

namespace
{

std::atomic<SpawnObserver> g_spawnObserver{nullptr};

// Everything the child needs, made before it exists: the child runs system calls only.
struct SpawnRequest
{
    const char* path;
    char* const* argv;
    const char* workingFolder; // null: the parent's
    const SpawnOptions* options;
    int report;
    int output;
    pid_t parent;
    sigset_t mask; // the starting thread's signal mask, which the child gets whatever thread makes it
};

struct Spawned
{
    pid_t pid = -1;
    int pidfd = -1;
    int error = 0;
};

// The kernel's signal set and action records are what the system calls take; a zeroed action is the
// default one with no flags, whatever the architecture's layout.
constexpr size_t kKernelSignalSetSize = 8;

// Code the child runs, which no sanitizer instruments (both compilers know this spelling).
#define CHILD_CODE __attribute__((no_sanitize("address", "thread", "undefined")))

// The child's side, between clone and exec: system calls straight to the kernel (the parent may have other
// threads, whose locks, and the sanitizers', the child must never wait for), on a stack of its own.
[[noreturn]] CHILD_CODE void Fail(int report)
{
    const int e = errno;
    ::syscall(SYS_write, report, &e, sizeof e);
    ::syscall(SYS_exit_group, 127);
    __builtin_unreachable();
}

// Puts a descriptor at a standard stream's number; one already there has its close-on-exec mark cleared.
CHILD_CODE bool MoveTo(int from, int target)
{
    if (from == target)
        return ::syscall(SYS_fcntl, from, F_SETFD, 0) == 0;
    return ::syscall(SYS_dup3, from, target, 0) == target;
}

CHILD_CODE int RunChild(void* argument)
{
    const SpawnRequest& r = *static_cast<const SpawnRequest*>(argument);
    const SpawnOptions& options = *r.options;
    // The mask of the thread that asked, and SIGCHLD's default action: a host that ignores SIGCHLD must not
    // hand that on to the program (ignored signals stay ignored across exec).
    const unsigned char defaultAction[64] = {};
    if (::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &r.mask, nullptr, kKernelSignalSetSize) != 0 ||
        ::syscall(SYS_rt_sigaction, SIGCHLD, defaultAction, nullptr, kKernelSignalSetSize) != 0)
        Fail(r.report);
    if (options.ownSession ? ::syscall(SYS_setsid) < 0
                           : options.ownProcessGroup && ::syscall(SYS_setpgid, 0, 0) != 0)
        Fail(r.report);
    if (options.endWithParent)
    {
        if (::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
            Fail(r.report);
        if (::syscall(SYS_getppid) != r.parent) // the parent ended before the request was made
            ::syscall(SYS_exit_group, 127);
    }
    if (options.inputFromNull)
    {
        const int null = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDONLY | O_CLOEXEC));
        if (null < 0 || !MoveTo(null, 0))
            Fail(r.report);
    }
    if (r.output >= 0 && (!MoveTo(r.output, 1) || !MoveTo(r.output, 2)))
        Fail(r.report);
    if (options.onlyStandardStreams)
    {
        // Everything above 2 but the report pipe, which closes itself at exec.
        if (r.report > 3)
            ::syscall(SYS_close_range, 3u, static_cast<unsigned>(r.report) - 1, 0u);
        ::syscall(SYS_close_range, static_cast<unsigned>(r.report) + 1, ~0u, 0u);
    }
    if (r.workingFolder && ::syscall(SYS_chdir, r.workingFolder) != 0)
        Fail(r.report);
    ::syscall(SYS_execve, r.path, r.argv, environ);
    Fail(r.report);
}

constexpr size_t kChildStackSize = 64 * 1024;

// Makes the child. CLONE_VFORK: this thread goes on once the child has run exec or ended, so what the child
// reported is in the pipe by then and nothing waits on the pipe itself, which a fork made meanwhile by
// another thread of the host holds open. CLONE_PIDFD: the child's descriptor comes with it, before anyone
// could reap it (a system without them leaves it unset).
Spawned Spawn(SpawnRequest& request)
{
    Spawned spawned;
    // The child runs on a copy of this memory, not shared: this stack is the child's alone.
    std::unique_ptr<char[]> stack(new (std::nothrow) char[kChildStackSize]);
    if (!stack)
    {
        spawned.error = ENOMEM;
        return spawned;
    }
    char* top = stack.get() + kChildStackSize;
    int pidfd = -1;
    pid_t pid = ::clone(&RunChild, top, CLONE_VFORK | CLONE_PIDFD | SIGCHLD, &request, &pidfd);
    if (pid < 0 && errno == EINVAL)
    {
        pidfd = -1;
        pid = ::clone(&RunChild, top, CLONE_VFORK | SIGCHLD, &request);
    }
    if (pid < 0)
        spawned.error = errno;
    spawned.pid = pid;
    spawned.pidfd = pid > 0 ? pidfd : -1;
    return spawned;
}

// Makes the child from a new keeper thread, which then waits until the keeper is let go; the keeper of a
// started child goes to keeper.
Spawned SpawnFromKeeper(SpawnRequest& request, std::unique_ptr<Process::Keeper>& keeper)
{
    Spawned spawned;
    auto made = std::unique_ptr<Process::Keeper>(new (std::nothrow) Process::Keeper);
    if (!made)
    {
        spawned.error = ENOMEM;
        return spawned;
    }
    Process::Keeper& k = *made;
    bool done = false;
    // The thread takes no signal of the host's: it is made with every signal blocked.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try
    {
        k.thread = std::thread(
            [&k, &request, &spawned, &done]
            {
                const Spawned result = Spawn(request);
                std::unique_lock lock(k.mutex);
                spawned = result;
                done = true;
                k.changed.notify_all();
                k.changed.wait(lock, [&k] { return k.released; });
            });
    }
    catch (const std::system_error& e)
    {
        spawned.error = e.code().value() != 0 ? e.code().value() : EAGAIN;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!k.thread.joinable())
        return spawned;
    {
        std::unique_lock lock(k.mutex);
        k.changed.wait(lock, [&done] { return done; });
    }
    const Spawned result = spawned;
    if (result.pid > 0)
        keeper = std::move(made);
    return result;
}

} // namespace

void SetSpawnObserver(SpawnObserver observer)
{
    g_spawnObserver.store(observer);
}

bool Process::Start(const std::string& path, const std::vector<std::string>& args,
                    const SpawnOptions& options, std::string* error, int* errorCode)
{
    const auto fail = [&](const std::string& text, int code)
    {
        if (error)
            *error = text;
        if (errorCode)
            *errorCode = code;
        return false;
    };
    if (m_pid > 0 && !m_exitCode)
        return fail("A process is already running", EBUSY);
    m_pid = -1;
    m_exitCode.reset();
    m_endSignal = 0;
    m_ownGroup = false;
    Forget();
    if (path.empty() || path.front() != '/')
        return fail("Refusing to start a program by relative path: " + path, EINVAL);
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back(path);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    // Read once the child has run exec or ended, without waiting: only a failure writes to it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        const int e = errno;
        return fail("Cannot prepare the start of '" + path + "': " + std::strerror(e), e);
    }
    // The child's end blocks, as a program's output does; this side's never does.
    int output[2] = {-1, -1};
    if (options.captureOutput &&
        (::pipe2(output, O_CLOEXEC) != 0 || ::fcntl(output[0], F_SETFL, O_NONBLOCK) != 0))
    {
        const int e = errno;
        for (const int fd : {report[0], report[1], output[0], output[1]})
            if (fd >= 0)
                ::close(fd);
        return fail("Cannot prepare the start of '" + path + "': " + std::strerror(e), e);
    }
    SpawnRequest request{
        path.c_str(), argv.data(), options.workingFolder.empty() ? nullptr : options.workingFolder.c_str(),
        &options,     report[1],   output[1],
        ::getpid(),   {}};
    pthread_sigmask(SIG_SETMASK, nullptr, &request.mask);
    if (const SpawnObserver observer = g_spawnObserver.load())
        observer();
    const Spawned spawned = options.endWithParent ? SpawnFromKeeper(request, m_keeper) : Spawn(request);
    ::close(report[1]);
    if (output[1] >= 0)
        ::close(output[1]);
    m_output = output[0];
    if (spawned.pid < 0)
    {
        ::close(report[0]);
        Forget();
        return fail("Cannot start '" + path + "': " + std::strerror(spawned.error), spawned.error);
    }
    int childError = 0;
    ssize_t n;
    do
        n = ::read(report[0], &childError, sizeof childError);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    m_pid = spawned.pid;
    m_parent = request.parent;
    m_pidfd = spawned.pidfd;
    m_ownGroup = options.ownProcessGroup || options.ownSession;
    if (n == sizeof childError)
    {
        Wait();
        m_pid = -1;
        m_exitCode.reset();
        m_endSignal = 0;
        Forget();
        return fail("Cannot start '" + path + "': " + std::strerror(childError), childError);
    }
    return true;
}

} // namespace Qor::Platform
