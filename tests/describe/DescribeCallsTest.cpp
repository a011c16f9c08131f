// The dispatcher, the context and the describers of the Windows, D3D common, marker and driver-extension
// calls.
#include "describe/Describe.h"
#include "describe/hand/HandWritten.h"
#include "TreeLookup.h"

#include "capture/MessageFactory.h"
#include "d3d12/id3d12device_args.pb.h"
#include "d3dcommon/id3ddestructionnotifier_args.pb.h"
#include "plb/plb_functions_args.pb.h"
#include "vrx12ext/vrx12ext_functions_args.pb.h"
#include "windows/iunknown_args.pb.h"
#include "windows/windows_functions_args.pb.h"

#include <google/protobuf/arena.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using describe_test::Child;
using vastel::DescribeContext;
namespace proto = serializer::proto;

// Result and tree travel together because a refusal shows in both: the dispatcher returns -1 and
// root stays without children, while a described call returns 0 and fills root.
struct Described
{
    int result = 0;
    CallParam root;
};

// Runs the dispatcher on a fresh root and checks that the describer closed each node it opened. A
// describer that goes one level down without coming back up leaves w.current on a child, and later
// nodes would then hang below that child. The writer works on d.root by reference, so both checks
// must run before d is returned.
Described Describe(uint64_t token, const google::protobuf::Message& message, DescribeContext& ctx)
{
    Described d;
    CallParamWriter w(d.root);
    d.result = DescribeCallByToken(token, message, w, ctx);
    EXPECT_EQ(w.current, &d.root);
    EXPECT_TRUE(w.AtRoot());
    return d;
}

// For calls whose tree needs no outside knowledge: the context is new, so it has no object names
// and no descriptor resolver.
Described Describe(uint64_t token, const google::protobuf::Message& message)
{
    DescribeContext ctx;
    return Describe(token, message, ctx);
}

// Flattens the direct children to "name:type:kind", leaving out values and deeper levels, which
// the tests read through Child. The kind is the enum's number: in the lists below 1 goes with
// values read from value.s, 2 with value.u, 0 with nodes that carry no value, and 4 with a name
// node that has text.
std::vector<std::string> Shape(const CallParam& p)
{
    std::vector<std::string> out;
    for (const auto& c : p.children)
        out.push_back(c.name + ":" + c.type + ":" + std::to_string(int(c.kind)));
    return out;
}

// The message is of the class that token 0 expects, so a refusal here comes from the token itself.
// Three of the tokens have bits set from bit 48 upward: a dispatcher that dropped those bits would
// take 0x1000000000000 for token 0 and describe it, and would take the last one for the marker
// token 0x1A.
TEST(DescribeDispatch, TokensWithoutDescriberWriteNothing)
{
    proto::windows::WaitForSingleObjectEx m;
    for (uint64_t token : {uint64_t(0x8), uint64_t(0xFFFF000000000000ull), uint64_t(0x1000000000000ull),
                           uint64_t(0x900000000ull), uint64_t(0x1A) | (uint64_t(1) << 48)})
    {
        const auto d = Describe(token, m);
        EXPECT_EQ(d.result, -1) << std::hex << token;
        EXPECT_TRUE(d.root.children.empty());
    }
    // Token 0 is a call, not an empty token.
    EXPECT_EQ(Describe(0x0, m).result, 0);
}

// The class of the message has to be compared before the downcast, since a blind cast would read
// QueryInterface's fields out of an AddRef object. The empty root shows that the check also comes
// before the first node is written.
TEST(DescribeDispatch, AMessageOfAnotherClassIsRefusedNotCast)
{
    proto::windows::IUnknown::AddRef addRef;
    const auto d = Describe(0x10000, addRef); // QueryInterface's token
    EXPECT_EQ(d.result, -1);
    EXPECT_TRUE(d.root.children.empty());
}

