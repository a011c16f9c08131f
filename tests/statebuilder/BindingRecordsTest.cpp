// Usage records of draws and dispatches: root-signature members and registers, root descriptors and their
// sizes, render targets, depth, index and vertex buffers, input and render-target layouts, primitive codes.
#include <algorithm>
#include <limits>
#include <map>
#include <sstream>

#include "RecordSummary.h"
#include "StateBuilderTestSupport.h"
#include "statebuilder/Handlers.h"

namespace statebuilder_test
{
namespace
{

using vastel::D3D12GraphicsCommandList;
using vastel::D3D12GraphicsPipelineState;
using vastel::Handlers;

// ---- frames ----

std::string Buffer(uint64_t id, uint64_t width)
{
    // The id is written in decimal: Buffer(0x20, 1024) produces "_ppvresource: 32", which is the
    // same object that the hand-written calls refer to as 0x20.
    return "call ID3D12Device::CreateCommittedResource { _self: 1 _ppvresource: " + std::to_string(id) +
           " _pheapproperties { _type { safe: D3D12_HEAP_TYPE_DEFAULT } } _pdesc { _dimension { safe: "
           "D3D12_RESOURCE_DIMENSION_BUFFER } _width: " +
           std::to_string(width) + " _height: 1 _depthorarraysize: 1 _miplevels: 1 } }\n";
}

// Calls 0-1 buffers 0x20 (1024 bytes) and 0x21 (256 bytes); 2 a resource heap 0x80 (GPU start 0x8000000000,
// increment 32) and 3 a sampler heap 0x81 (0x9000000000, increment 16); 4 the root signature 0x50 with one
// parameter of every kind and a static sampler; 5 the graphics state 0x41, 6 the compute state 0x40, both
// on 0x50; 7 the list 0x30.
const std::string kFrame = "pre-frame-1\n" + Buffer(0x20, 1024) + Buffer(0x21, 256) + R"(
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x80
  _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV } _numdescriptors: 32 _flags { safe: D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE } }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x1000 _gpu_descriptor_handle_for_heap_start_ptr: 0x8000000000 _descriptor_handle_increment_size: 32 }
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x81
  _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER } _numdescriptors: 8 _flags { safe: D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE } }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x5000 _gpu_descriptor_handle_for_heap_start_ptr: 0x9000000000 _descriptor_handle_increment_size: 16 }
call ID3D12Device::CreateRootSignature { _self: 1 _ppvrootsignature: 0x50 _numrootparameters: 6
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_ALL } _constants { _shaderregister: 0 _num32bitvalues: 4 } }
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_CBV } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_PIXEL } _descriptor { _shaderregister: 1 } }
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_SRV } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_VERTEX } _descriptor { _shaderregister: 2 _registerspace: 1 } }
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_UAV } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_DOMAIN } _descriptor { _shaderregister: 3 } }
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_VERTEX }
    _descriptortable { _numdescriptorranges: 2
      _pdescriptorranges { _rangetype { safe: D3D12_DESCRIPTOR_RANGE_TYPE_SRV } _numdescriptors: 4 _baseshaderregister: 0 _offsetindescriptorsfromtablestart: 0xFFFFFFFF }
      _pdescriptorranges { _rangetype { safe: D3D12_DESCRIPTOR_RANGE_TYPE_UAV } _numdescriptors: 2 _baseshaderregister: 0 _offsetindescriptorsfromtablestart: 0xFFFFFFFF } } }
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_PIXEL }
    _descriptortable { _numdescriptorranges: 1
      _pdescriptorranges { _rangetype { safe: D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER } _numdescriptors: 2 _baseshaderregister: 1 _offsetindescriptorsfromtablestart: 0 } } }
  _numstaticsamplers: 1
  _pstaticsamplers { _shaderregister: 0 _shadervisibility { safe: D3D12_SHADER_VISIBILITY_PIXEL } }
}
call ID3D12Device::CreateGraphicsPipelineState { _self: 1 _pppipelinestate: 0x41 _pdesc { _prootsignature: 0x50
  _inputlayout { _numelements: 3
    _pinputelementdescs { _semanticname: "POSITION" _format { safe: DXGI_FORMAT_R32G32B32_FLOAT } _inputslot: 0 _alignedbyteoffset: 0 _inputslotclass { safe: D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA } }
    _pinputelementdescs { _semanticname: "OFFSET" _semanticindex: 1 _format { safe: DXGI_FORMAT_R32G32_FLOAT } _inputslot: 1 _alignedbyteoffset: 4 _inputslotclass { safe: D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA } _instancedatasteprate: 2 }
    _pinputelementdescs { _semanticname: "COLOR" _format { safe: DXGI_FORMAT_R8G8B8A8_UNORM } _inputslot: 1 _alignedbyteoffset: 12 _inputslotclass { cast: 7 } _instancedatasteprate: 2 } } } }
call ID3D12Device::CreateComputePipelineState { _self: 1 _pppipelinestate: 0x40 _pdesc { _prootsignature: 0x50 _cs { _pshaderbytecode: "cs" } } }
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_DIRECT } _ppcommandlist: 0x30 }
payload back-buffer 0
)";

// Binds heaps, the signature and every kind of root argument on the list's graphics or compute side:
// the resource table at heap index 10, the sampler table at sampler-heap index 3.
std::string BindEverything(const std::string& side, uint64_t state)
{
    // Emits nine calls, and their order matters. The signature comes before the root arguments
    // because binding a new one starts all of its parameters afresh. The handles give the table
    // positions: 0x140 past the heap start over an increment of 32 is index 10, and 0x30 over 16
    // is index 3.
    const std::string list = "call ID3D12GraphicsCommandList::";
    const std::string self = " { _self: 0x30 ";
    // The offsets are chosen for the size checks. The constant buffer view starts at 768 of 1024
    // bytes and has 256 left, the shader resource view covers its 256-byte buffer from the start,
    // and the unordered access view starts at 300, past the end of the same buffer.
    return list + "SetDescriptorHeaps" + self +
           "_numdescriptorheaps: 2 _ppdescriptorheaps: [0x80, 0x81] }\n" + list + "Set" + side +
           "RootSignature" + self + "_prootsignature: 0x50 }\n" + list + "SetPipelineState" + self +
           "_ppipelinestate: " + std::to_string(state) + " }\n" + list + "Set" + side + "Root32BitConstants" +
           self + "_rootparameterindex: 0 _num32bitvaluestoset: 1 _psrcdata: \"\\001\\000\\000\\000\" }\n" +
           list + "Set" + side + "RootConstantBufferView" + self +
           "_rootparameterindex: 1 _bufferlocation { _resource: 0x20 _offset: 768 } }\n" + list + "Set" +
           side + "RootShaderResourceView" + self +
           "_rootparameterindex: 2 _bufferlocation { _resource: 0x21 } }\n" + list + "Set" + side +
           "RootUnorderedAccessView" + self +
           "_rootparameterindex: 3 _bufferlocation { _resource: 0x21 _offset: 300 } }\n" + list + "Set" +
           side + "RootDescriptorTable" + self +
           "_rootparameterindex: 4 _basedescriptor { _absolute: 0x8000000140 } }\n" + list + "Set" + side +
           "RootDescriptorTable" + self +
           "_rootparameterindex: 5 _basedescriptor { _absolute: 0x9000000030 } }\n";
}

