// ETC1/ETC2 colour blocks (individual, differential, T, H, planar, punch-through) and EAC channels.
#include <algorithm>

#include "pixels/bc/BlockDecoders.h"

namespace Qor
{
namespace
{

// Rows by index value (0: +a, 1: +b, 2: -a, 3: -b); rows 8..15 are the punch-through rows
// with the small modifiers zeroed, used when the opaque bit is clear.
constexpr int16_t kEtcModifierTable[16][4] = {
    {2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183},
    {0, 8, 0, -8},      {0, 17, 0, -17},    {0, 29, 0, -29},      {0, 42, 0, -42},
    {0, 60, 0, -60},    {0, 80, 0, -80},    {0, 106, 0, -106},    {0, 183, 0, -183},
};

// Distances for the T and H modes, looked up with a three-bit index. T mode reads the whole index
// from the block, while H mode reads two bits and derives the lowest from the order of its two
// base colours.
constexpr int16_t kEtcDistanceTable[8] = {3, 6, 11, 16, 23, 32, 41, 64};

// Shared by the EAC 11-bit channels and the ETC2 8-bit alpha block.
constexpr int16_t kEacModifierTable[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8},
};

// The first byte lands in bits 63..56 and the last in bits 7..0, so the bit positions used below
// count down from 63 in byte order. Eight bytes must be readable at the pointer.
uint64_t BigEndianWord(const uint8_t* bytes)
{
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i)
        word = (word << 8) | bytes[i];
    return word;
}

// Both ends are inclusive: Bits(w, 60, 59) gives a two-bit value. The field must be narrower than
// 64 bits, because the mask shifts a 64-bit one by the field's width.
unsigned Bits(uint64_t word, unsigned high, unsigned low)
{
    return unsigned((word >> low) & ((uint64_t(1) << (high - low + 1)) - 1));
}

