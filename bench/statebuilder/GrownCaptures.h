// The captures the object benchmarks grow along one axis, written record by record: a bundle of draws
// executed N times, N empty command lists, N placed resources on one heap, and descriptor heaps (views made
// during the frame in one heap, N touching or apart one-descriptor heaps with a view each). The replay's
// benchmarks and the inspector's write them alike.
#pragma once

#include "CaptureEnd.h"
#include "RecordWriter.h"
#include "capture/CaptureStream.h"
#include "capture/calls/CallTokens.h"

#include "schema/d3d12/id3d12device_args.pb.h"
#include "schema/d3d12/id3d12graphicscommandlist_args.pb.h"

#include <cstdint>
#include <string>

namespace bench_captures
{

namespace cl = serializer::proto::D3D12::ID3D12GraphicsCommandList;
namespace dev = serializer::proto::D3D12::ID3D12Device;
namespace common = serializer::proto::common;
using namespace vastel::tokens;

// The bundle's length stays fixed while the number of executions grows, so the commands replayed
// are this times the count. The growth benchmark passes it as objects per count, so its peak per
// object is a figure per replayed draw.
inline constexpr uint64_t kBundleDraws = 1600;

// What the count passed to WriteGrownCapture multiplies; everything else in the capture keeps its
// size.
enum class GrowthAxis
{
    // The count is the number of ExecuteBundle calls, not of draws or bundles.
    BundleReplays,
    EmptyLists,
    PlacedResources,
};

// A capture written by `body` through the record writer, after the first pre-frame section's marker and
// before the end-of-capture record.
template <class Body> void WriteCaptureWith(const std::string& path, Body&& body)
{
    // The body gets two ways to write: `records` for section records and a callback for API calls.
    // It has to write the payload section itself, since only it knows which of its calls come
    // before the frame.
    utility::CaptureStream writer;
    writer.OpenWrite(path, 2);
    bench_support::RecordWriter records(writer);
    records.Marker(vastel::CaptureRecordKind::PreFrameSection1);
    body(records,
         [&](uint64_t value, const google::protobuf::Message& message) { records.Call(value, message); });
    // The end record goes straight to the stream, so it has to follow everything the body wrote
    // and come before Close.
    bench_support::WriteEndOfCapture(writer);
    writer.Close();
}

// Writes the capture of `count` along the axis.
inline void WriteGrownCapture(const std::string& path, GrowthAxis axis, uint64_t count)
{
    WriteCaptureWith(path,
                     [&](bench_support::RecordWriter& records, const auto& write)
                     {
                         // The frame's calls follow the payload marker and its back-buffer index.
                         const auto payload = [&] {
                             records.Record(vastel::CaptureRecordKind::PayloadSection,
                                            common::BackBufferIndex());
                         };
                         // The type is the raw D3D12 value: 0 is a direct list, 1 a bundle.
                         const auto createList = [&](uint64_t id, int type)
                         {
                             dev::CreateCommandList list;
                             list.set__ppcommandlist(id);
                             list.mutable__type()->set_cast(type);
                             write(D3D12_ID3D12Device_CreateCommandList, list);
                         };
                         const auto close = [&](uint64_t id)
                         {
                             cl::Close message;
                             message.set__self(id);
                             write(D3D12_ID3D12GraphicsCommandList_Close, message);
                         };
                         switch (axis)
                         {
                         case GrowthAxis::BundleReplays:
                         {
                             // The direct list 0x30 executes the bundle 0x31. Both are made before
                             // the payload marker, their recording comes after it.
                             createList(0x30, 0);
                             createList(0x31, 1);
                             payload();
                             cl::DrawInstanced draw;
                             draw.set__self(0x31);
                             draw.set__vertexcountperinstance(3);
                             draw.set__instancecount(1);
                             for (uint64_t i = 0; i < kBundleDraws; ++i)
                                 write(D3D12_ID3D12GraphicsCommandList_DrawInstanced, draw);
                             // D3D12 wants a bundle closed before a direct list executes it, so
                             // this close stays ahead of the ExecuteBundle loop.
                             close(0x31);
                             cl::ExecuteBundle execute;
                             execute.set__self(0x30);
                             execute.set__pcommandlist(0x31);
                             // Each further execution adds one record to the capture but 1,600
                             // draws to the replay: 250 executions stand for 400,000 draws, 1,000
                             // for 1,600,000.
                             for (uint64_t i = 0; i < count; ++i)
                                 write(D3D12_ID3D12GraphicsCommandList_ExecuteBundle, execute);
                             close(0x30);
                             break;
                         }
                         case GrowthAxis::EmptyLists:
                         {
                             // Ids run on from 0x100000, one per list, and the frame's loop below
                             // derives the same ids again, so the two loops must agree on base and
                             // count.
                             for (uint64_t i = 0; i < count; ++i)
                                 createList(0x100000 + i, 0);
                             payload();
                             cl::Reset reset;
                             for (uint64_t i = 0; i < count; ++i)
                             {
                                 // A list is created open and D3D12 resets only a closed one,
                                 // hence close, reset, close. That is three frame calls per list
                                 // with no command recorded between them.
                                 close(0x100000 + i);
                                 reset.set__self(0x100000 + i);
                                 write(D3D12_ID3D12GraphicsCommandList_Reset, reset);
                                 close(0x100000 + i);
                             }
                             break;
                         }
                         case GrowthAxis::PlacedResources:
                         {
                             // The heap has exactly one 64 KiB slot per resource, 64 KiB being
                             // D3D12's default placement alignment. With 32,000 resources it is
                             // 2,097,152,000 bytes, and the last offset, 31,999 * 65536, leaves
                             // one slot to the end.
                             dev::CreateHeap heap;
                             heap.set__ppvheap(0x40);
                             heap.mutable__pdesc()->set__sizeinbytes(count * 65536);
                             write(D3D12_ID3D12Device_CreateHeap, heap);
                             dev::CreatePlacedResource placed;
                             placed.set__pheap(0x40);
                             bench_support::DescribeResource(*placed.mutable__pdesc(), 1, 65536, 1);
                             for (uint64_t i = 0; i < count; ++i)
                             {
                                 placed.set__ppvresource(0x100000 + i);
                                 placed.set__heapoffset(i * 65536);
                                 write(D3D12_ID3D12Device_CreatePlacedResource, placed);
                             }
                             // No call follows the marker: on this axis all the work lies before
                             // the frame.
                             payload();
                             break;
                         }
                         }
                     });
}

// Under the sanitizers (the test suite's one-iteration run) every size is a quarter.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr uint64_t kScale = 4;
#else
// A divisor for the sizes: the benchmark's 32,000 heaps become 8,000 where it is 4.
inline constexpr uint64_t kScale = 1;
#endif
// The number of descriptors in the frame-targets heap, 2,500 at a scale of 4. It does not depend
// on the capture's `n`.
inline constexpr uint64_t kTargetHeapViews = 10000 / kScale;
// The handle distance between neighbouring descriptors, also the unit from which the heaps'
// spacing is built.
inline constexpr uint64_t kIncrement = 32;
inline constexpr uint64_t kFirstHandle = 0x100000;

// For FrameTargets `n` counts views made in the frame; for the others it counts heaps, each made
// with its view before the frame.
enum class HeapAxis
{
    FrameTargets,  // N render-target views during the frame in one heap of 10 000 views
    TouchingHeaps, // N one-descriptor heaps back to back, each with one view
    ApartHeaps,    // N one-descriptor heaps with a gap between them, each with one view
    FallingHeaps,  // N four-descriptor heaps, each below the ones before it, increments 64 and 32 in turn
    FallingHeapsOfNewIncrements, // the same heaps, the increment of each one 8 more than the one before
};

// The names go into the capture file names and are matched against the --write-capture argument,
// so they must stay distinct. An axis without a case of its own would get the name of ApartHeaps.
inline const char* Name(HeapAxis axis)
{
    switch (axis)
    {
    case HeapAxis::FrameTargets:
        return "frame-targets";
    case HeapAxis::TouchingHeaps:
        return "touching-heaps";
    case HeapAxis::FallingHeaps:
        return "falling-heaps";
    case HeapAxis::FallingHeapsOfNewIncrements:
        return "falling-heaps-new-increments";
    default:
        return "apart-heaps";
    }
}

inline void WriteHeapCapture(const std::string& path, HeapAxis axis, uint64_t n)
{
    WriteCaptureWith(
        path,
        [&](bench_support::RecordWriter& records, const auto& write)
        {
            // One resource serves every view, so resources do not grow with `n`.
            dev::CreateCommittedResource resource;
            resource.set__ppvresource(0x20);
            resource.mutable__pheapproperties()->mutable__type()->set_cast(1);
            bench_support::DescribeResource(*resource.mutable__pdesc(), 3, 64, 64);
            write(D3D12_ID3D12Device_CreateCommittedResource, resource);
            // A heap covers the handles from `start` up to, but not including, `start + count *
            // increment`. Types are raw D3D12 values: 0 for shader-visible kinds of view (CBV,
            // SRV, UAV), 2 for render targets.
            const auto heap = [&](uint64_t id, uint32_t type, uint32_t count, uint64_t start,
                                  uint64_t increment = kIncrement)
            {
                dev::CreateDescriptorHeap created;
                created.set__ppvheap(id);
                created.mutable__pdescriptorheapdesc()->mutable__type()->set_cast(type);
                created.mutable__pdescriptorheapdesc()->set__numdescriptors(count);
                created.set__cpu_descriptor_handle_for_heap_start_ptr(start);
                created.set__descriptor_handle_increment_size(increment);
                write(D3D12_ID3D12Device_CreateDescriptorHeap, created);
            };
            // Records the heap's id beside the absolute handle.
            const auto target = [&](uint64_t heapId, uint64_t handle)
            {
                dev::CreateRenderTargetView view;
                view.set__presource(0x20);
                view.mutable__destdescriptor()->set__resource(heapId);
                view.mutable__destdescriptor()->set__absolute(handle);
                write(D3D12_ID3D12Device_CreateRenderTargetView, view);
            };
            // Unlike `target`, this sets no heap id: the handle's address alone says where the
            // view goes, which matters where heaps overlap.
            const auto shaderView = [&](uint64_t handle)
            {
                dev::CreateShaderResourceView view;
                view.set__presource(0x20);
                view.mutable__destdescriptor()->set__absolute(handle);
                write(D3D12_ID3D12Device_CreateShaderResourceView, view);
            };
            if (axis == HeapAxis::FrameTargets)
            {
                // Every slot is filled before the frame, so the frame's views below replace
                // existing ones, and this setup costs the same for every `n`.
                heap(0x1000, 2, kTargetHeapViews, kFirstHandle);
                for (uint64_t i = 0; i < kTargetHeapViews; ++i)
                    target(0x1000, kFirstHandle + i * kIncrement);
            }
            else if (axis == HeapAxis::FallingHeaps || axis == HeapAxis::FallingHeapsOfNewIncrements)
            {
                // Each heap starts 32 below the one before and spans at least 128, so all of
                // them overlap.
                const uint64_t top = kFirstHandle + n * kIncrement;
                // Counting down from `top` keeps the unsigned handles above kFirstHandle: the last
                // heap starts at kFirstHandle + 32.
                for (uint64_t i = 0; i < n; ++i)
                {
                    const uint64_t start = top - i * kIncrement;
                    // Alternating gives 64, 32, 64 and so on; the other axis gives 32, 40, 48,
                    // with no value repeated. In a heap of increment 64, the start of the heap
                    // before lies 32 in, between two of its slots.
                    const uint64_t increment = axis == HeapAxis::FallingHeaps
                                                   ? (i % 2 == 0 ? 2 * kIncrement : kIncrement)
                                                   : kIncrement + 8 * i;
                    heap(0x1000 + i, 0, 4, start, increment);
                    shaderView(start);
                }
            }
            else
            {
                // A one-descriptor heap is 32 long. Touching heaps start at 0x100000, 0x100020,
                // 0x100040, each where the last one ends; apart heaps start at 0x100000, 0x100040,
                // 0x100080, with 32 unused after each.
                const uint64_t stride = axis == HeapAxis::TouchingHeaps ? kIncrement : 2 * kIncrement;
                for (uint64_t i = 0; i < n; ++i)
                {
                    heap(0x1000 + i, 0, 1, kFirstHandle + i * stride);
                    shaderView(kFirstHandle + i * stride);
                }
            }
            records.Record(vastel::CaptureRecordKind::PayloadSection, common::BackBufferIndex());
            // The remainder keeps handles inside the heap when `n` exceeds its size: with 10,000
            // slots, view 10,000 lands on slot 0 again. The other axes make no calls in the frame.
            if (axis == HeapAxis::FrameTargets)
                for (uint64_t i = 0; i < n; ++i)
                    target(0x1000, kFirstHandle + (i % kTargetHeapViews) * kIncrement);
        });
}

} // namespace bench_captures
