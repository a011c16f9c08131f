// The 43 S3TC, RGTC and LATC formats (BC1 to BC5 under their DXGI, OpenGL and Vulkan names).
#include "pixels/BlockCompressedRegistration.h"
#include "pixels/bc/BlockCompressedFormat.h"
#include "pixels/bc/BlockDecoders.h"

namespace Qor
{
namespace
{

// A BC1 colour block; Alpha selects whether it writes A, ThreeColour whether c0 <= c1 switches
// to the three-colour palette (never in the colour half of BC2 and BC3).
template <int Alpha, bool ThreeColour = true> struct Block_b5g6r5x4x4_uint_pixels
{
    using Decoded = Bc1Palette;
    // The builder receives ThreeColour as its allowThreeColour argument; when it is false, the
    // four-colour palette is built whatever the order of the endpoints.
    static void Decode(Decoded& decoded, const uint8_t* bytes) { BuildBc1Palette(decoded, bytes, ThreeColour); }
    static void Texel(const Decoded& decoded, unsigned t, double* values)
    {
        // Bits 0..31 of the word are the two endpoints, so the two-bit selector of texel t starts
        // at 32 + 2 * t: texel 0 at bit 32, texel 15 at bit 62.
        const unsigned k = unsigned(decoded.m_word >> (32 + 2 * t)) & 3;
        // The palette entry is passed on in the units of the packed field, without scaling to
        // 0..1; kMaxValues of the types below states those units.
        values[kChannelRed] = decoded.m_red[k];
        values[kChannelGreen] = decoded.m_green[k];
        values[kChannelBlue] = decoded.m_blue[k];
        // Transparency needs both conditions: in a four-colour block index 3 is an ordinary
        // interpolated colour and stays opaque. The block types with Alpha 0 skip the write, so a
        // value written by a separate alpha half survives.
        if (Alpha)
            values[kChannelAlpha] = (decoded.m_threeColour && k == 3) ? 0.0 : 1.0;
    }
};

// BC2 explicit alpha: four bits per texel, delivered as 0..15.
template <unsigned Channel> struct Block_4x4x4_uint_pixels
{
    // Holds just the packed nibbles, as there is no palette to prepare; Texel extracts a value
    // when asked.
    struct Decoded
    {
        uint64_t m_word;
    };
    static void Decode(Decoded& decoded, const uint8_t* bytes)
    {
        decoded.m_word = 0;
        // Starting at the highest byte leaves byte 0 in the lowest bits, so texels 0 and 1 are the
        // low and high nibbles of byte 0.
        for (int i = 7; i >= 0; --i)
            decoded.m_word = (decoded.m_word << 8) | bytes[i];
    }
    static void Texel(const Decoded& decoded, unsigned t, double* values)
    {
        // Texel 3 is read from bits 12..15, the high nibble of the second byte. The value remains
        // 0..15, which the alpha maximum of bc2_pixels reflects.
        values[Channel] = double((decoded.m_word >> (4 * t)) & 0xF);
    }
};

// An 8-value channel block; Normalised 0 delivers the palette value itself (BC3 alpha).
template <typename Endpoint, unsigned Channel, int Normalised> struct Block_8x4x4_pixels
{
    // True for signed char, where -1 stays negative, and false for unsigned char, where it wraps
    // to 255. One Endpoint argument thus keeps the palette builder and the normalising function in
    // agreement.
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
        // The word also contains the two endpoint bytes in bits 0..15, hence the offset of 16.
        // Texel 1 is read from bits 19..21 and can select any of the eight entries.
        const double v = decoded.m_entry[unsigned(decoded.m_word >> (16 + 3 * t)) & 7];
        // BC3 alpha takes this path and is delivered in 0..255 units; the BC4, BC5 and LATC types
        // take the other and go through a normalising function.
        if (!Normalised)
            values[Channel] = v;
        else
            values[Channel] = kSigned ? NormaliseBc4Signed(v) : NormaliseBc4Unsigned(v);
    }
};

using Bc1Colour = Block_b5g6r5x4x4_uint_pixels<0, false>;

// Bound by reference in both BC1 types. The arrays of BC2 and BC3 write the bytes out again after
// their own alpha half, so a change here has to be repeated there.
constexpr uint8_t kBc1Fill[8] = {0xEF, 0x07, 0x0F, 0xF8, 0x5A, 0x5A, 0xF0, 0xF0};

// Used where the format has alpha. The decoding base writes four channels, in agreement with the
// four entries of kChannels.
struct bc1_pixels : BlockGeometry<4, 4, 8>, Block_b5g6r5x4x4_uint_pixels<1>
{
    static constexpr uint64_t kChannels[kChannelCount] = {1, 2, 3, 4};
    static constexpr double kMinValues[kChannelCount] = {};
    // Slot n belongs to channel n, so the leading 0 is a placeholder. Green has 63 because its
    // field is six bits wide, against five for red and blue.
    static constexpr double kMaxValues[kChannelCount] = {0, 31, 63, 31, 1};
    static constexpr uint64_t kFloatChannelMask = 0;
    static constexpr const uint8_t (&kFillBlock)[8] = kBc1Fill;
};

// For the RGB formats: Alpha 0 stops the alpha write and kChannels leaves channel 4 out. The two
// must match, otherwise a listed channel would never receive a value.
struct bc1_noalpha_pixels : BlockGeometry<4, 4, 8>, Block_b5g6r5x4x4_uint_pixels<0>
{
    static constexpr uint64_t kChannels[kChannelCount] = {1, 2, 3};
    static constexpr double kMinValues[kChannelCount] = {};
    static constexpr double kMaxValues[kChannelCount] = {0, 31, 63, 31};
    static constexpr uint64_t kFloatChannelMask = 0;
    static constexpr const uint8_t (&kFillBlock)[8] = kBc1Fill;
};

// The first 8 bytes are the explicit alpha and the last 8 the colour. Bc1Colour has Alpha 0, so
// the colour half leaves channel 4 to the alpha half.
struct bc2_pixels : BlockGeometry<4, 4, 16>, CombinedBlock_4x4_pixels<Block_4x4x4_uint_pixels<4>, Bc1Colour>
{
    static constexpr uint64_t kChannels[kChannelCount] = {1, 2, 3, 4};
    static constexpr double kMinValues[kChannelCount] = {};
    // Channel 4 is in four-bit units here, unlike the 0..1 alpha of BC1 and the 0..255 alpha of
    // BC3.
    static constexpr double kMaxValues[kChannelCount] = {0, 31, 63, 31, 15};
    static constexpr uint64_t kFloatChannelMask = 0;
    static constexpr uint8_t kFillBlock[16] = {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33,
                                               0xEF, 0x07, 0x0F, 0xF8, 0x5A, 0x5A, 0xF0, 0xF0};
};

// Differs from BC2 in the alpha half, which is an interpolated palette block instead of a nibble
// per texel. The Normalised argument 0 goes with the maximum of 255 below; changing one requires
// changing the other.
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

// Used by both the unsigned and the signed BC4 type, so the same bytes are read through either
// palette builder.
constexpr uint8_t kBc4Fill[8] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xB6, 0x6D, 0xDB};
constexpr uint8_t kBc5Fill[16] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xB6, 0x6D, 0xDB,
                                  0x00, 0x01, 0xBF, 0xFD, 0xDB, 0xBF, 0xFD, 0xDB};
