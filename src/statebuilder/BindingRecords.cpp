// The usage records of draws and dispatches: root-signature members and their registers, root descriptors,
// root constant-buffer sizes, input layouts, the render-target layout and primitive codes.
#include <algorithm>
#include <limits>
#include <map>

#include "objects/RawValue.h"
#include "reflection/D3D12TypeTable.h"
#include "statebuilder/BoundBufferBytes.h"
#include "statebuilder/Handlers.h"
#include "statebuilder/PipelineStateTracker.h"
#include "vastel/PixelFormat.h"

namespace vastel
{

namespace
{

// As the last index of a member this leaves the range open-ended, so a member from 0 to this value
// covers the whole list whatever its length.
constexpr uint64_t kAllElements = ~uint64_t{0};
// The D3D12 marker for a descriptor range that starts right after the range before it in the
// table; it is never a real offset.
constexpr uint32_t kAppend = 0xFFFFFFFF;
// Bytes of the root-constant pseudo buffer that one root parameter owns.
constexpr uint64_t kRootConstantBytes = 256;
// The host's internal format of the render-target position element.
constexpr Qor::FormatKey kPositionFormat = 3;

// Register types of the usage graph by descriptor range type (SRV, UAV, CBV, sampler).
const std::map<uint32_t, int32_t>& RegisterTypes()
{
    // Built on the first call and shared by later ones, so the returned reference stays valid for
    // the life of the program.
    static const std::map<uint32_t, int32_t> types = {{0, kShaderRegisterResource},
                                                      {1, kShaderRegisterUav},
                                                      {2, kShaderRegisterConstantBuffer},
                                                      {3, kShaderRegisterSampler}};
    return types;
}

// Shader visibility of each shader stage value 0 to 11; compute and library see only "all".
uint32_t VisibilityOfStage(uint32_t stage)
{
    // Several stage values share one visibility: 1 and 2 both give 1, and 8 and 9 both give 5. A
    // stage that gives 0 matches no stage-specific parameter, because callers compare the result
    // only when the parameter's own visibility is not 0.
    static constexpr uint32_t kByStage[] = {0, 1, 1, 2, 3, 4, 6, 7, 5, 5, 0, 0};
    return stage < std::size(kByStage) ? kByStage[stage] : 0;
}

// The descriptor range type a root parameter of this type feeds: constants and CBVs are constant buffers.
uint32_t RangeTypeOf(uint32_t parameterType)
{
    // The default also takes in descriptor tables, so callers sort those out first; a table has no
    // single range type, each of its ranges carries its own.
    switch (parameterType)
    {
    case D3D12_ROOT_PARAMETER_TYPE_SRV:
        return D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    case D3D12_ROOT_PARAMETER_TYPE_UAV:
        return D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
    default:
        return D3D12_DESCRIPTOR_RANGE_TYPE_CBV;
    }
}

// The register and space of a root parameter that is not a table.
std::pair<uint32_t, uint32_t> RegisterOf(const d3d_utilities::RootSignatureDesc::Parameter& parameter)
{
    // Constants and descriptors keep their register in different members of the parameter, so the
    // type has to pick which one is read. For a table neither member is meaningful.
    if (RawValue(parameter.ParameterType) == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS)
        return {parameter.Constants.ShaderRegister, parameter.Constants.RegisterSpace};
    return {parameter.Descriptor.ShaderRegister, parameter.Descriptor.RegisterSpace};
}

} // namespace

// Turns a D3D primitive topology into the host's primitive code. The two numberings do not run in
// parallel, so each case is spelled out: a triangle list is 4 in D3D and 7 here, a triangle strip
// 5 and 9. An undefined topology, or one without a rule, gives 0.
uint32_t Handlers::PrimitiveCode(uint32_t topology)
{
    switch (topology)
    {
    case D3D_PRIMITIVE_TOPOLOGY_POINTLIST:
        return 1;
    case D3D_PRIMITIVE_TOPOLOGY_LINELIST:
        return 2;
    case D3D_PRIMITIVE_TOPOLOGY_LINESTRIP:
        return 4;
    case D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST:
        return 7;
    case D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP:
        return 9;
    case D3D_PRIMITIVE_TOPOLOGY_LINELIST_ADJ:
        return 3;
    case D3D_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ:
        return 5;
    case D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ:
        return 8;
    case D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ:
        return 10;
    // The patch lists map to codes 12 to 43: one control point is 33 - 21 = 12, thirty-two are 64
    // - 21 = 43. That keeps them clear of the codes 1 to 10 returned above.
    default:
        // Patch lists of 1 to 32 control points follow each other from 33 on.
        if (topology >= D3D_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST &&
            topology <= D3D_PRIMITIVE_TOPOLOGY_32_CONTROL_POINT_PATCHLIST)
            return topology - 21;
        return 0;
    }
}

// Ties a usage member to the shader register that reads or writes it, once for each stage that can
// see it. Only the first register is passed on; the extent of the binding lies in the member's own
// element range. A range type outside the four known ones throws.
void Handlers::AddRegistersToMember(Builder& builder, UsageMember* member, uint32_t rangeType,
                                    uint32_t visibility, uint32_t shaderRegister, uint32_t space)
{
    const auto& types = RegisterTypes();
    const auto type = types.find(rangeType);
    if (type == types.end())
        throw std::out_of_range("invalid map<K, T> key");
    struct Stage
    {
        ShaderType type;
        uint32_t visibility;
    };
    // The second value is the D3D12 shader visibility. Compute and library carry 0, so they are
    // reached only through a parameter visible to all stages.
    static constexpr Stage kStages[] = {
        {ShaderType::Vertex, 1},   {ShaderType::Pixel, 5},   {ShaderType::Hull, 2},   {ShaderType::Domain, 3},
        {ShaderType::Geometry, 4}, {ShaderType::Compute, 0}, {ShaderType::Library, 0}};
    // Visibility 0 registers all seven stages, while visibility 5 registers the pixel stage alone.
    for (const Stage& stage : kStages)
        if (visibility == 0 || visibility == stage.visibility)
            member->AddRegister(builder.StageHandle(static_cast<uint32_t>(stage.type)),
                                builder.RegisterClassFor(type->second, space), shaderRegister);
}

// Adds one member per bound root constant or root descriptor, one per non-empty range of a bound
// descriptor table, and one per static sampler. Members of the first kind index the list under the
// given name by root parameter, which is the same index ReportRootDescriptors uses to fill that
// list, so the two must stay in step.
void Handlers::AddRootSignatureMembers(Builder& builder, UsageRecord* record, UsageName* name,
                                       const d3d_utilities::RootSignatureDesc& desc,
                                       const RootBindings& bindings)
{
    const auto& parameters = desc.Parameters();
    for (uint32_t i = 0; i < parameters.size(); ++i)
    {
        // A parameter the command list has not set gets no member, since there is nothing for the
        // shader to reach through it.
        const auto bound = bindings.find(i);
        if (bound == bindings.end())
            continue;
        const auto& parameter = parameters[i];
        const uint32_t visibility = RawValue(parameter.ShaderVisibility);
        const uint32_t type = RawValue(parameter.ParameterType);
        // UAV is the highest of the root parameter types handled here; a captured value above it
        // has no rule and is passed over.
        if (type > D3D12_ROOT_PARAMETER_TYPE_UAV)
            continue;
        if (type != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
        {
            const uint32_t rangeType = RangeTypeOf(type);
            // The flag is true for UAVs, as it is for render targets and depth below, and false
            // for bindings that shaders only read.
            UsageMember* member = record->AddMember(name, rangeType == D3D12_DESCRIPTOR_RANGE_TYPE_UAV, i, i);
            const auto [shaderRegister, space] = RegisterOf(parameter);
            AddRegistersToMember(builder, member, rangeType, visibility, shaderRegister, space);
            continue;
        }
        const auto& entry = bound->second;
        // The signature says this parameter is a table, but the binding comes from the command
        // list and may have been set as another type. Without a heap there is no start address to
        // count from.
        if (entry.Type != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE || !entry.Heap)
            continue;
        // A heap without a handle increment cannot place the table: it counts from the heap's start.
        const uint64_t increment = entry.Heap->HandleIncrementSize();
        // Turns the table's GPU handle into an index in its heap. With an increment of 32, a heap
        // starting at 0x1000 and a table at 0x1040, the first descriptor is 0x40 / 32 = 2. The
        // check also keeps the division from a zero increment.
        const uint64_t first =
            increment ? (entry.TableHandle - entry.Heap->GPUStartAddress()) / increment : 0;
        // Runs along the table so that appended ranges can be placed. It is 64 bits wide because
        // an unbounded range counts 0xFFFFFFFF descriptors, and adding to that in 32 bits would
        // wrap.
        uint64_t offset = 0;
        for (const D3D12_DESCRIPTOR_RANGE& range : parameter.Ranges)
        {
            // An empty range would make the last element lie before the first. It is skipped
            // before its offset is read, so it does not move the ranges that follow either.
            if (range.NumDescriptors == 0)
                continue;
            // An explicit offset restarts the count from the table's start; an appended range
            // keeps the running one. With a table at heap index 2, an appended range of 4 covers
            // elements 2 to 5, and an appended range of 2 after it covers 6 and 7.
            if (range.OffsetInDescriptorsFromTableStart != kAppend)
                offset = range.OffsetInDescriptorsFromTableStart;
            const uint32_t rangeType = RawValue(range.RangeType);
            const bool sampler = rangeType == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
            // Samplers live in a heap of their own, so their elements index the sampler heap list
            // and those of the other range types index the resource heap list.
            UsageMember* member =
                record->AddMember(sampler ? builder.m_nameHeapSamplers : builder.m_nameRegisters,
                                  rangeType == D3D12_DESCRIPTOR_RANGE_TYPE_UAV, first + offset,
                                  first + offset + range.NumDescriptors - 1);
            if (sampler)
                member->SetStructure(
                    &builder.m_typeTable->Structure(Qor::Reflection::D3D12Type::D3D12_SAMPLER_DESC));
            AddRegistersToMember(builder, member, rangeType, visibility, range.BaseShaderRegister,
                                 range.RegisterSpace);
            offset += range.NumDescriptors;
        }
    }
    // Static samplers are part of the signature itself, so they are added whether or not anything
    // is bound. Their element index is their position in the signature.
    const auto& samplers = desc.StaticSamplers();
    for (uint32_t j = 0; j < samplers.size(); ++j)
    {
        UsageMember* member = record->AddMember(builder.m_nameStaticSamplers, false, j, j);
        member->SetStructure(
            &builder.m_typeTable->Structure(Qor::Reflection::D3D12Type::D3D12_STATIC_SAMPLER_DESC));
        AddRegistersToMember(builder, member, D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER,
                             RawValue(samplers[j].ShaderVisibility), samplers[j].ShaderRegister,
                             samplers[j].RegisterSpace);
    }
}

// Refills the list of root constants and root descriptors with the buffer range each one gives
// access to. Tables, unset parameters and descriptors whose resource is not found leave their
// index without an entry. The sizes come from RootConstantBufferSizes and are indexed by root
// parameter; a shorter vector counts as 0 for the rest.
void Handlers::ReportRootDescriptors(Builder& builder, const d3d_utilities::RootSignatureDesc& desc,
                                     const RootBindings& bindings, UsageList* list,
                                     const std::vector<uint64_t>& sizes)
{
    list->Clear();
    const auto& parameters = desc.Parameters();
    for (uint32_t i = 0; i < parameters.size(); ++i)
    {
        const uint32_t type = RawValue(parameters[i].ParameterType);
        const auto bound = bindings.find(i);
        // The type also indexes m_kindByRootParameterType below, so it is held within that array.
        // A binding of type 0, the value of a descriptor table, holds no root descriptor to
        // report.
        if (type == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE ||
            type >= std::size(builder.m_kindByRootParameterType) || bound == bindings.end() ||
            bound->second.Type == 0)
            continue;
        // Root constants have no resource. They are shown as slices of one pseudo buffer with id
        // 0: parameter 3 owns bytes 768 to 1023. A slice holds the 64 DWORDs that a whole root
        // signature may have at most, so slices cannot overlap.
        uint64_t id = 0;
        uint64_t offset = i * kRootConstantBytes;
        uint64_t available = kRootConstantBytes;
        if (type != D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS)
        {
            id = bound->second.BoundView.Resource;
            const D3DResource* resource = ResourceAt(builder, std::numeric_limits<int64_t>::max(), id);
            if (!resource)
                continue;
            // A root descriptor is only an address without a size, so the reach is first taken as
            // everything from its offset to the end of the resource. An offset past the end gives
            // 0 bytes.
            offset = bound->second.BoundView.Offset;
            available = BytesAfter(resource->Desc(), offset);
        }
        const uint64_t declared = i < sizes.size() ? sizes[i] : 0;
        // The size the shaders declare narrows the range but never widens it: 80 declared of 256
        // available reports 80, 512 declared of 256 reports 256. A declared size of 0 means
        // unknown, which is so for SRVs and UAVs, and reports all that is available.
        const uint64_t size = declared != 0 && declared < available ? declared : available;
        list->AddBufferUsage(i, builder.m_kindByRootParameterType[type], 0,
                             ObjectKey{builder.m_classResource, id}, BufferUsageRange{0, offset, size, 0, 0});
    }
}

// Finds how many bytes the given shaders declare for each root constant or root CBV, by matching
// register and space. The result has one entry per root parameter; 0 stands for other types and
// for parameters that no shader declares.
std::vector<uint64_t> Handlers::RootConstantBufferSizes(const d3d_utilities::RootSignatureDesc& desc,
                                                        const std::vector<const D3DShader*>& shaders)
{
    const auto& parameters = desc.Parameters();
    std::vector<uint64_t> sizes(parameters.size(), 0);
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& parameter = parameters[i];
        const uint32_t type = RawValue(parameter.ParameterType);
        if (type != D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS && type != D3D12_ROOT_PARAMETER_TYPE_CBV)
            continue;
        const auto [shaderRegister, space] = RegisterOf(parameter);
        const uint32_t visibility = RawValue(parameter.ShaderVisibility);
        uint64_t rows = 0;
        for (const D3DShader* shader : shaders)
        {
            // Null entries are allowed, so callers can pass the stages of a pipeline without
            // checking which are set. A shader that cannot see the parameter is left out, since it
            // may use the same register for something else.
            if (!shader ||
                (visibility != 0 && visibility != VisibilityOfStage(static_cast<uint32_t>(shader->Type()))))
                continue;
            // Shaders may declare different sizes for the same register; the largest wins, so that
            // the reported range covers what each of them can read.
            for (const ShaderRegisterDescription& range : shader->RegisterRanges())
                if (range.Kind == 3 && range.BaseRegister == shaderRegister && range.RegisterSpace == space)
                    rows = std::max<uint64_t>(rows, range.ConstantBufferSize);
        }
        // The declared size is counted in constant-buffer rows of four 32-bit values, 16 bytes
        // each: 5 rows make 80 bytes.
        sizes[i] = rows * 16;
    }
    return sizes;
}

// Copies the pipeline's input elements into a new host layout and hangs it on the record. A null
// state clears the layout; a state without elements sets an empty one.
void Handlers::SetGraphicsInputLayout(Builder& builder, UsageRecord* record,
                                      const D3D12GraphicsPipelineState* state)
{
    if (!builder.m_usageGraph || !record)
        return;
    InputLayoutHolder* holder = record->GetInputLayoutHolder();
    if (!state)
    {
        holder->SetInputLayout(nullptr);
        return;
    }
    InputLayoutWriter* layout = builder.m_usageGraph->CreateInputLayout();
    const D3D12_INPUT_LAYOUT_DESC& input = state->Desc().InputLayout;
    // Declared outside the loop so that it carries over: captured classes 1, 7, 0 come out as 1,
    // 1, 0. An undefined class on the first element falls back to 0, per-vertex data.
    uint32_t slotClass = 0;
    for (uint32_t i = 0; input.pInputElementDescs && i < input.NumElements; ++i)
    {
        const D3D12_INPUT_ELEMENT_DESC& element = input.pInputElementDescs[i];
        // A class the API does not define keeps the class of the element before it.
        const uint32_t captured = RawValue(element.InputSlotClass);
        if (captured <= 1)
            slotClass = captured;
        VertexInputElement out;
        out.inputSlot = element.InputSlot;
        out.semanticName = element.SemanticName ? element.SemanticName : "";
        out.semanticIndex = element.SemanticIndex;
        out.format = Qor::FindPixelFormatForDxgi(RawValue(element.Format));
        out.alignedByteOffset = element.AlignedByteOffset;
        out.slotClass = slotClass;
        out.stepRate = element.InstanceDataStepRate;
        layout->AddElement(out);
    }
    holder->SetInputLayout(layout);
}

// Gives the record a position layout that stands for the current set of render targets and depth
// buffer. Records in a row that draw to the same set share one layout object; a changed set gets a
// new one, though its content is the same.
void Handlers::ReportRenderTargetLayout(Builder& builder, UsageRecord* record,
                                        const D3D12GraphicsCommandList& list)
{
    if (!builder.m_usageGraph || !record)
        return;
    std::vector<uint64_t> handles;
    if (const auto& depth = list.DepthStencilView())
        handles.push_back(depth->CPUHandleAddress());
    for (const auto& view : list.RenderTargetViews())
        if (view)
            handles.push_back(view->CPUHandleAddress());
    // Sorting and removing duplicates makes the comparison independent of binding order: depth
    // 0x500 with targets 0x900 and 0x100 equals any other order of the three.
    std::sort(handles.begin(), handles.end());
    handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
    // The host is never handed a null position layout, also when the first set is empty.
    if (handles != builder.m_renderTargetSet || !builder.m_renderTargetLayout)
    {
        builder.m_renderTargetLayout = builder.m_usageGraph->CreateInputLayout();
        VertexInputElement position;
        position.semanticName = "position";
        position.format = Qor::FindPixelFormat(kPositionFormat);
        builder.m_renderTargetLayout->AddElement(position);
        builder.m_renderTargetSet = std::move(handles);
    }
    record->GetInputLayoutHolder()->SetPositionLayout(builder.m_renderTargetLayout);
}

// Does the part that compute and graphics records share: creates the record under the pipeline's
// node, sets its lists and adds the members of the root signature. Returns null when the pipeline
// has no node, and throws when the root signature has none.
UsageRecord* Handlers::_NewBindingRecord(Builder& builder, const ListUsageState& usage,
                                         UsageList* rootDescriptors, const D3D12RootSignature& signature,
                                         uint64_t pipelineId, const RootBindings& bindings)
{
    const auto node = builder.m_pipelineNodes.find(pipelineId);
    if (node == builder.m_pipelineNodes.end())
        return nullptr;
    UsageRecord* record = builder.m_usageGraph->CreateRecord(node->second, 0);
    record->SetField(builder.m_nameSlots, rootDescriptors);
    const auto samplers = builder.m_rootSignatureNodes.find(signature.ID());
    if (samplers == builder.m_rootSignatureNodes.end())
        throw std::out_of_range("invalid map<K, T> key");
    record->SetField(builder.m_nameStaticSamplers, samplers->second);
    record->SetField(builder.m_nameRegisters, usage.resourceHeaps);
    record->SetField(builder.m_nameHeapSamplers, usage.samplerHeaps);
    AddRootSignatureMembers(builder, record, builder.m_nameSlots, signature.Description(), bindings);
    return record;
}

// Makes a new usage record for the dispatches to come, but only if the compute bindings have
// changed since the last one.
void Handlers::ReportComputeBindings(Builder& builder, const D3D12GraphicsCommandList& list)
{
    ListUsageState* usage = UsageOf(builder, list.ID());
    const D3D12RootSignature* signature = list.ComputeRootSignature();
    const D3D12ComputePipelineState* state = list.ComputePipelineState();
    // Without a signature or a pipeline the function leaves before the flag is cleared, so the
    // change stays pending and is picked up once both are set.
    if (!usage || !usage->computeBindingsChanged || !signature || !state)
        return;
    usage->computeBindingsChanged = 0;
    UsageRecord* record = _NewBindingRecord(builder, *usage, usage->computeRootDescriptors, *signature,
                                            state->ID(), list.ComputeRootSignatureBindings());
    if (!record)
        return;
    const auto& desc = signature->Description();
    record->SetField(builder.m_nameCommands, usage->commands);
    // The members are kept in the list's usage state, beside the record they belong to, and both
    // are replaced with each new record.
    usage->computeCommandMembers[0] = record->AddMember(builder.m_nameCommands, false, 0, 0);
    usage->computeCommandMembers[1] = record->AddMember(builder.m_nameCommands, false, 1, 1);
    builder.m_crsTracker->AttachToRecord(record);
    builder.m_cpsoTracker->AttachToRecord(record);
    usage->computeRecord = record;
    // The sizes must be computed before the root descriptors are reported, which uses them to
    // narrow the ranges. They are kept in the usage state along with the record.
    usage->computeRootConstantBufferSizes = RootConstantBufferSizes(desc, {state->CS()});
    ReportRootDescriptors(builder, desc, list.ComputeRootSignatureBindings(), usage->computeRootDescriptors,
                          usage->computeRootConstantBufferSizes);
}

// The graphics counterpart of ReportComputeBindings, with the same pending flag. It also adds the
// render targets, depth and stencil, index and vertex buffers, topology and input layouts.
void Handlers::ReportGraphicsBindings(Builder& builder, const D3D12GraphicsCommandList& list)
{
    ListUsageState* usage = UsageOf(builder, list.ID());
    const D3D12RootSignature* signature = list.GraphicsRootSignature();
    const D3D12GraphicsPipelineState* state = list.GraphicsPipelineState();
    if (!usage || !usage->graphicsBindingsChanged || !signature || !state)
        return;
    usage->graphicsBindingsChanged = 0;
    const auto& desc = signature->Description();
    const auto& bindings = list.GraphicsRootSignatureBindings();
    UsageRecord* record =
        _NewBindingRecord(builder, *usage, usage->graphicsRootDescriptors, *signature, state->ID(), bindings);
    if (!record)
        return;

    ShaderStage* const pixel = builder.StageHandle(static_cast<uint32_t>(ShaderType::Pixel));
    const D3DShader* ps = state->PS();
    record->SetField(builder.m_nameRTVs, usage->renderTargets);
    // One member covers all render targets; the registers added to it are those recorded for the
    // pixel shader. Without a pixel shader the member stays, with no registers.
    UsageMember* targets = record->AddMember(builder.m_nameRTVs, true, 0, kAllElements);
    if (ps)
        if (const auto written = builder.m_shaderRenderTargets.find(ps->Id());
            written != builder.m_shaderRenderTargets.end())
            for (const uint32_t reg : written->second)
                targets->AddRegister(pixel, builder.RegisterClassFor(kShaderRegisterTargetOutput, 0), reg);

    record->SetField(builder.m_nameDSVs, usage->depthStencil);
    UsageMember* depth = record->AddMember(builder.m_nameDSVs, true, 0, 0);
    // The pair tells whether the pixel shader writes depth and whether it writes stencil. The
    // lookup adds a pair of false values for a shader that has no entry yet, so such a shader
    // counts as writing neither.
    const std::pair<bool, bool> depthOutputs =
        ps ? builder.m_shaderDepthOutputs[ps->Id()] : std::pair<bool, bool>{false, false};
    if (depthOutputs.first)
        depth->AddRegister(pixel, builder.RegisterClassFor(kShaderRegisterDepthOutput, 0), 0);
    // Depth and stencil are two elements of the same list, 0 for depth and 1 for stencil, and the
    // register numbers follow the same order.
    UsageMember* stencil = record->AddMember(builder.m_nameDSVs, true, 1, 1);
    if (depthOutputs.second)
        stencil->AddRegister(pixel, builder.RegisterClassFor(kShaderRegisterDepthOutput, 0), 1);

    record->SetField(builder.m_nameIBVs, usage->indexBuffer);
    usage->indexBufferMember = record->AddMember(builder.m_nameIBVs, false, 0, kAllElements);
    // The layout is a single unnamed value of the index format; a format without a known size
    // leaves it empty.
    usage->indexBufferMember->SetLayout(
        ElementText(static_cast<uint32_t>(list.IndexBuffer().Format), "").c_str());

    record->SetField(builder.m_nameVBVs, usage->vertexBuffers);
    const auto& vertexBuffers = list.VertexBuffersBySlot();
    // Brings the vector to the current number of slots and drops members of slots no longer there.
    // The loop below overwrites every entry, so none from an earlier record remains.
    usage->vertexBufferMembers.resize(vertexBuffers.size(), nullptr);
    const D3DShader* vs = state->VS();
    const auto inputSlots = builder.m_layouts.MatchInputSlots(vs ? vs->Id() : 0, state->ID());
    ShaderStage* const vertex = builder.StageHandle(static_cast<uint32_t>(ShaderType::Vertex));
    for (uint32_t d = 0; d < vertexBuffers.size(); ++d)
    {
        UsageMember* member = record->AddMember(builder.m_nameVBVs, false, d, d);
        usage->vertexBufferMembers[d] = member;
        // The text depends on the stride of the buffer bound to the slot as well as on the
        // pipeline, so it is asked for per slot here.
        member->SetLayout(
            builder.m_layouts.InputLayoutText(state->ID(), d, vertexBuffers[d].StrideInBytes).c_str());
        // Slots that feed no input of the vertex shader keep their member and layout but get no
        // register.
        if (const auto registers = inputSlots.find(d); registers != inputSlots.end())
            for (const uint64_t reg : registers->second)
                member->AddRegister(vertex, builder.RegisterClassFor(kShaderRegisterVertexInput, 0), reg);
    }

    record->SetField(builder.m_nameCommands, usage->commands);
    usage->graphicsCommandMembers[0] = record->AddMember(builder.m_nameCommands, false, 0, 0);
    usage->graphicsCommandMembers[1] = record->AddMember(builder.m_nameCommands, false, 1, 1);

    record->GetInputLayoutHolder()->SetTopology(
        PrimitiveCode(static_cast<uint32_t>(list.PrimitiveTopology())));
    SetGraphicsInputLayout(builder, record, state);
    ReportRenderTargetLayout(builder, record, list);
    builder.m_grsTracker->AttachToRecord(record);
    builder.m_gpsoTracker->AttachToRecord(record);
    usage->graphicsRecord = record;
    // All five graphics stages are passed, set or not; null ones are skipped.
    usage->graphicsRootConstantBufferSizes =
        RootConstantBufferSizes(desc, {state->VS(), state->PS(), state->DS(), state->HS(), state->GS()});
    ReportRootDescriptors(builder, desc, bindings, usage->graphicsRootDescriptors,
                          usage->graphicsRootConstantBufferSizes);
}

} // namespace vastel
