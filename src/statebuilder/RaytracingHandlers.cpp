// Ray dispatches' bindings (the compute root signature and each shader record's local root arguments) and
// acceleration-structure builds, reported to the host's usage graph.
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "capture/convert/Converters.h"
#include "pixels/DxgiFormatSize.h"
#include "objects/RawValue.h"
#include "statebuilder/RaytracingBindings.h"
#include "vastel/PixelFormat.h"

#include "d3d12/id3d12device5_args_manual.pb.h"
#include "d3d12/id3d12graphicscommandlist4_args.pb.h"

namespace vastel
{

namespace
{

namespace pd = ::serializer::proto::D3D12;

// Turns ray dispatches and acceleration-structure builds into usage records.
// UpdateDispatchRaysBindings reports the compute root signature first, then lets
// ProcessDispatchRays drive a DispatchRaysHandler over the shader tables. The handler's callbacks
// gather one shader record's arguments in m_record, and OnRecordEnd files them under the shader
// identifier, so the results are read once the walk is over. BuildRaytracingAccelerationStructure
// works apart from this and reports a build's geometry or instance buffers. Both entry points
// return without a report when the builder has no usage graph.
constexpr int64_t kLatestCall = std::numeric_limits<int64_t>::max();
constexpr int32_t kBottomLevel = 1;
constexpr int32_t kTriangles = 0;
constexpr uint64_t kInstanceDescSize = 64;
// 64 constants of 4 bytes fill exactly the 256 bytes of kRootConstantStride, so raising this limit
// alone would let one parameter's constants run into the next one's.
constexpr uint32_t kMaxRootConstants = 64;
// The root-constant pseudo buffer gives each root parameter 256 bytes.
constexpr uint64_t kRootConstantStride = 256;
constexpr uint64_t kUnbatched = 0xFFFFFFFF;
// The fields add up to kInstanceDescSize: 48 bytes of transform, two 4-byte words and an 8-byte
// address make 64. In D3D12 each of the two words packs a 24-bit and an 8-bit field, which this
// layout shows as one number.
constexpr const char* kInstanceLayout =
    "float3x4 Transform; xuint InstanceID; xuint InstanceContributionToHitGroupIndex; "
    "longp AccelerationStructure";

// Copies at most eight bytes, and fewer when the argument is shorter; the bytes not copied stay
// zero. On a little-endian machine the four bytes 78 56 34 12 read as 0x12345678.
uint64_t ReadWord(const Qor::ByteView& bytes)
{
    uint64_t value = 0;
    std::memcpy(&value, bytes.Begin(), std::min<uint64_t>(sizeof value, bytes.Size()));
    return value;
}

// An overflowing product becomes UINT64_MAX instead of wrapping to a small, plausible size: 2^40
// times 2^30 would otherwise come out as 0.
uint64_t SaturatingProduct(uint64_t a, uint64_t b)
{
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

[[noreturn]] void MissingKey()
{
    throw std::out_of_range("invalid map<K, T> key");
}

} // namespace

DispatchRaysHandler::DispatchRaysHandler(const APICallStateBuilder& builder,
                                         const RootSignatureDescs* rootSignatures,
                                         const D3D12GraphicsCommandList& list,
                                         std::shared_ptr<IUsageGraphBuilder> host, UsageName* resourceClass)
    : utilities::DispatchRaysHandler(rootSignatures), m_builder(builder), m_list(list),
      m_host(std::move(host)), m_resourceByAddress(builder.ResourcesByAddress()),
      m_resourceClass(resourceClass)
{
}

// The view runs from the offset to the end of the resource's data and is not cut to the requested
// size. An unknown resource, or an offset at or past the end, gives an empty view.
Qor::ByteView DispatchRaysHandler::GetTableData(uint64_t resource, uint64_t offset, uint64_t)
{
    const D3DResource* found = Handlers::ResourceAt(m_builder, kLatestCall, resource);
    if (!found)
        return {};
    const Qor::ByteView data = found->Data();
    if (offset >= data.Size())
        return {};
    return data.SubViewFrom(offset);
}

void DispatchRaysHandler::OnDescriptorTable(uint32_t index, const Parameter& parameter,
                                            const Qor::ByteView& argument)
{
    RootBindings::RootParameter entry;
    entry.Type = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    entry.TableHandle = ReadWord(argument);
    // D3D12 does not let one table mix samplers with other descriptors, so the first range decides
    // the heap for the whole table. A table without ranges counts as CBV/SRV/UAV.
    const bool sampler = !parameter.Ranges.empty() &&
                         RawValue(parameter.Ranges.front().RangeType) == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
    entry.Heap = m_list.GetDescriptorHeaps()[sampler ? D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER
                                                     : D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV];
    m_record[index] = entry;
}

void DispatchRaysHandler::OnRootDescriptor(uint32_t index, const Parameter&, const Qor::ByteView& argument)
{
    const uint64_t address = ReadWord(argument);
    // The owner is the resource with the greatest start not above the address. With starts 0x1000
    // and 0x5000, address 0x1040 finds 0x1000 and gets offset 0x40; an address below the first
    // start has no owner and adds no entry.
    auto above = m_resourceByAddress.upper_bound(address);
    if (above == m_resourceByAddress.begin())
        return;
    const auto& [start, resource] = *std::prev(above);
    if (!Handlers::ResourceAt(m_builder, kLatestCall, resource))
        return;
    auto& entry = m_record[index];
    entry.Type = D3D12_ROOT_PARAMETER_TYPE_CBV;
    entry.BoundView.Resource = static_cast<DXObjectID>(resource);
    entry.BoundView.Offset = address - start;
}

void DispatchRaysHandler::OnRootConstants(uint32_t index, const Parameter& parameter,
                                          const Qor::ByteView& argument)
{
    // The smallest of the declared count, the limit and the whole words present bounds both the
    // copy and the upload below. Ten declared constants with a 22-byte argument give 5 values, or
    // 20 bytes.
    const uint32_t count = static_cast<uint32_t>(
        std::min<uint64_t>({parameter.Constants.Num32BitValues, kMaxRootConstants, argument.Size() / 4}));
    auto& entry = m_record[index];
    std::memcpy(entry.Constants, argument.Begin(), 4 * static_cast<size_t>(count));
    entry.Type = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    // The parameter index picks the place in the shared buffer, so index 3 is written at byte 768.
    if (m_host)
        m_host->AddBufferData(ObjectKey{m_resourceClass, 0}, index * kRootConstantStride,
                              Qor::ByteView(argument, 0, 4 * uint64_t{count}), kUnbatched);
}

void DispatchRaysHandler::OnRecordEnd(const utilities::ShaderIdentifier& identifier,
                                      const d3d_utilities::RootSignatureDesc* local)
{
    // A later record with the same identifier keeps the first one's bindings.
    if (!m_results.count(identifier))
        m_results.emplace(identifier, Result{local, std::move(m_record)});
    // Leaves the map empty for the next record in both cases: after a move its content is
    // unspecified, and a repeated identifier's bindings are still in it.
    m_record.clear();
}

void Handlers::UpdateDispatchRaysBindings(Builder& builder, const D3D12GraphicsCommandList& list,
                                          const pd::PROTO_D3D12_DISPATCH_RAYS_DESC& desc)
{
    ListUsageState* state = UsageOf(builder, list.ID());
    if (!state || !state->computeBindingsChanged || !builder.m_usageGraph)
        return;
    const D3D12StateObject* stateObject = list.StateObject();
    const D3D12RootSignature* signature = list.ComputeRootSignature();
    if (!stateObject || !signature)
        return;
    // Cleared once the state object and root signature are known to be set; a dispatch that lacks
    // either leaves the change pending for a later one.
    state->computeBindingsChanged = 0;
    const d3d_utilities::RootSignatureDesc& description = signature->Description();
    const RootBindings& bindings = list.ComputeRootSignatureBindings();
    const auto node = builder.m_pipelineNodes.find(stateObject->ID());
    if (node == builder.m_pipelineNodes.end())
        return;

    IUsageGraphBuilder& host = *builder.m_usageGraph;
    UsageRecord* record = host.CreateRecord(node->second, 0);
    record->SetField(builder.m_nameSlots, state->computeRootDescriptors);
    const auto samplers = builder.m_rootSignatureNodes.find(signature->ID());
    if (samplers == builder.m_rootSignatureNodes.end())
        MissingKey();
    record->SetField(builder.m_nameStaticSamplers, samplers->second);
    record->SetField(builder.m_nameRegisters, state->resourceHeaps);
    record->SetField(builder.m_nameHeapSamplers, state->samplerHeaps);
    AddRootSignatureMembers(builder, record, builder.m_nameSlots, description, bindings);
    // Stored before the shader tables are looked at, so the global bindings stay reported even if
    // the creation message is absent and the method returns early.
    state->computeRecord = record;

    const std::vector<const D3DShader*> shaders{stateObject->DxilLibrary()};
    state->computeRootConstantBufferSizes = RootConstantBufferSizes(description, shaders);
    ReportRootDescriptors(builder, description, bindings, state->computeRootDescriptors,
                          state->computeRootConstantBufferSizes);

    const auto* creation = stateObject->GetProto();
    if (!creation)
        return;
    DispatchRaysHandler handler(builder, &builder.m_rootSignatureDescs, list, builder.m_usageGraph,
                                builder.m_classResource);
    utilities::ProcessDispatchRays(handler, *creation, desc);

    for (const auto& [identifier, result] : handler.GetResults())
    {
        UsageName* name = host.DeclareName("slots")->Derive();
        // The length is passed explicitly because identifier bytes may include zeros, which would
        // end a C string early.
        const std::string key(reinterpret_cast<const char*>(identifier.data()),
                              utilities::kShaderIdentifierSize);
        // emplace leaves an existing entry alone, so an identifier met in an earlier dispatch
        // keeps its first name and the one just derived is not used.
        name = builder.m_shaderTableSlots.emplace(key, name).first->second;
        UsageList* slots = record->FieldList(name);
        record->SetField(name, slots);
        AddRootSignatureMembers(builder, record, name, *result.local, result.bindings);
        ReportRootDescriptors(builder, *result.local, result.bindings, slots,
                              RootConstantBufferSizes(*result.local, shaders));
    }
}

void Handlers::BuildRaytracingAccelerationStructure(Builder& builder, const Record& call, uint64_t)
{
    const auto& message = Message<pd::ID3D12GraphicsCommandList4::BuildRaytracingAccelerationStructure>(call);
    if (!builder.m_usageGraph || !builder.m_inFrame || !message.has__pdesc())
        return;
    IUsageGraphBuilder& host = *builder.m_usageGraph;
    UsageRecord* record = host.CreateRecord(nullptr, 0);
    const auto& inputs = message._pdesc()._inputs();
    if (serializer::EnumValue(inputs._type()) == kBottomLevel)
    {
        const auto& geometries = inputs._pgeometrydescs();
        for (int i = 0; i < geometries.size(); ++i)
        {
            const auto& geometry = geometries[i];
            // Skipped geometries still use up an index, so the names follow the position in the
            // build: triangles, boxes, triangles give VBV0 and VBV2.
            if (serializer::EnumValue(geometry._type()) != kTriangles)
                continue;
            const auto& triangles = geometry._triangles();
            const auto& vertices = triangles._vertexbuffer();
            const uint64_t stride = vertices._strideinbytes();
            UsageName* vertexName = host.DeclareName(("VBV" + std::to_string(i)).c_str());
            record->FieldList(vertexName)
                ->AddBufferUsage(0, builder.m_kindVBV, 0,
                                 ObjectKey{builder.m_classResource, vertices._startaddress()._resource()},
                                 BufferUsageRange{0, vertices._startaddress()._offset(),
                                                  SaturatingProduct(triangles._vertexcount(), stride), stride,
                                                  0});
            record->AddMember(vertexName, false, 0, 0)
                ->SetLayout(ElementText(serializer::EnumValue(triangles._vertexformat()), "").c_str());

            const auto& indices = triangles._indexbuffer();
            // Resource 0 marks geometry without an index buffer; its vertex buffer is already
            // reported at this point.
            if (indices._resource() == 0)
                continue;
            const uint32_t format = static_cast<uint32_t>(serializer::EnumValue(triangles._indexformat()));
            UsageName* indexName = host.DeclareName(("IBV" + std::to_string(i)).c_str());
            // The count is widened to 64 bits before it is multiplied by the index width: 36
            // indices of 16 bits give 36 * 16 / 8 = 72 bytes.
            record->FieldList(indexName)->AddBufferUsage(
                0, builder.m_kindIBV, 0, ObjectKey{builder.m_classResource, indices._resource()},
                BufferUsageRange{Qor::FindPixelFormatForDxgi(format)->Key(), indices._offset(),
                                 uint64_t{triangles._indexcount()} * Qor::DxgiFormatBitsPerPixel(format) / 8,
                                 0, 0});
            record->AddMember(indexName, false, 0, 0)->SetLayout(ElementText(format, "").c_str());
        }
    }
    else
    {
        // Any type other than bottom level is handled as a top-level build, whose input is one
        // buffer of instance descriptions; three instances cover 192 bytes.
        const auto& instances = inputs._instancedescs();
        record->AddMember(builder.m_nameTlasInput, false, 0, 0)->SetLayout(kInstanceLayout);
        UsageList* list = record->FieldList(builder.m_nameTlasInput);
        list->Clear();
        list->AddBufferUsage(
            0, builder.m_kindTlasInput, 0, ObjectKey{builder.m_classResource, instances._resource()},
            BufferUsageRange{0, instances._offset(), inputs._numdescs() * kInstanceDescSize, 0, 0});
    }
    builder.m_currentCallRecord = record;
}

} // namespace vastel
