// The value-text rule over a name table, and the bounded appender it writes through.
#include "reflection/names/NameText.h"

#include <algorithm>
#include <cstring>

namespace Qor::Names
{

uint64_t BoundedText::Append(std::string_view piece)
{
    if (m_size == 0 || m_length + 1 >= m_size)
        return 0;
    const uint64_t room = m_size - 1 - m_length;
    const uint64_t take = std::min<uint64_t>(room, piece.size());
    std::memcpy(m_buffer + m_length, piece.data(), take);
    m_length += take;
    m_buffer[m_length] = '\0';
    return take;
}

void BoundedText::Clear()
{
    m_length = 0;
    if (m_size != 0)
        m_buffer[0] = '\0';
}

int FormatHex(uint32_t value, char* buffer, uint64_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    char digits[8];
    int n = 0;
    do
    {
        digits[7 - n] = kDigits[value & 0xF];
        value >>= 4;
        ++n;
    } while (value != 0);
    BoundedText out(buffer, size);
    if (!out.Usable())
        return -1;
    return static_cast<int>(out.Append(std::string_view(digits + 8 - n, static_cast<size_t>(n))));
}

namespace
{

const EnumName* Exact(const EnumNameTable& table, int32_t value)
{
    for (const auto& e : table)
        if (e.value == value)
            return &e;
    return nullptr;
}

} // namespace

int FormatExactOrHex(const EnumNameTable& table, int32_t value, char* buffer, uint64_t size)
{
    BoundedText out(buffer, size);
    if (!out.Usable())
        return -1;
    if (const auto* e = Exact(table, value))
        return static_cast<int>(out.Append(e->name));
    return FormatHex(static_cast<uint32_t>(value), buffer, size);
}

int FormatByTable(const EnumNameTable& table, int32_t value, char* buffer, uint64_t size)
{
    BoundedText out(buffer, size);
    if (!out.Usable())
        return -1;
    if (const auto* e = Exact(table, value))
        return static_cast<int>(out.Append(e->name));
    const uint32_t v = static_cast<uint32_t>(value);
    if (v == 0)
        return FormatHex(v, buffer, size);
    // The walk claims, in table order, every entry sharing a bit with what is left, and toggles its bits.
    // It goes on past a full buffer, since only a remainder of zero keeps the names.
    uint32_t rest = v;
    bool named = false;
    for (const auto& e : table)
    {
        if (rest == 0)
            break;
        const uint32_t bits = static_cast<uint32_t>(e.value);
        if ((rest & bits) == 0)
            continue;
        if (named)
            out.Append(" | ");
        out.Append(e.name);
        named = true;
        rest ^= bits;
    }
    if (rest != 0 || !named)
        return FormatHex(v, buffer, size);
    return static_cast<int>(out.Length());
}

} // namespace Qor::Names
