// R1, BC1 to BC5 (S3TC, RGTC, LATC) values: palettes, scales, channel placement and fill blocks.
#include <gtest/gtest.h>

#include <vector>

#include "BcTestSupport.h"
#include "pixels/bc/BlockDecoders.h"

namespace
{

using bctest::DecodeAll;
using bctest::Format;
using bctest::MakePlane;
using Qor::MakeDxgiFormatKey;
using Qor::MakeOpenGlInternalFormatKey;

// DXGI numbers these formats in groups by variant: for BC4, 79 is typeless, 80 unsigned and 81
// signed. The constants name the unsigned or signed variants.
constexpr Qor::FormatKey kR1 = MakeDxgiFormatKey(66);
constexpr Qor::FormatKey kBc1 = MakeDxgiFormatKey(71);
constexpr Qor::FormatKey kBc2 = MakeDxgiFormatKey(74);
constexpr Qor::FormatKey kBc3 = MakeDxgiFormatKey(77);
constexpr Qor::FormatKey kBc4 = MakeDxgiFormatKey(80);
constexpr Qor::FormatKey kBc4Signed = MakeDxgiFormatKey(81);
constexpr Qor::FormatKey kBc5 = MakeDxgiFormatKey(83);
constexpr Qor::FormatKey kBc5Signed = MakeDxgiFormatKey(84);
constexpr Qor::FormatKey kLatc1 = MakeOpenGlInternalFormatKey(0x8C70);
constexpr Qor::FormatKey kLatc2 = MakeOpenGlInternalFormatKey(0x8C72);
constexpr Qor::FormatKey kLatc2Signed = MakeOpenGlInternalFormatKey(0x8C73);

// One 4 x 4 block read back as texels 0..15 (row-major).
std::vector<Qor::Pixel> Block(Qor::FormatKey key, const std::vector<uint8_t>& bytes)
{
    auto pixels = DecodeAll(Format(key), MakePlane(bytes, 4, 4));
    // An ASSERT cannot be used in a function that returns a value, so a wrong count is reported
    // and the texels are returned anyway.
    EXPECT_EQ(pixels.size(), 16u);
    return pixels;
}

// BC1 colour half with both endpoints and one index for every texel.
std::vector<uint8_t> Bc1(uint16_t c0, uint16_t c1, uint8_t index)
{
    // Multiplying by 0x55 copies the 2-bit index into all four texels of a row: 2 becomes 0xAA.
    // The index must be 0 to 3.
    const uint8_t row = uint8_t(index * 0x55);
    // Endpoints are stored low byte first, so 0x1234 becomes 0x34, 0x12.
    return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), row, row, row, row};
}

// Joins the two 8-byte halves of a 16-byte block. The order matters: in BC2 and BC3 the alpha half
// comes before the colour half.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An 8-value channel block with every texel on index k.
std::vector<uint8_t> Channel8(uint8_t e0, uint8_t e1, unsigned k)
{
    // Sixteen 3-bit indices fill 48 bits, the six bytes after the endpoints, low byte first. With
    // k = 1 the bytes repeat as 0x49, 0x92, 0x24; k must be 0 to 7.
    uint64_t indices = 0;
    for (int t = 0; t < 16; ++t)
        indices |= uint64_t(k) << (3 * t);
    std::vector<uint8_t> bytes = {e0, e1};
    for (int i = 0; i < 6; ++i)
        bytes.push_back(uint8_t(indices >> (8 * i)));
    return bytes;
}

