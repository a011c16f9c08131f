// BC6H and BC7 values: modes, wrap-around, unquantisation limits, binary16 widening and fill blocks.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "BcTestSupport.h"
#include "pixels/bc/BlockDecoders.h"

namespace
{

using bctest::DecodeAll;
using bctest::Format;
using bctest::MakePlane;

// A 128-bit little-endian block built field by field.
struct Bits128
{
    uint8_t bytes[16] = {};
    void Set(unsigned pos, unsigned count, uint64_t value)
    {
        for (unsigned i = 0; i < count; ++i)
            if ((value >> i) & 1)
                bytes[(pos + i) / 8] |= uint8_t(1u << ((pos + i) % 8));
    }
};

TEST(HalfToDouble, EveryCodeConvertsExactly)
{
    for (uint32_t code = 0; code < 65536; ++code)
    {
        const uint64_t sign = uint64_t(code >> 15);
        const int exponent = int((code >> 10) & 0x1F);
        const uint64_t mantissa = code & 0x3FF;
        const double got = Qor::HalfToDouble(uint16_t(code));
        if (exponent == 0x1F)
        {
            // Infinity or NaN with its payload and quiet bit kept.
            const uint64_t expected = (sign << 63) | (uint64_t(0x7FF) << 52) | (mantissa << 42);
            ASSERT_EQ(std::bit_cast<uint64_t>(got), expected) << code;
            continue;
        }
        const double magnitude = exponent == 0 ? std::ldexp(double(mantissa), -24)
                                               : std::ldexp(double(mantissa + 1024), exponent - 25);
        ASSERT_TRUE(bctest::SameBits(got, sign ? -magnitude : magnitude)) << code;
    }
    EXPECT_EQ(Qor::HalfToDouble(1), std::ldexp(1.0, -24));
    EXPECT_EQ(Qor::HalfToDouble(0x7BFF), 65504.0);
    EXPECT_EQ(Qor::HalfToDouble(0xFC00), -INFINITY);
}

Qor::Bc6hPixelBlock Bc6(const Bits128& block, bool isSigned)
{
    Qor::Bc6hPixelBlock out;
    if (isSigned)
        Qor::DecodeBc6hBlockSigned(out, block.bytes);
    else
        Qor::DecodeBc6hBlockUnsigned(out, block.bytes);
    return out;
}

TEST(Bc6hDecoding, ReservedModesDecodeToZero)
{
    std::mt19937 random(6);
    for (unsigned mode : {0x13u, 0x17u, 0x1Bu, 0x1Fu})
        for (bool isSigned : {false, true})
        {
            Bits128 block;
            for (auto& b : block.bytes)
                b = uint8_t(random());
            block.bytes[0] = uint8_t((block.bytes[0] & 0xE0) | mode);
            const auto out = Bc6(block, isSigned);
            for (int t = 0; t < 16; ++t)
                EXPECT_EQ(out.m_red[t] + out.m_green[t] + out.m_blue[t], 0.0);
        }
}

TEST(Bc6hDecoding, EndpointLimitsWrapAndInfinity)
{
    // Mode 0x03 (10-bit, one region): a full-scale unsigned endpoint reaches 65504, 0 stays 0.
    Bits128 full;
    full.Set(0, 5, 0x03);
    full.Set(5, 10, 1023); // R0
    auto out = Bc6(full, false);
    EXPECT_EQ(out.m_red[0], 65504.0);
    EXPECT_EQ(out.m_green[0], 0.0);

    // Mode 0x01, texel 1 on index 7 (weight 64) takes E1 = E0 + delta.
    Bits128 wrap;
    wrap.Set(0, 2, 0x01);
    wrap.Set(5, 7, 127); // R0
    wrap.Set(35, 6, 1);  // R1 delta +1
    wrap.Set(84, 3, 7);  // texel 1
    out = Bc6(wrap, false);
    EXPECT_EQ(out.m_red[1], 0.0); // 127 + 1 wraps to 0 in 7 bits
    EXPECT_GT(out.m_red[0], 60000.0);

    Bits128 signedWrap = {};
    signedWrap.Set(0, 2, 0x01);
    signedWrap.Set(5, 7, 63);
    signedWrap.Set(35, 6, 1);
    signedWrap.Set(84, 3, 7);
    out = Bc6(signedWrap, true);
    EXPECT_EQ(out.m_red[1], -65504.0); // wraps to -64, unquantised to -0x7FFF

    // Mode 0x0F keeps 16-bit endpoints: -32768 reaches negative infinity. Its high base bits are
    // stored most significant first, so bit 15 of R0 is the first of them.
    Bits128 infinity;
    infinity.Set(0, 5, 0x0F);
    infinity.Set(39, 1, 1);
    out = Bc6(infinity, true);
    EXPECT_EQ(out.m_red[0], -INFINITY);
    EXPECT_EQ(out.m_green[0], 0.0);

    int32_t endpoint[3] = {0, 1023, 500};
    Qor::UnquantizeBc6hUnsigned(endpoint, 10);
    EXPECT_EQ(endpoint[0], 0);
    EXPECT_EQ(endpoint[1], 0xFFFF);
    EXPECT_EQ(endpoint[2], ((500 << 16) + 0x8000) >> 10);
    int32_t component = -511;
    Qor::UnquantizeBc6hSigned(component, 10);
    EXPECT_EQ(component, -0x7FFF);
}

TEST(Bc6hDecoding, TwoBitModeIgnoresTheNextThreeBits)
{
    // Bits 0-1 of 00 mean mode 0x00 whatever bits 2-4 hold: those are endpoint bits.
    Bits128 a, b;
    a.Set(5, 10, 700);
    b.Set(5, 10, 700);
    b.Set(2, 3, 0x7);
    const auto da = Bc6(a, false), db = Bc6(b, false);
    EXPECT_EQ(da.m_red[0], db.m_red[0]);
    EXPECT_NE(da.m_red[0], 0.0);
}

std::vector<Qor::Pixel> FilledPlane(Qor::FormatKey key, int64_t size)
{
    std::vector<uint8_t> bytes(Format(key)->ByteSize(0, {size, size}), 0);
    auto plane = MakePlane(bytes, size, size);
    Format(key)->Fill(plane, Qor::kFillTestPattern);
    return DecodeAll(Format(key), plane);
}

TEST(BptcFormats, FillBlocksDecodeToTheQuadrantTile)
{
    struct Case
    {
        Qor::FormatKey key;
        double v;
        double alpha;
    };
    const Case cases[] = {
        {Qor::MakeDxgiFormatKey(96), 1.015625, 0.0},
        {Qor::MakeDxgiFormatKey(95), 1.2578125, 0.0},
        {Qor::MakeDxgiFormatKey(98), 0.9686275124549866, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Format(c.key)->Name());
        const auto pixels = FilledPlane(c.key, 8);
        ASSERT_EQ(pixels.size(), 64u);
        for (const auto& p : pixels)
        {
            const int x = int(p.m_x % 4), y = int(p.m_y % 4);
            const bool white = x < 2 && y < 2;
            // BC7 white is exactly 1; the BC6H white matches its colours.
            const double w = (c.alpha == 1.0) ? 1.0 : c.v;
            EXPECT_EQ(p.m_value[1], white ? w : (x >= 2 && y < 2) ? c.v : 0.0);
            EXPECT_EQ(p.m_value[2], white ? w : (x < 2 && y >= 2) ? c.v : 0.0);
            EXPECT_EQ(p.m_value[3], white ? w : (x >= 2 && y >= 2) ? c.v : 0.0);
            EXPECT_EQ(p.m_value[4], c.alpha);
        }
    }
    Qor::PixelRange range{};
    std::vector<uint8_t> bytes(16);
    auto plane = MakePlane(bytes, 4, 4);
    Format(Qor::MakeDxgiFormatKey(95))->Fill(plane, Qor::kFillTestPattern);
    Format(Qor::MakeDxgiFormatKey(95))->ComputeRange(range, plane);
    EXPECT_EQ(range.m_max[4], 0.0);
    EXPECT_EQ(range.m_max[1], 1.2578125);
}

TEST(Bc7Decoding, ModesRotationAndOutputScale)
{
    float out[64];
    std::mt19937 random(7);

    // Byte 0 of 0: all transparent black whatever follows.
    uint8_t block[16];
    for (auto& b : block)
        b = uint8_t(random() | 1);
    block[0] = 0;
    Qor::DecodeBc7Block(block, out);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);

