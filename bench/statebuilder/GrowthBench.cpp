// Replay of captures grown along one axis at a time, each replay in a process of its own: a bundle of 1,600
// draws executed 250 and 1,000 times, 4,000 and 16,000 empty command lists, 8,000 and 32,000 placed resources
// on one heap. Each pair gives the ratio of the larger replay's time and peak memory to the smaller's, and
// the peak memory per object (per replayed command for the bundle). The replays run without a host: the
// recording host keeps one text line per host call, which would measure the host instead.
#include "GrowthBench.h"

#include "CaptureEnd.h"
#include "OwnProcess.h"
#include "RecordWriter.h"
#include "capture/CaptureStream.h"
#include "capture/FrameDataLoader.h"
#include "capture/calls/CallTokens.h"
#include "statebuilder/APICallStateBuilder.h"

#include "schema/d3d12/id3d12device_args.pb.h"
#include "schema/d3d12/id3d12graphicscommandlist_args.pb.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace
{

namespace cl = serializer::proto::D3D12::ID3D12GraphicsCommandList;
namespace dev = serializer::proto::D3D12::ID3D12Device;
namespace common = serializer::proto::common;
using namespace vastel::tokens;

constexpr const char* kProbe = "--growth-probe";
constexpr uint64_t kBundleDraws = 1600;

enum class Axis
{
    BundleReplays,
    EmptyLists,
    PlacedResources,
};

// Writes the capture of `count` along the axis.
void WriteGrownCapture(const std::string& path, Axis axis, uint64_t count)
{
    utility::CaptureStream writer;
    writer.OpenWrite(path, 2);
    bench_support::RecordWriter records(writer);
    const auto write = [&](uint64_t value, const google::protobuf::Message& message)
    { records.Call(value, message); };
    records.Marker(vastel::CaptureRecordKind::PreFrameSection1);
    // The frame's calls follow the payload marker and its back-buffer index.
    const auto payload = [&]
    { records.Record(vastel::CaptureRecordKind::PayloadSection, common::BackBufferIndex()); };
    const auto createList = [&](uint64_t id, int type)
    {
        dev::CreateCommandList list;
        list.set__ppcommandlist(id);
        list.mutable__type()->set_cast(type);
        write(D3D12_ID3D12Device_CreateCommandList, list);
    };
    const auto close = [&](uint64_t id)
    {
        cl::Close message;
        message.set__self(id);
        write(D3D12_ID3D12GraphicsCommandList_Close, message);
    };
    switch (axis)
    {
    case Axis::BundleReplays:
    {
        createList(0x30, 0);
        createList(0x31, 1);
        payload();
        cl::DrawInstanced draw;
        draw.set__self(0x31);
        draw.set__vertexcountperinstance(3);
        draw.set__instancecount(1);
        for (uint64_t i = 0; i < kBundleDraws; ++i)
            write(D3D12_ID3D12GraphicsCommandList_DrawInstanced, draw);
        close(0x31);
        cl::ExecuteBundle execute;
        execute.set__self(0x30);
        execute.set__pcommandlist(0x31);
        for (uint64_t i = 0; i < count; ++i)
            write(D3D12_ID3D12GraphicsCommandList_ExecuteBundle, execute);
        close(0x30);
        break;
    }
    case Axis::EmptyLists:
    {
        for (uint64_t i = 0; i < count; ++i)
            createList(0x100000 + i, 0);
        payload();
        cl::Reset reset;
        for (uint64_t i = 0; i < count; ++i)
        {
            close(0x100000 + i);
            reset.set__self(0x100000 + i);
            write(D3D12_ID3D12GraphicsCommandList_Reset, reset);
            close(0x100000 + i);
        }
        break;
    }
    case Axis::PlacedResources:
    {
        dev::CreateHeap heap;
        heap.set__ppvheap(0x40);
        heap.mutable__pdesc()->set__sizeinbytes(count * 65536);
        write(D3D12_ID3D12Device_CreateHeap, heap);
        dev::CreatePlacedResource placed;
        placed.set__pheap(0x40);
        bench_support::DescribeResource(*placed.mutable__pdesc(), 1, 65536, 1);
        for (uint64_t i = 0; i < count; ++i)
        {
            placed.set__ppvresource(0x100000 + i);
            placed.set__heapoffset(i * 65536);
            write(D3D12_ID3D12Device_CreatePlacedResource, placed);
        }
        payload();
        break;
    }
    }
    bench_support::WriteEndOfCapture(writer);
    writer.Close();
}

const std::string& CapturePath(Axis axis, uint64_t count)
{
    return bench_support::GrownCapturePath("growth-bench", axis, count, WriteGrownCapture);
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
