// Work and memory that captured counts can ask of the object model: descriptor ranges, root signatures,
// versions.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

#include "ObjectsTestSupport.h"
#include "objects/DescriptorTracker.h"
#include "vastel/D3D12CommandList.h"
#include "vastel/D3DResource.h"

// Bytes of the heap in use (mapped blocks included), so that a benchmark can report what the objects it keeps
// take.
namespace
{
uint64_t HeapInUse()
{
    return mallinfo2().uordblks;
}
} // namespace

namespace
{

using namespace vastel;

struct HeapArgs
{
    const D3D12_DESCRIPTOR_HEAP_DESC* pDescriptorHeapDesc = nullptr;
    D3D12_DESCRIPTOR_HEAP_DESC Storage{};
};

std::shared_ptr<D3D12DescriptorHeap> MakeHeap(uint64_t id, uint32_t count, uint64_t cpuStart,
                                              uint64_t gpuStart = 0)
{
    auto* args = new HeapArgs;
    args->Storage = {D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, count, D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE,
                     0};
    args->pDescriptorHeapDesc = &args->Storage;
    return std::make_shared<D3D12DescriptorHeap>(DXObjectID(id), 1, static_cast<const HeapArgs*>(args),
                                                 cpuStart, gpuStart, 32);
}

// The state argument is the number of ranges of 0xFFFFFFFF descriptors, all in a 16-descriptor heap.
void BM_ResolveHugeRanges(benchmark::State& state)
{
    DescriptorTracker tracker;
    tracker.AddHeap(MakeHeap(1, 16, 0x10000));
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    const std::vector<uint64_t> starts(count, 0x10000);
    const std::vector<uint32_t> sizes(count, 0xFFFFFFFFu);
    std::vector<std::shared_ptr<D3D12DescriptorHeap>> heaps;
    std::vector<uint64_t> handles;
    for (auto _ : state)
    {
        tracker.ResolveDescriptorRanges(count, starts.data(), sizes.data(),
                                        D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, heaps, &handles);
        benchmark::DoNotOptimize(handles.data());
    }
    state.counters["entries"] = static_cast<double>(handles.size());
}
BENCHMARK(BM_ResolveHugeRanges)->Arg(16)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A copy whose ranges all fit a heap of 2^32 descriptors: only the total per call bounds it.
void BM_CopyDescriptorsAtTheTotal(benchmark::State& state)
{
    DescriptorTracker tracker;
    tracker.AddHeap(MakeHeap(1, 0xFFFFFFFFu, 0x10000));
    const std::vector<uint64_t> starts(1000, 0x10000);
    const std::vector<uint32_t> sizes(1000, 0xFFFFFFFFu);
    for (auto _ : state)
        tracker.CopyDescriptors(1000, starts.data(), sizes.data(), 1000, starts.data(), sizes.data(),
                                D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
}
BENCHMARK(BM_CopyDescriptorsAtTheTotal)->Unit(benchmark::kMillisecond);

// The worst root signature the captured counts allow: 64 tables of 4096 ranges of 1024 descriptors,
// in a heap of 2^32 descriptors. Argument 0: every register declared, so the per-parse budget cuts the
// walk; argument 1: 4096 single registers declared in a space no range names, so every range is walked
// and none uses anything.
void BM_ParseWorstRootSignature(benchmark::State& state)
{
    uint8_t code[4] = {};
    D3DShader shader{ShaderType::Pixel};
    shader.RegisterRanges() = {ShaderRegisterDescription{1, 0, 0, 0, 0, 1, 0}};
    if (state.range(0) == 1)
    {
        shader.RegisterRanges().clear();
        for (uint32_t r = 0; r < 4096; ++r)
            shader.RegisterRanges().push_back(ShaderRegisterDescription{1, 0, 0, 2 * r, 1, 1, 1});
    }
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
    desc.PS = {code, sizeof(code)};
    auto pipeline = std::make_shared<D3D12GraphicsPipelineState>(DXObjectID(1), 1, &desc);
    pipeline->PS() = &shader;
    auto heap = MakeHeap(2, 0xFFFFFFFFu, 0x10000, 0x80000);

    d3d_utilities::RootSignatureDesc rootDesc;
    for (uint32_t i = 0; i < d3d_utilities::RootSignatureDesc::kMaxParameters; ++i)
    {
        d3d_utilities::RootSignatureDesc::Parameter table;
        table.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        table.Ranges.assign(d3d_utilities::RootSignatureDesc::kMaxRangesPerTable,
                            D3D12_DESCRIPTOR_RANGE{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1024, 0, 0,
                                                   D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND});
        rootDesc.AddParameter(std::move(table));
    }
    auto signature =
        std::make_shared<D3D12RootSignature>(DXObjectID(3), 1, std::move(rootDesc), DXObjectID{});
    D3D12GraphicsCommandList list{DXObjectID(9), 1, D3D12_COMMAND_LIST_TYPE_DIRECT};
    list.SetGraphicsPipelineState(pipeline);
    list.SetGraphicsRootSignature(signature);
    for (uint32_t i = 0; i < d3d_utilities::RootSignatureDesc::kMaxParameters; ++i)
    {
        auto& binding = list.GraphicsRootSignatureBindings()[i];
        binding.Type = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        binding.TableHandle = heap->GPUStartAddress();
        binding.Heap = heap;
    }
    for (auto _ : state)
    {
        // A copy of a list that has not parsed: parses on one list that read the same share one result.
        D3D12GraphicsCommandList fresh(list);
        fresh.ParseDescriptors(false, signature.get(), nullptr);
    }
}
BENCHMARK(BM_ParseWorstRootSignature)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Versions of one resource, each a copy of the one before with one write added, as the state
// builder makes one per submission; the state argument is the number of versions.
void BM_ResourceVersions(benchmark::State& state)
{
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = 256;
    auto bytes = std::make_shared<std::vector<uint8_t>>(256);
    const Qor::ByteView data(bytes, bytes->data(), bytes->size());
    const Qor::ByteView write(bytes, bytes->data(), 16);
    uint64_t held = 0;
    for (auto _ : state)
    {
        std::vector<std::shared_ptr<D3D12CommittedResource>> versions;
        versions.reserve(static_cast<size_t>(state.range(0)));
        versions.push_back(std::make_shared<D3D12CommittedResource>(DXObjectID(1), 1, &desc, nullptr, data));
        const uint64_t before = HeapInUse();
        for (int64_t i = 1; i < state.range(0); ++i)
        {
            versions.push_back(std::make_shared<D3D12CommittedResource>(*versions.back()));
            versions.back()->AddResourceUpdate(uint64_t(i % 16) * 16, write);
        }
        held = HeapInUse() - before;
        benchmark::DoNotOptimize(versions.back()->Data().Begin());
    }
    state.counters["bytes_per_version"] = static_cast<double>(held) / static_cast<double>(state.range(0) - 1);
}
BENCHMARK(BM_ResourceVersions)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
