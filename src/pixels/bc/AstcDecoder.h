// One ASTC block to float texels through the ASTC codec library, with one guarded context per size.
#pragma once

#include <cstdint>

namespace Qor
{

// Writes width x height texels of four floats (R, G, B, A), row-major, in the HDR decode profile.
// Error blocks (illegal or reserved encodings) give 0.0 everywhere; so does a block size for which
// no codec context could be created. Safe to call from any thread.
void DecodeAstcBlock(unsigned width, unsigned height, const uint8_t* bytes, float* texels);

} // namespace Qor
