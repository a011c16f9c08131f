// The listing of a DXBC shader as the D3D compiler writes it: header comments, shader model, declarations,
// code.
#pragma once

#include <span>
#include <string>

#include "shadercompiler/Dxbc.h"

namespace vastel::dxbc
{

// The comment block before the code: creator, buffer definitions, bindings, signatures.
std::string ListingHeader(const Reflection& reflection);
void AppendListingHeader(const Reflection& reflection, std::string& out);

// The shader-model line, the declarations and the instructions of a token stream. False (with a reason)
// for a stream that does not decode; out then holds what was decoded before.
bool DisassembleTokens(std::span<const uint32_t> tokens, std::string& out, std::string* error = nullptr);

// The whole listing of a container: false for a container without a token stream or one that does not decode.
bool Disassemble(std::span<const uint8_t> bytes, std::string& out, std::string* error = nullptr);

} // namespace vastel::dxbc