// The two tokens differ only in the number from bit 32 upward, 1 against 2, and the messages are
// different classes with the same fields. The trees must match in names, types, kinds and order,
// and the value is read from the second class as well.
TEST(DescribeDispatch, SharedDescribersWriteTheSameTreeForEachClass)
{
    proto::windows::IUnknown::AddRef addRef;
    addRef.set__self(0x42);
    addRef.set__return_value(3);
    proto::windows::IUnknown::Release release;
    release.set__self(0x42);
    release.set__return_value(3);
    const auto a = Describe(0x100010000, addRef);
    const auto r = Describe(0x200010000, release);
    EXPECT_EQ(Shape(a.root), (std::vector<std::string>{"self:IUnknown*:2", "return_value:ULONG:2"}));
    EXPECT_EQ(Shape(a.root), Shape(r.root));
    EXPECT_EQ(Child(r.root, "return_value").value.u, 3u);
}

TEST(DescribeContext, ResetAndLookup)
{
    DescribeContext ctx;
    // Each member gets a value that differs from its empty state, so that the checks after Reset
    // can tell a cleared member from one that was never filled.
    ctx.Names[7] = "seven";
    ctx.ResolveCpuDescriptor = [](uint64_t, uint64_t, uint64_t) { return uint64_t(1); };
    ctx.CurrentCallIndex = 9;
    ctx.CommandSignatureCalls.push_back(nullptr);
    ctx.ResourceId2Address[1] = 2;
    EXPECT_EQ(ctx.LookupObjectName(7), "seven");
    // Bound as a reference, not copied, because the next check but one compares addresses: unknown
    // ids share a single empty string.
    const std::string& none = ctx.LookupObjectName(8);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(&none, &ctx.LookupObjectName(9));
    // A lookup must not insert. With operator[] on the map, asking for id 8 would have left an
    // empty entry behind.
    EXPECT_EQ(ctx.Names.count(8), 0u);
    ctx.Reset();
    EXPECT_TRUE(ctx.Names.empty());
    EXPECT_FALSE(ctx.ResolveCpuDescriptor);
    EXPECT_EQ(ctx.CurrentCallIndex, 0u);
    EXPECT_TRUE(ctx.CommandSignatureCalls.empty());
    EXPECT_TRUE(ctx.ResourceId2Address.empty());
    // Two calls give the same object, so state put into it by one caller is seen by the next until
    // Reset is called.
    EXPECT_EQ(&vastel::TheDescribeContext(), &vastel::TheDescribeContext());
}

TEST(WindowsDescribers, WaitsAndEvents)
{
    proto::windows::WaitForMultipleObjectsEx wait;
    // The count and the handle list are separate fields of the message; setting one does not fill
    // the other.
    wait.set__ncount(3);
    for (uint64_t h : {1, 2, 3})
        wait.add__lphandles(h);
    auto d = Describe(0x100000000, wait);
    EXPECT_EQ(Shape(d.root), (std::vector<std::string>{"nCount:DWORD:2", "lpHandles:HANDLE*:0",
                                                       "bWaitAll:BOOL:1", "dwMilliseconds:DWORD:2",
                                                       "bAlertable:BOOL:1", "return_value:DWORD:2"}));
    // Although three handles were captured, lpHandles stays a bare node without children; the
    // number of handles is visible through nCount alone.
    EXPECT_TRUE(Child(d.root, "lpHandles").children.empty());

    // Nothing is set in this message. The absent name gives a node without a value, whereas the
    // absent attributes structure is still spread out into its three members.
    proto::windows::CreateEventW event;
    d = Describe(0x300000000, event);
    EXPECT_EQ(Child(d.root, "lpName").kind, CallParamKind::None);
    const auto& attributes = Child(d.root, "lpEventAttributes");
    EXPECT_EQ(Shape(attributes), (std::vector<std::string>{"nLength:DWORD:2", "lpSecurityDescriptor:LPVOID:2",
                                                           "bInheritHandle:BOOL:1"}));
    // The length 4 is needed because the text contains NUL bytes; built from the bare literal, the
    // string would end after "N". The code unit 0x00E4 becomes the two UTF-8 bytes C3 A4.
    event.set__lpname(std::string("N\0\xE4\0", 4)); // "Nä" in UTF-16LE
    d = Describe(0x300000000, event);
    EXPECT_EQ(Child(d.root, "lpName").text, "N\xC3\xA4");
    EXPECT_EQ(Child(d.root, "lpName").type, "LPCWSTR");
    // Present but empty is not the same as absent: the kind is now Text with an empty string,
    // where the unset field above gave None.
    event.set__lpname("");
    d = Describe(0x300000000, event);
    EXPECT_EQ(Child(d.root, "lpName").kind, CallParamKind::Text);
    EXPECT_EQ(Child(d.root, "lpName").text, "");

    // The A variant carries 8-bit text that is passed on byte for byte. 0xFF can't occur in UTF-8,
    // so any conversion or validation on the way would change the result.
    proto::windows::CreateEventExA narrow;
    narrow.set__lpname("\xFF raw bytes");
    d = Describe(0x400000000, narrow);
    EXPECT_EQ(Child(d.root, "lpName").text, "\xFF raw bytes");
}

