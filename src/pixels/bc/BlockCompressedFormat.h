// Frame shared by every block-compressed format: the format base over a block type and its stream.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <utility>

#include "pixels/PixelFormatBase.h"
#include "vastel/PixelFormat.h"

namespace Qor
{

// A block type describes one compressed block layout:
//   kWidth, kHeight          texels per block
//   kBlockBytes              1, 8 or 16
//   kColumnMajor             texel t at column t / H, row t % H (else column t % W, row t / W)
//   kChannels, kMinValues, kMaxValues   nine entries each (channel list zero-terminated)
//   kFloatChannelMask
//   kFillBlock               the bytes Fill writes per block for the test pattern
//   Decoded                  the decoded-block cache
//   Decode(Decoded&, const uint8_t*)      refreshes the cache from one block's bytes
//   Texel(const Decoded&, unsigned t, double* values)   writes texel t's channels by ChannelId
// and, where one call decodes a run of blocks faster than one call each:
//   kRunBlocks               the longest run
//   DecodeRun(Decoded*, const uint8_t*, unsigned count)  decodes count consecutive blocks of a row

namespace block_detail
{

constexpr uint64_t MaskOf(const uint64_t (&channels)[kChannelCount])
{
    uint64_t mask = 0;
    for (uint64_t c : channels)
        if (c != 0)
            mask |= uint64_t(1) << c;
    return mask;
}

inline int64_t CeilDiv(int64_t value, int64_t divisor)
{
    return value <= 0 ? 0 : (value - 1) / divisor + 1;
}

// Where block (column, row) starts in a view of size bytes, or size when its bytes are missing.
// Pitch and indices come from the host, so the arithmetic is done wide and never wraps.
inline uint64_t BlockOffset(int64_t row, int64_t column, int64_t pitch, int64_t blockBytes, uint64_t size)
{
    const __int128 offset = __int128(row) * pitch + __int128(column) * blockBytes;
    if (offset < 0 || offset + blockBytes > __int128(size))
        return size;
    return uint64_t(offset);
}

template <typename Block> constexpr unsigned RunBlocks()
{
    if constexpr (requires { Block::kRunBlocks; })
        return Block::kRunBlocks;
    else
        return 1;
}

// Decodes count (at most RunBlocks) consecutive blocks of one block row.
template <typename Block>
void DecodeRun(typename Block::Decoded* decoded, const uint8_t* bytes, unsigned count)
{
    if constexpr (requires { Block::DecodeRun(decoded, bytes, count); })
        Block::DecodeRun(decoded, bytes, count);
    else
        for (unsigned i = 0; i < count; ++i)
            Block::Decode(decoded[i], bytes + size_t(i) * Block::kBlockBytes);
}

} // namespace block_detail

template <typename Block> class BlockCompressedPixelFormatBase : public SinglePlanePixelFormat
{
public:
    static constexpr int64_t kWidth = Block::kWidth;
    static constexpr int64_t kHeight = Block::kHeight;
    static constexpr int64_t kBlockBytes = Block::kBlockBytes;
    static constexpr unsigned kTexels = unsigned(kWidth * kHeight);

    // The image forms come from the single-plane base; the plane forms are defined here.
    using SinglePlanePixelFormat::ComputeRange;
    using SinglePlanePixelFormat::CreateInputStream;
    using SinglePlanePixelFormat::CreateOutputStream;
    using SinglePlanePixelFormat::Fill;

    bool IsWritable() const override { return false; }
    uint64_t ChannelMask() const override { return block_detail::MaskOf(Block::kChannels); }
    uint64_t FloatChannelMask() const override { return Block::kFloatChannelMask; }
    const uint64_t* Channels() const override { return Block::kChannels; }
    const double* MinValues() const override { return Block::kMinValues; }
    const double* MaxValues() const override { return Block::kMaxValues; }

    uint64_t ByteSize(uint64_t plane, const PixelExtent& extent) const override
    {
        if (plane != 0)
            return 0;
        const unsigned __int128 bytes = (unsigned __int128)block_detail::CeilDiv(extent.m_height, kHeight) *
                                        uint64_t(block_detail::CeilDiv(extent.m_width, kWidth)) *
                                        uint64_t(kBlockBytes);
        return bytes > UINT64_MAX ? UINT64_MAX : uint64_t(bytes);
    }

    const std::type_info& PixelType() const override { return typeid(Block); }

    std::unique_ptr<IInputPixelStream> CreateInputStream(const PixelPlane& plane) const override
    {
        return std::make_unique<InputPixelStream>(this, plane);
    }

    // Walks the blocks as the input stream does (and stops where it stops: at the first block whose
    // bytes are missing) but decodes runs of blocks straight into a buffer and reads their texels
    // without the stream's per-pixel calls. The first pixel seeds both extremes of every channel, and
    // the comparisons are ordered ones, so a NaN never replaces an extreme and a NaN seed stays.
    void ComputeRange(PixelRange& range, const PixelPlane& plane) const override
    {
        if (plane.m_data.Size() < uint64_t(kBlockBytes) || plane.m_width <= 0 || plane.m_height <= 0)
            return;
        constexpr unsigned kRun = block_detail::RunBlocks<Block>();
        const int64_t across = block_detail::CeilDiv(plane.m_width, kWidth);
        const int64_t rows = block_detail::CeilDiv(plane.m_height, kHeight);
        const int64_t pitch = plane.m_rowPitch != 0 ? plane.m_rowPitch : PackedPitch(across);
        const __int128 needed = __int128(pitch) * rows;
        const uint64_t size = needed <= 0                              ? 0
                              : needed < __int128(plane.m_data.Size()) ? uint64_t(needed)
                                                                       : plane.m_data.Size();
        const uint8_t* bytes = plane.m_data.Begin();

        const auto run = std::make_unique<typename Block::Decoded[]>(kRun);
        double values[kChannelCount] = {};
        double lo[kChannelCount] = {}, hi[kChannelCount] = {};
        bool missing = false;
        for (int64_t r = 0; r < rows && !missing; ++r)
            for (int64_t column = 0; column < across;)
            {
                const uint64_t offset = block_detail::BlockOffset(r, column, pitch, kBlockBytes, size);
                if (offset == size)
                {
                    missing = true;
                    break;
                }
                const uint64_t fit = (size - offset) / uint64_t(kBlockBytes);
                const int64_t left = across - column;
                const unsigned count = unsigned(std::min<uint64_t>({kRun, uint64_t(left), fit}));
                block_detail::DecodeRun<Block>(run.get(), bytes + offset, count);
                if (r == 0 && column == 0)
                {
                    Block::Texel(run[0], 0, lo); // texel 0 of block (0, 0) is pixel (0, 0)
                    std::copy(lo, lo + kChannelCount, hi);
                }
                for (unsigned b = 0; b < count; ++b, ++column)
                {
                    const int64_t x0 = column * kWidth, y0 = r * kHeight;
                    if (x0 + kWidth <= plane.m_width && y0 + kHeight <= plane.m_height)
                    {
                        for (unsigned t = 0; t < kTexels; ++t)
                        {
                            Block::Texel(run[b], t, values);
                            Accumulate(lo, hi, values, std::make_index_sequence<kListedChannels>());
                        }
                        continue;
                    }
                    for (unsigned t = 0; t < kTexels; ++t)
                        if (x0 + TexelColumn(t) < plane.m_width && y0 + TexelRow(t) < plane.m_height)
                        {
                            Block::Texel(run[b], t, values);
                            Accumulate(lo, hi, values, std::make_index_sequence<kListedChannels>());
                        }
                }
            }
        // A plane whose first block is missing reads as one zero pixel, as its stream does.
        std::copy(lo, lo + kChannelCount, range.m_min);
        std::copy(hi, hi + kChannelCount, range.m_max);
    }

    std::unique_ptr<IOutputPixelStream> CreateOutputStream(const PixelPlane&) const override
    {
        return nullptr;
    }

    void Fill(const PixelPlane& plane, FillPattern pattern) const override
    {
        const uint64_t size = plane.m_data.Size();
        // The plane's bytes belong to the caller, who hands them over to be written.
        uint8_t* bytes = const_cast<uint8_t*>(plane.m_data.Begin());
        if (!bytes || size == 0)
            return;
        if (pattern != kFillTestPattern)
        {
            std::memset(bytes, 0, size);
            return;
        }
        const int64_t across = block_detail::CeilDiv(plane.m_width, kWidth);
        const int64_t rows = block_detail::CeilDiv(plane.m_height, kHeight);
        if (across == 0 || rows == 0)
            return;
        const int64_t pitch = plane.m_rowPitch != 0 ? plane.m_rowPitch : PackedPitch(across);
        for (int64_t r = 0; r < rows; ++r)
        {
            const __int128 rowStart = __int128(r) * pitch;
            if (rowStart < 0 || rowStart + kBlockBytes > __int128(size))
            {
                // Rows only move further out (or stay before the view) from here on.
                if (rowStart >= 0 || pitch <= 0)
                    break;
                continue;
            }
            const int64_t fit = int64_t((__int128(size) - rowStart) / kBlockBytes);
            const int64_t columns = across < fit ? across : fit;
            for (int64_t c = 0; c < columns; ++c)
                std::memcpy(bytes + uint64_t(rowStart) + uint64_t(c * kBlockBytes), Block::kFillBlock,
                            kBlockBytes);
        }
    }

    class InputPixelStream;

protected:
    static constexpr unsigned kListedChannels = []
    {
        unsigned n = 0;
        while (n < kChannelCount && Block::kChannels[n] != 0)
            ++n;
        return n;
    }();

    // Channel numbers as constants, so that the extremes stay in registers.
    template <size_t... I>
    static void Accumulate(double* lo, double* hi, const double* values, std::index_sequence<I...>)
    {
        ((lo[Block::kChannels[I]] = values[Block::kChannels[I]] < lo[Block::kChannels[I]]
                                        ? values[Block::kChannels[I]]
                                        : lo[Block::kChannels[I]],
          hi[Block::kChannels[I]] = values[Block::kChannels[I]] > hi[Block::kChannels[I]]
                                        ? values[Block::kChannels[I]]
                                        : hi[Block::kChannels[I]]),
         ...);
    }

    static constexpr int64_t TexelColumn(unsigned t)
    {
        return Block::kColumnMajor ? t / kHeight : t % kWidth;
    }
    static constexpr int64_t TexelRow(unsigned t) { return Block::kColumnMajor ? t % kHeight : t / kWidth; }

    // Blocks across x block bytes, saturated so that a huge width cannot wrap into a small pitch.
    static int64_t PackedPitch(int64_t across)
    {
        const __int128 pitch = __int128(across) * kBlockBytes;
        return pitch > INT64_MAX ? INT64_MAX : int64_t(pitch);
    }

    ~BlockCompressedPixelFormatBase() = default;
};

// Walks the image block by block (block rows top to bottom, blocks left to right, texels in the
// block type's order), decoding each block once into the cache as it enters it.
template <typename Block>
class BlockCompressedPixelFormatBase<Block>::InputPixelStream final : public IInputPixelStream
{
public:
    InputPixelStream(const PixelFormat* format, const PixelPlane& plane)
        : m_data(plane.m_data), m_width(plane.m_width), m_height(plane.m_height)
    {
        m_blocksAcross = block_detail::CeilDiv(m_width, kWidth);
        m_pitch = plane.m_rowPitch != 0 ? plane.m_rowPitch : PackedPitch(m_blocksAcross);
        const __int128 needed = __int128(m_pitch) * block_detail::CeilDiv(m_height, kHeight);
        const uint64_t keep = needed <= 0                        ? 0
                              : needed < __int128(m_data.Size()) ? uint64_t(needed)
                                                                 : m_data.Size();
        m_data = ByteView(m_data, 0, keep);
        // An image without pixels has nothing to read, whatever bytes come with it.
        m_empty = m_width <= 0 || m_height <= 0;
        m_pixel.m_format = format;
        DecodeCurrentBlock();
    }

