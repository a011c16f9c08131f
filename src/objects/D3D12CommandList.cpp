// Command-list state: setters that replace shared bound state, snapshots, and binding resolution.
#include "vastel/D3D12CommandList.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>

#include "objects/RawValue.h"
#include "objects/RegisterRangeIndex.h"
#include "runtime/log/Log.h"

namespace vastel
{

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
    static const std::shared_ptr<T> empty = std::make_shared<T>();
    return empty;
}

const std::shared_ptr<const std::array<float, 4>>& DefaultBlendFactor()
{
    static const std::shared_ptr<const std::array<float, 4>> factor =
        std::make_shared<const std::array<float, 4>>(std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f});
    return factor;
}

// The block itself while the list alone has held it since making it, else a copy of it that the list then
// owns alone.
template <typename T> T& Unshared(SharedBlock<T>& block)
{
    return block.Edit();
}

// A stage shader's declared ranges as the parses of a list read them: a copy and its index, which the
// list's parses share for as long as the shader declares the same.
struct DeclaredShader
{
    explicit DeclaredShader(const std::vector<ShaderRegisterDescription>& ranges) : Ranges(ranges) {}
    // Made when a register is first matched: a parse whose tables reach no declared register needs none.
    // Only the replay reads it.
    const RegisterRangeIndex& Index() const
    {
        if (!m_index)
            m_index.emplace(Ranges);
        return *m_index;
    }
    std::vector<ShaderRegisterDescription> Ranges;

private:
    mutable std::optional<RegisterRangeIndex> m_index;
};

// What the table walk reads of the heap a table binding names.
struct HeapState
{
    uint64_t CpuStart = 0;
    uint64_t GpuStart = 0;
    uint64_t CpuEnd = 0;
    uint64_t Increment = 0;
    D3D12DescriptorHeap::ContentsToken Contents;
    bool operator==(const HeapState& other) const = default;
};

HeapState StateOf(const D3D12DescriptorHeap& heap)
{
    return HeapState{heap.CPUStartAddress(), heap.GPUStartAddress(), heap.CPUEndAddress(),
                     heap.HandleIncrementSize(), heap.Contents()};
}

bool SameRegister(const ShaderRegisterDesc& a, const ShaderRegisterDesc& b)
{
    return a.Bits == b.Bits && a.Register == b.Register && a.Space == b.Space && a.Size == b.Size;
}

bool SameRanges(const std::vector<ShaderRegisterDescription>& a,
                const std::vector<ShaderRegisterDescription>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ShaderRegisterDescription& x, const ShaderRegisterDescription& y)
                      {
                          return std::tie(x.Kind, x.FirstFlag, x.SecondFlag, x.BaseRegister, x.RegisterSpace,
                                          x.ConstantBufferSize, x.RegisterCount) ==
                                 std::tie(y.Kind, y.FirstFlag, y.SecondFlag, y.BaseRegister, y.RegisterSpace,
                                          y.ConstantBufferSize, y.RegisterCount);
                      });
}

using Bindings = D3D12GraphicsCommandList::D3D12RootSignatureBindings;

bool SameBindings(const Bindings& a, const Bindings& b)
{
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const auto& x, const auto& y)
        {
            const Bindings::RootParameter& p = x.second;
            const Bindings::RootParameter& q = y.second;
            return x.first == y.first && p.Type == q.Type &&
                   std::equal(std::begin(p.Constants), std::end(p.Constants), std::begin(q.Constants)) &&
                   SameRegister(p.BoundView.Register, q.BoundView.Register) &&
                   p.BoundView.Offset == q.BoundView.Offset && p.BoundView.Resource == q.BoundView.Resource &&
                   p.TableHandle == q.TableHandle && p.Heap == q.Heap;
        });
}

// Vertex, pixel, domain, hull and geometry shaders; a compute pipeline's shader takes the first slot.
constexpr size_t kStageSlots = 5;
constexpr uint32_t kStageVisibility[kStageSlots] = {
    D3D12_SHADER_VISIBILITY_VERTEX, D3D12_SHADER_VISIBILITY_PIXEL, D3D12_SHADER_VISIBILITY_DOMAIN,
    D3D12_SHADER_VISIBILITY_HULL, D3D12_SHADER_VISIBILITY_GEOMETRY};

} // namespace

