// ID3D12ShaderReflection over a DXBC container's reflection parts.
#pragma once

#ifndef _WIN32
#include <winadapter.h>
#endif
#include <d3d12shader.h>

#include <span>

namespace vastel::dxbc
{

// A new reflection object (one reference) over a copy of the container, or a failing HRESULT.
HRESULT CreateShaderReflection(std::span<const uint8_t> bytes, ID3D12ShaderReflection** out);

} // namespace vastel::dxbc
