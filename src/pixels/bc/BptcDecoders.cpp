// BC6H (unsigned and signed) and BC7 block decoding after the published BPTC definitions.
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <utility>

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
        // Copying avoids any alignment demand on bytes, which may point anywhere in a larger
        // buffer.
        std::memcpy(&m_lo, bytes, 8);
        std::memcpy(&m_hi, bytes + 8, 8);
        // The copy takes host byte order, so a big-endian host swaps both halves; bit 0 is then
        // the lowest bit of byte 0 everywhere.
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
        // Three cases keep each shift below 64. At pos 0 the general form would shift m_hi by 64,
        // which is undefined in C++.
        if (pos >= 64)
            value = m_hi >> (pos - 64);
        else if (pos == 0)
            value = m_lo;
        else
            value = (m_lo >> pos) | (m_hi << (64 - pos));
        return count >= 32 ? uint32_t(value) : uint32_t(value & ((uint64_t(1) << count) - 1));
    }

    // The 64 bits from position pos (bits past 127 read as 0).
    uint64_t Get64(unsigned pos) const
    {
        if (pos >= 64)
            return m_hi >> (pos - 64);
        // As in Get, position 0 needs its own case to avoid a shift by 64.
        if (pos == 0)
            return m_lo;
        return (m_lo >> pos) | (m_hi << (64 - pos));
    }

    // Sequential reading for BC7, whose fields are taken in block order. The BC6H path uses
    // positional Get on a const object and leaves the cursor alone.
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
    // bits must be 1 to 31, or a shift below is out of range. Bits above the field are dropped
    // first, so the caller need not clear them.
    const uint32_t mask = (uint32_t(1) << bits) - 1;
    const uint32_t v = uint32_t(value) & mask;
    // With 5 bits, 0x1D has its sign bit 0x10 set and becomes -3, while 0x0D stays 13.
    return (v & (uint32_t(1) << (bits - 1))) ? int32_t(v | ~mask) : int32_t(v);
}

// ---- BC6H ------------------------------------------------------------------------------------

// Endpoint component fields: endpoint e, channel c at e * 3 + c (E0 = R0 G0 B0, ... E3).
// clang-format off
enum Bc6Field : uint8_t
{
    R0, G0, B0, R1, G1, B1, R2, G2, B2, R3, G3, B3
};
// clang-format on

// count block bits, in order, to bits lsb .. lsb + count - 1 of a field.
struct Bc6Segment
{
    uint8_t m_field;
    uint8_t m_lsb;
    uint8_t m_count;
};

// One row of the layout table. The row is a compile-time constant in DecodeBc6hMode, so its widths
// and counts can size arrays and select branches there.
struct Bc6Mode
{
    // Value of the mode bits: two bits for codes 0 and 1, five for the others.
    uint8_t m_code;
    uint8_t m_regions;
    uint8_t m_precision;
    // Stored widths of the red, green and blue fields after endpoint 0. They are read only for
    // transformed modes, where they locate the sign bit of each delta.
    uint8_t m_deltaBits[3];
    // When set, the later endpoints are signed differences from endpoint 0; otherwise they are
    // full values of m_precision bits.
    bool m_transformed;
    // Number of entries in use; the rest of m_segments is zero-filled.
    uint8_t m_segmentCount;
    Bc6Segment m_segments[32];
};

// The published BC6H field layout of each mode, in block-bit order after the mode bits.
// clang-format off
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
// clang-format on

// Where each field segment of mode I starts in the block (after the 2 or 5 mode bits).
template <unsigned I> constexpr std::array<uint8_t, 32> Bc6SegmentPositions()
{
    std::array<uint8_t, 32> positions{};
    // For code 0x00 the count starts at bit 2: G2, B2 and B3 take one bit each at 2, 3 and 4, R0
    // takes 5 to 14, and G0 starts at 15.
    unsigned at = kBc6Modes[I].m_code < 2 ? 2 : 5;
    for (unsigned s = 0; s < kBc6Modes[I].m_segmentCount; ++s)
    {
        positions[s] = uint8_t(at);
        at += kBc6Modes[I].m_segments[s].m_count;
    }
    return positions;
}

