// Descriptor creation: constant-buffer, shader-resource, unordered-access, sampler, render-target and
// depth-stencil views, each registered in the heap that holds its handle.
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "capture/convert/Converters.h"
#include "statebuilder/Handlers.h"

#include "d3d12/id3d12device_args.pb.h"

namespace vastel
{

namespace pd = ::serializer::proto::D3D12;
namespace dev = ::serializer::proto::D3D12::ID3D12Device;
namespace na = ::serializer::D3D12::ID3D12Device;

namespace
{

// Gives an id the type of the argument struct's pointer field. The result must be read back as a
// number and never dereferenced.
ID3D12Resource* ResourceField(uint64_t id)
{
    // The record's resource field carries the resource's id: nothing is live here.
    return reinterpret_cast<ID3D12Resource*>(static_cast<uintptr_t>(id));
}

// The slot of a handle in its heap; none for a heap whose increment is 0.
std::optional<uint64_t> SlotOf(const D3D12DescriptorHeap& heap, uint64_t handle)
{
    // A handle past the heap's end resolves to the heap but names none of its slots.
    if (heap.HandleIncrementSize() == 0 || handle < heap.CPUStartAddress() || handle >= heap.CPUEndAddress())
        return std::nullopt;
    // Integer division maps an address inside a slot to that slot. With a heap start of 1000 and
    // an increment of 32, handles 1064 and 1070 both give slot 2. The range test above keeps the
    // subtraction from wrapping.
    return (handle - heap.CPUStartAddress()) / heap.HandleIncrementSize();
}

// The host list of the heap of this type that holds the handle, and the handle's slot in that heap.
struct HeapSlot
{
    // Borrowed from the map of lists; HeapSlotOf never returns a slot with a null list.
    UsageList* list = nullptr;
    uint64_t slot = 0;
};
// Joins two lookups: the tracker finds the heap from the handle, and the heap's id finds its list.
// The result is empty when either fails, so a caller needs one test before it reports.
std::optional<HeapSlot> HeapSlotOf(const DescriptorTracker& tracker,
                                   const std::map<uint64_t, UsageList*>& lists, uint32_t heapType,
                                   uint64_t handle)
{
    const D3D12DescriptorHeap* heap = tracker.FindHeap(heapType, handle);
    if (!heap)
        return std::nullopt;
    const auto list = lists.find(heap->ID());
    const auto slot = SlotOf(*heap, handle);
    if (list == lists.end() || !list->second || !slot)
        return std::nullopt;
    return HeapSlot{list->second, *slot};
}

} // namespace

// Must run before the view is added to the tracker; otherwise the view would land in the heap
// version that earlier calls refer to. Outside the frame no version is made, and views go straight
// into the heap the tracker holds.
void Handlers::_NewHeapVersionInFrame(Builder& builder, int64_t index, uint64_t heapId)
{
    // During the frame a view goes into a new version of its heap, so earlier versions keep their views.
    if (!builder.m_inFrame)
        return;
    // The heap must already be stored under this id, because the copy is made from its state at
    // this call index.
    auto heap = builder.FindObject(index, heapId).Get<std::shared_ptr<D3D12DescriptorHeap>>();
    auto copy = builder.MakeVersion<D3D12DescriptorHeap>(*heap);
    builder.StoreObject(heapId, index, copy);
    // The tracker has to be given the copy as well as the object store, so that the handle leads
    // to the new version when the descriptor is added next.
    builder.m_descriptorTracker.AddHeap(copy);
}

void Handlers::CreateConstantBufferView(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<dev::CreateConstantBufferView>(record);
    auto args = std::make_unique<na::CreateConstantBufferViewArgs>();
    serializer::ConvertCreateConstantBufferViewArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                                    *args);
    // The converted arguments get the handle value of the capture, since the tracker finds heaps
    // by these captured addresses. The other creation handlers do the same.
    args->DestDescriptor.ptr = message._destdescriptor()._absolute();
    const auto& location = message._pdesc()._bufferlocation();
    // The view is told the resource id and offset separately, as they stand in the record.
    // release() gives up the unique_ptr's hold on the arguments, so they are not freed when this
    // handler ends.
    auto view =
        std::make_shared<D3D12DescriptorCBV>(DXObjectID{}, static_cast<DXObjectID>(location._resource()),
                                             location._offset(), Index(record), args.release());
    // The descriptor is registered whether or not usage is being gathered; only the steps after it
    // depend on the usage graph.
    builder.m_descriptorTracker.AddDescriptor(view);
    if (!builder.m_usageGraph || location._resource() == 0 ||
        !ResourceAt(builder, Index(record), location._resource()))
        return;
    const D3D12_CONSTANT_BUFFER_VIEW_DESC* desc = view->Desc();
    // The list element is the descriptor's slot, so usages in a heap's list line up with its
    // descriptors. Constant-buffer, shader-resource and unordered-access views share one heap type
    // and therefore one numbering.
    const auto at = HeapSlotOf(builder.m_descriptorTracker, builder.m_heapNodes,
                               D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, view->CPUHandleAddress());
    if (desc && at)
        at->list->AddBufferUsage(at->slot, builder.m_kindCBV, 0,
                                 ObjectKey{builder.m_classResource, location._resource()},
                                 BufferUsageRange{0, desc->BufferLocation, desc->SizeInBytes, 0, 0});
}

