// Benchmark content encoders: libsquish, the ASTC codec and minimal single-mode BPTC, ETC and EAC encoders.
#include "BenchContent.h"

#include <astcenc.h>
#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "pixels/bc/BlockDecoders.h"

namespace bcbench
{
namespace
{

// Turns a test picture into compressed blocks for the decoder benchmarks. MakePicture fills an
// 8-bit and a float copy of one image, and the encoders after it return their blocks as bytes, row
// by row. The squish and ASTC encoders hand the whole image to their library; the others go
// through PerBlock, which calls a lambda with a pointer to a zeroed block. BC6H and BC7 write that
// block least significant bit first with SetBits, which only ORs bits in and so depends on the
// zeroes. ETC and EAC build a 64-bit word instead and store it with BigEndianStore.
void SetBits(uint8_t* block, unsigned pos, unsigned count, uint64_t value)
{
    for (unsigned i = 0; i < count; ++i)
        if ((value >> i) & 1)
            block[(pos + i) / 8] |= uint8_t(1u << ((pos + i) % 8));
}

// Texel (x, y) of block (bx, by), clamped at the picture's edges.
const uint8_t* Texel(const Picture& p, int bx, int by, int x, int y)
{
    // In a picture 5 texels wide, block 1 reads column 4 four times, so partial blocks repeat the
    // border texel. Width and height must be at least 1, or the clamp yields -1.
    const int px = std::min(bx * 4 + x, p.width - 1), py = std::min(by * 4 + y, p.height - 1);
    return &p.rgba[(size_t(py) * p.width + px) * 4];
}

// Projection of each texel on the line between two endpoints, quantised to levels steps.
template <int Channels>
void ProjectIndices(const int (&values)[16][Channels], const int (&lo)[Channels], const int (&hi)[Channels],
                    int levels, int (&index)[16])
{
    // The endpoints are box corners rather than real texels, so a texel can lie off the line; only
    // its component along the line counts.
    double dir[Channels], len = 0;
    for (int c = 0; c < Channels; ++c)
    {
        dir[c] = hi[c] - lo[c];
        len += dir[c] * dir[c];
    }
    for (int t = 0; t < 16; ++t)
    {
        double dot = 0;
        for (int c = 0; c < Channels; ++c)
            dot += (values[t][c] - lo[c]) * dir[c];
        // A single-colour block has lo equal to hi and len 0; every index is then 0 instead of the
        // result of 0/0.
        const double f = len > 0 ? dot / len : 0;
        // With 16 levels and one channel from 0 to 255, the value 128 gives 128 / 255 * 15 = 7.53
        // and index 8.
        index[t] = std::clamp(int(std::lround(f * (levels - 1))), 0, levels - 1);
    }
}

// Bit 63 of the word becomes the top bit of out[0], so the ETC and EAC code can use bit numbers
// counted from the most significant byte. Writes exactly 8 bytes and returns the word unchanged.
uint64_t BigEndianStore(uint64_t word, uint8_t* out)
{
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(word >> (56 - 8 * i));
    return word;
}

// Each row holds a small and a large step; FitSubBlock adds the negative pair itself.
constexpr int kEtcModifiers[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                                     {18, 60}, {24, 80}, {33, 106}, {47, 183}};

// Best table and indices of one sub-block around a base colour; returns the squared error.
int FitSubBlock(const Picture& p, int bx, int by, bool second, const int (&base)[3], int& table,
                uint64_t& word)
{
    // Exhaustive search over 8 tables and 4 modifiers per texel. The base colour stays fixed, so
    // the result is the best fit for that base only. The error is at most 8 * 3 * 255 * 255 =
    // 1560600, which an int holds.
    int best = std::numeric_limits<int>::max();
    uint64_t bestBits = 0;
    for (int tbl = 0; tbl < 8; ++tbl)
    {
        // The order matters because k is stored as the pixel index: bit 1 selects the negative
        // pair and bit 0 the large step. In table 0, k = 3 means -8.
        const int mods[4] = {kEtcModifiers[tbl][0], kEtcModifiers[tbl][1], -kEtcModifiers[tbl][0],
                             -kEtcModifiers[tbl][1]};
        int error = 0;
        uint64_t bits = 0;
        for (int x = second ? 2 : 0; x < (second ? 4 : 2); ++x)
            for (int y = 0; y < 4; ++y)
            {
                const uint8_t* texel = Texel(p, bx, by, x, y);
                int bestK = 0, bestE = std::numeric_limits<int>::max();
                for (int k = 0; k < 4; ++k)
                {
                    int e = 0;
                    for (int c = 0; c < 3; ++c)
                    {
                        // The clamp comes before the difference because the decoder saturates too:
                        // base 250 with +8 shows as 255, not 258.
                        const int d = std::clamp(base[c] + mods[k], 0, 255) - texel[c];
                        e += d * d;
                    }
                    if (e < bestE)
                    {
                        bestE = e;
                        bestK = k;
                    }
                }
                error += bestE;
                // ETC numbers texels down the columns, so (2, 1) is texel 9. Its index is split:
                // the high bit goes to bit 25 of the word and the low bit to bit 9.
                const unsigned i = unsigned(x * 4 + y);
                bits |= (uint64_t(bestK >> 1) << (16 + i)) | (uint64_t(bestK & 1) << i);
            }
        if (error < best)
        {
            best = error;
            table = tbl;
            bestBits = bits;
        }
    }
    // The two sub-blocks cover different columns and so different bits, which lets both calls OR
    // into the same word.
    word |= bestBits;
    return best;
}

// Side-by-side sub-blocks (flip 0) in differential mode when possible, else individual.
uint64_t Etc1Block(const Picture& p, int bx, int by, int& error)
{
    int avg[2][3] = {};
    for (int s = 0; s < 2; ++s)
    {
        for (int x = 2 * s; x < 2 * s + 2; ++x)
            for (int y = 0; y < 4; ++y)
                for (int c = 0; c < 3; ++c)
                    avg[s][c] += Texel(p, bx, by, x, y)[c];
        // Rounded mean of the 8 texels in the half block.
        for (int c = 0; c < 3; ++c)
            avg[s][c] = (avg[s][c] + 4) / 8;
    }
    int q5[2][3];
    bool differential = true;
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 3; ++c)
            q5[s][c] = (avg[s][c] * 31 + 127) / 255;
    // The second colour is stored as a signed 3-bit difference, so each channel must lie in -4..3.
    // Averages 100 and 130 quantise to 12 and 16, a difference of 4, which forces individual mode
    // for the whole block.
    for (int c = 0; c < 3; ++c)
        differential &= q5[1][c] - q5[0][c] >= -4 && q5[1][c] - q5[0][c] <= 3;