// The members every record of the frame's root signature gets, in order.
const std::string kSignatureMembers = "member slots read 0-0 | vertex b0 | pixel b0 | hull b0 | domain b0 | "
                                      "geometry b0 | compute b0 | library b0\n"
                                      "member slots read 1-1 | pixel b1\n"
                                      "member slots read 2-2 | vertex t2 space 1\n"
                                      "member slots written 3-3 | domain u3\n"
                                      "member registers read 10-13 | vertex t0\n"
                                      "member registers written 14-15 | vertex u0\n"
                                      "member heap samplers read 3-4 | structure | pixel s1\n"
                                      "member static samplers read 0-0 | structure | pixel s0\n";

// Calls 8-16 bind everything for the side; then the given calls follow.
struct BoundFrame : Replay
{
    // The creation calls take indices 0 to 7 and the nine binding calls 8 to 16, so the first call
    // passed in is number 17. The tests below depend on this whenever they name a call index.
    void Write(const std::string& side, uint64_t state, const std::string& calls, bool withHost = true)
    {
        // The qualification is needed: this struct's own Write hides the inherited one.
        Replay::Write(kFrame + BindEverything(side, state) + calls + "end\n", withHost);
    }
    // Works in two lookups in the host's log: first the label of the node created for this
    // pipeline state, then the nth record created from that node. The result is "none" if the
    // state had fewer records, which the first test uses to show that nothing was rebuilt.
    std::string PipelineRecord(uint64_t state, int nth = 1) const
    {
        return ResultLabel(*host,
                           "CreateRecord(" +
                               ResultLabel(*host, "CreatePipelineNode(" + RecordingHost::Hex(state) + ")"),
                           nth);
    }
};

// The bindings do not change between the two draws, so one record must serve both. The root
// members come first in the expected text, then the output and input members, and both SetDraw
// lines land on that single record.
TEST(BindingRecords, ADrawRecordsEveryRootParameterKindAndBothHeapsOnce)
{
    BoundFrame replay;
    replay.Write(
        "Graphics", 0x41,
        "call ID3D12GraphicsCommandList::DrawInstanced { _self: 0x30 _vertexcountperinstance: 3 }\n"
        "call ID3D12GraphicsCommandList::DrawInstanced { _self: 0x30 _vertexcountperinstance: 6 }\n");
    replay.builder->ReplayFrame();
    // A call that fails is skipped rather than stopping the replay, so this check comes first:
    // otherwise a missing line in the summary could stem from a call that never ran.
    ASSERT_EQ(replay.builder->SkippedCallCount(), 0u);
    const std::string record = replay.PipelineRecord(0x41);
    // The table members follow from its position at heap index 10. Four read descriptors take
    // entries 10 to 13, and the two written ones are appended at 14 and 15. The sampler table at
    // index 3 takes 3 and 4.
    EXPECT_EQ(RecordSummary(*replay.host, record),
              "field slots\nfield static samplers\nfield registers\nfield heap samplers\n" +
                  kSignatureMembers +
                  "field RTVs\n"
                  "member RTVs written 0-all\n"
                  "field DSVs\n"
                  "member DSVs written 0-0\n"
                  "member DSVs written 1-1\n"
                  "field IBVs\n"
                  "member IBVs read 0-all | layout \"\"\n"
                  "field VBVs\n"
                  "field commands\n"
                  "member commands read 0-0\n"
                  "member commands read 1-1\n"
                  "holder SetTopology(0)\n"
                  "holder SetInputLayout\n"
                  "holder SetPositionLayout\n"
                  "field GRS\n"
                  "member GRS read 0-all | structure\n"
                  "field GPSO\n"
                  "member GPSO read 0-all | structure\n"
                  "holder SetDraw(3)\n"
                  "holder SetDraw(6)\n");
    // The second draw changed nothing: it reports the same record and builds none.
    EXPECT_EQ(replay.PipelineRecord(0x41, 2), "none");
    // Call 17 is the first draw and 18 the second, so the text between their notifications is the
    // work done for the second draw.
    const std::string second = Between(*replay.host, "OnCallRecorded(17, ", "OnCallRecorded(18, ");
    EXPECT_EQ(second.find("CreateRecord("), std::string::npos) << second;
    // The notification of the second draw must carry the label of the first draw's record.
    EXPECT_NE(replay.host->Listing().find("OnCallRecorded(18, " + record + ")"), std::string::npos);
}

// Dispatches are calls 17, 18 and 20; call 19 moves the resource table. The first two must share a
// record and the third must get a new one, this time through the compute side's bindings and
// state.
TEST(BindingRecords, TwoDispatchesWithoutAChangeShareOneComputeRecord)
{
    BoundFrame replay;
    replay.Write("Compute", 0x40,
                 "call ID3D12GraphicsCommandList::Dispatch { _self: 0x30 }\n"
                 "call ID3D12GraphicsCommandList::Dispatch { _self: 0x30 }\n"
                 "call ID3D12GraphicsCommandList::SetComputeRootDescriptorTable { _self: 0x30 "
                 "_rootparameterindex: 4 _basedescriptor { _absolute: 0x8000000000 } }\n"
                 "call ID3D12GraphicsCommandList::Dispatch { _self: 0x30 }\n");
    replay.builder->ReplayFrame();
    ASSERT_EQ(replay.builder->SkippedCallCount(), 0u);
    const std::string record = replay.PipelineRecord(0x40);
    // Same root members as for a draw, since both states use one signature, but no render target,
    // depth, index or vertex fields follow them.
    EXPECT_EQ(RecordSummary(*replay.host, record),
              "field slots\nfield static samplers\nfield registers\nfield heap samplers\n" +
                  kSignatureMembers +
                  "field commands\n"
                  "member commands read 0-0\n"
                  "member commands read 1-1\n"
                  "field CRS\n"
                  "member CRS read 0-all | structure\n"
                  "field CPSO\n"
                  "member CPSO read 0-all | structure\n");
    // Calls 17 and 18 are both reported with the first record's label.
    EXPECT_NE(replay.host->Listing().find("OnCallRecorded(17, " + record + ")\n"), std::string::npos);
    EXPECT_NE(replay.host->Listing().find("OnCallRecorded(18, " + record + ")\n"), std::string::npos);
    // A new table is a change: the third dispatch rebuilds, with the table now at heap index 0.
    const std::string rebuilt = replay.PipelineRecord(0x40, 2);
    // Call 20 must name the second record built for the state, not the first.
    EXPECT_NE(replay.host->Listing().find("OnCallRecorded(20, " + rebuilt + ")\n"), std::string::npos);
    const std::string summary = RecordSummary(*replay.host, rebuilt);
    // The new handle is the heap start itself, so the ranges move from 10-13 and 14-15 down to 0-3
    // and 4-5.
    EXPECT_NE(
        summary.find("member registers read 0-3 | vertex t0\nmember registers written 4-5 | vertex u0\n"),
        std::string::npos)
        << summary;
}

