// Reads the compiler's header output (/Fh): the listing in its leading comment block and the bytecode array;
// or bytecode alone (a header of hexadecimal bytes, or a .dxbc file), whose listing is the compiler's text
// beside it (same name, .txt); or the compiler's object file (.o) with its listing beside it (.asm).
#pragma once

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace shadertools_test
{

struct CompilerHeader
{
    std::string listing;
    std::vector<uint8_t> bytecode;
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<uint8_t> HexBytes(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (size_t at = text.find("0x"); at != std::string::npos && at + 4 <= text.size();
         at = text.find("0x", at + 4))
        bytes.push_back(uint8_t(std::stoul(text.substr(at + 2, 2), nullptr, 16)));
    return bytes;
}

inline CompilerHeader ReadCompilerHeader(const std::string& path)
{
    CompilerHeader h;
    const std::string text = ReadText(path);
    for (const auto& [bytecode, listing] : {std::pair{".dxbc", ".txt"}, std::pair{".o", ".asm"}})
        if (path.ends_with(bytecode))
        {
            h.bytecode.assign(text.begin(), text.end());
            h.listing = ReadText(path.substr(0, path.size() - std::strlen(bytecode)) + listing);
            return h;
        }
    const size_t begin = text.find("#if 0\n");
    if (begin == std::string::npos)
    {
        const size_t open = text.find('{');
        const size_t close = text.find('}', open);
        if (open == std::string::npos || close == std::string::npos || !path.ends_with(".h"))
            return h;
        h.listing = ReadText(path.substr(0, path.size() - 2) + ".txt");
        h.bytecode = HexBytes(text.substr(open, close - open));
        return h;
    }
    const size_t end = text.find("#endif", begin);
    if (end == std::string::npos)
        return h;
    h.listing = text.substr(begin + 6, end - begin - 6);
    const size_t open = text.find('{', end);
    const size_t close = text.find('}', open);
    if (open == std::string::npos || close == std::string::npos)
        return h;
    unsigned value = 0;
    bool inNumber = false;
    for (size_t i = open + 1; i < close; ++i)
    {
        const char c = text[i];
        if (c >= '0' && c <= '9')
        {
            value = value * 10 + unsigned(c - '0');
            inNumber = true;
        }
        else if (inNumber)
        {
            h.bytecode.push_back(uint8_t(value));
            value = 0;
            inNumber = false;
        }
    }
    if (inNumber)
        h.bytecode.push_back(uint8_t(value));
    return h;
}

// The lines of a text exactly as written, for a comparison that names the first line that differs.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace shadertools_test
