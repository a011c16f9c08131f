// Work and contents: draws, dispatches, copies, barriers, map and unmap, bundles, render targets, names,
// root signatures.
#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "capture/convert/Converters.h"
#include "runtime/log/Log.h"
#include "runtime/platform/Utf.h"
#include "shadertools/DxbcContainer.h"
#include "statebuilder/Handlers.h"
#include "statebuilder/PipelineStateTracker.h"

#include "d3d12/id3d12device_args_manual.pb.h"
#include "d3d12/id3d12graphicscommandlist_args.pb.h"
#include "d3d12/id3d12graphicscommandlist_args_manual.pb.h"
#include "d3d12/id3d12object_args.pb.h"
#include "d3d12/id3d12resource_args.pb.h"
#include "d3d12/id3d12resource_args_manual.pb.h"

namespace vastel
{

namespace pd = ::serializer::proto::D3D12;
namespace cl = ::serializer::proto::D3D12::ID3D12GraphicsCommandList;

namespace
{

// A bundle that executes bundles stops at this depth, so one that runs itself cannot recurse without end.
constexpr uint32_t kMaxBundleDepth = 8;

// The flags of a serialized root signature: its container's "RTS0" part starts with the version, then the
// parameter count and offset, the static-sampler count and offset, and the flags word, in both versions
// the blob may have. The fields the capture decoded beside the blob carry no flags.
D3D12_ROOT_SIGNATURE_FLAGS SerializedRootSignatureFlags(const void* blob, uint64_t size, uint64_t id)
{
    // Read as a little-endian word, the four characters come out reversed: 'R' (0x52) is the
    // lowest byte and '0' (0x30) the highest.
    constexpr uint32_t kRootSignaturePart = 0x30535452; // "RTS0"
    // Five 32-bit words stand before the flags (version, two counts, two offsets), so the flags
    // word starts at byte 5 * 4 = 20.
    constexpr size_t kFlagsAt = 20;
    // Flags are kept as the enumeration, whose values reach no further than its last flag.
    constexpr uint32_t kDefinedFlags = (D3D12_ROOT_SIGNATURE_FLAG_SAMPLER_HEAP_DIRECTLY_INDEXED << 1) - 1;
    // Logs the reason and returns no flags, so a failed check can be written as a single return
    // statement. A blob that cannot be read therefore doesn't stop the root signature from being
    // created; it just has flags 0.
    const auto fail = [id](const std::string& why)
    {
        QOR_LOG_ERROR("root signature " + std::to_string(id) + ": " + why + "; its flags are taken as 0");
        return D3D12_ROOT_SIGNATURE_FLAG_NONE;
    };
    // A null blob gives an empty span whatever size came with it, so a bad pointer and length pair
    // reaches the parser as zero bytes.
    const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(blob), blob ? size : 0);
    shadertools::DxbcContainer container;
    std::string error;
    if (!shadertools::DxbcContainer::Parse(bytes, container, &error))
        return fail("the serialized blob of " + std::to_string(bytes.size()) +
                    " bytes cannot be read: " + error);
    const shadertools::DxbcPart* part = container.Find(kRootSignaturePart);
    if (!part)
        return fail("the serialized blob holds no root-signature part");
    // The version at byte 0 and the flags at bytes 20 to 23 are both read below, so this one test
    // for 24 bytes covers both copies.
    if (part->data.size() < kFlagsAt + 4)
        return fail("the root-signature part of " + std::to_string(part->data.size()) +
                    " bytes is too short");
    uint32_t version = 0;
    uint32_t flags = 0;
    // Copied rather than read through a cast pointer, since the part's bytes need not be aligned
    // for a 32-bit load.
    std::memcpy(&version, part->data.data(), 4);
    std::memcpy(&flags, part->data.data() + kFlagsAt, 4);
    // The offset of the flags word is taken as known for these two versions, so the word is not
    // used when the version is any other, even though it has been copied already.
    if (version != D3D_ROOT_SIGNATURE_VERSION_1_0 && version != D3D_ROOT_SIGNATURE_VERSION_1_1)
        return fail("the root-signature part is of unknown version " + std::to_string(version));
    // Undefined bits are reported but do not discard the defined ones. With the last flag at 0x800
    // the mask is 0xFFF, so a word of 0x1001 is logged and kept as 0x1.
    if (flags & ~kDefinedFlags)
        QOR_LOG_ERROR("root signature " + std::to_string(id) + ": flags " + std::to_string(flags) +
                      " have bits no flag defines; they are dropped");
    return static_cast<D3D12_ROOT_SIGNATURE_FLAGS>(flags & kDefinedFlags);
}

} // namespace

