// BC1 to BC3 blocks made by libsquish decode exactly to the palette definition, and to libsquish's
// own decode up to its whole-byte rounding.
#include <gtest/gtest.h>

#include <squish.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "BcTestSupport.h"

namespace
{

// A smooth picture with noise and a few hard edges and transparent texels, so that every palette
// mode and index turns up.
std::vector<uint8_t> Picture(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            p[0] = uint8_t((x * 255) / (width - 1));
            p[1] = uint8_t((y * 255) / (height - 1));
            p[2] = uint8_t(((x ^ y) & 8) ? 200 : 30);
            p[3] = uint8_t((x + y) % 11 == 0 ? 0 : 255 - (random() % 64));
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(std::clamp(int(p[c]) + int(random() % 21) - 10, 0, 255));
        }
    return rgba;
}

// A palette entry as the definition gives it: a weighted mean of the endpoints (num / den), one
// rounding from the exact value.
struct Entry
{
    double m_value;
};

Entry Mean(unsigned w0, unsigned e0, unsigned w1, unsigned e1, unsigned den)
{
    return {double(w0 * e0 + w1 * e1) / double(den)};
}

// Texel t's red, green, blue (the fields' own scale) and alpha (0 or 1) of a BC1 colour half.
std::array<double, 4> Bc1Texel(const uint8_t* b, unsigned t, bool allowThreeColour)
{
    const unsigned c0 = b[0] | (b[1] << 8), c1 = b[2] | (b[3] << 8);
    const unsigned k = (b[4 + t / 4] >> (2 * (t % 4))) & 3;
    const bool three = allowThreeColour && c0 <= c1;
    std::array<double, 4> out{};
    const unsigned fields[3][2] = {
        {c0 >> 11, c1 >> 11}, {(c0 >> 5) & 63, (c1 >> 5) & 63}, {c0 & 31, c1 & 31}};
    for (int c = 0; c < 3; ++c)
    {
        const unsigned e0 = fields[c][0], e1 = fields[c][1];
        const Entry entries[4] = {Mean(1, e0, 0, e1, 1), Mean(0, e0, 1, e1, 1),
                                  three ? Mean(1, e0, 1, e1, 2) : Mean(2, e0, 1, e1, 3),
                                  three ? Entry{0.0} : Mean(1, e0, 2, e1, 3)};
        out[c] = entries[k].m_value;
    }
    out[3] = three && k == 3 ? 0.0 : 1.0;
    return out;
}

// Texel t's value of an 8-value alpha half (0..255 scale).
double Bc3Alpha(const uint8_t* b, unsigned t)
{
    const unsigned a0 = b[0], a1 = b[1];
    uint64_t word = 0;
    for (int i = 7; i >= 2; --i)
        word = (word << 8) | b[i];
    const unsigned i = unsigned(word >> (3 * t)) & 7;
    if (i < 2)
        return i == 0 ? a0 : a1;
    if (a0 > a1)
        return Mean(8 - i, a0, i - 1, a1, 7).m_value;
    if (i >= 6)
        return i == 6 ? 0.0 : 255.0;
    return Mean(6 - i, a0, i - 1, a1, 5).m_value;
}

struct Case
{
    const char* name;
    int squishFlags;
    Qor::FormatKey key;
};

class SquishReference : public ::testing::TestWithParam<Case>
{
};

TEST_P(SquishReference, DecodesAsLibsquish)
{
    const Case& c = GetParam();
    const int width = 36, height = 20;
    const auto picture = Picture(width, height, 11);
    std::vector<uint8_t> blocks(size_t(squish::GetStorageRequirements(width, height, c.squishFlags)));
    squish::CompressImage(picture.data(), width, height, blocks.data(),
                          c.squishFlags | squish::kColourClusterFit);
    std::vector<uint8_t> reference(picture.size());
    squish::DecompressImage(reference.data(), width, height, blocks.data(), c.squishFlags);

    const auto* format = bctest::Format(c.key);
    const double* max = format->MaxValues();
    const auto pixels = bctest::DecodeAll(format, bctest::MakePlane(blocks, width, height));
    ASSERT_EQ(pixels.size(), size_t(width * height));
    const int across = (width + 3) / 4;
    const size_t blockBytes = c.squishFlags == squish::kDxt1 ? 8 : 16;
    for (const auto& p : pixels)
    {
        const uint8_t* block = &blocks[(size_t(p.m_y / 4) * across + size_t(p.m_x / 4)) * blockBytes];
        const unsigned t = unsigned((p.m_y % 4) * 4 + p.m_x % 4);
        std::array<double, 4> want = Bc1Texel(block + blockBytes - 8, t, c.squishFlags == squish::kDxt1);
        if (c.squishFlags == squish::kDxt3)
            want[3] = double((block[t / 2] >> (4 * (t % 2))) & 15);
        else if (c.squishFlags == squish::kDxt5)
            want[3] = Bc3Alpha(block, t);
        const uint8_t* expected = &reference[(size_t(p.m_y) * width + p.m_x) * 4];
        for (int ch = 0; ch < 4; ++ch)
        {
            ASSERT_EQ(p.m_value[ch + 1], want[size_t(ch)])
                << c.name << " (" << p.m_x << "," << p.m_y << ") channel " << ch;
            // libsquish widens endpoints by bit replication and interpolates in whole bytes, which
            // moves its values by less than one and a half steps from the unrounded ones.
            const double unit = p.m_value[ch + 1] / max[ch + 1] * 255.0;
            ASSERT_NEAR(unit, expected[ch], 1.5)
                << c.name << " (" << p.m_x << "," << p.m_y << ") channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bc1To3, SquishReference,
                         ::testing::Values(Case{"BC1", squish::kDxt1, Qor::MakeDxgiFormatKey(71)},
                                           Case{"BC2", squish::kDxt3, Qor::MakeDxgiFormatKey(74)},
                                           Case{"BC3", squish::kDxt5, Qor::MakeDxgiFormatKey(77)}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