    PixelExtent Size() const override { return {m_width, m_height}; }

    const Pixel& Read() override
    {
        if (AtEnd())
        {
            for (double& v : m_pixel.m_value)
                v = 0.0;
            m_pixel.m_x = m_pixel.m_y = -1;
            return m_pixel;
        }
        Block::Texel(Current(), unsigned(m_texel), m_pixel.m_value);
        m_pixel.m_x = m_x;
        m_pixel.m_y = m_y;

        for (++m_texel; m_texel < kTexels; ++m_texel)
        {
            const int64_t x = m_blockColumn * kWidth + TexelColumn(m_texel);
            const int64_t y = m_blockRow * kHeight + TexelRow(m_texel);
            if (x < m_width && y < m_height)
            {
                m_x = x;
                m_y = y;
                return m_pixel;
            }
        }
        if (++m_blockColumn >= m_blocksAcross)
        {
            m_blockColumn = 0;
            ++m_blockRow;
        }
        m_texel = 0;
        m_x = m_blockColumn * kWidth;
        m_y = m_blockRow * kHeight;
        DecodeCurrentBlock();
        return m_pixel;
    }

    bool AtEnd() const override { return m_data.Size() - m_offset < uint64_t(kBlockBytes); }

    PixelExtent Position() const override { return {m_x, m_y}; }

