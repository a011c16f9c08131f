// One step measured in a process of its own: this program started again as a probe that prints its figures.
#pragma once

#include "ProcStatus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench_support
{

// This program started again with the arguments: what it printed, or nothing when it did not exit with 0.
inline std::optional<std::string> RunSelf(const std::vector<std::string>& arguments)
{
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0)
    {
        std::vector<char*> argv{const_cast<char*>("probe")};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

// What a probe measured: the step's time, and what it added to the resident set and to its high-water mark.
struct ProbeFigures
{
    double seconds = 0;
    double rssKiB = 0;
    double peakKiB = 0;
};

// The probe's side: runs the step, which answers what it made (null when it failed), and prints the
// figures while that is still alive. Returns the probe's exit status.
template <typename Step> int ProbeStep(Step&& step)
{
    ResetPeak();
    const uint64_t before = StatusKiB("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const std::shared_ptr<void> made = step();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    const uint64_t after = StatusKiB("VmRSS:");
    const uint64_t peak = StatusKiB("VmHWM:");
    if (!made)
        return 1;
    std::printf("%.9f %llu %llu\n", seconds.count(),
                static_cast<unsigned long long>(after > before ? after - before : 0),
                static_cast<unsigned long long>(peak > before ? peak - before : 0));
    return 0;
}

// Runs a probe (ProbeStep's side) with the arguments; false when it failed.
inline bool RunProbe(const std::vector<std::string>& arguments, ProbeFigures& figures)
{
    const std::optional<std::string> text = RunSelf(arguments);
    return text &&
           std::sscanf(text->c_str(), "%lf %lf %lf", &figures.seconds, &figures.rssKiB, &figures.peakKiB) ==
               3 &&
           figures.seconds > 0;
}

// One iteration of a benchmark timed by a probe: its time, and the memory it added as counters.
inline bool TimeProbe(benchmark::State& state, const std::vector<std::string>& arguments,
                      ProbeFigures* figures = nullptr)
{
    ProbeFigures measured;
    if (!RunProbe(arguments, measured))
    {
        state.SkipWithError("the probe failed");
        return false;
    }
    state.SetIterationTime(measured.seconds);
    state.counters["rss_added_MiB"] = measured.rssKiB / 1024.0;
    state.counters["peak_added_MiB"] = measured.peakKiB / 1024.0;
    if (figures)
        *figures = measured;
    return true;
}

inline double Smallest(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// One probe per repetition, each in its own process: the repetitions give the spread.
inline void InOwnProcess(benchmark::internal::Benchmark* run, int repetitions)
{
    run->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->ComputeStatistics("min", Smallest);
}

} // namespace bench_support
