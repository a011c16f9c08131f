// Listings of hand-assembled shaders against kept golden files: what the compiler writes for constant
// buffers, structured buffers, class linkage, debug messages, comparison samplers, the header's notes and
// shader model 5.1 register spaces and ranges.
#include <gtest/gtest.h>

#include <cstring>

#include "DxbcAssembler.h"
#include "Golden.h"
#include "TestSupport.h"
#include "shadercompiler/Disassembler.h"

using namespace shadertools_test;

namespace
{

std::string GoldenPath(const std::string& name)
{
    return std::string(SHADERTOOLS_DATA_DIR) + "/golden/" + name;
}

std::string Listing(const std::vector<uint8_t>& container)
{
    std::string text, error;
    EXPECT_TRUE(vastel::dxbc::Disassemble(container, text, &error)) << error;
    return text;
}

constexpr uint32_t kPs50 = 0x00000050, kRdefPs50 = 0xFFFF0500;
const char* const kCompiler930 = "Microsoft (R) HLSL Shader Compiler 9.30.9200.16384";

const TypeDesc kFloat4{1, 3, 1, 4, 0, "", {}};
const TypeDesc kFloat3{1, 3, 1, 3, 0, "", {}};
const TypeDesc kFloat{0, 3, 1, 1, 0, "", {}};
const TypeDesc kLight{5, 0, 1, 8, 0, "Light", {{"m_vLightColor", &kFloat4, 0}, {"m_fPower", &kFloat, 16}}};
const TypeDesc kParticle{5, 0, 1, 4, 0, "", {{"pos", &kFloat3, 0}, {"age", &kFloat, 12}}};
const TypeDesc kInterface{7, 0, 1, 1, 0, "iBaseLight", {}};

// A pixel shader with a constant buffer holding a structure, a structured buffer, a comparison sampler,
// a feature note, sample-frequency input and a debug message; instructions the compiler writes its own way.
std::vector<uint8_t> PixelShader(const std::string& creator)
{
    const std::vector<BufferDesc> buffers = {
        {"cbPerObject", 0, 48, {{"g_vTint", 0, 16, 2, &kFloat4}, {"g_light", 16, 20, 2, &kLight}}},
        {"g_particles", 3, 16, {{"$Element", 0, 16, 2, &kParticle}}}};
    const std::vector<BindingDesc> bindings = {{"g_shadow", 3, 0, 0, 0, 0, 1, 2},
                                               {"g_particles", 5, 6, 1, 16, 0, 1, 0},
                                               {"cbPerObject", 0, 0, 0, 0, 0, 1, 1}};
    const std::vector<uint32_t> message = TextTokens("%0 is fine!\tok");
    // clang-format off
    std::vector<uint32_t> body = {
        Op(106, 1, 1),                            // dcl_globalFlags refactoringAllowed
        Op(89, 4), Swizzled(8, kXyzw, 2), 0, 3,   // dcl_constantbuffer cb0[3]
        Op(90, 3, 1), Bare(6), 0,                 // dcl_sampler s0, mode_comparison
        Op(162, 4), Bare(7), 0, 16,               // dcl_resource_structured t0, 16
        Op(99, 4, 1), Masked(1, 1), 1, 7,         // dcl_input_ps_sgv v1.x, primitive_id
        Op(98, 3, 6), Masked(1, 3), 2,            // dcl_input_ps linear sample v2.xy
        Op(101, 3), Masked(2, 0xF), 0,            // dcl_output o0.xyzw
        Op(104, 2), 2,                            // dcl_temps 2
        // printf with one operand (r1.z): id, format, characters, operands, operand dwords
        Op(53, 0, 4), uint32_t(9 + message.size()), 0x00200102, 1, 14, 1, 2, Selected(0, 2), 1,
    };
    body.insert(body.end(), message.begin(), message.end());
    body.insert(body.end(), {
        Op(54, 5), Masked(0, 1), 0, kImmediate, 0x80000000,                   // mov r0.x, l(-0.0)
        Op(110, 8), Masked(0, 3), 1, Swizzled(7, 0x04), 1, kImmediate, 0, 0,  // samplepos, one padding dword
        Op(46, 12) | 1u << 31, 0x80002201, 0x80000102, 0x00155543,            // ldms, offsets, texture2dms
        Masked(0, 0xF), 0, Swizzled(0, kXyzw), 1, Swizzled(7, kXyzw), 2, kImmediate, 0,
        Op(190, 1, 3),                                                        // sync_g_t
        Op(62, 1),                                                            // ret
    });
    // clang-format on
    return Container(
        {{"RDEF", ResourceDefinitions(kRdefPs50, creator, buffers, bindings)},
         {"ISGN", Signature({{"SV_PrimitiveID", 0, 7, 1, 1, 1, 1}, {"TEXCOORD", 0, 0, 3, 2, 3, 3}})},
         {"OSGN", Signature({{"SV_Target", 0, 64, 3, 0, 0xF, 0}})},
         {"SFI0", {1, 0, 0, 0, 0, 0, 0, 0}},
         {"SHEX", TokenBytes(Program(kPs50, body))}});
}

// Class linkage: function bodies, tables, an interface, a call through it, the this-pointer buffer, the
// class types and interface slots.
std::vector<uint8_t> LinkageShader()
{
    const std::vector<BufferDesc> buffers = {
        {"$ThisPointer", 2, 16, {{"g_abstractLight", 0, 1, 2, &kInterface}}}};
    // clang-format off
    const std::vector<uint32_t> body = {
        Op(144, 2), 0,                            // dcl_function_body fb0
        Op(144, 2), 1,                            // dcl_function_body fb1
        Op(145, 4), 0, 1, 0,                      // dcl_function_table ft0 = {fb0}
        Op(145, 4), 1, 1, 1,                      // dcl_function_table ft1 = {fb1}
        Op(146, 6), 0, 1, 1u << 16 | 2, 0, 1,     // dcl_interface fp0[1][1] = {ft0, ft1}
        Op(101, 3), Masked(2, 0xF), 0,            // dcl_output o0.xyzw
        Op(120, 5), 3, Bare(19, 2), 0, 0,         // fcall fp0[0][3]: call site 3
        Op(62, 1),                                // ret
    };
    // clang-format on
    return Container({{"RDEF", ResourceDefinitions(kRdefPs50, kCompiler930, buffers, {})},
                      {"ISGN", Signature({})},
                      {"OSGN", Signature({{"SV_Target", 0, 64, 3, 0, 0xF, 0}})},
                      {"IFCE", ClassLinkage({{"cAmbientLight", 0}, {"cHemiLight", 1}},
                                            {{1, {0, 1}, {0, 1}}, {2, {1}, {1}}}, 3)},
                      {"SHEX", TokenBytes(Program(kPs50, body))}});
}

// Shader model 5.1 bindings: a register space other than 0 and ranges without an upper bound, in the
// bindings table and in the declarations.
std::vector<uint8_t> RangesShader()
{
    constexpr uint32_t kPs51 = 0x00000051, kRdefPs51 = 0xFFFF0501, kUnbounded = 0xFFFFFFFF;
    const std::vector<BufferDesc> buffers = {{"cbFrame", 0, 16, {{"g_vTint", 0, 16, 2, &kFloat4}}}};
    const std::vector<BindingDesc> bindings = {{"g_sampler", 3, 0, 0, 0, 2, 1, 0, 1, 0},
                                               {"g_shadow", 2, 5, 4, 0xFFFFFFFF, 3, 1, 12, 1, 0},
                                               {"g_textures", 2, 5, 4, 0xFFFFFFFF, 0, 0, 12, 2, 1},
                                               {"g_outputs", 4, 5, 1, 0, 0, 0, 12, 0, 0},
                                               {"cbFrame", 0, 0, 0, 0, 0, 1, 0, 0, 0}};
    // clang-format off
    const std::vector<uint32_t> body = {
        Op(89, 7), Bare(8, 3) | 2 | 1 << 2 | kXyzw << 4, 0, 0, 0, 1, 0, // dcl_constantbuffer CB0[0:0][1], space=0
        Op(90, 6), Bare(6, 3), 0, 2, 2, 1,                               // dcl_sampler S0[2:2], space=1
        Op(88, 7, 3), Bare(7, 3), 0, 3, 3, 0x5555, 1,                    // dcl_resource_texture2d T0[3:3], space=1
        Op(88, 7, 3), Bare(7, 3), 1, 0, kUnbounded, 0x5555, 2,           // T1[0:*], space=2
        Op(156, 7, 1), Bare(30, 3), 0, 0, kUnbounded, 0x5555, 0,         // dcl_uav_typed_buffer U0[0:*], space=0
        Op(101, 3), Masked(2, 0xF), 0,                                   // dcl_output o0.xyzw
        Op(62, 1),                                                       // ret
    };
    // clang-format on
    return Container({{"RDEF", ResourceDefinitions(kRdefPs51, "Microsoft (R) HLSL Shader Compiler 10.1",
                                                   buffers, bindings)},
                      {"ISGN", Signature({})},
                      {"OSGN", Signature({{"SV_Target", 0, 64, 3, 0, 0xF, 0}})},
                      {"SHEX", TokenBytes(Program(kPs51, body))}});
}

TEST(Listing, HandAssembledShadersReadAsTheCompilerWritesThem)
{
    const struct
    {
        const char* golden;
        std::vector<uint8_t> container;
    } cases[] = {
        {"pixel-9.30.txt", PixelShader(kCompiler930)},
        {"linkage.txt", LinkageShader()},
        {"ranges-5.1.txt", RangesShader()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.golden);
        testsupport::ExpectGolden(Listing(c.container), GoldenPath(c.golden));
    }
}

// Immediate constant buffers: values untyped (integers, floats, negative zero), floats as the compiler's
// runtime prints them, continuation lines under the first vector.
TEST(Listing, ImmediateConstantBufferValuesAndLayout)
{
    const std::vector<uint32_t> tokens = Program(kPs50, {Op(53, 0, 3), 10, 0x3F800000, 0, 0x80000000, 5,
                                                         0xF60008CC, 0xFFFFFFFF, 0x7F800000, 0x42280000});
    std::string text;
    ASSERT_TRUE(vastel::dxbc::DisassembleTokens(tokens, text));
    testsupport::ExpectGolden(text, GoldenPath("immediate-constants.txt"));
}

// The signature tables' Format column, the bindings table and the line that closes the creator's block
// follow the compiler that wrote the shader.
TEST(Listing, TableLayoutFollowsTheCompilerVersion)
{
    const struct
    {
        const char* creator;
        const char* signatureRule;
        const char* bindingsRule;
        const char* afterCreator;
    } cases[] = {
        {"Microsoft (R) HLSL Shader Compiler 9.29.952.3111",
         "// -------------------- ----- ------ -------- -------- ------ ------\n",
         "// ------------------------------ ---------- ------- ----------- ---- --------\n",
         "//\n//\n// Note"},
        {kCompiler930, "// -------------------- ----- ------ -------- -------- ------- ------\n",
         "// ------------------------------ ---------- ------- ----------- ---- --------\n",
         "//\n//\n///\n// Note"},
        {"Microsoft (R) HLSL Shader Compiler 9.30.9200.20714",
         "// -------------------- ----- ------ -------- -------- ------- ------\n",
         "// ------------------------------ ---------- ------- ----------- ---- --------\n",
         "//\n//\n///\n// Note"},
        {"Microsoft (R) HLSL Shader Compiler 6.3.9600.16384",
         "// -------------------- ----- ------ -------- -------- ------- ------\n",
         "// ------------------------------ ---------- ------- ----------- ---- --------\n",
         "//\n//\n// Note"},
        {"Microsoft (R) HLSL Shader Compiler 10.1",
         "// -------------------- ----- ------ -------- -------- ------- ------\n",
         "// ------------------------------ ---------- ------- ----------- -------------- ------\n",
         "//\n//\n// Note"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.creator);
        const std::string text = Listing(PixelShader(c.creator));
        EXPECT_NE(text.find(c.signatureRule), std::string::npos);
        EXPECT_NE(text.find(c.bindingsRule), std::string::npos);
        const std::string creatorLine = std::string("// Generated by ") + c.creator + "\n";
        EXPECT_EQ(text.find(creatorLine), 3u);
        EXPECT_EQ(text.find(c.afterCreator), 3u + creatorLine.size());
    }
}

} // namespace

