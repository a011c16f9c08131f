// Replay of a synthetic frame of about a million calls (draws with their bindings, indirect draws, clears,
// barriers, copies, and every sixteenth draw ray dispatches, acceleration-structure builds, more clears,
// indirect and meta commands, render passes, written, resolved and atomically copied contents), with no host
// and with the recording host, beside loading the same file; also memory kept per call.
#include "GrowthBench.h"
#include "RecordingHost.h"
#include "CaptureEnd.h"
#include "RecordWriter.h"
#include "capture/CaptureStream.h"
#include "capture/FrameDataLoader.h"
#include "capture/calls/CallTokens.h"
#include "statebuilder/APICallStateBuilder.h"
#include "statebuilder/ShaderTableWalk.h"

#include "schema/d3d12/id3d12device_args.pb.h"
#include "schema/d3d12/id3d12device_args_manual.pb.h"
#include "schema/d3d12/id3d12device5_args.pb.h"
#include "schema/d3d12/id3d12device5_args_manual.pb.h"
#include "schema/d3d12/id3d12graphicscommandlist1_args.pb.h"
#include "schema/d3d12/id3d12graphicscommandlist2_args.pb.h"
#include "schema/d3d12/id3d12graphicscommandlist4_args.pb.h"
#include "schema/d3d12/id3d12graphicscommandlist_args.pb.h"
#include "schema/d3d12/id3d12graphicscommandlist_args_manual.pb.h"
#include "schema/d3d12/id3d12resource_args.pb.h"

