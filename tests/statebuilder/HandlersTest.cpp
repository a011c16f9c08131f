// Command-list state and work handlers: snapshots of draws, bundles at the executing call, barriers,
// descriptor heaps, root arguments, names and mapped resources.
#include "StateBuilderTestSupport.h"

namespace statebuilder_test
{
namespace
{

using vastel::D3D12CommittedResource;
using vastel::D3D12GraphicsCommandList;

// Calls 0-2: two buffers and a direct list 0x30; call 3: a bundle 0x31.
constexpr const char* kFrame = R"(
pre-frame-1
call ID3D12Device::CreateCommittedResource {
  _self: 1 _ppvresource: 0x20 _pheapproperties { _type { safe: D3D12_HEAP_TYPE_UPLOAD } }
  _pdesc { _dimension { safe: D3D12_RESOURCE_DIMENSION_BUFFER } _width: 256 _height: 1 _depthorarraysize: 1 _miplevels: 1 }
}
call ID3D12Device::CreateCommittedResource {
  _self: 1 _ppvresource: 0x21 _pheapproperties { _type { safe: D3D12_HEAP_TYPE_DEFAULT } }
  _pdesc { _dimension { safe: D3D12_RESOURCE_DIMENSION_BUFFER } _width: 256 _height: 1 _depthorarraysize: 1 _miplevels: 1 }
}
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_DIRECT } _ppcommandlist: 0x30 }
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_BUNDLE } _ppcommandlist: 0x31 }
payload back-buffer 0
)";

// Returns one call line ending in a newline, so pieces can be joined and each takes the next index
// after kFrame's 0 to 3. std::to_string writes ids in decimal: list 0x30 appears as 48 and still
// names the object created as 0x30.
std::string VertexBuffer(uint64_t list, uint64_t resource, uint32_t slot)
{
    return "call ID3D12GraphicsCommandList::IASetVertexBuffers { _self: " + std::to_string(list) +
           " _startslot: " + std::to_string(slot) +
           " _pviews { _bufferlocation { _resource: " + std::to_string(resource) +
           " } _sizeinbytes: 16 _strideinbytes: 4 } }\n";
}

// A draw leaves a snapshot of its list one index past its own call: the draw at 5 makes a version
// at 6 and the dispatch at 7 one at 8. Call 6 writes to index 6 as well, so it alters that version
// in place, and what the draw saw has to be read at 5.
TEST(Draws, SnapshotAfterTheDrawKeepsWhatTheDrawSaw)
{
    Replay replay;
    replay.Write(
        std::string(kFrame) + VertexBuffer(0x30, 0x20, 0) +                                            // 4
        "call ID3D12GraphicsCommandList::DrawInstanced { _self: 0x30 _vertexcountperinstance: 3 }\n" + // 5
        VertexBuffer(0x30, 0x21, 0) +                                  // 6: changes the draw's snapshot at 6
        "call ID3D12GraphicsCommandList::Dispatch { _self: 0x30 }\n" + // 7
        "end\n");
    replay.builder->ReplayFrame();
    const auto& builder = *replay.builder;
    // At finds the newest version made at or before the given index, so asking for 5 gives the
    // state call 4 left, still with 0x20.
    EXPECT_EQ(At<D3D12GraphicsCommandList>(builder, 5, 0x30)->VertexBuffersBySlot().at(0).Resource, 0x20);
    EXPECT_EQ(At<D3D12GraphicsCommandList>(builder, 6, 0x30)->VertexBuffersBySlot().at(0).Resource, 0x21);
    EXPECT_EQ(builder.Objects().at(0x30).rbegin()->first, 8);
    EXPECT_NE(replay.host->Listing().find(".SetDraw(3, 0)"), std::string::npos);
}

