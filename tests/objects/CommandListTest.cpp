// Command-list state: defaults, setters that replace shared state, snapshots and Clear.
#include <gtest/gtest.h>

#include "ObjectsTestSupport.h"
#include "vastel/D3D12CommandList.h"

namespace vastel
{
namespace
{

// GoogleTest builds a new fixture object for each test, so every test begins with an untouched
// m_list and nothing set in one test reaches the next.
class CommandList : public ::testing::Test
{
protected:
    // Each call makes a distinct object, although the ID and the empty description are always the
    // same. Tests that need a change of signature rely on this: two results differ only by
    // address.
    std::shared_ptr<D3D12RootSignature> NewSignature()
    {
        return std::make_shared<D3D12RootSignature>(DXObjectID(60), 2, d3d_utilities::RootSignatureDesc(),
                                                    DXObjectID{});
    }

    // The creation index 3 is read back through a snapshot further down, and the direct type is
    // what makes IsBundle() false in the defaults test.
    D3D12GraphicsCommandList m_list{DXObjectID(70), 3, D3D12_COMMAND_LIST_TYPE_DIRECT};
};

TEST_F(CommandList, NewListDefaults)
{
    EXPECT_EQ(m_list.GetApiGroup(), ApiGroup::None);
    // The extra parentheses keep the commas in the template arguments and the braces from being
    // read as separators between macro arguments.
    EXPECT_EQ(m_list.DepthBounds(), (std::pair<float, float>(0.0f, 1.0f)));
    EXPECT_EQ(m_list.BlendFactor(), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_TRUE(m_list.VertexBuffersBySlot().empty());
    EXPECT_EQ(m_list.GraphicsRootSignature(), nullptr);
    EXPECT_EQ(m_list.ComputeRootSignature(), nullptr);
    EXPECT_EQ(m_list.IndexBuffer().Resource, DXObjectID{});
    EXPECT_EQ(m_list.PipelineState(), nullptr);
    EXPECT_EQ(m_list.Type(), DXObject::DXObjectType::CommandList);
    EXPECT_FALSE(m_list.IsBundle());
    EXPECT_TRUE(D3D12GraphicsCommandList(DXObjectID(1), 0, D3D12_COMMAND_LIST_TYPE_BUNDLE).IsBundle());

    // A local type can reach the constructor only through a template, so these cases show that the
    // list type is taken from the type member of whatever argument structure is passed. nodeMask
    // is 0, the value of the direct type, so reading the wrong field would give neither a bundle
    // nor a copy list.
    struct CreateArgs
    {
        UINT nodeMask;
        D3D12_COMMAND_LIST_TYPE type;
    };
    EXPECT_TRUE(
        D3D12GraphicsCommandList(DXObjectID(1), 0, CreateArgs{0, D3D12_COMMAND_LIST_TYPE_BUNDLE}).IsBundle());
    EXPECT_EQ(D3D12CommandList(DXObjectID(1), 0, CreateArgs{0, D3D12_COMMAND_LIST_TYPE_COPY}).ListType(),
              D3D12_COMMAND_LIST_TYPE_COPY);
}

TEST_F(CommandList, SetVertexBufferBySlotGrowsANewList)
{
    // The copy has to be taken before the first setter call. It then holds the same empty state as
    // m_list and shows whether growing writes into that state or replaces it.
    const D3D12GraphicsCommandList before(m_list);
    // Slot 3 on an empty list gives four entries: 0 to 2 are filled with default views, and 3
    // holds the view passed in.
    m_list.SetVertexBufferBySlot(3, D3D12VertexBufferView{DXObjectID(9), 16, 64, 12});
    // ASSERT rather than EXPECT, because the lines below index up to entry 3 and would read past
    // the end of a shorter list.
    ASSERT_EQ(m_list.VertexBuffersBySlot().size(), 4u);
    EXPECT_EQ(m_list.VertexBuffersBySlot()[0].Resource, DXObjectID{});
    EXPECT_EQ(m_list.VertexBuffersBySlot()[2].SizeInBytes, 0u);
    EXPECT_EQ(m_list.VertexBuffersBySlot()[3].StrideInBytes, 12u);
    EXPECT_TRUE(before.VertexBuffersBySlot().empty());

    // Slots are captured values: one beyond the input-assembler slots is refused.
    m_list.SetVertexBufferBySlot(1ull << 40, D3D12VertexBufferView{});
    // The refused call leaves the four entries as they were instead of growing the list to 2^40 +
    // 1.
    EXPECT_EQ(m_list.VertexBuffersBySlot().size(), 4u);
    m_list.SetStreamOutTargetBySlot(1, D3D12_STREAM_OUTPUT_BUFFER_VIEW{0x100, 64, 0x200});
    m_list.SetStreamOutTargetBySlot(99, D3D12_STREAM_OUTPUT_BUFFER_VIEW{});
    // Slot 1 grows the empty list to two entries. Slot 99 lies beyond the four stream-output slots
    // of D3D12 and is dropped, so the size stays at two.
    ASSERT_EQ(m_list.StreamOutTargetsBySlot().size(), 2u);
    EXPECT_EQ(m_list.StreamOutTargetsBySlot()[1].SizeInBytes, 64u);
}

TEST_F(CommandList, SameRootSignatureKeepsItsArguments)
{
    auto signature = NewSignature();
    m_list.SetGraphicsRootSignature(signature);
    // The non-const accessor gives a map keyed by root parameter index, so this access inserts an
    // entry for parameter 2 and the size becomes 1, not 3.
    m_list.GraphicsRootSignatureBindings()[2].Type = D3D12_ROOT_PARAMETER_TYPE_CBV;
    // Setting the signature that is already bound must not drop its arguments, which matches
    // D3D12, where a redundant call leaves the root bindings valid.
    m_list.SetGraphicsRootSignature(signature);
    EXPECT_EQ(m_list.GraphicsRootSignatureBindings().size(), 1u);
    // This signature has the same ID as the bound one but is another object, and the arguments are
    // still emptied. The list therefore tells signatures apart by object, not by ID.
    m_list.SetGraphicsRootSignature(NewSignature());
    EXPECT_TRUE(m_list.GraphicsRootSignatureBindings().empty());

    // The compute side keeps its own signature and arguments and follows the same rule.
    m_list.SetComputeRootSignature(signature);
    m_list.ComputeRootSignatureBindings()[0].Type = D3D12_ROOT_PARAMETER_TYPE_UAV;
    m_list.SetComputeRootSignature(signature);
    EXPECT_EQ(m_list.ComputeRootSignatureBindings().size(), 1u);
    EXPECT_EQ(m_list.ComputeRootSignature(), signature.get());
}

TEST_F(CommandList, DescriptorHeapsGoToTheSlotOfTheirType)
{
    auto resources = test::MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4, 0x1000);
    auto samplers = test::MakeHeap(2, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 4, 0x2000);
    // 17 is outside the D3D12 heap types. Used directly as an index it would land beyond the four
    // slots, so the list has to drop such a heap.
    auto unknown = test::MakeHeap(3, static_cast<D3D12_DESCRIPTOR_HEAP_TYPE>(17), 4, 0x3000);
    m_list.SetDescriptorHeaps({resources, samplers, unknown});
    // The pointer is kept and read again after the second SetDescriptorHeaps call, so the slots
    // must stay in place inside the list while their contents change.
    const std::shared_ptr<D3D12DescriptorHeap>* slots = m_list.GetDescriptorHeaps();
    EXPECT_EQ(slots[0], resources);
    EXPECT_EQ(slots[1], samplers);
    EXPECT_EQ(slots[2], nullptr);
    EXPECT_EQ(slots[3], nullptr);
    // Each call replaces the whole set: the resource heap is not named here, so slot 0 becomes
    // null while the sampler heap stays in slot 1.
    m_list.SetDescriptorHeaps({samplers});
    EXPECT_EQ(slots[0], nullptr);
    EXPECT_EQ(slots[1], samplers);
}

TEST_F(CommandList, ClearKeepsPipelinesAndResetsBoundState)
{
    D3D12_COMPUTE_PIPELINE_STATE_DESC computeDesc{};
    auto compute = std::make_shared<D3D12ComputePipelineState>(DXObjectID(5), 1, &computeDesc);
    // The compute pipeline, the view instance mask and the indirect argument are the three values
    // set here that must survive Clear(). The other values checked afterwards must return to their
    // defaults.
    m_list.SetComputePipelineState(compute);
    m_list.SetViewInstanceMask(3);
    m_list.SetIndirectArgument(IndirectArgument{2, {4, 5, 6, 0, 0}});
    m_list.SetComputeRootSignature(NewSignature());
    m_list.ParseDescriptors(true, m_list.ComputeRootSignature(), nullptr);
    m_list.SetBlendFactor({0.5f, 0.5f, 0.5f, 0.5f});
    m_list.SetDepthBounds(0.25f, 0.75f);
    m_list.SetStencilRef(8);
    m_list.SetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_list.SetSamplePositions({D3D12_SAMPLE_POSITION{1, 2}});
    m_list.SetShadingRate(D3D12_SHADING_RATE_2X2,
                          {D3D12_SHADING_RATE_COMBINER_MAX, D3D12_SHADING_RATE_COMBINER_MIN});
    m_list.CopyResource(DXObjectID(1), DXObjectID(2));
    // The group is checked before Clear() so that the later None proves a reset. It reads Compute
    // even though graphics setters and a resource copy were recorded as well.
    EXPECT_EQ(m_list.GetApiGroup(), ApiGroup::Compute);

    m_list.Clear();
    EXPECT_EQ(m_list.ComputePipelineState(), compute.get());
    EXPECT_EQ(m_list.ViewInstanceMask(), 3u);
    EXPECT_EQ(m_list.GetIndirectArgument().Arguments[1], 5u);
    EXPECT_EQ(m_list.GetApiGroup(), ApiGroup::None);
    EXPECT_EQ(m_list.ComputeRootSignature(), nullptr);
    EXPECT_EQ(m_list.BlendFactor(), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(m_list.DepthBounds(), (std::pair<float, float>(0.0f, 1.0f)));
    EXPECT_EQ(m_list.StencilRef(), 0u);
    EXPECT_EQ(m_list.PrimitiveTopology(), D3D_PRIMITIVE_TOPOLOGY_UNDEFINED);
    EXPECT_TRUE(m_list.SamplePositions().empty());
    // 0 is the passthrough combiner. The value set above was MAX, so this shows that the combiners
    // are reset too.
    EXPECT_EQ(m_list.GetShadingRate().Combiners[0], 0);
    EXPECT_EQ(m_list.GetCopyResource().second, DXObjectID{});
}

TEST_F(CommandList, ClearEmptiesHeapsViewsTargetsAndRootArguments)
{
    auto heap = test::MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4, 0x1000);
    auto sampler = test::MakeHeap(2, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 4, 0x2000);
    m_list.SetDescriptorHeaps({heap, sampler});
    auto dsv = std::make_shared<const D3DDescriptorDSV>(DXObjectID{}, 1, nullptr, 0x80, nullptr);
    m_list.SetDepthStencilView(dsv);
    m_list.SetRenderTargetViews({test::MakeRtv(0x40, 6)});
    m_list.SetStreamOutTargetBySlot(2, D3D12_STREAM_OUTPUT_BUFFER_VIEW{64, 128, 256});
    m_list.SetVertexBufferBySlot(1, D3D12VertexBufferView{DXObjectID(4), 0, 64, 16});
    m_list.SetIndexBuffer(D3D12IndexBufferView{DXObjectID(3), 8, 96, DXGI_FORMAT_R16_UINT});
    m_list.SetViewports({D3D12_VIEWPORT{0, 0, 640, 480, 0, 1}});
    m_list.SetScissorRects({RECT{0, 0, 640, 480}});
    m_list.SetGraphicsRootSignature(NewSignature());
    m_list.SetComputeRootSignature(NewSignature());
    // Arguments are written only after both signatures are bound, because binding a different
    // signature empties the arguments of its side.
    m_list.GraphicsRootSignatureBindings()[0].Type = D3D12_ROOT_PARAMETER_TYPE_CBV;
    m_list.ComputeRootSignatureBindings()[1].Type = D3D12_ROOT_PARAMETER_TYPE_UAV;

    m_list.Clear();
    // All four slots are checked, including the two that were not filled, and the slot number is
    // printed on failure.
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(m_list.GetDescriptorHeaps()[slot], nullptr) << slot;
    EXPECT_EQ(m_list.DepthStencilView(), nullptr);
    EXPECT_TRUE(m_list.RenderTargetViews().empty());
    EXPECT_TRUE(m_list.StreamOutTargetsBySlot().empty());
    EXPECT_TRUE(m_list.VertexBuffersBySlot().empty());
    EXPECT_EQ(m_list.IndexBuffer().Resource, DXObjectID{});
    EXPECT_EQ(m_list.IndexBuffer().SizeInBytes, 0u);
    EXPECT_TRUE(m_list.Viewports().empty());
    EXPECT_TRUE(m_list.ScissorRects().empty());
    EXPECT_EQ(m_list.GraphicsRootSignature(), nullptr);
    EXPECT_TRUE(m_list.GraphicsRootSignatureBindings().empty());
    EXPECT_TRUE(m_list.ComputeRootSignatureBindings().empty());
}

// New and cleared lists hold the same empty blocks, so an empty list costs its own object and nothing
// more; a cleared list that had set seldom-set state gets its own block of it.
TEST_F(CommandList, NewAndClearedListsShareTheirEmptyStates)
{
    D3D12GraphicsCommandList fresh(DXObjectID(71), 4, D3D12_COMMAND_LIST_TYPE_DIRECT);
    D3D12GraphicsCommandList reset(DXObjectID(72), 5, D3D12_COMMAND_LIST_TYPE_DIRECT);
    // Clearing a list on which nothing was set must leave it on the same blocks as a new list.
    reset.Clear();
    m_list.SetVertexBuffers({D3D12VertexBufferView{DXObjectID(4), 0, 64, 16}});
    m_list.SetRenderTargetViews({test::MakeRtv(0x40, 6)});
    m_list.SetViewports({D3D12_VIEWPORT{0, 0, 640, 480, 0, 1}});
    m_list.SetScissorRects({RECT{0, 0, 640, 480}});
    m_list.SetBlendFactor({0.5f, 0.5f, 0.5f, 0.5f});
    m_list.SetIndexBuffer(D3D12IndexBufferView{DXObjectID(3), 8, 96, DXGI_FORMAT_R16_UINT});
    // Depth bounds are the seldom-set state here. They share a block with the sample positions and
    // stream-output targets, so this one call is enough to give m_list its own block after
    // Clear(), though neither of those two is set.
    m_list.SetDepthBounds(0.25f, 0.75f);
    m_list.Clear();
    using State = const void* (*)(const D3D12GraphicsCommandList&);
    const struct
    {
        const char* name;
        State state;
        bool sharedAfterSeldomSet;
    } cases[] = {
        {"vertex buffers",
         [](const D3D12GraphicsCommandList& l) -> const void* { return &l.VertexBuffersBySlot(); }, true},
        {"render targets",
         [](const D3D12GraphicsCommandList& l) -> const void* { return &l.RenderTargetViews(); }, true},
        {"viewports", [](const D3D12GraphicsCommandList& l) -> const void* { return &l.Viewports(); }, true},
        {"scissors", [](const D3D12GraphicsCommandList& l) -> const void* { return &l.ScissorRects(); },
         true},
        {"blend factor", [](const D3D12GraphicsCommandList& l) -> const void* { return &l.BlendFactor(); },
         true},
        {"index buffer", [](const D3D12GraphicsCommandList& l) -> const void* { return &l.IndexBuffer(); },
         true},
        {"sample positions",
         [](const D3D12GraphicsCommandList& l) -> const void* { return &l.SamplePositions(); }, false},
        {"stream-output targets",
         [](const D3D12GraphicsCommandList& l) -> const void* { return &l.StreamOutTargetsBySlot(); }, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.state(reset), c.state(fresh)) << c.name;
        // The result of the comparison is itself compared with the flag, so a case marked false
        // fails if the block is still shared.
        EXPECT_EQ(c.state(m_list) == c.state(fresh), c.sharedAfterSeldomSet) << c.name;
    }
    EXPECT_EQ(m_list.BlendFactor(), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(m_list.DepthBounds(), (std::pair<float, float>(0.0f, 1.0f)));
    // The list fresh was not changed after construction. Had SetDepthBounds written into the
    // common block, 0.25 and 0.75 would show up here.
    EXPECT_EQ(fresh.DepthBounds(), (std::pair<float, float>(0.0f, 1.0f)));
}

// A snapshot shares bound objects and immutable bound state, and copies what a later call may change.
TEST_F(CommandList, SnapshotSharesBoundStateAndCopiesContainers)
{
    auto heap = test::MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4, 0x1000);
    auto rtv = test::MakeRtv(0x40, 6);
    auto signature = NewSignature();
    m_list.SetDescriptorHeaps({heap});
    m_list.SetRenderTargetViews({rtv});
    m_list.SetViewports({D3D12_VIEWPORT{0, 0, 640, 480, 0, 1}});
    m_list.SetScissorRects({RECT{0, 0, 640, 480}});
    m_list.SetIndexBuffer(D3D12IndexBufferView{DXObjectID(3), 0, 96, DXGI_FORMAT_R16_UINT});
    m_list.SetVertexBuffers({D3D12VertexBufferView{DXObjectID(4), 0, 64, 16}});
    m_list.SetGraphicsRootSignature(signature);
    m_list.GraphicsRootSignatureBindings()[0].Constants[0] = 42;

    const D3D12GraphicsCommandList snapshot(m_list);
    EXPECT_EQ(snapshot.ID(), m_list.ID());
    EXPECT_EQ(snapshot.CreationCallIndex(), 3);
    EXPECT_EQ(snapshot.GetDescriptorHeaps()[0], heap);
    EXPECT_EQ(snapshot.RenderTargetViews().at(0), rtv);
    // Equal addresses mean that the copy holds the same viewport block. This is cheap and stays
    // correct only while setters replace the block instead of editing it.
    EXPECT_EQ(&snapshot.Viewports(), &m_list.Viewports());
    EXPECT_EQ(&snapshot.IndexBuffer(), &m_list.IndexBuffer());
    EXPECT_EQ(snapshot.GraphicsRootSignature(), signature.get());

    // From here on m_list changes after the copy. The snapshot must keep 42 although the same root
    // argument becomes 7 and the whole list is then cleared.
    m_list.GraphicsRootSignatureBindings()[0].Constants[0] = 7;
    m_list.SetViewports({});
    m_list.SetIndexBuffer(D3D12IndexBufferView{});
    m_list.SetVertexBufferBySlot(0, D3D12VertexBufferView{DXObjectID(8), 0, 0, 0});
    m_list.Clear();
    EXPECT_EQ(snapshot.GraphicsRootSignatureBindings().find(0)->second.Constants[0], 42u);
    EXPECT_EQ(snapshot.Viewports().size(), 1u);
    EXPECT_EQ(snapshot.IndexBuffer().Format, DXGI_FORMAT_R16_UINT);
    EXPECT_EQ(snapshot.VertexBuffersBySlot().at(0).Resource, DXObjectID(4));
    EXPECT_EQ(snapshot.ScissorRects().at(0).right, 640);
    EXPECT_EQ(snapshot.GetDescriptorHeaps()[0], heap);
}

// A snapshot holds the very blocks of its list (parse results, root arguments, sample positions and
// stream-output targets); the list's next write to one replaces or copies that block alone.
TEST_F(CommandList, SnapshotSharesBlocksUntilTheListWritesThem)
{
    uint8_t code[4] = {1, 2, 3, 4};
    D3D12_COMPUTE_PIPELINE_STATE_DESC desc{};
    desc.CS = {code, sizeof(code)};
    auto pipeline = std::make_shared<D3D12ComputePipelineState>(DXObjectID(5), 1, &desc);
    D3DShader shader{ShaderType::Compute};
    shader.RegisterRanges() = {ShaderRegisterDescription{3, 0, 0, 0, 0, 1, 0}};
    // The pipeline receives the address of a local object, so the shader must stay alive for as
    // long as the list parses through this pipeline.
    pipeline->CS() = &shader;
    d3d_utilities::RootSignatureDesc rootDesc;
    d3d_utilities::RootSignatureDesc::Parameter constants;
    constants.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    // Two constants are declared but only the first is written, so the parsed values below have
    // two entries with a zero in second place: {11, 0}, later {22, 0}.
    constants.Constants.Num32BitValues = 2;
    rootDesc.AddParameter(constants);
    auto signature =
        std::make_shared<D3D12RootSignature>(DXObjectID(60), 2, std::move(rootDesc), DXObjectID{});
    m_list.SetComputePipelineState(pipeline);
    m_list.SetComputeRootSignature(signature);
    // This reference leads into the current block of root arguments and is used only before the
    // snapshot. Afterwards that block is shared, and writing through the old reference would
    // bypass the copy made by the accessor.
    auto& root = m_list.ComputeRootSignatureBindings()[0];
    root.Type = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    root.Constants[0] = 11;
    m_list.SetSamplePositions({D3D12_SAMPLE_POSITION{1, 2}});
    m_list.SetStreamOutTargetBySlot(1, D3D12_STREAM_OUTPUT_BUFFER_VIEW{64, 32, 0});
    // Parsing copies the root constants into the shader parameters, so it has to come after they
    // are set.
    m_list.ParseDescriptors(true, signature.get(), nullptr);
    ASSERT_EQ(m_list.GetShaderParameters().size(), 1u);

    const D3D12GraphicsCommandList snapshot(m_list);
    EXPECT_EQ(&snapshot.GetShaderParameters(), &m_list.GetShaderParameters());
    EXPECT_EQ(&snapshot.GetUsedRootParameters(), &m_list.GetUsedRootParameters());
    EXPECT_EQ(&snapshot.GetDescriptors(), &m_list.GetDescriptors());
    // The cast selects the const accessor. The non-const one would copy the shared block before
    // handing it out, and the addresses would then differ.
    EXPECT_EQ(&snapshot.ComputeRootSignatureBindings(),
              &static_cast<const D3D12GraphicsCommandList&>(m_list).ComputeRootSignatureBindings());
    EXPECT_EQ(&snapshot.SamplePositions(), &m_list.SamplePositions());
    EXPECT_EQ(&snapshot.StreamOutTargetsBySlot(), &m_list.StreamOutTargetsBySlot());

    // The first write copies the shared root arguments; the next finds them unshared and keeps them.
    D3D12GraphicsCommandList::D3D12RootSignatureBindings* written = &m_list.ComputeRootSignatureBindings();
    written->find(0)->second.Constants[0] = 22;
    EXPECT_EQ(&m_list.ComputeRootSignatureBindings(), written);
    // Writing slot 0 copies the two-entry block first: the list ends up with 128 and 64, while the
    // snapshot keeps the default 0 in slot 0.
    m_list.SetStreamOutTargetBySlot(0, D3D12_STREAM_OUTPUT_BUFFER_VIEW{128, 16, 0});
    m_list.SetSamplePositions({});
    // The new constant reaches the shader parameters only through another parse, which puts its
    // results in new blocks and leaves the snapshot's {11, 0} alone.
    m_list.ParseDescriptors(true, signature.get(), nullptr);

    EXPECT_EQ(snapshot.ComputeRootSignatureBindings().find(0)->second.Constants[0], 11u);
    EXPECT_EQ(snapshot.GetShaderParameters().at(0).Constants, (std::vector<uint32_t>{11, 0}));
    EXPECT_EQ(m_list.GetShaderParameters().at(0).Constants, (std::vector<uint32_t>{22, 0}));
    EXPECT_EQ(snapshot.SamplePositions().size(), 1u);
    EXPECT_TRUE(m_list.SamplePositions().empty());
    ASSERT_EQ(snapshot.StreamOutTargetsBySlot().size(), 2u);
    EXPECT_EQ(snapshot.StreamOutTargetsBySlot()[0].BufferLocation, 0u);
    EXPECT_EQ(m_list.StreamOutTargetsBySlot()[0].BufferLocation, 128u);
    EXPECT_EQ(m_list.StreamOutTargetsBySlot()[1].BufferLocation, 64u);

    // A list cleared while a snapshot holds its blocks leaves the snapshot whole.
    m_list.Clear();
    EXPECT_EQ(snapshot.GetUsedRootParameters().size(), 1u);
    EXPECT_EQ(snapshot.ComputeRootSignatureBindings().size(), 1u);
    EXPECT_TRUE(m_list.ComputeRootSignatureBindings().empty());
}

} // namespace
} // namespace vastel
