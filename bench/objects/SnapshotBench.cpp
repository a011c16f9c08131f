// Cost of the command-list snapshot the state builder stores after every draw.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "vastel/D3D12CommandList.h"

namespace
{

using namespace vastel;

// Times the copying of a fully set up D3D12GraphicsCommandList. The TypicalList constructor builds
// one list, going from shader declarations through heap, root signature and bindings to a final
// ParseDescriptors, so the list that gets copied already carries resolved results.
// BM_SnapshotAfterDraw then copies that one list over and over into a vector that releases nothing
// until the benchmark function returns. The two argument structs carry the creation parameters
// into the view and heap constructors.
struct ViewArgs
{
    ID3D12Resource* pResource = nullptr;
    const D3D12_SHADER_RESOURCE_VIEW_DESC* pDesc = nullptr;
    D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor{};
};

// The pointer is set to the Storage of the same object once that object is allocated; a copy of
// the struct would still point into its source.
struct HeapArgs
{
    const D3D12_DESCRIPTOR_HEAP_DESC* pDescriptorHeapDesc = nullptr;
    D3D12_DESCRIPTOR_HEAP_DESC Storage{};
};

// A list as a typical draw sees it: pipeline, root signature with a table and root arguments, two
// heaps, three vertex buffers, an index buffer, four render targets, viewports, scissors, and the
// resolved descriptors and shader parameters of a parse.
struct TypicalList
{
    TypicalList()
    {
        shader.RegisterRanges() = {ShaderRegisterDescription{1, 0, 0, 0, 0, 1, 16},
                                   ShaderRegisterDescription{3, 0, 0, 0, 0, 16, 4},
                                   ShaderRegisterDescription{7, 0, 0, 0, 0, 1, 4}};
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
        desc.VS = {code, sizeof(code)};
        desc.PS = {code, sizeof(code)};
        auto pipeline = std::make_shared<D3D12GraphicsPipelineState>(DXObjectID(1), 1, &desc);
        // Both stages share the one shader member through a raw pointer, so a TypicalList has to
        // stay where it was built and outlive every use of this pipeline.
        pipeline->VS() = &shader;
        pipeline->PS() = &shader;

        auto* heapArgs = new HeapArgs;
        heapArgs->Storage = {D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 256,
                             D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
        heapArgs->pDescriptorHeapDesc = &heapArgs->Storage;
        heap = std::make_shared<D3D12DescriptorHeap>(DXObjectID(2), 1, static_cast<const HeapArgs*>(heapArgs),
                                                     0x10000, 0x80000, 32);
        // Fills the first 16 of the 256 slots, spaced by the increment of 32 given to the heap:
        // slot 15 sits at 0x10000 + 15 * 32 = 0x101E0.
        for (uint64_t i = 0; i < 16; ++i)
        {
            auto* args = new ViewArgs;
            // Just a number from 100 to 115 cast to a pointer, so nothing may dereference it.
            args->pResource = reinterpret_cast<ID3D12Resource*>(100 + i);
            args->DestDescriptor.ptr = 0x10000 + i * 32;
            heap->SetDescriptor(args->DestDescriptor.ptr,
                                std::make_shared<D3D12DescriptorSRV>(DXObjectID{}, 2, args));
        }

        d3d_utilities::RootSignatureDesc rootDesc;
        d3d_utilities::RootSignatureDesc::Parameter table;
        // Eight SRVs from register 0, at offset 0 of the table. The table is bound below at the
        // heap's GPU start, so they fall on slots 0 to 7, half of the views made above.
        table.Ranges = {D3D12_DESCRIPTOR_RANGE{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 8, 0, 0, 0}};
        rootDesc.AddParameter(table);
        for (uint32_t i = 0; i < 3; ++i)
        {
            d3d_utilities::RootSignatureDesc::Parameter cbv;
            cbv.ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
            cbv.Descriptor = {i, 0};
            rootDesc.AddParameter(cbv);
        }
        auto signature =
            std::make_shared<D3D12RootSignature>(DXObjectID(3), 1, std::move(rootDesc), DXObjectID{});

        list.SetGraphicsPipelineState(pipeline);
        list.SetGraphicsRootSignature(signature);
        list.SetDescriptorHeaps({heap});
        auto& tableBinding = list.GraphicsRootSignatureBindings()[0];
        tableBinding.Type = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        tableBinding.TableHandle = 0x80000;
        tableBinding.Heap = heap;
        // Indices follow the order of AddParameter: 0 is the table, 1 to 3 are the CBVs of
        // registers 0 to 2, bound here to resources 201 to 203.
        for (uint32_t i = 1; i < 4; ++i)
        {
            auto& binding = list.GraphicsRootSignatureBindings()[i];
            binding.Type = D3D12_ROOT_PARAMETER_TYPE_CBV;
            binding.BoundView.Resource = DXObjectID(200 + i);
        }
        for (uint64_t slot = 0; slot < 3; ++slot)
            list.SetVertexBufferBySlot(slot, D3D12VertexBufferView{DXObjectID(300 + slot), 0, 4096, 32});
        list.SetIndexBuffer(D3D12IndexBufferView{DXObjectID(400), 0, 8192, DXGI_FORMAT_R16_UINT});
        D3D12GraphicsCommandList::RenderTargetList targets;
        for (uint64_t i = 0; i < 4; ++i)
            targets.push_back(std::make_shared<D3DDescriptorRTV>(DXObjectID{}, 1, DXObjectID(500 + i),
                                                                 0x100 + i * 32, nullptr));
        list.SetRenderTargetViews(targets);
        list.SetViewports({D3D12_VIEWPORT{0, 0, 1920, 1080, 0, 1}});
        list.SetScissorRects({RECT{0, 0, 1920, 1080}});
        list.SetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        // Comes last because it works from the pipeline, signature and bindings set above.
        list.ParseDescriptors(false, signature.get(), nullptr);
    }

    uint8_t code[4] = {};
    D3DShader shader{ShaderType::Vertex};
    std::shared_ptr<D3D12DescriptorHeap> heap;
    D3D12GraphicsCommandList list{DXObjectID(9), 1, D3D12_COMMAND_LIST_TYPE_DIRECT};
};

constexpr int64_t kTimedCopies = 20000;

// Keeps every snapshot alive as the object map does; the state argument is the number of snapshots
// taken before timing starts, to show the cost does not grow with them.
void BM_SnapshotAfterDraw(benchmark::State& state)
{
    // Declared before the vector and so destroyed after it, since the list's pipeline points at
    // the shader inside this object.
    TypicalList typical;
    std::vector<std::shared_ptr<D3D12GraphicsCommandList>> versions;
    // Room for the untimed and timed snapshots together, 100000 + 20000 at the largest argument,
    // so that no timed push_back reallocates. This holds only while Iterations is given the same
    // constant.
    versions.reserve(static_cast<size_t>(state.range(0) + kTimedCopies));
    for (int64_t i = 0; i < state.range(0); ++i)
    {
        // Makes the list differ from one untimed snapshot to the next; the timed copies all take
        // it unchanged.
        typical.list.SetStencilRef(static_cast<uint32_t>(i));
        versions.push_back(std::make_shared<D3D12GraphicsCommandList>(typical.list));
    }
    for (auto _ : state)
        versions.push_back(std::make_shared<D3D12GraphicsCommandList>(typical.list));
    state.counters["descriptors"] = static_cast<double>(typical.list.GetDescriptors().size());
    // An inverted rate is seconds per copy: 20000 copies in 0.01 s give 0.5 microseconds.
    state.counters["per_copy"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// A fixed count of timed copies bounds the memory the kept snapshots take.
BENCHMARK(BM_SnapshotAfterDraw)->Arg(0)->Arg(10000)->Arg(100000)->Iterations(kTimedCopies);

} // namespace

// Supplies main for the benchmarks registered in the other bench/objects files too, so it may
// appear only once in the program they link into.
BENCHMARK_MAIN();