// Kept apart from kBc4Fill because the bytes differ, even though BC4 and LATC1 blocks are decoded
// by the same template.
constexpr uint8_t kLatc1Fill[8] = {0x00, 0x01, 0xBF, 0xFD, 0xDB, 0xB6, 0x6D, 0xDB};
constexpr uint8_t kLatc2Fill[16] = {0x00, 0x01, 0xBF, 0xFD, 0xDB, 0xB6, 0x6D, 0xDB,
                                    0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Channel tables of the 8-value channel block types, by channel list and signedness.
template <bool Signed, uint64_t FirstChannel, uint64_t SecondChannel = 0> struct ChannelBlockTraits
{
    // Gives the list in the order of the template arguments, which need not be the order of the
    // halves in the block: LATC2 passes 4 and then 8.
    static constexpr uint64_t kChannels[kChannelCount] = {FirstChannel, SecondChannel};
    // Slots follow channel numbers, not list positions. For <true, 1> slot 1 is -1 and the rest
    // are 0; unsigned types have 0 everywhere.
    static constexpr double kMinValues[kChannelCount] = {0,
                                                         Signed && (FirstChannel == 1 || SecondChannel == 1) ? -1.0 : 0.0,
                                                         Signed && (FirstChannel == 2 || SecondChannel == 2) ? -1.0 : 0.0,
                                                         0,
                                                         Signed && (FirstChannel == 4 || SecondChannel == 4) ? -1.0 : 0.0,
                                                         0,
                                                         0,
                                                         0,
                                                         Signed && (FirstChannel == 8 || SecondChannel == 8) ? -1.0 : 0.0};
    // Signedness plays no part here, since normalised values end at 1.0 in both cases. For <false,
    // 4, 8> slots 4 and 8 are 1.0 and the others 0.
    static constexpr double kMaxValues[kChannelCount] = {0,
                                                         (FirstChannel == 1 || SecondChannel == 1) ? 1.0 : 0.0,
                                                         (FirstChannel == 2 || SecondChannel == 2) ? 1.0 : 0.0,
                                                         0,
                                                         (FirstChannel == 4 || SecondChannel == 4) ? 1.0 : 0.0,
                                                         0,
                                                         0,
                                                         0,
                                                         (FirstChannel == 8 || SecondChannel == 8) ? 1.0 : 0.0};
    // Marks the channels whose values are fractions: channels 4 and 8 give 16 + 256 = 272. Without
    // the condition, a missing second channel would set bit 0.
    static constexpr uint64_t kFloatChannelMask =
        (uint64_t(1) << FirstChannel) | (SecondChannel ? uint64_t(1) << SecondChannel : 0);
};

// Geometry, tables and decoder come from separate bases, leaving the fill block as the one member
// to declare. The 1 in the traits and the 1 in the block template name the same channel.
struct bc4_uint_pixels : BlockGeometry<4, 4, 8>, ChannelBlockTraits<false, 1>, Block_8x4x4_pixels<unsigned char, 1, 1>
{
    static constexpr const uint8_t (&kFillBlock)[8] = kBc4Fill;
};
// Signedness is stated twice, as true for the tables and signed char for the decoder; the two must
// agree or values would fall outside the declared range.
struct bc4_sint_pixels : BlockGeometry<4, 4, 8>, ChannelBlockTraits<true, 1>, Block_8x4x4_pixels<signed char, 1, 1>
{
    static constexpr const uint8_t (&kFillBlock)[8] = kBc4Fill;
};
// Two full BC4 blocks side by side, red and then green. Each half writes its own channel, so their
// palettes may use different modes within one block.
struct bc5_uint_pixels : BlockGeometry<4, 4, 16>,
                         ChannelBlockTraits<false, 1, 2>,
                         CombinedBlock_4x4_pixels<Block_8x4x4_pixels<unsigned char, 1, 1>, Block_8x4x4_pixels<unsigned char, 2, 1>>
{
    static constexpr const uint8_t (&kFillBlock)[16] = kBc5Fill;
};
// Both halves take signed char, matching the minimum of -1 that the traits set in slots 1 and 2.
struct bc5_sint_pixels : BlockGeometry<4, 4, 16>,
                         ChannelBlockTraits<true, 1, 2>,
                         CombinedBlock_4x4_pixels<Block_8x4x4_pixels<signed char, 1, 1>, Block_8x4x4_pixels<signed char, 2, 1>>
{
    static constexpr const uint8_t (&kFillBlock)[16] = kBc5Fill;
};
// Decodes like bc4_uint_pixels but writes channel 8, the luminance slot, so the traits also name
// 8.
struct latc1_uint_pixels : BlockGeometry<4, 4, 8>, ChannelBlockTraits<false, 8>, Block_8x4x4_pixels<unsigned char, 8, 1>
{
    static constexpr const uint8_t (&kFillBlock)[8] = kLatc1Fill;
};
// Combines the signed palette with channel 8; its minimum is the last test in kMinValues.
struct latc1_sint_pixels : BlockGeometry<4, 4, 8>, ChannelBlockTraits<true, 8>, Block_8x4x4_pixels<signed char, 8, 1>
{
    static constexpr const uint8_t (&kFillBlock)[8] = kLatc1Fill;
};
// The channel list names alpha before luminance; the bytes hold luminance first.
struct latc2_uint_pixels : BlockGeometry<4, 4, 16>,
                           ChannelBlockTraits<false, 4, 8>,
                           CombinedBlock_4x4_pixels<Block_8x4x4_pixels<unsigned char, 8, 1>, Block_8x4x4_pixels<unsigned char, 4, 1>>
{
    static constexpr const uint8_t (&kFillBlock)[16] = kLatc2Fill;
};
// As in the unsigned form, channel 8 is decoded from the first 8 bytes and channel 4 from the
// second, though the traits list 4 first. Swapping the halves would exchange luminance and alpha.
struct latc2_sint_pixels : BlockGeometry<4, 4, 16>,
                           ChannelBlockTraits<true, 4, 8>,
                           CombinedBlock_4x4_pixels<Block_8x4x4_pixels<signed char, 8, 1>, Block_8x4x4_pixels<signed char, 4, 1>>
{
    static constexpr const uint8_t (&kFillBlock)[16] = kLatc2Fill;
};

// Ties each format key to a block type, with the flags and the name. Several keys share a type
// when their bytes decode alike, so a change to a block type affects its DXGI, OpenGL and Vulkan
// entries together.
void RegisterS3tcFormats()
{
    // The typeless entry needs some interpretation to decode with, and borrows the type of the
    // UNORM entry; the flag keeps the two apart.
    RegisterBlockFormat<MakeDxgiFormatKey(70), kFormatFlagsTypeless, bc1_pixels>("BC1_TYPELESS");
    RegisterBlockFormat<MakeDxgiFormatKey(71), kFormatFlagsNone, bc1_pixels>("BC1_UNORM");
    // The flag alone marks sRGB: the decoder still delivers the stored 5:6:5 values and applies no
    // transfer curve.
    RegisterBlockFormat<MakeDxgiFormatKey(72), kFormatFlagsSrgb, bc1_pixels>("BC1_UNORM_SRGB");
    RegisterBlockFormat<MakeDxgiFormatKey(73), kFormatFlagsTypeless, bc2_pixels>("BC2_TYPELESS");
    RegisterBlockFormat<MakeDxgiFormatKey(74), kFormatFlagsNone, bc2_pixels>("BC2_UNORM");
    RegisterBlockFormat<MakeDxgiFormatKey(75), kFormatFlagsSrgb, bc2_pixels>("BC2_UNORM_SRGB");
    RegisterBlockFormat<MakeDxgiFormatKey(76), kFormatFlagsTypeless, bc3_pixels>("BC3_TYPELESS");
    RegisterBlockFormat<MakeDxgiFormatKey(77), kFormatFlagsNone, bc3_pixels>("BC3_UNORM");
    RegisterBlockFormat<MakeDxgiFormatKey(78), kFormatFlagsSrgb, bc3_pixels>("BC3_UNORM_SRGB");
    // Typeless BC4 is read as unsigned, like BC5 below, although a signed variant exists.
    RegisterBlockFormat<MakeDxgiFormatKey(79), kFormatFlagsTypeless, bc4_uint_pixels>("BC4_TYPELESS");
    RegisterBlockFormat<MakeDxgiFormatKey(80), kFormatFlagsNone, bc4_uint_pixels>("BC4_UNORM");
    // Needs its own block type, not just a flag, because signed endpoints change the palette mode,
    // the fixed entries and the range.
    RegisterBlockFormat<MakeDxgiFormatKey(81), kFormatFlagsNone, bc4_sint_pixels>("BC4_SNORM");
    RegisterBlockFormat<MakeDxgiFormatKey(82), kFormatFlagsTypeless, bc5_uint_pixels>("BC5_TYPELESS");
    RegisterBlockFormat<MakeDxgiFormatKey(83), kFormatFlagsNone, bc5_uint_pixels>("BC5_UNORM");
    RegisterBlockFormat<MakeDxgiFormatKey(84), kFormatFlagsNone, bc5_sint_pixels>("BC5_SNORM");
    // OpenGL has separate RGB and RGBA keys for the same DXT1 bytes. The RGB key uses the type
    // without alpha, while the DXGI BC1 entries above always report alpha.
    RegisterBlockFormat<MakeOpenGlInternalFormatKey(0x83F0), kFormatFlagsNone, bc1_noalpha_pixels>("RGB_S3TC_DXT1");
    RegisterBlockFormat<MakeOpenGlInternalFormatKey(0x8C4C), kFormatFlagsSrgb, bc1_noalpha_pixels>("SRGB_S3TC_DXT1");
    RegisterBlockFormat<MakeOpenGlInternalFormatKey(0x83F1), kFormatFlagsNone, bc1_pixels>("RGBA_S3TC_DXT1");
    RegisterBlockFormat<MakeOpenGlInternalFormatKey(0x8C4D), kFormatFlagsSrgb, bc1_pixels>("SRGB_ALPHA_S3TC_DXT1");
    RegisterBlockFormat<MakeOpenGlInternalFormatKey(0x83F2), kFormatFlagsNone, bc2_pixels>("RGBA_S3TC_DXT3");
    RegisterBlockFormat<MakeOpenGlInternalFormatKey(0x8C4E), kFormatFlagsSrgb, bc2_pixels>("SRGB_ALPHA_S3TC_DXT3");
    RegisterBlockFormat<MakeOpenGlInternalFormatKey(0x83F3), kFormatFlagsNone, bc3_pixels>("RGBA_S3TC_DXT5");
    RegisterBlockFormat<MakeOpenGlInternalFormatKey(0x8C4F), kFormatFlagsSrgb, bc3_pixels>("SRGB_ALPHA_S3TC_DXT5");
    // RGTC is the OpenGL name for the BC4 and BC5 layouts, so these entries reuse those types and
    // report red, or red and green.
    RegisterBlockFormat<MakeOpenGlInternalFormatKey(0x8DBB), kFormatFlagsNone, bc4_uint_pixels>("RED_RGTC1");
    RegisterBlockFormat<MakeOpenGlInternalFormatKey(0x8DBC), kFormatFlagsNone, bc4_sint_pixels>("SIGNED_RED_RGTC1");
    // LATC1 has the RGTC1 byte layout but reports luminance, which is why it does not reuse the
    // bc4 types.
    RegisterBlockFormat<MakeOpenGlInternalFormatKey(0x8C70), kFormatFlagsNone, latc1_uint_pixels>("LUMINANCE_LATC1");
    RegisterBlockFormat<MakeOpenGlInternalFormatKey(0x8C71), kFormatFlagsNone, latc1_sint_pixels>("SIGNED_LUMINANCE_LATC1");
    RegisterBlockFormat<MakeOpenGlInternalFormatKey(0x8DBD), kFormatFlagsNone, bc5_uint_pixels>("RG_RGTC2");
    RegisterBlockFormat<MakeOpenGlInternalFormatKey(0x8DBE), kFormatFlagsNone, bc5_sint_pixels>("SIGNED_RG_RGTC2");
    // Reports luminance and alpha where RG_RGTC2 reports red and green.
    RegisterBlockFormat<MakeOpenGlInternalFormatKey(0x8C72), kFormatFlagsNone, latc2_uint_pixels>("LUMINANCE_ALPHA_LATC2");
    RegisterBlockFormat<MakeOpenGlInternalFormatKey(0x8C73), kFormatFlagsNone, latc2_sint_pixels>("SIGNED_LUMINANCE_ALPHA_LATC2");
    // Vulkan also separates RGB from RGBA for BC1, so 131 and 132 use the type without alpha and
    // 133 and 134 the one with it.
    RegisterBlockFormat<MakeVulkanFormatKey(131), kFormatFlagsNone, bc1_noalpha_pixels>("BC1_RGB_UNORM_BLOCK");
    RegisterBlockFormat<MakeVulkanFormatKey(132), kFormatFlagsSrgb, bc1_noalpha_pixels>("BC1_RGB_SRGB_BLOCK");
    RegisterBlockFormat<MakeVulkanFormatKey(133), kFormatFlagsNone, bc1_pixels>("BC1_RGBA_UNORM_BLOCK");
    RegisterBlockFormat<MakeVulkanFormatKey(134), kFormatFlagsSrgb, bc1_pixels>("BC1_RGBA_SRGB_BLOCK");
    RegisterBlockFormat<MakeVulkanFormatKey(135), kFormatFlagsNone, bc2_pixels>("BC2_UNORM_BLOCK");
    RegisterBlockFormat<MakeVulkanFormatKey(136), kFormatFlagsSrgb, bc2_pixels>("BC2_SRGB_BLOCK");
    RegisterBlockFormat<MakeVulkanFormatKey(137), kFormatFlagsNone, bc3_pixels>("BC3_UNORM_BLOCK");
    RegisterBlockFormat<MakeVulkanFormatKey(138), kFormatFlagsSrgb, bc3_pixels>("BC3_SRGB_BLOCK");
    // From here the UNORM and SNORM formats alternate, and the signed ones select the sint types.
    RegisterBlockFormat<MakeVulkanFormatKey(139), kFormatFlagsNone, bc4_uint_pixels>("BC4_UNORM_BLOCK");
    RegisterBlockFormat<MakeVulkanFormatKey(140), kFormatFlagsNone, bc4_sint_pixels>("BC4_SNORM_BLOCK");
    RegisterBlockFormat<MakeVulkanFormatKey(141), kFormatFlagsNone, bc5_uint_pixels>("BC5_UNORM_BLOCK");
    RegisterBlockFormat<MakeVulkanFormatKey(142), kFormatFlagsNone, bc5_sint_pixels>("BC5_SNORM_BLOCK");
}

} // namespace

// Makes the registration reachable from other source files, since RegisterS3tcFormats has internal
// linkage. These formats are registered when it is called, not during static initialisation here.
void DoS3tcFormats() { RegisterS3tcFormats(); }

} // namespace Qor
