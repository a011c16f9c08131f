// Resources: contents computed from the initial bytes and the writes recorded during the frame.
#include "vastel/D3DResource.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "objects/RawValue.h"
#include "runtime/log/Log.h"

namespace vastel
{

// Keeps a resource's initial bytes and a linked list of the writes made to it, and works out the
// current contents only when asked. AddResourceUpdate puts each write at the head of the list and
// drops the cached result; Data then replays the list over a copy of the initial bytes, under a
// lock, and remembers the result through a weak pointer. Copies of a resource share its list, its
// keeper and, while they last, its computed contents. The derived classes leave all of this to the
// base class and add their resource type and creation parameters.
D3DResourceDesc ConvertResourceDesc(const D3D12_RESOURCE_DESC& desc)
{
    D3DResourceDesc out;
    const uint32_t dimension = RawValue(desc.Dimension);
    // Only 1 to 4, the buffer and texture dimensions, pass; another value, say 7, becomes 0, the
    // unknown dimension. The other fields are taken over unchecked.
    out.Dimension = dimension >= 1 && dimension <= 4 ? dimension : 0;
    out.Alignment = desc.Alignment;
    out.Width = desc.Width;
    out.Height = desc.Height;
    out.DepthOrArraySize = desc.DepthOrArraySize;
    out.MipLevels = desc.MipLevels;
    out.Format = RawValue(desc.Format);
    out.SampleCount = desc.SampleDesc.Count;
    out.SampleQuality = desc.SampleDesc.Quality;
    out.Layout = RawValue(desc.Layout);
    out.Flags = RawValue(desc.Flags);
    return out;
}

// One recorded write, linked to the write before it. A linked node is not changed while it is
// held, so copies of a resource can share a tail: a later write on one side gets a new head there
// and leaves the other side's list as it was.
struct D3DResource::UpdateNode
{
    UpdateNode(uint64_t offset, Qor::DeferredByteView bytes, std::shared_ptr<const UpdateNode> previous)
        : Offset(offset), Bytes(std::move(bytes)), Previous(std::move(previous))
    {
    }
    UpdateNode(const UpdateNode&) = delete;
    UpdateNode& operator=(const UpdateNode&) = delete;
    // Lets the earlier nodes go one at a time, so a long list never recurses: a node that goes while this
    // thread already lets a list go hands its link to the loop that runs there. Whether this was a node's
    // last holder is left to the reference count's own release, never read from the count, whose read
    // orders nothing with another thread that read the node and let it go.
    ~UpdateNode()
    {
        // A plain pointer, so nothing of it is destroyed before a node that goes late in the thread's exit.
        thread_local std::shared_ptr<const UpdateNode>* handOver = nullptr;
        if (handOver)
        {
            *handOver = std::move(Previous);
            return;
        }
        std::shared_ptr<const UpdateNode> next = std::move(Previous);
        std::shared_ptr<const UpdateNode> handedOver;
        handOver = &handedOver;
        // With C -> B -> A held only through C, the end of C resets B, whose destructor puts A in
        // handedOver; the move makes A next and empties handedOver, so the loop ends after A. If B
        // has another holder, its destructor does not run, handedOver stays null and the loop
        // stops with B and A still alive.
        while (next)
        {
            next.reset();
            next = std::move(handedOver);
        }
        // handedOver ends with this call; a pointer left behind would make the next node destroyed
        // on this thread write into a dead local.
        handOver = nullptr;
    }

