// Helpers of the block-compressed format tests: exact-size planes, whole passes, format lookup.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "vastel/PixelFormat.h"

namespace bctest
{

// A plane over its own heap copy of exactly bytes.size() bytes, so any read past it trips ASan.
inline Qor::PixelPlane MakePlane(const std::vector<uint8_t>& bytes, int64_t width, int64_t height,
                                 int64_t pitch = 0)
{
    auto owner = std::shared_ptr<uint8_t[]>(new uint8_t[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty())
        std::memcpy(owner.get(), bytes.data(), bytes.size());
    Qor::PixelPlane plane;
    plane.m_data = Qor::ByteView(owner, owner.get(), bytes.size());
    plane.m_width = width;
    plane.m_height = height;
    plane.m_rowPitch = pitch;
    return plane;
}

// Every pixel of one pass from where the stream stands to its end (bounded against runaways).
inline std::vector<Qor::Pixel> ReadPass(Qor::IInputPixelStream& stream, size_t limit = 1u << 22)
{
    std::vector<Qor::Pixel> pixels;
    while (!stream.AtEnd() && pixels.size() < limit)
        pixels.push_back(stream.Read());
    return pixels;
}

inline const Qor::PixelFormat* Format(Qor::FormatKey key)
{
    const Qor::PixelFormat* format = Qor::FindPixelFormat(key);
    EXPECT_EQ(format->Key(), key) << "no format registered under " << std::hex << key;
    return format;
}

// All pixels of a plane through a format's stream.
inline std::vector<Qor::Pixel> DecodeAll(const Qor::PixelFormat* format, const Qor::PixelPlane& plane)
{
    auto stream = format->CreateInputStream(plane);
    return ReadPass(*stream);
}

inline bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace bctest
