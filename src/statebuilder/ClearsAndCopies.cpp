// Clears of views, texture copies and ray dispatches, with the views and resources they report.
#include "capture/convert/Converters.h"
#include "pixels/DxgiFormatSize.h"
#include "runtime/log/Log.h"
#include "statebuilder/Handlers.h"

#include "d3d12/id3d12graphicscommandlist4_args.pb.h"
#include "d3d12/id3d12graphicscommandlist_args.pb.h"

namespace vastel
{

namespace cl = ::serializer::proto::D3D12::ID3D12GraphicsCommandList;
namespace cl4 = ::serializer::proto::D3D12::ID3D12GraphicsCommandList4;

namespace
{

// Turns view clears, texture copies, whole-resource copies and ray dispatches into usage entries
// on the builder's clear, copy and compute records. Clears and copies report nothing without a
// usage graph, though CopyTextureRegion still marks its destination dynamic and DispatchRays still
// stores a new list version. The clear and copy lists are shared between calls, so each reporting
// path empties them before filling them. A path that reports also puts its record in
// m_currentCallRecord; one that returns early leaves the previous record there.
constexpr uint64_t kAllSubresources = 0xFFFFFFFF;

// The view stored at a handle of a heap of the given type. Null when no heap holds the handle (one past
// the end of the heap it resolves to names none of its descriptors), or when the descriptor there is of
// another kind; a handle inside a heap that holds no descriptor there is an error.
template <typename View>
std::shared_ptr<const View> ClearedView(const DescriptorTracker& tracker, uint32_t heapType, uint64_t handle)
{
    D3D12DescriptorHeap* heap = tracker.FindHeap(heapType, handle);
    // With a heap ending at address 1064, handle 1064 gives null here, while 1032 goes on to the
    // lookup.
    if (!heap || handle >= heap->CPUEndAddress())
        return nullptr;
    const auto* found = heap->FindDescriptor(handle);
    if (!found)
        throw std::out_of_range("invalid unordered_map<K, T> key");
    // The cast shares ownership, so the view stays alive for the caller even if the heap later
    // replaces that descriptor.
    return std::dynamic_pointer_cast<const View>(*found);
}

} // namespace

Handlers::CopyLists Handlers::ClearCopyLists(Builder& builder)
{
    // Returns three null lists before the copy record is touched.
    if (!builder.m_usageGraph)
        return {};
    auto& copy = builder.m_copy;
    CopyLists lists{copy.record->FieldList(copy.from), copy.record->FieldList(copy.to),
                    copy.record->FieldList(copy.toBackBuffer)};
    // A destination uses only one of the two "to" lists, so all three are emptied; otherwise the
    // other would still show an earlier copy.
    for (UsageList* list : {lists.from, lists.to, lists.toBackBuffer})
        list->Clear();
    return lists;
}

bool Handlers::IsSwapChainBuffer(const Builder& builder, int64_t index, uint64_t id)
{
    return Holds<std::shared_ptr<D3D12SwapChainResource>>(builder.FindObject(index, id));
}

// Source and destination get the same element number, which is what pairs them across two lists.
// The backBuffer flag is taken as given and only picks the list; unlike ReportCopyResource, this
// does not mark the buffer as written.
void Handlers::ReportResolvedPair(Builder& builder, int64_t index, const CopyLists& lists, uint64_t element,
                                  bool backBuffer, uint64_t source, uint64_t sourceSubresource,
                                  uint64_t destination, uint64_t destinationSubresource, uint32_t format)
{
    ReportWholeResourceUsage(builder, index, lists.from, element, builder.m_kindCopy, source,
                             sourceSubresource, format);
    ReportWholeResourceUsage(builder, index, backBuffer ? lists.toBackBuffer : lists.to, element,
                             builder.m_kindCopy, destination, destinationSubresource, format);
}

UsageList* Handlers::StartClear(Builder& builder, uint32_t kind)
{
    // The kind is used as an index without a check, so it must be one of the three values the
    // clear handlers pass.
    UsageList* list = builder.m_clear.lists[kind];
    // All kinds share one field name, so the field has to be pointed at the right list for each
    // clear.
    builder.m_clear.record->SetField(builder.m_clear.name, list);
    list->Clear();
    builder.m_currentCallRecord = builder.m_clear.record;
    return list;
}

void Handlers::ClearDepthStencilView(Builder& builder, const Record& record, uint64_t)
{
    // The message is checked before the host test, so a record of the wrong type throws even when
    // nothing would be reported.
    const auto& message = Message<cl::ClearDepthStencilView>(record);
    if (!builder.m_usageGraph)
        return;
    const auto view = ClearedView<D3DDescriptorDSV>(
        builder.m_descriptorTracker, D3D12_DESCRIPTOR_HEAP_TYPE_DSV, message._depthstencilview()._absolute());
    if (!view)
        return;
    // StartClear is reached only once a view is found, so a clear of an unknown view leaves the
    // previous clear's lists alone. As an argument it runs before the report begins, which
    // therefore gets an empty list.
    ReportDepthStencilViewUsage(builder, Index(record), StartClear(builder, 1), 0, *view);
}

void Handlers::ClearRenderTargetView(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl::ClearRenderTargetView>(record);
    if (!builder.m_usageGraph)
        return;
    const auto view = ClearedView<D3DDescriptorRTV>(
        builder.m_descriptorTracker, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, message._rendertargetview()._absolute());
    if (!view)
        return;
    ReportRenderTargetViewUsage(builder, Index(record), StartClear(builder, 0), 0, *view);
}

void Handlers::ClearUnorderedAccessView(Builder& builder, const Record& record, uint64_t)
{
    // The float and the integer clear carry the view in the same field and report alike.
    const bool floats =
        record.message && typeid(*record.message) == typeid(cl::ClearUnorderedAccessViewFloat);
    // Whatever is not the float clear is read as the integer one. A null message makes the flag
    // false and is then refused by Message.
    const uint64_t handle =
        floats ? Message<cl::ClearUnorderedAccessViewFloat>(record)._viewcpuhandle()._absolute()
               : Message<cl::ClearUnorderedAccessViewUint>(record)._viewcpuhandle()._absolute();
    if (!builder.m_usageGraph)
        return;
    // This heap type also holds constant-buffer and shader-resource views; a handle to one of
    // those yields null through the cast.
    const auto view = ClearedView<D3D12DescriptorUAV>(builder.m_descriptorTracker,
                                                      D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, handle);
    if (!view)
        return;
    ReportUnorderedAccessViewUsage(builder, Index(record), StartClear(builder, 2), 0, *view,
                                   builder.m_kindUAV);
}

void Handlers::CopyTextureRegion(Builder& builder, const Record& record, uint64_t)
{
    QOR_LOG_FUNCTION_TOKEN();
    const auto& message = Message<cl::CopyTextureRegion>(record);
    const uint64_t destination = message._pdst()._presource();
    const uint64_t source = message._psrc()._presource();
    // Comes before the host test because the mark is the builder's own state and is needed with or
    // without reporting.
    if (message.has__pdst() && destination != 0)
        builder.MarkResourceDynamic(destination);
    if (!builder.m_usageGraph)
        return;
    serializer::D3D12::ID3D12GraphicsCommandList::CopyTextureRegionArgs args;
    // The native form supplies location type, footprint and subresource index; the resource ids
    // still come from the message.
    serializer::ConvertCopyTextureRegionArgs(builder.m_converterContext, builder.m_nativeArgs, message, args);
    // If either side is missing, the whole copy is dropped before the lists are cleared.
    if (!args.pDst || !args.pSrc || destination == 0 || source == 0)
        return;
    const int64_t index = Index(record);
    const CopyLists lists = ClearCopyLists(builder);
    // Takes two lists because a placed footprint and a subresource index may belong in different
    // fields. A location of any other type adds nothing.
    const auto report = [&](const D3D12_TEXTURE_COPY_LOCATION& location, uint64_t id, UsageList* list,
                            UsageList* subresourceList)
    {
        if (location.Type == D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT)
        {
            const D3D12_SUBRESOURCE_FOOTPRINT& footprint = location.PlacedFootprint.Footprint;
            // Only slicePitch is used later; rowPitch is there because the call needs somewhere to
            // write it.
            uint64_t rowPitch = 0;
            uint64_t slicePitch = 0;
            if (Qor::ComputeDxgiFormatPitch(footprint.Format, footprint.Width, footprint.Height, rowPitch,
                                            slicePitch, 0) != Qor::kDxgiSizeOk)
            {
                // A format without a size: the captured row pitch is the best measure of a slice there is.
                slicePitch = uint64_t{footprint.RowPitch} * footprint.Height;
                QOR_LOG_WITH_TOKEN(qor_log_token_, "WARNING",
                                   "copy footprint of call " + std::to_string(record.index) + " has format " +
                                       std::to_string(footprint.Format) +
                                       " without a size; its row pitch measures it");
            }
            // The range starts at the footprint's offset and covers depth times slice. In the
            // fallback, row pitch 512, height 10 and depth 2 give a slice of 5120 and a length of
            // 10240 bytes, multiplied in 64 bits.
            list->AddBufferUsage(0, builder.m_kindCopy, 0, ObjectKey{builder.m_classResource, id},
                                 BufferUsageRange{0, location.PlacedFootprint.Offset,
                                                  uint64_t{footprint.Depth} * slicePitch, 0, 0});
        }
        else if (location.Type == D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX)
        {
            // The call's box and destination coordinates are not consulted, so a partial copy is
            // reported as the whole subresource.
            ReportWholeResourceUsage(builder, index, subresourceList, 0, builder.m_kindCopy, id,
                                     location.SubresourceIndex, 0);
        }
    };
    report(*args.pSrc, source, lists.from, lists.from);
    // Only a whole subresource of a swap-chain buffer goes to the back-buffer field; a copy does not mark it.
    report(*args.pDst, destination, lists.to,
           IsSwapChainBuffer(builder, index, destination) ? lists.toBackBuffer : lists.to);
    builder.m_currentCallRecord = builder.m_copy.record;
}

void Handlers::ReportCopyResource(Builder& builder, int64_t index, uint64_t destination, uint64_t source)
{
    if (!builder.m_usageGraph)
        return;
    const CopyLists lists = ClearCopyLists(builder);
    // 0xFFFFFFFF is the D3D12 number for all subresources, so one entry stands for the entire
    // resource.
    ReportWholeResourceUsage(builder, index, lists.from, 0, builder.m_kindCopy, source, kAllSubresources, 0);
    const bool backBuffer = IsSwapChainBuffer(builder, index, destination);
    ReportWholeResourceUsage(builder, index, backBuffer ? lists.toBackBuffer : lists.to, 0,
                             builder.m_kindCopy, destination, kAllSubresources, 0);
    // Applies to the destination only; a swap-chain buffer used as the source is merely read.
    if (backBuffer)
        builder.m_usageGraph->MarkBackBufferWritten(ObjectKey{builder.m_classResource, destination});
    builder.m_currentCallRecord = builder.m_copy.record;
}

void Handlers::DispatchRays(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl4::DispatchRays>(record);
    const uint64_t id = message._self();
    const int64_t index = Index(record);
    auto list = CurrentList(builder, index, id);
    // The copy is keyed one past the call, so call 40 stores version 41, while the bindings below
    // are still worked out from the version found at the call.
    builder.StoreObject(id, index + 1, builder.MakeVersion<D3D12GraphicsCommandList>(*list));
    UpdateDispatchRaysBindings(builder, *list, message._pdesc());
    if (ListUsageState* usage = UsageOf(builder, id))
    {
        // Emptied after the bindings update, so no earlier commands remain when the compute record
        // becomes the call's record.
        usage->commands->Clear();
        builder.m_currentCallRecord = usage->computeRecord;
    }
}

} // namespace vastel
