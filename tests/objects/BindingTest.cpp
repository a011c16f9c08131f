// Root signatures and binding resolution: which tables, root arguments and registers the shaders use.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <tuple>

#include "ObjectsTestSupport.h"
#include "objects/ParsePieces.h"
#include "vastel/D3D12CommandList.h"

namespace vastel
{
namespace
{

using Bindings = D3D12GraphicsCommandList::D3D12RootSignatureBindings;
using Parameter = d3d_utilities::RootSignatureDesc::Parameter;

// The parameters are not in the order of the D3D12 struct: offset comes before space here, so that
// most calls can leave out the space. By default the range is appended, which places it straight
// after the range before it in the table.
D3D12_DESCRIPTOR_RANGE Range(D3D12_DESCRIPTOR_RANGE_TYPE type, uint32_t count, uint32_t baseRegister,
                             uint32_t offset = D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND, uint32_t space = 0)
{
    return D3D12_DESCRIPTOR_RANGE{type, count, baseRegister, space, offset};
}

Parameter Table(std::vector<D3D12_DESCRIPTOR_RANGE> ranges,
                D3D12_SHADER_VISIBILITY visibility = D3D12_SHADER_VISIBILITY_ALL)
{
    Parameter parameter;
    parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameter.Ranges = std::move(ranges);
    parameter.ShaderVisibility = visibility;
    return parameter;
}

// The register space is fixed at 0, so a root view made here can match only shader declarations in
// space 0.
Parameter RootView(D3D12_ROOT_PARAMETER_TYPE type, uint32_t shaderRegister,
                   D3D12_SHADER_VISIBILITY visibility)
{
    Parameter parameter;
    parameter.ParameterType = type;
    parameter.Descriptor = {shaderRegister, 0};
    parameter.ShaderVisibility = visibility;
    return parameter;
}

// The kinds used in these tests are 1 for ranges that match SRVs, 2 for UAVs and 3 for CBVs. A
// count of 0 leaves the range open at the top: Declared(1, 0, 0) covers t0 and every register
// above it. Both flags are set for kind 2 only.
ShaderRegisterDescription Declared(uint32_t kind, uint32_t base, uint32_t count, uint32_t size = 1)
{
    ShaderRegisterDescription range;
    range.Kind = kind;
    range.BaseRegister = base;
    range.RegisterCount = count;
    range.ConstantBufferSize = size;
    range.FirstFlag = range.SecondFlag = kind == 2;
    return range;
}

// A graphics list with a vertex and a pixel shader and one CBV/SRV/UAV heap.
class Binding : public ::testing::Test
{
protected:
    // Both stages get bytecode because a stage without it takes no part in a parse. The pipeline
    // is given the addresses of the two shader members, so a test can set their register ranges
    // later and the pipeline already on the list sees them.
    Binding()
    {
        m_bytecode.VS = {m_code, sizeof(m_code)};
        m_bytecode.PS = {m_code, sizeof(m_code)};
        m_pipeline = std::make_shared<D3D12GraphicsPipelineState>(DXObjectID(50), 1, &m_bytecode);
        m_pipeline->VS() = &m_vertex;
        m_pipeline->PS() = &m_pixel;
        m_list.SetGraphicsPipelineState(m_pipeline);
    }

    // The signature is set on the list and also returned, because Parse takes it as an argument.
    // Tests fill in root bindings after this call: in D3D12, setting a different root signature
    // makes the earlier root arguments stale.
    std::shared_ptr<D3D12RootSignature> Signature(std::vector<Parameter> parameters)
    {
        d3d_utilities::RootSignatureDesc desc;
        for (Parameter& parameter : parameters)
            desc.AddParameter(std::move(parameter));
        auto signature =
            std::make_shared<D3D12RootSignature>(DXObjectID(60), 2, std::move(desc), DXObjectID(1));
        m_list.SetGraphicsRootSignature(signature);
        return signature;
    }

    // The offset is in bytes, not in slots: with 32-byte descriptors, 64 starts the table at slot
    // 2. The handle is a GPU address while tests store descriptors under CPU addresses, and the
    // same offset from either start means the same slot.
    void BindTable(uint32_t index, uint64_t descriptorOffset)
    {
        auto& binding = m_list.GraphicsRootSignatureBindings()[index];
        binding.Type = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        binding.TableHandle = m_heap->GPUStartAddress() + descriptorOffset;
        binding.Heap = m_heap;
    }

    // False selects the graphics side. The null last argument means no overrides, so the bindings
    // are read from the list itself.
    void Parse(const std::shared_ptr<D3D12RootSignature>& signature)
    {
        m_list.ParseDescriptors(false, signature.get(), nullptr);
    }

    // Registers come back in the order of the list's descriptors, so comparing the result with a
    // vector checks the order as well as the contents.
    std::vector<uint32_t> UsedRegisters() const
    {
        std::vector<uint32_t> registers;
        for (const ShaderDescriptor& used : m_list.GetDescriptors())
            registers.push_back(used.Register.Register);
        return registers;
    }

    uint8_t m_code[4] = {1, 2, 3, 4};
    D3D12_GRAPHICS_PIPELINE_STATE_DESC m_bytecode{};
    D3DShader m_vertex{ShaderType::Vertex};
    D3DShader m_pixel{ShaderType::Pixel};
    std::shared_ptr<D3D12GraphicsPipelineState> m_pipeline;
    std::shared_ptr<D3D12DescriptorHeap> m_heap =
        test::MakeHeap(9, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 2048, 0x100000, 32, 0x700000);
    D3D12GraphicsCommandList m_list{DXObjectID(70), 3, D3D12_COMMAND_LIST_TYPE_DIRECT};
};

TEST_F(Binding, AppendedRangeFollowsThePreviousOne)
{
    // Both declarations are open at the top, so the shader limits neither range and the slots
    // alone decide what is found.
    m_pixel.RegisterRanges() = {Declared(1, 0, 0), Declared(2, 0, 0)};
    const uint64_t cpu = m_heap->CPUStartAddress();
    for (uint32_t i = 0; i < 6; ++i)
        m_heap->CPUDescriptors()[cpu + i * 32] =
            i < 4 ? std::shared_ptr<D3DDescriptor>(test::MakeSrv(cpu + i * 32, 100 + i))
                  : test::MakeUav(cpu + i * 32, 200 + i);
    // The SRV range covers slots 0 to 3. The UAV range has no offset of its own, so it starts at 0
    // + 4 = slot 4, and its register numbers start again at u0. Parameter 4 is therefore u0 with
    // resource 204.
    auto signature = Signature({Table(
        {Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 4, 0, 0), Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 2, 0)})});
    BindTable(0, 0);
    Parse(signature);
    ASSERT_EQ(m_list.GetDescriptors().size(), 6u);
    const auto& parameters = m_list.GetShaderParameters();
    EXPECT_EQ(parameters[4].ParameterKind, ShaderParameter::TableUAV);
    EXPECT_EQ(parameters[4].Resource, DXObjectID(204));
    EXPECT_EQ(parameters[4].Register, 0u);
    EXPECT_EQ(m_list.GetApiGroup(), ApiGroup::Graphics);
    // Both flags of the unordered-access range reach the used register.
    EXPECT_EQ(m_list.GetDescriptors()[4].Register.Bits,
              1u | ShaderRegisterDesc::kFirstFlag | ShaderRegisterDesc::kSecondFlag);
}

