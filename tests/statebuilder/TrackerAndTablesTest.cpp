// The pipeline-state tracker's blocks and bindings, the dispatcher's table and the meta-command table.
#include <algorithm>

#include "StateBuilderTestSupport.h"
#include "capture/calls/CallTokens.h"
#include "reflection/D3D12TypeTable.h"
#include "statebuilder/Handlers.h"
#include "statebuilder/PipelineStateTracker.h"

namespace statebuilder_test
{
namespace
{

using Qor::Reflection::D3D12Type;
using Qor::StateBuilder::PipelineStateTracker;

// Copies the host's lines from index `from` to the end. Callers take `host.lines.size()` just
// before the step under test, so the lines written while the tracker was built stay out of the
// comparison. `from` must not exceed the number of lines; when they are equal the result is empty.
std::vector<std::string> LinesFrom(const RecordingHost& host, size_t from)
{
    return std::vector<std::string>(host.lines.begin() + static_cast<std::ptrdiff_t>(from), host.lines.end());
}

// Follows one description from AddState to the host: the block is sent once, BindState refers to
// it by id and size, and each ResetBindings clears the list.
TEST(PipelineStateTracker, BlockCoversWhatTheDescriptionPointsToAndBindsWithItsSize)
{
    RecordingHost host;
    Qor::Reflection::D3D12TypeTable types;
    PipelineStateTracker tracker(host, &types.Structure(D3D12Type::D3D12_ROOT_SIGNATURE_DESC), "GRS");
    // The description points to `parameters`, and the first parameter points to `ranges`, so the
    // tracker has to follow two levels of pointers to find all the memory. The CBV parameter has
    // no pointer to follow.
    D3D12_DESCRIPTOR_RANGE ranges[2] = {};
    D3D12_ROOT_PARAMETER parameters[2] = {};
    parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameters[0].DescriptorTable = {2, ranges};
    parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
    const D3D12_ROOT_SIGNATURE_DESC desc{2, parameters, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE};
    // Taken after the constructor, which has already declared its names and its list on the host.
    const size_t before = host.lines.size();
    tracker.AddState(0x50, &desc);
    tracker.AddState(0x50, &desc); // a second description for the id is refused
    ASSERT_EQ(tracker.States().size(), 1u);
    const uint64_t size = tracker.States().at(0x50);
    // A lower bound, which leaves room for padding between the copied parts. On a 64-bit build it
    // is 40 + 2 * 32 + 2 * 20 = 144 bytes. The exact size is then expected in both the block's
    // line and the binding's line.
    EXPECT_GE(size, sizeof desc + sizeof parameters + sizeof ranges);
    tracker.BindState(0x50, 0);
    tracker.BindState(0x51, 0); // never added: nothing reaches the host
    tracker.ResetBindings();
    tracker.ResetBindings();
    // The numbers in labels such as name5, kind4 and list1 follow from what the tracker's
    // constructor asks of a fresh host, so another declaration there can shift them.
    const std::string cls = ResultLabel(host, "name5.Derive()");
    EXPECT_EQ(
        LinesFrom(host, before),
        (std::vector<std::string>{
            "AddBufferData({" + cls + " 0x50}, 0, " + std::to_string(size) + " bytes, 0xffffffff)",
            "list1.AddBufferUsage(0, kind4, 0, {" + cls + " 0x50}, {0x0 0 " + std::to_string(size) + " 0 0})",
            "list1.Clear()", "list1.Clear()"}));
}

// Nothing is bound here, so the record gets the binding list even while it is empty.
TEST(PipelineStateTracker, AttachToRecordAddsTheBindingsAndTheStructure)
{
    RecordingHost host;
    Qor::Reflection::D3D12TypeTable types;
    PipelineStateTracker tracker(host, &types.Structure(D3D12Type::D3D12_COMPUTE_PIPELINE_STATE_DESC),
                                 "CPSO");
    // Created before `before` is taken, so the line for its creation is not among those compared.
    auto* record = host.CreateRecord(nullptr, 0);
    const size_t before = host.lines.size();
    tracker.AttachToRecord(record);
    EXPECT_EQ(LinesFrom(host, before),
              (std::vector<std::string>{"record7.SetField(name2, list1)",
                                        "record7.AddMember(name2, read, 0, 0xffffffffffffffff) -> member8",
                                        "member8.SetStructure(structure)"}));
}

TEST(Dispatcher, RowsKeepTheirOrderAndEachTokenHasOneRow)
{
    using namespace vastel::tokens;
    // Calls in the order of the dispatcher's table; the table keeps this relative order.
    const uint64_t order[] = {D3DCompiler_D3DCompile2,
                              DXGI_IDXGISwapChain_GetBuffer,
                              D3D12_ID3D12Device_CreateGraphicsPipelineState,
                              D3D12_ID3D12Device_CreateComputePipelineState,
                              D3D12_ID3D12Device2_CreatePipelineState,
                              D3D12_ID3D12Device_CreateCommittedResource,
                              D3D12_ID3D12Device_CreatePlacedResource,
                              D3D12_ID3D12Device_CreateReservedResource,
                              D3D12_ID3D12Device_CreateCommandList,
                              D3D12_ID3D12Device_CreateCommandSignature,
                              D3D12_ID3D12Device_CreateDescriptorHeap,
                              D3D12_ID3D12CommandAllocator_Reset,
                              D3D12_ID3D12GraphicsCommandList_ClearState,
                              D3D12_ID3D12GraphicsCommandList_Close,
                              D3D12_ID3D12GraphicsCommandList_Reset,
                              D3D12_ID3D12CommandQueue_ExecuteCommandLists,
                              D3D12_ID3D12CommandQueue_Signal,
                              D3D12_ID3D12PipelineLibrary_LoadGraphicsPipeline,
                              D3D12_ID3D12PipelineLibrary_LoadComputePipeline,
                              D3D12_ID3D12PipelineLibrary1_LoadPipeline};
    // Keeps the table's own order for the position checks below; the duplicate check sorts a copy.
    std::vector<uint64_t> rows;
    for (size_t i = 0; i < vastel::kDispatchRowCount; ++i)
        rows.push_back(vastel::kDispatchRows[i].token);
    std::vector<uint64_t> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    // Sorting puts equal tokens side by side, so reaching the end means that no token has two
    // rows: {5, 3, 5} would become {3, 5, 5} and stop at the first 5.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    size_t last = 0;
    for (uint64_t token : order)
    {
        const auto at = std::find(rows.begin(), rows.end(), token);
        if (at == rows.end())
            continue; // a row of a later handler
        const size_t position = static_cast<size_t>(at - rows.begin());
        // Positions 0, 2, 5 pass, while 0, 5, 2 fail at the 2. Rows that `order` does not list may
        // stand anywhere between. Equality has to pass because `last` starts at 0, where the first
        // token may be.
        EXPECT_GE(position, last) << std::hex << token;
        last = position;
    }
}

TEST(Dispatcher, RecognisedCallsAndEmptyLoadsChangeNothingWhileSignaturesStoreAnyId)
{
    Replay replay;
    // Calls are numbered from 0 across the payload marker: the signature is call 1, the three
    // states are calls 2 to 4, and the two frame calls are 5 and 6.
    replay.Write(R"(
pre-frame-1
call ID3D12PipelineLibrary::LoadComputePipeline { _self: 9 _pppipelinestate: 0 }
call ID3D12Device::CreateCommandSignature { _self: 1 _ppvcommandsignature: 0 _prootsignature: 0x60 }
call ID3D12Device2::CreatePipelineState { _self: 1 _pppipelinestate: 0x41 _pdesc { _cs { _pshaderbytecode: "" } } }
call ID3D12Device2::CreatePipelineState { _self: 1 _pppipelinestate: 0x42 _pdesc { _cs { _pshaderbytecode: "dxbc" } } }
call ID3D12PipelineLibrary1::LoadPipeline { _self: 9 _pppipelinestate: 0x43 _pdesc { _vs { _pshaderbytecode: "vs" } } }
payload back-buffer 0
call ID3D12CommandAllocator::Reset { _self: 5 }
call ID3D12CommandQueue::Signal { _self: 2 }
end
)");
    replay.builder->ReplayFrame();
    const auto& objects = replay.builder->Objects();
    // The signature and three pipeline states. The load that gave id 0 stores nothing, though the
    // signature is kept under that same id.
    EXPECT_EQ(objects.size(), 4u);
    auto signature = At<vastel::D3D12CommandSignature>(*replay.builder, 1, 0);
    ASSERT_TRUE(signature);
    EXPECT_EQ(static_cast<uint64_t>(signature->GetRootSignature()), 0x60u);
    // An empty compute bytecode makes 0x41 a graphics state; 0x42 has some bytes there and becomes
    // a compute state.
    EXPECT_TRUE(At<vastel::D3D12GraphicsPipelineState>(*replay.builder, 2, 0x41));
    EXPECT_TRUE(At<vastel::D3D12ComputePipelineState>(*replay.builder, 3, 0x42));
    EXPECT_TRUE(At<vastel::D3D12GraphicsPipelineState>(*replay.builder, 4, 0x43));
    // The three states each sent one block: graphics ones to "GPSO", the compute one to "CPSO".
    const std::string gpso = ResultLabel(*replay.host, "name17.Derive()");
    // A label that is not found comes back as "none", which makes the searches below fail.
    const std::string cpso = ResultLabel(*replay.host, "name23.Derive()");
    const std::string listing = replay.host->Listing();
    EXPECT_NE(listing.find("AddBufferData({" + gpso + " 0x41}"), std::string::npos);
    EXPECT_NE(listing.find("AddBufferData({" + cpso + " 0x42}"), std::string::npos);
    EXPECT_NE(listing.find("AddBufferData({" + gpso + " 0x43}"), std::string::npos);
    // ListingFrom returns everything after the first match, so this also shows that Reset and
    // Signal add no other host lines and that pre-frame calls are not notified.
    EXPECT_EQ(replay.ListingFrom("OnCallRecorded"), replay.Notified(5) + replay.Notified(6));
}

TEST(MetaCommands, NamesParametersAndHeapsFromThePreFrameCalls)
{
    Replay replay;
    // Name texts are UTF-16LE: "A" then "B" for the second enumeration of the same command.
    replay.Write(R"(
pre-frame-1
call ID3D12Device5::EnumerateMetaCommands { _self: 1 _pnummetacommands: 1
  _pdescs { _id { _data1: 7 _data4: [1, 2, 3, 4, 5, 6, 7, 8] } _name: "A\000" } }
call ID3D12Device5::EnumerateMetaCommands { _self: 1 _pnummetacommands: 1
  _pdescs { _id { _data1: 7 _data4: [1, 2, 3, 4, 5, 6, 7, 8] } _name: "B\000" } }
call ID3D12Device5::EnumerateMetaCommandParameters { _self: 1 _commandid { _data1: 7 _data4: [1, 2, 3, 4, 5, 6, 7, 8] }
  _stage { safe: D3D12_META_COMMAND_PARAMETER_STAGE_EXECUTION } _pparametercount: 2 }
call ID3D12Device5::EnumerateMetaCommandParameters { _self: 1 _commandid { _data1: 7 _data4: [1, 2, 3, 4, 5, 6, 7, 8] }
  _stage { safe: D3D12_META_COMMAND_PARAMETER_STAGE_EXECUTION } _pparametercount: 2
  _pparameterdescs { _name: "i\000" _structureoffset: 0 } _pparameterdescs { _name: "o\000" _structureoffset: 8 } }
call ID3D12Device5::CreateMetaCommand { _self: 1 _commandid { _data1: 7 _data4: [1, 2, 3, 4, 5, 6, 7, 8] } _ppmetacommand: 0x70 }
call ID3D12Device5::CreateMetaCommand { _self: 1 _commandid { _data1: 8 } _ppmetacommand: 0x71 }
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x80 _gpu_descriptor_handle_for_heap_start_ptr: 0x9000 }
payload back-buffer 0
end
)");
    replay.builder->ReplayFrame();
    const vastel::MetaCommandTable* table = replay.builder->MetaCommandNames();
    ASSERT_TRUE(table);
    // The later enumeration of the same command id replaces the name "A".
    EXPECT_EQ(table->FindName(0x70), "B");
    // 0x71 was created from a command id that was not enumerated, and 0x72 was not created at all;
    // both give an empty name.
    EXPECT_EQ(table->FindName(0x71), "");
    EXPECT_EQ(table->FindName(0x72), "");
    // Stage 2 is D3D12_META_COMMAND_PARAMETER_STAGE_EXECUTION. The first parameter call gives only
    // a count, the second the two descriptions.
    const auto* execution = table->ParameterDescs(0x70, 2);
    ASSERT_TRUE(execution);
    ASSERT_EQ(execution->size(), 2u);
    EXPECT_EQ((*execution)[1].StructureOffset, 8u);
    EXPECT_EQ((*execution)[1].Name[0], L'o');
    // A known command answers a stage without parameters with an empty list, whereas the unknown
    // ones below give null.
    EXPECT_TRUE(table->ParameterDescs(0x70, 0)->empty());
    EXPECT_EQ(table->ParameterDescs(0x71, 2), nullptr);
    EXPECT_EQ(table->ParameterDescs(0x99, 2), nullptr);
    // Keyed by the heap's GPU start handle, with the heap's id as the value.
    EXPECT_EQ(table->Heaps(), (std::map<uint64_t, uint64_t>{{0x9000, 0x80}}));
}

} // namespace
} // namespace statebuilder_test
