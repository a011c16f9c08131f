// Block stream mechanics per block geometry: order, positioning, truncated views, one decode per block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "BcTestSupport.h"
#include "pixels/bc/BlockCompressedFormat.h"

namespace
{

using bctest::MakePlane;
using bctest::ReadPass;

// A block whose bytes carry its own number: each texel reads back (block number, texel index),
// and every decode is counted.
template <int W, int H, int Bytes, bool ColumnMajor>
struct CountingBlock : Qor::BlockGeometry<W, H, Bytes, ColumnMajor>
{
    struct Decoded
    {
        uint32_t m_id;
    };
    // Each instantiation has its own counter, shared by all streams over that block type. A test
    // therefore sets it to zero right before the part it measures, and decoding on several threads
    // would race on it.
    static inline int s_decodes = 0;
    static void Decode(Decoded& decoded, const uint8_t* bytes)
    {
        ++s_decodes;
        // Needed for blocks shorter than 4 bytes, where the copy below fills only part of the
        // number and would leave the rest undefined.
        decoded.m_id = 0;
        std::memcpy(&decoded.m_id, bytes, Bytes < 4 ? Bytes : 4);
    }
    // The index t counts texels in storage order, so the same t means a different position in a
    // row-major and a column-major block. Reporting it unchanged lets a test see which texel the
    // stream asked for.
    static void Texel(const Decoded& decoded, unsigned t, double* values)
    {
        values[Qor::kChannelRed] = decoded.m_id;
        values[Qor::kChannelGreen] = t;
    }
    static constexpr uint64_t kChannels[Qor::kChannelCount] = {1, 2};
    static constexpr uint64_t kFloatChannelMask = 0;
    static constexpr double kMinValues[Qor::kChannelCount] = {};
    static constexpr double kMaxValues[Qor::kChannelCount] = {0, 1e9, 1e9};
    static constexpr uint8_t kFillBlock[Bytes] = {};
};

// Works out what a stream over this block type should deliver, using its own arithmetic and none
// of the stream's, so that a mistake in the stream is not repeated in the expectation.
template <typename Block> struct Geometry
{
    using BlockType = Block;
    static constexpr int W = Block::kWidth;
    static constexpr int H = Block::kHeight;
    static constexpr int Bytes = Block::kBlockBytes;
    static constexpr bool ColumnMajor = Block::kColumnMajor;

    // Keys of a namespace no API uses, one per geometry.
    static const Qor::PixelFormat* Format()
    {
        // One format object per geometry, built on first use. The geometry goes into the key: 4 x
        // 4 gives 4040 when row-major and 4041 when column-major, and 12 x 12 gives 12120.
        static const Qor::BlockCompressedPixelFormat<
            Qor::MakeFormatKey(0x7E, W * 1000 + H * 10 + ColumnMajor), 0, Block>
            format("test");
        return &format;
    }

    // The pixels of one pass in the order the stream must give them, and the texel of each.
    static std::vector<std::pair<int64_t, int64_t>> ExpectedOrder(int64_t width, int64_t height)
    {
        std::vector<std::pair<int64_t, int64_t>> order;
        for (int64_t br = 0; br * H < height; ++br)
            for (int64_t bc = 0; bc * W < width; ++bc)
                for (int t = 0; t < W * H; ++t)
                {
                    // For t = 1 in a 4 x 4 block this gives offset (1, 0) when row-major and (0,
                    // 1) when column-major.
                    const int64_t x = bc * W + (ColumnMajor ? t / H : t % W);
                    const int64_t y = br * H + (ColumnMajor ? t % H : t / W);
                    // Texels beyond the image are skipped one by one; the walk through the block
                    // goes on. In a 5 x 5 image, block (1, 0) contributes only t = 0, 4, 8 and 12,
                    // which are (4, 0) to (4, 3).
                    if (x < width && y < height)
                        order.emplace_back(x, y);
                }
        return order;
    }

    // The inverse of the mapping in ExpectedOrder. In 4 x 4 blocks, pixel (5, 2) has offset (1, 2)
    // and gives 1 + 2 * 4 = 9 when row-major or 2 + 1 * 4 = 6 when column-major.
    static int64_t TexelOf(int64_t x, int64_t y)
    {
        return ColumnMajor ? (y % H) + (x % W) * H : (x % W) + (y % H) * W;
    }

    // Numbered blocks laid out with the given pitch (0: packed).
    static std::vector<uint8_t> Blocks(int64_t width, int64_t height, int64_t pitch = 0)
    {
        const int64_t across = (width + W - 1) / W, rows = (height + H - 1) / H;
        if (pitch == 0)
            pitch = across * Bytes;
        // The 0xEE filler makes padding recognisable: a stream that took it for a block would
        // report a huge number instead of a small one.
        std::vector<uint8_t> bytes(size_t(pitch * rows), 0xEE);
        for (int64_t r = 0; r < rows; ++r)
            for (int64_t c = 0; c < across; ++c)
            {
                // Numbers start at 1, so the zero a stream returns at its end cannot pass for the
                // first block. They count blocks only, whatever the pitch.
                const uint32_t id = uint32_t(r * across + c + 1);
                std::memcpy(&bytes[size_t(r * pitch + c * Bytes)], &id, Bytes < 4 ? Bytes : 4);
            }
        return bytes;
    }

    static uint32_t IdOf(int64_t x, int64_t y, int64_t width)
    {
        const int64_t across = (width + W - 1) / W;
        const uint32_t id = uint32_t((y / H) * across + x / W + 1);
        // A block below 4 bytes stores only the low bytes of its number, so the expectation is cut
        // the same way; one byte keeps id & 255. The size check also keeps the shift below 32
        // bits.
        return Bytes < 4 ? id & ((1u << (8 * Bytes)) - 1) : id;
    }
};

// Typed tests reach the decode counter through TestFixture::Block and the sizes through
// this->Sizes(), because members of a dependent base are not found by their plain names.
template <typename G> class BlockStreamTest : public ::testing::Test
{
protected:
    using Block = typename G::BlockType;

    // Image sizes that exercise whole blocks, partial right and bottom blocks and a single pixel.
    std::vector<std::pair<int64_t, int64_t>> Sizes() const
    {
        // For 5 x 4 blocks these are 1 x 1, 5 x 4, 11 x 9, 14 x 1 and 1 x 11.
        return {{1, 1}, {G::W, G::H}, {2 * G::W + 1, 2 * G::H + 1}, {3 * G::W - 1, 1}, {1, 3 * G::H - 1}};
    }
};

using Geometries =
    ::testing::Types<Geometry<CountingBlock<4, 4, 16, false>>, Geometry<CountingBlock<4, 4, 8, true>>,
                     Geometry<CountingBlock<8, 1, 1, false>>, Geometry<CountingBlock<5, 4, 16, false>>,
                     Geometry<CountingBlock<8, 6, 16, false>>, Geometry<CountingBlock<12, 12, 16, false>>>;
// Each typed test below runs once per listed geometry, so adding a block shape to the list is
// enough to cover it everywhere.
TYPED_TEST_SUITE(BlockStreamTest, Geometries);

TYPED_TEST(BlockStreamTest, OnePassYieldsEveryPixelOnceInBlockOrderDecodingEachBlockOnce)
{
    using G = TypeParam;
    for (auto [width, height] : this->Sizes())
    {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const auto plane = MakePlane(G::Blocks(width, height), width, height);
        // Reset before the stream is created, so that a decode during construction would count
        // towards the total as well.
        TestFixture::Block::s_decodes = 0;
        auto stream = G::Format()->CreateInputStream(plane);
        const auto pixels = ReadPass(*stream);
        const auto expected = G::ExpectedOrder(width, height);
        // The loop indexes the expected order by pixel number, so a differing count has to stop
        // the test first.
        ASSERT_EQ(pixels.size(), expected.size());
        std::set<std::pair<int64_t, int64_t>> seen;
        for (size_t i = 0; i < pixels.size(); ++i)
        {
            EXPECT_EQ(pixels[i].m_x, expected[i].first) << i;
            EXPECT_EQ(pixels[i].m_y, expected[i].second) << i;
            EXPECT_EQ(pixels[i].m_value[1], G::IdOf(pixels[i].m_x, pixels[i].m_y, width));
            EXPECT_EQ(pixels[i].m_value[2], G::TexelOf(pixels[i].m_x, pixels[i].m_y));
            seen.insert({pixels[i].m_x, pixels[i].m_y});
        }
        EXPECT_EQ(seen.size(), size_t(width * height));
        // Partial blocks count in full: 11 x 9 pixels in 5 x 4 blocks make 3 * 3 = 9 decodes. Any
        // more would mean a block was decoded again while moving from texel to texel.
        const int64_t blocks = ((width + G::W - 1) / G::W) * ((height + G::H - 1) / G::H);
        EXPECT_EQ(TestFixture::Block::s_decodes, blocks);

        // At the end: zeros at (-1, -1), and the position stays at the next block row's start.
        const auto end = stream->Position();
        const Qor::Pixel& after = stream->Read();
        EXPECT_EQ(after.m_x, -1);
        EXPECT_EQ(after.m_y, -1);
        EXPECT_EQ(after.m_value[1], 0.0);
        EXPECT_EQ(stream->Position().m_width, end.m_width);
        // The height is rounded up to whole blocks: 9 rows of 4-high blocks end at 12. Reading at
        // the end must not move the position any further.
        EXPECT_EQ(stream->Position().m_height, (height + G::H - 1) / G::H * G::H);

        // Reset starts the same pass again.
        stream->Reset();
        const auto again = ReadPass(*stream);
        ASSERT_EQ(again.size(), pixels.size());
        for (size_t i = 0; i < again.size(); ++i)
            EXPECT_EQ(again[i].m_value[2], pixels[i].m_value[2]);
    }
}

TYPED_TEST(BlockStreamTest, SetPositionThenReadMatchesThePass)
{
    using G = TypeParam;
    // One texel more than two blocks each way gives 3 x 3 blocks, with the last column and the
    // last row one texel thick.
    const int64_t width = 2 * G::W + 1, height = 2 * G::H + 1;
    const auto plane = MakePlane(G::Blocks(width, height), width, height);
    auto stream = G::Format()->CreateInputStream(plane);
    const auto pass = ReadPass(*stream);
    for (size_t i = 0; i < pass.size(); ++i)
    {
        // Each pixel of the pass serves once as a starting point, so partial blocks and block
        // edges are covered too.
        stream->SetPosition({pass[i].m_x, pass[i].m_y});
        EXPECT_EQ(stream->Position().m_width, pass[i].m_x);
        const Qor::Pixel here = stream->Read();
        EXPECT_EQ(here.m_x, pass[i].m_x);
        EXPECT_EQ(here.m_y, pass[i].m_y);
        EXPECT_EQ(here.m_value[1], pass[i].m_value[1]);
        EXPECT_EQ(here.m_value[2], pass[i].m_value[2]);
        if (i + 1 < pass.size())
        {
            // Reading on must follow pass order from any start, which includes leaving a clipped
            // block early and entering the next one.
            const Qor::Pixel& next = stream->Read();
            EXPECT_EQ(next.m_x, pass[i + 1].m_x);
            EXPECT_EQ(next.m_y, pass[i + 1].m_y);
        }
    }

    // Within the cached block no decode happens; outside the image the stream is at its end, and
    // coming back to a block still cached needs no decode either.
    stream->SetPosition({0, 0});
    // Cleared only after moving to (0, 0), so that loading block 0 is not counted. The next
    // position is the last texel of that same block and must come from the cache.
    TestFixture::Block::s_decodes = 0;
    stream->SetPosition({G::W - 1, G::H - 1});
    EXPECT_EQ(TestFixture::Block::s_decodes, 0);
    // One step past the right edge, the left edge and the bottom, plus the lowest int64, where
    // careless arithmetic on the coordinate would overflow.
    for (Qor::PixelExtent outside :
         {Qor::PixelExtent{width, 0}, Qor::PixelExtent{-1, 0}, Qor::PixelExtent{0, height},
          Qor::PixelExtent{0, std::numeric_limits<int64_t>::min()}})
    {
        stream->SetPosition(outside);
        EXPECT_TRUE(stream->AtEnd());
        // The position reports the coordinate that was set, whereas the pixel read there says -1.
        EXPECT_EQ(stream->Position().m_width, outside.m_width);
        EXPECT_EQ(stream->Read().m_x, -1);
    }
    stream->SetPosition({0, 0});
    // The visits outside the image, including their reads, must leave the cached block in place,
    // so the return to (0, 0) costs no decode.
    EXPECT_EQ(TestFixture::Block::s_decodes, 0);
    EXPECT_FALSE(stream->AtEnd());
}

TYPED_TEST(BlockStreamTest, TruncatedViewsStopAtTheFirstMissingBlock)
{
    using G = TypeParam;
    const int64_t width = 2 * G::W + 1, height = 2 * G::H + 1;
    const auto full = G::Blocks(width, height);
    const auto order = G::ExpectedOrder(width, height);
    const int64_t across = (width + G::W - 1) / G::W;
    // Trying each length from 0 to the full size cuts the view at each possible byte of each
    // block.
    for (size_t size = 0; size <= full.size(); ++size)
    {
        SCOPED_TRACE(size);
        const auto plane =
            MakePlane(std::vector<uint8_t>(full.begin(), full.begin() + long(size)), width, height);
        auto stream = G::Format()->CreateInputStream(plane);
        const auto pixels = ReadPass(*stream);
        // A cut block does not count: 40 bytes of 16-byte blocks hold 2, and the last 8 bytes are
        // ignored.
        const int64_t whole = int64_t(size) / G::Bytes;
        // The pixels of every block before the first missing one, in pass order.
        size_t expected = 0;
        while (expected < order.size())
        {
            const auto [x, y] = order[expected];
            // Rows are packed here, so blocks lie in memory in the order of the pass. A shorter
            // view therefore keeps an unbroken run of pixels from the start, and the first missing
            // block ends it.
            if ((y / G::H) * across + x / G::W >= whole)
                break;
            ++expected;
        }
        EXPECT_EQ(pixels.size(), expected);
        Qor::PixelRange range{};
        range.m_min[1] = 42;
        G::Format()->ComputeRange(range, plane);
        if (size < size_t(G::Bytes))
        {
            // With less than one block there is no pixel to start a range from, so the 42 set
            // beforehand has to survive.
            EXPECT_EQ(range.m_min[1], 42);
        }
    }
}

TYPED_TEST(BlockStreamTest, HostileSizesAndPitchesNeverReadOutsideTheView)
{
    using G = TypeParam;
    const auto bytes = G::Blocks(2 * G::W, 2 * G::H);
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case
    {
        int64_t width, height, pitch;
        size_t pixels; // how many a pass yields
    };
    // The buffer holds 2 x 2 blocks, so 4 * blockTexels stands for all of it. With pitch kMax,
    // block row 1 would start far beyond the view, which leaves the two blocks of row 0.
    const size_t blockTexels = size_t(G::W * G::H);
    const Case cases[] = {
        {0, 2 * G::H, G::Bytes, 0},                  // no columns
        {2 * G::W, 0, G::Bytes, 0},                  // no rows
        {-5, 2 * G::H, 0, 0},                        // negative width
        {2 * G::W, -1, 0, 0},                        // negative height
        {2 * G::W, 2 * G::H, -int64_t(G::Bytes), 0}, // negative pitch keeps nothing
        {2 * G::W, 2 * G::H, kMax, 2 * blockTexels}, // only the first block row fits
        {kMax, 2 * G::H, 0, 4 * blockTexels},        // a huge width: the view ends in block row 0
        {2 * G::W, kMax, 0, 4 * blockTexels},        // rows beyond the view are missing
        {2 * G::W, 2 * G::H, kMin, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pitch " << c.pitch);
        const auto plane = MakePlane(bytes, c.width, c.height, c.pitch);
        auto stream = G::Format()->CreateInputStream(plane);
        EXPECT_EQ(ReadPass(*stream).size(), c.pixels);
        // Jumps to the last pixel of the claimed extent, which for the kMax cases lies far beyond
        // the buffer. The result is not compared: the plane is an exact-size heap copy, so a read
        // outside it shows up under AddressSanitizer.
        stream->SetPosition({c.width > 0 ? c.width - 1 : 0, c.height > 0 ? c.height - 1 : 0});
        stream->Read();
        Qor::PixelRange range{};
        G::Format()->ComputeRange(range, plane);
        std::vector<uint8_t> target(bytes.size(), 0x55);
        // Fill gets a plane of its own, because the other one is still in use for reading.
        // MakePlane copies again, so the target vector itself stays unchanged.
        auto writable = MakePlane(target, c.width, c.height, c.pitch);
        G::Format()->Fill(writable, Qor::kFillTestPattern);
        // The size must be zero exactly when the extent is empty or negative. A width or height of
        // kMax must not wrap round to zero.
        EXPECT_EQ(G::Format()->ByteSize(0, {c.width, c.height}) == 0, c.width <= 0 || c.height <= 0);
    }
}

// ---- fixed cases from the framework's description --------------------------------------------

using Row4x4 = Geometry<CountingBlock<4, 4, 16, false>>;
using Col4x4 = Geometry<CountingBlock<4, 4, 16, true>>;

TEST(BlockStreamCases, FiveByFiveOrderAndEnd)
{
    const auto plane = MakePlane(Row4x4::Blocks(5, 5), 5, 5);
    auto stream = Row4x4::Format()->CreateInputStream(plane);
    const auto pixels = ReadPass(*stream);
    ASSERT_EQ(pixels.size(), 25u);
    const std::pair<int64_t, int64_t> tail[] = {{4, 0}, {4, 1}, {4, 2}, {4, 3}, {0, 4},
                                                {1, 4}, {2, 4}, {3, 4}, {4, 4}};
    // Block (0, 0) fills the first 16 pixels. The other nine come from block (1, 0) with four,
    // block (0, 1) with four and block (1, 1) with one.
    for (size_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(pixels[16 + i].m_x, tail[i].first);
        EXPECT_EQ(pixels[16 + i].m_y, tail[i].second);
    }
    EXPECT_EQ(pixels[4].m_x, 0);
    EXPECT_EQ(pixels[4].m_y, 1);
    EXPECT_TRUE(stream->AtEnd());
    EXPECT_EQ(stream->Position().m_width, 0);
    EXPECT_EQ(stream->Position().m_height, 8);

    auto column = Col4x4::Format()->CreateInputStream(MakePlane(Col4x4::Blocks(5, 5), 5, 5));
    const auto columnPixels = ReadPass(*column);
    ASSERT_EQ(columnPixels.size(), 25u);
    // Column-major blocks run down first, so pixel 1 is below pixel 0, and the second column
    // starts at pixel 4.
    EXPECT_EQ(columnPixels[1].m_x, 0);
    EXPECT_EQ(columnPixels[1].m_y, 1);
    EXPECT_EQ(columnPixels[4].m_x, 1);
    EXPECT_EQ(columnPixels[4].m_y, 0);
}

TEST(BlockStreamCases, PitchAndShortViews)
{
    // 8 x 8 in 16-byte blocks, pitch 32, 48 bytes: blocks (0,0), (1,0), (0,1) then the end.
    auto stream = Row4x4::Format()->CreateInputStream(MakePlane(Row4x4::Blocks(8, 8, 32), 8, 8, 32));
    EXPECT_EQ(ReadPass(*stream).size(), 64u);
    std::vector<uint8_t> bytes = Row4x4::Blocks(8, 8, 32);
    bytes.resize(48);
    auto shortStream = Row4x4::Format()->CreateInputStream(MakePlane(bytes, 8, 8, 32));
    EXPECT_EQ(ReadPass(*shortStream).size(), 48u);

    // Padding between rows is skipped; more bytes than the rows need change nothing.
    auto padded = Row4x4::Blocks(8, 8, 48);
    padded.resize(padded.size() + 100, 0xEE);
    const auto pixels = bctest::DecodeAll(Row4x4::Format(), MakePlane(padded, 8, 8, 48));
    ASSERT_EQ(pixels.size(), 64u);
    // Pixel 63 is the last texel of the fourth block. Each row has 16 padding bytes after its two
    // blocks, and taking them for a block would shift the numbers or give 0xEEEEEEEE.
    EXPECT_EQ(pixels[63].m_value[1], 4);

    // SetPosition (4, 1) then the next pixel: (5, 1) row-major, (4, 2) column-major.
    auto row = Row4x4::Format()->CreateInputStream(MakePlane(Row4x4::Blocks(8, 8), 8, 8));
    row->SetPosition({4, 1});
    EXPECT_EQ(row->Read().m_x, 4);
    EXPECT_EQ(row->Read().m_x, 5);
    auto col = Col4x4::Format()->CreateInputStream(MakePlane(Col4x4::Blocks(8, 8), 8, 8));
    col->SetPosition({4, 1});
    col->Read();
    const Qor::Pixel& next = col->Read();
    EXPECT_EQ(next.m_x, 4);
    EXPECT_EQ(next.m_y, 2);
}

TEST(BlockStreamCases, ByteSizeAndFillPlacement)
{
    const auto* format = Row4x4::Format();
    EXPECT_EQ(format->ByteSize(0, {5, 5}), 64u);
    // The format has one plane, so index 1 has neither bytes nor an extent; asking for it is
    // allowed and gives zero.
    EXPECT_EQ(format->ByteSize(1, {5, 5}), 0u);
    EXPECT_EQ(format->ByteSize(0, {0, 0}), 0u);
    EXPECT_EQ(format->PlaneExtent(1, {5, 5}).m_width, 0);
    // Block formats cannot be written pixel by pixel. The output stream is a null pointer, which
    // callers have to check, yet Fill still works on such a plane.
    EXPECT_EQ(format->CreateOutputStream(MakePlane({}, 4, 4)), nullptr);
    EXPECT_FALSE(format->IsWritable());

    // Pitch 256 with two blocks a row: bytes 32..255 of each row stay; a block past the view is skipped.
    std::vector<uint8_t> bytes(256 + 24, 0x55);
    auto plane = MakePlane(bytes, 8, 8, 256);
    // The fill block of this test type is all zeros.
    format->Fill(plane, Qor::kFillTestPattern);
    const uint8_t* data = plane.m_data.Begin();
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // Row 0 takes two blocks in bytes 0 to 31. Row 1 starts at byte 256 with 24 bytes left,
        // enough for one block up to byte 271, so the last 8 bytes keep 0x55.
        const bool written = i < 32 || (i >= 256 && i < 256 + 16);
        EXPECT_EQ(data[i], written ? 0 : 0x55) << i;
    }
    // Unlike the test pattern, which writes whole blocks only, this fill value clears the entire
    // view, including the row padding and the 8 bytes left over at the end.
    format->Fill(plane, 7);
    EXPECT_TRUE(std::all_of(data, data + bytes.size(), [](uint8_t b) { return b == 0; }));

    // The image form of ComputeRange over an empty plane is all zeros.
    Qor::PixelImage image;
    // The image has a format but no pixel data, so the range that is returned by value stays at
    // its zero start.
    image.m_format = format;
    const Qor::PixelRange range = format->ComputeRange(image);
    EXPECT_EQ(range.m_max[1], 0.0);
}

} // namespace