// Root descriptors are reported twice: once when they are bound and again at the draw, when the
// constant buffer sizes are known. The test checks both reports, because only the second one can
// give the constant buffer view a size.
TEST(BindingRecords, RootDescriptorsAreReportedWithTheirBufferRangesAtTheDraw)
{
    BoundFrame replay;
    replay.Write(
        "Graphics", 0x41,
        "call ID3D12GraphicsCommandList::DrawInstanced { _self: 0x30 _vertexcountperinstance: 3 }\n");
    replay.builder->ReplayFrame();
    // Labels are taken from the host, not written out, because they depend on the order in which
    // the replay created its objects.
    const auto& usage = replay.builder->ListUsage().at(0x30);
    const std::string slots = replay.host->Label(usage.graphicsRootDescriptors);
    const std::string r = ResultLabel(*replay.host, "DeclareObjectClass(\"R\")");
    const auto kind = [&](const char* text)
    { return ResultLabel(*replay.host, "DeclareUsageKind(\"" + std::string(text) + "\")"); };
    // The unordered access kind is not used as declared but through a variant derived from it with
    // flags, so its label is that of the derived object.
    const std::string uav = ResultLabel(*replay.host, kind("UAV") + ".WithFlags(");
    // At the draw the list is rewritten: constants in their 256 bytes of the pseudo buffer, the CBV with
    // what is left of its buffer (no shader declares its size), the SRV whole, the UAV past its end empty.
    const std::string atDraw = Between(*replay.host, slots + ".Clear()", "record");
    // The last braces hold a format key, an offset, a size and a stride, then one more value. For
    // the constant buffer view the size is 1024 - 768 = 256. For the unordered access view the
    // offset 300 exceeds the 256 bytes of buffer 0x21, so the size is 0 and does not wrap around.
    EXPECT_EQ(atDraw, slots + ".Clear()\n" + slots + ".AddBufferUsage(0, " + kind("const") + ", 0, {" + r +
                          " 0x0}, {0x0 0 256 0 0})\n" + slots + ".AddBufferUsage(1, " + kind("CBV") +
                          ", 0, {" + r + " 0x20}, {0x0 768 256 0 0})\n" + slots + ".AddBufferUsage(2, " +
                          kind("SRV") + ", 0, {" + r + " 0x21}, {0x0 0 256 0 0})\n" + slots +
                          ".AddBufferUsage(3, " + uav + ", 0, {" + r + " 0x21}, {0x0 300 0 0 0})\n");
    // When bound, before any draw measured the constant buffers, the CBV has size 0.
    EXPECT_NE(replay.host->Listing().find(slots + ".AddBufferUsage(1, " + kind("CBV") + ", 0, {" + r +
                                          " 0x20}, {0x0 768 0 0 0})"),
              std::string::npos);
}

// Root constants live in a pseudo buffer with 64 slots of 4 bytes for each parameter. The writes
// aim at parameters of other kinds as well, and one comes from the compute side, so neither the
// parameter's type nor the side changes where the data lands.
TEST(BindingRecords, RootConstantsReachTheirPartOfThePseudoBuffer)
{
    BoundFrame replay;
    replay.Write("Graphics", 0x41, R"(
call ID3D12GraphicsCommandList::SetGraphicsRootSignature { _self: 0x30 _prootsignature: 0x50 }
call ID3D12GraphicsCommandList::SetGraphicsRoot32BitConstants { _self: 0x30 _rootparameterindex: 1 _num32bitvaluestoset: 3
  _psrcdata: "\001\000\000\000\002\000\000\000\003\000\000\000" _destoffsetin32bitvalues: 2 }
call ID3D12GraphicsCommandList::SetGraphicsRoot32BitConstant { _self: 0x30 _rootparameterindex: 2 _srcdata: 0x0a0b0c0d _destoffsetin32bitvalues: 63 }
call ID3D12GraphicsCommandList::SetGraphicsRoot32BitConstant { _self: 0x30 _rootparameterindex: 2 _srcdata: 9 _destoffsetin32bitvalues: 64 }
call ID3D12GraphicsCommandList::SetComputeRoot32BitConstants { _self: 0x30 _rootparameterindex: 3 _num32bitvaluestoset: 2
  _psrcdata: "\007\000\000\000" _destoffsetin32bitvalues: 62 }
)");
    replay.builder->ReplayFrame();
    // The write to constant 64 is dropped without making its call fail, so the count of skipped
    // calls stays at zero.
    ASSERT_EQ(replay.builder->SkippedCallCount(), 0u);
    const std::string r = ResultLabel(*replay.host, "DeclareObjectClass(\"R\")");
    std::string sent;
    // Object 0x0 is the pseudo buffer, so the prefix keeps only the uploads of root constants, in
    // the order in which they were sent.
    for (const std::string& line : replay.host->lines)
        if (line.rfind("AddBufferData({" + r + " 0x0}", 0) == 0)
            sent += line + "\n";
    // The signature starts all six parameters at zero once (the second bind of it changes nothing); then
    // each write lands at (parameter x 64 + constant) x 4, and a constant past the 64th is not sent.
    EXPECT_EQ(sent,
              "AddBufferData({" + r +
                  " 0x0}, 0, 1536 bytes [00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ...], 0xffffffff)\n"
                  "AddBufferData({" +
                  r +
                  " 0x0}, 0, 4 bytes [01 00 00 00], 0xffffffff)\n"
                  "AddBufferData({" +
                  r +
                  " 0x0}, 264, 12 bytes [01 00 00 00 02 00 00 00 03 00 00 00], 0xffffffff)\n"
                  "AddBufferData({" +
                  r +
                  " 0x0}, 764, 4 bytes [0d 0c 0b 0a], 0xffffffff)\n"
                  "AddBufferData({" +
                  r + " 0x0}, 1016, 4 bytes [07 00 00 00], 0xffffffff)\n");
    // The list keeps the constants too, not just the host. Three values written from constant 2 on
    // must leave constants 1 and 5 at zero.
    const auto& entry = At<D3D12GraphicsCommandList>(*replay.builder, 18, 0x30)
                            ->GraphicsRootSignatureBindings()
                            .find(1)
                            ->second;
    EXPECT_EQ((std::vector<uint32_t>{entry.Constants[1], entry.Constants[2], entry.Constants[3],
                                     entry.Constants[4], entry.Constants[5]}),
              (std::vector<uint32_t>{0, 1, 2, 3, 0}));
}

