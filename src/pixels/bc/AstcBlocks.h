// Block types of the ASTC formats, one per 2D block size; every size decodes in the HDR profile.
#pragma once

#include <cfloat>

#include "pixels/bc/AstcDecoder.h"
#include "pixels/bc/BlockCompressedFormat.h"

namespace Qor
{

// Every size decodes in the HDR profile, so the sRGB formats read exactly like the linear ones.
template <int W, int H> struct ASTC_block : BlockGeometry<W, H, 16>
{
    struct Decoded
    {
        float m_texel[W * H * 4];
    };
    static void Decode(Decoded& decoded, const uint8_t* bytes)
    {
        DecodeAstcBlock(W, H, bytes, decoded.m_texel);
    }
    // The codec decodes a run of a row's blocks in one call faster than one block per call.
    static constexpr unsigned kRunBlocks = kAstcBlocksPerCall;
    static void DecodeRun(Decoded* decoded, const uint8_t* bytes, unsigned count)
    {
        float* texels[kAstcBlocksPerCall];
        for (unsigned i = 0; i < count; ++i)
            texels[i] = decoded[i].m_texel;
        DecodeAstcBlocks(W, H, bytes, count, texels);
    }
    static void Texel(const Decoded& decoded, unsigned t, double* values)
    {
        for (unsigned c = 0; c < 4; ++c)
            values[kChannelRed + c] = decoded.m_texel[t * 4 + c];
    }
    static constexpr uint64_t kChannels[kChannelCount] = {1, 2, 3, 4};
    static constexpr uint64_t kFloatChannelMask = 30;
    static constexpr double kMinValues[kChannelCount] = {0, -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    static constexpr double kMaxValues[kChannelCount] = {0, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    static constexpr uint8_t kFillBlock[16] = {};
};

// The names the format table gives these block types.
using astc_4x4_pixels = ASTC_block<4, 4>;
using astc_5x4_pixels = ASTC_block<5, 4>;
using astc_5x5_pixels = ASTC_block<5, 5>;
using astc_6x5_pixels = ASTC_block<6, 5>;
using astc_6x6_pixels = ASTC_block<6, 6>;
using astc_8x5_pixels = ASTC_block<8, 5>;
using astc_8x6_pixels = ASTC_block<8, 6>;
using astc_8x8_pixels = ASTC_block<8, 8>;
using astc_10x5_pixels = ASTC_block<10, 5>;
using astc_10x6_pixels = ASTC_block<10, 6>;
using astc_10x8_pixels = ASTC_block<10, 8>;
using astc_10x10_pixels = ASTC_block<10, 10>;
using astc_12x10_pixels = ASTC_block<12, 10>;
using astc_12x12_pixels = ASTC_block<12, 12>;

} // namespace Qor
