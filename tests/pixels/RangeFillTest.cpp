// Value range and test-pattern fill of planes; the image-level forms and the image constructor.
#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "PixelTestUtil.h"

using namespace pixeltest;

namespace
{

// Tests how a plane's value range is computed and how the tile pattern or zeros are written into
// it, with tables of raw bytes and expected results. Range tests start from a known range so that
// channels the format lacks can be seen to stay untouched, and fill tests start from bytes of 0xA5
// for the same reason. The last test decodes random planes through the input stream, applies the
// range rule pixel by pixel in StreamRange and requires ComputeRange to give the same bits.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The range -7 to 7 is wide enough to contain many test values, so a scan that widened it instead
// of seeding from the first pixel would fail: for 5, 3, 9 the minimum has to rise from -7 to 3.
Qor::PixelRange Untouched()
{
    Qor::PixelRange r;
    for (unsigned i = 0; i < Qor::kChannelCount; ++i)
        r.m_min[i] = -7, r.m_max[i] = 7;
    return r;
}

struct RangeCase
{
    const char* what;
    Qor::FormatKey key;
    Bytes bytes;
    // Width and height are in pixels and pitch is in bytes, where 0 means packed rows.
    int64_t width, height, pitch;
    std::vector<std::pair<int, std::pair<double, double>>> expected; // channel: min, max
};

TEST(PlaneRange, ScansWholePixelsOfEachRow)
{
    // Bytes outside whole pixels hold values that would show up in the result. In the 9-byte case
    // two rows of two pixels fit and the lone 200 is half a pixel, so the maximum is 4. With pitch
    // 4 the rows start at bytes 0 and 4, giving 5 and 7. The same A16 bytes 0x8000 and 0x7FFF read
    // as 32768 and 32767 unsigned, or -32768 and 32767 signed. For the paired formats, channels 1
    // and 3 share one range over both of their bytes: 200 and 50 give 50 to 200 for each.
    const RangeCase cases[] = {
        {"R16 5 3 9", Dxgi(57), {5, 0, 3, 0, 9, 0}, 3, 1, 0, {{1, {3, 9}}}},
        {"R32 uint", Dxgi(42), {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}, 2, 1, 0, {{1, {1, 4294967295.0}}}},
        {"L8 2x2", GlInternal(0x8040), {5, 9, 3, 7}, 2, 2, 0, {{8, {3, 9}}}},
        {"L8 pitch 4 skips", GlInternal(0x8040), {5, 200, 200, 200, 7}, 1, 2, 4, {{8, {5, 7}}}},
        {"2-byte, 9 bytes", Dxgi(56), {1, 0, 2, 0, 3, 0, 4, 0, 200}, 2, 3, 0, {{1, {1, 4}}}},
        {"2-byte, 13 bytes", Dxgi(56), {1, 0, 1, 0, 1, 0, 1, 0, 9, 0, 8, 0, 250}, 4, 2, 0, {{1, {1, 9}}}},
        {"R32F NaN later", Dxgi(41), Floats({1.0f, NAN, 2.0f}), 3, 1, 0, {{1, {1, 2}}}},
        {"A16 read unsigned", GlInternal(0x803E), {0x00, 0x80, 0xFF, 0x7F}, 2, 1, 0, {{4, {32767, 32768}}}},
        {"A16 signed", GlClient(0x1402, 0x1906), {0x00, 0x80, 0xFF, 0x7F}, 2, 1, 0, {{4, {-32768, 32767}}}},
        {"G8R8G8B8", Dxgi(69), {10, 200, 20, 50}, 2, 1, 0, {{2, {10, 20}}, {1, {50, 200}}, {3, {50, 200}}}},
        {"R8G8B8G8", Dxgi(68), {10, 20, 30, 40}, 2, 1, 0, {{1, {10, 30}}, {2, {20, 40}}, {3, {10, 30}}}},
        {"R16F infinities",
         Dxgi(54),
         {0x00, 0xFC, 0x00, 0x7C, 0x01, 0x7E},
         3,
         1,
         0,
         {{1, {-INFINITY, INFINITY}}}},
    };
    for (const RangeCase& c : cases)
    {
        Qor::PixelRange r = Untouched();
        Format(c.key)->ComputeRange(r, MakePlane(MakeView(c.bytes), c.width, c.height, c.pitch));
        uint64_t written = 0;
        for (auto [ch, mm] : c.expected)
        {
            EXPECT_EQ(r.m_min[ch], mm.first) << c.what;
            EXPECT_EQ(r.m_max[ch], mm.second) << c.what;
            // Marks the channel as checked, so the loop below can demand the starting values of
            // all the others.
            written |= 1ull << ch;
        }
        for (unsigned ch = 0; ch < Qor::kChannelCount; ++ch)
        {
            if (!(written & (1ull << ch)))
            {
                EXPECT_TRUE(r.m_min[ch] == -7 && r.m_max[ch] == 7) << c.what << " channel " << ch;
            }
        }
    }
}

TEST(PlaneRange, SharedExponentChannelsKeepTheirOwnExponent)
{
    // Packs three 9-bit mantissas and a 5-bit exponent. A channel is worth mantissa * 2^(e - 24),
    // so e 15 with 256 is 256 / 512 = 0.5.
    auto word = [](uint32_t e, uint32_t r, uint32_t g, uint32_t b)
    {
        const uint32_t w = r | g << 9 | b << 18 | e << 27;
        return Bytes{uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
    };
    Bytes bytes = word(15, 256, 256, 256);
    const Bytes second = word(14, 0, 511, 511);
    bytes.insert(bytes.end(), second.begin(), second.end());
    Qor::PixelRange r{};
    Format(Dxgi(67))->ComputeRange(r, MakePlane(MakeView(bytes), 2, 1));
    EXPECT_EQ(r.m_min[1], 0.0);
    // Green has the larger mantissa in the second pixel but the smaller value, 511 / 1024 against
    // 0.5, so comparing mantissas alone would pick the wrong pixel.
    EXPECT_EQ(r.m_min[2], 511.0 / 1024);
    EXPECT_EQ(r.m_max[3], 0.5);
    // Now the larger value has the smaller exponent: 511 at e 10 is 511 / 16384, while 1 at e 11
    // is 1 / 8192. Comparing exponents alone would fail here.
    Bytes red = word(11, 1, 0, 0);
    const Bytes other = word(10, 511, 0, 0);
    red.insert(red.end(), other.begin(), other.end());
    // The range still holds the minimum 0 from the call above, which must be replaced and not kept
    // as the smaller value.
    Format(Dxgi(67))->ComputeRange(r, MakePlane(MakeView(red), 2, 1));
    EXPECT_EQ(r.m_min[1], 1.0 / 8192);
    EXPECT_EQ(r.m_max[1], 511.0 / 16384);
}

TEST(PlaneRange, RefusesPlanesWithoutAWholePixel)
{
    // In turn: no data, 3 bytes for a 4-byte pixel, no width and no height.
    const Qor::PixelPlane planes[] = {MakePlane(Qor::ByteView(), 2, 2), MakePlane(MakeView(Bytes(3)), 1, 1),
                                      MakePlane(MakeView(Bytes(16)), 0, 2),
                                      MakePlane(MakeView(Bytes(16)), 2, 0)};
    for (const Qor::PixelPlane& plane : planes)
    {
        Qor::PixelRange r = Untouched();
        Format(Dxgi(28))->ComputeRange(r, plane);
        for (unsigned i = 0; i < Qor::kChannelCount; ++i)
            EXPECT_TRUE(r.m_min[i] == -7 && r.m_max[i] == 7);
    }
    // Image form starts from zeros.
    Qor::PixelImage empty(Format(Dxgi(28)), Qor::ByteView(), {4, 4}, 0, false);
    const Qor::PixelRange zero = Format(Dxgi(28))->ComputeRange(empty);
    for (unsigned i = 0; i < Qor::kChannelCount; ++i)
        EXPECT_TRUE(zero.m_min[i] == 0 && zero.m_max[i] == 0);
}

// The first pixel seeds the range and a NaN never replaces an extreme: a NaN first pixel stays the
// channel's range, a later NaN is passed over.
TEST(PlaneRange, NaNSeedStaysAndLaterNaNIsPassedOver)
{
    struct Case
    {
        const char* what;
        std::vector<float> values;
        bool nan;
        // Ignored when nan is set, because then both ends are expected to be NaN.
        double lo, hi;
    };
    const Case cases[] = {
        {"NaN first", {NAN, 1.0f, 2.0f}, true, 0, 0},
        {"NaN only", {NAN, NAN}, true, 0, 0},
        {"NaN between", {1.0f, NAN, 2.0f}, false, 1.0, 2.0},
        {"NaN last", {3.0f, -1.0f, NAN}, false, -1.0, 3.0},
    };
    for (const Case& c : cases)
    {
        Qor::PixelRange r{};
        Format(Dxgi(41))->ComputeRange(r, MakePlane(MakeView(Floats(c.values)), int64_t(c.values.size()), 1));
        // NaN compares unequal to everything, itself included, so it needs isnan instead of a
        // comparison.
        if (c.nan)
            EXPECT_TRUE(std::isnan(r.m_min[1]) && std::isnan(r.m_max[1])) << c.what;
        else
            EXPECT_TRUE(r.m_min[1] == c.lo && r.m_max[1] == c.hi) << c.what;
    }
    // The two zeros compare equal, so the second is neither smaller nor greater and the seed -0.0
    // stays at both ends. Only signbit can show this.
    Qor::PixelRange r{};
    Format(Dxgi(41))->ComputeRange(r, MakePlane(MakeView(Floats({-0.0f, 0.0f})), 2, 1));
    EXPECT_TRUE(std::signbit(r.m_min[1]) && std::signbit(r.m_max[1]));
}

struct FillCase
{
    const char* what;
    Qor::FormatKey key;
    int64_t width, height, pitch;
    // Given separately from the extent, so a case can include padding between and after the rows.
    size_t viewBytes;
    Bytes expected; // after a tile fill over bytes that held 0xA5
};

TEST(PlaneFill, TilePatternPerStructure)
{
    const auto F = [](std::initializer_list<float> v) { return Floats(v); };
    // The tile is white and red in the first row, green and blue in the second, with alpha 1 in
    // all four.
    Bytes rgba32f = F({1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1});
    // Each format stores the tile in its own way, and bits it does not own keep 0xA5. Signed bytes
    // write 0x7F for 1 and 0x80, the minimum, for 0. A12X4 sets the low 12 bits and leaves the top
    // 4, giving 0xAFFF. S1X7 changes bit 0 only, so 0xA5 becomes 0xA4 in the red pixel. The xr
    // bias format stores 1 as 894 and 0 as 384. In the paired formats red comes from the first
    // pixel of a pair and blue from the second, so white and red in R8G8B8G8 give FF FF 00 00.
    const FillCase cases[] = {
        {"R8G8B8A8",
         Dxgi(28),
         2,
         2,
         0,
         16,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF}},
        {"B8G8R8A8",
         Dxgi(87),
         2,
         2,
         0,
         16,
         {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0, 0, 0xFF}},
        {"R32G32B32A32F", Dxgi(2), 2, 2, 0, 64, rgba32f},
        {"R8 uint", Dxgi(62), 2, 2, 0, 4, {0xFF, 0xFF, 0, 0}},
        {"A8B8G8R8",
         GlClient(0x8035, 0x1908),
         2,
         2,
         0,
         16,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0, 0}},
        {"R8G8B8 sint", Vk(24), 2, 1, 0, 6, {0x7F, 0x7F, 0x7F, 0x7F, 0x80, 0x80}},
        {"B8G8R8X8 keeps byte 3", Dxgi(88), 2, 1, 0, 8, {0xFF, 0xFF, 0xFF, 0xA5, 0, 0, 0xFF, 0xA5}},
        {"L8A8", GlInternal(0x8045), 2, 2, 0, 8, {0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF}},
        {"A12X4 keeps top bits", GlInternal(0x803D), 2, 1, 0, 4, {0xFF, 0xAF, 0xFF, 0xAF}},
        {"D24S8", Dxgi(45), 2, 1, 0, 8, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"S1X7", GlInternal(0x8D46), 2, 1, 0, 2, {0xA5, 0xA4}},
        {"X32G8X24",
         Dxgi(22),
         1,
         2,
         0,
         16,
         {0xA5, 0xA5, 0xA5, 0xA5, 0xFF, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xFF, 0xA5, 0xA5, 0xA5}},
        {"R16G16B16A16F",
         Dxgi(10),
         2,
         1,
         0,
         16,
         {0, 0x3C, 0, 0x3C, 0, 0x3C, 0, 0x3C, 0, 0x3C, 0, 0, 0, 0, 0, 0x3C}},
        {"xr bias", Dxgi(89), 2, 1, 0, 8, {0x7E, 0xFB, 0xED, 0xF7, 0x7E, 0x03, 0x06, 0xD8}},
        {"R8G8B8G8", Dxgi(68), 2, 2, 0, 8, {0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0}},
        {"G8R8G8B8", Dxgi(69), 2, 2, 0, 8, {0xFF, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF}},
        {"pitch leaves row tails", Dxgi(62), 1, 2, 3, 6, {0xFF, 0xA5, 0xA5, 0, 0xA5, 0xA5}},
        {"undefined writes nothing", 0, 2, 2, 0, 4, {0xA5, 0xA5, 0xA5, 0xA5}},
    };
    for (const FillCase& c : cases)
    {
        // The view is kept outside the plane because the written bytes are read back through it.
        const Qor::ByteView view = MakeView(Bytes(c.viewBytes, 0xA5));
        Format(c.key)->Fill(MakePlane(view, c.width, c.height, c.pitch), Qor::kFillTestPattern);
        EXPECT_EQ(ViewBytes(view), c.expected) << c.what;
    }
}

