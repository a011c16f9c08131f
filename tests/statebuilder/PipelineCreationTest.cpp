// Root signatures, pipeline states, driver-extension pipeline states and state objects: their flags, shaders,
// input layouts and pipeline nodes linked to the shaders' nodes.
#include <gtest/gtest.h>

#include "../shadertools/DxbcAssembler.h"
#include "ShaderFixtures.h"
#include "StateBuilderTestSupport.h"
#include "vastel/D3D12RootSignature.h"
#include "vastel/D3D12StateObject.h"

#include "d3d12/id3d12device5_args.pb.h"

namespace
{

using namespace statebuilder_test;

// The fixture's raw bytes go through Quoted because they stand inside a text-format string; the
// result is a whole message body that can follow a field name such as _vs or _ps.
std::string Bytecode(const std::string& fixture)
{
    return "{ _pshaderbytecode: " + Quoted(FixtureBytecode(fixture)) + " }";
}

// Offset 4294967295 is D3D12_APPEND_ALIGNED_ELEMENT, so each element follows the one before it:
// POSITION takes bytes 0 to 12 and TEXCOORD bytes 12 to 20. The tests below count on these 20
// bytes when they expect padding up to a stride.
const std::string kInputLayout =
    "_inputlayout { _numelements: 2"
    " _pinputelementdescs { _semanticname: \"POSITION\" _format { safe: DXGI_FORMAT_R32G32B32_FLOAT }"
    " _alignedbyteoffset: 4294967295 }"
    " _pinputelementdescs { _semanticname: \"TEXCOORD\" _format { safe: DXGI_FORMAT_R32G32_FLOAT }"
    " _alignedbyteoffset: 4294967295 } }";

// The root-signature part of a serialized root signature: version, no parameters, no static samplers, flags;
// `cut` bytes fewer at its end.
std::vector<uint8_t> RootSignaturePart(uint32_t version, uint32_t flags, size_t cut = 0)
{
    // Six 32-bit words make 24 bytes. Both counts are 0, so both offsets point at 24, the end of
    // the part. The flags are the last word, so a cut of 1 leaves them with three bytes.
    std::vector<uint8_t> part = shadertools_test::TokenBytes({version, 0, 24, 0, 24, flags});
    part.resize(part.size() - cut);
    return part;
}

std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The flags come from the serialized blob the creation records; a blob that holds none gives 0.
TEST(PipelineCreation, RootSignatureFlagsComeFromTheSerializedBlob)
{
    using shadertools_test::Container;
    // The root-signature part comes second here, so its flags are found only if the parts are
    // searched by name.
    const std::vector<uint8_t> twoParts = Container(
        {{"STAT", {1, 2, 3, 4}}, {"RTS0", RootSignaturePart(D3D_ROOT_SIGNATURE_VERSION_1_0, 0x21)}});
    // Dropping one byte from the end leaves the headers as they were, so the last part now reaches
    // one byte past the data.
    std::vector<uint8_t> sizedPastItsBytes = twoParts;
    sizedPastItsBytes.resize(twoParts.size() - 1);
    // An expected 0 stands for a blob whose flags can't be read. The case with 0x10001 is
    // different: the part is read, and only the undefined bit 0x10000 is dropped.
    const struct
    {
        const char* what;
        std::string blob;
        uint64_t recordedLength; // 0: the blob's own length
        uint32_t flags;
    } cases[] = {
        {"version 1.0", Text(Container({{"RTS0", RootSignaturePart(D3D_ROOT_SIGNATURE_VERSION_1_0, 0x1)}})),
         0, 0x1},
        {"version 1.1", Text(Container({{"RTS0", RootSignaturePart(D3D_ROOT_SIGNATURE_VERSION_1_1, 0x842)}})),
         0, 0x842},
        {"the root-signature part after another", Text(twoParts), 0, 0x21},
        {"bits no flag defines", Text(Container({{"RTS0", RootSignaturePart(1, 0x10001)}})), 0, 0x1},
        {"an unknown version", Text(Container({{"RTS0", RootSignaturePart(3, 0x1)}})), 0, 0},
        {"a part too short for its flags", Text(Container({{"RTS0", RootSignaturePart(1, 0x1, 1)}})), 0, 0},
        {"no root-signature part", Text(Container({{"STAT", RootSignaturePart(1, 0x1)}})), 0, 0},
        {"a part outside the container", Text(sizedPastItsBytes), 0, 0},
        {"a recorded length shorter than the blob",
         Text(Container({{"RTS0", RootSignaturePart(D3D_ROOT_SIGNATURE_VERSION_1_0, 0x1)}})), 40, 0},
        {"a bare part, no container", Text(RootSignaturePart(D3D_ROOT_SIGNATURE_VERSION_1_0, 0x1)), 0, 0},
        {"a text", "root signature placeholder", 0, 0},
        {"no blob", "", 0, 0},
    };
    for (const auto& c : cases)
    {
        // The length is recorded apart from the blob's bytes, so a case can claim fewer bytes than
        // it holds; the reader has to stop at the claimed 40 even though the flags are present
        // further on.
        const uint64_t length = c.recordedLength ? c.recordedLength : c.blob.size();
        Replay replay;
        replay.Write(
            "payload back-buffer 0\ncall ID3D12Device::CreateRootSignature { _self: 1 _ppvrootsignature: 0x50"
            " _pblobwithrootsignature: " +
            Quoted(c.blob) + " _bloblengthinbytes: " + std::to_string(length) + " }\nend\n");
        replay.builder->ReplayFrame();
        const auto signature = At<vastel::D3D12RootSignature>(*replay.builder, 0, 0x50);
        // An unreadable blob must still give a root signature object. Only its flags fall back to
        // 0, so the object is required in every case.
        ASSERT_NE(signature, nullptr) << c.what;
        EXPECT_EQ(static_cast<uint32_t>(signature->Description().Flags()), c.flags) << c.what;
    }
}

// The real program's root signature allows the input assembler's input layout.
TEST(PipelineCreation, RealProgramRootSignatureKeepsItsFlags)
{
    Replay replay;
    replay.Load(VASTEL_TRIANGLE_CAPTURE, false);
    replay.builder->ReplayFrame();
    const auto signature = At<vastel::D3D12RootSignature>(*replay.builder, 48, 0xA);
    ASSERT_NE(signature, nullptr);
    // The whole flags value is compared, so an extra flag fails the test just as a missing one
    // does.
    EXPECT_EQ(signature->Description().Flags(), D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
}

TEST(PipelineCreation, DriverExtensionStatesGetTheirShadersAndTheStandardInputLayout)
{
    Replay replay;
    // The shaders stand directly in the extension's description while the input layout sits in the
    // nested _pd3d12desc, so both levels have to be read.
    replay.Write(
        "payload back-buffer 0\n"
        "call serializer.proto.vrx12ext.CreateGraphicsPipelineState { _pppipelinestate: 0x80 _pdesc { _vs " +
        Bytecode("fullscreen_vs.h") + " _ps " + Bytecode("multiplyalpha_ftof_pm_rgba_ps.h") +
        " _pd3d12desc { " + kInputLayout + " } } }\nend\n");
    replay.builder->ReplayFrame();
    EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
    const auto state = At<vastel::D3D12GraphicsPipelineState>(*replay.builder, 0, 0x80);
    ASSERT_TRUE(state && state->VS() && state->PS());
    // A shader's id is its pipeline's id moved up by one byte, with a low byte that tells the
    // stages apart: 0x80 gives 0x8001 for the vertex shader and 0x8008 for the pixel shader.
    EXPECT_EQ(state->VS()->Id(), 0x8001u);
    EXPECT_EQ(state->PS()->Id(), 0x8008u);
    // The two elements fill 20 bytes of the 32-byte stride, and the remaining 12 are written as
    // byte12p.
    EXPECT_EQ(replay.builder->Layouts().InputLayoutText(0x80, 0, 32),
              "float3 POSITION;float2 TEXCOORD;byte12p;");
    const std::string pipeline = ResultLabel(*replay.host, "CreatePipelineNode(0x80)");
    const std::string listing = replay.ListingFrom("CreatePipelineNode(0x80)");
    // The last argument of ResultLabel picks the first or second shader node created. The links
    // are searched for separately, so their order doesn't matter.
    EXPECT_NE(listing.find(pipeline + ".Link(" + ResultLabel(*replay.host, "CreateShaderNode(", 1) + ")"),
              std::string::npos);
    EXPECT_NE(listing.find(pipeline + ".Link(" + ResultLabel(*replay.host, "CreateShaderNode(", 2) + ")"),
              std::string::npos);
}

TEST(PipelineCreation, PlainGraphicsStatesRegisterTheirInputLayoutOnce)
{
    Replay replay;
    replay.Write(
        "payload back-buffer 0\n"
        "call ID3D12Device::CreateGraphicsPipelineState { _self: 1 _pppipelinestate: 0x41 _pdesc { " +
            kInputLayout +
            " } }\n"
            // Made again under the same id with no layout: the first layout stays.
            "call ID3D12Device::CreateGraphicsPipelineState { _self: 1 _pppipelinestate: 0x41 }\nend\n",
        false);
    replay.builder->ReplayFrame();
    // A stride of 16 can't hold the 20 bytes of the layout, so the text is empty rather than cut
    // short.
    EXPECT_EQ(replay.builder->Layouts().InputLayoutText(0x41, 0, 16), "");
    // At stride 24 the same layout fits with 4 bytes of padding. Getting it after the second
    // creation shows that a state without a layout doesn't clear the registered one.
    EXPECT_EQ(replay.builder->Layouts().InputLayoutText(0x41, 0, 24),
              "float3 POSITION;float2 TEXCOORD;byte4p;");
}

TEST(PipelineCreation, StateObjectsKeepTheirLastLibraryAndNeedAHost)
{
    // The count says 9 but only three subobjects follow, so the handler must go by the entries
    // present. The node mask between the two libraries checks that other kinds are passed over.
    const std::string description =
        "payload back-buffer 0\n"
        "call ID3D12Device5::CreateStateObject { _self: 1 _ppstateobject: 0x70 _pdesc { _numsubobjects: 9"
        " _psubobjects { _dxil_library { _dxillibrary " +
        Bytecode("resolve_clear_32bpp_cs.h") +
        " } } _psubobjects { _node_mask { } }"
        " _psubobjects { _dxil_library { _dxillibrary " +
        Bytecode("multiplyalpha_ftof_pm_rgba_ps.h") + " } } } }\nend\n";
    {
        // Without a host no state object is stored, yet the call counts as handled and not as
        // skipped.
        Replay replay;
        replay.Write(description, false);
        replay.builder->ReplayFrame();
        EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
        EXPECT_FALSE(At<vastel::D3D12StateObject>(*replay.builder, 0, 0x70));
    }
    Replay replay;
    replay.Write(description);
    replay.builder->ReplayFrame();
    EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
    const auto state = At<vastel::D3D12StateObject>(*replay.builder, 0, 0x70);
    ASSERT_TRUE(state && state->DxilLibrary());
    // The id is built as for pipeline shaders: 0x70 moved up one byte, plus 0x0b for a library.
    EXPECT_EQ(state->DxilLibrary()->Id(), 0x700bu);
    EXPECT_EQ(state->DxilLibrary()->Type(), ShaderType::Library);
    EXPECT_EQ(state->DxilLibrary()->EntryPoint(), "LIBMain");
    // This compares addresses, not contents: the state object refers to the loader's own message,
    // so the loader has to outlive its use.
    EXPECT_EQ(static_cast<const google::protobuf::Message*>(state->GetProto()),
              replay.loader.GetFrameCalls().front().message);
    // Both libraries carry the state object's shader id, under which the first one's node is kept: the
    // pipeline links to that node once.
    const std::string first = ResultLabel(*replay.host, "CreateShaderNode(", 1);
    const std::string second = ResultLabel(*replay.host, "CreateShaderNode(", 2);
    // The second library does create a node of its own; this makes sure the single link below
    // isn't due to that library being ignored.
    ASSERT_NE(second, "none");
    const std::string pipeline = ResultLabel(*replay.host, "CreatePipelineNode(0x70)");
    // All link lines are gathered and compared as one text, so a repeated link or one to the
    // second node fails too.
    std::string links;
    for (const std::string& line : replay.host->lines)
        if (line.find(".Link(") != std::string::npos)
            links += line + "\n";
    EXPECT_EQ(links, pipeline + ".Link(" + first + ")\n");
}

} // namespace
