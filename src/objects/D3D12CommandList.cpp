// Command-list state: setters that replace shared bound state, snapshots, and binding resolution.
#include "vastel/D3D12CommandList.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>

#include "objects/ParsePieces.h"
#include "objects/RawValue.h"
#include "objects/RegisterRangeIndex.h"
#include "runtime/log/Log.h"

namespace vastel
{

// Keeps the state a command list has bound at one point of the replay and works out which
// resources its shaders can reach through the root arguments. State lives in shared blocks: a
// setter puts a new block in place or edits one it holds alone, so a copied list keeps what it
// saw. ParseDescriptors takes the bound pipeline's declared registers, walks the root signature's
// parameters in order and turns each into a piece, and the pieces form m_parsed, which the result
// getters read. Pieces, table walks and whole results are reused through a ParseSharing, where
// equality is mostly judged by pointer.
D3D12CommandList::D3D12CommandList(DXObjectID id, int64_t creationCallIndex, D3D12_COMMAND_LIST_TYPE type)
    : DXObject(id, creationCallIndex), m_listType(RawValue(type))
{
}
D3D12CommandList::D3D12CommandList(const D3D12CommandList& other) = default;
D3D12CommandList::~D3D12CommandList() = default;
DXObject::DXObjectType D3D12CommandList::Type() const
{
    return DXObjectType::CommandList;
}
const D3D12PipelineState* D3D12CommandList::PipelineState() const
{
    // A plain list knows no pipeline state, so callers must be ready for null.
    return nullptr;
}
D3D12_COMMAND_LIST_TYPE D3D12CommandList::ListType() const
{
    return static_cast<D3D12_COMMAND_LIST_TYPE>(m_listType);
}

namespace
{

// The empty states a new or cleared list starts from, one of each for every list, so an empty list costs
// no block of its own: nothing is ever written into a shared block, so they stay empty.
template <typename T> const std::shared_ptr<T>& SharedEmpty()
{
    // One instance exists per type T, and T includes its constness: SharedEmpty<X> and
    // SharedEmpty<const X> hand out different blocks. Since every caller gets the same block, two
    // cleared lists also compare equal by pointer.
    static const std::shared_ptr<T> empty = std::make_shared<T>();
    return empty;
}

const std::shared_ptr<const std::array<float, 4>>& DefaultBlendFactor()
{
    // Kept apart from SharedEmpty because a value-initialised array would be four zeros, while a
    // cleared list has to start from a factor of one in each channel.
    static const std::shared_ptr<const std::array<float, 4>> factor =
        std::make_shared<const std::array<float, 4>>(std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f});
    return factor;
}

// The block itself while the list alone has held it since making it, else a copy of it that the list then
// owns alone.
template <typename T> T& Unshared(SharedBlock<T>& block)
{
    // Every in-place write to an editable block has to pass through here. A write that skipped
    // Edit would also change the snapshots that share the block and, after a Clear, the empty
    // block common to all lists.
    return block.Edit();
}

// A stage shader's declared ranges as parses read them: a copy and its index, which the parses given one
// sharing share for as long as a shader declares the same.
struct DeclaredShader
{
    // The ranges are copied, so this object stays usable after the shader it was read from has
    // gone.
    explicit DeclaredShader(const std::vector<ShaderRegisterDescription>& ranges) : Ranges(ranges) {}
    // Made when a register is first matched: a parse whose tables reach no declared register needs none.
    // Only the replay reads it.
    const RegisterRangeIndex& Index() const
    {
        // Built from the copy in Ranges, which must therefore not change once Index has been
        // called. The lazy fill is not synchronised, so one DeclaredShader must not be indexed
        // from two threads at once.
        if (!m_index)
            m_index.emplace(Ranges);
        return *m_index;
    }
    std::vector<ShaderRegisterDescription> Ranges;

private:
    mutable std::optional<RegisterRangeIndex> m_index;
};

bool SameRegister(const ShaderRegisterDesc& a, const ShaderRegisterDesc& b)
{
    return a.Bits == b.Bits && a.Register == b.Register && a.Space == b.Space && a.Size == b.Size;
}

bool SameRanges(const std::vector<ShaderRegisterDescription>& a,
                const std::vector<ShaderRegisterDescription>& b)
{
    // The four-iterator form also compares lengths, so a list that is a prefix of the other is not
    // equal to it. Order counts too: the same ranges declared in another order are treated as
    // different.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ShaderRegisterDescription& x, const ShaderRegisterDescription& y)
                      {
                          return std::tie(x.Kind, x.FirstFlag, x.SecondFlag, x.BaseRegister, x.RegisterSpace,
                                          x.ConstantBufferSize, x.RegisterCount) ==
                                 std::tie(y.Kind, y.FirstFlag, y.SecondFlag, y.BaseRegister, y.RegisterSpace,
                                          y.ConstantBufferSize, y.RegisterCount);
                      });
}

// Vertex, pixel, domain, hull and geometry shaders; a compute pipeline's shader takes the first slot.
constexpr size_t kStageSlots = 5;
// The slot order must stay that of the array in _BoundStages. Slot 2 is the domain shader in both;
// if the orders differed, a parameter visible to one stage would be matched against the
// declarations of another.
constexpr uint32_t kStageVisibility[kStageSlots] = {
    D3D12_SHADER_VISIBILITY_VERTEX, D3D12_SHADER_VISIBILITY_PIXEL, D3D12_SHADER_VISIBILITY_DOMAIN,
    D3D12_SHADER_VISIBILITY_HULL, D3D12_SHADER_VISIBILITY_GEOMETRY};

} // namespace

D3D12GraphicsCommandList::D3D12GraphicsCommandList(DXObjectID id, int64_t creationCallIndex,
                                                   D3D12_COMMAND_LIST_TYPE type)
    : D3D12CommandList(id, creationCallIndex, type), m_bound(SharedEmpty<BoundObjects>()),
      m_seldom(SharedEmpty<SeldomSet>())
{
    // Clear reads through m_bound and m_seldom to see whether they hold anything, so both must
    // point to a block before it runs; the initialiser list sees to that.
    Clear();
}

// A memberwise copy: the state blocks are shared with the original, not duplicated. That keeps
// snapshots cheap and is why no setter may write into a block without unsharing it first.
D3D12GraphicsCommandList::D3D12GraphicsCommandList(const D3D12GraphicsCommandList& other) = default;
D3D12GraphicsCommandList::~D3D12GraphicsCommandList() = default;

void D3D12GraphicsCommandList::Clear()
{
    m_descriptorHeaps = SharedEmpty<HeapSlots>();
    m_vertexBuffers = SharedEmpty<const std::vector<D3D12VertexBufferView>>();
    m_renderTargets = SharedEmpty<const RenderTargetList>();
    m_viewports = SharedEmpty<const std::vector<D3D12_VIEWPORT>>();
    m_scissorRects = SharedEmpty<const std::vector<RECT>>();
    m_blendFactor = DefaultBlendFactor();
    m_indexBuffer = SharedEmpty<const D3D12IndexBufferView>();
    m_topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    m_stencilRef = 0;
    m_copyResource = {};
    // Tested first so that clearing a list with nothing to drop leaves the shared block alone,
    // where Unshared might have to copy it.
    if (m_bound->DepthStencil || m_bound->GraphicsRootSignature || m_bound->ComputeRootSignature)
    {
        // The pipeline states and the state object stay.
        BoundObjects& bound = Unshared(m_bound);
        bound.DepthStencil.reset();
        bound.GraphicsRootSignature.reset();
        bound.ComputeRootSignature.reset();
    }
    m_graphicsBindings = SharedEmpty<D3D12RootSignatureBindings>();
    m_computeBindings = SharedEmpty<D3D12RootSignatureBindings>();
    // What the list's own parses read goes with them: a reset list starts over.
    m_parsed = SharedEmpty<const ParseResult>();
    m_ownSharing.Held.reset();
    // The view-instance mask and the indirect argument stay; the block is copied only when it holds
    // something to clear.
    const SeldomSet& kept = *m_seldom;
    // The default-constructed block doubles as the table of reset values, so a default changed in
    // SeldomSet is followed here without another edit. A field added to SeldomSet survives a Clear
    // until it is named both in the test and in the reset below.
    const SeldomSet& cleared = *SharedEmpty<SeldomSet>();
    const bool shadingSet = kept.Shading.BaseRate != cleared.Shading.BaseRate ||
                            !std::equal(std::begin(kept.Shading.Combiners), std::end(kept.Shading.Combiners),
                                        std::begin(cleared.Shading.Combiners));
    if (kept.DepthBounds != cleared.DepthBounds || !kept.SamplePositions.empty() || shadingSet ||
        !kept.StreamOutTargets.empty())
    {
        SeldomSet& seldom = Unshared(m_seldom);
        seldom.DepthBounds = cleared.DepthBounds;
        seldom.SamplePositions.clear();
        seldom.Shading = cleared.Shading;
        seldom.StreamOutTargets.clear();
    }
    m_apiGroup = ApiGroup::None;
}

