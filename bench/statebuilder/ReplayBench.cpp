// Replay of a synthetic frame of about a million calls (draws with their bindings, barriers, copies), with
// no host and with the recording host, beside loading the same file; also memory kept per call.
#include "RecordingHost.h"
#include "capture/CaptureStream.h"
#include "capture/FrameDataLoader.h"
#include "capture/calls/CallTokens.h"
#include "statebuilder/APICallStateBuilder.h"

#include "schema/d3d12/id3d12device_args.pb.h"
#include "schema/d3d12/id3d12device_args_manual.pb.h"
#include "schema/d3d12/id3d12graphicscommandlist_args.pb.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace
{

namespace cl = serializer::proto::D3D12::ID3D12GraphicsCommandList;
namespace dev = serializer::proto::D3D12::ID3D12Device;
namespace common = serializer::proto::common;
using namespace vastel::tokens;

constexpr uint64_t kDraws = 1u << 17; // eight calls each: about a million calls
constexpr uint64_t kList = 0x1302;
constexpr uint64_t kBuffers = 64;

struct Synthetic
{
    std::string path;
    uint64_t calls = 0;

    Synthetic()
    {
        path = (std::filesystem::temp_directory_path() /
                ("vastel-replay-bench-" + std::to_string(getpid()) + ".capture"))
                   .string();
        utility::CaptureStream writer;
        writer.OpenWrite(path, 2);
        common::FunctionToken token;
        const auto write = [&](uint64_t value, const google::protobuf::Message& message)
        {
            token.set_token(value);
            writer.WriteMessagePair(token, message);
            ++calls;
        };
        token.set_token(static_cast<uint64_t>(vastel::CaptureRecordKind::PreFrameSection1));
        writer.WriteMessage(token);

        for (uint64_t i = 0; i < kBuffers; ++i)
        {
            dev::CreateCommittedResource resource;
            resource.set__ppvresource(0x2000 + i);
            resource.mutable__pheapproperties()->mutable__type()->set_cast(1);
            auto* desc = resource.mutable__pdesc();
            desc->mutable__dimension()->set_cast(1);
            desc->set__width(65536);
            desc->set__height(1);
            desc->set__depthorarraysize(1);
            desc->set__miplevels(1);
            write(D3D12_ID3D12Device_CreateCommittedResource, resource);
        }
        dev::CreateDescriptorHeap heap;
        heap.set__ppvheap(0x1103);
        heap.mutable__pdescriptorheapdesc()->set__numdescriptors(1024);
        heap.set__cpu_descriptor_handle_for_heap_start_ptr(0x100000);
        heap.set__gpu_descriptor_handle_for_heap_start_ptr(0x8000000000);
        heap.set__descriptor_handle_increment_size(32);
        write(D3D12_ID3D12Device_CreateDescriptorHeap, heap);
        dev::CreateGraphicsPipelineState pipeline;
        pipeline.set__pppipelinestate(0x1202);
        write(D3D12_ID3D12Device_CreateGraphicsPipelineState, pipeline);
        dev::CreateCommandList list;
        list.set__ppcommandlist(kList);
        list.mutable__type()->set_cast(0);
        write(D3D12_ID3D12Device_CreateCommandList, list);

        token.set_token(static_cast<uint64_t>(vastel::CaptureRecordKind::PayloadSection));
        writer.WriteMessagePair(token, common::BackBufferIndex());
        cl::SetDescriptorHeaps heaps;
        heaps.set__self(kList);
        heaps.set__numdescriptorheaps(1);
        heaps.add__ppdescriptorheaps(0x1103);
        write(D3D12_ID3D12GraphicsCommandList_SetDescriptorHeaps, heaps);
        cl::SetPipelineState state;
        state.set__self(kList);
        state.set__ppipelinestate(0x1202);
        write(D3D12_ID3D12GraphicsCommandList_SetPipelineState, state);

        cl::IASetVertexBuffers vertices;
        vertices.set__self(kList);
        auto* view = vertices.add__pviews();
        view->set__sizeinbytes(36);
        view->set__strideinbytes(12);
        cl::SetGraphicsRootDescriptorTable table;
        table.set__self(kList);
        table.set__rootparameterindex(1);
        cl::SetGraphicsRootConstantBufferView constants;
        constants.set__self(kList);
        cl::IASetPrimitiveTopology topology;
        topology.set__self(kList);
        topology.mutable__primitivetopology()->set_cast(4);
        cl::DrawIndexedInstanced draw;
        draw.set__self(kList);
        draw.set__indexcountperinstance(36);
        draw.set__instancecount(1);
        cl::ResourceBarrier barrier;
        barrier.set__self(kList);
        auto* transition = barrier.add__pbarriers()->mutable__transition();
        cl::CopyBufferRegion region;
        region.set__self(kList);
        region.set__numbytes(256);
        cl::CopyResource copy;
        copy.set__self(kList);
        for (uint64_t i = 0; i < kDraws; ++i)
        {
            const uint64_t a = 0x2000 + i % kBuffers;
            const uint64_t b = 0x2000 + (i + 1) % kBuffers;
            view->mutable__bufferlocation()->set__resource(a);
            write(D3D12_ID3D12GraphicsCommandList_IASetVertexBuffers, *&vertices);
            table.mutable__basedescriptor()->set__absolute(0x8000000000 + 32 * (i % 1024));
            write(D3D12_ID3D12GraphicsCommandList_SetGraphicsRootDescriptorTable, table);
            constants.mutable__bufferlocation()->set__resource(b);
            write(D3D12_ID3D12GraphicsCommandList_SetGraphicsRootConstantBufferView, constants);
            write(D3D12_ID3D12GraphicsCommandList_IASetPrimitiveTopology, topology);
            write(D3D12_ID3D12GraphicsCommandList_DrawIndexedInstanced, draw);
            transition->set__presource(a);
            transition->mutable__stateafter()->set_cast(i % 2 ? 4 : 8);
            write(D3D12_ID3D12GraphicsCommandList_ResourceBarrier, barrier);
            region.set__pdstbuffer(a);
            region.set__psrcbuffer(b);
            write(D3D12_ID3D12GraphicsCommandList_CopyBufferRegion, region);
            copy.set__pdstresource(b);
            copy.set__psrcresource(a);
            write(D3D12_ID3D12GraphicsCommandList_CopyResource, copy);
        }
        writer.Close();
    }
    ~Synthetic() { std::filesystem::remove(path); }
};

const Synthetic& Capture()
{
    static const Synthetic capture;
    return capture;
}

const vastel::FrameDataLoader& Loaded()
{
    static const auto* loader = []
    {
        auto* l = new vastel::FrameDataLoader;
        if (l->Load(Capture().path, false) != vastel::kLoadOk || l->GetFrameCalls().empty())
            std::abort();
        return l;
    }();
    return *loader;
}

uint64_t StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoull(line.substr(std::strlen(field)));
    return 0;
}

