// Figures of this process from /proc/self/status, for the benchmarks' peak-memory counters.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace bench_support
{

// A "kB" field of /proc/self/status ("VmRSS:", "VmHWM:"), 0 when absent.
inline uint64_t StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoull(line.substr(std::strlen(field)));
    return 0;
}

// Resets the high-water mark, so that the next VmHWM is the peak from now on.
inline void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace bench_support
