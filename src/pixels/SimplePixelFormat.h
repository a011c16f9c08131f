// The format template over one pixel structure: streams, limits, sizes, value range and fill.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "pixels/PixelFormatBase.h"
#include "pixels/PlaneGeometry.h"

namespace Qor
{

// Reads, writes, measures and fills single-plane pixel memory for a pixel structure P, with the
// byte layout left to PixelTraits<P>. A format object hands out an input stream, which walks the
// plane with a cursor, or an output stream, which places each pixel by its own coordinates; both
// resolve the plane's geometry once, when constructed. ComputeRange works on Traits::Keys and
// stores values only after the scan, through a general pixel loop or one of two lane scans that a
// traits class opts into. Fill either clears the view or encodes a 2 x 2 tile built from the
// format's own limits. Row loops stop at the first row whose first pixel no longer fits the view,
// so a short buffer gives a partial result.
template <typename P> struct PixelTraits;

// Sets every byte in [begin, end) to value.
inline void FillBytes(uint8_t value, const uint8_t* begin, const uint8_t* end)
{
    // A null begin and an empty or reversed range write nothing, so an empty view can be passed as
    // it is.
    if (begin && end > begin)
        std::memset(const_cast<uint8_t*>(begin), value, size_t(end - begin));
}

// The 2 x 2 test tile: white, red, green, blue (alpha on everywhere).
inline constexpr uint64_t kFillTile[4] = {~0ull, 0x12, 0x14, 0x18};

// The cursor is held twice, as m_x and m_y and as the byte offset m_offset. AtEnd looks at the
// offset alone, so code that moves one must move the other.
template <typename P> class InputPixelStreamBase : public IInputPixelStream
{
public:
    static constexpr uint64_t kBytes = PixelTraits<P>::kBytes;

    InputPixelStreamBase(const PixelFormat* format, const PixelPlane& plane)
        : m_data(plane.m_data), m_width(plane.m_width), m_height(plane.m_height), m_rowPitch(plane.m_rowPitch)
    {
        const PlaneGeometry g = ResolvePlaneGeometry(plane.m_width, plane.m_height, plane.m_rowPitch, kBytes);
        if (!g.m_valid)
        {
            // Nothing of a plane with an impossible geometry is read.
            m_data = ByteView(m_data, 0, 0);
            // With zero extents no position passes SetPosition's test, and the empty view makes
            // AtEnd true from the start.
            m_width = m_height = 0;
            m_rowPitch = int64_t(kBytes);
        }
        else
        {
            m_rowPitch = int64_t(g.m_rowPitch);
            // Bytes behind the last row must not read as further pixels. With a pitch of 16 and 2
            // rows, a 100-byte view is cut to 32, so offset 32 is the end. A view shorter than
            // that stays as it is and ends the stream early.
            if (g.m_extentBytes < m_data.Size())
                m_data = ByteView(m_data, 0, g.m_extentBytes);
        }
        m_pixel.m_format = format;
    }

    PixelExtent Size() const override { return {m_width, m_height}; }
    bool AtEnd() const override { return !FitsInView(m_offset, kBytes, m_data.Size()); }
    PixelExtent Position() const override { return {m_x, m_y}; }
    // A position outside the plane is kept as given, but the offset goes to the end of the view,
    // so the next Read gives zeros at that position. Inside the plane the row product cannot
    // overflow, because m_y is below a height whose product with the pitch was checked.
    void SetPosition(const PixelExtent& position) override
    {
        m_x = position.m_width;
        m_y = position.m_height;
        if (m_x >= 0 && m_x < m_width && m_y >= 0 && m_y < m_height)
            m_offset = uint64_t(m_y) * uint64_t(m_rowPitch) + uint64_t(m_x) * kBytes;
        else
            m_offset = m_data.Size();
    }
    void Reset() override
    {
        m_offset = 0;
        m_x = 0;
        m_y = 0;
    }
    const PixelFormat* Format() const override { return m_pixel.m_format; }

protected:
    // Reading on past the end keeps advancing; a position set near the limits of int64 wraps to the
    // next row without overflowing, and the row count stops at its limit.
    void Advance()
    {
        m_offset += kBytes;
        // Comparing before incrementing keeps m_x from overflowing at INT64_MAX.
        if (m_x >= m_width - 1)
        {
            m_x = 0;
            if (m_y < INT64_MAX)
                ++m_y;
            // Rebuilding the offset from the row number skips the padding between rows. With 3
            // pixels of 4 bytes and a pitch of 16, the offset after the third pixel is 12 and
            // becomes 16. After the last row it is pitch times height, which is at or past the end
            // of the trimmed view.
            m_offset = uint64_t(m_rowPitch) * uint64_t(m_y);
        }
        else
            ++m_x;
    }

    ByteView m_data;
    int64_t m_width;
    int64_t m_height;
    int64_t m_rowPitch;
    uint64_t m_offset = 0;
    int64_t m_x = 0;
    int64_t m_y = 0;
    // Read returns a reference to this one object, so a caller that needs a pixel after the next
    // Read must copy it.
    Pixel m_pixel;
};

// There is no cursor here: each pixel names its own target, so pixels can be written in any order.
// The view is not trimmed to the plane, since Target checks the row against m_height.
template <typename P> class OutputPixelStreamBase : public IOutputPixelStream
{
public:
    static constexpr uint64_t kBytes = PixelTraits<P>::kBytes;

    OutputPixelStreamBase(const PixelFormat* format, const PixelPlane& plane)
        : m_format(format), m_data(plane.m_data), m_width(plane.m_width), m_height(plane.m_height),
          m_rowPitch(plane.m_rowPitch)
    {
        const PlaneGeometry g = ResolvePlaneGeometry(plane.m_width, plane.m_height, plane.m_rowPitch, kBytes);
        if (!g.m_valid)
        {
            m_data = ByteView(m_data, 0, 0);
            m_width = m_height = 0;
            m_rowPitch = int64_t(kBytes);
        }
        else
            m_rowPitch = int64_t(g.m_rowPitch);
    }

    PixelExtent Size() const override { return {m_width, m_height}; }
    const PixelFormat* Format() const override { return m_format; }

protected:
    // The pixel's bytes when its position is inside the plane and all its bytes inside the view.
    uint8_t* Target(const Pixel& pixel) const
    {
        // This test must come before the offset is computed, because a negative coordinate would
        // turn into a huge unsigned number there.
        if (pixel.m_x < 0 || pixel.m_x >= m_width || pixel.m_y < 0 || pixel.m_y >= m_height)
            return nullptr;
        const uint64_t offset = uint64_t(pixel.m_y) * uint64_t(m_rowPitch) + uint64_t(pixel.m_x) * kBytes;
        // A position inside the plane can still lie beyond a view that is shorter than the
        // geometry claims, so the bytes are checked as well.
        if (!m_data.Begin() || !FitsInView(offset, kBytes, m_data.Size()))
            return nullptr;
        return const_cast<uint8_t*>(m_data.Begin()) + offset;
    }

    const PixelFormat* m_format;
    ByteView m_data;
    int64_t m_width;
    int64_t m_height;
    int64_t m_rowPitch;
};

template <typename P> class SimplePixelFormatBase : public SinglePlanePixelFormat
{
public:
    using Traits = PixelTraits<P>;

    class InputPixelStream : public InputPixelStreamBase<P>
    {
    public:
        using InputPixelStreamBase<P>::InputPixelStreamBase;

        const Pixel& Read() override
        {
            // Reading past the end is allowed: the values are zeroed so that the last decoded
            // pixel does not show through, and the view is not touched.
            if (this->AtEnd())
                std::memset(this->m_pixel.m_value, 0, sizeof(this->m_pixel.m_value));
            else
                DecodePixel(this->m_pixel, this->m_data.Begin() + this->m_offset);
            // The position is recorded before Advance, so the pixel carries its own coordinates
            // and not those of the next one.
            this->m_pixel.m_x = this->m_x;
            this->m_pixel.m_y = this->m_y;
            this->Advance();
            return this->m_pixel;
        }
        // An override changes only how bytes become values; Read has already checked that a whole
        // pixel lies at p.
        virtual void DecodePixel(Pixel& pixel, const uint8_t* p) const { Traits::Decode(pixel.m_value, p); }
    };

    class OutputPixelStream : public OutputPixelStreamBase<P>
    {
    public:
        using OutputPixelStreamBase<P>::OutputPixelStreamBase;

        // Returns false and changes no byte when Target rejects the position.
        bool Write(const Pixel& pixel) override
        {
            uint8_t* p = this->Target(pixel);
            if (!p)
                return false;
            EncodePixel(p, pixel, pixel.m_x);
            return true;
        }
        virtual void EncodePixel(uint8_t* p, const Pixel& pixel, const int64_t& x) const
        {
            (void)x;
            Traits::Encode(p, pixel.m_value);
        }
    };

    bool IsWritable() const override { return true; }
    uint64_t ChannelMask() const override { return Traits::kChannelMask; }
    uint64_t FloatChannelMask() const override { return Traits::kFloatChannelMask; }
    const uint64_t* Channels() const override { return Traits::kChannels; }
    const double* MinValues() const override { return Traits::kMinValues; }
    const double* MaxValues() const override { return Traits::kMaxValues; }
    // Packed size without row padding: 5 x 3 pixels of 4 bytes give 60. PixelImage calls it with a
    // height of 1 to get its default pitch, here 20.
    uint64_t ByteSize(uint64_t plane, const PixelExtent& extent) const override
    {
        return plane == 0 ? uint64_t(extent.m_width) * uint64_t(extent.m_height) * Traits::kBytes : 0;
    }
    // Names the pixel structure and not the format, so formats that share P report the same type.
    const std::type_info& PixelType() const override { return typeid(P); }

    // The stream keeps a pointer to this format, which must outlive it.
    std::unique_ptr<IInputPixelStream> CreateInputStream(const PixelPlane& plane) const override
    {
        return std::make_unique<InputPixelStream>(this, plane);
    }
    std::unique_ptr<IOutputPixelStream> CreateOutputStream(const PixelPlane& plane) const override
    {
        return std::make_unique<OutputPixelStream>(this, plane);
    }

    void ComputeRange(PixelRange& range, const PixelPlane& plane) const override
    {
        constexpr uint64_t s = Traits::kBytes;
        const uint8_t* begin = plane.m_data.Begin();
        const uint64_t size = plane.m_data.Size();
        // Leaves the range as the caller passed it when there is no pixel to measure. Past this
        // test and the geometry check the first pixel is known to be readable, which the seeding
        // below and both lane scans rely on.
        if (!begin || size < s || plane.m_width == 0 || plane.m_height == 0)
            return;
        const PlaneGeometry g = ResolvePlaneGeometry(plane.m_width, plane.m_height, plane.m_rowPitch, s);
        if (!g.m_valid)
            return;
        typename Traits::Keys lo, hi;
        if constexpr (ByteLanes())
        {
            ByteLaneRange(lo, hi, begin, size, g);
            Traits::Store(range, lo, hi);
            return;
        }
        if constexpr (HalfLanes())
        {
            HalfLaneRange(lo, hi, begin, size, g);
            Traits::Store(range, lo, hi);
            return;
        }
        // Both extremes start from the first pixel, not from limits, so a NaN there stays. The
        // loop visits that pixel again, which changes nothing.
        Traits::Load(lo, begin);
        hi = lo;
        for (uint64_t y = 0; y < g.m_height; ++y)
        {
            const uint64_t offset = y * g.m_rowPitch;
            if (!FitsInView(offset, s, size))
                break;
            // A row cut short by the view counts only its whole pixels: 10 bytes left with 4-byte
            // pixels give 8. The rounding also makes p land exactly on end, which the != test
            // needs.
            const uint64_t rowBytes = std::min(size - offset, g.m_rowBytes);
            const uint8_t* p = begin + offset;
            for (const uint8_t* end = p + rowBytes / s * s; p != end; p += s)
                Traits::Accumulate(lo, hi, p);
        }
        Traits::Store(range, lo, hi);
    }

    void Fill(const PixelPlane& plane, FillPattern pattern) const override
    {
        // Any other pattern zeroes the whole view, row padding included, whatever the plane's
        // geometry says.
        if (pattern != kFillTestPattern)
        {
            FillBytes(0, plane.m_data.Begin(), plane.m_data.End());
            return;
        }
        constexpr uint64_t s = Traits::kBytes;
        const double* minValues = MinValues();
        const double* maxValues = MaxValues();
        const uint64_t floatMask = FloatChannelMask();
        const uint64_t* channels = Channels();
        // The four tile records, from the format's own limits.
        double tiles[4][kChannelCount] = {};
        for (int t = 0; t < 4; ++t)
            for (const uint64_t* c = channels; *c != 0; ++c)
            {
                const uint64_t bit = 1ull << *c;
                const bool on = (kFillTile[t] & bit) != 0;
                // Float channels use 1 and 0, the others the format's largest and smallest value.
                // Tile 1 has the mask 0x12, so channels 1 and 4 are on and the rest are off.
                tiles[t][*c] = (floatMask & bit) ? (on ? 1.0 : 0.0) : (on ? maxValues[*c] : minValues[*c]);
            }
        uint8_t* begin = const_cast<uint8_t*>(plane.m_data.Begin());
        const uint64_t size = plane.m_data.Size();
        const PlaneGeometry g = ResolvePlaneGeometry(plane.m_width, plane.m_height, plane.m_rowPitch, s);
        if (!begin || !g.m_valid || g.m_width == 0)
            return;
        for (uint64_t y = 0; y < g.m_height; ++y)
        {
            const uint64_t rowOffset = y * g.m_rowPitch;
            if (!FitsInView(rowOffset, s, size))
                break; // no later pixel fits either
            for (uint64_t x = 0; x < g.m_width; ++x)
            {
                const uint64_t offset = rowOffset + x * s;
                if (!FitsInView(offset, s, size))
                    break;
                // The parities of x and y choose the tile: pixel (3, 2) takes tile 1 and pixel (2,
                // 3) takes tile 2. Row padding is not written.
                Traits::Encode(begin + offset, tiles[(x & 1) + 2 * (y & 1)]);
            }
        }
    }

    using SinglePlanePixelFormat::ComputeRange;
    using SinglePlanePixelFormat::CreateInputStream;
    using SinglePlanePixelFormat::CreateOutputStream;
    using SinglePlanePixelFormat::Fill;

protected:
    ~SimplePixelFormatBase() = default;

private:
    // The flag is optional in the traits; a class without it takes the general scan. Setting it
    // requires a pixel size that divides 32. ComputeRange asks this before HalfLanes, so byte
    // lanes win if both are set.
    static constexpr bool ByteLanes()
    {
        if constexpr (requires { Traits::kByteLanes; })
            return Traits::kByteLanes;
        else
            return false;
    }

    static constexpr bool HalfLanes()
    {
        if constexpr (requires { Traits::kHalfLanes; })
            return Traits::kHalfLanes;
        else
            return false;
    }

    // The scan of whole pixels row by row, as the general path visits them: f(row, bytes).
    template <typename F>
    static void ForEachRow(const uint8_t* begin, uint64_t size, const PlaneGeometry& g, F&& f)
    {
        // f receives a row's start and its length rounded down to whole pixels, and stops the scan
        // by returning false.
        constexpr uint64_t s = Traits::kBytes;
        for (uint64_t y = 0; y < g.m_height; ++y)
        {
            const uint64_t offset = y * g.m_rowPitch;
            if (!FitsInView(offset, s, size))
                break;
            if (!f(begin + offset, std::min(size - offset, g.m_rowBytes) / s * s))
                break;
        }
    }

    // Structures whose channels are all halves: per 16-bit lane, the least and greatest half in
    // sign-magnitude order (NaN left out), 16 lanes at a time, as vector instructions. A channel
    // whose first pixel is NaN reports that NaN, since the seed is never replaced. A zero extreme
    // does not tell -0 from +0, and the earlier of the two is the one kept, so that lane is looked
    // up again from the start.
    static void HalfLaneRange(typename Traits::Keys& lo, typename Traits::Keys& hi, const uint8_t* begin,
                              uint64_t size, const PlaneGeometry& g)
    {
        // The number of halves per pixel must divide 16, so that lane k holds channel k %
        // kPerPixel in every block. With 3 channels, lane 0 of the second block would hold channel
        // 1.
        constexpr unsigned s = unsigned(Traits::kBytes), kPerPixel = s / 2, kLanes = 16;
        int16_t low[kLanes], high[kLanes];
        for (unsigned k = 0; k < kLanes; ++k)
        {
            // These seeds lie outside the keys of all numbers, which run from -0x7C00 to 0x7C00,
            // so the first number in a lane replaces them.
            low[k] = INT16_MAX;
            high[k] = -INT16_MAX;
        }
        auto order = [](uint16_t h, int16_t& lowKey, int16_t& highKey)
        {
            // 0x3C00 (1.0) gives the key 15360 and 0xC000 (-2.0) gives -16384, so integer order
            // matches numeric order. A NaN such as 0x7E00 gets a low key of 32767 and a high key
            // of -32767, and so wins neither comparison.
            const int16_t magnitude = int16_t(h & 0x7FFF);
            const int16_t signedOrder = (h & 0x8000) ? int16_t(-magnitude) : magnitude;
            const bool nan = magnitude > 0x7C00;
            lowKey = nan ? int16_t(INT16_MAX) : signedOrder;
            highKey = nan ? int16_t(-INT16_MAX) : signedOrder;
        };
        ForEachRow(begin, size, g,
                   [&](const uint8_t* p, uint64_t rowBytes)
                   {
                       uint64_t i = 0;
                       for (; i + 2 * kLanes <= rowBytes; i += 2 * kLanes)
                       {
                           uint16_t h[kLanes];
                           std::memcpy(h, p + i, sizeof(h));
                           for (unsigned k = 0; k < kLanes; ++k)
                           {
                               int16_t l, u;
                               order(h[k], l, u);
                               low[k] = l < low[k] ? l : low[k];
                               high[k] = u > high[k] ? u : high[k];
                           }
                       }
                       // The blocks consumed whole pixels, so the rest starts at channel 0 again
                       // and k can restart at 0. Fewer than 32 bytes remain, which keeps k below
                       // 16.
                       for (unsigned k = 0; i < rowBytes; i += 2, ++k)
                       {
                           uint16_t h;
                           std::memcpy(&h, p + i, 2);
                           int16_t l, u;
                           order(h, l, u);
                           low[k] = l < low[k] ? l : low[k];
                           high[k] = u > high[k] ? u : high[k];
                       }
                       return true;
                   });
        uint16_t lowBits[kPerPixel], highBits[kPerPixel];
        for (unsigned c = 0; c < kPerPixel; ++c)
        {
            int16_t l = low[c], u = high[c];
            // Folds the lanes of one channel together: with 4 channels, channel 1 collects lanes
            // 1, 5, 9 and 13.
            for (unsigned k = c + kPerPixel; k < kLanes; k += kPerPixel)
            {
                l = std::min(l, low[k]);
                u = std::max(u, high[k]);
            }
            uint16_t seed;
            std::memcpy(&seed, begin + 2 * c, 2);
            if ((seed & 0x7FFF) > 0x7C00)
            {
                // Copying the seed's bits keeps the NaN's payload, as the general scan does.
                lowBits[c] = highBits[c] = seed;
                continue;
            }
            // The seed is a number, so both keys are numbers too.
            auto bits = [&](int16_t key) -> uint16_t
            {
                if (key == 0)
                    return FirstZeroInLane(begin, size, g, c);
                // Turns the key back into half bits: -16384 becomes 0x8000 | 0x4000 = 0xC000.
                return key > 0 ? uint16_t(key) : uint16_t(0x8000 | -key);
            };
            lowBits[c] = bits(l);
            highBits[c] = bits(u);
        }
        // The extremes are laid out as two pixels so that Traits::Load builds the same keys as in
        // the general scan. Their channels may come from different pixels of the plane.
        uint8_t lowPixel[s], highPixel[s];
        std::memcpy(lowPixel, lowBits, s);
        std::memcpy(highPixel, highBits, s);
        Traits::Load(lo, lowPixel);
        Traits::Load(hi, highPixel);
    }

    // Half lane c's first ±0 in scan order.
    static uint16_t FirstZeroInLane(const uint8_t* begin, uint64_t size, const PlaneGeometry& g, unsigned c)
    {
        // Called only after the scan has met a zero in lane c, so the initial 0 is always
        // replaced. The price is a second walk, up to that zero.
        constexpr uint64_t s = Traits::kBytes;
        uint16_t found = 0;
        ForEachRow(begin, size, g,
                   [&](const uint8_t* p, uint64_t rowBytes)
                   {
                       for (uint64_t i = 2 * c; i < rowBytes; i += s)
                       {
                           uint16_t h;
                           std::memcpy(&h, p + i, 2);
                           if ((h & 0x7FFF) == 0)
                           {
                               found = h;
                               return false;
                           }
                       }
                       return true;
                   });
        return found;
    }

    // Structures whose channels are all unsigned bytes: the minimum and maximum of every byte
    // position, 32 bytes at a time (a whole number of pixels, so byte j is byte j % size of a
    // pixel), then the extremes read back as pixels. The compiler turns the lane loops into vector
    // instructions.
    static void ByteLaneRange(typename Traits::Keys& lo, typename Traits::Keys& hi, const uint8_t* begin,
                              uint64_t size, const PlaneGeometry& g)
    {
        constexpr uint64_t s = Traits::kBytes;
        constexpr unsigned kLanes = 32;
        uint8_t low[kLanes], high[kLanes];
        // The seeds need no special case: each byte is at most 0xFF and at least 0. Lanes that a
        // narrow plane never reaches keep them and do not affect the fold below.
        std::memset(low, 0xFF, kLanes);
        std::memset(high, 0, kLanes);
        for (uint64_t y = 0; y < g.m_height; ++y)
        {
            const uint64_t offset = y * g.m_rowPitch;
            if (!FitsInView(offset, s, size))
                break;
            const uint64_t rowBytes = std::min(size - offset, g.m_rowBytes) / s * s;
            const uint8_t* p = begin + offset;
            uint64_t i = 0;
            for (; i + kLanes <= rowBytes; i += kLanes)
                for (unsigned k = 0; k < kLanes; ++k)
                {
                    const uint8_t b = p[i + k];
                    low[k] = b < low[k] ? b : low[k];
                    high[k] = b > high[k] ? b : high[k];
                }
            // As the blocks hold whole pixels, k restarts at the first byte of a pixel, and it
            // stays below 32.
            for (unsigned k = 0; i < rowBytes; ++i, ++k)
            {
                const uint8_t b = p[i];
                low[k] = b < low[k] ? b : low[k];
                high[k] = b > high[k] ? b : high[k];
            }
        }
        // Folds the lanes onto the first pixel: with 4-byte pixels, lane 13 goes into lane 1.
        // Starting at s means that a target lane is never itself folded.
        for (unsigned k = unsigned(s); k < kLanes; ++k)
        {
            low[k % s] = std::min(low[k % s], low[k]);
            high[k % s] = std::max(high[k % s], high[k]);
        }
        // Only the first s bytes of each array now hold final extremes, one pixel's worth for
        // Load.
        Traits::Load(lo, low);
        Traits::Load(hi, high);
    }
};

} // namespace Qor
