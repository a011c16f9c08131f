// Row types of the generated D3D12 registrations: one row per enumerator and per field, built by
// D3D12TypeTable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reflection/Reflection.h"

namespace Qor::Reflection
{

struct EnumeratorRow
{
    const char* name;
    uint64_t value;
};

struct EnumerationRow
{
    const char* name;
    const EnumeratorRow* enumerators;
    size_t count;
};

enum class FieldKind : uint8_t
{
    Scalar,
    Enum,
    Nested,
};

struct FieldRow
{
    const char* name;
    uint64_t offset;
    FieldKind kind;
    Type type;
    // Entry of the type table that an enumeration or nested field refers to.
    uint16_t ref;
    const char* typeName;
    FieldHint hint;
    uint64_t arrayCount;
    bool list;
    // Index of the count field and of the selector field in this structure, -1 for none.
    int16_t countField;
    int16_t selectorField;
    uint64_t selectorValue;
};

struct StructureRow
{
    const char* name;
    uint64_t size;
    const FieldRow* fields;
    size_t count;
};

extern const EnumerationRow kD3D12Enumerations[];
extern const StructureRow kD3D12Structures[];

} // namespace Qor::Reflection