TEST(PlaneFill, ShortViewsAndClearing)
{
    // 3 x 3 of 4-byte pixels over 32 bytes: the ninth pixel does not fit and is skipped.
    const Qor::ByteView view = MakeView(Bytes(32, 0xA5));
    Format(Dxgi(28))->Fill(MakePlane(view, 3, 3), Qor::kFillTestPattern);
    const Bytes b = ViewBytes(view);
    // Byte 24 starts the third row, where the tile repeats from its first row: white, then red.
    EXPECT_EQ(Bytes(b.begin() + 24, b.end()), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF}));
    // A view ending inside a pixel leaves that pixel untouched.
    const Qor::ByteView cut = MakeView(Bytes(6, 0xA5));
    Format(Dxgi(28))->Fill(MakePlane(cut, 2, 1), Qor::kFillTestPattern);
    EXPECT_EQ(ViewBytes(cut), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xA5, 0xA5}));
    // Any other pattern clears the whole view, beyond the extent too.
    for (Qor::FillPattern pattern : {0ull, 2ull, ~0ull})
    {
        // The extent ends at byte 12 + 8 = 20, so zeros up to byte 40 show that clearing ignores
        // the extent.
        const Qor::ByteView all = MakeView(Bytes(40, 0xA5));
        Format(Dxgi(28))->Fill(MakePlane(all, 2, 2, 12), pattern);
        EXPECT_EQ(ViewBytes(all), Bytes(40, 0));
    }
    // With a width of 0 the tile pattern has no pixel to write, although the view has room.
    const Qor::ByteView unchanged = MakeView(Bytes(8, 0xA5));
    Format(Dxgi(28))->Fill(MakePlane(unchanged, 0, 2), Qor::kFillTestPattern);
    EXPECT_EQ(ViewBytes(unchanged), Bytes(8, 0xA5));
}

