// Any bytes as a quoted protobuf text-format string, every byte an octal escape, for frame descriptions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport
{

inline std::string Quoted(std::string_view bytes)
{
    std::string text = "\"";
    for (const unsigned char c : bytes)
    {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\%03o", c);
        text += escaped;
    }
    return text + "\"";
}

inline std::string Quoted(const std::vector<uint8_t>& bytes)
{
    return Quoted(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace testsupport