    uint64_t word = 0;
    int base[2][3];
    if (differential)
    {
        // Bit 33 selects differential mode. Bit 32, the flip bit, stays 0 because the halves are
        // left and right.
        word |= uint64_t(1) << 33;
        for (int c = 0; c < 3; ++c)
        {
            word |= uint64_t(q5[0][c]) << (59 - 8 * c);
            // The mask keeps the two's complement bits, so -1 is stored as 7. Base plus difference
            // is q5[1], which lies in 0..31, so an ETC2 decoder does not take the block for one of
            // its added modes.
            word |= uint64_t((q5[1][c] - q5[0][c]) & 7) << (56 - 8 * c);
            // Repeating the top bits widens 5 bits to 8 as the decoder does: 31 gives 248 | 7 =
            // 255 and 16 gives 132. The fit has to start from these decoded colours, not from the
            // averages.
            base[0][c] = (q5[0][c] << 3) | (q5[0][c] >> 2);
            base[1][c] = (q5[1][c] << 3) | (q5[1][c] >> 2);
        }
    }
    else
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 3; ++c)
            {
                const int q4 = (avg[s][c] * 15 + 127) / 255;
                word |= uint64_t(q4) << (60 - 4 * s - 8 * c);
                // 4 bits widen by repetition, which is the same as times 17: 15 becomes 255.
                base[s][c] = q4 * 17;
            }
    int table1 = 0, table2 = 0;
    // Either call may run first: each writes its own table and its own index bits.
    error = FitSubBlock(p, bx, by, false, base[0], table1, word) +
            FitSubBlock(p, bx, by, true, base[1], table2, word);
    word |= uint64_t(table1) << 37 | uint64_t(table2) << 34;
    return word;
}