uint8_t Clamp255(int v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

// Channels are int rather than bytes so that a base plus a modifier may leave 0..255 and still be
// clamped correctly later.
struct Rgb
{
    int r, g, b;
};

// Colour texel i's 2-bit index: MSB from bits 16..31, LSB from bits 0..15.
unsigned ColourIndex(uint64_t word, unsigned i)
{
    return unsigned(((word >> (16 + i)) & 1) * 2 + ((word >> i) & 1));
}

// Colour may arrive out of range and is clamped here, but alpha is just narrowed to a byte, so
// callers must pass 0..255; those in this file pass 0 or 255.
void SetTexel(DecodedEtcColorBlock& block, unsigned i, int r, int g, int b, int a)
{
    block.m_texel[i][0] = Clamp255(r);
    block.m_texel[i][1] = Clamp255(g);
    block.m_texel[i][2] = Clamp255(b);
    block.m_texel[i][3] = uint8_t(a);
}

// Paints a block made of two halves, each with its own base colour and modifier row. The
// individual and differential modes both end here and differ in how the bases were stored.
template <bool PunchThrough>
void DecodeSubBlocks(DecodedEtcColorBlock& block, Rgb base1, unsigned row1, Rgb base2, unsigned row2,
                     bool flip, bool opaque)
{
    for (unsigned i = 0; i < 16; ++i)
    {
        // Texels run down the columns, so i = 6 is x = 1, y = 2. With flip set that texel is in
        // the lower half and takes base2; with flip clear it is in the left half and takes base1.
        const unsigned x = i / 4, y = i % 4;
        const bool second = flip ? y >= 2 : x >= 2;
        const Rgb& base = second ? base2 : base1;
        const unsigned k = ColourIndex(block.m_word, i);
        // Index 2 turns into transparent black when the opaque bit is clear. This test has to
        // precede the table lookup, since rows 8..15 hold a modifier of 0 for index 2 and would
        // give the plain base colour.
        if (PunchThrough && !opaque && k == 2)
        {
            SetTexel(block, i, 0, 0, 0, 0);
            continue;
        }
        // One modifier shifts the three channels together, changing brightness. A base of 248 with
        // row 1 and index 1 gives 248 + 17 = 265, which SetTexel cuts to 255.
        const int m = kEtcModifierTable[second ? row2 : row1][k];
        SetTexel(block, i, base.r + m, base.g + m, base.b + m, 255);
    }
}

// Used by the T and H modes, where the index picks a finished colour directly and there are no
// halves or modifier rows.
template <bool PunchThrough>
void ApplyPaintPalette(DecodedEtcColorBlock& block, const Rgb (&paint)[4], bool opaque)
{
    for (unsigned i = 0; i < 16; ++i)
    {
        const unsigned k = ColourIndex(block.m_word, i);
        if (PunchThrough && !opaque && k == 2)
            SetTexel(block, i, 0, 0, 0, 0);
        else
            SetTexel(block, i, paint[k].r, paint[k].g, paint[k].b, 255);
    }
}

Rgb Offset(Rgb c, int d)
{
    return {std::clamp(c.r + d, 0, 255), std::clamp(c.g + d, 0, 255), std::clamp(c.b + d, 0, 255)};
}

template <bool PunchThrough> void DecodeTMode(DecodedEtcColorBlock& block, bool opaque)
{
    const uint64_t w = block.m_word;
    // Red is split around bit 58 because bits 63..61 and 58 are taken up with forcing the red sum
    // out of range, which is what selects this mode. Multiplying by 17 repeats the four bits: 10
    // becomes 170.
    const Rgb base1{int((Bits(w, 60, 59) << 2 | Bits(w, 57, 56)) * 17), int(Bits(w, 55, 52) * 17),
                    int(Bits(w, 51, 48) * 17)};
    const Rgb base2{int(Bits(w, 47, 44) * 17), int(Bits(w, 43, 40) * 17), int(Bits(w, 39, 36) * 17)};
    // Bit 33 is skipped because it is the mode or opaque flag. Bits 35..34 equal to 2 with bit 32
    // set give index 5, a distance of 32.
    const int d = kEtcDistanceTable[Bits(w, 35, 34) * 2 + Bits(w, 32, 32)];
    const Rgb paint[4] = {base1, Offset(base2, d), base2, Offset(base2, -d)};
    ApplyPaintPalette<PunchThrough>(block, paint, opaque);
}

template <bool PunchThrough> void DecodeHMode(DecodedEtcColorBlock& block, bool opaque)
{
    const uint64_t w = block.m_word;
    // The gaps at bits 63, 55..53 and 50 carry no colour: bit 63 keeps the red sum in range, and
    // the others push the green sum out of it.
    const unsigned r1 = Bits(w, 62, 59), g1 = Bits(w, 58, 56) << 1 | Bits(w, 52, 52),
                   b1 = Bits(w, 51, 51) << 3 | Bits(w, 49, 47);
    const unsigned r2 = Bits(w, 46, 43), g2 = Bits(w, 42, 39), b2 = Bits(w, 38, 35);
    // The order of the two bases carries one bit of the distance index without storing it. Equal
    // colours count as 1, so bit 34 set, bit 32 clear and equal bases give index 5, a distance of
    // 32.
    const unsigned o = (r1 << 8 | g1 << 4 | b1) >= (r2 << 8 | g2 << 4 | b2) ? 1 : 0;
    const int d = kEtcDistanceTable[Bits(w, 34, 34) * 4 + Bits(w, 32, 32) * 2 + o];
    const Rgb base1{int(r1 * 17), int(g1 * 17), int(b1 * 17)};
    const Rgb base2{int(r2 * 17), int(g2 * 17), int(b2 * 17)};
    const Rgb paint[4] = {Offset(base1, d), Offset(base1, -d), Offset(base2, d), Offset(base2, -d)};
    ApplyPaintPalette<PunchThrough>(block, paint, opaque);
}

// Blends three corner colours across the block and uses no texel indices. It takes no opaque flag,
// so alpha is 255 even for a punch-through block whose opaque bit is clear.
void DecodePlanar(DecodedEtcColorBlock& block)
{
    const uint64_t w = block.m_word;
    // The top bits are repeated below so that full scale stays full scale: 63 becomes 252 + 3 =
    // 255.
    auto six = [](unsigned v) { return int((v << 2) | (v >> 4)); };
    auto seven = [](unsigned v) { return int((v << 1) | (v >> 6)); };
    const int ro = six(Bits(w, 62, 57));
    const int go = seven(Bits(w, 56, 56) << 6 | Bits(w, 54, 49));
    const int bo = six(Bits(w, 48, 48) << 5 | Bits(w, 44, 43) << 3 | Bits(w, 41, 39));
    const int rh = six(Bits(w, 38, 34) << 1 | Bits(w, 32, 32));
    const int gh = seven(Bits(w, 31, 25));
    const int bh = six(Bits(w, 24, 19));
    const int rv = six(Bits(w, 18, 13));
    const int gv = seven(Bits(w, 12, 6));
    const int bv = six(Bits(w, 5, 0));
    for (unsigned i = 0; i < 16; ++i)
    {
        const int x = int(i / 4), y = int(i % 4);
        // The origin colour sits at x = 0, y = 0, and the other two would be reached at x = 4 and
        // y = 4. Adding 2 rounds the division by 4. With o = v = 0, h = 255, x = 3, y = 0 the
        // result is 767 >> 2 = 191. Sums can leave 0..255 and rely on SetTexel to clamp.
        auto channel = [&](int o, int h, int v) { return (4 * o + x * (h - o) + y * (v - o) + 2) >> 2; };
        SetTexel(block, i, channel(ro, rh, rv), channel(go, gh, gv), channel(bo, bh, bv), 255);
    }
}

int Expand5(unsigned v)
{
    return int((v << 3) | (v >> 2));
}

// Three-bit two's complement: 0..3 stay as they are, 4..7 become -4..-1.
int Delta3(unsigned v)
{
    return v >= 4 ? int(v) - 8 : int(v);
}

template <bool PunchThrough> void DecodeColourBlock(DecodedEtcColorBlock& block, const uint8_t* bytes)
{
    for (auto& texel : block.m_texel)
        texel[0] = texel[1] = texel[2] = texel[3] = 0;
    const uint64_t w = block.m_word = BigEndianWord(bytes);
    const bool bit33 = Bits(w, 33, 33) != 0;
    const unsigned cw1 = Bits(w, 39, 37), cw2 = Bits(w, 36, 34);
    const bool flip = Bits(w, 32, 32) != 0;

    // Individual mode exists just for blocks without punch-through; with it, bit 33 means opaque
    // and the block is always read as base plus delta.
    if (!PunchThrough && !bit33)
    {
        const Rgb base1{int(Bits(w, 63, 60) * 17), int(Bits(w, 55, 52) * 17), int(Bits(w, 47, 44) * 17)};
        const Rgb base2{int(Bits(w, 59, 56) * 17), int(Bits(w, 51, 48) * 17), int(Bits(w, 43, 40) * 17)};
        DecodeSubBlocks<false>(block, base1, cw1, base2, cw2, flip, true);
        return;
    }
    const bool opaque = PunchThrough ? bit33 : true;
    const int r = int(Bits(w, 63, 59)), g = int(Bits(w, 55, 51)), b = int(Bits(w, 47, 43));
    const int r2 = r + Delta3(Bits(w, 58, 56)), g2 = g + Delta3(Bits(w, 50, 48)),
              b2 = b + Delta3(Bits(w, 42, 40));
    // An out-of-range second base marks a special mode: red 30 with delta 3 gives 33 and selects T
    // mode. The tests must stay in the order red, green, blue, since the bits of a later channel
    // hold colour data once an earlier one has overflowed.
    if (r2 < 0 || r2 > 31)
        DecodeTMode<PunchThrough>(block, opaque);
    else if (g2 < 0 || g2 > 31)
        DecodeHMode<PunchThrough>(block, opaque);
    else if (b2 < 0 || b2 > 31)
        DecodePlanar(block);
    else
    {
        const Rgb base1{Expand5(unsigned(r)), Expand5(unsigned(g)), Expand5(unsigned(b))};
        const Rgb base2{Expand5(unsigned(r2)), Expand5(unsigned(g2)), Expand5(unsigned(b2))};
        // Moves rows 0..7 to 8..15, where the small modifiers are zero.
        const unsigned rowOffset = (PunchThrough && !opaque) ? 8 : 0;
        DecodeSubBlocks<PunchThrough>(block, base1, cw1 + rowOffset, base2, cw2 + rowOffset, flip, opaque);
    }
}

enum class EacKind
{
    Unsigned11,
    Signed11,
    Alpha8
};

template <EacKind Kind> void DecodeEac(DecodedEacChannelBlock& block, const uint8_t* bytes)
{
    for (int16_t& v : block.m_value)
        v = 0;
    const uint64_t w = block.m_word = BigEndianWord(bytes);
    const unsigned multiplier = Bits(w, 55, 52);
    const int16_t* row = kEacModifierTable[Bits(w, 51, 48)];
    int base;
    // -128 is raised to -127, so the signed base range is symmetric.
    if (Kind == EacKind::Signed11)
        base = std::max(int(int8_t(Bits(w, 63, 56))), -127);
    else
        base = int(Bits(w, 63, 56));
    // A multiplier of 0 gives a factor of 1, not 0, so the 11-bit kinds keep fine steps of the
    // modifier. Alpha8 uses the multiplier itself, so there 0 gives a flat block.
    const int factor = multiplier ? int(multiplier) * 8 : 1;
    for (unsigned i = 0; i < 16; ++i)
    {
        // Three-bit indices run downwards from bit 47: texel 0 uses bits 47..45 and texel 15 uses
        // bits 2..0.
        const int mod = row[Bits(w, 47 - 3 * i, 45 - 3 * i)];
        int value;
        if (Kind == EacKind::Unsigned11)
            value = std::clamp(base * 8 + 4 + mod * factor, 0, 2047);
        else if (Kind == EacKind::Signed11)
            value = std::clamp(base * 8 + mod * factor, -1024, 1023);
        else
            value = std::clamp(base + mod * int(multiplier), 0, 255);
        block.m_value[i] = int16_t(value);
    }
}

} // namespace

void DecodeEtc2ColorBlock(DecodedEtcColorBlock& block, const uint8_t* bytes)
{
    DecodeColourBlock<false>(block, bytes);
}
void DecodeEtc2PunchThroughBlock(DecodedEtcColorBlock& block, const uint8_t* bytes)
{
    DecodeColourBlock<true>(block, bytes);
}
void DecodeEacBlockUnsigned(DecodedEacChannelBlock& block, const uint8_t* bytes)
{
    DecodeEac<EacKind::Unsigned11>(block, bytes);
}
void DecodeEacBlockSigned(DecodedEacChannelBlock& block, const uint8_t* bytes)
{
    DecodeEac<EacKind::Signed11>(block, bytes);
}
void DecodeEtc2AlphaBlock(DecodedEacChannelBlock& block, const uint8_t* bytes)
{
    DecodeEac<EacKind::Alpha8>(block, bytes);
}

} // namespace Qor
