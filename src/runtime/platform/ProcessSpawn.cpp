// Starting a child process with fork and exec: absolute path only, optional working folder, standard input,
// output, process group or session and end with the parent.
#include "runtime/platform/Process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace Qor::Platform
{

namespace
{

// Closes the descriptors from first to last; the close_range system call, so the child needs no library.
void CloseRange(int first, unsigned last)
{
    if (first >= 0 && static_cast<unsigned>(first) <= last)
        ::syscall(SYS_close_range, static_cast<unsigned>(first), last, 0u);
}

// What the child does between fork and exec: system calls only (the parent may have other threads, whose
// locks the child must never wait for). Reports a failure's errno on the pipe and ends.
[[noreturn]] void RunChild(const char* path, char* const* argv, const SpawnOptions& options, int report,
                           int output, pid_t parent, bool endWithParent)
{
    const auto fail = [report]
    {
        const int e = errno;
        ssize_t ignored = ::write(report, &e, sizeof e);
        (void)ignored;
        ::_exit(127);
    };
    if (options.ownSession ? ::setsid() < 0 : options.ownProcessGroup && ::setpgid(0, 0) != 0)
        fail();
    if (endWithParent)
    {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            fail();
        if (::getppid() != parent) // the parent ended before the request was made
            ::_exit(127);
    }
    if (options.inputFromNull)
    {
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null < 0 || ::dup2(null, 0) < 0)
            fail();
        if (null != 0)
            ::close(null);
    }
    if (output >= 0 && (::dup2(output, 1) < 0 || ::dup2(output, 2) < 0))
        fail();
    if (options.onlyStandardStreams)
    {
        // Everything above 2 but the report pipe, which closes itself at exec.
        CloseRange(3, static_cast<unsigned>(report) - 1);
        CloseRange(report + 1, ~0u);
    }
    if (!options.workingFolder.empty() && ::chdir(options.workingFolder.c_str()) != 0)
        fail();
    ::execve(path, argv, environ);
    fail();
    ::_exit(127);
}

} // namespace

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
    m_ownGroup = false;
    CloseOutput();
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
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
    {
        const int e = errno;
        return fail("Cannot prepare the start of '" + path + "': " + std::strerror(e), e);
    }
    // Both ends never block: the child's writes to a full pipe are refused, and this side reads what is
    // there.
    int output[2] = {-1, -1};
    if (options.captureOutput && ::pipe2(output, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        const int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        return fail("Cannot prepare the start of '" + path + "': " + std::strerror(e), e);
    }
    // The system ties the end-with-parent request to the thread that forks, so it is made only from the main
    // thread, whose end is the process's; a child started on another thread could otherwise end with it.
    const pid_t parent = ::getpid();
    const bool endWithParent = options.endWithParent && ::gettid() == parent;
    const pid_t pid = ::fork();
    if (pid == 0)
        RunChild(path.c_str(), argv.data(), options, report[1], output[1], parent, endWithParent);
    ::close(report[1]);
    if (output[1] >= 0)
        ::close(output[1]);
    m_output = output[0];
    if (pid < 0)
    {
        const int e = errno;
        ::close(report[0]);
        CloseOutput();
        return fail("Cannot start '" + path + "': " + std::strerror(e), e);
    }
    // Also here, so the group exists before anyone signals it. Not for a session of its own: a child that
    // already leads a group cannot start a session (it has one once its exec is reported below).
    if (options.ownProcessGroup && !options.ownSession)
        ::setpgid(pid, pid);
    int childError = 0;
    ssize_t n;
    do
        n = ::read(report[0], &childError, sizeof childError);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    m_pid = pid;
    m_ownGroup = options.ownProcessGroup || options.ownSession;
    if (n == sizeof childError)
    {
        Wait();
        m_pid = -1;
        m_exitCode.reset();
        CloseOutput();
        return fail("Cannot start '" + path + "': " + std::strerror(childError), childError);
    }
    return true;
}

} // namespace Qor::Platform
