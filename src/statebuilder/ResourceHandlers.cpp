// Creation of resources, swap-chain buffers and descriptor heaps.
#include "capture/calls/CallTokens.h"
#include "capture/convert/Converters.h"
#include "runtime/log/Log.h"
#include "statebuilder/Handlers.h"

#include "d3d12/id3d12device4_args.pb.h"
#include "d3d12/id3d12device_args.pb.h"
#include "d3d12/id3d12device_args_manual.pb.h"
#include "dxgi/idxgiswapchain_args_manual.pb.h"

namespace vastel
{

namespace pd = ::serializer::proto::D3D12;

namespace
{

// The initial contents and state the capture holds for a resource, when it holds any. The contents are
// read from the capture only when something uses them, so opening a frame never reads them all.
struct InitialContents
{
    Qor::DeferredByteView data;
    // Needed beside `state` because 0 is itself a valid state (D3D12_RESOURCE_STATE_COMMON), so a
    // zero there cannot tell a recorded state from none at all.
    bool hasState = false;
    uint32_t state = 0;
};

// Looks a resource up by its captured id. With no loader, or no recorded state for the id, the
// result keeps its defaults, and the caller falls back on a state of its own. Contents are fetched
// only along with a state record, so `hasState` false also means an empty `data`.
InitialContents InitialOf(const FrameDataLoader* loader, uint64_t id)
{
    InitialContents contents;
    if (!loader)
        return contents;
    if (const auto* state = loader->FindInitialResourceState(id))
    {
        contents.data = loader->GetDeferredResourceData(id);
        contents.hasState = true;
        contents.state = state->state();
    }
    return contents;
}

// Stores a new placed or reserved resource, in the state the capture recorded for it if any.
template <typename T>
void StoreWithInitialState(APICallStateBuilder& builder, const CaptureCallRecord& record, uint64_t id,
                           const std::shared_ptr<T>& resource, const InitialContents& initial)
{
    // The state goes in before the object is stored under its call index, so the stored version
    // already carries it. With no recorded state the resource keeps the one its constructor set.
    if (initial.hasState)
        Handlers::SetResourceState(*resource, initial.state);
    builder.StoreObject(id, Handlers::Index(record), resource);
    // Placed and reserved resources announce their structure only.
    Handlers::ReportResourceContents(builder, *resource, false);
}

// The resource description of a newer creation form, converted as its older form converts it.
template <typename Message>
const D3D12_RESOURCE_DESC* ConvertedDesc(ObjectMap& context, NativeArgsArena& arena, const Message& message)
{
    // An absent description stays null, so the constructor sees that it is missing instead of
    // reading a zeroed one.
    if (!message.has__pdesc())
        return nullptr;
    // The arena owns the description: the pointer lasts as long as the arena keeps its objects,
    // and callers do not free it.
    auto* desc = arena.New<D3D12_RESOURCE_DESC>();
    serializer::ConvertD3D12_RESOURCE_DESC(context, arena, message._pdesc(), *desc);
    return desc;
}

// Shared by both creation forms. It needs only _ppvresource() of the message and hands the args
// whole to the constructor, which is why the newer form can pass a small local struct.
template <typename Message, typename Args>
void CreateReserved(APICallStateBuilder& builder, const CaptureCallRecord& record, const Message& message,
                    const Args& args)
{
    const uint64_t id = message._ppvresource();
    // Only the recorded state of this is used: a reserved resource is constructed without
    // contents.
    const InitialContents initial = InitialOf(Handlers::Loader(builder), id);
    auto resource =
        std::make_shared<D3D12ReservedResource>(static_cast<DXObjectID>(id), Handlers::Index(record), args);
    StoreWithInitialState(builder, record, id, resource, initial);
}

// Shared by both creation forms: the id and the requested state come from the message, everything
// else from the args. `out` is assigned before the state is set, the object stored and its
// contents reported, since all three work on it.
template <typename Message, typename Args>
void CreateCommitted(APICallStateBuilder& builder, const CaptureCallRecord& record, const Message& message,
                     const Args& args, std::shared_ptr<D3D12CommittedResource>& out)
{
    const uint64_t id = message._ppvresource();
    const InitialContents initial = InitialOf(Handlers::Loader(builder), id);
    // The state requested in the call is only the fallback; one the capture recorded replaces it.
    // A call asking for 0 with a recorded 0x400 leaves the resource in 0x400.
    uint32_t state = static_cast<uint32_t>(serializer::EnumValue(message._initialresourcestate()));
    if (initial.hasState)
        state = initial.state;
    out = std::make_shared<D3D12CommittedResource>(static_cast<DXObjectID>(id), Handlers::Index(record), args,
                                                   initial.data);
    Handlers::SetResourceState(*out, state);
    builder.StoreObject(id, Handlers::Index(record), out);
    // With a host, the report asks the resource for its data, which is where the deferred contents
    // come to be used; without one it returns before touching them.
    Handlers::ReportResourceContents(builder, *out, true);
}

} // namespace

// Changes the resource in place and makes no new version, so the creation paths here call it
// before StoreObject.
void Handlers::SetResourceState(D3DResource& resource, uint32_t state)
{
    QOR_LOG_FUNCTION_TOKEN();
    // The resource keeps its state as the enumeration, whose values reach no further than bit 23.
    constexpr uint32_t kDefinedStates = (D3D12_RESOURCE_STATE_VIDEO_ENCODE_WRITE << 1) - 1;
    if (state & ~kDefinedStates)
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "resource " + std::to_string(resource.ID()) + " state " + std::to_string(state) +
                               " has bits no state defines; they are dropped");
    resource.SetResourceState(static_cast<D3D12_RESOURCE_STATES>(state & kDefinedStates));
}

