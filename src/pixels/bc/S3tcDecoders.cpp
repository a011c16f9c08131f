// BC1 colour palettes, the 8-value channel palettes of BC3 alpha, BC4 and BC5, and binary16 widening.
#include <bit>
#include <cstring>

#include "pixels/bc/BlockDecoders.h"

namespace Qor
{
namespace
{

// Byte 0 ends up in bits 7..0, the reverse of the ETC word. The selector shifts of the block types
// depend on this order.
uint64_t LittleEndianWord(const uint8_t* bytes)
{
    uint64_t word = 0;
    for (int i = 7; i >= 0; --i)
        word = (word << 8) | bytes[i];
    return word;
}

// Shared by both signednesses: e0 and e1 are already converted to double.
void FillBc4Palette(Bc4Palette& palette, double e0, double e1, double low, double high)
{
    double* p = palette.m_entry;
    p[0] = e0;
    p[1] = e1;
    // Equal endpoints take the else branch. Here e0 = 70 and e1 = 0 give 60, 50, 40, 30, 20, 10
    // for entries 2 to 7.
    if (e0 > e1)
    {
        p[2] = (e0 * 6 + e1) / 7;
        p[3] = (e1 + e1 + e0 * 5) / 7;
        p[4] = (e1 * 3 + e0 * 4) / 7;
        p[5] = (e1 * 4 + e0 * 3) / 7;
        p[6] = (e0 + e0 + e1 * 5) / 7;
        p[7] = (e1 * 6 + e0) / 7;
    }
    else
    {
        // Four steps between the endpoints, then two fixed values: e0 = 0 and e1 = 50 give 10, 20,
        // 30, 40, low, high.
        p[2] = (e0 * 4 + e1) / 5;
        p[3] = (e1 + e1 + e0 * 3) / 5;
        p[4] = (e0 + e0 + e1 * 3) / 5;
        p[5] = (e1 * 4 + e0) / 5;
        p[6] = low;
        p[7] = high;
    }
}

} // namespace

void BuildBc1Palette(Bc1Palette& palette, const uint8_t* bytes, bool allowThreeColour)
{
    const unsigned c0 = bytes[0] | (unsigned(bytes[1]) << 8);
    const unsigned c1 = bytes[2] | (unsigned(bytes[3]) << 8);
    palette.m_word = LittleEndianWord(bytes);
    // Compares the packed 16-bit endpoints, not single channels, and counts equality as
    // three-colour.
    palette.m_threeColour = allowThreeColour && c0 <= c1;

    auto fill = [&](double* entry, double e0, double e1)
    {
        entry[0] = e0;
        entry[1] = e1;
        if (palette.m_threeColour)
        {
            // Kept in double without rounding: 31 and 0 give 15.5.
            entry[2] = (e1 + e0) * 0.5;
            entry[3] = 0.0;
        }
        else
        {
            entry[2] = (e0 + e0 + e1) / 3;
            entry[3] = (e1 + e1 + e0) / 3;
        }
    };
    fill(palette.m_red, double(c0 >> 11), double(c1 >> 11));
    fill(palette.m_green, double((c0 >> 5) & 0x3F), double((c1 >> 5) & 0x3F));
    fill(palette.m_blue, double(c0 & 0x1F), double(c1 & 0x1F));
    palette.m_alpha[0] = palette.m_alpha[1] = palette.m_alpha[2] = 1.0;
    // Entry 3 is transparent just in the three-colour palette, where its colour is also zero.
    palette.m_alpha[3] = palette.m_threeColour ? 0.0 : 1.0;
}

void BuildBc4PaletteUnsigned(Bc4Palette& palette, const uint8_t* bytes)
{
    palette.m_word = LittleEndianWord(bytes);
    FillBc4Palette(palette, double(bytes[0]), double(bytes[1]), 0.0, 255.0);
}

void BuildBc4PaletteSigned(Bc4Palette& palette, const uint8_t* bytes)
{
    palette.m_word = LittleEndianWord(bytes);
    // The sign conversion comes before the comparison in FillBc4Palette: bytes 0x01 and 0xFF are 1
    // and -1, so the eight-step branch is chosen, while unsigned they would choose the other.
    FillBc4Palette(palette, double(int8_t(bytes[0])), double(int8_t(bytes[1])), -128.0, 127.0);
}

} // namespace Qor
