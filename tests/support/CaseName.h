// Names of value-parameterised test cases made from what each case holds, so they stay the same from build to
// build.
#pragma once

#include <string>
#include <string_view>

namespace testsupport
{

// A case-name part gtest accepts: every character but a letter or a digit becomes '_' (dots, spaces, "::").
inline std::string CaseName(std::string_view text)
{
    std::string name(text);
    for (char& c : name)
    {
        const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letterOrDigit)
            c = '_';
    }
    return name;
}

// The name generator of a suite whose cases each carry their name in one text member:
// INSTANTIATE_TEST_SUITE_P(Prefix, Suite, values, testsupport::NameByMember<&Case::name>{}).
template <auto Member> struct NameByMember
{
    template <typename Info> std::string operator()(const Info& info) const
    {
        return CaseName(info.param.*Member);
    }
};

} // namespace testsupport