#include <benchmark/benchmark.h>
#include <google/protobuf/text_format.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace
{

namespace cl = serializer::proto::D3D12::ID3D12GraphicsCommandList;
namespace dev = serializer::proto::D3D12::ID3D12Device;
namespace common = serializer::proto::common;
using namespace vastel::tokens;

// The loop alone writes 131072 * 8 = 1048576 calls. The pair written every eighth draw adds 32768,
// and the 19-call work group written every sixteenth adds 8192 * 19 = 155648, so the frame holds
// about 1.24 million calls.
constexpr uint64_t kDraws = 1u << 17; // eight calls each: about a million calls
constexpr uint64_t kList = 0x1302;
// Buffer ids run from 0x2000 to 0x203f. The work group names ids up to 0x200e, so at least 15
// buffers must exist, and the draw loop needs two or more for its source and destination to
// differ.
constexpr uint64_t kBuffers = 64;
constexpr uint64_t kWorkEvery = 16; // draws per group of the other work calls

namespace pd = serializer::proto::D3D12;

// A message from its text form; a text the schema refuses is a fault of this program.
template <typename M> M Text(const std::string& text)
{
    M message;
    // The texts are literals in this program, so a parse failure means a literal and the schema
    // disagree. Stopping here keeps a half-filled message out of the capture.
    if (!google::protobuf::TextFormat::ParseFromString(text, &message))
        std::abort();
    return message;
}

// The shader table of buffer 0x2000: three 64-byte records (ray generation, miss, hit group) whose local
// arguments are two constants and a constant-buffer address inside buffer 0x2001.
std::string ShaderTable()
{
    // Three records of 64 bytes give 192 bytes, the same size as the frame's initial state for
    // buffer 0x2000. Bytes not written below stay zero.
    std::string bytes(192, '\0');
    for (uint64_t record = 0; record < 3; ++record)
    {
        // Identifiers 1, 2 and 3 match the id_part1 values that WriteWorkObjects gives to raygen,
        // miss and group. Both places must change together.
        const uint64_t identifier = record + 1;
        const uint32_t constants[2] = {7, 8};
        // Steps of 256 keep each address aligned as constant buffers require. Record 2 gets
        // 0x7000010200, which is offset 512 from the address declared for buffer 0x2001.
        const uint64_t address = 0x7000010000 + 256 * record;
        std::memcpy(&bytes[64 * record], &identifier, 8);
        // A shader identifier takes 32 bytes, so local arguments start at byte 32. The two
        // constants fill bytes 32 to 39 and the address follows at byte 40, the layout described
        // by local root signature 0x1211.
        std::memcpy(&bytes[64 * record + 32], constants, 8);
        std::memcpy(&bytes[64 * record + 40], &address, 8);
    }
    return bytes;
}

// The wide text of a captured export name, with its terminating zero unit.
std::string Wide(const std::string& text)
{
    std::string units;
    // Appending the zero character first makes the loop emit the terminator too. The braces build
    // a two-character string, the character and then a zero high byte, so "hit" becomes eight
    // bytes. This works for ASCII names.
    for (char c : text + '\0')
        units += std::string{c, '\0'};
    return units;
}

// Writes the whole capture file in its constructor and deletes it in its destructor, so the path
// is usable just while the object lives. Object ids written in the setup part must agree with
// those used by the frame loop and by the work group.
struct Synthetic
{
    std::string path;
    // Counts API calls from both the setup and the frame, but not markers, states or raw chunks.
    // The load, replay and close benchmarks use it as their item count, which makes their rates
    // comparable.
    uint64_t calls = 0;

    Synthetic()
    {
        path = bench_support::TemporaryCapturePath("replay-bench");
        utility::CaptureStream writer;
        writer.OpenWrite(path, 2);
        bench_support::RecordWriter records(writer);
        // API calls go through this lambda so that the count stays equal to what was written.
        // Calling records.Call directly would leave the count short and lower the reported rates.
        const auto write = [&](uint64_t value, const google::protobuf::Message& message)
        {
            records.Call(value, message);
            ++calls;
        };
        records.Marker(vastel::CaptureRecordKind::PreFrameSection1);

        // Created first because the views, copies and barriers that follow refer to these ids.
        for (uint64_t i = 0; i < kBuffers; ++i)
        {
            dev::CreateCommittedResource resource;
            resource.set__ppvresource(0x2000 + i);
            resource.mutable__pheapproperties()->mutable__type()->set_cast(1);
            bench_support::DescribeResource(*resource.mutable__pdesc(), 1, 65536, 1);
            write(D3D12_ID3D12Device_CreateCommittedResource, resource);
        }
        dev::CreateDescriptorHeap heap;
        heap.set__ppvheap(0x1103);
        heap.mutable__pdescriptorheapdesc()->set__numdescriptors(1024);
        // The CPU handles cover 0x100000 up to 0x108000 (1024 * 32 bytes), clear of the
        // render-target heap at 0x200000. A handle therefore belongs to one heap.
        heap.set__cpu_descriptor_handle_for_heap_start_ptr(0x100000);
        heap.set__gpu_descriptor_handle_for_heap_start_ptr(0x8000000000);
        heap.set__descriptor_handle_increment_size(32);
        write(D3D12_ID3D12Device_CreateDescriptorHeap, heap);
        // A root CBV and a one-SRV table: every draw's new table rebuilds the draw's binding record.
        dev::CreateRootSignature signature;
        // Parameter 0 is the constant buffer view and parameter 1 the table. The frame loop relies
        // on this order: its table message sets index 1, while its constant buffer message leaves
        // the index at zero.
        signature.set__ppvrootsignature(0x1201);
        signature.set__numrootparameters(2);
        signature.add__prootparameters()->mutable__parametertype()->set_cast(D3D12_ROOT_PARAMETER_TYPE_CBV);
        auto* tableParameter = signature.add__prootparameters();
        tableParameter->mutable__parametertype()->set_cast(D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE);
        tableParameter->mutable__descriptortable()->set__numdescriptorranges(1);
        auto* range = tableParameter->mutable__descriptortable()->add__pdescriptorranges();
        range->mutable__rangetype()->set_cast(D3D12_DESCRIPTOR_RANGE_TYPE_SRV);
        range->set__numdescriptors(1);
        write(D3D12_ID3D12Device_CreateRootSignature, signature);
        dev::CreateGraphicsPipelineState pipeline;
        pipeline.set__pppipelinestate(0x1202);
        pipeline.mutable__pdesc()->set__prootsignature(0x1201);
        write(D3D12_ID3D12Device_CreateGraphicsPipelineState, pipeline);
        // A render-target view of the first buffer, and a signature of indexed draws read from it.
        dev::CreateDescriptorHeap targets;
        targets.set__ppvheap(0x1104);
        targets.mutable__pdescriptorheapdesc()->mutable__type()->set_cast(2);
        targets.mutable__pdescriptorheapdesc()->set__numdescriptors(1);
        // The heap has one slot, so the view created below at 0x200000 sits at its start. The
        // clears in the loop and in the work group use that same handle.
        targets.set__cpu_descriptor_handle_for_heap_start_ptr(0x200000);
        targets.set__descriptor_handle_increment_size(32);
        write(D3D12_ID3D12Device_CreateDescriptorHeap, targets);
        dev::CreateRenderTargetView target;
        target.set__presource(0x2000);
        target.mutable__destdescriptor()->set__absolute(0x200000);
        write(D3D12_ID3D12Device_CreateRenderTargetView, target);
        dev::CreateCommandSignature commandSignature;
        commandSignature.set__ppvcommandsignature(0x1401);
        // An indexed draw takes five 32-bit arguments, hence 20 bytes. The one command that the
        // loop asks for fits in the 64 bytes of data written below for buffer 0x2000.
        commandSignature.mutable__pdesc()->set__bytestride(20);
        commandSignature.mutable__pdesc()->set__numargumentdescs(1);
        commandSignature.mutable__pdesc()->add__pargumentdescs()->mutable__type()->set_cast(1);
        write(D3D12_ID3D12Device_CreateCommandSignature, commandSignature);
        // The state record announces 64 bytes and the raw chunk after the marker supplies exactly
        // that many. Keep the size field, the string length and this order in step.
        common::InitialResourceState initial;
        initial.set_resource(0x2000);
        initial.set_size(64);
        records.Record(vastel::CaptureRecordKind::InitialResourceState, initial);
        records.Marker(vastel::CaptureRecordKind::InitialResourceData);
        const std::string arguments(64, '\x01');
        writer.BeginRawChunk();
        writer.WriteRawData(arguments.data(), arguments.size());
        writer.EndRawChunk();
        dev::CreateCommandList list;
        list.set__ppcommandlist(kList);
        list.mutable__type()->set_cast(0);
        write(D3D12_ID3D12Device_CreateCommandList, list);
        // The work objects are created before the payload section starts, so they exist by the
        // time the frame's first work group uses them.
        WriteWorkObjects(write);

        // Separates setup from frame: the calls written after this record are the frame itself,
        // and those before it are what the frame depends on.
        records.Record(vastel::CaptureRecordKind::PayloadSection, common::BackBufferIndex());
        // Buffer 0x2000 holds the shader table; 0x2001 is the target of its constant-buffer addresses.
        for (const char* state : {"resource: 0x2000 offset: 0 size: 192 original_address: 0x7000000000",
                                  "resource: 0x2001 offset: 0 size: 0 original_address: 0x7000010000"})
            records.Record(vastel::CaptureRecordKind::InitialResourceState,
                           Text<common::InitialResourceState>(state));
        records.Marker(vastel::CaptureRecordKind::InitialResourceData);
        // The raw chunk holds 192 bytes for the two states above, 192 + 0. Buffer 0x2001 declares
        // size 0 and adds no bytes; its state is there for the address.
        const std::string shaderTable = ShaderTable();
        writer.BeginRawChunk();
        writer.WriteRawData(shaderTable.data(), shaderTable.size());
        writer.EndRawChunk();
        // Heap, pipeline and root signature are bound once, ahead of the loop, and the draws
        // inherit them. The root signature has to be set before the root arguments that the loop
        // writes against it.
        cl::SetDescriptorHeaps heaps;
        heaps.set__self(kList);
        heaps.set__numdescriptorheaps(1);
        heaps.add__ppdescriptorheaps(0x1103);
        write(D3D12_ID3D12GraphicsCommandList_SetDescriptorHeaps, heaps);
        cl::SetPipelineState state;
        state.set__self(kList);
        state.set__ppipelinestate(0x1202);
        write(D3D12_ID3D12GraphicsCommandList_SetPipelineState, state);
        cl::SetGraphicsRootSignature bind;
        bind.set__self(kList);
        bind.set__prootsignature(0x1201);
        write(D3D12_ID3D12GraphicsCommandList_SetGraphicsRootSignature, bind);

        // These messages are built once and reused, with the loop changing just the fields that
        // vary. The view and transition pointers reach inside their messages, so those messages
        // must not be cleared or replaced while the loop runs.
        cl::IASetVertexBuffers vertices;
        vertices.set__self(kList);
        auto* view = vertices.add__pviews();
        // 36 bytes at a stride of 12 is three vertices.
        view->set__sizeinbytes(36);
        view->set__strideinbytes(12);
        cl::SetGraphicsRootDescriptorTable table;
        table.set__self(kList);
        table.set__rootparameterindex(1);
        cl::SetGraphicsRootConstantBufferView constants;
        constants.set__self(kList);
        cl::IASetPrimitiveTopology topology;
        topology.set__self(kList);
        topology.mutable__primitivetopology()->set_cast(4);
        cl::DrawIndexedInstanced draw;
        draw.set__self(kList);
        draw.set__indexcountperinstance(36);
        draw.set__instancecount(1);
        cl::ResourceBarrier barrier;
        barrier.set__self(kList);
        auto* transition = barrier.add__pbarriers()->mutable__transition();
        cl::CopyBufferRegion region;
        region.set__self(kList);
        region.set__numbytes(256);
        cl::CopyResource copy;
        copy.set__self(kList);
        cl::ExecuteIndirect indirect;
        indirect.set__self(kList);
        indirect.set__pcommandsignature(0x1401);
        indirect.set__maxcommandcount(1);
        indirect.set__pargumentbuffer(0x2000);
        cl::ClearRenderTargetView clear;
        clear.set__self(kList);
        clear.mutable__rendertargetview()->set__absolute(0x200000);
        for (uint64_t i = 0; i < kDraws; ++i)
        {
            // Neighbouring buffers, wrapping at the end: draw 63 uses 0x203f and 0x2000. The next
            // draw's a is this draw's b, so each buffer is written, bound and copied again
            // throughout the frame.
            const uint64_t a = 0x2000 + i % kBuffers;
            const uint64_t b = 0x2000 + (i + 1) % kBuffers;
            view->mutable__bufferlocation()->set__resource(a);
            write(D3D12_ID3D12GraphicsCommandList_IASetVertexBuffers, *&vertices);
            // Walks the 1024 descriptor slots in turn: draw 1025 selects slot 1, handle
            // 0x8000000020. Since consecutive draws differ in table, buffers and constants, no
            // draw can reuse the bindings of the one before it.
            table.mutable__basedescriptor()->set__absolute(0x8000000000 + 32 * (i % 1024));
            write(D3D12_ID3D12GraphicsCommandList_SetGraphicsRootDescriptorTable, table);
            constants.mutable__bufferlocation()->set__resource(b);
            write(D3D12_ID3D12GraphicsCommandList_SetGraphicsRootConstantBufferView, constants);
            write(D3D12_ID3D12GraphicsCommandList_IASetPrimitiveTopology, topology);
            write(D3D12_ID3D12GraphicsCommandList_DrawIndexedInstanced, draw);
            transition->set__presource(a);
            // Odd draws use 4 and even draws 8. As the buffer count is even, a buffer meets the
            // same value each time round: 0x2000 gets 8 and 0x2001 gets 4.
            transition->mutable__stateafter()->set_cast(i % 2 ? 4 : 8);
            write(D3D12_ID3D12GraphicsCommandList_ResourceBarrier, barrier);
            // The region copy goes from b to a and the full copy below goes back from a to b, so
            // one draw changes the contents of both buffers.
            region.set__pdstbuffer(a);
            region.set__psrcbuffer(b);
            write(D3D12_ID3D12GraphicsCommandList_CopyBufferRegion, region);
            copy.set__pdstresource(b);
            copy.set__psrcresource(a);
            write(D3D12_ID3D12GraphicsCommandList_CopyResource, copy);
            if (i % 8 == 0)
            {
                write(D3D12_ID3D12GraphicsCommandList_ExecuteIndirect, indirect);
                write(D3D12_ID3D12GraphicsCommandList_ClearRenderTargetView, clear);
            }
            // Draw 0 satisfies this and the condition above, so the first draw is followed by both
            // extra sets of calls. The group ends by rebinding pipeline 0x1202, without which
            // later draws would run with the raytracing state object bound.
            if (i % kWorkEvery == 0)
                for (const auto& [call, message] : work)
                    write(call, *message);
        }
        // The end record must come last, and the file is closed inside the constructor so that a
        // loader opening the path afterwards finds it complete.
        bench_support::WriteEndOfCapture(writer);
        writer.Close();
    }

    // Root signatures, a raytracing state object, a command signature and a meta command.
    template <typename Write> static void WriteWorkObjects(const Write& write)
    {
        // The compute root signature: a single unordered-access view, which the work group sets as
        // parameter 0 before its dispatch.
        write(D3D12_ID3D12Device_CreateRootSignature,
              Text<dev::CreateRootSignature>(
                  "_ppvrootsignature: 0x1210 _numrootparameters: 1 _prootparameters { "
                  "_parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_UAV } }"));
        // The local root signature of the shader records. Two constants take 8 bytes and the
        // constant buffer address another 8, matching what ShaderTable writes at bytes 32 and 40
        // of a record.
        write(D3D12_ID3D12Device_CreateRootSignature,
              Text<dev::CreateRootSignature>(
                  "_ppvrootsignature: 0x1211 _numrootparameters: 2 "
                  "_prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS } "
                  "_constants { _num32bitvalues: 2 } } "
                  "_prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_CBV } }"));
        // The position of the subobjects matters. The association refers to the local root
        // signature by index 1, and the code below reaches the hit group by index 3, so inserting
        // a subobject means updating both numbers.
        auto state = Text<pd::ID3D12Device5::CreateStateObject>(
            "_ppstateobject: 0x1400 _pdesc { _type { safe: D3D12_STATE_OBJECT_TYPE_RAYTRACING_PIPELINE } "
            "_psubobjects { _type { safe: D3D12_STATE_SUBOBJECT_TYPE_DXIL_LIBRARY } "
            "_dxil_library { _dxillibrary { _pshaderbytecode: \"library\" _bytecodelength: 7 } } } "
            "_psubobjects { _type { safe: D3D12_STATE_SUBOBJECT_TYPE_LOCAL_ROOT_SIGNATURE } "
            "_local_root_signature { _plocalrootsignature: 0x1211 } } "
            "_psubobjects { _type { safe: D3D12_STATE_SUBOBJECT_TYPE_SUBOBJECT_TO_EXPORTS_ASSOCIATION } "
            "_subobject_to_exports_association { _psubobjecttoassociate: 1 _numexports: 3 "
            "_pexports: \"raygen\" _pexports: \"miss\" _pexports: \"closest\" } } "
            "_psubobjects { _type { safe: D3D12_STATE_SUBOBJECT_TYPE_HIT_GROUP } } }");
        auto* group = state.mutable__pdesc()->mutable__psubobjects(3)->mutable__hit_group();
        group->set__hitgroupexport(Wide("group"));
        // The association lists closest rather than group. This import is what links the hit
        // group, and so the third shader record, to the local root signature.
        group->set__closesthitshaderimport(Wide("closest"));
        const char* exports[] = {"raygen", "miss", "group"};
        for (uint64_t i = 0; i < 3; ++i)
        {
            auto* identifier = state.add__shaders_identifiers();
            // Numbered from 1 in the order raygen, miss, group, the same order as the records in
            // the shader table. Reordering the names would pair records with the wrong shaders.
            identifier->set__id_part1(i + 1);
            identifier->set__export_name(Wide(exports[i]));
        }
        write(D3D12_ID3D12Device5_CreateStateObject, state);
        // A plain draw takes four 32-bit arguments, hence the stride of 16 against 20 for the
        // indexed signature 0x1401.
        write(D3D12_ID3D12Device_CreateCommandSignature,
              Text<dev::CreateCommandSignature>(
                  "_ppvcommandsignature: 0x1500 _pdesc { _bytestride: 16 _numargumentdescs: 1 "
                  "_pargumentdescs { _type { safe: D3D12_INDIRECT_ARGUMENT_TYPE_DRAW } } }"));
        // The enumerated description and the creation below both carry id 7, which ties meta
        // command 0x1600 to the name set here.
        auto enumerate = Text<pd::ID3D12Device5::EnumerateMetaCommands>(
            "_pnummetacommands: 1 _pdescs { _id { _data1: 7 } }");
        enumerate.mutable__pdescs(0)->set__name(Wide("Blur"));
        write(D3D12_ID3D12Device5_EnumerateMetaCommands, enumerate);
        write(D3D12_ID3D12Device5_CreateMetaCommand,
              Text<pd::ID3D12Device5::CreateMetaCommand>("_commandid { _data1: 7 } _ppmetacommand: 0x1600"));
        // The unordered-access view that the work group clears.
        write(
            D3D12_ID3D12Device_CreateUnorderedAccessView,
            Text<dev::CreateUnorderedAccessView>(
                "_presource: 0x2005 _pdesc { _viewdimension { safe: D3D12_UAV_DIMENSION_BUFFER } "
                "_buffer { _numelements: 16 _structurebytestride: 4 } } _destdescriptor { _absolute: 0x100020 }"));
    }

    // One group of the other work calls on the list, as (token, message).
    std::vector<std::pair<uint64_t, std::unique_ptr<google::protobuf::Message>>> work = []
    {
        // Being a default member initializer, this runs before the constructor's body even though
        // it stands after it in the class. The frame loop can therefore count on a filled list.
        // The messages are parsed once and written again for each group.
        std::vector<std::pair<uint64_t, std::unique_ptr<google::protobuf::Message>>> calls;
        // The last argument is a null pointer used for its type alone, which lets the template
        // deduce M. Nothing checks that the type fits the token, so each pair must be matched by
        // hand. The prefix fills in the list id in decimal, 4866 for 0x1302.
        const auto add = [&]<typename M>(uint64_t call, const std::string& text, M*) {
            calls.emplace_back(call,
                               std::make_unique<M>(Text<M>("_self: " + std::to_string(kList) + " " + text)));
        };
        namespace cl1 = pd::ID3D12GraphicsCommandList1;
        namespace cl4 = pd::ID3D12GraphicsCommandList4;
        // Binds the state object that the dispatch below runs with, replacing the frame's graphics
        // pipeline on the list.
        add(D3D12_ID3D12GraphicsCommandList4_SetPipelineState1, "_pstateobject: 0x1400",
            static_cast<cl4::SetPipelineState1*>(nullptr));
        // Set ahead of the root view that follows, because a root argument belongs to the
        // signature bound at the time. Compute and graphics root signatures are separate bindings,
        // so the draws keep theirs.
        add(D3D12_ID3D12GraphicsCommandList_SetComputeRootSignature, "_prootsignature: 0x1210",
            static_cast<cl::SetComputeRootSignature*>(nullptr));
        add(D3D12_ID3D12GraphicsCommandList_SetComputeRootUnorderedAccessView,
            "_rootparameterindex: 0 _bufferlocation { _resource: 0x2001 }",
            static_cast<cl::SetComputeRootUnorderedAccessView*>(nullptr));
        // Ray generation, miss and hit records lie at offsets 0, 64 and 128 of buffer 0x2000, one
        // 64-byte record each, just as ShaderTable lays them out.
        add(D3D12_ID3D12GraphicsCommandList4_DispatchRays,
            "_pdesc { _raygenerationshaderrecord { _startaddress { _resource: 0x2000 } _sizeinbytes: 64 } "
            "_missshadertable { _startaddress { _resource: 0x2000 _offset: 64 } _sizeinbytes: 64 "
            "_strideinbytes: 64 } "
            "_hitgrouptable { _startaddress { _resource: 0x2000 _offset: 128 } _sizeinbytes: 64 "
            "_strideinbytes: 64 } "
            "_width: 8 _height: 8 _depth: 1 }",
            static_cast<cl4::DispatchRays*>(nullptr));
        // One triangle: three vertices of three floats, 12 bytes apart, and three 16-bit indices.
        // The vertex and index buffers are different resources, so the build has two inputs to
        // track.
        add(D3D12_ID3D12GraphicsCommandList4_BuildRaytracingAccelerationStructure,
            "_pdesc { _inputs { _type { safe: D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL } "
            "_numdescs: 1 _pgeometrydescs { _triangles { _vertexformat { safe: DXGI_FORMAT_R32G32B32_FLOAT } "
            "_vertexcount: 3 _indexformat { safe: DXGI_FORMAT_R16_UINT } _indexcount: 3 "
            "_indexbuffer { _resource: 0x2002 } _vertexbuffer { _startaddress { _resource: 0x2003 } "
            "_strideinbytes: 12 } } } } }",
            static_cast<cl4::BuildRaytracingAccelerationStructure*>(nullptr));
        // This build reads ten instance descriptions from a buffer instead of geometry, covering
        // the other kind of input.
        add(D3D12_ID3D12GraphicsCommandList4_BuildRaytracingAccelerationStructure,
            "_pdesc { _inputs { _numdescs: 10 _instancedescs { _resource: 0x2004 } } }",
            static_cast<cl4::BuildRaytracingAccelerationStructure*>(nullptr));
        add(D3D12_ID3D12GraphicsCommandList_ClearRenderTargetView,
            "_rendertargetview { _absolute: 0x200000 } _colorrgba: [0, 0, 0, 1]",
            static_cast<cl::ClearRenderTargetView*>(nullptr));
        add(D3D12_ID3D12GraphicsCommandList_ClearDepthStencilView,
            "_depthstencilview { _absolute: 0x200000 } _clearflags { cast: 1 } _depth: 1",
            static_cast<cl::ClearDepthStencilView*>(nullptr));
        // Handle 0x100020 is slot 1 of heap 0x1103 (0x100000 + 32), where WriteWorkObjects creates
        // the view of this same buffer, 0x2005.
        add(D3D12_ID3D12GraphicsCommandList_ClearUnorderedAccessViewUint,
            "_presource: 0x2005 _viewcpuhandle { _absolute: 0x100020 } _values: [0, 0, 0, 0]",
            static_cast<cl::ClearUnorderedAccessViewUint*>(nullptr));
        // Both sides are buffers seen through a footprint. A row of 16 four-byte pixels needs 64
        // bytes, but row pitches must be multiples of 256.
        add(D3D12_ID3D12GraphicsCommandList_CopyTextureRegion,
            "_pdst { _presource: 0x2006 _type { safe: D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT } "
            "_placedfootprint { _footprint { _format { safe: DXGI_FORMAT_R8G8B8A8_UNORM } _width: 16 "
            "_height: 1 "
            "_depth: 1 _rowpitch: 256 } } } "
            "_psrc { _presource: 0x2007 _type { safe: D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT } "
            "_placedfootprint { _footprint { _format { safe: DXGI_FORMAT_R8G8B8A8_UNORM } _width: 16 "
            "_height: 1 "
            "_depth: 1 _rowpitch: 256 } } }",
            static_cast<cl::CopyTextureRegion*>(nullptr));
        add(D3D12_ID3D12GraphicsCommandList_ExecuteIndirect,
            "_pcommandsignature: 0x1500 _maxcommandcount: 1 _pargumentbuffer: 0x2008",
            static_cast<cl::ExecuteIndirect*>(nullptr));
        // Begin and end stay adjacent, since the calls after them, such as copies, are not allowed
        // inside a render pass.
        add(D3D12_ID3D12GraphicsCommandList4_BeginRenderPass, "_numrendertargets: 0",
            static_cast<cl4::BeginRenderPass*>(nullptr));
        add(D3D12_ID3D12GraphicsCommandList4_EndRenderPass, "", static_cast<cl4::EndRenderPass*>(nullptr));
        add(D3D12_ID3D12GraphicsCommandList4_ExecuteMetaCommand,
            "_pmetacommand: 0x1600 _pexecutionparametersdata: \"abcd\" _executionparametersdatasizeinbytes: "
            "4",
            static_cast<cl4::ExecuteMetaCommand*>(nullptr));
        add(D3D12_ID3D12GraphicsCommandList2_WriteBufferImmediate,
            "_count: 1 _pparams { _dest { _resource: 0x2009 _offset: 16 } _value: 5 }",
            static_cast<pd::ID3D12GraphicsCommandList2::WriteBufferImmediate*>(nullptr));
        add(D3D12_ID3D12GraphicsCommandList_ResolveSubresource,
            "_pdstresource: 0x200a _psrcresource: 0x200b _format { safe: DXGI_FORMAT_R8G8B8A8_UNORM }",
            static_cast<cl::ResolveSubresource*>(nullptr));
        add(D3D12_ID3D12GraphicsCommandList1_AtomicCopyBufferUINT,
            "_pdstbuffer: 0x200c _dstoffset: 0 _psrcbuffer: 0x200d _srcoffset: 4",
            static_cast<cl1::AtomicCopyBufferUINT*>(nullptr));
        // Built without the helper because this is a method of the resource: its self is buffer
        // 0x200e, where the helper would have put the command list. The data is one row of eight
        // bytes.
        calls.emplace_back(D3D12_ID3D12Resource_WriteToSubresource,
                           std::make_unique<pd::ID3D12Resource::WriteToSubresource>(
                               Text<pd::ID3D12Resource::WriteToSubresource>(
                                   "_self: 0x200e _dstsubresource: 0 _psrcdata: \"abcdefgh\" _srcrowpitch: 8 "
                                   "_srcdepthpitch: 8")));
        // Restores the frame's graphics state for the draws that follow.
        add(D3D12_ID3D12GraphicsCommandList_SetPipelineState, "_ppipelinestate: 0x1202",
            static_cast<cl::SetPipelineState*>(nullptr));
        return calls;
    }();
    ~Synthetic() { std::filesystem::remove(path); }
};

// The file is written on the first call and shared by the benchmarks that follow. As a
// function-local static it is destroyed at normal program exit, which deletes the file.
const Synthetic& Capture()
{
    static const Synthetic capture;
    return capture;
}

// One loader shared by the replay benchmarks, so that loading stays out of their timings. It is
// created with new and kept until the process ends, so builders may hold its address freely. An
// empty frame aborts, as its rates would mean nothing.
const vastel::FrameDataLoader& Loaded()
{
    static const auto* loader = []
    {
        auto* l = new vastel::FrameDataLoader;
        if (l->Load(Capture().path, false) != vastel::kLoadOk || l->GetFrameCalls().empty())
            std::abort();
        return l;
    }();
    return *loader;
}

// Reads one field of the process status, where a line looks like "VmRSS:   51200 kB" and yields
// 51200. The field must include its colon, because the number is parsed from right after it. Where
// the file or the field is absent the result is 0.
uint64_t StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoull(line.substr(std::strlen(field)));
    return 0;
}