// Shared path of draws and dispatches. It brings the list's descriptors up to date, stores the
// list as it stands after the call, reports the bindings the call uses, and makes the matching
// usage record the current one. The flag chooses between the graphics and compute root signature,
// report and record. A nonzero override names the list that executes a bundle, so a replayed
// command acts on that list instead of the one in its message.
template <typename M>
void Handlers::_Work(Builder& builder, const Record& record, uint64_t listOverride, bool compute,
                     const M& message)
{
    const uint64_t id = listOverride ? listOverride : message._self();
    const int64_t index = Index(record);
    auto list = CurrentList(builder, index, id);
    // A bundle being recorded does not resolve descriptors here. Its command is kept, and
    // ExecuteBundle runs it again later against the executing list.
    if (list->IsBundle())
        RecordBundleCommand(builder, *list, record, listOverride);
    else
        list->ParseDescriptors(compute,
                               compute ? list->ComputeRootSignature() : list->GraphicsRootSignature(),
                               nullptr, builder.m_parseSharing);
    // Stored under the next call's index and after the descriptors were parsed, so the new version
    // carries this call's result. Storing it earlier would leave the parsed descriptors out of the
    // step that makes the version.
    builder.StoreObject(id, index + 1, builder.MakeVersion<D3D12GraphicsCommandList>(*list));
    compute ? ReportComputeBindings(builder, *list) : ReportGraphicsBindings(builder, *list);
    // Without a usage state for the list there is nothing further to fill in, and the current call
    // record stays as it was.
    if (ListUsageState* usage = UsageOf(builder, id))
    {
        // Decided at compile time because the vertex and index accessors belong to particular
        // message types. An ordinary if would not compile for Dispatch, whose message has no
        // vertex count.
        if constexpr (std::is_same_v<M, cl::DrawInstanced>)
            usage->graphicsRecord->GetInputLayoutHolder()->SetDraw(message._vertexcountperinstance(),
                                                                   message._startvertexlocation());
        if constexpr (std::is_same_v<M, cl::DrawIndexedInstanced>)
            usage->graphicsRecord->GetInputLayoutHolder()->SetIndexedDraw(message._indexcountperinstance(),
                                                                          message._startindexlocation(),
                                                                          message._basevertexlocation());
        usage->commands->Clear();
        // Set last, after the bindings and draw ranges have been reported.
        builder.m_currentCallRecord = compute ? usage->computeRecord : usage->graphicsRecord;
    }
}

void Handlers::DrawInstanced(Builder& builder, const Record& record, uint64_t listOverride)
{
    _Work(builder, record, listOverride, false, Message<cl::DrawInstanced>(record));
}

void Handlers::DrawIndexedInstanced(Builder& builder, const Record& record, uint64_t listOverride)
{
    _Work(builder, record, listOverride, false, Message<cl::DrawIndexedInstanced>(record));
}

// Takes the compute side of the shared path, so neither of the draw-range branches is compiled in
// for it.
void Handlers::Dispatch(Builder& builder, const Record& record, uint64_t listOverride)
{
    _Work(builder, record, listOverride, true, Message<cl::Dispatch>(record));
}

// Follows a whole-resource copy both in the list's own state and in the usage report. The override
// is not used: the list is the one named in the message.
void Handlers::CopyResource(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl::CopyResource>(record);
    // Id 0 stands for a null resource. Leaving here, before the list is fetched, means that such a
    // call marks nothing and stores no list version.
    if (message._pdstresource() == 0 || message._psrcresource() == 0)
        return;
    const int64_t index = Index(record);
    auto list = CurrentList(builder, index, message._self());
    // The destination's contents change during the frame, so it is marked whether or not a usage
    // graph exists.
    builder.MarkResourceDynamic(message._pdstresource());
    list->CopyResource(static_cast<DXObjectID>(message._pdstresource()),
                       static_cast<DXObjectID>(message._psrcresource()));
    builder.StoreObject(message._self(), index + 1, builder.MakeVersion<D3D12GraphicsCommandList>(*list));
    ReportCopyResource(builder, index, message._pdstresource(), message._psrcresource());
}

