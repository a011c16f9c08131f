// Block type of "R1_UNORM": blocks of one byte covering 8 texels of a row.
#pragma once

#include "pixels/bc/BlockCompressedFormat.h"

namespace Qor
{

// Texel t of the byte is bit t, least significant first.
struct r1_uint_pixels : BlockGeometry<8, 1, 1>
{
    using Decoded = uint8_t;
    static void Decode(Decoded& decoded, const uint8_t* bytes) { decoded = bytes[0]; }
    static void Texel(const Decoded& decoded, unsigned t, double* values)
    {
        values[kChannelRed] = ((decoded >> t) & 1) ? 1.0 : 0.0;
    }
    static constexpr uint64_t kChannels[kChannelCount] = {1};
    static constexpr uint64_t kFloatChannelMask = 0;
    static constexpr double kMinValues[kChannelCount] = {};
    static constexpr double kMaxValues[kChannelCount] = {0, 1.0};
    static constexpr uint8_t kFillBlock[1] = {0xAA};
};

} // namespace Qor
