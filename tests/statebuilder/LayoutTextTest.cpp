// Layout texts of vertex elements, constant and structured buffers (over hand-made reflection objects),
// typed buffers, vertex inputs and indirect arguments, and the binding-layout cache over real and
// hand-assembled bytecode.
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "../shadertools/DxbcAssembler.h"
#include "ShaderFixtures.h"
#include "statebuilder/BindingLayoutCache.h"

namespace
{

using namespace vastel;

// Reflection types, variables and buffers built by hand, so that every shape (and every fault) can be had.
struct FakeType final : ID3D12ShaderReflectionType
{
    // The reflection interfaces faked here have no IUnknown base and no reference count, so a
    // plain object can stand in for one and its owner decides when it dies. The methods that just
    // return null, zero or S_FALSE exist because the interface is abstract.
    D3D12_SHADER_TYPE_DESC desc{};
    bool fails = false;
    // Names with non-owning pointers; a type may even list itself. desc.Members is a separate
    // number and must be set to match, as Types::Struct does.
    std::vector<std::pair<std::string, FakeType*>> members;

    HRESULT STDMETHODCALLTYPE GetDesc(D3D12_SHADER_TYPE_DESC* out) override
    {
        if (fails)
            return E_FAIL;
        *out = desc;
        return S_OK;
    }
    ID3D12ShaderReflectionType* STDMETHODCALLTYPE GetMemberTypeByIndex(UINT i) override
    {
        return i < members.size() ? members[i].second : nullptr;
    }
    ID3D12ShaderReflectionType* STDMETHODCALLTYPE GetMemberTypeByName(LPCSTR) override { return nullptr; }
    LPCSTR STDMETHODCALLTYPE GetMemberTypeName(UINT i) override
    {
        return i < members.size() ? members[i].first.c_str() : nullptr;
    }
    HRESULT STDMETHODCALLTYPE IsEqual(ID3D12ShaderReflectionType*) override { return S_FALSE; }
    ID3D12ShaderReflectionType* STDMETHODCALLTYPE GetSubType() override { return nullptr; }
    ID3D12ShaderReflectionType* STDMETHODCALLTYPE GetBaseClass() override { return nullptr; }
    UINT STDMETHODCALLTYPE GetNumInterfaces() override { return 0; }
    ID3D12ShaderReflectionType* STDMETHODCALLTYPE GetInterfaceByIndex(UINT) override { return nullptr; }
    HRESULT STDMETHODCALLTYPE IsOfType(ID3D12ShaderReflectionType*) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE ImplementsInterface(ID3D12ShaderReflectionType*) override { return S_FALSE; }
};

struct FakeVariable final : ID3D12ShaderReflectionVariable
{
    std::string name;
    UINT start = 0;
    FakeType* type = nullptr;

    HRESULT STDMETHODCALLTYPE GetDesc(D3D12_SHADER_VARIABLE_DESC* out) override
    {
        *out = {};
        // Points into this object's own string, so the variable must outlive each use of the
        // description. Size stays zero, so the expected texts cannot come from it: an item's
        // extent has to follow from offsets and types.
        out->Name = name.c_str();
        out->StartOffset = start;
        return S_OK;
    }
    ID3D12ShaderReflectionType* STDMETHODCALLTYPE GetType() override { return type; }
    ID3D12ShaderReflectionConstantBuffer* STDMETHODCALLTYPE GetBuffer() override { return nullptr; }
    UINT STDMETHODCALLTYPE GetInterfaceSlot(UINT) override { return 0; }
};

struct FakeBuffer final : ID3D12ShaderReflectionConstantBuffer
{
    std::vector<std::unique_ptr<FakeVariable>> variables;