// Marks the destination and reports the byte range. Unlike CopyResource it neither fetches the
// list nor stores a new version of it.
void Handlers::CopyBufferRegion(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl::CopyBufferRegion>(record);
    if (message._pdstbuffer() == 0 || message._psrcbuffer() == 0)
        return;
    builder.MarkResourceDynamic(message._pdstbuffer());
    ReportBufferCopy(builder, message._psrcbuffer(), message._srcoffset(), message._pdstbuffer(),
                     message._dstoffset(), message._numbytes());
}

// Walks the barriers in order, gives transitioned resources a new version with the state after the
// barrier, and reports each resource touched in the sync list. The list is emptied once per call,
// so its entries describe this call alone.
void Handlers::ResourceBarrier(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl::ResourceBarrier>(record);
    const int64_t index = Index(record);
    // Stays null without a usage graph. The loop below still runs then, because the resource
    // states have to be followed in either case.
    UsageList* sync = nullptr;
    if (builder.m_usageGraph)
    {
        sync = builder.m_sync.record->FieldList(builder.m_sync.name);
        if (sync)
            sync->Clear();
    }
    constexpr uint64_t kWhole = 0xFFFFFFFF;
    // The slot counter is declared further down, so it is passed in by reference instead of being
    // captured. Each report takes one slot: a UAV barrier, an aliasing barrier and a transition,
    // in that order, fill slot 0, slots 1 and 2, and slot 3.
    const auto report = [&](uint64_t& at, uint64_t resource, uint64_t subresource)
    {
        ReportWholeResourceUsage(builder, index, sync, at, builder.m_kindSync, resource, subresource, 0);
        ++at;
    };
    uint64_t at = 0;
    for (const auto& barrier : message._pbarriers())
    {
        const auto& type = barrier._type();
        // The numbers compared below are the D3D12 barrier types: 0 transition, 1 aliasing, 2 UAV.
        // A type held in another member of the union matches none of the tests and goes on to the
        // transition code.
        const bool known = type.union_case() == pd::PROTO_D3D12_RESOURCE_BARRIER_TYPE::kSafe;
        if (known && type.safe() == 2)
        {
            // A UAV barrier carries no subresource, so the whole resource is reported, with the
            // value D3D12 uses for all subresources.
            report(at, barrier._uav()._presource(), kWhole);
            continue;
        }
        if (known && type.safe() == 1)
        {
            // An aliasing barrier names two resources and takes two slots, one for the resource
            // before and one for the resource after.
            report(at, barrier._aliasing()._presourcebefore(), kWhole);
            report(at, barrier._aliasing()._presourceafter(), kWhole);
            continue;
        }
        if (known && type.safe() != 0)
            continue;
        const auto& transition = barrier._transition();
        const uint64_t resource = transition._presource();
        // The version is made from the object as found at this call. When none comes back the
        // barrier is skipped without using a slot, which keeps the reported slots free of gaps.
        auto version = builder.NewResourceVersion(builder.FindObject(index, resource), index, resource);
        if (!version)
            continue;
        SetResourceState(*version, static_cast<uint32_t>(serializer::EnumValue(transition._stateafter())));
        report(at, resource, transition._subresource());
    }
    builder.m_currentCallRecord = builder.m_sync.record;
}

// Mapping a committed resource in an upload heap lets the CPU write to it, so it counts as dynamic
// from here on. Committed resources in other heap types are left alone.
void Handlers::Map(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12Resource::Map>(record);
    const auto& found = builder.FindObject(Index(record), message._self());
    if (!Holds<std::shared_ptr<D3D12CommittedResource>>(found))
        return;
    if (found.Get<std::shared_ptr<D3D12CommittedResource>>()->HeapProperties().Type == D3D12_HEAP_TYPE_UPLOAD)
        builder.MarkResourceDynamic(message._self());
}