// Every dword of the assembled shaders replaced in turn (lengths, counts, operand tokens, message sizes):
// the listing is written or refused, never read outside the container.
TEST(Listing, MutatedShadersAreListedOrRefusedWithinTheirBytes)
{
    for (const std::vector<uint8_t>& shader : {PixelShader(kCompiler930), LinkageShader()})
        for (size_t at = 0; at + 4 <= shader.size(); at += 4)
        {
            uint32_t original;
            std::memcpy(&original, &shader[at], 4);
            for (uint32_t value : {0u, 0xFFFFFFFFu, original ^ 0x80000000u, original + 1, original >> 1})
            {
                std::vector<uint8_t> mutated = shader;
                std::memcpy(&mutated[at], &value, 4);
                std::string text;
                if (!vastel::dxbc::Disassemble(mutated, text))
                    continue;
                EXPECT_NE(text.find("_"), std::string::npos)
                    << "offset " << at; // a shader-model line at least
            }
        }
}

// Names longer than any formatting buffer are written whole, in the buffer table and in the bindings table.
TEST(Listing, LongNamesAreWrittenWhole)
{
    const std::string name(600, 'n');
    const std::vector<BufferDesc> buffers = {{name, 0, 16, {{name, 0, 16, 2, &kFloat4}}}};
    const std::vector<BindingDesc> bindings = {{name, 0, 0, 0, 0, 0, 1, 0}};
    const std::string text =
        Listing(Container({{"RDEF", ResourceDefinitions(kRdefPs50, kCompiler930, buffers, bindings)},
                           {"SHEX", TokenBytes(Program(kPs50, {Op(62, 1)}))}}));
    EXPECT_NE(text.find("// cbuffer " + name + "\n"), std::string::npos);
    EXPECT_NE(text.find("//   float4 " + name + ";// Offset:    0 Size:    16\n"), std::string::npos);
    EXPECT_NE(text.find("// " + name + "    cbuffer      NA          NA    0        1\n"), std::string::npos);
}

