// The Windows, D3D12 and driver-extension structure describers: each structure case as a message in text
// form and the node list it yields, one table per family of structures.
#include "describe/StructureDescribers.h"
#include "describe/hand/HandWritten.h"

#include "d3d11/d3d11_structs.pb.h"
#include "d3d12/d3d12_structs.pb.h"
#include "d3d12/d3d12_structs_manual.pb.h"
#include "d3d12/d3d12_structs_manual1.pb.h"
#include "dxgicommon/dxgicommon_structs.pb.h"
#include "vrx12ext/vrx12ext_structs.pb.h"
#include "windows/windows_structs.pb.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{

using vastel::DescribeContext;
namespace d = vastel::describe;
namespace p12 = serializer::proto::D3D12;
namespace pext = serializer::proto::vrx12ext;

// One line per node, indented by depth: name:type and the value (U, S, F or quoted text).
void Dump(const CallParam& node, int depth, std::string& out)
{
    // Two spaces per level make nesting part of the compared text. A node of kind None ends after
    // its type, so at depth 1 a MipSlice of type UINT holding unsigned 3 becomes "
    // MipSlice:UINT=U3", while its parent prints as "Texture2D:D3D12_TEX2D_DSV" with no equals
    // sign.
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + node.name + ":" + node.type;
    // Holds formatted numbers, the longest being a 20-character 64-bit integer behind its
    // two-character prefix. Text values bypass it and are appended straight to the string, so
    // their length has no limit here.
    char value[64];
    // The letter after the equals sign records which kind the describer wrote. A signed and an
    // unsigned zero would otherwise look the same; here they differ as S0 and U0, so a change of
    // signedness fails a comparison even when the digits agree.
    switch (node.kind)
    {
    case CallParamKind::Signed:
        // The cast gives the argument the exact type that %lld expects, whichever built-in type
        // the 64-bit value has on the platform.
        std::snprintf(value, sizeof value, "=S%lld", static_cast<long long>(node.value.s));
        out += value;
        break;
    case CallParamKind::Unsigned:
        std::snprintf(value, sizeof value, "=U%llu", static_cast<unsigned long long>(node.value.u));
        out += value;
        break;
    case CallParamKind::Float:
        // %g keeps six significant digits and drops trailing zeros: 0.5 prints as F0.5 and 1 as
        // F1. Float inputs in the tables should survive that rounding, or two different values
        // could print alike.
        std::snprintf(value, sizeof value, "=F%g", node.value.f);
        out += value;
        break;
    case CallParamKind::Text:
        // The quotes separate an empty text, printed as ="", from a node with no value, which
        // prints nothing after its type. The rows on absent and empty names depend on that
        // difference.
        out += "=\"" + node.text + "\"";
        break;
    case CallParamKind::None:
        break;
    }
    // The line is closed before the children are visited, so a parent stands directly above its
    // subtree. Children follow in stored order, which makes the order of writing part of what the
    // tests compare.
    out += "\n";
    for (const auto& c : node.children)
        Dump(c, depth + 1, out);
}

// Runs one describer on a message of its class.
using Erased = void (*)(const google::protobuf::Message&, CallParamWriter&, DescribeContext&);

// Turns a describer for one message class into a plain function of the Erased signature. The
// describer is a template argument rather than a captured value, so the address of an
// instantiation fits a bare function pointer.
template <class M, void (*Describer)(const M&, CallParamWriter&, DescribeContext&)>
void Call(const google::protobuf::Message& m, CallParamWriter& w, DescribeContext& ctx)
{
    // The cast is unchecked, so the message must really be an M. Tree meets this by creating the M
    // itself and passing the Call instantiation for the same class.
    Describer(static_cast<const M&>(m), w, ctx);
}

// The structure's children written by `describe` on `m` filled from the text form.
std::string TreeOf(google::protobuf::Message& m, const std::string& text, Erased describe,
                   DescribeContext& ctx)
{
    // Parsing clears the message first and rejects unknown field names, so a misspelt field is
    // reported together with its text. Fields left out stay unset, which is how the rows test
    // absent input.
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &m)) << text;
    CallParam root;
    CallParamWriter w(root);
    describe(m, w, ctx);
    // A describer must close each node it opens. One left open would keep the writer's position on
    // a child, and whatever was written next would land in the wrong place.
    EXPECT_EQ(w.current, &root);
    EXPECT_TRUE(w.AtRoot());
    // A structure describer adds children and leaves its parent's own value alone. A value put on
    // the root would go unseen in the text below, since the root itself is not dumped, hence the
    // separate check.
    EXPECT_EQ(root.kind, CallParamKind::None);
    std::string out;
    for (const auto& c : root.children)
        Dump(c, 0, out);
    // The root is skipped and its children start at depth 0, so expected texts begin without
    // indentation.
    return out;
}

// Each call starts from a fresh message, so no field leaks from one case into the next. The
// context is the caller's and is passed through by reference, so names and resolvers set by a test
// take effect here.
template <class M, void (*Describer)(const M&, CallParamWriter&, DescribeContext&)>
std::string Tree(const std::string& text, DescribeContext& ctx)
{
    M m;
    return TreeOf(m, text, &Call<M, Describer>, ctx);
}

// Describes the message given in text form with the describer of its class.
template <class M, void (*Describer)(const M&, CallParamWriter&, DescribeContext&)>
std::string DescribeText(const char* text, DescribeContext& ctx)
{
    // Hides the message class behind one signature for all instantiations, which is what lets a
    // single table mix rows for different structures.
    return Tree<M, Describer>(text, ctx);
}

// One table row. The pointers are expected to refer to string literals, as nothing here copies
// them or manages their lifetime.
struct Case
{
    // Shown only when the row's comparison fails, so it should identify the row within its table.
    const char* what;
    // Parses the row's text into the right message class, runs the describer and returns the
    // dumped tree.
    std::string (*run)(const char*, DescribeContext&);
    const char* text;
    const char* expected;
};

// Expands to two initialisers, filling both run and text of a Case. The message is named
// separately from the describer because the two may come from different families, as with the
// D3D11 viewport passed to the D3D12 describer. Adjacent string literals count as one macro
// argument, so a long text can be split across lines without commas.
#define CASE(Describer, Message, text) &DescribeText<Message, &Describer>, text

// The length is deduced from the braced list, so a table can be written directly in the call
// without naming an array or stating its size.
template <size_t N> void RunTable(const Case (&cases)[N], DescribeContext& ctx)
{
    // A mismatch is recorded and the loop goes on, so one run reports all failing rows of a table.
    for (const auto& c : cases)
        EXPECT_EQ(c.run(c.text, ctx), c.expected) << c.what;
}

// The inputs sit where signedness shows: 4294967295 must stay a positive DWORD, -2 a negative
// LONG, and -5000000000 needs more than 32 bits. Fields missing from the text still appear, as
// zeros.
TEST(StructuresD3D12, WindowsAndSampleDescriptions)
{
    DescribeContext ctx;
    RunTable(
        {
            {"rectangle of signed values",
             CASE(d::DescribeRECT, serializer::proto::windows::PROTO_RECT, "_left: -1 _bottom: 7"),
             "left:LONG=S-1\ntop:LONG=S0\nright:LONG=S0\nbottom:LONG=S7\n"},
            {"LUID",
             CASE(d::DescribeLUID, serializer::proto::windows::PROTO_LUID,
                  "_lowpart: 4294967295 _highpart: -2"),
             "LowPart:DWORD=U4294967295\nHighPart:LONG=S-2\n"},
            {"64-bit integer",
             CASE(d::DescribeLARGE_INTEGER, serializer::proto::windows::PROTO_LARGE_INTEGER,
                  "_quadpart: -5000000000"),
             "QuadPart:LONGLONG=S-5000000000\n"},
            {"sample description",
             CASE(d::DescribeDXGI_SAMPLE_DESC, serializer::proto::DXGICommon::PROTO_DXGI_SAMPLE_DESC,
                  "_count: 4"),
             "Count:UINT=U4\nQuality:UINT=U0\n"},
        },
        ctx);
}

