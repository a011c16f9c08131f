// Descriptor heaps: address ranges, and descriptors shared between versions in copy-on-write blocks.
#include "vastel/D3D12DescriptorHeap.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "objects/RawValue.h"

namespace vastel
{

D3D12DescriptorHeap::D3D12DescriptorHeap(DXObjectID id, int64_t creationCallIndex,
                                         const D3D12_DESCRIPTOR_HEAP_DESC* desc, uint64_t cpuStart,
                                         uint64_t gpuStart, uint64_t handleIncrement)
    : D3D12Pageable(id, creationCallIndex), m_cpuStart(cpuStart), m_gpuStart(gpuStart),
      m_increment(handleIncrement)
{
    if (desc)
        m_desc = *desc;
}

D3D12DescriptorHeap::D3D12DescriptorHeap(DXObjectID id, int64_t creationCallIndex,
                                         const std::shared_ptr<const D3D12_DESCRIPTOR_HEAP_DESC>& desc,
                                         uint64_t cpuStart, uint64_t gpuStart, uint64_t handleIncrement)
    : D3D12DescriptorHeap(id, creationCallIndex, desc.get(), cpuStart, gpuStart, handleIncrement)
{
}

D3D12DescriptorHeap::D3D12DescriptorHeap(const D3D12DescriptorHeap& other) : D3D12Pageable(other)
{
    _ShareFrom(other);
}

// The target ends up holding exactly the source's handles.
D3D12DescriptorHeap& D3D12DescriptorHeap::operator=(const D3D12DescriptorHeap& other)
{
    if (this == &other)
        return *this;
    D3D12Pageable::operator=(other);
    _ShareFrom(other);
    return *this;
}

D3D12DescriptorHeap::~D3D12DescriptorHeap() = default;

// A node of the slot tree: an inner node's children cover kFan^level slots each, a leaf's descriptors one
// slot each. Nodes are shared between versions; one is changed in place only by the version that made it,
// while no other has shared it (a node that was shared is never changed again). An inner node knows which
// of its children it made itself, so a version that owns the node owns those too.
struct D3D12DescriptorHeap::SlotNode
{
    SlotNode() = default;
    // A copy shares every child of its source, so it owns none of them.
    SlotNode(const SlotNode& other)
        : present(other.present), children(other.children), descriptors(other.descriptors)
    {
    }
    SlotNode& operator=(const SlotNode&) = delete;

