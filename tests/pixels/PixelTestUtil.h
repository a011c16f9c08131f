// Helpers for pixel-format tests: planes over owned bytes, single-pixel decode and encode.
#pragma once

#include <bit>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "vastel/PixelFormat.h"

namespace pixeltest
{

using Bytes = std::vector<uint8_t>;

// A view that owns a copy of bytes.
inline Qor::ByteView MakeView(const Bytes& bytes)
{
    // The copy is held by a shared pointer that goes into the view, so callers may pass a
    // temporary such as Floats(...).
    auto owner = std::make_shared<Bytes>(bytes);
    return Qor::ByteView(owner, owner->data(), owner->size());
}

// A pitch of 0 is stored as it is and means packed rows; the PixelImage constructor, in contrast,
// replaces 0 with the computed pitch.
inline Qor::PixelPlane MakePlane(const Qor::ByteView& view, int64_t width, int64_t height,
                                 int64_t rowPitch = 0)
{
    Qor::PixelPlane plane;
    plane.m_data = view;
    plane.m_width = width;
    plane.m_height = height;
    plane.m_rowPitch = rowPitch;
    return plane;
}

inline Bytes ViewBytes(const Qor::ByteView& view)
{
    return Bytes(view.Begin(), view.End());
}
// Little-endian bytes of 32-bit floats.
template <typename Values = std::initializer_list<float>> inline Bytes Floats(const Values& values)
{
    Bytes b;
    for (float f : values)
    {
        // Casting the bits keeps NaN payloads and the sign of zero, and shifting makes the order
        // independent of the host: 1.0f is 0x3F800000 and becomes 00 00 80 3F.
        const uint32_t u = std::bit_cast<uint32_t>(f);
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(u >> (8 * i)));
    }
    return b;
}

inline const Qor::PixelFormat* Format(Qor::FormatKey key)
{
    // An unknown key yields the UNDEFINED format, whose key is 0, so the check below reports a
    // wrong key at the lookup and the test goes on with a usable pointer.
    const Qor::PixelFormat* format = Qor::FindPixelFormat(key);
    EXPECT_EQ(format->Key(), key) << std::hex << key;
    return format;
}

// Channel values of the first pixel of bytes.
inline Qor::Pixel DecodeOne(Qor::FormatKey key, const Bytes& bytes)
{
    auto stream = Format(key)->CreateInputStream(MakePlane(MakeView(bytes), 1, 1));
    // Returning by value copies the pixel before the stream is destroyed.
    return stream->Read();
}

// Bytes after writing values (by ChannelId) over initial.
inline Bytes EncodeOne(Qor::FormatKey key, const std::vector<double>& values, const Bytes& initial)
{
    // The plane shares its bytes with this view, so the view shows the result of the write. Bits
    // that the format does not store keep their value from initial.
    const Qor::ByteView view = MakeView(initial);
    auto stream = Format(key)->CreateOutputStream(MakePlane(view, 1, 1));
    Qor::Pixel pixel;
    for (size_t i = 0; i < values.size() && i < Qor::kChannelCount; ++i)
        pixel.m_value[i] = values[i];
    EXPECT_TRUE(stream->Write(pixel));
    return ViewBytes(view);
}

// Values indexed by ChannelId from {id, value} pairs.
inline std::vector<double> Channels(std::initializer_list<std::pair<int, double>> pairs)
{
    // The vector covers each channel id, so unlisted channels are written as 0. Ids must be below
    // kChannelCount.
    std::vector<double> v(Qor::kChannelCount, 0.0);
    for (auto [id, value] : pairs)
        v[id] = value;
    return v;
}

inline constexpr Qor::FormatKey Dxgi(uint32_t v)
{
    return Qor::MakeDxgiFormatKey(v);
}
inline constexpr Qor::FormatKey Vk(uint32_t v)
{
    return Qor::MakeVulkanFormatKey(v);
}
inline constexpr Qor::FormatKey GlInternal(uint32_t v)
{
    return Qor::MakeOpenGlInternalFormatKey(v);
}
// The type comes first and the format second, the reverse of the order in glTexImage2D.
inline constexpr Qor::FormatKey GlClient(uint32_t type, uint32_t format)
{
    return Qor::MakeOpenGlClientFormatKey(type, format);
}

} // namespace pixeltest
