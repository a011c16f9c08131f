// The D3D12 call describers: node lists of captured calls written as text, object names across a frame,
// event names, indirect execution with its command signature and address map.
#include "describe/Describe.h"
#include "describe/hand/HandWritten.h"

#include "capture/FrameDataLoader.h"
#include "capture/MessageFactory.h"
#include "capture/calls/CallTokens.h"
#include "d3d12/id3d12device_args.pb.h"

#include "Golden.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

namespace t = vastel::tokens;
using vastel::DescribeContext;
using Lines = std::vector<std::string>;

// One line per node, "name type kind value", children indented below their node down to `depth`. A text
// node that keeps a value other than 0 shows it after "@".
void Render(const CallParam& p, int depth, const std::string& indent, Lines& out)
{
    // Writes parents before their children, in the order the nodes were written, so an expected
    // list checks order as well as content. The node passed in is not printed itself; only what
    // lies below it is.
    for (const auto& c : p.children)
    {
        std::string line = indent + c.name + " " + c.type + " ";
        switch (c.kind)
        {
        case CallParamKind::None:
            line += "N";
            break;
        case CallParamKind::Signed:
            line += "S " + std::to_string(c.value.s);
            break;
        // Signed and unsigned numbers carry different letters, so a value described with the wrong
        // signedness fails even where the digits would agree.
        case CallParamKind::Unsigned:
            line += "U " + std::to_string(c.value.u);
            break;
        case CallParamKind::Float:
        {
            char text[32];
            std::snprintf(text, sizeof text, "F %g", c.value.f);
            line += text;
            break;
        }
        case CallParamKind::Text:
            // The kept number is printed unsigned, so a negative result appears as its 64-bit
            // pattern: -2005270523 becomes 18446744071704281093. Empty text leaves a trailing
            // space after "T", which expected lines have to include.
            line += "T " + c.text + (c.value.u != 0 ? " @" + std::to_string(c.value.u) : "");
            break;
        }
        // Text left behind in a node of another kind is invisible to a reader who goes by the
        // kind. The mark makes such a node differ from its expected line.
        if (c.kind != CallParamKind::Text && !c.text.empty())
            line += " (text kept)";
        out.push_back(line);
        // A depth of 1 stops at the direct children, so tests can leave out structures they do not
        // mean to check. Each level adds two spaces of indentation.
        if (depth > 1)
            Render(c, depth - 1, indent + "  ", out);
    }
}

// Describes captured calls one after another through one context, as a frame is described.
class Frame
{
public:
    // Builds the message that belongs to the token and fills it from protobuf text. Fields not
    // named in the text stay absent, which many rows rely on. The arena owns the message, so
    // callers hold a plain reference and must not delete it.
    google::protobuf::Message& Message(uint64_t token, const std::string& text)
    {
        google::protobuf::Message* m = vastel::CreateCallMessage(token, &m_arena);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, m)) << text;
        return *m;
    }

    // Uses the frame's one context, so whatever a call records there, such as an object name, is
    // seen by the calls described after it. It also checks that the describer reports 0 and has
    // popped every node it pushed, since an unbalanced describer would misplace later nodes.
    CallParam Describe(uint64_t token, const google::protobuf::Message& m)
    {
        CallParam root;
        CallParamWriter w(root);
        EXPECT_EQ(DescribeCallByToken(token, m, w, ctx), 0);
        EXPECT_TRUE(w.AtRoot());
        EXPECT_EQ(w.current, &root);
        return root;
    }

    // Runs the whole path for one call: text to message, message to tree, tree to lines. With the
    // default depth, index 0 of the result is the first parameter, and tests pick single nodes by
    // that index.
    Lines Call(uint64_t token, const std::string& text, int depth = 1)
    {
        Lines out;
        Render(Describe(token, Message(token, text)), depth, "", out);
        return out;
    }

    // Open to the tests, which put names, addresses or a resolver in before a call and look at
    // what the call left behind.
    DescribeContext ctx;

private:
    // Messages live until the frame goes, so a creation collected into the context can still be
    // read when a later call looks it up.
    google::protobuf::Arena m_arena;
};

// One call and the lines it must give. With a depth of 1 the structure nodes are listed without
// their members; a depth of 2 or more adds them, indented.
struct Case
{
    const char* what;
    uint64_t token;
    const char* message;
    int depth;
    std::vector<const char*> nodes; // literals: a table of strings would be slow to compile
};

// Each row gets a new Frame, so no name or signature leaks from one row to the next and rows can
// be reordered freely. A mismatch is reported with the row's description, and the remaining rows
// still run.
template <size_t N> void Check(const Case (&cases)[N])
{
    for (const auto& c : cases)
    {
        Frame frame;
        EXPECT_EQ(frame.Call(c.token, c.message, c.depth), Lines(c.nodes.begin(), c.nodes.end())) << c.what;
    }
}

// The members of a GUID whose field is absent, as seen at depth 2 below a top-level node. Data4 is
// an array node without a value of its own; its elements would only appear one level deeper.
const std::vector<const char*> kGuidZero = {"  Data1 uint32_t U 0", "  Data2 uint16_t U 0",
                                            "  Data3 uint16_t U 0", "  Data4 uint8_t N"};

