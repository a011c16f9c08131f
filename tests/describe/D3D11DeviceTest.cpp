// The Direct3D 11 device, 11.1 to 11.4, 11on12 and video device/context describers: whole top-level node
// lists of recorded calls, their arrays, texts and enumerations.
#include "describe/Describe.h"
#include "TreeLookup.h"

#include "d3d11/d3d11_functions_args.pb.h"
#include "d3d11/id3d11device_args.pb.h"
#include "d3d11/id3d11videocontext_args.pb.h"
#include "d3d11/id3d11videodevice_args.pb.h"
#include "d3d11_1/id3d11device1_args.pb.h"
#include "d3d11_1/id3d11devicecontext1_args.pb.h"
#include "d3d11_1/id3d11videocontext1_args.pb.h"
#include "d3d11_1/id3d11videodevice1_args.pb.h"
#include "d3d11_1/id3duserdefinedannotation_args.pb.h"
#include "d3d11_2/id3d11device2_args.pb.h"
#include "d3d11_2/id3d11devicecontext2_args.pb.h"
#include "d3d11_3/id3d11device3_args.pb.h"
#include "d3d11_3/id3d11fence_args.pb.h"
#include "d3d11_4/id3d11device5_args.pb.h"
#include "d3d11_4/id3d11multithread_args.pb.h"
#include "d3d11_4/id3d11videocontext2_args.pb.h"
#include "d3d11_4/id3d11videocontext3_args.pb.h"
#include "d3d11on12/d3d11on12_functions_args.pb.h"
#include "d3d11on12/id3d11on12device_args.pb.h"

#include "capture/MessageFactory.h"
#include "capture/calls/CallTokens.h"

#include <google/protobuf/arena.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using describe_test::Child;
using google::protobuf::Message;
namespace p11 = serializer::proto::D3D11;
namespace p11_1 = serializer::proto::D3D11_1;
namespace p11_2 = serializer::proto::D3D11_2;
namespace p11_3 = serializer::proto::D3D11_3;
namespace p11_4 = serializer::proto::D3D11_4;
namespace pon12 = serializer::proto::D3D11On12;

// One node as `name|C type|value`: U/S/F with the value, T with the text, N (no value) followed by
// xCOUNT when its children are array elements.
std::string Render(const CallParam& n)
{
    // The stream keeps its default precision of six significant digits, so a float line proves no
    // more than that; where the exact value matters, a test reads value.f itself.
    std::ostringstream out;
    out << n.name << "|" << n.type << "|";
    // The kind tells which member of value, or the text, holds the node's content, so no other
    // member is read.
    switch (n.kind)
    {
    case CallParamKind::Unsigned:
        out << "U " << n.value.u;
        break;
    case CallParamKind::Signed:
        out << "S " << n.value.s;
        break;
    case CallParamKind::Float:
        // A negative zero prints as -0, which keeps its sign visible in the comparison.
        out << "F " << n.value.f;
        break;
    case CallParamKind::Text:
        // Text goes out byte for byte, without quotes or escapes. An empty text therefore gives "T
        // " and differs from an unset one, which falls to the default branch and gives N.
        out << "T " << n.text;
        break;
    // Nodes without a value of their own: structures, arrays with elements, unset strings and void
    // results.
    default:
        out << "N";
        // Array elements are named after their parent with a leading star, structure members are
        // not, so the first child tells the two apart. Two rectangles give "N x2", while a GUID
        // with its four members gives a plain N. The test for empty has to come first, because
        // front needs a child.
        if (!n.children.empty() && n.children.front().name[0] == '*')
            out << " x" << n.children.size();
        break;
    }
    return out.str();
}

// Renders the direct children alone. Whatever lies deeper, such as the fields of a structure or
// the values in an array, does not show in these lines and needs a check of its own.
std::vector<std::string> Top(const CallParam& root)
{
    std::vector<std::string> out;
    for (const auto& c : root.children)
        out.push_back(Render(c));
    return out;
}

// Same walk as Top, used on a single array node to see the element values that the xCOUNT form
// leaves out.
std::vector<std::string> Elements(const CallParam& n)
{
    std::vector<std::string> out;
    for (const auto& c : n.children)
        out.push_back(Render(c));
    return out;
}

// One recorded call with its expected description. The same value can go through a table and then
// be described again to look into its arrays.
struct Case
{
    // Printed with each failed check, since many cases run through the same few lines.
    const char* what;
    // Selects both the message class that gets created and the describer that reads it.
    uint64_t token;
    // Sets the captured fields. Null leaves the message as created, which is how a call with
    // nothing captured is tested.
    std::function<void(Message&)> fill;
    // Expected lines as Render writes them. DescribeCase does not look at them, so a case built
    // just to get a tree can leave them empty.
    std::vector<std::string> nodes;
};

// A filler over the call's own message class.
template <class M> std::function<void(Message&)> With(std::function<void(M&)> f)
{
    // The downcast is not checked at run time, so M must be the class that is created for the
    // case's token. The function is captured by value because the filler is stored in a Case and
    // runs later.
    return [f](Message& m) { f(static_cast<M&>(m)); };
}

// Builds the message for the token, fills it, describes it and returns the tree by value. The
// arena and the message are gone by the time the caller looks at the tree, so the tree must not
// depend on their memory.
CallParam DescribeCase(const Case& c)
{
    // Owns the message, which is why nothing deletes it.
    google::protobuf::Arena arena;
    Message* message = vastel::CreateCallMessage(c.token, &arena);
    // The ASSERT macros return without a value and cannot be used in a function that returns one,
    // so a failed creation is recorded here and handled by the early return.
    EXPECT_NE(message, nullptr) << c.what;
    CallParam root;
    // An empty tree makes the caller's node comparison fail as well, instead of going on with a
    // null message.
    if (message == nullptr)
        return root;
    // Calling an empty std::function throws, so a case without a filler skips this step.
    if (c.fill)
        c.fill(*message);
    // A new context for each case keeps one description from affecting the next.
    vastel::DescribeContext ctx;
    CallParamWriter w(root);
    // Zero is the result expected of a token that was described.
    EXPECT_EQ(DescribeCallByToken(c.token, *message, w, ctx), 0) << c.what;
    // After the call the writer has to stand on the root again. A describer that goes down into a
    // structure or array and does not come back up would put later nodes in the wrong place.
    EXPECT_EQ(w.current, &root) << c.what;
    return root;
}

