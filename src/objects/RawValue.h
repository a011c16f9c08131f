// Reads a captured enumeration member as its 32-bit value: captures may hold values the enumeration
// does not name, and loading those through the enumeration type is undefined.
#pragma once

#include <cstdint>
#include <cstring>

namespace vastel
{

template <typename E> uint32_t RawValue(const E& value)
{
    static_assert(sizeof(E) == sizeof(uint32_t), "32-bit enumerations only");
    uint32_t raw;
    std::memcpy(&raw, &value, sizeof(raw));
    return raw;
}

} // namespace vastel