// Calls the handler directly with a hand-made signature and heap, because the replayed frame has
// only appended ranges and a heap with a normal increment.
TEST(BindingRecords, RootSignatureMembersOfTablesFollowTheirRangesAndTheHeapIncrement)
{
    Replay replay;
    replay.Write(kFrame + "end\n");
    replay.builder->ReplayFrame();
    auto& builder = *replay.builder;
    auto& host = *replay.host;
    // A table of explicit offsets after appended ones, and an empty range that takes no heap entries.
    d3d_utilities::RootSignatureDesc desc;
    d3d_utilities::RootSignatureDesc::Parameter table;
    table.ShaderVisibility = D3D12_SHADER_VISIBILITY_HULL;
    // The fields are type, count, base register, space and offset. Relative to the table start,
    // the first range takes 0 and 1, the empty one nothing, the third its explicit entry 6, and
    // the last is appended right behind that at 7 to 9.
    table.Ranges = {{D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 2, 4, 0, 0xFFFFFFFF},
                    {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0, 9, 0, 0xFFFFFFFF},
                    {D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 5, 2, 6},
                    {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 3, 1, 0, 0xFFFFFFFF}};
    desc.AddParameter(table);
    struct Case
    {
        // The table's heap index is (handle - gpuStart) / increment. The first case gives 7, which
        // moves the relative entries 0-1, 6 and 7-9 to 7-8, 13 and 14-16.
        uint64_t gpuStart;
        uint64_t increment;
        uint64_t handle;
        std::string members;
    };
    const Case cases[] = {
        {0x100, 32, 0x100 + 7 * 32,
         "member registers read 7-8 | hull b4\nmember registers written 13-13 | hull u5 space 2\n"
         "member registers read 14-16 | hull t1\n"},
        // A heap without an increment places the table at its start instead of dividing by zero.
        {0x100, 0, 0x500,
         "member registers read 0-1 | hull b4\nmember registers written 6-6 | hull u5 space 2\n"
         "member registers read 7-9 | hull t1\n"},
    };
    for (const Case& c : cases)
    {
        // The heap is made afresh for each case, since start and increment are fixed at
        // construction. No descriptor heap description is passed: the positions come from the
        // handle, the start and the increment alone.
        const auto placed = std::make_shared<vastel::D3D12DescriptorHeap>(
            vastel::DXObjectID(0x90), 0, static_cast<const D3D12_DESCRIPTOR_HEAP_DESC*>(nullptr), 0x1000,
            c.gpuStart, c.increment);
        // Only the fields that place a table are filled in: its type, its handle and the heap it
        // points into.
        Handlers::RootBindings bindings;
        bindings[0].Type = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        bindings[0].TableHandle = c.handle;
        bindings[0].Heap = placed;
        // A bare record without a pipeline node, so the summary holds just what the handler adds.
        vastel::UsageRecord* record = host.CreateRecord(nullptr, 0);
        const std::string label = host.Label(record);
        Handlers::AddRootSignatureMembers(builder, record, nullptr, desc, bindings);
        EXPECT_EQ(RecordSummary(host, label), c.members) << c.increment;
    }
}

// Replays the pre-frame calls, lets `between` change the replayed objects, then replays the frame calls;
// the host sees no call notifications.
template <typename F> std::vector<uint64_t> ReplayInSteps(Replay& replay, F&& between)
{
    // An exception here leaves the function and fails the test, because everything later relies on
    // these objects. Only the frame calls below may fail and be collected.
    for (const auto& record : replay.loader.GetPreFrameCalls1())
        replay.builder->DispatchCall(record);
    // Runs when the created objects exist but no frame call has used them, so the changes it makes
    // are seen by every binding and draw.
    between();
    std::vector<uint64_t> failed;
    for (const auto& record : replay.loader.GetFrameCalls())
        try
        {
            replay.builder->DispatchCall(record);
        }
        catch (const std::exception&)
        {
            // The index is that of the call in the whole stream, pre-frame calls included, so a
            // test can name it directly.
            failed.push_back(record.index);
        }
    // An empty result means that every frame call was replayed without an exception.
    return failed;
}

// Shader facts are planted by hand between creation and draw. They must show up in two places: as
// pixel outputs on the target and depth members, and as the declared sizes of root constants and
// constant buffer views.
TEST(BindingRecords, PixelShaderOutputsAndDeclaredConstantBufferSizesReachTheDrawRecord)
{
    struct Case
    {
        const char* name;
        bool pixelShader;
        std::vector<uint32_t> targets;
        // The first flag stands for depth and ties pixel output d0 to DSV member 0; the second
        // stands for stencil and ties d1 to member 1.
        std::pair<bool, bool> depthOutputs;
        std::string targetMembers;
        std::string rootDescriptors;
    };
    const Case cases[] = {
        {"no pixel shader",
         false,
         {},
         {},
         "member RTVs written 0-all\nmember DSVs written 0-0\nmember DSVs written 1-1\n",
         // Only the vertex shader declares b0 (2 rows) and b1 (8 rows); the CBV at b1 is pixel-only.
         "0 32\n1 256\n"},
        {"targets 0 and 2, stencil output",
         true,
         {0, 2},
         {false, true},
         "member RTVs written 0-all | pixel o0 | pixel o2\nmember DSVs written 0-0\nmember DSVs written 1-1 "
         "| pixel d1\n",
         // The pixel shader declares b1 with 4 rows: 64 of the 256 bytes left are reported.
         "0 32\n1 64\n"},
        {"depth output",
         true,
         {},
         {true, false},
         "member RTVs written 0-all\nmember DSVs written 0-0 | pixel d0\nmember DSVs written 1-1\n",
         "0 32\n1 64\n"},
    };
    for (const Case& c : cases)
    {
        BoundFrame replay;
        replay.Write(
            "Graphics", 0x41,
            "call ID3D12GraphicsCommandList::DrawInstanced { _self: 0x30 _vertexcountperinstance: 3 }\n");
        // The pipeline state is given the plain addresses of these two shaders, so they have to
        // stay alive while the frame calls are replayed.
        vastel::D3DShader vertex(ShaderType::Vertex);
        vertex.Id() = 0xA1;
        // Sizes are declared in rows of 16 bytes. The 2 rows of b0 give the 32 bytes expected for
        // parameter 0, which is visible to all stages. The 8 rows of b1 must not count, since
        // parameter 1 is visible to the pixel stage only.
        vertex.RegisterRanges() = {{3, 0, 0, 0, 0, 2, 1}, {3, 0, 0, 1, 0, 8, 1}};
        vastel::D3DShader pixel(ShaderType::Pixel);
        pixel.Id() = 0xA2;
        // Both ranges name b1, the first in space 0 and the second in space 1. Only the first
        // matches the root parameter, so 4 x 16 = 64 bytes are expected and not the 256 bytes that
        // 16 rows would give.
        pixel.RegisterRanges() = {{3, 0, 0, 1, 0, 4, 1}, {3, 0, 0, 1, 1, 16, 1}};
        auto& builder = *replay.builder;
        // The state is created by call 5, before the frame, and the draw comes after it. Between
        // these steps is the only point where the shaders can be attached in time.
        ReplayInSteps(replay,
                      [&]
                      {
                          auto state = At<D3D12GraphicsPipelineState>(builder, 5, 0x41);
                          state->VS() = &vertex;
                          state->PS() = c.pixelShader ? &pixel : nullptr;
                          if (c.pixelShader)
                          {
                              // Both tables are keyed by shader id, so the key must equal the id
                              // given to the pixel shader above.
                              Handlers::ShaderRenderTargetTable(builder)[0xA2] = c.targets;
                              Handlers::ShaderDepthOutputTable(builder)[0xA2] = c.depthOutputs;
                          }
                      });
        const std::string summary = RecordSummary(*replay.host, replay.PipelineRecord(0x41));
        std::string targets;
        // Walks the summary line by line from the first render target member up to the index
        // buffer field. The lines that start with "field" are passed over, which leaves the target
        // and depth members in their order.
        for (size_t at = summary.find("member RTVs"); at < summary.find("field IBVs");
             at = summary.find('\n', at) + 1)
            if (summary.compare(at, 6, "member") == 0)
                targets += summary.substr(at, summary.find('\n', at) + 1 - at);
        EXPECT_EQ(targets, c.targetMembers) << c.name;
        // A draw without a pixel shader leaves the depth-output table as it was.
        EXPECT_EQ(Handlers::ShaderDepthOutputTable(builder).size(), c.pixelShader ? 1u : 0u) << c.name;
        const auto& sizes = builder.ListUsage().at(0x30).graphicsRootConstantBufferSizes;
        std::string reported;
        const std::string slots = replay.host->Label(builder.ListUsage().at(0x30).graphicsRootDescriptors);
        // The text is limited to the rewrite at the draw; the reports made when the descriptors
        // were bound lie before the Clear and have other sizes.
        std::istringstream lines(Between(*replay.host, slots + ".Clear()", "record"));
        for (std::string line; std::getline(lines, line);)
            if (line.find("AddBufferUsage(0,") != std::string::npos ||
                line.find("AddBufferUsage(1,") != std::string::npos)
            {
                // Reads the values in the last braces of the line. For a line that ends in "{0x0
                // 768 64 0 0})" the third word is 64, and the digit after the first round bracket
                // is the parameter, so the entry becomes "1 64".
                std::istringstream range(line.substr(line.rfind('{') + 1));
                std::string format, offset, size;
                range >> format >> offset >> size;
                reported += line.substr(line.find('(') + 1, 1) + " " + size + "\n";
            }
        EXPECT_EQ(reported, c.rootDescriptors) << c.name;
        // One size is kept for each root parameter, with no gaps for the parameters that are not
        // constant buffers.
        EXPECT_EQ(sizes.size(), 6u) << c.name;
    }
}