const D3D12GraphicsPipelineState* D3D12GraphicsCommandList::GraphicsPipelineState() const
{
    return m_bound->GraphicsPipeline.get();
}
const D3D12ComputePipelineState* D3D12GraphicsCommandList::ComputePipelineState() const
{
    return m_bound->ComputePipeline.get();
}
const D3D12StateObject* D3D12GraphicsCommandList::StateObject() const
{
    return m_bound->StateObject.get();
}
// The reference points into the current block. SetVertexBuffers, SetVertexBufferBySlot and Clear
// put another block in its place and may free this one, so do not hold the reference across them.
// The same goes for the other getters that return a block's contents.
const std::vector<D3D12VertexBufferView>& D3D12GraphicsCommandList::VertexBuffersBySlot() const
{
    return *m_vertexBuffers;
}
const D3D12IndexBufferView& D3D12GraphicsCommandList::IndexBuffer() const
{
    return *m_indexBuffer;
}
D3D_PRIMITIVE_TOPOLOGY D3D12GraphicsCommandList::PrimitiveTopology() const
{
    return m_topology;
}
std::pair<float, float> D3D12GraphicsCommandList::DepthBounds() const
{
    return m_seldom->DepthBounds;
}
uint32_t D3D12GraphicsCommandList::ViewInstanceMask() const
{
    return m_seldom->ViewInstanceMask;
}
const std::vector<D3D12_SAMPLE_POSITION>& D3D12GraphicsCommandList::SamplePositions() const
{
    return m_seldom->SamplePositions;
}
const D3D12GraphicsCommandList::RenderTargetList& D3D12GraphicsCommandList::RenderTargetViews() const
{
    return *m_renderTargets;
}
const std::shared_ptr<const D3DDescriptorDSV>& D3D12GraphicsCommandList::DepthStencilView() const
{
    return m_bound->DepthStencil;
}
const std::vector<D3D12_VIEWPORT>& D3D12GraphicsCommandList::Viewports() const
{
    return *m_viewports;
}
const std::vector<RECT>& D3D12GraphicsCommandList::ScissorRects() const
{
    return *m_scissorRects;
}
const std::array<float, 4>& D3D12GraphicsCommandList::BlendFactor() const
{
    return *m_blendFactor;
}
uint32_t D3D12GraphicsCommandList::StencilRef() const
{
    return m_stencilRef;
}
const std::vector<D3D12_STREAM_OUTPUT_BUFFER_VIEW>& D3D12GraphicsCommandList::StreamOutTargetsBySlot() const
{
    return m_seldom->StreamOutTargets;
}
const D3D12RootSignature* D3D12GraphicsCommandList::GraphicsRootSignature() const
{
    return m_bound->GraphicsRootSignature.get();
}
const D3D12RootSignature* D3D12GraphicsCommandList::ComputeRootSignature() const
{
    return m_bound->ComputeRootSignature.get();
}
const D3D12GraphicsCommandList::D3D12RootSignatureBindings&
D3D12GraphicsCommandList::GraphicsRootSignatureBindings() const
{
    return *m_graphicsBindings;
}
const D3D12GraphicsCommandList::D3D12RootSignatureBindings&
D3D12GraphicsCommandList::ComputeRootSignatureBindings() const
{
    return *m_computeBindings;
}
const std::pair<DXObjectID, DXObjectID>& D3D12GraphicsCommandList::GetCopyResource() const
{
    return m_copyResource;
}
// Shows what the last parse found. Setters do not touch m_parsed, so after a binding changes the
// list goes on reporting the earlier result until ParseDescriptors runs again or Clear empties it.
const std::vector<ShaderParameter>& D3D12GraphicsCommandList::GetShaderParameters() const
{
    return m_parsed->List(&ParsePart::ShaderParameters);
}
const IndirectArgument& D3D12GraphicsCommandList::GetIndirectArgument() const
{
    return m_seldom->Indirect;
}
const D3D12GraphicsCommandList::ShadingRate& D3D12GraphicsCommandList::GetShadingRate() const
{
    return m_seldom->Shading;
}

ApiGroup D3D12GraphicsCommandList::GetApiGroup() const
{
    return m_apiGroup;
}
const std::vector<ShaderDescriptor>& D3D12GraphicsCommandList::GetDescriptors() const
{
    return m_parsed->List(&ParsePart::Descriptors);
}
const std::vector<D3D12GraphicsCommandList::RootParameter::View>&
D3D12GraphicsCommandList::GetUsedRootParameters() const
{
    return m_parsed->List(&ParsePart::RootParameters);
}
// Points to the first of the heap slots, which are indexed by heap type; a slot is null when no
// heap of that type is bound.
const std::shared_ptr<D3D12DescriptorHeap>* D3D12GraphicsCommandList::GetDescriptorHeaps() const
{
    return m_descriptorHeaps->data();
}
bool D3D12GraphicsCommandList::IsBundle() const
{
    return ListTypeValue() == D3D12_COMMAND_LIST_TYPE_BUNDLE;
}
// Unshares the block before handing it out, so the caller may write to it. Fetch the reference
// again after the list has been copied or given another root signature: an old one would write
// into the snapshot's block or into a block the list no longer uses.
D3D12GraphicsCommandList::D3D12RootSignatureBindings&
D3D12GraphicsCommandList::GraphicsRootSignatureBindings()
{
    return Unshared(m_graphicsBindings);
}
D3D12GraphicsCommandList::D3D12RootSignatureBindings& D3D12GraphicsCommandList::ComputeRootSignatureBindings()
{
    return Unshared(m_computeBindings);
}

void D3D12GraphicsCommandList::SetGraphicsPipelineState(
    const std::shared_ptr<D3D12GraphicsPipelineState>& state)
{
    // Binding the same object again is a no-op. Without the test, each repeated call after a
    // snapshot would copy the whole BoundObjects block to store a pointer it already holds.
    if (m_bound->GraphicsPipeline != state)
        Unshared(m_bound).GraphicsPipeline = state;
}
void D3D12GraphicsCommandList::SetComputePipelineState(
    const std::shared_ptr<D3D12ComputePipelineState>& state)
{
    if (m_bound->ComputePipeline != state)
        Unshared(m_bound).ComputePipeline = state;
}
void D3D12GraphicsCommandList::SetStateObject(const std::shared_ptr<D3D12StateObject>& stateObject)
{
    if (m_bound->StateObject != stateObject)
        Unshared(m_bound).StateObject = stateObject;
}
void D3D12GraphicsCommandList::SetDepthStencilView(const std::shared_ptr<const D3DDescriptorDSV>& view)
{
    if (m_bound->DepthStencil != view)
        Unshared(m_bound).DepthStencil = view;
}

