// The stand-in compiler against real compiler output: listings, reflection, binding scan, hostile containers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "TestSupport.h"
#include "shadercompiler/Disassembler.h"
#include "shadercompiler/ShaderReflection11.h"

using namespace vastel::shadertools;
using namespace shadertools_test;

namespace
{

// Lines the compiler's command-line program adds after the creator line (its own command) are not part of
// a disassembly: they and the two comment lines after them go.
std::string WithoutCommandEcho(const std::string& listing)
{
    // Works line by line with two pieces of state. Each kept line is written back with a line
    // break, so a listing without an echo passes through unchanged as long as its last line ends
    // with one.
    std::istringstream in(listing);
    std::string out;
    // How many bare comment lines may still be dropped. Each echo line sets it to 2, so after a
    // command spread over three lines two bare lines go and a third one stays.
    int skipBlank = 0;
    // True while the previous line belonged to the echo. Without it, the indented comment lines
    // elsewhere in the header, which start with the same characters as a continued command, would
    // be dropped too.
    bool inEcho = false;
    for (std::string line; std::getline(in, line);)
    {
        if (line.rfind("//   fxc ", 0) == 0 || (inEcho && line.rfind("//    ", 0) == 0))
        {
            inEcho = true;
            skipBlank = 2;
            continue;
        }
        inEcho = false;
        if (skipBlank > 0 && line == "//")
        {
            --skipBlank;
            continue;
        }
        // Any other line ends the skipping, so bare comment lines further down the header are kept
        // even if fewer than two followed the echo.
        skipBlank = 0;
        out += line + "\n";
    }
    return out;
}

class StandIn : public ::testing::Test
{
protected:
    StandIn()
    {
        // Entered before the tools are constructed, so the name resolves no matter how early they
        // ask for the library.
        m_loader.modules["d3dcompiler_47.dll"] = SHADERTOOLS_STANDIN_PATH;
        m_tools = std::make_unique<ShaderTools>(m_loader.Fn());
    }

    // Asks for the Direct3D 12 interface. A failure is recorded but does not stop the test, and
    // the reference returned may then be empty, so callers follow up with ASSERT_TRUE.
    ComRef<ID3D12ShaderReflection> Reflect(const std::vector<uint8_t>& bytes)
    {
        ComRef<ID3D12ShaderReflection> r;
        EXPECT_EQ(m_tools->Reflect(bytes.data(), bytes.size(), kIID_ID3D12ShaderReflection, r.PutVoid()),
                  kOk);
        return r;
    }