// Planar block from the corner texels; the free bits are chosen so that the mode reads as planar.
uint64_t PlanarBlock(const Picture& p, int bx, int by, int& error)
{
    int o[3], h[3], v[3];
    // Planar colours store red and blue in 6 bits and green in 7.
    const int bits[3] = {6, 7, 6};
    for (int c = 0; c < 3; ++c)
    {
        const int max = (1 << bits[c]) - 1;
        auto quant = [&](double value) { return std::clamp(int(std::lround(value * max / 255.0)), 0, max); };
        const double c00 = Texel(p, bx, by, 0, 0)[c], c30 = Texel(p, bx, by, 3, 0)[c],
                     c03 = Texel(p, bx, by, 0, 3)[c];
        o[c] = quant(c00);
        // The decoder interpolates towards colours at x = 4 and y = 4, one step past the block, so
        // the slope over 3 texels is extended to 4. Corners 30 and 60 give 70, and at x = 3 the
        // decoder returns to 30 + 3 * 40 / 4 = 60. The clamp in quant catches extrapolations
        // outside 0..255.
        h[c] = quant(c00 + (c30 - c00) * 4 / 3);
        v[c] = quant(c00 + (c03 - c00) * 4 / 3);
    }
    uint64_t w = 0;
    // Bits 63, 55, 47 to 45 and 42 are left at 0 here; they carry no colour and are set below to
    // steer the mode. Bit 33 must be 1, as the planar mode is found through the differential
    // fields.
    w |= uint64_t(o[0]) << 57;
    w |= uint64_t(o[1] >> 6) << 56 | uint64_t(o[1] & 63) << 49;
    w |= uint64_t(o[2] >> 5) << 48 | uint64_t((o[2] >> 3) & 3) << 43 | uint64_t(o[2] & 7) << 39;
    w |= uint64_t(h[0] >> 1) << 34 | uint64_t(1) << 33 | uint64_t(h[0] & 1) << 32;
    w |= uint64_t(h[1]) << 25 | uint64_t(h[2]) << 19 | uint64_t(v[0]) << 13 | uint64_t(v[1]) << 6 |
         uint64_t(v[2]);
    auto field = [&](unsigned hi, unsigned lo)
    { return int((w >> lo) & ((uint64_t(1) << (hi - lo + 1)) - 1)); };
    // Reads a 3-bit field as signed: 3 stays 3, 7 becomes -1.
    auto delta = [](int d) { return d >= 4 ? d - 8 : d; };
    // Red must not overflow, or the block reads as another mode. Its base is at most 15 while bit
    // 63 is 0, so only a negative sum can occur; setting the bit adds 16 and brings the sum back
    // into 0..31. Green follows the same rule with bit 55.
    if (field(63, 59) + delta(field(58, 56)) < 0)
        w |= uint64_t(1) << 63;
    if (field(55, 51) + delta(field(50, 48)) < 0)
        w |= uint64_t(1) << 55;
    // Blue must leave the 0..31 range: one of these two choices always does.
    if (((o[2] >> 3) & 3) + ((o[2] >> 1) & 3) > 3)
        w |= uint64_t(7) << 45;
    else
        w |= uint64_t(1) << 42;

    // The block is decoded again to measure its error, so quantisation and interpolation are both
    // counted. The sum of squared RGB differences matches what Etc1Block reports, which lets
    // EncodeEtc2 compare the two.
    uint8_t bytes[8];
    BigEndianStore(w, bytes);
    Qor::DecodedEtcColorBlock decoded;
    Qor::DecodeEtc2ColorBlock(decoded, bytes);
    error = 0;
    for (int t = 0; t < 16; ++t)
        for (int c = 0; c < 3; ++c)
        {
            const int d = decoded.m_texel[t][c] - Texel(p, bx, by, t / 4, t % 4)[c];
            error += d * d;
        }
    return w;
}

