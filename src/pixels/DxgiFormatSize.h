// Storage size of DXGI surfaces straight from the format value, without the format registry.
#pragma once

#include <cstdint>

namespace Qor
{

inline constexpr int32_t kDxgiSizeOk = 0;                            // S_OK
inline constexpr int32_t kDxgiSizeInvalidArg = int32_t(0x80070057u); // E_INVALIDARG

// Pitch flags: the alignment choices and the size overrides of the pitch computation.
inline constexpr uint32_t kPitchAlignDword = 0x1;
inline constexpr uint32_t kPitchAlign16 = 0x2;
inline constexpr uint32_t kPitchAlign32 = 0x4;
inline constexpr uint32_t kPitchAlign64 = 0x8;
inline constexpr uint32_t kPitchAlign4K = 0x200;
inline constexpr uint32_t kPitchBlockWholeOnly = 0x1000;
inline constexpr uint32_t kPitchForce24Bits = 0x10000;
inline constexpr uint32_t kPitchForce16Bits = 0x20000;
inline constexpr uint32_t kPitchForce8Bits = 0x40000;

// Bits one pixel occupies (block and video formats: the average); 0 for a format without a size.
uint32_t DxgiFormatBitsPerPixel(uint32_t format);

// Byte size of one row and one 2-D slice. Returns S_OK, or E_INVALIDARG (outputs untouched) for a
// format without a size. Products wrap in 64 bits.
int32_t ComputeDxgiFormatPitch(uint32_t format, uint64_t width, uint64_t height, uint64_t& rowPitch,
                               uint64_t& slicePitch, uint32_t flags);

} // namespace Qor