TEST_F(Binding, OnlyDeclaredRegistersOfTheRangeAreUsed)
{
    // The shader declares t2 and t3 out of the eight registers the range offers, so six of the
    // filled slots must be left out.
    m_vertex.RegisterRanges() = {Declared(1, 2, 2)};
    const uint64_t cpu = m_heap->CPUStartAddress() + 64;
    for (uint32_t i = 0; i < 8; ++i)
        m_heap->CPUDescriptors()[cpu + i * 32] = test::MakeSrv(cpu + i * 32, i);
    // One sampler in the range: its kind does not match the SRV range.
    m_heap->CPUDescriptors()[cpu + 3 * 32] = test::MakeSampler(cpu + 3 * 32);
    auto signature = Signature({Table({Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 8, 0, 0)})});
    BindTable(0, 64);
    Parse(signature);
    // Register t3 is declared, but its slot holds the sampler, so only t2 is left. Once an SRV
    // replaces the sampler, the next parse has to pick up t3 too.
    EXPECT_EQ(UsedRegisters(), (std::vector<uint32_t>{2}));
    m_heap->CPUDescriptors()[cpu + 3 * 32] = test::MakeSrv(cpu + 3 * 32, 3);
    Parse(signature);
    EXPECT_EQ(UsedRegisters(), (std::vector<uint32_t>{2, 3}));
}

TEST_F(Binding, VisibilityAndStageFilters)
{
    struct Case
    {
        D3D12_SHADER_VISIBILITY visibility;
        bool declaredByVertex;
        bool used;
    };
    // A root view is used only when a stage that can see it declares its register. With pixel
    // visibility and a vertex declaration nothing matches, and with full visibility either stage
    // will do. Geometry visibility finds nothing because the declaration is in the pixel shader.
    const Case cases[] = {
        {D3D12_SHADER_VISIBILITY_PIXEL, true, false},     {D3D12_SHADER_VISIBILITY_VERTEX, true, true},
        {D3D12_SHADER_VISIBILITY_ALL, true, true},        {D3D12_SHADER_VISIBILITY_ALL, false, true},
        {D3D12_SHADER_VISIBILITY_GEOMETRY, false, false},
    };
    for (const Case& c : cases)
    {
        // Both shaders are cleared because the assignment below fills only one of them, and a
        // declaration left from the previous case could make the view count as used.
        m_vertex.RegisterRanges().clear();
        m_pixel.RegisterRanges().clear();
        (c.declaredByVertex ? m_vertex : m_pixel).RegisterRanges() = {Declared(3, 1, 1)};
        auto signature = Signature({RootView(D3D12_ROOT_PARAMETER_TYPE_CBV, 1, c.visibility)});
        auto& binding = m_list.GraphicsRootSignatureBindings()[0];
        binding.Type = D3D12_ROOT_PARAMETER_TYPE_CBV;
        binding.BoundView.Resource = DXObjectID(5);
        binding.BoundView.Offset = 256;
        Parse(signature);
        ASSERT_EQ(m_list.GetUsedRootParameters().size(), c.used ? 1u : 0u) << c.visibility;
        if (c.used)
        {
            EXPECT_EQ(m_list.GetUsedRootParameters()[0].Resource, DXObjectID(5));
            EXPECT_EQ(m_list.GetUsedRootParameters()[0].Offset, 256u);
            EXPECT_EQ(m_list.GetShaderParameters()[0].ParameterKind, ShaderParameter::RootCBV);
        }
    }
}

TEST_F(Binding, StageWithoutBytecodeTakesNoPart)
{
    m_pixel.RegisterRanges() = {Declared(3, 0, 1)};
    // The length is cleared before the new pipeline is built from this description. The pixel
    // shader stays attached and still declares b0, so only the empty bytecode can keep the root
    // CBV out of the result.
    m_bytecode.PS.BytecodeLength = 0;
    m_pipeline = std::make_shared<D3D12GraphicsPipelineState>(DXObjectID(50), 1, &m_bytecode);
    m_pipeline->PS() = &m_pixel;
    m_list.SetGraphicsPipelineState(m_pipeline);
    auto signature = Signature({RootView(D3D12_ROOT_PARAMETER_TYPE_CBV, 0, D3D12_SHADER_VISIBILITY_ALL)});
    m_list.GraphicsRootSignatureBindings()[0].Type = D3D12_ROOT_PARAMETER_TYPE_CBV;
    Parse(signature);
    EXPECT_TRUE(m_list.GetUsedRootParameters().empty());
}

TEST_F(Binding, RootConstantsCarryTheirValues)
{
    m_vertex.RegisterRanges() = {Declared(3, 4, 1)};
    Parameter constants;
    constants.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    // The fields are the shader register, the space and the number of 32-bit values, so this is b4
    // with four values. The second parameter differs only in its count.
    constants.Constants = {4, 0, 4};
    constants.ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX;
    Parameter huge = constants;
    huge.Constants = {4, 0, 0xFFFFFFFF};
    auto signature = Signature({constants, huge});
    // Only the first four values of each binding are written. The first parameter must return just
    // these, 10 to 13, which shows that its declared count limits what is copied.
    for (uint32_t index : {0u, 1u})
    {
        auto& binding = m_list.GraphicsRootSignatureBindings()[index];
        binding.Type = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
        for (uint32_t i = 0; i < 4; ++i)
            binding.Constants[i] = 10 + i;
    }
    Parse(signature);
    const auto& parameters = m_list.GetShaderParameters();
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_EQ(parameters[0].ParameterKind, ShaderParameter::RootConstants);
    EXPECT_EQ(parameters[0].Constants, (std::vector<uint32_t>{10, 11, 12, 13}));
    EXPECT_EQ(parameters[0].Register, 4u);
    // A captured count beyond the 64 values a binding holds is cut to them.
    EXPECT_EQ(parameters[1].Constants.size(), 64u);
    EXPECT_EQ(parameters[1].RootIndex, 1u);
}

TEST_F(Binding, ConstantBufferSizeInRows)
{
    // Both stages declare b0, with size 4 here and 2 in the vertex shader. The table holds one
    // descriptor, so the result has a single entry for the two stages, and its size is 4.
    m_pixel.RegisterRanges() = {Declared(3, 0, 1, 4)};
    m_vertex.RegisterRanges() = {Declared(3, 0, 1, 2)};
    const uint64_t cpu = m_heap->CPUStartAddress();
    m_heap->CPUDescriptors()[cpu] = test::MakeCbv(cpu, 8, 512);
    auto signature = Signature({Table({Range(D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 1, 0)})});
    BindTable(0, 0);
    Parse(signature);
    ASSERT_EQ(m_list.GetDescriptors().size(), 1u);
    EXPECT_EQ(m_list.GetDescriptors()[0].Register.Size, 4u);
    EXPECT_EQ(m_list.GetShaderParameters()[0].ParameterKind, ShaderParameter::TableCBV);
    EXPECT_EQ(m_list.GetShaderParameters()[0].Offset, 512u);
    EXPECT_EQ(m_list.GetShaderParameters()[0].Resource, DXObjectID(8));
}

