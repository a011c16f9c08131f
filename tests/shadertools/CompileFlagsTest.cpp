// Compile-flag text, the information block, and what debug-information values turn into.
#include <gtest/gtest.h>

#include "shadertools/ShaderTools.h"

using namespace vastel::shadertools;

namespace
{

// Checks the text side of shader compilation: flag bits to names, argument strings back to flag
// bits and defines, source lists put in order, and the information block that joins these results.
// The functions under test take plain values, so the tests share no state and can run in any
// order. They lean on one flag table, whose order decides which name claims a bit first.
TEST(CompileFlags, TextNamesEveryEntryWhoseBitsRemain)
{
    // An entry takes its bits away once it is named, so 0xC000 gives LEVEL2 alone and not LEVEL0
    // and LEVEL3 as well. LEVEL1 stands for no bits at all and appears just where no other entry
    // matched: for 0, and for 0x1000000, which has no entry.
    const struct
    {
        uint32_t flags;
        const char* text;
    } cases[] = {
        {0, "D3DCOMPILE_OPTIMIZATION_LEVEL1"},
        {0x1, "D3DCOMPILE_DEBUG"},
        {0x5, "D3DCOMPILE_DEBUG | D3DCOMPILE_SKIP_OPTIMIZATION"},
        {0xC000, "D3DCOMPILE_OPTIMIZATION_LEVEL2"},
        {0x4000, "D3DCOMPILE_OPTIMIZATION_LEVEL0"},
        {0x8000, "D3DCOMPILE_OPTIMIZATION_LEVEL3"},
        {0x1000000, "D3DCOMPILE_OPTIMIZATION_LEVEL1"},
        {0xC801, "D3DCOMPILE_DEBUG | D3DCOMPILE_ENABLE_STRICTNESS | D3DCOMPILE_OPTIMIZATION_LEVEL2"},
        {0x800000 | 0x1000000, "D3DCOMPILE_DEBUG_NAME_FOR_BINARY"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompileFlagsText(c.flags), c.text) << std::hex << c.flags;
}

TEST(CompileFlags, TableHasEveryEntryInOrderWithItsSwitch)
{
    std::vector<uint32_t> values;
    std::vector<std::u16string> switches;
    ForEachCompileFlag(
        [&](uint32_t value, const char16_t*, const char16_t* dxcSwitch)
        {
            values.push_back(value);
            switches.emplace_back(dxcSwitch);
        });
    ASSERT_EQ(values.size(), 25u);
    EXPECT_EQ(values[14], 0xC000u); // the combined level before its two bits
    EXPECT_EQ(values[15], 0x4000u);
    EXPECT_EQ(values[16], 0x8000u);
    EXPECT_EQ(values[24], 0x800000u);
    EXPECT_EQ(switches[0], u"/Zi");
    // An entry without a switch carries an empty string, not a null pointer, so the text can be
    // built from it directly.
    EXPECT_EQ(switches[1], u"");
    EXPECT_EQ(switches[22], u"/all_resources_bound");
}

TEST(CompileFlags, ArgumentsSetTheFlagsOfTheSwitchesTheyContain)
{
    // 0x1 for /Zi, 0x8000 for /O3 and 0x200000 for /all_resources_bound add up to 0x208001. Only
    // the spelling with a slash counts.
    EXPECT_EQ(FlagsFromArguments("/Zi /O3 /all_resources_bound"), 0x208001u);
    EXPECT_EQ(FlagsFromArguments("-Zi -O3 -all_resources_bound"), 0u);
    EXPECT_EQ(FlagsFromArguments("/Od"), 0u);
    EXPECT_EQ(FlagsFromArguments(""), 0u);
}

TEST(CompileFlags, DefinesKeepNamedPiecesWithOneOrNoValue)
{
    // The piece A=B=C has two equals signs and is dropped whole, which leaves two defines out of
    // three.
    const std::vector<ShaderMacro> defines = ParseDefines("/DFOO=1 /DBAR /DA=B=C");
    ASSERT_EQ(defines.size(), 2u);
    EXPECT_EQ(defines[0].Name, "FOO");
    EXPECT_EQ(defines[0].Definition, "1");
    EXPECT_EQ(defines[1].Name, "BAR");
    EXPECT_EQ(defines[1].Definition, "");
    EXPECT_TRUE(ParseDefines("").empty());
    EXPECT_TRUE(ParseDefines("/D=1").empty());
}

TEST(CompileFlags, SourceFilesComeMainFirstWithShortNames)
{
    // The initializers give the text first and the path second. The main file sits last here to
    // show that it is moved to the front.
    std::vector<Shader::SourceFile> files = {{"a", "C:/src/inc/a.hlsli", 0},
                                             {"b", "C:/src/inc/sub/b.hlsli", 0},
                                             {"main", "C:/src/shader.hlsl", 0}};
    ArrangeSourceFiles(files, "C:/src/shader.hlsl");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].FileName, "shader.hlsl");
    EXPECT_EQ(files[0].Text, "main");
    EXPECT_EQ(files[1].FileName, "a.hlsli");
    EXPECT_EQ(files[2].FileName, "sub\\b.hlsli");

    std::vector<Shader::SourceFile> two = {{"m", "C:/m.hlsl", 0}, {"i", "C:/inc/i.hlsli", 0}};
    ArrangeSourceFiles(two, "C:/none.hlsl");
    EXPECT_EQ(two[0].FileName, "m.hlsl");
    EXPECT_EQ(two[1].FileName, "i.hlsli"); // a single name is its own common prefix
}

TEST(CompileFlags, InformationBlockHasNoFinalLineBreak)
{
    std::vector<Shader::SourceFile> block = FormatShaderInfoText("main", "ps_6_0", 0, {});
    ASSERT_EQ(block.size(), 1u);
    EXPECT_EQ(block[0].Text, "Entrypoint: main\nTarget: ps_6_0\nFlags: D3DCOMPILE_OPTIMIZATION_LEVEL1");
    EXPECT_TRUE(block[0].FileName.empty());

    // With defines, a blank line parts them from the flags, and a define without a value leaves no
    // trailing space.
    block = FormatShaderInfoText("VSMain", "vs_5_0", 0x1, {{"FOO", "1"}, {"BAR", ""}});
    EXPECT_EQ(block[0].Text,
              "Entrypoint: VSMain\nTarget: vs_5_0\nFlags: D3DCOMPILE_DEBUG\n\n#define FOO 1\n#define BAR");
}

} // namespace