TEST(WindowsDescribers, QueryInterfaceShowsTheGuidAndASignedResult)
{
    proto::windows::IUnknown::QueryInterface qi;
    // Data3 is left unset and Data4 gets three bytes instead of eight, to show that Data3 still
    // has its node and that Data4 lists what was captured, without padding.
    qi.mutable__riid()->set__data1(0x11223344);
    qi.mutable__riid()->set__data2(0x5566);
    for (uint32_t b : {1, 2, 3})
        qi.mutable__riid()->add__data4(b);
    // The cast field holds a plain number. 0x80004002 has its top bit set, so as a 32-bit signed
    // value it is -2147467262.
    qi.mutable__return_value()->set_cast(static_cast<int32_t>(0x80004002u));
    const auto d = Describe(0x10000, qi);
    EXPECT_EQ(Shape(d.root), (std::vector<std::string>{"riid:GUID:0", "ppvObject:void**:2",
                                                       "self:IUnknown*:2", "return_value:HRESULT:1"}));
    const auto& riid = Child(d.root, "riid");
    EXPECT_EQ(Shape(riid), (std::vector<std::string>{"Data1:uint32_t:2", "Data2:uint16_t:2",
                                                     "Data3:uint16_t:2", "Data4:uint8_t:0"}));
    EXPECT_EQ(Child(riid, "Data1").value.u, 0x11223344u);
    // An ASSERT, because the next lines index children[2] and would read past the end of a shorter
    // list.
    ASSERT_EQ(Child(riid, "Data4").children.size(), 3u);
    EXPECT_EQ(Child(riid, "Data4").children[2].name, "*Data4");
    EXPECT_EQ(Child(riid, "Data4").children[2].value.u, 3u);
    // The value must be sign-extended to 64 bits. Widened as unsigned it would be 2147500034 and
    // no longer compare equal to the negative HRESULT.
    EXPECT_EQ(Child(d.root, "return_value").value.s, int64_t(int32_t(0x80004002u)));
}

TEST(CommonDescribers, MarkerAndDestructionCallbacks)
{
    proto::plb::plbMarker marker;
    // An enum known by name goes through the safe field, yet the tree shows it as a number just
    // like one from cast; this one reads back as 2.
    marker.mutable__type()->set_safe(proto::plb::plbBeginResourceBarrier);
    marker.set__marker_id(4);
    marker.set__self(0x99);
    auto d = Describe(0x1A, marker);
    EXPECT_EQ(Shape(d.root), (std::vector<std::string>{"type:plbMarkerType:1", "marker_id:uint64_t:2",
                                                       "self:uint64_t:2", "return_value:void:0"}));
    EXPECT_EQ(Child(d.root, "type").value.s, 2);

    proto::D3DCommon::ID3DDestructionNotifier::RegisterDestructionCallback reg;
    // The bytes themselves never reach the tree; a fixed "{raw data}" text stands in their place.
    reg.set__pdata("bytes");
    d = Describe(0x10001, reg);
    EXPECT_EQ(Child(d.root, "pData").text, "{raw data}");
    EXPECT_EQ(Child(d.root, "return_value").kind, CallParamKind::Signed);
}

