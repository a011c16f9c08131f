// Reflection of hand-assembled and real containers: what the features part and the declarations say, and
// container words that no enumeration value names.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DxbcAssembler.h"
#include "TestSupport.h"
#include "shadercompiler/ShaderReflection.h"

using namespace shadertools_test;
using vastel::shadertools::ComRef;

namespace
{

// A program's version word has the stage in its high half and the model in two nibbles: 0x00010040
// is a vertex shader (1) of 4.0 and 0x00000041 a pixel shader (0) of 4.1. The resource definition
// part writes the same facts in another form, 0xFFFF for a pixel shader and then one byte each for
// major and minor, so the two kinds of word are not interchangeable.
constexpr uint32_t kPs50 = 0x00000050, kPs41 = 0x00000041, kVs40 = 0x00010040, kRdefPs50 = 0xFFFF0500;

// The check is an EXPECT because a googletest ASSERT cannot leave a function that returns a value.
// After a failure the reference may come back empty, so callers assert it before the first call
// through it.
ComRef<ID3D12ShaderReflection> Reflect(const std::vector<uint8_t>& container)
{
    ComRef<ID3D12ShaderReflection> r;
    EXPECT_GE(vastel::dxbc::CreateShaderReflection(container, r.Put()), 0);
    return r;
}

// Copies the 64-bit word in host byte order, which on a little-endian machine gives the
// container's order: 0x18 becomes the bytes 18 00 00 00 00 00 00 00.
std::vector<uint8_t> Features(uint64_t flags)
{
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &flags, 8);
    return bytes;
}

// A program of the given model with one pixel-shader input declaration (none when empty) and the features
// part.
std::vector<uint8_t> WithInput(uint32_t version, uint64_t features, std::vector<uint32_t> input)
{
    // The list was taken by value, so the ret goes onto this copy and the list that several rows
    // share stays empty.
    input.push_back(Op(62, 1)); // ret
    return Container({{"SFI0", Features(features)}, {"SHEX", TokenBytes(Program(version, input))}});
}