// Calls encode(bx, by, block) for each 4x4 block in row order. Sizes round up, so a width of 5
// gives 2 blocks, and the buffer starts at zero as SetBits needs.
template <typename EncodeBlock>
std::vector<uint8_t> PerBlock(const Picture& p, size_t blockBytes, EncodeBlock encode)
{
    const int across = (p.width + 3) / 4, rows = (p.height + 3) / 4;
    std::vector<uint8_t> out(size_t(across) * rows * blockBytes, 0);
    for (int by = 0; by < rows; ++by)
        for (int bx = 0; bx < across; ++bx)
            encode(bx, by, &out[(size_t(by) * across + bx) * blockBytes]);
    return out;
}

} // namespace

Picture MakePicture(int width, int height)
{
    Picture p{width, height, std::vector<uint8_t>(size_t(width) * height * 4),
              std::vector<float>(size_t(width) * height * 4)};
    // A fixed seed gives the same noise on each run, so rates from different runs refer to the
    // same content.
    std::mt19937 random(1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* t = &p.rgba[(size_t(y) * width + x) * 4];
            const double fx = double(x) / width, fy = double(y) / height;
            t[0] = uint8_t(127.5 + 127.5 * std::sin(fx * 9.0 + fy * 2.0));
            t[1] = uint8_t(255 * fy);
            t[2] = uint8_t(((x / 16 + y / 16) % 2) ? 220 : 40);
            // Alpha runs from 160 to 255 and gets no noise.
            t[3] = uint8_t(255 - (x * 3 + y) % 96);
            // Adds -4..4 to each colour channel. The float copy is derived after this step, so
            // both copies hold the same noise.
            for (int c = 0; c < 3; ++c)
                t[c] = uint8_t(std::clamp(int(t[c]) + int(random() % 9) - 4, 0, 255));
            float* h = &p.hdr[(size_t(y) * width + x) * 4];
            // The left half reaches 16.0 and the right half only 0.5, which puts a sharp change of
            // range in the middle.
            for (int c = 0; c < 3; ++c)
                h[c] = float(t[c]) / 255.0f * (x < width / 2 ? 16.0f : 0.5f);
            h[3] = 1.0f;
        }
    return p;
}

std::vector<uint8_t> EncodeSquish(const Picture& picture, int squishFlags)
{
    std::vector<uint8_t> blocks(
        size_t(squish::GetStorageRequirements(picture.width, picture.height, squishFlags)));
    squish::CompressImage(picture.rgba.data(), picture.width, picture.height, blocks.data(), squishFlags);
    return blocks;
}

