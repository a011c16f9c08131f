// What a draw's record costs when the draw changes something small: one table of 4 ranges of 1,024 SRVs,
// drawn as the state builder draws (parse, then a snapshot kept for the frame's life), each shape run at two
// draw counts. Each reports the bytes each further draw holds (the growth from the smaller run to the larger,
// per draw) and the ratios of the larger run's bytes and time to the smaller's.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "ObjectsTestSupport.h"
#include "objects/ParsePieces.h"
#include "vastel/D3D12CommandList.h"

namespace
{

using namespace vastel;
using Clock = std::chrono::steady_clock;

// Under the sanitizers (the test suite's one-iteration run) the frames are an eighth.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int64_t kScale = 8;
#else
constexpr int64_t kScale = 1;
#endif
constexpr int64_t kSmall = 200 / kScale;
constexpr int64_t kLarge = 800 / kScale;
constexpr uint32_t kRanges = 4;
constexpr uint32_t kRangeSize = 1024;
constexpr uint32_t kTable = kRanges * kRangeSize;
// Two table places, and room after them for views no table reaches.
constexpr uint32_t kHeapSize = 3 * kTable;
constexpr uint64_t kCpuStart = 0x10000;
constexpr uint64_t kGpuStart = 0x800000;
constexpr uint64_t kIncrement = 32;

// Mapped blocks too: a large list may be mapped in one run and taken from the heap in the next.
uint64_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

ShaderRegisterDescription Declared(uint32_t kind, uint32_t base, uint32_t count)
{
    return ShaderRegisterDescription{kind, 0, 0, base, 0, 1, count};
}

// Root parameters: 0 the table, 1 one root constant (b0), 2 a root CBV (b1).
d3d_utilities::RootSignatureDesc SignatureDesc(bool unbounded)
{
    d3d_utilities::RootSignatureDesc desc;
    d3d_utilities::RootSignatureDesc::Parameter table;
    table.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    if (unbounded)
        table.Ranges.push_back(D3D12_DESCRIPTOR_RANGE{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, UINT_MAX, 0, 0, 0});
    else
        for (uint32_t r = 0; r < kRanges; ++r)
            table.Ranges.push_back(D3D12_DESCRIPTOR_RANGE{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, kRangeSize,
                                                          r * kRangeSize, 0,
                                                          D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND});
    desc.AddParameter(std::move(table));
    d3d_utilities::RootSignatureDesc::Parameter constant;
    constant.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    constant.Constants = {0, 0, 1};
    desc.AddParameter(constant);
    d3d_utilities::RootSignatureDesc::Parameter view;
    view.ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
    view.Descriptor = {1, 0};
    desc.AddParameter(view);
    return desc;
}

// A frame's objects: a heap whose every view is made, two pipelines whose vertex shaders declare other
// texture ranges (and b0 and b1), and a list bound to the table, the constant and the root CBV.
struct Frame
{
    explicit Frame(bool unbounded)
    {
        for (D3DShader* shader : {&first, &second})
        {
            D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
            desc.VS = {code, sizeof(code)};
            auto pipeline = std::make_shared<D3D12GraphicsPipelineState>(DXObjectID(1), 1, &desc);
            pipeline->VS() = shader;
            pipelines.push_back(pipeline);
        }
        first.RegisterRanges() = {Declared(kShaderRegisterResource, 0, 0),
                                  Declared(kShaderRegisterConstantBuffer, 0, 1),
                                  Declared(kShaderRegisterConstantBuffer, 1, 1)};
        second.RegisterRanges() = {Declared(kShaderRegisterResource, 0, kTable / 2),
                                   Declared(kShaderRegisterConstantBuffer, 0, 1),
                                   Declared(kShaderRegisterConstantBuffer, 1, 1)};
        heap = test::MakeHeap(2, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kHeapSize, kCpuStart, kIncrement,
                              kGpuStart);
        for (uint64_t i = 0; i < kHeapSize; ++i)
            heap->SetDescriptor(Handle(i), test::MakeSrv(Handle(i), 100 + i));
        signature =
            std::make_shared<D3D12RootSignature>(DXObjectID(3), 1, SignatureDesc(unbounded), DXObjectID{});
        list.SetGraphicsPipelineState(pipelines[0]);
        list.SetGraphicsRootSignature(signature);
        list.SetDescriptorHeaps({heap});
        auto& table = list.GraphicsRootSignatureBindings()[0];
        table.Type = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        table.TableHandle = kGpuStart;
        table.Heap = heap;
        list.GraphicsRootSignatureBindings()[1].Type = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
        auto& view = list.GraphicsRootSignatureBindings()[2];
        view.Type = D3D12_ROOT_PARAMETER_TYPE_CBV;
        view.BoundView.Resource = DXObjectID(500);
    }

    static uint64_t Handle(uint64_t slot) { return kCpuStart + slot * kIncrement; }