TEST(Bundles, CommandsReplayAtTheExecutingCallOnTheExecutingList)
{
    Replay replay;
    // Commands on the bundle 0x31 act on the calling list 0x30 when ExecuteBundle names the
    // bundle, under the index of that call. The draw recorded at 5 thus leaves 0x30 alone until
    // call 7. Call 8 names a bundle that was never created; it is passed over without counting as
    // skipped.
    replay.Write(
        std::string(kFrame) + VertexBuffer(0x31, 0x21, 2) + // 4, recorded into the bundle
        "call ID3D12GraphicsCommandList::DrawInstanced { _self: 0x31 _vertexcountperinstance: 3 }\n" + // 5
        "call ID3D12GraphicsCommandList::Close { _self: 0x31 }\n" +                                    // 6
        "call ID3D12GraphicsCommandList::ExecuteBundle { _self: 0x30 _pcommandlist: 0x31 }\n" +        // 7
        "call ID3D12GraphicsCommandList::ExecuteBundle { _self: 0x30 _pcommandlist: 0x99 }\n" +        // 8
        "call ID3D12GraphicsCommandList::ExecuteBundle { _self: 0x31 _pcommandlist: 0x31 }\n" +        // 9
        "end\n");
    replay.builder->ReplayFrame();
    const auto& builder = *replay.builder;
    // The bundle's draw ran at call 7 on list 0x30: its snapshot lies at 8, with the bundle's vertex buffer.
    EXPECT_TRUE(At<D3D12GraphicsCommandList>(builder, 6, 0x30)->VertexBuffersBySlot().empty());
    auto executed = At<D3D12GraphicsCommandList>(builder, 7, 0x30);
    ASSERT_GE(executed->VertexBuffersBySlot().size(), 3u);
    EXPECT_EQ(executed->VertexBuffersBySlot()[2].Resource, 0x21);
    const auto& versions = builder.Objects().at(0x30);
    EXPECT_TRUE(versions.count(7) && versions.count(8));
    EXPECT_FALSE(versions.count(5) || versions.count(6));
    // A bundle executed on itself replays its commands once: ExecuteBundle is never recorded into a bundle.
    EXPECT_EQ(builder.SkippedCallCount(), 0u);
    // The self-execution at call 9 runs the recorded draw on 0x31 itself, and that draw's snapshot
    // lands at 9 + 1 = 10.
    EXPECT_EQ(builder.Objects().at(0x31).rbegin()->first, 10);
}

std::string Draw(uint64_t list, uint32_t vertices)
{
    return "call ID3D12GraphicsCommandList::DrawInstanced { _self: " + std::to_string(list) +
           " _vertexcountperinstance: " + std::to_string(vertices) + " }\n";
}

// Each execution keeps its own two snapshots, at its call and after its last draw (which replaced the
// earlier draws' snapshot there), with the bundle's last state on top of what the executing list had;
// later executions change neither.
TEST(Bundles, EachExecutionKeepsTheSnapshotsOfItsOwnCalls)
{
    Replay replay;
    // Both buffer changes of the bundle hit slot 0, 0x20 first and then 0x21, so 0x20 in that slot
    // would betray a snapshot of the first draw. Call 10 fills slot 1 of the executing list, which
    // the bundle never sets, to show what survives the second execution.
    replay.Write(std::string(kFrame) + VertexBuffer(0x31, 0x20, 0) + Draw(0x31, 3) + // 4, 5
                 VertexBuffer(0x31, 0x21, 0) + Draw(0x31, 6) +                       // 6, 7
                 "call ID3D12GraphicsCommandList::Close { _self: 0x31 }\n" +         // 8
                 "call ID3D12GraphicsCommandList::ExecuteBundle { _self: 0x30 _pcommandlist: 0x31 }\n" + // 9
                 VertexBuffer(0x30, 0x20, 1) +                                                           // 10
                 "call ID3D12GraphicsCommandList::ExecuteBundle { _self: 0x30 _pcommandlist: 0x31 }\n" + // 11
                 "end\n");
    replay.builder->ReplayFrame();
    const auto& builder = *replay.builder;
    EXPECT_EQ(builder.SkippedCallCount(), 0u);
    const auto buffers = [&](int64_t index)
    {
        std::vector<uint64_t> resources;
        for (const auto& view : At<D3D12GraphicsCommandList>(builder, index, 0x30)->VertexBuffersBySlot())
            resources.push_back(view.Resource);
        return resources;
    };
    // At 8 nothing has run on 0x30 yet. At 9 slot 0 holds the bundle's last buffer, 0x21. The
    // snapshot at 10 is changed in place by call 10, which adds 0x20 in slot 1. Call 11 replays
    // the bundle over that and keeps slot 1, and 12 is the snapshot after its last draw.
    const struct
    {
        int64_t index;
        std::vector<uint64_t> buffers;
    } cases[] = {{8, {}}, {9, {0x21}}, {10, {0x21, 0x20}}, {11, {0x21, 0x20}}, {12, {0x21, 0x20}}};
    for (const auto& c : cases)
        EXPECT_EQ(buffers(c.index), c.buffers) << "at " << c.index;
    std::vector<int64_t> indices;
    for (const auto& [index, value] : builder.Objects().at(0x30))
        indices.push_back(index);
    // Index 2 is the creation of the list. An execution runs two draws but leaves one snapshot
    // after its call, because both draws write to the same index and the later replaces the
    // earlier.
    EXPECT_EQ(indices, (std::vector<int64_t>{2, 9, 10, 11, 12}));
}

