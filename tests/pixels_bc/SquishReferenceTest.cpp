// BC1 to BC3 blocks made by libsquish decode, after scaling by the formats' maxima, to libsquish's own decode.
#include <gtest/gtest.h>

#include <squish.h>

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
    squish::CompressImage(picture.data(), width, height, blocks.data(), c.squishFlags | squish::kColourClusterFit);
    std::vector<uint8_t> reference(picture.size());
    squish::DecompressImage(reference.data(), width, height, blocks.data(), c.squishFlags);

    const auto* format = bctest::Format(c.key);
    const double* max = format->MaxValues();
    const auto pixels = bctest::DecodeAll(format, bctest::MakePlane(blocks, width, height));
    ASSERT_EQ(pixels.size(), size_t(width * height));
    int exact = 0;
    for (const auto& p : pixels)
    {
        const uint8_t* expected = &reference[(size_t(p.m_y) * width + p.m_x) * 4];
        for (int ch = 0; ch < 4; ++ch)
        {
            const double unit = p.m_value[ch + 1] / max[ch + 1] * 255.0;
            // libsquish widens endpoints by bit replication and interpolates in whole bytes; the
            // unrounded values differ from it by less than one and a half steps.
            ASSERT_NEAR(unit, expected[ch], 1.5) << c.name << " (" << p.m_x << "," << p.m_y << ") channel " << ch;
            exact += std::lround(unit) == expected[ch];
        }
    }
    // Most values agree exactly after rounding.
    EXPECT_GT(exact, int(pixels.size() * 4 * 6 / 10));
}

INSTANTIATE_TEST_SUITE_P(Bc1To3, SquishReference,
                         ::testing::Values(Case{"BC1", squish::kDxt1, Qor::MakeDxgiFormatKey(71)},
                                           Case{"BC2", squish::kDxt3, Qor::MakeDxgiFormatKey(74)},
                                           Case{"BC3", squish::kDxt5, Qor::MakeDxgiFormatKey(77)}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
