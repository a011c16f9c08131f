// Waits for a step that must not hang, with a limit generous enough for sanitizers on a busy machine.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <thread>

namespace testsupport
{

// Runs the step on its own thread. A step still running at the limit cannot be abandoned safely (it holds
// the caller's locals), so the test program ends at once, naming it, instead of stalling until its time
// limit. An exception from the step reaches the caller.
template <typename Step> void FinishWithin(std::chrono::seconds limit, const char* what, Step&& step)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker(
        [&]
        {
            try
            {
                step();
                done.set_value();
            }
            catch (...)
            {
                done.set_exception(std::current_exception());
            }
        });
    if (finished.wait_for(limit) != std::future_status::ready)
    {
        std::fprintf(stderr, "%s did not finish within %lld s\n", what,
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::abort();
    }
    worker.join();
    finished.get();
}

} // namespace testsupport