// Every command a bundle replays snapshots the executing list under the executing call's index, each
// replacing the one before; the replaced ones give their memory back, so an execution costs the same
// whatever the number of commands it replays.
TEST(Bundles, AnExecutionCostsTheSameMemoryWhateverTheCommandsItReplays)
{
    std::vector<size_t> added;
    for (int draws : {2, 64})
    {
        Replay replay;
        std::string bundle;
        // Buffers alternate so that each replayed binding really changes the list. Both draw
        // counts are even, so the last pair has an odd i and binds 0x21, the value checked below.
        for (int i = 0; i < draws; ++i)
            bundle += VertexBuffer(0x31, 0x20 + i % 2, 0) + Draw(0x31, 3);
        replay.Write(
            std::string(kFrame) + bundle + "call ID3D12GraphicsCommandList::Close { _self: 0x31 }\n" +
                "call ID3D12GraphicsCommandList::ExecuteBundle { _self: 0x30 _pcommandlist: 0x31 }\n" +
                "end\n",
            false);
        auto& builder = *replay.builder;
        // The frame is dispatched by hand instead of through ReplayFrame, to stop just before its
        // last call. The pre-frame calls go first, as they create the lists and buffers that the
        // frame refers to.
        const auto& frame = replay.loader.GetFrameCalls();
        for (const auto& record : replay.loader.GetPreFrameCalls1())
            builder.DispatchCall(record);
        for (size_t i = 0; i + 1 < frame.size(); ++i)
            builder.DispatchCall(frame[i]);
        // Measured after the bundle is recorded and closed, whose own storage may grow with the
        // draws, so the difference covers just the ExecuteBundle call.
        const size_t before = builder.StorageBytes();
        builder.DispatchCall(frame.back());
        added.push_back(builder.StorageBytes() - before);
        const int64_t executed = static_cast<int64_t>(frame.back().index);
        EXPECT_EQ(
            At<D3D12GraphicsCommandList>(builder, executed + 1, 0x30)->VertexBuffersBySlot().at(0).Resource,
            0x21)
            << draws;
    }
    EXPECT_EQ(added[0], added[1]);
}

// The four entries belong to one call, 4, so both transitions of 0x20 write the same version and
// the later state, 4, replaces COPY_DEST. The transition entries give no _type; zero is the
// transition kind in D3D12, so they are still read as such.
TEST(Barriers, TransitionsMakeVersionsAndOtherKindsOnlyReport)
{
    Replay replay;
    replay.Write(std::string(kFrame) + R"(
call ID3D12GraphicsCommandList::ResourceBarrier { _self: 0x30
  _pbarriers { _transition { _presource: 0x20 _stateafter { safe: D3D12_RESOURCE_STATE_COPY_DEST } } }
  _pbarriers { _type { safe: D3D12_RESOURCE_BARRIER_TYPE_UAV } _uav { _presource: 0x21 } }
  _pbarriers { _transition { _presource: 0x20 _stateafter { cast: 4 } } }
  _pbarriers { _transition { _presource: 0x77 _stateafter { cast: 4 } } }
}
end
)");
    replay.builder->ReplayFrame();
    const auto& builder = *replay.builder;
    EXPECT_EQ(builder.Objects().at(0x20).size(), 2u);
    EXPECT_EQ(At<D3D12CommittedResource>(builder, 4, 0x20)->ResourceState(), 4);
    EXPECT_EQ(At<D3D12CommittedResource>(builder, 3, 0x20)->ResourceState(), 0);
    EXPECT_EQ(builder.Objects().at(0x21).size(), 1u);
    const std::string r = ResultLabel(*replay.host, "DeclareObjectClass(\"R\")");
    const std::string sync = ResultLabel(*replay.host, "DeclareUsageKind(\"sync\")");
    const std::string listing = replay.host->Listing();
    for (const std::string& entry : {"AddBufferUsage(0, " + sync + ", 0, {" + r + " 0x20}",
                                     "AddBufferUsage(1, " + sync + ", 0, {" + r + " 0x21}",
                                     "AddBufferUsage(2, " + sync + ", 0, {" + r + " 0x20}"})
        EXPECT_NE(listing.find(entry), std::string::npos) << entry;
    // The first number follows the barrier's place in the array. Entry 3 names 0x77, which was
    // never created, so no usage is reported for it.
    EXPECT_EQ(listing.find("AddBufferUsage(3, "), std::string::npos);
}