void Handlers::CreateShaderResourceView(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<dev::CreateShaderResourceView>(record);
    auto args = std::make_unique<na::CreateShaderResourceViewArgs>();
    serializer::ConvertCreateShaderResourceViewArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                                    *args);
    // Set after the conversion so that the field holds the record's id, whatever the converter put
    // there. The report later reads the resource from the view.
    args->pResource = ResourceField(message._presource());
    args->DestDescriptor.ptr = message._destdescriptor()._absolute();
    auto view = std::make_shared<D3D12DescriptorSRV>(DXObjectID{}, Index(record), args.release());
    builder.m_descriptorTracker.AddDescriptor(view);
    if (!builder.m_usageGraph)
        return;
    if (const auto at = HeapSlotOf(builder.m_descriptorTracker, builder.m_heapNodes,
                                   D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, view->CPUHandleAddress()))
        ReportShaderResourceViewUsage(builder, Index(record), at->list, at->slot, *view);
}

void Handlers::CreateUnorderedAccessView(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<dev::CreateUnorderedAccessView>(record);
    // Shaders can write through such a view, so its resource counts as changing from here on, even
    // without a usage graph.
    builder.MarkResourceDynamic(message._presource());
    auto args = std::make_unique<na::CreateUnorderedAccessViewArgs>();
    serializer::ConvertCreateUnorderedAccessViewArgs(builder.m_converterContext, builder.m_nativeArgs,
                                                     message, *args);
    args->pResource = ResourceField(message._presource());
    args->DestDescriptor.ptr = message._destdescriptor()._absolute();
    auto view = std::make_shared<D3D12DescriptorUAV>(DXObjectID{}, Index(record), args.release());
    builder.m_descriptorTracker.AddDescriptor(view);
    if (!builder.m_usageGraph)
        return;
    if (const auto at = HeapSlotOf(builder.m_descriptorTracker, builder.m_heapNodes,
                                   D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, view->CPUHandleAddress()))
        ReportUnorderedAccessViewUsage(builder, Index(record), at->list, at->slot, *view, builder.m_kindUAV);
}