// The sizes are computed by a function of the signature and the shaders alone, so no replay is
// needed. Each result has one entry for each parameter, in the signature's order.
TEST(BindingRecords, ConstantBufferSizesCountOnlyShadersThatSeeTheParameter)
{
    d3d_utilities::RootSignatureDesc desc;
    d3d_utilities::RootSignatureDesc::Parameter constants;
    constants.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    // Register 2 of space 1, with 4 constants. The expected size of 80 shows that it follows the
    // shader's declaration and not these 4 x 4 = 16 bytes.
    constants.Constants = {2, 1, 4};
    constants.ShaderVisibility = D3D12_SHADER_VISIBILITY_GEOMETRY;
    d3d_utilities::RootSignatureDesc::Parameter cbv;
    cbv.ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
    cbv.Descriptor = {2, 1};
    d3d_utilities::RootSignatureDesc::Parameter srv;
    // Shares register and space with the constant buffer view but is of another kind, so its size
    // must stay 0 whatever the shaders declare.
    srv.ParameterType = D3D12_ROOT_PARAMETER_TYPE_SRV;
    srv.Descriptor = {2, 1};
    for (auto& parameter : {constants, cbv, srv})
        desc.AddParameter(parameter);
    vastel::D3DShader geometry(ShaderType::Geometry);
    // b2 of space 1 in two ranges (the larger counts), b2 of space 0, a texture t2 of space 1.
    geometry.RegisterRanges() = {
        {3, 0, 0, 2, 1, 3, 1}, {3, 0, 0, 2, 1, 5, 1}, {3, 0, 0, 2, 0, 9, 1}, {1, 0, 0, 2, 1, 1, 1}};
    vastel::D3DShader compute(ShaderType::Compute);
    // 7 rows make 112 bytes, more than the 80 of the geometry shader, so the case with both
    // shaders shows that the largest declaration wins and is not added to the other.
    compute.RegisterRanges() = {{3, 0, 0, 2, 1, 7, 1}};
    struct Case
    {
        std::vector<const vastel::D3DShader*> shaders;
        std::vector<uint64_t> sizes;
    };
    // The geometry shader's larger range has 5 rows, hence 80 for both parameters that it can see.
    // A null entry in the shader list is passed over, and an empty list still yields one zero for
    // each parameter.
    const Case cases[] = {
        {{&geometry}, {80, 80, 0}},
        // A compute shader sees only parameters visible to all.
        {{&compute}, {0, 112, 0}},
        {{nullptr, &compute, &geometry}, {80, 112, 0}},
        {{}, {0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Handlers::RootConstantBufferSizes(desc, c.shaders), c.sizes);
}

// The codes are a numbering of their own, not the API's values. For the patch lists 33 to 64 the
// code is the topology less 21: 33 gives 12, 48 gives 27 and 64 gives 43. Values in the gaps and
// beyond either end give 0.
TEST(BindingRecords, PrimitiveCodesOfEveryTopology)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {1, 1},   {2, 2},   {3, 4},   {4, 7}, {5, 9}, {10, 3}, {11, 5}, {12, 8},         {13, 10},
        {33, 12}, {48, 27}, {64, 43}, {0, 0}, {6, 0}, {32, 0}, {65, 0}, {0xFFFFFFFF, 0},
    };
    for (const auto& [topology, code] : cases)
        EXPECT_EQ(Handlers::PrimitiveCode(topology), code) << topology;
}

// Calls 0-1 buffers, 2 the list 0x30, 3 an RTV heap 0x82 with views at 0x100000 and 0x100020 (calls 5, 6),
// 4 a DSV heap 0x83 with a view at 0x200000 (call 7), 8 the graphics state 0x41 without a signature.
const std::string kTargetsFrame = "pre-frame-1\n" + Buffer(0x20, 1024) + Buffer(0x21, 256) + R"(
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_DIRECT } _ppcommandlist: 0x30 }
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x82 _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_RTV } _numdescriptors: 2 }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x100000 _descriptor_handle_increment_size: 32 }
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x83 _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_DSV } _numdescriptors: 1 }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x200000 _descriptor_handle_increment_size: 32 }
call ID3D12Device::CreateRenderTargetView { _self: 1 _presource: 0x20 _destdescriptor { _resource: 0x82 _absolute: 0x100000 } }
call ID3D12Device::CreateRenderTargetView { _self: 1 _presource: 0x21 _destdescriptor { _resource: 0x82 _absolute: 0x100020 } }
call ID3D12Device::CreateDepthStencilView { _self: 1 _presource: 0x20 _destdescriptor { _resource: 0x83 _absolute: 0x200000 } }
call ID3D12Device::CreateGraphicsPipelineState { _self: 1 _pppipelinestate: 0x41 }
payload back-buffer 0
)";

