// ASTC formats against the codec's own whole-image decode (LDR and HDR content, several block sizes),
// error and void-extent blocks, sizes, and streams of one block size on many threads.
#include <gtest/gtest.h>

#include <astcenc.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "BcTestSupport.h"
#include "pixels/bc/AstcDecoder.h"

namespace
{

using bctest::DecodeAll;
using bctest::Format;
using bctest::MakePlane;

// Vulkan UNORM key of a block size.
Qor::FormatKey VulkanKey(unsigned w, unsigned h)
{
    // The order of the table matters: Vulkan numbers the block sizes this way with two formats
    // each, UNORM then sRGB, so entry i maps to 157 + 2 * i. For example 6 x 6 is entry 4 and
    // gives 165, and 12 x 12 is entry 13 and gives 183.
    const unsigned sizes[][2] = {{4, 4}, {5, 4},  {5, 5},  {6, 5},  {6, 6},   {8, 5},   {8, 6},
                                 {8, 8}, {10, 5}, {10, 6}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};
    for (unsigned i = 0; i < 14; ++i)
        if (sizes[i][0] == w && sizes[i][1] == h)
            return Qor::MakeVulkanFormatKey(157 + 2 * i);
    // A size that is not in the table gives key 0 instead of a failure, so callers have to pass a
    // listed size.
    return 0;
}

// A compressed picture: 16-byte blocks stored row by row without padding. Width and height count
// texels and need not be multiples of the block size.
struct Encoded
{
    std::vector<uint8_t> blocks;
    unsigned width, height, blockW, blockH;
};

// Compresses a test picture with the codec's own encoder: LDR bytes or HDR floats.
Encoded Encode(unsigned width, unsigned height, unsigned bw, unsigned bh, bool hdr)
{
    // The seed depends only on the arguments, so a given case compresses the same picture on each
    // run. A 13-wide LDR picture in 4 x 4 blocks, for instance, uses 13 * 131 + 4 * 7 + 0 = 1731.
    std::mt19937 random(width * 131 + bw * 7 + hdr);
    std::vector<uint8_t> ldr(size_t(width) * height * 4);
    std::vector<float> hdrTexels(size_t(width) * height * 4);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            for (unsigned c = 0; c < 4; ++c)
            {
                const size_t i = (size_t(y) * width + x) * 4 + c;
                // Each channel gets a ramp of its own slope that restarts after 64 steps. For red
                // at x = 10, y = 2 it is (10 + 2 * 3) % 64 = 16, so 16 / 63 or about 0.25.
                const float smooth = float((x * (c + 1) + y * (3 - c % 3)) % 64) / 63.0f;
                const float noise = float(random() % 100) / 1000.0f;
                // Ramp plus noise can reach 1.099, or about 280 after scaling. Without the limit
                // the conversion to uint8_t would be out of range, which is undefined.
                ldr[i] = uint8_t(std::min(255.0f, (smooth + noise) * 255.0f));
                // The left half reaches about 44 and the right half stays below 0.28, so an HDR
                // picture holds values well above 1 next to dark ones. Alpha is fixed at 1.
                hdrTexels[i] = c == 3 ? 1.0f : (smooth + noise) * (x < width / 2 ? 40.0f : 0.25f);
            }

    astcenc_config config{};
    EXPECT_EQ(astcenc_config_init(hdr ? ASTCENC_PRF_HDR : ASTCENC_PRF_LDR, bw, bh, 1, ASTCENC_PRE_FASTEST, 0,
                                  &config),
              ASTCENC_SUCCESS);
    astcenc_context* context = nullptr;
    EXPECT_EQ(astcenc_context_alloc(&config, 1, &context), ASTCENC_SUCCESS);
    // The codec takes an array with one texel pointer per depth layer. A 2D image has one layer,
    // so the address of this single pointer serves as the array and must stay valid until the
    // compression is done.
    void* slice = hdr ? static_cast<void*>(hdrTexels.data()) : static_cast<void*>(ldr.data());
    astcenc_image image{width, height, 1, hdr ? ASTCENC_TYPE_F32 : ASTCENC_TYPE_U8, &slice};
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    // Block counts round up so that partial edge blocks get storage: 13 x 11 texels in 4 x 4
    // blocks need 4 * 3 blocks, or 192 bytes.
    Encoded out{std::vector<uint8_t>(size_t((width + bw - 1) / bw) * ((height + bh - 1) / bh) * 16), width,
                height, bw, bh};
    // The context was allocated for one thread, so 0 is the only valid thread index.
    EXPECT_EQ(astcenc_compress_image(context, &image, &swizzle, out.blocks.data(), out.blocks.size(), 0),
              ASTCENC_SUCCESS);
    astcenc_context_free(context);
    return out;
}

// The codec's whole-image decode in the HDR profile, as floats.
std::vector<float> ReferenceDecode(const Encoded& e)
{
    astcenc_config config{};
    // The HDR profile also decodes LDR blocks, so one reference path covers both kinds of content.
    // The flag limits the context to decompression.
    astcenc_config_init(ASTCENC_PRF_HDR, e.blockW, e.blockH, 1, ASTCENC_PRE_FASTEST,
                        ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* context = nullptr;
    EXPECT_EQ(astcenc_context_alloc(&config, 1, &context), ASTCENC_SUCCESS);
    std::vector<float> texels(size_t(e.width) * e.height * 4);
    void* slice = texels.data();
    astcenc_image image{e.width, e.height, 1, ASTCENC_TYPE_F32, &slice};
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    EXPECT_EQ(astcenc_decompress_image(context, e.blocks.data(), e.blocks.size(), &image, &swizzle, 0),
              ASTCENC_SUCCESS);
    astcenc_context_free(context);
    return texels;
}

// Compares by coordinates, not by position in the vector, because the pixels arrive block by block
// while the reference is stored in rows. Reference channel c corresponds to value slot c + 1.
void ExpectSameAsReference(const Encoded& e, const std::vector<Qor::Pixel>& pixels,
                           const std::vector<float>& reference)
{
    // A failed ASSERT leaves only this helper, not the test that called it, and it needs a
    // function returning void.
    ASSERT_EQ(pixels.size(), size_t(e.width) * e.height);
    for (const auto& p : pixels)
        for (unsigned c = 0; c < 4; ++c)
        {
            const double expected = reference[(size_t(p.m_y) * e.width + p.m_x) * 4 + c];
            // Comparing bits lets equal NaNs match and tells 0.0 from -0.0; the == operator would
            // do neither. Widening a float to double is exact, so no tolerance is needed.
            ASSERT_TRUE(bctest::SameBits(p.m_value[c + 1], expected))
                << "(" << p.m_x << "," << p.m_y << ") channel " << c << ": " << p.m_value[c + 1] << " vs "
                << expected;
        }
}

struct SizeCase
{
    unsigned bw, bh;
    bool hdr;
};

class AstcAgainstCodec : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(AstcAgainstCodec, StreamDecodeIsBitIdenticalToWholeImageDecode)
{
    const SizeCase& c = GetParam();
    // Partial edge blocks on both sides.
    const Encoded e = Encode(3 * c.bw + 1, 2 * c.bh + 3, c.bw, c.bh, c.hdr);
    // For 4 x 4 blocks the picture is 13 x 11 texels: the last block column keeps one texel column
    // and the last block row three texel rows.
    const auto reference = ReferenceDecode(e);
    const auto* format = Format(VulkanKey(c.bw, c.bh));
    ExpectSameAsReference(e, DecodeAll(format, MakePlane(e.blocks, e.width, e.height)), reference);
    // Through the OpenGL sRGB name of the same size: identical.
    const auto srgb = Format(Qor::MakeVulkanFormatKey(uint32_t(VulkanKey(c.bw, c.bh) & 0xFFFF) + 1));
    // The low 16 bits of the key are the Vulkan format number, and the sRGB format of a size
    // directly follows the UNORM one: 157 for 4 x 4 leads to 158.
    EXPECT_TRUE(srgb->IsSrgb());
    // The sRGB format only reports itself as such. Its stream must give the same bits as the UNORM
    // one, so no transfer curve may be applied to the values.
    ExpectSameAsReference(e, DecodeAll(srgb, MakePlane(e.blocks, e.width, e.height)), reference);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AstcAgainstCodec,
                         ::testing::Values(SizeCase{4, 4, false}, SizeCase{4, 4, true}, SizeCase{5, 4, false},
                                           SizeCase{6, 5, true}, SizeCase{8, 6, false}, SizeCase{8, 8, true},
                                           SizeCase{10, 8, false}, SizeCase{12, 12, false},
                                           SizeCase{12, 12, true}),
                         [](const auto& info)
                         {
                             // GoogleTest requires unique case names made of letters, digits and
                             // underscores, so the suffix is needed to keep the LDR and HDR cases
                             // of one size apart, as in 4x4_ldr and 4x4_hdr.
                             return std::to_string(info.param.bw) + "x" + std::to_string(info.param.bh) +
                                    (info.param.hdr ? "_hdr" : "_ldr");
                         });

TEST(AstcFormats, SameSizeStreamsOnEightThreadsGiveTheSamePixels)
{
    const Encoded e = Encode(48, 40, 6, 6, false);
    const auto* format = Format(VulkanKey(6, 6));
    const auto single = DecodeAll(format, MakePlane(e.blocks, e.width, e.height));
    // The vector gets its final size before any thread starts. Each thread writes to its own
    // element through a reference, and resizing the vector later would invalidate those
    // references.
    std::vector<std::vector<Qor::Pixel>> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back(
            [&]
            {
                // Repeated passes make it likelier that the threads really overlap. Each pass
                // replaces the previous result, so the last one is compared.
                for (int pass = 0; pass < 3; ++pass)
                    result = DecodeAll(format, MakePlane(e.blocks, e.width, e.height));
            });
    // All threads have to be joined before the results are read; the comparison takes no lock of
    // its own.
    for (auto& t : threads)
        t.join();
    for (const auto& result : results)
    {
        ASSERT_EQ(result.size(), single.size());
        for (size_t i = 0; i < single.size(); ++i)
            for (int c = 1; c <= 4; ++c)
                ASSERT_TRUE(bctest::SameBits(result[i].m_value[c], single[i].m_value[c]));
    }
}

// Eight threads that decode one after another and all stay alive share one codec context: contexts
// follow the threads decoding at the same moment, not every thread that ever decoded.
TEST(AstcFormats, ThreadsDecodingInTurnShareOneContext)
{
    const Encoded e = Encode(20, 20, 10, 10, false);
    const auto* format = Format(VulkanKey(10, 10));
    // Contexts from earlier decoding may still be alive, so the test checks growth from this count
    // and not an absolute number.
    const size_t before = Qor::AstcLiveContextCount();
    std::mutex turn;
    std::condition_variable changed;
    int decoded = 0;
    bool done = false;
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads already started
    // still need their own number.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back(
            [&, i]
            {
                std::unique_lock<std::mutex> lock(turn);
                // Thread i waits until exactly i others have decoded, which forces the order 0 to
                // 7 however the threads are scheduled.
                changed.wait(lock, [&] { return decoded == i; });
                // The decode runs without the mutex, yet still one thread at a time: no other
                // thread's condition holds until the counter is raised.
                lock.unlock();
                EXPECT_EQ(DecodeAll(format, MakePlane(e.blocks, e.width, e.height)).size(), 400u);
                lock.lock();
                ++decoded;
                changed.notify_all();
                // Staying here keeps the thread alive after its decode. If it exited, cleanup at
                // thread end could hide a context held per thread.
                changed.wait(lock, [&] { return done; });
            });
    {
        std::unique_lock<std::mutex> lock(turn);
        changed.wait(lock, [&] { return decoded == 8; });
        // Evaluated while all eight threads have decoded and still exist. It must not become an
        // ASSERT: returning here would leave them waiting and destroy joinable threads, which
        // terminates the process.
        EXPECT_LE(Qor::AstcLiveContextCount(), before + 1);
        // The flag has to be set and announced before the joins, and the lock must be released at
        // the end of this scope, because each waiting thread needs the mutex to wake and finish.
        done = true;
        changed.notify_all();
    }
    for (auto& t : threads)
        t.join();
}

TEST(AstcFormats, ErrorVoidExtentAndFillBlocks)
{
    const auto* format = Format(Qor::MakeOpenGlInternalFormatKey(0x93B0));
    // An all-zero block is a reserved block mode: zero in every channel, not the codec's NaN.
    std::mt19937 random(12);
    std::vector<uint8_t> bytes(16 * 4, 0);
    // A random block is very often illegal too; whatever it decodes to must not be NaN unless legal.
    for (int i = 16; i < 64; ++i)
        bytes[size_t(i)] = uint8_t(random());
    auto pixels = DecodeAll(format, MakePlane(bytes, 8, 8));
    ASSERT_EQ(pixels.size(), 64u);
    // The stream delivers block by block, so the first 16 pixels are exactly the all-zero block.
    // The three random blocks only have to decode to the right number of pixels here.
    for (int i = 0; i < 16; ++i)
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(pixels[size_t(i)].m_value[c], 0.0);

    // LDR void extent: the constant colour in every texel.
    std::vector<uint8_t> constant = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The colour is four 16-bit UNORM values, low byte first, which bring the block to 16 bytes.
    // 0x8000 stands for 32768 / 65535, slightly above 0.5, hence the tolerance further down.
    for (uint16_t v : {uint16_t(0xFFFF), uint16_t(0x8000), uint16_t(0x0000), uint16_t(0xFFFF)})
    {
        constant.push_back(uint8_t(v));
        constant.push_back(uint8_t(v >> 8));
    }
    pixels = DecodeAll(Format(VulkanKey(12, 12)), MakePlane(constant, 12, 12));
    ASSERT_EQ(pixels.size(), 144u);
    for (const auto& p : pixels)
    {
        EXPECT_EQ(p.m_value[1], pixels[0].m_value[1]);
        EXPECT_NEAR(p.m_value[1], 1.0, 1e-3);
        EXPECT_NEAR(p.m_value[2], 0.5, 1e-3);
        EXPECT_EQ(p.m_value[3], 0.0);
    }

    // Fill writes zero blocks, which read back as zero.
    std::vector<uint8_t> filled(64, 0x5A);
    // MakePlane copies the bytes, so Fill changes the plane's own buffer and not the filled
    // vector. Reading back has to go through the same plane.
    auto plane = MakePlane(filled, 8, 8);
    format->Fill(plane, Qor::kFillTestPattern);
    for (const auto& p : DecodeAll(format, plane))
        EXPECT_EQ(p.m_value[1] + p.m_value[2] + p.m_value[3] + p.m_value[4], 0.0);

    // ComputeRange over one LDR block: within 0 to 1 for R, G, B and A; 0 elsewhere.
    const Encoded e = Encode(4, 4, 4, 4, false);
    Qor::PixelRange range{};
    format->ComputeRange(range, MakePlane(e.blocks, 4, 4));
    for (int c = 1; c <= 4; ++c)
    {
        EXPECT_GE(range.m_min[c], 0.0);
        EXPECT_LE(range.m_max[c], 1.0);
        EXPECT_LE(range.m_min[c], range.m_max[c]);
    }
    // Across these 4 x 4 texels the red ramp runs from 0 to 12 / 63, so a range that collapsed to
    // one value would mean only one pixel was looked at.
    EXPECT_LT(range.m_min[1], range.m_max[1]);
    for (int c : {0, 5, 6, 7, 8})
        EXPECT_EQ(range.m_max[c], 0.0);
}

TEST(AstcFormats, RandomBlocksMatchTheCodecExceptErrorBlocksWhichAreZero)
{
    // Random bytes are mostly illegal encodings; the legal ones include HDR blocks that can carry NaN.
    std::mt19937 random(13);
    // 64 x 32 blocks of 16 bytes cover 256 x 128 texels with no partial blocks, which the pixel
    // indexing in the loop below relies on.
    Encoded e{std::vector<uint8_t>(16 * 64 * 32), 4 * 64, 4 * 32, 4, 4};
    for (auto& b : e.blocks)
        b = uint8_t(random());
    const auto reference = ReferenceDecode(e);
    // This second context only classifies blocks. It uses the same profile and block size as the
    // reference decode, so both judge a block's legality alike.
    astcenc_config config{};
    astcenc_config_init(ASTCENC_PRF_HDR, 4, 4, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* context = nullptr;
    ASSERT_EQ(astcenc_context_alloc(&config, 1, &context), ASTCENC_SUCCESS);
    const auto pixels = DecodeAll(Format(VulkanKey(4, 4)), MakePlane(e.blocks, e.width, e.height));
    ASSERT_EQ(pixels.size(), size_t(e.width) * e.height);
    int errors = 0, legal = 0;
    for (size_t block = 0; block < e.blocks.size() / 16; ++block)
    {
        astcenc_block_info info{};
        astcenc_get_block_info(context, &e.blocks[block * 16], &info);
        (info.is_error_block ? errors : legal) += 1;
        for (size_t t = 0; t < 16; ++t)
        {
            // Each block yields exactly 16 pixels in a row, so pixel block * 16 + t belongs to
            // that block. With clipped edge blocks this index would drift.
            const Qor::Pixel& p = pixels[block * 16 + t];
            for (unsigned c = 0; c < 4; ++c)
            {
                const double expected =
                    info.is_error_block ? 0.0 : reference[(size_t(p.m_y) * e.width + p.m_x) * 4 + c];
                ASSERT_TRUE(bctest::SameBits(p.m_value[c + 1], expected)) << block;
            }
        }
    }
    astcenc_context_free(context);
    // Both kinds of block have to occur, otherwise one half of the comparison above would have
    // passed without testing anything.
    EXPECT_GT(errors, 0);
    EXPECT_GT(legal, 0);
}

TEST(AstcFormats, SizesAndOrder)
{
    const auto* f8x8 = Format(Qor::MakeOpenGlInternalFormatKey(0x93B7));
    EXPECT_EQ(f8x8->ByteSize(0, {10, 10}), 64u);
    const auto pixels = DecodeAll(f8x8, MakePlane(std::vector<uint8_t>(64, 0), 10, 10));
    ASSERT_EQ(pixels.size(), 100u);
    // Block (0, 0) gives pixels 0 to 63, ending at (7, 7). Block (1, 0) is clipped to two columns,
    // so pixels 64 to 66 are (8, 0), (9, 0) and (8, 1), and it ends at pixel 79. Block (0, 1)
    // keeps two rows, pixels 80 to 95, and the last four pixels start at (8, 8).
    EXPECT_EQ(pixels[63].m_x, 7);
    EXPECT_EQ(pixels[63].m_y, 7);
    EXPECT_EQ(pixels[64].m_x, 8);
    EXPECT_EQ(pixels[65].m_x, 9);
    EXPECT_EQ(pixels[66].m_y, 1);
    EXPECT_EQ(pixels[80].m_y, 8);
    EXPECT_EQ(pixels[96].m_x, 8);
    EXPECT_EQ(pixels[96].m_y, 8);

    // The height tells the two sizes apart: 12 rows need three blocks of 8 x 5 but only two of 8 x
    // 6, at 16 bytes each. The OpenGL keys below must agree with the Vulkan ones.
    EXPECT_EQ(Format(Qor::MakeVulkanFormatKey(167))->ByteSize(0, {8, 12}), 48u);
    EXPECT_EQ(Format(Qor::MakeVulkanFormatKey(169))->ByteSize(0, {8, 12}), 32u);
    EXPECT_EQ(Format(Qor::MakeOpenGlInternalFormatKey(0x93B5))->ByteSize(0, {8, 12}), 48u);
    EXPECT_EQ(Format(Qor::MakeOpenGlInternalFormatKey(0x93B6))->ByteSize(0, {8, 12}), 32u);
    // 30 is binary 11110: bits 1 to 4 mark the red, green, blue and alpha slots as float, and slot
    // 0 stays clear.
    EXPECT_EQ(f8x8->FloatChannelMask(), 30u);
    EXPECT_EQ(f8x8->MinValues()[1], -3.4028234663852886e38);
    EXPECT_EQ(f8x8->MaxValues()[4], 3.4028234663852886e38);
    EXPECT_EQ(f8x8->MaxValues()[5], 0.0);
}

} // namespace
