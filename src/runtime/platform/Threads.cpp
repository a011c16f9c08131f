// Threads and events over the C++ runtime and Linux thread calls.
#include "runtime/platform/Threads.h"

#include <algorithm>
#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <unistd.h>

namespace Qor::Platform
{

namespace
{
// Cached: every log record asks, and the system call costs more than the rest of the record. A forked
// child's only thread is the forking one, whose cached id must then be asked again.
thread_local uint32_t t_threadId = 0;
const int s_forkHandler = ::pthread_atfork(nullptr, nullptr, [] { t_threadId = 0; });
} // namespace

uint32_t CurrentThreadId()
{
    (void)s_forkHandler;
    if (t_threadId == 0)
        t_threadId = static_cast<uint32_t>(::gettid());
    return t_threadId;
}

void SetCurrentThreadName(const char* name)
{
    std::string shortName(name ? name : "");
    shortName.resize(std::min<size_t>(shortName.size(), 15));
    ::pthread_setname_np(::pthread_self(), shortName.c_str());
}

void YieldProcessor()
{
    ::sched_yield();
}

void SleepMilliseconds(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

Thread::~Thread()
{
    if (m_thread.joinable())
    {
        if (IsCurrent())
            m_thread.detach(); // a thread cannot join itself; its body is already returning
        else
            m_thread.join();
    }
}

void Thread::Start(std::function<void()> body)
{
    Join();
    std::atomic<uint32_t> id{0};
    Event started(Event::Kind::ManualReset);
    m_thread = std::thread(
        [&id, &started, body = std::move(body)]() mutable
        {
            id.store(CurrentThreadId());
            started.Set();
            body();
        });
    started.Wait();
    m_id = id.load();
}

void Thread::Join()
{
    if (m_thread.joinable() && !IsCurrent())
        m_thread.join();
    m_id = 0;
}

void Event::Set()
{
    // Notify under the lock: a waiter may destroy the event as soon as it sees the signal.
    std::lock_guard lock(m_mutex);
    m_signalled = true;
    if (m_manual)
        m_cv.notify_all();
    else
        m_cv.notify_one();
}

void Event::Reset()
{
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

bool Event::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (!m_cv.wait_for(lock, timeout, [this] { return m_signalled; }))
        return false;
    if (!m_manual)
        m_signalled = false;
    return true;
}

void Event::Wait()
{
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_signalled; });
    if (!m_manual)
        m_signalled = false;
}

static_assert(sizeof(pthread_mutex_t) <= sizeof(RawRecursiveMutex::storage));

void InitRawRecursiveMutex(RawRecursiveMutex& mutex)
{
    pthread_mutexattr_t attr;
    ::pthread_mutexattr_init(&attr);
    ::pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    ::pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(mutex.storage), &attr);
    ::pthread_mutexattr_destroy(&attr);
}

void LockRawMutex(RawRecursiveMutex& mutex)
{
    ::pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(mutex.storage));
}

void UnlockRawMutex(RawRecursiveMutex& mutex)
{
    ::pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(mutex.storage));
}

} // namespace Qor::Platform