TEST_F(Binding, UnboundedRangeExaminesAtMost1024AndEndsTheTable)
{
    m_pixel.RegisterRanges() = {Declared(1, 0, 0)};
    const uint64_t cpu = m_heap->CPUStartAddress();
    for (uint32_t i = 0; i < 1100; ++i)
        m_heap->CPUDescriptors()[cpu + i * 32] = test::MakeSrv(cpu + i * 32, i);
    // UINT_MAX marks an unbounded range in D3D12. Slots 0 to 1099 are filled, but the parse stops
    // after 1024, at register 1023. The second range points at filled slots 1050 to 1053 and would
    // add four entries if the table went on after the unbounded range.
    auto signature = Signature({Table({Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, UINT_MAX, 0, 0),
                                       Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 4, 2000, 1050)})});
    BindTable(0, 0);
    Parse(signature);
    EXPECT_EQ(m_list.GetDescriptors().size(), 1024u);
    EXPECT_EQ(m_list.GetDescriptors().back().Register.Register, 1023u);
}

TEST_F(Binding, OneParseExaminesAtMostItsBudget)
{
    // 128 full ranges hold twice the budget; only descriptors within the budget are examined.
    m_heap = test::MakeHeap(9, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 1u << 18, 0x100000, 32, 0x700000);
    m_pixel.RegisterRanges() = {Declared(1, 0, 0)};
    const uint64_t cpu = m_heap->CPUStartAddress();
    const uint64_t perRange = 1024;
    const uint64_t budget = D3D12GraphicsCommandList::kMaxDescriptorsExaminedPerParse;
    // Descriptors sit only where the limit matters: in the first slot, on both sides of the
    // budget, in the last range, and at slot 128 * 1024 = 131072, where the second table starts.
    // The resource is 100 plus the slot, so a result tells where it was found.
    for (uint64_t index : {uint64_t(0), budget - 1, budget, 127 * perRange, 128 * perRange})
        m_heap->CPUDescriptors()[cpu + index * 32] = test::MakeSrv(cpu + index * 32, 100 + index);
    std::vector<D3D12_DESCRIPTOR_RANGE> ranges(128, Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, perRange, 0));
    // The first range starts at slot 0 and the others are appended, so range n starts at slot n *
    // 1024. They all begin at register 0, which is why the test compares resources and not
    // registers.
    ranges[0].OffsetInDescriptorsFromTableStart = 0;
    // The root SRV is visible to the vertex stage only, so the pixel shader's open declaration of
    // t0 and up does not make it used. The vertex shader has to declare t7 itself.
    m_vertex.RegisterRanges() = {Declared(1, 7, 1)};
    auto signature = Signature({Table(std::move(ranges)),
                                Table({Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 128 * perRange)}),
                                RootView(D3D12_ROOT_PARAMETER_TYPE_SRV, 7, D3D12_SHADER_VISIBILITY_VERTEX)});
    BindTable(0, 0);
    BindTable(1, 0);
    auto& root = m_list.GraphicsRootSignatureBindings()[2];
    root.Type = D3D12_ROOT_PARAMETER_TYPE_SRV;
    root.BoundView.Resource = DXObjectID(5);
    Parse(signature);
    // The table after the budget ran out is cut too; root arguments are still resolved.
    std::vector<DXObjectID> resources;
    for (const ShaderParameter& parameter : m_list.GetShaderParameters())
        resources.push_back(parameter.Resource);
    EXPECT_EQ(resources,
              (std::vector<DXObjectID>{DXObjectID(100), DXObjectID(100 + budget - 1), DXObjectID(5)}));
}

TEST_F(Binding, LegalTableLargerThanTheBudgetIsParsedWhole)
{
    // 100 ranges of 1024 SRVs (more descriptors than the budget); the shaders use 103 of their registers.
    constexpr uint32_t kRanges = 100, kPerRange = 1024;
    m_heap = test::MakeHeap(9, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kRanges * kPerRange, 0x100000, 32,
                            0x700000);
    ASSERT_GT(uint64_t(kRanges) * kPerRange, D3D12GraphicsCommandList::kMaxDescriptorsExaminedPerParse);
    const uint64_t cpu = m_heap->CPUStartAddress();
    std::vector<uint32_t> expected;
    for (uint32_t r = 0; r < kRanges; ++r)
    {
        // Each range gets one declared register, its eighth. In range 2, for example, that is 2 *
        // 1024 + 7 = 2055. With the three extra registers below this makes 103.
        m_pixel.RegisterRanges().push_back(Declared(1, r * kPerRange + 7, 1));
        expected.push_back(r * kPerRange + 7);
    }
    // Three more in the last range, declared by the vertex shader and out of order.
    m_vertex.RegisterRanges() = {Declared(1, (kRanges - 1) * kPerRange + 900, 2),
                                 Declared(1, (kRanges - 1) * kPerRange + 500, 1)};
    // The expected registers are in ascending order, though the vertex shader declares 900 before
    // 500: results follow the table and not the order of the declarations.
    for (uint32_t extra : {500u, 900u, 901u})
        expected.push_back((kRanges - 1) * kPerRange + extra);
    for (uint32_t shaderRegister : expected)
        m_heap->CPUDescriptors()[cpu + shaderRegister * 32ull] = test::MakeSrv(cpu + shaderRegister * 32ull);
    std::vector<D3D12_DESCRIPTOR_RANGE> ranges;
    // Range r starts at register r * 1024 and is appended, so register and slot numbers are equal
    // in this table. The last range starts at slot 101376, beyond the examining budget, so finding
    // its registers shows that undeclared ones do not use the budget up.
    for (uint32_t r = 0; r < kRanges; ++r)
        ranges.push_back(Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, kPerRange, r * kPerRange));
    auto signature = Signature({Table(std::move(ranges))});
    BindTable(0, 0);
    Parse(signature);
    EXPECT_EQ(UsedRegisters(), expected);
    EXPECT_EQ(m_list.GetShaderParameters().size(), expected.size());
}

