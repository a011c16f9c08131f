// Pure decoders of one compressed block each: S3TC/RGTC/LATC, BC6H, BC7, ETC1/ETC2 colour and EAC.
#pragma once

#include <cstdint>

#include "pixels/PixelCoding.h"

namespace Qor
{

// ---- S3TC, RGTC and LATC ---------------------------------------------------------------------

// Palette of one BC1 colour half in the fields' own scale (red and blue 0..31, green 0..63).
struct Bc1Palette
{
    double m_red[4];
    double m_green[4];
    double m_blue[4];
    double m_alpha[4]; // 0 for entry 3 of the three-colour palette, else 1
    uint64_t m_word;   // the 8 bytes, little-endian; texel i's index at bit 32 + 2i
    bool m_threeColour;
};

// allowThreeColour is false for the colour half of BC2 and BC3, which always uses four colours.
void BuildBc1Palette(Bc1Palette& palette, const uint8_t* bytes, bool allowThreeColour);

// Palette of one 8-value channel block in the endpoint scale (0..255, or -128..127 when signed).
struct Bc4Palette
{
    double m_entry[8];
    uint64_t m_word; // the 8 bytes, little-endian; texel i's index at bit 16 + 3i
};

void BuildBc4PaletteUnsigned(Bc4Palette& palette, const uint8_t* bytes);
void BuildBc4PaletteSigned(Bc4Palette& palette, const uint8_t* bytes);

// Palette values to the unit range: 0..1 unsigned, the even mapping 2(v + 128)/255 - 1 signed.
inline double NormaliseBc4Unsigned(double v)
{
    return (v - 0.0) / 255.0;
}
inline double NormaliseBc4Signed(double v)
{
    double t = v - (-128.0);
    t = t + t;
    t = t / 255.0;
    return t - 1.0;
}

// ---- BPTC ------------------------------------------------------------------------------------

// Sixteen texels, row-major, as doubles (BC6H leaves alpha unused).
struct Bc6hPixelBlock
{
    double m_red[16];
    double m_green[16];
    double m_blue[16];
};

struct Bc7PixelBlock
{
    double m_red[16];
    double m_green[16];
    double m_blue[16];
    double m_alpha[16];
};

void DecodeBc6hBlockUnsigned(Bc6hPixelBlock& block, const uint8_t* bytes);
void DecodeBc6hBlockSigned(Bc6hPixelBlock& block, const uint8_t* bytes);
// Endpoint unquantisation to 16 bits (components in place).
void UnquantizeBc6hUnsigned(int32_t (&endpoint)[3], int precision);
void UnquantizeBc6hSigned(int32_t& component, int precision);

// 16 texels x (R, G, B, A) single-precision values from 0 to 1.
void DecodeBc7Block(const uint8_t* bytes, float* out);
void DecodeBc7PixelBlock(Bc7PixelBlock& block, const uint8_t* bytes);

// ---- ETC and EAC (texels in column order: texel i at x = i / 4, y = i % 4) --------------------

struct DecodedEtcColorBlock
{
    uint8_t m_texel[16][4]; // R, G, B, A
    uint64_t m_word;        // the 8 bytes, big-endian
};

struct DecodedEacChannelBlock
{
    int16_t m_value[16];
    uint64_t m_word; // the 8 bytes, big-endian
};

void DecodeEtc2ColorBlock(DecodedEtcColorBlock& block, const uint8_t* bytes);
void DecodeEtc2PunchThroughBlock(DecodedEtcColorBlock& block, const uint8_t* bytes);
void DecodeEacBlockUnsigned(DecodedEacChannelBlock& block, const uint8_t* bytes);
void DecodeEacBlockSigned(DecodedEacChannelBlock& block, const uint8_t* bytes);
void DecodeEtc2AlphaBlock(DecodedEacChannelBlock& block, const uint8_t* bytes);

} // namespace Qor
