// Frame replay: the address pass, initial states, deferred compiler calls, notifications, contained failures.
#include "StateBuilderTestSupport.h"

namespace statebuilder_test
{
namespace
{

using vastel::D3D12CommittedResource;
using vastel::D3D12GraphicsCommandList;

// Replays small frames written as text and checks the builder's object versions, its counters and
// the calls its host was notified of. Calls are numbered from 0 through the pre-frame list and on
// into the frame, and that index is also the key of an object's versions. This text opens a frame
// with calls 0 and 1, which create buffers 0x20 and 0x21, so a test that appends to it has its
// first frame call at index 2.
constexpr const char* kTwoBuffers = R"(
pre-frame-1
call ID3D12Device::CreateCommittedResource {
  _self: 1 _ppvresource: 0x20
  _pheapproperties { _type { safe: D3D12_HEAP_TYPE_DEFAULT } }
  _pdesc { _dimension { safe: D3D12_RESOURCE_DIMENSION_BUFFER } _width: 256 _height: 1 _depthorarraysize: 1 _miplevels: 1 }
}
call ID3D12Device::CreateCommittedResource {
  _self: 1 _ppvresource: 0x21
  _pheapproperties { _type { safe: D3D12_HEAP_TYPE_DEFAULT } }
  _pdesc { _dimension { safe: D3D12_RESOURCE_DIMENSION_BUFFER } _width: 256 _height: 1 _depthorarraysize: 1 _miplevels: 1 }
}
)";

// Both known resources claim address 0x5000, so the map of addresses must end with the single
// entry 0x21.
TEST(Replay, EmptyFrameGivesInitialStatesIndexZeroAndNoNotification)
{
    Replay replay;
    replay.Write(std::string(kTwoBuffers) + R"(
initial-state { resource: 0x20 initial_state: 0 state: 2048 original_address: 0x5000 }
initial-state { resource: 0x21 initial_state: 0 state: 0 original_address: 0x5000 }
initial-state { resource: 0x99 initial_state: 0 state: 4 original_address: 0 }
payload back-buffer 0
end
)");
    replay.builder->ReplayFrame();
    // The later record for the same address wins; an address of 0 is not one.
    EXPECT_EQ(replay.builder->ResourcesByAddress(), (std::map<uint64_t, uint64_t>{{0x5000, 0x21}}));
    // With no frame call the states apply at index 0, where the first resource was created: the new
    // version replaces the creation's.
    const auto& versions = replay.builder->Objects().at(0x20);
    // A single version proves the replacement: creation and initial state share key 0, and the
    // state read back below is the 2048 of the record.
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(At<D3D12CommittedResource>(*replay.builder, 0, 0x20)->ResourceState(), 2048);
    // An unknown resource is skipped.
    EXPECT_FALSE(replay.builder->Objects().count(0x99));
    EXPECT_EQ(replay.ListingFrom("OnCallRecorded"), "");
    EXPECT_TRUE(replay.builder->InFrame());
    // The initial state of the unknown 0x99 is no call, so passing over it does not raise this
    // count.
    EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
}

// The creations take indices 0 and 1, so Signal is 2 and Present is 3. The state of 0x20 is stored
// as a version at 2, and the two calls before the frame are not notified.
TEST(Replay, InitialStatesTakeTheFirstFrameCallsIndexAndEveryFrameCallIsNotified)
{
    Replay replay;
    replay.Write(std::string(kTwoBuffers) + R"(
initial-state { resource: 0x20 initial_state: 0 state: 2048 }
payload back-buffer 0
call ID3D12CommandQueue::Signal { _self: 2 _pfence: 3 _value: 1 }
call IDXGISwapChain::Present { _self: 4 }
end
)");
    replay.builder->ReplayFrame();
    EXPECT_EQ(replay.builder->Objects().at(0x20).rbegin()->first, 2);
    EXPECT_EQ(replay.ListingFrom("OnCallRecorded"), replay.Notified(2) + replay.Notified(3));
}

// One compiler call stands before the frame and one inside it; both must be kept, in call order,
// with the indices 0 and 1 they were recorded under.
TEST(Replay, CompilerCallsOfEveryListWaitForTheEndOfTheFrame)
{
    Replay replay;
    replay.Write(R"(
pre-frame-1
call D3DCompile2 { _psrcdata: "float4 main() : SV_Target { return 0; }" }
payload back-buffer 0
call D3DCompile2 { _psrcdata: "void main() {}" }
end
)");
    replay.builder->ReplayFrame();
    const auto& deferred = replay.builder->DeferredCompilerCalls();
    ASSERT_EQ(deferred.size(), 2u);
    EXPECT_EQ(deferred[0]->index, 0u);
    EXPECT_EQ(deferred[1]->index, 1u);
}

// Neither 0x77 nor 0x20 is created in this text, so calls 1 and 2 are skipped. The list 0x30 from
// call 0 does exist, and closing it at index 3 must still work.
TEST(Replay, CallOnAMissingObjectIsSkippedAndCountedAndTheRestReplays)
{
    Replay replay;
    replay.Write(R"(
pre-frame-1
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_DIRECT } _ppcommandlist: 0x30 }
payload back-buffer 0
call ID3D12GraphicsCommandList::Close { _self: 0x77 }
call ID3D12GraphicsCommandList::Reset { _self: 0x20 }
call ID3D12GraphicsCommandList::Close { _self: 0x30 }
end
)");
    replay.builder->ReplayFrame();
    EXPECT_EQ(replay.builder->SkippedCallCount(), 2u);
    EXPECT_TRUE(At<D3D12GraphicsCommandList>(*replay.builder, 3, 0x30));
    // The newest version lies at 3, so the Close after the two skipped calls took effect and kept
    // its own index.
    EXPECT_EQ(replay.builder->Objects().at(0x30).rbegin()->first, 3);
    // Every frame call is still notified, also the skipped ones.
    EXPECT_EQ(replay.ListingFrom("OnCallRecorded"),
              replay.Notified(1) + replay.Notified(2) + replay.Notified(3));
}

} // namespace
} // namespace statebuilder_test
