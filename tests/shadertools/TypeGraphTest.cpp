// Crafted type graphs in the resource definitions: shared structure types list within the listing's bound or
// are refused, types that contain themselves are refused, and reflection hands out one object per type.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "DxbcAssembler.h"
#include "TestSupport.h"
#include "shadercompiler/Disassembler.h"
#include "shadercompiler/ShaderReflection.h"

using namespace shadertools_test;
using namespace vastel::shadertools;

namespace
{

constexpr uint32_t kPs50 = 0x00000050, kRdefPs50 = 0xFFFF0500;

const TypeDesc kFloat4{1, 3, 1, 4, 0, "", {}};

// One constant buffer whose one variable has the given type, and a program that only returns.
std::vector<uint8_t> WithVariableOf(const TypeDesc& type)
{
    const std::vector<BufferDesc> buffers = {{"cbGraph", 0, 16, {{"g_graph", 0, 16, 2, &type}}}};
    return Container({{"RDEF", ResourceDefinitions(kRdefPs50, "test", buffers, {})},
                      {"SHEX", TokenBytes(Program(kPs50, {Op(62, 1)}))}});
}

// A chain of structure types, each of `members` members of the one below it, a float4 at the bottom: each
// type is written once, and the tree it stands for has members^levels leaves.
std::vector<uint8_t> Chain(int levels, int members)
{
    std::deque<TypeDesc> types;
    const TypeDesc* below = &kFloat4;
    uint32_t size = 16;
    for (int level = 1; level <= levels; ++level)
    {
        TypeDesc& t = types.emplace_back(TypeDesc{5, 0, 1, 1, 0, "Level" + std::to_string(level), {}});
        for (int m = 0; m < members; ++m)
            t.members.push_back({"m" + std::to_string(m), below, uint32_t(m) * size});
        below = &t;
        size *= uint32_t(members);
    }
    return WithVariableOf(*below);
}

// A structure with a value and two members of its own type.
std::vector<uint8_t> OwnMember()
{
    TypeDesc node{5, 0, 1, 12, 0, "Node", {}};
    node.members = {{"value", &kFloat4, 0}, {"left", &node, 16}, {"right", &node, 32}};
    return WithVariableOf(node);
}

// Two structures, each a member of the other.
std::vector<uint8_t> EachOthersMember()
{
    TypeDesc a{5, 0, 1, 8, 0, "A", {}}, b{5, 0, 1, 8, 0, "B", {}};
    a.members = {{"b", &b, 0}};
    b.members = {{"value", &kFloat4, 0}, {"a", &a, 16}};
    return WithVariableOf(a);
}

// Bindings whose names all point at one long name at the end of the resource definitions.
std::vector<uint8_t> BindingsSharingOneName(size_t bindings, size_t nameLength)
{
    std::vector<BindingDesc> list(bindings, BindingDesc{"n", 2, 5, 4, 0xFFFFFFFF, 0, 1, 12});
    std::vector<uint8_t> rdef = ResourceDefinitions(kRdefPs50, "test", {}, list);
    uint32_t bindOffset;
    std::memcpy(&bindOffset, &rdef[12], 4);
    const auto name = uint32_t(rdef.size());
    rdef.insert(rdef.end(), nameLength, 'n');
    rdef.push_back(0);
    for (size_t i = 0; i < bindings; ++i)
        std::memcpy(&rdef[bindOffset + i * 32], &name, 4);
    return Container({{"RDEF", rdef}, {"SHEX", TokenBytes(Program(kPs50, {Op(62, 1)}))}});
}

class TypeGraph : public ::testing::Test
{
protected:
    TypeGraph()
    {
        m_loader.modules["d3dcompiler_47.dll"] = SHADERTOOLS_STANDIN_PATH;
        m_tools = std::make_unique<ShaderTools>(m_loader.Fn());
    }

