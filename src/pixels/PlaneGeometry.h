// Checked plane geometry: extents and pitches from the host are validated once before any access.
#pragma once

#include <cstdint>

#include "vastel/PixelFormat.h"

namespace Qor
{

// A plane's rows in bytes. Negative extents or pitches, or sizes that overflow 64 bits, give an
// invalid geometry, which every operation treats as an empty plane.
struct PlaneGeometry
{
    bool m_valid = false;
    uint64_t m_width = 0;
    uint64_t m_height = 0;
    uint64_t m_rowPitch = 0;    // a pitch of 0 resolved to packed rows
    uint64_t m_rowBytes = 0;    // width * bytes per pixel
    uint64_t m_extentBytes = 0; // row pitch * height
};

inline PlaneGeometry ResolvePlaneGeometry(int64_t width, int64_t height, int64_t rowPitch,
                                          uint64_t pixelBytes)
{
    PlaneGeometry g;
    if (width < 0 || height < 0 || rowPitch < 0)
        return g;
    g.m_width = uint64_t(width);
    g.m_height = uint64_t(height);
    if (__builtin_mul_overflow(g.m_width, pixelBytes, &g.m_rowBytes))
        return g;
    g.m_rowPitch = rowPitch == 0 ? g.m_rowBytes : uint64_t(rowPitch);
    if (__builtin_mul_overflow(g.m_rowPitch, g.m_height, &g.m_extentBytes))
        return g;
    g.m_valid = true;
    return g;
}

// True when [offset, offset + count) lies within size bytes.
inline bool FitsInView(uint64_t offset, uint64_t count, uint64_t size)
{
    return offset <= size && size - offset >= count;
}

} // namespace Qor
