// Thread base of the utility layer: a class whose Run is the body of its own thread.
#pragma once

#include "runtime/platform/Threads.h"

#include <cstdint>

namespace Qor
{

// The thread is never killed: the derived class asks Run to return and calls Join in its own destructor,
// before its members go away.
class CThreadObject
{
public:
    CThreadObject() = default;
    virtual ~CThreadObject() { m_thread.Join(); }
    CThreadObject(const CThreadObject&) = delete;
    CThreadObject& operator=(const CThreadObject&) = delete;

    virtual void Run() = 0;
    virtual void BeforeRun() {}
    virtual void AfterRun() {}

    // Starts the thread: BeforeRun, Run, AfterRun. A thread that has finished may be started again.
    void Start()
    {
        m_finished.Reset();
        m_thread.Start(
            [this]
            {
                BeforeRun();
                Run();
                AfterRun();
                m_finished.Set();
            });
    }
    // True while the thread has not returned from AfterRun (always true when asked on the thread itself).
    bool IsRunning()
    {
        if (!m_thread.Joinable())
            return false;
        return m_thread.IsCurrent() || !m_finished.Wait(std::chrono::milliseconds(0));
    }
    void Join() { m_thread.Join(); }
    bool IsThisThread() const { return m_thread.IsCurrent(); }
    uint32_t ThreadId() const { return m_thread.Id(); }

private:
    Platform::Thread m_thread;
    Platform::Event m_finished{Platform::Event::Kind::ManualReset};
};

} // namespace Qor
