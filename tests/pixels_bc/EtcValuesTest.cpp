// ETC1/ETC2 colour modes and EAC channels: worked values, punch-through, texel order and positions.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "BcTestSupport.h"
#include "pixels/bc/BlockDecoders.h"

namespace
{

using bctest::DecodeAll;
using bctest::Format;
using bctest::MakePlane;
using Qor::MakeOpenGlInternalFormatKey;
using Qor::MakeVulkanFormatKey;

constexpr Qor::FormatKey kEtc1 = MakeOpenGlInternalFormatKey(0x8D64);
constexpr Qor::FormatKey kEtc2 = MakeOpenGlInternalFormatKey(0x9274);

std::vector<uint8_t> BigEndian(uint64_t word)
{
    std::vector<uint8_t> bytes(8);
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(word >> (56 - 8 * i));
    return bytes;
}

uint64_t Bit(unsigned n)
{
    return uint64_t(1) << n;
}

Qor::DecodedEtcColorBlock Colour(uint64_t word, bool punchThrough)
{
    Qor::DecodedEtcColorBlock block;
    const auto bytes = BigEndian(word);
    if (punchThrough)
        Qor::DecodeEtc2PunchThroughBlock(block, bytes.data());
    else
        Qor::DecodeEtc2ColorBlock(block, bytes.data());
    return block;
}

std::vector<int> Rgba(const Qor::DecodedEtcColorBlock& block, int texel)
{
    return {block.m_texel[texel][0], block.m_texel[texel][1], block.m_texel[texel][2],
            block.m_texel[texel][3]};
}

TEST(EtcColourDecoding, ModesOfTheWorkedCases)
{
    // All zero: individual mode, modifier +2 everywhere; punch-through: differential, modifier 0.
    EXPECT_EQ(Rgba(Colour(0, false), 9), (std::vector<int>{2, 2, 2, 255}));
    EXPECT_EQ(Rgba(Colour(0, true), 9), (std::vector<int>{0, 0, 0, 255}));

    // R = 31, dR = +1: T mode, also for the ETC1 names. Base 1 red is 1101b, widened.
    const uint64_t t = Bit(33) | (uint64_t(31) << 59) | (uint64_t(1) << 56);
    EXPECT_EQ(Rgba(Colour(t, false), 0), (std::vector<int>{221, 0, 0, 255}));
    const auto etc1 = DecodeAll(Format(kEtc1), MakePlane(BigEndian(t), 4, 4));
    EXPECT_EQ(etc1[0].m_value[1], 221.0);

    // Punch-through differential, opaque bit clear: index 2 transparent, 0 the base, 1 and 3 +-b.
    const uint64_t base = (uint64_t(16) << 59) | (uint64_t(16) << 51) | (uint64_t(16) << 43);
    const uint64_t indices = Bit(17) | Bit(2) | Bit(3) | Bit(19);
    const auto punch = Colour(base | indices, true);
    EXPECT_EQ(Rgba(punch, 0), (std::vector<int>{132, 132, 132, 255}));
    EXPECT_EQ(Rgba(punch, 1), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(Rgba(punch, 2), (std::vector<int>{140, 140, 140, 255}));
    EXPECT_EQ(Rgba(punch, 3), (std::vector<int>{124, 124, 124, 255}));

    // Planar with red O = 255 and H = V = 0 (blue out of range selects planar).
    const uint64_t planar = Bit(33) | (uint64_t(63) << 57) | (uint64_t(31) << 43) | Bit(40);
    for (bool punchThrough : {false, true})
    {
        const auto p = Colour(planar, punchThrough);
        EXPECT_EQ(p.m_texel[0][0], 255);
        EXPECT_EQ(p.m_texel[4][0], (4 * 255 - 255 + 2) >> 2); // x = 1, y = 0
        EXPECT_EQ(p.m_texel[15][0], 0);                       // clamped
        EXPECT_EQ(p.m_texel[15][3], 255);
    }

    // H mode: base 1 = (1, 0, 0) counts as greater than (0, 15, 15), so the distance index is odd.
    const uint64_t h = Bit(33) | Bit(59) | Bit(50) | (uint64_t(0xF) << 39) | (uint64_t(0xF) << 35);
    EXPECT_EQ(Rgba(Colour(h, false), 0), (std::vector<int>{17 + 6, 6, 6, 255}));
    const uint64_t swapped = Bit(33) | Bit(63) | (uint64_t(7) << 56) | (uint64_t(7) << 53) | Bit(52) |
                             Bit(51) | (uint64_t(7) << 47) | Bit(43);
    EXPECT_EQ(Rgba(Colour(swapped, false), 0), (std::vector<int>{3, 255, 255, 255}));
}

// The distance table through both modes that read it, every index once: T mode takes its index from
// bits 35, 34 and 32; H mode from bits 34 and 32 and the order of its two bases.
TEST(EtcColourDecoding, DistanceTableInTAndHModes)
{
    const int kDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
    // T mode with base 2 black: texel 0 on paint 1 is base 2 plus the distance.
    const uint64_t t = Bit(33) | (uint64_t(31) << 59) | (uint64_t(1) << 56) | Bit(0);
    for (unsigned index = 0; index < 8; ++index)
    {
        const uint64_t bits = (uint64_t(index >> 1) << 34) | (uint64_t(index & 1) << 32);
        const int d = kDistances[index];
        EXPECT_EQ(Rgba(Colour(t | bits, false), 0), (std::vector<int>{d, d, d, 255})) << "T " << index;
    }
    // H mode, texel 0 on paint 0 (base 1 plus the distance). Base 1 (1, 0, 0) against base 2 (0, 15, 15)
    // is the greater, so the index is odd; against (2, 15, 15) the lesser, so it is even.
    const uint64_t h = Bit(33) | Bit(59) | Bit(50) | (uint64_t(0xF) << 39) | (uint64_t(0xF) << 35);
    for (unsigned index = 0; index < 8; ++index)
    {
        const uint64_t base2 = (index & 1) ? 0 : Bit(44);
        const uint64_t bits = (uint64_t(index >> 2) << 34) | (uint64_t((index >> 1) & 1) << 32);
        const int d = kDistances[index];
        EXPECT_EQ(Rgba(Colour(h | base2 | bits, false), 0), (std::vector<int>{17 + d, d, d, 255}))
            << "H " << index;
    }
}

TEST(EtcColourDecoding, OpaquePunchThroughBlocksDecodeAsTheOpaqueFormat)
{
    std::mt19937_64 random(8);
    for (int trial = 0; trial < 2000; ++trial)
    {
        const uint64_t word = random() | Bit(33);
        const auto opaque = Colour(word, false), punch = Colour(word, true);
        for (int t = 0; t < 16; ++t)
        {
            ASSERT_EQ(Rgba(opaque, t), Rgba(punch, t)) << std::hex << word;
            ASSERT_EQ(punch.m_texel[t][3], 255);
        }
    }
}

TEST(EtcFormats, ColumnOrderPositionsAndAlpha)
{
    // A 6 x 6 image: block (0, 0) column by column, then x = 4, 5 of block (1, 0), ...
    auto pixels = DecodeAll(Format(kEtc2), MakePlane(std::vector<uint8_t>(32, 0x5A), 6, 6));
    ASSERT_EQ(pixels.size(), 36u);
    EXPECT_EQ(pixels[1].m_x, 0);
    EXPECT_EQ(pixels[1].m_y, 1);
    EXPECT_EQ(pixels[16].m_x, 4);
    EXPECT_EQ(pixels[16].m_y, 0);
    EXPECT_EQ(pixels[20].m_x, 5);
    EXPECT_EQ(pixels[24].m_x, 0);
    EXPECT_EQ(pixels[24].m_y, 4);
    EXPECT_EQ(pixels[32].m_x, 4);
    EXPECT_EQ(pixels[32].m_y, 4);
    for (const auto& p : pixels)
        EXPECT_EQ(p.m_value[4], 0.0); // the opaque formats never write alpha

    // (5, 6) in a 6 x 7 image is block (1, 1), texel 6: bits 6 and 22 of that block's word.
    std::vector<uint8_t> bytes(32, 0);
    const auto marked = BigEndian(Bit(6));
    std::copy(marked.begin(), marked.end(), bytes.begin() + 24);
    auto stream = Format(kEtc2)->CreateInputStream(MakePlane(bytes, 6, 7));
    stream->SetPosition({5, 6});
    const Qor::Pixel& p = stream->Read();
    EXPECT_EQ(p.m_x, 5);
    EXPECT_EQ(p.m_y, 6);
    EXPECT_EQ(p.m_value[1], 8.0); // index 1: +b of row 0
    stream->SetPosition({6, 0});
    EXPECT_EQ(stream->Read().m_y, -1);

    // sRGB names decode exactly like their linear twins; RGBA8 takes A from its first half.
    std::mt19937 random(9);
    std::vector<uint8_t> block(16);
    for (auto& b : block)
        b = uint8_t(random());
    const auto linear = DecodeAll(Format(MakeVulkanFormatKey(151)), MakePlane(block, 4, 4));
    const auto srgb = DecodeAll(Format(MakeVulkanFormatKey(152)), MakePlane(block, 4, 4));
    Qor::DecodedEacChannelBlock alpha;
    Qor::DecodeEtc2AlphaBlock(alpha, block.data());
    for (int t = 0; t < 16; ++t)
    {
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(linear[t].m_value[c], srgb[t].m_value[c]);
        EXPECT_EQ(linear[t].m_value[4], alpha.m_value[t]);
    }
}

uint64_t Eac(unsigned base, unsigned multiplier, unsigned table, unsigned k)
{
    uint64_t word = (uint64_t(base) << 56) | (uint64_t(multiplier) << 52) | (uint64_t(table) << 48);
    for (unsigned i = 0; i < 16; ++i)
        word |= uint64_t(k) << (45 - 3 * i);
    return word;
}

TEST(EacDecoding, WorkedValuesAndClamps)
{
    enum Kind
    {
        Unsigned,
        Signed,
        Alpha
    };
    struct Case
    {
        Kind kind;
        unsigned base, multiplier, table, k;
        int expected;
    };
    const Case cases[] = {
        {Unsigned, 255, 15, 0, 7, 2047}, {Unsigned, 0, 1, 0, 3, 0},       {Unsigned, 100, 0, 0, 0, 801},
        {Unsigned, 103, 2, 13, 3, 668},  {Unsigned, 103, 0, 13, 3, 818},  {Signed, 0x80, 0, 13, 4, -1016},
        {Signed, 0x81, 0, 13, 4, -1016}, {Signed, 0x81, 15, 0, 3, -1024}, {Signed, 0x81, 1, 0, 0, -1024},
        {Signed, 0x81, 1, 13, 0, -1024}, {Signed, 127, 15, 0, 7, 1023},   {Alpha, 200, 0, 0, 7, 200},
        {Alpha, 250, 1, 0, 7, 255},      {Alpha, 3, 2, 0, 3, 0},          {Alpha, 103, 2, 13, 3, 83},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.kind << " base " << c.base << " m " << c.multiplier << " t " << c.table);
        const auto bytes = BigEndian(Eac(c.base, c.multiplier, c.table, c.k));
        Qor::DecodedEacChannelBlock block;
        if (c.kind == Unsigned)
            Qor::DecodeEacBlockUnsigned(block, bytes.data());
        else if (c.kind == Signed)
            Qor::DecodeEacBlockSigned(block, bytes.data());
        else
            Qor::DecodeEtc2AlphaBlock(block, bytes.data());
        for (int t = 0; t < 16; ++t)
            EXPECT_EQ(block.m_value[t], c.expected);
    }

    // Texel order: bits 44..42 belong to (0, 1), bits 35..33 to (1, 0).
    const uint64_t word = (uint64_t(100) << 56) | (uint64_t(7) << 42) | (uint64_t(4) << 33);
    const auto pixels =
        DecodeAll(Format(MakeOpenGlInternalFormatKey(0x9270)), MakePlane(BigEndian(word), 4, 4));
    ASSERT_EQ(pixels.size(), 16u);
    EXPECT_EQ(pixels[1].m_x, 0);
    EXPECT_EQ(pixels[1].m_y, 1);
    EXPECT_EQ(pixels[1].m_value[1], 800 + 4 + 14);
    EXPECT_EQ(pixels[4].m_x, 1);
    EXPECT_EQ(pixels[4].m_value[1], 800 + 4 + 2);

    // RG11: red from the first half, green from the second.
    auto rg = BigEndian(Eac(10, 0, 0, 4));
    const auto green = BigEndian(Eac(20, 0, 0, 4));
    rg.insert(rg.end(), green.begin(), green.end());
    const auto rgPixels = DecodeAll(Format(MakeOpenGlInternalFormatKey(0x9272)), MakePlane(rg, 4, 4));
    EXPECT_EQ(rgPixels[0].m_value[1], 80 + 4 + 2);
    EXPECT_EQ(rgPixels[0].m_value[2], 160 + 4 + 2);
}

TEST(EtcFormats, FillIsZeroBlocks)
{
    std::vector<uint8_t> bytes(32, 0x77);
    auto plane = MakePlane(bytes, 8, 4);
    Format(MakeOpenGlInternalFormatKey(0x9278))->Fill(plane, Qor::kFillTestPattern);
    for (uint64_t i = 0; i < plane.m_data.Size(); ++i)
        EXPECT_EQ(plane.m_data.Begin()[i], 0);
}

} // namespace
