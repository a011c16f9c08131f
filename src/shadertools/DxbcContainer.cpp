// Shader container parsing: header, part table and part extents against the bytes given.
#include "shadertools/DxbcContainer.h"

#include <cstring>

namespace vastel::shadertools
{
namespace
{

// Checks a shader container from the outside in: the header, then the recorded size, the offset
// table, and each part's own header and extent. Parts are views into the caller's bytes, which
// must outlive the container. A failed Parse leaves the output empty, and Find returns the first
// part with a given code or null.
constexpr uint32_t kMagic = 0x43425844; // "DXBC"
constexpr size_t kHeaderSize = 32;

uint32_t U32(std::span<const uint8_t> b, size_t at)
{
    // Copied because part offsets need not be aligned for a 32-bit read.
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

bool Fail(std::string* error, const char* reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

const DxbcPart* DxbcContainer::Find(uint32_t code) const
{
    for (const DxbcPart& p : parts)
        if (p.code == code)
            return &p;
    return nullptr;
}

bool DxbcContainer::Parse(std::span<const uint8_t> bytes, DxbcContainer& out, std::string* error)
{
    out = {};
    if (bytes.size() < kHeaderSize)
        return Fail(error, "shorter than a container header");
    if (U32(bytes, 0) != kMagic)
        return Fail(error, "not a DXBC container");
    const uint32_t total = U32(bytes, 24);
    const uint32_t count = U32(bytes, 28);
    if (total < kHeaderSize || total > bytes.size())
        return Fail(error, "container size outside the bytes given");
    const auto own = bytes.first(total);
    // Dividing the space left avoids an overflow that multiplying the count could cause, and
    // bounds the reserve below.
    if (count > (own.size() - kHeaderSize) / 4)
        return Fail(error, "part table outside the container");
    out.bytes = own;
    out.parts.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const size_t offset = U32(own, kHeaderSize + size_t(i) * 4);
        // Eight bytes hold the part's code and size; in a 100-byte container, offset 92 fits only
        // an empty part.
        if (offset > own.size() || own.size() - offset < 8)
            return out = {}, Fail(error, "part outside the container");
        const uint32_t code = U32(own, offset);
        const size_t size = U32(own, offset + 4);
        if (size > own.size() - offset - 8)
            return out = {}, Fail(error, "part outside the container");
        out.parts.push_back({code, own.subspan(offset + 8, size)});
    }
    return true;
}

} // namespace vastel::shadertools
