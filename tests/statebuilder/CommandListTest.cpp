// Command-list lifecycle: creation, close, clear, reset, snapshots by call index and queue submission.
#include "StateBuilderTestSupport.h"

namespace statebuilder_test
{
namespace
{

using vastel::D3D12CommittedResource;
using vastel::D3D12ComputePipelineState;
using vastel::D3D12GraphicsCommandList;
using vastel::D3D12GraphicsPipelineState;

// Call 0 a compute and call 1 a graphics pipeline state, call 2 the list 0x30 with the compute state.
constexpr const char* kListFrame = R"(
pre-frame-1
call ID3D12Device::CreateComputePipelineState { _self: 1 _pppipelinestate: 0x40 _pdesc { _cs { _pshaderbytecode: "cs" } } }
call ID3D12Device::CreateGraphicsPipelineState { _self: 1 _pppipelinestate: 0x41 }
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_DIRECT } _pinitialstate: 0x40 _ppcommandlist: 0x30 }
payload back-buffer 0
)";

// Lists the call indices under which an object's versions are stored, which shows exactly which
// calls made a snapshot. at() throws std::out_of_range for an id that was never stored, so a test
// on a list that was not created stops there instead of comparing an empty vector.
std::vector<int64_t> VersionIndices(const vastel::APICallStateBuilder& builder, uint64_t id)
{
    std::vector<int64_t> indices;
    for (const auto& [index, value] : builder.Objects().at(id))
        indices.push_back(index);
    return indices;
}

// The calls written here go on from the three of kListFrame: Close is 3, Reset to 0x41 is 4,
// ClearState with 0x40 is 5 and Reset to 0 is 6. A call added to kListFrame would shift all of
// these indices.
TEST(CommandLists, CloseClearStateAndResetSnapshotAtTheirOwnIndex)
{
    Replay replay;
    replay.Write(std::string(kListFrame) + R"(
call ID3D12GraphicsCommandList::Close { _self: 0x30 }
call ID3D12GraphicsCommandList::Reset { _self: 0x30 _pinitialstate: 0x41 }
call ID3D12GraphicsCommandList::ClearState { _self: 0x30 _ppipelinestate: 0x40 }
call ID3D12GraphicsCommandList::Reset { _self: 0x30 _pinitialstate: 0 }
end
)");
    replay.builder->ReplayFrame();
    const auto& builder = *replay.builder;
    EXPECT_EQ(VersionIndices(builder, 0x30), (std::vector<int64_t>{2, 3, 4, 5, 6}));
    auto created = At<D3D12GraphicsCommandList>(builder, 2, 0x30);
    ASSERT_TRUE(created);
    // Pointers are compared, not contents: the list refers to the very pipeline state object
    // stored at call 0. Creating it with a compute state leaves the graphics one null.
    EXPECT_EQ(created->ComputePipelineState(), At<D3D12ComputePipelineState>(builder, 0, 0x40).get());
    EXPECT_EQ(created->GraphicsPipelineState(), nullptr);
    auto reset = At<D3D12GraphicsCommandList>(builder, 4, 0x30);
    EXPECT_EQ(reset->GraphicsPipelineState(), At<D3D12GraphicsPipelineState>(builder, 1, 0x41).get());
    // ClearState keeps the pipeline states it does not replace.
    auto cleared = At<D3D12GraphicsCommandList>(builder, 5, 0x30);
    EXPECT_EQ(cleared->ComputePipelineState(), At<D3D12ComputePipelineState>(builder, 0, 0x40).get());
    EXPECT_EQ(cleared->GraphicsPipelineState(), reset->GraphicsPipelineState());
    EXPECT_EQ(cleared->GetApiGroup(), ApiGroup::None);
    // Reset to 0 drops both states, the compute one set at call 5 and the graphics one set at call
    // 4, whereas ClearState replaced only the kind it was given.
    auto empty = At<D3D12GraphicsCommandList>(builder, 6, 0x30);
    EXPECT_EQ(empty->ComputePipelineState(), nullptr);
    EXPECT_EQ(empty->GraphicsPipelineState(), nullptr);
    // Each snapshot is an object of its own.
    EXPECT_NE(At<D3D12GraphicsCommandList>(builder, 3, 0x30), created);
}

