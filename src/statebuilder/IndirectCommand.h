// The first command of an indirect argument buffer, decoded through a command signature's description.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "vastel/D3D12CommandList.h"

namespace vastel
{

struct IndirectCommand
{
    // Kind 0 with zero values when the signature holds no draw or dispatch.
    IndirectArgument argument;
    // Root arguments the command sets, by root-parameter index: constants, or a view's resource.
    D3D12GraphicsCommandList::D3D12RootSignatureBindings overrides;
    bool compute = false;
    // Vertex-buffer slots (below the API's slot count) and the index buffer that the command sets.
    std::vector<uint32_t> vertexBufferSlots;
    bool setsIndexBuffer = false;
    // Whether the command reads past the end of the captured bytes (those reads give zeros).
    bool cut = false;
};

// Reads the command that starts `offset` bytes into `data`; every read stays inside the `size` bytes.
// A GPU address becomes the resource whose start is the greatest one of `byAddress` not above it.
IndirectCommand DecodeIndirectCommand(const D3D12_COMMAND_SIGNATURE_DESC& desc, const uint8_t* data,
                                      uint64_t size, uint64_t offset,
                                      const std::map<uint64_t, uint64_t>& byAddress);

} // namespace vastel
