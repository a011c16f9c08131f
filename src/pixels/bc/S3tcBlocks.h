// Block types of the S3TC, RGTC and LATC formats (BC1 to BC5 and their OpenGL and Vulkan kin).
#pragma once

#include "pixels/bc/BlockCompressedFormat.h"
#include "pixels/bc/BlockDecoders.h"

namespace Qor
{

// A BC1 colour block; Alpha selects whether it writes A, ThreeColour whether c0 <= c1 switches
// to the three-colour palette (never in the colour half of BC2 and BC3).
template <int Alpha, bool ThreeColour = true> struct Block_b5g6r5x4x4_uint_pixels
{
    using Decoded = Bc1Palette;
    // ThreeColour is passed as a permission: the builder still compares the two endpoints and uses
    // the three-colour palette just when c0 <= c1.
    static void Decode(Decoded& decoded, const uint8_t* bytes)
    {
        BuildBc1Palette(decoded, bytes, ThreeColour);
    }
    static void Texel(const Decoded& decoded, unsigned t, double* values)
    {
        // The selectors fill the upper half of the little-endian word, two bits per texel after
        // the 32 bits of endpoints. Texel 5 uses bits 42 and 43.
        const unsigned k = unsigned(decoded.m_word >> (32 + 2 * t)) & 3;
        // Values stay in 5:6:5 units, so red and blue reach 31 and green 63. Interpolated entries
        // may be fractional.
        values[kChannelRed] = decoded.m_red[k];
        values[kChannelGreen] = decoded.m_green[k];
        values[kChannelBlue] = decoded.m_blue[k];
        // With Alpha 0 the alpha slot is not written. In BC2 and BC3 that leaves it to the
        // separate alpha half.
        if (Alpha)
            values[kChannelAlpha] = decoded.m_alpha[k];
    }
};

// BC2 explicit alpha: four bits per texel, delivered as 0..15.
template <unsigned Channel> struct Block_4x4x4_uint_pixels
{
    struct Decoded
    {
        uint64_t m_word;
    };
    static void Decode(Decoded& decoded, const uint8_t* bytes)
    {
        decoded.m_word = 0;
        // Going from byte 7 down to byte 0 puts byte 0 in the lowest bits, so a first byte of 0x2F
        // gives texel 0 the value 15 and texel 1 the value 2.
        for (int i = 7; i >= 0; --i)
            decoded.m_word = (decoded.m_word << 8) | bytes[i];
    }
    static void Texel(const Decoded& decoded, unsigned t, double* values)
    {
        values[Channel] = double((decoded.m_word >> (4 * t)) & 0xF);
    }
};

// An 8-value channel block; Normalised 0 delivers the palette value itself (BC3 alpha).
template <typename Endpoint, unsigned Channel, int Normalised> struct Block_8x4x4_pixels
{
    // Derives signedness from the type: -1 converted to unsigned char is 255, which is not below
    // 0, while signed char keeps -1. It selects both the palette builder and the normalising
    // function.
    static constexpr bool kSigned = Endpoint(-1) < Endpoint(0);
    using Decoded = Bc4Palette;
    static void Decode(Decoded& decoded, const uint8_t* bytes)
    {
        if (kSigned)
            BuildBc4PaletteSigned(decoded, bytes);
        else
            BuildBc4PaletteUnsigned(decoded, bytes);
    }
    static void Texel(const Decoded& decoded, unsigned t, double* values)
    {
        // The endpoints take the low 16 bits, then come 3 bits per texel: texel 0 uses bits 16..18
        // and texel 15 uses bits 61..63.
        const double v = decoded.m_entry[unsigned(decoded.m_word >> (16 + 3 * t)) & 7];
        if (!Normalised)
            values[Channel] = v;
        else
            values[Channel] = kSigned ? NormaliseBc4Signed(v) : NormaliseBc4Unsigned(v);
    }
};

using Bc1Colour = Block_b5g6r5x4x4_uint_pixels<0, false>;

// Shared by both BC1 types; the BC2 and BC3 fill blocks repeat these bytes as their second half,
// where the colour block lies.
inline constexpr uint8_t kBc1Fill[8] = {0xEF, 0x07, 0x0F, 0xF8, 0x5A, 0x5A, 0xF0, 0xF0};

// Keeps the default ThreeColour, so a block with c0 <= c1 can contain transparent texels.
struct bc1_pixels : BlockGeometry<4, 4, 8>, Block_b5g6r5x4x4_uint_pixels<1>
{
    static constexpr uint64_t kChannels[kChannelCount] = {1, 2, 3, 4};
    static constexpr double kMinValues[kChannelCount] = {};
    // Indexed by channel number with slot 0 unused: 31, 63, 31 for the colour fields and 1 for
    // alpha, which is either 0 or 1.
    static constexpr double kMaxValues[kChannelCount] = {0, 31, 63, 31, 1};
    static constexpr uint64_t kFloatChannelMask = 0;
    static constexpr const uint8_t (&kFillBlock)[8] = kBc1Fill;
};

// Still allows the three-colour palette. Index 3 of such a block is then black with no alpha
// reported, where bc1_pixels would report it as transparent.
struct bc1_noalpha_pixels : BlockGeometry<4, 4, 8>, Block_b5g6r5x4x4_uint_pixels<0>
{
    static constexpr uint64_t kChannels[kChannelCount] = {1, 2, 3};
    static constexpr double kMinValues[kChannelCount] = {};
    static constexpr double kMaxValues[kChannelCount] = {0, 31, 63, 31};
    static constexpr uint64_t kFloatChannelMask = 0;
    static constexpr const uint8_t (&kFillBlock)[8] = kBc1Fill;
};

// The alpha half comes first in the 16 bytes. Bc1Colour turns the three-colour palette off, so an
// endpoint order of c0 <= c1 does not change how the colour is read.
struct bc2_pixels : BlockGeometry<4, 4, 16>, CombinedBlock_4x4_pixels<Block_4x4x4_uint_pixels<4>, Bc1Colour>
{
    static constexpr uint64_t kChannels[kChannelCount] = {1, 2, 3, 4};
    static constexpr double kMinValues[kChannelCount] = {};
    // Alpha ends at 15 because the four-bit value is delivered without scaling.
    static constexpr double kMaxValues[kChannelCount] = {0, 31, 63, 31, 15};
    static constexpr uint64_t kFloatChannelMask = 0;
    static constexpr uint8_t kFillBlock[16] = {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33,
                                               0xEF, 0x07, 0x0F, 0xF8, 0x5A, 0x5A, 0xF0, 0xF0};
};

// Alpha uses the 8-value palette with Normalised 0, so it is delivered in 0..255 units and may be
// fractional between the endpoints.
struct bc3_pixels : BlockGeometry<4, 4, 16>,
                    CombinedBlock_4x4_pixels<Block_8x4x4_pixels<unsigned char, 4, 0>, Bc1Colour>
{
    static constexpr uint64_t kChannels[kChannelCount] = {1, 2, 3, 4};
    static constexpr double kMinValues[kChannelCount] = {};
    static constexpr double kMaxValues[kChannelCount] = {0, 31, 63, 31, 255};
    static constexpr uint64_t kFloatChannelMask = 0;
    static constexpr uint8_t kFillBlock[16] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0xEF, 0x07, 0x0F, 0xF8, 0x5A, 0x5A, 0xF0, 0xF0};
};