TEST(R1Format, BitsRowsPositionsAndFill)
{
    const auto* r1 = Format(kR1);
    EXPECT_STREQ(r1->Name(), "R1_UNORM");
    auto pixels = DecodeAll(r1, MakePlane({0x01, 0x02}, 10, 1));
    ASSERT_EQ(pixels.size(), 10u);
    // The lowest bit is the leftmost texel: bit 0 of the first byte is x = 0, and bit 1 of the
    // second is x = 8 + 1 = 9.
    const double expected[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int x = 0; x < 10; ++x)
    {
        EXPECT_EQ(pixels[x].m_x, x);
        EXPECT_EQ(pixels[x].m_value[1], expected[x]);
    }

    // Each row starts on a new byte, so 3 x 2 texels take two bytes although six bits would fit in
    // one.
    EXPECT_EQ(r1->ByteSize(0, {3, 2}), 2u);
    pixels = DecodeAll(r1, MakePlane({0x04, 0x01}, 3, 2));
    ASSERT_EQ(pixels.size(), 6u);
    // Bit 2 of 0x04 is the last texel of row 0; bit 0 of 0x01 is the first of row 1. Bits 3 to 7
    // of each byte are padding and yield no texels.
    EXPECT_EQ(pixels[2].m_value[1], 1.0);
    EXPECT_EQ(pixels[3].m_y, 1);
    EXPECT_EQ(pixels[3].m_value[1], 1.0);

    auto stream = r1->CreateInputStream(MakePlane({0x00, 0x02}, 16, 1));
    // Position 9 falls in the middle of the second byte, and the next Read returns that very
    // texel.
    stream->SetPosition({9, 0});
    EXPECT_EQ(stream->Read().m_value[1], 1.0);

    auto empty = r1->CreateInputStream(MakePlane({}, 8, 1));
    // Without any bytes the stream is at its end from the start, and a Read there is recognised by
    // m_y = -1.
    EXPECT_TRUE(empty->AtEnd());
    EXPECT_EQ(empty->Read().m_y, -1);

    std::vector<uint8_t> bytes(2, 0);
    auto plane = MakePlane(bytes, 8, 2);
    // The pattern alternates along x and is the same in both rows, with 0 at even x.
    r1->Fill(plane, Qor::kFillTestPattern);
    pixels = DecodeAll(r1, plane);
    ASSERT_EQ(pixels.size(), 16u);
    for (const auto& p : pixels)
        EXPECT_EQ(p.m_value[1], p.m_x % 2 ? 1.0 : 0.0);

    Qor::PixelRange range{};
    // 0x0F sets the left four texels and clears the right four, so the range must find both
    // values.
    r1->ComputeRange(range, MakePlane({0x0F}, 8, 1));
    EXPECT_EQ(range.m_min[1], 0.0);
    EXPECT_EQ(range.m_max[1], 1.0);
}

TEST(Bc1Decoding, ThreeAndFourColourPalettesUnrounded)
{
    // c0 = c1: three colours; index 2 equals both endpoints, index 3 is black, transparent with alpha.
    const uint16_t c = (20 << 11) | (40 << 5) | 10;
    auto pixels = Block(kBc1, Bc1(c, c, 2));
    // Colours stay on the scale of their bit fields, 0 to 31 for red and blue and 0 to 63 for
    // green, not 0 to 1.
    EXPECT_EQ(pixels[0].m_value[1], 20.0);
    EXPECT_EQ(pixels[0].m_value[2], 40.0);
    EXPECT_EQ(pixels[0].m_value[3], 10.0);
    EXPECT_EQ(pixels[0].m_value[4], 1.0);
    pixels = Block(kBc1, Bc1(c, c, 3));
    // Index 3 shows which mode was used: four-colour mode would give the endpoint colour here, not
    // black.
    EXPECT_EQ(pixels[5].m_value[1], 0.0);
    EXPECT_EQ(pixels[5].m_value[4], 0.0);
    // Without alpha the same texel is black and the alpha slot stays 0 too.
    pixels = Block(MakeOpenGlInternalFormatKey(0x83F0), Bc1(c, c, 3));
    EXPECT_EQ(pixels[5].m_value[2], 0.0);
    EXPECT_EQ(Format(MakeOpenGlInternalFormatKey(0x83F0))->ChannelMask(), 14u);

    // c0 = 0xFFFF, c1 = 0: red entries 31, 0, 62/3 and 31/3 as doubles.
    const double red[4] = {31.0, 0.0, 62.0 / 3, 31.0 / 3};
    // 0xFFFF > 0 selects four colours, so index 2 is (2 * 31 + 0) / 3 and index 3 is (31 + 2 * 0)
    // / 3. Every texel has the same index, so any one of them will do.
    for (uint8_t k = 0; k < 4; ++k)
        EXPECT_EQ(Block(kBc1, Bc1(0xFFFF, 0, k))[7].m_value[1], red[k]) << int(k);

    // The same bytes under the OpenGL RGBA name decode identically.
    const auto bytes = Bc1(0x1234, 0xFEDC, 1);
    // All nine value slots are compared, so slots the format does not use must match too.
    const auto a = Block(kBc1, bytes), b = Block(MakeOpenGlInternalFormatKey(0x83F1), bytes);
    for (int t = 0; t < 16; ++t)
        for (int ch = 0; ch < 9; ++ch)
            EXPECT_EQ(a[t].m_value[ch], b[t].m_value[ch]);
}