// Expects the handles to be separated by single spaces, because the count is the number of spaces
// plus one. An empty string is treated apart, so that it counts as zero views and not as one.
std::string RenderTargets(const std::string& handles, bool depth)
{
    std::string call =
        "call ID3D12GraphicsCommandList::OMSetRenderTargets { _self: 0x30 _numrendertargetdescriptors: " +
        std::to_string(handles.empty() ? 0 : 1 + std::count(handles.begin(), handles.end(), ' '));
    for (size_t at = 0; at < handles.size();)
    {
        // The last handle has no space behind it. Taking the smaller of the search result and the
        // length turns "not found" into the end of the string.
        const size_t end = std::min(handles.find(' ', at), handles.size());
        call += " _prendertargetdescriptors { _absolute: " + handles.substr(at, end - at) + " }";
        // Steps over the space. For "0x100000 0x100020" the start moves from 0 to 9 and then to
        // 18, which is past the 17 characters and ends the loop.
        at = end + 1;
    }
    // The depth handle is fixed at the one view in heap 0x83, so the flag only chooses whether
    // that view is bound.
    return call + (depth ? " _pdepthstencildescriptor { _absolute: 0x200000 } }\n" : " }\n");
}

// A layout is tied to the set of bound views, not to their order or to the call. Each call still
// reports its layout to the host, so the test compares labels to see whether the layout was kept.
TEST(RenderTargetLayout, ANewLayoutOnlyWhenTheSetOfViewsChanges)
{
    Replay replay;
    replay.Write(kTargetsFrame + RenderTargets("0x100000", true) + // 9: a first layout
                 RenderTargets("0x100000", true) +                 // 10: the same set keeps it
                 RenderTargets("0x100000 0x100020", true) +        // 11: a new view, a new layout
                 RenderTargets("0x100020 0x100000", true) +        // 12: the same set in another order
                 RenderTargets("0x100000 0x100020", false) +       // 13: without the depth view, a new one
                 "end\n");
    replay.builder->ReplayFrame();
    ASSERT_EQ(replay.builder->SkippedCallCount(), 0u);
    std::vector<std::string> layouts;
    for (int call = 9; call <= 13; ++call)
    {
        // Restricting the search to one call's lines is what makes it possible to tell a layout
        // created by this call from one that was made earlier and is merely reported again.
        const std::string lines = CallLines(*replay.host, call);
        const size_t at = lines.find(".SetPositionLayout(");
        ASSERT_NE(at, std::string::npos) << call;
        // ".SetPositionLayout(" is 19 characters long, so this cuts out the label between the
        // brackets.
        layouts.push_back(lines.substr(at + 19, lines.find(')', at) - at - 19));
        // A new layout must be followed at once by its "position" element, so the two lines are
        // searched as one text. For a kept layout neither line appears in the call.
        const bool created =
            lines.find("CreateInputLayout() -> " + layouts.back() + "\n" + layouts.back() +
                       ".AddElement(0, \"position\", 0, 0x3, 0, 0, 0)\n") != std::string::npos;
        EXPECT_EQ(created, call == 9 || call == 11 || call == 13) << call << "\n" << lines;
    }
    // The equalities and differences follow the calls: 9 and 10 share one layout, 11 and 12 share
    // the next, and 13 has a third.
    EXPECT_EQ(layouts[0], layouts[1]);
    EXPECT_NE(layouts[1], layouts[2]);
    EXPECT_EQ(layouts[2], layouts[3]);
    EXPECT_NE(layouts[3], layouts[4]);
}

// With no earlier layout, an empty set of views cannot be taken for "unchanged": call 9 must
// create a layout and must not report null.
TEST(RenderTargetLayout, AFirstEmptySetStillGivesTheHostALayout)
{
    Replay replay;
    replay.Write(kTargetsFrame + RenderTargets("", false) + "end\n");
    replay.builder->ReplayFrame();
    const std::string lines = CallLines(*replay.host, 9);
    EXPECT_NE(lines.find("AddElement(0, \"position\""), std::string::npos) << lines;
    EXPECT_EQ(lines.find("SetPositionLayout(null)"), std::string::npos) << lines;
}

// The second call mixes a valid render target with a depth handle that lies in no heap. The call
// does not count as skipped, so its partial effect is what has to be pinned down.
TEST(RenderTargetLayout, ADepthViewInNoHeapKeepsTheEarlierViewAndReportsNoLayout)
{
    Replay replay;
    replay.Write(
        kTargetsFrame + RenderTargets("0x100000", true) +
        "call ID3D12GraphicsCommandList::OMSetRenderTargets { _self: 0x30 _numrendertargetdescriptors: 1 "
        "_prendertargetdescriptors { _absolute: 0x100020 } _pdepthstencildescriptor { _absolute: 0x7777 } }\n"
        "end\n");
    replay.builder->ReplayFrame();
    ASSERT_EQ(replay.builder->SkippedCallCount(), 0u);
    const auto& usage = replay.builder->ListUsage().at(0x30);
    // The lists are cleared and the new render target reported; the depth view and the layout stay as they
    // were.
    const std::string lines = CallLines(*replay.host, 10);
    // The host's lists are both cleared before anything is added. The expected text is therefore a
    // fixed sequence, and the check below requires the call's lines to begin with it.
    const std::string cleared = replay.host->Label(usage.renderTargets) + ".Clear()\n" +
                                replay.host->Label(usage.depthStencil) + ".Clear()\n" +
                                replay.host->Label(usage.renderTargets) + ".AddBufferUsage(0, ";
    EXPECT_EQ(lines.rfind(cleared, 0), 0u) << lines;
    EXPECT_EQ(lines.find("SetPositionLayout"), std::string::npos) << lines;
    EXPECT_EQ(lines.find(replay.host->Label(usage.depthStencil) + ".Add"), std::string::npos) << lines;
    // The list object and the host differ here on purpose. The host's depth list is left empty,
    // while the object still holds the depth view 0x200000 from call 9, next to the new render
    // target 0x100020.
    auto list = At<D3D12GraphicsCommandList>(*replay.builder, 10, 0x30);
    ASSERT_EQ(list->RenderTargetViews().size(), 1u);
    EXPECT_EQ(list->RenderTargetViews()[0]->CPUHandleAddress(), 0x100020u);
    ASSERT_TRUE(list->DepthStencilView());
    EXPECT_EQ(list->DepthStencilView()->CPUHandleAddress(), 0x200000u);
}