    void SetPosition(const PixelExtent& position) override
    {
        m_x = position.m_width;
        m_y = position.m_height;
        if (m_x >= 0 && m_x < m_width && m_y >= 0 && m_y < m_height)
        {
            const int64_t column = m_x % kWidth, row = m_y % kHeight;
            m_texel =
                Block::kColumnMajor ? unsigned(row + column * kHeight) : unsigned(column + row * kWidth);
            if (m_x / kWidth == m_blockColumn && m_y / kHeight == m_blockRow)
                return;
            m_blockColumn = m_x / kWidth;
            m_blockRow = m_y / kHeight;
            DecodeCurrentBlock(false);
            return;
        }
        m_offset = m_data.Size();
        m_blockColumn = m_blockRow = -1;
    }

    void Reset() override
    {
        m_texel = 0;
        m_blockColumn = m_blockRow = 0;
        m_x = m_y = 0;
        DecodeCurrentBlock();
    }

    const PixelFormat* Format() const override { return m_pixel.m_format; }

private:
    static constexpr unsigned kRun = block_detail::RunBlocks<Block>();

    // Walking on decodes a run of the blocks ahead in the row at once; a jump decodes one block.
    void DecodeCurrentBlock(bool ahead = true)
    {
        m_offset = m_empty ? m_data.Size()
                           : block_detail::BlockOffset(m_blockRow, m_blockColumn, m_pitch, kBlockBytes,
                                                       m_data.Size());
        if (AtEnd())
            return;
        if (m_blockRow == m_runRow && m_blockColumn >= m_runColumn &&
            m_blockColumn < m_runColumn + m_runCount)
            return;
        const uint64_t fit = (m_data.Size() - m_offset) / uint64_t(kBlockBytes);
        const unsigned count =
            ahead ? unsigned(std::min<uint64_t>({kRun, uint64_t(m_blocksAcross - m_blockColumn), fit})) : 1;
        block_detail::DecodeRun<Block>(m_run.get(), m_data.Begin() + m_offset, count);
        m_runRow = m_blockRow;
        m_runColumn = m_blockColumn;
        m_runCount = count;
    }

