// Captured texts for a terminal: the library's one escaping (runtime/util/TextEscape.h), and the same
// escapes applied to a JSON text the JSON library wrote, so both views show a captured text alike.
#pragma once

#include "runtime/util/TextEscape.h"

#include <algorithm>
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
            // Every escaped code point is below 0x10000; the room is for any unsigned, so no text is cut.
            char code[12];
            std::snprintf(code, sizeof(code), "\\u%04x", codePoint);
            out += code;
        }
        else
            out.append(json, at, length == 0 ? 1 : length);
        at += length == 0 ? 1 : length;
    }
    return out;
}

// Whether a JSON text holds a byte that may start what EscapeControlsInJson replaces (DEL, or any byte
// that is not ASCII); most pieces hold none and are written as they are.
inline bool MayNeedJsonEscapes(const std::string& json)
{
    return std::any_of(json.begin(), json.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x7F; });
}

} // namespace inspector
