// Captured texts for a terminal: control characters and backslashes escaped as in JSON, bytes that are not
// UTF-8 as \xNN, so no captured string moves the cursor or clears the screen.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

namespace inspector
{

// The length of the well-formed UTF-8 sequence of two or more bytes at text[at] (its code point in
// codePoint), or 0 when the bytes there are none (a stray, overlong, surrogate or cut sequence, or one
// above U+10FFFF).
inline size_t Utf8SequenceAt(const std::string& text, size_t at, unsigned& codePoint)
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

inline std::string Escape(const std::string& text)
{
    // Most captured texts are printable ASCII, which stays as it is.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; }))
        return text;
    std::string out;
    out.reserve(text.size());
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
            else if (byte < 0x20 || byte == 0x7F)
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
        else if (codePoint <= 0x9F)
            escaped("\\u%04x", codePoint); // the C1 controls, CSI among them
        else
            out.append(text, at, length);
        at += length == 0 ? 1 : length;
    }
    return out;
}

// A JSON text as the library writes it, with the C1 controls (U+0080 to U+009F, CSI among them) escaped as
// \u0080 to \u009f, as the text view escapes them. The writer leaves them raw; in its output their two-byte
// sequences occur only inside strings, so each is replaced where it stands.
inline std::string EscapeC1InJson(const std::string& json)
{
    std::string out;
    out.reserve(json.size());
    for (size_t at = 0; at < json.size(); ++at)
    {
        const auto next = at + 1 < json.size() ? static_cast<unsigned char>(json[at + 1]) : 0u;
        if (static_cast<unsigned char>(json[at]) == 0xC2 && next >= 0x80 && next <= 0x9F)
        {
            char code[8];
            std::snprintf(code, sizeof(code), "\\u%04x", next);
            out += code;
            ++at;
        }
        else
            out += json[at];
    }
    return out;
}

} // namespace inspector
