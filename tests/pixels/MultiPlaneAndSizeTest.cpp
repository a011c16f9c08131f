// The two-plane depth-stencil format, its plane formats, and the DXGI size and pitch helpers.
#include "PixelTestUtil.h"
#include "pixels/DxgiFormatSize.h"

using namespace pixeltest;

namespace
{

// Checks the two-plane format through whole images, then the DXGI size helpers through tables of
// expected numbers. TwoPlanes builds an image with depth floats in plane 0 and stencil bytes in
// plane 1, and the tests hand that image to the format's stream, range and fill calls. The same
// calls given a single plane are expected to return null or leave their output alone. The DXGI
// tests need no pixel data and pass raw format numbers.
const Qor::FormatKey kD32S8 = Vk(130);

// The constructor sets plane 0 only, so plane 1 is assigned afterwards. An empty stencil becomes a
// default view, which stands for an image with no stencil data.
Qor::PixelImage TwoPlanes(const Bytes& depth, const Bytes& stencil, int64_t w, int64_t h)
{
    Qor::PixelImage image(Format(kD32S8), MakeView(depth), {w, h}, 0, false);
    image.Plane(1) = MakePlane(stencil.empty() ? Qor::ByteView() : MakeView(stencil), w, h);
    return image;
}

TEST(DepthStencilPlanes, Identity)
{
    const Qor::PixelFormat* f = Format(kD32S8);
    EXPECT_STREQ(f->Name(), "D32_SFLOAT_S8_UINT");
    EXPECT_FALSE(f->IsWritable());
    EXPECT_TRUE(f->IsInteger());
    EXPECT_EQ(f->PlaneCount(), 2u);
    // Bit n of a mask stands for channel id n: 0x60 is bits 5 and 6, and the float mask 0x20 is
    // bit 5 alone.
    EXPECT_EQ(f->ChannelMask(), 0x60u);
    EXPECT_EQ(f->FloatChannelMask(), 0x20u);
    EXPECT_EQ(f->Channels()[0], 5u);
    EXPECT_EQ(f->Channels()[1], 6u);
    // The channel list ends with a 0, so loops over it stop there.
    EXPECT_EQ(f->Channels()[2], 0u);
    EXPECT_EQ(f->Channels(), f->Channels());
    EXPECT_EQ(f->MinValues()[5], -3.4028234663852886e38);
    EXPECT_EQ(f->MaxValues()[6], 255.0);
    // Six pixels take 4 bytes each in plane 0 and 1 byte each in plane 1. Plane 2 does not exist
    // and has size 0.
    EXPECT_EQ(f->ByteSize(0, {3, 2}), 24u);
    EXPECT_EQ(f->ByteSize(1, {3, 2}), 6u);
    EXPECT_EQ(f->ByteSize(2, {4, 4}), 0u);
    EXPECT_EQ(f->PlaneExtent(1, {7, 3}).m_width, 7);
    EXPECT_EQ(f->PlaneExtent(2, {7, 3}).m_width, 0);
    const Qor::PixelImage image = TwoPlanes(Floats({0.5f, 1.0f}), {7, 255}, 2, 1);
    EXPECT_EQ(f->CreateOutputStream(image), nullptr);
    EXPECT_EQ(f->CreateInputStream(image.Plane(0)), nullptr);
    EXPECT_EQ(f->CreateOutputStream(image.Plane(0)), nullptr);
}

TEST(DepthStencilPlanes, StreamMergesBothPlanes)
{
    const Qor::PixelFormat* f = Format(kD32S8);
    // The image is a temporary that is gone after this statement, so the stream has to keep the
    // bytes alive itself.
    auto s = f->CreateInputStream(TwoPlanes(Floats({0.5f, 1.0f}), {7, 255}, 2, 1));
    EXPECT_EQ(s->Size().m_width, 2);
    const Qor::Pixel& a = s->Read();
    EXPECT_EQ(a.m_value[5], 0.5);
    EXPECT_EQ(a.m_value[6], 7.0);
    EXPECT_EQ(a.m_x, 0);
    EXPECT_EQ(a.m_format, f);
    const Qor::Pixel& b = s->Read();
    EXPECT_EQ(b.m_value[5], 1.0);
    EXPECT_EQ(b.m_value[6], 255.0);
    EXPECT_EQ(b.m_x, 1);
    EXPECT_TRUE(s->AtEnd());
    // Seeking works after the end was reached: pixel 1 is read again, then Reset returns to pixel
    // 0.
    s->SetPosition({1, 0});
    EXPECT_EQ(s->Read().m_value[6], 255.0);
    s->Reset();
    EXPECT_EQ(s->Position().m_width, 0);
    EXPECT_EQ(s->Read().m_value[6], 7.0);
    // Without stencil bytes: stencil 0, depth and the end follow plane 0.
    auto d = f->CreateInputStream(TwoPlanes(Floats({2.0f}), {}, 1, 1));
    EXPECT_FALSE(d->AtEnd());
    const Qor::Pixel& p = d->Read();
    EXPECT_EQ(p.m_value[5], 2.0);
    EXPECT_EQ(p.m_value[6], 0.0);
    EXPECT_TRUE(d->AtEnd());
}

TEST(DepthStencilPlanes, RangeAndFillCoverBothPlanes)
{
    const Qor::PixelFormat* f = Format(kD32S8);
    Qor::PixelRange r = f->ComputeRange(TwoPlanes(Floats({0.5f, -1.0f}), {7, 3}, 2, 1));
    EXPECT_EQ(r.m_min[5], -1.0);
    EXPECT_EQ(r.m_max[5], 0.5);
    EXPECT_EQ(r.m_min[6], 3.0);
    EXPECT_EQ(r.m_max[6], 7.0);
    r = f->ComputeRange(TwoPlanes(Floats({0.5f}), {}, 1, 1));
    EXPECT_EQ(r.m_max[5], 0.5);
    EXPECT_EQ(r.m_max[6], 0.0);
    // The value 9 differs from the zeros around it, so the check can tell an untouched range from
    // one that was cleared or computed.
    Qor::PixelRange untouched{};
    untouched.m_min[5] = 9;
    f->ComputeRange(untouched, MakePlane(MakeView(Floats({0.5f})), 1, 1));
    EXPECT_EQ(untouched.m_min[5], 9.0);

    // The bytes start as 0xA5, which appears in neither expected result, so each byte of both
    // planes must have been written.
    const Qor::PixelImage image = TwoPlanes(Bytes(16, 0xA5), Bytes(4, 0xA5), 2, 2);
    f->Fill(image, Qor::kFillTestPattern);
    // Only the top left pixel of the 2 x 2 tile sets depth and stencil; the other three get 0.
    EXPECT_EQ(ViewBytes(image.Plane(0).m_data), Floats({1, 0, 0, 0}));
    EXPECT_EQ(ViewBytes(image.Plane(1).m_data), (Bytes{255, 0, 0, 0}));
    f->Fill(image, 0);
    EXPECT_EQ(ViewBytes(image.Plane(1).m_data), Bytes(4, 0));
}

TEST(DxgiSize, BitsPerPixel)
{
    struct Case
    {
        uint32_t format, bits;
    };
    // Planar formats count the average over their planes: 103 has 8 bits of luma and 4 bits of
    // shared chroma per pixel, 12 in all. Numbers that are not a known format give 0.
    for (const Case& c : {Case{1, 128}, {8, 96},   {22, 64},  {28, 32},  {67, 32}, {69, 32},       {104, 24},
                          {132, 24},    {115, 16}, {131, 16}, {103, 12}, {190, 8}, {71, 4},        {80, 4},
                          {66, 1},      {0, 0},    {121, 0},  {133, 0},  {191, 0}, {0xFFFFFFFF, 0}})
        EXPECT_EQ(Qor::DxgiFormatBitsPerPixel(c.format), c.bits) << c.format;
}

TEST(DxgiSize, RowAndSlicePitch)
{
    struct Case
    {
        uint32_t format;
        uint64_t w, h;
        uint32_t flags;
        uint64_t row, slice;
    };
    // Block counts round up and are at least 1: format 71 at 0 x 5 is 1 x 2 blocks of 8 bytes, row
    // 8 and slice 16. Flag 0x1000 rounds down instead, so 8 x 6 gives 2 x 1 blocks and 2 x 2 ends
    // at the minimum of 1 byte. Format 103 at 3 x 3 has 4-byte rows and 3 + 2 of them, 20 bytes.
    // Flags 0x1, 0x2 and 0x200 pad a 12-byte row to 12, 16 and 4096. Format 0 succeeds only with
    // 0x40000, at one byte per pixel.
    const Case cases[] = {
        {71, 0, 5, 0, 8, 16},          {98, 1, 1, 0, 16, 16},     {71, 2, 2, 0x1000, 1, 1},
        {71, 8, 6, 0x1000, 16, 16},    {103, 3, 3, 0, 4, 20},     {104, 3, 3, 0, 8, 40},
        {132, 5, 3, 0, 5, 35},         {131, 5, 3, 0, 5, 35},     {130, 3, 3, 0, 4, 24},
        {66, 9, 1, 0, 2, 2},           {28, 3, 1, 0x1, 12, 12},   {28, 3, 1, 0x2, 16, 16},
        {28, 3, 1, 0x200, 4096, 4096}, {68, 3, 2, 0, 8, 16},      {110, 5, 2, 0, 8, 32},
        {108, 3, 1, 0, 16, 16},        {0, 4, 4, 0x40000, 4, 16},
    };
    for (const Case& c : cases)
    {
        uint64_t row = 0, slice = 0;
        EXPECT_EQ(Qor::ComputeDxgiFormatPitch(c.format, c.w, c.h, row, slice, c.flags), Qor::kDxgiSizeOk)
            << c.format;
        EXPECT_EQ(row, c.row) << c.format;
        EXPECT_EQ(slice, c.slice) << c.format;
    }
    for (uint32_t format : {0u, 121u, 129u, 133u, 188u, 191u})
    {
        // Neither number is a plausible result for 4 x 4, so they show that a refused format
        // leaves both outputs as they were.
        uint64_t row = 77, slice = 88;
        EXPECT_EQ(Qor::ComputeDxgiFormatPitch(format, 4, 4, row, slice, 0), Qor::kDxgiSizeInvalidArg)
            << format;
        EXPECT_EQ(row, 77u);
        EXPECT_EQ(slice, 88u);
    }
}

} // namespace