// Passes the bytes that the capture stored for an unmap on to the usage graph. The range is cut
// twice, first to the capture's resource data and then, for buffers, to the buffer's width.
void Handlers::Unmap(Builder& builder, const Record& record, uint64_t)
{
    QOR_LOG_FUNCTION_TOKEN();
    const auto& message = Message<pd::ID3D12Resource::Unmap>(record);
    const auto& update = message._update();
    // Resource id 0 means that the message carries no update. The loader is needed as well, since
    // the bytes are fetched from its resource data.
    if (!builder.m_usageGraph || update.resource() == 0 || !builder.m_loader)
        return;
    // The written bytes must lie inside the capture's resource data, and inside a buffer they land in;
    // what does not is cut off.
    const uint64_t available = builder.m_loader->GetResourceDataSize();
    // The offset is tested first because the subtraction is unsigned and would wrap for an offset
    // past the end. With 100 bytes available, offset 90 and size 20 give min(20, 10) = 10.
    uint64_t size = update.offset() > available ? 0 : std::min(update.size(), available - update.offset());
    // Only buffers are cut to their width, which for them is a size in bytes. For a texture the
    // width counts texels and says nothing about how many bytes fit.
    if (const D3DResource* resource = ResourceAt(builder, Index(record), update.resource());
        resource && resource->Desc().Dimension == D3D12_RESOURCE_DIMENSION_BUFFER)
    {
        const uint64_t width = resource->Desc().Width;
        // Same pattern as above: in a buffer of 64 bytes, 10 bytes at inside offset 60 are cut to
        // 4, and an offset of 64 or more leaves none.
        size = update.inside_offset() >= width ? 0 : std::min(size, width - update.inside_offset());
    }
    if (size != update.size())
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "unmapped bytes of resource " + std::to_string(update.resource()) + " at call " +
                               std::to_string(record.index) +
                               " lie outside the resource data or the buffer; " + std::to_string(size) +
                               " of " + std::to_string(update.size()) + " kept");
    // Stops when cutting has removed everything. An update that was empty to begin with goes on
    // and is passed along as an empty view.
    if (size == 0 && update.size() != 0)
        return;
    // The bytes apply at their offset inside the resource, as they do when a submission applies them.
    builder.m_usageGraph->AddBufferData(
        ObjectKey{builder.m_classResource, update.resource()}, update.inside_offset(),
        size ? builder.m_loader->GetResourceDataSpan(update.offset(), size) : Qor::ByteView(), 0xFFFFFFFF);
}

// Runs a bundle by replaying its recorded commands against the executing list, each through the
// normal handlers. The executing list gets its snapshot first, so that the replayed work has a
// version at this call to act on.
void Handlers::ExecuteBundle(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl::ExecuteBundle>(record);
    const int64_t index = Index(record);
    SnapshotList(builder, index, index, message._self());
    // The outermost call finds depth 0, so a bundle that runs itself gets through depths 0 to 7,
    // and the ninth nested call throws. The test comes before the lookup and the increment, so a
    // throw here leaves this level's count untouched.
    if (builder.m_bundleDepth >= kMaxBundleDepth)
        throw std::runtime_error("bundles nest deeper than " + std::to_string(kMaxBundleDepth));
    // A bundle for which no commands were recorded replays nothing, though the snapshot above has
    // still been taken.
    const auto found = builder.m_bundleCommands.find(message._pcommandlist());
    if (found == builder.m_bundleCommands.end())
        return;
    // A copy: a replayed command may record into bundles and so move the vector.
    const std::vector<BundleCommand> commands = found->second;
    ++builder.m_bundleDepth;
    try
    {
        for (const BundleCommand& command : commands)
        {
            // Replayed at the executing call's index: objects are looked up as they are when the bundle runs.
            const CaptureCallRecord replayed{
                command.token, const_cast<google::protobuf::Message*>(command.message), record.index};
            // Passing the executing list's id as the override is what makes _Work update this
            // list. With 0 it would use the id in the message, which is that of the bundle the
            // command was recorded into.
            DispatchBundleCommand(builder, replayed, message._self());
        }
    }
    catch (...)
    {
        // The depth has to come down on the failing path too. Otherwise every exception would use
        // up one level for good, and later bundles would reach the limit although they do not
        // nest.
        --builder.m_bundleDepth;
        throw;
    }
    --builder.m_bundleDepth;
}