void Handlers::CreateSampler(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<dev::CreateSampler>(record);
    auto args = std::make_unique<na::CreateSamplerArgs>();
    serializer::ConvertCreateSamplerArgs(builder.m_converterContext, builder.m_nativeArgs, message, *args);
    args->DestDescriptor.ptr = message._destdescriptor()._absolute();
    auto sampler = std::make_shared<D3D12DescriptorSampler>(DXObjectID{}, Index(record), args.release());
    builder.m_descriptorTracker.AddDescriptor(sampler);
    // A sampler refers to no resource, so its description is reported as a block of bytes instead.
    // Without a description there is nothing to report.
    if (!builder.m_usageGraph || !sampler->Desc())
        return;
    // Samplers live in their own heap type; looking in the shared view heap type would not find
    // this handle.
    if (const auto at = HeapSlotOf(builder.m_descriptorTracker, builder.m_heapNodes,
                                   D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, sampler->CPUHandleAddress()))
        ReportDataBlock(builder, at->list, builder.m_kindHeap, at->slot,
                        Qor::ByteView(sampler, reinterpret_cast<const uint8_t*>(sampler->Desc()),
                                      sizeof(D3D12_SAMPLER_DESC)));
}

void Handlers::CreateRenderTargetView(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<dev::CreateRenderTargetView>(record);
    na::CreateRenderTargetViewArgs args;
    serializer::ConvertCreateRenderTargetViewArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                                  args);
    // A render target is written by the GPU, so the resource is marked as changing when the view
    // is made.
    builder.MarkResourceDynamic(message._presource());
    args.DestDescriptor.ptr = message._destdescriptor()._absolute();
    // The order matters: first the new heap version, then the descriptor that goes into it. The
    // handle's _resource() field carries the heap's id. No usage is reported at creation.
    _NewHeapVersionInFrame(builder, Index(record), message._destdescriptor()._resource());
    builder.m_descriptorTracker.AddDescriptor(std::make_shared<D3DDescriptorRTV>(
        DXObjectID{}, Index(record), static_cast<DXObjectID>(message._presource()), &args));
}

void Handlers::CreateDepthStencilView(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<dev::CreateDepthStencilView>(record);
    na::CreateDepthStencilViewArgs args;
    serializer::ConvertCreateDepthStencilViewArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                                  args);
    args.DestDescriptor.ptr = message._destdescriptor()._absolute();
    _NewHeapVersionInFrame(builder, Index(record), message._destdescriptor()._resource());
    // This view is given the resource object as it stands at this call index, where the
    // render-target view above is given the resource's id.
    builder.m_descriptorTracker.AddDescriptor(std::make_shared<D3DDescriptorDSV>(
        DXObjectID{}, Index(record), ResourceAt(builder, Index(record), message._presource()), &args));
}

} // namespace vastel