TEST(ExtensionDescribers, NumbersResourcesAndDescriptors)
{
    proto::vrx12ext::CreateCommittedResource committed;
    // Flags given through cast keep their number, 0x44, and are signed like the other enum values.
    committed.mutable__heapflags()->set_cast(0x44);
    auto d = Describe(0x80000001C, committed);
    EXPECT_EQ(d.root.children.front().name, "pExtensionContext");
    EXPECT_EQ(Child(d.root, "HeapFlags").kind, CallParamKind::Signed);
    EXPECT_EQ(Child(d.root, "HeapFlags").value.s, 0x44);
    EXPECT_EQ(Child(d.root, "riidResource").type, "GUID");
    EXPECT_EQ(Child(d.root, "return_value").kind, CallParamKind::Signed);

    DescribeContext ctx;
    // The context is seeded with a name for id 0x10, which the view's resource uses and, further
    // down, the resolver returns.
    ctx.Names[0x10] = "colour target";
    proto::vrx12ext::CreateUnorderedAccessView uav;
    uav.set__presource(0x10);
    uav.mutable__destdescriptor()->set__resource(0x77);
    uav.mutable__destdescriptor()->set__offset(64);
    d = Describe(0xF0000001C, uav, ctx);
    // An object parameter writes two nodes, the id and a "(Name)" node that repeats it. With a
    // known name the second one has kind 4 and holds text and id; for the unset counter resource
    // it falls back to the plain id 0 with kind 2.
    EXPECT_EQ(Shape(d.root), (std::vector<std::string>{
                                 "pExtensionContext:ExtensionContext*:0", "pResource:ID3D12Resource*:2",
                                 "pResource (Name):ID3D12Resource*:4", "pCounterResource:ID3D12Resource*:2",
                                 "pCounterResource (Name):ID3D12Resource*:2",
                                 "pDesc:const VARK_D3D12_UNORDERED_ACCESS_VIEW_DESC*:0",
                                 "DestDescriptor:D3D12_CPU_DESCRIPTOR_HANDLE:0", "return_value:void:0"}));
    EXPECT_EQ(Child(d.root, "pResource (Name)").text, "colour target");
    EXPECT_EQ(Child(d.root, "pResource (Name)").value.u, 0x10u);
    EXPECT_EQ(Child(d.root, "pCounterResource (Name)").value.u, 0u);
    // Without a resolver the handle shows heap and offset only.
    EXPECT_EQ(Shape(Child(d.root, "DestDescriptor")),
              (std::vector<std::string>{"DescriptorHeap:ID3D12DescriptorHeap*:2", "Offset:UINT64:2"}));

    std::vector<uint64_t> asked;
    ctx.CurrentCallIndex = 12;
    // The resolver receives the current call index, the heap id and the offset, in that order, so
    // CurrentCallIndex has to be set before the describer runs. The id it returns adds pResource
    // and its name node to the handle.
    ctx.ResolveCpuDescriptor = [&](uint64_t call, uint64_t heap, uint64_t offset)
    {
        asked = {call, heap, offset};
        return uint64_t(0x10);
    };
    d = Describe(0xF0000001C, uav, ctx);
    EXPECT_EQ(asked, (std::vector<uint64_t>{12, 0x77, 64}));
    const auto& dest = Child(d.root, "DestDescriptor");
    EXPECT_EQ(Child(dest, "pResource").value.u, 0x10u);
    EXPECT_EQ(Child(dest, "pResource (Name)").text, "colour target");
    // kNoResource means that nothing was found: the handle keeps its two nodes for heap and
    // offset, with no resource node for an invalid id.
    ctx.ResolveCpuDescriptor = [](uint64_t, uint64_t, uint64_t) { return vastel::kNoResource; };
    d = Describe(0xF0000001C, uav, ctx);
    EXPECT_EQ(Child(d.root, "DestDescriptor").children.size(), 2u);
}