// Root arguments belong to the root signature they were set for: a new one starts without them.
void D3D12GraphicsCommandList::SetGraphicsRootSignature(
    const std::shared_ptr<D3D12RootSignature>& rootSignature)
{
    // Setting the signature that is already bound keeps its arguments, so this test is needed for
    // correctness and not just for speed. It compares pointers: an equal signature in another
    // object counts as new and drops them.
    if (rootSignature == m_bound->GraphicsRootSignature)
        return;
    Unshared(m_bound).GraphicsRootSignature = rootSignature;
    m_graphicsBindings = SharedEmpty<D3D12RootSignatureBindings>();
}
void D3D12GraphicsCommandList::SetComputeRootSignature(
    const std::shared_ptr<D3D12RootSignature>& rootSignature)
{
    // Compute keeps its own signature and arguments, so a change here leaves the graphics bindings
    // as they were.
    if (rootSignature == m_bound->ComputeRootSignature)
        return;
    Unshared(m_bound).ComputeRootSignature = rootSignature;
    m_computeBindings = SharedEmpty<D3D12RootSignatureBindings>();
}

void D3D12GraphicsCommandList::SetDescriptorHeaps(
    const std::vector<std::shared_ptr<D3D12DescriptorHeap>>& heaps)
{
    QOR_LOG_FUNCTION_TOKEN();
    // Written in place unless a snapshot shares the slots: the list's slots stay where they are.
    HeapSlots& slots = Unshared(m_descriptorHeaps);
    // Each call states the full set of heaps. Emptying every slot first means that a call naming
    // one heap unbinds the heaps of the other types, and an empty vector unbinds them all.
    for (auto& slot : slots)
        slot.reset();
    // Of two heaps of the same type, the later one in the vector stays bound.
    for (const auto& heap : heaps)
    {
        if (!heap)
            continue;
        const uint32_t type = heap->HeapTypeValue();
        // The type is a captured value and is used as an index, so it is checked against the slot
        // count. An unknown type loses only its own heap; the rest of the call still takes effect.
        if (type >= slots.size())
        {
            QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                               "heap->HeapType() < 4: heap of type " + std::to_string(type) + " not bound");
            continue;
        }
        slots[type] = heap;
    }
}

void D3D12GraphicsCommandList::SetVertexBuffers(const std::vector<D3D12VertexBufferView>& views)
{
    m_vertexBuffers = std::make_shared<const std::vector<D3D12VertexBufferView>>(views);
}

void D3D12GraphicsCommandList::SetVertexBufferBySlot(uint64_t slot, const D3D12VertexBufferView& view)
{
    QOR_LOG_FUNCTION_TOKEN();
    // The bound also limits the resize below, which would otherwise let one captured slot number
    // ask for a huge vector.
    if (slot >= kMaxVertexBufferSlots)
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "slot < 32: vertex buffer slot " + std::to_string(slot) + " ignored");
        return;
    }
    // The current vector is const and may be shared with snapshots, so the change is made in a
    // copy that then replaces it. With two views held, setting slot 5 grows the copy to six: slots
    // 2 to 4 become default views and slots 0 and 1 keep theirs.
    auto views = std::make_shared<std::vector<D3D12VertexBufferView>>(*m_vertexBuffers);
    if (views->size() < slot + 1)
        views->resize(slot + 1);
    (*views)[slot] = view;
    m_vertexBuffers = std::move(views);
}

void D3D12GraphicsCommandList::SetIndexBuffer(const D3D12IndexBufferView& view)
{
    m_indexBuffer = std::make_shared<const D3D12IndexBufferView>(view);
}
void D3D12GraphicsCommandList::SetPrimitiveTopology(const D3D_PRIMITIVE_TOPOLOGY& topology)
{
    m_topology = topology;
}
void D3D12GraphicsCommandList::SetRenderTargetViews(const RenderTargetList& views)
{
    m_renderTargets = std::make_shared<const RenderTargetList>(views);
}
void D3D12GraphicsCommandList::SetViewports(const std::vector<D3D12_VIEWPORT>& viewports)
{
    m_viewports = std::make_shared<const std::vector<D3D12_VIEWPORT>>(viewports);
}
void D3D12GraphicsCommandList::SetScissorRects(const std::vector<RECT>& rects)
{
    m_scissorRects = std::make_shared<const std::vector<RECT>>(rects);
}
void D3D12GraphicsCommandList::SetBlendFactor(const std::array<float, 4>& factor)
{
    m_blendFactor = std::make_shared<const std::array<float, 4>>(factor);
}
void D3D12GraphicsCommandList::SetStencilRef(uint32_t stencilRef)
{
    m_stencilRef = stencilRef;
}
void D3D12GraphicsCommandList::SetViewInstanceMask(uint32_t mask)
{
    Unshared(m_seldom).ViewInstanceMask = mask;
}
void D3D12GraphicsCommandList::SetDepthBounds(float min, float max)
{
    Unshared(m_seldom).DepthBounds = {min, max};
}
void D3D12GraphicsCommandList::SetSamplePositions(std::vector<D3D12_SAMPLE_POSITION>&& positions)
{
    // Handing the list its own vector must change nothing. Without this test, Unshared could copy
    // the block and the move would then empty the old one, which a snapshot may still be reading.
    if (&positions == &m_seldom->SamplePositions)
        return;
    Unshared(m_seldom).SamplePositions = std::move(positions);
}
void D3D12GraphicsCommandList::SetShadingRate(D3D12_SHADING_RATE rate,
                                              const std::array<D3D12_SHADING_RATE_COMBINER, 2>& combiners)
{
    ShadingRate& shading = Unshared(m_seldom).Shading;
    shading.BaseRate = rate;
    shading.Combiners[0] = combiners[0];
    shading.Combiners[1] = combiners[1];
}
void D3D12GraphicsCommandList::SetStreamOutTargets(
    const std::vector<D3D12_STREAM_OUTPUT_BUFFER_VIEW>& targets)
{
    Unshared(m_seldom).StreamOutTargets = targets;
}
void D3D12GraphicsCommandList::SetStreamOutTargetBySlot(uint64_t slot,
                                                        const D3D12_STREAM_OUTPUT_BUFFER_VIEW& view)
{
    QOR_LOG_FUNCTION_TOKEN();
    if (slot >= kMaxStreamOutSlots)
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "slot < 4: stream-output slot " + std::to_string(slot) + " ignored");
        return;
    }
    // Unshared is called once and the reference kept, so the growth and the write reach the same
    // block. Like vertex buffers, the vector only grows as far as the highest slot set, with
    // default views in any gaps.
    auto& targets = Unshared(m_seldom).StreamOutTargets;
    if (targets.size() < slot + 1)
        targets.resize(slot + 1);
    targets[slot] = view;
}
void D3D12GraphicsCommandList::SetIndirectArgument(const IndirectArgument& argument)
{
    Unshared(m_seldom).Indirect = argument;
}
void D3D12GraphicsCommandList::CopyResource(DXObjectID destination, DXObjectID source)
{
    // The pair stands until the next copy, parse or Clear. The API group is not changed by a copy.
    m_copyResource = {destination, source};
}

void D3D12GraphicsCommandList::_BoundStages(bool compute, const D3DShader* (&stages)[5]) const
{
    // Every slot is written before the early returns, so the caller may pass an uninitialised
    // array and treat null as "no shader here".
    std::fill(std::begin(stages), std::end(stages), nullptr);
    if (compute)
    {
        // Visibility names graphics stages only; the compute shader sees every parameter.
        const D3D12ComputePipelineState* pipeline = m_bound->ComputePipeline.get();
        // A stage counts only when the description gives it bytecode and the pipeline also has a
        // shader object for it; either one alone leaves the slot null.
        if (pipeline && pipeline->Desc().CS.BytecodeLength != 0 && pipeline->CS())
            stages[0] = pipeline->CS();
        return;
    }
    const D3D12GraphicsPipelineState* pipeline = m_bound->GraphicsPipeline.get();
    if (!pipeline)
        return;
    const D3D12_GRAPHICS_PIPELINE_STATE_DESC& pd = pipeline->Desc();
    const std::pair<SIZE_T, const D3DShader*> bound[kStageSlots] = {
        {pd.VS.BytecodeLength, pipeline->VS()}, {pd.PS.BytecodeLength, pipeline->PS()},
        {pd.DS.BytecodeLength, pipeline->DS()}, {pd.HS.BytecodeLength, pipeline->HS()},
        {pd.GS.BytecodeLength, pipeline->GS()},
    };
    for (size_t i = 0; i < kStageSlots; ++i)
        if (bound[i].first != 0 && bound[i].second)
            stages[i] = bound[i].second;
}