    HRESULT STDMETHODCALLTYPE GetDesc(D3D12_SHADER_BUFFER_DESC* out) override
    {
        *out = {};
        out->Variables = UINT(variables.size());
        return S_OK;
    }
    ID3D12ShaderReflectionVariable* STDMETHODCALLTYPE GetVariableByIndex(UINT i) override
    {
        return i < variables.size() ? variables[i].get() : nullptr;
    }
    ID3D12ShaderReflectionVariable* STDMETHODCALLTYPE GetVariableByName(LPCSTR) override { return nullptr; }
};

// Owns the types of one case.
struct Types
{
    // Held by unique_ptr so that the raw pointers handed out stay valid when the vector grows. The
    // Types object must outlive the case tables that use them.
    std::vector<std::unique_ptr<FakeType>> all;
    FakeType* Make(D3D_SHADER_VARIABLE_CLASS cls, D3D_SHADER_VARIABLE_TYPE type, UINT rows, UINT columns,
                   UINT elements = 0, UINT offset = 0)
    {
        all.push_back(std::make_unique<FakeType>());
        FakeType* t = all.back().get();
        t->desc.Class = cls;
        t->desc.Type = type;
        t->desc.Rows = rows;
        t->desc.Columns = columns;
        t->desc.Elements = elements;
        t->desc.Offset = offset;
        return t;
    }
    // Offset comes before elements here, the reverse of Make: Scalar(type, 12) is a scalar at
    // offset 12, and Scalar(type, 0, 2) an array of two.
    FakeType* Scalar(D3D_SHADER_VARIABLE_TYPE type, UINT offset = 0, UINT elements = 0)
    {
        return Make(D3D_SVC_SCALAR, type, 1, 1, elements, offset);
    }
    FakeType* Vector(UINT columns, UINT offset = 0)
    {
        return Make(D3D_SVC_VECTOR, D3D_SVT_FLOAT, 1, columns, 0, offset);
    }
    FakeType* Struct(std::vector<std::pair<std::string, FakeType*>> members, UINT elements = 0)
    {
        FakeType* t = Make(D3D_SVC_STRUCT, D3D_SVT_VOID, 1, 0, elements);
        t->members = std::move(members);
        t->desc.Members = UINT(t->members.size());
        return t;
    }
};

// Builds the fake buffer for one case and runs the layout code on it. Setting packed picks the
// constant-buffer rules with their 16-byte registers, and clearing it the tight ones of structured
// buffers. A type may be null, to check that a variable without one gives no layout.
std::string BufferText(bool packed, UINT size,
                       const std::vector<std::tuple<std::string, UINT, FakeType*>>& vars)
{
    FakeBuffer buffer;
    for (const auto& [name, start, type] : vars)
    {
        buffer.variables.push_back(std::make_unique<FakeVariable>());
        buffer.variables.back()->name = name;
        buffer.variables.back()->start = start;
        buffer.variables.back()->type = type;
    }
    D3D12_SHADER_BUFFER_DESC desc{};
    buffer.GetDesc(&desc);
    // Set after GetDesc, which clears the whole struct and would wipe it.
    desc.Size = size;
    return ConstantBufferLayoutText(packed, &buffer, desc);
}

TEST(LayoutText, BufferLayoutsOfVariablesMembersAndArrays)
{
    Types t;
    // The struct must exist before it can be its own member, so the link and the count of 1 are
    // set afterwards. Following such a type without a limit would never end.
    FakeType* selfNesting = t.Struct({});
    selfNesting->members = {{"again", selfNesting}};
    selfNesting->desc.Members = 1;
    FakeType* failing = t.Scalar(D3D_SVT_FLOAT);
    failing->fails = true;
    // In the packed cases a row-major float3x3 takes 16 + 16 + 12 = 44 bytes, since the last row
    // is not padded out. A uint array of two puts its elements at 0 and 16, hence 20 bytes with a
    // 12-byte gap. The struct array fills 0 to 12 and 16 to 28, with 4 bytes of padding after each
    // element.
    const struct
    {
        const char* what;
        bool packed;
        // Bytes left after the last item up to this size become padding: a double at 16 ends at
        // 24, so a size of 32 adds byte8p.
        UINT size;
        // Name, start offset and type. The order given does not matter, as items are sorted by
        // offset. $Element, the name reflection gives to a structured buffer's element, is left
        // out of the text.
        std::vector<std::tuple<std::string, UINT, FakeType*>> variables;
        // Empty when the layout is refused as a whole: overlaps, an item starting at the buffer's
        // end, a type missing or not described, endless nesting or far too many elements. A type
        // with no rule, or one too big for its extent, is not refused but becomes xbyte with that
        // extent, as the float4 in 8 bytes does.
        std::string text;
    } cases[] = {
        {"vector then scalar",
         true,
         16,
         {{"a", 0, t.Vector(3)}, {"b", 12, t.Scalar(D3D_SVT_FLOAT)}},
         "float3 a;float b;"},
        {"gap before a vector",
         true,
         32,
         {{"a", 0, t.Scalar(D3D_SVT_FLOAT)}, {"b", 16, t.Vector(4)}},
         "float a;byte12p;float4 b;"},
        {"variables sorted by offset",
         true,
         32,
         {{"b", 16, t.Vector(4)}, {"a", 0, t.Scalar(D3D_SVT_FLOAT)}},
         "float a;byte12p;float4 b;"},
        {"leading gap", true, 32, {{"b", 16, t.Vector(4)}}, "byte16p;float4 b;"},
        {"row-major float3x3 becomes three rows",
         true,
         44,
         {{"m", 0, t.Make(D3D_SVC_MATRIX_ROWS, D3D_SVT_FLOAT, 3, 3)}},
         "float3 m_0;byte4p;float3 m_1;byte4p;float3 m_2;"},
        {"column-major float4x4 stays whole",
         true,
         64,
         {{"m", 0, t.Make(D3D_SVC_MATRIX_COLUMNS, D3D_SVT_FLOAT, 4, 4)}},
         "float4x4t m;"},
        {"unpacked row-major matrix",
         false,
         24,
         {{"m", 0, t.Make(D3D_SVC_MATRIX_ROWS, D3D_SVT_INT, 2, 3)}},
         "int2x3 m;"},
        {"packed scalar array",
         true,
         20,
         {{"a", 0, t.Scalar(D3D_SVT_UINT, 0, 2)}},
         "uint a_0;byte12p;uint a_1;"},
        {"packed struct array",
         true,
         32,
         {{"s", 0,
           t.Struct(
               {{"a", t.Scalar(D3D_SVT_FLOAT)}, {"b", t.Make(D3D_SVC_VECTOR, D3D_SVT_FLOAT, 1, 2, 0, 4)}},
               2)}},
         "float s_0.a;float2 s_0.b;byte4p;float s_1.a;float2 s_1.b;byte4p;"},
        {"structured element struct",
         false,
         16,
         {{"$Element", 0, t.Struct({{"p", t.Vector(3)}, {"id", t.Scalar(D3D_SVT_UINT, 12)}})}},
         "float3 p;uint id;"},
        {"structured element vector", false, 16, {{"$Element", 0, t.Vector(4)}}, "float4;"},
        {"bool, minimum precision and double",
         true,
         32,
         {{"f", 0, t.Scalar(D3D_SVT_BOOL)},
          {"g", 4, t.Scalar(D3D_SVT_MIN16INT)},
          {"h", 8, t.Scalar(D3D_SVT_MIN10FLOAT)},
          {"d", 16, t.Scalar(D3D_SVT_DOUBLE)}},
         "uint f;int g;float h;byte4p;double d;byte8p;"},
        {"type without a rule is opaque", true, 16, {{"h", 0, t.Scalar(D3D_SVT_FLOAT16)}}, "xbyte16 h;"},
        {"item larger than its extent is opaque", true, 8, {{"v", 0, t.Vector(4)}}, "xbyte8 v;"},
        {"empty buffer", true, 64, {}, "byte64p;"},
        {"overlapping items", true, 32, {{"a", 0, t.Vector(4)}, {"b", 0, t.Vector(4)}}, ""},
        {"item at the end of the buffer", true, 16, {{"b", 16, t.Vector(4)}}, ""},
        {"type that cannot be described", true, 16, {{"a", 0, failing}}, ""},
        {"variable without a type", true, 16, {{"a", 0, nullptr}}, ""},
        {"type nested in itself", true, 16, {{"s", 0, selfNesting}}, ""},
        {"four billion struct elements",
         true,
         16,
         {{"s", 0, t.Struct({{"a", t.Scalar(D3D_SVT_FLOAT)}}, 0xFFFFFFFF)}},
         ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BufferText(c.packed, c.size, c.variables), c.text) << c.what;
}

TEST(LayoutText, ByteSizesOfReflectedTypes)
{
    const struct
    {
        D3D_SHADER_VARIABLE_CLASS cls;
        D3D_SHADER_VARIABLE_TYPE type;
        UINT rows, columns;
        // Packed sizes round each row or column except the last up to 16 bytes. Row-major 3x3
        // floats give 2 * 16 + 12 = 44 against 36 unpacked; column-major 3x2, two columns of
        // three, gives 16 + 12 = 28 against 24. Zero means that no size is known for the type.
        uint64_t packed, unpacked;
    } cases[] = {
        {D3D_SVC_SCALAR, D3D_SVT_FLOAT, 1, 1, 4, 4},
        {D3D_SVC_VECTOR, D3D_SVT_DOUBLE, 1, 2, 16, 16},
        {D3D_SVC_MATRIX_ROWS, D3D_SVT_FLOAT, 3, 3, 44, 36},
        {D3D_SVC_MATRIX_COLUMNS, D3D_SVT_FLOAT, 3, 2, 28, 24},
        {D3D_SVC_MATRIX_ROWS, D3D_SVT_FLOAT, 4, 4, 64, 64},
        {D3D_SVC_VECTOR, D3D_SVT_FLOAT16, 1, 4, 0, 0},
        {D3D_SVC_STRUCT, D3D_SVT_VOID, 1, 0, 0, 0},
        // Hostile shapes saturate instead of wrapping.
        {D3D_SVC_MATRIX_ROWS, D3D_SVT_DOUBLE, 0xFFFFFFFF, 0xFFFFFFFF, UINT64_MAX, UINT64_MAX},
    };
    for (const auto& c : cases)
    {
        D3D12_SHADER_TYPE_DESC desc{};
        desc.Class = c.cls;
        desc.Type = c.type;
        desc.Rows = c.rows;
        desc.Columns = c.columns;
        EXPECT_EQ(ShaderVariableByteSize(true, desc), c.packed) << c.cls << " " << c.rows << "x" << c.columns;
        EXPECT_EQ(ShaderVariableByteSize(false, desc), c.unpacked)
            << c.cls << " " << c.rows << "x" << c.columns;
    }
}

TEST(LayoutText, ElementsPaddingOpaqueEntriesAndLabels)
{
    // A format with a matching element type gets that type and its component count. One without,
    // such as the 4-byte R10G10B10A2 or the 8-byte typeless R32G32, becomes xbyte with its size.
    // An unknown format has no size and gives no text.
    const struct
    {
        uint32_t format;
        const char* name;
        const char* text;
    } elements[] = {
        {DXGI_FORMAT_R10G10B10A2_UNORM, "N", "xbyte4 N;"},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, "N", "half4 N;"},
        {DXGI_FORMAT_R8G8B8A8_UNORM, "N", "ubyte4 N;"},
        {DXGI_FORMAT_R32G32B32_FLOAT, "POSITION", "float3 POSITION;"},
        {DXGI_FORMAT_R32_UINT, "", "uint;"},
        {DXGI_FORMAT_R16G16_SNORM, "T", "short2 T;"},
        {DXGI_FORMAT_R8_SINT, "B", "byte B;"},
        {DXGI_FORMAT_R32G32_TYPELESS, "X", "xbyte8 X;"},
        {DXGI_FORMAT_UNKNOWN, "N", ""},
    };
    for (const auto& e : elements)
        EXPECT_EQ(ElementText(e.format, e.name), e.text) << e.format;
    EXPECT_EQ(PaddingText(0), "");
    EXPECT_EQ(PaddingText(12), "byte12p;");
    // The opaque form keeps its space before an empty name, whereas ElementText drops it.
    EXPECT_EQ(OpaqueText("", 8), "xbyte8 ;");
    EXPECT_EQ(OpaqueText("v", 3), "xbyte3 v;");
    // Indexed by register type, the number that BindingName takes and BindingKey holds. The last
    // entry is one past the types with a label and checks that such a value gives an empty one.
    const char* labels[] = {"",         "<texture>",       "<UAV>",     "<cbuffer>", "SV_TARGET",
                            "SV_DEPTH", "<vertex_buffer>", "<sampler>", ""};
    for (uint32_t type = 0; type < std::size(labels); ++type)
        EXPECT_EQ(BindingLabel(type), labels[type]) << type;
}

TEST(LayoutText, TypedBuffersAndVertexInputs)
{
    const struct
    {
        D3D_SHADER_INPUT_TYPE type;
        D3D_RESOURCE_RETURN_TYPE returnType;
        // Bits 2 and 3 hold the component count less one: 0xC gives 4, 0x8 gives 3, 0x4 gives 2,
        // and 0 gives 1, which is written without a digit. Vertex inputs do write it, as in uint1.
        UINT flags;
        const char* text;
    } buffers[] = {
        {D3D_SIT_TEXTURE, D3D_RETURN_TYPE_FLOAT, 0xC, "float4;"},
        {D3D_SIT_UAV_RWTYPED, D3D_RETURN_TYPE_UINT, 0x4, "uint2;"},
        {D3D_SIT_TEXTURE, D3D_RETURN_TYPE_UNORM, 0, "ubyte;"},
        {D3D_SIT_TEXTURE, D3D_RETURN_TYPE_SNORM, 0x8, "byte3;"},
        {D3D_SIT_TEXTURE, D3D_RETURN_TYPE_SINT, 0, "int;"},
        {D3D_SIT_TEXTURE, D3D_RETURN_TYPE_DOUBLE, 0, "double;"},
        {D3D_SIT_BYTEADDRESS, D3D_RETURN_TYPE_MIXED, 0, "uint;"},
        {D3D_SIT_TEXTURE, D3D_RETURN_TYPE_MIXED, 0, ""},
    };
    for (const auto& b : buffers)
    {
        D3D12_SHADER_INPUT_BIND_DESC desc{};
        desc.Type = b.type;
        desc.ReturnType = b.returnType;
        desc.uFlags = b.flags;
        EXPECT_EQ(TypedBufferText(desc), b.text) << b.type << " " << b.returnType;
    }
    const struct
    {
        D3D_NAME systemValue;
        D3D_REGISTER_COMPONENT_TYPE component;
        // Components are counted by set bits and not by the highest one: 0xA has bits 1 and 3, so
        // it makes int2. The vertex id is generated by the pipeline and not fetched from a buffer,
        // so it has no text.
        BYTE mask;
        const char* text;
    } inputs[] = {
        {D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_FLOAT32, 0x7, "float3;"},
        {D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_UINT32, 0x1, "uint1;"},
        {D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_SINT32, 0xA, "int2;"},
        {D3D_NAME_VERTEX_ID, D3D_REGISTER_COMPONENT_UINT32, 0x1, ""},
        {D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_UNKNOWN, 0xF, ""},
    };
    for (const auto& i : inputs)
    {
        D3D12_SIGNATURE_PARAMETER_DESC desc{};
        desc.SystemValueType = i.systemValue;
        desc.ComponentType = i.component;
        desc.Mask = i.mask;
        EXPECT_EQ(SignatureElementText(desc), i.text) << i.mask;
    }
}

TEST(LayoutText, IndirectArgumentRecords)
{
    // The descriptor holds a union. Its Constant part is filled whatever the type, which for the
    // other types writes just zeros, because both counts default to 0.
    auto argument = [](D3D12_INDIRECT_ARGUMENT_TYPE type, UINT constants = 0, UINT offset = 0)
    {
        D3D12_INDIRECT_ARGUMENT_DESC a{};
        a.Type = type;
        a.Constant.Num32BitValuesToSet = constants;
        a.Constant.DestOffsetIn32BitValues = offset;
        return a;
    };
    // Five fields of 4 bytes make 20, so a stride of 24 leaves byte4p and one of 16 is too small
    // for the record.
    const std::string drawIndexed =
        "uint IndexCountPerInstance;uint InstanceCount;uint StartIndexLocation;int "
        "BaseVertexLocation;uint StartInstanceLocation;";
    // Two constants and a dispatch take 8 + 12 = 20 bytes, the constants being numbered from their
    // destination offset 5. The five views take 16 + 16 + 8 + 8 + 8 = 56. The 2^30 constants need
    // 2^32 bytes, one more than the largest stride, and a product that is 0 in 32 bits.
    const struct
    {
        const char* what;
        std::vector<D3D12_INDIRECT_ARGUMENT_DESC> arguments;
        UINT stride;
        std::string text;
    } cases[] = {
        {"draw indexed padded",
         {argument(D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED)},
         24,
         drawIndexed + "byte4p;"},
        {"draw indexed too wide", {argument(D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED)}, 16, ""},
        {"constants then dispatch",
         {argument(D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT, 2, 5),
          argument(D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH)},
         20,
         "xint Constant5;xint Constant6;uint ThreadGroupCountX;uint ThreadGroupCountY;uint "
         "ThreadGroupCountZ;"},
        {"views",
         {argument(D3D12_INDIRECT_ARGUMENT_TYPE_VERTEX_BUFFER_VIEW),
          argument(D3D12_INDIRECT_ARGUMENT_TYPE_INDEX_BUFFER_VIEW),
          argument(D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT_BUFFER_VIEW),
          argument(D3D12_INDIRECT_ARGUMENT_TYPE_SHADER_RESOURCE_VIEW),
          argument(D3D12_INDIRECT_ARGUMENT_TYPE_UNORDERED_ACCESS_VIEW)},
         56,
         "xlong VertexBufferView;uint SizeInBytes;uint StrideInBytes;xlong IndexBufferView;uint "
         "SizeInBytes;xint "
         "Format;xlong ConstantBufferView;xlong ShaderResourceView;xlong UnorderedAccessView;"},
        {"draw and a ray dispatch, which adds nothing",
         {argument(D3D12_INDIRECT_ARGUMENT_TYPE_DRAW), argument(D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH_RAYS)},
         16,
         "uint VertexCountPerInstance;uint InstanceCount;uint StartVertexLocation;uint "
         "StartInstanceLocation;"},
        {"a billion constants", {argument(D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT, 1u << 30)}, 0xFFFFFFFF, ""},
        {"no arguments", {}, 8, "byte8p;"},
    };
    for (const auto& c : cases)
    {
        D3D12_COMMAND_SIGNATURE_DESC desc{};
        desc.ByteStride = c.stride;
        desc.NumArgumentDescs = UINT(c.arguments.size());
        desc.pArgumentDescs = c.arguments.data();
        EXPECT_EQ(CommandSignatureLayoutText(desc), c.text) << c.what;
    }
}

D3D12_INPUT_ELEMENT_DESC Element(const char* name, UINT index, DXGI_FORMAT format, UINT slot, UINT offset)
{
    return {name, index, format, slot, offset, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0};
}

TEST(LayoutText, VertexLayoutsBySlotAndStride)
{
    // With this offset an element follows the one before it in its slot: TEXCOORD lands at 12,
    // after the float3, and ends at 20.
    constexpr UINT kAppend = D3D12_APPEND_ALIGNED_ELEMENT;
    const std::vector<D3D12_INPUT_ELEMENT_DESC> layout = {
        Element("POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, kAppend),
        Element("TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, kAppend),
        // Slot 2: an element at 16 after a 12-byte one, and one sharing its offset.
        Element("COLOR", 1, DXGI_FORMAT_R8G8B8A8_UNORM, 2, 16),
        Element("NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 2, 0),
        Element("TANGENT", 0, DXGI_FORMAT_R32G32B32_FLOAT, 2, 0),
    };
    BindingLayoutCache cache;
    cache.AddInputLayout(7, layout.data(), UINT(layout.size()));
    // A later layout under the same id changes nothing.
    cache.AddInputLayout(7, layout.data(), 1);
    // Slot 0 holds 20 bytes, so stride 32 adds 12 of padding, 20 fits exactly and 16 is refused;
    // stride 0 brings neither check nor padding. Slot 2 is sorted by offset: NORMAL fills 0 to 12,
    // TANGENT at the same offset is dropped, and 4 bytes lead up to COLOR at 16. Its semantic
    // index 1 is written out, while an index of 0 is not.
    const struct
    {
        uint64_t id;
        uint32_t slot;
        uint64_t stride;
        std::string text;
    } cases[] = {
        {7, 0, 32, "float3 POSITION;float2 TEXCOORD;byte12p;"},
        {7, 0, 16, ""},
        {7, 0, 20, "float3 POSITION;float2 TEXCOORD;"},
        {7, 0, 0, "float3 POSITION;float2 TEXCOORD;"},
        {7, 1, 0, ""}, // a slot no element uses
        {7, 1, 8, "byte8p;"},
        {7, 2, 20, "float3 NORMAL ;byte4p;ubyte4 COLOR1;"},
        {7, 3, 16, ""},
        {8, 0, 16, ""},
    };
    // Slot 1 lies below the highest slot in use and gets pure padding when it has a stride; slot
    // 3, above it, gets nothing, like the unknown id 8.
    for (const auto& c : cases)
        EXPECT_EQ(cache.InputLayoutText(c.id, c.slot, c.stride), c.text) << c.slot << " " << c.stride;
}

TEST(LayoutText, HostileSlotsGetNoLayoutAndNeverLoop)
{
    // D3D12 has 32 vertex-buffer slots, so 31 is the last valid one. A 32-bit slot count made from
    // 0xFFFFFFFF wraps to 0, and a 32-bit counter running up to and including it never ends. The
    // bad element must not take the good one in slot 31 with it.
    const std::vector<D3D12_INPUT_ELEMENT_DESC> layout = {
        Element("A", 0, DXGI_FORMAT_R32_FLOAT, 0xFFFFFFFF, 0),
        Element("B", 0, DXGI_FORMAT_R32_FLOAT, 31, 0),
    };
    BindingLayoutCache cache;
    cache.AddInputLayout(1, layout.data(), UINT(layout.size()));
    EXPECT_EQ(cache.InputLayoutText(1, 31, 4), "float B;");
    EXPECT_EQ(cache.InputLayoutText(1, 0xFFFFFFFF, 4), "");
    // The count says five but there is no array to read; the id ends up without a layout text.
    cache.AddInputLayout(2, nullptr, 5);
    EXPECT_EQ(cache.InputLayoutText(2, 0, 4), "");
}

TEST(BindingLayoutCache, NamesTextsAndInputSlotsOfRealBytecode)
{
    BindingLayoutCache cache;
    cache.AddShaderBindings(
        0x101, shadertools_test::ReadText(std::string(VASTEL_SHADER_FIXTURES) + "/triangle_vs.dxbc"));
    // The version word has the shader stage in its upper half and the major and minor version in
    // its two low hex digits: 0x10050 is a 5.0 vertex shader and 0x50051 a 5.1 compute shader.
    EXPECT_EQ(cache.LastShaderVersion(), 0x10050u);
    cache.AddShaderBindings(0x20a, statebuilder_test::FixtureBytecode("resolve_clear_32bpp_cs.h"));
    EXPECT_EQ(cache.LastShaderVersion(), 0x50051u);
    // Text that is not bytecode still gets an entry under its id, with no names, so lookups for it
    // fall back to the label of the register type.
    cache.AddShaderBindings(0x308, "no bytecode");
    EXPECT_EQ(cache.LastShaderVersion(), 0x50051u) << "a failed reflection keeps the previous version";

    // A name is found by type, register and space together; otherwise the type's label is used.
    // Register 0 of shader 0x20a has a named constant buffer in space 0 and just the label in
    // space 1.
    const struct
    {
        uint64_t shader;
        uint32_t type, reg, space;
        const char* name;
    } names[] = {
        {0x101, 6, 0, 0, "POSITION0"},       {0x101, 6, 1, 0, "COLOR0"},
        {0x101, 6, 2, 0, "<vertex_buffer>"}, {0x20a, 2, 0, 0, "xe_resolve_edram"},
        {0x20a, 3, 0, 0, "push_consts_xe"},  {0x20a, 3, 0, 1, "<cbuffer>"},
        {0x20a, 1, 0, 0, "<texture>"},       {0x308, 3, 0, 0, "<cbuffer>"},
        {0x999, 7, 0, 0, "<sampler>"},
    };
    for (const auto& n : names)
        EXPECT_EQ(cache.BindingName(n.shader, n.type, n.reg, n.space), n.name) << n.shader << " " << n.type;
    ASSERT_TRUE(cache.Shader(0x101));
    // The key goes space, register, type, the reverse of BindingName's arguments, so this is
    // vertex input 1, COLOR0.
    EXPECT_EQ(cache.Shader(0x101)->texts.at({0, 1, 6}), "float4;");
    ASSERT_TRUE(cache.Shader(0x308));
    EXPECT_TRUE(cache.Shader(0x308)->names.empty());

    const std::vector<D3D12_INPUT_ELEMENT_DESC> layout = {
        Element("COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0),
        Element("position", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0),
        Element("POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 2, 0),
    };
    cache.AddInputLayout(0x1, layout.data(), UINT(layout.size()));
    // Semantics match without regard to case: COLOR in slot 0 pairs with register 1, and position
    // in slot 1 with register 0. The second POSITION, in slot 2, is left out because that input
    // already has its match.
    EXPECT_EQ(cache.MatchInputSlots(0x101, 0x1),
              (std::map<uint64_t, std::vector<uint64_t>>{{0, {1}}, {1, {0}}}));
    EXPECT_TRUE(cache.MatchInputSlots(0x101, 0x2).empty());
    EXPECT_TRUE(cache.MatchInputSlots(0x999, 0x1).empty());
}

// Bindings that name one buffer hold its one text, as the buffer's rules make it; a name found only with
// "$$" before it, names that two buffers share (the first one's text), typed buffers and textures keep
// their texts as they were.
TEST(BindingLayoutCache, BindingsOfOneBufferShareItsText)
{
    using namespace shadertools_test;
    const TypeDesc float1{0, 3, 1, 1, 0, "", {}}, float4{1, 3, 1, 4, 0, "", {}};
    // The variables of cbShared end at byte 20 of 32, which gives the byte12p in its text. The two
    // cbDup buffers differ in their variable, x or y, so the text tells which one was used.
    const std::vector<BufferDesc> buffers = {
        {"cbShared", 0, 32, {{"a", 0, 16, 2, &float4}, {"b", 16, 4, 2, &float1}}},
        {"$$Globals", 0, 16, {{"g", 0, 16, 2, &float4}}},
        {"cbDup", 0, 16, {{"x", 0, 16, 2, &float4}}},
        {"cbDup", 0, 16, {{"y", 0, 16, 2, &float4}}},
    };
    // These are reflection input types, a numbering apart from the register types in the keys
    // below: a constant buffer is 0 here and 3 there.
    constexpr uint32_t kCbuffer = 0, kTexture = 2, kStructured = 5, kBufferDimension = 1, kTexture2D = 4;
    const std::vector<BindingDesc> bindings = {
        {"cbShared", kCbuffer, 0, 0, 0, 0, 1, 0, 0},
        {"cbShared", kCbuffer, 0, 0, 0, 1, 1, 0, 0},
        {"cbShared", kCbuffer, 0, 0, 0, 0, 1, 0, 1},
        {"cbShared", kStructured, 0, kBufferDimension, 0, 3, 1, 0, 0},
        {"Globals", kCbuffer, 0, 0, 0, 4, 1, 0, 0},
        {"Globals", kCbuffer, 0, 0, 0, 5, 1, 0, 0},
        {"cbDup", kCbuffer, 0, 0, 0, 6, 1, 0, 0},
        {"tex", kTexture, 5, kTexture2D, 0xFFFFFFFF, 0, 1, 12, 0},
        {"buf", kTexture, 5, kBufferDimension, 0xFFFFFFFF, 1, 1, 12, 0},
    };
    const std::vector<uint8_t> bytes =
        Container({{"RDEF", ResourceDefinitions(0xFFFF0501, "test", buffers, bindings)},
                   {"SHEX", TokenBytes(Program(0x51, {Op(62, 1)}))}});
    BindingLayoutCache cache;
    // Built from both iterators because the bytes contain zeros, at which a C string would end.
    cache.AddShaderBindings(1, std::string(bytes.begin(), bytes.end()));
    const ShaderBindingLayout* layout = cache.Shader(1);
    ASSERT_TRUE(layout);

    // Keyed by space, register and register type.
    using Key = std::tuple<uint32_t, uint32_t, int>;
    // The 2D texture has no entry, since it has no element layout, while the typed buffer has one.
    // Globals resolves to $$Globals, and the structured binding at {0, 3, 1} gets the text of the
    // buffer with its name.
    const std::map<Key, std::string> expected = {
        {{0, 0, 3}, "float4 a;float b;byte12p;"},
        {{0, 1, 3}, "float4 a;float b;byte12p;"},
        {{1, 0, 3}, "float4 a;float b;byte12p;"},
        {{0, 3, 1}, "float4 a;float b;byte12p;"},
        {{0, 4, 3}, "float4 g;"},
        {{0, 5, 3}, "float4 g;"},
        {{0, 6, 3}, "float4 x;"},
        {{0, 1, 1}, "float4;"},
    };
    std::map<Key, std::string> texts;
    for (const auto& [key, text] : layout->texts)
        texts[{key.space, key.reg, key.type}] = text;
    EXPECT_EQ(texts, expected);

    // Returns the text object by value, so the checks below also show that copies go on sharing.
    const auto at = [&](BindingKey key) { return layout->texts.at(key); };
    for (const BindingKey key : {BindingKey{0, 1, 3}, BindingKey{1, 0, 3}})
        EXPECT_TRUE(at({0, 0, 3}).SharesWith(at(key))) << key.space << " " << key.reg;
    EXPECT_TRUE(at({0, 4, 3}).SharesWith(at({0, 5, 3})));
    EXPECT_FALSE(at({0, 0, 3}).SharesWith(at({0, 6, 3})));
}

} // namespace
