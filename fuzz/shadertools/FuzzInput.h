// What the shader-tools fuzz target does with one input; the tests replay kept inputs through it.
// Containers go to the listing and the reflection, token streams to the disassembler, listings to the scan,
// program databases (first byte 0xFE) to the debug-information reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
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

// Loads every value as its own type, so a sanitizer checks each one (an enumeration's value included).
template <typename... T> void Read(const T&... values)
{
    (
        (void)[](const T& v) {
            // The volatile copy obliges the compiler to perform the load, which would otherwise be
            // dropped as unused and leave a sanitizer nothing to check. The fold runs this once
            // for each argument, in order.
            volatile T copy = v;
            (void)copy;
        }(values),
        ...);
}

// Measuring the length walks the text up to its terminator, so a name that runs out of its buffer
// is noticed. Passing the length to Read keeps the call from being optimized away. A null name is
// accepted.
inline void ReadString(const char* text)
{
    if (text)
        Read(std::strlen(text));
}

// Each type object once: types are shared, so a small container's type tree can be far too large to walk.
inline void WalkType(ID3D12ShaderReflectionType* type, int depth, std::set<ID3D12ShaderReflectionType*>& seen)
{
    // The order of the tests matters. Null is ruled out before the type is used, and depth is
    // tested before the insertion, so a type refused as too deep is not marked as seen and can
    // still be walked along a shorter path. A type whose description fails stays marked and is not
    // asked again.
    D3D12_SHADER_TYPE_DESC desc{};
    if (!type || depth > 40 || !seen.insert(type).second || type->GetDesc(&desc) < 0)
        return;
    Read(desc.Class, desc.Type, desc.Rows, desc.Columns, desc.Elements, desc.Members, desc.Offset);
    ReadString(desc.Name);
    Read(type->GetSubType(), type->GetBaseClass(), type->GetNumInterfaces(), type->GetInterfaceByIndex(0),
         type->IsEqual(type), type->IsOfType(type), type->ImplementsInterface(type));
    // The member count comes from the input, so the walk stops at 64: a type that claims 1000
    // members has the first 64 visited.
    for (UINT m = 0; m < desc.Members && m < 64; ++m)
    {
        const char* name = type->GetMemberTypeName(m);
        ReadString(name);
        // Looked up by name only when there is one; the lookup by index below is made either way.
        if (name)
            Read(type->GetMemberTypeByName(name));
        WalkType(type->GetMemberTypeByIndex(m), depth + 1, seen);
    }
}

// Shared by the input, output and patch-constant signatures, which use the same description.
inline void ReadParameter(const D3D12_SIGNATURE_PARAMETER_DESC& p)
{
    ReadString(p.SemanticName);
    Read(p.SemanticIndex, p.Register, p.SystemValueType, p.ComponentType, p.Mask, p.ReadWriteMask, p.Stream,
         p.MinPrecision);
}

// Used for a binding found by index and again for the one found by its name.
inline void ReadBinding(const D3D12_SHADER_INPUT_BIND_DESC& b)
{
    ReadString(b.Name);
    Read(b.Type, b.BindPoint, b.BindCount, b.uFlags, b.ReturnType, b.Dimension, b.NumSamples, b.Space, b.uID);
}

