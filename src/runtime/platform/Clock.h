// Monotonic and local wall-clock time.
#pragma once

#include <cstdint>
#include <ctime>

namespace Qor::Platform
{

// Nanoseconds of the monotonic clock.
int64_t MonotonicNanoseconds();

struct LocalTime
{
    std::tm calendar{};  // local date and time
    int millisecond = 0; // 0 to 999
};

LocalTime LocalTimeNow();

} // namespace Qor::Platform