namespace vastel
{

// Range starts (the captured native handles) and sizes of one side of a descriptor copy; a count is at
// most the starts the capture carries, and sizes are used only when the capture carries one per range.
struct DescriptorRanges
{
    std::vector<uint64_t> starts;
    std::vector<uint32_t> sizes;
    // Null means that the capture has no usable sizes, the form in which D3D12 callers describe
    // ranges of one descriptor each.
    const uint32_t* Sizes() const { return sizes.empty() ? nullptr : sizes.data(); }
    uint32_t Count() const { return static_cast<uint32_t>(starts.size()); }
};

namespace
{

template <typename Starts, typename Sizes>
DescriptorRanges RangesOf(uint32_t count, const Starts& starts, const Sizes& sizes)
{
    DescriptorRanges ranges;
    // The count in the record may exceed the starts that were captured. With a count of 4 and 3
    // starts, 3 ranges are used.
    const int n = static_cast<int>(std::min<uint64_t>(count, static_cast<uint64_t>(starts.size())));
    for (int i = 0; i < n; ++i)
        ranges.starts.push_back(starts.Get(i)._absolute());
    // Sizes are taken in full or not at all: with 3 ranges, 5 sizes are cut to 3, while 2 sizes
    // are dropped and Sizes() returns null.
    if (sizes.size() >= n)
        ranges.sizes.assign(sizes.begin(), sizes.begin() + n);
    return ranges;
}

} // namespace

// Shared by both copy calls. It first copies the descriptors in the tracker, then stores the
// destination heaps as objects of this call, and last repeats the copy on the usage lists so that
// they match the heaps.
void Handlers::_CopyDescriptors(Builder& builder, const Record& record, const DescriptorRanges& destination,
                                const DescriptorRanges& source, uint32_t heapType)
{
    auto& tracker = builder.m_descriptorTracker;
    tracker.CopyDescriptors(destination.Count(), destination.starts.data(), destination.Sizes(),
                            source.Count(), source.starts.data(), source.Sizes(), heapType);
    std::vector<std::shared_ptr<D3D12DescriptorHeap>> destHeaps;
    std::vector<uint64_t> destHandles;
    // Resolving turns the ranges into parallel arrays, a heap and a handle for each entry. It
    // follows the copy so that the heaps stored next are the ones the tracker holds afterwards.
    tracker.ResolveDescriptorRanges(destination.Count(), destination.starts.data(), destination.Sizes(),
                                    heapType, destHeaps, &destHandles);
    for (const auto& heap : destHeaps)
        if (heap)
            builder.StoreObject(heap->ID(), Index(record), heap);
    if (!builder.m_usageGraph)
        return;
    std::vector<std::shared_ptr<D3D12DescriptorHeap>> srcHeaps;
    std::vector<uint64_t> srcHandles;
    tracker.ResolveDescriptorRanges(source.Count(), source.starts.data(), source.Sizes(), heapType, srcHeaps,
                                    &srcHandles);
    // Source and destination may be cut into ranges differently, for example one range of 4
    // against two of 2, so entries are paired by position. The smallest of the four sizes bounds
    // the loop.
    const size_t count = std::min({destHeaps.size(), destHandles.size(), srcHeaps.size(), srcHandles.size()});
    for (size_t i = 0; i < count; ++i)
    {
        // An entry whose heap was not resolved is skipped alone, and later pairs keep their
        // positions.
        if (!destHeaps[i] || !srcHeaps[i])
            continue;
        const auto to = builder.m_heapNodes.find(destHeaps[i]->ID());
        const auto from = builder.m_heapNodes.find(srcHeaps[i]->ID());
        const auto toSlot = SlotOf(*destHeaps[i], destHandles[i]);
        const auto fromSlot = SlotOf(*srcHeaps[i], srcHandles[i]);
        // One list entry is copied at a time because neighbouring pairs may lie in different
        // heaps.
        if (to != builder.m_heapNodes.end() && from != builder.m_heapNodes.end() && toSlot && fromSlot)
            to->second->CopyFrom(*toSlot, from->second, *fromSlot, 1);
    }
}

void Handlers::CopyDescriptors(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<dev::CopyDescriptors>(record);
    _CopyDescriptors(builder, record,
                     RangesOf(message._numdestdescriptorranges(), message._pdestdescriptorrangestarts(),
                              message._pdestdescriptorrangesizes()),
                     RangesOf(message._numsrcdescriptorranges(), message._psrcdescriptorrangestarts(),
                              message._psrcdescriptorrangesizes()),
                     static_cast<uint32_t>(serializer::EnumValue(message._descriptorheapstype())));
}

void Handlers::CopyDescriptorsSimple(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<dev::CopyDescriptorsSimple>(record);
    // The count is capped before it becomes a range size, so a damaged or huge value in the record
    // cannot ask for more than kMaxDescriptorsPerCall descriptors.
    const auto count = static_cast<uint32_t>(
        std::min<uint64_t>(message._numdescriptors(), DescriptorTracker::kMaxDescriptorsPerCall));
    // The simple form is one range on each side with the same size, so it can go through the
    // general path.
    const DescriptorRanges destination{{message._destdescriptorrangestart()._absolute()}, {count}};
    const DescriptorRanges source{{message._srcdescriptorrangestart()._absolute()}, {count}};
    _CopyDescriptors(builder, record, destination, source,
                     static_cast<uint32_t>(serializer::EnumValue(message._descriptorheapstype())));
}

} // namespace vastel