// Three calls, 9 to 11: two views from slot 3 on, an empty view that clears slot 4, and two views
// from slot 31 on, of which only the first has a slot.
TEST(InputAssembler, VertexBuffersFillTheirSlotsMembersAndUsages)
{
    Replay replay;
    replay.Write(kTargetsFrame + R"(
call ID3D12GraphicsCommandList::IASetVertexBuffers { _self: 0x30 _startslot: 3
  _pviews { _bufferlocation { _resource: 0x20 _offset: 16 } _sizeinbytes: 48 _strideinbytes: 12 }
  _pviews { _bufferlocation { _resource: 0x21 } _sizeinbytes: 64 _strideinbytes: 16 } }
call ID3D12GraphicsCommandList::IASetVertexBuffers { _self: 0x30 _startslot: 4 _pviews { } }
call ID3D12GraphicsCommandList::IASetVertexBuffers { _self: 0x30 _startslot: 31
  _pviews { _bufferlocation { _resource: 0x20 } _sizeinbytes: 4 _strideinbytes: 4 }
  _pviews { _bufferlocation { _resource: 0x21 } _sizeinbytes: 4 _strideinbytes: 4 } }
end
)");
    replay.builder->ReplayFrame();
    ASSERT_EQ(replay.builder->SkippedCallCount(), 0u);
    // The list is changed in place, so asking for it at call 9 after the whole replay shows the
    // final state. That is why slot 4 is already empty and slot 31 is filled.
    const auto& slots = At<D3D12GraphicsCommandList>(*replay.builder, 9, 0x30)->VertexBuffersBySlot();
    ASSERT_GE(slots.size(), 5u);
    // Starting at slot 3 must not shift the views down: the slots below it exist but name no
    // resource.
    for (size_t slot = 0; slot < 3; ++slot)
        EXPECT_EQ(slots[slot].Resource, 0u) << slot;
    EXPECT_EQ(slots[3].Resource, 0x20u);
    EXPECT_EQ(slots[3].Offset, 16u);
    EXPECT_EQ(slots[3].StrideInBytes, 12u);
    EXPECT_EQ(slots[4].Resource, 0u); // cleared by the second call
    EXPECT_EQ(slots[31].Resource, 0x20u);
    const auto& usage = replay.builder->ListUsage().at(0x30);
    const std::string list = replay.host->Label(usage.vertexBuffers);
    const std::string r = ResultLabel(*replay.host, "DeclareObjectClass(\"R\")");
    const std::string vbv = ResultLabel(*replay.host, "DeclareUsageKind(\"VBV\")");
    // The name "VBVs" is declared first and then derived from; the members are added under the
    // derived object, so two lookups are needed.
    const std::string vbvs =
        ResultLabel(*replay.host, ResultLabel(*replay.host, "DeclareName(\"VBVs\")") + ".Derive()");
    const std::string first = CallLines(*replay.host, 9);
    // Members for slots 0 to 4 first, then the two usages at slots 3 and 4.
    for (int j = 0; j < 5; ++j)
        EXPECT_NE(first.find(".AddMember(" + vbvs + ", read, " + std::to_string(j) + ", " +
                             RecordingHost::Hex(j) + ")"),
                  std::string::npos)
            << j;
    // The values in braces are key, offset, size and stride. The usages carry the slot number, 3
    // and 4, and not the position of the view within the call.
    EXPECT_NE(first.find(list + ".AddBufferUsage(3, " + vbv + ", 0, {" + r + " 0x20}, {0x0 16 48 12 0})\n" +
                         list + ".AddBufferUsage(4, " + vbv + ", 0, {" + r + " 0x21}, {0x0 0 64 16 0})"),
              std::string::npos)
        << first;
    // The comparison is against the whole text of the call: clearing a slot removes one usage and
    // must not touch the others or add members.
    EXPECT_EQ(CallLines(*replay.host, 10), list + ".RemoveUsage(4)\n");
    // Slot 31 is the last one: the second view of the call and a member for slot 32 are not made.
    const std::string last = CallLines(*replay.host, 11);
    EXPECT_NE(last.find(list + ".AddBufferUsage(31, "), std::string::npos) << last;
    EXPECT_EQ(last.find("AddBufferUsage(32, "), std::string::npos) << last;
    // The slot is written in hexadecimal as the last argument of a member line, so a member for
    // slot 32 would end in 0x20.
    EXPECT_EQ(last.find(", 32, 0x20)"), std::string::npos) << last;
    // Members exist for slots 0 to 31 without gaps, although only slots 3, 4 and 31 were ever
    // given a buffer.
    EXPECT_EQ(usage.vertexBufferMembers.size(), 32u);
}

// Each case replays one index buffer (call 9) and one topology (call 10). The named enumerators
// must arrive converted, and the raw "cast" values must be treated as unknown.
TEST(InputAssembler, IndexFormatsAndTopologiesOutsideTheEnumeratorsAreStoredAsNone)
{
    struct Case
    {
        std::string format;
        uint32_t stored;
        // The low digits of the key are the DXGI value: 0x39 is 57 for R16_UINT and 0x2a is 42 for
        // R32_UINT. An unknown format gives a key of zero, while the list stores 0xFFFFFFFF.
        std::string key;
        std::string topology;
        // The triangle strip has code 9, and the patch list of 4 control points, value 36, has 36
        // - 21 = 15. The raw 4 gives 0 although 4 as a topology would have code 7, because a raw
        // value is not matched to an enumerator.
        uint32_t code;
    };
    const Case cases[] = {
        {"safe: DXGI_FORMAT_R16_UINT", DXGI_FORMAT_R16_UINT, "0x300000000000039",
         "safe: D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP", 9},
        {"safe: DXGI_FORMAT_R32_UINT", DXGI_FORMAT_R32_UINT, "0x30000000000002a",
         "safe: D3D_PRIMITIVE_TOPOLOGY_4_CONTROL_POINT_PATCHLIST", 15},
        // A raw value names no format (the host gets the undefined format) and no topology.
        {"cast: 1000", 0xFFFFFFFF, "0x0", "cast: 4", 0},
    };
    for (const Case& c : cases)
    {
        Replay replay;
        replay.Write(
            kTargetsFrame +
            "call ID3D12GraphicsCommandList::IASetIndexBuffer { _self: 0x30 _pview { _bufferlocation { "
            "_resource: 0x21 _offset: 8 } _sizeinbytes: 24 _format { " +
            c.format + " } } }\n" +
            "call ID3D12GraphicsCommandList::IASetPrimitiveTopology { _self: 0x30 _primitivetopology { " +
            c.topology + " } }\nend\n");
        replay.builder->ReplayFrame();
        auto list = At<D3D12GraphicsCommandList>(*replay.builder, 9, 0x30);
        // Checks the list's own copy; the listing below checks what the host was told, and for an
        // unknown format the two differ.
        EXPECT_EQ(static_cast<uint32_t>(list->IndexBuffer().Format), c.stored) << c.format;
        const std::string ibv = ResultLabel(*replay.host, "DeclareUsageKind(\"IBV\")");
        const std::string r = ResultLabel(*replay.host, "DeclareObjectClass(\"R\")");
        const std::string listing = replay.host->Listing();
        // Offset 8 and size 24 must come through unchanged in every case: an unknown format does
        // not suppress the usage.
        EXPECT_NE(
            listing.find(".AddBufferUsage(0, " + ibv + ", 0, {" + r + " 0x21}, {" + c.key + " 8 24 0 0})"),
            std::string::npos)
            << c.format;
        const std::string topology = CallLines(*replay.host, 10);
        EXPECT_NE(topology.find(".SetTopology(" + std::to_string(c.code) + ")"), std::string::npos)
            << topology;
    }
}