namespace
{

// The declared shaders one parse reaches.
struct StageSet
{
    bool Compute = false;
    std::shared_ptr<const DeclaredShader> Stages[kStageSlots];

    // The stages a parameter of this visibility reaches, one bit per slot.
    unsigned Reached(uint32_t visibility) const
    {
        // With vertex and pixel shaders bound, ALL gives binary 00011, PIXEL gives 00010, and HULL
        // gives 0 because slot 3 is empty. A result of 0 means that no declaration can match the
        // parameter.
        unsigned reached = 0;
        for (size_t i = 0; i < kStageSlots; ++i)
        {
            if (!Stages[i])
                continue;
            // Visibility names graphics stages only; the compute shader sees every parameter.
            if (!Compute && visibility != D3D12_SHADER_VISIBILITY_ALL && visibility != kStageVisibility[i])
                continue;
            reached |= 1u << i;
        }
        return reached;
    }
};

bool GatherShaderRegisterDesc(ShaderRegisterDesc& desc, uint32_t visibility, uint32_t rangeType,
                              uint32_t shaderRegister, uint32_t registerSpace, const StageSet& stages)
{
    // Only the class bits are replaced; whatever other bits the descriptor carries are left for
    // Match to work with.
    desc.Bits = (desc.Bits & ~ShaderRegisterDesc::kClassMask) | (rangeType & ShaderRegisterDesc::kClassMask);
    desc.Register = shaderRegister;
    desc.Space = registerSpace;
    const unsigned reached = stages.Reached(visibility);
    bool used = false;
    // Match stands to the left of the || so that it runs for every reached stage. With the
    // operands swapped, the stages after the first match would never be looked up.
    for (size_t i = 0; i < kStageSlots; ++i)
        if (reached & (1u << i))
            used = stages.Stages[i]->Index().Match(desc) || used;
    return used;
}

// The registers the shaders of one table's stages declare: per kind and space, sorted disjoint spans
// [First, End), so a range finds what it may use by a binary search, whatever its size.
class DeclaredRegisters
{
public:
    DeclaredRegisters(const DeclaredShader* const* shaders, size_t count)
    {
        // The pointers must be non-null. They are used only during construction: the spans are
        // copies, so this object does not need the shaders afterwards.
        for (size_t i = 0; i < count; ++i)
            for (const ShaderRegisterDescription& range : shaders[i]->Ranges)
            {
                // Registers are 32-bit: an unbounded declaration, or a captured base plus count past
                // 2^32, ends there.
                const uint64_t end =
                    range.RegisterCount == 0
                        ? kRegisterEnd
                        : std::min(kRegisterEnd, uint64_t(range.BaseRegister) + range.RegisterCount);
                m_spans.push_back({range.Kind, range.RegisterSpace, range.BaseRegister, end});
            }
        std::sort(m_spans.begin(), m_spans.end(),
                  [](const Span& a, const Span& b)
                  { return std::tie(a.Kind, a.Space, a.First) < std::tie(b.Kind, b.Space, b.First); });
        // Merges in place behind the read position. Because of the sort, a span can only join the
        // last one kept, and <= also joins spans that merely touch: [0, 4) and [4, 8) become [0,
        // 8). The result is disjoint, which the search in ForEachRun relies on.
        size_t kept = 0;
        for (const Span& span : m_spans)
        {
            Span* last = kept ? &m_spans[kept - 1] : nullptr;
            if (last && last->Kind == span.Kind && last->Space == span.Space && span.First <= last->End)
                last->End = std::max(last->End, span.End);
            else
                m_spans[kept++] = span;
        }
        m_spans.resize(kept);
    }

    // Calls use(from, to) for each run of declared registers of the kind and space within [first, end), in
    // order, until it returns false; false then.
    template <typename Use>
    bool ForEachRun(uint32_t kind, uint32_t space, uint64_t first, uint64_t end, Use&& use) const
    {
        // Finds the first span of this kind and space that ends after first. The predicate can
        // test End although the sort was by First, because in disjoint spans both rise together.
        auto at = std::lower_bound(m_spans.begin(), m_spans.end(), first,
                                   [&](const Span& span, uint64_t from)
                                   {
                                       return std::tie(span.Kind, span.Space) < std::tie(kind, space) ||
                                              (span.Kind == kind && span.Space == space && span.End <= from);
                                   });
        // Each span is clipped to the range asked for. With spans [0, 4) and [8, 12), asking for
        // [2, 10) calls use(2, 4) and then use(8, 10).
        for (; at != m_spans.end() && at->Kind == kind && at->Space == space && at->First < end; ++at)
            if (!use(std::max(first, at->First), std::min(end, at->End)))
                return false;
        return true;
    }

private:
    static constexpr uint64_t kRegisterEnd = uint64_t(1) << 32;
    struct Span
    {
        uint32_t Kind;
        uint32_t Space;
        uint64_t First;
        uint64_t End;
    };
    std::vector<Span> m_spans;
};

// The declared registers of each set of reached stages, gathered once per parse.
struct DeclaredBySet
{
    const DeclaredRegisters& For(unsigned reached, const StageSet& stages)
    {
        // Indexed by the bit mask from StageSet::Reached, so there are 32 entries for five slots.
        // Tables that reach the same stages share one gathering, and the reference returned stays
        // good as long as this object lives. An object must serve a single StageSet, since the
        // mask alone does not tell which shaders it meant.
        std::optional<DeclaredRegisters>& found = BySet[reached];
        if (!found)
        {
            const DeclaredShader* shaders[kStageSlots];
            size_t count = 0;
            for (size_t i = 0; i < kStageSlots; ++i)
                if (reached & (1u << i))
                    shaders[count++] = stages.Stages[i].get();
            found.emplace(shaders, count);
        }
        return *found;
    }
    std::optional<DeclaredRegisters> BySet[1u << kStageSlots];
};

using Parameter = d3d_utilities::RootSignatureDesc::Parameter;
using RootParameter = D3D12GraphicsCommandList::RootParameter;

bool SameEntry(const ShaderDescriptor& a, const ShaderDescriptor& b)
{
    // Descriptors are compared by pointer. An equal descriptor in another object counts as a
    // change, so a kept part never stands in for a newer descriptor object.
    return SameRegister(a.Register, b.Register) && a.Descriptor == b.Descriptor;
}
bool SameEntry(const RootParameter::View& a, const RootParameter::View& b)
{
    return SameRegister(a.Register, b.Register) && a.Offset == b.Offset && a.Resource == b.Resource;
}
bool SameEntry(const ShaderParameter& a, const ShaderParameter& b)
{
    // These fields decide whether an older part may stand in for a new one. A field added to
    // ShaderParameter has to be added here as well, or a changed value would be taken for the old
    // one.
    return std::tie(a.Register, a.Space, a.Visibility, a.ParameterKind, a.Constants, a.Resource, a.RootIndex,
                    a.Offset) == std::tie(b.Register, b.Space, b.Visibility, b.ParameterKind, b.Constants,
                                          b.Resource, b.RootIndex, b.Offset);
}
template <typename T> bool SameEntries(const std::vector<T>& a, const std::vector<T>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const T& x, const T& y) { return SameEntry(x, y); });
}
bool SameParts(const ParsePart& a, const ParsePart& b)
{
    return SameEntries(a.Descriptors, b.Descriptors) && SameEntries(a.RootParameters, b.RootParameters) &&
           SameEntries(a.ShaderParameters, b.ShaderParameters);
}

