// Child processes: waiting, exit codes and ending them (the start is in ProcessSpawn.cpp).
#include "runtime/platform/Process.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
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

} // namespace Qor::Platform