// One draw is enough to have the layout of state 0x41 built. The arguments of each element are the
// input slot, semantic name and index, format key, byte offset, slot class and step rate.
TEST(InputLayouts, ElementsReachTheHostWithTheirFormatsAndClasses)
{
    BoundFrame replay;
    replay.Write(
        "Graphics", 0x41,
        "call ID3D12GraphicsCommandList::DrawInstanced { _self: 0x30 _vertexcountperinstance: 3 }\n");
    replay.builder->ReplayFrame();
    // The first layout created in this replay is the one made from the input elements, so its
    // label selects the right AddElement lines.
    const std::string layout = ResultLabel(*replay.host, "CreateInputLayout()");
    std::string elements;
    for (const std::string& line : replay.host->lines)
        if (line.rfind(layout + ".AddElement(", 0) == 0)
            elements += line.substr(layout.size() + 1) + "\n";
    // The third element's class is no class the API defines: it keeps the class of the one before.
    EXPECT_EQ(elements, "AddElement(0, \"POSITION\", 0, 0x300000000000006, 0, 0, 0)\n"
                        "AddElement(1, \"OFFSET\", 1, 0x300000000000010, 4, 1, 2)\n"
                        "AddElement(1, \"COLOR\", 0, 0x30000000000001c, 12, 1, 2)\n");
}

// SetPipelineState1 binds the state object with or without a host; a second call whose id names an object
// of another kind is the typed query's error and keeps the first, while one whose id names nothing (without
// a host no state object is made, so an id names nothing) is no failure and leaves the list without one.
TEST(StateObjects, SetPipelineState1BindsTheStateObjectItsIdNames)
{
    // The object is planted by hand because the frame has no call that creates a state object.
    // Both cases bind 0x60 in call 9 and differ only in the id used by call 10.
    struct Case
    {
        const char* what;
        uint64_t secondId;
        std::vector<uint64_t> failures;
        bool keepsFirst;
    };
    // 0x30 is the command list itself, an existing object of the wrong kind, so call 10 fails
    // before it changes the binding. 0x61 was never stored, so the lookup finds nothing and that
    // nothing is bound.
    const Case cases[] = {{"an id of another kind", 0x30, {10}, true},
                          {"an id naming nothing", 0x61, {}, false}};
    for (const Case& c : cases)
        for (bool withHost : {true, false})
        {
            Replay replay;
            replay.Write(kTargetsFrame + R"(
call ID3D12GraphicsCommandList4::SetPipelineState1 { _self: 0x30 _pstateobject: 0x60 }
call ID3D12GraphicsCommandList4::SetPipelineState1 { _self: 0x30 _pstateobject: )" +
                             std::to_string(c.secondId) + R"( }
end
)",
                         withHost);
            // Held by the test as well, so that its address can be compared with the pointer kept
            // by the list.
            auto stateObject =
                std::make_shared<vastel::D3D12StateObject>(vastel::DXObjectID(0x60), 0, nullptr);
            // Stored between the steps: the pre-frame calls have run, and calls 9 and 10, which
            // look the id up, have not.
            EXPECT_EQ(ReplayInSteps(replay, [&] { replay.builder->StoreObject(0x60, 0, stateObject); }),
                      c.failures)
                << c.what << " " << withHost;
            auto list = At<D3D12GraphicsCommandList>(*replay.builder, 10, 0x30);
            EXPECT_EQ(list->StateObject(), c.keepsFirst ? stateObject.get() : nullptr)
                << c.what << " " << withHost;
            if (withHost && c.keepsFirst)
            {
                // Usage is kept only when there is a host, so this is not asked for in the other
                // runs. Binding the state object must mark the compute side as changed, so that
                // the next work call does not reuse an old record.
                EXPECT_EQ(replay.builder->ListUsage().at(0x30).computeBindingsChanged, 1);
            }
        }
}

// The host is optional, so each handler has to manage without one. The frame binds everything on
// the graphics side, draws, switches to compute and dispatches, which takes the replay through
// both sides.
TEST(BindingRecords, WithoutAHostEveryBindingAndWorkCallReplays)
{
    BoundFrame replay;
    replay.Write(
        "Graphics", 0x41,
        "call ID3D12GraphicsCommandList::DrawInstanced { _self: 0x30 _vertexcountperinstance: 3 }\n"
        "call ID3D12GraphicsCommandList::SetComputeRootSignature { _self: 0x30 _prootsignature: 0x50 }\n"
        "call ID3D12GraphicsCommandList::SetPipelineState { _self: 0x30 _ppipelinestate: 0x40 }\n"
        "call ID3D12GraphicsCommandList::Dispatch { _self: 0x30 }\n",
        false);
    replay.builder->ReplayFrame();
    EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
    // No host means no usage entry for any list; code that reads this table must not expect one.
    EXPECT_TRUE(replay.builder->ListUsage().empty());
    // The dispatch is call 20, so 21 asks for the list as it stands after the last call. Binding
    // the compute signature must not have replaced the graphics one.
    auto list = At<D3D12GraphicsCommandList>(*replay.builder, 21, 0x30);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->ComputeRootSignature() && list->GraphicsRootSignature());
}

// The two sides look up a buffer differently. The graphics side accepts the latest version, even
// one stored for a later call, while the compute side accepts only a version that exists at the
// call itself.
TEST(RootArguments, AGraphicsRootViewFindsTheBuffersLatestVersionAComputeOneOnlyACurrentOne)
{
    Replay replay;
    replay.Write(kFrame + R"(
call ID3D12GraphicsCommandList::Close { _self: 0x30 }
call ID3D12GraphicsCommandList::SetGraphicsRootShaderResourceView { _self: 0x30 _rootparameterindex: 2 _bufferlocation { _resource: 0x22 _offset: 4 } }
call ID3D12GraphicsCommandList::SetComputeRootShaderResourceView { _self: 0x30 _rootparameterindex: 2 _bufferlocation { _resource: 0x22 _offset: 4 } }
end
)");
    // Buffer 0x22 has a version only from call 100 on.
    EXPECT_TRUE(ReplayInSteps(replay,
                              [&]
                              {
                                  // The copy takes over the 256-byte width of buffer 0x21. With
                                  // the view's offset of 4 this leaves the 252 bytes expected
                                  // below.
                                  auto buffer = At<vastel::D3D12CommittedResource>(*replay.builder, 1, 0x21);
                                  replay.builder->StoreObject(
                                      0x22, 100, std::make_shared<vastel::D3D12CommittedResource>(*buffer));
                              })
                    .empty());
    const auto& usage = replay.builder->ListUsage().at(0x30);
    const std::string r = ResultLabel(*replay.host, "DeclareObjectClass(\"R\")");
    const std::string srv = ResultLabel(*replay.host, "DeclareUsageKind(\"SRV\")");
    const std::string reported = replay.host->Label(usage.graphicsRootDescriptors) + ".AddBufferUsage(2, " +
                                 srv + ", 0, {" + r + " 0x22}, {0x0 4 252 0 0})";
    EXPECT_NE(replay.host->Listing().find(reported), std::string::npos);
    // The compute side must not report a usage of any kind, so the search is for the call on its
    // list and not for one particular line.
    EXPECT_EQ(
        replay.host->Listing().find(replay.host->Label(usage.computeRootDescriptors) + ".AddBufferUsage("),
        std::string::npos);
    // Both bindings are kept all the same.
    auto list = At<D3D12GraphicsCommandList>(*replay.builder, 10, 0x30);
    // The binding remembers the resource id, so the lookup that found no buffer affects the report
    // to the host but not the state of the list.
    EXPECT_EQ(list->ComputeRootSignatureBindings().find(2)->second.BoundView.Resource, 0x22u);
}

} // namespace
} // namespace statebuilder_test
