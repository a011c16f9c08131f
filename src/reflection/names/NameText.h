// The one rule behind every value text: exact name, zero, table walk, hexadecimal; written through a
// bounded appender that cuts a text at its buffer's end instead of overflowing. Beside the name tables, so
// any component that names values formats them the same way.
#pragma once

#include "reflection/names/EnumName.h"

#include <cstdint>
#include <string_view>

namespace Qor::Names
{

// Appends into a caller's buffer of `size` bytes; keeps it NUL-terminated and never writes past it. A
// piece that does not fit is cut at the last byte before the terminator.
class BoundedText
{
public:
    BoundedText(char* buffer, uint64_t size) : m_buffer(buffer), m_size(buffer ? size : 0)
    {
        if (m_size != 0)
            m_buffer[0] = '\0';
    }

    bool Usable() const { return m_size != 0; }
    // Characters of the piece that were written.
    uint64_t Append(std::string_view piece);
    // Restarts at the beginning of the buffer.
    void Clear();
    uint64_t Length() const { return m_length; }

private:
    char* m_buffer;
    uint64_t m_size;
    uint64_t m_length = 0;
};

// The text of v over a flag type's table; returns the characters written, -1 when the buffer holds nothing.
int FormatByTable(const EnumNameTable& table, int32_t value, char* buffer, uint64_t size);

// The exact step and the hexadecimal fallback only: result codes and every type that is not a flag type,
// whose unnamed values are no combination of its names.
int FormatExactOrHex(const EnumNameTable& table, int32_t value, char* buffer, uint64_t size);

// "%x" of the value as an unsigned 32-bit number.
int FormatHex(uint32_t value, char* buffer, uint64_t size);

} // namespace Qor::Names
