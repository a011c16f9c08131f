// The shader container (DXBC layout, which DXIL bytecode shares): its parts, every extent checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vastel::shadertools
{

struct DxbcPart
{
    uint32_t code = 0; // four characters as a little-endian 32-bit value
    std::span<const uint8_t> data;
};

// A container whose header, part table and part extents lie inside the given bytes.
struct DxbcContainer
{
    std::span<const uint8_t> bytes; // the container's own extent (its recorded size)
    std::vector<DxbcPart> parts;

    const DxbcPart* Find(uint32_t code) const;
    // Parses without copying; false (with a reason) for anything that does not fit the bytes.
    static bool Parse(std::span<const uint8_t> bytes, DxbcContainer& out, std::string* error = nullptr);
};

} // namespace vastel::shadertools