    // Byte offset from the start of the resource. It is checked against the size only when the
    // contents are computed.
    uint64_t Offset;
    // Read from the capture when the contents are first computed or the writes listed.
    Qor::DeferredByteView Bytes;
    // The next older write, null for the first one recorded.
    std::shared_ptr<const UpdateNode> Previous;
};

namespace
{
D3DResourceDesc ConvertOrZero(const D3D12_RESOURCE_DESC* desc)
{
    return desc ? ConvertResourceDesc(*desc) : D3DResourceDesc{};
}
} // namespace

D3DResource::D3DResource(DXObjectID id, int64_t creationCallIndex, const D3DResourceDesc& desc,
                         Qor::ByteView data)
    : D3DResource(id, creationCallIndex, desc, Qor::DeferredByteView(std::move(data)))
{
}
D3DResource::D3DResource(DXObjectID id, int64_t creationCallIndex, const D3DResourceDesc& desc,
                         Qor::DeferredByteView data)
    : D3D12Pageable(id, creationCallIndex), m_desc(desc), m_initialData(std::move(data))
{
}

// A copy with the same initial bytes and writes has the same contents: it shares them while they last.
D3DResource::D3DResource(const D3DResource& other)
    : D3D12Pageable(other), m_desc(other.m_desc), m_initialData(other.m_initialData),
      m_updates(other.m_updates), m_updateCount(other.m_updateCount), m_keeper(other.m_keeper),
      m_state(other.m_state), m_dynamic(other.m_dynamic)
{
    // Data() is const yet sets m_contents, perhaps on another thread, so reading it needs the
    // source's lock. The other members are copied without the lock, so nothing may modify the
    // source meanwhile.
    const std::lock_guard<std::mutex> lock(other.m_contentsLock);
    m_contents = other.m_contents;
}

D3DResource& D3DResource::operator=(const D3DResource& other)
{
    if (this == &other)
        return *this;
    D3D12Pageable::operator=(other);
    m_desc = other.m_desc;
    m_initialData = other.m_initialData;
    m_updates = other.m_updates;
    m_updateCount = other.m_updateCount;
    m_keeper = other.m_keeper;
    m_state = other.m_state;
    m_dynamic = other.m_dynamic;
    // Goes through a local so that the two locks are held one after the other, never together; no
    // lock order has to be kept between two resources.
    std::weak_ptr<const std::vector<uint8_t>> contents;
    {
        const std::lock_guard<std::mutex> lock(other.m_contentsLock);
        contents = other.m_contents;
    }
    const std::lock_guard<std::mutex> lock(m_contentsLock);
    m_contents = std::move(contents);
    return *this;
}

D3DResource::~D3DResource() = default;

DXObject::DXObjectType D3DResource::Type() const
{
    return DXObjectType::Resource;
}
const D3DResourceDesc& D3DResource::Desc() const
{
    return m_desc;
}
// The size comes from the initial bytes, not from the description, and writes never enlarge it.
uint64_t D3DResource::DataSize() const
{
    return m_initialData.Get().Size();
}

// Drops only the weak reference: whoever still holds the old contents keeps them unchanged, and
// the next Data() with recorded writes computes new ones.
void D3DResource::_InvalidateContents()
{
    const std::lock_guard<std::mutex> lock(m_contentsLock);
    m_contents.reset();
}

D3DResource::ContentsKeeper::~ContentsKeeper() = default;

// The keeper may be null. Since the resource holds its contents only weakly, they last between
// calls to Data() only while a keeper or another holder has them.
void D3DResource::KeepContentsIn(std::shared_ptr<ContentsKeeper> keeper)
{
    m_keeper = std::move(keeper);
}

// Lists the writes oldest first by filling the slots from the back: after writes A, B, C the list
// runs C, B, A and fills slots 2, 1, 0. This needs m_updateCount to equal the number of nodes, or
// the walk would leave slots unfilled or run past the front.
std::vector<D3DResource::ResourceUpdate> D3DResource::Updates() const
{
    std::vector<ResourceUpdate> updates(m_updateCount);
    auto slot = updates.rbegin();
    for (const UpdateNode* node = m_updates.get(); node; node = node->Previous.get())
        *slot++ = ResourceUpdate{node->Offset, node->Bytes.Get()};
    return updates;
}

Qor::ByteView D3DResource::Data() const
{
    const Qor::ByteView initial = m_initialData.Get();
    // Without writes the initial bytes are the contents, so no copy, lock or keeper is involved.
    if (!m_updates)
        return initial;

    Contents contents;
    {
        // Threads asking at once compute once: the others wait for the first.
        const std::lock_guard<std::mutex> lock(m_contentsLock);
        contents = m_contents.lock();
        if (!contents)
        {
            // If this throws, m_contents stays as it was and the next call tries again.
            contents = _Compute(initial);
            m_contents = contents;
        }
    }
    // Told on every request, cached or new, and after the lock is released, so the keeper's work
    // does not hold up other threads asking for these contents.
    if (m_keeper)
        m_keeper->Use(contents);
    return Qor::ByteView(contents, contents->data(), contents->size());
}

// Runs with m_contentsLock held by Data(), so it must not take that lock itself.
D3DResource::Contents D3DResource::_Compute(const Qor::ByteView& initial) const
{
    QOR_LOG_FUNCTION_TOKEN();
    const uint64_t size = initial.Size();
    auto made = std::make_shared<std::vector<uint8_t>>(initial.Begin(), initial.Begin() + size);
    std::vector<uint8_t>& contents = *made;
    // The list runs newest first; apply it oldest first so that later writes win.
    std::vector<const UpdateNode*> ordered(m_updateCount);
    auto slot = ordered.rbegin();
    for (const UpdateNode* node = m_updates.get(); node; node = node->Previous.get())
        *slot++ = node;
    for (const UpdateNode* next : ordered)
    {
        const ResourceUpdate update{next->Offset, next->Bytes.Get()};
        const uint64_t length = update.Bytes.Size();
        // Skipped before the range check, so an empty write past the end logs nothing.
        if (length == 0)
            continue;
        // Compares by subtraction because Offset + length could wrap around. The first test guards
        // the second: size - update.Offset is only evaluated when Offset is below size.
        if (update.Offset >= size || length > size - update.Offset)
        {
            QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                               "update.Offset + update.Bytes.Size() <= DataSize(): update of " +
                                   std::to_string(length) + " bytes at " + std::to_string(update.Offset) +
                                   " cut to the resource's " + std::to_string(size) + " bytes");
            if (update.Offset >= size)
                continue;
        }
        // Offset is below size here, so the subtraction cannot wrap. With size 16, a write of 8
        // bytes at 12 is logged and its first 4 bytes are copied; one at 16 was skipped above.
        const uint64_t fits = std::min(length, size - update.Offset);
        std::memcpy(contents.data() + update.Offset, update.Bytes.Begin(), fits);
    }
    return made;
}

