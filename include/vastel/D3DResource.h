// Replayed resources: description, initial bytes, recorded writes and the contents computed from them.
#pragma once

#include <concepts>
#include <memory>
#include <mutex>
#include <vector>

#include "vastel/DXObject.h"
#include "vastel/DataView.h"
#include "vastel/DeferredByteView.h"

namespace vastel
{

// The resource description in the object model's own form.
struct D3DResourceDesc
{
    uint32_t Dimension = 0; // 1 buffer, 2 texture 1D, 3 texture 2D, 4 texture 3D, 0 anything else
    uint64_t Alignment = 0;
    uint64_t Width = 0;
    uint32_t Height = 0;
    uint32_t DepthOrArraySize = 0;
    uint32_t MipLevels = 0;
    uint32_t Format = 0;
    uint32_t SampleCount = 0;
    uint32_t SampleQuality = 0;
    uint64_t Reserved0 = 0;
    uint64_t Reserved1 = 0;
    uint32_t Layout = 0;
    uint32_t Flags = 0;
};

// Converts a native description; a dimension outside 1 to 4 becomes 0.
VASTEL_API D3DResourceDesc ConvertResourceDesc(const D3D12_RESOURCE_DESC& desc);

class VASTEL_API D3DResource : public D3D12Pageable
{
public:
    enum class D3DResourceType : uint32_t
    {
        Committed = 0,
        Placed = 1,
        Reserved = 2,
        SwapChain = 3,
    };

    // Keeps contents computed from writes for reuse after their last view goes; the frame file gives every
    // resource version it stores its own, which keeps them within a budget. Used on any thread.
    class VASTEL_API ContentsKeeper
    {
    public:
        virtual ~ContentsKeeper();
        // The contents were just read: keep them as the most recently used. Never throws.
        virtual void Use(const std::shared_ptr<const std::vector<uint8_t>>& contents) noexcept = 0;
    };

    struct ResourceUpdate
    {
        uint64_t Offset = 0;
        Qor::ByteView Bytes;
    };

    // Hosts build against the forms taking a Qor::ByteView; the deferred forms beside them serve the replay.
    D3DResource(DXObjectID id, int64_t creationCallIndex, const D3DResourceDesc& desc, Qor::ByteView data);
    // The initial bytes may be a span of the capture that is read the first time they are used (Data,
    // DataSize); every version made from this one shares that read.
    D3DResource(DXObjectID id, int64_t creationCallIndex, const D3DResourceDesc& desc,
                Qor::DeferredByteView data);
    D3DResource(const D3DResource& other);
    D3DResource& operator=(const D3DResource& other);
    ~D3DResource() override;

    DXObjectType Type() const override;
    virtual const D3DResourceDesc& Desc() const;
    virtual D3DResourceType ResourceType() const = 0;
    virtual Qor::ByteView Data() const;
    // The size of the initial bytes as read (so it reads them when they were not yet).
    virtual uint64_t DataSize() const;

    void AddResourceUpdate(uint64_t offset, const Qor::ByteView& bytes);
    // The written bytes may be a span of the capture, read when the contents are first computed.
    void AddResourceUpdate(uint64_t offset, const Qor::DeferredByteView& bytes);
    void SetRawData(const Qor::ByteView& data);
    D3D12_RESOURCE_STATES ResourceState() const;
    void SetResourceState(D3D12_RESOURCE_STATES state);
    bool Dynamic() const;
    void SetDynamic(bool dynamic);

    // Contents computed from writes are kept by this keeper for reuse after their last view goes; without one
    // they last as long as a view of them. Copies share it.
    void KeepContentsIn(std::shared_ptr<ContentsKeeper> keeper);
    const std::shared_ptr<ContentsKeeper>& Keeper() const { return m_keeper; }

    // The recorded writes in the order they were added.
    std::vector<ResourceUpdate> Updates() const;
    uint64_t UpdateCount() const { return m_updateCount; }

private:
    using Contents = std::shared_ptr<const std::vector<uint8_t>>;
    // One write and the writes before it; versions share the writes they have in common.
    struct UpdateNode;

    // The initial bytes with every write applied, oldest first.
    Contents _Compute(const Qor::ByteView& initial) const;
    // Forgets the computed contents: views already handed out keep them.
    void _InvalidateContents();