namespace
{

// Texel 0 of every block is NaN (as an HDR void-extent block may be), the others count up.
struct NanFirstBlock : Qor::BlockGeometry<4, 4, 16>
{
    // Empty because the texel values depend only on the index; the block bytes are not used.
    struct Decoded
    {
    };
    static void Decode(Decoded&, const uint8_t*) {}
    static void Texel(const Decoded&, unsigned t, double* values)
    {
        values[Qor::kChannelRed] = t == 0 ? std::numeric_limits<double>::quiet_NaN() : double(t);
        values[Qor::kChannelGreen] = std::numeric_limits<double>::quiet_NaN();
    }
    static constexpr uint64_t kChannels[Qor::kChannelCount] = {1, 2};
    // 6 is binary 110: bits 1 and 2 mark red and green, the two slots that Texel fills, as float.
    static constexpr uint64_t kFloatChannelMask = 6;
    static constexpr double kMinValues[Qor::kChannelCount] = {};
    static constexpr double kMaxValues[Qor::kChannelCount] = {};
    static constexpr uint8_t kFillBlock[16] = {};
};

TEST(BlockStreamCases, ComputeRangeKeepsANaNSeed)
{
    static const Qor::BlockCompressedPixelFormat<Qor::MakeFormatKey(0x7E, 1), 0, NanFirstBlock> format("nan");
    Qor::PixelRange range{};
    // The 32 bytes make two 4 x 4 blocks side by side, so the pass goes on past the first block
    // with red values that are plain numbers and could wrongly displace the seed.
    format.ComputeRange(range, MakePlane(std::vector<uint8_t>(32), 8, 4));
    // Pixel (0, 0) is NaN in both channels: a NaN seed is never replaced.
    for (unsigned c : {1u, 2u})
        EXPECT_TRUE(std::isnan(range.m_min[c]) && std::isnan(range.m_max[c])) << c;
}

// Texel 0 of the first block is a number and later NaNs are passed over.
struct NanLaterBlock : NanFirstBlock
{
    // Hides the inherited Texel; nothing here is virtual. The format calls it through its block
    // type, while Decoded, Decode and the constants still come from the base.
    static void Texel(const Decoded&, unsigned t, double* values)
    {
        values[Qor::kChannelRed] = t == 5 ? std::numeric_limits<double>::quiet_NaN() : double(t);
        values[Qor::kChannelGreen] = t == 0 ? 2.0 : std::numeric_limits<double>::quiet_NaN();
    }
};

TEST(BlockStreamCases, ComputeRangePassesOverLaterNaN)
{
    static const Qor::BlockCompressedPixelFormat<Qor::MakeFormatKey(0x7E, 2), 0, NanLaterBlock> format(
        "nan2");
    Qor::PixelRange range{};
    format.ComputeRange(range, MakePlane(std::vector<uint8_t>(32), 8, 4));
    // Red starts at 0 and climbs to 15. At texel 5 the NaN compares false with both bounds and
    // changes neither. Green has 2 at texel 0 of each block and NaN elsewhere, so both of its
    // bounds remain 2.
    EXPECT_EQ(range.m_min[1], 0.0);
    EXPECT_EQ(range.m_max[1], 15.0);
    EXPECT_EQ(range.m_min[2], 2.0);
    EXPECT_EQ(range.m_max[2], 2.0);
}

} // namespace