// The dimension alone selects the union member. Members present in the message but not selected
// stay hidden, such as the 1D texture captured beside a 3D one, and a dimension that selects
// nothing leaves only the fixed nodes.
TEST(StructuresD3D12, ViewDescriptionsChooseTheirMemberByDimension)
{
    DescribeContext ctx;
    // Numbers without an enumeration name are shown in hexadecimal without a prefix: format 255
    // becomes "ff" and dimension 99 becomes "63". An absent format counts as zero and therefore
    // gets its name, DXGI_FORMAT_UNKNOWN.
    RunTable(
        {
            {"SRV of an acceleration structure: no member",
             CASE(d::DescribeD3D12_SHADER_RESOURCE_VIEW_DESC, p12::PROTO_D3D12_SHADER_RESOURCE_VIEW_DESC,
                  "_viewdimension { cast: 11 } _shader4componentmapping: 5768 "
                  "_raytracingaccelerationstructure { }"),
             "Format:DXGI_FORMAT=\"DXGI_FORMAT_UNKNOWN\"\n"
             "ViewDimension:D3D12_SRV_DIMENSION=\"D3D12_SRV_DIMENSION_RAYTRACING_ACCELERATION_STRUCTURE\"\n"
             "Shader4ComponentMapping:UINT=U5768\n"},
            {"SRV of a 3D texture, shared describer on its own message",
             CASE(d::DescribeD3D12_SHADER_RESOURCE_VIEW_DESC, p12::PROTO_D3D12_SHADER_RESOURCE_VIEW_DESC,
                  "_viewdimension { cast: 8 } _texture3d { _mostdetailedmip: 2 _resourceminlodclamp: 0.5 } "
                  "_texture1d { _miplevels: 9 }"),
             "Format:DXGI_FORMAT=\"DXGI_FORMAT_UNKNOWN\"\nViewDimension:D3D12_SRV_DIMENSION=\"D3D12_SRV_"
             "DIMENSION_TEXTURE3D\"\n"
             "Shader4ComponentMapping:UINT=U0\nTexture3D:D3D12_TEX3D_SRV\n  MostDetailedMip:UINT=U2\n  "
             "MipLevels:UINT=U0\n"
             "  ResourceMinLODClamp:FLOAT=F0.5\n"},
            {"SRV format in the 255-byte buffer",
             CASE(d::DescribeD3D12_SHADER_RESOURCE_VIEW_DESC, p12::PROTO_D3D12_SHADER_RESOURCE_VIEW_DESC,
                  "_format { cast: 255 } _viewdimension { cast: 99 }"),
             "Format:DXGI_FORMAT=\"ff\"\nViewDimension:D3D12_SRV_DIMENSION=\"63\"\nShader4ComponentMapping:"
             "UINT=U0\n"},
            {"UAV dimension 6 selects nothing",
             CASE(d::DescribeD3D12_UNORDERED_ACCESS_VIEW_DESC, p12::PROTO_D3D12_UNORDERED_ACCESS_VIEW_DESC,
                  "_viewdimension { cast: 6 }"),
             "Format:DXGI_FORMAT=\"DXGI_FORMAT_UNKNOWN\"\nViewDimension:D3D12_UAV_DIMENSION=\"6\"\n"},
            {"UAV of a 2D texture",
             CASE(d::DescribeD3D12_UNORDERED_ACCESS_VIEW_DESC, p12::PROTO_D3D12_UNORDERED_ACCESS_VIEW_DESC,
                  "_viewdimension { cast: 4 } _texture2d { _planeslice: 1 }"),
             "Format:DXGI_FORMAT=\"DXGI_FORMAT_UNKNOWN\"\nViewDimension:D3D12_UAV_DIMENSION=\"D3D12_UAV_"
             "DIMENSION_TEXTURE2D\"\n"
             "Texture2D:D3D12_TEX2D_UAV\n  MipSlice:UINT=U0\n  PlaneSlice:UINT=U1\n"},
            {"DSV of a 2D texture",
             CASE(d::DescribeD3D12_DEPTH_STENCIL_VIEW_DESC, p12::PROTO_D3D12_DEPTH_STENCIL_VIEW_DESC,
                  "_viewdimension { cast: 3 } _texture2d { _mipslice: 3 }"),
             "Format:DXGI_FORMAT=\"DXGI_FORMAT_UNKNOWN\"\nViewDimension:D3D12_DSV_DIMENSION=\"D3D12_DSV_"
             "DIMENSION_TEXTURE2D\"\n"
             "Flags:D3D12_DSV_FLAGS=\"D3D12_DSV_FLAG_NONE\"\nTexture2D:D3D12_TEX2D_DSV\n  "
             "MipSlice:UINT=U3\n"},
            {"RTV without dimension",
             CASE(d::DescribeD3D12_RENDER_TARGET_VIEW_DESC, p12::PROTO_D3D12_RENDER_TARGET_VIEW_DESC,
                  "_buffer { }"),
             "Format:DXGI_FORMAT=\"DXGI_FORMAT_UNKNOWN\"\nViewDimension:D3D12_RTV_DIMENSION=\"D3D12_RTV_"
             "DIMENSION_UNKNOWN\"\n"},
        },
        ctx);
}

// Sets the selector `field` of `m` to `value` in its cast case.
void ParseSelector(google::protobuf::Message& m, const char* field, int value)
{
    // Builds a text such as "_type { cast: 3 }". Parsing replaces the whole message, so the
    // selector ends up as the only field set. The value may be negative, which the callers use for
    // the case that selects nothing.
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(
        std::string(field) + " { cast: " + std::to_string(value) + " }", &m));
}

// The names of the structure's children for the selector `field` holding `value` (in its cast case).
template <class M>
std::vector<std::string> ChildNames(void (*describer)(const M&, CallParamWriter&, DescribeContext&),
                                    const char* field, int value)
{
    // With nothing but the selector set, a union member that appears in the result was written
    // because of the selector and not because the message carried it. Only direct children are
    // collected, so the contents of the member do not matter here.
    M m;
    ParseSelector(m, field, value);
    CallParam root;
    CallParamWriter w(root);
    DescribeContext ctx;
    describer(m, w, ctx);
    std::vector<std::string> names;
    for (const auto& c : root.children)
        names.push_back(c.name);
    return names;
}

// Describes one selector field and what it should produce. The std::function hides the message
// class, so selectors of different structures can share one vector.
struct Selector
{
    // More than a label: the loop below compares it with "indirect argument" to pick the looser
    // check, so renaming that entry would change which check runs.
    const char* what;
    // Takes the selector value and returns the names of the nodes written, in order.
    std::function<std::vector<std::string>(int)> names;
    std::vector<std::string> fixed;   // the nodes every value writes
    std::vector<const char*> byValue; // the union member of values 0, 1, ... ("" for none)
};

// Walks each selector through its values from 0 up, and then -1, comparing the complete list of
// child names. A missing member, an extra one or a changed order all fail.
TEST(StructuresD3D12, EverySelectorValueWritesItsMemberOrNone)
{
    using V = std::vector<const char*>;
    // The position in byValue is the selector value, so an entry inserted in the middle shifts all
    // later ones. Gaps are spelled out as empty strings: for the UAV, 6 and 7 select nothing and 8
    // is Texture3D. Each list ends with a value that selects no member, which tests the upper
    // edge. Barriers and root parameters begin with a member because their value 0 is a real type.
    const std::vector<Selector> selectors = {
        {"SRV",
         [](int v) { return ChildNames(d::DescribeD3D12_SHADER_RESOURCE_VIEW_DESC, "_viewdimension", v); },
         {"Format", "ViewDimension", "Shader4ComponentMapping"},
         V{"", "Buffer", "Texture1D", "Texture1DArray", "Texture2D", "Texture2DArray", "Texture2DMS",
           "Texture2DMSArray", "Texture3D", "TextureCube", "TextureCubeArray", "", ""}},
        {"UAV",
         [](int v) { return ChildNames(d::DescribeD3D12_UNORDERED_ACCESS_VIEW_DESC, "_viewdimension", v); },
         {"Format", "ViewDimension"},
         V{"", "Buffer", "Texture1D", "Texture1DArray", "Texture2D", "Texture2DArray", "", "", "Texture3D",
           ""}},
        {"RTV",
         [](int v) { return ChildNames(d::DescribeD3D12_RENDER_TARGET_VIEW_DESC, "_viewdimension", v); },
         {"Format", "ViewDimension"},
         V{"", "Buffer", "Texture1D", "Texture1DArray", "Texture2D", "Texture2DArray", "Texture2DMS",
           "Texture2DMSArray", "Texture3D", ""}},
        {"DSV",
         [](int v) { return ChildNames(d::DescribeD3D12_DEPTH_STENCIL_VIEW_DESC, "_viewdimension", v); },
         {"Format", "ViewDimension", "Flags"},
         V{"", "Texture1D", "Texture1DArray", "Texture2D", "Texture2DArray", "Texture2DMS",
           "Texture2DMSArray", ""}},
        {"barrier",
         [](int v) { return ChildNames(d::DescribeD3D12_RESOURCE_BARRIER, "_type", v); },
         {"Type", "Flags"},
         V{"Transition", "Aliasing", "UAV", ""}},
        {"root parameter",
         [](int v) { return ChildNames(d::DescribeD3D12_ROOT_PARAMETER, "_parametertype", v); },
         {"ParameterType", "ShaderVisibility"},
         V{"DescriptorTable", "Constants", "Descriptor", "Descriptor", "Descriptor", ""}},
        {"root parameter 1.1",
         [](int v) { return ChildNames(d::DescribeD3D12_ROOT_PARAMETER1, "_parametertype", v); },
         {"ParameterType", "ShaderVisibility"},
         V{"DescriptorTable", "Constants", "Descriptor", "Descriptor", "Descriptor", ""}},
        {"versioned root signature",
         [](int v) { return ChildNames(d::DescribeD3D12_VERSIONED_ROOT_SIGNATURE_DESC, "_version", v); },
         {"Version"},
         V{"", "Desc_1_0", "Desc_1_1", ""}},
        {"copy location",
         [](int v) { return ChildNames(d::DescribeD3D12_TEXTURE_COPY_LOCATION, "_type", v); },
         {"pResource", "Type"},
         V{"SubresourceIndex", "PlacedFootprint", ""}},
        {"indirect argument",
         [](int v) { return ChildNames(d::DescribeD3D12_INDIRECT_ARGUMENT_DESC, "_type", v); },
         {"Type"},
         V{"", "", "", "VertexBuffer", "IndexBuffer", "Constant", "ConstantBufferView", "ShaderResourceView",
           "UnorderedAccessView", ""}},
    };
    for (const auto& s : selectors)
    {
        // The bound comes from the list itself, so extending byValue is enough to test a further
        // value.
        for (size_t v = 0; v < s.byValue.size(); ++v)
        {
            // The member is appended after a copy of the fixed nodes, so the comparison also
            // demands that the describer writes it last. For an SRV of value 1 the expected list
            // is Format, ViewDimension, Shader4ComponentMapping, Buffer.
            auto expected = s.fixed;
            // Tests the first character: an empty string means that the value selects no member
            // and the fixed nodes stand alone.
            if (*s.byValue[v])
                expected.push_back(s.byValue[v]);
            // Values 3 to 8 write their fields beside the marker instead of beneath it, so the
            // list is longer than fixed plus one and an exact comparison would fail. Value 5, for
            // example, yields Type, Constant, RootParameterIndex and two more. Values 0 to 2 and 9
            // still take the exact comparison.
            if (std::string(s.what) == "indirect argument" && v >= 3 && v <= 8)
            {
                // The flat member: its marker, then the fields as siblings.
                const auto names = s.names(static_cast<int>(v));
                // Must be fatal, because the next check reads the second name and would run past
                // the end of a shorter list.
                ASSERT_GE(names.size(), 2u) << s.what << " " << v;
                EXPECT_EQ(names[1], s.byValue[v]) << s.what << " " << v;
                continue;
            }
            // For any other value the whole list must match, so a second union member written by
            // mistake is caught as well.
            EXPECT_EQ(s.names(static_cast<int>(v)), expected) << s.what << " value " << v;
        }
        // A negative value selects nothing.
        EXPECT_EQ(s.names(-1), s.fixed) << s.what;
    }
}