TEST_F(Binding, RegistersOfARangeWrapAt32Bits)
{
    // The range's registers run from 2^32 - 2 and wrap to 0 and 1; the shader declares 4294967295 and 1.
    m_pixel.RegisterRanges() = {Declared(1, UINT32_MAX, 1), Declared(1, 1, 1)};
    const uint64_t cpu = m_heap->CPUStartAddress();
    for (uint32_t i = 0; i < 4; ++i)
        m_heap->CPUDescriptors()[cpu + i * 32] = test::MakeSrv(cpu + i * 32, 10 + i);
    auto signature = Signature({Table({Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 4, UINT32_MAX - 1, 0)})});
    BindTable(0, 0);
    Parse(signature);
    // Slots 0 to 3 stand for registers 4294967294, 4294967295, 0 and 1. The declared ones are in
    // slots 1 and 3, hence resources 11 and 13. The order is that of the slots, so the wrapped
    // register 1 comes last.
    EXPECT_EQ(UsedRegisters(), (std::vector<uint32_t>{UINT32_MAX, 1}));
    ASSERT_EQ(m_list.GetShaderParameters().size(), 2u);
    EXPECT_EQ(m_list.GetShaderParameters()[0].Resource, DXObjectID(11));
    EXPECT_EQ(m_list.GetShaderParameters()[1].Resource, DXObjectID(13));
}

TEST_F(Binding, RegisterSpaceSelectsTheDeclaration)
{
    // t0 to t3 are declared in space 1 only; the range in space 0 names registers no shader has.
    m_pixel.RegisterRanges() = {Declared(1, 0, 4)};
    m_pixel.RegisterRanges()[0].RegisterSpace = 1;
    const uint64_t cpu = m_heap->CPUStartAddress();
    for (uint32_t i = 0; i < 4; ++i)
        m_heap->CPUDescriptors()[cpu + i * 32] = test::MakeSrv(cpu + i * 32, 10 + i);
    // The second range starts at register 2 and slot 2 in space 1, so it gives t2 and t3 with
    // resources 12 and 13. The first covers t0 and t1 in space 0 and must add nothing, although
    // their numbers are declared in space 1.
    auto signature = Signature({Table({Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 2, 0, 0, 0),
                                       Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 2, 2, 2, 1)})});
    BindTable(0, 0);
    Parse(signature);
    ASSERT_EQ(m_list.GetDescriptors().size(), 2u);
    EXPECT_EQ(m_list.GetDescriptors()[0].Register.Space, 1u);
    const auto& parameters = m_list.GetShaderParameters();
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_EQ(parameters[0].Space, 1u);
    EXPECT_EQ(parameters[0].Register, 2u);
    EXPECT_EQ(parameters[1].Resource, DXObjectID(13));
}

TEST(ShaderRegisterMatch, SpaceIsPartOfTheRegister)
{
    // Declared sets both flags for kind 2 whatever the caller wants, so this helper overwrites
    // them to get a UAV range without flags.
    auto declared =
        [](uint32_t kind, uint32_t base, uint32_t count, uint32_t space, bool flags, uint32_t size)
    {
        ShaderRegisterDescription range = Declared(kind, base, count, size);
        range.RegisterSpace = space;
        range.FirstFlag = range.SecondFlag = flags;
        return range;
    };
    // u0 to u3 in space 3 carry both flags and size 8; u0 up in space 0 carries neither.
    const std::vector<ShaderRegisterDescription> ranges = {declared(2, 0, 4, 3, true, 8),
                                                           declared(2, 0, 0, 0, false, 2)};
    struct Case
    {
        uint32_t Register, Space;
        bool Used;
        uint32_t Bits, Size;
    };
    // Register u2 lies in both ranges, and the space alone decides whether it gets the flags and
    // size 8 or no flags and size 2. Register u5 in space 3 is past the first range, and the open
    // second range is in another space, so nothing matches.
    const Case cases[] = {
        {2, 3, true,
         D3D12_DESCRIPTOR_RANGE_TYPE_UAV | ShaderRegisterDesc::kFirstFlag | ShaderRegisterDesc::kSecondFlag,
         8},
        {2, 0, true, D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 2},
        {5, 3, false, D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1},
        {0, 1, false, D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1},
    };
    for (const Case& c : cases)
    {
        ShaderRegisterDesc desc;
        desc.Bits = D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
        desc.Register = c.Register;
        desc.Space = c.Space;
        // Match writes the flags and size into the description when it finds a range, so it has to
        // run before the two checks below. Without a match the bits stay as set and the size stays
        // 1.
        EXPECT_EQ(desc.Match(ranges), c.Used) << "u" << c.Register << " space " << c.Space;
        EXPECT_EQ(desc.Bits, c.Bits) << "u" << c.Register << " space " << c.Space;
        EXPECT_EQ(desc.Size, c.Size) << "u" << c.Register << " space " << c.Space;
    }
}

TEST_F(Binding, RangeOfUnknownTypeNamesNothing)
{
    m_pixel.RegisterRanges() = {Declared(1, 0, 0), Declared(2, 0, 0)};
    const uint64_t cpu = m_heap->CPUStartAddress();
    m_heap->CPUDescriptors()[cpu] = test::MakeUav(cpu, 1);
    m_heap->CPUDescriptors()[cpu + 32] = test::MakeSrv(cpu + 32, 2);
    // Type 5 would read as a UAV range if only its low bits were taken.
    auto signature = Signature({Table({Range(static_cast<D3D12_DESCRIPTOR_RANGE_TYPE>(5), 1, 0, 0),
                                       Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 1)})});
    BindTable(0, 0);
    Parse(signature);
    ASSERT_EQ(m_list.GetShaderParameters().size(), 1u);
    EXPECT_EQ(m_list.GetShaderParameters()[0].Resource, DXObjectID(2));
}

TEST_F(Binding, RangeStopsAtTheEndOfItsHeap)
{
    m_pixel.RegisterRanges() = {Declared(1, 0, 0)};
    const uint64_t last = m_heap->CPUEndAddress() - 32;
    m_heap->CPUDescriptors()[last] = test::MakeSrv(last, 1);
    auto signature = Signature({Table({Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 8, 0, 0)})});
    // The table starts at the heap's last slot, byte offset 2047 * 32 = 65504. Seven of the
    // range's eight descriptors would lie past the end, so only register 0 is found.
    BindTable(0, last - m_heap->CPUStartAddress());
    Parse(signature);
    EXPECT_EQ(UsedRegisters(), (std::vector<uint32_t>{0}));
}

TEST_F(Binding, OverridesAndNullSignature)
{
    m_vertex.RegisterRanges() = {Declared(1, 3, 1)};
    auto signature = Signature({RootView(D3D12_ROOT_PARAMETER_TYPE_SRV, 3, D3D12_SHADER_VISIBILITY_ALL)});
    // The list's own binding for this parameter is left unset, so resource 31 can come only from
    // the overrides.
    Bindings overrides;
    overrides[0].Type = D3D12_ROOT_PARAMETER_TYPE_SRV;
    overrides[0].BoundView.Resource = DXObjectID(31);
    // The copy made here leaves a resource pair on the list. The parse that follows must clear it,
    // as the last check of this group shows.
    m_list.CopyResource(DXObjectID(1), DXObjectID(2));
    m_list.ParseDescriptors(false, signature.get(), &overrides);
    ASSERT_EQ(m_list.GetShaderParameters().size(), 1u);
    EXPECT_EQ(m_list.GetShaderParameters()[0].Resource, DXObjectID(31));
    EXPECT_EQ(m_list.GetShaderParameters()[0].ParameterKind, ShaderParameter::RootSRV);
    EXPECT_EQ(m_list.GetCopyResource().first, DXObjectID{});

    // With a null signature the call leaves the results as they were: one parameter remains, and
    // the group stays Graphics although compute was asked for.
    m_list.ParseDescriptors(true, nullptr, nullptr);
    EXPECT_EQ(m_list.GetShaderParameters().size(), 1u);
    EXPECT_EQ(m_list.GetApiGroup(), ApiGroup::Graphics);
}