bool SameRange(const D3D12_DESCRIPTOR_RANGE& a, const D3D12_DESCRIPTOR_RANGE& b)
{
    // The range type is compared as its raw number, since captured values may lie outside the
    // enumeration.
    return RawValue(a.RangeType) == RawValue(b.RangeType) && a.NumDescriptors == b.NumDescriptors &&
           a.BaseShaderRegister == b.BaseShaderRegister && a.RegisterSpace == b.RegisterSpace &&
           a.OffsetInDescriptorsFromTableStart == b.OffsetInDescriptorsFromTableStart;
}

// What a table's walk depends on besides the heap's contents and the budget it starts with.
struct TableKey
{
    bool Compute = false;
    uint32_t Index = 0;
    uint32_t Visibility = 0;
    uint64_t Base = 0;
    uint64_t CpuStart = 0;
    uint64_t CpuEnd = 0;
    uint64_t Increment = 0;
    // Holding the shared pointers, and not bare addresses, keeps these shaders alive, so an
    // address in a kept key cannot be reused by a different declaration and match by accident.
    std::shared_ptr<const DeclaredShader> Reached[kStageSlots];
    std::vector<D3D12_DESCRIPTOR_RANGE> Ranges;

    // The ranges come as an argument because a key under construction has none yet: TablePiece
    // copies them in only when it decides to keep the walk, so a lookup that hits copies no
    // vector.
    bool Matches(const TableKey& current, const std::vector<D3D12_DESCRIPTOR_RANGE>& ranges) const
    {
        return std::tie(Compute, Index, Visibility, Base, CpuStart, CpuEnd, Increment) ==
                   std::tie(current.Compute, current.Index, current.Visibility, current.Base,
                            current.CpuStart, current.CpuEnd, current.Increment) &&
               std::equal(std::begin(Reached), std::end(Reached), std::begin(current.Reached)) &&
               std::equal(Ranges.begin(), Ranges.end(), ranges.begin(), ranges.end(), SameRange);
    }
};

// One block of the walk: what it read of the heap, the registers it looked up, and what it found.
struct BlockRead
{
    D3D12DescriptorHeap::ContentsToken Contents;
    // Counts registers looked up, whether or not a descriptor was found, so a block costs the same
    // budget each time it is read.
    uint64_t Examined = 0;
    // The budget ran out in this block.
    bool Cut = false;
    std::shared_ptr<const ParsePart> Part;
};

// A table's walk, kept while it is recent: its blocks in walk order, so a walk of the same table finds again
// each block whose contents did not change.
struct TableRead
{
    TableKey Key;
    // Matters for a cut walk only: where it stopped depends on what it started with.
    uint64_t StartBudget = 0;
    uint64_t Examined = 0;
    bool Cut = false;
    // The number of descriptors in all parts of this walk, which KeepTableRead adds up to bound
    // what the kept walks hold.
    size_t Entries = 0;
    // The whole heap as the walk left it: while it is the same, no block needs looking at.
    D3D12DescriptorHeap::ContentsToken Heap;
    std::vector<BlockRead> Blocks;
    std::shared_ptr<const ParsePiece> Piece;
    // What the walk logged, said again by a later draw that finds it.
    std::vector<std::string> Lines;
};

// Bounds of what a sharing keeps beyond the snapshots: recent declarations, table walks (and at most this
// many of their entries), root arguments and results.
constexpr size_t kRecentShaders = 32;
constexpr size_t kRecentTables = 64;
constexpr size_t kRecentTableEntries = 4 * D3D12GraphicsCommandList::kMaxDescriptorsExaminedPerParse;
constexpr size_t kRecentRoots = 64;
constexpr size_t kRecentResults = 64;

template <typename T> void ToFront(std::vector<T>& recent, size_t at)
{
    // Moves one element to the front and shifts those before it back by one: for A B C D and at =
    // 2 the order becomes C A B D. The vectors are thus kept most recent first. Pointers into them
    // then name other elements.
    std::rotate(recent.begin(), recent.begin() + static_cast<ptrdiff_t>(at),
                recent.begin() + static_cast<ptrdiff_t>(at) + 1);
}
template <typename T> void AddFront(std::vector<T>& recent, T value, size_t bound)
{
    // The newest entry goes in before the size is checked, so the one dropped is the least
    // recently used. Dropping it only releases this reference; lists that still use the object
    // keep it alive.
    recent.insert(recent.begin(), std::move(value));
    if (recent.size() > bound)
        recent.pop_back();
}

} // namespace

struct D3D12GraphicsCommandList::ParseSharing::Recent
{
    // The shader's address is only a quick key and is never followed. It may belong to a shader
    // that has gone, which is why DeclaredFor also compares the ranges before trusting a hit.
    std::vector<std::pair<const D3DShader*, std::shared_ptr<const DeclaredShader>>> Shaders;
    std::vector<TableRead> Tables;
    std::vector<std::shared_ptr<const ParsePiece>> Roots;
    std::vector<std::shared_ptr<const ParseResult>> Results;
    // What a block's walk appends to, copied out at its size.
    ParsePart Scratch;
};

ParseSharing::ParseSharing() : m_recent(std::make_unique<Recent>()) {}
ParseSharing::~ParseSharing() = default;

