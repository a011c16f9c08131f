// Replays of captures grown along one axis of descriptor heaps, each in a process of its own (this program
// started again as a probe): render-target views made during the frame in one 10 000-view heap, touching
// one-descriptor heaps (the tracker's overlap mode) and apart ones, each heap with one view; the apart heaps
// also through a frame file's whole open; overlapping heaps each starting below the ones before it, their
// handle increments alternating (or each one new), so that the grid of overlap mode changes at every heap.
// Every pair of sizes reports the ratio of its times and of its peak memory (the least of three probes each),
// and the heaps their peak per heap.
#include "GrownCaptures.h"
#include "OwnProcess.h"
#include "RecordingHost.h"
#include "capture/FrameDataLoader.h"
#include "framefile/DXFrameFile.h"
#include "statebuilder/APICallStateBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

using Axis = bench_captures::HeapAxis;
using bench_captures::kScale;
using bench_captures::Name;

const std::string& CapturePath(Axis axis, uint64_t n)
{
    return bench_support::GrownCapturePath(std::string("heap-bench-") + Name(axis), axis, n,
                                           bench_captures::WriteHeapCapture);
}

constexpr const char* kProbe = "--heap-probe";
constexpr const char* kOpenProbe = "--heap-open-probe";

// The open probe: a frame file's whole open of the capture (load, replay, regions, every call described).
int OpenProbe(const char* path)
{
    return bench_support::ProbeStep(
        [&]() -> std::shared_ptr<void>
        {
            auto frame = std::make_shared<vastel::DXFrameFile>(nullptr);
            return frame->Open(path, true, false) == vastel::kFrameOk ? frame : nullptr;
        });
}

// The probe: load the capture, then replay it with the recording host (the inspector's); the figures are
// the replay's.
int Probe(const char* path)
{
    auto loader = std::make_shared<vastel::FrameDataLoader>();
    if (loader->Load(path, false) != vastel::kLoadOk)
        return 1;
    return bench_support::ProbeStep(
        [&]() -> std::shared_ptr<void>
        {
            auto host = std::make_shared<statebuilder_test::RecordingHost>();
            auto builder = std::make_shared<vastel::APICallStateBuilder>(loader.get(), host);
            builder->ReplayFrame();
            if (builder->SkippedCallCount() != 0)
                return nullptr;
            return std::make_shared<std::pair<decltype(host), decltype(builder)>>(host, builder);
        });
}

// The least time and peak of three probes, against the noise of a shared machine.
bool BestOfThree(const char* probe, const std::string& path, bench_support::ProbeFigures& best)
{
    for (int i = 0; i < 3; ++i)
    {
        bench_support::ProbeFigures figures;
        if (!bench_support::RunProbe({probe, path}, figures))
            return false;
        best.seconds = i == 0 ? figures.seconds : std::min(best.seconds, figures.seconds);
        best.peakKiB = i == 0 ? figures.peakKiB : std::min(best.peakKiB, figures.peakKiB);
    }
    return true;
}

// The smaller and the larger size of one axis, each replayed (or opened) in probes; the larger's figures
// over the smaller's as counters.
void Grown(benchmark::State& state, Axis axis, uint64_t small, uint64_t large, const char* probe = kProbe)
{
    const std::string smallPath = CapturePath(axis, small);
    const std::string largePath = CapturePath(axis, large);
    for (auto _ : state)
    {
        bench_support::ProbeFigures smaller, larger;
        if (!BestOfThree(probe, smallPath, smaller) || !BestOfThree(probe, largePath, larger))
            return state.SkipWithError("the probe failed");
        state.SetIterationTime(larger.seconds);
        state.counters["time_ratio"] = larger.seconds / smaller.seconds;
        state.counters["peak_ratio"] = smaller.peakKiB > 0 ? larger.peakKiB / smaller.peakKiB : 0;
        state.counters["peak_MiB"] = larger.peakKiB / 1024.0;
        if (axis == Axis::FrameTargets)
            state.counters["peak_KiB_per_frame_view"] =
                (larger.peakKiB - smaller.peakKiB) / double(large - small);
        else
            state.counters["peak_KiB_per_heap"] = larger.peakKiB / double(large);
    }
}

void BM_FrameTargetsIn10000ViewHeap_100_400(benchmark::State& state)
{
    Grown(state, Axis::FrameTargets, 100 / kScale, 400 / kScale);
}
void BM_TouchingHeaps_4000_16000(benchmark::State& state)
{
    Grown(state, Axis::TouchingHeaps, 4000 / kScale, 16000 / kScale);
}
void BM_ApartHeaps_8000_32000(benchmark::State& state)
{
    Grown(state, Axis::ApartHeaps, 8000 / kScale, 32000 / kScale);
}
void BM_FallingHeapsOfTwoIncrements_2000_8000(benchmark::State& state)
{
    Grown(state, Axis::FallingHeaps, 2000 / kScale, 8000 / kScale);
}
void BM_FallingHeapsOfNewIncrements_2000_8000(benchmark::State& state)
{
    Grown(state, Axis::FallingHeapsOfNewIncrements, 2000 / kScale, 8000 / kScale);
}

// The same heaps through a frame file's whole open, as a host opens a capture.
void BM_ApartHeapsOpened_8000_32000(benchmark::State& state)
{
    Grown(state, Axis::ApartHeaps, 8000 / kScale, 32000 / kScale, kOpenProbe);
}

void Apply(benchmark::internal::Benchmark* run)
{
    run->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

BENCHMARK(BM_FrameTargetsIn10000ViewHeap_100_400)->Apply(Apply);
BENCHMARK(BM_TouchingHeaps_4000_16000)->Apply(Apply);
BENCHMARK(BM_ApartHeaps_8000_32000)->Apply(Apply);
BENCHMARK(BM_FallingHeapsOfTwoIncrements_2000_8000)->Apply(Apply);
BENCHMARK(BM_FallingHeapsOfNewIncrements_2000_8000)->Apply(Apply);
BENCHMARK(BM_ApartHeapsOpened_8000_32000)->Apply(Apply);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kProbe) == 0)
        return Probe(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], kOpenProbe) == 0)
        return OpenProbe(argv[2]);
    // For profiling: writes one capture of an axis and size and leaves it.
    if (argc == 5 && std::strcmp(argv[1], "--write-capture") == 0)
    {
        for (Axis axis : {Axis::FrameTargets, Axis::TouchingHeaps, Axis::ApartHeaps, Axis::FallingHeaps,
                          Axis::FallingHeapsOfNewIncrements})
            if (std::strcmp(argv[2], Name(axis)) == 0)
                return bench_captures::WriteHeapCapture(argv[4], axis, std::stoull(argv[3])), 0;
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
