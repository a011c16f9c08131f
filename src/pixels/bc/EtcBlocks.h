// Block types of the ETC1, ETC2 and EAC formats; texels run column by column.
#pragma once

#include "pixels/bc/BlockCompressedFormat.h"
#include "pixels/bc/BlockDecoders.h"

namespace Qor
{

using EtcGeometry8 = BlockGeometry<4, 4, 8, true>;
using EtcGeometry16 = BlockGeometry<4, 4, 16, true>;

// One shared zero block. It has 16 entries even for the 8-byte formats, because their kFillBlock
// references are typed as arrays of 16.
inline constexpr uint8_t kZeroFill[16] = {};

// An ETC1/ETC2 colour block; PunchThrough 1 also writes alpha (0 or 255).
template <int PunchThrough> struct Block_ETC_RGB_pixels : EtcGeometry8
{
    using Decoded = DecodedEtcColorBlock;
    static void Decode(Decoded& decoded, const uint8_t* bytes)
    {
        // The flag is a template constant, so the same choice holds here, in Texel and in the
        // channel lists below. They must agree for alpha to be both decoded and reported.
        if (PunchThrough)
            DecodeEtc2PunchThroughBlock(decoded, bytes);
        else
            DecodeEtc2ColorBlock(decoded, bytes);
    }
    static void Texel(const Decoded& decoded, unsigned t, double* values)
    {
        // Values stay on the byte scale, 0 to 255, matching kMaxValues; nothing is normalised
        // here.
        values[kChannelRed] = decoded.m_texel[t][0];
        values[kChannelGreen] = decoded.m_texel[t][1];
        values[kChannelBlue] = decoded.m_texel[t][2];
        // Without punch-through the alpha slot of values is left untouched.
        if (PunchThrough)
            values[kChannelAlpha] = decoded.m_texel[t][3];
    }
    // A 0 in the fourth place means that no alpha channel is listed.
    static constexpr uint64_t kChannels[kChannelCount] = {1, 2, 3, PunchThrough ? 4u : 0u};
    static constexpr uint64_t kFloatChannelMask = 0;
    static constexpr double kMinValues[kChannelCount] = {};
    static constexpr double kMaxValues[kChannelCount] = {0, 255, 255, 255, PunchThrough ? 255.0 : 0.0};
    static constexpr const uint8_t (&kFillBlock)[16] = kZeroFill;
};

// One channel block: an 11-bit EAC block (signed or not) or the 8-bit ETC2 alpha block.
template <unsigned Channel, int Signed, int Eac> struct Block_ETC2_channel : EtcGeometry8
{
    using Decoded = DecodedEacChannelBlock;
    static void Decode(Decoded& decoded, const uint8_t* bytes)
    {
        // Eac is tested first, so Signed has no effect on the choice of decoder for the ETC2 alpha
        // block.
        if (!Eac)
            DecodeEtc2AlphaBlock(decoded, bytes);
        else if (Signed)
            DecodeEacBlockSigned(decoded, bytes);
        else
            DecodeEacBlockUnsigned(decoded, bytes);
    }
    static void Texel(const Decoded& decoded, unsigned t, double* values)
    {
        // Writes its own slot and no other, so blocks for different channels can fill the same
        // values array.
        values[Channel] = decoded.m_value[t];
    }
    static constexpr uint64_t kChannels[kChannelCount] = {Channel};
    static constexpr uint64_t kFloatChannelMask = 0;
    // The EAC limits are those of an 11-bit integer: -1024 to 1023 signed, 0 to 2047 unsigned.
    static constexpr double kMinValues[kChannelCount] = {0, Signed ? -1024.0 : 0.0};
    static constexpr double kMaxValues[kChannelCount] = {0, Signed ? 1023.0 : 2047.0};
    static constexpr const uint8_t (&kFillBlock)[16] = kZeroFill;
};

// Pairs an alpha block for channel 4 with a colour block. The colour part is the variant that
// writes no alpha, so it can't overwrite the other part's result.
struct Block_ETC_RGBA_pixels : EtcGeometry16,
                               CombinedBlock_4x4_pixels<Block_ETC2_channel<4, 0, 0>, Block_ETC_RGB_pixels<0>>
{
    // The parts list only their own channels, so the combined type states all four and their
    // common 0 to 255 range.
    static constexpr uint64_t kChannels[kChannelCount] = {1, 2, 3, 4};
    static constexpr uint64_t kFloatChannelMask = 0;
    static constexpr double kMinValues[kChannelCount] = {};
    static constexpr double kMaxValues[kChannelCount] = {0, 255, 255, 255, 255};
    static constexpr const uint8_t (&kFillBlock)[16] = kZeroFill;
};

// Two EAC blocks of the same signedness, one writing channel 1 and the other channel 2.
template <int Signed>
struct Block_ETC_RG_pixels
    : EtcGeometry16,
      CombinedBlock_4x4_pixels<Block_ETC2_channel<1, Signed, 1>, Block_ETC2_channel<2, Signed, 1>>
{
    static constexpr uint64_t kChannels[kChannelCount] = {1, 2};
    static constexpr uint64_t kFloatChannelMask = 0;
    // One Signed flag sets both channels' limits as well as both decoders, which keeps the range
    // in step with the decoded values.
    static constexpr double kMinValues[kChannelCount] = {0, Signed ? -1024.0 : 0.0, Signed ? -1024.0 : 0.0};
    static constexpr double kMaxValues[kChannelCount] = {0, Signed ? 1023.0 : 2047.0,
                                                         Signed ? 1023.0 : 2047.0};
    static constexpr const uint8_t (&kFillBlock)[16] = kZeroFill;
};

// The names the format table gives these block types.
using etc_rgb_pixels = Block_ETC_RGB_pixels<0>;
using etc_rgb_a1_pixels = Block_ETC_RGB_pixels<1>;
using etc_rgba_pixels = Block_ETC_RGBA_pixels;
using eac_r11_uint_pixels = Block_ETC2_channel<1, 0, 1>;
using eac_r11_sint_pixels = Block_ETC2_channel<1, 1, 1>;
using eac_rg11_uint_pixels = Block_ETC_RG_pixels<0>;
using eac_rg11_sint_pixels = Block_ETC_RG_pixels<1>;

} // namespace Qor
