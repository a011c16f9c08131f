// Monotonic and local wall-clock time over clock_gettime and localtime_r.
#include "runtime/platform/Clock.h"

#include <time.h>

namespace Qor::Platform
{

int64_t MonotonicNanoseconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

LocalTime LocalTimeNow()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    LocalTime out;
    const time_t seconds = ts.tv_sec;
    ::localtime_r(&seconds, &out.calendar);
    out.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return out;
}

} // namespace Qor::Platform