// A text longer than any listing is refused whole, whatever part of the shader makes it long: here the
// largest floats of an immediate constant buffer, each some fifty characters from four bytes.
TEST(Listing, AListingBeyondItsBoundIsRefused)
{
    std::vector<uint32_t> body = {Op(53, 0, 3), 2 + 320000};
    body.resize(body.size() + 320000, 0xFF7FFFFF);
    body.push_back(Op(62, 1));
    const std::vector<uint8_t> container = Container({{"SHEX", TokenBytes(Program(kPs50, body))}});
    std::string text, error;
    EXPECT_FALSE(vastel::dxbc::Disassemble(container, text, &error));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(error, "listing beyond 16000000 bytes");
}

// Each open if, loop, switch or else indents the lines after it: nesting alone makes a text of the square of
// the program's size. The text is held to its limit while it is written, so the most its buffer ever held
// (its capacity, which a refusal keeps) stays within a few times the limit.
TEST(Listing, NestingAndLongOperandsAreRefusedWhileTheTextIsWritten)
{
    const auto repeated = [](std::vector<uint32_t> instruction, size_t times)
    {
        std::vector<uint32_t> body;
        for (size_t i = 0; i < times; ++i)
            body.insert(body.end(), instruction.begin(), instruction.end());
        body.push_back(Op(62, 1));
        return Container({{"SHEX", TokenBytes(Program(kPs50, body))}});
    };
    // mov r0.xy, d(max, max): two of the longest doubles, some 650 characters from 32 bytes.
    const std::vector<uint32_t> longestDoubles = {Op(54, 8),  Masked(0, 3), 0,          0x5002,
                                                  0xFFFFFFFF, 0x7FEFFFFF,   0xFFFFFFFF, 0x7FEFFFFF};
    const struct
    {
        const char* what;
        std::vector<uint8_t> container;
    } cases[] = {
        {"8192 nested loops", repeated({Op(48, 1)}, 8192)},
        {"8192 nested ifs", repeated({Op(31, 3, 0x80), Selected(0, 0), 0}, 8192)},
        {"8192 nested switches", repeated({Op(76, 3), Selected(0, 0), 0}, 8192)},
        {"if and else in turn", repeated({Op(31, 3), Selected(0, 0), 0, Op(18, 1)}, 4096)},
        {"3 MiB of the longest doubles", repeated(longestDoubles, 3 * 1024 * 1024 / 32)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string text, error;
        EXPECT_FALSE(vastel::dxbc::Disassemble(c.container, text, &error));
        EXPECT_EQ(error, "listing beyond 16000000 bytes");
        EXPECT_TRUE(text.empty());
        EXPECT_LE(text.capacity(), 3 * vastel::dxbc::kMaxListingBytes);
    }
}
