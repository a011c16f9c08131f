// The native D3D12 types of the argument records, and the driver extension's own types.
#pragma once

#include <cstdint>

#ifndef _WIN32
// The Linux headers need their COM adapter before the D3D12 declarations.
#include <winadapter.h>
#endif
#include <d3d12.h>

// The driver extension's context handle: opaque to the API, a 64-bit value in a capture.
struct ExtensionContext
{
    uint64_t Handle;
};

// The driver extension's graphics pipeline description, in its native member order: the standard
// description first, then the extension's own members.
struct VARK_D3D12_GRAPHICS_PIPELINE_STATE_DESC
{
    const D3D12_GRAPHICS_PIPELINE_STATE_DESC* pD3D12Desc;
    D3D12_INPUT_LAYOUT_DESC InputLayout;
    D3D12_SHADER_BYTECODE VS;
    D3D12_SHADER_BYTECODE PS;
    D3D12_SHADER_BYTECODE DS;
    D3D12_SHADER_BYTECODE HS;
    D3D12_SHADER_BYTECODE GS;
    bool CPS;
    D3D12_SHADER_BYTECODE TS[8];
    UINT NumProceduralTextures;
    DXGI_FORMAT PTVFormats[8];
};