// Asks the reflection for nearly everything it can answer and loads each result, so a bad pointer
// or value shows up here and not in a later user of the interface.
inline void WalkReflection(const uint8_t* data, size_t size)
{
    ID3D12ShaderReflection* r = nullptr;
    if (vastel::dxbc::CreateShaderReflection({data, size}, &r) < 0 || !r)
        return;
    D3D12_SHADER_DESC desc{};
    // One set serves the whole container, so a type shared by several variables or buffers is
    // walked once.
    std::set<ID3D12ShaderReflectionType*> seen;
    if (r->GetDesc(&desc) >= 0)
    {
        ReadString(desc.Creator);
        Read(desc.Version, desc.Flags, desc.ConstantBuffers, desc.BoundResources, desc.InputParameters,
             desc.OutputParameters, desc.InstructionCount, desc.TempRegisterCount, desc.TempArrayCount,
             desc.DefCount, desc.DclCount, desc.TextureNormalInstructions, desc.TextureLoadInstructions,
             desc.TextureCompInstructions, desc.TextureBiasInstructions, desc.TextureGradientInstructions,
             desc.FloatInstructionCount, desc.IntInstructionCount, desc.UintInstructionCount,
             desc.StaticFlowControlCount, desc.DynamicFlowControlCount, desc.MacroInstructionCount,
             desc.ArrayInstructionCount, desc.CutInstructionCount, desc.EmitInstructionCount,
             desc.GSOutputTopology, desc.GSMaxOutputVertexCount, desc.InputPrimitive,
             desc.PatchConstantParameters, desc.cGSInstanceCount, desc.cControlPoints, desc.HSOutputPrimitive,
             desc.HSPartitioning, desc.TessellatorDomain, desc.cBarrierInstructions,
             desc.cInterlockedInstructions, desc.cTextureStoreInstructions);
        // The bound is inclusive on purpose, to ask for one index past the end: with 2 buffers the
        // indices are 0, 1 and 2. The result is used without a null check, so the reflection must
        // return an object even for the last index, one whose GetDesc fails.
        for (UINT b = 0; b <= desc.ConstantBuffers; ++b)
        {
            ID3D12ShaderReflectionConstantBuffer* cb = r->GetConstantBufferByIndex(b);
            D3D12_SHADER_BUFFER_DESC cbDesc{};
            if (cb->GetDesc(&cbDesc) < 0)
                continue;
            ReadString(cbDesc.Name);
            Read(cbDesc.Type, cbDesc.Variables, cbDesc.Size, cbDesc.uFlags);
            (void)r->GetConstantBufferByName(cbDesc.Name);
            // One past the end again, under the same rule for the variable returned.
            for (UINT v = 0; v <= cbDesc.Variables; ++v)
            {
                D3D12_SHADER_VARIABLE_DESC vDesc{};
                ID3D12ShaderReflectionVariable* var = cb->GetVariableByIndex(v);
                if (var->GetDesc(&vDesc) >= 0)
                {
                    ReadString(vDesc.Name);
                    Read(vDesc.StartOffset, vDesc.Size, vDesc.uFlags, vDesc.StartTexture, vDesc.TextureSize,
                         vDesc.StartSampler, vDesc.SamplerSize, var->GetBuffer(), var->GetInterfaceSlot(0));
                    // Loading the last byte tests the full extent of the default value: for a size
                    // of 16 that is byte 15. A size of 0 is left out because size - 1 would wrap
                    // around to 4294967295.
                    if (vDesc.DefaultValue && vDesc.Size)
                        Read(static_cast<const uint8_t*>(vDesc.DefaultValue)[vDesc.Size - 1]);
                    if (vDesc.Name)
                        Read(cb->GetVariableByName(vDesc.Name), r->GetVariableByName(vDesc.Name));
                }
                // Outside the test above, so GetType is also called on a variable whose
                // description failed. WalkType accepts a null type.
                WalkType(var->GetType(), 0, seen);
            }
        }
        D3D12_SHADER_INPUT_BIND_DESC bind{};
        for (UINT i = 0; i <= desc.BoundResources; ++i)
            if (r->GetResourceBindingDesc(i, &bind) >= 0)
            {
                ReadBinding(bind);
                // The name pointer is passed by value while bind itself is the destination, so the
                // description may be overwritten during the lookup. When two bindings share a
                // name, the one found may differ from the one at index i.
                if (r->GetResourceBindingDescByName(bind.Name, &bind) >= 0)
                    ReadBinding(bind);
            }
        // One description is reused by the three loops. It is read only after a successful call,
        // and each loop again asks for one index past its count.
        D3D12_SIGNATURE_PARAMETER_DESC p{};
        for (UINT i = 0; i <= desc.InputParameters; ++i)
            if (r->GetInputParameterDesc(i, &p) >= 0)
                ReadParameter(p);
        for (UINT i = 0; i <= desc.OutputParameters; ++i)
            if (r->GetOutputParameterDesc(i, &p) >= 0)
                ReadParameter(p);
        for (UINT i = 0; i <= desc.PatchConstantParameters; ++i)
            if (r->GetPatchConstantParameterDesc(i, &p) >= 0)
                ReadParameter(p);
    }
    // These queries do not depend on the shader description and run even when GetDesc failed.
    D3D_FEATURE_LEVEL level{};
    if (r->GetMinFeatureLevel(&level) >= 0)
        Read(level);
    UINT x = 0, y = 0, z = 0;
    // Read takes its arguments by reference and loads them in its body, so x, y and z show what
    // GetThreadGroupSize stored, whatever the order in which the arguments are evaluated.
    Read(r->GetThreadGroupSize(&x, &y, &z), x, y, z);
    Read(r->GetMovInstructionCount(), r->GetMovcInstructionCount(), r->GetConversionInstructionCount(),
         r->GetBitwiseInstructionCount(), r->GetGSInputPrimitive(), r->IsSampleFrequencyShader(),
         r->GetNumInterfaceSlots(), r->GetRequiresFlags());
    // Comes last because the buffers, variables, types and names read above belong to the
    // reflection and are not released separately.
    r->Release();
}

// An std::out_of_range counts as a refusal of a malformed listing. Any other exception leaves the
// function and ends the run.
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

// Must be tested before the modulo that picks the other paths: 254 % 3 is 2, which would send a
// program database to the listing scan.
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
    // The remaining first bytes spread over three paths: 0xFF, for example, gives 255 % 3 = 0, a
    // container.
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 0)
    {
        std::string listing;
        if (vastel::dxbc::Disassemble({data, size}, listing))
            Scan(listing, ShaderType::Pixel);
        // Runs whether or not the disassembly succeeded, since the reflection does its own parsing
        // of the same bytes.
        WalkReflection(data, size);
    }
    else if (mode == 1)
    {
        // Whole tokens only: 10 bytes give 2 tokens and the last 2 bytes are dropped. The copy
        // also provides the alignment that data, now one byte into the input, need not have. An
        // empty vector may have a null data pointer, hence the test before memcpy.
        std::vector<uint32_t> tokens(size / 4);
        if (!tokens.empty())
            std::memcpy(tokens.data(), data, tokens.size() * 4);
        std::string listing;
        vastel::dxbc::DisassembleTokens(tokens, listing);
        Scan(listing, ShaderType::Compute);
    }
    else
    {
        // Built with an explicit length, so zero bytes inside the text are kept and reach the
        // scan. The scan takes the shader type as an argument, so the same text goes through it
        // under two types.
        const std::string text(reinterpret_cast<const char*>(data), size);
        Scan(text, ShaderType::Vertex);
        Scan(text, ShaderType::Pixel);
    }
}

} // namespace shadertools_fuzz
