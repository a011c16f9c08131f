// Input and output streams: order, pitch, positioning, short views, 4:2:2 pairs, hostile geometry.
#include <limits>

#include "PixelTestUtil.h"

using namespace pixeltest;

namespace
{

// Drives uncompressed, packed 4:2:2 and undefined formats through their input and output streams
// over small buffers whose expected values can be worked out by hand. A format is looked up by
// key, a buffer is wrapped in a plane, and the format creates a stream on that plane. Reading
// returns a pixel that carries its own coordinates and then advances the stream, whereas writing
// takes its destination from the coordinates stored in the pixel. Value slots 1, 2 and 3 hold red,
// green and blue. Views shorter than their extent, and extents that cannot be real, must end the
// stream or reject the write without touching other bytes.
const Qor::FormatKey kR8G8B8A8 = Dxgi(28);

// Byte i holds i modulo 256, so a value read back names the offset it came from: in a packed plane
// 3 wide with 4-byte pixels, pixel (1, 1) must give 4 * (3 + 1) = 16.
Bytes Sequence(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i);
    return b;
}

TEST(PixelStreams, ReadsInRowOrderAndZeroesPastTheEnd)
{
    auto s = Format(kR8G8B8A8)->CreateInputStream(MakePlane(MakeView(Sequence(24)), 3, 2));
    const int64_t order[][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    for (auto [x, y] : order)
    {
        ASSERT_FALSE(s->AtEnd());
        const Qor::Pixel& p = s->Read();
        EXPECT_EQ(p.m_x, x);
        EXPECT_EQ(p.m_y, y);
        EXPECT_EQ(p.m_value[1], double(4 * (3 * y + x)));
    }
    EXPECT_TRUE(s->AtEnd());
    // Reading at the end still returns a pixel. Its coordinates are where the stream stopped: the
    // step after (2, 1) wrapped to column 0 of row 2, which the plane does not have.
    const Qor::Pixel& past = s->Read();
    EXPECT_EQ(past.m_x, 0);
    EXPECT_EQ(past.m_y, 2);
    for (double v : past.m_value)
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(s->Format(), Format(kR8G8B8A8));
    EXPECT_EQ(past.m_format, Format(kR8G8B8A8));
}

TEST(PixelStreams, PitchPositionAndReset)
{
    // Three 4-byte pixels use 12 bytes of a 16-byte pitch, so each row ends in 4 padding bytes and
    // the two rows fill the 32-byte view exactly.
    auto s = Format(kR8G8B8A8)->CreateInputStream(MakePlane(MakeView(Sequence(32)), 3, 2, 16));
    for (int i = 0; i < 3; ++i)
        s->Read();
    EXPECT_EQ(s->Read().m_value[1], 16.0); // bytes 12 to 15 skipped
    s->SetPosition({1, 1});
    EXPECT_EQ(s->Read().m_x, 1);
    EXPECT_EQ(s->Read().m_x, 2);
    // Reading (2, 1) finished the last row, so the position already stands on row 2 although the
    // plane ends at row 1.
    EXPECT_EQ(s->Position().m_height, 2);
    s->Reset();
    const Qor::Pixel& first = s->Read();
    EXPECT_EQ(first.m_x, 0);
    EXPECT_EQ(first.m_value[1], 0.0);
    // A position outside the plane is kept as given and reported back by the next read, not
    // clamped to the edge.
    s->SetPosition({-1, 0});
    EXPECT_TRUE(s->AtEnd());
    EXPECT_EQ(s->Read().m_x, -1);
    s->SetPosition({3, 0});
    const Qor::Pixel& outside = s->Read();
    EXPECT_EQ(outside.m_x, 3);
    EXPECT_EQ(outside.m_value[1], 0.0);
    EXPECT_EQ(s->Read().m_value[1], 16.0); // wrapped to (0, 1), which reads normally
}

// Reading on after a position at the limits of int64 wraps to the next row and stops counting rows at
// the limit, instead of overflowing (which the sanitizer build reports).
TEST(PixelStreams, ReadingOnAtTheLimitsDoesNotOverflow)
{
    auto s = Format(kR8G8B8A8)->CreateInputStream(MakePlane(MakeView(Sequence(24)), 3, 2));
    s->SetPosition({INT64_MAX, 0});
    EXPECT_EQ(s->Read().m_x, INT64_MAX);
    EXPECT_EQ(s->Position().m_width, 0);
    EXPECT_EQ(s->Position().m_height, 1);
    EXPECT_EQ(s->Read().m_value[1], 12.0); // (0, 1) reads normally
    // With both coordinates at the limit the column can still wrap to 0, but the row has nowhere
    // to go. The height must therefore hold at INT64_MAX through all three reads.
    s->SetPosition({INT64_MAX, INT64_MAX});
    for (int i = 0; i < 3; ++i)
    {
        const Qor::Pixel& p = s->Read();
        EXPECT_EQ(p.m_value[1], 0.0);
        EXPECT_EQ(s->Position().m_height, INT64_MAX);
    }
    EXPECT_TRUE(s->AtEnd());
}

TEST(PixelStreams, ConstructionClipsAndResolvesPitch)
{
    // 5-byte pixels, width 3, pitch 0: pitch 15, 30 of 40 bytes kept.
    auto a = Format(GlInternal(0x8053))->CreateInputStream(MakePlane(MakeView(Bytes(40)), 3, 2));
    for (int i = 0; i < 6; ++i)
        a->Read();
    EXPECT_TRUE(a->AtEnd());
    // Short view: whole pixels only.
    auto b = Format(Dxgi(56))->CreateInputStream(MakePlane(MakeView(Bytes(5)), 8, 1, 16));
    // The extent asks for 8 pixels, but 5 bytes hold only two 2-byte ones; the odd fifth byte must
    // not start a third.
    b->Read();
    b->Read();
    EXPECT_TRUE(b->AtEnd());
    // Empty plane.
    EXPECT_TRUE(Format(kR8G8B8A8)->CreateInputStream(MakePlane(Qor::ByteView(), 4, 4))->AtEnd());
    // An extent without columns is as empty as a view without bytes, even though 16 bytes are
    // present here.
    EXPECT_TRUE(Format(kR8G8B8A8)->CreateInputStream(MakePlane(MakeView(Bytes(16)), 0, 4))->AtEnd());
}

TEST(PixelStreams, WriteStaysInsideThePlaneAndTheView)
{
    // The 0xA5 fill tells untouched bytes from zeros that were written.
    const Qor::ByteView view = MakeView(Bytes(8, 0xA5));
    // Extent 2 x 2 of 4-byte pixels over only 8 bytes: row 1 lies beyond the view.
    auto s = Format(kR8G8B8A8)->CreateOutputStream(MakePlane(view, 2, 2));
    Qor::Pixel p;
    p.m_value[1] = 1;
    // The first four positions lie just outside the 2 x 2 extent. The last two are inside it, but
    // their pixels would start at bytes 8 and 12, past the end of the 8-byte view.
    for (auto [x, y] : {std::pair<int64_t, int64_t>{2, 0}, {-1, 0}, {0, -1}, {0, 2}, {0, 1}, {1, 1}})
    {
        p.m_x = x;
        p.m_y = y;
        EXPECT_FALSE(s->Write(p)) << x << "," << y;
    }
    EXPECT_EQ(ViewBytes(view), Bytes(8, 0xA5));
    p.m_x = 1;
    p.m_y = 0;
    EXPECT_TRUE(s->Write(p));
    // Pixel (1, 0) starts at byte 4. All four of its channels are stored, so the ones left at
    // their default replace 0xA5 with 0.
    EXPECT_EQ(ViewBytes(view), (Bytes{0xA5, 0xA5, 0xA5, 0xA5, 1, 0, 0, 0}));
}

// A pixel read from one format writes into another by ChannelId, raw and unscaled.
TEST(PixelStreams, PixelsCrossFormats)
{
    auto in = Format(2)->CreateInputStream(MakePlane(MakeView({10, 20, 30, 40}), 1, 1));
    const Qor::ByteView out = MakeView(Bytes(4));
    EXPECT_TRUE(Format(1)->CreateOutputStream(MakePlane(out, 1, 1))->Write(in->Read()));
    // The two formats hold their first and third channels in opposite order, so 10 and 30 change
    // places. A plain byte copy would have left the order as it was.
    EXPECT_EQ(ViewBytes(out), (Bytes{30, 20, 10, 40}));
}

TEST(PixelStreams, HostileGeometryGivesEmptyStreams)
{
    const Qor::ByteView view = MakeView(Bytes(64, 7));
    constexpr int64_t kHuge = std::numeric_limits<int64_t>::max();
    // Besides negative extents and pitch, these planes make the size arithmetic exceed int64:
    // kHuge pixels of 4 bytes, or row offsets built from a huge pitch. The last plane counts as
    // empty as a whole, although its row 0 alone would fit into the 64 bytes.
    const Qor::PixelPlane planes[] = {MakePlane(view, -4, 4),
                                      MakePlane(view, 4, -4),
                                      MakePlane(view, 4, 4, -16),
                                      MakePlane(view, kHuge, 1),
                                      MakePlane(view, 2, kHuge, kHuge / 2),
                                      MakePlane(view, 4, 4, kHuge)};
    for (const Qor::PixelPlane& plane : planes)
    {
        auto in = Format(kR8G8B8A8)->CreateInputStream(plane);
        EXPECT_TRUE(in->AtEnd());
        in->SetPosition({1, 1});
        EXPECT_EQ(in->Read().m_value[1], 0.0);
        auto out = Format(kR8G8B8A8)->CreateOutputStream(plane);
        Qor::Pixel p;
        p.m_x = 1;
        p.m_y = 1;
        EXPECT_FALSE(out->Write(p));
        Qor::PixelRange range{};
        // The 99 is a marker: a plane that yields no pixels must leave the caller's range as it
        // was, not reset it to zero.
        range.m_min[1] = 99;
        Format(kR8G8B8A8)->ComputeRange(range, plane);
        EXPECT_EQ(range.m_min[1], 99.0);
        Format(kR8G8B8A8)->Fill(plane, Qor::kFillTestPattern);
    }
    EXPECT_EQ(ViewBytes(view), Bytes(64, 7));
}

TEST(PackedStreams, PairsShareRedAndBlue)
{
    // The pixels member holds the red, green and blue expected from bytes 10, 20, 30, 40 for each
    // of the two columns; written holds the bytes expected after storing (1, 2, 3) and then (4, 5,
    // 6).
    struct Case
    {
        Qor::FormatKey key;
        double pixels[2][3];
        Bytes written;
    };
    // The first format lays a pair out as R, G0, B, G1 and the second as G0, R, G1, B. Both pixels
    // share R and B, so the second write replaces them: red 1 becomes 4 and blue 3 becomes 6,
    // while each green keeps its own byte, giving 4, 2, 6, 5 in the first layout.
    const Case cases[] = {{Dxgi(68), {{10, 20, 30}, {10, 40, 30}}, {4, 2, 6, 5}},
                          {Dxgi(69), {{20, 10, 40}, {20, 30, 40}}, {2, 4, 5, 6}}};
    for (const Case& c : cases)
    {
        auto in = Format(c.key)->CreateInputStream(MakePlane(MakeView({10, 20, 30, 40}), 2, 1));
        for (auto& expected : c.pixels)
        {
            const Qor::Pixel& p = in->Read();
            EXPECT_EQ(p.m_value[1], expected[0]);
            EXPECT_EQ(p.m_value[2], expected[1]);
            EXPECT_EQ(p.m_value[3], expected[2]);
        }
        const Qor::ByteView view = MakeView(Bytes(4));
        Qor::PixelImage image(Format(c.key), view, {2, 1}, 0, false);
        auto out = Format(c.key)->CreateOutputStream(image);
        Qor::Pixel p;
        p.m_value[1] = 1, p.m_value[2] = 2, p.m_value[3] = 3;
        EXPECT_TRUE(out->Write(p));
        p.m_x = 1;
        p.m_value[1] = 4, p.m_value[2] = 5, p.m_value[3] = 6;
        EXPECT_TRUE(out->Write(p));
        EXPECT_EQ(ViewBytes(view), c.written);
    }
    // Column 0 of a block alone: bytes 0 to 2.
    const Qor::ByteView view = MakeView(Bytes(4));
    Qor::Pixel p;
    p.m_value[1] = 10, p.m_value[2] = 20, p.m_value[3] = 30;
    EXPECT_TRUE(Format(Dxgi(68))->CreateOutputStream(MakePlane(view, 2, 1))->Write(p));
    EXPECT_EQ(ViewBytes(view), (Bytes{10, 20, 30, 0}));
    // Rows of width 4 are 8 bytes apart and start at an even column again.
    auto rows = Format(Dxgi(68))->CreateInputStream(MakePlane(MakeView(Sequence(16)), 4, 2));
    for (int i = 0; i < 4; ++i)
        rows->Read();
    EXPECT_EQ(rows->Read().m_value[1], 8.0);
}

// The last pixel of an odd-width row and a block cut by the view have no partner bytes.
TEST(PackedStreams, IncompleteBlocksStayInsideTheView)
{
    // Width 3, packed: 6 bytes; pixel 2 is a left pixel whose partner bytes would be bytes 6 and 7.
    auto in = Format(Dxgi(68))->CreateInputStream(MakePlane(MakeView({1, 2, 3, 4, 5, 6}), 3, 1));
    in->Read();
    in->Read();
    // Red and green of pixel 2 come from bytes 4 and 5. Blue would be byte 6, which the view
    // lacks, so it reads as zero.
    const Qor::Pixel& last = in->Read();
    EXPECT_EQ(last.m_value[1], 5.0);
    EXPECT_EQ(last.m_value[2], 6.0);
    EXPECT_EQ(last.m_value[3], 0.0);
    auto g = Format(Dxgi(69))->CreateInputStream(MakePlane(MakeView({1, 2, 3, 4, 5, 6}), 3, 1));
    g->SetPosition({2, 0});
    EXPECT_EQ(g->Read().m_value[3], 0.0);

    const Qor::ByteView view = MakeView(Bytes(6, 0xA5));
    for (Qor::FormatKey key : {Dxgi(68), Dxgi(69)})
    {
        auto out = Format(key)->CreateOutputStream(MakePlane(view, 3, 1));
        Qor::Pixel p;
        p.m_x = 2;
        p.m_value[1] = 1, p.m_value[2] = 2, p.m_value[3] = 3;
        // The write succeeds although the pair is incomplete. Red and green belong in bytes 4 and
        // 5, in an order that depends on the format, while blue would belong in byte 6 or 7 and
        // has no place.
        EXPECT_TRUE(out->Write(p));
    }
    EXPECT_EQ(view.Size(), 6u);
    // Even pixel of a complete-width row whose block is cut by the end of the view.
    const Qor::ByteView cut = MakeView(Bytes(2, 0));
    Qor::Pixel p;
    // Only blue is set, and its byte 2 lies just past this 2-byte view, so the 9 must be dropped
    // while the write still reports success.
    p.m_value[3] = 9;
    EXPECT_TRUE(Format(Dxgi(68))->CreateOutputStream(MakePlane(cut, 2, 1))->Write(p));
    auto cutIn = Format(Dxgi(69))->CreateInputStream(MakePlane(cut, 2, 1));
    EXPECT_EQ(cutIn->Read().m_value[3], 0.0);
}

TEST(PixelStreams, UndefinedFormatStepsOneBytePerPixel)
{
    const Qor::ByteView view = MakeView({1, 2, 3, 4});
    auto in = Qor::FindPixelFormat(0)->CreateInputStream(MakePlane(view, 4, 1));
    // The range expression of the inner loop is evaluated once per outer turn, so this makes four
    // reads, not one per channel. That consumes the four bytes exactly, and none of their values
    // shows up in a channel.
    for (int i = 0; i < 4; ++i)
        for (double v : in->Read().m_value)
            EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(in->AtEnd());
    Qor::Pixel p;
    p.m_value[1] = 200;
    // Writing through this format reports success yet stores nothing, as the unchanged bytes below
    // show.
    EXPECT_TRUE(Qor::FindPixelFormat(0)->CreateOutputStream(MakePlane(view, 4, 1))->Write(p));
    EXPECT_EQ(ViewBytes(view), (Bytes{1, 2, 3, 4}));
}

} // namespace
