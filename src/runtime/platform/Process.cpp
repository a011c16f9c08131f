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
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <utility>

namespace Qor::Platform
{

namespace
{

std::atomic<SignalObserver> g_signalObserver{nullptr};

int Signal(pid_t target, int signal)
{
    if (const SignalObserver observer = g_signalObserver.load())
        observer(target, signal);
    return ::kill(target, signal);
}

} // namespace

void SetSignalObserver(SignalObserver observer)
{
    g_signalObserver.store(observer);
}

Process::~Process()
{
    if (m_pid > 0 && !m_exitCode)
        Reap(true);
    CloseOutput();
}

Process::Process(Process&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_exitCode(std::exchange(other.m_exitCode, std::nullopt)),
      m_ownGroup(std::exchange(other.m_ownGroup, false)), m_output(std::exchange(other.m_output, -1))
{
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other)
    {
        if (m_pid > 0 && !m_exitCode)
            Reap(true);
        CloseOutput();
        m_pid = std::exchange(other.m_pid, -1);
        m_exitCode = std::exchange(other.m_exitCode, std::nullopt);
        m_ownGroup = std::exchange(other.m_ownGroup, false);
        m_output = std::exchange(other.m_output, -1);
    }
    return *this;
}

void Process::CloseOutput()
{
    if (m_output >= 0)
        ::close(m_output);
    m_output = -1;
}

bool Process::Start(const std::string& path, const std::vector<std::string>& args, std::string* error)
{
    return Start(path, args, SpawnOptions{}, error);
}

bool Process::Reap(bool block)
{
    if (m_pid <= 0)
        return false;
    if (m_exitCode)
        return true;
    // A child with a group of its own is first seen to have ended without being reaped, so that its group can
    // be ended while the child's id still names it.
    siginfo_t info{};
    const int flags = WEXITED | (block ? 0 : WNOHANG) | (m_ownGroup ? WNOWAIT : 0);
    int r;
    do
        r = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, flags);
    while (r < 0 && errno == EINTR);
    if (r < 0)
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
        info = siginfo_t{};
        do
            r = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED);
        while (r < 0 && errno == EINTR);
    }
    m_exitCode = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    return true;
}

std::optional<int> Process::TryGetExitCode()
{
    Reap(false);
    return m_exitCode;
}

bool Process::Wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::microseconds(100);
    while (!Reap(false))
    {
        if (m_pid <= 0)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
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
    // Not reaped yet (Reap just saw it running): its id is still the child's.
    if (m_pid <= 0 || Reap(false))
        return false;
    return Signal(m_pid, SIGKILL) == 0;
}

bool Process::KillGroup()
{
    if (m_pid <= 0 || !m_ownGroup || m_exitCode)
        return false;
    // A child found ended has its group ended as it is reaped.
    if (Reap(false))
        return false;
    return Signal(-m_pid, SIGKILL) == 0;
}

size_t Process::ReadOutput(char* buffer, size_t size)
{
    if (m_output < 0 || size == 0)
        return 0;
    ssize_t n;
    do
        n = ::read(m_output, buffer, size);
    while (n < 0 && errno == EINTR);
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
