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
    // The child leads a session of its own (and so a process group of its own): no process outside what the
    // child starts can join its group, since the system refuses to move a process into a group of another
    // session.
    bool ownSession = false;
    // What the child writes to its standard output and standard error goes to a pipe this side reads
    // (ReadOutput) instead of this process's own streams. The pipe never blocks the child: what does not fit
    // is refused to it and lost.
    bool captureOutput = false;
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
    // Ends at once every process in the child's own process group (what it started) while the child has not
    // been reaped; false when the child has no group of its own or was reaped. A child with a group of its
    // own has that group ended whenever it is reaped (by TryGetExitCode, Wait or the destructor), just
    // before: while the ended child is not reaped its id names that group and no other, once reaped the
    // system may give the id to an unrelated process, so nothing is signalled after.
    bool KillGroup();
    // What the child wrote since the last call, when its output is captured: the count read into buffer, 0
    // when nothing is waiting (or nothing is captured). Never waits.
    size_t ReadOutput(char* buffer, size_t size);

private:
    bool Reap(bool block);
    void CloseOutput();

    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
    bool m_ownGroup = false;
    int m_output = -1; // the read end of the captured output's pipe
};

// Every signal a Process sends passes through the observer first, with its target as given to kill (a
// negative target names a process group); tests watch them. Null (the default): none is told.
using SignalObserver = void (*)(pid_t target, int signal);
void SetSignalObserver(SignalObserver observer);

// How a search of a process group's descriptors for a socket ended.
enum class SocketSearch
{
    Held,      // the group's leader or one of its members holds it
    NotHeld,   // no process of the group holds it (a process that left the group does not count)
    OutOfTime, // the deadline passed before the search could tell
};

// Whether the process group's leader or one of its members holds the socket with that inode among its
// descriptors. The leader's descriptors are searched first, then the other processes of the group, each
// only as far as a match; the clock is read before each descriptor, and the search ends at the deadline.
// Allocates nothing: directories are read into buffers on the stack.
SocketSearch GroupHoldsSocket(
    pid_t group, uint64_t socketInode,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// The search tells the observer of each process whose descriptors it is about to read (the leader first);
// tests make the search as slow as they need with it. Null (the default): none is told.
using SocketSearchObserver = void (*)(pid_t process);
void SetSocketSearchObserver(SocketSearchObserver observer);

} // namespace Qor::Platform