// Compares whole lists, so a missing, extra, renamed or reordered node fails. EXPECT lets the
// remaining cases run after a failure.
void ExpectCases(const std::vector<Case>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(Top(DescribeCase(c)), c.nodes) << c.what;
}

// Only the named nodes of each case, as rendered; "*name" lines check the elements of the node before.
void ExpectSomeNodes(const std::vector<Case>& cases)
{
    // Suits calls with long parameter lists: nodes that are not named go unchecked, and so does
    // the order of those that are.
    for (const auto& c : cases)
    {
        const CallParam root = DescribeCase(c);
        // The node that a following star line refers to. It begins at the root, so a star line
        // needs a named node before it to mean anything.
        const CallParam* last = &root;
        for (const auto& expected : c.nodes)
        {
            // The part before the first bar is the node's name, which is what the lookup needs.
            const std::string name = expected.substr(0, expected.find('|'));
            if (name[0] == '*')
            {
                // Compares against a list of exactly one line, so this form fits arrays with a
                // single element. For example, "*pTilePoolStartOffsets|UINT|U 4294967295" follows
                // the line that ends in "N x1".
                EXPECT_EQ(Elements(*last), std::vector<std::string>{expected}) << c.what;
                // Leaves last where it is, as an element line does not name a new top-level node.
                continue;
            }
            // Points into root, which lives until the end of this case.
            last = &Child(root, name);
            EXPECT_EQ(Render(*last), expected) << c.what;
        }
    }
}

