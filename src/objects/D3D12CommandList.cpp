// Command-list state: setters that replace shared bound state, snapshots, and binding resolution.
#include "vastel/D3D12CommandList.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>

#include "objects/RawValue.h"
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

// The block itself when nothing else holds it, else a copy of it that the caller then owns alone.
template <typename T> T& Unshared(std::shared_ptr<T>& block)
{
    if (block.use_count() != 1)
        block = std::make_shared<T>(*block);
    return *block;
}

} // namespace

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
    return m_parsed->ShaderParameters;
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
    return m_parsed->Descriptors;
}
const std::vector<D3D12GraphicsCommandList::RootParameter::View>&
D3D12GraphicsCommandList::GetUsedRootParameters() const
{
    return m_parsed->RootParameters;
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

size_t D3D12GraphicsCommandList::_StageShaders(bool compute, uint32_t visibility,
                                               const D3DShader* (&shaders)[5]) const
{
    size_t count = 0;
    if (compute)
    {
        // Visibility names graphics stages only; the compute shader sees every parameter.
        const D3D12ComputePipelineState* pipeline = m_bound->ComputePipeline.get();
        if (pipeline && pipeline->Desc().CS.BytecodeLength != 0 && pipeline->CS())
            shaders[count++] = pipeline->CS();
        return count;
    }
    const D3D12GraphicsPipelineState* pipeline = m_bound->GraphicsPipeline.get();
    if (!pipeline)
        return 0;
    struct Stage
    {
        uint32_t Visibility;
        SIZE_T Length;
        const D3DShader* Shader;
    };
    const D3D12_GRAPHICS_PIPELINE_STATE_DESC& pd = pipeline->Desc();
    const Stage stages[] = {
        {D3D12_SHADER_VISIBILITY_VERTEX, pd.VS.BytecodeLength, pipeline->VS()},
        {D3D12_SHADER_VISIBILITY_PIXEL, pd.PS.BytecodeLength, pipeline->PS()},
        {D3D12_SHADER_VISIBILITY_DOMAIN, pd.DS.BytecodeLength, pipeline->DS()},
        {D3D12_SHADER_VISIBILITY_HULL, pd.HS.BytecodeLength, pipeline->HS()},
        {D3D12_SHADER_VISIBILITY_GEOMETRY, pd.GS.BytecodeLength, pipeline->GS()},
    };
    for (const Stage& stage : stages)
    {
        if (visibility != D3D12_SHADER_VISIBILITY_ALL && visibility != stage.Visibility)
            continue;
        if (stage.Length == 0 || !stage.Shader)
            continue;
        shaders[count++] = stage.Shader;
    }
    return count;
}

bool D3D12GraphicsCommandList::_GatherShaderRegisterDesc(ShaderRegisterDesc& desc, bool compute,
                                                         uint32_t visibility, uint32_t rangeType,
                                                         uint32_t shaderRegister, uint32_t registerSpace)
{
    desc.Bits = (desc.Bits & ~ShaderRegisterDesc::kClassMask) | (rangeType & ShaderRegisterDesc::kClassMask);
    desc.Register = shaderRegister;
    desc.Space = registerSpace;
    const D3DShader* shaders[5];
    const size_t count = _StageShaders(compute, visibility, shaders);
    bool used = false;
    for (size_t i = 0; i < count; ++i)
        used = desc.Match(shaders[i]->RegisterRanges()) || used;
    return used;
}

void D3D12GraphicsCommandList::_ParseRootParameter(bool compute, const D3D12RootSignature* rootSignature,
                                                   uint32_t index, const RootParameter& binding,
                                                   ParseResults& results)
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
    if (!_GatherShaderRegisterDesc(gathered, compute, visibility, rangeType, shaderRegister, space))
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
    DeclaredRegisters(const D3DShader* const* shaders, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            for (const ShaderRegisterDescription& range : shaders[i]->RegisterRanges())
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
    const RootParameter& binding, uint64_t& budget, ParseResults& results, DeclaredRegisterCache& cache)
{
    QOR_LOG_FUNCTION_TOKEN();
    constexpr uint32_t kMaxExamined = 1024;
    const D3D12DescriptorHeap* heap = binding.Heap;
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
            const D3DShader* shaders[5];
            const size_t stageCount = _StageShaders(compute, visibility, shaders);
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
            const bool whole = declared.ForEach(
                kind, range.RegisterSpace, run.FirstRegister, run.FirstRegister + run.Count,
                [&](uint64_t shaderRegister)
                {
                    if (budget == 0)
                        return false;
                    --budget;
                    ShaderRegisterDesc gathered;
                    if (_GatherShaderRegisterDesc(gathered, compute, visibility, rangeType,
                                                  static_cast<uint32_t>(shaderRegister), range.RegisterSpace))
                    {
                        const uint64_t j = run.FirstIndex + (shaderRegister - run.FirstRegister);
                        _UseTableDescriptor(*heap, first + j * increment, gathered, visibility, index,
                                            results);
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
                                                   uint32_t index, ParseResults& results)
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

void D3D12GraphicsCommandList::ParseDescriptors(bool compute, const D3D12RootSignature* rootSignature,
                                                const D3D12RootSignatureBindings* overrides)
{
    if (!rootSignature)
        return;
    m_copyResource = {};
    m_apiGroup = compute ? ApiGroup::Compute : ApiGroup::Graphics;
    const D3D12RootSignatureBindings& bindings = compute ? *m_computeBindings : *m_graphicsBindings;
    ParseResults results;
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
                _ParseRootParameter(compute, rootSignature, i, found->second, results);
                continue;
            }
        }
        auto found = bindings.find(i);
        if (found == bindings.end())
            continue;
        const RootParameter& binding = found->second;
        if (binding.Type != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
            _ParseRootParameter(compute, rootSignature, i, binding, results);
        else if (tables)
            tables = _ParseDescriptorTable(compute, parameters[i], i, binding, budget, results, declared);
    }
    // A parse that finds nothing shares the one empty result.
    if (results.Descriptors.empty() && results.RootParameters.empty() && results.ShaderParameters.empty())
        m_parsed = SharedEmpty<const ParseResults>();
    else
        m_parsed = std::make_shared<const ParseResults>(std::move(results));
}

} // namespace vastel
