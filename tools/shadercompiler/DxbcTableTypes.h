// Row types of the generated opcode and operand-type tables.
#pragma once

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

} // namespace vastel::dxbc
