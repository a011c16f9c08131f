// The first line where two texts part, for a failure message that stays short however long the texts are.
#pragma once

#include <sstream>
#include <string>

namespace testsupport
{

// Empty when the texts are equal, else the line number and that line of each, named by the labels.
inline std::string FirstDifference(const std::string& first, const std::string& second,
                                   const char* firstLabel = "expected", const char* secondLabel = "got")
{
    std::istringstream a(first), b(second);
    std::string lineA, lineB;
    for (int line = 1;; ++line)
    {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB)
            return "";
        if (moreA != moreB || lineA != lineB)
            return "line " + std::to_string(line) + ": " + firstLabel + " '" + (moreA ? lineA : "<end>") +
                   "', " + secondLabel + " '" + (moreB ? lineB : "<end>") + "'";
    }
}

} // namespace testsupport
