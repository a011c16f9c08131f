// The shader-table walk of a ray dispatch: identifiers, local root signatures by export, record decoding.
#include "statebuilder/ShaderTableWalk.h"

#include <cstring>
#include <optional>
#include <stdexcept>

#include "capture/convert/Converters.h"
#include "objects/RawValue.h"
#include "runtime/log/Log.h"
#include "runtime/platform/Utf.h"

#include "d3d12/d3d12_structs.pb.h"
#include "d3d12/id3d12device5_args_manual.pb.h"

namespace vastel::utilities
{

namespace
{

namespace pd = ::serializer::proto::D3D12;

// State-subobject types the walk reads.
constexpr int32_t kSubobjectToExportsAssociation = 7;
constexpr int32_t kHitGroup = 11;

// Bytes each root argument takes in a shader record.
constexpr uint64_t kTableArgumentSize = 8;
constexpr uint64_t kRootDescriptorArgumentSize = 8;

// Decodes one record's local root arguments. An argument that does not fit in the record's bytes ends the
// record's decoding: the arguments before it are kept. True when the record was cut so.
bool DecodeRecord(ShaderTableWalk& walk, const Qor::ByteView& record)
{
    // The copy needs at least 32 bytes in the record, and ProcessShaderTable passes no shorter
    // one. Copying into the array also avoids reading 64-bit words at an address that may not be
    // aligned.
    ShaderIdentifier identifier;
    std::memcpy(identifier.data(), record.Begin(), kShaderIdentifierSize);
    const auto named = walk.identifierNames.find(identifier);
    // A record whose identifier the state object does not list is passed over: no callback runs
    // for it, and false keeps it out of the count of cut records.
    if (named == walk.identifierNames.end())
        return false;
    const std::string& exportName = named->second;
    walk.handler->OnShaderRecord(record, exportName);

    // A signature associated with the export itself wins. Failing that, a hit group takes the one
    // associated with the shader it imports, so its records can be decoded when only that shader
    // was named in an association.
    const d3d_utilities::RootSignatureDesc* local = nullptr;
    if (const auto found = walk.localRootSignatures.find(exportName); found != walk.localRootSignatures.end())
        local = found->second;
    else if (const auto import = walk.hitGroupImports.find(exportName); import != walk.hitGroupImports.end())
        if (const auto viaImport = walk.localRootSignatures.find(import->second);
            viaImport != walk.localRootSignatures.end())
            local = viaImport->second;
    // OnShaderRecord has already run for this record, but without a local signature there are no
    // arguments to place and OnRecordEnd is not called.
    if (!local)
        return false;

    bool cut = false;
    // Arguments start right after the identifier. For a table, four constants and a CBV they start
    // at 32, 40 and 56, and the cursor ends at 64.
    uint64_t cursor = kShaderIdentifierSize;
    const auto& parameters = local->Parameters();
    for (uint32_t i = 0; i < parameters.size(); ++i)
    {
        const auto& parameter = parameters[i];
        uint64_t size = 0;
        switch (RawValue(parameter.ParameterType))
        {
        case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE:
            size = kTableArgumentSize;
            break;
        case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
            size = 4 * static_cast<uint64_t>(parameter.Constants.Num32BitValues);
            break;
        case D3D12_ROOT_PARAMETER_TYPE_CBV:
        case D3D12_ROOT_PARAMETER_TYPE_SRV:
        case D3D12_ROOT_PARAMETER_TYPE_UAV:
            size = kRootDescriptorArgumentSize;
            break;
        default:
            size = UINT64_MAX; // no known size: the rest cannot be placed
            break;
        }
        // The cursor starts at 32, which the record holds, and grows only by sizes that passed
        // this test, so the subtraction cannot wrap. Testing cursor + size instead could overflow
        // for UINT64_MAX.
        if (size > record.Size() - cursor)
        {
            cut = true;
            break;
        }
        const Qor::ByteView argument = record.SubViewFrom(cursor);
        switch (RawValue(parameter.ParameterType))
        {
        case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE:
            walk.handler->OnDescriptorTable(i, parameter, argument);
            break;
        case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
            walk.handler->OnRootConstants(i, parameter, argument);
            break;
        case D3D12_ROOT_PARAMETER_TYPE_CBV:
            walk.handler->OnRootDescriptor(i, parameter, argument);
            break;
        default:
            break;
        }
        cursor += size;
    }
    // A cut record gets here too, so the handler is told the end of each record that has a local
    // signature.
    walk.handler->OnRecordEnd(identifier, local);
    return cut;
}

std::string Utf8Of(const std::string& utf16)
{
    return Qor::Platform::Utf16LeBytesToUtf8(utf16);
}

[[noreturn]] void MissingKey()
{
    throw std::out_of_range("invalid map<K, T> key");
}

} // namespace

void ProcessShaderTable(ShaderTableWalk& walk, uint64_t resource, uint64_t offset, uint64_t size,
                        uint64_t stride)
{
    QOR_LOG_FUNCTION_TOKEN();
    if (resource == 0)
        return;
    const Qor::ByteView data = walk.handler->GetTableData(resource, offset, size);
    // With no data the call ends before any record, and OnTableEnd is not called either.
    if (data.Empty())
        return;
    // A size of 192 with a stride of 64 gives 3 records; with a stride of 0 it gives one of 192
    // bytes. When both are 0 the step is 0, and the test on the next line avoids dividing by it.
    const uint64_t step = stride ? stride : size;
    const uint64_t records = step ? size / step : 0;
    uint64_t cut = 0;
    // f < size / step, so step * f never exceeds size; the data ends the walk long before a huge count does.
    for (uint64_t f = 0; f < records; ++f)
    {
        const uint64_t start = step * f;
        // The first test has to come before the subtraction, which would wrap to a huge value for
        // a start past the data. With 90 bytes of data and a step of 64, record 1 has 26 bytes
        // left and ends the walk.
        if (start > data.Size() || data.Size() - start < kShaderIdentifierSize)
        {
            QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                               "shader table of resource " + std::to_string(resource) + ": record " +
                                   std::to_string(f) + " of " + std::to_string(records) +
                                   " lies beyond the table's data; the rest is not read");
            break;
        }
        // The view reaches to the end of the table's data, rounded down to a multiple of 8, so 100
        // bytes left become 96. At least 32 are left here, so the rounding cannot cut into the
        // identifier.
        const uint64_t length = (data.Size() - start) & ~uint64_t{7};
        cut += DecodeRecord(walk, Qor::ByteView(data, start, length));
    }
    if (cut)
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "shader table of resource " + std::to_string(resource) + ": " +
                               std::to_string(cut) +
                               " records have root arguments beyond the table's data; those were not read");
    walk.handler->OnTableEnd(resource, step);
}