// One mode's decode with its layout, precision and delta widths as constants.
template <unsigned I, bool Signed> void DecodeBc6hMode(Bc6hPixelBlock& block, const BlockBits& bits)
{
    constexpr Bc6Mode M = kBc6Modes[I];
    constexpr std::array<uint8_t, 32> kPositions = Bc6SegmentPositions<I>();
    constexpr unsigned kRegions = M.m_regions;
    constexpr int kPrecision = M.m_precision;
    constexpr unsigned kEndpoints = kRegions * 2;

    // The fields must start at zero because the segments are OR-ed in. A component may come in
    // several pieces, such as R0 bits 0 to 9 and later bit 10.
    int32_t fields[12] = {};
    [&]<size_t... S>(std::index_sequence<S...>)
    {
        ((fields[kBc6Modes[I].m_segments[S].m_field] |=
          int32_t(bits.Get(kPositions[S], kBc6Modes[I].m_segments[S].m_count)
                  << kBc6Modes[I].m_segments[S].m_lsb)),
         ...);
    }
    (std::make_index_sequence<M.m_segmentCount>());
    // The segments of each two-region mode end at bit 76, so the partition number fills bits 77 to
    // 81 and the indices start at 82.
    const unsigned partition = kRegions == 2 ? bits.Get(77, 5) : 0;

    for (int c = 0; c < 3; ++c)
    {
        // Endpoint 0 must get its sign before the inner loop, since the deltas of the same channel
        // are added to it.
        if (Signed)
            fields[c] = SignExtend(fields[c], kPrecision);
        for (unsigned e = 1; e < kEndpoints; ++e)
        {
            int32_t& v = fields[e * 3 + c];
            if constexpr (M.m_transformed)
            {
                // The sum wraps within the precision. With 10 bits, base 1000 and the 5-bit field
                // 0x1D (-3) give 997, while base 1020 and delta 10 give 1030, which wraps to 6.
                const int32_t delta = SignExtend(v, M.m_deltaBits[c]);
                v = int32_t(uint32_t(fields[c] + delta) & ((uint32_t(1) << kPrecision) - 1));
                // The mask above cleared the upper bits, so a negative sum has to be extended
                // again.
                if (Signed)
                    v = SignExtend(v, kPrecision);
            }
            else if (Signed)
                v = SignExtend(v, kPrecision);
        }
    }

    // Endpoints widened to the 16-bit scale; region r owns entries 2r and 2r + 1.
    int32_t unq[kEndpoints][3];
    for (unsigned e = 0; e < kEndpoints; ++e)
    {
        int32_t endpoint[3] = {fields[e * 3], fields[e * 3 + 1], fields[e * 3 + 2]};
        if (Signed)
            for (int32_t& component : endpoint)
                UnquantizeBc6hSigned(component, kPrecision);
        else
            UnquantizeBc6hUnsigned(endpoint, kPrecision);
        for (int c = 0; c < 3; ++c)
            unq[e][c] = endpoint[c];
    }

    // Texel 0 anchors the first region; this is the anchor of the second. With one region the
    // value 0 merely repeats texel 0.
    const unsigned anchor = kRegions == 2 ? bptc::kTwoSubsetAnchor[partition] : 0;
    // The mask holds two bits per texel, with texel 0 lowest, giving the region that texel belongs
    // to.
    const uint32_t shape = bptc::ShapeMask(kRegions, partition);
    // Two regions leave room for 16 * 3 - 2 = 46 index bits from bit 82, one region for 16 * 4 - 1
    // = 63 from bit 65. Both end exactly at bit 128.
    constexpr unsigned kIndexBits = kRegions == 2 ? 3 : 4;
    constexpr const uint8_t* kWeights = kRegions == 2 ? bptc::kWeights3 : bptc::kWeights4;
    // 46 or 63 index bits, read as one word.
    uint64_t indices = bits.Get64(kRegions == 2 ? 82 : 65);
    for (unsigned t = 0; t < 16; ++t)
    {
        const unsigned region = (shape >> (2 * t)) & 3;
        // An anchor texel stores its index without the top bit, which counts as 0. A wrong width
        // here would misalign the index of each later texel, not just this one.
        const unsigned width = (t == 0 || (kRegions == 2 && t == anchor)) ? kIndexBits - 1 : kIndexBits;
        const int32_t w = kWeights[indices & ((1u << width) - 1)];
        // Texels must be visited in order, because each shift brings the next index to the bottom
        // of the word.
        indices >>= width;
        const int32_t* a = unq[region * 2];
        const int32_t* b = unq[region * 2 + 1];
        uint16_t half[3];
        for (int c = 0; c < 3; ++c)
        {
            // Weights are in 64ths: w = 0 gives a, w = 64 gives b, and adding 32 rounds before the
            // shift.
            const int32_t value = ((64 - w) * a[c] + w * b[c] + 32) >> 6;
            // Scales the 16-bit result to half-float bits. Unsigned 0xFFFF gives 65535 * 31 >> 6 =
            // 31743, which is 0x7BFF. Signed values have half the range, so they shift by 5:
            // 0x7FFF gives 0x7BFF too.
            if (!Signed)
                half[c] = uint16_t((value * 31) >> 6);
            else if (value >= 0)
                half[c] = uint16_t((value * 31) >> 5);
            else
                half[c] = uint16_t(0x8000 | (((-value) * 31) >> 5));
        }
        // The finished values stop at 0x7BFF in magnitude: never infinite, never NaN.
        block.m_red[t] = FiniteHalfToDouble(half[0]);
        block.m_green[t] = FiniteHalfToDouble(half[1]);
        block.m_blue[t] = FiniteHalfToDouble(half[2]);
    }
}