void BM_Load(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The loader lives inside the loop body, so freeing it is part of the measured time as
        // well as loading.
        vastel::FrameDataLoader loader;
        if (loader.Load(Capture().path, false) != vastel::kLoadOk)
            return state.SkipWithError("the synthetic capture did not load");
        benchmark::DoNotOptimize(loader.GetFrameCalls().data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Capture().calls));
}

// Shared body of the two replay benchmarks. Each iteration starts from a fresh builder and, if
// asked for, a fresh host, so nothing recorded in one iteration slows the next.
void Replay(benchmark::State& state, bool withHost)
{
    const auto& loader = Loaded();
    for (auto _ : state)
    {
        std::shared_ptr<vastel::IUsageGraphBuilder> host;
        if (withHost)
            host = std::make_shared<statebuilder_test::RecordingHost>();
        auto builder = std::make_unique<vastel::APICallStateBuilder>(&loader, host);
        builder->ReplayFrame();
        // A skipped call costs less than a replayed one, so a rate that included any would look
        // too good. The benchmark reports an error instead.
        if (builder->SkippedCallCount() != 0)
            return state.SkipWithError("calls of the synthetic frame were skipped");
        benchmark::DoNotOptimize(builder->Objects().size());
        // The frame file keeps its replay; freeing it is not part of replaying.
        state.PauseTiming();
        // Both are released by hand within the pause. Left to the end of the loop body, their
        // destructors would run with the clock on.
        builder.reset();
        host.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Capture().calls));
}