// A table over views made through the heap's own setter (a map handed out by the mutable CPUDescriptors
// is what the heap holds from then on, and is never shared between parses) and two root CBVs, of which the
// vertex shader declares the first.
struct SharedParse
{
    explicit SharedParse(uint32_t tableSize = 8)
    {
        bytecode.VS = {code, sizeof(code)};
        bytecode.PS = {code, sizeof(code)};
        auto pipeline = std::make_shared<D3D12GraphicsPipelineState>(DXObjectID(50), 1, &bytecode);
        pipeline->VS() = &vertex;
        pipeline->PS() = &pixel;
        list.SetGraphicsPipelineState(pipeline);
        // The open SRV declaration takes in the whole table whatever its size. Only b0 is declared
        // among the constant buffers, so the root view at b5 stays unused until a test declares
        // it.
        vertex.RegisterRanges() = {Declared(1, 0, 0), Declared(3, 0, 1)};
        for (uint32_t i = 0; i < tableSize; ++i)
            SetView(i, 100 + i);
        d3d_utilities::RootSignatureDesc desc;
        desc.AddParameter(Table({Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, tableSize, 0, 0)}));
        desc.AddParameter(RootView(D3D12_ROOT_PARAMETER_TYPE_CBV, 0, D3D12_SHADER_VISIBILITY_ALL));
        desc.AddParameter(RootView(D3D12_ROOT_PARAMETER_TYPE_CBV, 5, D3D12_SHADER_VISIBILITY_ALL));
        signature = std::make_shared<D3D12RootSignature>(DXObjectID(60), 2, std::move(desc), DXObjectID(1));
        list.SetGraphicsRootSignature(signature);
        BindTable(0);
        // The root views get resources 301 and 302. A default draw therefore uses 100 to 107 from
        // the table and then 301.
        for (uint32_t index : {1u, 2u})
        {
            auto& view = list.GraphicsRootSignatureBindings()[index];
            view.Type = D3D12_ROOT_PARAMETER_TYPE_CBV;
            view.BoundView.Resource = DXObjectID(300 + index);
        }
    }

    void SetView(uint32_t slot, uint64_t resource)
    {
        const uint64_t handle = heap->CPUStartAddress() + slot * 32;
        heap->SetDescriptor(handle, test::MakeSrv(handle, resource));
    }
    // This takes a byte offset while SetView takes a slot, so BindTable(32) moves the table by one
    // slot.
    void BindTable(uint64_t descriptorOffset)
    {
        auto& binding = list.GraphicsRootSignatureBindings()[0];
        binding.Type = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        binding.TableHandle = heap->GPUStartAddress() + descriptorOffset;
        binding.Heap = heap;
    }
    void Draw() { list.ParseDescriptors(false, signature.get(), nullptr); }
    // A new pipeline object is made on each call, even for an id used before. A test that goes
    // back to id 50 therefore checks that an earlier result is found for an equal pipeline that is
    // not the same object.
    void UsePipeline(uint64_t id, bool withVertex)
    {
        auto pipeline = std::make_shared<D3D12GraphicsPipelineState>(DXObjectID(id), 1, &bytecode);
        pipeline->VS() = withVertex ? &vertex : nullptr;
        pipeline->PS() = &pixel;
        list.SetGraphicsPipelineState(pipeline);
    }
    // Whether the list's three lists are the very lists of the snapshot.
    bool SameLists(const D3D12GraphicsCommandList& snapshot) const
    {
        return &snapshot.GetDescriptors() == &list.GetDescriptors() &&
               &snapshot.GetShaderParameters() == &list.GetShaderParameters() &&
               &snapshot.GetUsedRootParameters() == &list.GetUsedRootParameters();
    }

    // The resources of the used table descriptors, then of the used root views.
    std::vector<uint64_t> UsedResources() const
    {
        // Table resources come first and root views last, whatever the order of the root
        // parameters, and the expected vectors in the tests are written the same way.
        std::vector<uint64_t> resources;
        for (const ShaderDescriptor& used : list.GetDescriptors())
            resources.push_back(uint64_t(used.Descriptor->Resource()));
        for (const auto& view : list.GetUsedRootParameters())
            resources.push_back(uint64_t(view.Resource));
        return resources;
    }

    uint8_t code[4] = {1, 2, 3, 4};
    D3D12_GRAPHICS_PIPELINE_STATE_DESC bytecode{};
    // Pipelines hold the addresses of these two shaders, so changing their register ranges changes
    // what the current pipeline declares without setting it again.
    D3DShader vertex{ShaderType::Vertex};
    D3DShader pixel{ShaderType::Pixel};
    std::shared_ptr<D3D12DescriptorHeap> heap =
        test::MakeHeap(9, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 2048, 0x100000, 32, 0x700000);
    std::shared_ptr<D3D12RootSignature> signature;
    D3D12GraphicsCommandList list{DXObjectID(70), 3, D3D12_COMMAND_LIST_TYPE_DIRECT};
};

TEST(SharedParse, IdenticalDrawsShareOneResult)
{
    SharedParse t;
    t.Draw();
    // Copying the command list gives a snapshot that keeps referring to the lists of this draw.
    // Later tests use such copies too, to compare addresses after the original has been drawn
    // again.
    const D3D12GraphicsCommandList first(t.list);
    t.Draw();
    const D3D12GraphicsCommandList second(t.list);
    EXPECT_EQ(&first.GetDescriptors(), &second.GetDescriptors());
    EXPECT_EQ(&first.GetShaderParameters(), &second.GetShaderParameters());
    EXPECT_EQ(&first.GetUsedRootParameters(), &second.GetUsedRootParameters());
    EXPECT_EQ(second.GetDescriptors().size(), 8u);
}

TEST(SharedParse, EqualListsOfChangedDrawsAreOneCopy)
{
    SharedParse t;
    t.Draw();
    const D3D12GraphicsCommandList first(t.list);
    // A root view no shader declares changes the inputs but none of the lists.
    t.list.GraphicsRootSignatureBindings()[2].BoundView.Resource = DXObjectID(999);
    t.Draw();
    EXPECT_EQ(&first.GetDescriptors(), &t.list.GetDescriptors());
    EXPECT_EQ(&first.GetShaderParameters(), &t.list.GetShaderParameters());
    // A used root view changes the lists it is in, and only those.
    t.list.GraphicsRootSignatureBindings()[1].BoundView.Resource = DXObjectID(777);
    t.Draw();
    EXPECT_EQ(&first.GetDescriptors(), &t.list.GetDescriptors());
    EXPECT_NE(&first.GetUsedRootParameters(), &t.list.GetUsedRootParameters());
    // The snapshot still shows 301 after the later draws, so a new result must be put in new lists
    // and not written into lists that a copy may share.
    EXPECT_EQ(first.GetUsedRootParameters()[0].Resource, DXObjectID(301));
    EXPECT_EQ(t.list.GetUsedRootParameters()[0].Resource, DXObjectID(777));
}