// Reset sends one Clear to each of seven usage objects, in a fixed order from the render targets
// to the compute root descriptors. The expected text is built from those objects' own labels, so
// it does not depend on how many objects the host made before them.
TEST(CommandLists, ResetClearsTheListsUsageAndTheTrackersBindings)
{
    Replay replay;
    replay.Write(std::string(kListFrame) + R"(
call ID3D12GraphicsCommandList::Reset { _self: 0x30 }
end
)");
    replay.builder->ReplayFrame();
    const auto& usage = replay.builder->ListUsage().at(0x30);
    const std::string rtv = replay.host->Label(usage.renderTargets);
    const std::string listing = replay.ListingFrom(rtv + ".Clear()");
    // The clears must come before the call's own notification: the text is cut at the first
    // OnCallRecorded after them, so a clear sent later would be missing here.
    EXPECT_EQ(listing.substr(0, listing.find("OnCallRecorded")),
              rtv + ".Clear()\n" + replay.host->Label(usage.depthStencil) + ".Clear()\n" +
                  replay.host->Label(usage.vertexBuffers) + ".Clear()\n" +
                  replay.host->Label(usage.indexBuffer) + ".Clear()\n" + replay.host->Label(usage.commands) +
                  ".Clear()\n" + replay.host->Label(usage.graphicsRootDescriptors) + ".Clear()\n" +
                  replay.host->Label(usage.computeRootDescriptors) + ".Clear()\n");
}

// The three creations differ in their result: a negative HRESULT is a failure, _S_OK a success,
// and a call without a recorded result counts as a success too. The usage entry is made in spite
// of the failure, so an entry in ListUsage does not prove that the list exists.
TEST(CommandLists, FailedCreationGetsUsageStateButNoList)
{
    Replay replay;
    replay.Write(R"(
pre-frame-1
call ID3D12Device::CreateCommandList { _self: 1 _ppcommandlist: 0x30 _return_value { cast: -2147024882 } }
call ID3D12Device::CreateCommandList { _self: 1 _ppcommandlist: 0x31 _return_value { safe: _S_OK } }
call ID3D12Device4::CreateCommandList1 { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_BUNDLE } _ppcommandlist: 0x32 }
payload back-buffer 0
end
)");
    replay.builder->ReplayFrame();
    EXPECT_TRUE(replay.builder->ListUsage().count(0x30));
    EXPECT_FALSE(replay.builder->Objects().count(0x30));
    EXPECT_TRUE(At<D3D12GraphicsCommandList>(*replay.builder, 1, 0x31));
    auto newer = At<D3D12GraphicsCommandList>(*replay.builder, 2, 0x32);
    ASSERT_TRUE(newer);
    EXPECT_TRUE(newer->IsBundle());
}

// Without a host there is nothing to report usage to, so ListUsage stays empty, while the
// snapshots of the creation (2) and of Close (3) are stored just as they are with one.
TEST(CommandLists, ListsReplayWithoutAHost)
{
    Replay replay;
    replay.Write(std::string(kListFrame) + R"(
call ID3D12GraphicsCommandList::Close { _self: 0x30 }
end
)",
                 false);
    replay.builder->ReplayFrame();
    EXPECT_EQ(VersionIndices(*replay.builder, 0x30), (std::vector<int64_t>{2, 3}));
    EXPECT_TRUE(replay.builder->ListUsage().empty());
}

