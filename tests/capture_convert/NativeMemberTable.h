// The shape of the generated native member tables: what a converted record's member is and where it lies.
#pragma once

#include <cstddef>
#include <cstdint>

namespace convert_test
{

enum class MemberKind
{
    Unsigned,      // an integer, narrowed to the member's size
    Signed,        // likewise
    Float,         // a float
    Bool,          // a BOOL or bool: 1 for true
    Enum,          // a 32-bit value from an enumeration wrapper
    Object,        // an interface pointer looked up by the captured id (none is live)
    Output,        // an object output slot: a null pointer when its field is present
    Guid,          // a GUID
    Handle,        // a descriptor handle or GPU address: the captured offset while nothing is live
    Struct,        // a structure held by value
    StructPointer, // a structure in its own block, null when its field is absent
    Scalars,       // a fixed array of scalars from a repeated field, the surplus dropped
};

struct NativeStructure;

struct NativeMember
{
    const char* name;
    const char* field; // the message field of the member
    std::size_t offset;
    std::size_t size;
    MemberKind kind;
    const NativeStructure* type; // of Struct and StructPointer
    int count;                   // elements of Scalars
    // A union member is live for these selector values, or (default) for a value no other member takes.
    const int32_t* live;
    std::size_t live_count;
    bool live_by_default;
};

struct NativeStructure
{
    const char* name;
    const NativeMember* members;
    std::size_t member_count;
    const char* selector; // the field choosing the union member, null without a union
};

} // namespace convert_test
