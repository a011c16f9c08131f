// Command-list lifecycle: creation, reset, close, clear, snapshots, and queue submission.
#include <algorithm>
#include <cstring>

#include "capture/calls/CallTokens.h"
#include "capture/convert/Converters.h"
#include "runtime/log/Log.h"
#include "statebuilder/Handlers.h"
#include "statebuilder/PipelineStateTracker.h"

#include "d3d12/id3d12commandqueue_args_manual.pb.h"
#include "d3d12/id3d12device4_args.pb.h"
#include "d3d12/id3d12device_args.pb.h"
#include "d3d12/id3d12graphicscommandlist_args.pb.h"

namespace vastel
{

namespace pd = ::serializer::proto::D3D12;

// Follows command lists from creation through clear, reset and close to submission. Handlers that
// change an existing list take a snapshot first and edit the copy, so older versions keep the
// state they had. ClearState and Reset also empty a bundle's remembered calls and, where the list
// has a usage entry, drop the tracker bindings and flag both binding kinds as changed. A list must
// have been created before the other list handlers run, since the lookup here fails for an id
// without one. ExecuteCommandLists changes no list: it adds captured bytes to new resource
// versions and then moves to the next update batch.
std::shared_ptr<D3D12GraphicsCommandList> Handlers::CurrentList(Builder& builder, int64_t index, uint64_t id)
{
    return builder.FindObject(index, id).Get<std::shared_ptr<D3D12GraphicsCommandList>>();
}

// The version is looked up at one index and stored at another, which may be the same. The returned
// pointer is the stored object itself, so edits the caller makes afterwards become part of that
// version.
std::shared_ptr<D3D12GraphicsCommandList> Handlers::SnapshotList(Builder& builder, int64_t index, int64_t at,
                                                                 uint64_t id)
{
    auto snapshot = builder.MakeVersion<D3D12GraphicsCommandList>(*CurrentList(builder, index, id));
    builder.StoreObject(id, at, snapshot);
    return snapshot;
}

void Handlers::RecordBundleCommand(Builder& builder, const D3D12GraphicsCommandList& list,
                                   const Record& record, uint64_t listOverride)
{
    // A nonzero override means the call is being replayed from a bundle; remembering it again
    // would add duplicates.
    if (listOverride != 0 || !list.IsBundle())
        return;
    builder.m_bundleCommands[list.ID()].push_back(
        BundleCommand{tokens::MethodOf(record.token), record.token, record.message, Index(record)});
}

// The type of the stored object picks the setter, because the calls that bind a state carry only
// its id.
void Handlers::BindPipelineState(D3D12GraphicsCommandList& list, const Qor::CVariantSimpleFlavor& found)
{
    if (Holds<std::shared_ptr<D3D12ComputePipelineState>>(found))
        list.SetComputePipelineState(found.Get<std::shared_ptr<D3D12ComputePipelineState>>());
    else if (Holds<std::shared_ptr<D3D12GraphicsPipelineState>>(found))
        list.SetGraphicsPipelineState(found.Get<std::shared_ptr<D3D12GraphicsPipelineState>>());
}

// The trackers belong to the builder and not to one list, so the id is not consulted. Each pointer
// may be null and is tested on its own.
void Handlers::ResetTrackerBindings(Builder& builder, uint64_t)
{
    for (auto* tracker : {builder.m_crsTracker.get(), builder.m_grsTracker.get(), builder.m_cpsoTracker.get(),
                          builder.m_gpsoTracker.get()})
        if (tracker)
            tracker->ResetBindings();
}

void Handlers::_CreateList(Builder& builder, const Record& record, uint64_t id, uint32_t type,
                           uint64_t initialState, const ::serializer::proto::windows::PROTO_HRESULT* result)
{
    // Happens before the result is looked at, so even a failed creation has a usage entry. An
    // entry already there is kept. Below, a missing result, or one not given as a plain number,
    // counts as success.
    if (builder.m_usageGraph && !builder.m_listUsage.count(id))
        builder.m_listUsage.emplace(id, builder.CreateListUsage(id));
    // A failed creation (a plain-number result other than 0) made no list.
    if (result && result->union_case() == ::serializer::proto::windows::PROTO_HRESULT::kCast &&
        result->cast() != 0)
        return;
    // The list object takes its type as the enumeration, which cannot hold every number a capture may
    // carry: a type the API does not define makes no list.
    if (type > D3D12_COMMAND_LIST_TYPE_VIDEO_ENCODE &&
        type != static_cast<uint32_t>(D3D12_COMMAND_LIST_TYPE_NONE))
        throw std::invalid_argument("command list type " + std::to_string(type) +
                                    " is not one the API defines");
    // From here the type is a value up to VIDEO_ENCODE, or 0xFFFFFFFF, which is NONE (-1) seen as
    // unsigned.
    const int64_t index = Index(record);
    const struct
    {
        uint32_t type;
    } raw{type};
    auto list = std::make_shared<D3D12GraphicsCommandList>(static_cast<DXObjectID>(id), index, raw);
    // Stored before the state is bound; both steps work on the same object, so the binding still
    // shows in the stored version.
    builder.StoreObject(id, index, list);
    if (initialState != 0)
        BindPipelineState(*list, builder.FindObject(index, initialState));
}

void Handlers::CreateCommandList(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12Device::CreateCommandList>(record);
    const uint64_t id = message._ppcommandlist();
    // Made before the arguments are converted. The same test in _CreateList then finds this entry
    // and does not create a second one.
    if (builder.m_usageGraph && !builder.m_listUsage.count(id))
        builder.m_listUsage.emplace(id, builder.CreateListUsage(id));
    serializer::D3D12::ID3D12Device::CreateCommandListArgs args;
    serializer::ConvertCreateCommandListArgs(builder.m_converterContext, builder.m_nativeArgs, message, args);
    uint32_t type;
    static_assert(sizeof type == sizeof args.type);
    // Copying the bytes carries a number outside the enumeration unchanged to the range check in
    // _CreateList. The assertion guarantees that both sides have the same size.
    std::memcpy(&type, &args.type, sizeof type);
    _CreateList(builder, record, id, type, message._pinitialstate(),
                message.has__return_value() ? &message._return_value() : nullptr);
}

void Handlers::CreateCommandList1(Builder& builder, const Record& record, uint64_t)
{
    // The newer form creates a closed list without an initial pipeline state; otherwise the same.
    const auto& message = Message<pd::ID3D12Device4::CreateCommandList1>(record);
    _CreateList(builder, record, message._ppcommandlist(),
                static_cast<uint32_t>(serializer::EnumValue(message._type())), 0,
                message.has__return_value() ? &message._return_value() : nullptr);
}

void Handlers::Close(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12GraphicsCommandList::Close>(record);
    // Nothing is edited; the close simply gets a version of its own at its call index.
    SnapshotList(builder, Index(record), Index(record), message._self());
}

void Handlers::ClearState(Builder& builder, const Record& record, uint64_t listOverride)
{
    const auto& message = Message<pd::ID3D12GraphicsCommandList::ClearState>(record);
    // During replay the changes go to the list that runs the bundle, not to the one named in the
    // message.
    const uint64_t id = listOverride ? listOverride : message._self();
    const int64_t index = Index(record);
    auto list = SnapshotList(builder, index, index, id);
    RecordBundleCommand(builder, *list, record, listOverride);
    if (message._ppipelinestate() != 0)
        BindPipelineState(*list, builder.FindObject(index, message._ppipelinestate()));
    // Runs after the bind, so it relies on Clear() leaving the pipeline states in place; Reset
    // depends on the same order.
    list->Clear();
    // A replay leaves the remembered calls alone; only a ClearState made directly on the bundle
    // empties them.
    if (list->IsBundle() && listOverride == 0)
        builder.m_bundleCommands[id].clear();
    if (auto usage = builder.m_listUsage.find(id); usage != builder.m_listUsage.end())
    {
        ResetTrackerBindings(builder, id);
        usage->second.graphicsBindingsChanged = 1;
        usage->second.computeBindingsChanged = 1;
    }
}

void Handlers::Reset(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12GraphicsCommandList::Reset>(record);
    const uint64_t id = message._self();
    const int64_t index = Index(record);
    auto list = SnapshotList(builder, index, index, id);
    if (message._pinitialstate() != 0)
    {
        BindPipelineState(*list, builder.FindObject(index, message._pinitialstate()));
    }
    else
    {
        // The snapshot carries over the states of the previous recording, so without an initial
        // state both kinds have to be removed by hand.
        list->SetGraphicsPipelineState(nullptr);
        list->SetComputePipelineState(nullptr);
    }
    list->Clear();
    if (list->IsBundle())
        builder.m_bundleCommands[id].clear();
    if (auto found = builder.m_listUsage.find(id); found != builder.m_listUsage.end())
    {
        ListUsageState& usage = found->second;
        ResetTrackerBindings(builder, id);
        // Both records go back to the shared empty one, so nothing from the last recording is
        // shown before new work arrives.
        usage.graphicsRecord = builder.m_emptyListRecord;
        usage.computeRecord = builder.m_emptyListRecord;
        // The heap fields are pointed at the shared list, whereas the lists below are emptied in
        // place.
        usage.resourceHeaps = builder.m_sharedHeapList;
        usage.samplerHeaps = builder.m_sharedHeapList;
        for (UsageList* cleared :
             {usage.renderTargets, usage.depthStencil, usage.vertexBuffers, usage.indexBuffer, usage.commands,
              usage.graphicsRootDescriptors, usage.computeRootDescriptors})
            cleared->Clear();
        usage.graphicsBindingsChanged = 1;
        usage.computeBindingsChanged = 1;
    }
}

void Handlers::ExecuteCommandLists(Builder& builder, const Record& record, uint64_t)
{
    QOR_LOG_FUNCTION_TOKEN();
    const auto& message = Message<pd::ID3D12CommandQueue::ExecuteCommandLists>(record);
    const int64_t index = Index(record);
    // Without a loader this is 0, which cuts each update to nothing, so the loader is not used
    // further down.
    const uint64_t available = builder.m_loader ? builder.m_loader->GetResourceDataSize() : 0;
    // Holds one new version per resource for this submission, so several updates of the same
    // resource land in the same version.
    std::map<uint64_t, std::shared_ptr<D3DResource>> versions;
    if (message._numcommandlists() != 0)
    {
        for (const auto& update : message._updates())
        {
            const auto object = builder.m_objects.find(update.resource());
            if (object == builder.m_objects.end() || object->second.empty())
                continue;
            // The written bytes must lie inside the capture's resource data; an update that does not is
            // cut to what lies inside (nothing when it starts outside).
            uint64_t size = update.size();
            // Tested first because the unsigned subtraction below would wrap. With 1000 bytes
            // available, offset 900 and size 200 keep 100 bytes; offset 1200 keeps none.
            if (update.offset() > available)
                size = 0;
            else
                size = std::min(size, available - update.offset());
            if (size != update.size())
                QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                                   "update of resource " + std::to_string(update.resource()) + " at call " +
                                       std::to_string(index) + " lies outside the resource data; " +
                                       std::to_string(size) + " of " + std::to_string(update.size()) +
                                       " bytes kept");
            auto& version = versions[update.resource()];
            if (!version)
            {
                const auto& stored = object->second;
                // Picks the first version at or after the call, else the last one, which exists
                // because empty histories were skipped. With versions 10 and 30 and call 40,
                // version 30 is the base and the new one is keyed 31.
                auto at = stored.lower_bound(index);
                if (at == stored.end())
                    at = std::prev(stored.end());
                version = builder.NewResourceVersion(at->second, at->first + 1, update.resource());
                if (!version)
                {
                    // Indexing the map above inserted a null entry; it is removed so that the map
                    // holds only real versions.
                    versions.erase(update.resource());
                    continue;
                }
            }
            // Read from the capture only when something uses them: the host here, or the contents later.
            const Qor::DeferredByteView bytes =
                size ? builder.m_loader->GetDeferredResourceDataSpan(update.offset(), size)
                     : Qor::DeferredByteView();
            // The inside offset is a position in the resource, while the plain offset is one in
            // the capture data. An update cut to nothing is still added, with an empty view.
            version->AddResourceUpdate(update.inside_offset(), bytes);
            if (builder.m_usageGraph)
                builder.m_usageGraph->AddBufferData(ObjectKey{builder.m_classResource, update.resource()},
                                                    update.inside_offset(), bytes.Get(),
                                                    builder.m_updateBatch);
        }
    }
    // The batch changes only after the loop, so all data sent above shares the batch obtained
    // earlier. This also runs when no lists were submitted.
    if (builder.m_usageGraph)
        builder.m_updateBatch = builder.m_usageGraph->NextUpdateBatch(message._numcommandlists(), 0);
}

} // namespace vastel