// Compresses on one thread with the fastest preset. Returns an empty vector if the codec gives no
// context.
std::vector<uint8_t> EncodeAstc(const Picture& picture, unsigned blockW, unsigned blockH)
{
    astcenc_config config{};
    astcenc_config_init(ASTCENC_PRF_LDR, blockW, blockH, 1, ASTCENC_PRE_FASTEST, 0, &config);
    astcenc_context* context = nullptr;
    if (astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
        return {};
    void* slice = const_cast<uint8_t*>(picture.rgba.data());
    astcenc_image image{unsigned(picture.width), unsigned(picture.height), 1, ASTCENC_TYPE_U8, &slice};
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    // An ASTC block takes 16 bytes whatever its footprint: 256x256 in 12x12 blocks is 22 * 22 * 16
    // = 7744 bytes.
    std::vector<uint8_t> blocks(size_t((picture.width + blockW - 1) / blockW) *
                                ((picture.height + blockH - 1) / blockH) * 16);
    astcenc_compress_image(context, &image, &swizzle, blocks.data(), blocks.size(), 0);
    astcenc_context_free(context);
    return blocks;
}

std::vector<uint8_t> EncodeBc6hUnsigned(const Picture& p)
{
    return PerBlock(p, 16,
                    [&](int bx, int by, uint8_t* block)
                    {
                        // 10-bit endpoints v decode to half codes of about 31 v.
                        int values[16][3], lo[3] = {1023, 1023, 1023}, hi[3] = {0, 0, 0};
                        for (int t = 0; t < 16; ++t)
                        {
                            const int px = std::min(bx * 4 + t % 4, p.width - 1),
                                      py = std::min(by * 4 + t / 4, p.height - 1);
                            for (int c = 0; c < 3; ++c)
                            {
                                const float f = p.hdr[(size_t(py) * p.width + px) * 4 + c];
                                uint32_t bits;
                                // Copies the bits because reading a float through an integer
                                // pointer is undefined behaviour.
                                std::memcpy(&bits, &f, 4);
                                // Float to half code by truncation is close enough for content.
                                const int exponent = int((bits >> 23) & 0xFF) - 127 + 15;
                                // Zero and values too small for a normal half become 0, and large
                                // ones stop at 0x7BFF, the largest finite half. 1.0 gives exponent
                                // 15 and half 15360, so v is 495. The sign bit is dropped, so
                                // input must not be negative.
                                const int half =
                                    exponent <= 0
                                        ? 0
                                        : std::min(0x7BFF, (exponent << 10) | int((bits >> 13) & 0x3FF));
                                values[t][c] = std::min(1023, half / 31);
                                lo[c] = std::min(lo[c], values[t][c]);
                                hi[c] = std::max(hi[c], values[t][c]);
                            }
                        }
                        int index[16];
                        ProjectIndices<3>(values, lo, hi, 16, index);
                        // The first texel's index is stored without its top bit, so it must be
                        // below 8. Swapping the endpoints and mirroring the indices keeps the
                        // colours, because the weights are symmetric: index 11 becomes 4.
                        if (index[0] >= 8)
                        {
                            std::swap(lo, hi);
                            for (int& i : index)
                                i = 15 - i;
                        }
                        SetBits(block, 0, 5, 0x03);
                        for (int c = 0; c < 3; ++c)
                        {
                            SetBits(block, 5 + 10 * c, 10, unsigned(lo[c]));
                            SetBits(block, 35 + 10 * c, 10, unsigned(hi[c]));
                        }
                        unsigned pos = 65;
                        for (int t = 0; t < 16; ++t)
                        {
                            // 5 mode bits, 60 endpoint bits and 3 + 15 * 4 index bits fill the 128
                            // bits exactly.
                            const unsigned width = t == 0 ? 3 : 4;
                            SetBits(block, pos, width, unsigned(index[t]));
                            pos += width;
                        }
                    });
}

std::vector<uint8_t> EncodeBc7(const Picture& p)
{
    return PerBlock(p, 16,
                    [&](int bx, int by, uint8_t* block)
                    {
                        int values[16][4], lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};
                        for (int t = 0; t < 16; ++t)
                            for (int c = 0; c < 4; ++c)
                            {
                                values[t][c] = Texel(p, bx, by, t % 4, t / 4)[c];
                                lo[c] = std::min(lo[c], values[t][c]);
                                hi[c] = std::max(hi[c], values[t][c]);
                            }
                        int index[16];
                        ProjectIndices<4>(values, lo, hi, 16, index);
                        // The first index has only 3 bits here as well. The swap must come before
                        // the endpoints and their shared low bits are written.
                        if (index[0] >= 8)
                        {
                            std::swap(lo, hi);
                            for (int& i : index)
                                i = 15 - i;
                        }
                        // Mode 6 is written as six 0 bits followed by a 1.
                        SetBits(block, 0, 7, 0x40);
                        for (int c = 0; c < 4; ++c)
                        {
                            SetBits(block, 7 + 14 * c, 7, unsigned(lo[c] >> 1));
                            SetBits(block, 14 + 14 * c, 7, unsigned(hi[c] >> 1));
                        }
                        // All four channels of an endpoint share one low bit. It is taken from
                        // green, which stays exact, while the others may move by 1: with green
                        // 101, red 40 is decoded as 41.
                        SetBits(block, 63, 1, unsigned(lo[1] & 1));
                        SetBits(block, 64, 1, unsigned(hi[1] & 1));
                        unsigned pos = 65;
                        for (int t = 0; t < 16; ++t)
                        {
                            const unsigned width = t == 0 ? 3 : 4;
                            SetBits(block, pos, width, unsigned(index[t]));
                            pos += width;
                        }
                    });
}