TEST(StructuresD3D12, UnionBearingStructuresCutTheirTextsInTheirBuffers)
{
    DescribeContext ctx;
    // Values outside the names walk the whole table; in the 255-byte buffers the text still comes out whole
    // or as the hexadecimal fallback, never past the buffer.
    const std::string flags = Tree<p12::PROTO_D3D12_RESOURCE_BARRIER, &d::DescribeD3D12_RESOURCE_BARRIER>(
        "_type { cast: 3 } _flags { cast: -1 }", ctx);
    // Type 3 selects no member, which makes Flags the last node, so the text from there to the end
    // is exactly one line. The value -1 comes out as the 32-bit pattern ffffffff and not as a
    // negative number.
    EXPECT_EQ(flags.substr(flags.find("Flags")), "Flags:D3D12_RESOURCE_BARRIER_FLAGS=\"ffffffff\"\n");
    // Type 15 has no name and becomes the single hexadecimal digit f. Finding the line at position
    // 0 also proves that Type is written first.
    const std::string type =
        Tree<p12::PROTO_D3D12_INDIRECT_ARGUMENT_DESC, &d::DescribeD3D12_INDIRECT_ARGUMENT_DESC>(
            "_type { cast: 15 }", ctx);
    EXPECT_EQ(type.find("Type:D3D12_INDIRECT_ARGUMENT_TYPE=\"f\"\n"), 0u) << type;
    // Each of these has at most one of its low eight bits clear: 0xBF lacks 0x40, 0xDF lacks 0x20,
    // 0xEF lacks 0x10, 0xF7 lacks 0x08, and 0xFF lacks none. The input is written in decimal, so
    // 0xBF is parsed as 191 and must return as "bf".
    for (int format : {0xBF, 0xDF, 0xEF, 0xF7, 0xFF})
    {
        const std::string uav =
            Tree<p12::PROTO_D3D12_UNORDERED_ACCESS_VIEW_DESC, &d::DescribeD3D12_UNORDERED_ACCESS_VIEW_DESC>(
                "_format { cast: " + std::to_string(format) + " }", ctx);
        char hex[16];
        // Matches the describer's fallback: lower-case digits, no prefix and no padding.
        std::snprintf(hex, sizeof hex, "%x", format);
        // Only the first line depends on the format, so the comparison stops at the first line
        // break.
        EXPECT_EQ(uav.substr(0, uav.find('\n')), "Format:DXGI_FORMAT=\"" + std::string(hex) + "\"");
    }
}

// A clear value holds either a colour or a depth-stencil pair, and the format decides which one is
// shown. The depth inputs carry both, so the outcome cannot depend on which field happens to be
// present.
TEST(StructuresD3D12, ClearValuesOfDepthFormatsAndColours)
{
    DescribeContext ctx;
    // Stencil 256 does not fit the UINT8 named as its type. The describer prints the captured
    // number as it is, without cutting it to eight bits.
    const std::string depth =
        "DepthStencil:D3D12_DEPTH_STENCIL_VALUE\n  Depth:FLOAT=F1\n  Stencil:UINT8=U256\n";
    for (int format : {20, 40, 45, 55})
    {
        const std::string tree = Tree<p12::PROTO_D3D12_CLEAR_VALUE, &d::DescribeD3D12_CLEAR_VALUE>(
            "_format { cast: " + std::to_string(format) +
                " } _color: 1 _depthstencil { _depth: 1 _stencil: 256 }",
            ctx);
        // The first line names the format and differs on each pass, so it is dropped. What remains
        // must equal the depth text in full, which also proves that no Color node was written.
        EXPECT_EQ(tree.substr(tree.find('\n') + 1), depth) << format;
    }
    // Array elements come from what was captured: two colours give two child nodes, and none gives
    // a bare Color node instead of NULL. In the sampler, zero has a name for the filter but not
    // for the address mode or the comparison, so those print as "0".
    RunTable(
        {
            {"typeless format shows the colour",
             CASE(d::DescribeD3D12_CLEAR_VALUE, p12::PROTO_D3D12_CLEAR_VALUE,
                  "_format { cast: 44 } _color: [0.25, 1] _depthstencil { _depth: 1 }"),
             "Format:DXGI_FORMAT=\"DXGI_FORMAT_R24G8_TYPELESS\"\nColor:FLOAT\n  *Color:FLOAT=F0.25\n  "
             "*Color:FLOAT=F1\n"},
            {"no format", CASE(d::DescribeD3D12_CLEAR_VALUE, p12::PROTO_D3D12_CLEAR_VALUE, ""),
             "Format:DXGI_FORMAT=\"DXGI_FORMAT_UNKNOWN\"\nColor:FLOAT\n"},
            {"border colours",
             CASE(d::DescribeD3D12_SAMPLER_DESC, p12::PROTO_D3D12_SAMPLER_DESC,
                  "_bordercolor: [1, 2] _miplodbias: -0.5"),
             "Filter:D3D12_FILTER=\"D3D12_FILTER_MIN_MAG_MIP_POINT\"\nAddressU:D3D12_TEXTURE_ADDRESS_MODE="
             "\"0\"\n"
             "AddressV:D3D12_TEXTURE_ADDRESS_MODE=\"0\"\nAddressW:D3D12_TEXTURE_ADDRESS_MODE="
             "\"0\"\nMipLODBias:FLOAT=F-0.5\n"
             "MaxAnisotropy:UINT=U0\nComparisonFunc:D3D12_COMPARISON_FUNC=\"0\"\nBorderColor:FLOAT\n  "
             "*BorderColor:FLOAT=F1\n"
             "  *BorderColor:FLOAT=F2\nMinLOD:FLOAT=F0\nMaxLOD:FLOAT=F0\n"},
        },
        ctx);
}

// Goes through the states of the context in turn: no resolver, a resolver that finds nothing, one
// that finds a resource, and finally a name for that resource. Each step builds on the context
// left by the one before, so their order matters.
TEST(StructuresD3D12, CpuDescriptorHandlesWithAndWithoutResolver)
{
    const char* handle = "_resource: 7 _offset: 64";
    // The heap and offset lines are expected in all four states; a resolved resource adds lines
    // after them and replaces nothing.
    const std::string own = "DescriptorHeap:ID3D12DescriptorHeap*=U7\nOffset:UINT64=U64\n";
    DescribeContext ctx;
    // Captures the context by reference, so each call sees the resolver and names as they stand at
    // that moment.
    const auto cpu = [&]
    {
        return Tree<p12::PROTO_D3D12_CPU_DESCRIPTOR_HANDLE, &d::DescribeD3D12_CPU_DESCRIPTOR_HANDLE>(handle,
                                                                                                     ctx);
    };
    EXPECT_EQ(cpu(), own);
    // kNoResource must act like having no resolver at all: no resource node is added, not even one
    // with a zero or the marker value.
    ctx.ResolveCpuDescriptor = [](uint64_t, uint64_t, uint64_t) { return vastel::kNoResource; };
    EXPECT_EQ(cpu(), own);
    ctx.CurrentCallIndex = 12;
    // Mixes its arguments into one checkable number: call 12, heap 7 and offset 64 give 12 * 1000
    // + 7 + 64 = 12071. The thousands show that the current call index reaches the resolver.
    ctx.ResolveCpuDescriptor = [](uint64_t call, uint64_t heap, uint64_t offset)
    { return call * 1000 + heap + offset; };
    // Without a known name, the name node repeats the resource number as an unsigned value, so
    // both nodes are present either way.
    EXPECT_EQ(cpu(), own + "pResource:ID3D12Resource*=U12071\npResource (Name):ID3D12Resource*=U12071\n");
    ctx.Names[12071] = "albedo";
    // Once the name is known, only the name node turns into text; the resource node keeps its
    // number.
    EXPECT_EQ(cpu(), own + "pResource:ID3D12Resource*=U12071\npResource (Name):ID3D12Resource*=\"albedo\"\n");
}