    const typename Block::Decoded& Current() const { return m_run[m_blockColumn - m_runColumn]; }

    ByteView m_data;
    int64_t m_width;
    int64_t m_height;
    int64_t m_pitch = 0;
    uint64_t m_offset = 0;
    int64_t m_x = 0;
    int64_t m_y = 0;
    Pixel m_pixel;
    // The decoded run of blocks [m_runColumn, m_runColumn + m_runCount) of block row m_runRow.
    std::unique_ptr<typename Block::Decoded[]> m_run = std::make_unique<typename Block::Decoded[]>(kRun);
    int64_t m_runRow = -1;
    int64_t m_runColumn = 0;
    unsigned m_runCount = 0;
    int64_t m_blockColumn = 0;
    int64_t m_blockRow = 0;
    int64_t m_blocksAcross = 0;
    unsigned m_texel = 0;
    bool m_empty = false;
};

// Geometry part of a block type.
template <int Width, int Height, int Bytes, bool ColumnMajor = false> struct BlockGeometry
{
    static constexpr int kWidth = Width;
    static constexpr int kHeight = Height;
    static constexpr int kBlockBytes = Bytes;
    static constexpr bool kColumnMajor = ColumnMajor;
};

// The format class of one key, flags and block type; its constructor takes the format's name.
template <FormatKey Key, FormatFlags Flags, typename Block>
using BlockCompressedPixelFormat = PixelFormatCommon<Key, Flags, BlockCompressedPixelFormatBase<Block>>;

// One function-local static format object per key, built on first call; it joins the registry
// when built (the first format to claim a key keeps it).
template <FormatKey Key, FormatFlags Flags, typename Block> void RegisterBlockFormat(const char* name)
{
    static const BlockCompressedPixelFormat<Key, Flags, Block> format(name);
}

// Two 8-byte halves decoded one after the other; each writes its own channels of a texel.
template <typename First, typename Second> struct CombinedBlock_4x4_pixels
{
    struct Decoded
    {
        typename First::Decoded m_first;
        typename Second::Decoded m_second;
    };
    static void Decode(Decoded& decoded, const uint8_t* bytes)
    {
        First::Decode(decoded.m_first, bytes);
        Second::Decode(decoded.m_second, bytes + 8);
    }
    static void Texel(const Decoded& decoded, unsigned t, double* values)
    {
        First::Texel(decoded.m_first, t, values);
        Second::Texel(decoded.m_second, t, values);
    }
};

} // namespace Qor