    uint8_t code[4] = {};
    D3DShader first{ShaderType::Vertex};
    D3DShader second{ShaderType::Vertex};
    std::vector<std::shared_ptr<D3D12GraphicsPipelineState>> pipelines;
    std::shared_ptr<D3D12DescriptorHeap> heap;
    std::shared_ptr<D3D12RootSignature> signature;
    D3D12GraphicsCommandList list{DXObjectID(9), 1, D3D12_COMMAND_LIST_TYPE_DIRECT};
};

// What the frame keeps of one draw: the list's snapshot, and the heap's version when the draw wrote it.
struct Kept
{
    std::vector<std::shared_ptr<const D3D12GraphicsCommandList>> lists;
    std::vector<std::shared_ptr<const D3D12DescriptorHeap>> heaps;
};

// Changes what draw i changes on the frame (its list, or a list of its own), before its parse.
using Change = std::function<void(Frame&, D3D12GraphicsCommandList&, int64_t, Kept&)>;

struct Shape
{
    const char* name;
    bool unbounded;
    bool listEach;
    Change change;
};

struct Figures
{
    double Seconds = 0;
    double Bytes = 0;
};

Figures Run(const Shape& shape, int64_t draws)
{
    Frame frame(shape.unbounded);
    // One for the frame's every list, as the replay gives them.
    ParseSharing sharing;
    Kept kept;
    kept.lists.reserve(static_cast<size_t>(draws));
    kept.heaps.reserve(static_cast<size_t>(draws));
    const uint64_t before = HeapInUse();
    const auto start = Clock::now();
    for (int64_t i = 0; i < draws; ++i)
    {
        std::unique_ptr<D3D12GraphicsCommandList> own;
        if (shape.listEach)
            own = std::make_unique<D3D12GraphicsCommandList>(frame.list);
        D3D12GraphicsCommandList& list = own ? *own : frame.list;
        shape.change(frame, list, i, kept);
        list.ParseDescriptors(false, frame.signature.get(), nullptr, sharing);
        kept.lists.push_back(std::make_shared<const D3D12GraphicsCommandList>(list));
    }
    const std::chrono::duration<double> took = Clock::now() - start;
    benchmark::DoNotOptimize(kept.lists.back().get());
    return {took.count(), static_cast<double>(HeapInUse() - before)};
}

const Shape kShapes[] = {
    {"identical", false, false, [](Frame&, D3D12GraphicsCommandList&, int64_t, Kept&) {}},
    {"root_constant", false, false,
     [](Frame&, D3D12GraphicsCommandList& list, int64_t i, Kept&)
     { list.GraphicsRootSignatureBindings()[1].Constants[0] = static_cast<uint32_t>(i); }},
    {"alternating_pipelines", false, false,
     [](Frame& frame, D3D12GraphicsCommandList& list, int64_t i, Kept&)
     { list.SetGraphicsPipelineState(frame.pipelines[i % 2]); }},
    {"alternating_table_place", false, false,
     [](Frame&, D3D12GraphicsCommandList& list, int64_t i, Kept&)
     { list.GraphicsRootSignatureBindings()[0].TableHandle = kGpuStart + (i % 2) * kTable * kIncrement; }},
    {"alternating_root_cbv", false, false,
     [](Frame&, D3D12GraphicsCommandList& list, int64_t i, Kept&)
     { list.GraphicsRootSignatureBindings()[2].BoundView.Resource = DXObjectID(500 + i % 2); }},
    {"one_srv_written", false, false,
     [](Frame& frame, D3D12GraphicsCommandList&, int64_t i, Kept& kept)
     {
         const uint64_t handle = Frame::Handle(static_cast<uint64_t>(i) % kTable);
         frame.heap->SetDescriptor(handle, test::MakeSrv(handle, 100000 + i));
         kept.heaps.push_back(std::make_shared<const D3D12DescriptorHeap>(*frame.heap));
     }},
    {"cbv_written_outside", false, false,
     [](Frame& frame, D3D12GraphicsCommandList&, int64_t i, Kept& kept)
     {
         const uint64_t handle = Frame::Handle(2 * kTable + static_cast<uint64_t>(i) % kTable);
         frame.heap->SetDescriptor(handle, test::MakeCbv(handle, 200000 + i));
         kept.heaps.push_back(std::make_shared<const D3D12DescriptorHeap>(*frame.heap));
     }},
    {"list_each", false, true, [](Frame&, D3D12GraphicsCommandList&, int64_t, Kept&) {}},
    {"unbounded_root_constant", true, false,
     [](Frame&, D3D12GraphicsCommandList& list, int64_t i, Kept&)
     { list.GraphicsRootSignatureBindings()[1].Constants[0] = static_cast<uint32_t>(i); }},
};

void BM_DrawsThatChangeLittle(benchmark::State& state)
{
    const Shape& shape = kShapes[state.range(0)];
    state.SetLabel(shape.name);
    for (auto _ : state)
    {
        const Figures small = Run(shape, kSmall);
        const Figures large = Run(shape, kLarge);
        state.SetIterationTime(large.Seconds);
        state.counters["KiB_per_draw"] = (large.Bytes - small.Bytes) / double(kLarge - kSmall) / 1024.0;
        state.counters["bytes_ratio"] = small.Bytes > 0 ? large.Bytes / small.Bytes : 0;
        state.counters["time_ratio"] = small.Seconds > 0 ? large.Seconds / small.Seconds : 0;
    }
}
BENCHMARK(BM_DrawsThatChangeLittle)
    ->DenseRange(0, std::size(kShapes) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace
