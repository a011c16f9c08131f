// Captured texts for a terminal: the library's one escaping (runtime/util/TextEscape.h), and the same
// escapes applied to a JSON text the JSON library wrote, so both views show a captured text alike.
#pragma once

#include "runtime/util/TextEscape.h"

#include <cstdio>
#include <string>

namespace inspector
{

// Control characters and backslashes escaped as in JSON, bytes that are not UTF-8 as \xNN, so no captured
// string moves the cursor, clears the screen or turns the line around.
inline std::string Escape(const std::string& text)
{
    return Qor::EscapeText(text);
}

// A JSON text as the library writes it, with what it leaves raw escaped as the text view escapes it: DEL,
// the C1 controls (CSI among them), the bidirectional marks and the line separators. In its output those
// occur only inside strings (everything else is ASCII punctuation, digits and names), so each is replaced
// where it stands.
inline std::string EscapeControlsInJson(const std::string& json)
{
    std::string out;
    out.reserve(json.size());
    for (size_t at = 0; at < json.size();)
    {
        const auto byte = static_cast<unsigned char>(json[at]);
        unsigned codePoint = byte;
        const size_t length = byte < 0x80 ? 1 : Qor::Utf8SequenceAt(json, at, codePoint);
        if (length > 0 && codePoint >= 0x20 && Qor::IsEscapedCodePoint(codePoint))
        {
            char code[8];
            std::snprintf(code, sizeof(code), "\\u%04x", codePoint);
            out += code;
        }
        else
            out.append(json, at, length == 0 ? 1 : length);
        at += length == 0 ? 1 : length;
    }
    return out;
}

// Whether a JSON text holds a byte that may start what EscapeControlsInJson replaces (DEL, or the lead
// byte of U+0080 to U+009F, U+061C or U+2028 to U+2069); most pieces hold none and are written as they are.
inline bool MayNeedJsonEscapes(const std::string& json)
{
    return json.find_first_of("\x7F\xC2\xD8\xE2") != std::string::npos;
}

} // namespace inspector