std::vector<uint8_t> EncodeEtc1(const Picture& p)
{
    return PerBlock(p, 8,
                    [&](int bx, int by, uint8_t* block)
                    {
                        // The error matters only to EncodeEtc2 and is dropped here.
                        int error = 0;
                        BigEndianStore(Etc1Block(p, bx, by, error), block);
                    });
}

std::vector<uint8_t> EncodeEtc2(const Picture& p)
{
    return PerBlock(p, 8,
                    [&](int bx, int by, uint8_t* block)
                    {
                        int subError = 0, planarError = 0;
                        const uint64_t sub = Etc1Block(p, bx, by, subError);
                        const uint64_t planar = PlanarBlock(p, bx, by, planarError);
                        // Both errors are measured on the same texels; a tie keeps the sub-block
                        // form.
                        BigEndianStore(planarError < subError ? planar : sub, block);
                    });
}

std::vector<uint8_t> EncodeEacR11(const Picture& p)
{
    static constexpr int kTable[16][8] = {
        {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
        {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
        {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
        {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
        {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
        {-3, -5, -7, -9, 2, 4, 6, 8}};
    return PerBlock(p, 8,
                    [&](int bx, int by, uint8_t* block)
                    {
                        int target[16], sum = 0;
                        for (int t = 0; t < 16; ++t)
                        {
                            // Scales 8 bits to the 11-bit range of the decoder, 0..2047, with
                            // texels again numbered down the columns.
                            target[t] = Texel(p, bx, by, t / 4, t % 4)[0] * 2047 / 255;
                            sum += target[t];
                        }
                        // Inverts the decoder's base * 8 + 4. Red 128 gives target 1027 and base
                        // 127, which decodes to 1020 before modifiers.
                        const int base = std::clamp((sum / 16 - 4) / 8, 0, 255);
                        uint64_t best = 0;
                        long bestError = std::numeric_limits<long>::max();
                        // Tries all 240 pairs of table and multiplier for the fixed base.
                        // Multiplier 0 is left out because the format scales modifiers differently
                        // there, and the * 8 below would not hold.
                        for (int table = 0; table < 16; ++table)
                            for (int m = 1; m < 16; ++m)
                            {
                                long error = 0;
                                uint64_t word =
                                    uint64_t(base) << 56 | uint64_t(m) << 52 | uint64_t(table) << 48;
                                for (int t = 0; t < 16; ++t)
                                {
                                    int bestK = 0, bestE = std::numeric_limits<int>::max();
                                    for (int k = 0; k < 8; ++k)
                                    {
                                        const int v =
                                            std::clamp(base * 8 + 4 + kTable[table][k] * m * 8, 0, 2047);
                                        const int e = std::abs(v - target[t]);
                                        if (e < bestE)
                                        {
                                            bestE = e;
                                            bestK = k;
                                        }
                                    }
                                    error += long(bestE) * bestE;
                                    // The first texel takes bits 47 to 45 and the last bits 2 to
                                    // 0.
                                    word |= uint64_t(bestK) << (45 - 3 * t);
                                }
                                if (error < bestError)
                                {
                                    bestError = error;
                                    best = word;
                                }
                            }
                        BigEndianStore(best, block);
                    });
}

} // namespace bcbench