TEST(SharedParse, AChangeBetweenDrawsGivesAFreshParse)
{
    const std::vector<uint64_t> table = {100, 101, 102, 103, 104, 105, 106, 107};
    // Appends the root view resources to those of the table, in the order in which UsedResources
    // returns them.
    const auto with = [&](std::vector<uint64_t> resources, std::vector<uint64_t> views)
    {
        resources.insert(resources.end(), views.begin(), views.end());
        return resources;
    };
    struct Case
    {
        const char* name;
        std::function<void(SharedParse&)> change;
        std::vector<uint64_t> expected;
    };
    const Case cases[] = {
        {"a view replaced", [](SharedParse& t) { t.SetView(2, 55); },
         with({100, 101, 55, 103, 104, 105, 106, 107}, {301})},
        {"a view erased", [](SharedParse& t) { t.heap->EraseDescriptor(t.heap->CPUStartAddress() + 7 * 32); },
         with({100, 101, 102, 103, 104, 105, 106}, {301})},
        {"a view made outside the table", [](SharedParse& t) { t.SetView(8, 108); }, with(table, {301})},
        {"the table moved", [](SharedParse& t) { t.BindTable(32); },
         with({101, 102, 103, 104, 105, 106, 107}, {301})},
        {"a used root view rebound",
         [](SharedParse& t)
         { t.list.GraphicsRootSignatureBindings()[1].BoundView.Resource = DXObjectID(42); },
         with(table, {42})},
        {"a binding written through a reference kept from before",
         [](SharedParse& t)
         {
             // The reference is taken before the extra draw and written after it, so the list gets
             // no call that could tell it of the change. The next draw has to look at the
             // binding's value: 64 bytes further on is two slots, so the table begins at resource
             // 102.
             auto& binding = t.list.GraphicsRootSignatureBindings()[0];
             t.Draw();
             binding.TableHandle += 64;
         },
         with({102, 103, 104, 105, 106, 107}, {301})},
        {"a register no longer declared",
         [](SharedParse& t) { t.vertex.RegisterRanges()[0].RegisterCount = 4; },
         with({100, 101, 102, 103}, {301})},
        {"a stage's declarations added",
         [](SharedParse& t) { t.pixel.RegisterRanges() = {Declared(3, 5, 1)}; }, with(table, {301, 302})},
        {"another pipeline",
         [](SharedParse& t)
         {
             // This pipeline has no vertex shader, and the pixel shader declares nothing here. The
             // result is empty although the table and root views are still bound.
             auto pipeline = std::make_shared<D3D12GraphicsPipelineState>(DXObjectID(51), 1, &t.bytecode);
             pipeline->PS() = &t.pixel;
             t.list.SetGraphicsPipelineState(pipeline);
         },
         {}},
        {"the heap's map handed out",
         [](SharedParse& t)
         {
             const uint64_t handle = t.heap->CPUStartAddress();
             // This write goes through the map and not through SetDescriptor, and the next draw
             // must still see resource 66 in slot 0.
             t.heap->CPUDescriptors()[handle] = test::MakeSrv(handle, 66);
         },
         with({66, 101, 102, 103, 104, 105, 106, 107}, {301})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedParse t;
        t.Draw();
        // The draw before the change leaves a result that could wrongly be used again, and this
        // check makes sure that it was the full one.
        ASSERT_EQ(t.UsedResources(), with(table, {301}));
        c.change(t);
        t.Draw();
        EXPECT_EQ(t.UsedResources(), c.expected);
    }
}

TEST(SharedParse, DrawsThatComeBackToAStateFindItsResult)
{
    struct Case
    {
        const char* name;
        std::function<void(SharedParse&)> away;
        std::function<void(SharedParse&)> back;
        std::vector<uint64_t> awayResources;
    };
    // Moving the table by 32 bytes brings in the empty slot 8 and drops resource 100, so seven
    // views are left. The changed pipeline has no vertex shader and uses nothing at all.
    const Case cases[] = {
        {"the table's place",
         [](SharedParse& t) { t.BindTable(32); },
         [](SharedParse& t) { t.BindTable(0); },
         {101, 102, 103, 104, 105, 106, 107, 301}},
        {"the pipeline",
         [](SharedParse& t) { t.UsePipeline(51, false); },
         [](SharedParse& t) { t.UsePipeline(50, true); },
         {}},
        {"a used root view",
         [](SharedParse& t)
         { t.list.GraphicsRootSignatureBindings()[1].BoundView.Resource = DXObjectID(42); },
         [](SharedParse& t)
         { t.list.GraphicsRootSignatureBindings()[1].BoundView.Resource = DXObjectID(301); },
         {100, 101, 102, 103, 104, 105, 106, 107, 42}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedParse t;
        t.Draw();
        const D3D12GraphicsCommandList first(t.list);
        c.away(t);
        t.Draw();
        EXPECT_EQ(t.UsedResources(), c.awayResources);
        c.back(t);
        t.Draw();
        // Equal contents would not be enough here. The lists must be the very ones of the first
        // draw, so a result has to stay findable after a different draw has come between.
        EXPECT_TRUE(t.SameLists(first));
        EXPECT_EQ(t.UsedResources(), (std::vector<uint64_t>{100, 101, 102, 103, 104, 105, 106, 107, 301}));
    }
}

TEST(SharedParse, ListsGivenOneSharingFindEachOthersResults)
{
    SharedParse t;
    // The copy is made before any draw, so it brings no results along, and what it has in common
    // with the first list can only come through the sharing object.
    D3D12GraphicsCommandList other(t.list);
    ParseSharing sharing;
    t.list.ParseDescriptors(false, t.signature.get(), nullptr, sharing);
    other.ParseDescriptors(false, t.signature.get(), nullptr, sharing);
    EXPECT_TRUE(t.SameLists(other));
    EXPECT_EQ(other.GetDescriptors().size(), 8u);
    // A list of its own finds the same, in lists of its own.
    D3D12GraphicsCommandList alone(t.list);
    alone.ParseDescriptors(false, t.signature.get(), nullptr);
    EXPECT_NE(&alone.GetDescriptors(), &other.GetDescriptors());
    EXPECT_EQ(alone.GetDescriptors().size(), 8u);
}

TEST(SharedParse, AWriteChangesOnlyTheBlockOfTheTableItFallsIn)
{
    // 256 views: four blocks of the heap's slot grid.
    SharedParse t(256);
    t.Draw();
    const D3D12GraphicsCommandList first(t.list);
    // The lambda returns the parts by value, so the copy taken from the first draw stays as it was
    // while the list is drawn again. The front piece is used because the table is the first root
    // parameter.
    const auto parts = [](const D3D12GraphicsCommandList& list)
    { return ParseReader::Of(list).Pieces.front()->Parts; };
    const auto before = parts(first);
    ASSERT_EQ(before.size(), 4u);
    // Slot 1000 is outside the 256 slots of the table, so this write must not lead to new lists.
    t.SetView(1000, 5);
    t.Draw();
    EXPECT_TRUE(t.SameLists(first));
    // With 64 slots to a block, slot 100 falls in the second one, slots 64 to 127. Only part 1 may
    // be replaced, and the other three must be the same parts as before.
    t.SetView(100, 55);
    t.Draw();
    const auto after = parts(t.list);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(after[3], before[3]);
    EXPECT_EQ(t.list.GetDescriptors().at(100).Descriptor->Resource(), DXObjectID(55));
    EXPECT_EQ(t.list.GetDescriptors().at(101).Descriptor->Resource(), DXObjectID(201));
    EXPECT_EQ(first.GetDescriptors().at(100).Descriptor->Resource(), DXObjectID(200));
}

TEST(SharedParse, WhatADrawFindsAgainIsWhatAFreshParseFinds)
{
    // One table of 80 ranges of 1,024 (past the examining budget) over views set one by one, and a root view.
    D3DShader vertex(ShaderType::Vertex);
    vertex.RegisterRanges() = {Declared(1, 0, 0), Declared(3, 0, 1)};
    uint8_t code[4] = {1, 2, 3, 4};
    D3D12_GRAPHICS_PIPELINE_STATE_DESC bytecode{};
    bytecode.VS = {code, sizeof(code)};
    auto pipeline = std::make_shared<D3D12GraphicsPipelineState>(DXObjectID(50), 1, &bytecode);
    pipeline->VS() = &vertex;
    auto heap = test::MakeHeap(9, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 1u << 17, 0x100000, 32, 0x700000);
    const auto set = [&](uint64_t slot, uint64_t resource)
    {
        const uint64_t handle = heap->CPUStartAddress() + slot * 32;
        heap->SetDescriptor(handle, test::MakeSrv(handle, resource));
    };
    // One slot in seven is filled, up to slot 89999. This goes past the end of the table at 80 *
    // 1024 = 81920, so the table still finds views after it has been moved.
    for (uint64_t slot = 0; slot < 90000; slot += 7)
        set(slot, 1000 + slot);
    std::vector<D3D12_DESCRIPTOR_RANGE> ranges(80, Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1024, 0));
    ranges[0].OffsetInDescriptorsFromTableStart = 0;
    // Giving each range its own registers makes register and slot numbers equal while the table
    // starts at slot 0, so a view found in the wrong place would show in the comparison.
    for (uint32_t r = 0; r < ranges.size(); ++r)
        ranges[r].BaseShaderRegister = r * 1024;
    d3d_utilities::RootSignatureDesc desc;
    desc.AddParameter(Table(std::move(ranges)));
    desc.AddParameter(RootView(D3D12_ROOT_PARAMETER_TYPE_CBV, 0, D3D12_SHADER_VISIBILITY_ALL));
    auto signature = std::make_shared<D3D12RootSignature>(DXObjectID(60), 2, std::move(desc), DXObjectID(1));
    D3D12GraphicsCommandList list{DXObjectID(70), 3, D3D12_COMMAND_LIST_TYPE_DIRECT};
    list.SetGraphicsPipelineState(pipeline);
    list.SetGraphicsRootSignature(signature);
    // This takes a slot and multiplies by 32 itself, unlike the byte offset of BindTable in
    // SharedParse.
    const auto bindTable = [&](uint64_t slot)
    {
        auto& binding = list.GraphicsRootSignatureBindings()[0];
        binding.Type = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        binding.TableHandle = heap->GPUStartAddress() + slot * 32;
        binding.Heap = heap;
    };
    const auto bindView = [&](uint64_t resource)
    {
        auto& view = list.GraphicsRootSignatureBindings()[1];
        view.Type = D3D12_ROOT_PARAMETER_TYPE_CBV;
        view.BoundView.Resource = DXObjectID(resource);
    };
    bindTable(0);
    bindView(5);
    // The two lists keep their results in separate objects, so they are compared by root index,
    // register and resource rather than by address.
    const auto found = [](const D3D12GraphicsCommandList& parsed)
    {
        std::vector<std::tuple<uint32_t, uint32_t, uint64_t>> entries;
        for (const ShaderParameter& p : parsed.GetShaderParameters())
            entries.emplace_back(p.RootIndex, p.Register, uint64_t(p.Resource));
        return entries;
    };
    struct Step
    {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"the first draw", [] {}},
        {"the same again", [] {}},
        {"the root view rebound", [&] { bindView(6); }},
        {"a view written in the table", [&] { set(700, 1); }},
        {"a view written past what the budget reaches", [&] { set(70000, 2); }},
        {"a view written outside the table", [&] { set(100000, 3); }},
        {"the table moved", [&] { bindTable(64); }},
        {"the table moved back", [&] { bindTable(0); }},
        {"a view erased", [&] { heap->EraseDescriptor(heap->CPUStartAddress() + 7 * 32); }},
        {"the root view bound back", [&] { bindView(5); }},
    };
    // The steps build on each other. When the root view goes back to 5, the views in slots 700 and
    // 70000 have been replaced and slot 7 erased, so the result of the first draw, made with the
    // same bindings, is no longer right.
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.change();
        list.ParseDescriptors(false, signature.get(), nullptr);
        // A copy starts without the list's recent results.
        D3D12GraphicsCommandList fresh(list);
        fresh.ParseDescriptors(false, signature.get(), nullptr);
        EXPECT_EQ(found(list), found(fresh));
        // This keeps two empty results from passing as equal. The budget covers slots 0 to 65535,
        // and one in seven of them is filled, which gives about 9,360 entries.
        EXPECT_GT(found(list).size(), 9000u);
    }
}