// RatioReporter looks this benchmark up by name as the replay half of the open time, so a rename
// must be made there too.
void BM_ReplayNullHost(benchmark::State& state)
{
    Replay(state, false);
}
void BM_ReplayRecordingHost(benchmark::State& state)
{
    Replay(state, true);
}

// Closing a frame file: its replay and its loader freed, after the file was loaded and replayed.
void BM_Close(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Loading and replaying are repeated for each iteration because closing destroys them, but
        // the clock is stopped until both are done.
        state.PauseTiming();
        auto loader = std::make_unique<vastel::FrameDataLoader>();
        if (loader->Load(Capture().path, false) != vastel::kLoadOk)
            return state.SkipWithError("the synthetic capture did not load");
        auto builder = std::make_unique<vastel::APICallStateBuilder>(loader.get(), nullptr);
        builder->ReplayFrame();
        state.ResumeTiming();
        // The builder goes first because it was given a plain pointer to the loader, which must
        // outlive it.
        builder.reset();
        loader.reset();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Capture().calls));
}

// The memory a replay keeps (object versions, snapshots), per replayed call.
void BM_ReplayMemoryPerCall(benchmark::State& state)
{
    // Fetched before the first reading, so the loaded capture is already resident and does not
    // count as memory kept by the replay.
    const auto& loader = Loaded();
    for (auto _ : state)
    {
        const uint64_t before = StatusKiB("VmRSS:");
        vastel::APICallStateBuilder builder(&loader, nullptr);
        builder.ReplayFrame();
        const uint64_t after = StatusKiB("VmRSS:");
        // Growth of 500000 KiB over 1250000 calls would give 409.6 bytes per call. The comparison
        // guards the unsigned subtraction, which would wrap to a huge number if resident memory
        // had shrunk. The builder is still alive at the second reading, so what it keeps is
        // included.
        state.counters["kept_bytes_per_call"] = static_cast<double>(after > before ? after - before : 0) *
                                                1024.0 / static_cast<double>(Capture().calls);
        benchmark::DoNotOptimize(builder.Objects().size());
    }
}

