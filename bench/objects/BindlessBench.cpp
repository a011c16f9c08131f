// Binding resolution of bindless tables: many identical draws of one table of 65,536 views, and shaders that
// declare their registers one by one. Each benchmark runs two sizes and reports the ratio of the larger's
// time (and memory) to the smaller's.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <memory>
#include <vector>

#include "ObjectsTestSupport.h"
#include "vastel/D3D12CommandList.h"

namespace
{

using namespace vastel;
using Clock = std::chrono::steady_clock;

// Under the sanitizers (the test suite's one-iteration run) the declared registers are a quarter.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint32_t kScale = 4;
#else
constexpr uint32_t kScale = 1;
#endif
constexpr uint32_t kRanges = 64;
constexpr uint32_t kRangeSize = 1024;
constexpr uint32_t kViews = kRanges * kRangeSize;
constexpr uint64_t kCpuStart = 0x10000;
constexpr uint64_t kGpuStart = 0x800000;
constexpr uint64_t kIncrement = 32;

uint64_t HeapInUse()
{
    return mallinfo2().uordblks;
}

// A list bound to one table of 64 SRV ranges of 1,024 over a heap where every view is made, drawn with a
// vertex shader whose declarations the caller gives.
struct BindlessList
{
    explicit BindlessList(std::vector<ShaderRegisterDescription> declared)
    {
        shader.RegisterRanges() = std::move(declared);
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
        desc.VS = {code, sizeof(code)};
        auto pipeline = std::make_shared<D3D12GraphicsPipelineState>(DXObjectID(1), 1, &desc);
        pipeline->VS() = &shader;
        heap = test::MakeHeap(2, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kViews, kCpuStart, kIncrement,
                              kGpuStart);
        for (uint64_t i = 0; i < kViews; ++i)
            heap->SetDescriptor(kCpuStart + i * kIncrement,
                                test::MakeSrv(kCpuStart + i * kIncrement, 100 + i));
        d3d_utilities::RootSignatureDesc rootDesc;
        d3d_utilities::RootSignatureDesc::Parameter table;
        table.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        for (uint32_t r = 0; r < kRanges; ++r)
            table.Ranges.push_back(D3D12_DESCRIPTOR_RANGE{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, kRangeSize,
                                                          r * kRangeSize, 0,
                                                          D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND});
        rootDesc.AddParameter(std::move(table));
        signature = std::make_shared<D3D12RootSignature>(DXObjectID(3), 1, std::move(rootDesc), DXObjectID{});
        list.SetGraphicsPipelineState(pipeline);
        list.SetGraphicsRootSignature(signature);
        list.SetDescriptorHeaps({heap});
        auto& binding = list.GraphicsRootSignatureBindings()[0];
        binding.Type = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        binding.TableHandle = kGpuStart;
        binding.Heap = heap;
    }

    uint8_t code[4] = {};
    D3DShader shader{ShaderType::Vertex};
    std::shared_ptr<D3D12DescriptorHeap> heap;
    std::shared_ptr<D3D12RootSignature> signature;
    D3D12GraphicsCommandList list{DXObjectID(9), 1, D3D12_COMMAND_LIST_TYPE_DIRECT};
};

struct Figures
{
    double Seconds = 0;
    double Bytes = 0;
};

// Draws `draws` times on a copy of the prepared list, each draw resolving its descriptors and kept as the
// state builder keeps a draw's snapshot.
Figures IdenticalDraws(const BindlessList& prepared, int64_t draws)
{
    D3D12GraphicsCommandList list(prepared.list);
    std::vector<std::shared_ptr<D3D12GraphicsCommandList>> snapshots;
    snapshots.reserve(static_cast<size_t>(draws));
    const uint64_t before = HeapInUse();
    const auto start = Clock::now();
    for (int64_t i = 0; i < draws; ++i)
    {
        list.ParseDescriptors(false, prepared.signature.get(), nullptr);
        snapshots.push_back(std::make_shared<D3D12GraphicsCommandList>(list));
    }
    const std::chrono::duration<double> took = Clock::now() - start;
    benchmark::DoNotOptimize(snapshots.back()->GetDescriptors().data());
    return {took.count(), static_cast<double>(HeapInUse() - before)};
}

// 25 and then 100 identical draws of a shader that declares the whole table as one SM5.1 range.
void BM_IdenticalBindlessDraws(benchmark::State& state)
{
    const BindlessList prepared({ShaderRegisterDescription{kShaderRegisterResource, 0, 0, 0, 0, 1, 0}});
    for (auto _ : state)
    {
        const Figures small = IdenticalDraws(prepared, 25);
        const Figures large = IdenticalDraws(prepared, 100);
        state.SetIterationTime(large.Seconds);
        state.counters["time_ratio"] = large.Seconds / small.Seconds;
        state.counters["bytes_ratio"] = small.Bytes > 0 ? large.Bytes / small.Bytes : 0;
        state.counters["MiB_large"] = large.Bytes / (1024.0 * 1024.0);
    }
    state.counters["descriptors"] = static_cast<double>(kViews);
}
BENCHMARK(BM_IdenticalBindlessDraws)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// One draw of a shader that declares `count` texture registers one by one (t0, t1, ...).
double DeclaredOneByOne(uint32_t count)
{
    std::vector<ShaderRegisterDescription> declared;
    for (uint32_t r = 0; r < count; ++r)
        declared.push_back(ShaderRegisterDescription{kShaderRegisterResource, 0, 0, r, 0, 1, 1});
    BindlessList prepared(std::move(declared));
    D3D12GraphicsCommandList list(prepared.list);
    const auto start = Clock::now();
    list.ParseDescriptors(false, prepared.signature.get(), nullptr);
    const std::chrono::duration<double> took = Clock::now() - start;
    benchmark::DoNotOptimize(list.GetDescriptors().data());
    return took.count();
}

// 8,192 and then 32,768 declared registers against the table of 64 ranges of 1,024.
void BM_RegistersDeclaredOneByOne(benchmark::State& state)
{
    for (auto _ : state)
    {
        const double small = DeclaredOneByOne(8192 / kScale);
        const double large = DeclaredOneByOne(32768 / kScale);
        state.SetIterationTime(large);
        state.counters["time_ratio"] = large / small;
    }
}
BENCHMARK(BM_RegistersDeclaredOneByOne)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