template <bool Signed, size_t... I>
void DispatchBc6h(Bc6hPixelBlock& block, const BlockBits& bits, unsigned code, std::index_sequence<I...>)
{
    // Exactly one mode carries the code; a reserved code decodes to zeros.
    const bool found =
        ((kBc6Modes[I].m_code == code ? (DecodeBc6hMode<I, Signed>(block, bits), true) : false) || ...);
    // The block is written even for a reserved code, so the caller never reads texels left from an
    // earlier decode.
    if (!found)
        for (int t = 0; t < 16; ++t)
            block.m_red[t] = block.m_green[t] = block.m_blue[t] = 0.0;
}

template <bool Signed> void DecodeBc6hBlock(Bc6hPixelBlock& block, const uint8_t* bytes)
{
    const BlockBits bits(bytes);
    // Low bits 00 and 01 are complete codes; 10 and 11 announce a five-bit code. Low five bits
    // 00011 therefore give 0x03, and 10011 gives 0x13, which no table row has.
    const unsigned code = bits.Get(0, 2) < 2 ? bits.Get(0, 2) : bits.Get(0, 5);
    // The table's size sets the range of mode numbers, so a new row is dispatched without a change
    // here.
    DispatchBc6h<Signed>(block, bits, code, std::make_index_sequence<std::size(kBc6Modes)>());
}

// ---- BC7 -------------------------------------------------------------------------------------

struct Bc7ModeInfo
{
    uint8_t m_subsetsMinusOne;
    uint8_t m_partitionBits;
    // P-bits in the whole block, not per endpoint: mode 0 has six for six endpoints, mode 1 has
    // two for its two subsets.
    uint8_t m_pBits;
    uint8_t m_rotationBits;
    uint8_t m_indexSelectionBits;
    // Bits per index before anchor texels lose one.
    uint8_t m_indexBits;
    // Zero except in modes 4 and 5, which carry separate indices for colour and alpha.
    uint8_t m_secondaryIndexBits;
    // Stored bits per endpoint for red, green, blue and alpha; 0 means the channel is absent.
    uint8_t m_colourBits[4];
    // Width after a P-bit is appended. A channel takes a P-bit exactly when this differs from
    // m_colourBits, so the two arrays must agree with m_pBits.
    uint8_t m_colourBitsWithP[4];
};