// Resolves the render-target and depth handles to views through the descriptor heaps, sets them on
// the list's snapshot, and reports each view found. The layout report comes last because it reads
// both from the list.
void Handlers::OMSetRenderTargets(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl::OMSetRenderTargets>(record);
    const int64_t index = Index(record);
    auto list = SnapshotForTargets(builder, index, message._self());
    ListUsageState* usage = UsageOf(builder, message._self());
    const auto& tracker = builder.m_descriptorTracker;
    D3D12GraphicsCommandList::RenderTargetList views;
    // Gives null both when the heap holds no descriptor at the handle and when the descriptor
    // there is not a render-target view, so callers need a single test.
    const auto viewAt = [&](D3D12DescriptorHeap& heap,
                            uint64_t handle) -> std::shared_ptr<const D3DDescriptorRTV>
    {
        const auto* found = heap.FindDescriptor(handle);
        return found ? std::dynamic_pointer_cast<const D3DDescriptorRTV>(*found) : nullptr;
    };
    // The count comes from the capture and is limited to the eight targets D3D12 can bind at once.
    const uint64_t count =
        std::min<uint64_t>(message._numrendertargetdescriptors(), D3D12_SIMULTANEOUS_RENDER_TARGET_COUNT);
    // In this form one handle stands for a contiguous range of descriptors, so the others are
    // computed from it. Both conditions are needed, because the first handle is read right away.
    if (message._rtssinglehandletodescriptorrange() == 1 && message._prendertargetdescriptors_size() > 0)
    {
        const uint64_t first = message._prendertargetdescriptors(0)._absolute();
        if (D3D12DescriptorHeap* heap = tracker.FindHeap(D3D12_DESCRIPTOR_HEAP_TYPE_RTV, first))
            for (uint64_t i = 0; i < count; ++i)
            {
                // Steps by the heap's own increment: from handle 0x1000 with an increment of 32,
                // three targets lie at 0x1000, 0x1020 and 0x1040.
                auto view = viewAt(*heap, first + i * heap->HandleIncrementSize());
                if (!view)
                    throw std::out_of_range("invalid unordered_map<K, T> key");
                // Reported before the push, so views.size() is the position that the view is about
                // to take in the list.
                if (usage)
                    ReportRenderTargetViewUsage(builder, index, usage->renderTargets, views.size(), *view);
                views.push_back(std::move(view));
            }
    }
    else
    {
        // The message may hold fewer handles than the count claims, so the loop stops at whichever
        // is smaller.
        for (int i = 0;
             i < static_cast<int>(std::min<uint64_t>(count, message._prendertargetdescriptors_size())); ++i)
        {
            const uint64_t handle = message._prendertargetdescriptors(i)._absolute();
            if (D3D12DescriptorHeap* heap = tracker.FindHeap(D3D12_DESCRIPTOR_HEAP_TYPE_RTV, handle))
                if (auto view = viewAt(*heap, handle))
                {
                    if (usage)
                        ReportRenderTargetViewUsage(builder, index, usage->renderTargets, views.size(),
                                                    *view);
                    views.push_back(std::move(view));
                }
        }
    }
    // Set even when no view was found, which replaces the targets of the previous call with an
    // empty list.
    list->SetRenderTargetViews(views);
    if (message.has__pdepthstencildescriptor())
    {
        const uint64_t handle = message._pdepthstencildescriptor()._absolute();
        D3D12DescriptorHeap* heap = tracker.FindHeap(D3D12_DESCRIPTOR_HEAP_TYPE_DSV, handle);
        if (!heap)
            return;
        if (const auto* found = heap->FindDescriptor(handle))
            if (auto view = std::dynamic_pointer_cast<const D3DDescriptorDSV>(*found))
            {
                list->SetDepthStencilView(view);
                if (usage)
                    ReportDepthStencilViewUsage(builder, index, usage->depthStencil, 0, *view);
            }
    }
    else
    {
        // A call without a depth handle unbinds the depth view, so the one from an earlier call
        // must not stay in place.
        list->SetDepthStencilView(nullptr);
    }
    if (usage)
        ReportRenderTargetLayout(builder, usage->graphicsRecord, *list);
}