TEST(StructuresD3D12, PipelineStates)
{
    DescribeContext ctx;
    // The full tree of a graphics pipeline is long, so the test searches for fragments. Each
    // fragment spans neighbouring nodes and so checks their order as well as their content.
    const std::string gpso =
        Tree<p12::PROTO_D3D12_GRAPHICS_PIPELINE_STATE_DESC, &d::DescribeD3D12_GRAPHICS_PIPELINE_STATE_DESC>(
            "_numrendertargets: 1 _samplemask: 4294967295", ctx);
    // The geometry shader is absent from the message, yet its node is written from defaults. Its
    // bytecode pointer shows the placeholder text, and StreamOutput must follow directly.
    EXPECT_NE(gpso.find("GS:D3D12_SHADER_BYTECODE\n  pShaderBytecode:const void*=\"{raw data}\"\n  "
                        "BytecodeLength:SIZE_T=U0\n"
                        "StreamOutput:"),
              std::string::npos);
    // The count says one target but no format was captured, so RTVFormats has no children. The
    // number of elements follows the captured list and not the count field.
    EXPECT_NE(gpso.find("NumRenderTargets:UINT=U1\nRTVFormats:DXGI_FORMAT\nDSVFormat:"), std::string::npos);
    EXPECT_NE(gpso.find("SampleMask:UINT=U4294967295\n"), std::string::npos);
    // Counts and lists are reported independently: three elements beside a NULL pointer, or one
    // entry beside two captured ones. An absent pointer list prints "NULL", while an absent inline
    // array such as RenderTarget is a bare node. OutputSlot 300 is not reduced to its BYTE type,
    // and a BOOL of -1 keeps its sign.
    RunTable(
        {
            {"stream description hides its subobjects",
             CASE(d::DescribeD3D12_PIPELINE_STATE_STREAM_DESC, p12::PROTO_D3D12_PIPELINE_STATE_STREAM_DESC,
                  "_sizeinbytes: 96 _vs { } _flags { cast: 1 }"),
             "SizeInBytes:SIZE_T=U96\npPipelineStateSubobjectStream:void*=\"{raw data}\"\n"},
            {"input layout without elements",
             CASE(d::DescribeD3D12_INPUT_LAYOUT_DESC, p12::PROTO_D3D12_INPUT_LAYOUT_DESC, "_numelements: 3"),
             "pInputElementDescs:const D3D12_INPUT_ELEMENT_DESC*=\"NULL\"\nNumElements:UINT=U3\n"},
            {"stream-output entries beyond the count, absent and empty names",
             CASE(d::DescribeD3D12_STREAM_OUTPUT_DESC, p12::PROTO_D3D12_STREAM_OUTPUT_DESC,
                  "_psodeclaration { _semanticname: \"\" _outputslot: 300 } _psodeclaration { } _numentries: "
                  "1"),
             "pSODeclaration:const D3D12_SO_DECLARATION_ENTRY*\n"
             "  *pSODeclaration:D3D12_SO_DECLARATION_ENTRY\n    Stream:UINT=U0\n    "
             "SemanticName:LPCSTR=\"\"\n"
             "    SemanticIndex:UINT=U0\n    StartComponent:BYTE=U0\n    ComponentCount:BYTE=U0\n    "
             "OutputSlot:BYTE=U300\n"
             "  *pSODeclaration:D3D12_SO_DECLARATION_ENTRY\n    Stream:UINT=U0\n    SemanticName:LPCSTR\n"
             "    SemanticIndex:UINT=U0\n    StartComponent:BYTE=U0\n    ComponentCount:BYTE=U0\n    "
             "OutputSlot:BYTE=U0\n"
             "NumEntries:UINT=U1\npBufferStrides:const "
             "UINT*=\"NULL\"\nNumStrides:UINT=U0\nRasterizedStream:UINT=U0\n"},
            {"blend description without targets",
             CASE(d::DescribeD3D12_BLEND_DESC, p12::PROTO_D3D12_BLEND_DESC, "_alphatocoverageenable: -1"),
             "AlphaToCoverageEnable:BOOL=S-1\nIndependentBlendEnable:BOOL=S0\nRenderTarget:D3D12_RENDER_"
             "TARGET_BLEND_DESC\n"},
            {"D3D11 viewport through the D3D12 describer",
             CASE(d::DescribeD3D12_VIEWPORT, serializer::proto::D3D11::PROTO_D3D11_VIEWPORT, "_width: 640"),
             "TopLeftX:FLOAT=F0\nTopLeftY:FLOAT=F0\nWidth:FLOAT=F640\nHeight:FLOAT=F0\nMinDepth:FLOAT="
             "F0\nMaxDepth:FLOAT=F0\n"},
        },
        ctx);
    // An element with no value inside is still written, as the format for zero. Skipping it would
    // move later formats to the wrong render target slot.
    const std::string formats =
        Tree<p12::PROTO_D3D12_GRAPHICS_PIPELINE_STATE_DESC, &d::DescribeD3D12_GRAPHICS_PIPELINE_STATE_DESC>(
            "_rtvformats { cast: 28 } _rtvformats { }", ctx);
    EXPECT_NE(
        formats.find("RTVFormats:DXGI_FORMAT\n  *RTVFormats:DXGI_FORMAT=\"DXGI_FORMAT_R8G8B8A8_UNORM\"\n"
                     "  *RTVFormats:DXGI_FORMAT=\"DXGI_FORMAT_UNKNOWN\"\nDSVFormat"),
        std::string::npos);
}

// The version or parameter type picks the member even when another one is present in the message.
// A missing selector reads as zero, which for root parameters is the descriptor table.
TEST(StructuresD3D12, RootSignatures)
{
    DescribeContext ctx;
// The two lines shared by both SRV parameter rows. As a string literal it joins with the literal
// after it, so the rows differ only in the descriptor: the 1.1 form adds a Flags node.
#define ROOT_HEAD                                                                                            \
    "ParameterType:D3D12_ROOT_PARAMETER_TYPE=\"D3D12_ROOT_PARAMETER_TYPE_SRV\"\n"                            \
    "ShaderVisibility:D3D12_SHADER_VISIBILITY=\"D3D12_SHADER_VISIBILITY_PIXEL\"\n"
    RunTable(
        {
            {"version 1.1",
             CASE(d::DescribeD3D12_VERSIONED_ROOT_SIGNATURE_DESC,
                  p12::PROTO_D3D12_VERSIONED_ROOT_SIGNATURE_DESC,
                  "_version { cast: 2 } _desc_1_1 { _numparameters: 4 } _desc_1_0 { _numparameters: 1 }"),
             "Version:D3D_ROOT_SIGNATURE_VERSION=\"D3D_ROOT_SIGNATURE_VERSION_1_1\"\nDesc_1_1:D3D12_ROOT_"
             "SIGNATURE_DESC1\n"
             "  NumParameters:UINT=U4\n  pParameters:const D3D12_ROOT_PARAMETER1*=\"NULL\"\n  "
             "NumStaticSamplers:UINT=U0\n"
             "  pStaticSamplers:const D3D12_STATIC_SAMPLER_DESC*=\"NULL\"\n"
             "  Flags:D3D12_ROOT_SIGNATURE_FLAGS=\"D3D12_ROOT_SIGNATURE_FLAG_NONE\"\n"},
            {"unknown version",
             CASE(d::DescribeD3D12_VERSIONED_ROOT_SIGNATURE_DESC,
                  p12::PROTO_D3D12_VERSIONED_ROOT_SIGNATURE_DESC, "_version { cast: 3 }"),
             "Version:D3D_ROOT_SIGNATURE_VERSION=\"3\"\n"},
            {"SRV parameter",
             CASE(d::DescribeD3D12_ROOT_PARAMETER, p12::PROTO_D3D12_ROOT_PARAMETER,
                  "_parametertype { cast: 3 } _shadervisibility { cast: 5 } _descriptor { _shaderregister: 2 "
                  "} _constants { }"),
             ROOT_HEAD
             "Descriptor:D3D12_ROOT_DESCRIPTOR\n  ShaderRegister:UINT=U2\n  RegisterSpace:UINT=U0\n"},
            {"SRV parameter of version 1.1",
             CASE(d::DescribeD3D12_ROOT_PARAMETER1, p12::PROTO_D3D12_ROOT_PARAMETER1,
                  "_parametertype { cast: 3 } _shadervisibility { cast: 5 }"),
             ROOT_HEAD
             "Descriptor:D3D12_ROOT_DESCRIPTOR1\n  ShaderRegister:UINT=U0\n  RegisterSpace:UINT=U0\n"
             "  Flags:D3D12_ROOT_DESCRIPTOR_FLAGS=\"D3D12_ROOT_DESCRIPTOR_FLAG_NONE\"\n"},
            {"unknown parameter type",
             CASE(d::DescribeD3D12_ROOT_PARAMETER, p12::PROTO_D3D12_ROOT_PARAMETER,
                  "_parametertype { cast: 7 }"),
             "ParameterType:D3D12_ROOT_PARAMETER_TYPE=\"7\"\nShaderVisibility:D3D12_SHADER_VISIBILITY="
             "\"D3D12_SHADER_VISIBILITY_ALL\"\n"},
            {"absent type reads as a descriptor table",
             CASE(d::DescribeD3D12_ROOT_PARAMETER, p12::PROTO_D3D12_ROOT_PARAMETER, ""),
             "ParameterType:D3D12_ROOT_PARAMETER_TYPE=\"D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE\"\n"
             "ShaderVisibility:D3D12_SHADER_VISIBILITY=\"D3D12_SHADER_VISIBILITY_ALL\"\nDescriptorTable:"
             "D3D12_ROOT_DESCRIPTOR_TABLE\n"
             "  NumDescriptorRanges:UINT=U0\n  pDescriptorRanges:const D3D12_DESCRIPTOR_RANGE*=\"NULL\"\n"},
            {"constants",
             CASE(d::DescribeD3D12_ROOT_PARAMETER1, p12::PROTO_D3D12_ROOT_PARAMETER1,
                  "_parametertype { cast: 1 } _constants { _num32bitvalues: 4 }"),
             "ParameterType:D3D12_ROOT_PARAMETER_TYPE=\"D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS\"\n"
             "ShaderVisibility:D3D12_SHADER_VISIBILITY=\"D3D12_SHADER_VISIBILITY_ALL\"\nConstants:D3D12_ROOT_"
             "CONSTANTS\n"
             "  ShaderRegister:UINT=U0\n  RegisterSpace:UINT=U0\n  Num32BitValues:UINT=U4\n"},
        },
        ctx);
}

