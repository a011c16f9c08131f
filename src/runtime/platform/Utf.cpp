// UTF-8 and UTF-16 conversion with the skip and strict rules of the library.
#include "runtime/platform/Utf.h"

#include <cstdint>

namespace Qor::Platform
{
namespace
{

// Takes the code point as valid and checks nothing, so both callers' decoding rules must hold
// before it is called. The first range that fits gives the shortest form: U+20AC is below 0x10000
// and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
    {
        out.push_back(static_cast<char>(cp));
    }
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool IsHigh(char16_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(char16_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

namespace
{

// Walks UTF-16 units as code points under the library's rules; every conversion from UTF-16 goes here.
template <typename Sink> void DecodeUtf16(std::u16string_view text, UtfMode mode, Sink&& sink)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char16_t u = text[i];
        if (IsHigh(u))
        {
            if (i + 1 < text.size() && IsLow(text[i + 1]))
            {
                // Each surrogate carries ten bits of the value above 0x10000. For D83D DE00 that
                // is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                sink(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
                ++i;
                continue;
            }
            if (mode == UtfMode::Strict)
                throw ConversionError("Invalid UTF-16: unpaired high surrogate");
            // Together with the loop's own increment this passes two units: in skip mode D800 0041
            // 0042 yields only U+0042.
            ++i; // the following unit (if any) goes with the unpaired high surrogate
            continue;
        }
        if (IsLow(u))
        {
            if (mode == UtfMode::Strict)
                throw ConversionError("Invalid UTF-16: unpaired low surrogate");
            continue;
        }
        sink(char32_t(u));
    }
}

std::u16string Utf16LeUnits(std::string_view bytes)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        // The low byte comes first whatever the host's byte order, so AC 20 gives 0x20AC. The
        // casts to uint8_t keep bytes from 0x80 up from being sign-extended into the other half.
        const char16_t u =
            static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
        if (u == 0)
            break;
        units.push_back(u);
    }
    return units;
}

} // namespace

std::string Utf16ToUtf8(std::u16string_view text, UtfMode mode)
{
    std::string out;
    out.reserve(text.size());
    DecodeUtf16(text, mode, [&](char32_t cp) { AppendUtf8(out, cp); });
    return out;
}

std::u32string Utf16ToUtf32(std::u16string_view text, UtfMode mode)
{
    std::u32string out;
    out.reserve(text.size());
    DecodeUtf16(text, mode, [&](char32_t cp) { out.push_back(cp); });
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text, UtfMode mode)
{
    std::u16string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n)
    {
        const uint8_t b = p[i];
        char32_t cp = 0;
        size_t len = 0;
        char32_t min = 0;
        if (b < 0x80)
        {
            out.push_back(b);
            ++i;
            continue;
        }
        if ((b & 0xE0) == 0xC0)
            len = 2, cp = b & 0x1F, min = 0x80;
        else if ((b & 0xF0) == 0xE0)
            len = 3, cp = b & 0x0F, min = 0x800;
        else if ((b & 0xF8) == 0xF0)
            len = 4, cp = b & 0x07, min = 0x10000;
        // A length of zero means that the byte cannot lead a sequence (a continuation byte, or F8
        // and above). The bounds test comes before the loop, so no continuation byte is read past
        // the end.
        bool ok = len != 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k)
        {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // The minimum for the length catches overlong forms: C0 80 decodes to 0, below 0x80. ED A0
        // 80 decodes to the surrogate D800 and F4 90 80 80 to 0x110000, and both are refused too.
        ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!ok)
        {
            if (mode == UtfMode::Strict)
                throw ConversionError("Invalid UTF-8 sequence");
            // Only one byte is passed, so the bytes after it are examined afresh. In E2 82 41 the
            // first two are dropped in turn and the 41 is kept as a letter.
            ++i;
            continue;
        }
        if (cp >= 0x10000)
        {
            // The reverse of the pairing in DecodeUtf16: 0x1F600 leaves 0xF600, whose upper bits
            // give D83D and whose lower ten give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
        else
        {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string Utf16LeBytesToUtf8(std::string_view bytes)
{
    // Skip mode is passed explicitly, so damaged captured text loses units here but never raises
    // ConversionError.
    return Utf16ToUtf8(Utf16LeUnits(bytes), UtfMode::Skip);
}

std::u32string Utf16LeBytesToUtf32(std::string_view bytes)
{
    return Utf16ToUtf32(Utf16LeUnits(bytes), UtfMode::Skip);
}

} // namespace Qor::Platform
