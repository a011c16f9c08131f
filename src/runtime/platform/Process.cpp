// Child processes: waiting, exit codes and ending them (the start is in ProcessSpawn.cpp).
#include "runtime/platform/Process.h"

#include <cerrno>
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

Process::~Process()
{
    if (m_pid > 0 && !m_exitCode)
        Reap(true);
}

Process::Process(Process&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_exitCode(std::exchange(other.m_exitCode, std::nullopt)),
      m_ownGroup(std::exchange(other.m_ownGroup, false))
{
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other)
    {
        if (m_pid > 0 && !m_exitCode)
            Reap(true);
        m_pid = std::exchange(other.m_pid, -1);
        m_exitCode = std::exchange(other.m_exitCode, std::nullopt);
        m_ownGroup = std::exchange(other.m_ownGroup, false);
    }
    return *this;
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
    int status = 0;
    pid_t r;
    do
        r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == m_pid)
    {
        if (WIFEXITED(status))
            m_exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            m_exitCode = 128 + WTERMSIG(status);
        else
            return false;
        return true;
    }
    if (r < 0)
    {
        m_exitCode = -1; // not our child any more (already reaped elsewhere)
        return true;
    }
    return false;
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
    if (m_pid <= 0 || Reap(false))
        return false;
    return ::kill(m_pid, SIGKILL) == 0;
}

bool Process::KillGroup()
{
    // The group keeps the leader's id while any member lives, even once the leader was reaped: the system
    // gives that id to no new process meanwhile.
    if (m_pid <= 0 || !m_ownGroup)
        return false;
    return ::kill(-m_pid, SIGKILL) == 0;
}

namespace
{

// The process group of a process from its status line (the fields after the name in parentheses, which may
// itself hold any character); -1 when it cannot be read.
pid_t GroupOf(int procFolder, const char* pid)
{
    char path[300];
    std::snprintf(path, sizeof path, "%s/stat", pid);
    const int fd = ::openat(procFolder, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char line[1024];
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

// A folder opened for reading its entries, relative to another (AT_FDCWD: the working folder); null when it
// cannot be.
DIR* OpenFolder(int at, const char* path)
{
    const int fd = ::openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* folder = ::fdopendir(fd);
    if (!folder)
        ::close(fd);
    return folder;
}

bool HoldsSocket(int procFolder, const char* pid, const char* link)
{
    char path[300];
    std::snprintf(path, sizeof path, "%s/fd", pid);
    DIR* folder = OpenFolder(procFolder, path);
    if (!folder)
        return false;
    bool held = false;
    const size_t length = std::strlen(link);
    while (const dirent* entry = ::readdir(folder))
    {
        char target[64];
        const ssize_t n = ::readlinkat(::dirfd(folder), entry->d_name, target, sizeof target);
        if (n == static_cast<ssize_t>(length) && std::memcmp(target, link, length) == 0)
        {
            held = true;
            break;
        }
    }
    ::closedir(folder);
    return held;
}

} // namespace

bool GroupHoldsSocket(pid_t group, uint64_t socketInode)
{
    if (group <= 0 || socketInode == 0)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "socket:[%llu]", static_cast<unsigned long long>(socketInode));
    DIR* proc = OpenFolder(AT_FDCWD, "/proc");
    if (!proc)
        return false;
    bool held = false;
    while (const dirent* entry = ::readdir(proc))
    {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || pid <= 0)
            continue;
        if ((pid == group || GroupOf(::dirfd(proc), entry->d_name) == group) &&
            HoldsSocket(::dirfd(proc), entry->d_name, link))
        {
            held = true;
            break;
        }
    }
    ::closedir(proc);
    return held;
}

} // namespace Qor::Platform