TEST(StructuresD3D12, BarriersAndIndirectArguments)
{
    DescribeContext ctx;
    // Resource 5 has a name and the other resources in these rows do not, so the table covers both
    // forms of the name node: text for 5, the repeated number for 9 and 0.
    ctx.Names[5] = "target";
// Stops after the resource lines, so the row that uses it must continue with the indented
// Subresource line.
#define TRANSITION                                                                                           \
    "Transition:D3D12_RESOURCE_TRANSITION_BARRIER\n  pResource:ID3D12Resource*=U5\n"                         \
    "  pResource (Name):ID3D12Resource*=\"target\"\n"
    // A subresource of 4294967295 becomes the text of its constant, while 4294967294, one below,
    // stays a number. Indirect arguments write their member flat: a marker without value, then its
    // fields on the same level. The captured slot 9 appears for the index buffer but not for the
    // constant or draw types, which do not use it.
    RunTable(
        {
            {"absent type is a transition",
             CASE(d::DescribeD3D12_RESOURCE_BARRIER, p12::PROTO_D3D12_RESOURCE_BARRIER,
                  "_transition { _presource: 5 _subresource: 4294967295 _stateafter { cast: 4 } }"),
             "Type:D3D12_RESOURCE_BARRIER_TYPE=\"D3D12_RESOURCE_BARRIER_TYPE_TRANSITION\"\n"
             "Flags:D3D12_RESOURCE_BARRIER_FLAGS=\"D3D12_RESOURCE_BARRIER_FLAG_NONE\"\n" TRANSITION
             "  Subresource:UINT=\"D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES\"\n"
             "  StateBefore:D3D12_RESOURCE_STATES=\"D3D12_RESOURCE_STATE_COMMON\"\n"
             "  StateAfter:D3D12_RESOURCE_STATES=\"D3D12_RESOURCE_STATE_RENDER_TARGET\"\n"},
            {"aliasing ignores a captured transition",
             CASE(d::DescribeD3D12_RESOURCE_BARRIER, p12::PROTO_D3D12_RESOURCE_BARRIER,
                  "_type { cast: 1 } _transition { _presource: 5 } _aliasing { _presourceafter: 9 }"),
             "Type:D3D12_RESOURCE_BARRIER_TYPE=\"D3D12_RESOURCE_BARRIER_TYPE_ALIASING\"\n"
             "Flags:D3D12_RESOURCE_BARRIER_FLAGS=\"D3D12_RESOURCE_BARRIER_FLAG_NONE\"\nAliasing:D3D12_"
             "RESOURCE_ALIASING_BARRIER\n"
             "  pResourceBefore:ID3D12Resource*=U0\n  pResourceBefore (Name):ID3D12Resource*=U0\n"
             "  pResourceAfter:ID3D12Resource*=U9\n  pResourceAfter (Name):ID3D12Resource*=U9\n"},
            {"unknown type: two nodes",
             CASE(d::DescribeD3D12_RESOURCE_BARRIER, p12::PROTO_D3D12_RESOURCE_BARRIER,
                  "_type { cast: 3 } _uav { }"),
             "Type:D3D12_RESOURCE_BARRIER_TYPE=\"3\"\nFlags:D3D12_RESOURCE_BARRIER_FLAGS=\"D3D12_RESOURCE_"
             "BARRIER_FLAG_NONE\"\n"},
            {"subresource below all ones",
             CASE(d::DescribeD3D12_RESOURCE_TRANSITION_BARRIER, p12::PROTO_D3D12_RESOURCE_TRANSITION_BARRIER,
                  "_subresource: 4294967294"),
             "pResource:ID3D12Resource*=U0\npResource "
             "(Name):ID3D12Resource*=U0\nSubresource:UINT=U4294967294\n"
             "StateBefore:D3D12_RESOURCE_STATES=\"D3D12_RESOURCE_STATE_COMMON\"\nStateAfter:D3D12_RESOURCE_"
             "STATES=\"D3D12_RESOURCE_STATE_COMMON\"\n"},
            {"constant argument written flat",
             CASE(d::DescribeD3D12_INDIRECT_ARGUMENT_DESC, p12::PROTO_D3D12_INDIRECT_ARGUMENT_DESC,
                  "_type { cast: 5 } _slot: 9 _rootparameterindex: 1 _destoffsetin32bitvalues: 2 "
                  "_num32bitvaluestoset: 3"),
             "Type:D3D12_INDIRECT_ARGUMENT_TYPE=\"D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT\"\nConstant:UINT\n"
             "RootParameterIndex:UINT=U1\nDestOffsetIn32BitValues:UINT=U2\nNum32BitValuesToSet:UINT=U3\n"},
            {"index buffer argument",
             CASE(d::DescribeD3D12_INDIRECT_ARGUMENT_DESC, p12::PROTO_D3D12_INDIRECT_ARGUMENT_DESC,
                  "_type { cast: 4 } _slot: 9"),
             "Type:D3D12_INDIRECT_ARGUMENT_TYPE=\"D3D12_INDIRECT_ARGUMENT_TYPE_INDEX_BUFFER_"
             "VIEW\"\nIndexBuffer:uint32_t\nSlot:UINT=U9\n"},
            {"draw argument: type alone",
             CASE(d::DescribeD3D12_INDIRECT_ARGUMENT_DESC, p12::PROTO_D3D12_INDIRECT_ARGUMENT_DESC,
                  "_slot: 9"),
             "Type:D3D12_INDIRECT_ARGUMENT_TYPE=\"D3D12_INDIRECT_ARGUMENT_TYPE_DRAW\"\n"},
            {"sample position and priority are signed",
             CASE(d::DescribeD3D12_SAMPLE_POSITION, p12::PROTO_D3D12_SAMPLE_POSITION, "_x: -8 _y: 7"),
             "X:INT8=S-8\nY:INT8=S7\n"},
            {"signature count beside the captured arguments",
             CASE(d::DescribeD3D12_COMMAND_SIGNATURE_DESC, p12::PROTO_D3D12_COMMAND_SIGNATURE_DESC,
                  "_numargumentdescs: 3 _pargumentdescs { _type { cast: 2 } }"),
             "ByteStride:UINT=U0\nNumArgumentDescs:UINT=U3\npArgumentDescs:const "
             "D3D12_INDIRECT_ARGUMENT_DESC*\n"
             "  *pArgumentDescs:D3D12_INDIRECT_ARGUMENT_DESC\n    "
             "Type:D3D12_INDIRECT_ARGUMENT_TYPE=\"D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH\"\n"
             "NodeMask:UINT=U0\n"},
        },
        ctx);
}