TEST(SharedParse, ListsAreMadeAtTheirSize)
{
    SharedParse t(5);
    // Declaring b5 makes the second root view used as well, so the parameters number 5 + 2 = 7.
    // Equal size and capacity show that no list holds spare room.
    t.pixel.RegisterRanges() = {Declared(3, 5, 1)};
    t.Draw();
    EXPECT_EQ(t.list.GetDescriptors().size(), 5u);
    EXPECT_EQ(t.list.GetDescriptors().capacity(), 5u);
    EXPECT_EQ(t.list.GetShaderParameters().size(), 7u);
    EXPECT_EQ(t.list.GetShaderParameters().capacity(), 7u);
    EXPECT_EQ(t.list.GetUsedRootParameters().size(), 2u);
    EXPECT_EQ(t.list.GetUsedRootParameters().capacity(), 2u);
}

TEST(SharedParse, ListsAskedOnSeveralThreadsAtOnceAreOneList)
{
    SharedParse t;
    t.pixel.RegisterRanges() = {Declared(3, 5, 1)};
    t.Draw();
    const D3D12GraphicsCommandList snapshot(t.list);
    std::vector<const std::vector<ShaderParameter>*> asked(4);
    std::vector<std::thread> threads;
    // The vector has its final size before the threads start, so each thread writes to its own
    // element and nothing moves. The index is captured by value because the loop goes on changing
    // it.
    for (size_t i = 0; i < asked.size(); ++i)
        threads.emplace_back([&, i] { asked[i] = &snapshot.GetShaderParameters(); });
    // The threads are joined before the results are read, since the pointers may not be written
    // yet. Each list then holds 8 table views and 2 root views.
    for (std::thread& thread : threads)
        thread.join();
    for (const auto* list : asked)
    {
        EXPECT_EQ(list, asked.front());
        EXPECT_EQ(list->size(), 10u);
    }
}

