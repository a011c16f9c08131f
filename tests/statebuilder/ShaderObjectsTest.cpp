// Shader objects made from the shader tools' real compiler fixtures: once per bytecode, with their
// registers, compile information, names and layout texts, and their nodes and links in the usage graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "ShaderFixtures.h"
#include "StateBuilderTestSupport.h"
#include "shadertools/ShaderTools.h"
#include "statebuilder/Handlers.h"

namespace
{

using namespace statebuilder_test;
using vastel::D3D12ComputePipelineState;
using vastel::D3D12GraphicsPipelineState;
using vastel::D3DShader;

const std::string kVs = "fullscreen_vs.h";
const std::string kPs = "multiplyalpha_ftof_pm_rgba_ps.h";
const std::string kCs = "resolve_clear_32bpp_cs.h";
const std::string kGs = "buffertotexture11_gs.h";

std::string Stage(const std::string& field, const std::string& fixture)
{
    return field + " { _pshaderbytecode: " + Quoted(FixtureBytecode(fixture)) + " } ";
}

std::string Graphics(uint64_t id, const std::string& stages)
{
    return "call ID3D12Device::CreateGraphicsPipelineState { _self: 1 _pppipelinestate: " +
           std::to_string(id) + " _pdesc { " + stages + "} }\n";
}

std::string Compute(uint64_t id, const std::string& fixture)
{
    return "call ID3D12Device::CreateComputePipelineState { _self: 1 _pppipelinestate: " +
           std::to_string(id) + " _pdesc { " + Stage("_cs", fixture) + "} }\n";
}

struct Range
{
    uint32_t kind;
    uint8_t read;
    uint8_t written;
    uint32_t reg;
    uint32_t space;
    uint32_t size;
    uint32_t count;
    bool operator==(const Range&) const = default;
};

std::vector<Range> Ranges(const D3DShader& shader)
{
    std::vector<Range> ranges;
    for (const auto& r : shader.RegisterRanges())
        ranges.push_back({r.Kind, r.FirstFlag, r.SecondFlag, r.BaseRegister, r.RegisterSpace,
                          r.ConstantBufferSize, r.RegisterCount});
    return ranges;
}

std::string Listing(const D3DShader& shader, ShaderCodeLanguage language)
{
    const auto found = shader.Code().find(language);
    return found == shader.Code().end() || found->second.empty() ? "<none>" : found->second.front().Text;
}

TEST(ShaderObjects, EachStageGetsItsShaderWithRegistersAndCompileInformation)
{
    Replay replay;
    replay.Write("payload back-buffer 0\n" + Compute(0x40, kCs) +
                 Graphics(0x41, Stage("_vs", kVs) + Stage("_ps", kPs) + Stage("_gs", kGs)) + "end\n");
    replay.builder->ReplayFrame();
    EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
    const auto compute = At<D3D12ComputePipelineState>(*replay.builder, 1, 0x40);
    const auto graphics = At<D3D12GraphicsPipelineState>(*replay.builder, 1, 0x41);
    ASSERT_TRUE(compute && graphics);
    ASSERT_TRUE(compute->CS() && graphics->VS() && graphics->PS() && graphics->GS());
    EXPECT_EQ(graphics->DS(), nullptr);
    EXPECT_EQ(graphics->HS(), nullptr);

    const struct
    {
        const D3DShader* shader;
        uint64_t id;
        ShaderType type;
        const char* entryPoint;
        const char* target;
        std::vector<Range> ranges;
    } cases[] = {
        // A typed UAV the shader only stores to, and a constant buffer of one row.
        {compute->CS(),
         0x400a,
         ShaderType::Compute,
         "CSMain",
         "cs_5_1",
         {{2, 0, 1, 0, 0, 1, 1}, {3, 0, 0, 0, 0, 1, 1}}},
        // The system-value input is still a register of the shader.
        {graphics->VS(), 0x4101, ShaderType::Vertex, "VSMain", "vs_5_1", {{6, 0, 0, 0, 0, 1, 1}}},
        {graphics->PS(),
         0x4108,
         ShaderType::Pixel,
         "PSMain",
         "ps_4_0",
         {{1, 0, 0, 0, 0, 1, 1}, {4, 0, 0, 0, 0, 1, 1}, {7, 0, 0, 0, 0, 1, 1}}},
        // Inputs are registers of vertex shaders only.
        {graphics->GS(), 0x4105, ShaderType::Geometry, "GSMain", "gs_4_0", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(c.shader->Id(), c.id);
        EXPECT_EQ(c.shader->Type(), c.type);
        EXPECT_EQ(c.shader->EntryPoint(), c.entryPoint);
        EXPECT_EQ(c.shader->Target(), c.target);
        EXPECT_EQ(c.shader->Flags1() & 0x100, 0u);
        EXPECT_EQ(Ranges(*c.shader), c.ranges);
        EXPECT_NE(Listing(*c.shader, ShaderCodeLanguage::Dxbc).find(c.target), std::string::npos);
        EXPECT_EQ(Listing(*c.shader, ShaderCodeLanguage::Dxil), "<none>");
        // Bytecode without debug information has one empty source file.
        EXPECT_EQ(Listing(*c.shader, ShaderCodeLanguage::Source), "");
        EXPECT_EQ(Listing(*c.shader, ShaderCodeLanguage::DescriptionText),
                  vastel::shadertools::FormatShaderInfoText(c.entryPoint, c.target, c.shader->Flags1(), {})
                      .front()
                      .Text);
    }
    // ps_4_0 was compiled with flags 0x100 only: cleared, nothing is left.
    EXPECT_EQ(graphics->PS()->Flags1(), 0u);
}

TEST(ShaderObjects, IdenticalBytecodeSharesOneShaderCarryingTheFirstCreatorsId)
{
    Replay replay;
    replay.Write("payload back-buffer 0\n" + Graphics(0x41, Stage("_vs", kVs) + Stage("_ps", kPs)) +
                 Graphics(0x42, Stage("_vs", kVs)) +
                 // The same bytes as another stage of another kind of state are still the same shader.
                 Compute(0x43, kPs) + "end\n");
    replay.builder->ReplayFrame();
    const auto first = At<D3D12GraphicsPipelineState>(*replay.builder, 2, 0x41);
    const auto second = At<D3D12GraphicsPipelineState>(*replay.builder, 2, 0x42);
    const auto compute = At<D3D12ComputePipelineState>(*replay.builder, 2, 0x43);
    ASSERT_TRUE(first && second && compute);
    EXPECT_EQ(second->VS(), first->VS());
    EXPECT_EQ(second->PS(), nullptr);
    EXPECT_EQ(compute->CS(), first->PS());
    EXPECT_EQ(first->VS()->Id(), 0x4101u);
    EXPECT_EQ(compute->CS()->Id(), 0x4108u);
    // The second pipeline links to the shared node of the first; the host made one node per shader.
    const std::string vsNode = ResultLabel(*replay.host, "CreateShaderNode(");
    const std::string psNode = ResultLabel(*replay.host, "CreateShaderNode(", 2);
    EXPECT_EQ(ResultLabel(*replay.host, "CreateShaderNode(", 3), "none");
    const std::string links = replay.ListingFrom("CreatePipelineNode(0x41)");
    const std::string p1 = ResultLabel(*replay.host, "CreatePipelineNode(0x41)");
    const std::string p2 = ResultLabel(*replay.host, "CreatePipelineNode(0x42)");
    const std::string p3 = ResultLabel(*replay.host, "CreatePipelineNode(0x43)");
    for (const std::string& link : {p1 + ".Link(" + vsNode + ")", p1 + ".Link(" + psNode + ")",
                                    p2 + ".Link(" + vsNode + ")", p3 + ".Link(" + psNode + ")"})
        EXPECT_NE(links.find(link + "\n"), std::string::npos) << link;
    EXPECT_EQ(links.find(p2 + ".Link(" + psNode + ")"), std::string::npos);
}

TEST(ShaderObjects, RegisterMembersCarryNamesLayoutsAndFlags)
{
    Replay replay;
    replay.Write("payload back-buffer 0\n" + Compute(0x40, kCs) +
                 Graphics(0x41, Stage("_vs", kVs) + Stage("_ps", kPs)) + "end\n");
    replay.builder->ReplayFrame();
    const auto& host = *replay.host;
    auto classOf = [&](const char* letter)
    { return ResultLabel(host, std::string("DeclareRegisterClass(\"") + letter + "\""); };
    const std::string cs =
        ResultLabel(host, "CreateShaderNode(" + ResultLabel(host, "DeclareShaderStage(\"compute\""));
    const std::string vs =
        ResultLabel(host, "CreateShaderNode(" + ResultLabel(host, "DeclareShaderStage(\"vertex\""));
    const std::string ps =
        ResultLabel(host, "CreateShaderNode(" + ResultLabel(host, "DeclareShaderStage(\"pixel\""));
    const std::string listing = replay.ListingFrom("CreateShaderNode(");
    const struct
    {
        std::string node;
        std::string range;
        std::string layout;
    } cases[] = {
        // Written only: flag 1. The typed buffer's layout comes from its return type and components.
        {cs, "(" + classOf("u") + ", 0x1, 0, 0, \"xe_resolve_edram\")", "uint4;"},
        {cs, "(" + classOf("b") + ", 0x0, 0, 0, \"push_consts_xe\")",
         "uint2 xe_resolve_clear_value;uint xe_resolve_edram_info;uint xe_resolve_coordinate_info;"},
        {ps, "(" + classOf("t") + ", 0x0, 0, 0, \"TextureF\")", ""},
        {ps, "(" + classOf("o") + ", 0x1, 0, 0, \"SV_TARGET0\")", ""},
        {ps, "(" + classOf("s") + ", 0x0, 0, 0, \"Sampler\")", ""},
    };
    for (const auto& c : cases)
    {
        const std::string line = c.node + ".AddRegisterRange" + c.range + " -> ";
        const size_t at = listing.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        const size_t end = listing.find('\n', at);
        const std::string member = listing.substr(at + line.size(), end - at - line.size());
        EXPECT_EQ(listing.substr(end + 1, listing.find('\n', end + 1) - end - 1),
                  member + ".SetLayout(\"" + c.layout + "\")");
    }
    // SV_VertexID is a system value: the vertex shader's node has no member.
    EXPECT_EQ(listing.find(vs + ".AddRegisterRange"), std::string::npos);
    const uint64_t psId = 0x4108;
    EXPECT_EQ(replay.builder->ShaderRenderTargets().at(psId), std::vector<uint32_t>{0});
    EXPECT_EQ(replay.builder->ShaderRenderTargets().count(0x400a), 0u);
    EXPECT_EQ(replay.builder->ShaderDepthOutputs().count(psId), 0u);
}

TEST(ShaderObjects, WithoutAHostShadersAreMadeButNoNodesOrOutputs)
{
    Replay replay;
    replay.Write("payload back-buffer 0\n" + Graphics(0x41, Stage("_vs", kVs) + Stage("_ps", kPs)) + "end\n",
                 false);
    replay.builder->ReplayFrame();
    const auto graphics = At<D3D12GraphicsPipelineState>(*replay.builder, 0, 0x41);
    ASSERT_TRUE(graphics && graphics->PS());
    EXPECT_EQ(Ranges(*graphics->PS()),
              (std::vector<Range>{{1, 0, 0, 0, 0, 1, 1}, {4, 0, 0, 0, 0, 1, 1}, {7, 0, 0, 0, 0, 1, 1}}));
    EXPECT_TRUE(replay.builder->ShaderRenderTargets().empty());
    EXPECT_TRUE(replay.builder->ShaderDepthOutputs().empty());
    // The cache still knows the bindings' names.
    EXPECT_EQ(replay.builder->Layouts().BindingName(0x4108, 1, 0, 0), "TextureF");
    EXPECT_EQ(replay.builder->Layouts().BindingName(0x4108, 2, 0, 0), "<UAV>");
}

TEST(ShaderObjects, BytesNoCompilerReadsStillMakeAShaderWithoutRegisters)
{
    Replay replay;
    replay.Write("payload back-buffer 0\nend\n");
    const struct
    {
        uint32_t type;
        const char* entryPoint;
        const char* target;
    } cases[] = {{8, "PSMain", "ps_0_0"}, {11, "LIBMain", "lib_0_0"}, {2, "Main", "_0_0"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        D3DShader* shader = vastel::Handlers::GetOrCreateShader(*replay.builder, 0x50 + c.type, c.type,
                                                                "not bytecode " + std::to_string(c.type));
        ASSERT_TRUE(shader);
        EXPECT_EQ(shader->Id(), ((0x50u + c.type) << 8) | c.type);
        EXPECT_TRUE(shader->RegisterRanges().empty());
        EXPECT_EQ(shader->EntryPoint(), c.entryPoint);
        EXPECT_EQ(shader->Target(), c.target);
        EXPECT_EQ(Listing(*shader, ShaderCodeLanguage::Dxbc), "");
    }
    EXPECT_EQ(vastel::Handlers::GetOrCreateShader(*replay.builder, 0x60, 8, ""), nullptr);
}

// Shaders whose listings run to some kilobytes each, every one its own text, and a frame that makes them.
struct ListingFrame
{
    static constexpr uint32_t kShaders = 12;
    std::vector<std::string> codes;
    std::string description = "payload back-buffer 0\n";

    ListingFrame()
    {
        for (uint32_t i = 0; i < kShaders; ++i)
        {
            codes.push_back(NestedLoopsShader(60 + 8 * i, i));
            description += Graphics(0x40 + i, "_ps { _pshaderbytecode: " + Quoted(codes.back()) + " } ");
        }
        description += "end\n";
    }

    // The replay's shaders, made first and then found by their bytes.
    std::vector<D3DShader*> Replayed(Replay& replay, uint64_t budget = 0) const
    {
        replay.Write(description, false);
        if (budget != 0)
            replay.builder->LimitListings(budget);
        replay.builder->ReplayFrame();
        std::vector<D3DShader*> shaders;
        for (const std::string& code : codes)
            shaders.push_back(vastel::Handlers::GetOrCreateShader(*replay.builder, 0x99, 8, code));
        return shaders;
    }
};

// The listing as the frame file's queries read it, which keeps nothing in the shader.
std::string Queried(const D3DShader& shader)
{
    std::vector<Shader::SourceFile> files;
    return shader.CodeFiles(ShaderCodeLanguage::Dxbc, files) && !files.empty() ? files.front().Text
                                                                               : "<none>";
}

// The whole code map as the host's getter gives it, as text.
std::string CodeText(const D3DShader& shader)
{
    std::vector<std::pair<uint32_t, std::string>> languages;
    for (const auto& [language, files] : shader.Code())
    {
        std::string text;
        for (const auto& file : files)
            text += "[" + file.FileName + "|" + std::to_string(file.Flag) + "]" + file.Text;
        languages.emplace_back(static_cast<uint32_t>(language), text);
    }
    std::sort(languages.begin(), languages.end());
    std::string all;
    for (const auto& [language, text] : languages)
        all += std::to_string(language) + ":" + text + "\n";
    return all;
}

// The listings of a frame past its budget: each asked for (again after the budget released it) answers
// the text it has without a budget, through the queries and through the host's getter, while the listings
// kept stay within the budget, also once the frame is replayed.
TEST(ShaderListings, BeyondTheBudgetEachAnswersAsWithoutItAndTheKeptStayWithin)
{
    const ListingFrame frame;
    Replay plain;
    const std::vector<D3DShader*> unlimited = frame.Replayed(plain);
    std::vector<std::string> expected;
    uint64_t largest = 0, total = 0;
    for (const D3DShader* shader : unlimited)
    {
        expected.push_back(Listing(*shader, ShaderCodeLanguage::Dxbc));
        largest = std::max<uint64_t>(largest, expected.back().size());
        total += expected.back().size();
    }
    const uint64_t budget = 2 * largest;
    ASSERT_GT(total, 2 * budget);
    ASSERT_GT(largest, 4096u);

    Replay limited;
    const std::vector<D3DShader*> shaders = frame.Replayed(limited, budget);
    const vastel::ListingCache& kept = limited.builder->Listings();
    EXPECT_EQ(kept.Budget(), budget);
    // What the frame holds of listings: the kept ones and any text the shaders hold themselves.
    const auto held = [&]
    {
        uint64_t bytes = kept.KeptBytes();
        for (D3DShader* shader : shaders)
            for (const auto& file : shader->Code()[ShaderCodeLanguage::Dxbc])
                bytes += file.Text.size();
        return bytes;
    };
    EXPECT_LE(held(), budget);
    // Forward and then backward: the second pass asks first for what the first released last.
    for (const bool backward : {false, true})
        for (size_t n = 0; n < shaders.size(); ++n)
        {
            const size_t i = backward ? shaders.size() - 1 - n : n;
            SCOPED_TRACE(i);
            EXPECT_EQ(Queried(*shaders[i]), expected[i]);
            EXPECT_LE(held(), budget);
            EXPECT_EQ(Ranges(*shaders[i]), Ranges(*unlimited[i]));
        }
    for (size_t i = 0; i < shaders.size(); ++i)
        EXPECT_EQ(CodeText(*shaders[i]), CodeText(*unlimited[i])) << i;
}

// A shader a host copied outlives its frame file: it answers its listing, made again, and holds no other.
TEST(ShaderListings, AKeptShaderAnswersAfterItsFrameFileWithoutKeepingTheOthers)
{
    const ListingFrame frame;
    Replay plain, limited;
    const std::vector<D3DShader*> unlimited = frame.Replayed(plain);
    const std::vector<D3DShader*> shaders = frame.Replayed(limited, 1);
    const D3DShader first = *shaders.front(), last = *shaders.back();
    const std::weak_ptr<const vastel::ListingCache> listings = limited.builder->ListingsHandle();
    limited.builder.reset();
    EXPECT_TRUE(listings.expired());
    for (int ask = 0; ask < 2; ++ask)
    {
        EXPECT_EQ(Queried(first), Listing(*unlimited.front(), ShaderCodeLanguage::Dxbc));
        EXPECT_EQ(Queried(last), Listing(*unlimited.back(), ShaderCodeLanguage::Dxbc));
    }
    EXPECT_EQ(CodeText(first), CodeText(*unlimited.front()));
    EXPECT_EQ(CodeText(last), CodeText(*unlimited.back()));
}

// Shaders a host holds are read on several threads at once, through the queries, the host's getter and
// copies, while a budget of one listing releases each as the next is made: every answer is the same text.
TEST(ShaderListings, AskedOnSeveralThreadsAtOnceEachIsTheSameText)
{
    const ListingFrame frame;
    Replay plain, limited;
    const std::vector<D3DShader*> unlimited = frame.Replayed(plain);
    std::vector<std::string> expected;
    for (const D3DShader* shader : unlimited)
        expected.push_back(Listing(*shader, ShaderCodeLanguage::Dxbc));
    const std::vector<D3DShader*> shaders = frame.Replayed(limited, 1);

    constexpr size_t kThreads = 4;
    std::vector<std::vector<std::string>> answers(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (size_t n = 0; n < shaders.size(); ++n)
                {
                    const size_t i = (n + t * 3) % shaders.size();
                    std::string answer;
                    if (t == 0 && n % 2 == 0)
                        answer = Listing(*shaders[i], ShaderCodeLanguage::Dxbc);
                    else if (t == 1)
                        answer = Queried(D3DShader(*shaders[i]));
                    else
                        answer = Queried(*shaders[i]);
                    answers[t].push_back(std::move(answer));
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < kThreads; ++t)
    {
        SCOPED_TRACE(t);
        ASSERT_EQ(answers[t].size(), shaders.size());
        for (size_t n = 0; n < shaders.size(); ++n)
            EXPECT_EQ(answers[t][n], expected[(n + t * 3) % shaders.size()]) << n;
    }
}

} // namespace
