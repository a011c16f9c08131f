// BC6H and BC7 blocks of every mode against the texels an independent decoder gives for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BcTestSupport.h"
#include "pixels/PixelCoding.h"

namespace
{

// One line of the data file: the format name picks the key, and the texels are in row order.
struct GoldenBlock
{
    std::string m_format;
    std::vector<uint8_t> m_bytes;
    std::vector<std::vector<unsigned>> m_texels; // 16 texels of 3 (BC6H) or 4 (BC7) values
};

// Each line holds a format name, the block as hex digits, then texels split by spaces with their
// values split by commas. A file that cannot be opened gives an empty list, which the caller's
// count check turns into a failure.
std::vector<GoldenBlock> LoadGolden()
{
    std::ifstream in(VASTEL_PIXELS_BC_DATA "/bc6h-bc7-golden.txt");
    std::vector<GoldenBlock> blocks;
    for (std::string line; std::getline(in, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        GoldenBlock block;
        std::string hex, texel;
        fields >> block.m_format >> hex;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            block.m_bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
        // BC7 values are decimal bytes, BC6H values are hex half-float patterns: "10" means ten in
        // one and sixteen in the other.
        const int base = block.m_format == "BC7" ? 10 : 16;
        while (fields >> texel)
        {
            std::vector<unsigned> values;
            std::istringstream parts(texel);
            for (std::string v; std::getline(parts, v, ',');)
                values.push_back(unsigned(std::stoul(v, nullptr, base)));
            block.m_texels.push_back(values);
        }
        blocks.push_back(block);
    }
    return blocks;
}

} // namespace

// BC6H texels are exact halves; BC7 texels are the 8-bit values times the single-precision 1/255.
TEST(GoldenBptc, EveryModeDecodesToTheIndependentDecodersTexels)
{
    const auto golden = LoadGolden();
    // Stops here on a missing or cut file; otherwise the loop could run over too few blocks and
    // still pass.
    ASSERT_EQ(golden.size(), 145u);
    const std::pair<const char*, Qor::FormatKey> formats[] = {{"BC6H_UF16", Qor::MakeDxgiFormatKey(95)},
                                                              {"BC6H_SF16", Qor::MakeDxgiFormatKey(96)},
                                                              {"BC7", Qor::MakeDxgiFormatKey(98)}};
    for (const GoldenBlock& block : golden)
    {
        // The index comes from the element's address, so the loop must take blocks by reference,
        // not by copy.
        SCOPED_TRACE(block.m_format + " block " + std::to_string(&block - golden.data()));
        ASSERT_EQ(block.m_bytes.size(), 16u);
        ASSERT_EQ(block.m_texels.size(), 16u);
        // Zero marks a name that matched no entry, and the assertion below rejects it.
        Qor::FormatKey key = 0;
        for (const auto& [name, k] : formats)
            if (block.m_format == name)
                key = k;
        ASSERT_NE(key, 0u);
        const auto pixels = bctest::DecodeAll(bctest::Format(key), bctest::MakePlane(block.m_bytes, 4, 4));
        ASSERT_EQ(pixels.size(), 16u);
        for (const Qor::Pixel& p : pixels)
        {
            // Looked up by the texel's own position, so the order of the stream does not matter
            // here.
            const auto& expected = block.m_texels[size_t(p.m_y * 4 + p.m_x)];
            for (unsigned c = 0; c < expected.size(); ++c)
            {
                // The BC7 product is rounded to float before it is widened. Dividing by 255 in
                // double would differ in the low bits and fail the exact comparison.
                const double want = key == formats[2].second ? double(float(expected[c]) * (1.0f / 255.0f))
                                                             : Qor::HalfToDouble(uint16_t(expected[c]));
                EXPECT_TRUE(bctest::SameBits(p.m_value[1 + c], want))
                    << "texel " << p.m_x << "," << p.m_y << " channel " << c << ": " << p.m_value[1 + c]
                    << " vs " << want;
            }
        }
    }
}
