// Format classes used by the generated registration: the packed 4:2:2 formats and the two-plane
// depth-stencil format.
#pragma once

#include "pixels/MultiplePlanePixelFormat.h"
#include "pixels/PixelStructures.h"
#include "pixels/SimplePixelFormat.h"

namespace Qor
{
namespace packed_detail
{

// Byte positions of one two-pixel block: the shared R and B, and each pixel's own G.
struct BlockLayout
{
    int m_red, m_blue, m_evenGreen, m_oddGreen;
};
inline constexpr BlockLayout kR8G8B8G8Layout{0, 2, 1, 3};
inline constexpr BlockLayout kG8R8G8B8Layout{1, 3, 0, 2};

// A pixel's block and whether the block's bytes that belong to its partner exist: the last pixel of
// an odd-width row, or a block cut by the end of the view, has none (read as 0, never written).
struct Block
{
    const uint8_t* m_start;
    bool m_complete;
};

inline Block LocateBlock(const uint8_t* pixel, int64_t x, int64_t width, const ByteView& view)
{
    if (x & 1)
        return {pixel - 2, true};
    const bool complete = x + 1 < width && uint64_t(view.End() - pixel) >= 4;
    return {pixel, complete};
}

template <FormatKey K, const BlockLayout& L, typename P>
class PackedFormat final : public PixelFormatCommon<K, kFormatFlagsNone, SimplePixelFormatBase<P>>
{
    using Base = SimplePixelFormatBase<P>;

public:
    using PixelFormatCommon<K, kFormatFlagsNone, SimplePixelFormatBase<P>>::PixelFormatCommon;

    class PackedInputPixelStream final : public Base::InputPixelStream
    {
    public:
        using Base::InputPixelStream::InputPixelStream;
        void DecodePixel(Pixel& pixel, const uint8_t* p) const override
        {
            const Block b = LocateBlock(p, this->m_x, this->m_width, this->m_data);
            const bool odd = (this->m_x & 1) != 0;
            auto byte = [&](int i) -> double { return (odd || i < 2 || b.m_complete) ? b.m_start[i] : 0.0; };
            pixel.m_value[kChannelRed] = byte(L.m_red);
            pixel.m_value[kChannelGreen] = byte(odd ? L.m_oddGreen : L.m_evenGreen);
            pixel.m_value[kChannelBlue] = byte(L.m_blue);
        }
    };

    class PackedOutputPixelStream final : public Base::OutputPixelStream
    {
    public:
        using Base::OutputPixelStream::OutputPixelStream;
        void EncodePixel(uint8_t* p, const Pixel& pixel, const int64_t& x) const override
        {
            const Block b = LocateBlock(p, x, this->m_width, this->m_data);
            uint8_t* start = const_cast<uint8_t*>(b.m_start);
            const bool odd = (x & 1) != 0;
            auto put = [&](int i, double v)
            {
                if (odd || i < 2 || b.m_complete)
                    start[i] = uint8_t(EncodeInteger<8, false>(v));
            };
            put(L.m_red, pixel.m_value[kChannelRed]);
            put(odd ? L.m_oddGreen : L.m_evenGreen, pixel.m_value[kChannelGreen]);
            put(L.m_blue, pixel.m_value[kChannelBlue]);
        }
    };

    std::unique_ptr<IInputPixelStream> CreateInputStream(const PixelPlane& plane) const override
    {
        return std::make_unique<PackedInputPixelStream>(this, plane);
    }
    std::unique_ptr<IOutputPixelStream> CreateOutputStream(const PixelPlane& plane) const override
    {
        return std::make_unique<PackedOutputPixelStream>(this, plane);
    }
    using Base::CreateInputStream;
    using Base::CreateOutputStream;
};

} // namespace packed_detail

using R8G8B8G8Format =
    packed_detail::PackedFormat<0x0300000000000044ull, packed_detail::kR8G8B8G8Layout, R8G8B8G8UintPixel>;
using G8R8G8B8Format =
    packed_detail::PackedFormat<0x0300000000000045ull, packed_detail::kG8R8G8B8Layout, G8R8G8B8UintPixel>;

using DepthStencilPlanesFormat =
    MultiplePlanePixelFormat<PlanePixelFormat<1, 1, SimplePixelFormatBase<D32FloatPixel>>,
                             PlanePixelFormat<1, 1, SimplePixelFormatBase<S8UintPixel>>>;

} // namespace Qor