constexpr Bc7ModeInfo kBc7Modes[8] = {
    {2, 4, 6, 0, 0, 3, 0, {4, 4, 4, 0}, {5, 5, 5, 0}}, {1, 6, 2, 0, 0, 3, 0, {6, 6, 6, 0}, {7, 7, 7, 0}},
    {2, 6, 0, 0, 0, 2, 0, {5, 5, 5, 0}, {5, 5, 5, 0}}, {1, 6, 4, 0, 0, 2, 0, {7, 7, 7, 0}, {8, 8, 8, 0}},
    {0, 0, 0, 2, 1, 2, 3, {5, 5, 5, 6}, {5, 5, 5, 6}}, {0, 0, 0, 2, 0, 2, 2, {7, 7, 7, 8}, {7, 7, 7, 8}},
    {0, 0, 2, 0, 0, 4, 0, {7, 7, 7, 7}, {8, 8, 8, 8}}, {1, 6, 4, 0, 0, 2, 0, {5, 5, 5, 5}, {6, 6, 6, 6}},
};

constexpr const uint8_t* WeightsFor(unsigned bits)
{
    return bits == 2 ? bptc::kWeights2 : bits == 3 ? bptc::kWeights3 : bptc::kWeights4;
}

// One mode's decode with its field widths as constants; writes each texel's four 8-bit values
// through out(t, values).
template <unsigned Mode, typename Out> void DecodeBc7Mode(const uint8_t* bytes, Out&& out)
{
    constexpr Bc7ModeInfo M = kBc7Modes[Mode];
    constexpr unsigned kSubsets = M.m_subsetsMinusOne + 1u;
    constexpr unsigned kEndpoints = kSubsets * 2;
    constexpr unsigned kColourBits =
        (M.m_colourBits[0] + M.m_colourBits[1] + M.m_colourBits[2] + M.m_colourBits[3]) * kEndpoints;
    // Sum of all fields before the indices. Mode 0 gives 1 + 4 + 72 + 6 = 83, and its 45 index
    // bits then end at bit 128.
    constexpr unsigned kIndexStart =
        Mode + 1 + M.m_partitionBits + M.m_rotationBits + M.m_indexSelectionBits + kColourBits + M.m_pBits;

    BlockBits bits(bytes);
    // The mode is coded as Mode zero bits followed by a one, hence Mode + 1 bits to skip.
    bits.Seek(Mode + 1);
    // The reads from here to the P-bits move one cursor, so their order is the block's field order
    // and can't be changed.
    const unsigned partition = M.m_partitionBits ? bits.Read(M.m_partitionBits) : 0;
    const unsigned rotation = M.m_rotationBits ? bits.Read(M.m_rotationBits) : 0;
    const unsigned indexSelection = M.m_indexSelectionBits ? bits.Read(M.m_indexSelectionBits) : 0;

    uint32_t colour[kEndpoints][4];
    // Channel is the outer loop because the block stores red for all endpoints, then green, blue
    // and alpha. An absent alpha becomes 255, fully opaque.
    for (unsigned c = 0; c < 4; ++c)
        for (unsigned e = 0; e < kEndpoints; ++e)
            colour[e][c] = M.m_colourBits[c] ? bits.Read(M.m_colourBits[c]) : 255u;
    // The test must be at compile time: pbits would otherwise be an array of size zero in modes
    // without P-bits.
    if constexpr (M.m_pBits != 0)
    {
        uint32_t pbits[M.m_pBits];
        for (unsigned i = 0; i < M.m_pBits; ++i)
            pbits[i] = bits.Read(1);
        for (unsigned e = 0; e < kEndpoints; ++e)
        {
            // Two P-bits over four endpoints: one per subset.
            const uint32_t p = pbits[(e * M.m_pBits) / kEndpoints];
            // The P-bit becomes the new lowest bit. Absent alpha has equal widths in both arrays
            // and so keeps its 255.
            for (unsigned c = 0; c < 4; ++c)
                if (M.m_colourBits[c] != M.m_colourBitsWithP[c])
                    colour[e][c] = (colour[e][c] << 1) | p;
        }
    }
    for (unsigned e = 0; e < kEndpoints; ++e)
        for (unsigned c = 0; c < 4; ++c)
        {
            const unsigned b = M.m_colourBitsWithP[c];
            // Width 0 is the absent alpha, whose 255 would be shifted away below; width 8 needs no
            // expansion.
            if (b == 0 || b >= 8)
                continue;
            // Widens to 8 bits by repeating the top bits in the gap. For 5 bits, 22 becomes 176,
            // and 176 >> 5 = 5 is added to give 181; 0 stays 0 and 31 becomes 255.
            const uint32_t u = (colour[e][c] << (8 - b)) & 0xFF;
            colour[e][c] = u | (u >> b);
        }

    const uint32_t shape = bptc::ShapeMask(kSubsets, partition);
    // Each anchor table is indexed only for its own subset count; a 0 elsewhere is ignored by the
    // anchor test in the loop.
    const unsigned anchor1 = kSubsets == 2   ? bptc::kTwoSubsetAnchor[partition]
                             : kSubsets == 3 ? bptc::kThreeSubsetAnchor1[partition]
                                             : 0;
    const unsigned anchor2 = kSubsets == 3 ? bptc::kThreeSubsetAnchor2[partition] : 0;

    // Every mode's primary indices fit in 63 bits, and so do the secondary ones.
    constexpr unsigned kIndexBits = M.m_indexBits, kSecondaryBits = M.m_secondaryIndexBits;
    // Each subset's anchor saves one bit. In mode 4 the primary set takes 31 bits from bit 50, so
    // the secondary set starts at 81 and its 47 bits reach 128.
    constexpr unsigned kPrimaryTotal = 16 * kIndexBits - kSubsets;
    uint64_t primary = bits.Get64(kIndexStart);
    uint64_t secondary = kSecondaryBits ? bits.Get64(kIndexStart + kPrimaryTotal) : 0;
    constexpr const uint8_t* kPrimaryWeights = WeightsFor(kIndexBits);
    // The fallback of 2 just gives the constant a valid table in modes that have no secondary
    // indices.
    constexpr const uint8_t* kSecondaryWeights = WeightsFor(kSecondaryBits ? kSecondaryBits : 2);

    for (unsigned t = 0; t < 16; ++t)
    {
        const bool anchor = t == 0 || (kSubsets > 1 && t == anchor1) || (kSubsets > 2 && t == anchor2);
        const unsigned width = anchor ? kIndexBits - 1 : kIndexBits;
        const unsigned index = unsigned(primary & ((1u << width) - 1));
        primary >>= width;
        // Colour and alpha share one weight unless the mode has a secondary index set, which then
        // replaces one of the two.
        unsigned colourWeight = kPrimaryWeights[index], alphaWeight = colourWeight;
        if constexpr (kSecondaryBits != 0)
        {
            // Modes with secondary indices have a single subset, so only texel 0 is shortened.
            const unsigned secondaryWidth = t == 0 ? kSecondaryBits - 1 : kSecondaryBits;
            const unsigned second = unsigned(secondary & ((1u << secondaryWidth) - 1));
            secondary >>= secondaryWidth;
            // The selection bit swaps the roles of the sets: when it is 1, mode 4 uses the 3-bit
            // indices for colour and the 2-bit ones for alpha. Mode 5 has no such bit and stays at
            // 0.
            if (indexSelection == 0)
                alphaWeight = kSecondaryWeights[second];
            else
                colourWeight = kSecondaryWeights[second];
        }
        const unsigned subset = (shape >> (2 * t)) & 3;
        const uint32_t* e0 = colour[subset * 2];
        const uint32_t* e1 = colour[subset * 2 + 1];
        uint32_t value[4];
        for (unsigned c = 0; c < 4; ++c)
        {
            const uint32_t w = c == 3 ? alphaWeight : colourWeight;
            // Both endpoints are at most 255 and the weights add up to 64, so the result is at
            // most (64 * 255 + 32) >> 6 = 255.
            value[c] = ((64 - w) * e0[c] + w * e1[c] + 32) >> 6;
        }
        // Rotation 1, 2 or 3 exchanges alpha with red, green or blue. It must follow the
        // interpolation, since the separate alpha weight applies to the value as stored in the
        // alpha slot.
        if constexpr (M.m_rotationBits != 0)
            if (rotation >= 1)
            {
                const uint32_t swap = value[3];
                value[3] = value[rotation - 1];
                value[rotation - 1] = swap;
            }
        // value is local to this iteration, so the callback has to copy what it needs.
        out(t, value);
    }
}

