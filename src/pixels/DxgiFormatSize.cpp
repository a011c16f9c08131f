// DXGI bits per pixel and row and slice pitch, by format group.
#include "pixels/DxgiFormatSize.h"

#include <algorithm>

namespace Qor
{
namespace
{

bool InRange(uint32_t v, uint32_t first, uint32_t last)
{
    return v >= first && v <= last;
}
// Division rounded up: 5 over 4 gives 2, 0 gives 0. n must not be zero.
uint64_t DivUp(uint64_t x, uint64_t n)
{
    return (x + n - 1) / n;
}

} // namespace

uint32_t DxgiFormatBitsPerPixel(uint32_t f)
{
    if (InRange(f, 1, 4))
        return 128;
    if (InRange(f, 5, 8))
        return 96;
    if (InRange(f, 9, 22) || f == 102 || f == 108 || f == 109)
        return 64;
    if (InRange(f, 23, 47) || InRange(f, 67, 69) || InRange(f, 87, 93) || f == 100 || f == 101 || f == 107 ||
        f == 116 || f == 117 || f == 189)
        return 32;
    if (f == 104 || f == 105 || InRange(f, 118, 120) || f == 132)
        return 24;
    if (InRange(f, 48, 59) || f == 85 || f == 86 || f == 114 || f == 115 || f == 130 || f == 131)
        return 16;
    if (f == 103 || f == 106 || f == 110)
        return 12;
    // The ranges from 73 on take 16 bytes per 4x4 block, so 128 bits over 16 pixels average 8.
    if (InRange(f, 60, 65) || InRange(f, 73, 78) || InRange(f, 82, 84) || InRange(f, 94, 99) ||
        InRange(f, 111, 113) || f == 190)
        return 8;
    if (InRange(f, 70, 72) || InRange(f, 79, 81))
        return 4;
    if (f == 66)
        return 1;
    // This zero is what makes the pitch computation below refuse the format, unless a force flag
    // supplies a size.
    return 0;
}

int32_t ComputeDxgiFormatPitch(uint32_t f, uint64_t w, uint64_t h, uint64_t& rowPitch, uint64_t& slicePitch,
                               uint32_t flags)
{
    uint64_t row = 0, slice = 0;
    // These two groups must stay in step with the 4-bit and 8-bit groups above. The branches
    // before the last one ignore the alignment and force flags.
    const bool bc8 = InRange(f, 70, 72) || InRange(f, 79, 81);
    const bool bc16 = InRange(f, 73, 78) || InRange(f, 82, 84) || InRange(f, 94, 99);
    if (bc8 || bc16)
    {
        const uint64_t blockBytes = bc8 ? 8 : 16;
        // Partial blocks are dropped: at 8 bytes a block, a width of 7 gives 8 bytes here and 16
        // without the flag. The minimum is one byte, not one block.
        if (flags & kPitchBlockWholeOnly)
        {
            row = std::max<uint64_t>(1, (w / 4) * blockBytes);
            slice = std::max<uint64_t>(1, row * (h / 4));
        }
        else
        {
            // At least one block each way, so even a zero width or height takes a whole block.
            row = blockBytes * std::max<uint64_t>(1, DivUp(w, 4));
            slice = row * std::max<uint64_t>(1, DivUp(h, 4));
        }
    }
    else if (f == 68 || f == 69 || f == 107)
    {
        row = 4 * DivUp(w, 2);
        slice = row * h;
    }
    else if (f == 108 || f == 109)
    {
        row = 8 * DivUp(w, 2);
        slice = row * h;
    }
    else if (f == 103 || f == 106)
    {
        // Rows are made even, and a half-height part, rounded up, follows the full one: 5x5 gives
        // a row of 6 and a slice of 6 * (5 + 3) = 48.
        row = (w + 1) & ~1ull;
        slice = row * (h + DivUp(h, 2));
    }
    else if (f == 104 || f == 105 || InRange(f, 118, 120))
    {
        row = 4 * DivUp(w, 2);
        slice = row * (h + DivUp(h, 2));
    }
    else if (f == 110)
    {
        row = (w + 3) & ~3ull;
        slice = row * h * 2;
    }
    else if (f == 130)
    {
        row = (w + 1) & ~1ull;
        slice = row * h * 2;
    }
    else if (f == 131)
    {
        row = w;
        // The second part has the height rounded up to even: a height of 5 gives 5 + 6 = 11 rows.
        slice = w * (h + ((h + 1) & ~1ull));
    }
    else if (f == 132)
    {
        row = w;
        slice = w * (h + 4 * (h / 2));
    }
    else
    {
        // The first force flag set wins, 24 before 16 before 8, and replaces the format's own
        // size.
        uint64_t bpp = (flags & kPitchForce24Bits)   ? 24
                       : (flags & kPitchForce16Bits) ? 16
                       : (flags & kPitchForce8Bits)  ? 8
                                                     : DxgiFormatBitsPerPixel(f);
        if (bpp == 0)
            return kDxgiSizeInvalidArg;
        // The widest alignment set wins. For 5 pixels of 24 bits, 120 bits make 15 bytes unaligned
        // and 16 with dword alignment.
        const uint64_t bits = bpp * w;
        if (flags & kPitchAlign4K)
            row = DivUp(bits, 32768) * 4096;
        else if (flags & kPitchAlign64)
            row = DivUp(bits, 512) * 64;
        else if (flags & kPitchAlign32)
            row = DivUp(bits, 256) * 32;
        else if (flags & kPitchAlign16)
            row = DivUp(bits, 128) * 16;
        else if (flags & kPitchAlignDword)
            row = DivUp(bits, 32) * 4;
        else
            row = DivUp(bits, 8);
        slice = row * h;
    }
    // The outputs are written only here, so the early return leaves them untouched.
    rowPitch = row;
    slicePitch = slice;
    return kDxgiSizeOk;
}

} // namespace Qor
