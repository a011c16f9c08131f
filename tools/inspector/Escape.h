// Captured texts for a terminal: control bytes and backslashes escaped as in JSON, so no captured string
// moves the cursor or clears the screen.
#pragma once

#include <cstdio>
#include <string>

namespace inspector
{

inline std::string Escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\')
            out += "\\\\";
        else if (byte == '\n')
            out += "\\n";
        else if (byte == '\t')
            out += "\\t";
        else if (byte == '\r')
            out += "\\r";
        else if (byte < 0x20 || byte == 0x7F)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
            out += escaped;
        }
        else
            out += c;
    }
    return out;
}

} // namespace inspector