TEST(StructuresD3D12, CopyLocationsAndTiling)
{
    DescribeContext ctx;
    // Resource 3 is named on purpose. The expected text of the copy location has no name node, so
    // this row shows that the describer writes the number alone even when a name is known.
    ctx.Names[3] = "named";
    // Sizes keep their captured width: 8589934592, which is 2 to the power 33, passes through a
    // SIZE_T whole, and 70000 is shown under UINT16 without being cut. A selected but absent
    // footprint is written out from its defaults, down to the nested format.
    RunTable(
        {
            {"absent type: subresource index",
             CASE(d::DescribeD3D12_TEXTURE_COPY_LOCATION, p12::PROTO_D3D12_TEXTURE_COPY_LOCATION,
                  "_presource: 3 _subresourceindex: 2 _placedfootprint { _offset: 1 }"),
             "pResource:ID3D12Resource*=U3\nType:D3D12_TEXTURE_COPY_TYPE=\"D3D12_TEXTURE_COPY_TYPE_"
             "SUBRESOURCE_INDEX\"\nSubresourceIndex:UINT=U2\n"},
            {"placed footprint from its default",
             CASE(d::DescribeD3D12_TEXTURE_COPY_LOCATION, p12::PROTO_D3D12_TEXTURE_COPY_LOCATION,
                  "_type { cast: 1 }"),
             "pResource:ID3D12Resource*=U0\nType:D3D12_TEXTURE_COPY_TYPE=\"D3D12_TEXTURE_COPY_TYPE_PLACED_"
             "FOOTPRINT\"\n"
             "PlacedFootprint:D3D12_PLACED_SUBRESOURCE_FOOTPRINT\n  Offset:UINT64=U0\n  "
             "Footprint:D3D12_SUBRESOURCE_FOOTPRINT\n"
             "    Format:DXGI_FORMAT=\"DXGI_FORMAT_UNKNOWN\"\n    Width:UINT=U0\n    Height:UINT=U0\n    "
             "Depth:UINT=U0\n    RowPitch:UINT=U0\n"},
            {"unknown copy type",
             CASE(d::DescribeD3D12_TEXTURE_COPY_LOCATION, p12::PROTO_D3D12_TEXTURE_COPY_LOCATION,
                  "_type { cast: 2 }"),
             "pResource:ID3D12Resource*=U0\nType:D3D12_TEXTURE_COPY_TYPE=\"2\"\n"},
            {"D3D11 box", CASE(d::DescribeD3D12_BOX, serializer::proto::D3D11::PROTO_D3D11_BOX, "_back: 1"),
             "left:UINT=U0\ntop:UINT=U0\nfront:UINT=U0\nright:UINT=U0\nbottom:UINT=U0\nback:UINT=U1\n"},
            {"64-bit range", CASE(d::DescribeD3D12_RANGE, p12::PROTO_D3D12_RANGE, "_end: 8589934592"),
             "Begin:SIZE_T=U0\nEnd:SIZE_T=U8589934592\n"},
            {"tile region",
             CASE(d::DescribeD3D12_TILE_REGION_SIZE, p12::PROTO_D3D12_TILE_REGION_SIZE,
                  "_usebox: 1 _height: 70000"),
             "NumTiles:UINT=U0\nUseBox:BOOL=S1\nWidth:UINT=U0\nHeight:UINT16=U70000\nDepth:UINT16=U0\n"},
        },
        ctx);
}

// Each list node is written inside the pNext of the one before it. The last pNext is still
// written, without value or children, and that bare node marks the end of the list.
TEST(StructuresD3D12, LinkedListsAreNestedWhilePresent)
{
    DescribeContext ctx;
// Both names absent, at the outermost level. Nested nodes need indentation, so their lines are
// spelled out in the rows.
#define ALLOCATION_NAMES "ObjectNameA:const char*\nObjectNameW:const wchar_t*\n"
    // An absent list head is described from a default node instead of being shown as NULL. The
    // wide name is UTF-16 in little-endian bytes: 4C 00 is L, and E9 00 (octal 351) is U+00E9,
    // which comes out as the UTF-8 bytes C3 A9. The breadcrumb count of 3 is shown as captured,
    // apart from the history.
    RunTable(
        {
            {"one node",
             CASE(d::DescribeD3D12_DRED_ALLOCATION_NODE, p12::PROTO_D3D12_DRED_ALLOCATION_NODE,
                  "_allocationtype { cast: 19 }"),
             ALLOCATION_NAMES
             "AllocationType:D3D12_DRED_ALLOCATION_TYPE=\"D3D12_DRED_ALLOCATION_TYPE_COMMAND_QUEUE\"\n"
             "pNext:const D3D12_DRED_ALLOCATION_NODE*\n"},
            {"three nodes",
             CASE(d::DescribeD3D12_DRED_ALLOCATION_NODE, p12::PROTO_D3D12_DRED_ALLOCATION_NODE,
                  "_allocationtype { cast: 19 } _pnext { _allocationtype { cast: 20 } _pnext { "
                  "_allocationtype { cast: 21 } } }"),
             ALLOCATION_NAMES
             "AllocationType:D3D12_DRED_ALLOCATION_TYPE=\"D3D12_DRED_ALLOCATION_TYPE_COMMAND_QUEUE\"\n"
             "pNext:const D3D12_DRED_ALLOCATION_NODE*\n  ObjectNameA:const char*\n  ObjectNameW:const "
             "wchar_t*\n"
             "  "
             "AllocationType:D3D12_DRED_ALLOCATION_TYPE=\"D3D12_DRED_ALLOCATION_TYPE_COMMAND_"
             "ALLOCATOR\"\n"
             "  pNext:const D3D12_DRED_ALLOCATION_NODE*\n    ObjectNameA:const char*\n    "
             "ObjectNameW:const wchar_t*\n"
             "    "
             "AllocationType:D3D12_DRED_ALLOCATION_TYPE=\"D3D12_DRED_ALLOCATION_TYPE_PIPELINE_STATE\"\n"
             "    pNext:const D3D12_DRED_ALLOCATION_NODE*\n"},
            {"page fault with an absent list",
             CASE(d::DescribeD3D12_DRED_PAGE_FAULT_OUTPUT, p12::PROTO_D3D12_DRED_PAGE_FAULT_OUTPUT, ""),
             "PageFaultVA:D3D12_GPU_VIRTUAL_ADDRESS\n  Resource:ID3D12Resource*=U0\n  Offset:UINT64=U0\n"
             "pHeadExistingAllocationNode:const D3D12_DRED_ALLOCATION_NODE*\n  ObjectNameA:const char*\n  "
             "ObjectNameW:const wchar_t*\n"
             "  AllocationType:D3D12_DRED_ALLOCATION_TYPE=\"0\"\n  pNext:const D3D12_DRED_ALLOCATION_NODE*\n"
             "pHeadRecentFreedAllocationNode:const D3D12_DRED_ALLOCATION_NODE*\n  ObjectNameA:const char*\n  "
             "ObjectNameW:const wchar_t*\n"
             "  AllocationType:D3D12_DRED_ALLOCATION_TYPE=\"0\"\n  pNext:const "
             "D3D12_DRED_ALLOCATION_NODE*\n"},
            {"breadcrumbs without a head",
             CASE(d::DescribeD3D12_DRED_AUTO_BREADCRUMBS_OUTPUT,
                  p12::PROTO_D3D12_DRED_AUTO_BREADCRUMBS_OUTPUT, ""),
             "pHeadAutoBreadcrumbNode:const D3D12_AUTO_BREADCRUMB_NODE*\n  pCommandListDebugNameA:const "
             "char*\n"
             "  pCommandListDebugNameW:const wchar_t*\n  pCommandQueueDebugNameA:const char*\n  "
             "pCommandQueueDebugNameW:const wchar_t*\n"
             "  pCommandList:ID3D12GraphicsCommandList*=U0\n  pCommandQueue:ID3D12CommandQueue*=U0\n  "
             "BreadcrumbCount:UINT32=U0\n"
             "  pLastBreadcrumbValue:const UINT32*=U0\n  pCommandHistory:const "
             "D3D12_AUTO_BREADCRUMB_OP*=\"D3D12_AUTO_BREADCRUMB_OP_SETMARKER\"\n"
             "  pNext:const D3D12_AUTO_BREADCRUMB_NODE*\n"},
            {"wide debug names",
             CASE(d::DescribeD3D12_AUTO_BREADCRUMB_NODE, p12::PROTO_D3D12_AUTO_BREADCRUMB_NODE,
                  "_pcommandlistdebugnamew: \"L\\000\\351\\000\" _pcommandqueuedebugnamew: \"\" "
                  "_breadcrumbcount: 3"),
             "pCommandListDebugNameA:const char*\npCommandListDebugNameW:const wchar_t*=\"L\xC3\xA9\"\n"
             "pCommandQueueDebugNameA:const char*\npCommandQueueDebugNameW:const wchar_t*=\"\"\n"
             "pCommandList:ID3D12GraphicsCommandList*=U0\npCommandQueue:ID3D12CommandQueue*="
             "U0\nBreadcrumbCount:UINT32=U3\n"
             "pLastBreadcrumbValue:const UINT32*=U0\npCommandHistory:const "
             "D3D12_AUTO_BREADCRUMB_OP*=\"D3D12_AUTO_BREADCRUMB_OP_SETMARKER\"\n"
             "pNext:const D3D12_AUTO_BREADCRUMB_NODE*\n"},
        },
        ctx);
}

// Depth of the "pNext" nesting below a node.
size_t ChainDepth(const CallParam& node)
{
    // Follows the last child as long as it is called pNext, so it relies on the list describers
    // writing pNext after all other fields. The final empty pNext is counted too: a single list
    // node gives 1 and three nodes give 3.
    size_t depth = 0;
    for (const CallParam* n = &node; !n->children.empty() && n->children.back().name == "pNext";
         n = &n->children.back())
        ++depth;
    return depth;
}

