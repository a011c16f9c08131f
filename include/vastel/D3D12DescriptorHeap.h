// A replayed descriptor heap: its type, CPU and GPU address ranges and the descriptors it holds.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "vastel/D3DDescriptor.h"
#include "vastel/SharedBlock.h"

namespace vastel
{

// FNV-1a over the eight bytes of a CPU descriptor handle.
struct DescriptorHandleHash
{
    size_t operator()(uint64_t handle) const noexcept
    {
        uint64_t hash = 14695981039346656037ull;
        for (int i = 0; i < 8; ++i)
        {
            hash ^= (handle >> (8 * i)) & 0xFF;
            hash *= 1099511628211ull;
        }
        return static_cast<size_t>(hash);
    }
};

// A heap's descriptors live in slot blocks that a copy shares with its source: a version made for one
// call owns only the blocks on the path to what that call changed. Handles off the heap's descriptor
// grid (or outside it) are kept apart in one map, copied when a shared version changes it. The heap keeps
// its own copy of its description, so a heap kept after its frame file closes answers as before.
class VASTEL_API D3D12DescriptorHeap : public D3D12Pageable
{
public:
    using DescriptorMap = std::unordered_map<uint64_t, std::shared_ptr<D3DDescriptor>, DescriptorHandleHash>;

    // Takes ownership of a CreateDescriptorHeap record the state builder allocated singly; what its
    // description pointer points to is copied, and the record is freed.
    template <typename Args>
    requires requires(const Args* a) { a->pDescriptorHeapDesc; }
    D3D12DescriptorHeap(DXObjectID id, int64_t creationCallIndex, const Args* record, uint64_t cpuStart,
                        uint64_t gpuStart, uint64_t handleIncrement)
        : D3D12DescriptorHeap(id, creationCallIndex, _DescOf(std::unique_ptr<const Args>(record)), cpuStart,
                              gpuStart, handleIncrement)
    {
    }
    // desc may be null (read as an empty CBV/SRV/UAV heap); it is copied, not kept.
    D3D12DescriptorHeap(DXObjectID id, int64_t creationCallIndex, const D3D12_DESCRIPTOR_HEAP_DESC* desc,
                        uint64_t cpuStart, uint64_t gpuStart, uint64_t handleIncrement);
    D3D12DescriptorHeap(DXObjectID id, int64_t creationCallIndex,
                        const std::shared_ptr<const D3D12_DESCRIPTOR_HEAP_DESC>& desc, uint64_t cpuStart,
                        uint64_t gpuStart, uint64_t handleIncrement);
    D3D12DescriptorHeap(const D3D12DescriptorHeap& other);
    D3D12DescriptorHeap& operator=(const D3D12DescriptorHeap& other);
    ~D3D12DescriptorHeap() override;

    DXObjectType Type() const override;
    // The descriptors as one map, made on first use. Through the mutable form the map becomes what the
    // heap holds from then on: later lookups of this version (FindDescriptor, copies, the erg queries) read
    // it, edits included. The const form's map follows every later change of the heap. Either form may be
    // called on any thread while the library reads the heap on others; edits through the mutable map must
    // not overlap other reads of this heap.
    DescriptorMap& CPUDescriptors();
    virtual const DescriptorMap& CPUDescriptors() const;
    // The captured D3D12_DESCRIPTOR_HEAP_TYPE as a number: a capture may hold a value above 3, which
    // the enumeration cannot carry.
    virtual uint32_t HeapType() const;
    virtual uint64_t CPUStartAddress() const;
    virtual uint64_t CPUEndAddress() const;
    virtual uint64_t GPUStartAddress() const;
    virtual uint64_t GPUEndAddress() const;
    virtual uint64_t HandleIncrementSize() const;

    uint32_t NumDescriptors() const;
    // The same number as HeapType, without the virtual call.
    uint32_t HeapTypeValue() const;

    // The descriptor stored at a handle (which may be null), or null when none is stored there. Valid
    // until this heap version next changes.
    const std::shared_ptr<D3DDescriptor>* FindDescriptor(uint64_t handle) const;
    // Stores a descriptor at a handle, replacing what was there; earlier copies keep theirs.
    void SetDescriptor(uint64_t handle, std::shared_ptr<D3DDescriptor> descriptor);
    void EraseDescriptor(uint64_t handle);
    size_t DescriptorCount() const;

    // Names the descriptors this version holds. What a token names is never changed in place once it was
    // taken, so two tokens are equal only when both versions hold the same descriptors; a heap whose map
    // was handed out (the mutable CPUDescriptors) gives tokens equal to none.
    struct ContentsToken
    {
        std::shared_ptr<const void> Slots;
        std::shared_ptr<const void> Strays;
        bool Followed = true;
        bool operator==(const ContentsToken& other) const
        {
            return Followed && other.Followed && Slots == other.Slots && Strays == other.Strays;
        }
    };
    ContentsToken Contents() const;
    // Names the descriptors this version holds in the block of the slot grid that holds the handle, and
    // sets handles to how many handles from it on (the heap's increment apart) that block holds: two
    // versions with equal tokens hold the same descriptors there. A handle off the grid names the whole
    // heap, for every handle after it.
    ContentsToken BlockContents(uint64_t handle, uint64_t& handles) const;

private:
    struct SlotNode;
    template <typename Args>
    static const D3D12_DESCRIPTOR_HEAP_DESC* _DescOf(const std::unique_ptr<const Args>& record)
    {
        return record ? record->pDescriptorHeapDesc : nullptr;
    }
    // Shares the source's record and its descriptors (the blocks, not copies of them).
    void _ShareFrom(const D3D12DescriptorHeap& source);
    // The slot of a handle on the heap's grid, or false for a handle kept apart.
    bool _SlotOf(uint64_t handle, uint64_t& slot) const;
    unsigned _Height() const;
    SlotNode& _OwnLeaf(uint64_t slot);
    void _BuildMap(DescriptorMap& map) const;
    // The map, made under the heap's lock the first time it is asked for.
    DescriptorMap& _Map() const;
    bool _MapHolds() const { return m_mapHolds.load(std::memory_order_acquire); }

    D3D12_DESCRIPTOR_HEAP_DESC m_desc{};
    uint64_t m_cpuStart = 0;
    uint64_t m_gpuStart = 0;
    uint64_t m_increment = 0;
    SharedBlock<SlotNode> m_slots;
    SharedBlock<DescriptorMap> m_strays;
    size_t m_slotCount = 0;
    // The map CPUDescriptors made; once the mutable form handed it out it is all the heap holds. The
    // slot blocks stay until the heap goes, since a lookup on another thread may still walk them.
    mutable std::mutex m_mapLock;
    mutable std::unique_ptr<DescriptorMap> m_map;
    std::atomic<bool> m_mapHolds{false};
};

} // namespace vastel