// The whole list is compared, so a leading pExtensionContext node, as in the calls of the previous
// test, would fail here. In the second call NumViewports says 4 while no viewport was captured,
// and pViewports is then a node without a value.
TEST(ExtensionDescribers, EntryFunctionsHaveNoContextNode)
{
    proto::vrx12ext::D3D12DestroyDeviceExtensionContext destroy;
    const auto d = Describe(0x20000001C, destroy);
    EXPECT_EQ(Shape(d.root), (std::vector<std::string>{"ppExtensionContext:ExtensionContext**:0",
                                                       "return_value:HRESULT:1"}));
    proto::vrx12ext::RSSetViewports viewports;
    viewports.set__numviewports(4);
    const auto v = Describe(0xB0000001C, viewports);
    EXPECT_EQ(Child(v.root, "NumViewports").value.u, 4u);
    EXPECT_EQ(Child(v.root, "pViewports").kind, CallParamKind::None);
}

TEST(EventNames, ThreeEncodingsNeverPastTheCapturedBytes)
{
    using vastel::describe::DecodeEventName;
    // Six UTF-16 units, with a terminator after "Draw" and an "x" behind it that must not appear
    // in the name.
    const std::string wide("D\0r\0a\0w\0\0\0x\0", 12);
    std::string blob(24, '\0');
    // Read as a little-endian 64-bit number at offset 16, byte 6 holds bits 48 to 55, and 0x40 in
    // it is bit 54. With the bit clear, as in wideBlob, the text after the 24 header bytes is
    // taken as UTF-16.
    blob[16 + 6] = 0x40; // bit 54: 8-bit text
    const std::string narrowBlob = blob + "Pass\0junk";
    std::string wideBlob(24, '\0');
    wideBlob += std::string("U\0I\0", 4);
    struct Case
    {
        const char* what;
        uint32_t metadata;
        std::string data;
        // Kept apart from data so that a case can claim fewer bytes than the string holds; the
        // decoder must stop at this limit.
        uint64_t size;
        const char* name;
    };
    // Metadata 0 selects UTF-16, 2 the blob, and both 1 and 5 give 8-bit text. An odd last byte is
    // dropped, so three bytes "A", NUL, "B" give "A". Size 23 ends inside the 24-byte blob header
    // and gives "{raw data}", as does an 8-bit name that is empty.
    const Case cases[] = {
        {"utf-16", 0, wide, wide.size(), "Draw"},
        {"utf-16 without terminator", 0, std::string("A\0B", 3), 3, "A"},
        {"blob, 8-bit", 2, narrowBlob, narrowBlob.size(), "Pass"},
        {"blob, utf-16", 2, wideBlob, wideBlob.size(), "UI"},
        {"blob shorter than its header", 2, std::string(20, 'a'), 20, "{raw data}"},
        {"blob cut by its size", 2, narrowBlob, 23, "{raw data}"},
        {"8-bit", 1, std::string("Frame\0x", 7), 7, "Frame"},
        {"8-bit without terminator", 5, std::string("abc"), 3, "abc"},
        {"8-bit, empty", 1, std::string("\0", 1), 1, "{raw data}"},
        {"size shorter than the data", 1, std::string("abcdef"), 2, "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeEventName(c.metadata, c.data, c.size), c.name) << c.what;
}

} // namespace
