// Golden files for C++ tests: a text the test produces, compared with a kept expected file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport
{

// VASTEL_UPDATE_GOLDEN=1 (any value but empty or 0) asks for the expected files to be rewritten, the
// same switch the command-line golden tests (vastel_golden_test) obey.
inline bool UpdatingGolden()
{
    const char* value = std::getenv("VASTEL_UPDATE_GOLDEN");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

// Compares actual with the expected file at path, or rewrites the file when asked to.
inline void ExpectGolden(const std::string& actual, const std::string& path)
{
    if (UpdatingGolden())
    {
        std::ofstream out(path, std::ios::binary);
        out << actual;
        ASSERT_TRUE(out.good()) << "cannot write " << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no expected file " << path << "; VASTEL_UPDATE_GOLDEN=1 writes it";
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(actual, kept.str()) << "the output differs from " << path
                                  << "; if the change is intended, VASTEL_UPDATE_GOLDEN=1 rewrites it";
}

} // namespace testsupport
