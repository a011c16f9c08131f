// The register descriptions of a shader or library function, read from its reflection.
#pragma once

#include <vector>

#include "shadertools/ComTypes.h"
#include "vastel/D3DShader.h"

namespace vastel
{

// Appends the shader's bound resources, then the registers of its signatures that its stage binds
// (vertex inputs, pixel-shader targets and depth outputs).
void AddReflectedRegisters(std::vector<ShaderRegisterDescription>& registers, ShaderType type,
                           ID3D12ShaderReflection* reflection);
// Appends the function's bound resources.
void AddReflectedFunctionRegisters(std::vector<ShaderRegisterDescription>& registers,
                                   ID3D12FunctionReflection* reflection);

} // namespace vastel
