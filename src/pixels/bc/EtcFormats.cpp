// The 22 ETC1, ETC2 and EAC formats under their OpenGL and Vulkan names; texels run column by column.
#include "pixels/BlockCompressedRegistration.h"
#include "pixels/bc/BlockCompressedFormat.h"
#include "pixels/bc/BlockDecoders.h"

namespace Qor
{
namespace
{

using EtcGeometry8 = BlockGeometry<4, 4, 8, true>;
using EtcGeometry16 = BlockGeometry<4, 4, 16, true>;

// Sized for the 16-byte blocks; the 8-byte types bind to the same array, so their kFillBlock is
// also declared with 16 elements.
constexpr uint8_t kZeroFill[16] = {};

// An ETC1/ETC2 colour block; PunchThrough 1 also writes alpha (0 or 255).
template <int PunchThrough> struct Block_ETC_RGB_pixels : EtcGeometry8
{
    using Decoded = DecodedEtcColorBlock;
    // PunchThrough is a template constant, so the choice of decoder is fixed per type. The two
    // decoders read bit 33 of the block differently, so the wrong one would misread valid data.
    static void Decode(Decoded& decoded, const uint8_t* bytes)
    {
        if (PunchThrough)
            DecodeEtc2PunchThroughBlock(decoded, bytes);
        else
            DecodeEtc2ColorBlock(decoded, bytes);
    }
    static void Texel(const Decoded& decoded, unsigned t, double* values)
    {
        values[kChannelRed] = decoded.m_texel[t][0];
        values[kChannelGreen] = decoded.m_texel[t][1];
        values[kChannelBlue] = decoded.m_texel[t][2];
        // Without punch-through the alpha slot is left untouched, although the decoder stored 255
        // there. Block_ETC_RGBA_pixels depends on this, as its alpha comes from the other half of
        // the block.
        if (PunchThrough)
            values[kChannelAlpha] = decoded.m_texel[t][3];
    }
    // A list of channel numbers, with 0 standing for no channel. The range tables below are
    // instead indexed by channel number, so their slot 0 is unused and red is in slot 1.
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
    // Eac is tested first, so Signed has no effect on the 8-bit alpha form.
    static void Decode(Decoded& decoded, const uint8_t* bytes)
    {
        if (!Eac)
            DecodeEtc2AlphaBlock(decoded, bytes);
        else if (Signed)
            DecodeEacBlockSigned(decoded, bytes);
        else
            DecodeEacBlockUnsigned(decoded, bytes);
    }
    // The decoded integer is delivered unscaled: 0..255 for alpha, 0..2047 or -1024..1023 for the
    // 11-bit kinds.
    static void Texel(const Decoded& decoded, unsigned t, double* values) { values[Channel] = decoded.m_value[t]; }
    static constexpr uint64_t kChannels[kChannelCount] = {Channel};
    static constexpr uint64_t kFloatChannelMask = 0;
    // The range is put in slot 1, which suits the R11 formats that register this type directly
    // with Channel 1. The combined types below declare their own tables for the other channels.
    static constexpr double kMinValues[kChannelCount] = {0, Signed ? -1024.0 : 0.0};
    static constexpr double kMaxValues[kChannelCount] = {0, Signed ? 1023.0 : 2047.0};
    static constexpr const uint8_t (&kFillBlock)[16] = kZeroFill;
};

// The alpha block is named first and the colour block second, matching their order in the 16
// bytes. The halves write different channels, so neither overwrites the other's result.
struct Block_ETC_RGBA_pixels : EtcGeometry16,
                               CombinedBlock_4x4_pixels<Block_ETC2_channel<4, 0, 0>, Block_ETC_RGB_pixels<0>>
{
    static constexpr uint64_t kChannels[kChannelCount] = {1, 2, 3, 4};
    static constexpr uint64_t kFloatChannelMask = 0;
    static constexpr double kMinValues[kChannelCount] = {};
    // Both halves deliver 8-bit values, so the four channels share the maximum 255.
    static constexpr double kMaxValues[kChannelCount] = {0, 255, 255, 255, 255};
    static constexpr const uint8_t (&kFillBlock)[16] = kZeroFill;
};

// Two independent 11-bit blocks, red and then green, with one Signed argument for both; mixed
// signedness cannot be expressed.
template <int Signed>
struct Block_ETC_RG_pixels : EtcGeometry16,
                             CombinedBlock_4x4_pixels<Block_ETC2_channel<1, Signed, 1>, Block_ETC2_channel<2, Signed, 1>>
{
    static constexpr uint64_t kChannels[kChannelCount] = {1, 2};
    static constexpr uint64_t kFloatChannelMask = 0;
    // Ranges are in decoded integer units, so signed blocks span -1024..1023 in slots 1 and 2, in
    // step with the clamp in DecodeEac.
    static constexpr double kMinValues[kChannelCount] = {0, Signed ? -1024.0 : 0.0, Signed ? -1024.0 : 0.0};
    static constexpr double kMaxValues[kChannelCount] = {0, Signed ? 1023.0 : 2047.0, Signed ? 1023.0 : 2047.0};
    static constexpr const uint8_t (&kFillBlock)[16] = kZeroFill;
};

void RegisterEtcFormats()
{
    using Gl = FormatKey;
    // These lambdas are constexpr because the key they return is used as a template argument and
    // must be known at compile time.
    constexpr auto gl = [](uint32_t v) constexpr -> Gl { return MakeOpenGlInternalFormatKey(v); };
    constexpr auto vk = [](uint32_t v) constexpr -> Gl { return MakeVulkanFormatKey(v); };
    // ETC1 shares the ETC2 block type because ETC2 extends ETC1: it gives meaning to the
    // overflowing sums that valid ETC1 data does not contain.
    RegisterBlockFormat<gl(0x8D64), kFormatFlagsNone, Block_ETC_RGB_pixels<0>>("ETC1_RGB8");
    RegisterBlockFormat<gl(0x9274), kFormatFlagsNone, Block_ETC_RGB_pixels<0>>("RGB8_ETC2");
    RegisterBlockFormat<gl(0x9276), kFormatFlagsNone, Block_ETC_RGB_pixels<1>>("RGB8_PUNCHTHROUGH_ALPHA1_ETC2");
    RegisterBlockFormat<gl(0x9278), kFormatFlagsNone, Block_ETC_RGBA_pixels>("RGBA8_ETC2");
    RegisterBlockFormat<gl(0x9270), kFormatFlagsNone, Block_ETC2_channel<1, 0, 1>>("R11_EAC");
    RegisterBlockFormat<gl(0x9271), kFormatFlagsNone, Block_ETC2_channel<1, 1, 1>>("SIGNED_R11_EAC");
    RegisterBlockFormat<gl(0x9272), kFormatFlagsNone, Block_ETC_RG_pixels<0>>("RG11_EAC");
    RegisterBlockFormat<gl(0x9273), kFormatFlagsNone, Block_ETC_RG_pixels<1>>("SIGNED_RG11_EAC");
    // The sRGB variants reuse the block types of their linear partners and differ in the flag, so
    // the decoded values are the same numbers.
    RegisterBlockFormat<gl(0x88EE), kFormatFlagsSrgb, Block_ETC_RGB_pixels<0>>("ETC1_SRGB8");
    RegisterBlockFormat<gl(0x9275), kFormatFlagsSrgb, Block_ETC_RGB_pixels<0>>("SRGB8_ETC2");
    RegisterBlockFormat<gl(0x9277), kFormatFlagsSrgb, Block_ETC_RGB_pixels<1>>("SRGB8_PUNCHTHROUGH_ALPHA1_ETC2");
    RegisterBlockFormat<gl(0x9279), kFormatFlagsSrgb, Block_ETC_RGBA_pixels>("SRGB8_ALPHA8_ETC2");
    // Vulkan numbers alternate between UNORM and SRGB, so this group takes the odd values 147..151
    // and their sRGB partners follow at the end as 148, 150 and 152.
    RegisterBlockFormat<vk(147), kFormatFlagsNone, Block_ETC_RGB_pixels<0>>("ETC2_R8G8B8_UNORM_BLOCK");
    RegisterBlockFormat<vk(149), kFormatFlagsNone, Block_ETC_RGB_pixels<1>>("ETC2_R8G8B8A1_UNORM_BLOCK");
    RegisterBlockFormat<vk(151), kFormatFlagsNone, Block_ETC_RGBA_pixels>("ETC2_R8G8B8A8_UNORM_BLOCK");
    RegisterBlockFormat<vk(153), kFormatFlagsNone, Block_ETC2_channel<1, 0, 1>>("EAC_R11_UNORM_BLOCK");
    // Despite the normalised name, the type delivers integers in -1024..1023, the same as its
    // OpenGL counterpart.
    RegisterBlockFormat<vk(154), kFormatFlagsNone, Block_ETC2_channel<1, 1, 1>>("EAC_R11_SNORM_BLOCK");
    RegisterBlockFormat<vk(155), kFormatFlagsNone, Block_ETC_RG_pixels<0>>("EAC_R11G11_UNORM_BLOCK");
    RegisterBlockFormat<vk(156), kFormatFlagsNone, Block_ETC_RG_pixels<1>>("EAC_R11G11_SNORM_BLOCK");
    RegisterBlockFormat<vk(148), kFormatFlagsSrgb, Block_ETC_RGB_pixels<0>>("ETC2_R8G8B8_SRGB_BLOCK");
    RegisterBlockFormat<vk(150), kFormatFlagsSrgb, Block_ETC_RGB_pixels<1>>("ETC2_R8G8B8A1_SRGB_BLOCK");
    RegisterBlockFormat<vk(152), kFormatFlagsSrgb, Block_ETC_RGBA_pixels>("ETC2_R8G8B8A8_SRGB_BLOCK");
}

} // namespace

// The registration function has internal linkage, so this is the entry point that other source
// files can call. The formats are not registered until it runs.
void DoEtcFormats() { RegisterEtcFormats(); }

} // namespace Qor
