// Child processes: started directly (no shell), waited for, exit code.
//
// A child is held by a process descriptor where the system has them (Linux 5.4 and later): every signal,
// wait and check then goes through it, so a host that reaps its children itself (a SIGCHLD handler calling
// waitpid(-1, ...)) or ignores SIGCHLD can never make a Process signal or trust an id the system gave to
// another process. How a child reaped by the host ended is known from Linux 6.15 on (else its exit code is
// -1), and its group is ended through the descriptor from Linux 6.9 on (before, by id, while the child is
// not reaped). Without process descriptors the child is held by its id, and a host must leave SIGCHLD alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "runtime/platform/Waiting.h"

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
    // (ReadOutput) instead of this process's own streams. The child's end blocks once the pipe is full, as
    // any program's output does, so nothing it writes is lost: this side reads the pipe while it waits on
    // the child (a wait given the output's descriptor as its companion).
    bool captureOutput = false;
    // The system ends the child when this process ends, whichever thread starts it: the system ties the
    // request to the thread that starts the child, so the child is started from a thread of the Process's
    // own, which lives until the child is reaped.
    bool endWithParent = false;
};

class Process
{
public:
    Process();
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

    // The exit code once the child has ended (128 + signal number for a child killed by a signal, -1 when
    // another reaped it and the system cannot tell how it ended); nothing while it runs.
    std::optional<int> TryGetExitCode();
    // The signal that ended the reaped child; 0 when it exited (or how it ended is not known).
    int EndSignal() const { return m_endSignal; }
    // Whether the child still holds its id: it runs, or it ended and nobody has reaped it yet. While it does,
    // its id (and its group's) names it and no other process; what was read by that id before is its.
    bool HoldsItsId();
    // True when the child ended within the timeout; the companion (when given) is served while it waits.
    bool Wait(std::chrono::milliseconds timeout, WaitCompanion* companion = nullptr);
    // Waits without a time limit and returns the exit code (-1 when nothing was started).
    int Wait();
    // Ends a running child at once; false when there is none.
    bool Kill();
    // Ends at once every process in the child's own process group (what it started) while the child has not
    // been reaped; false when the child has no group of its own or was reaped. A child with a group of its
    // own has that group ended whenever it is found ended (by TryGetExitCode, Wait or the destructor), before
    // this side reaps it: through the descriptor the group is named by the child's own id record, which the
    // system gives to no other process while members are left; by id only while the ended child is not
    // reaped. Nothing is signalled once it was reaped.
    bool KillGroup();
    // What the child wrote since the last call, when its output is captured: the count read into buffer, 0
    // when nothing is waiting (or nothing is captured). Never waits. Once every writer closed the pipe, it is
    // closed here too.
    size_t ReadOutput(char* buffer, size_t size);
    // The captured output's descriptor while it is open (a wait's companion reads it), else -1.
    int OutputDescriptor() const { return m_output; }

    struct Keeper; // the thread a child that ends with this process was started from

private:
    bool Reap(bool block);
    bool ReapById(bool block);
    // Ends the child's group; false when nothing was signalled.
    bool EndGroup();
    // Records how a reaped child ended from a wait's code and status.
    void RecordEnd(int code, int status);
    // Forgets the child: closes its descriptors and lets its keeper go.
    void Forget();
    void ReleaseKeeper();
    void CloseOutput();

    pid_t m_pid = -1;
    // The process that started the child: in a copy that a fork of it made, the child is not its own, and
    // nothing is waited for, signalled or joined there.
    pid_t m_parent = -1;
    int m_pidfd = -1; // the child's process descriptor, when the system gave one
    std::optional<int> m_exitCode;
    int m_endSignal = 0;
    bool m_ownGroup = false;
    int m_output = -1; // the read end of the captured output's pipe
    std::unique_ptr<Keeper> m_keeper;
};

// Told once a start's pipes exist, just before the child is made; tests fork there, as a host's other
// thread might. Null (the default): none is told.
using SpawnObserver = void (*)();
void SetSpawnObserver(SpawnObserver observer);

// Every signal a Process sends passes through the observer first, with its target as given to kill (a
// negative target names a process group; a signal through a process descriptor is told by its id too);
// tests watch them. Null (the default): none is told.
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