TEST(ComputeBinding, ComputeShaderWithoutBytecodeUsesNothing)
{
    D3DShader compute(ShaderType::Compute);
    compute.RegisterRanges() = {Declared(2, 0, 0)};
    // A zeroed description has no compute bytecode. The shader attached below declares u0 and the
    // root UAV is bound, so only the missing code leaves the result empty.
    D3D12_COMPUTE_PIPELINE_STATE_DESC desc{};
    auto pipeline = std::make_shared<D3D12ComputePipelineState>(DXObjectID(5), 1, &desc);
    pipeline->CS() = &compute;
    D3D12GraphicsCommandList list(DXObjectID(6), 1, D3D12_COMMAND_LIST_TYPE_COMPUTE);
    list.SetComputePipelineState(pipeline);
    d3d_utilities::RootSignatureDesc rootDesc;
    rootDesc.AddParameter(RootView(D3D12_ROOT_PARAMETER_TYPE_UAV, 0, D3D12_SHADER_VISIBILITY_PIXEL));
    auto signature =
        std::make_shared<D3D12RootSignature>(DXObjectID(7), 1, std::move(rootDesc), DXObjectID{});
    list.SetComputeRootSignature(signature);
    list.ComputeRootSignatureBindings()[0].Type = D3D12_ROOT_PARAMETER_TYPE_UAV;
    list.ParseDescriptors(true, signature.get(), nullptr);
    EXPECT_TRUE(list.GetUsedRootParameters().empty());
    EXPECT_EQ(list.GetApiGroup(), ApiGroup::Compute);

    uint8_t code = 0;
    desc.CS = {&code, 1};
    // The new pipeline has the same id as the one without code, so the earlier empty result must
    // not be taken for this one just because the ids agree.
    auto withCode = std::make_shared<D3D12ComputePipelineState>(DXObjectID(5), 1, &desc);
    withCode->CS() = &compute;
    list.SetComputePipelineState(withCode);
    // Compute ignores the visibility.
    list.ParseDescriptors(true, signature.get(), nullptr);
    ASSERT_EQ(list.GetUsedRootParameters().size(), 1u);
    EXPECT_EQ(list.GetShaderParameters()[0].ParameterKind, ShaderParameter::RootUAV);
}

TEST(RootSignatureDesc, CopiesPointAtTheirOwnRanges)
{
    D3D12_DESCRIPTOR_RANGE ranges[2] = {Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 2, 0, 0),
                                        Range(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, 0, 0)};
    D3D12_ROOT_PARAMETER parameters[2]{};
    parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    parameters[0].Constants = {1, 2, 3};
    parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameters[1].DescriptorTable = {2, ranges};
    D3D12_STATIC_SAMPLER_DESC sampler{};
    sampler.ShaderRegister = 9;
    const D3D12_ROOT_SIGNATURE_DESC native{2, parameters, 1, &sampler,
                                           D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT};

    // The original is on the heap so that it can be destroyed before the checks. A copy that still
    // pointed at the original's ranges would then be caught.
    auto original = std::make_unique<d3d_utilities::RootSignatureDesc>(native);
    const d3d_utilities::RootSignatureDesc copy(*original);
    d3d_utilities::RootSignatureDesc assigned;
    assigned = *original;
    D3D12RootSignature signature(DXObjectID(1), 0, *original, DXObjectID{});
    const D3D12RootSignature signatureCopy(signature);
    original.reset();

    // These are the four ways a description gets copied: by construction, by assignment, into a
    // root signature, and along with a copied root signature.
    const std::vector<const d3d_utilities::RootSignatureDesc*> descs = {
        &copy, &assigned, &signature.Description(), &signatureCopy.Description()};
    for (const d3d_utilities::RootSignatureDesc* desc : descs)
    {
        ASSERT_EQ(desc->NativeParameters().size(), 2u);
        const D3D12_ROOT_DESCRIPTOR_TABLE& table = desc->NativeParameters()[1].DescriptorTable;
        // The native table must point into the ranges of the same description. Equal contents at
        // another address would not do, since that storage could go away first.
        EXPECT_EQ(table.pDescriptorRanges, desc->Parameters()[1].Ranges.data());
        EXPECT_EQ(table.NumDescriptorRanges, 2u);
        EXPECT_EQ(table.pDescriptorRanges[1].RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER);
        EXPECT_EQ(desc->Parameters()[0].Constants.Num32BitValues, 3u);
        EXPECT_EQ(desc->StaticSamplers().at(0).ShaderRegister, 9u);
        EXPECT_EQ(desc->Flags(), D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
    }
    EXPECT_EQ(signatureCopy.Type(), DXObject::DXObjectType::RootSignature);
}

TEST(RootSignatureDesc, CapturedCountsAreBounded)
{
    std::vector<D3D12_ROOT_PARAMETER> parameters(70);
    for (auto& parameter : parameters)
    {
        parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        // The table claims five ranges but has no array for them. The description must take this
        // as no ranges and leave the native pointer null.
        parameter.DescriptorTable = {5, nullptr};
    }
    // Seventy parameters are cut to 64, which is also the most a D3D12 root signature can hold, as
    // its size limit is 64 DWORDs and a table costs one. Three static samplers without an array
    // count as none.
    const D3D12_ROOT_SIGNATURE_DESC native{70, parameters.data(), 3, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE};
    const d3d_utilities::RootSignatureDesc desc(native);
    EXPECT_EQ(desc.Parameters().size(), 64u);
    EXPECT_TRUE(desc.Parameters()[0].Ranges.empty());
    EXPECT_EQ(desc.NativeParameters()[0].DescriptorTable.pDescriptorRanges, nullptr);
    EXPECT_TRUE(desc.StaticSamplers().empty());
    // The same rule holds one level up: nine parameters without an array give an empty
    // description.
    const D3D12_ROOT_SIGNATURE_DESC noArray{9, nullptr, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE};
    EXPECT_TRUE(d3d_utilities::RootSignatureDesc(noArray).Parameters().empty());
}

} // namespace
} // namespace vastel
