// Lock objects of the utility layer: the lock interface, the recursive critical section, a scoped guard.
#pragma once

#include "runtime/platform/Threads.h"

namespace Qor
{

class ISyncObject
{
public:
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual ~ISyncObject() = default;
};

// Recursive: the thread that holds it may take it again (a log call made under the logger's lock).
class CCriticalSection : public ISyncObject
{
public:
    void Lock() override { m_mutex.Lock(); }
    void Unlock() override { m_mutex.Unlock(); }

private:
    Platform::RecursiveMutex m_mutex;
};

// Holds a lock for a scope; unlocks on exit only when it holds it.
class CScopedLock
{
public:
    explicit CScopedLock(ISyncObject& sync) : m_sync(&sync)
    {
        m_sync->Lock();
        m_locked = true;
    }
    ~CScopedLock() { Unlock(); }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

    void Unlock()
    {
        if (m_locked)
            m_sync->Unlock();
        m_locked = false;
    }

private:
    ISyncObject* m_sync;
    bool m_locked = false;
};

} // namespace Qor
