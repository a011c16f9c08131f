// Child processes: started directly (no shell), waited for, exit code.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Qor::Platform
{

// How a child is set up beyond its arguments.
struct SpawnOptions
{
    std::string workingFolder;  // empty: the parent's
    bool inputFromNull = false; // standard input from /dev/null instead of the parent's
    bool onlyStandardStreams =
        false; // the child keeps descriptors 0 to 2 only, whatever their close-on-exec mark
    bool ownProcessGroup = false; // the child leads a process group of its own (KillGroup ends it)
    // The system ends the child when this process ends. Asked only when starting from the main thread: the
    // system ties the request to the starting thread, whose end must not end the child.
    bool endWithParent = false;
};

class Process
{
public:
    Process() = default;
    ~Process(); // waits for a child that is still running, without a time limit
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;

    // Starts the program at an absolute path with the given arguments (argv[0] is the path). The child
    // inherits no descriptor marked close-on-exec. error (when given) receives the reason on failure.
    bool Start(const std::string& path, const std::vector<std::string>& args, std::string* error = nullptr);
    // The same with the child's set-up; errorCode (when given) receives the errno of a failed start.
    bool Start(const std::string& path, const std::vector<std::string>& args, const SpawnOptions& options,
               std::string* error = nullptr, int* errorCode = nullptr);

    bool IsStarted() const { return m_pid > 0; }
    pid_t Id() const { return m_pid; }

    // The exit code once the child has ended (128 + signal number for a child killed by a signal);
    // nothing while it runs.
    std::optional<int> TryGetExitCode();
    // True when the child ended within the timeout.
    bool Wait(std::chrono::milliseconds timeout);
    // Waits without a time limit and returns the exit code (-1 when nothing was started).
    int Wait();
    // Ends a running child at once; false when there is none.
    bool Kill();
    // Ends at once every process left in the child's own process group (what it started), whether the child
    // itself still runs or not; false when the child has no group of its own or nothing was left.
    bool KillGroup();

private:
    bool Reap(bool block);

    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
    bool m_ownGroup = false;
};

// Whether the process group's leader or one of its members holds the socket with that inode among its
// descriptors (a process that left the group does not count). Allocates nothing but what directory calls of
// the C library take.
bool GroupHoldsSocket(pid_t group, uint64_t socketInode);

} // namespace Qor::Platform
