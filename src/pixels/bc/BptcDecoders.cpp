// BC6H (unsigned and signed) and BC7 block decoding after the published BPTC definitions.
#include <bit>
#include <cstring>

#include "pixels/bc/BlockDecoders.h"
#include "pixels/bc/BptcTables.h"

namespace Qor
{
namespace
{

// The 128 block bits, little-endian; reads never go past bit 127.
class BlockBits
{
public:
    explicit BlockBits(const uint8_t* bytes)
    {
        std::memcpy(&m_lo, bytes, 8);
        std::memcpy(&m_hi, bytes + 8, 8);
        if constexpr (std::endian::native == std::endian::big)
        {
            m_lo = __builtin_bswap64(m_lo);
            m_hi = __builtin_bswap64(m_hi);
        }
    }

    // count <= 32 bits from position pos.
    uint32_t Get(unsigned pos, unsigned count) const
    {
        uint64_t value;
        if (pos >= 64)
            value = m_hi >> (pos - 64);
        else if (pos == 0)
            value = m_lo;
        else
            value = (m_lo >> pos) | (m_hi << (64 - pos));
        return count >= 32 ? uint32_t(value) : uint32_t(value & ((uint64_t(1) << count) - 1));
    }

    uint32_t Read(unsigned count)
    {
        const uint32_t value = Get(m_pos, count);
        m_pos += count;
        return value;
    }