TEST(Reflection, RequiredFeaturesSampleFrequencyAndInterfaceSlotsAreTheContainers)
{
    const std::vector<uint32_t> none;
    // The 4 counts the whole declaration: opcode word, operand, register 1 and the system value.
    // This list and primitiveId differ in that last word alone, so together they show that the
    // value decides and not the opcode.
    const std::vector<uint32_t> sampleIndex = {Op(99, 4), Masked(1, 1), 1,
                                               10}; // dcl_input_ps_sgv, sampleIndex
    const std::vector<uint32_t> primitiveId = {Op(99, 4), Masked(1, 1), 1,
                                               7};                           // dcl_input_ps_sgv, primitive_id
    // The third argument is the interpolation mode. Mode 6 makes the shader run per sample
    // although no system value is declared; mode 3 in the next list must not.
    const std::vector<uint32_t> perSample = {Op(98, 3, 6), Masked(1, 3), 2}; // dcl_input_ps linear sample
    const std::vector<uint32_t> centroid = {Op(98, 3, 3), Masked(1, 3), 2};  // dcl_input_ps linear centroid
    // The mode here is 2, which asks for nothing per sample, so the expected TRUE has to come from
    // the system value 10 in the last word.
    const std::vector<uint32_t> sivSample = {Op(100, 4, 2), Masked(1, 1), 1,
                                             10}; // dcl_input_ps_siv, sampleIndex
    // What bit 1 of the features word means depends on the version word of the program: 0x2 gives
    // the early depth-stencil flag for ps_5_0 but no flag for vs_4_0, and 0x3 in ps_4_1 leaves
    // just doubles.
    const struct
    {
        const char* what;
        std::vector<uint8_t> container;
        UINT64 requiredFlags;
        BOOL sampleFrequency;
        // Rows that leave this out expect 0; the class linkage row sets it, to 4.
        UINT interfaceSlots = 0;
    } cases[] = {
        {"doubles", WithInput(kPs50, 0x1, none), D3D_SHADER_REQUIRES_DOUBLES, FALSE},
        {"bit 1 of shader model 5", WithInput(kPs50, 0x2, none), D3D_SHADER_REQUIRES_EARLY_DEPTH_STENCIL,
         FALSE},
        {"bit 1 of shader model 4: raw and structured buffers", WithInput(kVs40, 0x2, none), 0, FALSE},
        {"bits 0 and 1 of shader model 4.1", WithInput(kPs41, 0x3, none), D3D_SHADER_REQUIRES_DOUBLES, FALSE},
        {"minimum precision and 64 UAVs", WithInput(kPs50, 0x18, none),
         D3D_SHADER_REQUIRES_MINIMUM_PRECISION | D3D_SHADER_REQUIRES_64_UAVS, FALSE},
        {"sample index input", WithInput(kPs50, 0, sampleIndex), 0, TRUE},
        {"sample index input of a system-value declaration", WithInput(kPs50, 0, sivSample), 0, TRUE},
        {"primitive id input", WithInput(kPs50, 0, primitiveId), 0, FALSE},
        {"input interpolated per sample", WithInput(kPs50, 0, perSample), 0, TRUE},
        {"centroid input", WithInput(kPs50, 0, centroid), 0, FALSE},
        {"compiler 9.30, sample index input", ReadBytes(DataPath("FxDis__test_PS.o")), 0, TRUE},
        {"compiler 9.30, structured buffer of shader model 4",
         ReadBytes(DataPath("Sdk__Direct3D11__NBodyGravityCS11__ParticleDraw_VS.o")), 0, FALSE},
        {"compiler 9.30, class linkage",
         ReadBytes(DataPath("Sdk__Direct3D11__DynamicShaderLinkage11__DynamicShaderLinkage11_PS.o")), 0,
         FALSE, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ComRef<ID3D12ShaderReflection> r = Reflect(c.container);
        // Ends the whole test before the calls below go through an empty reference, so rows after
        // a failing one are not run.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->GetRequiresFlags(), c.requiredFlags);
        EXPECT_EQ(r->IsSampleFrequencyShader(), c.sampleFrequency);
        EXPECT_EQ(r->GetNumInterfaceSlots(), c.interfaceSlots);
    }
}

// Signature elements with a precision word (the 'ISG1' layout): stream, name, index, system value, component
// type, register, masks, minimum precision.
std::vector<uint8_t> PrecisionSignature(const std::vector<std::array<uint32_t, 3>>& elements)
{
    Bytes b;
    b.U32(uint32_t(elements.size()));
    // Offset of the first element from the start of the part: the count and this word take up 8
    // bytes.
    b.U32(8);
    std::vector<size_t> names;
    for (const auto& [systemValue, componentType, precision] : elements)
    {
        b.U32(0);
        // The name's offset is not known until the elements are laid down, so a zero holds its
        // place and its position is kept for the loop below.
        names.push_back(b.U32(0));
        // These six words complete an element of eight. The name's position is already in the
        // list, so size() - 1 numbers the registers 0, 1, 2. In 0x0101 the low byte is the
        // component mask and the next byte the used mask, x in both.
        for (uint32_t v : {0u, systemValue, componentType, uint32_t(names.size() - 1), 0x0101u, precision})
            b.U32(v);
    }
    for (size_t field : names)
        b.String(field, "TEXCOORD");
    return b.data;
}

// A word the enumeration cannot hold comes back as its unknown value; one it can hold keeps its number, named
// or not.
TEST(Reflection, ContainerWordsOutsideAnEnumerationAreCarriedAsItsUnknownValue)
{
    // The buffer descriptions refer to this by address, so it has to stay alive until the
    // container is built.
    const TypeDesc float4{1, 3, 1, 4, 0, "", {}};
    // Type 9 lies beyond the buffer-type enumeration and is expected back as D3D_CT_CBUFFER; type
    // 1 is D3D_CT_TBUFFER and is kept.
    const std::vector<BufferDesc> buffers = {{"cbUnknown", 9, 16, {{"v", 0, 16, 2, &float4}}},
                                             {"tbNamed", 1, 16, {{"w", 0, 16, 2, &float4}}}};
    const std::vector<BindingDesc> bindings = {{"beyond", 99, 77, 55, 0, 0, 1, 0},
                                               {"unnamed", 14, 9, 12, 0, 1, 1, 0},
                                               {"named", 2, 5, 4, 0, 2, 1, 0}};
    const std::vector<uint8_t> container =
        Container({{"RDEF", ResourceDefinitions(kRdefPs50, "test", buffers, bindings)},
                   {"ISG1", PrecisionSignature({{300, 8, 0x100}, {50, 3, 0xF1}, {1, 2, 4}})},
                   {"SHEX", TokenBytes(Program(kPs50, {Op(62, 1)}))}});
    ComRef<ID3D12ShaderReflection> r = Reflect(container);
    ASSERT_TRUE(r);

    // Plain int, since the middle row's numbers are unnamed. In the first row type 99 comes back
    // as 15, return type 77 as 0 and dimension 55 as the unknown dimension; the other two rows
    // return what the container holds.
    const struct
    {
        int type, returnType, dimension;
    } binds[] = {
        {15, 0, D3D_SRV_DIMENSION_UNKNOWN}, {14, 9, 12}, {D3D_SIT_TEXTURE, D3D_RETURN_TYPE_FLOAT, 4}};
    for (UINT i = 0; i < std::size(binds); ++i)
    {
        SCOPED_TRACE(i);
        D3D12_SHADER_INPUT_BIND_DESC d{};
        ASSERT_EQ(r->GetResourceBindingDesc(i, &d), 0);
        EXPECT_EQ(int(d.Type), binds[i].type);
        EXPECT_EQ(int(d.ReturnType), binds[i].returnType);
        EXPECT_EQ(int(d.Dimension), binds[i].dimension);
    }

    const int bufferTypes[] = {D3D_CT_CBUFFER, D3D_CT_TBUFFER};
    for (UINT i = 0; i < std::size(bufferTypes); ++i)
    {
        D3D12_SHADER_BUFFER_DESC d{};
        ASSERT_EQ(r->GetConstantBufferByIndex(i)->GetDesc(&d), 0);
        EXPECT_EQ(int(d.Type), bufferTypes[i]) << i;
    }

    // In the order of the ISG1 elements: 300, 8 and 0x100 each fall back to the undefined, unknown
    // or default value, 50 has no name but fits and is kept, and 0xF1 is D3D_MIN_PRECISION_ANY_10.
    const struct
    {
        int systemValue, componentType, precision;
    } elements[] = {{D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_UNKNOWN, D3D_MIN_PRECISION_DEFAULT},
                    {50, D3D_REGISTER_COMPONENT_FLOAT32, D3D_MIN_PRECISION_ANY_10},
                    {D3D_NAME_POSITION, D3D_REGISTER_COMPONENT_SINT32, D3D_MIN_PRECISION_SINT_16}};
    for (UINT i = 0; i < std::size(elements); ++i)
    {
        SCOPED_TRACE(i);
        D3D12_SIGNATURE_PARAMETER_DESC d{};
        ASSERT_EQ(r->GetInputParameterDesc(i, &d), 0);
        EXPECT_EQ(int(d.SystemValueType), elements[i].systemValue);
        EXPECT_EQ(int(d.ComponentType), elements[i].componentType);
        EXPECT_EQ(int(d.MinPrecision), elements[i].precision);
    }
}

// A buffer is found by its exact name; of buffers that share a name the first is found, and a name no buffer
// has (a prefix, a longer name, another case, none) gives the empty buffer, whose description fails.
TEST(Reflection, ConstantBuffersAreFoundByNameFirstOfANameWins)
{
    const TypeDesc float4{1, 3, 1, 4, 0, "", {}};
    std::vector<BufferDesc> buffers;
    // Each buffer has a size of its own, so the size tells which of two equal names was found: cbA
    // is 16 bytes at index 0 and 48 at index 2.
    for (const auto& [name, size] : std::vector<std::pair<std::string, uint32_t>>{
             {"cbA", 16}, {"cbB", 32}, {"cbA", 48}, {"$$cbC", 64}, {"cbB", 80}, {"", 96}, {"cbD", 112}})
        buffers.push_back({name, 0, size, {{"v", 0, 16, 2, &float4}}});
    const auto r = Reflect(Container({{"RDEF", ResourceDefinitions(kRdefPs50, "test", buffers, {})},
                                      {"SHEX", TokenBytes(Program(kPs50, {Op(62, 1)}))}}));
    ASSERT_TRUE(r);
    // $$cbC is found with its prefix while cbC and $$cbA are not, so the lookup must neither strip
    // nor add one.
    const struct
    {
        const char* name;
        int index; // the buffer found, -1 for none
    } cases[] = {
        {"cbA", 0}, {"cbB", 1},   {"$$cbC", 3}, {"", 5},     {"cbD", 6},    {"cbC", -1},
        {"cb", -1}, {"cbA ", -1}, {"CBA", -1},  {"cbE", -1}, {nullptr, -1}, {"$$cbA", -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        ID3D12ShaderReflectionConstantBuffer* buffer = r->GetConstantBufferByName(c.name);
        ASSERT_NE(buffer, nullptr) << "an absent name still gives a buffer object";
        D3D12_SHADER_BUFFER_DESC d{};
        if (c.index < 0)
        {
            EXPECT_LT(buffer->GetDesc(&d), 0);
            continue;
        }
        // Compares addresses, not contents: lookup by name and by index must hand out the same
        // object for a buffer.
        EXPECT_EQ(buffer, r->GetConstantBufferByIndex(UINT(c.index)));
        ASSERT_EQ(buffer->GetDesc(&d), 0);
        EXPECT_EQ(d.Size, buffers[size_t(c.index)].size);
    }
}

} // namespace