// What one parse read: the parse after it on the list is shared with it when it would read the same.
struct D3D12GraphicsCommandList::ParseInputs
{
    bool Compute = false;
    // The bound root signature, held so that no other takes its address; null for one the list does not
    // bind (an indirect command's own), whose parses are never shared.
    std::shared_ptr<const D3D12RootSignature> Signature;
    // A copy of the root arguments: a reference the mutable accessor handed out may still write into the
    // list's block.
    D3D12RootSignatureBindings Bindings;
    std::optional<D3D12RootSignatureBindings> Overrides;
    // The heaps of the table bindings the parse walks, in root-parameter order.
    std::vector<HeapState> Heaps;
    std::shared_ptr<const DeclaredShader> Stages[kStageSlots];

    // The stage shaders a parameter of this visibility reaches, in stage order; returns how many.
    size_t Reached(uint32_t visibility, const DeclaredShader* (&reached)[kStageSlots]) const
    {
        size_t count = 0;
        for (size_t i = 0; i < kStageSlots; ++i)
        {
            if (!Stages[i])
                continue;
            // Visibility names graphics stages only; the compute shader sees every parameter.
            if (!Compute && visibility != D3D12_SHADER_VISIBILITY_ALL && visibility != kStageVisibility[i])
                continue;
            reached[count++] = Stages[i].get();
        }
        return count;
    }

    // Whether a parse that reads current, with these stage shaders, finds what the one that read this found.
    bool SameAs(const ParseInputs& current, const D3DShader* const (&stages)[kStageSlots]) const
    {
        if (!Signature || Signature != current.Signature || Compute != current.Compute ||
            Overrides.has_value() != current.Overrides.has_value() ||
            !SameBindings(Bindings, current.Bindings) ||
            (Overrides && !SameBindings(*Overrides, *current.Overrides)) || Heaps != current.Heaps)
            return false;
        for (size_t i = 0; i < kStageSlots; ++i)
        {
            if (!Stages[i] != !stages[i])
                return false;
            if (stages[i] && !SameRanges(Stages[i]->Ranges, stages[i]->RegisterRanges()))
                return false;
        }
        return true;
    }
};

struct D3D12GraphicsCommandList::ParseLists
{
    std::vector<ShaderDescriptor> Descriptors;
    std::vector<RootParameter::View> RootParameters;
    std::vector<ShaderParameter> ShaderParameters;
};

// Each list is immutable and shared with the result before it when equal to its list.
struct D3D12GraphicsCommandList::ParseResults
{
    std::shared_ptr<const std::vector<ShaderDescriptor>> Descriptors =
        SharedEmpty<const std::vector<ShaderDescriptor>>();
    std::shared_ptr<const std::vector<RootParameter::View>> RootParameters =
        SharedEmpty<const std::vector<RootParameter::View>>();
    std::shared_ptr<const std::vector<ShaderParameter>> ShaderParameters =
        SharedEmpty<const std::vector<ShaderParameter>>();
    // Kept by the newest result of a list only, and let go when a parse or a clear replaces it: a heap's
    // descriptors named here are copied before they change, which snapshots need not pay for. Only the
    // replay touches it.
    mutable std::shared_ptr<const ParseInputs> Inputs;
};