    // Mode 6 with every endpoint bit and P-bit set: opaque white.
    for (auto& b : block)
        b = 0xFF;
    block[0] = 0xC0;
    Qor::DecodeBc7Block(block, out);
    for (float v : out)
        EXPECT_EQ(v, 1.0f);

    // Modes 0 to 3 carry no alpha: 1.0 for every texel of random blocks.
    for (unsigned mode = 0; mode < 4; ++mode)
        for (int trial = 0; trial < 50; ++trial)
        {
            for (auto& b : block)
                b = uint8_t(random());
            block[0] = uint8_t(((block[0] >> (mode + 1)) << (mode + 1)) | (1u << mode));
            Qor::DecodeBc7Block(block, out);
            for (int t = 0; t < 16; ++t)
            {
                ASSERT_EQ(out[t * 4 + 3], 1.0f) << mode;
                ASSERT_GE(out[t * 4], 0.0f);
                ASSERT_LE(out[t * 4], 1.0f);
            }
        }

    // Mode 5, rotation 1: red endpoints 255, alpha endpoints 0, swapped into A and R.
    Bits128 rotated;
    rotated.Set(0, 6, 0x20);
    rotated.Set(6, 2, 1);
    rotated.Set(8, 7, 0x7F);
    rotated.Set(15, 7, 0x7F);
    Qor::DecodeBc7Block(rotated.bytes, out);
    for (int t = 0; t < 16; ++t)
    {
        EXPECT_EQ(out[t * 4], 0.0f);
        EXPECT_EQ(out[t * 4 + 3], 1.0f);
    }

    // Mode 6 endpoints of 128 everywhere (7 bits 64, P-bit 0): the single-precision product.
    Bits128 half;
    half.Set(0, 7, 0x40);
    for (unsigned i = 0; i < 8; ++i)
        half.Set(7 + 7 * i, 7, 64);
    Qor::DecodeBc7Block(half.bytes, out);
    EXPECT_EQ(double(out[0]), 0.501960813999176);

    // The same block reads the same through the linear and the sRGB name.
    const auto linear = DecodeAll(Format(Qor::MakeDxgiFormatKey(98)),
                                  MakePlane(std::vector<uint8_t>(block, block + 16), 4, 4));
    const auto srgb = DecodeAll(Format(Qor::MakeDxgiFormatKey(99)),
                                MakePlane(std::vector<uint8_t>(block, block + 16), 4, 4));
    ASSERT_EQ(linear.size(), 16u);
    for (int t = 0; t < 16; ++t)
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(linear[t].m_value[c], srgb[t].m_value[c]);
}

} // namespace
