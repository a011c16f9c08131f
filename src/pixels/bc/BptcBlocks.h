// Block types of the BPTC formats: BC6H unsigned and signed, BC7.
#pragma once

#include "pixels/bc/BlockCompressedFormat.h"
#include "pixels/bc/BlockDecoders.h"

namespace Qor
{

// Turns one 16-byte BPTC block into channel values in two steps: Decode expands the whole block
// into a Decoded structure, then Texel copies one of its sixteen texels into an array indexed by
// channel. Decode must have filled the structure before Texel reads it. The BC6H template picks
// the signed or unsigned decoder by its flag, and two derived types add their fill blocks; BC7 has
// a type of its own that also writes alpha.
template <bool Signed> struct Block_bc6x4x4_uint_pixels : BlockGeometry<4, 4, 16>
{
    using Decoded = Bc6hPixelBlock;
    static void Decode(Decoded& decoded, const uint8_t* bytes)
    {
        if (Signed)
            DecodeBc6hBlockSigned(decoded, bytes);
        else
            DecodeBc6hBlockUnsigned(decoded, bytes);
    }
    // Alpha is listed but never written: it keeps the 0 the stream started with.
    static void Texel(const Decoded& decoded, unsigned t, double* values)
    {
        values[kChannelRed] = decoded.m_red[t];
        values[kChannelGreen] = decoded.m_green[t];
        values[kChannelBlue] = decoded.m_blue[t];
    }
    static constexpr uint64_t kChannels[kChannelCount] = {1, 2, 3, 4};
    // 30 is binary 11110, so bits 1 to 4 are set, the four numbers listed in kChannels.
    static constexpr uint64_t kFloatChannelMask = 30;
    // 65504 is the largest finite half-float, 0x7BFF. Only the signed format reaches below zero.
    static constexpr double kMinValues[kChannelCount] = {0, Signed ? -65504.0 : 0.0, Signed ? -65504.0 : 0.0,
                                                         Signed ? -65504.0 : 0.0};
    static constexpr double kMaxValues[kChannelCount] = {0, 65504.0, 65504.0, 65504.0};
};

struct bc6_ufloat_pixels : Block_bc6x4x4_uint_pixels<false>
{
    static constexpr uint8_t kFillBlock[16] = {0xFE, 0xCB, 0x0F, 0x3E, 0xF8, 0x00, 0x78, 0xE0,
                                               0x01, 0xA0, 0x81, 0x1F, 0xF8, 0x7F, 0xE0, 0x07};
};

struct bc6_float_pixels : Block_bc6x4x4_uint_pixels<true>
{
    static constexpr uint8_t kFillBlock[16] = {0xFE, 0x81, 0x07, 0x1E, 0x78, 0x00, 0x78, 0xE0,
                                               0x01, 0xA0, 0x81, 0x1F, 0xF8, 0x7F, 0xE0, 0x07};
};

struct bc7_pixels : BlockGeometry<4, 4, 16>
{
    using Decoded = Bc7PixelBlock;
    static void Decode(Decoded& decoded, const uint8_t* bytes) { DecodeBc7PixelBlock(decoded, bytes); }
    static void Texel(const Decoded& decoded, unsigned t, double* values)
    {
        values[kChannelRed] = decoded.m_red[t];
        values[kChannelGreen] = decoded.m_green[t];
        values[kChannelBlue] = decoded.m_blue[t];
        // Modes 0 to 3 store no alpha; the decoder gives them 255, which arrives here as 1.0.
        values[kChannelAlpha] = decoded.m_alpha[t];
    }
    static constexpr uint64_t kChannels[kChannelCount] = {1, 2, 3, 4};
    static constexpr uint64_t kFloatChannelMask = 30;
    static constexpr double kMinValues[kChannelCount] = {};
    static constexpr double kMaxValues[kChannelCount] = {0, 65504.0, 65504.0, 65504.0, 65504.0};
    static constexpr uint8_t kFillBlock[16] = {0xE1, 0xE1, 0x01, 0xE0, 0x1F, 0x00, 0xFE, 0x01,
                                               0xFE, 0x21, 0x00, 0x00, 0x00, 0x7E, 0xFC, 0x07};
};

} // namespace Qor