// Forwards a name to the usage graph for resources. Names given to other kinds of object end at
// the test below, because ResourceAt returns null for them.
void Handlers::SetName(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12Object::SetName>(record);
    if (!builder.m_usageGraph || !ResourceAt(builder, Index(record), message._self()))
        return;
    const std::string& units = message._name();
    // The captured name is UTF-16 with a terminator, and its last unit is dropped. Six bytes for
    // "AB" and its terminator give (3 - 1) * 2 = 4. Fewer than two bytes give 0, as the
    // subtraction would wrap otherwise.
    const size_t bytes = units.size() >= 2 ? (units.size() / 2 - 1) * 2 : 0;
    std::string name = Qor::Platform::Utf16LeBytesToUtf8(std::string_view(units).substr(0, bytes));
    // Cuts the name at the first embedded zero character, so the string's length agrees with what
    // c_str() shows its reader.
    name.resize(std::strlen(name.c_str()));
    builder.m_usageGraph->SetObjectName(ObjectKey{builder.m_classResource, message._self()}, name.c_str());
}

// Tries each kind of resource in turn, since the stored value holds a shared pointer to the
// concrete type. The result is a plain pointer that owns nothing, valid while the builder's object
// lives. Null means that the id is no resource at this call, which Unmap and SetName both rely on.
const D3DResource* Handlers::ResourceAt(const Builder& builder, int64_t index, uint64_t id)
{
    const auto& value = builder.FindObject(index, id);
    if (Holds<std::shared_ptr<D3D12CommittedResource>>(value))
        return value.Get<std::shared_ptr<D3D12CommittedResource>>().get();
    if (Holds<std::shared_ptr<D3D12PlacedResource>>(value))
        return value.Get<std::shared_ptr<D3D12PlacedResource>>().get();
    if (Holds<std::shared_ptr<D3D12ReservedResource>>(value))
        return value.Get<std::shared_ptr<D3D12ReservedResource>>().get();
    if (Holds<std::shared_ptr<D3D12SwapChainResource>>(value))
        return value.Get<std::shared_ptr<D3D12SwapChainResource>>().get();
    return nullptr;
}

// Builds the root signature from two conversions of the same message: one gives the serialized
// blob, the other the decoded parameters and samplers. The description takes its flags from the
// blob and everything else from the decoded fields.
void Handlers::CreateRootSignature(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12Device::CreateRootSignature>(record);
    serializer::D3D12::ID3D12Device::CreateRootSignatureArgs args;
    serializer::ConvertCreateRootSignatureArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                               args);
    // Counts are at most the parameters and samplers the capture carries.
    D3D12_ROOT_SIGNATURE_DESC native{};
    serializer::ConvertDecodedRootSignature(builder.m_converterContext, builder.m_nativeArgs, message,
                                            native);
    const uint64_t id = message._ppvrootsignature();
    // Has to come before the description is built, as that is constructed from this structure and
    // would otherwise carry no flags from the blob.
    native.Flags = SerializedRootSignatureFlags(args.pBlobWithRootSignature, args.blobLengthInBytes, id);
    d3d_utilities::RootSignatureDesc desc(native);
    auto signature = std::make_shared<D3D12RootSignature>(static_cast<DXObjectID>(id), Index(record), desc,
                                                          static_cast<DXObjectID>(message._self()));
    builder.StoreObject(id, Index(record), signature);
    // The description is moved only now, after the signature object has been made from it. When
    // the id is already present, emplace keeps the earlier description.
    builder.m_rootSignatureDescs.emplace(id, std::move(desc));
    if (!builder.m_usageGraph)
        return;
    builder.m_grsTracker->AddState(id, &native);
    builder.m_crsTracker->AddState(id, &native);
    // Tested first because the argument of emplace is evaluated in any case, so a repeated id
    // would create a second node that nothing refers to.
    if (!builder.m_rootSignatureNodes.count(id))
        builder.m_rootSignatureNodes.emplace(id, builder.m_usageGraph->CreateNode(kUsageListBindings));
    // The samplers of the kept description: its bytes live as long as the builder, so the views own nothing.
    UsageList* list = builder.m_rootSignatureNodes[id];
    // A reference into the kept description, not into the local one, which has been moved from and
    // ends with this function. The byte views below point straight at these samplers.
    const auto& samplers = builder.m_rootSignatureDescs[id].StaticSamplers();
    for (size_t k = 0; k < samplers.size(); ++k)
        ReportDataBlock(builder, list, builder.m_kindStatic, k,
                        Qor::ByteView(nullptr, reinterpret_cast<const uint8_t*>(&samplers[k]),
                                      sizeof(D3D12_STATIC_SAMPLER_DESC)));
}

} // namespace vastel
