// The 56 ASTC formats: 14 block sizes under OpenGL linear and sRGB and Vulkan UNORM and SRGB names.
#include <cfloat>
#include <utility>

#include "pixels/BlockCompressedRegistration.h"
#include "pixels/bc/AstcDecoder.h"
#include "pixels/bc/BlockCompressedFormat.h"

namespace Qor
{
namespace
{

// Every size decodes in the HDR profile, so the sRGB formats read exactly like the linear ones.
template <int W, int H> struct ASTC_block : BlockGeometry<W, H, 16>
{
    // Cache for one decoded block. The format base's stream and ComputeRange fill it through
    // Decode and read it back through Texel.
    struct Decoded
    {
        // Row-major, four floats per texel in R, G, B, A order. In a 5x4 block, texel 7 is column
        // 2 of row 1 and starts at float 28.
        float m_texel[W * H * 4];
    };
    // No kRunBlocks is declared here, so RunBlocks yields 1 and the format base calls this once
    // per block. Error blocks come back as zeros, so the cache is fully written either way.
    static void Decode(Decoded& decoded, const uint8_t* bytes) { DecodeAstcBlock(W, H, bytes, decoded.m_texel); }
    // Writes the four colour channels and leaves the other entries of values as they were; t must
    // be below W * H.
    static void Texel(const Decoded& decoded, unsigned t, double* values)
    {
        for (unsigned c = 0; c < 4; ++c)
            values[kChannelRed + c] = decoded.m_texel[t * 4 + c];
    }
    // Channel ids in listing order. The unlisted entries are zero, and the first of them ends the
    // list, so kListedChannels comes out as 4.
    static constexpr uint64_t kChannels[kChannelCount] = {1, 2, 3, 4};
    // Bits 1 to 4, one for each listed channel: 2 + 4 + 8 + 16 = 30.
    static constexpr uint64_t kFloatChannelMask = 30;
    // Indexed by channel id, not by list position, so entry 0 is only a placeholder. HDR texels
    // are not confined to 0..1, hence the whole finite float range.
    static constexpr double kMinValues[kChannelCount] = {0, -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    static constexpr double kMaxValues[kChannelCount] = {0, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    static constexpr uint8_t kFillBlock[16] = {};
};

// One format to register. All fields but the name become template arguments, so the table has to
// stay constexpr.
struct AstcRow
{
    const char* m_name;
    uint64_t m_namespace;
    uint32_t m_value;
    // 1 on the sRGB rows and 0 on the others. It reaches the format class only; the block type,
    // and so the decoding, does not depend on it.
    FormatFlags m_flags;
    // Width and height must be a pair listed in the decoder's kSizes; for any other pair the
    // blocks decode to zeros.
    int m_width;
    int m_height;
};

constexpr uint64_t kGl = kFormatNamespaceOpenGlInternal;
constexpr uint64_t kVk = kFormatNamespaceVulkan;

// Registration order; 8x6 comes before 8x5 among the OpenGL names.
constexpr AstcRow kAstcRows[] = {
    {"RGBA_ASTC_4x4", kGl, 0x93B0, 0, 4, 4},
    {"RGBA_ASTC_5x4", kGl, 0x93B1, 0, 5, 4},
    {"RGBA_ASTC_5x5", kGl, 0x93B2, 0, 5, 5},
    {"RGBA_ASTC_6x5", kGl, 0x93B3, 0, 6, 5},
    {"RGBA_ASTC_6x6", kGl, 0x93B4, 0, 6, 6},
    {"RGBA_ASTC_8x6", kGl, 0x93B6, 0, 8, 6},
    {"RGBA_ASTC_8x5", kGl, 0x93B5, 0, 8, 5},
    {"RGBA_ASTC_8x8", kGl, 0x93B7, 0, 8, 8},
    {"RGBA_ASTC_10x5", kGl, 0x93B8, 0, 10, 5},
    {"RGBA_ASTC_10x6", kGl, 0x93B9, 0, 10, 6},
    {"RGBA_ASTC_10x8", kGl, 0x93BA, 0, 10, 8},
    {"RGBA_ASTC_10x10", kGl, 0x93BB, 0, 10, 10},
    {"RGBA_ASTC_12x10", kGl, 0x93BC, 0, 12, 10},
    {"RGBA_ASTC_12x12", kGl, 0x93BD, 0, 12, 12},
    {"SRGB8_ALPHA8_ASTC_4x4", kGl, 0x93D0, 1, 4, 4},
    {"SRGB8_ALPHA8_ASTC_5x4", kGl, 0x93D1, 1, 5, 4},
    {"SRGB8_ALPHA8_ASTC_5x5", kGl, 0x93D2, 1, 5, 5},
    {"SRGB8_ALPHA8_ASTC_6x5", kGl, 0x93D3, 1, 6, 5},
    {"SRGB8_ALPHA8_ASTC_6x6", kGl, 0x93D4, 1, 6, 6},
    {"SRGB8_ALPHA8_ASTC_8x6", kGl, 0x93D6, 1, 8, 6},
    {"SRGB8_ALPHA8_ASTC_8x5", kGl, 0x93D5, 1, 8, 5},
    {"SRGB8_ALPHA8_ASTC_8x8", kGl, 0x93D7, 1, 8, 8},
    {"SRGB8_ALPHA8_ASTC_10x5", kGl, 0x93D8, 1, 10, 5},
    {"SRGB8_ALPHA8_ASTC_10x6", kGl, 0x93D9, 1, 10, 6},
    {"SRGB8_ALPHA8_ASTC_10x8", kGl, 0x93DA, 1, 10, 8},
    {"SRGB8_ALPHA8_ASTC_10x10", kGl, 0x93DB, 1, 10, 10},
    {"SRGB8_ALPHA8_ASTC_12x10", kGl, 0x93DC, 1, 12, 10},
    {"SRGB8_ALPHA8_ASTC_12x12", kGl, 0x93DD, 1, 12, 12},
    {"ASTC_4x4_UNORM_BLOCK", kVk, 157, 0, 4, 4},
    {"ASTC_5x4_UNORM_BLOCK", kVk, 159, 0, 5, 4},
    {"ASTC_5x5_UNORM_BLOCK", kVk, 161, 0, 5, 5},
    {"ASTC_6x5_UNORM_BLOCK", kVk, 163, 0, 6, 5},
    {"ASTC_6x6_UNORM_BLOCK", kVk, 165, 0, 6, 6},
    {"ASTC_8x5_UNORM_BLOCK", kVk, 167, 0, 8, 5},
    {"ASTC_8x6_UNORM_BLOCK", kVk, 169, 0, 8, 6},
    {"ASTC_8x8_UNORM_BLOCK", kVk, 171, 0, 8, 8},
    {"ASTC_10x5_UNORM_BLOCK", kVk, 173, 0, 10, 5},
    {"ASTC_10x6_UNORM_BLOCK", kVk, 175, 0, 10, 6},
    {"ASTC_10x8_UNORM_BLOCK", kVk, 177, 0, 10, 8},
    {"ASTC_10x10_UNORM_BLOCK", kVk, 179, 0, 10, 10},
    {"ASTC_12x10_UNORM_BLOCK", kVk, 181, 0, 12, 10},
    {"ASTC_12x12_UNORM_BLOCK", kVk, 183, 0, 12, 12},
    {"ASTC_4x4_SRGB_BLOCK", kVk, 158, 1, 4, 4},
    {"ASTC_5x4_SRGB_BLOCK", kVk, 160, 1, 5, 4},
    {"ASTC_5x5_SRGB_BLOCK", kVk, 162, 1, 5, 5},
    {"ASTC_6x5_SRGB_BLOCK", kVk, 164, 1, 6, 5},
    {"ASTC_6x6_SRGB_BLOCK", kVk, 166, 1, 6, 6},
    {"ASTC_8x5_SRGB_BLOCK", kVk, 168, 1, 8, 5},
    {"ASTC_8x6_SRGB_BLOCK", kVk, 170, 1, 8, 6},
    {"ASTC_8x8_SRGB_BLOCK", kVk, 172, 1, 8, 8},
    {"ASTC_10x5_SRGB_BLOCK", kVk, 174, 1, 10, 5},
    {"ASTC_10x6_SRGB_BLOCK", kVk, 176, 1, 10, 6},
    {"ASTC_10x8_SRGB_BLOCK", kVk, 178, 1, 10, 8},
    {"ASTC_10x10_SRGB_BLOCK", kVk, 180, 1, 10, 10},
    {"ASTC_12x10_SRGB_BLOCK", kVk, 182, 1, 12, 10},
    {"ASTC_12x12_SRGB_BLOCK", kVk, 184, 1, 12, 12},
};

// The row number is a template parameter because the key, flags and block size must be
// compile-time constants. Row 0 yields the kGl key for 0x93B0, flags 0 and ASTC_block<4, 4>.
template <size_t I> void RegisterAstcRow()
{
    constexpr AstcRow row = kAstcRows[I];
    RegisterBlockFormat<MakeFormatKey(row.m_namespace, row.m_value), row.m_flags, ASTC_block<row.m_width, row.m_height>>(
        row.m_name);
}

// The comma fold runs left to right, so formats register in table order; this matters because the
// first format to claim a key keeps it.
template <size_t... I> void RegisterAstcRows(std::index_sequence<I...>) { (RegisterAstcRow<I>(), ...); }

// The codec builds its tables when a block size's context is first made (on first decode).
void RegisterAstcFormats() { RegisterAstcRows(std::make_index_sequence<std::size(kAstcRows)>()); }

} // namespace

// Entry point with external linkage. The sequence length comes from the table, so an added row is
// registered without further edits. A repeated call builds nothing new, since each format is a
// function-local static.
void DoAstcFormats() { RegisterAstcFormats(); }

} // namespace Qor
