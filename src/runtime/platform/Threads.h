// Threads, auto-reset and manual-reset events, recursive critical sections.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace Qor::Platform
{

// The calling thread's system-wide id (what debuggers and log files show).
uint32_t CurrentThreadId();

// Names the calling thread (at most 15 characters are kept).
void SetCurrentThreadName(const char* name);

void YieldProcessor();
void SleepMilliseconds(int milliseconds);

// A joinable thread; never detached and never killed: the owner asks its body to stop and joins it.
class Thread
{
public:
    Thread() = default;
    ~Thread(); // joins a thread that is still running (unless called on that thread)
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void Start(std::function<void()> body);
    void Join();
    bool Joinable() const { return m_thread.joinable(); }
    bool IsCurrent() const { return m_thread.get_id() == std::this_thread::get_id(); }
    uint32_t Id() const { return m_id; }

private:
    std::thread m_thread;
    uint32_t m_id = 0;
};

// Event in the Windows sense: manual-reset events stay signalled until Reset; auto-reset events release one
// waiter and reset themselves.
class Event
{
public:
    enum class Kind
    {
        AutoReset,
        ManualReset
    };
    explicit Event(Kind kind, bool signalled = false)
        : m_manual(kind == Kind::ManualReset), m_signalled(signalled)
    {
    }

    void Set();
    void Reset();
    // True when the event was signalled within the timeout.
    bool Wait(std::chrono::milliseconds timeout);
    void Wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    const bool m_manual;
    bool m_signalled;
};

// Recursive lock: a thread that holds it may take it again.
class RecursiveMutex
{
public:
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    bool TryLock() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// A recursive mutex of fixed size and plain layout, for records whose layout is shared with other modules.
// It needs explicit initialisation (no constructor runs for it).
struct RawRecursiveMutex
{
    alignas(8) unsigned char storage[40];
};
void InitRawRecursiveMutex(RawRecursiveMutex& mutex);
void LockRawMutex(RawRecursiveMutex& mutex);
void UnlockRawMutex(RawRecursiveMutex& mutex);

} // namespace Qor::Platform
