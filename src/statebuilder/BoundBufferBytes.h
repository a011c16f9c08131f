// The bytes of a bound buffer from an offset on, as the usage records report them.
#pragma once

#include <cstdint>
#include <limits>

#include "vastel/D3DResource.h"

namespace vastel
{

// Width x height x depth of the description less the offset; 0 past the end. Captured sizes saturate
// rather than wrap.
inline uint64_t BytesAfter(const D3DResourceDesc& desc, uint64_t offset)
{
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    const auto product = [](uint64_t a, uint64_t b) { return b != 0 && a > kMax / b ? kMax : a * b; };
    const uint64_t bytes = product(product(desc.Width, desc.Height), desc.DepthOrArraySize);
    return offset > bytes ? 0 : bytes - offset;
}

} // namespace vastel