    unsigned Position() const { return m_pos; }
    void Seek(unsigned pos) { m_pos = pos; }

private:
    uint64_t m_lo = 0;
    uint64_t m_hi = 0;
    unsigned m_pos = 0;
};

int32_t SignExtend(int32_t value, int bits)
{
    const uint32_t mask = (uint32_t(1) << bits) - 1;
    const uint32_t v = uint32_t(value) & mask;
    return (v & (uint32_t(1) << (bits - 1))) ? int32_t(v | ~mask) : int32_t(v);
}

// ---- BC6H ------------------------------------------------------------------------------------

// Endpoint component fields: endpoint e, channel c at e * 3 + c (E0 = R0 G0 B0, ... E3).
enum Bc6Field : uint8_t
{
    R0, G0, B0, R1, G1, B1, R2, G2, B2, R3, G3, B3
};

// count block bits, in order, to bits lsb .. lsb + count - 1 of a field.
struct Bc6Segment
{
    uint8_t m_field;
    uint8_t m_lsb;
    uint8_t m_count;
};

struct Bc6Mode
{
    uint8_t m_code;
    uint8_t m_regions;
    uint8_t m_precision;
    uint8_t m_deltaBits[3];
    bool m_transformed;
    uint8_t m_segmentCount;
    Bc6Segment m_segments[32];
};

// The published BC6H field layout of each mode, in block-bit order after the mode bits.
constexpr Bc6Mode kBc6Modes[] = {
    {0x00, 2, 10, {5, 5, 5}, true, 19,
     {{G2, 4, 1}, {B2, 4, 1}, {B3, 4, 1}, {R0, 0, 10}, {G0, 0, 10}, {B0, 0, 10}, {R1, 0, 5}, {G3, 4, 1},
      {G2, 0, 4}, {G1, 0, 5}, {B3, 0, 1}, {G3, 0, 4}, {B1, 0, 5}, {B3, 1, 1}, {B2, 0, 4}, {R2, 0, 5},
      {B3, 2, 1}, {R3, 0, 5}, {B3, 3, 1}}},
    {0x01, 2, 7, {6, 6, 6}, true, 23,
     {{G2, 5, 1}, {G3, 4, 1}, {G3, 5, 1}, {R0, 0, 7}, {B3, 0, 1}, {B3, 1, 1}, {B2, 4, 1}, {G0, 0, 7},
      {B2, 5, 1}, {B3, 2, 1}, {G2, 4, 1}, {B0, 0, 7}, {B3, 3, 1}, {B3, 5, 1}, {B3, 4, 1}, {R1, 0, 6},
      {G2, 0, 4}, {G1, 0, 6}, {G3, 0, 4}, {B1, 0, 6}, {B2, 0, 4}, {R2, 0, 6}, {R3, 0, 6}}},
    {0x02, 2, 11, {5, 4, 4}, true, 18,
     {{R0, 0, 10}, {G0, 0, 10}, {B0, 0, 10}, {R1, 0, 5}, {R0, 10, 1}, {G2, 0, 4}, {G1, 0, 4}, {G0, 10, 1},
      {B3, 0, 1}, {G3, 0, 4}, {B1, 0, 4}, {B0, 10, 1}, {B3, 1, 1}, {B2, 0, 4}, {R2, 0, 5}, {B3, 2, 1},
      {R3, 0, 5}, {B3, 3, 1}}},
    {0x06, 2, 11, {4, 5, 4}, true, 20,
     {{R0, 0, 10}, {G0, 0, 10}, {B0, 0, 10}, {R1, 0, 4}, {R0, 10, 1}, {G3, 4, 1}, {G2, 0, 4}, {G1, 0, 5},
      {G0, 10, 1}, {G3, 0, 4}, {B1, 0, 4}, {B0, 10, 1}, {B3, 1, 1}, {B2, 0, 4}, {R2, 0, 4}, {B3, 0, 1},
      {B3, 2, 1}, {R3, 0, 4}, {G2, 4, 1}, {B3, 3, 1}}},
    {0x0A, 2, 11, {4, 4, 5}, true, 20,
     {{R0, 0, 10}, {G0, 0, 10}, {B0, 0, 10}, {R1, 0, 4}, {R0, 10, 1}, {B2, 4, 1}, {G2, 0, 4}, {G1, 0, 4},
      {G0, 10, 1}, {B3, 0, 1}, {G3, 0, 4}, {B1, 0, 5}, {B0, 10, 1}, {B2, 0, 4}, {R2, 0, 4}, {B3, 1, 1},
      {B3, 2, 1}, {R3, 0, 4}, {B3, 4, 1}, {B3, 3, 1}}},
    {0x0E, 2, 9, {5, 5, 5}, true, 19,
     {{R0, 0, 9}, {B2, 4, 1}, {G0, 0, 9}, {G2, 4, 1}, {B0, 0, 9}, {B3, 4, 1}, {R1, 0, 5}, {G3, 4, 1},
      {G2, 0, 4}, {G1, 0, 5}, {B3, 0, 1}, {G3, 0, 4}, {B1, 0, 5}, {B3, 1, 1}, {B2, 0, 4}, {R2, 0, 5},
      {B3, 2, 1}, {R3, 0, 5}, {B3, 3, 1}}},
    {0x12, 2, 8, {6, 5, 5}, true, 19,
     {{R0, 0, 8}, {G3, 4, 1}, {B2, 4, 1}, {G0, 0, 8}, {B3, 2, 1}, {G2, 4, 1}, {B0, 0, 8}, {B3, 3, 1},
      {B3, 4, 1}, {R1, 0, 6}, {G2, 0, 4}, {G1, 0, 5}, {B3, 0, 1}, {G3, 0, 4}, {B1, 0, 5}, {B3, 1, 1},
      {B2, 0, 4}, {R2, 0, 6}, {R3, 0, 6}}},
    {0x16, 2, 8, {5, 6, 5}, true, 21,
     {{R0, 0, 8}, {B3, 0, 1}, {B2, 4, 1}, {G0, 0, 8}, {G2, 5, 1}, {G2, 4, 1}, {B0, 0, 8}, {G3, 5, 1},
      {B3, 4, 1}, {R1, 0, 5}, {G3, 4, 1}, {G2, 0, 4}, {G1, 0, 6}, {G3, 0, 4}, {B1, 0, 5}, {B3, 1, 1},
      {B2, 0, 4}, {R2, 0, 5}, {B3, 2, 1}, {R3, 0, 5}, {B3, 3, 1}}},
    {0x1A, 2, 8, {5, 5, 6}, true, 21,
     {{R0, 0, 8}, {B3, 1, 1}, {B2, 4, 1}, {G0, 0, 8}, {B2, 5, 1}, {G2, 4, 1}, {B0, 0, 8}, {B3, 5, 1},
      {B3, 4, 1}, {R1, 0, 5}, {G3, 4, 1}, {G2, 0, 4}, {G1, 0, 5}, {B3, 0, 1}, {G3, 0, 4}, {B1, 0, 6},
      {B2, 0, 4}, {R2, 0, 5}, {B3, 2, 1}, {R3, 0, 5}, {B3, 3, 1}}},
    {0x1E, 2, 6, {6, 6, 6}, false, 23,
     {{R0, 0, 6}, {G3, 4, 1}, {B3, 0, 1}, {B3, 1, 1}, {B2, 4, 1}, {G0, 0, 6}, {G2, 5, 1}, {B2, 5, 1},
      {B3, 2, 1}, {G2, 4, 1}, {B0, 0, 6}, {G3, 5, 1}, {B3, 3, 1}, {B3, 5, 1}, {B3, 4, 1}, {R1, 0, 6},
      {G2, 0, 4}, {G1, 0, 6}, {G3, 0, 4}, {B1, 0, 6}, {B2, 0, 4}, {R2, 0, 6}, {R3, 0, 6}}},
    {0x03, 1, 10, {10, 10, 10}, false, 6,
     {{R0, 0, 10}, {G0, 0, 10}, {B0, 0, 10}, {R1, 0, 10}, {G1, 0, 10}, {B1, 0, 10}}},
    {0x07, 1, 11, {9, 9, 9}, true, 9,
     {{R0, 0, 10}, {G0, 0, 10}, {B0, 0, 10}, {R1, 0, 9}, {R0, 10, 1}, {G1, 0, 9}, {G0, 10, 1}, {B1, 0, 9},
      {B0, 10, 1}}},
    // The high base bits of the last two modes are stored most significant first.
    {0x0B, 1, 12, {8, 8, 8}, true, 12,
     {{R0, 0, 10}, {G0, 0, 10}, {B0, 0, 10}, {R1, 0, 8}, {R0, 11, 1}, {R0, 10, 1}, {G1, 0, 8}, {G0, 11, 1},
      {G0, 10, 1}, {B1, 0, 8}, {B0, 11, 1}, {B0, 10, 1}}},
    {0x0F, 1, 16, {4, 4, 4}, true, 24,
     {{R0, 0, 10}, {G0, 0, 10}, {B0, 0, 10}, {R1, 0, 4}, {R0, 15, 1}, {R0, 14, 1}, {R0, 13, 1}, {R0, 12, 1},
      {R0, 11, 1}, {R0, 10, 1}, {G1, 0, 4}, {G0, 15, 1}, {G0, 14, 1}, {G0, 13, 1}, {G0, 12, 1}, {G0, 11, 1},
      {G0, 10, 1}, {B1, 0, 4}, {B0, 15, 1}, {B0, 14, 1}, {B0, 13, 1}, {B0, 12, 1}, {B0, 11, 1},
      {B0, 10, 1}}},
};

const Bc6Mode* FindBc6Mode(unsigned code)
{
    for (const Bc6Mode& mode : kBc6Modes)
        if (mode.m_code == code)
            return &mode;
    return nullptr;
}

template <bool Signed> void DecodeBc6hBlock(Bc6hPixelBlock& block, const uint8_t* bytes)
{
    for (int t = 0; t < 16; ++t)
        block.m_red[t] = block.m_green[t] = block.m_blue[t] = 0.0;

    BlockBits bits(bytes);
    const unsigned code = (bits.Get(0, 2) < 2) ? bits.Read(2) : bits.Read(5);
    const Bc6Mode* mode = FindBc6Mode(code);
    if (!mode)
        return;   // reserved mode: all texels stay zero

    int32_t fields[12] = {};
    for (unsigned s = 0; s < mode->m_segmentCount; ++s)
    {
        const Bc6Segment& seg = mode->m_segments[s];
        fields[seg.m_field] |= int32_t(bits.Read(seg.m_count) << seg.m_lsb);
    }
    const unsigned regions = mode->m_regions;
    const unsigned partition = regions == 2 ? bits.Read(5) : 0;
    const int p = mode->m_precision;
    const unsigned endpoints = regions * 2;

    for (int c = 0; c < 3; ++c)
    {
        if (Signed)
            fields[c] = SignExtend(fields[c], p);
        for (unsigned e = 1; e < endpoints; ++e)
        {
            int32_t& v = fields[e * 3 + c];
            const int stored = mode->m_transformed ? mode->m_deltaBits[c] : p;
            if (mode->m_transformed)
            {
                const int32_t delta = SignExtend(v, stored);
                v = int32_t(uint32_t(fields[c] + delta) & ((uint32_t(1) << p) - 1));
                if (Signed)
                    v = SignExtend(v, p);
            }
            else if (Signed)
                v = SignExtend(v, stored);
        }
    }

    int32_t unq[4][3];
    for (unsigned e = 0; e < endpoints; ++e)
    {
        int32_t endpoint[3] = {fields[e * 3], fields[e * 3 + 1], fields[e * 3 + 2]};
        if (Signed)
            for (int32_t& component : endpoint)
                UnquantizeBc6hSigned(component, p);
        else
            UnquantizeBc6hUnsigned(endpoint, p);
        for (int c = 0; c < 3; ++c)
            unq[e][c] = endpoint[c];
    }

    const unsigned anchor = regions == 2 ? bptc::kTwoSubsetAnchor[partition] : 0;
    bits.Seek(regions == 2 ? 82 : 65);
    const unsigned indexBits = regions == 2 ? 3 : 4;
    for (unsigned t = 0; t < 16; ++t)
    {
        const unsigned region = bptc::ShapeSubset(regions, partition, t);
        const bool shortIndex = t == 0 || (regions == 2 && t == anchor);
        const unsigned index = bits.Read(shortIndex ? indexBits - 1 : indexBits);
        const int32_t w = regions == 2 ? bptc::kWeights3[index] : bptc::kWeights4[index];
        double* out[3] = {block.m_red, block.m_green, block.m_blue};
        for (int c = 0; c < 3; ++c)
        {
            const int32_t a = unq[region * 2][c];
            const int32_t b = unq[region * 2 + 1][c];
            const int32_t value = ((64 - w) * a + w * b + 32) >> 6;
            uint16_t half;
            if (!Signed)
                half = uint16_t((value * 31) >> 6);
            else if (value >= 0)
                half = uint16_t((value * 31) >> 5);
            else
                half = uint16_t(0x8000 | (((-value) * 31) >> 5));
            out[c][t] = HalfToDouble(half);
        }
    }
}

// ---- BC7 -------------------------------------------------------------------------------------

struct Bc7ModeInfo
{
    uint8_t m_subsetsMinusOne;
    uint8_t m_partitionBits;
    uint8_t m_pBits;
    uint8_t m_rotationBits;
    uint8_t m_indexSelectionBits;
    uint8_t m_indexBits;
    uint8_t m_secondaryIndexBits;
    uint8_t m_colourBits[4];
    uint8_t m_colourBitsWithP[4];
};

constexpr Bc7ModeInfo kBc7Modes[8] = {
    {2, 4, 6, 0, 0, 3, 0, {4, 4, 4, 0}, {5, 5, 5, 0}},
    {1, 6, 2, 0, 0, 3, 0, {6, 6, 6, 0}, {7, 7, 7, 0}},
    {2, 6, 0, 0, 0, 2, 0, {5, 5, 5, 0}, {5, 5, 5, 0}},
    {1, 6, 4, 0, 0, 2, 0, {7, 7, 7, 0}, {8, 8, 8, 0}},
    {0, 0, 0, 2, 1, 2, 3, {5, 5, 5, 6}, {5, 5, 5, 6}},
    {0, 0, 0, 2, 0, 2, 2, {7, 7, 7, 8}, {7, 7, 7, 8}},
    {0, 0, 2, 0, 0, 4, 0, {7, 7, 7, 7}, {8, 8, 8, 8}},
    {1, 6, 4, 0, 0, 2, 0, {5, 5, 5, 5}, {6, 6, 6, 6}},
};

const uint8_t* WeightsFor(unsigned bits)
{
    return bits == 2 ? bptc::kWeights2 : bits == 3 ? bptc::kWeights3 : bptc::kWeights4;
}

} // namespace

void UnquantizeBc6hUnsigned(int32_t (&endpoint)[3], int precision)
{
    for (int32_t& v : endpoint)
    {
        if (precision >= 15)
            continue;
        const int32_t low = v & ((int32_t(1) << precision) - 1);
        if (low == 0)
            v = 0;
        else if (low == (int32_t(1) << precision) - 1)
            v = 0xFFFF;
        else
            v = ((low << 16) + 0x8000) >> precision;
    }
}

void UnquantizeBc6hSigned(int32_t& component, int precision)
{
    if (precision >= 16)
        return;
    const bool negative = component < 0;
    const int32_t m = negative ? -component : component;
    int32_t result;
    if (m == 0)
        result = 0;
    else if (m >= (int32_t(1) << (precision - 1)) - 1)
        result = 0x7FFF;
    else
        result = ((m << 15) + 0x4000) >> (precision - 1);
    component = negative ? -result : result;
}

void DecodeBc6hBlockUnsigned(Bc6hPixelBlock& block, const uint8_t* bytes) { DecodeBc6hBlock<false>(block, bytes); }
void DecodeBc6hBlockSigned(Bc6hPixelBlock& block, const uint8_t* bytes) { DecodeBc6hBlock<true>(block, bytes); }

void DecodeBc7Block(const uint8_t* bytes, float* out)
{
    if (bytes[0] == 0)
    {
        for (int i = 0; i < 64; ++i)
            out[i] = 0.0f;
        return;
    }
    const unsigned modeIndex = unsigned(std::countr_zero(unsigned(bytes[0])));
    const Bc7ModeInfo& mode = kBc7Modes[modeIndex];
    BlockBits bits(bytes);
    bits.Seek(modeIndex + 1);

    const unsigned subsets = mode.m_subsetsMinusOne + 1u;
    const unsigned partition = bits.Read(mode.m_partitionBits);
    const unsigned rotation = bits.Read(mode.m_rotationBits);
    const unsigned indexSelection = bits.Read(mode.m_indexSelectionBits);
    const unsigned endpoints = subsets * 2;

    uint32_t colour[6][4];
    for (unsigned c = 0; c < 4; ++c)
        for (unsigned e = 0; e < endpoints; ++e)
            colour[e][c] = mode.m_colourBits[c] ? bits.Read(mode.m_colourBits[c]) : 255u;

    if (mode.m_pBits)
    {
        uint32_t pbits[6];
        for (unsigned i = 0; i < mode.m_pBits; ++i)
            pbits[i] = bits.Read(1);
        for (unsigned e = 0; e < endpoints; ++e)
        {
            const uint32_t p = pbits[(e * mode.m_pBits) / endpoints];
            for (unsigned c = 0; c < 4; ++c)
                if (mode.m_colourBits[c] != mode.m_colourBitsWithP[c])
                    colour[e][c] = (colour[e][c] << 1) | p;
        }
    }
    for (unsigned e = 0; e < endpoints; ++e)
        for (unsigned c = 0; c < 4; ++c)
        {
            const unsigned b = mode.m_colourBitsWithP[c];
            if (b == 0 || b >= 8)
                continue;
            const uint32_t u = (colour[e][c] << (8 - b)) & 0xFF;
            colour[e][c] = u | (u >> b);
        }

    unsigned anchor1 = 0, anchor2 = 0;
    if (subsets == 2)
        anchor1 = bptc::kTwoSubsetAnchor[partition];
    else if (subsets == 3)
    {
        anchor1 = bptc::kThreeSubsetAnchor1[partition];
        anchor2 = bptc::kThreeSubsetAnchor2[partition];
    }
    auto isAnchor = [&](unsigned t) { return t == 0 || (subsets > 1 && t == anchor1) || (subsets > 2 && t == anchor2); };

    unsigned primary[16];
    unsigned secondary[16] = {};
    for (unsigned t = 0; t < 16; ++t)
        primary[t] = bits.Read(isAnchor(t) ? mode.m_indexBits - 1u : mode.m_indexBits);
    if (mode.m_secondaryIndexBits)
        for (unsigned t = 0; t < 16; ++t)
            secondary[t] = bits.Read(t == 0 ? mode.m_secondaryIndexBits - 1u : mode.m_secondaryIndexBits);

    const float factor = std::bit_cast<float>(uint32_t(0x3B808081));
    for (unsigned t = 0; t < 16; ++t)
    {
        const unsigned s = bptc::ShapeSubset(subsets, partition, t);
        const uint32_t* e0 = colour[s * 2];
        const uint32_t* e1 = colour[s * 2 + 1];
        unsigned colourWeight, alphaWeight;
        if (mode.m_secondaryIndexBits == 0)
            colourWeight = alphaWeight = WeightsFor(mode.m_indexBits)[primary[t]];
        else if (indexSelection == 0)
        {
            colourWeight = WeightsFor(mode.m_indexBits)[primary[t]];
            alphaWeight = WeightsFor(mode.m_secondaryIndexBits)[secondary[t]];
        }
        else
        {
            colourWeight = WeightsFor(mode.m_secondaryIndexBits)[secondary[t]];
            alphaWeight = WeightsFor(mode.m_indexBits)[primary[t]];
        }
        uint32_t value[4];
        for (unsigned c = 0; c < 4; ++c)
        {
            const uint32_t w = c == 3 ? alphaWeight : colourWeight;
            value[c] = ((64 - w) * e0[c] + w * e1[c] + 32) >> 6;
        }
        if (rotation >= 1 && rotation <= 3)
        {
            const uint32_t swap = value[3];
            value[3] = value[rotation - 1];
            value[rotation - 1] = swap;
        }
        for (unsigned c = 0; c < 4; ++c)
            out[t * 4 + c] = float(value[c]) * factor;
    }
}

void DecodeBc7PixelBlock(Bc7PixelBlock& block, const uint8_t* bytes)
{
    float texels[64];
    DecodeBc7Block(bytes, texels);
    for (int t = 0; t < 16; ++t)
    {
        block.m_red[t] = texels[t * 4];
        block.m_green[t] = texels[t * 4 + 1];
        block.m_blue[t] = texels[t * 4 + 2];
        block.m_alpha[t] = texels[t * 4 + 3];
    }
}

} // namespace Qor
