// Deferred compiler calls: after the frame, a shader made from the same bytecode takes the compilation's
// entry point, target, flags, messages, defines and sources.
#include <gtest/gtest.h>

#include "ShaderFixtures.h"
#include "StateBuilderTestSupport.h"
#include "shadertools/ShaderTools.h"

namespace
{

using namespace statebuilder_test;

std::string Text(const vastel::D3DShader& shader, ShaderCodeLanguage language)
{
    const auto found = shader.Code().find(language);
    return found == shader.Code().end() || found->second.empty() ? "<none>" : found->second.front().Text;
}

TEST(CompilerCalls, MatchingShadersTakeTheCompilationsInformationInOrder)
{
    const std::string ps = Quoted(FixtureBytecode("multiplyalpha_ftof_pm_rgba_ps.h"));
    const std::string vs = Quoted(FixtureBytecode("fullscreen_vs.h"));
    Replay replay;
    replay.Write(
        "payload back-buffer 0\n"
        // Compiled before the state is made: the call waits for the end of the frame.
        "call D3DCompile2 { _psrcdata: \"float4 main() : SV_Target { return 0; }\" _pentrypoint: \"main\""
        " _ptarget: \"ps_4_0\" _flags1: 2048 _pdefines { _name: \"A\" _definition: \"1\" }"
        " _pdefines { _name: \"\" _definition: \"2\" } _pdefines { _name: \"B\" } compiled_code: " +
        ps + " compiled_errors: \"warning X3206\" }\n" +
        "call ID3D12Device::CreateGraphicsPipelineState { _self: 1 _pppipelinestate: 0x41 _pdesc { _vs { "
        "_pshaderbytecode: " +
        vs + " } _ps { _pshaderbytecode: " + ps +
        " } } }\n"
        // A second compilation of the same bytes: its flags are 0 and so leave the first call's.
        "call D3DCompile2 { _psrcdata: \"another text\" _pentrypoint: \"main2\" _ptarget: \"ps_4_1\""
        " _pdefines { _name: \"C\" _definition: \"3\" } compiled_code: " +
        ps +
        " }\n"
        // Debug information that names no sources replaces the vertex shader's empty one.
        "call D3DCompile2 { _psrcdata: \"vs text\" _pentrypoint: \"vmain\" compiled_code: " +
        vs +
        " compiled_code_with_pdb: \"not a container\" }\n"
        // Bytes that made no shader, and a failed compilation, change nothing.
        "call D3DCompile2 { _pentrypoint: \"other\" compiled_code: \"other bytes\" }\n"
        "call D3DCompile2 { _pentrypoint: \"failed\" }\n"
        "end\n");
    replay.builder->ReplayFrame();
    EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
    const auto state = At<vastel::D3D12GraphicsPipelineState>(*replay.builder, 1, 0x41);
    ASSERT_TRUE(state && state->PS() && state->VS());
    const vastel::D3DShader& pixel = *state->PS();
    EXPECT_EQ(pixel.EntryPoint(), "main2");
    EXPECT_EQ(pixel.Target(), "ps_4_1");
    EXPECT_EQ(pixel.Flags1(), 2048u);
    EXPECT_EQ(pixel.ErrorMessages(), "");
    ASSERT_EQ(pixel.Defines().size(), 2u);
    EXPECT_EQ(pixel.Defines()[0].Name + "=" + pixel.Defines()[0].Definition, "A=1");
    EXPECT_EQ(pixel.Defines()[1].Name + "=" + pixel.Defines()[1].Definition, "C=3");
    // The first call's text filled the empty source; the second finds it filled and keeps it.
    ASSERT_EQ(pixel.Code().at(ShaderCodeLanguage::Source).size(), 1u);
    EXPECT_EQ(Text(pixel, ShaderCodeLanguage::Source), "float4 main() : SV_Target { return 0; }");
    EXPECT_EQ(pixel.Code().at(ShaderCodeLanguage::Source).front().FileName, "");
    EXPECT_EQ(
        Text(pixel, ShaderCodeLanguage::DescriptionText),
        vastel::shadertools::FormatShaderInfoText("main2", "ps_4_1", 2048, pixel.Defines()).front().Text);

    const vastel::D3DShader& vertex = *state->VS();
    EXPECT_EQ(vertex.EntryPoint(), "vmain");
    EXPECT_EQ(vertex.Target(), "");
    EXPECT_TRUE(vertex.Code().at(ShaderCodeLanguage::Source).empty());
}

} // namespace