// A root signature is limited to 64 DWORDs and a parameter takes at least one, so 63 is the
// highest index that can exist. Index 64 is the first value past that, and 4294967295 is the
// largest one, where index + 1 wraps to 0 in 32 bits.
TEST(RootArguments, IndexesBeyondASignatureAreRefusedAndCounted)
{
    Replay replay;
    replay.Write(std::string(kFrame) + R"(
call ID3D12GraphicsCommandList::SetGraphicsRootConstantBufferView { _self: 0x30 _rootparameterindex: 2 _bufferlocation { _resource: 0x20 _offset: 16 } }
call ID3D12GraphicsCommandList::SetComputeRootDescriptorTable { _self: 0x30 _rootparameterindex: 64 }
call ID3D12GraphicsCommandList::SetComputeRootShaderResourceView { _self: 0x30 _rootparameterindex: 4294967295 }
end
)");
    replay.builder->ReplayFrame();
    EXPECT_EQ(replay.builder->SkippedCallCount(), 2u);
    auto list = At<D3D12GraphicsCommandList>(*replay.builder, 6, 0x30);
    const auto& bound = list->GraphicsRootSignatureBindings();
    ASSERT_EQ(bound.count(2), 1u);
    EXPECT_EQ(bound.find(2)->second.BoundView.Resource, 0x20);
    EXPECT_EQ(bound.find(2)->second.BoundView.Offset, 16u);
    // Graphics and compute arguments are held apart, and a refused call leaves no empty entry
    // behind.
    EXPECT_TRUE(list->ComputeRootSignatureBindings().empty());
}

TEST(RootArguments, ConstantsAreWrittenOnlyWithinTheSixtyFourAndTheCapturedBytes)
{
    Replay replay;
    // Call 4 sets constant 63 to 7, call 5 aims one past the end and changes nothing, and call 6
    // asks for four values from offset 62 with nine bytes captured. Constant 62 becomes 1, and 63
    // goes from 7 to 2.
    replay.Write(std::string(kFrame) + R"(
call ID3D12GraphicsCommandList::SetGraphicsRoot32BitConstant { _self: 0x30 _rootparameterindex: 1 _srcdata: 7 _destoffsetin32bitvalues: 63 }
call ID3D12GraphicsCommandList::SetGraphicsRoot32BitConstant { _self: 0x30 _rootparameterindex: 1 _srcdata: 9 _destoffsetin32bitvalues: 64 }
call ID3D12GraphicsCommandList::SetGraphicsRoot32BitConstants { _self: 0x30 _rootparameterindex: 1 _num32bitvaluestoset: 4
  _psrcdata: "\001\000\000\000\002\000\000\000\003" _destoffsetin32bitvalues: 62 }
end
)");
    replay.builder->ReplayFrame();
    // Unlike a bad root index, constants out of range are clipped without counting the call as
    // skipped.
    EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
    const auto& entry = At<D3D12GraphicsCommandList>(*replay.builder, 6, 0x30)
                            ->GraphicsRootSignatureBindings()
                            .find(1)
                            ->second;
    EXPECT_EQ(entry.Type, D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS);
    EXPECT_EQ(entry.Constants[62], 1u);
    EXPECT_EQ(entry.Constants[63], 2u); // the two whole values that fit; the partial third is not written
}

TEST(Names, PrivateDataNamesOnlyUnderTheDebugNameGuids)
{
    Replay replay;
    // The GUID decides how the bytes are read. Under the first they are single-byte text that ends
    // at the first zero, so the x after it is dropped; under the second they are UTF-16 units, so
    // the first two bytes make the one letter W.
    replay.Write(std::string(kFrame) + R"(
call ID3D12Object::SetPrivateData { _self: 0x20 _guid { _data1: 0x429b8c22 _data2: 0x9188 _data3: 0x4b0c
  _data4: [0x87, 0x42, 0xac, 0xb0, 0xbf, 0x85, 0xc2, 0x00] } _pdata: "Buf\000x" }
call ID3D12Object::SetPrivateData { _self: 0x21 _guid { _data1: 0x4cca5fd8 _data2: 0x921f _data3: 0x42c8
  _data4: [0x85, 0x66, 0x70, 0xca, 0xf2, 0xa9, 0xb7, 0x41] } _pdata: "W\000\000\000" }
call ID3D12Object::SetPrivateData { _self: 0x21 _guid { _data1: 1 } _pdata: "no" }
end
)");
    replay.builder->ReplayFrame();
    const std::string r = ResultLabel(*replay.host, "DeclareObjectClass(\"R\")");
    // Cuts the listing from the first naming to the next OnCall, so the exact match also shows
    // that a single naming was written there.
    EXPECT_EQ(
        replay.ListingFrom("SetObjectName").substr(0, replay.ListingFrom("SetObjectName").find("OnCall")),
        "SetObjectName({" + r + " 0x20}, \"Buf\")\n");
    EXPECT_NE(replay.host->Listing().find("SetObjectName({" + r + " 0x21}, \"W\")"), std::string::npos);
    EXPECT_EQ(replay.host->Listing().find("\"no\""), std::string::npos);
}