    D3DResourceDesc m_desc;
    Qor::DeferredByteView m_initialData;
    // Newest write first: a copy shares the whole list, so a version costs only what it adds.
    std::shared_ptr<const UpdateNode> m_updates;
    uint64_t m_updateCount = 0;
    std::shared_ptr<ContentsKeeper> m_keeper;
    // Computed once by the const Data() and never changed after, so the views, the keeper and a copy with
    // the same writes share them; held here only weakly, so what neither a view nor the keeper keeps goes.
    // Data may be called on several threads at once: the reference changes only under this lock.
    mutable std::mutex m_contentsLock;
    mutable std::weak_ptr<const std::vector<uint8_t>> m_contents;
    D3D12_RESOURCE_STATES m_state = D3D12_RESOURCE_STATE_COMMON;
    bool m_dynamic = false;
};

class VASTEL_API D3D12CommittedResource : public D3DResource
{
public:
    // From a CreateCommittedResource argument record.
    template <typename Args>
    requires requires(const Args& a)
    {
        a.pDesc;
        a.pHeapProperties;
    }
    D3D12CommittedResource(DXObjectID id, int64_t creationCallIndex, const Args& args,
                           const Qor::ByteView& data)
        : D3D12CommittedResource(id, creationCallIndex, args.pDesc, args.pHeapProperties, data)
    {
    }
    template <typename Args>
    requires requires(const Args& a)
    {
        a.pDesc;
        a.pHeapProperties;
    }
    D3D12CommittedResource(DXObjectID id, int64_t creationCallIndex, const Args& args,
                           const Qor::DeferredByteView& data)
        : D3D12CommittedResource(id, creationCallIndex, args.pDesc, args.pHeapProperties, data)
    {
    }
    // A null description or heap properties read as all zero.
    D3D12CommittedResource(DXObjectID id, int64_t creationCallIndex, const D3D12_RESOURCE_DESC* desc,
                           const D3D12_HEAP_PROPERTIES* heapProperties, const Qor::ByteView& data);
    D3D12CommittedResource(DXObjectID id, int64_t creationCallIndex, const D3D12_RESOURCE_DESC* desc,
                           const D3D12_HEAP_PROPERTIES* heapProperties, const Qor::DeferredByteView& data);
    D3D12CommittedResource(const D3D12CommittedResource& other);
    D3D12CommittedResource& operator=(const D3D12CommittedResource&) = delete;
    ~D3D12CommittedResource() override;

    D3DResourceType ResourceType() const override;
    const D3D12_HEAP_PROPERTIES& HeapProperties() const;

private:
    D3D12_HEAP_PROPERTIES m_heapProperties{};
};

class VASTEL_API D3D12PlacedResource : public D3DResource
{
public:
    // From a CreatePlacedResource argument record; its heap field carries the heap's id.
    template <typename Args>
    requires requires(const Args& a)
    {
        a.pDesc;
        a.pHeap;
    }
    D3D12PlacedResource(DXObjectID id, int64_t creationCallIndex, const Args& args, Qor::ByteView data)
        : D3D12PlacedResource(id, creationCallIndex, args.pDesc,
                              static_cast<DXObjectID>(reinterpret_cast<uintptr_t>(args.pHeap)),
                              std::move(data))
    {
    }
    template <typename Args>
    requires requires(const Args& a)
    {
        a.pDesc;
        a.pHeap;
    }
    D3D12PlacedResource(DXObjectID id, int64_t creationCallIndex, const Args& args,
                        Qor::DeferredByteView data)
        : D3D12PlacedResource(id, creationCallIndex, args.pDesc,
                              static_cast<DXObjectID>(reinterpret_cast<uintptr_t>(args.pHeap)),
                              std::move(data))
    {
    }
    D3D12PlacedResource(DXObjectID id, int64_t creationCallIndex, const D3D12_RESOURCE_DESC* desc,
                        DXObjectID heap, Qor::ByteView data);
    D3D12PlacedResource(DXObjectID id, int64_t creationCallIndex, const D3D12_RESOURCE_DESC* desc,
                        DXObjectID heap, Qor::DeferredByteView data);
    D3D12PlacedResource(const D3D12PlacedResource& other);
    D3D12PlacedResource& operator=(const D3D12PlacedResource& other);
    ~D3D12PlacedResource() override;

    D3DResourceType ResourceType() const override;
    DXObjectID Heap() const;

private:
    DXObjectID m_heap{};
};

class VASTEL_API D3D12ReservedResource : public D3DResource
{
public:
    // From a CreateReservedResource argument record.
    template <typename Args>
    requires requires(const Args& a) { a.pDesc; }
    D3D12ReservedResource(DXObjectID id, int64_t creationCallIndex, const Args& args)
        : D3D12ReservedResource(id, creationCallIndex, args.pDesc)
    {
    }
    D3D12ReservedResource(DXObjectID id, int64_t creationCallIndex, const D3D12_RESOURCE_DESC* desc);
    D3D12ReservedResource(const D3D12ReservedResource& other);
    D3D12ReservedResource& operator=(const D3D12ReservedResource& other);
    ~D3D12ReservedResource() override;

    D3DResourceType ResourceType() const override;
};

class VASTEL_API D3D12SwapChainResource : public D3DResource
{
public:
    D3D12SwapChainResource(DXObjectID id, int64_t creationCallIndex, const D3DResourceDesc& desc,
                           Qor::ByteView data);
    D3D12SwapChainResource(DXObjectID id, int64_t creationCallIndex, const D3DResourceDesc& desc,
                           Qor::DeferredByteView data);
    D3D12SwapChainResource(const D3D12SwapChainResource& other);
    D3D12SwapChainResource& operator=(const D3D12SwapChainResource& other);
    ~D3D12SwapChainResource() override;

    D3DResourceType ResourceType() const override;
};

} // namespace vastel
