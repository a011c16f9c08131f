// The thread a child that ends with this process is started from (inside the platform layer only).
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "runtime/platform/Process.h"

namespace Qor::Platform
{

// The system sends a child its parent-death signal when the thread that started it ends, so a child that
// ends with this process is started from a thread of its own, which waits, taking no signal, until the
// child is reaped: only the end of the whole process ends it. Letting the keeper go ends its thread.
struct Process::Keeper
{
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::thread thread;

    ~Keeper()
    {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
        if (thread.joinable())
            thread.join();
    }
};

} // namespace Qor::Platform