void Handlers::CreateCommittedResource(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12Device::CreateCommittedResource>(record);
    serializer::D3D12::ID3D12Device::CreateCommittedResourceArgs args;
    serializer::ConvertCreateCommittedResourceArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                                   args);
    std::shared_ptr<D3D12CommittedResource> resource;
    CreateCommitted(builder, record, message, args, resource);
}

void Handlers::CreateCommittedResource1(Builder& builder, const Record& record, uint64_t)
{
    // The newer form adds only a protected session, which replay has no use for.
    const auto& message = Message<pd::ID3D12Device4::CreateCommittedResource1>(record);
    // Takes the place of the older form's args, with the member names the constructor reads. Both
    // pointers start null and stay so when the message lacks that part.
    struct
    {
        const D3D12_HEAP_PROPERTIES* pHeapProperties = nullptr;
        const D3D12_RESOURCE_DESC* pDesc = nullptr;
    } args;
    if (message.has__pheapproperties())
    {
        auto* properties = builder.m_nativeArgs.New<D3D12_HEAP_PROPERTIES>();
        serializer::ConvertD3D12_HEAP_PROPERTIES(builder.m_converterContext, builder.m_nativeArgs,
                                                 message._pheapproperties(), *properties);
        args.pHeapProperties = properties;
    }
    args.pDesc = ConvertedDesc(builder.m_converterContext, builder.m_nativeArgs, message);
    std::shared_ptr<D3D12CommittedResource> resource;
    CreateCommitted(builder, record, message, args, resource);
}

void Handlers::CreatePlacedResource(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12Device::CreatePlacedResource>(record);
    serializer::D3D12::ID3D12Device::CreatePlacedResourceArgs args;
    serializer::ConvertCreatePlacedResourceArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                                args);
    const uint64_t id = message._ppvresource();
    // One lookup serves two uses: the contents go to the constructor, the state to
    // StoreWithInitialState.
    const InitialContents initial = InitialOf(builder.m_loader, id);
    // The converted record holds no live heap, so the heap's id comes from the message.
    auto resource =
        std::make_shared<D3D12PlacedResource>(static_cast<DXObjectID>(id), Index(record), args.pDesc,
                                              static_cast<DXObjectID>(message._pheap()), initial.data);
    StoreWithInitialState(builder, record, id, resource, initial);
}

