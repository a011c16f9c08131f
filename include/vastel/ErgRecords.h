// The records the four erg queries append to; their layouts are part of the host contract.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vastel/D3DResource.h"
#include "vastel/D3DShader.h"
#include "vastel/DataView.h"

namespace vastel
{

// Results of GetGeometryAtErg.
enum ErgGeometryResult : int
{
    kErgGeometryOk = 0,
    kErgGeometryDynamic = 1,         // an index or vertex buffer's contents change during the frame
    kErgGeometryNoIndexResource = 2, // the index buffer's resource is not in the object map
};

// Results of GetShadersAtErg and GetShaderSummariesAtErg: whatever the result, the records appended before a
// failure stay.
enum ErgShadersResult : int
{
    kErgShadersOk = 0,
    kErgShadersOutOfMemory = 1, // memory ran out, a shader's listing not made among others: ask again later
    kErgShadersFailed = 2,      // no erg of this library, or its objects could not be read (logged)
};

// ErgTexture::viewKind: which member of its view is filled.
enum ErgViewKind : uint32_t
{
    kErgViewNone = 0,           // no view: all zero
    kErgViewShaderResource = 1, // srv
    kErgViewUnorderedAccess = 2 // uav: the view, or a layout made up for a resource used without one
};

// ErgTexture::usage: how the erg uses the resource, as bits.
enum ErgUsage : uint32_t
{
    kErgUsageRead = 1,
    kErgUsageWritten = 2,
    kErgUsageIndirect = 4, // read as indirect arguments
};

struct ErgTexture
{
    std::shared_ptr<D3DResource> resource; // empty when not found
    union
    {
        D3D12_SHADER_RESOURCE_VIEW_DESC srv;  // kErgViewShaderResource
        D3D12_UNORDERED_ACCESS_VIEW_DESC uav; // kErgViewUnorderedAccess
        uint8_t bytes[40] = {};               // kErgViewNone: all zero
    } view;
    uint32_t viewKind = kErgViewNone; // ErgViewKind
    uint32_t resourceKind = 0; // 1 committed, 2 placed, 3 reserved; 0 swap chain, missing or root parameter
    uint32_t usage = 0;        // ErgUsage bits
    uint32_t padding = 0;
};
static_assert(sizeof(ErgTexture) == 72 && offsetof(ErgTexture, viewKind) == 56);

struct ErgShader
{
    uint64_t ergIndex = 0;
    uint64_t callIndex = 0;
    uint32_t type = 0;
    uint32_t language = 0;
    std::vector<Shader::SourceFile> code;
};
static_assert(sizeof(ErgShader) == 48);

// A shader as GetShadersAtErg answers it, without its code (GetShaderSummariesAtErg): whether it has a
// listing and what it is, without copying or making the listing.
struct ErgShaderSummary
{
    uint64_t ergIndex = 0;
    uint64_t callIndex = 0;
    uint32_t type = 0;
    uint32_t language = 0;     // the key GetShadersAtErg answers the code under
    uint64_t shaderId = 0;     // the shader's Id()
    uint32_t fileCount = 0;    // files under that key
    uint32_t holdsListing = 0; // 1 when one of them holds text beyond terminating zeros
};
static_assert(sizeof(ErgShaderSummary) == 40);

struct ErgVertexBuffer
{
    uint64_t resourceId = 0;
    Qor::ByteView data;
    uint32_t stride = 0;
    uint32_t padding = 0;
};
static_assert(sizeof(ErgVertexBuffer) == 48);

struct ErgGeometry
{
    std::vector<ErgVertexBuffer> vertexBuffers;
    uint64_t indexBufferId = 0;
    Qor::ByteView indexData;
    uint32_t indexFormat = 0;
    uint32_t padding0 = 0;
    uint32_t topology = 0;
    uint32_t padding1 = 0;
    // The bound pipeline state's: it and its elements live as long as the frame file, while the views
    // above keep their bytes.
    const D3D12_INPUT_LAYOUT_DESC* inputLayout = nullptr;
};
static_assert(sizeof(ErgGeometry) == 88 && offsetof(ErgGeometry, topology) == 72);

struct ErgConstantBuffer
{
    std::shared_ptr<D3DResource> resource; // empty when not found and for root constants
    uint64_t size = 0;
    uint64_t offset = 0;
};
static_assert(sizeof(ErgConstantBuffer) == 32);

} // namespace vastel
