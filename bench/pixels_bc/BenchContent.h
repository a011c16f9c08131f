// Encoded benchmark content per block family: a test picture compressed by libsquish, the ASTC
// codec, or small single-mode encoders for the families without a packaged encoder.
#pragma once

#include <cstdint>
#include <vector>

namespace bcbench
{

struct Picture
{
    int width;
    int height;
    std::vector<uint8_t> rgba; // 8 bits a channel
    std::vector<float> hdr;    // RGB scaled into a high dynamic range, A = 1
};

Picture MakePicture(int width, int height);

std::vector<uint8_t> EncodeSquish(const Picture& picture, int squishFlags);
std::vector<uint8_t> EncodeAstc(const Picture& picture, unsigned blockW, unsigned blockH);
// BC6H unsigned blocks in the one-region 10-bit mode.
std::vector<uint8_t> EncodeBc6hUnsigned(const Picture& picture);
// BC7 blocks in mode 6 (one subset, RGBA, 4-bit indices).
std::vector<uint8_t> EncodeBc7(const Picture& picture);
// ETC1 blocks: differential mode where the sub-block colours allow it, else individual.
std::vector<uint8_t> EncodeEtc1(const Picture& picture);
// ETC2 blocks: planar mode or ETC1 sub-blocks, whichever fits a block better.
std::vector<uint8_t> EncodeEtc2(const Picture& picture);
// R11 EAC blocks of the red channel.
std::vector<uint8_t> EncodeEacR11(const Picture& picture);

} // namespace bcbench
