// ASTC blocks to float texels through the ASTC codec library, over codec contexts pooled per block size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Qor
{

// Writes width x height texels of four floats (R, G, B, A), row-major, in the HDR decode profile.
// Error blocks (illegal or reserved encodings) give 0.0 everywhere; so does a block size for which
// no codec context could be created. Safe to call from any thread.
void DecodeAstcBlock(unsigned width, unsigned height, const uint8_t* bytes, float* texels);

// The most blocks DecodeAstcBlocks decodes in one codec call.
inline constexpr unsigned kAstcBlocksPerCall = 32;

// Decodes count (at most kAstcBlocksPerCall) consecutive blocks of one block row, 16 bytes each, in
// one codec call; block i's texels go to texels[i], laid out as DecodeAstcBlock writes them.
void DecodeAstcBlocks(unsigned width, unsigned height, const uint8_t* bytes, unsigned count,
                      float* const* texels);

// Codec contexts alive now, lent or idle: bounded by the threads decoding at the same moment.
size_t AstcLiveContextCount();

} // namespace Qor