D3D12GraphicsCommandList::D3D12GraphicsCommandList(DXObjectID id, int64_t creationCallIndex,
                                                   D3D12_COMMAND_LIST_TYPE type)
    : D3D12CommandList(id, creationCallIndex, type), m_bound(SharedEmpty<BoundObjects>()),
      m_seldom(SharedEmpty<SeldomSet>())
{
    Clear();
}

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
    if (m_parsed && m_parsed->Inputs)
        m_parsed->Inputs.reset();
    m_parsed = SharedEmpty<const ParseResults>();
    // The view-instance mask and the indirect argument stay; the block is copied only when it holds
    // something to clear.
    const SeldomSet& kept = *m_seldom;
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
const std::vector<ShaderParameter>& D3D12GraphicsCommandList::GetShaderParameters() const
{
    return *m_parsed->ShaderParameters;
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
    return *m_parsed->Descriptors;
}
const std::vector<D3D12GraphicsCommandList::RootParameter::View>&
D3D12GraphicsCommandList::GetUsedRootParameters() const
{
    return *m_parsed->RootParameters;
}
const std::shared_ptr<D3D12DescriptorHeap>* D3D12GraphicsCommandList::GetDescriptorHeaps() const
{
    return m_descriptorHeaps->data();
}
bool D3D12GraphicsCommandList::IsBundle() const
{
    return ListTypeValue() == D3D12_COMMAND_LIST_TYPE_BUNDLE;
}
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
    if (rootSignature == m_bound->GraphicsRootSignature)
        return;
    Unshared(m_bound).GraphicsRootSignature = rootSignature;
    m_graphicsBindings = SharedEmpty<D3D12RootSignatureBindings>();
}
void D3D12GraphicsCommandList::SetComputeRootSignature(
    const std::shared_ptr<D3D12RootSignature>& rootSignature)
{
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
    for (auto& slot : slots)
        slot.reset();
    for (const auto& heap : heaps)
    {
        if (!heap)
            continue;
        const uint32_t type = heap->HeapTypeValue();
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
    if (slot >= kMaxVertexBufferSlots)
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "slot < 32: vertex buffer slot " + std::to_string(slot) + " ignored");
        return;
    }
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
    m_copyResource = {destination, source};
}

