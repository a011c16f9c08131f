// Inputs kept from fuzzing the channel's readers, replayed through the fuzzer's own decoding.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "DecodeInput.h"

namespace
{

// Nothing here compares a decoded value; an exception that escapes DecodeInput fails the test.
TEST(ChannelFuzzRegressions, EveryKeptInputDecodesOrFailsCleanly)
{
    size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VASTEL_PLAYBACK_FUZZ_REGRESSIONS))
    {
        // Binary mode keeps line-end bytes from being translated on platforms that do so.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        SCOPED_TRACE(entry.path().filename().string());
        playback_fuzz::DecodeInput(bytes.data(), bytes.size());
        ++replayed;
    }
    // An empty folder would skip the loop and pass without testing anything.
    EXPECT_GT(replayed, 0u) << "the kept inputs are missing";
}

} // namespace