namespace
{

using Recent = ParseSharing::Recent;

// The shader's declarations as a recent parse copied them, while it declares the same.
std::shared_ptr<const DeclaredShader> DeclaredFor(Recent& recent, const D3DShader& shader)
{
    const std::vector<ShaderRegisterDescription>& ranges = shader.RegisterRanges();
    auto& shaders = recent.Shaders;
    for (size_t i = 0; i < shaders.size(); ++i)
        if (shaders[i].first == &shader && SameRanges(shaders[i].second->Ranges, ranges))
        {
            ToFront(shaders, i);
            return shaders.front().second;
        }
    std::shared_ptr<const DeclaredShader> declared;
    // A different shader with the same declarations gets the existing copy. TableKey compares
    // these copies by pointer, so sharing them lets table walks be found again when a pipeline
    // changes but its register layout does not.
    for (const auto& [other, copy] : shaders)
        if (SameRanges(copy->Ranges, ranges))
        {
            declared = copy;
            break;
        }
    if (!declared)
        declared = std::make_shared<const DeclaredShader>(ranges);
    AddFront(shaders, std::make_pair(&shader, declared), kRecentShaders);
    return declared;
}

// The part the walk appended, at its size; the one before when equal to it, null when empty.
std::shared_ptr<const ParsePart> PartOf(ParsePart& scratch, const std::shared_ptr<const ParsePart>& before)
{
    // Null stands for "found nothing", so blocks without matches leave no empty part in a piece.
    if (scratch.Descriptors.empty() && scratch.RootParameters.empty() && scratch.ShaderParameters.empty())
        return nullptr;
    // Returning the earlier object, not just an equal one, is what lets TablePiece see by pointer
    // that a walk found the same as before.
    if (before && SameParts(*before, scratch))
        return before;
    // Sized copies are made so that the scratch keeps its capacity for the next block and the kept
    // part carries no spare room. Descriptors are copied and shader parameters moved, so the
    // scratch must be cleared before it is used again.
    auto part = std::make_shared<ParsePart>();
    part->Descriptors.assign(scratch.Descriptors.begin(), scratch.Descriptors.end());
    part->RootParameters.assign(scratch.RootParameters.begin(), scratch.RootParameters.end());
    part->ShaderParameters.assign(std::make_move_iterator(scratch.ShaderParameters.begin()),
                                  std::make_move_iterator(scratch.ShaderParameters.end()));
    return part;
}

std::shared_ptr<const ParsePiece> PieceOf(std::vector<std::shared_ptr<const ParsePart>> parts)
{
    // Null again means nothing found; _Parse leaves such pieces out of the result.
    if (parts.empty())
        return nullptr;
    auto piece = std::make_shared<ParsePiece>();
    piece->Parts = std::move(parts);
    return piece;
}

// A root argument's piece, the recent one when it holds the same.
std::shared_ptr<const ParsePiece> RootPiece(Recent& recent, const Parameter& record, uint32_t index,
                                            const RootParameter& binding, const StageSet& stages)
{
    // These start values serve the descriptor kinds; the constants case replaces the register and
    // space because its record keeps them in another member. The range type picks the register
    // class to match, so constants are looked up as constant-buffer registers.
    uint32_t shaderRegister = record.Descriptor.ShaderRegister;
    uint32_t space = record.Descriptor.RegisterSpace;
    uint32_t rangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    uint32_t kind = ShaderParameter::Other;
    std::vector<uint32_t> constants;
    DXObjectID resource = binding.BoundView.Resource;
    switch (binding.Type)
    {
    case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
    {
        shaderRegister = record.Constants.ShaderRegister;
        space = record.Constants.RegisterSpace;
        rangeType = D3D12_DESCRIPTOR_RANGE_TYPE_CBV;
        kind = ShaderParameter::RootConstants;
        // The count is captured; a binding holds at most 64 values.
        const uint32_t count =
            std::min<uint32_t>(record.Constants.Num32BitValues, std::size(binding.Constants));
        // A captured count of 80 copies 64 values, so the read stays inside the binding's array.
        constants.assign(binding.Constants, binding.Constants + count);
        // Constants sit in the root arguments themselves, so any resource left in the bound view
        // must not be reported with them.
        resource = DXObjectID{};
        break;
    }
    case D3D12_ROOT_PARAMETER_TYPE_CBV:
        rangeType = D3D12_DESCRIPTOR_RANGE_TYPE_CBV;
        kind = ShaderParameter::RootCBV;
        break;
    case D3D12_ROOT_PARAMETER_TYPE_SRV:
        kind = ShaderParameter::RootSRV;
        break;
    case D3D12_ROOT_PARAMETER_TYPE_UAV:
        rangeType = D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
        kind = ShaderParameter::RootUAV;
        break;
    default:
        break;
    }
    const uint32_t visibility = RawValue(record.ShaderVisibility);
    ShaderRegisterDesc gathered;
    // An argument whose register no reached shader declares leaves no trace in the result, even
    // though the list has it bound.
    if (!GatherShaderRegisterDesc(gathered, visibility, rangeType, shaderRegister, space, stages))
        return nullptr;
    const RootParameter::View view{gathered, binding.BoundView.Offset, binding.BoundView.Resource};
    ShaderParameter parameter;
    parameter.Register = shaderRegister;
    parameter.Space = space;
    parameter.Visibility = visibility;
    parameter.ParameterKind = kind;
    parameter.Constants = std::move(constants);
    parameter.Resource = resource;
    parameter.RootIndex = index;
    auto& roots = recent.Roots;
    for (size_t i = 0; i < roots.size(); ++i)
    {
        // The front calls need no check: each piece in Roots is made below with exactly one part
        // that holds one view and one shader parameter. Keep it so when adding to this vector.
        const ParsePart& held = *roots[i]->Parts.front();
        if (SameEntry(held.RootParameters.front(), view) &&
            SameEntry(held.ShaderParameters.front(), parameter))
        {
            ToFront(roots, i);
            return roots.front();
        }
    }
    auto part = std::make_shared<ParsePart>();
    part->RootParameters.assign(1, view);
    part->ShaderParameters.reserve(1);
    part->ShaderParameters.push_back(std::move(parameter));
    auto piece = PieceOf({std::move(part)});
    AddFront(roots, piece, kRecentRoots);
    return piece;
}

// Appends the descriptor at the handle when it is of the register's class.
void UseTableDescriptor(const D3D12DescriptorHeap& heap, uint64_t handle, const ShaderRegisterDesc& gathered,
                        uint32_t visibility, uint32_t index, ParsePart& results)
{
    const uint32_t rangeType = gathered.Bits & ShaderRegisterDesc::kClassMask;
    // The lookup can fail in two ways, with no slot at the handle or a slot that holds no
    // descriptor; both are skipped. So is a descriptor of another class than the range, for
    // example a UAV in a slot that an SRV range covers.
    const auto* found = heap.FindDescriptor(handle);
    if (!found || !*found || static_cast<uint32_t>((*found)->DescriptorType()) != rangeType)
        return;
    const std::shared_ptr<D3DDescriptor>& descriptor = *found;
    results.Descriptors.push_back(ShaderDescriptor{gathered, descriptor});
    ShaderParameter parameter;
    parameter.Register = gathered.Register;
    parameter.Space = gathered.Space;
    parameter.Visibility = visibility;
    switch (rangeType)
    {
    case D3D12_DESCRIPTOR_RANGE_TYPE_SRV:
        parameter.ParameterKind = ShaderParameter::TableSRV;
        break;
    case D3D12_DESCRIPTOR_RANGE_TYPE_UAV:
        parameter.ParameterKind = ShaderParameter::TableUAV;
        break;
    case D3D12_DESCRIPTOR_RANGE_TYPE_CBV:
        parameter.ParameterKind = ShaderParameter::TableCBV;
        // Only a constant buffer view contributes an offset; for the other kinds the field keeps
        // its default.
        if (const auto* cbv = dynamic_cast<const D3D12DescriptorCBV*>(descriptor.get()))
            parameter.Offset = cbv->Offset();
        break;
    default:
        parameter.ParameterKind = ShaderParameter::TableSampler;
        break;
    }
    parameter.Resource = descriptor->Resource();
    parameter.RootIndex = index;
    results.ShaderParameters.push_back(std::move(parameter));
}

// Keeps a walk in place of the one it replaces, within the bounds.
void KeepTableRead(Recent& recent, TableRead read, size_t replaced)
{
    auto& tables = recent.Tables;
    // An index equal to the size means that there is nothing to replace. The erase must come
    // before AddFront, which shifts every index.
    if (replaced < tables.size())
        tables.erase(tables.begin() + static_cast<ptrdiff_t>(replaced));
    AddFront(tables, std::move(read), kRecentTables);
    size_t entries = 0;
    // Adds up entries from the newest walk on and drops everything from the point where the sum
    // passes the bound. The newest walk is kept even if it passes the bound alone, so the same
    // draw repeated can still be found.
    for (size_t i = 0; i < tables.size(); ++i)
    {
        entries += tables[i].Entries;
        if (i > 0 && entries > kRecentTableEntries)
        {
            tables.resize(i);
            break;
        }
    }
}

// A table's piece: the blocks whose contents, start, ranges, declarations and budget are those of a recent
// walk of the same table are that walk's; the others are walked. whole is false once the budget ran out.
std::shared_ptr<const ParsePiece> TablePiece(Recent& recent, bool compute, const Parameter& record,
                                             uint32_t index, const RootParameter& binding, uint64_t& budget,
                                             const StageSet& stages, DeclaredBySet& declaredBySet,
                                             const ParseResult& previous, bool& whole)
{
    QOR_LOG_FUNCTION_TOKEN();
    // Caps each single range, while budget caps the whole parse. An unbounded range is therefore
    // looked at for at most 1024 registers.
    constexpr uint32_t kMaxExamined = 1024;
    whole = true;
    const D3D12DescriptorHeap* heap = binding.Heap.get();
    // A table without ranges or without a heap costs no budget and leaves whole true, so the
    // tables after it are still walked.
    if (record.Ranges.empty() || !heap)
        return nullptr;
    TableRead read;
    TableKey& key = read.Key;
    key.Compute = compute;
    key.Index = index;
    key.Visibility = RawValue(record.ShaderVisibility);
    key.Increment = heap->HandleIncrementSize();
    key.CpuStart = heap->CPUStartAddress();
    key.CpuEnd = heap->CPUEndAddress();
    // GPU handle to the table's CPU base, in wrapping arithmetic as the addresses are captured values.
    key.Base = binding.TableHandle - heap->GPUStartAddress() + key.CpuStart;
    const uint32_t visibility = key.Visibility;
    const unsigned reached = stages.Reached(visibility);
    for (size_t i = 0; i < kStageSlots; ++i)
        if (reached & (1u << i))
            key.Reached[i] = stages.Stages[i];
    // Taken before anything is spent; the walk's own cost is worked out from it at the end.
    read.StartBudget = budget;
    auto& tables = recent.Tables;
    size_t candidateAt = tables.size();
    // A complete walk gives the same answer under any budget that covers it: one that examined 300
    // registers fits a budget of 500 but not one of 200. A cut walk ended where its budget did, so
    // it fits only the same starting budget.
    for (size_t i = 0; i < tables.size() && candidateAt == tables.size(); ++i)
        if (tables[i].Key.Matches(key, record.Ranges) &&
            (tables[i].Cut ? tables[i].StartBudget == budget : tables[i].Examined <= budget))
            candidateAt = i;
    // Points into recent.Tables, so it may be used only until that vector is reordered or changed.
    TableRead* candidate = candidateAt < tables.size() ? &tables[candidateAt] : nullptr;
    // A draw that finds what the list's draw before it found says nothing again.
    const auto say =
        [&](const std::vector<std::string>& lines, const std::shared_ptr<const ParsePiece>& piece)
    {
        // Pieces are recognised by pointer. A walk that found nothing has a null piece, which
        // cannot be recognised, so its lines are logged at every draw.
        if (piece &&
            std::find(previous.Pieces.begin(), previous.Pieces.end(), piece) != previous.Pieces.end())
            return;
        for (const std::string& line : lines)
            QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR", line);
    };
    // Read once before the walk and stored with it, so the whole-heap test and the kept record
    // speak of the same state.
    const D3D12DescriptorHeap::ContentsToken contents = heap->Contents();
    if (candidate && candidate->Heap == contents)
    {
        // Nothing in the heap changed since that walk: every block holds what it found.
        budget -= candidate->Examined;
        whole = !candidate->Cut;
        // Must come before ToFront, after which candidate points to another walk.
        say(candidate->Lines, candidate->Piece);
        ToFront(tables, candidateAt);
        return tables.front().Piece;
    }
    const uint64_t increment = key.Increment;
    const uint64_t cpuEnd = key.CpuEnd;
    // Base is the CPU address of the table's first descriptor. With a GPU start of 0x1000, a CPU
    // start of 0x9000 and a table handle of 0x1040, it is 0x9040.
    const uint64_t base = key.Base;
    // Only registers a shader declares can matter, so ranges are walked through the declarations and
    // descriptors of registers nobody declares cost nothing.
    const DeclaredRegisters* declared = nullptr;
    std::vector<std::string> lines;
    read.Blocks.reserve(candidate ? candidate->Blocks.size() : 0);
    uint64_t runningOffset = 0;
    for (const D3D12_DESCRIPTOR_RANGE& range : record.Ranges)
    {
        const bool unbounded = range.NumDescriptors == UINT_MAX;
        const uint64_t start = range.OffsetInDescriptorsFromTableStart == D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND
                                   ? runningOffset
                                   : uint64_t(range.OffsetInDescriptorsFromTableStart) * increment;
        // An appended range starts where the one before it ends, counted with its full size and
        // not the capped one. With an increment of 32, four descriptors at offset 0 put the next
        // appended range at 128. This is also done for a skipped range, or those after it would
        // shift.
        runningOffset = start + uint64_t(range.NumDescriptors) * increment;
        const uint32_t examined = std::min(range.NumDescriptors, kMaxExamined);
        const uint32_t rangeType = RawValue(range.RangeType);
        if (rangeType > D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER)
        {
            // No register class to match: the range names nothing a shader declares.
            lines.push_back("range.RangeType <= 3: range of type " + std::to_string(rangeType) +
                            " in root parameter " + std::to_string(index) + " skipped");
            if (unbounded)
                break;
            continue;
        }
        // The range stops at the end of its heap.
        const uint64_t first = base + start;
        uint64_t inHeap = 0;
        // Counts the handles that lie before the heap's end. With first = 1000, cpuEnd = 1100 and
        // an increment of 32 it is 99 / 32 + 1 = 4, at 1000, 1032, 1064 and 1096. A start at or
        // past the end gives none, and an increment of zero is kept out of the division.
        if (first < cpuEnd)
            inHeap = increment == 0 ? examined
                                    : std::min<uint64_t>(examined, (cpuEnd - 1 - first) / increment + 1);
        // Register numbers are 32-bit: a range that passes 2^32 goes on from register 0.
        const uint64_t baseRegister = range.BaseShaderRegister;
        const uint64_t beforeWrap = std::min<uint64_t>(inHeap, (uint64_t(1) << 32) - baseRegister);
        // FirstIndex ties a run's registers back to their place in the range. Five descriptors
        // from register 4294967294 give the runs {4294967294, 2, 0} and {0, 3, 2}: register 0 is
        // the third descriptor. Without a wrap the second run is empty.
        const struct
        {
            uint64_t FirstRegister, Count, FirstIndex;
        } runs[2] = {{baseRegister, beforeWrap, 0}, {0, inHeap - beforeWrap, beforeWrap}};
        const uint32_t kind = ShaderRegisterDesc::kKindOfClass[rangeType];
        // Gathered only when a range with a usable type is met, and then kept for the remaining
        // ranges of this table.
        if (!declared)
            declared = &declaredBySet.For(reached, stages);
        for (const auto& run : runs)
        {
            if (run.Count == 0)
                continue;
            declared->ForEachRun(
                kind, range.RegisterSpace, run.FirstRegister, run.FirstRegister + run.Count,
                [&](uint64_t from, uint64_t to)
                {
                    // Every register of the run is declared, so each is looked up; block by block of the
                    // heap.
                    for (uint64_t r = from; r < to && whole;)
                    {
                        // The descriptor's position within the range, from which its handle
                        // follows. In the second run of a wrapped range with FirstIndex 2,
                        // register 1 is at position 3.
                        const uint64_t j = run.FirstIndex + (r - run.FirstRegister);
                        uint64_t handles = 0;
                        BlockRead block;
                        block.Contents = heap->BlockContents(first + j * increment, handles);
                        // A step ends with the run or with the handles the heap reports for this
                        // block, whichever comes first, so one contents token speaks for every
                        // descriptor in it.
                        const uint64_t count = std::min(to - r, handles);
                        // Blocks are paired with the earlier walk's by position. That works
                        // because the key fixes the ranges, addresses and declarations that decide
                        // how the walk is divided.
                        const size_t at = read.Blocks.size();
                        const BlockRead* before =
                            candidate && at < candidate->Blocks.size() ? &candidate->Blocks[at] : nullptr;
                        if (before && before->Contents == block.Contents)
                        {
                            block.Examined = before->Examined;
                            block.Cut = before->Cut;
                            block.Part = before->Part;
                        }
                        else
                        {
                            ParsePart& scratch = recent.Scratch;
                            scratch.Descriptors.clear();
                            scratch.ShaderParameters.clear();
                            // With 10 lookups left and 32 registers in the block, ten are examined
                            // and the block is cut; what those ten found still counts. A block
                            // that uses the budget up exactly is not cut; the next one is, with
                            // nothing examined.
                            block.Examined = std::min(count, budget);
                            block.Cut = block.Examined < count;
                            for (uint64_t k = 0; k < block.Examined; ++k)
                            {
                                // A fresh descriptor for each register, so nothing one lookup left
                                // in it reaches the next.
                                ShaderRegisterDesc gathered;
                                if (GatherShaderRegisterDesc(gathered, visibility, rangeType,
                                                             static_cast<uint32_t>(r + k),
                                                             range.RegisterSpace, stages))
                                    UseTableDescriptor(*heap, first + (j + k) * increment, gathered,
                                                       visibility, index, scratch);
                            }
                            block.Part = PartOf(scratch, before ? before->Part : nullptr);
                            // The scratch keeps no descriptor alive.
                            scratch.Descriptors.clear();
                        }
                        // Reused blocks are charged as well. Otherwise the place where a parse is
                        // cut would depend on what happened to be kept from earlier draws.
                        budget -= block.Examined;
                        if (block.Cut)
                        {
                            // Ends the loops over blocks, runs and ranges, and through the
                            // reference tells _Parse to walk no further table.
                            whole = false;
                            lines.push_back(
                                "descriptors examined per parse <= " +
                                std::to_string(D3D12GraphicsCommandList::kMaxDescriptorsExaminedPerParse) +
                                ": root parameter " + std::to_string(index) + " and the tables after it cut");
                        }
                        read.Entries += block.Part ? block.Part->Descriptors.size() : 0;
                        read.Blocks.push_back(std::move(block));
                        r += count;
                    }
                    return whole;
                });
            if (!whole)
                break;
        }
        if (!whole || unbounded)
            break;
    }
    read.Examined = read.StartBudget - budget;
    read.Cut = !whole;
    // Comparing the parts by pointer is enough, because PartOf hands back the earlier part when
    // the new one equals it. Two blocks that found nothing are both null and match as well.
    const bool same = candidate && candidate->Blocks.size() == read.Blocks.size() &&
                      std::equal(read.Blocks.begin(), read.Blocks.end(), candidate->Blocks.begin(),
                                 [](const BlockRead& a, const BlockRead& b) { return a.Part == b.Part; });
    // Reusing the piece itself, not just its parts, lets ResultOf recognise the whole result by
    // pointer.
    if (same)
        read.Piece = candidate->Piece;
    else
    {
        std::vector<std::shared_ptr<const ParsePart>> parts;
        parts.reserve(static_cast<size_t>(std::count_if(read.Blocks.begin(), read.Blocks.end(),
                                                        [](const BlockRead& block) { return block.Part; })));
        for (const BlockRead& block : read.Blocks)
            if (block.Part)
                parts.push_back(block.Part);
        read.Piece = PieceOf(std::move(parts));
    }
    std::shared_ptr<const ParsePiece> piece = read.Piece;
    say(lines, piece);
    // A token that is not Followed cannot vouch for the block later, so one such block keeps the
    // whole walk from being stored. The piece found is still good for this parse.
    const bool followed = std::all_of(read.Blocks.begin(), read.Blocks.end(),
                                      [](const BlockRead& block) { return block.Contents.Followed; });
    if (!followed)
        return piece;
    // Only the tokens need refreshing. Once the heap's token is replaced too, the next draw can
    // take the short way that looks at no block.
    if (same)
    {
        // The walk found what the recent one found: it now reads as this heap's.
        for (size_t i = 0; i < read.Blocks.size(); ++i)
            candidate->Blocks[i].Contents = std::move(read.Blocks[i].Contents);
        candidate->Heap = contents;
        ToFront(tables, candidateAt);
        return piece;
    }
    // The key is completed here, just before it is stored, since Matches compares the ranges held
    // in the stored key.
    read.Key.Ranges = record.Ranges;
    read.Heap = contents;
    read.Lines = std::move(lines);
    KeepTableRead(recent, std::move(read), candidateAt);
    return piece;
}

// The result of these pieces: the list's previous one or a recent one when they are its pieces.
std::shared_ptr<const ParseResult> ResultOf(Recent& recent,
                                            const std::vector<std::shared_ptr<const ParsePiece>>& pieces,
                                            const std::shared_ptr<const ParseResult>& previous)
{
    if (pieces.empty())
        return SharedEmpty<const ParseResult>();
    // Compares the piece pointers in order. Keeping the same object lets a run of draws with
    // unchanged bindings, and their snapshots, share one result.
    if (previous->Pieces == pieces)
        return previous;
    auto& results = recent.Results;
    for (size_t i = 0; i < results.size(); ++i)
        if (results[i]->Pieces == pieces)
        {
            ToFront(results, i);
            return results.front();
        }
    auto made = std::make_shared<ParseResult>();
    made->Pieces.assign(pieces.begin(), pieces.end());
    AddFront(results, std::shared_ptr<const ParseResult>(made), kRecentResults);
    return made;
}

} // namespace

