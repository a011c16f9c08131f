// Replays of captures grown along one axis of descriptor heaps, each in a process of its own (this program
// started again as a probe): render-target views made during the frame in one 10 000-view heap, touching
// one-descriptor heaps (the tracker's overlap mode) and apart ones, each heap with one view; the apart heaps
// also through a frame file's whole open; overlapping heaps each starting below the ones before it, their
// handle increments alternating (or each one new), so that the grid of overlap mode changes at every heap.
// Every pair of sizes reports the ratio of its times and of its peak memory (the least of three probes each),
// and the heaps their peak per heap.
#include "CaptureEnd.h"
#include "OwnProcess.h"
#include "RecordWriter.h"
#include "RecordingHost.h"
#include "capture/CaptureStream.h"
#include "capture/FrameDataLoader.h"
#include "capture/calls/CallTokens.h"
#include "framefile/DXFrameFile.h"
#include "statebuilder/APICallStateBuilder.h"

#include "schema/d3d12/id3d12device_args.pb.h"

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

namespace common = serializer::proto::common;
namespace dev = serializer::proto::D3D12::ID3D12Device;
using namespace vastel::tokens;

// Under the sanitizers (the test suite's one-iteration run) every size is a quarter.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kScale = 4;
#else
constexpr uint64_t kScale = 1;
#endif
constexpr uint64_t kTargetHeapViews = 10000 / kScale;
constexpr uint64_t kIncrement = 32;
constexpr uint64_t kFirstHandle = 0x100000;

enum class Axis
{
    FrameTargets,  // N render-target views during the frame in one heap of 10 000 views
    TouchingHeaps, // N one-descriptor heaps back to back, each with one view
    ApartHeaps,    // N one-descriptor heaps with a gap between them, each with one view
    FallingHeaps,  // N four-descriptor heaps, each below the ones before it, increments 64 and 32 in turn
    FallingHeapsOfNewIncrements, // the same heaps, the increment of each one 8 more than the one before
};

const char* Name(Axis axis)
{
    switch (axis)
    {
    case Axis::FrameTargets:
        return "frame-targets";
    case Axis::TouchingHeaps:
        return "touching-heaps";
    case Axis::FallingHeaps:
        return "falling-heaps";
    case Axis::FallingHeapsOfNewIncrements:
        return "falling-heaps-new-increments";
    default:
        return "apart-heaps";
    }
}

void WriteCapture(const std::string& path, Axis axis, uint64_t n)
{
    utility::CaptureStream writer;
    writer.OpenWrite(path, 2);
    bench_support::RecordWriter records(writer);
    const auto write = [&](uint64_t value, const google::protobuf::Message& message)
    { records.Call(value, message); };
    records.Marker(vastel::CaptureRecordKind::PreFrameSection1);
    dev::CreateCommittedResource resource;
    resource.set__ppvresource(0x20);
    resource.mutable__pheapproperties()->mutable__type()->set_cast(1);
    bench_support::DescribeResource(*resource.mutable__pdesc(), 3, 64, 64);
    write(D3D12_ID3D12Device_CreateCommittedResource, resource);
    const auto heap =
        [&](uint64_t id, uint32_t type, uint32_t count, uint64_t start, uint64_t increment = kIncrement)
    {
        dev::CreateDescriptorHeap created;
        created.set__ppvheap(id);
        created.mutable__pdescriptorheapdesc()->mutable__type()->set_cast(type);
        created.mutable__pdescriptorheapdesc()->set__numdescriptors(count);
        created.set__cpu_descriptor_handle_for_heap_start_ptr(start);
        created.set__descriptor_handle_increment_size(increment);
        write(D3D12_ID3D12Device_CreateDescriptorHeap, created);
    };
    const auto target = [&](uint64_t heapId, uint64_t handle)
    {
        dev::CreateRenderTargetView view;
        view.set__presource(0x20);
        view.mutable__destdescriptor()->set__resource(heapId);
        view.mutable__destdescriptor()->set__absolute(handle);
        write(D3D12_ID3D12Device_CreateRenderTargetView, view);
    };
    const auto shaderView = [&](uint64_t handle)
    {
        dev::CreateShaderResourceView view;
        view.set__presource(0x20);
        view.mutable__destdescriptor()->set__absolute(handle);
        write(D3D12_ID3D12Device_CreateShaderResourceView, view);
    };
    if (axis == Axis::FrameTargets)
    {
        heap(0x1000, 2, kTargetHeapViews, kFirstHandle);
        for (uint64_t i = 0; i < kTargetHeapViews; ++i)
            target(0x1000, kFirstHandle + i * kIncrement);
    }
    else if (axis == Axis::FallingHeaps || axis == Axis::FallingHeapsOfNewIncrements)
    {
        // Each heap starts 32 below the one before and spans at least 128, so all of them overlap.
        const uint64_t top = kFirstHandle + n * kIncrement;
        for (uint64_t i = 0; i < n; ++i)
        {
            const uint64_t start = top - i * kIncrement;
            const uint64_t increment =
                axis == Axis::FallingHeaps ? (i % 2 == 0 ? 2 * kIncrement : kIncrement) : kIncrement + 8 * i;
            heap(0x1000 + i, 0, 4, start, increment);
            shaderView(start);
        }
    }
    else
    {
        const uint64_t stride = axis == Axis::TouchingHeaps ? kIncrement : 2 * kIncrement;
        for (uint64_t i = 0; i < n; ++i)
        {
            heap(0x1000 + i, 0, 1, kFirstHandle + i * stride);
            shaderView(kFirstHandle + i * stride);
        }
    }
    records.Record(vastel::CaptureRecordKind::PayloadSection, common::BackBufferIndex());
    if (axis == Axis::FrameTargets)
        for (uint64_t i = 0; i < n; ++i)
            target(0x1000, kFirstHandle + (i % kTargetHeapViews) * kIncrement);
    bench_support::WriteEndOfCapture(writer);
    writer.Close();
}

const std::string& CapturePath(Axis axis, uint64_t n)
{
    return bench_support::GrownCapturePath(std::string("heap-bench-") + Name(axis), axis, n, WriteCapture);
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
                return WriteCapture(argv[4], axis, std::stoull(argv[3])), 0;
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
