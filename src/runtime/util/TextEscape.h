// Untrusted text made safe for one line of a terminal or a log file: control characters, DEL, the C1
// controls, the bidirectional and line-separator marks and backslashes escaped as in JSON, bytes that are
// not UTF-8 as \xNN. Header only: the library's log lines and the inspector's views share it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace Qor
{

// The length of the well-formed UTF-8 sequence of two or more bytes at text[at] (its code point in
// codePoint), or 0 when the bytes there are none (a stray, overlong, surrogate or cut sequence, or one
// above U+10FFFF).
inline size_t Utf8SequenceAt(std::string_view text, size_t at, unsigned& codePoint)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned lead = byte(0);
    size_t length = 0;
    unsigned low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    if (length == 0 || at + length > text.size() || byte(1) < low || byte(1) > high)
        return 0;
    codePoint = lead & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i)
    {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    return length;
}

// Code points that act on the terminal or on how a line reads rather than showing as themselves: the C0
// and C1 controls and DEL, the marks that reorder the text around them (a name could show reversed) and
// the line and paragraph separators (which some viewers break lines at).
inline bool IsEscapedCodePoint(unsigned codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || codePoint == 0x061C ||
           codePoint == 0x200E || codePoint == 0x200F || (codePoint >= 0x2028 && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

// Appends text to out with every such code point as \uXXXX (\n, \t, \r by their letters), a backslash
// doubled and each byte that is not UTF-8 as \xNN, so that the result is one line of visible characters.
inline void AppendEscaped(std::string& out, std::string_view text)
{
    const auto escaped = [&out](const char* format, unsigned value)
    {
        char code[8];
        std::snprintf(code, sizeof(code), format, value);
        out += code;
    };
    for (size_t at = 0; at < text.size();)
    {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80)
        {
            if (byte == '\\')
                out += "\\\\";
            else if (byte == '\n')
                out += "\\n";
            else if (byte == '\t')
                out += "\\t";
            else if (byte == '\r')
                out += "\\r";
            else if (IsEscapedCodePoint(byte))
                escaped("\\u%04x", byte);
            else
                out += text[at];
            ++at;
            continue;
        }
        unsigned codePoint = 0;
        const size_t length = Utf8SequenceAt(text, at, codePoint);
        if (length == 0)
            escaped("\\x%02x", byte); // not UTF-8: the byte alone, and the next one is read afresh
        else if (IsEscapedCodePoint(codePoint))
            escaped("\\u%04x", codePoint); // CSI among them
        else
            out.append(text, at, length);
        at += length == 0 ? 1 : length;
    }
}

// Whether text is printable ASCII without a backslash, which AppendEscaped leaves as it is (most texts are).
inline bool NeedsNoEscape(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; });
}

inline std::string EscapeText(std::string_view text)
{
    if (NeedsNoEscape(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    AppendEscaped(out, text);
    return out;
}

} // namespace Qor
