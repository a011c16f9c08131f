// One enumerator-name table: {value, name} entries in constant data, walked in order by the formatters.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Qor::Names
{

struct EnumName
{
    int32_t value; // values from 0x80000000 up are held negative
    const char* name;
};

// A fixed table over constant entries: built by the compiler, so nothing runs at load or unload.
struct EnumNameTable
{
    const EnumName* entries = nullptr;
    size_t count = 0;

    template <size_t N>
    constexpr explicit EnumNameTable(const EnumName (&array)[N]) : entries(array), count(N)
    {
    }

    constexpr const EnumName* begin() const { return entries; }
    constexpr const EnumName* end() const { return entries + count; }
    constexpr size_t size() const { return count; }
};

} // namespace Qor::Names