// Dispatches on the mode (the lowest set bit of byte 0); a block without one decodes to zeros.
template <typename Out, size_t... M>
void DispatchBc7(const uint8_t* bytes, Out& out, std::index_sequence<M...>)
{
    // A first byte of 0x40 gives mode 6. Zero has no set bit and is mapped to 8, which matches
    // none of the modes 0 to 7.
    const unsigned mode = bytes[0] == 0 ? 8u : unsigned(std::countr_zero(unsigned(bytes[0])));
    const bool found = ((mode == M ? (DecodeBc7Mode<M>(bytes, out), true) : false) || ...);
    if (!found)
    {
        constexpr uint32_t kZero[4] = {};
        for (unsigned t = 0; t < 16; ++t)
            out(t, kZero);
    }
}

template <typename Out> void DecodeBc7(const uint8_t* bytes, Out&& out)
{
    DispatchBc7(bytes, out, std::make_index_sequence<8>());
}

// An 8-bit value as the single-precision value times 1/255 (rounded to single), widened.
constexpr float kByteUnit = std::bit_cast<float>(uint32_t(0x3B808081));

constexpr std::array<double, 256> MakeUnitTable()
{
    std::array<double, 256> table{};
    // Multiplying in single precision first makes the table equal to the floats of DecodeBc7Block;
    // 255 rounds to exactly 1.0.
    for (unsigned v = 0; v < 256; ++v)
        table[v] = double(float(v) * kByteUnit);
    return table;
}

