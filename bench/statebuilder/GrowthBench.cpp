// Replay of captures grown along one axis at a time, each replay in a process of its own: a bundle of 1,600
// draws executed 250 and 1,000 times, 4,000 and 16,000 empty command lists, 8,000 and 32,000 placed resources
// on one heap. Each pair gives the ratio of the larger replay's time and peak memory to the smaller's, and
// the peak memory per object (per replayed command for the bundle). The replays run without a host: the
// recording host keeps one text line per host call, which would measure the host instead.
#include "GrowthBench.h"

#include "GrownCaptures.h"
#include "OwnProcess.h"
#include "capture/FrameDataLoader.h"
#include "statebuilder/APICallStateBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace
{

using bench_captures::kBundleDraws;
using Axis = bench_captures::GrowthAxis;

constexpr const char* kProbe = "--growth-probe";

const std::string& CapturePath(Axis axis, uint64_t count)
{
    return bench_support::GrownCapturePath("growth-bench", axis, count, bench_captures::WriteGrownCapture);
}

// Replays both sizes of the axis, each in a process of its own, and reports the larger's time and peak
// over the smaller's, and the peak per object of each.
void Grown(benchmark::State& state, Axis axis, uint64_t small, uint64_t large, double objectsPerCount)
{
    for (auto _ : state)
    {
        bench_support::ProbeFigures figures[2];
        const uint64_t counts[2] = {small, large};
        for (int i = 0; i < 2; ++i)
            if (!bench_support::RunProbe({kProbe, CapturePath(axis, counts[i])}, figures[i]))
                return state.SkipWithError("the probe failed");
        state.SetIterationTime(figures[1].seconds);
        state.counters["time_ratio"] = figures[1].seconds / figures[0].seconds;
        state.counters["peak_ratio"] = figures[0].peakKiB > 0 ? figures[1].peakKiB / figures[0].peakKiB : 0;
        for (int i = 0; i < 2; ++i)
            state.counters[i == 0 ? "peak_B_per_object_small" : "peak_B_per_object_large"] =
                figures[i].peakKiB * 1024.0 / (static_cast<double>(counts[i]) * objectsPerCount);
        state.counters["peak_MiB_large"] = figures[1].peakKiB / 1024.0;
    }
}

void BM_GrownBundleReplays(benchmark::State& state)
{
    Grown(state, Axis::BundleReplays, 250, 1000, kBundleDraws);
}
void BM_GrownEmptyLists(benchmark::State& state)
{
    Grown(state, Axis::EmptyLists, 4000, 16000, 1);
}
void BM_GrownPlacedResources(benchmark::State& state)
{
    Grown(state, Axis::PlacedResources, 8000, 32000, 1);
}

// One probe pair per repetition (--benchmark_repetitions gives the spread), so the sanitizer build's
// single run stays short.
void InOwnProcess(benchmark::internal::Benchmark* run)
{
    run->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->ComputeStatistics("min", bench_support::Smallest);
}

BENCHMARK(BM_GrownBundleReplays)->Apply(InOwnProcess);
BENCHMARK(BM_GrownEmptyLists)->Apply(InOwnProcess);
BENCHMARK(BM_GrownPlacedResources)->Apply(InOwnProcess);

} // namespace

namespace bench_growth
{

bool IsProbe(int argc, char** argv)
{
    return argc == 3 && std::strcmp(argv[1], kProbe) == 0;
}

int Probe(int, char** argv)
{
    vastel::FrameDataLoader loader;
    if (const int status = loader.Load(argv[2], false); status != vastel::kLoadOk)
    {
        std::fprintf(stderr, "%s does not load: %d\n", argv[2], status);
        return 1;
    }
    return bench_support::ProbeStep(
        [&]() -> std::shared_ptr<void>
        {
            auto builder = std::make_shared<vastel::APICallStateBuilder>(&loader, nullptr);
            builder->ReplayFrame();
            if (builder->SkippedCallCount() != 0)
            {
                std::fprintf(stderr, "%llu calls were skipped\n",
                             static_cast<unsigned long long>(builder->SkippedCallCount()));
                return nullptr;
            }
            return std::shared_ptr<void>(builder, builder.get());
        });
}

} // namespace bench_growth
