// The node rules on small messages: arrays and "NULL", object-name rows as names change, subresources,
// GPU addresses and descriptor handles, and value text in the text families.
#include "describe/Conventions.h"
#include "describe/Describe.h"
#include "describe/StructureDescribers.h"
#include "describe/ValueText.h"
#include "describe/hand/HandWritten.h"

#include "d3d12/d3d12_enums.pb.h"
#include "d3d12/d3d12_structs_manual.pb.h"
#include "d3d12/id3d12graphicscommandlist_args.pb.h"
#include "windows/windows_structs.pb.h"

#include <google/protobuf/repeated_field.h>
#include <gtest/gtest.h>

#include <functional>

namespace
{

namespace d = vastel::describe;

// Each call to element writes two sibling rows, matching the 2 passed to Array, so element i fills
// children 2i and 2i + 1 of the array node. Three handles therefore give six rows. Only 0x20 has a
// name, which lets one array cover both the named and the unnamed case.
TEST(Conventions, ArraysShowTheCapturedElementsOrNull)
{
    CallParam root;
    CallParamWriter w(root);
    vastel::DescribeContext ctx;
    ctx.Names[0x20] = "vertices";
    google::protobuf::RepeatedField<uint64_t> none;
    google::protobuf::RepeatedField<uint64_t> three;
    for (uint64_t h : {0x10, 0x20, 0x30})
        three.Add(h);
    const auto element = [&](uint64_t e)
    {
        d::Unsigned(w, "*ppResources", "ID3D12Resource", e);
        d::NameRow(w, "ppResources (Name)", "ID3D12Resource*", e, ctx);
    };
    d::Array(w, "ppResources", "ID3D12Resource* const*", none, 2, element);
    d::Array(w, "ppResources", "ID3D12Resource* const*", three, 2, element);
    // Being back at the root shows that both calls closed every node they opened, the empty array
    // included.
    EXPECT_TRUE(w.AtRoot());
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].kind, CallParamKind::Text);
    EXPECT_EQ(root.children[0].text, "NULL");
    EXPECT_TRUE(root.children[0].children.empty());
    const auto& array = root.children[1];
    EXPECT_EQ(array.kind, CallParamKind::None);
    ASSERT_EQ(array.children.size(), 6u);
    // Rows 2 and 3 belong to the second handle: 2 * 1 is its value row and 2 * 1 + 1 its name row.
    // Row 5 is the name row of 0x30, which has no entry in Names and so stays a number.
    EXPECT_EQ(array.children[2].name, "*ppResources");
    EXPECT_EQ(array.children[2].value.u, 0x20u);
    EXPECT_EQ(array.children[3].name, "ppResources (Name)");
    EXPECT_EQ(array.children[3].text, "vertices");
    EXPECT_EQ(array.children[5].kind, CallParamKind::Unsigned);
}

// Nodes of a tree, the root and every descendant.
size_t NodeCount(const CallParam& p)
{
    // Starting at one counts the node itself, so a leaf gives 1 and an empty tree is never 0.
    size_t n = 1;
    for (const auto& c : p.children)
        n += NodeCount(c);
    return n;
}

TEST(Conventions, LongArraysKeepTheirHeadAndCountTheRest)
{
    // A barrier call of 65536 + 5 barriers: the array keeps 65536 elements and one marker of the 5 left out.
    serializer::proto::D3D12::ID3D12GraphicsCommandList::ResourceBarrier message;
    const size_t total = d::kMaxArrayElements + 5;
    message.set__numbarriers(static_cast<uint32_t>(total));
    // Only the transition's resource is set, with a distinct value per barrier. Type and flags
    // stay absent, yet each barrier is still expected to show three children.
    for (size_t i = 0; i < total; ++i)
        message.add__pbarriers()->mutable__transition()->set__presource(i);
    CallParam root;
    CallParamWriter w(root);
    vastel::DescribeContext ctx;
    // Fatal assertions guard this call and the sizes after it, because the later lines index into
    // the children and would read past the end if the call had produced less.
    ASSERT_EQ(DescribeCallByToken(0x11000F0013, message, w, ctx), 0);
    EXPECT_TRUE(w.AtRoot());
    ASSERT_GE(root.children.size(), 2u);
    const CallParam& barriers = root.children[1];
    ASSERT_EQ(barriers.name, "pBarriers");
    ASSERT_EQ(barriers.children.size(), d::kMaxArrayElements + 1);
    // Room is needed for the marker as well: 65536 elements + 1 = 65537. Reserving only the
    // elements would force a reallocation for the marker and usually leave spare capacity.
    EXPECT_EQ(barriers.children.capacity(), barriers.children.size()); // reserved exactly
    // A barrier's union member has its room reserved beside the type and flags: no regrowth.
    ASSERT_EQ(barriers.children[0].children.size(), 3u);
    EXPECT_EQ(barriers.children[0].children.capacity(), 3u);
    const CallParam& marker = barriers.children.back();
    EXPECT_EQ(marker.name, "...");
    EXPECT_EQ(marker.type, "size_t");
    EXPECT_EQ(marker.kind, CallParamKind::Text);
    EXPECT_EQ(marker.text, "5 more elements left out");
    // The marker carries the count as a number as well as in its text: 65541 - 65536 = 5.
    EXPECT_EQ(marker.value.u, 5u);
    EXPECT_EQ(barriers.children[d::kMaxArrayElements - 1].name, "*pBarriers");
    // The tree does not grow with what was left out.
    EXPECT_LT(NodeCount(root), (d::kMaxArrayElements + 1) * NodeCount(barriers.children[0]) + 16);

    // Fixed arrays and a GUID's bytes are held to the same bound.
    CallParam guidRoot;
    CallParamWriter g(guidRoot);
    serializer::proto::windows::PROTO_GUID guid;
    // The mask keeps each value within a byte while the count runs far past the eight bytes of a
    // real GUID.
    for (size_t i = 0; i < total; ++i)
        guid.add__data4(static_cast<uint32_t>(i & 0xFF));
    d::DescribeGUID(guid, g, ctx);
    // Three scalar fields come first, so the byte array is the child at index 3.
    ASSERT_EQ(guidRoot.children.size(), 4u);
    EXPECT_EQ(guidRoot.children[3].children.size(), d::kMaxArrayElements + 1);
    EXPECT_EQ(guidRoot.children[3].children.back().value.u, 5u);
}

