// Inputs kept from fuzzing the shader tools, replayed through the fuzz target's own paths.
#include <gtest/gtest.h>

#include <filesystem>

#include "FuzzInput.h"
#include "TestSupport.h"

namespace
{

TEST(FuzzRegressions, KeptInputsRunCleanly)
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SHADERTOOLS_FUZZ_REGRESSIONS))
    {
        SCOPED_TRACE(entry.path().string());
        const std::vector<uint8_t> bytes = shadertools_test::ReadBytes(entry.path().string());
        shadertools_fuzz::RunShaderToolsInput(bytes.data(), bytes.size());
        ++count;
    }
    EXPECT_GT(count, 0u);
}

} // namespace