// Row pitch 0 means packed rows for the fill as for the streams: row 1 goes to width * bytes.
TEST(PlaneFill, PitchZeroMeansPackedRows)
{
    // If the row step were really 0, the second row would overwrite the first and the last four
    // bytes would keep 0xA5.
    const Qor::ByteView view = MakeView(Bytes(8, 0xA5));
    Format(Dxgi(56))->Fill(MakePlane(view, 2, 2, 0), Qor::kFillTestPattern);
    EXPECT_EQ(ViewBytes(view), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
}

TEST(PixelImage, ConstructorResolvesRowPitch)
{
    // The pitch comes from the format and the width alone, 10 * 4 bytes, so no data is needed.
    Qor::PixelImage a(Format(Dxgi(28)), Qor::ByteView(), {10, 4}, 0, false);
    EXPECT_EQ(a.Plane(0).m_rowPitch, 40);
    EXPECT_EQ(a.Plane(0).m_width, 10);
    // The undefined format counts one byte per pixel, hence a pitch of 10.
    Qor::PixelImage b(Qor::FindPixelFormat(0), Qor::ByteView(), {10, 4}, 0, true);
    EXPECT_EQ(b.Plane(0).m_rowPitch, 10);
    EXPECT_TRUE(b.m_flag);
    Qor::PixelImage c(Format(Dxgi(28)), Qor::ByteView(), {10, 4}, 256, false);
    EXPECT_EQ(c.Plane(0).m_rowPitch, 256);
    // Planes beyond the first are left empty for the caller to assign.
    for (uint64_t i = 1; i < 4; ++i)
        EXPECT_TRUE(c.Plane(i).m_data.Empty() && c.Plane(i).m_width == 0 && c.Plane(i).m_rowPitch == 0);
    Qor::PixelImage d(Format(Dxgi(28)), MakeView(Bytes(16)), {2, 2}, 0, false);
    // Moving a plane takes its data view but only copies the numbers, so the source ends up empty
    // with its pitch still 8.
    Qor::PixelPlane moved = std::move(d.Plane(0));
    EXPECT_TRUE(d.Plane(0).m_data.Empty());
    EXPECT_EQ(d.Plane(0).m_rowPitch, 8);
    EXPECT_EQ(moved.m_data.Size(), 16u);
    const Qor::PixelFormat* f = Format(Dxgi(28));
    // A plane the format does not have reports size 0 and extent 0 instead of failing.
    EXPECT_EQ(f->ByteSize(1, {64, 64}), 0u);
    EXPECT_EQ(f->PlaneExtent(3, {64, 64}).m_width, 0);
    EXPECT_EQ(Format(Dxgi(11))->ByteSize(0, {3, 2}), 48u);
}

} // namespace

