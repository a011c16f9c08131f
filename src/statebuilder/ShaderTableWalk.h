// The walk over a ray dispatch's shader tables: records recognised by identifier, local root arguments
// decoded.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "vastel/D3D12RootSignature.h"
#include "vastel/DataView.h"

namespace serializer::proto::D3D12
{
class PROTO_D3D12_DISPATCH_RAYS_DESC;
namespace ID3D12Device5
{
class CreateStateObject;
}
} // namespace serializer::proto::D3D12

namespace vastel::utilities
{

// A 32-byte shader identifier as four words; compared word by word from the first.
using ShaderIdentifier = std::array<uint64_t, 4>;
inline constexpr uint64_t kShaderIdentifierSize = 32;

// Receives what the walk finds. The argument views run from the argument to the end of the record's
// bytes and always hold the whole argument.
class DispatchRaysHandler
{
public:
    using Parameter = d3d_utilities::RootSignatureDesc::Parameter;
    using RootSignatureDescs = std::map<uint64_t, d3d_utilities::RootSignatureDesc>;
    using IdentifierNames = std::map<ShaderIdentifier, std::string>;

    explicit DispatchRaysHandler(const RootSignatureDescs* rootSignatures) : m_rootSignatures(rootSignatures)
    {
    }
    virtual ~DispatchRaysHandler() = default;
    DispatchRaysHandler(const DispatchRaysHandler&) = delete;
    DispatchRaysHandler& operator=(const DispatchRaysHandler&) = delete;

    virtual void OnShaderIdentifiers(const IdentifierNames&) {}
    virtual void OnShaderRecord(const Qor::ByteView&, const std::string&) {}
    // The table's bytes from the offset; empty when there are none.
    virtual Qor::ByteView GetTableData(uint64_t resource, uint64_t offset, uint64_t size) = 0;
    virtual void OnTableEnd(uint64_t, uint64_t) {}
    virtual void OnDescriptorTable(uint32_t index, const Parameter& parameter,
                                   const Qor::ByteView& argument) = 0;
    virtual void OnRootDescriptor(uint32_t index, const Parameter& parameter,
                                  const Qor::ByteView& argument) = 0;
    virtual void OnRootConstants(uint32_t, const Parameter&, const Qor::ByteView&) {}
    virtual void OnRecordEnd(const ShaderIdentifier&, const d3d_utilities::RootSignatureDesc*) {}

    const RootSignatureDescs* RootSignatures() const { return m_rootSignatures; }

private:
    const RootSignatureDescs* m_rootSignatures;
};

// What one dispatch's walk knows of the state object.
struct ShaderTableWalk
{
    DispatchRaysHandler* handler = nullptr;
    DispatchRaysHandler::IdentifierNames identifierNames;
    // Association exports as the capture stores them.
    std::map<std::string, const d3d_utilities::RootSignatureDesc*> localRootSignatures;
    std::map<std::string, std::string> hitGroupImports;
};

// Walks the ray-generation record, the miss table and the hit-group table of the dispatch. A local root
// signature the builder never saw raises std::out_of_range.
void ProcessDispatchRays(DispatchRaysHandler& handler,
                         const ::serializer::proto::D3D12::ID3D12Device5::CreateStateObject& stateObject,
                         const ::serializer::proto::D3D12::PROTO_D3D12_DISPATCH_RAYS_DESC& desc);

// One table: records of `stride` bytes (the whole size when 0) over `size` bytes, read only where the
// table's data holds them.
void ProcessShaderTable(ShaderTableWalk& walk, uint64_t resource, uint64_t offset, uint64_t size,
                        uint64_t stride);

} // namespace vastel::utilities