void D3D12GraphicsCommandList::ParseDescriptors(bool compute, const D3D12RootSignature* rootSignature,
                                                const D3D12RootSignatureBindings* overrides)
{
    if (!rootSignature)
        return;
    // Made at the first parse and held between parses, so that later draws of this list find
    // earlier walks. Clear releases it.
    if (!m_ownSharing.Held)
        m_ownSharing.Held = std::make_shared<ParseSharing>();
    _Parse(compute, *rootSignature, overrides, *m_ownSharing.Held);
}

void D3D12GraphicsCommandList::ParseDescriptors(bool compute, const D3D12RootSignature* rootSignature,
                                                const D3D12RootSignatureBindings* overrides,
                                                ParseSharing& sharing)
{
    // Without a root signature there is nothing to resolve; the earlier result, API group and copy
    // pair all stay as they were. Here what is kept belongs to the caller's sharing, which lists
    // parsed with the same one have in common.
    if (!rootSignature)
        return;
    _Parse(compute, *rootSignature, overrides, sharing);
}

void D3D12GraphicsCommandList::_Parse(bool compute, const D3D12RootSignature& rootSignature,
                                      const D3D12RootSignatureBindings* overrides, ParseSharing& sharing)
{
    // A parse ends any recorded copy, so the list does not report a copy and a draw or dispatch
    // together.
    m_copyResource = {};
    m_apiGroup = compute ? ApiGroup::Compute : ApiGroup::Graphics;
    Recent& recent = sharing.Held();
    const D3DShader* bound[kStageSlots];
    _BoundStages(compute, bound);
    StageSet stages;
    stages.Compute = compute;
    for (size_t i = 0; i < kStageSlots; ++i)
        if (bound[i])
            stages.Stages[i] = DeclaredFor(recent, *bound[i]);
    const auto& parameters = rootSignature.Description().Parameters();
    // The arguments are the list's own for the chosen side, while the parameters come from the
    // signature passed in. Parameter indices join the two.
    const D3D12RootSignatureBindings& bindings = compute ? *m_computeBindings : *m_graphicsBindings;
    std::vector<std::shared_ptr<const ParsePiece>> pieces;
    // One budget serves all tables of the parse, in parameter order, so an early large table can
    // leave less for the later ones.
    uint64_t budget = kMaxDescriptorsExaminedPerParse;
    // Becomes false once a table is cut. Later tables are then skipped, but root constants and
    // root views go on being resolved, as they cost no budget.
    bool tables = true;
    DeclaredBySet declared;
    for (uint32_t i = 0; i < parameters.size(); ++i)
    {
        std::shared_ptr<const ParsePiece> piece;
        // An override wins over the list's own argument for the same index, and works for an index
        // the list never set. Without overrides the iterator is only a placeholder and is not
        // followed, because the test below checks the pointer first.
        const auto overridden = overrides ? overrides->find(i) : bindings.end();
        if (overrides && overridden != overrides->end())
            piece = RootPiece(recent, parameters[i], i, overridden->second, stages);
        else if (const auto found = bindings.find(i); found == bindings.end())
            continue;
        else if (found->second.Type != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
            piece = RootPiece(recent, parameters[i], i, found->second, stages);
        else if (tables)
            piece = TablePiece(recent, compute, parameters[i], i, found->second, budget, stages, declared,
                               *m_parsed, tables);
        if (piece)
            pieces.push_back(std::move(piece));
    }
    // Assigned last, because TablePiece reads the earlier result through m_parsed during the loop
    // to decide what not to log again.
    m_parsed = ResultOf(recent, pieces, m_parsed);
}

} // namespace vastel