TEST(Bc2Bc3Decoding, ColourHalfAlwaysFourColoursAndRawAlpha)
{
    // c0 <= c1 in the colour half still interpolates indices 2 and 3.
    const uint16_t c0 = 3 << 11, c1 = 30 << 11;
    const auto colour = Bc1(c0, c1, 2);
    auto pixels = Block(kBc2, Concat(std::vector<uint8_t>(8, 0xFF), colour));
    // Gives 12. The three-colour rule of BC1 would give the mean, 16.5, so this tells the two
    // modes apart.
    EXPECT_EQ(pixels[0].m_value[1], (3.0 + 3.0 + 30.0) / 3);
    // BC2 alpha is the raw 4-bit value, 15 for full, while BC3 alpha below runs from 0 to 255.
    EXPECT_EQ(pixels[0].m_value[4], 15.0);
    pixels = Block(kBc3, Concat(Channel8(10, 10, 0), Bc1(c0, c1, 3)));
    EXPECT_EQ(pixels[0].m_value[1], (30.0 + 30.0 + 3.0) / 3);
    EXPECT_EQ(pixels[0].m_value[4], 10.0);

    // BC3 alpha a0 = a1: six values, entries 6 and 7 are 0 and 255.
    EXPECT_EQ(Block(kBc3, Concat(Channel8(77, 77, 4), colour))[3].m_value[4], 77.0);
    EXPECT_EQ(Block(kBc3, Concat(Channel8(77, 77, 6), colour))[3].m_value[4], 0.0);
    EXPECT_EQ(Block(kBc3, Concat(Channel8(77, 77, 7), colour))[3].m_value[4], 255.0);
    // a0 = 255, a1 = 0: entry 2 is 1530/7, entry 7 is 255/7.
    EXPECT_EQ(Block(kBc3, Concat(Channel8(255, 0, 2), colour))[9].m_value[4], 1530.0 / 7);
    // With a0 > a1, entry k from 2 up is ((8 - k) * a0 + (k - 1) * a1) / 7, so k = 7 leaves a
    // single share of a0.
    EXPECT_EQ(Block(kBc3, Concat(Channel8(255, 0, 7), colour))[9].m_value[4], 255.0 / 7);
}

TEST(S3tcFormats, PartialBlocksAndSizes)
{
    // 5 x 3 texels round up to two blocks by one: 2 * 8 bytes for BC1, 2 * 16 for BC3.
    EXPECT_EQ(Format(kBc1)->ByteSize(0, {5, 3}), 16u);
    EXPECT_EQ(Format(kBc3)->ByteSize(0, {5, 3}), 32u);
    auto pixels = DecodeAll(Format(kBc3), MakePlane(std::vector<uint8_t>(32, 0x11), 5, 3));
    ASSERT_EQ(pixels.size(), 15u);
    // The first block gives its 4 x 3 visible texels as 0 to 11, ending at (3, 2). The second adds
    // only its first column, texels 12 to 14.
    EXPECT_EQ(pixels[11].m_x, 3);
    EXPECT_EQ(pixels[11].m_y, 2);
    EXPECT_EQ(pixels[12].m_x, 4);
    EXPECT_EQ(pixels[14].m_y, 2);
}