// In an update, offset says where the bytes are read and inside_offset where they go: offset 4
// with size 2 reads 44 55, and inside_offset 8 places them at 8.
TEST(Submission, UpdatesOfOneResourceGoIntoOneNewVersionInOrder)
{
    Replay replay;
    replay.Write(std::string(kUpdateFrame) + R"(
call ID3D12CommandQueue::ExecuteCommandLists { _self: 2 _numcommandlists: 1 _ppcommandlists: 0x30
  _updates { resource: 0x20 offset: 4 size: 2 inside_offset: 8 }
  _updates { resource: 0x20 offset: 0 size: 1 inside_offset: 0 }
  _updates { resource: 0x99 offset: 0 size: 1 inside_offset: 0 }
}
call ID3D12CommandQueue::ExecuteCommandLists { _self: 2 _numcommandlists: 0
  _updates { resource: 0x20 offset: 0 size: 1 inside_offset: 0 }
}
end
)");
    replay.builder->ReplayFrame();
    // The only version is the creation's at 0, so the new one lies just after it.
    const auto& versions = replay.builder->Objects().at(0x20);
    // The first submission adds a single version for both of its updates of 0x20. Neither the
    // update of the unknown resource 0x99 nor the submission of zero lists adds one.
    ASSERT_EQ(versions.size(), 2u);
    auto updated = At<D3D12CommittedResource>(*replay.builder, 1, 0x20);
    ASSERT_EQ(updated->Updates().size(), 2u);
    EXPECT_EQ(updated->Updates()[0].Offset, 8u);
    EXPECT_EQ(updated->Updates()[0].Bytes.Size(), 2u);
    EXPECT_EQ(updated->Updates()[0].Bytes.Begin()[0], 0x44);
    EXPECT_EQ(updated->Updates()[1].Offset, 0u);
    // The updates go into a new object, so a lookup at the creation's index still sees the
    // resource as it was made.
    EXPECT_TRUE(At<D3D12CommittedResource>(*replay.builder, 0, 0x20)->Updates().empty());
    const std::string resources = replay.NthResult("DeclareObjectClass(\"R\")", 1);
    // The creation sends the initial bytes; each submission sends its updates at their offsets.
    EXPECT_EQ(replay.ListingFrom("AddBufferData"),
              "AddBufferData({" + resources +
                  " 0x20}, 0, 8 bytes [00 11 22 33 44 55 66 77], 0xffffffff)\n"
                  "SetProperty({" +
                  resources +
                  " 0x20}, \"Layout\", 0 0 \"D3D12_TEXTURE_LAYOUT_UNKNOWN\")\n"
                  "AddBufferData({" +
                  resources +
                  " 0x20}, 8, 2 bytes [44 55], 0x0)\n"
                  "AddBufferData({" +
                  resources +
                  " 0x20}, 0, 1 bytes [00], 0x0)\n"
                  "NextUpdateBatch(1, 0) -> 1\n" +
                  replay.Notified(1) + "NextUpdateBatch(0, 0) -> 2\n" + replay.Notified(2));
}

TEST(Submission, UpdatesOutsideTheResourceDataAreCutToWhatLiesInside)
{
    Replay replay;
    replay.Write(std::string(kUpdateFrame) + R"(
call ID3D12CommandQueue::ExecuteCommandLists { _self: 2 _numcommandlists: 1
  _updates { resource: 0x20 offset: 6 size: 100 inside_offset: 0 }
  _updates { resource: 0x20 offset: 18446744073709551615 size: 2 inside_offset: 0 }
}
end
)");
    replay.builder->ReplayFrame();
    auto updated = At<D3D12CommittedResource>(*replay.builder, 1, 0x20);
    // The resource has 8 bytes of data. Offset 6 with size 100 is cut to bytes 6 and 7, hence 2.
    // In the second update offset plus size wraps round to 1, which a check of the sum alone would
    // accept, yet it has to give 0 bytes. Both updates are kept, and the call does not count as
    // skipped.
    ASSERT_EQ(updated->Updates().size(), 2u);
    EXPECT_EQ(updated->Updates()[0].Bytes.Size(), 2u);
    EXPECT_EQ(updated->Updates()[1].Bytes.Size(), 0u);
    EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
}

} // namespace
} // namespace statebuilder_test