// Snapshot cost flat in the number of earlier snapshots: replay the first half and the whole frame; the
// second half must cost what the first did.
void BM_ReplayDrawsUpTo(benchmark::State& state)
{
    const auto& frame = Loaded().GetFrameCalls();
    // The argument counts quarters of the frame: 1, 2 and 4 replay a quarter, a half and all of
    // it. Multiplying before dividing loses less than one call to rounding.
    const size_t count = frame.size() * static_cast<size_t>(state.range(0)) / 4;
    for (auto _ : state)
    {
        auto builder = std::make_unique<vastel::APICallStateBuilder>(&Loaded(), nullptr);
        // Calls are dispatched one at a time because ReplayFrame would run the whole frame. The
        // setup calls come first, since the frame's calls use the objects they create. They are
        // timed but not counted as items; there are 78 of them against hundreds of thousands.
        for (const auto& record : Loaded().GetPreFrameCalls1())
            builder->DispatchCall(record);
        for (size_t i = 0; i < count; ++i)
            builder->DispatchCall(frame[i]);
        benchmark::DoNotOptimize(builder->Objects().size());
        state.PauseTiming();
        builder.reset();
        state.ResumeTiming();
    }
    // Items are the calls of the chosen part, so a flat cost per call shows as equal rates for all
    // three arguments.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

// The shader-table walk alone: a hit-group table of 4096 records, each with a local root signature of
// {constants x2, CBV, descriptor table}, walked with a handler that keeps nothing.
void BM_ShaderTableWalk(benchmark::State& state)
{
    constexpr uint64_t kRecords = 4096;
    // A record needs 32 bytes of identifier, 8 of constants, 8 of address and 8 of table handle,
    // 56 in all, padded to 64. The whole table is 4096 * 64 bytes, or 256 KiB.
    constexpr uint64_t kStride = 64;
    struct Handler final : vastel::utilities::DispatchRaysHandler
    {
        using DispatchRaysHandler::DispatchRaysHandler;
        std::shared_ptr<std::string> table;
        uint64_t seen = 0;
        // Returns everything from the offset to the end of the table, whatever resource and size
        // are asked for. The offset must not exceed the table size, or the unsigned subtraction
        // wraps.
        Qor::ByteView GetTableData(uint64_t, uint64_t offset, uint64_t) override
        {
            return Qor::ByteView(table, reinterpret_cast<const uint8_t*>(table->data()) + offset,
                                 table->size() - offset);
        }
        void OnDescriptorTable(uint32_t, const Parameter&, const Qor::ByteView& argument) override
        {
            // Reading a byte of each argument and summing it gives the walk a visible result, so
            // the compiler cannot drop the reads.
            seen += argument.Begin()[0];
        }
        void OnRootDescriptor(uint32_t, const Parameter&, const Qor::ByteView& argument) override
        {
            seen += argument.Begin()[0];
        }
    };
    vastel::utilities::DispatchRaysHandler::RootSignatureDescs signatures;
    d3d_utilities::RootSignatureDesc local;
    d3d_utilities::RootSignatureDesc::Parameter constants;
    constants.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    constants.Constants.Num32BitValues = 2;
    local.AddParameter(constants);
    d3d_utilities::RootSignatureDesc::Parameter cbv;
    cbv.ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
    local.AddParameter(cbv);
    d3d_utilities::RootSignatureDesc::Parameter table;
    table.Ranges.push_back(D3D12_DESCRIPTOR_RANGE{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, 0});
    local.AddParameter(table);
    // The key is the id that the creation message gives for its local root signature. The handler
    // receives the address of this map, so the map is declared first and outlives it.
    signatures.emplace(0x1211, std::move(local));

    Handler handler(&signatures);
    handler.table = std::make_shared<std::string>(kRecords * kStride, '\0');
    pd::ID3D12Device5::CreateStateObject creation;
    auto* association = creation.mutable__pdesc()->add__psubobjects();
    association->mutable__local_root_signature()->set__plocalrootsignature(0x1211);
    auto* exports = creation.mutable__pdesc()->add__psubobjects();
    exports->mutable__type()->set_cast(7);
    exports->mutable__subobject_to_exports_association()->set__psubobjecttoassociate(1);
    // Names 64 hit groups, spread evenly at every 64th record: group 1 has identifier 2 and lands
    // in record 64, at byte 4096. Counting identifiers from 1 keeps them distinct from zeroed
    // bytes.
    for (uint64_t i = 0; i < 64; ++i)
    {
        const uint64_t identifier = i + 1;
        std::memcpy(&(*handler.table)[kStride * (i * (kRecords / 64))], &identifier, 8);
        auto* named = creation.add__shaders_identifiers();
        named->set__id_part1(identifier);
        named->set__export_name(Wide("hit" + std::to_string(i)));
        exports->mutable__subobject_to_exports_association()->add__pexports("hit" + std::to_string(i));
    }
    // Records between the named ones repeat the identifier of the one before them.
    for (uint64_t r = 0; r < kRecords; ++r)
        if (r % (kRecords / 64))
            std::memcpy(&(*handler.table)[kStride * r],
                        &(*handler.table)[kStride * (r - r % (kRecords / 64))], 32);
    pd::PROTO_D3D12_DISPATCH_RAYS_DESC desc;
    // Resource 1 needs no buffer behind it, because the handler's GetTableData ignores its first
    // argument and serves its own table. Only the hit-group table is filled in.
    desc.mutable__hitgrouptable()->mutable__startaddress()->set__resource(1);
    desc.mutable__hitgrouptable()->set__sizeinbytes(kRecords * kStride);
    desc.mutable__hitgrouptable()->set__strideinbytes(kStride);
    for (auto _ : state)
        vastel::utilities::ProcessDispatchRays(handler, creation, desc);
    benchmark::DoNotOptimize(handler.seen);
    // Items here are shader records, not calls, so this rate cannot be compared with the loader's.
    // The closing summary leaves it out, as the name does not begin with BM_Replay.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
}

BENCHMARK(BM_ShaderTableWalk)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
// Registered ahead of the other replay benchmarks and limited to one iteration. Memory freed by an
// earlier replay can stay with the process and be reused, which would hide part of the growth
// being measured.
BENCHMARK(BM_ReplayMemoryPerCall)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReplayNullHost)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReplayRecordingHost)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Close)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReplayDrawsUpTo)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Prints each replay's rate as a multiple of the loader's once all have run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Stores rates under function name and arguments, such as "BM_ReplayDrawsUpTo/4", leaving
        // out suffixes like the minimum time, so the lookups in Finalize can use plain names.
        // Aggregates are passed over, and so is the memory benchmark, which sets no item count.
        // With repetitions the last run wins.
        for (const Run& run : runs)
            if (const auto found = run.counters.find("items_per_second");
                found != run.counters.end() && run.run_type == Run::RT_Iteration)
                m_rates[run.run_name.function_name +
                        (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] = found->second.value;
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // A filter on the command line can leave the loader's benchmark out. With no rate to
        // divide by, the summary is dropped and the normal table still stands.
        const auto load = m_rates.find("BM_Load");
        if (load == m_rates.end() || load->second == 0)
            return;
        for (const auto& [name, rate] : m_rates)
            if (name.rfind("BM_Replay", 0) == 0)
                GetOutputStream() << name << ": " << rate / load->second
                                  << " x the loader's calls per second\n";
        // Rates are calls per second, so times per call are their inverses: open is load then replay.
        const auto replay = m_rates.find("BM_ReplayNullHost");
        const auto close = m_rates.find("BM_Close");
        // With rates of 4, 2 and 8 million calls per second for load, replay and close, a call
        // takes 0.25 + 0.5 = 0.75 microseconds to open and 0.125 to close, printed as about 0.17.
        // Zero rates are excluded because they are divided by.
        if (replay != m_rates.end() && close != m_rates.end() && replay->second != 0 && close->second != 0)
            GetOutputStream() << "BM_Close: " << (1 / close->second) / (1 / load->second + 1 / replay->second)
                              << " x the open time (load and replay)\n";
    }

private:
    std::map<std::string, double> m_rates;
};

} // namespace

int main(int argc, char** argv)
{
    // A probe run is handled before the benchmark library sees the arguments, and its result
    // becomes the exit code. None of the benchmarks run in that mode.
    if (bench_growth::IsProbe(argc, argv))
        return bench_growth::Probe(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // The reporter is passed in explicitly so that its Finalize runs after the last benchmark and
    // prints the ratios.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
