// Mip-chain lengths and clamped shifts shared by the usage and contents reports.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

namespace vastel::mipchain
{

// Levels of a full chain down to 1x1: 1 + the highest set bit of the larger side; 0 when both are 0.
inline uint32_t FullChain(uint64_t width, uint64_t height)
{
    return static_cast<uint32_t>(std::bit_width(std::max(width, height)));
}

// The resource's mip levels, or the full chain when they are 0; at least 1.
inline uint32_t LevelsOrChain(uint32_t levels, uint64_t width, uint64_t height)
{
    return levels ? levels : std::max<uint32_t>(1, FullChain(width, height));
}

// value >> shift, 0 once the shift passes every bit (a plain shift that far is undefined).
inline uint64_t ShiftDown(uint64_t value, uint64_t shift)
{
    return shift >= 64 ? 0 : value >> shift;
}

// What is left of `total` from `first` on; 1 when nothing is left.
inline uint64_t RemainingOrOne(uint64_t total, uint64_t first)
{
    return total > first ? total - first : 1;
}

} // namespace vastel::mipchain
