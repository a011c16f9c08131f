// The listing of a DXBC shader as the D3D compiler writes it: header comments, shader model, declarations,
// code.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "shadercompiler/Dxbc.h"

namespace vastel::dxbc
{

// No listing is longer: a container whose listing would be is refused.
inline constexpr uint64_t kMaxListingBytes = 16'000'000;

// An upper bound of the bytes the buffer definitions take, from the type graph: shared structure types
// expand once per use, which a small container can multiply beyond any listing.
uint64_t BufferDefinitionsBound(const Reflection& reflection);

// The comment block before the code: creator, buffer definitions, bindings, signatures. It stops, false,
// as soon as out passes the listing's limit or a name would take it past.
std::string ListingHeader(const Reflection& reflection);
bool AppendListingHeader(const Reflection& reflection, std::string& out);

// The shader-model line, the declarations and the instructions of a token stream. False (with a reason)
// for a stream that does not decode; out then holds what was decoded before. Out is held to the listing's
// limit while it is written: a text that would pass it is refused and out left empty.
bool DisassembleTokens(std::span<const uint32_t> tokens, std::string& out, std::string* error = nullptr);

// The whole listing of a container: false for a container without a token stream or one that does not decode.
bool Disassemble(std::span<const uint8_t> bytes, std::string& out, std::string* error = nullptr);

} // namespace vastel::dxbc
