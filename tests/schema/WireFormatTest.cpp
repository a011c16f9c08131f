// Records encoded byte by byte as a capture carries them decode through the generated classes, and encode
// back to the same bytes: field numbers and wire types are the contract with existing captures.
#include "d3d12/d3d12_structs.pb.h"
#include "d3d12/id3d12commandqueue_args.pb.h"
#include "d3d12/id3d12graphicscommandlist_args.pb.h"
#include "dxgi/idxgiswapchain_args.pb.h"
#include "plb/plb_functions_args.pb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{

namespace D3D12 = serializer::proto::D3D12;

// Builds protobuf wire bytes by hand, independently of the generated classes, so a changed field
// number in the schema cannot change the expected bytes with it. Calls append in the order written
// and return the object for chaining. Where a test compares with SerializeAsString, fields must be
// appended in ascending number, the order in which protobuf writes them.
class Bytes
{
public:
    Bytes& Varint(uint64_t v)
    {
        // Seven bits per byte, lowest group first, with the top bit set while more follow. 0x800
        // becomes 80 10, and zero skips the loop and still writes one 00 byte.
        while (v >= 0x80)
        {
            m_text.push_back(static_cast<char>((v & 0x7F) | 0x80));
            v >>= 7;
        }
        m_text.push_back(static_cast<char>(v));
        return *this;
    }
    // Field 50 with wire type 1 gives 50 * 8 + 1 = 401, written as the two bytes 91 03.
    Bytes& Tag(uint32_t field, uint32_t wire_type) { return Varint((uint64_t{field} << 3) | wire_type); }
    Bytes& VarintField(uint32_t field, uint64_t v) { return Tag(field, 0).Varint(v); }
    Bytes& Fixed64Field(uint32_t field, uint64_t v)
    {
        Tag(field, 1);
        // Shifting out the lowest byte first gives the little-endian order of the wire format on
        // any host.
        for (int i = 0; i < 8; ++i)
            m_text.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& MessageField(uint32_t field, const Bytes& inner)
    {
        // The length precedes the content, so inner must be complete before this call; its bytes
        // are copied. MessageField(1, Safe(0)) yields 0A 02 08 00.
        Tag(field, 2).Varint(inner.m_text.size());
        m_text += inner.m_text;
        return *this;
    }
    // The reference lives as long as the object. On a temporary chain it lasts to the end of the
    // full expression, which covers the ParseFromString calls below.
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// A wrapper with the enumeration value in `safe` (1) or any other value in `cast` (2).
Bytes Safe(uint64_t v)
{
    // VarintField returns a reference to the temporary, so the result has to be returned by value.
    return Bytes().VarintField(1, v);
}
Bytes Cast(uint64_t v)
{
    return Bytes().VarintField(2, v);
}

TEST(WireFormat, ResourceBarrierWithCombinedStates)
{
    const uint64_t resource = 0x1122334455667788ull;
    const uint64_t list = 0x0000000A0000000Bull;
    Bytes transition;
    transition.Fixed64Field(1, resource)
        .VarintField(2, 0xFFFFFFFF)
        .MessageField(3, Cast(0x1 | 0x2))
        .MessageField(4, Safe(0x800));
    Bytes barrier;
    // The zeros are written explicitly. They survive the round trip below because the wrapper
    // tracks whether safe is set, even when its value is 0.
    barrier.MessageField(1, Safe(0)).MessageField(2, Safe(0)).MessageField(3, transition);
    Bytes call;
    call.VarintField(1, 1).MessageField(2, barrier).Fixed64Field(50, list);

    D3D12::ID3D12GraphicsCommandList::ResourceBarrier m;
    ASSERT_TRUE(m.ParseFromString(call.Text()));
    EXPECT_EQ(m._numbarriers(), 1u);
    ASSERT_EQ(m._pbarriers_size(), 1);
    const auto& t = m._pbarriers(0)._transition();
    EXPECT_EQ(t._presource(), resource);
    EXPECT_EQ(t._subresource(), 0xFFFFFFFFu);
    EXPECT_TRUE(t._statebefore().has_cast());
    EXPECT_EQ(t._statebefore().cast(), 3) << "a flag combination travels in cast";
    EXPECT_TRUE(t._stateafter().has_safe());
    EXPECT_EQ(t._stateafter().safe(), D3D12::D3D12_RESOURCE_STATE_COPY_SOURCE);
    EXPECT_EQ(m._self(), list);
    // Equal bytes alone would not prove the field mapping, since protobuf keeps unknown fields and
    // writes them back. The getter checks above show that each number reached its field.
    EXPECT_EQ(m.SerializeAsString(), call.Text());
}

TEST(WireFormat, AbsentFieldsReadAsDefaults)
{
    D3D12::ID3D12GraphicsCommandList::ResourceBarrier m;
    ASSERT_TRUE(m.ParseFromString(Bytes().VarintField(1, 0).Text()));
    EXPECT_EQ(m._self(), 0u) << "a message without _self reads object id 0";
    EXPECT_EQ(m._pbarriers_size(), 0);

    serializer::proto::DXGI::IDXGISwapChain::GetBuffer buffer;
    ASSERT_TRUE(buffer.ParseFromString(Bytes().VarintField(1, 2).Fixed64Field(3, 99).Text()));
    // Only the has_ call tells an absent description from one whose width is 0, as the getter
    // returns 0 for both.
    EXPECT_FALSE(buffer.has__d312_desc());
    EXPECT_EQ(buffer._d312_desc()._width(), 0u) << "the absent description is the default instance";

    D3D12::ID3D12CommandQueue::ExecuteCommandLists submit;
    // The list element carries its own tag, the unpacked form, which protobuf parsers accept for
    // repeated numbers whether or not the field is declared packed.
    ASSERT_TRUE(
        submit.ParseFromString(Bytes().VarintField(1, 1).Fixed64Field(2, 7).Fixed64Field(50, 8).Text()));
    EXPECT_EQ(submit._updates_size(), 0) << "no resource updates is an empty list";
    ASSERT_EQ(submit._ppcommandlists_size(), 1);
    EXPECT_EQ(submit._ppcommandlists(0), 7u);
}

TEST(WireFormat, MarkerUsesFieldsOneToThree)
{
    serializer::proto::plb::plbMarker marker;
    marker.mutable__type()->set_safe(serializer::proto::plb::plbBeginResourceBarrier);
    marker.set__marker_id(3);
    marker.set__self(0x42);
    Bytes expected;
    // The setters are checked against 0A 02 08 02 10 03 18 42. Here _self is a varint in field 3,
    // unlike the fixed 64-bit field 50 of the ResourceBarrier call.
    expected.MessageField(1, Safe(2)).VarintField(2, 3).VarintField(3, 0x42);
    EXPECT_EQ(marker.SerializeAsString(), expected.Text());
}

// A GPU address is the resource it lies in plus an offset; descriptor handles add the slot.
TEST(WireFormat, AddressesAndHandles)
{
    D3D12::PROTO_D3D12_VERTEX_BUFFER_VIEW view;
    Bytes address;
    // The absolute address is a varint with bit 63 set, so it takes the full ten bytes and checks
    // that no high bits are lost.
    address.Fixed64Field(1, 5).VarintField(2, 256).VarintField(3, 0xFFFF000000000100ull);
    ASSERT_TRUE(
        view.ParseFromString(Bytes().MessageField(1, address).VarintField(2, 64).VarintField(3, 16).Text()));
    EXPECT_EQ(view._bufferlocation()._resource(), 5u);
    EXPECT_EQ(view._bufferlocation()._offset(), 256u);
    EXPECT_EQ(view._bufferlocation()._absolute(), 0xFFFF000000000100ull);
    EXPECT_EQ(view._sizeinbytes(), 64u);
    EXPECT_EQ(view._strideinbytes(), 16u);

    D3D12::ID3D12GraphicsCommandList::ClearRenderTargetView clear;
    Bytes handle;
    // Field 3 is left out and the slot is read from field 4; a gap in the numbers is valid because
    // each field carries its own tag.
    handle.Fixed64Field(1, 9).VarintField(2, 64).VarintField(4, 2);
    ASSERT_TRUE(clear.ParseFromString(Bytes().MessageField(1, handle).Text()));
    EXPECT_EQ(clear._rendertargetview()._resource(), 9u);
    EXPECT_EQ(clear._rendertargetview()._slot(), 2u);
}

} // namespace