void D3D12GraphicsCommandList::_BoundStages(bool compute, const D3DShader* (&stages)[5]) const
{
    std::fill(std::begin(stages), std::end(stages), nullptr);
    if (compute)
    {
        // Visibility names graphics stages only; the compute shader sees every parameter.
        const D3D12ComputePipelineState* pipeline = m_bound->ComputePipeline.get();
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

bool D3D12GraphicsCommandList::_GatherShaderRegisterDesc(ShaderRegisterDesc& desc, uint32_t visibility,
                                                         uint32_t rangeType, uint32_t shaderRegister,
                                                         uint32_t registerSpace,
                                                         const ParseInputs& inputs) const
{
    desc.Bits = (desc.Bits & ~ShaderRegisterDesc::kClassMask) | (rangeType & ShaderRegisterDesc::kClassMask);
    desc.Register = shaderRegister;
    desc.Space = registerSpace;
    const DeclaredShader* reached[kStageSlots];
    const size_t count = inputs.Reached(visibility, reached);
    bool used = false;
    for (size_t i = 0; i < count; ++i)
        used = reached[i]->Index().Match(desc) || used;
    return used;
}

void D3D12GraphicsCommandList::_ParseRootParameter(const D3D12RootSignature* rootSignature, uint32_t index,
                                                   const RootParameter& binding, const ParseInputs& inputs,
                                                   ParseLists& results)
{
    const auto& parameters = rootSignature->Description().Parameters();
    if (index >= parameters.size())
        return;
    const d3d_utilities::RootSignatureDesc::Parameter& record = parameters[index];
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
        constants.assign(binding.Constants, binding.Constants + count);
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
    if (!_GatherShaderRegisterDesc(gathered, visibility, rangeType, shaderRegister, space, inputs))
        return;
    results.RootParameters.push_back(
        RootParameter::View{gathered, binding.BoundView.Offset, binding.BoundView.Resource});
    ShaderParameter parameter;
    parameter.Register = shaderRegister;
    parameter.Space = space;
    parameter.Visibility = visibility;
    parameter.ParameterKind = kind;
    parameter.Constants = std::move(constants);
    parameter.Resource = resource;
    parameter.RootIndex = index;
    results.ShaderParameters.push_back(std::move(parameter));
}

namespace
{

// The registers the shaders of one table's stages declare: per kind and space, sorted disjoint spans
// [First, End), so a range finds what it may use by a binary search, whatever its size.
class DeclaredRegisters
{
public:
    DeclaredRegisters(const DeclaredShader* const* shaders, size_t count)
    {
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

    // Calls use(register) for each declared register of the kind and space in [first, end), in order,
    // until it returns false; false then.
    template <typename Use>
    bool ForEach(uint32_t kind, uint32_t space, uint64_t first, uint64_t end, Use&& use) const
    {
        auto at = std::lower_bound(m_spans.begin(), m_spans.end(), first,
                                   [&](const Span& span, uint64_t from)
                                   {
                                       return std::tie(span.Kind, span.Space) < std::tie(kind, space) ||
                                              (span.Kind == kind && span.Space == space && span.End <= from);
                                   });
        for (; at != m_spans.end() && at->Kind == kind && at->Space == space && at->First < end; ++at)
            for (uint64_t r = std::max(first, at->First); r < std::min(end, at->End); ++r)
                if (!use(r))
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

} // namespace

struct D3D12GraphicsCommandList::DeclaredRegisterCache
{
    // By visibility: all, the five stages; any other value reaches no stage.
    std::optional<DeclaredRegisters> ByVisibility[6];
    const DeclaredRegisters None{nullptr, 0};
};

bool D3D12GraphicsCommandList::_ParseDescriptorTable(
    bool compute, const d3d_utilities::RootSignatureDesc::Parameter& record, uint32_t index,
    const RootParameter& binding, uint64_t& budget, const ParseInputs& inputs, ParseLists& results,
    DeclaredRegisterCache& cache)
{
    QOR_LOG_FUNCTION_TOKEN();
    constexpr uint32_t kMaxExamined = 1024;
    const D3D12DescriptorHeap* heap = binding.Heap.get();
    if (record.Ranges.empty() || !heap)
        return true;
    const uint64_t increment = heap->HandleIncrementSize();
    const uint64_t cpuEnd = heap->CPUEndAddress();
    // GPU handle to the table's CPU base, in wrapping arithmetic as the addresses are captured values.
    const uint64_t base = binding.TableHandle - heap->GPUStartAddress() + heap->CPUStartAddress();
    const uint32_t visibility = RawValue(record.ShaderVisibility);
    // Only registers a shader declares can matter, so ranges are walked through the declarations and
    // descriptors of registers nobody declares cost nothing.
    // The compute shader sees every visibility.
    const uint32_t slot = compute ? 0 : visibility;
    const DeclaredRegisters* found = &cache.None;
    if (slot < std::size(cache.ByVisibility))
    {
        auto& cached = cache.ByVisibility[slot];
        if (!cached)
        {
            const DeclaredShader* shaders[kStageSlots];
            const size_t stageCount = inputs.Reached(visibility, shaders);
            cached.emplace(shaders, stageCount);
        }
        found = &*cached;
    }
    const DeclaredRegisters& declared = *found;
    uint64_t runningOffset = 0;
    for (const D3D12_DESCRIPTOR_RANGE& range : record.Ranges)
    {
        const bool unbounded = range.NumDescriptors == UINT_MAX;
        const uint64_t start = range.OffsetInDescriptorsFromTableStart == D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND
                                   ? runningOffset
                                   : uint64_t(range.OffsetInDescriptorsFromTableStart) * increment;
        runningOffset = start + uint64_t(range.NumDescriptors) * increment;
        const uint32_t examined = std::min(range.NumDescriptors, kMaxExamined);
        const uint32_t rangeType = RawValue(range.RangeType);
        if (rangeType > D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER)
        {
            // No register class to match: the range names nothing a shader declares.
            QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                               "range.RangeType <= 3: range of type " + std::to_string(rangeType) +
                                   " in root parameter " + std::to_string(index) + " skipped");
            if (unbounded)
                break;
            continue;
        }
        // The range stops at the end of its heap.
        const uint64_t first = base + start;
        uint64_t inHeap = 0;
        if (first < cpuEnd)
            inHeap = increment == 0 ? examined
                                    : std::min<uint64_t>(examined, (cpuEnd - 1 - first) / increment + 1);
        // Register numbers are 32-bit: a range that passes 2^32 goes on from register 0.
        const uint64_t baseRegister = range.BaseShaderRegister;
        const uint64_t beforeWrap = std::min<uint64_t>(inHeap, (uint64_t(1) << 32) - baseRegister);
        const struct
        {
            uint64_t FirstRegister, Count, FirstIndex;
        } runs[2] = {{baseRegister, beforeWrap, 0}, {0, inHeap - beforeWrap, beforeWrap}};
        const uint32_t kind = ShaderRegisterDesc::kKindOfClass[rangeType];
        for (const auto& run : runs)
        {
            if (run.Count == 0)
                continue;
            const bool whole =
                declared.ForEach(kind, range.RegisterSpace, run.FirstRegister, run.FirstRegister + run.Count,
                                 [&](uint64_t shaderRegister)
                                 {
                                     if (budget == 0)
                                         return false;
                                     --budget;
                                     ShaderRegisterDesc gathered;
                                     if (_GatherShaderRegisterDesc(gathered, visibility, rangeType,
                                                                   static_cast<uint32_t>(shaderRegister),
                                                                   range.RegisterSpace, inputs))
                                     {
                                         const uint64_t j =
                                             run.FirstIndex + (shaderRegister - run.FirstRegister);
                                         _UseTableDescriptor(*heap, first + j * increment, gathered,
                                                             visibility, index, results);
                                     }
                                     return true;
                                 });
            if (!whole)
            {
                QOR_LOG_WITH_TOKEN(
                    qor_log_token_, "ERROR",
                    "descriptors examined per parse <= " + std::to_string(kMaxDescriptorsExaminedPerParse) +
                        ": root parameter " + std::to_string(index) + " and the tables after it cut");
                return false;
            }
        }
        if (unbounded)
            break;
    }
    return true;
}

void D3D12GraphicsCommandList::_UseTableDescriptor(const D3D12DescriptorHeap& heap, uint64_t handle,
                                                   const ShaderRegisterDesc& gathered, uint32_t visibility,
                                                   uint32_t index, ParseLists& results)
{
    const uint32_t rangeType = gathered.Bits & ShaderRegisterDesc::kClassMask;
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

namespace
{

bool SameEntry(const ShaderDescriptor& a, const ShaderDescriptor& b)
{
    return SameRegister(a.Register, b.Register) && a.Descriptor == b.Descriptor;
}
bool SameEntry(const Bindings::RootParameter::View& a, const Bindings::RootParameter::View& b)
{
    return SameRegister(a.Register, b.Register) && a.Offset == b.Offset && a.Resource == b.Resource;
}
bool SameEntry(const ShaderParameter& a, const ShaderParameter& b)
{
    return std::tie(a.Register, a.Space, a.Visibility, a.ParameterKind, a.Constants, a.Resource, a.RootIndex,
                    a.Offset) == std::tie(b.Register, b.Space, b.Visibility, b.ParameterKind, b.Constants,
                                          b.Resource, b.RootIndex, b.Offset);
}

// The previous result's list when the new one equals it, so equal lists of a list's draws are one copy.
template <typename T>
std::shared_ptr<const std::vector<T>> SharedList(std::vector<T>&& list,
                                                 const std::shared_ptr<const std::vector<T>>& previous)
{
    if (std::equal(list.begin(), list.end(), previous->begin(), previous->end(),
                   [](const T& a, const T& b) { return SameEntry(a, b); }))
        return previous;
    if (list.empty())
        return SharedEmpty<const std::vector<T>>();
    return std::make_shared<const std::vector<T>>(std::move(list));
}

} // namespace

void D3D12GraphicsCommandList::_ReadInputs(bool compute, const D3D12RootSignature* rootSignature,
                                           const D3D12RootSignatureBindings* overrides,
                                           ParseInputs& inputs) const
{
    inputs.Compute = compute;
    const auto& bound = compute ? m_bound->ComputeRootSignature : m_bound->GraphicsRootSignature;
    if (bound.get() == rootSignature)
        inputs.Signature = bound;
    inputs.Bindings = compute ? *m_computeBindings : *m_graphicsBindings;
    if (overrides)
        inputs.Overrides = *overrides;
    const auto& parameters = rootSignature->Description().Parameters();
    for (uint32_t i = 0; i < parameters.size(); ++i)
    {
        if (overrides && overrides->count(i))
            continue;
        const auto found = inputs.Bindings.find(i);
        if (found == inputs.Bindings.end())
            continue;
        const RootParameter& binding = found->second;
        if (binding.Type == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE && !parameters[i].Ranges.empty() &&
            binding.Heap)
            inputs.Heaps.push_back(StateOf(*binding.Heap));
    }
}

void D3D12GraphicsCommandList::ParseDescriptors(bool compute, const D3D12RootSignature* rootSignature,
                                                const D3D12RootSignatureBindings* overrides)
{
    if (!rootSignature)
        return;
    m_copyResource = {};
    m_apiGroup = compute ? ApiGroup::Compute : ApiGroup::Graphics;
    ParseInputs inputs;
    _ReadInputs(compute, rootSignature, overrides, inputs);
    const D3DShader* stages[kStageSlots];
    _BoundStages(compute, stages);
    const ParseInputs* previous = m_parsed->Inputs.get();
    // Nothing the parse reads has changed: it would find what the previous one found.
    if (previous && previous->SameAs(inputs, stages))
        return;
    // A shader that declares what it declared at the previous parse keeps its copy and index.
    for (size_t i = 0; i < kStageSlots; ++i)
    {
        if (!stages[i])
            continue;
        for (size_t j = 0; previous && j < kStageSlots && !inputs.Stages[i]; ++j)
            if (previous->Stages[j] && SameRanges(previous->Stages[j]->Ranges, stages[i]->RegisterRanges()))
                inputs.Stages[i] = previous->Stages[j];
        if (!inputs.Stages[i])
            inputs.Stages[i] = std::make_shared<const DeclaredShader>(stages[i]->RegisterRanges());
    }
    ParseLists results;
    const auto& parameters = rootSignature->Description().Parameters();
    uint64_t budget = kMaxDescriptorsExaminedPerParse;
    bool tables = true;
    DeclaredRegisterCache declared;
    for (uint32_t i = 0; i < parameters.size(); ++i)
    {
        if (overrides)
        {
            if (auto found = overrides->find(i); found != overrides->end())
            {
                _ParseRootParameter(rootSignature, i, found->second, inputs, results);
                continue;
            }
        }
        auto found = inputs.Bindings.find(i);
        if (found == inputs.Bindings.end())
            continue;
        const RootParameter& binding = found->second;
        if (binding.Type != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
            _ParseRootParameter(rootSignature, i, binding, inputs, results);
        else if (tables)
            tables =
                _ParseDescriptorTable(compute, parameters[i], i, binding, budget, inputs, results, declared);
    }
    const ParseResults& before = *m_parsed;
    auto parsed = std::make_shared<ParseResults>();
    parsed->Descriptors = SharedList(std::move(results.Descriptors), before.Descriptors);
    parsed->RootParameters = SharedList(std::move(results.RootParameters), before.RootParameters);
    parsed->ShaderParameters = SharedList(std::move(results.ShaderParameters), before.ShaderParameters);
    auto read = std::make_shared<const ParseInputs>(std::move(inputs));
    // The result before is let go of what its parse read; when its lists are the new ones it stays the
    // list's result (never the one empty result every new list shares).
    if (m_parsed->Inputs)
        m_parsed->Inputs.reset();
    if (m_parsed != SharedEmpty<const ParseResults>() && parsed->Descriptors == before.Descriptors &&
        parsed->RootParameters == before.RootParameters &&
        parsed->ShaderParameters == before.ShaderParameters)
    {
        m_parsed->Inputs = std::move(read);
        return;
    }
    parsed->Inputs = std::move(read);
    m_parsed = std::move(parsed);
}

} // namespace vastel