// Both inputs would make an unguarded describer run too deep or without end. The checks are that
// it stops at the expected depth and that the writer is back at its root afterwards.
TEST(StructuresD3D12, LinkedListsStopAtTheLengthLimitAndOnACycle)
{
    DescribeContext ctx;
    // Owns all list nodes of this test, so none is deleted by hand and the cycle below raises no
    // question of which node owns which.
    google::protobuf::Arena arena;
    // A chain longer than the limit, built without recursion.
    auto* head = google::protobuf::Arena::Create<p12::PROTO_D3D12_DRED_ALLOCATION_NODE>(&arena);
    auto* node = head;
    // Each pass creates the next node, so with the head the chain has kMaxChainLength + 11
    // messages, clearly beyond the limit.
    for (size_t i = 0; i < d::kMaxChainLength + 10; ++i)
        node = node->mutable__pnext();
    CallParam root;
    CallParamWriter w(root);
    d::DescribeD3D12_DRED_ALLOCATION_NODE(*head, w, ctx);
    // Stopping early must still close all the open pNext nodes, however deep the writer was when
    // the limit was reached.
    EXPECT_TRUE(w.AtRoot());
    // Exactly the limit is expected: a smaller depth would mean that list nodes within the limit
    // were lost.
    EXPECT_EQ(ChainDepth(root), d::kMaxChainLength);

    // A chain that points back at its head (possible only by construction in memory) ends at the repeat.
    auto* a = google::protobuf::Arena::Create<p12::PROTO_D3D12_AUTO_BREADCRUMB_NODE>(&arena);
    auto* b = google::protobuf::Arena::Create<p12::PROTO_D3D12_AUTO_BREADCRUMB_NODE>(&arena);
    // These setters store the bare pointer without copying the message, which is what makes a true
    // cycle possible. Both messages live on the same arena, so neither link transfers ownership.
    a->unsafe_arena_set_allocated__pnext(b);
    b->unsafe_arena_set_allocated__pnext(a);
    CallParam cycle;
    CallParamWriter cw(cycle);
    d::DescribeD3D12_AUTO_BREADCRUMB_NODE(*a, cw, ctx);
    EXPECT_TRUE(cw.AtRoot());
    // The head is described, then the second node inside its pNext. The second node's pNext leads
    // back to the head and stays empty, which makes two pNext nodes in all.
    EXPECT_EQ(ChainDepth(cycle), 2u);
    // Unlinks both nodes, so nothing that walks these messages later can go round in circles. The
    // returned pointers can be dropped because the arena still owns the messages.
    a->unsafe_arena_release__pnext();
    b->unsafe_arena_release__pnext();
}

// An enumeration field can arrive in its safe or its cast case. The printed text understands both,
// but the choice of member looks at the safe case only, so label and member can differ for the
// same captured number.
TEST(StructuresD3D12, BuildInputsChooseByTheSafeValuesOnly)
{
    DescribeContext ctx;
// The line for absent build flags, shared by the rows below and by BOTTOM.
#define BUILD_FLAGS                                                                                          \
    "Flags:D3D12_RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAGS=\"D3D12_RAYTRACING_"                          \
    "ACCELERATION_STRUCTURE_BUILD_FLAG_NONE\"\n"
// Type and flags of a bottom-level input. It is used for the cast and the safe case alike, because
// the printed type is the same for both.
#define BOTTOM                                                                                               \
    "Type:D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE=\"D3D12_RAYTRACING_"                                  \
    "ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL\"\n" BUILD_FLAGS
// The line for an absent layout, which reads as zero and so as a plain array.
#define LAYOUT_ARRAY "DescsLayout:D3D12_ELEMENTS_LAYOUT=\"D3D12_ELEMENTS_LAYOUT_ARRAY\"\n"
    using Inputs = p12::PROTO_D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS;
    // In the second row a cast type of 1 prints as bottom level, yet InstanceDescs follows as for
    // a top level. The fourth row does the same with the layout: the safe type selects geometries,
    // while the cast layout prints as pointers but still leads to pGeometryDescs. With no
    // geometries that node stays bare instead of showing NULL.
    RunTable(
        {
            {"top level",
             CASE(d::DescribeD3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS, Inputs,
                  "_instancedescs { _resource: 4 } _pgeometrydescs { }"),
             "Type:D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE=\"D3D12_RAYTRACING_ACCELERATION_STRUCTURE_"
             "TYPE_TOP_LEVEL\"\n" BUILD_FLAGS "NumDescs:UINT=U0\n" LAYOUT_ARRAY
             "InstanceDescs:D3D12_GPU_VIRTUAL_ADDRESS\n  Resource:ID3D12Resource*=U4\n  "
             "Offset:UINT64=U0\n"},
            {"bottom level in the cast case counts as top level",
             CASE(d::DescribeD3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS, Inputs,
                  "_type { cast: 1 }"),
             BOTTOM "NumDescs:UINT=U0\n" LAYOUT_ARRAY
                    "InstanceDescs:D3D12_GPU_VIRTUAL_ADDRESS\n  Resource:ID3D12Resource*=U0\n  "
                    "Offset:UINT64=U0\n"},
            {"array of pointers",
             CASE(d::DescribeD3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS, Inputs,
                  "_type { safe: D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL } _descslayout { "
                  "safe: D3D12_ELEMENTS_LAYOUT_ARRAY_OF_POINTERS } "
                  "_ppgeometrydescs { } _ppgeometrydescs { }"),
             BOTTOM "NumDescs:UINT=U0\nDescsLayout:D3D12_ELEMENTS_LAYOUT=\"D3D12_ELEMENTS_LAYOUT_ARRAY_OF_"
                    "POINTERS\"\n"
                    "ppGeometryDescs:const D3D12_RAYTRACING_GEOMETRY_DESC* const*=\"NULL\"\n"},
            {"array without geometries: no NULL",
             CASE(d::DescribeD3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS, Inputs,
                  "_type { safe: D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL } _numdescs: 5 "
                  "_descslayout { cast: 1 }"),
             BOTTOM "NumDescs:UINT=U5\nDescsLayout:D3D12_ELEMENTS_LAYOUT=\"D3D12_ELEMENTS_LAYOUT_ARRAY_OF_"
                    "POINTERS\"\n"
                    "pGeometryDescs:const D3D12_RAYTRACING_GEOMETRY_DESC*\n"},
            {"state subobject shows raw data only",
             CASE(d::DescribeD3D12_STATE_SUBOBJECT, p12::PROTO_D3D12_STATE_SUBOBJECT,
                  "_type { cast: 5 } _dxil_library { }"),
             "Type:D3D12_STATE_SUBOBJECT_TYPE=\"D3D12_STATE_SUBOBJECT_TYPE_DXIL_LIBRARY\"\npDesc:const "
             "void*=\"{raw data}\"\n"},
            {"versioning data unmasked",
             CASE(d::DescribeD3D12_SERIALIZED_DATA_DRIVER_MATCHING_IDENTIFIER,
                  p12::PROTO_D3D12_SERIALIZED_DATA_DRIVER_MATCHING_IDENTIFIER,
                  "_driveropaqueversioningdata: 300"),
             "DriverOpaqueGUID:GUID\n  Data1:uint32_t=U0\n  Data2:uint16_t=U0\n  Data3:uint16_t=U0\n  "
             "Data4:uint8_t\n"
             "DriverOpaqueVersioningData:BYTE\n  *DriverOpaqueVersioningData:BYTE=U300\n"},
        },
        ctx);
    // Two geometries of different types: the first has no type and reads as triangles, the second
    // is given type 1 in its cast case.
    const std::string geometries =
        Tree<Inputs, &d::DescribeD3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS>(
            "_type { safe: D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL } "
            "_pgeometrydescs { } _pgeometrydescs { _type { cast: 1 } }",
            ctx);
    // The fragment runs from the list node through its first element to that element's type, so it
    // fixes the nesting as well as the names.
    EXPECT_NE(geometries.find(
                  "pGeometryDescs:const D3D12_RAYTRACING_GEOMETRY_DESC*\n  "
                  "*pGeometryDescs:D3D12_RAYTRACING_GEOMETRY_DESC\n"
                  "    Type:D3D12_RAYTRACING_GEOMETRY_TYPE=\"D3D12_RAYTRACING_GEOMETRY_TYPE_TRIANGLES\"\n"),
              std::string::npos);
    // Both members of every geometry are written.
    EXPECT_NE(geometries.find("AABBCount:UINT64=U0"), geometries.rfind("AABBCount:UINT64=U0"));
    // The first and last occurrence differ only if the text occurs at least twice, once for each
    // geometry. If it were missing, both searches would return npos, compare equal and fail the
    // check.
    EXPECT_NE(geometries.find("    Triangles:"), geometries.rfind("    Triangles:"));
}