    uint64_t present = 0; // leaves: the slots that hold a descriptor
    // Inner nodes: the children this node made and no other node or contents token holds. A token is
    // taken through a const heap, so the bits are atomic (relaxed: a token and an edit of one heap version
    // are ordered by whoever makes them).
    mutable std::atomic<uint64_t> ownChildren{0};
    std::vector<std::shared_ptr<SlotNode>> children;
    std::vector<std::shared_ptr<D3DDescriptor>> descriptors;
};

namespace
{

constexpr unsigned kFanBits = 6;
constexpr uint64_t kFan = uint64_t(1) << kFanBits;

} // namespace

void D3D12DescriptorHeap::_ShareFrom(const D3D12DescriptorHeap& source)
{
    m_desc = source.m_desc;
    m_cpuStart = source.m_cpuStart;
    m_gpuStart = source.m_gpuStart;
    m_increment = source.m_increment;
    m_map.reset();
    m_mapHolds.store(false, std::memory_order_relaxed);
    if (!source._MapHolds())
    {
        m_slots = source.m_slots;
        m_strays = source.m_strays;
        m_slotCount = source.m_slotCount;
        return;
    }
    // The source's map may still change through the reference it handed out: take its contents now.
    const DescriptorMap held = *source.m_map;
    m_slots.Reset();
    m_strays.Reset();
    m_slotCount = 0;
    for (const auto& [handle, descriptor] : held)
        SetDescriptor(handle, descriptor);
}

bool D3D12DescriptorHeap::_SlotOf(uint64_t handle, uint64_t& slot) const
{
    if (m_increment == 0 || handle < m_cpuStart)
        return false;
    const uint64_t offset = handle - m_cpuStart;
    if (offset % m_increment != 0 || offset / m_increment >= NumDescriptors())
        return false;
    slot = offset / m_increment;
    return true;
}

unsigned D3D12DescriptorHeap::_Height() const
{
    unsigned height = 1;
    for (uint64_t span = kFan; span < NumDescriptors(); span <<= kFanBits)
        ++height;
    return height;
}

// The leaf that holds a slot, every node on its path made this version's own first.
D3D12DescriptorHeap::SlotNode& D3D12DescriptorHeap::_OwnLeaf(uint64_t slot)
{
    const uint64_t total = NumDescriptors();
    // A new node's room: the entries that cover its slots from first on, at its level.
    const auto size = [total](SlotNode& node, unsigned level, uint64_t first)
    {
        const unsigned shift = kFanBits * level;
        const uint64_t covered = std::min<uint64_t>(total - first, kFan << shift);
        const uint64_t entries = (covered + (uint64_t(1) << shift) - 1) >> shift;
        if (level == 0)
            node.descriptors.resize(entries);
        else
            node.children.resize(entries);
    };
    unsigned level = _Height() - 1;
    SlotNode* node = nullptr;
    if (m_slots)
        node = &m_slots.Edit();
    else
    {
        node = &m_slots.Make();
        size(*node, level, 0);
    }
    uint64_t first = 0; // the first slot the node covers
    for (; level > 0; --level)
    {
        const unsigned shift = kFanBits * level;
        const uint64_t index = (slot >> shift) & (kFan - 1);
        const uint64_t bit = uint64_t(1) << index;
        first += index << shift;
        std::shared_ptr<SlotNode>& child = node->children[index];
        if (!child)
        {
            child = std::make_shared<SlotNode>();
            size(*child, level - 1, first);
        }
        else if (!(node->ownChildren.load(std::memory_order_relaxed) & bit))
            child = std::make_shared<SlotNode>(*child);
        node->ownChildren.fetch_or(bit, std::memory_order_relaxed);
        node = child.get();
    }
    return *node;
}

const std::shared_ptr<D3DDescriptor>* D3D12DescriptorHeap::FindDescriptor(uint64_t handle) const
{
    if (_MapHolds())
    {
        const auto found = m_map->find(handle);
        return found == m_map->end() ? nullptr : &found->second;
    }
    uint64_t slot = 0;
    if (!_SlotOf(handle, slot))
    {
        if (!m_strays)
            return nullptr;
        const auto found = m_strays->find(handle);
        return found == m_strays->end() ? nullptr : &found->second;
    }
    const SlotNode* node = m_slots.get();
    for (unsigned level = _Height(); node && level-- > 0;)
    {
        const uint64_t index = (slot >> (kFanBits * level)) & (kFan - 1);
        if (level == 0)
            return (node->present >> index) & 1 ? &node->descriptors[index] : nullptr;
        node = node->children[index].get();
    }
    return nullptr;
}

void D3D12DescriptorHeap::SetDescriptor(uint64_t handle, std::shared_ptr<D3DDescriptor> descriptor)
{
    if (m_map)
    {
        (*m_map)[handle] = descriptor;
        if (_MapHolds())
            return;
    }
    uint64_t slot = 0;
    if (!_SlotOf(handle, slot))
    {
        DescriptorMap& strays = m_strays ? m_strays.Edit() : m_strays.Make();
        strays[handle] = std::move(descriptor);
        return;
    }
    SlotNode& leaf = _OwnLeaf(slot);
    const uint64_t index = slot & (kFan - 1);
    leaf.descriptors[index] = std::move(descriptor);
    if (!((leaf.present >> index) & 1))
        ++m_slotCount;
    leaf.present |= uint64_t(1) << index;
}

void D3D12DescriptorHeap::EraseDescriptor(uint64_t handle)
{
    if (m_map)
    {
        m_map->erase(handle);
        if (_MapHolds())
            return;
    }
    if (!FindDescriptor(handle))
        return;
    uint64_t slot = 0;
    if (!_SlotOf(handle, slot))
    {
        m_strays.Edit().erase(handle);
        return;
    }
    SlotNode& leaf = _OwnLeaf(slot);
    const uint64_t index = slot & (kFan - 1);
    leaf.descriptors[index].reset();
    leaf.present &= ~(uint64_t(1) << index);
    --m_slotCount;
}

size_t D3D12DescriptorHeap::DescriptorCount() const
{
    if (_MapHolds())
        return m_map->size();
    return m_slotCount + (m_strays ? m_strays->size() : 0);
}

void D3D12DescriptorHeap::_BuildMap(DescriptorMap& map) const
{
    map.reserve(DescriptorCount());
    if (m_strays)
        map.insert(m_strays->begin(), m_strays->end());
    const auto walk = [&](const auto& self, const SlotNode& node, unsigned level, uint64_t first) -> void
    {
        const unsigned shift = kFanBits * level;
        if (level == 0)
        {
            for (uint64_t i = 0; i < node.descriptors.size(); ++i)
                if ((node.present >> i) & 1)
                    map[m_cpuStart + (first + i) * m_increment] = node.descriptors[i];
            return;
        }
        for (uint64_t i = 0; i < node.children.size(); ++i)
            if (node.children[i])
                self(self, *node.children[i], level - 1, first + (i << shift));
    };
    if (m_slots)
        walk(walk, *m_slots, _Height() - 1, 0);
}

DXObject::DXObjectType D3D12DescriptorHeap::Type() const
{
    return DXObjectType::DescriptorHeap;
}
D3D12DescriptorHeap::DescriptorMap& D3D12DescriptorHeap::_Map() const
{
    const std::lock_guard lock(m_mapLock);
    if (!m_map)
    {
        auto map = std::make_unique<DescriptorMap>();
        _BuildMap(*map);
        m_map = std::move(map);
    }
    return *m_map;
}
D3D12DescriptorHeap::DescriptorMap& D3D12DescriptorHeap::CPUDescriptors()
{
    // The caller may change the map as it likes: from now on it is what this heap holds. The map is
    // made before the switch is seen, so a lookup that sees the switch finds the whole map.
    DescriptorMap& map = _Map();
    m_mapHolds.store(true, std::memory_order_release);
    return map;
}
const D3D12DescriptorHeap::DescriptorMap& D3D12DescriptorHeap::CPUDescriptors() const
{
    return _Map();
}

uint32_t D3D12DescriptorHeap::HeapType() const
{
    return HeapTypeValue();
}

uint32_t D3D12DescriptorHeap::HeapTypeValue() const
{
    return RawValue(m_desc.Type);
}

uint32_t D3D12DescriptorHeap::NumDescriptors() const
{
    return m_desc.NumDescriptors;
}
uint64_t D3D12DescriptorHeap::CPUStartAddress() const
{
    return m_cpuStart;
}
uint64_t D3D12DescriptorHeap::CPUEndAddress() const
{
    return m_cpuStart + NumDescriptors() * m_increment;
}
uint64_t D3D12DescriptorHeap::GPUStartAddress() const
{
    return m_gpuStart;
}
uint64_t D3D12DescriptorHeap::GPUEndAddress() const
{
    return m_gpuStart + NumDescriptors() * m_increment;
}
uint64_t D3D12DescriptorHeap::HandleIncrementSize() const
{
    return m_increment;
}

// The token shares the slot tree's root and the strays: a change made while it is kept copies them first.
D3D12DescriptorHeap::ContentsToken D3D12DescriptorHeap::Contents() const
{
    if (m_mapHolds)
        return ContentsToken{nullptr, nullptr, false};
    return ContentsToken{m_slots.Share(), m_strays.Share(), true};
}

// The token shares the leaf that holds the slot (or names none where no leaf is made yet): a change made
// while it is kept copies the leaf first, so an equal leaf later holds what it held.
D3D12DescriptorHeap::ContentsToken D3D12DescriptorHeap::BlockContents(uint64_t handle,
                                                                      uint64_t& handles) const
{
    uint64_t slot = 0;
    if (_MapHolds() || !_SlotOf(handle, slot))
    {
        handles = ~uint64_t{0};
        return Contents();
    }
    handles = kFan - (slot & (kFan - 1));
    const unsigned height = _Height();
    if (height == 1 || !m_slots)
        return ContentsToken{m_slots.Share(), nullptr, true};
    const SlotNode* node = m_slots.get();
    for (unsigned level = height - 1;; --level)
    {
        const uint64_t index = (slot >> (kFanBits * level)) & (kFan - 1);
        const std::shared_ptr<SlotNode>& child = node->children[index];
        if (level == 1 || !child)
        {
            // The token holds the child now, so this node no longer edits it in place.
            node->ownChildren.fetch_and(~(uint64_t(1) << index), std::memory_order_relaxed);
            return ContentsToken{child, nullptr, true};
        }
        node = child.get();
    }
}

} // namespace vastel