void ProcessDispatchRays(DispatchRaysHandler& handler,
                         const pd::ID3D12Device5::CreateStateObject& stateObject,
                         const pd::PROTO_D3D12_DISPATCH_RAYS_DESC& desc)
{
    QOR_LOG_FUNCTION_TOKEN();
    // The maps in the walk must be complete before the first table is processed, because
    // DecodeRecord only looks things up in them.
    ShaderTableWalk walk;
    walk.handler = &handler;
    for (const auto& entry : stateObject._shaders_identifiers())
        walk.identifierNames[{entry._id_part1(), entry._id_part2(), entry._id_part3(), entry._id_part4()}] =
            Utf8Of(entry._export_name());
    handler.OnShaderIdentifiers(walk.identifierNames);

    const auto& subobjects = stateObject._pdesc()._psubobjects();
    for (int d = 0; d < subobjects.size(); ++d)
    {
        const auto& subobject = subobjects[d];
        const int32_t type = serializer::EnumValue(subobject._type());
        if (type == kSubobjectToExportsAssociation)
        {
            const auto& association = subobject._subobject_to_exports_association();
            // The target is stored as a count back from the association; one before the first is refused.
            const uint64_t back = association._psubobjecttoassociate();
            // For an association at index 5, a count of 2 leads to subobject 3 and a count of 6 is
            // refused. The test also keeps the cast to int below within range.
            if (back > static_cast<uint64_t>(d))
            {
                QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                                   "association " + std::to_string(d) + " names subobject " +
                                       std::to_string(back) + " back, before the first; ignored");
                continue;
            }
            const uint64_t signature =
                subobjects[d - static_cast<int>(back)]._local_root_signature()._plocalrootsignature();
            // A target of another type reads as 0 as well, since protobuf returns default fields
            // for a message that is not set, so such associations are skipped here.
            if (signature == 0)
                continue;
            // A handler without a signature map and a signature missing from the map raise the
            // same exception, before any table is read.
            const auto* descs = handler.RootSignatures();
            if (!descs)
                MissingKey();
            const auto found = descs->find(signature);
            if (found == descs->end())
                MissingKey();
            // The walk keeps pointers into the handler's map, so its entries must stay in place
            // until the walk ends. A later association for the same export replaces the earlier
            // one.
            for (const std::string& exportName : association._pexports())
                walk.localRootSignatures[exportName] = &found->second;
        }
        else if (type == kHitGroup)
        {
            const auto& group = subobject._hit_group();
            // Each import present replaces the one before: closest-hit wins over any-hit, and
            // intersection over both. A group with no imports gets no entry.
            std::optional<std::string> import;
            if (group.has__anyhitshaderimport())
                import = Utf8Of(group._anyhitshaderimport());
            if (group.has__closesthitshaderimport())
                import = Utf8Of(group._closesthitshaderimport());
            if (group.has__intersectionshaderimport())
                import = Utf8Of(group._intersectionshaderimport());
            if (import)
                walk.hitGroupImports[Utf8Of(group._hitgroupexport())] = *import;
        }
    }

    // Ray generation has a single record, so its size is passed as the stride too and the division
    // gives 1.
    const auto& rayGeneration = desc._raygenerationshaderrecord();
    ProcessShaderTable(walk, rayGeneration._startaddress()._resource(),
                       rayGeneration._startaddress()._offset(), rayGeneration._sizeinbytes(),
                       rayGeneration._sizeinbytes());
    for (const auto* table : {&desc._missshadertable(), &desc._hitgrouptable()})
        ProcessShaderTable(walk, table->_startaddress()._resource(), table->_startaddress()._offset(),
                           table->_sizeinbytes(), table->_strideinbytes());
}

} // namespace vastel::utilities