void D3DResource::AddResourceUpdate(uint64_t offset, const Qor::ByteView& bytes)
{
    AddResourceUpdate(offset, Qor::DeferredByteView(bytes));
}
void D3DResource::AddResourceUpdate(uint64_t offset, const Qor::DeferredByteView& bytes)
{
    // The new node takes over the old head as its Previous, so recording a write costs the same
    // however long the list is.
    m_updates = std::make_shared<const UpdateNode>(offset, bytes, std::move(m_updates));
    ++m_updateCount;
    _InvalidateContents();
}

// Replaces only the initial bytes. Recorded writes stay and are replayed over the new data, cut to
// its size.
void D3DResource::SetRawData(const Qor::ByteView& data)
{
    m_initialData = data;
    _InvalidateContents();
}

D3D12_RESOURCE_STATES D3DResource::ResourceState() const
{
    return m_state;
}
// Only stores the state; the contents do not depend on it, so the cache is kept.
void D3DResource::SetResourceState(D3D12_RESOURCE_STATES state)
{
    m_state = state;
}
bool D3DResource::Dynamic() const
{
    return m_dynamic;
}
void D3DResource::SetDynamic(bool dynamic)
{
    m_dynamic = dynamic;
}

D3D12CommittedResource::D3D12CommittedResource(DXObjectID id, int64_t creationCallIndex,
                                               const D3D12_RESOURCE_DESC* desc,
                                               const D3D12_HEAP_PROPERTIES* heapProperties,
                                               const Qor::ByteView& data)
    : D3D12CommittedResource(id, creationCallIndex, desc, heapProperties, Qor::DeferredByteView(data))
{
}
// Both pointers may be null: a null desc gives a default description, and null heapProperties
// leave the member at its initial value.
D3D12CommittedResource::D3D12CommittedResource(DXObjectID id, int64_t creationCallIndex,
                                               const D3D12_RESOURCE_DESC* desc,
                                               const D3D12_HEAP_PROPERTIES* heapProperties,
                                               const Qor::DeferredByteView& data)
    : D3DResource(id, creationCallIndex, ConvertOrZero(desc), data)
{
    if (heapProperties)
        m_heapProperties = *heapProperties;
}
D3D12CommittedResource::D3D12CommittedResource(const D3D12CommittedResource& other) = default;
D3D12CommittedResource::~D3D12CommittedResource() = default;
D3DResource::D3DResourceType D3D12CommittedResource::ResourceType() const
{
    return D3DResourceType::Committed;
}
const D3D12_HEAP_PROPERTIES& D3D12CommittedResource::HeapProperties() const
{
    return m_heapProperties;
}