// Turns UTF-16 units into the byte string that the wide-text fields are filled with, two bytes per
// unit, low byte first. The letter A (0x0041) gives 41 00, and the unit 0xD800 gives 00 D8.
std::string Utf16(std::u16string_view units)
{
    std::string bytes;
    // Works on single units, so surrogates are passed on as they are, paired or not; broken text
    // can be built this way.
    for (char16_t u : units)
    {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

// Covers how absent, empty and unusual values show, since these calls mix structures, narrow
// texts, raw bytes and number pointers.
TEST(D3D11DeviceDescribers, ChecksQueriesAndPrivateData)
{
    // With nothing captured, numbers read 0, strings and structures have no value, and raw data
    // still shows its placeholder. The list of nodes is therefore the same for a full message and
    // an empty one.
    ExpectCases({
        {"the worked example",
         0x150029000C,
         With<p11::ID3D11Device::CreateQuery>(
             [](auto& m)
             {
                 // Fills a field inside the description. Its node still renders as a plain N,
                 // because Top does not go into structures.
                 m.mutable__pquerydesc()->mutable__query()->set_safe(
                     static_cast<p11::PROTO_D3D11_QUERY_ENUM>(1));
                 // Handles are written in decimal: 0x2A0 is 672, and 0x1F0 in the next line is
                 // 496.
                 m.set__ppquery(0x2A0);
                 m.set__self(0x1F0);
                 m.mutable__return_value()->set_safe(
                     static_cast<serializer::proto::windows::PROTO_HRESULT_ENUM>(0));
             }),
         {"pQueryDesc|const D3D11_QUERY_DESC*|N", "ppQuery|ID3D11Query**|U 672", "self|ID3D11Device*|U 496",
          "return_value|HRESULT|S 0"}},
        {"an empty message still writes every node",
         0x1D0029000C,
         nullptr,
         {"pDesc|const D3D11_COUNTER_DESC*|N", "pType|D3D11_COUNTER_TYPE*|S 0", "pActiveCounters|UINT*|U 0",
          "szName|LPSTR|N", "pNameLength|UINT*|U 0", "szUnits|LPSTR|N", "pUnitsLength|UINT*|U 0",
          "szDescription|LPSTR|N", "pDescriptionLength|UINT*|U 0", "self|ID3D11Device*|U 0",
          "return_value|HRESULT|S 0"}},
        {"narrow texts as captured, set and empty apart from unset",
         0x1D0029000C,
         With<p11::ID3D11Device::CheckCounter>(
             [](auto& m)
             {
                 // The explicit length of 4 covers the three letters and the byte 0xFF. That byte
                 // is not valid UTF-8 on its own, and the expected text keeps it unchanged.
                 m.set__szname(std::string("Occ\xFF", 4));
                 // Set but empty, which must give "T ", while szDescription is left unset and must
                 // give N.
                 m.set__szunits("");
                 // All 32 bits set: read as unsigned it is 4294967295, read as signed it would be
                 // -1.
                 m.set__pactivecounters(0xFFFFFFFFu);
                 // Results can be stored as a named value or as a raw number; this takes the raw
                 // form, and the negative HRESULT keeps its sign.
                 m.mutable__return_value()->set_cast(-2147024809);
             }),
         {"pDesc|const D3D11_COUNTER_DESC*|N", "pType|D3D11_COUNTER_TYPE*|S 0",
          "pActiveCounters|UINT*|U 4294967295", "szName|LPSTR|T Occ\xFF", "pNameLength|UINT*|U 0",
          "szUnits|LPSTR|T ", "pUnitsLength|UINT*|U 0", "szDescription|LPSTR|N",
          "pDescriptionLength|UINT*|U 0", "self|ID3D11Device*|U 0", "return_value|HRESULT|S -2147024809"}},
        {"a void call keeps its return_value node",
         0x1C0029000C,
         nullptr,
         {"pCounterInfo|D3D11_COUNTER_INFO*|N", "self|ID3D11Device*|U 0", "return_value|void|N"}},
        {"feature data is never read",
         0x1E0029000C,
         With<p11::ID3D11Device::CheckFeatureSupport>(
             [](auto& m)
             {
                 // Two bytes are captured, yet the node shows the same placeholder as a call
                 // without data.
                 m.set__pfeaturesupportdata("\x01\x02");
                 // Does not match the two bytes above and is written as captured, so the size is
                 // not derived from the data.
                 m.set__featuresupportdatasize(64);
             }),
         {"Feature|D3D11_FEATURE|S 0", "pFeatureSupportData|void*|T {raw data}",
          "FeatureSupportDataSize|UINT|U 64", "self|ID3D11Device*|U 0", "return_value|HRESULT|S 0"}},
        {"private data: the GUID node has its members",
         0x1F0029000C,
         nullptr,
         {"guid|GUID|N", "pDataSize|UINT*|U 0", "pData|void*|T {raw data}", "self|ID3D11Device*|U 0",
          "return_value|HRESULT|S 0"}},
        {"the feature level return value",
         0x220029000C,
         With<p11::ID3D11Device::GetFeatureLevel>([](auto& m)
                                                  { m.mutable__return_value()->set_cast(0xb000); }),
         {"self|ID3D11Device*|U 0", "return_value|D3D_FEATURE_LEVEL|S 45056"}},
    });
    // GetExceptionMode shares the describer of GetCreationFlags.
    const auto flags = DescribeCase({"", 0x230029000C, nullptr, {}});
    // A different token with the same expected tree, also described from an empty message.
    const auto mode = DescribeCase({"", 0x270029000C, nullptr, {}});
    // Pins the nodes themselves, since the comparison after it would also hold for two trees that
    // are wrong in the same way.
    EXPECT_EQ(Top(flags), (std::vector<std::string>{"self|ID3D11Device*|U 0", "return_value|UINT|U 0"}));
    EXPECT_EQ(Top(flags), Top(mode));
    // The table shows the GUID as N, the same as a structure without children would be; this makes
    // sure its four members exist.
    EXPECT_EQ(Child(DescribeCase({"", 0x1F0029000C, nullptr, {}}), "guid").children.size(), 4u);
}

// Texture data is an array with one element per subresource, while a buffer has a single
// structure. That decides how missing initial data shows.
TEST(D3D11DeviceDescribers, ResourceCreationWithInitialData)
{
    using Texture2D = p11::ID3D11Device::CreateTexture2D;
    // Kept in a variable because it is used twice: in the table for its top-level nodes and
    // afterwards for its elements.
    const Case three{
        "three initial data elements, whatever the description says",
        0x20029000C,
        With<Texture2D>(
            [](auto& m)
            {
                // Nine mip levels would suggest nine elements, but the three captured ones must
                // decide.
                m.mutable__pdesc()->set__miplevels(9);
                // The pitches are 16, 32 and 64. They stay out of sight in these checks, which see
                // the elements as structures.
                for (int i = 0; i < 3; ++i)
                    m.add__pinitialdata()->set__sysmempitch(16u << i);
                // 0x77 is 119 in the expected list.
                m.set__pptexture2d(0x77);
            }),
        {"pDesc|const D3D11_TEXTURE2D_DESC*|N", "pInitialData|const D3D11_SUBRESOURCE_DATA*|N x3",
         "ppTexture2D|ID3D11Texture2D**|U 119", "self|ID3D11Device*|U 0", "return_value|HRESULT|S 0"}};
    // An empty array becomes the text NULL, but an absent single structure keeps a node without a
    // value, so the buffer's pInitialData must read N and not NULL. The resource handle with all
    // 64 bits set has to come out as 18446744073709551615, unsigned and uncut.
    ExpectCases({
        three,
        {"a texture without initial data shows NULL",
         0x30029000C,
         nullptr,
         {"pDesc|const D3D11_TEXTURE3D_DESC*|N", "pInitialData|const D3D11_SUBRESOURCE_DATA*|T NULL",
          "ppTexture3D|ID3D11Texture3D**|U 0", "self|ID3D11Device*|U 0", "return_value|HRESULT|S 0"}},
        {"a buffer's initial data is one structure, never NULL",
         0x29000C,
         nullptr,
         {"pDesc|const D3D11_BUFFER_DESC*|N", "pInitialData|const D3D11_SUBRESOURCE_DATA*|N",
          "ppBuffer|ID3D11Buffer**|U 0", "self|ID3D11Device*|U 0", "return_value|HRESULT|S 0"}},
        {"a view without its description",
         0x40029000C,
         With<p11::ID3D11Device::CreateShaderResourceView>([](auto& m)
                                                           { m.set__presource(0xFFFFFFFFFFFFFFFFull); }),
         {"pResource|ID3D11Resource*|U 18446744073709551615",
          "pDesc|const D3D11_SHADER_RESOURCE_VIEW_DESC*|N", "ppSRView|ID3D11ShaderResourceView**|U 0",
          "self|ID3D11Device*|U 0", "return_value|HRESULT|S 0"}},
    });
    // Described once more because the table check does not hand back its trees.
    const auto root = DescribeCase(three);
    // The xCOUNT form gives the number of elements; this adds that each one has the right name and
    // type.
    EXPECT_EQ(Elements(Child(root, "pInitialData")),
              (std::vector<std::string>(3, "*pInitialData|D3D11_SUBRESOURCE_DATA|N")));
}

// Several arrays here stand next to a count of their own, and the counts are set to disagree with
// the arrays.
TEST(D3D11DeviceDescribers, ShadersInputLayoutsAndStates)
{
    using StreamOut = p11::ID3D11Device::CreateGeometryShaderWithStreamOutput;
    // Four declarations against NumEntries 2, and two strides against NumStrides 7: one count too
    // small and one too large. Either way the array keeps its captured size, and the count node
    // its captured number.
    const Case streamOut{"stream output: arrays counted by their elements, not by NumEntries",
                         0xB0029000C,
                         With<StreamOut>(
                             [](auto& m)
                             {
                                 // 1u << 20 is 1048576. No bytecode is set at all, so the length
                                 // is written without regard to the data.
                                 m.set__bytecodelength(1u << 20);
                                 // The stream numbers 0 to 3 mark the four elements as different,
                                 // though they render alike as structures.
                                 for (int i = 0; i < 4; ++i)
                                     m.add__psodeclaration()->set__stream(static_cast<uint32_t>(i));
                                 m.set__numentries(2);
                                 m.add__pbufferstrides(16);
                                 // The largest UINT, which must show as 4294967295 and not as -1.
                                 m.add__pbufferstrides(0xFFFFFFFFu);
                                 m.set__numstrides(7);
                             }),
                         {"pShaderBytecode|const void*|T {raw data}", "BytecodeLength|SIZE_T|U 1048576",
                          "pSODeclaration|const D3D11_SO_DECLARATION_ENTRY*|N x4", "NumEntries|UINT|U 2",
                          "pBufferStrides|const UINT*|N x2", "NumStrides|UINT|U 7",
                          "RasterizedStream|UINT|U 0", "pClassLinkage|ID3D11ClassLinkage*|U 0",
                          "ppGeometryShader|ID3D11GeometryShader**|U 0", "self|ID3D11Device*|U 0",
                          "return_value|HRESULT|S 0"}};
    using InputLayout = p11::ID3D11Device::CreateInputLayout;
    // Two elements against a count of 5, and four bytes of bytecode against a length of 3.
    const Case layout{"input layout: one child per captured element",
                      0x80029000C,
                      With<InputLayout>(
                          [](auto& m)
                          {
                              m.add__pinputelementdescs()->set__semanticname("POSITION");
                              m.add__pinputelementdescs()->set__semanticname("TEXCOORD");
                              m.set__numelements(5);
                              // Even readable bytes are replaced by the placeholder, because the
                              // parameter is raw data.
                              m.set__pshaderbytecodewithinputsignature("DXBC");
                              m.set__bytecodelength(3);
                          }),
                      {"pInputElementDescs|const D3D11_INPUT_ELEMENT_DESC*|N x2", "NumElements|UINT|U 5",
                       "pShaderBytecodeWithInputSignature|const void*|T {raw data}",
                       "BytecodeLength|SIZE_T|U 3", "ppInputLayout|ID3D11InputLayout**|U 0",
                       "self|ID3D11Device*|U 0", "return_value|HRESULT|S 0"}};
    // Two cases share the stream-output token: with nothing captured, both of its arrays turn from
    // element lists into the text NULL. The class linkage case takes nothing but its output
    // pointer and shows the shortest list in this table.
    ExpectCases({
        streamOut,
        layout,
        {"a stream-output record without declarations",
         0xB0029000C,
         nullptr,
         {"pShaderBytecode|const void*|T {raw data}", "BytecodeLength|SIZE_T|U 0",
          "pSODeclaration|const D3D11_SO_DECLARATION_ENTRY*|T NULL", "NumEntries|UINT|U 0",
          "pBufferStrides|const UINT*|T NULL", "NumStrides|UINT|U 0", "RasterizedStream|UINT|U 0",
          "pClassLinkage|ID3D11ClassLinkage*|U 0", "ppGeometryShader|ID3D11GeometryShader**|U 0",
          "self|ID3D11Device*|U 0", "return_value|HRESULT|S 0"}},
        {"a class linkage has three nodes",
         0x100029000C,
         nullptr,
         {"ppLinkage|ID3D11ClassLinkage**|U 0", "self|ID3D11Device*|U 0", "return_value|HRESULT|S 0"}},
        {"per-stage shaders differ in their output node",
         0xE0029000C,
         nullptr,
         {"pShaderBytecode|const void*|T {raw data}", "BytecodeLength|SIZE_T|U 0",
          "pClassLinkage|ID3D11ClassLinkage*|U 0", "ppDomainShader|ID3D11DomainShader**|U 0",
          "self|ID3D11Device*|U 0", "return_value|HRESULT|S 0"}},
        {"a state without its description",
         0x140029000C,
         nullptr,
         {"pSamplerDesc|const D3D11_SAMPLER_DESC*|N", "ppSamplerState|ID3D11SamplerState**|U 0",
          "self|ID3D11Device*|U 0", "return_value|HRESULT|S 0"}},
    });
    // One tree serves both array checks below.
    const auto so = DescribeCase(streamOut);
    EXPECT_EQ(Elements(Child(so, "pSODeclaration")),
              (std::vector<std::string>(4, "*pSODeclaration|D3D11_SO_DECLARATION_ENTRY|N")));
    // Unlike the structures, these elements carry values, so their order and their full range can
    // be checked.
    EXPECT_EQ(Elements(Child(so, "pBufferStrides")),
              (std::vector<std::string>{"*pBufferStrides|UINT|U 16", "*pBufferStrides|UINT|U 4294967295"}));
    EXPECT_EQ(Elements(Child(DescribeCase(layout), "pInputElementDescs")),
              (std::vector<std::string>(2, "*pInputElementDescs|D3D11_INPUT_ELEMENT_DESC|N")));
}

// Adds wide texts, float arrays and enumeration arrays to the forms tested so far.
TEST(D3D11DeviceDescribers, Direct3D11_1ContextDeviceAndAnnotation)
{
    using ClearView = p11_1::ID3D11DeviceContext1::ClearView;
    // Reused after the table to look at the single colours and rectangles.
    const Case clear{"clear view: floats and rectangles",
                     0x110002000D,
                     With<ClearView>(
                         [](auto& m)
                         {
                             // The last two values test the limits of a float: a negative zero,
                             // and 1e-45, which rounds to the smallest positive float, about
                             // 1.4013e-45. Any detour that drops the sign or flushes tiny numbers
                             // to zero would show.
                             for (float f : {1.5f, 0.25f, -0.0f, 1e-45f})
                                 m.add__color(f);
                             // Two empty rectangles are enough, because an element counts even
                             // when none of its fields is set; NumRects says 9.
                             m.add__prect();
                             m.add__prect();
                             m.set__numrects(9);
                         }),
                     {"pView|ID3D11View*|U 0", "Color|const FLOAT*|N x4", "pRect|const D3D11_RECT*|N x2",
                      "NumRects|UINT|U 9", "self|ID3D11DeviceContext1*|U 0", "return_value|void|N"}};
    // Wide texts are captured as UTF-16 bytes and described as UTF-8. An unset name shows N, like
    // an unset narrow text. INT and enumeration results are signed, DWORD is unsigned.
    ExpectCases({
        clear,
        {"the six constant-buffer setters share one tree",
         0x80002000D,
         nullptr,
         {"StartSlot|UINT|U 0", "NumBuffers|UINT|U 0", "ppConstantBuffers|ID3D11Buffer* const*|T NULL",
          "pFirstConstant|const UINT*|T NULL", "pNumConstants|const UINT*|T NULL",
          "self|ID3D11DeviceContext1*|U 0", "return_value|void|N"}},
        {"a wide name ends at its first zero unit and drops a broken pair",
         0x60006000D,
         With<p11_1::ID3D11Device1::OpenSharedResourceByName>(
             [](auto& m)
             {
                 // 0xD800 opens a surrogate pair and B cannot close it. The expected text is A
                 // alone, so neither unit of the broken pair is written. The literal is split
                 // because B is also a hex digit and would otherwise become part of the escape.
                 m.set__lpname(Utf16(u"A\xD800"
                                     u"B\0C"));
                 // The top bit alone: 2147483648 as an unsigned DWORD, negative if it were read as
                 // signed.
                 m.set__dwdesiredaccess(0x80000000u);
             }),
         {"lpName|LPCWSTR|T A", "dwDesiredAccess|DWORD|U 2147483648", "returnedInterface|GUID|N",
          "ppResource|void**|U 0", "self|ID3D11Device1*|U 0", "return_value|HRESULT|S 0"}},
        {"an unset wide name has no value",
         0x60006000D,
         nullptr,
         {"lpName|LPCWSTR|N", "dwDesiredAccess|DWORD|U 0", "returnedInterface|GUID|N",
          "ppResource|void**|U 0", "self|ID3D11Device1*|U 0", "return_value|HRESULT|S 0"}},
        {"an annotation's INT result is signed",
         0x7000D,
         With<p11_1::ID3DUserDefinedAnnotation::BeginEvent>(
             [](auto& m)
             {
                 // The unit 0x00E9 becomes the two UTF-8 bytes C3 A9, which shows that the text is
                 // converted and not just stripped of its zero bytes.
                 m.set__name(Utf16(u"Frame \u00e9"));
                 m.set__return_value(-1);
             }),
         {"Name|LPCWSTR|T Frame \xC3\xA9", "self|ID3DUserDefinedAnnotation*|U 0", "return_value|INT|S -1"}},
        {"feature levels as an array of enumerations",
         0x40006000D,
         With<p11_1::ID3D11Device1::CreateDeviceContextState>(
             [](auto& m)
             {
                 // The table sees these two elements just as "N x2"; their values are not part of
                 // the rendered line.
                 m.add__pfeaturelevels()->set_cast(0xb100);
                 // An enumeration field accepts a raw number outside the named values, and such an
                 // element still counts.
                 m.add__pfeaturelevels()->set_cast(-1);
             }),
         {"Flags|UINT|U 0", "pFeatureLevels|const D3D_FEATURE_LEVEL*|N x2", "FeatureLevels|UINT|U 0",
          "SDKVersion|UINT|U 0", "EmulatedInterface|GUID|N", "pChosenFeatureLevel|D3D_FEATURE_LEVEL*|S 0",
          "ppContextState|ID3DDeviceContextState**|U 0", "self|ID3D11Device1*|U 0",
          "return_value|HRESULT|S 0"}},
    });
    const auto root = DescribeCase(clear);
    // Numbers print in the shortest default form, so 1.5 has no trailing zeros and the negative
    // zero reads -0.
    EXPECT_EQ(Elements(Child(root, "Color")),
              (std::vector<std::string>{"*Color|FLOAT|F 1.5", "*Color|FLOAT|F 0.25", "*Color|FLOAT|F -0",
                                        "*Color|FLOAT|F 1.4013e-45"}));
    // The printed form is rounded to six digits, so the smallest float is also compared as a
    // number. The cast widens the expected float to double, which is exact, and the two sides can
    // be compared directly.
    EXPECT_EQ(Child(root, "Color").children[3].value.f, static_cast<double>(1e-45f));
    EXPECT_EQ(Elements(Child(root, "pRect")), (std::vector<std::string>(2, "*pRect|D3D11_RECT|N")));
}

// Looks at widths and signs in the fence and multithread calls, and at the 11on12 calls, of which
// the create function has no self node.
TEST(D3D11DeviceDescribers, TiledResourcesFencesMultithreadAndOn12)
{
    // BOOL shows as signed, both as a parameter and as a result. Enumerations given as raw numbers
    // show that number, and the shared handle's missing security attributes stay a structure
    // without a value.
    ExpectCases({
        {"a fence signal and its shared wait describer",
         0x1000A000F,
         nullptr,
         {"pFence|ID3D11Fence*|U 0", "Value|UINT64|U 0", "self|ID3D11DeviceContext4*|U 0",
          "return_value|HRESULT|S 0"}},
        {"a fence's completion value is 64 bits",
         0x20009000F,
         With<p11_3::ID3D11Fence::SetEventOnCompletion>(
             [](auto& m)
             {
                 // 18446744073709551614 needs all 64 bits as an unsigned number. A double could
                 // not hold it and would round to the next power of two, and a signed read would
                 // give -2.
                 m.set__value(0xFFFFFFFFFFFFFFFEull);
                 // A HANDLE is written as an unsigned number: 0x1234 is 4660.
                 m.set__hevent(0x1234);
             }),
         {"Value|UINT64|U 18446744073709551614", "hEvent|HANDLE|U 4660", "self|ID3D11Fence*|U 0",
          "return_value|HRESULT|S 0"}},
        {"a shared fence handle",
         0x9000F,
         With<p11_3::ID3D11Fence::CreateSharedHandle>([](auto& m) { m.set__lpname(Utf16(u"fence")); }),
         {"pAttributes|const SECURITY_ATTRIBUTES*|N", "dwAccess|DWORD|U 0", "lpName|LPCWSTR|T fence",
          "pHandle|HANDLE*|U 0", "self|ID3D11Fence*|U 0", "return_value|HRESULT|S 0"}},
        {"a fence's flags are an enumeration",
         0x100030010,
         With<p11_4::ID3D11Device5::CreateFence>([](auto& m) { m.mutable__flags()->set_cast(2); }),
         {"InitialValue|UINT64|U 0", "Flags|D3D11_FENCE_FLAG|S 2", "ReturnedInterface|GUID|N",
          "ppFence|void**|U 0", "self|ID3D11Device5*|U 0", "return_value|HRESULT|S 0"}},
        {"multithread protection in and out",
         0x200010010,
         With<p11_4::ID3D11Multithread::SetMultithreadProtected>(
             [](auto& m)
             {
                 // BOOL is an integer type, so -1 must stay apart from the plain 1 that the result
                 // uses.
                 m.set__bmtprotect(-1);
                 m.set__return_value(1);
             }),
         {"bMTProtect|BOOL|S -1", "self|ID3D11Multithread*|U 0", "return_value|BOOL|S 1"}},
        {"the 11on12 device: no self node",
         0x11,
         With<pon12::D3D11On12CreateDevice>(
             [](auto& m)
             {
                 m.add__pfeaturelevels()->set_cast(0xc000);
                 // Two queues are added while NumQueues is 1, and the expected node reads "N x2".
                 m.add__ppcommandqueues(0x10);
                 m.add__ppcommandqueues(0x20);
                 m.set__numqueues(1);
             }),
         {"pDevice|IUnknown*|U 0", "Flags|UINT|U 0", "pFeatureLevels|const D3D_FEATURE_LEVEL*|N x1",
          "FeatureLevels|UINT|U 0", "ppCommandQueues|IUnknown* const*|N x2", "NumQueues|UINT|U 1",
          "NodeMask|UINT|U 0", "ppDevice|ID3D11Device**|U 0", "ppImmediateContext|ID3D11DeviceContext**|U 0",
          "pChosenFeatureLevel|D3D_FEATURE_LEVEL*|S 0", "return_value|HRESULT|S 0"}},
        {"a wrapped resource's states",
         0x10011,
         With<pon12::ID3D11On12Device::CreateWrappedResource>(
             [](auto& m)
             {
                 // The states are D3D12 enumerations inside a D3D11 call; 0x800 shows as 2048.
                 m.mutable__instate()->set_cast(0x800);
                 m.mutable__outstate()->set_cast(4);
             }),
         {"pResource12|IUnknown*|U 0", "pFlags11|const D3D11_RESOURCE_FLAGS*|N",
          "InState|D3D12_RESOURCE_STATES|S 2048", "OutState|D3D12_RESOURCE_STATES|S 4", "riid|GUID|N",
          "ppResource11|void**|U 0", "self|ID3D11On12Device*|U 0", "return_value|HRESULT|S 0"}},
    });
    // The table proves that there are two queues but not what they hold, so the call is built
    // again here by hand, with the same steps as DescribeCase.
    google::protobuf::Arena arena;
    auto* m = vastel::CreateCallMessage(0x11, &arena);
    // ASSERT can be used in a test body and stops the test before the null message would be
    // dereferenced.
    ASSERT_NE(m, nullptr);
    // Valid because this is the class that belongs to the token 0x11, as in the table above.
    auto& create = static_cast<pon12::D3D11On12CreateDevice&>(*m);
    create.add__ppcommandqueues(0x10);
    create.add__ppcommandqueues(0x20);
    CallParam root;
    CallParamWriter w(root);
    vastel::DescribeContext ctx;
    // Stops here on failure, as the lookup below needs a finished tree.
    ASSERT_EQ(DescribeCallByToken(0x11, *m, w, ctx), 0);
    // The element type loses the pointer and const parts but keeps the interface name, and 0x10
    // and 0x20 show as 16 and 32.
    EXPECT_EQ(Elements(Child(root, "ppCommandQueues")),
              (std::vector<std::string>{"*ppCommandQueues|IUnknown|U 16", "*ppCommandQueues|IUnknown|U 32"}));
}

// Long calls of the later interfaces, named by token constants and checked on the nodes that
// matter to each case.
TEST(D3D11DeviceDescribers, TilesMarkersSubresourcesAndVideo1To4)
{
    using namespace vastel::tokens;
    // Just the listed nodes are compared, so a change elsewhere in these calls goes unnoticed by
    // this table. In return a case can look at an element right after its array.
    ExpectSomeNodes({
        {"tile mappings: each array bounded by its own elements",
         D3D11_2_ID3D11DeviceContext2_UpdateTileMappings,
         With<p11_2::ID3D11DeviceContext2::UpdateTileMappings>(
             [](auto& m)
             {
                 // A count of 3 goes with arrays of two, one, two and no elements. A describer
                 // that used NumRanges, or one array's size for the others, would read past the
                 // end of the shorter ones.
                 m.set__numranges(3);
                 m.add__ptiledresourceregionstartcoordinates();
                 m.add__ptiledresourceregionstartcoordinates();
                 // The single offset has all bits set and is checked in full by the star line that
                 // follows its array.
                 m.add__ptilepoolstartoffsets(0xFFFFFFFFu);
                 m.add__prangetilecounts(1);
                 m.add__prangetilecounts(2);
             }),
         {"NumRanges|UINT|U 3", "pRangeFlags|const UINT*|T NULL",
          "pTiledResourceRegionStartCoordinates|const D3D11_TILED_RESOURCE_COORDINATE*|N x2",
          "pTilePoolStartOffsets|const UINT*|N x1", "*pTilePoolStartOffsets|UINT|U 4294967295",
          "pRangeTileCounts|const UINT*|N x2"}},
        {"a marker without its label",
         D3D11_2_ID3D11DeviceContext2_SetMarkerInt,
         With<p11_2::ID3D11DeviceContext2::SetMarkerInt>([](auto& m) { m.set__data(-7); }),
         {"pLabel|LPCWSTR|N", "Data|INT|S -7", "self|ID3D11DeviceContext2*|U 0", "return_value|void|N"}},
        {"annotation state",
         D3D11_2_ID3D11DeviceContext2_IsAnnotationEnabled,
         nullptr,
         {"self|ID3D11DeviceContext2*|U 0", "return_value|BOOL|S 0"}},
        {"tile data is never read",
         D3D11_2_ID3D11DeviceContext2_UpdateTiles,
         nullptr,
         {"pSourceTileData|const void*|T {raw data}"}},
        {"tilings counted by their elements",
         D3D11_2_ID3D11Device2_GetResourceTiling,
         With<p11_2::ID3D11Device2::GetResourceTiling>([](auto& m) { m.set__pnumsubresourcetilings(4); }),
         {"pNumSubresourceTilings|UINT*|U 4",
          "pSubresourceTilingsForNonPackedMips|D3D11_SUBRESOURCE_TILING*|T NULL"}},
        {"an 11.3 texture without initial data",
         D3D11_3_ID3D11Device3_CreateTexture2D1,
         nullptr,
         {"pInitialData|const D3D11_SUBRESOURCE_DATA*|T NULL", "self|ID3D11Device3*|U 0"}},
        {"reading a subresource returns nothing",
         D3D11_3_ID3D11Device3_ReadFromSubresource,
         nullptr,
         {"pDstData|void*|T {raw data}", "return_value|void|N"}},
        {"a custom colour space is signed",
         D3D11_1_ID3D11VideoDevice1_CheckVideoDecoderDownsampling,
         With<p11_1::ID3D11VideoDevice1::CheckVideoDecoderDownsampling>(
             [](auto& m)
             {
                 // The colour space is written as a signed number, so -1 keeps its sign and does
                 // not turn into 4294967295.
                 m.mutable__inputcolorspace()->set_cast(-1);
                 // pRealTimeHint is left unset and must read 0, which shows that the two BOOL
                 // outputs are not mixed up.
                 m.set__psupported(1);
             }),
         {"InputColorSpace|DXGI_COLOR_SPACE_TYPE|S -1", "pFrameRate|const DXGI_RATIONAL*|N",
          "pSupported|BOOL*|S 1", "pRealTimeHint|BOOL*|S 0"}},
        {"format conversion belongs to the enumerator",
         D3D11_1_ID3D11VideoProcessorEnumerator1_CheckVideoProcessorFormatConversion,
         nullptr,
         {"self|ID3D11VideoProcessorEnumerator1*|U 0", "return_value|HRESULT|S 0"}},
        {"decoder buffers counted by their elements",
         D3D11_1_ID3D11VideoContext1_SubmitDecoderBuffers1,
         With<p11_1::ID3D11VideoContext1::SubmitDecoderBuffers1>(
             [](auto& m)
             {
                 // Three buffers announced, two captured.
                 m.set__numbuffers(3);
                 m.add__pbufferdesc();
                 m.add__pbufferdesc();
             }),
         {"NumBuffers|UINT|U 3", "pBufferDesc|const D3D11_VIDEO_DECODER_BUFFER_DESC1*|N x2"}},
        {"a hardware key keeps 64 bits",
         D3D11_1_ID3D11VideoContext1_GetDataForNewHardwareKey,
         With<p11_1::ID3D11VideoContext1::GetDataForNewHardwareKey>(
             [](auto& m)
             {
                 // The size is given without any input bytes; it shows as 99 beside the raw data
                 // placeholder.
                 m.set__privateinputsize(99);
                 // 2^32, whose low 32 bits are all zero, so cutting the number to a UINT would
                 // show 0.
                 m.set__pprivateoutputdata(0x100000000ull);
             }),
         {"PrivateInputSize|UINT|U 99", "pPrivatInputData|const void*|T {raw data}",
          "pPrivateOutputData|UINT64*|U 4294967296"}},
        {"histograms: offsets and buffers apart",
         D3D11_4_ID3D11VideoContext3_DecoderBeginFrame1,
         With<p11_4::ID3D11VideoContext3::DecoderBeginFrame1>(
             [](auto& m)
             {
                 // Three offsets and no buffers against a count of 4. The offsets array shows its
                 // three elements and the buffers array NULL, each on its own.
                 m.set__numcomponenthistograms(4);
                 // The values span 0 to the largest UINT; a zero offset counts as an element like
                 // the others.
                 for (uint32_t o : {0u, 64u, 4294967295u})
                     m.add__phistogramoffsets(o);
             }),
         {"NumComponentHistograms|UINT|U 4", "pHistogramOffsets|const UINT*|N x3",
          "ppHistogramBuffers|ID3D11Buffer* const*|T NULL", "pContentKey|const void*|T {raw data}"}},
        {"an absent metadata type reads 0",
         D3D11_4_ID3D11VideoContext2_VideoProcessorGetOutputHDRMetaData,
         nullptr,
         {"pType|DXGI_HDR_METADATA_TYPE*|S 0", "pMetaData|void*|T {raw data}", "return_value|void|N"}},
    });
}

// Setters name their switch Enable with type BOOL, the stream getter names it pEnabled with type
// BOOL*. Both show a signed number, so the names and types are what tells the describers apart.
TEST(D3D11VideoDescribers, StreamAndOutputStateWithRectangles)
{
    using SourceRect = p11::ID3D11VideoContext::VideoProcessorSetStreamSourceRect;
    using DestRect = p11::ID3D11VideoContext::VideoProcessorSetStreamDestRect;
    // One expected list for two calls, so the source and destination setters cannot drift apart
    // without a failure. The handle 0x50 appears as 80.
    const std::vector<std::string> rect{"pVideoProcessor|ID3D11VideoProcessor*|U 80",
                                        "StreamIndex|UINT|U 1",
                                        "Enable|BOOL|S 1",
                                        "pRect|const RECT*|N",
                                        "self|ID3D11VideoContext*|U 0",
                                        "return_value|void|N"};
    // A rectangle or size that was not captured keeps its node without a value. The palette
    // follows its elements, not its count, and the extension call's result has a type name of its
    // own in place of HRESULT.
    ExpectCases({
        {"a stream's source rectangle", 0x170027000C,
         With<SourceRect>(
             [](auto& m)
             {
                 m.set__pvideoprocessor(0x50);
                 m.set__streamindex(1);
                 m.set__enable(1);
                 // Set for the source rectangle alone. The destination case leaves its rectangle
                 // out, and both must match the same list, because a structure node looks the same
                 // either way at this level.
                 m.mutable__prect()->set__right(640);
             }),
         rect},
        {"its destination rectangle shares the describer", 0x180027000C,
         With<DestRect>(
             [](auto& m)
             {
                 // Different message class, same three fields and values as in the source case.
                 m.set__pvideoprocessor(0x50);
                 m.set__streamindex(1);
                 m.set__enable(1);
             }),
         rect},
        {"the getter's pointer types",
         0x240027000C,
         nullptr,
         {"pVideoProcessor|ID3D11VideoProcessor*|U 0", "StreamIndex|UINT|U 0", "pEnabled|BOOL*|S 0",
          "pRect|RECT*|N", "self|ID3D11VideoContext*|U 0", "return_value|void|N"}},
        {"a stream's alpha is a float",
         0x190027000C,
         With<p11::ID3D11VideoContext::VideoProcessorSetStreamAlpha>([](auto& m) { m.set__alpha(0.5f); }),
         {"pVideoProcessor|ID3D11VideoProcessor*|U 0", "StreamIndex|UINT|U 0", "Enable|BOOL|S 0",
          "Alpha|FLOAT|F 0.5", "self|ID3D11VideoContext*|U 0", "return_value|void|N"}},
        {"a palette counted by its elements",
         0x1A0027000C,
         With<p11::ID3D11VideoContext::VideoProcessorSetStreamPalette>(
             [](auto& m)
             {
                 // A count of 256 against one captured entry gives "N x1" and no filling up with
                 // zeros.
                 m.set__count(256);
                 m.add__pentries(0xFF00FF00u);
             }),
         {"pVideoProcessor|ID3D11VideoProcessor*|U 0", "StreamIndex|UINT|U 0", "Count|UINT|U 256",
          "pEntries|const UINT*|N x1", "self|ID3D11VideoContext*|U 0", "return_value|void|N"}},
        {"a stream extension's deprecated result",
         0x200027000C,
         nullptr,
         {"pVideoProcessor|ID3D11VideoProcessor*|U 0", "StreamIndex|UINT|U 0", "pExtensionGuid|const GUID*|N",
          "DataSize|UINT|U 0", "pData|void*|T {raw data}", "self|ID3D11VideoContext*|U 0",
          "return_value|APP_DEPRECATED_HRESULT|S 0"}},
        {"the output target rectangle",
         0x60027000C,
         nullptr,
         {"pVideoProcessor|ID3D11VideoProcessor*|U 0", "Enable|BOOL|S 0", "pRect|const RECT*|N",
          "self|ID3D11VideoContext*|U 0", "return_value|void|N"}},
        {"the output constriction size",
         0xA0027000C,
         nullptr,
         {"pVideoProcessor|ID3D11VideoProcessor*|U 0", "Enable|BOOL|S 0", "Size|SIZE|N",
          "self|ID3D11VideoContext*|U 0", "return_value|void|N"}},
        {"a video device's decoder profile count",
         0x80028000C,
         With<p11::ID3D11VideoDevice::GetVideoDecoderProfileCount>([](auto& m) { m.set__return_value(3); }),
         {"self|ID3D11VideoDevice*|U 0", "return_value|UINT|U 3"}},
        {"a crypto key exchange's GUIDs",
         0xE0028000C,
         nullptr,
         {"pCryptoType|const GUID*|N", "pDecoderProfile|const GUID*|N", "Index|UINT|U 0",
          "pKeyExchangeType|GUID*|N", "self|ID3D11VideoDevice*|U 0", "return_value|HRESULT|S 0"}},
    });
}

} // namespace