// A 5 x 3 image is two blocks wide and one high: texels in row 3, and in columns 1 to 3 of the second
// block, lie outside it. Every texel inside reads palette entry `inside`; the outside texels hold the
// palette's extremes, which the range must not report (nor the stream read).
TEST(S3tcFormats, RangeOfAPartialImageLeavesOutsideTexelsOut)
{
    // Packs 16 indices of the given width, texel 0 in the lowest bits. Row 3 is tested first, so
    // the corner both below and to the right of the image counts as below.
    auto indices = [](unsigned bits, unsigned inside, unsigned belowImage, unsigned rightOfImage, bool second)
    {
        uint64_t word = 0;
        for (unsigned t = 0; t < 16; ++t)
        {
            const unsigned x = t % 4, y = t / 4;
            const unsigned k = y == 3 ? belowImage : (second && x > 0 ? rightOfImage : inside);
            word |= uint64_t(k) << (bits * t);
        }
        return word;
    };
    auto block = [&](std::vector<uint8_t> head, unsigned bits, unsigned inside, bool second)
    {
        // The first outside set holds one extreme, the other outside set the other.
        const uint64_t word = indices(bits, inside, 0, 1, second);
        // Sixteen indices of this width take 2 * bits bytes: 4 for BC1, 6 for BC4.
        for (unsigned i = 0; i < 2 * bits; ++i)
            head.push_back(uint8_t(word >> (8 * i)));
        return head;
    };
    struct Case
    {
        const char* what;
        Qor::FormatKey key;
        std::vector<uint8_t> head; // the endpoints: entry 0 the highest, entry 1 the lowest value
        unsigned bits;
        unsigned inside;
        std::vector<unsigned> channels;
    };
    // In both cases the first endpoint is larger, so the inside index is a blend: BC1 red is 62/3
    // between 31 and 0, and BC4 is 4/7 between 1 and 0. Counting one outside texel would therefore
    // widen the range.
    const Case cases[] = {
        {"BC1", kBc1, {0xFF, 0xFF, 0x00, 0x00}, 2, 2, {1, 2, 3}},
        {"BC4", kBc4, {0xFF, 0x00}, 3, 4, {1}},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> bytes =
            Concat(block(c.head, c.bits, c.inside, false), block(c.head, c.bits, c.inside, true));
        const auto plane = MakePlane(bytes, 5, 3);
        const auto pixels = DecodeAll(Format(c.key), plane);
        ASSERT_EQ(pixels.size(), 15u) << c.what;
        Qor::PixelRange range{};
        Format(c.key)->ComputeRange(range, plane);
        for (unsigned channel : c.channels)
        {
            // The first texel serves as the reference; this test checks that all visible texels
            // and both range limits agree, not the palette value itself.
            const double inside = pixels[0].m_value[channel];
            for (const Qor::Pixel& p : pixels)
                EXPECT_EQ(p.m_value[channel], inside) << c.what << " (" << p.m_x << ", " << p.m_y << ")";
            EXPECT_EQ(range.m_min[channel], inside) << c.what << " channel " << channel;
            EXPECT_EQ(range.m_max[channel], inside) << c.what << " channel " << channel;
        }
    }
}

TEST(Bc4Bc5Decoding, UnsignedAndSignedPalettesNormalised)
{
    struct Case
    {
        Qor::FormatKey key;
        uint8_t e0, e1;
        unsigned k;
        // Compared exactly, so it is written with the same order of operations as the decoder
        // needs to match, not as a shortened fraction.
        double expected;
    };
    // Signed values map -128 to -1 and 127 to 1, so a stored 0 becomes 256/255 - 1, slightly above
    // zero. In the 0x81, 0x80 row the endpoints must stay distinct: clamping -128 to -127 would
    // make them equal and change the result.
    const Case cases[] = {
        {kBc4, 200, 200, 3, 200.0 / 255},
        {kBc4, 200, 200, 6, 0.0},
        {kBc4, 200, 200, 7, 1.0},
        {kBc4, 255, 0, 2, (1530.0 / 7) / 255},
        {kBc4Signed, 0x10, 0x10, 6, -1.0},
        {kBc4Signed, 0x10, 0x10, 7, 1.0},
        {kBc4Signed, 0x80, 0x00, 0, -1.0},
        {kBc4Signed, 0x80, 0x00, 1, 256.0 / 255 - 1},
        {kBc4Signed, 0x7F, 0x00, 0, 1.0},
        {kBc4Signed, 0x7F, 0x80, 2, Qor::NormaliseBc4Signed(634.0 / 7)},
        // -127 > -128: eight values, entry 2 between the two.
        {kBc4Signed, 0x81, 0x80, 2, Qor::NormaliseBc4Signed((-127.0 * 6 - 128) / 7)},
        {MakeDxgiFormatKey(79), 255, 0, 2, (1530.0 / 7) / 255},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.e0) << "," << int(c.e1) << " k " << c.k);
        EXPECT_EQ(Block(c.key, Channel8(c.e0, c.e1, c.k))[13].m_value[1], c.expected);
    }
    // Two rows above take their expected value from NormaliseBc4Signed itself, so this checks the
    // function by hand: (634/7 + 128) * 2 / 255 - 1 = 5/7.
    EXPECT_NEAR(Qor::NormaliseBc4Signed(634.0 / 7), 5.0 / 7, 1e-12);

    // BC5: red from bytes 0..7, green from 8..15; nothing else written.
    auto pixels = Block(kBc5, Concat(Channel8(255, 0, 0), Channel8(0, 255, 0)));
    EXPECT_EQ(pixels[2].m_value[1], 1.0);
    EXPECT_EQ(pixels[2].m_value[2], 0.0);
    // Blue and alpha stay 0; a missing alpha is not replaced by 1.
    EXPECT_EQ(pixels[2].m_value[3], 0.0);
    EXPECT_EQ(pixels[2].m_value[4], 0.0);
    pixels = Block(kBc5Signed, Concat(Channel8(0x80, 0x80, 0), Channel8(0x7F, 0, 0)));
    EXPECT_EQ(pixels[2].m_value[1], -1.0);
    EXPECT_EQ(pixels[2].m_value[2], 1.0);

    // LATC2: luminance from the first half, alpha from the second, nothing in R, G, B.
    pixels = Block(kLatc2, Concat(Channel8(255, 0, 0), Channel8(0, 255, 0)));
    EXPECT_EQ(pixels[0].m_value[Qor::kChannelLuminance], 1.0);
    EXPECT_EQ(pixels[0].m_value[Qor::kChannelAlpha], 0.0);
    EXPECT_EQ(pixels[0].m_value[1], 0.0);
    // Channels are listed in ascending number, alpha (4) before luminance (8), although luminance
    // is stored first in the block.
    EXPECT_EQ(Format(kLatc2)->Channels()[0], 4u);
    EXPECT_EQ(Format(kLatc2)->Channels()[1], 8u);
}