// The extension structures print their own enumeration fields as signed numbers without looking up
// a name. The plain D3D12 description nested inside them goes on using names, so both styles meet
// in one tree.
TEST(StructuresD3D12, DriverExtensionStructuresWriteNumbers)
{
    DescribeContext ctx;
    // State -1 stays S-1 here, unlike the hexadecimal text used for unnamed values elsewhere. A
    // nested description missing from the message is written from its defaults and not as NULL, as
    // the queue row shows. The application name is UTF-16 in little-endian bytes, and the absent
    // engine name has no value at all.
    RunTable(
        {
            {"barrier states as one number",
             CASE(d::DescribeVARK_D3D12_RESOURCE_BARRIER, pext::PROTO_D3D12_RESOURCE_BARRIER_0001,
                  "_statebefore { cast: 12 } _stateafter { cast: -1 } _pd3d12desc { _type { cast: 2 } }"),
             "StateBefore:D3D12_RESOURCE_STATES=S12\nStateAfter:D3D12_RESOURCE_STATES=S-1\npD3D12Desc:D3D12_"
             "RESOURCE_BARRIER*\n"
             "  Type:D3D12_RESOURCE_BARRIER_TYPE=\"D3D12_RESOURCE_BARRIER_TYPE_UAV\"\n"
             "  Flags:D3D12_RESOURCE_BARRIER_FLAGS=\"D3D12_RESOURCE_BARRIER_FLAG_NONE\"\n  "
             "UAV:D3D12_RESOURCE_UAV_BARRIER\n"
             "    pResource:ID3D12Resource*=U0\n    pResource (Name):ID3D12Resource*=U0\n"},
            {"queue without its plain description",
             CASE(d::DescribeVARK_D3D12_COMMAND_QUEUE_DESC, pext::PROTO_D3D12_COMMAND_QUEUE_DESC_0001,
                  "_commandthrottlepolicy { cast: 255 }"),
             "CommandThrottlePolicy:D3D12_COMMAND_QUEUE_THROTTLE_POLICY=S255\npD3D12Desc:D3D12_COMMAND_QUEUE_"
             "DESC*\n"
             "  Type:D3D12_COMMAND_LIST_TYPE=\"D3D12_COMMAND_LIST_TYPE_DIRECT\"\n  Priority:INT=S0\n"
             "  Flags:D3D12_COMMAND_QUEUE_FLAGS=\"D3D12_COMMAND_QUEUE_FLAG_NONE\"\n  NodeMask:UINT=U0\n"},
            {"application names",
             CASE(d::DescribeExtensionAppInfo, pext::PROTO_ExtensionAppInfo,
                  "_papplicationname: \"A\\000p\\000\" _engineversion: 3"),
             "pApplicationName:const wchar_t*=\"Ap\"\napplicationVersion:uint32_t=U0\npEngineName:const "
             "wchar_t*\nengineVersion:uint32_t=U3\n"},
            {"extension information defaults", CASE(d::DescribeExtensionInfo, pext::PROTO_ExtensionInfo, ""),
             "pDeviceDriverDesc:const wchar_t*\nvarokDeviceInfo:VarokDeviceInfo\n  GPUMaxFreq:DWORD=U0\n  "
             "GPUMinFreq:DWORD=U0\n"
             "  GTGeneration:DWORD=U0\n  EUCount:DWORD=U0\n  PackageTDP:DWORD=U0\n  MaxFillRate:DWORD=U0\n  "
             "GTGenerationName:char\n"
             "requestedExtensionVersion:ExtensionVersion\n  Version:uint32_t=U0\n  FullVersion:uint32_t=U0\n"
             "returnedExtensionVersion:ExtensionVersion\n  Version:uint32_t=U0\n  FullVersion:uint32_t=U0\n"},
        },
        ctx);
    // The same format number 28 is put in the outer and the nested description, to show the two
    // ways of printing it side by side.
    const std::string resource =
        Tree<pext::PROTO_D3D12_RESOURCE_DESC_0002, &d::DescribeVARK_D3D12_RESOURCE_DESC>(
            "_format { cast: 28 } _flags { cast: 1024 } _pd3d12desc { _format { cast: 28 } }", ctx);
    // Cuts the text before the nested description and compares the outer fields in full: the
    // format must be the number 28 and the flags the number 1024.
    EXPECT_EQ(resource.substr(0, resource.find("pD3D12Desc")),
              "CornerTexelMode:BOOL=S0\nFormat:DXGI_FORMAT=S28\nFlags:VARK_D3D12_RESOURCE_FLAGS=S1024\n");
    // The two leading spaces matter: they match the nested format, which is printed by name.
    EXPECT_NE(resource.find("  Format:DXGI_FORMAT=\"DXGI_FORMAT_R8G8B8A8_UNORM\"\n"), std::string::npos);
    const std::string graphics = Tree<pext::PROTO_D3D12_GRAPHICS_PIPELINE_STATE_DESC_0003,
                                      &d::DescribeVARK_D3D12_GRAPHICS_PIPELINE_STATE_DESC>(
        "_cps: true _ts { } _ts { } _numproceduraltextures: 1 _ptvformats { cast: 2 } _ptvformats { } "
        "_ptvformats { cast: -1 }",
        ctx);
    // A boolean is printed as the unsigned number 1. Two empty TS entries still give two elements,
    // each written out from its defaults.
    EXPECT_NE(graphics.find("CPS:bool=U1\nTS:D3D12_SHADER_BYTECODE\n  *TS:D3D12_SHADER_BYTECODE\n    "
                            "pShaderBytecode:const void*=\"{raw data}\"\n"
                            "    BytecodeLength:SIZE_T=U0\n  *TS:D3D12_SHADER_BYTECODE\n"),
              std::string::npos);
    // Three captured formats give three elements, whatever the texture count beside them says. The
    // one without a value becomes S0 and keeps its place between 2 and -1.
    EXPECT_NE(
        graphics.find("NumProceduralTextures:UINT=U1\nPTVFormats:DXGI_FORMAT\n  *PTVFormats:DXGI_FORMAT=S2\n"
                      "  *PTVFormats:DXGI_FORMAT=S0\n  *PTVFormats:DXGI_FORMAT=S-1\npD3D12Desc:"),
        std::string::npos);
}

// Unlike the union-bearing views, these accesses write their member without consulting the type,
// so a type that does not use the member shows it all the same, filled from defaults where nothing
// was captured.
TEST(StructuresD3D12, RenderPassAccessesWriteTheirMemberWhateverTheType)
{
    DescribeContext ctx;
    // Names the source resource of the resolve only, so the destination shows the fallback in
    // which the name node repeats the number.
    ctx.Names[8] = "source";
    // The clear has no format, so it follows the colour branch and prints an empty Color node.
    // SubresourceCount 2 stands beside the single captured parameter, and the rectangle absent
    // from that parameter is written as four zeros.
    RunTable(
        {
            {"preserve still shows the clear",
             CASE(d::DescribeD3D12_RENDER_PASS_BEGINNING_ACCESS,
                  p12::PROTO_D3D12_RENDER_PASS_BEGINNING_ACCESS, "_type { cast: 1 }"),
             "Type:D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE=\"D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_"
             "PRESERVE\"\n"
             "Clear:D3D12_RENDER_PASS_BEGINNING_ACCESS_CLEAR_PARAMETERS\n  ClearValue:D3D12_CLEAR_VALUE\n"
             "    Format:DXGI_FORMAT=\"DXGI_FORMAT_UNKNOWN\"\n    Color:FLOAT\n"},
            {"discard still shows the resolve",
             CASE(d::DescribeD3D12_RENDER_PASS_ENDING_ACCESS, p12::PROTO_D3D12_RENDER_PASS_ENDING_ACCESS,
                  "_resolve { _psrcresource: 8 _subresourcecount: 2 _psubresourceparameters { _dstx: 4 } "
                  "_preserveresolvesource: 1 }"),
             "Type:D3D12_RENDER_PASS_ENDING_ACCESS_TYPE=\"D3D12_RENDER_PASS_ENDING_ACCESS_TYPE_DISCARD\"\n"
             "Resolve:D3D12_RENDER_PASS_ENDING_ACCESS_RESOLVE_PARAMETERS\n  pSrcResource:ID3D12Resource*=U8\n"
             "  pSrcResource (Name):ID3D12Resource*=\"source\"\n  pDstResource:ID3D12Resource*=U0\n"
             "  pDstResource (Name):ID3D12Resource*=U0\n  SubresourceCount:UINT=U2\n"
             "  pSubresourceParameters:const "
             "D3D12_RENDER_PASS_ENDING_ACCESS_RESOLVE_SUBRESOURCE_PARAMETERS*\n"
             "    *pSubresourceParameters:D3D12_RENDER_PASS_ENDING_ACCESS_RESOLVE_SUBRESOURCE_PARAMETERS\n"
             "      SrcSubresource:UINT=U0\n      DstSubresource:UINT=U0\n      DstX:UINT=U4\n      "
             "DstY:UINT=U0\n"
             "      SrcRect:D3D12_RECT\n        left:LONG=S0\n        top:LONG=S0\n        right:LONG=S0\n   "
             "     bottom:LONG=S0\n"
             "  Format:DXGI_FORMAT=\"DXGI_FORMAT_UNKNOWN\"\n  "
             "ResolveMode:D3D12_RESOLVE_MODE=\"D3D12_RESOLVE_MODE_DECOMPRESS\"\n"
             "  PreserveResolveSource:BOOL=S1\n"},
        },
        ctx);
    // Built in a lambda called on the spot, so the message and the writer, which is bound to the
    // local tree, are gone before the finished tree is examined.
    const CallParam root = [&]
    {
        p12::PROTO_D3D12_RENDER_PASS_DEPTH_STENCIL_DESC m;
        CallParam r;
        CallParamWriter w(r);
        d::DescribeD3D12_RENDER_PASS_DEPTH_STENCIL_DESC(m, w, ctx);
        return r;
    }();
    // An empty message is enough here, because this part checks which nodes are written and in
    // what order, not their values.
    std::vector<std::string> names;
    for (const auto& c : root.children)
        names.push_back(c.name);
    // The order is beginning accesses first, depth before stencil, then the ending accesses. The
    // parentheses around the vector keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(names,
              (std::vector<std::string>{"cpuDescriptor", "DepthBeginningAccess", "StencilBeginningAccess",
                                        "DepthEndingAccess", "StencilEndingAccess"}));
}

} // namespace