void BM_Load(benchmark::State& state)
{
    for (auto _ : state)
    {
        vastel::FrameDataLoader loader;
        if (loader.Load(Capture().path, false) != vastel::kLoadOk)
            return state.SkipWithError("the synthetic capture did not load");
        benchmark::DoNotOptimize(loader.GetFrameCalls().data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Capture().calls));
}

void Replay(benchmark::State& state, bool withHost)
{
    const auto& loader = Loaded();
    for (auto _ : state)
    {
        std::shared_ptr<vastel::IUsageGraphBuilder> host;
        if (withHost)
            host = std::make_shared<statebuilder_test::RecordingHost>();
        auto builder = std::make_unique<vastel::APICallStateBuilder>(&loader, host);
        builder->ReplayFrame();
        if (builder->SkippedCallCount() != 0)
            return state.SkipWithError("calls of the synthetic frame were skipped");
        benchmark::DoNotOptimize(builder->Objects().size());
        // The frame file keeps its replay; freeing it is not part of replaying.
        state.PauseTiming();
        builder.reset();
        host.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Capture().calls));
}

void BM_ReplayNullHost(benchmark::State& state)
{
    Replay(state, false);
}
void BM_ReplayRecordingHost(benchmark::State& state)
{
    Replay(state, true);
}

// The memory a replay keeps (object versions, snapshots), per replayed call.
void BM_ReplayMemoryPerCall(benchmark::State& state)
{
    const auto& loader = Loaded();
    for (auto _ : state)
    {
        const uint64_t before = StatusKiB("VmRSS:");
        vastel::APICallStateBuilder builder(&loader, nullptr);
        builder.ReplayFrame();
        const uint64_t after = StatusKiB("VmRSS:");
        state.counters["kept_bytes_per_call"] = static_cast<double>(after > before ? after - before : 0) *
                                                1024.0 / static_cast<double>(Capture().calls);
        benchmark::DoNotOptimize(builder.Objects().size());
    }
}

// Snapshot cost flat in the number of earlier snapshots: replay the first half and the whole frame; the
// second half must cost what the first did.
void BM_ReplayDrawsUpTo(benchmark::State& state)
{
    const auto& frame = Loaded().GetFrameCalls();
    const size_t count = frame.size() * static_cast<size_t>(state.range(0)) / 4;
    for (auto _ : state)
    {
        auto builder = std::make_unique<vastel::APICallStateBuilder>(&Loaded(), nullptr);
        for (const auto& record : Loaded().GetPreFrameCalls1())
            builder->DispatchCall(record);
        for (size_t i = 0; i < count; ++i)
            builder->DispatchCall(frame[i]);
        benchmark::DoNotOptimize(builder->Objects().size());
        state.PauseTiming();
        builder.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

BENCHMARK(BM_ReplayMemoryPerCall)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReplayNullHost)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReplayRecordingHost)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReplayDrawsUpTo)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Prints each replay's rate as a multiple of the loader's once all have run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (const auto found = run.counters.find("items_per_second");
                found != run.counters.end() && run.run_type == Run::RT_Iteration)
                m_rates[run.run_name.function_name +
                        (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] = found->second.value;
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto load = m_rates.find("BM_Load");
        if (load == m_rates.end() || load->second == 0)
            return;
        for (const auto& [name, rate] : m_rates)
            if (name.rfind("BM_Replay", 0) == 0)
                GetOutputStream() << name << ": " << rate / load->second
                                  << " x the loader's calls per second\n";
    }

private:
    std::map<std::string, double> m_rates;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