TEST(DescriptorHeaps, OnlyAChangeOfHeapsMakesAVersion)
{
    Replay replay;
    // Call 4 creates the heap and call 5 binds it, which adds a version to the one from call 2.
    // Call 6 binds the same heap again and call 7 claims five heaps while naming one; neither adds
    // a version or counts as skipped.
    replay.Write(std::string(kFrame) + R"(
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x80 _pdescriptorheapdesc { _numdescriptors: 4 }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x1000 _descriptor_handle_increment_size: 32 }
call ID3D12GraphicsCommandList::SetDescriptorHeaps { _self: 0x30 _numdescriptorheaps: 1 _ppdescriptorheaps: 0x80 }
call ID3D12GraphicsCommandList::SetDescriptorHeaps { _self: 0x30 _numdescriptorheaps: 1 _ppdescriptorheaps: 0x80 }
call ID3D12GraphicsCommandList::SetDescriptorHeaps { _self: 0x30 _numdescriptorheaps: 5 _ppdescriptorheaps: 0x80 }
end
)");
    replay.builder->ReplayFrame();
    const auto& versions = replay.builder->Objects().at(0x30);
    EXPECT_EQ(versions.size(), 2u);
    EXPECT_TRUE(versions.count(5));
    EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
}

TEST(Names, ResourcesAreNamedFromTheirUtf16TextAndOtherObjectsAreNot)
{
    Replay replay;
    // Each character takes two bytes, low byte first, and the text ends at a two-byte zero. Object
    // 0x30 is a command list, so no naming appears for it.
    replay.Write(std::string(kFrame) + R"(
call ID3D12Object::SetName { _self: 0x20 _name: "T\000e\000x\000\000\000" }
call ID3D12Object::SetName { _self: 0x30 _name: "L\000\000\000" }
call ID3D12Object::SetName { _self: 0x21 _name: "" }
end
)");
    replay.builder->ReplayFrame();
    const std::string r = ResultLabel(*replay.host, "DeclareObjectClass(\"R\")");
    EXPECT_NE(replay.host->Listing().find("SetObjectName({" + r + " 0x20}, \"Tex\")"), std::string::npos);
    EXPECT_EQ(replay.host->Listing().find("SetObjectName({" + r + " 0x30}"), std::string::npos);
    EXPECT_NE(replay.host->Listing().find("SetObjectName({" + r + " 0x21}, \"\")"), std::string::npos);
}

TEST(Contents, MapMarksUploadBuffersDynamicAndCopiesMarkTheirDestination)
{
    Replay replay;
    replay.Write(std::string(kFrame) + R"(
call ID3D12Resource::Map { _self: 0x21 }
call ID3D12Resource::Map { _self: 0x20 }
call ID3D12GraphicsCommandList::CopyResource { _self: 0x30 _pdstresource: 0x21 _psrcresource: 0x20 }
end
)",
                 false);
    replay.builder->ReplayFrame();
    const auto& builder = *replay.builder;
    EXPECT_TRUE(At<D3D12CommittedResource>(builder, 5, 0x20)->Dynamic());
    // 0x21 lies in a default heap and is dynamic by call 5 as well, before the copy at call 6
    // writes to it.
    EXPECT_TRUE(At<D3D12CommittedResource>(builder, 5, 0x21)->Dynamic());
    // The copy leaves a snapshot one past its call, as draws do, so call 6 is read at 7. The pair
    // holds the destination first, then the source.
    auto copied = At<D3D12GraphicsCommandList>(builder, 7, 0x30);
    EXPECT_EQ(copied->GetCopyResource(), std::make_pair(vastel::DXObjectID(0x21), vastel::DXObjectID(0x20)));
    EXPECT_EQ(builder.Objects().at(0x30).rbegin()->first, 7);
}

} // namespace
} // namespace statebuilder_test