void Handlers::CreateReservedResource(Builder& builder, const Record& record, uint64_t)
{
    // One handler serves two calls, told apart by the token. The test has to come before the
    // record is read, because each form has its own message type.
    if (record.token == tokens::D3D12_ID3D12Device4_CreateReservedResource1)
    {
        // The newer form adds only a protected session, which replay has no use for.
        const auto& message = Message<pd::ID3D12Device4::CreateReservedResource1>(record);
        struct
        {
            const D3D12_RESOURCE_DESC* pDesc = nullptr;
        } args;
        args.pDesc = ConvertedDesc(builder.m_converterContext, builder.m_nativeArgs, message);
        CreateReserved(builder, record, message, args);
        return;
    }
    const auto& message = Message<pd::ID3D12Device::CreateReservedResource>(record);
    serializer::D3D12::ID3D12Device::CreateReservedResourceArgs args;
    serializer::ConvertCreateReservedResourceArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                                  args);
    CreateReserved(builder, record, message, args);
}

void Handlers::CreateSwapChainBuffer(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<::serializer::proto::DXGI::IDXGISwapChain::GetBuffer>(record);
    const uint64_t id = message._ppsurface();
    // Without a surface id there is nothing to store the buffer under, so the call leaves no
    // object and no image.
    if (id == 0)
        return;
    // Zeroed and given one slice first, so that a message without a description still yields a
    // one-slice resource, with its other fields 0.
    D3D12_RESOURCE_DESC native{};
    native.DepthOrArraySize = 1;
    if (message.has__d312_desc())
        serializer::ConvertD3D12_RESOURCE_DESC(builder.m_converterContext, builder.m_nativeArgs,
                                               message._d312_desc(), native);
    const D3DResourceDesc desc = ConvertResourceDesc(native);
    const InitialContents initial = InitialOf(builder.m_loader, id);
    // A swap-chain buffer gets an empty view as contents; of the initial record only the state is
    // used.
    auto resource = std::make_shared<D3D12SwapChainResource>(static_cast<DXObjectID>(id), Index(record), desc,
                                                             Qor::ByteView());
    // 0 is both D3D12_RESOURCE_STATE_COMMON and D3D12_RESOURCE_STATE_PRESENT, so a buffer without
    // a recorded state starts out presentable.
    SetResourceState(*resource, initial.hasState ? initial.state : 0);
    builder.StoreObject(id, Index(record), resource);
    // Without a description the extent would be reported as 0 by 0, so the host is told nothing of
    // the buffer.
    if (builder.m_usageGraph && message.has__d312_desc())
    {
        const ObjectKey key{builder.m_classResource, id};
        // A single image, mip 0 of slice 0, with no bytes and a row pitch of 0: the host learns
        // the extent but gets no pixels.
        builder.m_usageGraph->AddImageData(key, 0, 0, Qor::ByteView(),
                                           ImageExtent{static_cast<uint32_t>(desc.Width), desc.Height}, 0);
        if (desc.SampleCount != 0)
        {
            PropertyValue samples;
            samples.kind = 3;
            samples.value = desc.SampleCount;
            builder.m_usageGraph->SetProperty(key, "Samples", samples);
        }
    }
}

void Handlers::CreateDescriptorHeap(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12Device::CreateDescriptorHeap>(record);
    // Allocated on its own, unlike the stack args of the other creators, because the descriptor
    // heap is given the raw pointer: release() below ends this function's ownership.
    auto args = std::make_unique<serializer::D3D12::ID3D12Device::CreateDescriptorHeapArgs>();
    serializer::ConvertCreateDescriptorHeapArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                                *args);
    const uint64_t id = message._ppvheap();
    auto heap = std::make_shared<D3D12DescriptorHeap>(
        static_cast<DXObjectID>(id), Index(record), args.release(),
        message._cpu_descriptor_handle_for_heap_start_ptr(),
        message._gpu_descriptor_handle_for_heap_start_ptr(), message._descriptor_handle_increment_size());
    builder.StoreObject(id, Index(record), heap);
    // The tracker is given the same object that was just stored, not a second one for the same id.
    builder.m_descriptorTracker.AddHeap(heap);
    if (builder.m_usageGraph)
    {
        // Made only with a host; otherwise m_heapNodes gets no entry for this heap, so a lookup
        // there has to allow for a miss.
        UsageList* list = builder.m_usageGraph->CreateNode(kUsageListBindings);
        builder.m_heapNodes.emplace(id, list);
    }
}

} // namespace vastel
