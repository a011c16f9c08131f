// What the shader-tools fuzz target does with one input; the tests replay kept inputs through it.
// Containers go to the listing and the reflection, token streams to the disassembler, listings to the scan,
// program databases (first byte 0xFE) to the debug-information reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "shadercompiler/Disassembler.h"
#include "shadercompiler/ShaderReflection.h"
#include "shadertools/MsfFile.h"
#include "shadertools/ShaderTools.h"

namespace shadertools_fuzz
{

using namespace vastel::shadertools;

inline void WalkType(ID3D12ShaderReflectionType* type, int depth)
{
    D3D12_SHADER_TYPE_DESC desc{};
    if (!type || depth > 40 || type->GetDesc(&desc) < 0)
        return;
    for (UINT m = 0; m < desc.Members && m < 64; ++m)
    {
        (void)type->GetMemberTypeName(m);
        WalkType(type->GetMemberTypeByIndex(m), depth + 1);
    }
}

inline void WalkReflection(const uint8_t* data, size_t size)
{
    ID3D12ShaderReflection* r = nullptr;
    if (vastel::dxbc::CreateShaderReflection({data, size}, &r) < 0 || !r)
        return;
    D3D12_SHADER_DESC desc{};
    if (r->GetDesc(&desc) >= 0)
    {
        for (UINT b = 0; b <= desc.ConstantBuffers; ++b)
        {
            ID3D12ShaderReflectionConstantBuffer* cb = r->GetConstantBufferByIndex(b);
            D3D12_SHADER_BUFFER_DESC cbDesc{};
            if (cb->GetDesc(&cbDesc) < 0)
                continue;
            (void)r->GetConstantBufferByName(cbDesc.Name);
            for (UINT v = 0; v <= cbDesc.Variables; ++v)
            {
                D3D12_SHADER_VARIABLE_DESC vDesc{};
                ID3D12ShaderReflectionVariable* var = cb->GetVariableByIndex(v);
                if (var->GetDesc(&vDesc) >= 0 && vDesc.DefaultValue && vDesc.Size)
                {
                    volatile uint8_t sink = static_cast<const uint8_t*>(vDesc.DefaultValue)[vDesc.Size - 1];
                    (void)sink;
                }
                WalkType(var->GetType(), 0);
            }
        }
        D3D12_SHADER_INPUT_BIND_DESC bind{};
        for (UINT i = 0; i <= desc.BoundResources; ++i)
            if (r->GetResourceBindingDesc(i, &bind) >= 0)
                (void)r->GetResourceBindingDescByName(bind.Name, &bind);
        D3D12_SIGNATURE_PARAMETER_DESC p{};
        for (UINT i = 0; i <= desc.InputParameters; ++i)
            (void)r->GetInputParameterDesc(i, &p);
        for (UINT i = 0; i <= desc.OutputParameters; ++i)
            (void)r->GetOutputParameterDesc(i, &p);
        for (UINT i = 0; i <= desc.PatchConstantParameters; ++i)
            (void)r->GetPatchConstantParameterDesc(i, &p);
    }
    r->Release();
}

inline void Scan(const std::string& listing, ShaderType type)
{
    std::vector<ShaderRegisterDescription> records;
    try
    {
        ScanDisassemblyBindings(records, listing, type);
    }
    catch (const std::out_of_range&)
    {
    }
}

inline constexpr uint8_t kProgramDatabaseMode = 0xFE;

// One input: the first byte picks the path, the rest is its bytes.
inline void RunShaderToolsInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    if (data[0] == kProgramDatabaseMode)
    {
        (void)ReadProgramDatabase({data + 1, size - 1});
        return;
    }
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 0)
    {
        std::string listing;
        if (vastel::dxbc::Disassemble({data, size}, listing))
            Scan(listing, ShaderType::Pixel);
        WalkReflection(data, size);
    }
    else if (mode == 1)
    {
        std::vector<uint32_t> tokens(size / 4);
        if (!tokens.empty())
            std::memcpy(tokens.data(), data, tokens.size() * 4);
        std::string listing;
        vastel::dxbc::DisassembleTokens(tokens, listing);
        Scan(listing, ShaderType::Compute);
    }
    else
    {
        const std::string text(reinterpret_cast<const char*>(data), size);
        Scan(text, ShaderType::Vertex);
        Scan(text, ShaderType::Pixel);
    }
}

} // namespace shadertools_fuzz
