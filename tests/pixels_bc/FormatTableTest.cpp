// Registered block formats: every key of the families, names, flags and per-block-type properties.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "BcTestSupport.h"

namespace
{

using Qor::MakeDxgiFormatKey;
using Qor::MakeOpenGlInternalFormatKey;
using Qor::MakeVulkanFormatKey;

// Declared ahead so the tests can come first; the body below spells out the keys by hand, so the
// expected set does not depend on what is registered.
std::vector<Qor::FormatKey> FamilyKeys();

TEST(BlockFormatTable, EveryFamilyKeyIsRegistered)
{
    // The blocks of the list add up as 1 + 15 + 6 + 54 + 28 + 10 + 22 = 136. Only the length is
    // checked, so adding a key means changing this number too.
    EXPECT_EQ(FamilyKeys().size(), 136u);
    for (Qor::FormatKey key : FamilyKeys())
    {
        const Qor::PixelFormat* format = bctest::Format(key);
        EXPECT_FALSE(format->IsWritable()) << format->Name();
        EXPECT_FALSE(format->IsInteger()) << format->Name();
        EXPECT_EQ(format->PlaneCount(), 1u);
        EXPECT_EQ(format->InternalFormat(), format);
        // Agrees with IsWritable() being false: a block format hands out no output stream, and
        // callers get null.
        EXPECT_EQ(format->CreateOutputStream(bctest::MakePlane({}, 4, 4)), nullptr);
        // The channel list is zero-terminated and agrees with the mask.
        uint64_t mask = 0;
        // Zero ends the list, so channel 0 can never be listed and bit 0 of the mask stays clear.
        // Channels 1 to 4 give 2 + 4 + 8 + 16 = 30.
        for (const uint64_t* c = format->Channels(); *c; ++c)
            mask |= uint64_t(1) << *c;
        EXPECT_EQ(mask, format->ChannelMask()) << format->Name();
    }
}

// Random bytes, sizes and pitches through every format: every bit pattern decodes, nothing is
// read outside the view (the sanitizers watch), and a pass never yields more than the image holds.
TEST(BlockFormatTable, EveryFormatDecodesRandomBytesWithinItsView)
{
    // The fixed seed repeats the same bytes on each run. One generator serves the whole loop, so
    // inserting a key changes the data of the keys after it.
    std::mt19937 random(14);
    for (Qor::FormatKey key : FamilyKeys())
    {
        const Qor::PixelFormat* format = bctest::Format(key);
        SCOPED_TRACE(format->Name());
        for (int trial = 0; trial < 4; ++trial)
        {
            // Sides run from 1 to 29, never zero, and mostly are no multiple of the block size, so
            // edge blocks are cut.
            const int64_t width = 1 + random() % 29, height = 1 + random() % 29;
            // Later trials take pitches from -20 to 179, which includes negative ones and ones too
            // short for a row of blocks.
            const int64_t pitch = trial == 0 ? 0 : int64_t(random() % 200) - 20;
            // From 0 to 599 bytes, chosen without regard to the image size, so the data may be
            // missing or end in the middle of the image.
            std::vector<uint8_t> bytes(random() % 600);
            for (auto& b : bytes)
                b = uint8_t(random());
            const auto plane = bctest::MakePlane(bytes, width, height, pitch);
            auto stream = format->CreateInputStream(plane);
            const auto pixels = bctest::ReadPass(*stream, 1u << 16);
            // Only an upper bound holds, because short data may yield fewer texels than width *
            // height.
            EXPECT_LE(pixels.size(), size_t(width * height));
            // The halved sides are always a position inside the image; a 1 x 1 image gives (0, 0).
            // The value read does not matter, only that the read stays within the view.
            stream->SetPosition({width / 2, height / 2});
            stream->Read();
            Qor::PixelRange range{};
            format->ComputeRange(range, plane);
            // Filling comes last because it writes. Trials 1 and 3 use the test pattern, trials 0
            // and 2 pass no flag.
            format->Fill(bctest::MakePlane(bytes, width, height, pitch),
                         trial % 2 ? Qor::kFillTestPattern : 0);
        }
    }
}

std::vector<Qor::FormatKey> FamilyKeys()
{
    // DXGI R1 and BC1 to BC7, Vulkan BC, ETC, EAC and ASTC keys are contiguous ranges.
    std::vector<Qor::FormatKey> keys = {MakeDxgiFormatKey(66)};
    for (uint32_t v = 70; v <= 84; ++v)
        keys.push_back(MakeDxgiFormatKey(v));
    for (uint32_t v = 94; v <= 99; ++v)
        keys.push_back(MakeDxgiFormatKey(v));
    // Both ends are included: 16 BC keys (131 to 146), 6 ETC2, 4 EAC and 28 ASTC keys make 54.
    for (uint32_t v = 131; v <= 184; ++v)
        keys.push_back(MakeVulkanFormatKey(v));
    for (uint32_t v = 0x93B0; v <= 0x93BD; ++v)
    {
        // Each of the 14 ASTC footprints has its sRGB twin 0x20 higher: 0x93B6 is linear 8x6 and
        // 0x93D6 is sRGB 8x6.
        keys.push_back(MakeOpenGlInternalFormatKey(v));
        keys.push_back(MakeOpenGlInternalFormatKey(v + 0x20));
    }
    for (uint32_t v = 0x9270; v <= 0x9279; ++v)
        keys.push_back(MakeOpenGlInternalFormatKey(v));
    // The OpenGL extension keys lie in small scattered groups (ETC1, S3TC, RGTC, LATC, BPTC), so
    // they are listed one by one.
    for (uint32_t v :
         {0x8D64u, 0x88EEu, 0x83F0u, 0x83F1u, 0x83F2u, 0x83F3u, 0x8C4Cu, 0x8C4Du, 0x8C4Eu, 0x8C4Fu, 0x8DBBu,
          0x8DBCu, 0x8DBDu, 0x8DBEu, 0x8C70u, 0x8C71u, 0x8C72u, 0x8C73u, 0x8E8Cu, 0x8E8Du, 0x8E8Eu, 0x8E8Fu})
        keys.push_back(MakeOpenGlInternalFormatKey(v));
    return keys;
}

TEST(BlockFormatTable, NamesFlagsAndRanges)
{
    struct Row
    {
        Qor::FormatKey key;
        const char* name;
        bool srgb, typeless;
        // Bit c stands for channel c: 14 is channels 1 to 3, and 272 = 256 + 16 is channels 8 and
        // 4. A floatMask of 0 goes with values left on their integer scale, such as 0 to 63.
        uint64_t mask, floatMask;
        // The one channel whose limits this row checks. It matters where channels differ: BC1 has
        // 63 for channel 2, 31 for channel 3 and 1 for channel 4.
        unsigned channel;
        double min, max;
    };
    const Row rows[] = {
        {MakeDxgiFormatKey(70), "BC1_TYPELESS", false, true, 30, 0, 4, 0, 1},
        {MakeDxgiFormatKey(72), "BC1_UNORM_SRGB", true, false, 30, 0, 2, 0, 63},
        {MakeDxgiFormatKey(75), "BC2_UNORM_SRGB", true, false, 30, 0, 4, 0, 15},
        {MakeDxgiFormatKey(77), "BC3_UNORM", false, false, 30, 0, 4, 0, 255},
        {MakeDxgiFormatKey(81), "BC4_SNORM", false, false, 2, 2, 1, -1, 1},
        {MakeDxgiFormatKey(82), "BC5_TYPELESS", false, true, 6, 6, 2, 0, 1},
        {MakeOpenGlInternalFormatKey(0x8C71), "SIGNED_LUMINANCE_LATC1", false, false, 256, 256, 8, -1, 1},
        {MakeOpenGlInternalFormatKey(0x8C72), "LUMINANCE_ALPHA_LATC2", false, false, 272, 272, 4, 0, 1},
        {MakeVulkanFormatKey(132), "BC1_RGB_SRGB_BLOCK", true, false, 14, 0, 3, 0, 31},
        {MakeDxgiFormatKey(94), "BC6H_TYPELESS", false, true, 30, 30, 1, 0, 65504},
        {MakeDxgiFormatKey(96), "BC6H_SF16", false, false, 30, 30, 3, -65504, 65504},
        {MakeOpenGlInternalFormatKey(0x8E8D), "SRGB_ALPHA_BPTC_UNORM", true, false, 30, 30, 4, 0, 65504},
        {MakeVulkanFormatKey(146), "BC7_SRGB_BLOCK", true, false, 30, 30, 4, 0, 65504},
        {MakeOpenGlInternalFormatKey(0x88EE), "ETC1_SRGB8", true, false, 14, 0, 3, 0, 255},
        {MakeOpenGlInternalFormatKey(0x9276), "RGB8_PUNCHTHROUGH_ALPHA1_ETC2", false, false, 30, 0, 4, 0,
         255},
        {MakeOpenGlInternalFormatKey(0x9271), "SIGNED_R11_EAC", false, false, 2, 0, 1, -1024, 1023},
        {MakeVulkanFormatKey(155), "EAC_R11G11_UNORM_BLOCK", false, false, 6, 0, 2, 0, 2047},
        {MakeVulkanFormatKey(152), "ETC2_R8G8B8A8_SRGB_BLOCK", true, false, 30, 0, 4, 0, 255},
        {MakeOpenGlInternalFormatKey(0x93D6), "SRGB8_ALPHA8_ASTC_8x6", true, false, 30, 30, 4,
         -3.4028234663852886e38, 3.4028234663852886e38},
        {MakeVulkanFormatKey(183), "ASTC_12x12_UNORM_BLOCK", false, false, 30, 30, 1, -3.4028234663852886e38,
         3.4028234663852886e38},
        {MakeDxgiFormatKey(66), "R1_UNORM", false, false, 2, 0, 1, 0, 1},
    };
    for (const Row& row : rows)
    {
        const Qor::PixelFormat* format = bctest::Format(row.key);
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(format->Name(), row.name);
        EXPECT_EQ(format->IsSrgb(), row.srgb);
        EXPECT_EQ(format->IsTypeless(), row.typeless);
        EXPECT_EQ(format->ChannelMask(), row.mask);
        EXPECT_EQ(format->FloatChannelMask(), row.floatMask);
        EXPECT_EQ(format->MinValues()[row.channel], row.min);
        EXPECT_EQ(format->MaxValues()[row.channel], row.max);
        // No mask in the table has bit 0 or bit 5, so these slots show that absent channels keep
        // limits of 0.
        EXPECT_EQ(format->MinValues()[0], 0.0);
        EXPECT_EQ(format->MaxValues()[5], 0.0);
    }
    // Formats of one block type share it; the linear and sRGB twins report the same type.
    EXPECT_EQ(bctest::Format(MakeDxgiFormatKey(71))->PixelType(),
              bctest::Format(MakeDxgiFormatKey(72))->PixelType());
    // BC1 with alpha (mask 30) and BC1 without it (mask 14) must not share a type.
    EXPECT_NE(bctest::Format(MakeDxgiFormatKey(71))->PixelType(),
              bctest::Format(MakeVulkanFormatKey(131))->PixelType());
    // A substring search, since the text around the type's name depends on the compiler.
    EXPECT_NE(std::string(bctest::Format(MakeDxgiFormatKey(98))->PixelType().name()).find("bc7_pixels"),
              std::string::npos);
}

TEST(BlockFormatTable, RealFormatsWalkTheirOwnGeometry)
{
    struct Row
    {
        Qor::FormatKey key;
        // Block width and height in texels, and the bytes one block takes.
        int w, h, bytes;
        bool columnMajor;
    };
    const Row rows[] = {
        {MakeDxgiFormatKey(71), 4, 4, 8, false},
        {MakeOpenGlInternalFormatKey(0x9278), 4, 4, 16, true},
        {MakeDxgiFormatKey(66), 8, 1, 1, false},
        {MakeOpenGlInternalFormatKey(0x93B1), 5, 4, 16, false},
        {MakeOpenGlInternalFormatKey(0x93B6), 8, 6, 16, false},
        {MakeVulkanFormatKey(184), 12, 12, 16, false},
    };
    for (const Row& row : rows)
    {
        const Qor::PixelFormat* format = bctest::Format(row.key);
        SCOPED_TRACE(format->Name());
        // Gives three blocks across with three columns used in the last, and one texel row beyond
        // the first block row. A 4 x 4 format gets 11 x 5.
        const int64_t width = 2 * row.w + 3, height = row.h + 1;
        const uint64_t size = format->ByteSize(0, {width, height});
        // Partial blocks are stored whole, so both divisions round up: 11 x 5 texels of 8-byte 4 x
        // 4 blocks take 3 * 2 * 8 = 48 bytes.
        EXPECT_EQ(size, uint64_t(((width + row.w - 1) / row.w) * ((height + row.h - 1) / row.h) * row.bytes));
        const auto pixels =
            bctest::DecodeAll(format, bctest::MakePlane(std::vector<uint8_t>(size, 0), width, height));
        size_t i = 0;
        for (int64_t br = 0; br * row.h < height; ++br)
            for (int64_t bc = 0; bc * row.w < width; ++bc)
                for (int t = 0; t < row.w * row.h; ++t)
                {
                    // Texel 6 of a 4 x 4 block is (2, 1) in row order but (1, 2) in column order.
                    const int64_t x = bc * row.w + (row.columnMajor ? t / row.h : t % row.w);
                    const int64_t y = br * row.h + (row.columnMajor ? t % row.h : t / row.w);
                    // Skipped without advancing i, because the stream must leave out texels beyond
                    // the image edge.
                    if (x >= width || y >= height)
                        continue;
                    ASSERT_LT(i, pixels.size());
                    EXPECT_EQ(pixels[i].m_x, x);
                    EXPECT_EQ(pixels[i].m_y, y);
                    ++i;
                }
        // Catches surplus texels at the end, which the loop above would not notice.
        EXPECT_EQ(i, pixels.size());
    }
}

} // namespace