    FakeLoader m_loader;
    std::unique_ptr<ShaderTools> m_tools;
};

// Every container here is at most 64 KiB; through the module, a refused one gives the compiler's failure and
// an empty text.
TEST_F(TypeGraph, ContainersListWithinTheBoundOrAreRefusedWithTheirReason)
{
    const struct
    {
        const char* what;
        std::vector<uint8_t> container;
        const char* refusal; // nullptr: listed
        bool reflects;
    } cases[] = {
        {"a chain of 8 types of 2 members", Chain(8, 2), nullptr, true},
        {"a chain of 8 types of 6 members", Chain(8, 6), "expand beyond the listing's 16000000 bytes", true},
        {"a chain of 8 types of 8 members", Chain(8, 8), "expand beyond the listing's 16000000 bytes", true},
        {"a type that is its own member", OwnMember(), "a structure type contains itself", false},
        {"two types that are each other's member", EachOthersMember(), "a structure type contains itself",
         false},
        {"700 bindings that name one name of 38000 bytes", BindingsSharingOneName(700, 38000),
         "repeated beyond 8 times the part's size", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.container.size(), 64u * 1024);
        std::string text, error;
        const bool listed = vastel::dxbc::Disassemble(c.container, text, &error);
        EXPECT_EQ(listed, c.refusal == nullptr) << error;
        EXPECT_LE(text.size(), vastel::dxbc::kMaxListingBytes);
        if (c.refusal)
        {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }

        std::string moduleText = "stale";
        EXPECT_EQ(m_tools->Disassemble(moduleText, c.container.data(), c.container.size()),
                  c.refusal ? kFail : kOk);
        EXPECT_EQ(moduleText.empty(), c.refusal != nullptr);
        ComRef<ID3D12ShaderReflection> object;
        EXPECT_EQ(m_tools->Reflect(c.container.data(), c.container.size(), kIID_ID3D12ShaderReflection,
                                   object.PutVoid()) >= 0,
                  c.reflects);
        EXPECT_EQ(bool(object), c.reflects);
    }
}

// A type met through several parents is one object (each member's offset within its parent is its own), so
// walking the tree makes nothing new.
TEST_F(TypeGraph, ReflectionSharesOneObjectPerTypeAndOffset)
{
    const std::vector<uint8_t> container = Chain(3, 2);
    ComRef<ID3D12ShaderReflection> r;
    ASSERT_GE(vastel::dxbc::CreateShaderReflection(container, r.Put()), 0);
    ID3D12ShaderReflectionType* top = r->GetVariableByName("g_graph")->GetType();
    ID3D12ShaderReflectionType* first = top->GetMemberTypeByIndex(0);
    ID3D12ShaderReflectionType* second = top->GetMemberTypeByIndex(1);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    const struct
    {
        ID3D12ShaderReflectionType* type;
        UINT offset;
    } expected[] = {{first, 0}, {second, 64}};
    for (const auto& e : expected)
    {
        D3D12_SHADER_TYPE_DESC desc{};
        ASSERT_EQ(e.type->GetDesc(&desc), kOk);
        EXPECT_EQ(desc.Offset, e.offset);
        EXPECT_STREQ(desc.Name, "Level2");
    }
    for (UINT m = 0; m < 2; ++m)
    {
        SCOPED_TRACE(m);
        ID3D12ShaderReflectionType* member = first->GetMemberTypeByIndex(m);
        ASSERT_TRUE(member);
        EXPECT_EQ(second->GetMemberTypeByIndex(m), member);
        EXPECT_EQ(first->GetMemberTypeByName(first->GetMemberTypeName(m)), member);
        EXPECT_EQ(member->GetMemberTypeByIndex(0), second->GetMemberTypeByIndex(1)->GetMemberTypeByIndex(0));
    }
}

// One constant buffer of n float4 variables, each used.
std::vector<uint8_t> ManyVariables(uint32_t n)
{
    std::vector<VariableDesc> variables;
    for (uint32_t i = 0; i < n; ++i)
        variables.push_back({"v" + std::to_string(i), i * 16, 16, 2, &kFloat4});
    const std::vector<BufferDesc> buffers = {{"cbMany", 0, n * 16, variables}};
    return Container({{"RDEF", ResourceDefinitions(kRdefPs50, "test", buffers, {})},
                      {"SHEX", TokenBytes(Program(kPs50, {Op(62, 1)}))}});
}

// Structures of every kind of member the buffer definitions write: row-major matrices, arrays, an
// interface, long names, unused variables.
std::vector<uint8_t> EveryKindOfMember()
{
    static const TypeDesc matrix{2, 3, 4, 4, 0, "", {}}, array{1, 3, 1, 4, 65535, "", {}},
        iface{7, 0, 1, 1, 0, std::string(100, 'i'), {}};
    static TypeDesc inner{5, 0, 1, 8, 3, "Inner", {}}, outer{5, 0, 1, 8, 0, "", {}};
    inner.members = {{"m", &matrix, 0}, {"a", &array, 64}, {"i", &iface, 80}};
    outer.members = {
        {"first", &inner, 0}, {"second", &inner, 4000000000u}, {std::string(70, 'n'), &array, 96}};
    const std::vector<BufferDesc> buffers = {
        {"cbKinds", 0, 160, {{"g_outer", 0, 160, 0, &outer}, {"g_outer2", 0, 4294967295u, 2, &outer}}},
        {"tbKinds", 1, 16, {{"g_array", 0, 16, 0, &array}}}};
    return Container({{"RDEF", ResourceDefinitions(kRdefPs50, "test", buffers, {})},
                      {"SHEX", TokenBytes(Program(kPs50, {Op(62, 1)}))}});
}

// The bound computed before the buffer definitions are written follows what each line holds: never below
// their text, and close enough above it that buffer definitions of some megabytes list.
TEST_F(TypeGraph, TheBufferDefinitionsBoundIsCloseAboveTheirText)
{
    const struct
    {
        const char* what;
        std::vector<uint8_t> container;
    } cases[] = {
        {"60000 variables", ManyVariables(60000)},
        {"a chain of 8 types of 2 members", Chain(8, 2)},
        {"a chain of 10 types of 1 member, deeper than structures are written", Chain(10, 1)},
        {"structures of every kind of member", EveryKindOfMember()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string text, error;
        ASSERT_TRUE(vastel::dxbc::Disassemble(c.container, text, &error)) << error;
        const size_t begin = text.find("// Buffer Definitions");
        const size_t end = text.find("//\n// Input signature:");
        ASSERT_NE(begin, std::string::npos);
        ASSERT_NE(end, std::string::npos);
        vastel::dxbc::Container container;
        vastel::dxbc::Reflection reflection;
        ASSERT_TRUE(vastel::dxbc::Container::Parse(c.container, container));
        ASSERT_TRUE(vastel::dxbc::ReadReflection(container, reflection));
        const uint64_t bound = vastel::dxbc::BufferDefinitionsBound(reflection);
        EXPECT_GE(bound, end - begin);
        EXPECT_LE(bound, (end - begin) * 3 / 2);
    }
}

} // namespace