TEST(Conventions, NameRowsFollowTheNamesOfTheirTime)
{
    // The lambda holds ctx by reference, so each call sees the names as they are at that moment.
    // It builds a fresh tree every time and returns the row by value, since root dies with the
    // call.
    vastel::DescribeContext ctx;
    const auto row = [&ctx]
    {
        CallParam root;
        CallParamWriter w(root);
        d::NameRow(w, "pResource (Name)", "ID3D12Resource*", 0x77, ctx);
        return root.children.at(0);
    };
    EXPECT_EQ(row().kind, CallParamKind::Unsigned);
    ctx.Names[0x77] = "first";
    EXPECT_EQ(row().text, "first");
    // A named row keeps the handle in its value, so the name adds to the object's identity and
    // doesn't replace it.
    EXPECT_EQ(row().value.u, 0x77u);
    ctx.Names[0x77] = "second";
    EXPECT_EQ(row().text, "second");
    ctx.Names[0x77] = ""; // an empty name shows the object as unnamed
    EXPECT_EQ(row().kind, CallParamKind::Unsigned);
}

TEST(Conventions, SubresourcesAddressesAndTextValues)
{
    CallParam root;
    CallParamWriter w(root);
    vastel::DescribeContext ctx;
    // All bits set is the one value here shown as a constant's name; an ordinary index such as 3
    // remains a number.
    d::Subresource(w, "Subresource", "UINT", 0xFFFFFFFFu);
    d::Subresource(w, "Subresource", "UINT", 3);
    EXPECT_EQ(root.children[0].text, "D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES");
    EXPECT_EQ(root.children[1].value.u, 3u);

    serializer::proto::D3D12::PROTO_D3D12_GPU_VIRTUAL_ADDRESS address;
    address.set__resource(0x2003);
    address.set__offset(256);
    address.set__absolute(0x7000000100);
    {
        // The node stays open for the life of this object, so the inner braces matter: they close
        // it before the next rows are written, which then land under the root as children 3 and 4.
        d::Node node(w, "BufferLocation", "D3D12_GPU_VIRTUAL_ADDRESS");
        d::DescribeD3D12_GPU_VIRTUAL_ADDRESS(address, w, ctx);
    }
    // This reference points into root.children, and adding more rows may move those elements. Use
    // it only before the ValueText calls below.
    const auto& location = root.children[2];
    // The absolute address is set in the message but gets no row; only resource and offset are
    // shown.
    ASSERT_EQ(location.children.size(), 2u);
    EXPECT_EQ(location.children[0].name, "Resource");
    EXPECT_EQ(location.children[0].type, "ID3D12Resource*");
    EXPECT_EQ(location.children[0].value.u, 0x2003u);
    EXPECT_EQ(location.children[1].name, "Offset");
    EXPECT_EQ(location.children[1].value.u, 256u);

    serializer::proto::D3D12::PROTO_D3D12_HEAP_FLAGS flags; // absent: the text of 0
    d::ValueText(w, "HeapFlags", "D3D12_HEAP_FLAGS", &FormatD3D12HeapFlags, flags);
    EXPECT_EQ(root.children[3].text, "D3D12_HEAP_FLAG_NONE");
    EXPECT_EQ(root.children[3].value.u, 0u);
    serializer::proto::D3D12::PROTO_D3D12_RESOURCE_BARRIER_FLAGS barrierFlags;
    // A value the formatter doesn't name comes out as bare lowercase hex, with no 0x prefix.
    barrierFlags.set_cast(0x7FFFFFFF);
    d::ValueText(w, "Flags", "D3D12_RESOURCE_BARRIER_FLAGS", &FormatD3D12ResourceBarrierFlags, barrierFlags,
                 d::kUnionTextBuffer);
    EXPECT_EQ(root.children[4].text, "7fffffff");
    EXPECT_TRUE(w.AtRoot());
}

} // namespace