inline constexpr uint8_t kBc4Fill[8] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xB6, 0x6D, 0xDB};
inline constexpr uint8_t kBc5Fill[16] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xB6, 0x6D, 0xDB,
                                         0x00, 0x01, 0xBF, 0xFD, 0xDB, 0xBF, 0xFD, 0xDB};
// The luminance fills are separate arrays from the BC4 and BC5 ones, although the block layout is
// the same.
inline constexpr uint8_t kLatc1Fill[8] = {0x00, 0x01, 0xBF, 0xFD, 0xDB, 0xB6, 0x6D, 0xDB};
inline constexpr uint8_t kLatc2Fill[16] = {0x00, 0x01, 0xBF, 0xFD, 0xDB, 0xB6, 0x6D, 0xDB,
                                           0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Channel tables of the 8-value channel block types, by channel list and signedness.
template <bool Signed, uint64_t FirstChannel, uint64_t SecondChannel = 0> struct ChannelBlockTraits
{
    // A SecondChannel of 0 means there is no second channel; the remaining entries are zero as
    // well.
    static constexpr uint64_t kChannels[kChannelCount] = {FirstChannel, SecondChannel};
    // Indexed by channel number. Slots are provided for channels 1, 2, 4 and 8, so a block type
    // for another channel would get the empty range 0..0 until a slot is added.
    // ChannelBlockTraits<true, 4, 8> has -1 in slots 4 and 8.
    static constexpr double kMinValues[kChannelCount] = {
        0,
        Signed && (FirstChannel == 1 || SecondChannel == 1) ? -1.0 : 0.0,
        Signed && (FirstChannel == 2 || SecondChannel == 2) ? -1.0 : 0.0,
        0,
        Signed && (FirstChannel == 4 || SecondChannel == 4) ? -1.0 : 0.0,
        0,
        0,
        0,
        Signed && (FirstChannel == 8 || SecondChannel == 8) ? -1.0 : 0.0};
    // Channels in use end at 1.0 whether signed or not, because the block types combined with
    // these tables use Normalised 1.
    static constexpr double kMaxValues[kChannelCount] = {
        0,
        (FirstChannel == 1 || SecondChannel == 1) ? 1.0 : 0.0,
        (FirstChannel == 2 || SecondChannel == 2) ? 1.0 : 0.0,
        0,
        (FirstChannel == 4 || SecondChannel == 4) ? 1.0 : 0.0,
        0,
        0,
        0,
        (FirstChannel == 8 || SecondChannel == 8) ? 1.0 : 0.0};
    // One bit per channel number: channels 1 and 2 give 2 | 4 = 6. The test on SecondChannel keeps
    // bit 0 clear when there is one channel.
    static constexpr uint64_t kFloatChannelMask =
        (uint64_t(1) << FirstChannel) | (SecondChannel ? uint64_t(1) << SecondChannel : 0);
};

// Assembled from three bases: geometry, channel tables and the decoding functions. The channel
// number must agree between the last two, or the value would be written to a slot the tables do
// not describe.
struct bc4_uint_pixels : BlockGeometry<4, 4, 8>,
                         ChannelBlockTraits<false, 1>,
                         Block_8x4x4_pixels<unsigned char, 1, 1>
{
    static constexpr const uint8_t (&kFillBlock)[8] = kBc4Fill;
};
// The Signed flag of the tables and the signed char endpoint must change together; one sets the
// -1..1 range and the other makes the decoder produce it.
struct bc4_sint_pixels : BlockGeometry<4, 4, 8>,
                         ChannelBlockTraits<true, 1>,
                         Block_8x4x4_pixels<signed char, 1, 1>
{
    static constexpr const uint8_t (&kFillBlock)[8] = kBc4Fill;
};
// Red is decoded from the first 8 bytes and green from the second, each half with its own
// endpoints and selectors.
struct bc5_uint_pixels : BlockGeometry<4, 4, 16>,
                         ChannelBlockTraits<false, 1, 2>,
                         CombinedBlock_4x4_pixels<Block_8x4x4_pixels<unsigned char, 1, 1>,
                                                  Block_8x4x4_pixels<unsigned char, 2, 1>>
{
    static constexpr const uint8_t (&kFillBlock)[16] = kBc5Fill;
};
struct bc5_sint_pixels
    : BlockGeometry<4, 4, 16>,
      ChannelBlockTraits<true, 1, 2>,
      CombinedBlock_4x4_pixels<Block_8x4x4_pixels<signed char, 1, 1>, Block_8x4x4_pixels<signed char, 2, 1>>
{
    static constexpr const uint8_t (&kFillBlock)[16] = kBc5Fill;
};
// Same bytes as BC4 but delivered to channel 8 instead of red, so luminance stays distinguishable
// from a red channel.
struct latc1_uint_pixels : BlockGeometry<4, 4, 8>,
                           ChannelBlockTraits<false, 8>,
                           Block_8x4x4_pixels<unsigned char, 8, 1>
{
    static constexpr const uint8_t (&kFillBlock)[8] = kLatc1Fill;
};
struct latc1_sint_pixels : BlockGeometry<4, 4, 8>,
                           ChannelBlockTraits<true, 8>,
                           Block_8x4x4_pixels<signed char, 8, 1>
{
    static constexpr const uint8_t (&kFillBlock)[8] = kLatc1Fill;
};
// The channel list names alpha before luminance; the bytes hold luminance first.
struct latc2_uint_pixels : BlockGeometry<4, 4, 16>,
                           ChannelBlockTraits<false, 4, 8>,
                           CombinedBlock_4x4_pixels<Block_8x4x4_pixels<unsigned char, 8, 1>,
                                                    Block_8x4x4_pixels<unsigned char, 4, 1>>
{
    static constexpr const uint8_t (&kFillBlock)[16] = kLatc2Fill;
};
// Signed char must be given to both halves, since the traits set the minimum to -1 for luminance
// and alpha alike.
struct latc2_sint_pixels
    : BlockGeometry<4, 4, 16>,
      ChannelBlockTraits<true, 4, 8>,
      CombinedBlock_4x4_pixels<Block_8x4x4_pixels<signed char, 8, 1>, Block_8x4x4_pixels<signed char, 4, 1>>
{
    static constexpr const uint8_t (&kFillBlock)[16] = kLatc2Fill;
};

} // namespace Qor