namespace
{

// The range rule applied pixel by pixel to what the stream decodes: the first value seeds and only a
// strictly smaller or greater one replaces, so a NaN replaces nothing and a NaN seed stays.
Qor::PixelRange StreamRange(const Qor::PixelFormat* format, const Qor::PixelPlane& plane)
{
    // A plane with no pixels to read gives this zero range back.
    Qor::PixelRange r{};
    auto stream = format->CreateInputStream(plane);
    bool first = true;
    while (!stream->AtEnd())
    {
        const Qor::Pixel& p = stream->Read();
        for (const uint64_t* c = format->Channels(); *c != 0; ++c)
        {
            const double v = p.m_value[*c];
            // Both comparisons are false when either side is NaN, so only the first pixel can
            // bring a NaN into the range.
            if (first || v < r.m_min[*c])
                r.m_min[*c] = v;
            if (first || v > r.m_max[*c])
                r.m_max[*c] = v;
        }
        // Cleared after the channel loop, so that the first pixel seeds all channels and not just
        // the first one.
        first = false;
    }
    return r;
}

} // namespace

// The scans that compare bytes and halves lane-wise, or floats as integers, give what the rule gives
// pixel by pixel, signs of zero and NaN payloads included, whatever the width, pitch and contents.
TEST(PlaneRange, LaneScansAgreeWithThePixelRule)
{
    // Both zeros, both infinities, two NaNs with different signs and payloads, plus and minus 1,
    // the smallest subnormals and the largest finite half.
    const uint16_t kHalves[] = {0x0000, 0x8000, 0x7C00, 0xFC00, 0x7E01, 0xFD00,
                                0x3C00, 0xBC00, 0x0001, 0x8001, 0x7BFF};
    // A fixed seed repeats the same contents on each run, so a failing trial can be reproduced.
    std::mt19937 random(7);
    for (Qor::FormatKey key : {Dxgi(28), Dxgi(10), Dxgi(34), Dxgi(54), Dxgi(26), Dxgi(2)})
        for (int64_t width : {1, 3, 8, 17, 40})
            for (int trial = 0; trial < 12; ++trial)
            {
                const Qor::PixelFormat* format = Format(key);
                const uint64_t bytesPerPixel = format->ByteSize(0, {1, 1});
                // Heights run from 1 to 4. Every third trial has packed rows, the others 6 extra
                // bytes per row: width 3 with 4-byte pixels gives a pitch of 18.
                const int64_t height = 1 + trial % 4,
                              pitch = trial % 3 == 0 ? 0 : int64_t(width * bytesPerPixel + 6);
                // The padding also gets random contents, so a scan that runs past the row width is
                // likely to differ from the stream.
                Bytes bytes(size_t((pitch ? pitch : width * int64_t(bytesPerPixel)) * height));
                for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                {
                    // Odd trials draw from the special halves and even trials use arbitrary bits.
                    // Formats that are not made of halves just see these as raw bytes.
                    const uint16_t h =
                        trial % 2 ? kHalves[random() % std::size(kHalves)] : uint16_t(random());
                    bytes[i] = uint8_t(h);
                    bytes[i + 1] = uint8_t(h >> 8);
                }
                SCOPED_TRACE(testing::Message()
                             << format->Name() << " " << width << "x" << height << " trial " << trial);
                const auto plane = MakePlane(MakeView(bytes), width, height, pitch);
                Qor::PixelRange got{};
                format->ComputeRange(got, plane);
                const Qor::PixelRange want = StreamRange(format, plane);
                for (const uint64_t* c = format->Channels(); *c != 0; ++c)
                {
                    // Comparing bits tells -0.0 from 0.0 and lets equal NaNs match, neither of
                    // which a comparison of doubles would do.
                    EXPECT_EQ(std::bit_cast<uint64_t>(got.m_min[*c]), std::bit_cast<uint64_t>(want.m_min[*c]))
                        << *c;
                    EXPECT_EQ(std::bit_cast<uint64_t>(got.m_max[*c]), std::bit_cast<uint64_t>(want.m_max[*c]))
                        << *c;
                }
            }
}