D3D12PlacedResource::D3D12PlacedResource(DXObjectID id, int64_t creationCallIndex,
                                         const D3D12_RESOURCE_DESC* desc, DXObjectID heap, Qor::ByteView data)
    : D3D12PlacedResource(id, creationCallIndex, desc, heap, Qor::DeferredByteView(std::move(data)))
{
}
// The heap is kept as an id only; nothing here looks it up or ties the resource's lifetime to it.
D3D12PlacedResource::D3D12PlacedResource(DXObjectID id, int64_t creationCallIndex,
                                         const D3D12_RESOURCE_DESC* desc, DXObjectID heap,
                                         Qor::DeferredByteView data)
    : D3DResource(id, creationCallIndex, ConvertOrZero(desc), std::move(data)), m_heap(heap)
{
}
D3D12PlacedResource::D3D12PlacedResource(const D3D12PlacedResource& other) = default;
D3D12PlacedResource& D3D12PlacedResource::operator=(const D3D12PlacedResource& other) = default;
D3D12PlacedResource::~D3D12PlacedResource() = default;
D3DResource::D3DResourceType D3D12PlacedResource::ResourceType() const
{
    return D3DResourceType::Placed;
}
DXObjectID D3D12PlacedResource::Heap() const
{
    return m_heap;
}

// Starts with an empty view, so DataSize() is 0 and non-empty writes fall outside the contents
// until SetRawData supplies bytes.
D3D12ReservedResource::D3D12ReservedResource(DXObjectID id, int64_t creationCallIndex,
                                             const D3D12_RESOURCE_DESC* desc)
    : D3DResource(id, creationCallIndex, ConvertOrZero(desc), Qor::ByteView())
{
}
D3D12ReservedResource::D3D12ReservedResource(const D3D12ReservedResource& other) = default;
D3D12ReservedResource& D3D12ReservedResource::operator=(const D3D12ReservedResource& other) = default;
D3D12ReservedResource::~D3D12ReservedResource() = default;
D3DResource::D3DResourceType D3D12ReservedResource::ResourceType() const
{
    return D3DResourceType::Reserved;
}

D3D12SwapChainResource::D3D12SwapChainResource(DXObjectID id, int64_t creationCallIndex,
                                               const D3DResourceDesc& desc, Qor::ByteView data)
    : D3D12SwapChainResource(id, creationCallIndex, desc, Qor::DeferredByteView(std::move(data)))
{
}
// Takes a description that is already converted, so unlike the other kinds there is no null case.
D3D12SwapChainResource::D3D12SwapChainResource(DXObjectID id, int64_t creationCallIndex,
                                               const D3DResourceDesc& desc, Qor::DeferredByteView data)
    : D3DResource(id, creationCallIndex, desc, std::move(data))
{
}
D3D12SwapChainResource::D3D12SwapChainResource(const D3D12SwapChainResource& other) = default;
D3D12SwapChainResource& D3D12SwapChainResource::operator=(const D3D12SwapChainResource& other) = default;
D3D12SwapChainResource::~D3D12SwapChainResource() = default;
D3DResource::D3DResourceType D3D12SwapChainResource::ResourceType() const
{
    return D3DResourceType::SwapChain;
}

} // namespace vastel