inline constexpr std::array<double, 256> kUnit = MakeUnitTable();

} // namespace

void UnquantizeBc6hUnsigned(int32_t (&endpoint)[3], int precision)
{
    for (int32_t& v : endpoint)
    {
        // At this precision the value is used as it stands.
        if (precision >= 15)
            continue;
        // The ends are mapped exactly, 0 to 0 and all ones to 0xFFFF. Others land mid-step: at
        // precision 10, 512 becomes (512 * 65536 + 32768) >> 10 = 32800.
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
    // Works on the magnitude so that positive and negative inputs give mirrored results.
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

void DecodeBc6hBlockUnsigned(Bc6hPixelBlock& block, const uint8_t* bytes)
{
    DecodeBc6hBlock<false>(block, bytes);
}
void DecodeBc6hBlockSigned(Bc6hPixelBlock& block, const uint8_t* bytes)
{
    DecodeBc6hBlock<true>(block, bytes);
}

void DecodeBc7Block(const uint8_t* bytes, float* out)
{
    DecodeBc7(bytes,
              [out](unsigned t, const uint32_t* value)
              {
                  // out receives 64 floats, four per texel in row order.
                  for (unsigned c = 0; c < 4; ++c)
                      out[t * 4 + c] = float(value[c]) * kByteUnit;
              });
}

void DecodeBc7PixelBlock(Bc7PixelBlock& block, const uint8_t* bytes)
{
    DecodeBc7(bytes,
              [&block](unsigned t, const uint32_t* value)
              {
                  // The decoded values never exceed 255, which keeps them inside the 256-entry
                  // table.
                  block.m_red[t] = kUnit[value[0]];
                  block.m_green[t] = kUnit[value[1]];
                  block.m_blue[t] = kUnit[value[2]];
                  block.m_alpha[t] = kUnit[value[3]];
              });
}

} // namespace Qor
