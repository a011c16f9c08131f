// Row types of the generated tables: opcodes, operand types, features and resource binding types.
#pragma once

#include <cstdint>

namespace vastel::dxbc
{

// How an instruction's immediate values are printed.
enum class NumberKind
{
    None,
    Float,
    Int,
    Uint,
    Bits,
    Untyped,
    Double,
};

enum class OpcodeKind
{
    Instruction,
    Declaration,
    Phase,
};

struct OpcodeInfo
{
    const char* name;
    NumberKind numbers;
    OpcodeKind kind;
};

struct OperandInfo
{
    const char* prefix;
    bool alone;           // the prefix is the whole name (no register number)
    const char* prefix51; // the resource prefix from shader model 5.1 on, empty when unchanged
};

// One meaning of a bit of the features part, for the shader models firstMajor to lastMajor: the
// D3D_SHADER_REQUIRES_ flag reflection reports and the text of the listing's note (null: not listed).
struct FeatureInfo
{
    uint32_t bit;
    uint32_t firstMajor, lastMajor;
    uint64_t requiresFlag;
    const char* note;
};

// How the listing's bindings table shows a resource binding type. A null format or dimension is read from
// the binding (its return type and components, its view dimension and samples).
struct BindTypeInfo
{
    const char* name;
    const char* format;
    const char* dimension;
    const char* registerLetter;
    const char* idPrefix; // of the shader model 5.1 identifier
};

} // namespace vastel::dxbc