// What each fill block reads back as, texel by texel (row-major).
TEST(S3tcFormats, FillBlocksDecodeToTheirPatterns)
{
    // Fills a zeroed buffer of one block and decodes it through the same plane, so the result
    // shows what Fill wrote.
    auto filled = [](Qor::FormatKey key)
    {
        std::vector<uint8_t> bytes(Format(key)->ByteSize(0, {4, 4}), 0);
        auto plane = MakePlane(bytes, 4, 4);
        Format(key)->Fill(plane, Qor::kFillTestPattern);
        return DecodeAll(Format(key), plane);
    };
    auto bc1 = filled(kBc1);
    ASSERT_EQ(bc1.size(), 16u);
    auto rgb = [](const Qor::Pixel& p) {
        return std::vector<double>{p.m_value[1], p.m_value[2], p.m_value[3], p.m_value[4]};
    };
    // The halves 15.5 and 31.5 arise only in three-colour mode, as the mean of (31, 0, 15) and (0,
    // 63, 15). Texels 3 and 12 show these endpoints, and texel 15 is transparent black.
    EXPECT_EQ(rgb(bc1[0]), (std::vector<double>{15.5, 31.5, 15, 1}));
    EXPECT_EQ(rgb(bc1[3]), (std::vector<double>{31, 0, 15, 1}));
    EXPECT_EQ(rgb(bc1[12]), (std::vector<double>{0, 63, 15, 1}));
    EXPECT_EQ(rgb(bc1[15]), (std::vector<double>{0, 0, 0, 0}));
    auto bc2 = filled(kBc2);
    // BC2 has no three-colour mode, so the same endpoints blend in thirds: green is 2 * 63 / 3 =
    // 42 here and 63 / 3 = 21 in texel 15.
    EXPECT_EQ(rgb(bc2[0]), (std::vector<double>{31.0 / 3, 42, 15, 3}));
    EXPECT_EQ(rgb(bc2[15]), (std::vector<double>{62.0 / 3, 21, 15, 3}));
    auto bc3 = filled(kBc3);
    EXPECT_EQ(rgb(bc3[10]), (std::vector<double>{62.0 / 3, 21, 15, 255}));

    struct Pattern
    {
        Qor::FormatKey key;
        unsigned channel;
        double high, low;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        bool (*isHigh)(int x, int y);
    };
    // Each row checks a single channel of its format: BC5 is tested on green, unsigned LATC2 on
    // alpha, and signed LATC2 on luminance.
    const Pattern patterns[] = {
        {kBc4, 1, 1, 0, [](int, int y) { return y < 2; }},
        {kBc4Signed, 1, 1, -1, [](int, int y) { return y < 2; }},
        {kBc5, 2, 1, 0, [](int x, int) { return x < 2; }},
        {kBc5Signed, 2, 1, -1, [](int x, int) { return x < 2; }},
        {kLatc1, 8, 1, 0, [](int x, int y) { return x < 2 && y < 2; }},
        {kLatc2, 4, 1, 0, [](int, int) { return true; }},
        {kLatc2Signed, 8, 1, -1, [](int x, int y) { return x < 2 && y < 2; }},
    };
    for (const Pattern& p : patterns)
    {
        SCOPED_TRACE(Format(p.key)->Name());
        for (const auto& pixel : filled(p.key))
            EXPECT_EQ(pixel.m_value[p.channel], p.isHigh(int(pixel.m_x), int(pixel.m_y)) ? p.high : p.low);
    }
}

} // namespace