    // Declared ahead of m_tools and therefore destroyed after it: the tools hold a function
    // obtained from this loader.
    FakeLoader m_loader;
    std::unique_ptr<ShaderTools> m_tools;
};

// The listing test reads each of these with ReadCompilerHeader whatever the extension, so a new
// entry has to supply the compiler's listing as well as its bytecode.
const char* const kFixtures[] = {"fullscreen_vs.h",
                                 "resolve_clear_32bpp_cs.h",
                                 "multiplyalpha_ftof_pm_rgba_ps.h",
                                 "continuous_triangle_hs.h",
                                 "buffertotexture11_gs.h",
                                 "edram_store_depth_float_cs.h",
                                 "primitive_point_list_gs.dxbc",
                                 "buffertotexture11_vs.h",
                                 "resolvedepth11_ps.h",
                                 "FxDis__test_PS.o",
                                 "Sdk__Direct3D10__CubeMapGS__GS_CubeMap_PS.o",
                                 "Sdk__Direct3D11__DynamicShaderLinkage11__DynamicShaderLinkage11_PS.o",
                                 "Sdk__Direct3D11__NBodyGravityCS11__ParticleDraw_VS.o"};

TEST_F(StandIn, ListingOfEveryFixtureIsTheCompilers)
{
    for (const char* name : kFixtures)
    {
        SCOPED_TRACE(name);
        const CompilerHeader h = ReadCompilerHeader(DataPath(name));
        ASSERT_FALSE(h.bytecode.empty());
        std::string text;
        ASSERT_EQ(m_tools->Disassemble(text, h.bytecode.data(), h.bytecode.size()), kOk);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\0'); // the listing blob carries its terminator
        // The expected listing has no terminator, so it is removed before the comparison; left in,
        // it would make the last line differ in every fixture.
        text.pop_back();
        // Byte for byte, blanks included: a host shows this text beside the compiler's own.
        const std::vector<std::string> ours = Lines(text);
        const std::vector<std::string> theirs = Lines(WithoutCommandEcho(h.listing));
        for (size_t i = 0; i < std::max(ours.size(), theirs.size()); ++i)
            EXPECT_EQ(i < ours.size() ? ours[i] : "<none>", i < theirs.size() ? theirs[i] : "<none>")
                << "line " << i;
        // The line loop shows where the texts part; this comparison of the whole also covers what
        // splitting can hide, such as the final line break.
        EXPECT_EQ(text, WithoutCommandEcho(h.listing));
    }
}

TEST_F(StandIn, ReflectionShowsWhatTheListingHeaderShows)
{
    const CompilerHeader h = ReadCompilerHeader(DataPath("resolve_clear_32bpp_cs.h"));
    ComRef<ID3D12ShaderReflection> r = Reflect(h.bytecode);
    ASSERT_TRUE(r);
    D3D12_SHADER_DESC desc{};
    ASSERT_EQ(r->GetDesc(&desc), kOk);
    EXPECT_EQ(desc.Version, 0x50051u); // compute, 5.1
    EXPECT_STREQ(desc.Creator, "Microsoft (R) HLSL Shader Compiler 10.1");
    EXPECT_EQ(desc.ConstantBuffers, 1u);
    EXPECT_EQ(desc.BoundResources, 2u);
    EXPECT_EQ(desc.InputParameters, 0u);
    EXPECT_EQ(desc.InstructionCount, 34u);
    UINT x = 0, y = 0, z = 0;
    // The return value is the product of the three sizes. With x at 8 and z at 1, a result of 64
    // also settles y as 8, which is not compared by itself.
    EXPECT_EQ(r->GetThreadGroupSize(&x, &y, &z), 64u);
    EXPECT_EQ(x, 8u);
    EXPECT_EQ(z, 1u);

    ID3D12ShaderReflectionConstantBuffer* cb = r->GetConstantBufferByName("push_consts_xe");
    D3D12_SHADER_BUFFER_DESC cbDesc{};
    ASSERT_EQ(cb->GetDesc(&cbDesc), kOk);
    EXPECT_EQ(cbDesc.Size, 16u);
    ASSERT_EQ(cbDesc.Variables, 3u);
    // The variables lie end to end: 8 bytes at offset 0, then 4 at 8 and 4 at 12, which fills the
    // 16 bytes of the buffer. Columns tell the two-component value from the single ones.
    const struct
    {
        const char* name;
        UINT offset, size, columns;
    } vars[] = {{"xe_resolve_clear_value", 0, 8, 2},
                {"xe_resolve_edram_info", 8, 4, 1},
                {"xe_resolve_coordinate_info", 12, 4, 1}};
    for (UINT i = 0; i < 3; ++i)
    {
        D3D12_SHADER_VARIABLE_DESC v{};
        ASSERT_EQ(cb->GetVariableByIndex(i)->GetDesc(&v), kOk);
        EXPECT_STREQ(v.Name, vars[i].name);
        EXPECT_EQ(v.StartOffset, vars[i].offset);
        EXPECT_EQ(v.Size, vars[i].size);
        D3D12_SHADER_TYPE_DESC t{};
        ASSERT_EQ(cb->GetVariableByIndex(i)->GetType()->GetDesc(&t), kOk);
        EXPECT_EQ(t.Type, D3D_SVT_UINT);
        EXPECT_EQ(t.Columns, vars[i].columns);
    }
    // Index 3 is one past the last variable. The lookup still gives an object that can be called,
    // and its description is what fails, so chained calls need no null check between them. The
    // buffer lookup on the next line follows the same rule.
    D3D12_SHADER_VARIABLE_DESC missing{};
    EXPECT_EQ(cb->GetVariableByIndex(3)->GetDesc(&missing), kFail);
    EXPECT_EQ(r->GetConstantBufferByIndex(1)->GetDesc(&cbDesc), kFail);

    D3D12_SHADER_INPUT_BIND_DESC bind{};
    ASSERT_EQ(r->GetResourceBindingDesc(0, &bind), kOk);
    EXPECT_STREQ(bind.Name, "xe_resolve_edram");
    EXPECT_EQ(bind.Type, D3D_SIT_UAV_RWTYPED);
    EXPECT_EQ(bind.Dimension, D3D_SRV_DIMENSION_BUFFER);
    EXPECT_EQ(bind.ReturnType, D3D_RETURN_TYPE_UINT);
    EXPECT_EQ(bind.BindPoint, 0u);
    EXPECT_EQ(bind.BindCount, 1u);
    EXPECT_EQ(bind.Space, 0u);
    // Finds the second of the two bindings, and the structure is reused, so the type checked next
    // shows that it was filled anew.
    ASSERT_EQ(r->GetResourceBindingDescByName("push_consts_xe", &bind), kOk);
    EXPECT_EQ(bind.Type, D3D_SIT_CBUFFER);
    // Bindings are copied into the caller's structure and have no object in between, so an index
    // past the end is refused by the call itself, with kInvalidArg and not kFail.
    EXPECT_EQ(r->GetResourceBindingDesc(2, &bind), kInvalidArg);
}

TEST_F(StandIn, RawBuffersAndTheirConstantsAsTheListingHeaderShowsThem)
{
    ComRef<ID3D12ShaderReflection> r =
        Reflect(ReadCompilerHeader(DataPath("edram_store_depth_float_cs.h")).bytecode);
    ASSERT_TRUE(r);
    D3D12_SHADER_DESC desc{};
    ASSERT_EQ(r->GetDesc(&desc), kOk);
    EXPECT_EQ(desc.InstructionCount, 43u);
    ID3D12ShaderReflectionConstantBuffer* cb = r->GetConstantBufferByName("XeEdramLoadStoreConstants");
    D3D12_SHADER_BUFFER_DESC cbDesc{};
    ASSERT_EQ(cb->GetDesc(&cbDesc), kOk);
    // Five 4-byte variables take 20 bytes; the size is rounded up to whole 16-byte registers,
    // which makes 32.
    EXPECT_EQ(cbDesc.Size, 32u);
    const char* const names[] = {"xe_edram_rt_color_depth_offset", "xe_edram_rt_color_depth_pitch",
                                 "xe_edram_rt_stencil_offset", "xe_edram_rt_stencil_pitch",
                                 "xe_edram_base_samples_2x_depth_pitch"};
    ASSERT_EQ(cbDesc.Variables, 5u);
    for (UINT i = 0; i < 5; ++i)
    {
        D3D12_SHADER_VARIABLE_DESC v{};
        ASSERT_EQ(cb->GetVariableByIndex(i)->GetDesc(&v), kOk);
        EXPECT_STREQ(v.Name, names[i]);
        EXPECT_EQ(v.StartOffset, 4 * i);
        EXPECT_EQ(v.Size, 4u);
    }
    // All three expect bind point 0 without a clash, because read-only resources, unordered access
    // views and constant buffers are numbered separately (t0, u0, b0).
    const struct
    {
        const char* name;
        D3D_SHADER_INPUT_TYPE type;
        UINT bindPoint;
    } bindings[] = {{"xe_edram_load_store_source", D3D_SIT_BYTEADDRESS, 0},
                    {"xe_edram_load_store_dest", D3D_SIT_UAV_RWBYTEADDRESS, 0},
                    {"XeEdramLoadStoreConstants", D3D_SIT_CBUFFER, 0}};
    // Asserted before the loop, so that the table and the container agree on the count and no
    // index below is out of range.
    ASSERT_EQ(desc.BoundResources, 3u);
    for (UINT i = 0; i < 3; ++i)
    {
        D3D12_SHADER_INPUT_BIND_DESC bind{};
        ASSERT_EQ(r->GetResourceBindingDesc(i, &bind), kOk);
        EXPECT_STREQ(bind.Name, bindings[i].name);
        EXPECT_EQ(bind.Type, bindings[i].type);
        EXPECT_EQ(bind.BindPoint, bindings[i].bindPoint);
        EXPECT_EQ(bind.BindCount, 1u);
        EXPECT_EQ(bind.Space, 0u);
    }
}

TEST_F(StandIn, TheDirect3D11InterfaceGivesBindingsWithoutSpaces)
{
    const CompilerHeader h = ReadCompilerHeader(DataPath("multiplyalpha_ftof_pm_rgba_ps.h"));
    // The interface identifier passed to Reflect must match this type, since the result comes back
    // through an untyped pointer.
    ComRef<vastel::dxbc::ID3D11ShaderReflectionLike> r;
    ASSERT_EQ(
        m_tools->Reflect(h.bytecode.data(), h.bytecode.size(), kIID_ID3D11ShaderReflection, r.PutVoid()),
        kOk);
    D3D12_SHADER_DESC desc{};
    ASSERT_EQ(r->GetDesc(&desc), kOk);
    EXPECT_EQ(desc.BoundResources, 2u);
    // The Direct3D 11 layout of a binding, which has no register space. Passing the Direct3D 12
    // structure used in the other tests would not match what this interface fills in.
    vastel::dxbc::D3D11ShaderInputBindDesc bind{};
    ASSERT_EQ(r->GetResourceBindingDesc(1, &bind), kOk);
    EXPECT_STREQ(bind.Name, "TextureF");
    EXPECT_EQ(bind.Type, D3D_SIT_TEXTURE);
    EXPECT_EQ(bind.Dimension, D3D_SRV_DIMENSION_TEXTURE2D);
    EXPECT_EQ(bind.ReturnType, D3D_RETURN_TYPE_FLOAT);
    // The structure still describes the texture at this point, so a sampler type afterwards proves
    // that the lookup by name wrote to it.
    ASSERT_EQ(r->GetResourceBindingDescByName("Sampler", &bind), kOk);
    EXPECT_EQ(bind.Type, D3D_SIT_SAMPLER);
    ComRef<IUnknown> same;
    EXPECT_EQ(r->QueryInterface(kIID_IUnknown, same.PutVoid()), kOk);
}

TEST_F(StandIn, SignaturesOfTheFixtures)
{
    const CompilerHeader ps = ReadCompilerHeader(DataPath("multiplyalpha_ftof_pm_rgba_ps.h"));
    ComRef<ID3D12ShaderReflection> r = Reflect(ps.bytecode);
    ASSERT_TRUE(r);
    D3D12_SIGNATURE_PARAMETER_DESC p{};
    ASSERT_EQ(r->GetInputParameterDesc(1, &p), kOk);
    EXPECT_STREQ(p.SemanticName, "TEXCOORD");
    EXPECT_EQ(p.Register, 1u);
    // The mask has one bit per component, so 3 is x and y. The used mask below has the same value:
    // both components are read.
    EXPECT_EQ(p.Mask, 3u);
    EXPECT_EQ(p.ReadWriteMask, 3u);
    EXPECT_EQ(p.ComponentType, D3D_REGISTER_COMPONENT_FLOAT32);
    ASSERT_EQ(r->GetOutputParameterDesc(0, &p), kOk);
    EXPECT_STREQ(p.SemanticName, "SV_TARGET");
    EXPECT_EQ(p.SystemValueType, D3D_NAME_TARGET); // named by its semantic, as the part records none
    // The shader has one output, so index 1 is already past the end.
    EXPECT_EQ(r->GetOutputParameterDesc(1, &p), kInvalidArg);

    const std::vector<uint8_t> vs = ReadBytes(DataPath("triangle_vs.dxbc"));
    // The same reference now takes the vertex shader's reflection, and p is filled again before it
    // is next compared.
    r = Reflect(vs);
    ASSERT_TRUE(r);
    D3D12_SHADER_DESC desc{};
    ASSERT_EQ(r->GetDesc(&desc), kOk);
    // High half 1 for a vertex shader, low half 0x50 for model 5.0.
    EXPECT_EQ(desc.Version, 0x10050u);
    EXPECT_EQ(desc.InputParameters, 2u);
    EXPECT_EQ(desc.OutputParameters, 2u);
    ASSERT_EQ(r->GetOutputParameterDesc(0, &p), kOk);
    EXPECT_STREQ(p.SemanticName, "SV_POSITION");
    EXPECT_EQ(p.SystemValueType, D3D_NAME_POSITION);
}

TEST_F(StandIn, StreamOutputAndDistanceSignaturesOfAGeometryShader)
{
    ComRef<ID3D12ShaderReflection> r = Reflect(ReadBytes(DataPath("primitive_point_list_gs.dxbc")));
    ASSERT_TRUE(r);
    D3D12_SHADER_DESC desc{};
    ASSERT_EQ(r->GetDesc(&desc), kOk);
    EXPECT_EQ(desc.Version, 0x20051u);
    EXPECT_EQ(desc.InstructionCount, 118u);
    EXPECT_EQ(r->GetGSInputPrimitive(), D3D_PRIMITIVE_POINT);
    EXPECT_EQ(desc.GSOutputTopology, D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    EXPECT_EQ(desc.GSMaxOutputVertexCount, 4u);
    EXPECT_EQ(desc.InputParameters, 22u);
    EXPECT_EQ(desc.OutputParameters, 21u);
    // A sample of the 22 inputs and 21 outputs, chosen by index. Input 21 is where index and
    // register part: the cull distance shares register 20 with clip distance 1, on component z
    // (0x4) beside x and y (0x3).
    const struct
    {
        bool output;
        UINT index;
        const char* semantic;
        UINT semanticIndex, reg;
        D3D_NAME systemValue;
        // The used mask reads differently by direction. For an input it holds the components that
        // are read: TEXCOORD 16 has xyz (0x7) and z alone is read (0x4). For an output it holds
        // those not written: 0xF without 0x7 is 0x8, and 0xF without 0x3 is 0xC.
        BYTE mask, used;
    } params[] = {
        {false, 16, "TEXCOORD", 16, 16, D3D_NAME_UNDEFINED, 0x7, 0x4},
        {false, 18, "SV_Position", 0, 18, D3D_NAME_POSITION, 0xF, 0xF},
        {false, 20, "SV_ClipDistance", 1, 20, D3D_NAME_CLIP_DISTANCE, 0x3, 0x3},
        {false, 21, "SV_CullDistance", 0, 20, D3D_NAME_CULL_DISTANCE, 0x4, 0x4},
        {true, 16, "TEXCOORD", 16, 16, D3D_NAME_UNDEFINED, 0x7, 0x8},
        {true, 20, "SV_ClipDistance", 1, 20, D3D_NAME_CLIP_DISTANCE, 0x3, 0xC},
    };
    for (const auto& e : params)
    {
        SCOPED_TRACE(std::string(e.output ? "output " : "input ") + std::to_string(e.index));
        D3D12_SIGNATURE_PARAMETER_DESC p{};
        // The two signatures are indexed separately, so index 16 names a different parameter
        // depending on the direction.
        ASSERT_EQ(e.output ? r->GetOutputParameterDesc(e.index, &p) : r->GetInputParameterDesc(e.index, &p),
                  kOk);
        EXPECT_STREQ(p.SemanticName, e.semantic);
        EXPECT_EQ(p.SemanticIndex, e.semanticIndex);
        EXPECT_EQ(p.Register, e.reg);
        EXPECT_EQ(p.SystemValueType, e.systemValue);
        EXPECT_EQ(p.Mask, e.mask);
        EXPECT_EQ(p.ReadWriteMask, e.used);
        EXPECT_EQ(p.Stream, 0u);
    }
    D3D12_SHADER_BUFFER_DESC cb{};
    ASSERT_EQ(r->GetConstantBufferByName("xe_system_cbuffer")->GetDesc(&cb), kOk);
    EXPECT_EQ(cb.Size, 496u);
    EXPECT_EQ(cb.Variables, 32u);
}

TEST_F(StandIn, TessellationStateAndPatchConstantsOfAHullShader)
{
    ComRef<ID3D12ShaderReflection> r =
        Reflect(ReadCompilerHeader(DataPath("continuous_triangle_hs.h")).bytecode);
    ASSERT_TRUE(r);
    D3D12_SHADER_DESC desc{};
    ASSERT_EQ(r->GetDesc(&desc), kOk);
    // Compares the stage alone (3, a hull shader) and leaves the model in the low half open.
    EXPECT_EQ(desc.Version >> 16, 3u);
    EXPECT_EQ(desc.PatchConstantParameters, 4u);
    EXPECT_EQ(desc.cControlPoints, 3u);
    EXPECT_EQ(desc.TessellatorDomain, D3D_TESSELLATOR_DOMAIN_TRI);
    EXPECT_EQ(desc.HSPartitioning, D3D_TESSELLATOR_PARTITIONING_FRACTIONAL_EVEN);
    EXPECT_EQ(desc.HSOutputPrimitive, D3D_TESSELLATOR_OUTPUT_TRIANGLE_CW);
    D3D12_SIGNATURE_PARAMETER_DESC p{};
    // Three edge factors and one inside factor make up the four patch constants of a triangle, so
    // the inside factor comes last, at index 3.
    ASSERT_EQ(r->GetPatchConstantParameterDesc(3, &p), kOk);
    EXPECT_STREQ(p.SemanticName, "SV_InsideTessFactor");
    EXPECT_EQ(p.SystemValueType, D3D_NAME_FINAL_TRI_INSIDE_TESSFACTOR);
    EXPECT_EQ(p.Register, 3u);
    // Looks the variable up through the shader, without naming the buffer that holds it.
    ID3D12ShaderReflectionVariable* range = r->GetVariableByName("xe_tessellation_factor_range");
    D3D12_SHADER_VARIABLE_DESC v{};
    ASSERT_EQ(range->GetDesc(&v), kOk);
    EXPECT_EQ(v.StartOffset, 4u);
    EXPECT_EQ(v.Size, 8u);
    EXPECT_NE(v.uFlags & D3D_SVF_USED, 0u);
    // Fills v for the unused variable; its flags are compared after the type checks below, so v
    // must not be reused in between.
    ASSERT_EQ(r->GetVariableByName("xe_user_clip_planes")->GetDesc(&v), kOk);
    D3D12_SHADER_TYPE_DESC t{};
    ASSERT_EQ(r->GetVariableByName("xe_user_clip_planes")->GetType()->GetDesc(&t), kOk);
    EXPECT_EQ(t.Elements, 6u);
    EXPECT_EQ(t.Class, D3D_SVC_VECTOR);
    EXPECT_EQ(v.uFlags & D3D_SVF_USED, 0u);
}

TEST_F(StandIn, PrimitivesOfAGeometryShader)
{
    ComRef<ID3D12ShaderReflection> r =
        Reflect(ReadCompilerHeader(DataPath("buffertotexture11_gs.h")).bytecode);
    ASSERT_TRUE(r);
    D3D12_SHADER_DESC desc{};
    ASSERT_EQ(r->GetDesc(&desc), kOk);
    EXPECT_EQ(desc.Version, 0x20040u);
    EXPECT_EQ(r->GetGSInputPrimitive(), D3D_PRIMITIVE_POINT);
    EXPECT_EQ(desc.GSOutputTopology, D3D_PRIMITIVE_TOPOLOGY_POINTLIST);
    EXPECT_EQ(desc.GSMaxOutputVertexCount, 1u);
    D3D12_SIGNATURE_PARAMETER_DESC p{};
    // Mask 2 is the y component alone, so the array index does not begin at the first component of
    // its register.
    ASSERT_EQ(r->GetOutputParameterDesc(2, &p), kOk);
    EXPECT_EQ(p.SystemValueType, D3D_NAME_RENDER_TARGET_ARRAY_INDEX);
    EXPECT_EQ(p.Mask, 2u);
}

TEST_F(StandIn, BindingScanOfEachFixtureListing)
{
    const struct
    {
        const char* file;
        ShaderType type;
        // The order must match the array built in the loop below. The size counts 16-byte
        // registers as the program declares them, not as reflection reports the buffer: the 32
        // bytes of edram_store_depth_float_cs.h give 2, but the 496 bytes of
        // primitive_point_list_gs.dxbc give 3.
        std::vector<std::array<uint32_t, 7>> records; // type, register, space, size, count, read, written
    } cases[] = {
        {"fullscreen_vs.h", ShaderType::Vertex, {{6, 0, 0, 1, 1, 0, 0}}},
        {"resolve_clear_32bpp_cs.h", ShaderType::Compute, {{2, 0, 0, 1, 1, 0, 1}, {3, 0, 0, 1, 1, 0, 0}}},
        {"multiplyalpha_ftof_pm_rgba_ps.h",
         ShaderType::Pixel,
         {{1, 0, 0, 1, 1, 0, 0}, {4, 0, 0, 1, 1, 0, 0}, {7, 0, 0, 1, 1, 0, 0}}},
        {"continuous_triangle_hs.h", ShaderType::Hull, {{3, 0, 0, 1, 1, 0, 0}}},
        {"buffertotexture11_gs.h", ShaderType::Geometry, {}},
        {"edram_store_depth_float_cs.h",
         ShaderType::Compute,
         {{1, 0, 0, 1, 1, 0, 0}, {2, 0, 0, 1, 1, 0, 1}, {3, 0, 0, 2, 1, 0, 0}}},
        {"primitive_point_list_gs.dxbc", ShaderType::Geometry, {{3, 0, 0, 3, 1, 0, 0}}},
        {"triangle_vs.dxbc", ShaderType::Vertex, {{6, 0, 0, 1, 1, 0, 0}, {6, 1, 0, 1, 1, 0, 0}}},
        {"triangle_ps.dxbc", ShaderType::Pixel, {{4, 0, 0, 1, 1, 0, 0}}},
        {"buffertotexture11_vs.h", ShaderType::Vertex, {{3, 0, 0, 4, 1, 0, 0}, {6, 0, 0, 1, 1, 0, 0}}},
        {"resolvedepth11_ps.h", ShaderType::Pixel, {{1, 0, 0, 1, 1, 0, 0}, {5, 0, 0, 1, 1, 0, 0}}},
        // The structured declaration ends with a blank, which its operand must not take in.
        {"Sdk__Direct3D11__NBodyGravityCS11__ParticleDraw_VS.o",
         ShaderType::Vertex,
         {{1, 0, 0, 1, 1, 0, 0}, {6, 0, 0, 1, 1, 0, 0}, {6, 1, 0, 1, 1, 0, 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = DataPath(c.file);
        // A .h file is text from which the bytecode has to be extracted first; the other files
        // named here are read as raw bytes.
        const std::vector<uint8_t> bytes =
            path.ends_with(".h") ? ReadCompilerHeader(path).bytecode : ReadBytes(path);
        std::string text;
        ASSERT_EQ(m_tools->Disassemble(text, bytes.data(), bytes.size()), kOk);
        std::vector<ShaderRegisterDescription> out;
        // The scan works on the listing and not on the bytecode, so a change to the disassembler's
        // declarations can fail here too. The text still has its terminator at the end, which the
        // scan has to cope with.
        ScanDisassemblyBindings(out, text, c.type);
        // Guards the loop, which indexes the expected records by the number found. It is also the
        // whole check for the geometry shader that binds nothing.
        ASSERT_EQ(out.size(), c.records.size());
        for (size_t i = 0; i < out.size(); ++i)
        {
            const auto& e = c.records[i];
            // The seven fields are compared as one array, so a failure prints the complete record.
            EXPECT_EQ((std::array<uint32_t, 7>{out[i].Kind, out[i].BaseRegister, out[i].RegisterSpace,
                                               out[i].ConstantBufferSize, out[i].RegisterCount,
                                               out[i].FirstFlag, out[i].SecondFlag}),
                      e)
                << "record " << i;
        }
    }
}

TEST_F(StandIn, CutOrHostileContainersFailWithAnEmptyResult)
{
    const std::vector<uint8_t> good = ReadCompilerHeader(DataPath("resolve_clear_32bpp_cs.h")).bytecode;
    // Position of the program part's tag. The fixture has to contain one: otherwise this is the
    // size of the container, and the patches counted from it would fall outside the bytes.
    const auto shex = size_t(std::search(good.begin(), good.end(), "SHEX", "SHEX" + 4) - good.begin());
    // Overwrites one 32-bit word in a fresh copy, so each case has a single defect and the rest of
    // the container is as the compiler wrote it. The caller keeps the four bytes inside the
    // container.
    const auto patched = [&](size_t at, uint32_t value)
    {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    // Offsets follow the container header: magic at 0, total size at 24, part count at 28, part
    // offsets from 32 on, so 31 bytes are one short of a header. In a part, the size follows the
    // tag; in the program part, the version is at 8 and the token count at 12. A count of 4 leaves
    // two tokens for the first instruction, which is longer.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 31)},
        {"cut in the middle", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"recorded size beyond the bytes", patched(24, uint32_t(good.size() + 4))},
        {"part count beyond the table", patched(28, 0x40000000)},
        {"part offset beyond the container", patched(32, 0xFFFFFFF0)},
        {"part size beyond the container", patched(60 + 4, 0x7FFFFFFF)},
        {"token stream longer than its part", patched(shex + 12, 0x10000)},
        {"instruction longer than the stream", patched(shex + 12, 4)},
        {"wrong magic", patched(0, 0x12345678)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A text left over from an earlier call must not survive a failure, so the string starts
        // out filled and has to end up empty.
        std::string text = "stale";
        // An empty container is passed as a null pointer with size 0, whatever data() of an empty
        // vector would return.
        const uint8_t* data = c.bytes.empty() ? nullptr : c.bytes.data();
        EXPECT_EQ(m_tools->Disassemble(text, data, c.bytes.size()), kFail);
        EXPECT_TRUE(text.empty());
        ComRef<ID3D12ShaderReflection> object;
        // Any failure code will do here, while the disassembly above must answer kFail exactly.
        EXPECT_LT(m_tools->Reflect(data, c.bytes.size(), kIID_ID3D12ShaderReflection, object.PutVoid()), 0);
        EXPECT_FALSE(object);
    }
}

TEST_F(StandIn, HandAssembledTokenStreams)
{
    const struct
    {
        const char* name;
        // The first word is the version, the second the token count including both, and each
        // instruction has its own length in bits 24 to 30. In the nested case 2 + 10 = 12 agrees
        // with the count, so the refusal has to come from reading the operands. A length of zero
        // would leave a reader standing on the same instruction.
        std::vector<uint32_t> tokens;
        bool ok;
        // Null where the stream is refused. In the last row 0x05002036 is a mov of 5 tokens with
        // the saturate bit 0x2000, and 0x0304001F an if of 3 tokens whose bit 0x40000 selects the
        // nonzero test; 0x3F800000 is the float 1.0. Together with the two leading words that
        // makes the recorded 10.
        const char* listing;
    } cases[] = {
        {"relative index of an indexable temp",
         {0x00000040, 11, 0x0100086A, 0x0300003A /*dcl_indexableTemp*/, 0, 4, 4, 0x06000036, 0x00100012, 0,
          0x00D03016, 0}, // not reached: the mov is cut by its length
         false,
         nullptr},
        {"instruction length zero", {0x00000050, 3, 0x00000036}, false, nullptr},
        {"nested relative indexes beyond any shader",
         {0x00000050, 12, 0x0A000036, 0x00D00012, 0, 0x00D00012, 0, 0x00D00012, 0, 0x00D00012, 0, 0x00D00012},
         false,
         nullptr},
        {"saturate and test suffixes",
         {0x00000050, 10, 0x05002036, 0x00100012, 0, 0x00004001, 0x3F800000, 0x0304001F, 0x0010000A, 0},
         true,
         "ps_5_0\nmov_sat r0.x, l(1.000000)\nif_nz r0.x\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_EQ(vastel::dxbc::DisassembleTokens(c.tokens, out), c.ok);
        // A refused stream promises nothing about the text, so it is compared just for rows that
        // give one.
        if (c.listing)
        {
            EXPECT_EQ(out, c.listing);
        }
    }
}

// Instructions whose listing form public compiler listings show, assembled by hand.
TEST_F(StandIn, HandAssembledInstructionsReadAsTheCompilerWritesThem)
{
    const struct
    {
        const char* name;
        uint32_t version;
        // Instructions alone; the loop adds the two leading words. The lengths inside must add up
        // to the body: the switch row has 3 + 3 + 1 + 1 = 8. In the 5.1 row a resource operand has
        // two indexes, the range and the register, which the listing shows as T0[0].
        std::vector<uint32_t> body;
        // Without the model line, which the loop puts in front. The blanks after break and
        // endswitch belong to the expected text.
        const char* listing;
    } cases[] = {
        {"typed load with its resource tokens",
         0x50,
         {0x8900002D, 0x800000C2, 0x00155543, 0x001000F2, 4, 0x00100546, 2, 0x00107E46, 0},
         "ld_indexable(texture2d)(float,float,float,float) r4.xyzw, r2.xyyy, t0.xyzw\n"},
        {"switch, case and break indent their body",
         0x50,
         {0x0300004C, 0x0010000A, 4, 0x03000006, 0x00004001, 0, 0x01000002, 0x01000017},
         "switch r4.x\n  case l(0)\n  break \nendswitch \n"},
        {"indexable temp with a relative index",
         0x50,
         {0x08000036, 0x06203012, 1, 0, 0x0010001A, 4, 0x0010003A, 4},
         "mov x1[r4.y + 0].x, r4.w\n"},
        {"ranged resource and sampler operands of 5.1",
         0x51,
         {0x8D000045, 0x800000C2, 0x00155543, 0x001000F2, 0, 0x00101046, 1, 0x00207E46, 0, 0, 0x00206000, 0,
          0},
         "sample_indexable(texture2d)(float,float,float,float) r0.xyzw, v1.xyxx, T0[0].xyzw, S0[0]\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The recorded count includes the version word and itself, hence the 2: the mov with its 8
        // tokens is recorded as 10.
        std::vector<uint32_t> tokens = {c.version, uint32_t(c.body.size() + 2)};
        tokens.insert(tokens.end(), c.body.begin(), c.body.end());
        std::string out;
        ASSERT_TRUE(vastel::dxbc::DisassembleTokens(tokens, out));
        // Every version but 0x51 is expected to read ps_5_0, so a row for another model or stage
        // needs this line extended.
        const std::string model = c.version == 0x51 ? "ps_5_1\n" : "ps_5_0\n";
        EXPECT_EQ(out, model + c.listing);
    }
}

TEST_F(StandIn, BlobPartsAndBlobs)
{
    const std::vector<uint8_t> vs = ReadCompilerHeader(DataPath("fullscreen_vs.h")).bytecode;
    ComRef<ID3DBlob> part;
    ASSERT_EQ(m_tools->Compiler().D3DGetBlobPart(vs.data(), vs.size(), kBlobInputSignature, 0, part.Put()),
              kOk);
    EXPECT_EQ(part->GetBufferSize(), 44u);
    // The reference still holds the input signature when this call is made. After the failure it
    // must be empty, so that a caller cannot take the earlier part for the one requested.
    EXPECT_LT(m_tools->Compiler().D3DGetBlobPart(vs.data(), vs.size(), kBlobPdb, 0, part.Put()), 0);
    EXPECT_FALSE(part);
    // 20 bytes end inside the 32-byte container header, so the call has to fail before any part is
    // looked up.
    EXPECT_LT(m_tools->Compiler().D3DGetBlobPart(vs.data(), 20, kBlobInputSignature, 0, part.Put()), 0);
    ComRef<ID3DBlob> blob;
    ASSERT_EQ(m_tools->Compiler().D3DCreateBlob(16, blob.Put()), kOk);
    EXPECT_EQ(blob->GetBufferSize(), 16u);
    ComRef<ID3DBlob> same;
    EXPECT_EQ(blob->QueryInterface(kIID_ID3DBlob, same.PutVoid()), kOk);
    // Asking a blob for its own interface must give the same object, not a copy of it.
    EXPECT_EQ(same.Get(), blob.Get());
    // A raw pointer is enough: the query is expected to be refused, so there is no reference to
    // release.
    void* other = nullptr;
    EXPECT_EQ(blob->QueryInterface(kIID_ID3D12ShaderReflection, &other), kNoInterface);
}

} // namespace