// Takes the first list by value and appends the second, so shared pieces such as kGuidZero stay
// unchanged for the next row.
template <class T> std::vector<T> With(std::vector<T> a, const std::vector<T>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The subtree of one top-level node, for calls whose other nodes hold structures described elsewhere.
Lines NodeLines(uint64_t token, const std::string& text, const std::string& name)
{
    // Collects what lies below each top-level node of the given name; the node's own line is not
    // included, so the result starts with its first child at no indentation. If no node has that
    // name the result is empty.
    Frame frame;
    const CallParam root = frame.Describe(token, frame.Message(token, text));
    Lines out;
    for (const auto& c : root.children)
        if (c.name == name)
            Render(c, 64, "", out);
    return out;
}

// Two layouts and two row sizes, but no row counts: the three arrays of this call must be
// described independently. The first row size has all 64 bits set and so shows any signed
// conversion.
const char* const kFootprints =
    "_numsubresources: 2 _playouts { } _playouts { } _prowsizeinbytes: [0xFFFFFFFFFFFFFFFF, 2]";
// The count says five while only two addresses were recorded. The second has no offset, which must
// be shown as 0.
const char* const kSourceAddresses = "_numsourceaccelerationstructures: 5"
                                     " _psourceaccelerationstructuredata { _resource: 1 _offset: 2 }"
                                     " _psourceaccelerationstructuredata { _resource: 3 }";

// Fixes how absent fields look. A missing number or handle is 0, a missing structure still gets
// its node with default members, an empty array is the text NULL, and a raw buffer shows {raw
// data} whether or not bytes were recorded.
TEST(D3D12FreeFunctions, NodeListsAndAbsentFields)
{
    // An enum value without a name is shown as its number in text, hence "T 0" for the feature
    // level. A result without a field counts as 0 and reads S_OK, with nothing after "@". Array
    // elements come from the recorded list: with a count of 1 and three GUIDs, three "*pIIDs"
    // nodes follow, and the count node still says 1.
    const Case cases[] = {
        {"only the adapter", t::D3D12_D3D12CreateDevice, "_padapter: 5", 2,
         With(With<const char*>(
                  {"pAdapter IUnknown* U 5", "MinimumFeatureLevel D3D_FEATURE_LEVEL T 0", "riid GUID N"},
                  kGuidZero),
              {"ppDevice void** U 0", "return_value HRESULT T S_OK"})},
        {"a failure keeps its code beside its name",
         t::D3D12_D3D12GetDebugInterface,
         "_riid { _data1: 1 _data4: 9 } _ppvdebug: 7 _return_value { cast: -2005270523 }",
         3,
         {"riid GUID N", "  Data1 uint32_t U 1", "  Data2 uint16_t U 0", "  Data3 uint16_t U 0",
          "  Data4 uint8_t N", "    *Data4 uint8_t U 9", "ppvDebug void** U 7",
          "return_value HRESULT T DXGI_ERROR_DEVICE_REMOVED @18446744071704281093"}},
        {"a count without elements",
         t::D3D12_D3D12EnableExperimentalFeatures,
         "_numfeatures: 2",
         2,
         {"NumFeatures UINT U 2", "pIIDs const IID* T NULL", "pConfigurationStructs void* T {raw data}",
          "pConfigurationStructSizes UINT* T NULL", "return_value HRESULT T S_OK"}},
        {"elements drive, not the count",
         t::D3D12_D3D12EnableExperimentalFeatures,
         "_numfeatures: 1 _piids { _data1: 1 } _piids { _data1: 2 } _piids { _data1: 3 }"
         " _pconfigurationstructs: 'abc' _pconfigurationstructsizes: 4",
         2,
         {"NumFeatures UINT U 1", "pIIDs const IID* N", "  *pIIDs IID N", "  *pIIDs IID N", "  *pIIDs IID N",
          "pConfigurationStructs void* T {raw data}", "pConfigurationStructSizes UINT* N",
          "  *pConfigurationStructSizes UINT U 4", "return_value HRESULT T S_OK"}},
        {"raw data whatever the bytes",
         t::D3D12_D3D12CreateRootSignatureDeserializer,
         "_psrcdata: '' _srcdatasizeinbytes: 12 _pprootsignaturedeserializer: 3",
         1,
         {"pSrcData LPCVOID T {raw data}", "SrcDataSizeInBytes SIZE_T U 12",
          "pRootSignatureDeserializerInterface GUID N", "ppRootSignatureDeserializer void** U 3",
          "return_value HRESULT T S_OK"}},
        {"the root-signature version",
         t::D3D12_D3D12SerializeRootSignature,
         "_version { cast: 2 } _ppblob: 1",
         1,
         {"pRootSignature const D3D12_ROOT_SIGNATURE_DESC* N",
          "Version D3D_ROOT_SIGNATURE_VERSION T D3D_ROOT_SIGNATURE_VERSION_1_1", "ppBlob ID3DBlob** U 1",
          "ppErrorBlob ID3DBlob** U 0", "return_value HRESULT T S_OK"}},
    };
    Check(cases);

    // Both deserializer calls take the same fields and must give identical trees, so they are
    // compared with each other instead of with a second copy of the list. Depth 3 covers the
    // GUID's array elements too.
    Frame frame;
    const char* fields =
        "_psrcdata: 'x' _srcdatasizeinbytes: 1 _pprootsignaturedeserializer: 9 _return_value { cast: 1 }";
    EXPECT_EQ(frame.Call(t::D3D12_D3D12CreateVersionedRootSignatureDeserializer, fields, 3),
              frame.Call(t::D3D12_D3D12CreateRootSignatureDeserializer, fields, 3));
}

// Describing SetName has a side effect: it stores the text in the context under the handle in
// "self". The steps below share one Frame and build on each other, so their order matters.
TEST(D3D12ObjectNames, SetNameNamesTheObjectForTheCallsAfterIt)
{
    Frame frame;
    const std::string copy = "_pdstresource: 0x40 _psrcresource: 0x41";
    // Index 1 is the name node that directly follows the destination handle, so this shows how the
    // resource 0x40 is named at this moment.
    auto dstName = [&] { return frame.Call(t::D3D12_ID3D12GraphicsCommandList_CopyResource, copy)[1]; };
    auto setName = [&](const std::string& fields)
    { return frame.Call(t::D3D12_ID3D12Object_SetName, fields); };

    // The name node is written even for an unnamed resource; it then repeats the handle, 0x40, as
    // the number 64.
    EXPECT_EQ(dstName(), "pDstResource (Name) ID3D12Resource* U 64");
    // The name is recorded as little-endian UTF-16 bytes, so each letter is followed by a zero
    // byte. There is no zero unit at the end here, and the text simply stops with the field.
    EXPECT_EQ(setName("_name: 'T\\000e\\000x\\000' _self: 0x40"),
              (Lines{"Name LPCWSTR T Tex", "self ID3D12Object* U 64", "return_value HRESULT T S_OK"}));
    // Once named, the node becomes text and keeps the handle beneath it, so a reader can show the
    // name and still follow the object.
    EXPECT_EQ(dstName(), "pDstResource (Name) ID3D12Resource* T Tex @64");
    // A failed call still names; the later name wins.
    setName("_name: 'B\\000' _self: 0x40 _return_value { cast: -2147467259 }");
    EXPECT_EQ(dstName(), "pDstResource (Name) ID3D12Resource* T B @64");
    // No name field: nothing shown, nothing named.
    EXPECT_EQ(setName("_self: 0x40")[0], "Name LPCWSTR N");
    // A SetName without a name field must leave the earlier name alone, unlike the empty name
    // tested next.
    EXPECT_EQ(dstName(), "pDstResource (Name) ID3D12Resource* T B @64");
    // An empty name replaces the name, and the handle shows alone again.
    EXPECT_EQ(setName("_name: '' _self: 0x40")[0], "Name LPCWSTR T ");
    EXPECT_EQ(dstName(), "pDstResource (Name) ID3D12Resource* U 64");
    // The entry stays in the map with an empty string and is not erased; at() would throw if it
    // were missing. Code that reads Names therefore has to treat an empty name like none.
    EXPECT_EQ(frame.ctx.Names.at(0x40), "");
    // Units after a zero unit are not part of the name; a high surrogate takes the next unit with it.
    setName("_name: 'A\\000B\\000\\000\\000C\\000' _self: 0x41");
    EXPECT_EQ(frame.ctx.Names.at(0x41), "AB");
    // The second unit is the bytes 00 D8, a high surrogate without a partner. It takes the B after
    // it along, and A and C remain. The shown text and the stored name have to agree on this.
    EXPECT_EQ(setName("_name: 'A\\000\\000\\330B\\000C\\000\\000\\000' _self: 0x41")[0], "Name LPCWSTR T AC");
    EXPECT_EQ(frame.ctx.Names.at(0x41), "AC");
    // "self" of the object methods never gets a name node, also for a named resource.
    EXPECT_EQ(frame.Call(t::D3D12_ID3D12Object_SetPrivateDataInterface, "_pdata: 0x99 _self: 0x41"),
              (Lines{"guid GUID N", "pData const IUnknown* U 153", "self ID3D12Object* U 65",
                     "return_value HRESULT T S_OK"}));
}

// The size shown is the recorded number, not the length of the bytes: the first row says 24
// although four bytes are present. Private data has no known type, so its content is not shown.
TEST(D3D12ObjectNames, PrivateData)
{
    // In the second row the failure code -2147024809 reads E_INVALIDARG, with its sign-extended
    // 64-bit pattern after "@". The data field is absent there, and the node still says {raw
    // data}.
    const Case cases[] = {
        {"get: the recorded size, raw data",
         t::D3D12_ID3D12Object_GetPrivateData,
         "_pdatasize: 24 _pdata: 'abcd' _self: 1",
         1,
         {"guid GUID N", "pDataSize UINT* U 24", "pData void* T {raw data}", "self ID3D12Object* U 1",
          "return_value HRESULT T S_OK"}},
        {"set",
         t::D3D12_ID3D12Object_SetPrivateData,
         "_datasize: 4 _self: 2 _return_value { cast: -2147024809 }",
         1,
         {"guid GUID N", "DataSize UINT U 4", "pData const void* T {raw data}", "self ID3D12Object* U 2",
          "return_value HRESULT T E_INVALIDARG @18446744071562526807"}},
    };
    Check(cases);
}

// The ID3D12Resource methods here write a second "self" node for the resource's name. The methods
// of the other interfaces in this table write the handle alone, even where, as with
// ID3D12DeviceChild, the object could be a resource.
TEST(D3D12ResourceDescribers, NamesAddressesAndOutputs)
{
    // A GPU address is shown as resource and offset; the recorded absolute address, 99 in the
    // first row, gets no node. Unmap likewise keeps its recorded update out of the list, because
    // only the parameters of the call belong there. The fence value has all 64 bits set and must
    // not turn into -1.
    const Case cases[] = {
        {"the address as resource and offset",
         t::D3D12_ID3D12Resource_GetGPUVirtualAddress,
         "_self: 3 _return_value { _resource: 3 _offset: 256 _absolute: 99 }",
         2,
         {"self ID3D12Resource* U 3", "self (Name) ID3D12Resource* U 3",
          "return_value D3D12_GPU_VIRTUAL_ADDRESS N", "  Resource ID3D12Resource* U 3",
          "  Offset UINT64 U 256"}},
        {"absent heap flags",
         t::D3D12_ID3D12Resource_GetHeapProperties,
         "_self: 3",
         1,
         {"pHeapProperties D3D12_HEAP_PROPERTIES* N", "pHeapFlags D3D12_HEAP_FLAGS* T D3D12_HEAP_FLAG_NONE",
          "self ID3D12Resource* U 3", "self (Name) ID3D12Resource* U 3", "return_value HRESULT T S_OK"}},
        {"unmap shows no update",
         t::D3D12_ID3D12Resource_Unmap,
         "_subresource: 2 _update { } _self: 3",
         1,
         {"Subresource UINT U 2", "pWrittenRange const D3D12_RANGE* N", "self ID3D12Resource* U 3",
          "self (Name) ID3D12Resource* U 3", "return_value void N"}},
        {"map",
         t::D3D12_ID3D12Resource_Map,
         "_subresource: 1 _ppdata: 4096 _self: 3",
         1,
         {"Subresource UINT U 1", "pReadRange const D3D12_RANGE* N", "ppData void** U 4096",
          "self ID3D12Resource* U 3", "self (Name) ID3D12Resource* U 3", "return_value HRESULT T S_OK"}},
        {"device child",
         t::D3D12_ID3D12DeviceChild_GetDevice,
         "_ppvdevice: 8 _self: 3",
         1,
         {"riid GUID N", "ppvDevice void** U 8", "self ID3D12DeviceChild* U 3",
          "return_value HRESULT T S_OK"}},
        {"a 64-bit fence value stays unsigned",
         t::D3D12_ID3D12Fence_GetCompletedValue,
         "_self: 1 _return_value: 0xFFFFFFFFFFFFFFFF",
         1,
         {"self ID3D12Fence* U 1", "return_value UINT64 U 18446744073709551615"}},
        {"the GPU handle of a heap",
         t::D3D12_ID3D12DescriptorHeap_GetGPUDescriptorHandleForHeapStart,
         "_self: 5 _return_value { _resource: 5 _offset: 64 }",
         2,
         {"self ID3D12DescriptorHeap* U 5", "return_value D3D12_GPU_DESCRIPTOR_HANDLE N",
          "  DescriptorHeap ID3D12DescriptorHeap* U 5", "  Offset UINT64 U 64"}},
        {"an allocator reset",
         t::D3D12_ID3D12CommandAllocator_Reset,
         "_return_value { cast: 0 }",
         1,
         {"self ID3D12CommandAllocator* U 0", "return_value HRESULT T S_OK"}},
        {"a list type",
         t::D3D12_ID3D12CommandList_GetType,
         "_self: 2 _return_value { cast: 2 }",
         1,
         {"self ID3D12CommandList* U 2",
          "return_value D3D12_COMMAND_LIST_TYPE T D3D12_COMMAND_LIST_TYPE_COMPUTE"}},
    };
    Check(cases);

    Frame frame;
    // The name is put into the context directly, which shows that describers read it from there
    // and do not depend on a SetName call having run in the same test.
    frame.ctx.Names[3] = "Buffer";
    EXPECT_EQ(frame.Call(t::D3D12_ID3D12Resource_GetDesc, "_self: 3")[1],
              "self (Name) ID3D12Resource* T Buffer @3");
    // A stand-alone resolver that adds heap and offset, so heap 1 with offset 2 gives resource 3,
    // the one named above. With a resolver set, the CPU handle gains the pResource node and its
    // name node; the tables, which set none, expect just heap and offset.
    frame.ctx.ResolveCpuDescriptor = [](uint64_t, uint64_t heap, uint64_t offset) { return heap + offset; };
    EXPECT_EQ(frame.Call(t::D3D12_ID3D12DescriptorHeap_GetCPUDescriptorHandleForHeapStart,
                         "_self: 1 _return_value { _resource: 1 _offset: 2 _slot: 7 }", 2),
              (Lines{"self ID3D12DescriptorHeap* U 1", "return_value D3D12_CPU_DESCRIPTOR_HANDLE N",
                     "  DescriptorHeap ID3D12DescriptorHeap* U 1", "  Offset UINT64 U 2",
                     "  pResource ID3D12Resource* U 3", "  pResource (Name) ID3D12Resource* T Buffer @3"}));
}

TEST(D3D12EventDescribers, EventNamesFromEachPayloadForm)
{
    // The encoded form starts with 24 bytes before the text. Byte 22 holds bits 48 to 55 of the
    // little-endian 64-bit value at offset 16, so 0x40 in it is bit 54. Left at zero, the text
    // after the header is read as UTF-16.
    std::string blob(24, '\0');
    blob[22] = 0x40; // flags bit 54: narrow text
    struct Event
    {
        const char* what;
        uint32_t metadata;
        // Tells an absent payload field from one that is present but empty; protobuf keeps the two
        // apart, and both have to end as {raw data}.
        bool present;
        std::string data;
        uint32_t size;
        const char* text;
    };
    // Payloads with zero bytes are built with an explicit length, since a plain literal would end
    // at the first zero. The size field matters only as zero or not: with 0 the name is not read,
    // while a size of 2 still gives all of "Longer". Text that comes out empty falls back to {raw
    // data}. The surrogate row splits its literal after \xD8, because a following B would be read
    // as another hex digit.
    const Event events[] = {
        {"utf-16", 0, true, std::string("D\0r\0a\0w\0\0\0x\0", 12), 12, "Draw"},
        {"narrow", 1, true, std::string("Frame\0x", 7), 7, "Frame"},
        {"narrow under any other metadata", 7, true, std::string("Frame\0x", 7), 7, "Frame"},
        {"encoded, narrow", 2, true, blob + std::string("Pass\0junk", 9) + std::string(7, 'z'), 40, "Pass"},
        {"encoded, utf-16", 2, true, std::string(24, '\0') + std::string("U\0I\0\0\0", 6), 30, "UI"},
        {"encoded without text", 2, true, blob, 24, "{raw data}"},
        {"size 0", 1, true, "Name", 0, "{raw data}"},
        {"no data", 1, false, "", 5, "{raw data}"},
        {"empty data", 1, true, "", 5, "{raw data}"},
        {"a zero unit first", 0, true, std::string("\0\0A\0", 4), 4, "{raw data}"},
        {"a high surrogate takes the next unit", 0, true,
         std::string("A\0\0\xD8"
                     "B\0C\0\0\0",
                     10),
         10, "AC"},
        {"a lone low surrogate", 0, true, std::string("\0\xDC\0\0", 4), 4, "{raw data}"},
        {"utf-16 without terminator, odd byte", 0, true, std::string("A\0B\0C", 5), 5, "AB"},
        {"the size does not cut the text", 1, true, "Longer", 2, "Longer"},
        {"bytes above 0x7F unchanged", 1, true, "\xC3\xA9t\xFF", 4, "\xC3\xA9t\xFF"},
    };
    for (const auto& e : events)
    {
        Frame frame;
        // Only "self" comes from text. The payload is set through reflection below, so raw bytes
        // go in unchanged, without being escaped for the text format.
        auto& marker = frame.Message(t::D3D12_ID3D12GraphicsCommandList_SetMarker, "_self: 9");
        auto* r = marker.GetReflection();
        const auto* d = marker.GetDescriptor();
        r->SetUInt32(&marker, d->FindFieldByName("_metadata"), e.metadata);
        r->SetUInt32(&marker, d->FindFieldByName("_size"), e.size);
        // Leaving the setter out is what makes the field absent; setting an empty string would
        // mark it present.
        if (e.present)
            r->SetString(&marker, d->FindFieldByName("_pdata"), e.data);
        Lines out;
        // The event name is text with no number beneath, so no "@" part is expected, unlike the
        // name nodes of resources.
        Render(frame.Describe(t::D3D12_ID3D12GraphicsCommandList_SetMarker, marker), 1, "", out);
        EXPECT_EQ(
            out, (Lines{"Metadata UINT U " + std::to_string(e.metadata),
                        std::string("pData const void* T ") + e.text, "Size UINT U " + std::to_string(e.size),
                        "self ID3D12GraphicsCommandList* U 9", "return_value void N"}))
            << e.what;
    }

    Frame frame;
    const char* fields = "_metadata: 1 _pdata: 'Begin' _size: 5 _self: 9";
    // This list serves as the reference for the three other calls that take the same parameters.
    const Lines list = frame.Call(t::D3D12_ID3D12GraphicsCommandList_SetMarker, fields);
    EXPECT_EQ(frame.Call(t::D3D12_ID3D12GraphicsCommandList_BeginEvent, fields), list);
    Lines queue = frame.Call(t::D3D12_ID3D12CommandQueue_BeginEvent, fields);
    EXPECT_EQ(queue, frame.Call(t::D3D12_ID3D12CommandQueue_SetMarker, fields));
    // Index 3 is "self", after Metadata, pData and Size. The queue calls may differ from the list
    // calls in that line alone, since the interface type differs; with it replaced, the lists must
    // be equal.
    queue[3] = list[3];
    EXPECT_EQ(queue, list);
    EXPECT_EQ(frame.Call(t::D3D12_ID3D12GraphicsCommandList_EndEvent, "_self: 9"),
              (Lines{"self ID3D12GraphicsCommandList* U 9", "return_value void N"}));
    EXPECT_EQ(frame.Call(t::D3D12_ID3D12CommandQueue_EndEvent, "_self: 9"),
              (Lines{"self ID3D12CommandQueue* U 9", "return_value void N"}));
}

// Covers draws, clears, queries and state calls, mainly for number widths and for counts that
// disagree with the recorded elements.
TEST(D3D12CommandListDescribers, WorkCalls)
{
    // Three rectangles are announced and one was recorded, so the count says 3 and one element
    // follows. A stencil of 0x1FF is shown as 511 although its type is UINT8: the recorded number
    // is not cut down. The base vertex is signed and stays -8, while 0xFFFFFFFF as start instance
    // is 4294967295. Clear flags 3 are split into both names joined by " | ".
    const Case cases[] = {
        {"four colours, one of three rectangles",
         t::D3D12_ID3D12GraphicsCommandList_ClearRenderTargetView,
         "_colorrgba: [1, 0.5, 0.25, 0] _numrects: 3 _prects { } _self: 1",
         2,
         {"RenderTargetView D3D12_CPU_DESCRIPTOR_HANDLE N", "  DescriptorHeap ID3D12DescriptorHeap* U 0",
          "  Offset UINT64 U 0", "ColorRGBA const FLOAT* N", "  *ColorRGBA FLOAT F 1",
          "  *ColorRGBA FLOAT F 0.5", "  *ColorRGBA FLOAT F 0.25", "  *ColorRGBA FLOAT F 0",
          "NumRects UINT U 3", "pRects const D3D12_RECT* N", "  *pRects D3D12_RECT N",
          "self ID3D12GraphicsCommandList* U 1", "return_value void N"}},
        {"no colour",
         t::D3D12_ID3D12GraphicsCommandList_ClearRenderTargetView,
         "",
         1,
         {"RenderTargetView D3D12_CPU_DESCRIPTOR_HANDLE N", "ColorRGBA const FLOAT* T NULL",
          "NumRects UINT U 0", "pRects const D3D12_RECT* T NULL", "self ID3D12GraphicsCommandList* U 0",
          "return_value void N"}},
        {"signed and unsigned widths",
         t::D3D12_ID3D12GraphicsCommandList_DrawIndexedInstanced,
         "_indexcountperinstance: 3 _basevertexlocation: -8 _startinstancelocation: 0xFFFFFFFF",
         1,
         {"IndexCountPerInstance UINT U 3", "InstanceCount UINT U 0", "StartIndexLocation UINT U 0",
          "BaseVertexLocation INT S -8", "StartInstanceLocation UINT U 4294967295",
          "self ID3D12GraphicsCommandList* U 0", "return_value void N"}},
        {"the stencil is not masked",
         t::D3D12_ID3D12GraphicsCommandList_ClearDepthStencilView,
         "_clearflags { cast: 3 } _depth: 1 _stencil: 0x1FF",
         1,
         {"DepthStencilView D3D12_CPU_DESCRIPTOR_HANDLE N",
          "ClearFlags D3D12_CLEAR_FLAGS T D3D12_CLEAR_FLAG_DEPTH | D3D12_CLEAR_FLAG_STENCIL",
          "Depth FLOAT F 1", "Stencil UINT8 U 511", "NumRects UINT U 0", "pRects const D3D12_RECT* T NULL",
          "self ID3D12GraphicsCommandList* U 0", "return_value void N"}},
        {"a query",
         t::D3D12_ID3D12GraphicsCommandList_EndQuery,
         "_pqueryheap: 4 _type { cast: 2 } _index: 3 _self: 1",
         1,
         {"pQueryHeap ID3D12QueryHeap* U 4", "Type D3D12_QUERY_TYPE T D3D12_QUERY_TYPE_TIMESTAMP",
          "Index UINT U 3", "self ID3D12GraphicsCommandList* U 1", "return_value void N"}},
        {"a pipeline state shares the clear-state list",
         t::D3D12_ID3D12GraphicsCommandList_SetPipelineState,
         "_ppipelinestate: 6",
         1,
         {"pPipelineState ID3D12PipelineState* U 6", "self ID3D12GraphicsCommandList* U 0",
          "return_value void N"}},
        {"close",
         t::D3D12_ID3D12GraphicsCommandList_Close,
         "_self: 1 _return_value { cast: -2147024882 }",
         1,
         {"self ID3D12GraphicsCommandList* U 1",
          "return_value HRESULT T E_OUTOFMEMORY @18446744071562526734"}},
    };
    Check(cases);

    Frame frame;
    // One of the two resources is named and the other is not, so a single call shows both forms of
    // the name node next to each other.
    frame.ctx.Names[0x10] = "Target";
    EXPECT_EQ(frame.Call(t::D3D12_ID3D12GraphicsCommandList_CopyResource,
                         "_pdstresource: 0x10 _psrcresource: 0x11"),
              (Lines{"pDstResource ID3D12Resource* U 16", "pDstResource (Name) ID3D12Resource* T Target @16",
                     "pSrcResource ID3D12Resource* U 17", "pSrcResource (Name) ID3D12Resource* U 17",
                     "self ID3D12GraphicsCommandList* U 0", "return_value void N"}));
}

// Array nodes follow the recorded elements, and the count parameter is just another number. A
// single structure that was not recorded still gets its node, whereas an empty array reads NULL.
TEST(D3D12CommandListDescribers, BindingsStateAndBarriers)
{
    // Both rules meet in OMSetRenderTargets: the render-target array is NULL, while the absent
    // depth-stencil handle shows heap 0 and offset 0. Descriptor heaps show only handles, but each
    // dependent resource of the atomic copy is followed by its name node. The combiner 77 has no
    // name and is written in hexadecimal as 4d; the one after it has no number recorded and so
    // reads as value 0, PASSTHROUGH.
    const Case cases[] = {
        {"views drive, not the count",
         t::D3D12_ID3D12GraphicsCommandList_IASetVertexBuffers,
         "_startslot: 1 _numviews: 1 _pviews { } _pviews { }",
         2,
         {"StartSlot UINT U 1", "NumViews UINT U 1", "pViews const D3D12_VERTEX_BUFFER_VIEW* N",
          "  *pViews D3D12_VERTEX_BUFFER_VIEW N", "  *pViews D3D12_VERTEX_BUFFER_VIEW N",
          "self ID3D12GraphicsCommandList* U 0", "return_value void N"}},
        {"no render targets, a default depth-stencil handle, a signed flag",
         t::D3D12_ID3D12GraphicsCommandList_OMSetRenderTargets,
         "_numrendertargetdescriptors: 2 _rtssinglehandletodescriptorrange: -1",
         2,
         {"NumRenderTargetDescriptors UINT U 2",
          "pRenderTargetDescriptors const D3D12_CPU_DESCRIPTOR_HANDLE* T NULL",
          "RTsSingleHandleToDescriptorRange BOOL S -1",
          "pDepthStencilDescriptor const D3D12_CPU_DESCRIPTOR_HANDLE* N",
          "  DescriptorHeap ID3D12DescriptorHeap* U 0", "  Offset UINT64 U 0",
          "self ID3D12GraphicsCommandList* U 0", "return_value void N"}},
        {"blend factors",
         t::D3D12_ID3D12GraphicsCommandList_OMSetBlendFactor,
         "_blendfactor: [1, 0.5, 0.25, 0]",
         2,
         {"BlendFactor const FLOAT* N", "  *BlendFactor FLOAT F 1", "  *BlendFactor FLOAT F 0.5",
          "  *BlendFactor FLOAT F 0.25", "  *BlendFactor FLOAT F 0", "self ID3D12GraphicsCommandList* U 0",
          "return_value void N"}},
        {"heaps show their handles only",
         t::D3D12_ID3D12GraphicsCommandList_SetDescriptorHeaps,
         "_numdescriptorheaps: 2 _ppdescriptorheaps: [0x40, 0x41]",
         2,
         {"NumDescriptorHeaps UINT U 2", "ppDescriptorHeaps ID3D12DescriptorHeap* const* N",
          "  *ppDescriptorHeaps ID3D12DescriptorHeap U 64", "  *ppDescriptorHeaps ID3D12DescriptorHeap U 65",
          "self ID3D12GraphicsCommandList* U 0", "return_value void N"}},
        {"a barrier count without barriers",
         t::D3D12_ID3D12GraphicsCommandList_ResourceBarrier,
         "_numbarriers: 3",
         1,
         {"NumBarriers UINT U 3", "pBarriers const D3D12_RESOURCE_BARRIER* T NULL",
          "self ID3D12GraphicsCommandList* U 0", "return_value void N"}},
        {"raw constants under the graphics twin",
         t::D3D12_ID3D12GraphicsCommandList_SetGraphicsRoot32BitConstants,
         "_rootparameterindex: 1 _num32bitvaluestoset: 4 _psrcdata: '' _destoffsetin32bitvalues: 2",
         1,
         {"RootParameterIndex UINT U 1", "Num32BitValuesToSet UINT U 4", "pSrcData const void* T {raw data}",
          "DestOffsetIn32BitValues UINT U 2", "self ID3D12GraphicsCommandList* U 0", "return_value void N"}},
        {"a root view address",
         t::D3D12_ID3D12GraphicsCommandList_SetGraphicsRootUnorderedAccessView,
         "_rootparameterindex: 2 _bufferlocation { _resource: 7 _offset: 16 _absolute: 1 }",
         2,
         {"RootParameterIndex UINT U 2", "BufferLocation D3D12_GPU_VIRTUAL_ADDRESS N",
          "  Resource ID3D12Resource* U 7", "  Offset UINT64 U 16", "self ID3D12GraphicsCommandList* U 0",
          "return_value void N"}},
        {"topology",
         t::D3D12_ID3D12GraphicsCommandList_IASetPrimitiveTopology,
         "_primitivetopology { cast: 4 }",
         1,
         {"PrimitiveTopology D3D12_PRIMITIVE_TOPOLOGY T D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST",
          "self ID3D12GraphicsCommandList* U 0", "return_value void N"}},
        {"dependent resources with their names",
         t::D3D12_ID3D12GraphicsCommandList1_AtomicCopyBufferUINT64,
         "_dependencies: 2 _ppdependentresources: [5, 6] _pdependentsubresourceranges { }",
         2,
         {"pDstBuffer ID3D12Resource* U 0", "pDstBuffer (Name) ID3D12Resource* U 0", "DstOffset UINT64 U 0",
          "pSrcBuffer ID3D12Resource* U 0", "pSrcBuffer (Name) ID3D12Resource* U 0", "SrcOffset UINT64 U 0",
          "Dependencies UINT U 2", "ppDependentResources ID3D12Resource* const* N",
          "  *ppDependentResources ID3D12Resource U 5", "  ppDependentResources (Name) ID3D12Resource* U 5",
          "  *ppDependentResources ID3D12Resource U 6", "  ppDependentResources (Name) ID3D12Resource* U 6",
          "pDependentSubresourceRanges const D3D12_SUBRESOURCE_RANGE_UINT64* N",
          "  *pDependentSubresourceRanges D3D12_SUBRESOURCE_RANGE_UINT64 N",
          "self ID3D12GraphicsCommandList1* U 0", "return_value void N"}},
        {"immediate writes without modes",
         t::D3D12_ID3D12GraphicsCommandList2_WriteBufferImmediate,
         "_count: 2 _pparams { } _pparams { }",
         1,
         {"Count UINT U 2", "pParams const D3D12_WRITEBUFFERIMMEDIATE_PARAMETER* N",
          "pModes const D3D12_WRITEBUFFERIMMEDIATE_MODE* T NULL", "self ID3D12GraphicsCommandList2* U 0",
          "return_value void N"}},
        {"shading-rate combiners, as many as captured",
         t::D3D12_ID3D12GraphicsCommandList5_RSSetShadingRate,
         "_baseshadingrate { cast: 0 } _combiners { cast: 1 } _combiners { cast: 77 } _combiners { }",
         2,
         {"baseShadingRate D3D12_SHADING_RATE T D3D12_SHADING_RATE_1X1",
          "combiners const D3D12_SHADING_RATE_COMBINER* N",
          "  *combiners D3D12_SHADING_RATE_COMBINER T D3D12_SHADING_RATE_COMBINER_OVERRIDE",
          "  *combiners D3D12_SHADING_RATE_COMBINER T 4d",
          "  *combiners D3D12_SHADING_RATE_COMBINER T D3D12_SHADING_RATE_COMBINER_PASSTHROUGH",
          "self ID3D12GraphicsCommandList5* U 0", "return_value void N"}},
        {"acceleration-structure addresses",
         t::D3D12_ID3D12GraphicsCommandList4_EmitRaytracingAccelerationStructurePostbuildInfo,
         kSourceAddresses,
         1,
         {"pDesc const D3D12_RAYTRACING_ACCELERATION_STRUCTURE_POSTBUILD_INFO_DESC* N",
          "NumSourceAccelerationStructures UINT U 5",
          "pSourceAccelerationStructureData const D3D12_GPU_VIRTUAL_ADDRESS* N",
          "self ID3D12GraphicsCommandList4* U 0", "return_value void N"}},
        {"meta-command data stays raw",
         t::D3D12_ID3D12GraphicsCommandList4_InitializeMetaCommand,
         "_pmetacommand: 4 _initializationparametersdatasizeinbytes: 64 _uav { }",
         1,
         {"pMetaCommand ID3D12MetaCommand* U 4", "pInitializationParametersData const void* T {raw data}",
          "InitializationParametersDataSizeInBytes SIZE_T U 64", "self ID3D12GraphicsCommandList4* U 0",
          "return_value void N"}},
    };
    Check(cases);
    // The row above stops at the array node, so the elements are checked here. Two addresses
    // appear although the count was 5, and the second shows offset 0 for its missing field.
    EXPECT_EQ(NodeLines(t::D3D12_ID3D12GraphicsCommandList4_EmitRaytracingAccelerationStructurePostbuildInfo,
                        kSourceAddresses, "pSourceAccelerationStructureData"),
              (Lines{"*pSourceAccelerationStructureData D3D12_GPU_VIRTUAL_ADDRESS N",
                     "  Resource ID3D12Resource* U 1", "  Offset UINT64 U 2",
                     "*pSourceAccelerationStructureData D3D12_GPU_VIRTUAL_ADDRESS N",
                     "  Resource ID3D12Resource* U 3", "  Offset UINT64 U 0"}));
}

// Queue, device and pipeline-library calls, where data recorded for other purposes must stay out
// of the tree and empty arrays must still hold their place in the parameter order.
TEST(D3D12QueueAndDeviceDescribers, NodeLists)
{
    // ExecuteCommandLists announces two lists and shows the three recorded ones, without a node
    // for the recorded updates. UpdateTileMappings writes a NULL node for each of its five empty
    // arrays, so the parameters after them do not shift. The protected-session call belongs to
    // ID3D12Resource1 and, unlike the ID3D12Resource methods, has no name node after "self". A
    // pipeline name ends at its zero unit, so the X after it is lost.
    const Case cases[] = {
        {"lists drive, updates never show",
         t::D3D12_ID3D12CommandQueue_ExecuteCommandLists,
         "_numcommandlists: 2 _ppcommandlists: [1, 2, 3] _updates { }",
         2,
         {"NumCommandLists UINT U 2", "ppCommandLists ID3D12CommandList* const* N",
          "  *ppCommandLists ID3D12CommandList U 1", "  *ppCommandLists ID3D12CommandList U 2",
          "  *ppCommandLists ID3D12CommandList U 3", "self ID3D12CommandQueue* U 0", "return_value void N"}},
        {"wait as signal",
         t::D3D12_ID3D12CommandQueue_Wait,
         "_pfence: 8 _value: 0xFFFFFFFFFFFFFFFF _self: 2",
         1,
         {"pFence ID3D12Fence* U 8", "Value UINT64 U 18446744073709551615", "self ID3D12CommandQueue* U 2",
          "return_value HRESULT T S_OK"}},
        {"timestamps are recorded numbers",
         t::D3D12_ID3D12CommandQueue_GetClockCalibration,
         "_pgputimestamp: 10 _pcputimestamp: 20",
         1,
         {"pGpuTimestamp UINT64* U 10", "pCpuTimestamp UINT64* U 20", "self ID3D12CommandQueue* U 0",
          "return_value HRESULT T S_OK"}},
        {"five empty arrays keep their places",
         t::D3D12_ID3D12CommandQueue_UpdateTileMappings,
         "_numresourceregions: 1 _numranges: 2",
         1,
         {"pResource ID3D12Resource* U 0", "pResource (Name) ID3D12Resource* U 0",
          "NumResourceRegions UINT U 1",
          "pResourceRegionStartCoordinates const D3D12_TILED_RESOURCE_COORDINATE* T NULL",
          "pResourceRegionSizes const D3D12_TILE_REGION_SIZE* T NULL", "pHeap ID3D12Heap* U 0",
          "NumRanges UINT U 2", "pRangeFlags const D3D12_TILE_RANGE_FLAGS* T NULL",
          "pHeapRangeStartOffsets const UINT* T NULL", "pRangeTileCounts const UINT* T NULL",
          "Flags D3D12_TILE_MAPPING_FLAGS T D3D12_TILE_MAPPING_FLAG_NONE", "self ID3D12CommandQueue* U 0",
          "return_value void N"}},
        {"feature data stays raw",
         t::D3D12_ID3D12Device_CheckFeatureSupport,
         "_feature { cast: 0 } _featuresupportdatasize: 64",
         1,
         {"Feature D3D12_FEATURE T D3D12_FEATURE_D3D12_OPTIONS", "pFeatureSupportData void* T {raw data}",
          "FeatureSupportDataSize UINT U 64", "self ID3D12Device* U 0", "return_value HRESULT T S_OK"}},
        {"descriptor copies: four lists, each its own count",
         t::D3D12_ID3D12Device_CopyDescriptors,
         "_numdestdescriptorranges: 3 _pdestdescriptorrangestarts { } _pdestdescriptorrangesizes: 0xFFFFFFFF"
         " _numsrcdescriptorranges: 1",
         1,
         {"NumDestDescriptorRanges UINT U 3",
          "pDestDescriptorRangeStarts const D3D12_CPU_DESCRIPTOR_HANDLE* N",
          "pDestDescriptorRangeSizes const UINT* N", "NumSrcDescriptorRanges UINT U 1",
          "pSrcDescriptorRangeStarts const D3D12_CPU_DESCRIPTOR_HANDLE* T NULL",
          "pSrcDescriptorRangeSizes const UINT* T NULL",
          "DescriptorHeapsType D3D12_DESCRIPTOR_HEAP_TYPE T D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV",
          "self ID3D12Device* U 0", "return_value void N"}},
        {"a fence value keeps 64 bits",
         t::D3D12_ID3D12Device_CreateFence,
         "_initialvalue: 0xFFFFFFFFFFFFFFFF _ppfence: 3",
         1,
         {"InitialValue UINT64 U 18446744073709551615", "Flags D3D12_FENCE_FLAGS T D3D12_FENCE_FLAG_NONE",
          "riid GUID N", "ppFence void** U 3", "self ID3D12Device* U 0", "return_value HRESULT T S_OK"}},
        {"residency: handles without names",
         t::D3D12_ID3D12Device_Evict,
         "_numobjects: 3 _ppobjects: [1, 2]",
         2,
         {"NumObjects UINT U 3", "ppObjects ID3D12Pageable* const* N", "  *ppObjects ID3D12Pageable U 1",
          "  *ppObjects ID3D12Pageable U 2", "self ID3D12Device* U 0", "return_value HRESULT T S_OK"}},
        {"a stable power state is signed",
         t::D3D12_ID3D12Device_SetStablePowerState,
         "_enable: -1",
         1,
         {"Enable BOOL S -1", "self ID3D12Device* U 0", "return_value HRESULT T S_OK"}},
        {"a serialized size is a number",
         t::D3D12_ID3D12PipelineLibrary_GetSerializedSize,
         "_self: 1 _return_value: 4096",
         1,
         {"self ID3D12PipelineLibrary* U 1", "return_value SIZE_T U 4096"}},
        {"a pipeline name up to its zero unit",
         t::D3D12_ID3D12PipelineLibrary_StorePipeline,
         "_pname: 'P\\000S\\000\\000\\000X\\000' _ppipeline: 2",
         1,
         {"pName LPCWSTR T PS", "pPipeline ID3D12PipelineState* U 2", "self ID3D12PipelineLibrary* U 0",
          "return_value HRESULT T S_OK"}},
        {"the DRED setters keep their generated parameter names",
         t::D3D12_ID3D12DeviceRemovedExtendedDataSettings_SetPageFaultEnablement,
         "___midl__id3d12deviceremovedextendeddatasettings0001 { cast: 2 }",
         1,
         {"__MIDL__ID3D12DeviceRemovedExtendedDataSettings0001 D3D12_DRED_ENABLEMENT T "
          "D3D12_DRED_ENABLEMENT_FORCED_ON",
          "self ID3D12DeviceRemovedExtendedDataSettings* U 0", "return_value void N"}},
        {"a protected session of a resource names nothing",
         t::D3D12_ID3D12Resource1_GetProtectedResourceSession,
         "_self: 0",
         1,
         {"riid GUID N", "ppProtectedSession void** U 0", "self ID3D12Resource1* U 0",
          "return_value HRESULT T S_OK"}},
        {"a shader identifier stays raw",
         t::D3D12_ID3D12StateObjectProperties_GetShaderIdentifier,
         "_pexportname: 'R\\000' _return_value: 'abcd'",
         1,
         {"pExportName LPCWSTR T R", "self ID3D12StateObjectProperties* U 0",
          "return_value void* T {raw data}"}},
    };
    Check(cases);
}

// Later and less common interfaces, with attention to arrays of unequal length in one call and to
// the difference between a missing string and an empty one.
TEST(D3D12QueueAndDeviceDescribers, LaterInterfaces)
{
    // A missing Name is a node without value, not empty text. The byte E9 in the shared name is
    // the unit U+00E9 and becomes the two UTF-8 bytes C3 A9. Two fences, three values and a count
    // of 4 are each shown as recorded. The priority 0x12345 has no name and reads 12345 in
    // hexadecimal, with no number kept beneath, unlike a failed HRESULT. In the resource-and-queue
    // row, Data1 is 1 and then 3, which would expose a GUID read from the wrong field.
    const Case cases[] = {
        {"a shared handle without attributes or name",
         t::D3D12_ID3D12Device_CreateSharedHandle,
         "_pobject: 5 _access: 0x10000000 _phandle: 0x44",
         2,
         {"pObject ID3D12DeviceChild* U 5", "pAttributes const SECURITY_ATTRIBUTES* N", "  nLength DWORD U 0",
          "  lpSecurityDescriptor LPVOID U 0", "  bInheritHandle BOOL S 0", "Access DWORD U 268435456",
          "Name LPCWSTR N", "pHandle HANDLE* U 68", "self ID3D12Device* U 0", "return_value HRESULT T S_OK"}},
        {"a shared name beyond ASCII",
         t::D3D12_ID3D12Device_OpenSharedHandleByName,
         "_name: '\\351\\000t\\000\\000\\000' _access: 1",
         1,
         {"Name LPCWSTR T \xC3\xA9t", "Access DWORD U 1", "pNTHandle HANDLE* U 0", "self ID3D12Device* U 0",
          "return_value HRESULT T S_OK"}},
        {"a view without counter resource",
         t::D3D12_ID3D12Device_CreateUnorderedAccessView,
         "_presource: 9",
         1,
         {"pResource ID3D12Resource* U 9", "pResource (Name) ID3D12Resource* U 9",
          "pCounterResource ID3D12Resource* U 0", "pCounterResource (Name) ID3D12Resource* U 0",
          "pDesc const D3D12_UNORDERED_ACCESS_VIEW_DESC* N", "DestDescriptor D3D12_CPU_DESCRIPTOR_HANDLE N",
          "self ID3D12Device* U 0", "return_value void N"}},
        {"footprints: each list its own length",
         t::D3D12_ID3D12Device_GetCopyableFootprints,
         kFootprints,
         1,
         {"pResourceDesc const D3D12_RESOURCE_DESC* N", "FirstSubresource UINT U 0",
          "NumSubresources UINT U 2", "BaseOffset UINT64 U 0",
          "pLayouts D3D12_PLACED_SUBRESOURCE_FOOTPRINT* N", "pNumRows UINT* T NULL",
          "pRowSizeInBytes UINT64* N", "pTotalBytes UINT64* U 0", "self ID3D12Device* U 0",
          "return_value void N"}},
        {"fences and values counted apart",
         t::D3D12_ID3D12Device1_SetEventOnMultipleFenceCompletion,
         "_ppfences: [1, 2] _pfencevalues: [10, 20, 30] _numfences: 4 _hevent: 7",
         2,
         {"ppFences ID3D12Fence* const* N", "  *ppFences ID3D12Fence U 1", "  *ppFences ID3D12Fence U 2",
          "pFenceValues const UINT64* N", "  *pFenceValues UINT64 U 10", "  *pFenceValues UINT64 U 20",
          "  *pFenceValues UINT64 U 30", "NumFences UINT U 4",
          "Flags D3D12_MULTIPLE_FENCE_WAIT_FLAGS T D3D12_MULTIPLE_FENCE_WAIT_FLAG_NONE", "hEvent HANDLE U 7",
          "self ID3D12Device1* U 0", "return_value HRESULT T S_OK"}},
        {"an unnamed priority in hexadecimal",
         t::D3D12_ID3D12Device1_SetResidencyPriority,
         "_numobjects: 2 _ppriorities { cast: 0x12345 }",
         2,
         {"NumObjects UINT U 2", "ppObjects ID3D12Pageable* const* T NULL",
          "pPriorities const D3D12_RESIDENCY_PRIORITY* N", "  *pPriorities D3D12_RESIDENCY_PRIORITY T 12345",
          "self ID3D12Device1* U 0", "return_value HRESULT T S_OK"}},
        {"the swap-chain object",
         t::D3D12_ID3D12SwapChainAssistant_GetSwapChainObject,
         "_ppv: 3",
         1,
         {"riid GUID N", "ppv void** U 3", "self ID3D12SwapChainAssistant* U 0",
          "return_value HRESULT T S_OK"}},
        {"resource and queue, each GUID from its own field",
         t::D3D12_ID3D12SwapChainAssistant_GetCurrentResourceAndCommandQueue,
         "_riidresource { _data1: 1 } _ppvresource: 2 _riidqueue { _data1: 3 } _ppvqueue: 4", 2,
         With(With<const char*>({"riidResource GUID N", "  Data1 uint32_t U 1", "  Data2 uint16_t U 0",
                                 "  Data3 uint16_t U 0", "  Data4 uint8_t N", "ppvResource void** U 2",
                                 "riidQueue GUID N", "  Data1 uint32_t U 3"},
                                std::vector<const char*>(kGuidZero.begin() + 1, kGuidZero.end())),
              {"ppvQueue void** U 4", "self ID3D12SwapChainAssistant* U 0", "return_value HRESULT T S_OK"})},
        {"a stack size without export name",
         t::D3D12_ID3D12StateObjectProperties_GetShaderStackSize,
         "_return_value: 64",
         1,
         {"pExportName LPCWSTR N", "self ID3D12StateObjectProperties* U 0", "return_value UINT64 U 64"}},
        {"meta commands counted, none described",
         t::D3D12_ID3D12Device5_EnumerateMetaCommands,
         "_pnummetacommands: 4",
         1,
         {"pNumMetaCommands UINT* U 4", "pDescs D3D12_META_COMMAND_DESC* T NULL", "self ID3D12Device5* U 0",
          "return_value HRESULT T S_OK"}},
        {"background processing",
         t::D3D12_ID3D12Device6_SetBackgroundProcessingMode,
         "_heventtosignaluponcompletion: 0x80 _pbfurthermeasurementsdesired: -1",
         1,
         {"Mode D3D12_BACKGROUND_PROCESSING_MODE T D3D12_BACKGROUND_PROCESSING_MODE_ALLOWED",
          "MeasurementsAction D3D12_MEASUREMENTS_ACTION T D3D12_MEASUREMENTS_ACTION_KEEP_ALL",
          "hEventToSignalUponCompletion HANDLE U 128", "pbFurtherMeasurementsDesired BOOL* S -1",
          "self ID3D12Device6* U 0", "return_value HRESULT T S_OK"}},
        {"a state object shows no shader identifiers",
         t::D3D12_ID3D12Device5_CreateStateObject,
         "_shaders_identifiers { _export_name: 'x' } _ppstateobject: 2",
         1,
         {"pDesc const D3D12_STATE_OBJECT_DESC* N", "riid GUID N", "ppStateObject void** U 2",
          "self ID3D12Device5* U 0", "return_value HRESULT T S_OK"}},
        {"a BOOL result is signed",
         t::D3D12_ID3D12Tools_ShaderInstrumentationEnabled,
         "_return_value: -1",
         1,
         {"self ID3D12Tools* U 0", "return_value BOOL S -1"}},
        {"a UINT64 result is unsigned",
         t::D3D12_ID3D12MetaCommand_GetRequiredParameterResourceSize,
         "_parameterindex: 1 _return_value: 0x8000000000000000",
         1,
         {"Stage D3D12_META_COMMAND_PARAMETER_STAGE T D3D12_META_COMMAND_PARAMETER_STAGE_CREATION",
          "ParameterIndex UINT U 1", "self ID3D12MetaCommand* U 0",
          "return_value UINT64 U 9223372036854775808"}},
        {"a render pass without targets",
         t::D3D12_ID3D12GraphicsCommandList4_BeginRenderPass,
         "_numrendertargets: 1",
         1,
         {"NumRenderTargets UINT U 1", "pRenderTargets const D3D12_RENDER_PASS_RENDER_TARGET_DESC* T NULL",
          "pDepthStencil const D3D12_RENDER_PASS_DEPTH_STENCIL_DESC* N",
          "Flags D3D12_RENDER_PASS_FLAGS T D3D12_RENDER_PASS_FLAG_NONE",
          "self ID3D12GraphicsCommandList4* U 0", "return_value void N"}},
        {"a render pass ends with self alone",
         t::D3D12_ID3D12GraphicsCommandList4_EndRenderPass,
         "_self: 3",
         1,
         {"self ID3D12GraphicsCommandList4* U 3", "return_value void N"}},
        {"written data stays raw",
         t::D3D12_ID3D12Resource_WriteToSubresource,
         "_dstsubresource: 1 _psrcdata: 'pixels' _srcrowpitch: 256 _srcdepthpitch: 4096 _self: 2",
         1,
         {"DstSubresource UINT U 1", "pDstBox const D3D12_BOX* N", "pSrcData const void* T {raw data}",
          "SrcRowPitch UINT U 256", "SrcDepthPitch UINT U 4096", "self ID3D12Resource* U 2",
          "self (Name) ID3D12Resource* U 2", "return_value HRESULT T S_OK"}},
    };
    Check(cases);
    // The value with all 64 bits set has to come out as 18446744073709551615, and the second as 2.
    // The table row shows only that the array node exists.
    EXPECT_EQ(NodeLines(t::D3D12_ID3D12Device_GetCopyableFootprints, kFootprints, "pRowSizeInBytes"),
              (Lines{"*pRowSizeInBytes UINT64 U 18446744073709551615", "*pRowSizeInBytes UINT64 U 2"}));
    // Just the first line is compared, because the members of a footprint belong to the
    // description of that structure.
    EXPECT_EQ(NodeLines(t::D3D12_ID3D12Device_GetCopyableFootprints, kFootprints, "pLayouts").front(),
              "*pLayouts D3D12_PLACED_SUBRESOURCE_FOOTPRINT N");
}

// What a frame opens with for indirect execution: creations of command signatures and the address map.
class D3D12ExecuteIndirect : public testing::Test
{
protected:
    // Only collects the creation; it is not described. The handle goes in as the call's output
    // parameter, which is what a later lookup compares, and the stride serves as a mark to tell
    // creations apart.
    void Create(uint64_t handle, uint32_t stride)
    {
        auto& m = frame.Message(t::D3D12_ID3D12Device_CreateCommandSignature,
                                "_pdesc { _bytestride: " + std::to_string(stride) +
                                    " } _ppvcommandsignature: " + std::to_string(handle));
        EXPECT_TRUE(vastel::describe::CollectCommandSignatureCall(
            t::D3D12_ID3D12Device_CreateCommandSignature, m, frame.ctx));
    }
    // The argument and count buffers are recorded but have no node in the expected lists. Depth 2
    // is needed to see the entries of the address map below their node.
    Lines Execute(uint64_t signature)
    {
        return frame.Call(t::D3D12_ID3D12GraphicsCommandList_ExecuteIndirect,
                          "_pcommandsignature: " + std::to_string(signature) +
                              " _maxcommandcount: 4 _pargumentbuffer: 0x20 _argumentbufferoffset: 8 _self: 1"
                              " _argumentbuffer { } _countbuffer { }",
                          2);
    }
    // GoogleTest builds a new fixture for each test, so signatures, names and addresses do not
    // carry over between the tests below.
    Frame frame;
};

TEST_F(D3D12ExecuteIndirect, MatchingMissingAndDuplicatedSignatures)
{
    frame.ctx.Names[0x20] = "Args";
    // All nodes after the signature. They must be the same whether or not a creation is found, so
    // the list is written once and used for both cases.
    const Lines rest = {"MaxCommandCount UINT U 4",
                        "pArgumentBuffer ID3D12Resource* U 32",
                        "pArgumentBuffer (Name) ID3D12Resource* T Args @32",
                        "ArgumentBufferOffset UINT64 U 8",
                        "pCountBuffer ID3D12Resource* U 0",
                        "pCountBuffer (Name) ID3D12Resource* U 0",
                        "CountBufferOffset UINT64 U 0",
                        "ResourceId2Address std::unordered_map<GpuAddress, ResourceId> N",
                        "self ID3D12GraphicsCommandList* U 1",
                        "return_value void N"};
    // No creation collected: the handle alone.
    EXPECT_EQ(Execute(0x77), With<std::string>({"pCommandSignature ID3D12CommandSignature* U 119"}, rest));

    Create(0x77, 16);
    Create(0x77, 32); // the same handle again: the first creation wins
    Create(0x78, 48);
    // With a creation found, the signature node is a structure without a value of its own and the
    // description follows as children, so the handle no longer appears in its line.
    Lines matched = Execute(0x77);
    ASSERT_FALSE(matched.empty());
    EXPECT_EQ(matched[0], "pCommandSignature ID3D12CommandSignature* N");
    // The number of lines under the signature depends on its description, so the common part is
    // compared from the end of the list backwards.
    EXPECT_EQ(Lines(matched.end() - static_cast<long>(rest.size()), matched.end()), rest);
    // The stride reveals which creation was returned: 16 is the first for this handle, and 32
    // would mean that the later one had replaced it.
    EXPECT_EQ(vastel::describe::FindCommandSignature(0x77, frame.ctx)->_pdesc()._bytestride(), 16u);
    EXPECT_EQ(vastel::describe::FindCommandSignature(0x78, frame.ctx)->_pdesc()._bytestride(), 48u);
    EXPECT_EQ(vastel::describe::FindCommandSignature(0x79, frame.ctx), nullptr);
    // Other creations are present, but none for 0x79, so the call falls back to the bare handle,
    // 121.
    EXPECT_EQ(Execute(0x79)[0], "pCommandSignature ID3D12CommandSignature* U 121");
}

// A call is accepted only if both its token and its message type belong to CreateCommandSignature.
// The three refusals cover both wrong, only the message wrong and only the token wrong.
TEST_F(D3D12ExecuteIndirect, OnlyCommandSignatureCreationsAreCollected)
{
    // The fence uses the same handle number, 0x77, so accepting it by mistake could later pass for
    // a signature.
    auto& fence = frame.Message(t::D3D12_ID3D12Device_CreateFence, "_ppfence: 0x77");
    auto& creation =
        frame.Message(t::D3D12_ID3D12Device_CreateCommandSignature, "_ppvcommandsignature: 0x77");
    using vastel::describe::CollectCommandSignatureCall;
    EXPECT_FALSE(CollectCommandSignatureCall(t::D3D12_ID3D12Device_CreateFence, fence, frame.ctx));
    EXPECT_FALSE(CollectCommandSignatureCall(t::D3D12_ID3D12Device_CreateCommandSignature, fence, frame.ctx));
    EXPECT_FALSE(CollectCommandSignatureCall(t::D3D12_ID3D12Device_CreateFence, creation, frame.ctx));
    // A refused call must leave no entry behind, not merely return false.
    EXPECT_TRUE(frame.ctx.CommandSignatureCalls.empty());
    // An entry that is no message is passed over.
    frame.ctx.CommandSignatureCalls.push_back(nullptr);
    // The lookup has to step over the null entry and then report no match, which leaves the plain
    // handle, 119.
    EXPECT_EQ(Execute(0x77)[0], "pCommandSignature ID3D12CommandSignature* U 119");
}

TEST_F(D3D12ExecuteIndirect, AddressMapInAddressOrder)
{
    // Cuts the address map out of a whole ExecuteIndirect list: its header line and the indented
    // lines directly below it. Signature 1 was not created, so nothing else needs to be set up.
    auto map = [&]
    {
        const Lines all = Execute(1);
        Lines out;
        bool on = false;
        for (const auto& line : all)
        {
            // A search with rfind limited to position 0 tests whether the line starts with the
            // text. The header switches collecting on, and the next line without indentation, here
            // "self", ends the loop before it is added.
            if (line.rfind("ResourceId2Address", 0) == 0)
                on = true;
            else if (on && line.rfind("  ", 0) != 0)
                break;
            if (on)
                out.push_back(line);
        }
        return out;
    };
    // With no addresses known the node is still written, just without children.
    EXPECT_EQ(map(), Lines{"ResourceId2Address std::unordered_map<GpuAddress, ResourceId> N"});
    // The addresses go in out of order and include 0 and the highest 64-bit value. The resource is
    // the address modulo 11, so 1000 belongs to resource 10 and 131072 to resource 7.
    for (uint64_t a : {131072ull, 0ull, 0xFFFFFFFFFFFFFFFFull, 65536ull, 3ull, 1000ull})
        frame.ctx.ResourceId2Address[a] = a % 11;
    // Resource 7 does occur in the map, at 131072, yet its line below stays a plain number:
    // entries of the map do not use object names.
    frame.ctx.Names[7] = "never looked up";
    // The order is numeric. Sorted as text, 1000 and 131072 would come before 3. The child's name
    // is the address in decimal and its value is the resource.
    const Lines expected = {"ResourceId2Address std::unordered_map<GpuAddress, ResourceId> N",
                            "  0 uint64_t U 0",
                            "  3 uint64_t U 3",
                            "  1000 uint64_t U 10",
                            "  65536 uint64_t U 9",
                            "  131072 uint64_t U 7",
                            "  18446744073709551615 uint64_t U 4"};
    EXPECT_EQ(map(), expected);
    EXPECT_EQ(map(), expected); // every call of the frame shows the same map
}

// The D3D12 calls of the bundled sample capture as the API log shows them, kept as a listing
// (VASTEL_UPDATE_GOLDEN=1 rewrites it). The context is filled as a frame open fills it: the naming and
// command-signature calls recorded before the frame, the GPU addresses of the initial resource states.
TEST(D3D12SampleFrame, ArgumentTreesOfEveryCall)
{
    // The loader is declared before the context and so outlives it; the calls and their messages
    // are reached through the loader during the whole test.
    vastel::FrameDataLoader loader;
    // Stops the test here if the capture cannot be loaded, since the lists read below would mean
    // nothing.
    ASSERT_EQ(loader.Load(VASTEL_SAMPLE_CAPTURE, false), vastel::kLoadOk);
    DescribeContext ctx;
    // The first list is replayed before the second, so where both name an object the later name
    // stays in the context.
    for (const auto* list : {&loader.GetPreFrameCalls1(), &loader.GetPreFrameCalls2()})
        for (const auto& call : *list)
        {
            // Can be called for every call, since it ignores all but command-signature creations;
            // the result is not needed here.
            vastel::describe::CollectCommandSignatureCall(call.token, *call.message, ctx);
            if (call.token == t::D3D12_ID3D12Object_SetName)
            {
                // The tree is thrown away. SetName is described only so that its name is stored in
                // the context.
                CallParam discarded;
                CallParamWriter w(discarded);
                DescribeCallByToken(call.token, *call.message, w, ctx);
            }
        }
    // Creations inside the frame are collected before anything is listed, so they are known to
    // every listed call whatever its position. Names set inside the frame differ: they take effect
    // only when their SetName call is described.
    for (const auto& call : loader.GetFrameCalls())
        vastel::describe::CollectCommandSignatureCall(call.token, *call.message, ctx);
    // A state without a recorded address, or with address 0, gives no usable entry and is left
    // out. If two states share an address, the later one replaces the earlier.
    for (const auto& state : loader.GetInitialResourceStates())
        if (state.has_original_address() && state.original_address() != 0)
            ctx.ResourceId2Address[state.original_address()] = state.resource();

    std::string listing;
    // The sections are listed in recording order through one context. The SetName calls before the
    // frame are thus described a second time, and each name again holds from its own call onwards.
    const std::pair<const char*, const vastel::FrameDataLoader::CallList*> sections[] = {
        {"pre-frame 1", &loader.GetPreFrameCalls1()},
        {"pre-frame 2", &loader.GetPreFrameCalls2()},
        {"frame", &loader.GetFrameCalls()}};
    for (const auto& [section, list] : sections)
    {
        listing += std::string("# ") + section + "\n";
        for (const auto& call : *list)
        {
            // Any D3D12 token would do for this comparison; SetName merely stands for its API.
            // Calls of other APIs leave no line in the listing.
            if (t::ApiOf(call.token) != t::ApiOf(t::D3D12_ID3D12Object_SetName))
                continue;
            // The context is shared by the whole listing, so the index has to be set before each
            // call is described, or it would still be that of the previous call.
            ctx.CurrentCallIndex = static_cast<uint64_t>(call.index);
            CallParam root;
            CallParamWriter w(root);
            // A call that fails to describe is reported by its message type, and the loop goes on,
            // so one run shows all failures.
            EXPECT_EQ(DescribeCallByToken(call.token, *call.message, w, ctx), 0)
                << call.message->GetTypeName();
            Lines lines;
            // Depth 64 is meant to take in whole trees, and the base indent keeps argument lines
            // apart from the unindented call headers.
            Render(root, 64, "  ", lines);
            listing += std::to_string(call.index) + " " + call.message->GetTypeName() + "\n";
            for (const auto& line : lines)
                listing += line + "\n";
        }
    }
    // The listing is compared once, as a whole, so a change in a shared structure shows up at each
    // call that uses it.
    testsupport::ExpectGolden(listing, std::string(VASTEL_DESCRIBE_EXPECTED_DIR) + "/sample-arguments.txt");
}

} // namespace
