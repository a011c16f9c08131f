// Descriptor tracker: heap lookup by handle in normal and overlap mode, descriptor placement and copies.
#include "objects/DescriptorTracker.h"

#include <algorithm>
#include <string>
#include <utility>

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include "runtime/log/Log.h"

namespace vastel
{

namespace
{

uint32_t HeapTypeOf(D3DDescriptor::D3DDescriptorType type)
{
    switch (type)
    {
    case D3DDescriptor::D3DDescriptorType::Sampler:
        return D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER;
    case D3DDescriptor::D3DDescriptorType::RTV:
        return D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
    case D3DDescriptor::D3DDescriptorType::DSV:
        return D3D12_DESCRIPTOR_HEAP_TYPE_DSV;
    default:
        return D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV;
    }
}

bool Contains(const D3D12DescriptorHeap& heap, uint64_t handle)
{
    return handle >= heap.CPUStartAddress() && handle < heap.CPUEndAddress();
}

// The end of what a heap holds, 0 for a heap that holds no handle (no descriptors, or an end that wraps).
uint64_t HeldEnd(const D3D12DescriptorHeap& heap)
{
    const uint64_t end = heap.CPUEndAddress();
    return end > heap.CPUStartAddress() ? end : 0;
}

struct GridEntry
{
    const std::shared_ptr<D3D12DescriptorHeap>* heap = nullptr; // the tracker's entry for the start
    uint64_t end = 0;
};

// Each node knows the greatest end in its subtree.
template <class NodeConstIterator, class NodeIterator, class Compare, class Allocator> struct GreatestEnd
{
    using metadata_type = uint64_t;
    void operator()(NodeIterator node, NodeConstIterator none) const
    {
        uint64_t greatest = (*node)->second.end;
        if (const NodeIterator left = node.get_l_child(); left != none)
            greatest = std::max(greatest, left.get_metadata());
        if (const NodeIterator right = node.get_r_child(); right != none)
            greatest = std::max(greatest, right.get_metadata());
        const_cast<metadata_type&>(node.get_metadata()) = greatest;
    }
};

} // namespace

// The heaps of one type keyed by (start modulo the grid increment, start): the heaps on a handle's grid
// with a start not above it are one key range, and the first of them that reaches past the handle is
// found by one descent guided by the subtrees' greatest ends.
struct DescriptorTracker::GridIndex
{
    using Key = std::pair<uint64_t, uint64_t>;
    using Tree = __gnu_pbds::tree<Key, GridEntry, std::less<Key>, __gnu_pbds::rb_tree_tag, GreatestEnd>;
    using Node = Tree::node_const_iterator;

    uint64_t increment = 0;
    uint64_t lastCurrent = 0; // the tracker's clock when this index was last made current
    Tree tree;

    Key KeyOf(uint64_t start) const { return {start % increment, start}; }

    void Put(const std::shared_ptr<D3D12DescriptorHeap>& heap)
    {
        const Key key = KeyOf(heap->CPUStartAddress());
        tree.erase(key);
        tree.insert({key, GridEntry{&heap, HeldEnd(*heap)}});
    }

    const GridEntry* First(Node node, const Key& low, const Key& high, uint64_t handle) const
    {
        const Node none = tree.node_end();
        while (node != none)
        {
            const auto& [key, entry] = **node;
            if (key < low)
            {
                node = node.get_r_child();
                continue;
            }
            if (high < key)
            {
                node = node.get_l_child();
                continue;
            }
            const Node left = node.get_l_child();
            if (left != none && left.get_metadata() > handle)
                if (const GridEntry* found = First(left, low, high, handle))
                    return found;
            if (entry.end > handle)
                return &entry;
            node = node.get_r_child();
            if (node == none || node.get_metadata() <= handle)
                return nullptr;
        }
        return nullptr;
    }

    const std::shared_ptr<D3D12DescriptorHeap>* Find(uint64_t handle) const
    {
        const uint64_t residue = handle % increment;
        const GridEntry* found = First(tree.node_begin(), {residue, 0}, {residue, handle}, handle);
        return found ? found->heap : nullptr;
    }

    // On the grid of increment 1 (every start): the first heap with a start in [from, handle] that
    // reaches past the handle.
    const GridEntry* FirstFrom(uint64_t from, uint64_t handle) const
    {
        return First(tree.node_begin(), {0, from}, {0, handle}, handle);
    }
};

DescriptorTracker::DescriptorTracker() = default;
DescriptorTracker::~DescriptorTracker() = default;

const std::shared_ptr<D3D12DescriptorHeap>* DescriptorTracker::_Find(uint32_t heapType, uint64_t handle) const
{
    const HeapsByStart& heaps = m_heapsByType[heapType];
    if (heaps.empty())
        return nullptr;
    if (!m_overlapMode)
    {
        auto it = heaps.upper_bound(handle);
        if (it == heaps.begin())
            return nullptr;
        // The heap below the handle holds it, wherever that heap ends; readers stop at its end.
        return &std::prev(it)->second;
    }
    // Heaps overlap: the handle belongs to the first heap it lies in on that heap's descriptor grid, the
    // grid of the heap with the lowest start for all of them.
    const uint64_t increment = heaps.begin()->second->HandleIncrementSize();
    if (increment == 0)
    {
        const auto at = heaps.find(handle);
        return at != heaps.end() && Contains(*at->second, handle) ? &at->second : nullptr;
    }
    const Grids& grids = m_grids[heapType];
    if (grids.current)
        return grids.current->Find(handle);
    // A grid without an index: the heaps that hold the handle, in ascending start order, until one has it
    // on the grid.
    const GridEntry* holder = nullptr;
    uint64_t from = 0, steps = 0;
    while ((holder = grids.byStart->FirstFrom(from, handle)))
    {
        ++steps;
        const uint64_t start = (*holder->heap)->CPUStartAddress();
        // A start at the handle is on every grid, so a start passed over lies below the handle.
        if ((handle - start) % increment == 0)
            break;
        from = start + 1;
    }
    grids.walked.fetch_add(steps, std::memory_order_relaxed);
    return holder ? holder->heap : nullptr;
}

void DescriptorTracker::_Regrid(uint32_t heapType)
{
    const HeapsByStart& heaps = m_heapsByType[heapType];
    Grids& grids = m_grids[heapType];
    const uint64_t increment = heaps.empty() ? 0 : heaps.begin()->second->HandleIncrementSize();
    // Increment zero makes every lookup an exact start, which needs no index.
    if (increment == 0)
    {
        grids.current = nullptr;
        return;
    }
    ++m_gridUses;
    if (grids.current && grids.current->increment == increment)
    {
        grids.current->lastCurrent = m_gridUses;
        return;
    }
    auto& all = grids.byIncrement;
    const auto kept =
        std::find_if(all.begin(), all.end(), [&](const auto& grid) { return grid->increment == increment; });
    if (kept != all.end())
    {
        grids.current = kept->get();
        grids.current->lastCurrent = m_gridUses;
        return;
    }
    // Still walking the same grid: what its walks cost so far is kept.
    if (!grids.current && grids.byStart && grids.walkedIncrement == increment)
        return;
    grids.current = nullptr;
    grids.walkedIncrement = increment;
    grids.walked.store(0, std::memory_order_relaxed);
    // A grid not seen before gets its index while there is room for it. Past that, lookups walk the heaps
    // that hold a handle until their walks have cost as much as an index would (_Settle), so that ever new
    // increments never rebuild at every heap.
    if (all.size() < kGridsPerType)
    {
        _Build(heapType, increment);
        return;
    }
    if (!grids.byStart)
    {
        grids.byStart = std::make_unique<GridIndex>();
        grids.byStart->increment = 1;
        for (const auto& [start, heap] : heaps)
            grids.byStart->Put(heap);
    }
}

void DescriptorTracker::_Build(uint32_t heapType, uint64_t increment)
{
    Grids& grids = m_grids[heapType];
    auto& all = grids.byIncrement;
    if (all.size() == kGridsPerType)
        all.erase(std::min_element(all.begin(), all.end(),
                                   [](const auto& a, const auto& b)
                                   { return a->lastCurrent < b->lastCurrent; }));
    auto grid = std::make_unique<GridIndex>();
    grid->increment = increment;
    for (const auto& [start, heap] : m_heapsByType[heapType])
        grid->Put(heap);
    grid->lastCurrent = m_gridUses;
    grids.current = all.insert(all.end(), std::move(grid))->get();
}

void DescriptorTracker::_Settle(uint32_t heapType)
{
    if (heapType >= kHeapTypeCount)
        return;
    Grids& grids = m_grids[heapType];
    if (!m_overlapMode || grids.current || !grids.byStart)
        return;
    const uint64_t heaps = m_heapsByType[heapType].size();
    if (grids.walked.load(std::memory_order_relaxed) > std::max<uint64_t>(heaps, kWalkBeforeIndex))
        _Build(heapType, grids.walkedIncrement);
}

void DescriptorTracker::_Index(uint32_t heapType, uint64_t start)
{
    const std::shared_ptr<D3D12DescriptorHeap>& heap = m_heapsByType[heapType].at(start);
    Grids& grids = m_grids[heapType];
    for (const auto& grid : grids.byIncrement)
        grid->Put(heap);
    if (grids.byStart)
        grids.byStart->Put(heap);
    _Regrid(heapType);
}

// A new heap [start, end] overlaps when the heap starting at or below its start reaches that start,
// or when any heap starts inside it; touching (one's end is the other's start) counts as overlap.
void DescriptorTracker::_CheckOverlap(const D3D12DescriptorHeap& heap, const HeapsByStart& heaps)
{
    if (m_overlapMode || heaps.empty())
        return;
    const uint64_t start = heap.CPUStartAddress();
    const uint64_t end = heap.CPUEndAddress();
    auto above = heaps.upper_bound(start);
    if (above != heaps.begin() && std::prev(above)->second->CPUEndAddress() >= start)
        m_overlapMode = true;
    else if (above != heaps.end() && above->first <= end)
        m_overlapMode = true;
}

int32_t DescriptorTracker::AddHeap(const std::shared_ptr<D3D12DescriptorHeap>& heap)
{
    QOR_LOG_FUNCTION_TOKEN();
    if (!heap)
        return kNoHeap;
    const uint32_t type = heap->HeapTypeValue();
    if (type >= kHeapTypeCount)
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "heap->HeapType() < 4: heap " + std::to_string(static_cast<uint64_t>(heap->ID())) +
                               " has type " + std::to_string(type) + " and is not tracked");
        return kNoHeap;
    }
    _Settle(type);
    HeapsByStart& heaps = m_heapsByType[type];
    const bool wasOverlapping = m_overlapMode;
    if (m_heapsById.find(heap->ID()) == m_heapsById.end())
        _CheckOverlap(*heap, heaps);
    m_heapsById[heap->ID()] = heap;
    heaps[heap->CPUStartAddress()] = heap;
    if (!m_overlapMode)
        return kOk;
    if (!wasOverlapping)
    {
        for (uint32_t t = 0; t < kHeapTypeCount; ++t)
            _Regrid(t);
        return kOk;
    }
    _Index(type, heap->CPUStartAddress());
    return kOk;
}

int32_t DescriptorTracker::AddDescriptor(const std::shared_ptr<D3DDescriptor>& descriptor)
{
    if (!descriptor)
        return kNoHeap;
    const uint64_t handle = descriptor->CPUHandleAddress();
    if (handle == 0)
    {
        m_handleless[descriptor->ID()] = descriptor;
        return kOk;
    }
    const uint32_t type = HeapTypeOf(descriptor->DescriptorType());
    _Settle(type);
    const std::shared_ptr<D3D12DescriptorHeap>* heap = _Find(type, handle);
    if (!heap)
        return kNoHeap;
    if ((*heap)->HeapTypeValue() != type)
        return kWrongHeapKind;
    // Nothing lives past a heap's descriptors, so no later read goes there.
    if (!Contains(**heap, handle))
        return kNoHeap;
    (*heap)->SetDescriptor(handle, descriptor);
    return kOk;
}

D3D12DescriptorHeap* DescriptorTracker::FindHeap(uint32_t heapType, uint64_t handle) const
{
    if (heapType >= kHeapTypeCount)
        return nullptr;
    const std::shared_ptr<D3D12DescriptorHeap>* heap = _Find(heapType, handle);
    return heap ? heap->get() : nullptr;
}

int32_t DescriptorTracker::_ResolveSegments(uint32_t rangeCount, const uint64_t* rangeStarts,
                                            const uint32_t* rangeSizes, uint32_t heapType,
                                            std::vector<Segment>& segments) const
{
    QOR_LOG_FUNCTION_TOKEN();
    segments.clear();
    if (heapType >= kHeapTypeCount || m_heapsByType[heapType].empty())
        return kNoHeap;
    if (rangeCount > 0 && !rangeStarts)
        return kRangeOutsideHeaps;
    segments.reserve(std::min<uint64_t>(rangeCount, kMaxDescriptorsPerCall));
    uint64_t budget = kMaxDescriptorsPerCall;
    uint64_t pastHeapEnd = 0;
    uint64_t pastBudget = 0;
    for (uint32_t i = 0; i < rangeCount; ++i)
    {
        const std::shared_ptr<D3D12DescriptorHeap>* heap = _Find(heapType, rangeStarts[i]);
        if (!heap)
            return kRangeOutsideHeaps;
        Segment segment{*heap, rangeStarts[i], rangeSizes ? rangeSizes[i] : 1u, 0};
        // A start past the heap's end (or in a heap without descriptors) leaves no room.
        const uint64_t increment = (*heap)->HandleIncrementSize();
        const uint64_t room = Contains(**heap, segment.Start) && increment != 0
                                  ? ((*heap)->CPUEndAddress() - segment.Start + increment - 1) / increment
                                  : 0;
        const uint64_t inHeap = std::min(segment.Declared, room);
        segment.Valid = std::min(inHeap, budget);
        pastHeapEnd += segment.Declared - inHeap;
        pastBudget += inHeap - segment.Valid;
        budget -= segment.Valid;
        segments.push_back(std::move(segment));
    }
    if (pastHeapEnd != 0)
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "range ends in its heap: " + std::to_string(pastHeapEnd) +
                               " descriptors past the end of their heap ignored");
    if (pastBudget != 0)
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "descriptors per call <= " + std::to_string(kMaxDescriptorsPerCall) + ": " +
                               std::to_string(pastBudget) + " descriptors ignored");
    return kOk;
}

int32_t DescriptorTracker::ResolveDescriptorRanges(uint32_t rangeCount, const uint64_t* rangeStarts,
                                                   const uint32_t* rangeSizes, uint32_t heapType,
                                                   std::vector<std::shared_ptr<D3D12DescriptorHeap>>& heaps,
                                                   std::vector<uint64_t>* handles) const
{
    heaps.clear();
    if (handles)
        handles->clear();
    std::vector<Segment> segments;
    const int32_t status = _ResolveSegments(rangeCount, rangeStarts, rangeSizes, heapType, segments);
    // On a range outside every heap the lists keep the ranges resolved before it.
    for (const Segment& segment : segments)
    {
        const uint64_t increment = segment.Heap->HandleIncrementSize();
        heaps.insert(heaps.end(), segment.Valid, segment.Heap);
        if (handles)
            for (uint64_t j = 0; j < segment.Valid; ++j)
                handles->push_back(segment.Start + j * increment);
    }
    return status;
}

// Destination and source descriptors pair by their position in the call's flattened ranges, so a
// range cut short on one side leaves the pairs after it where the call put them.
int32_t DescriptorTracker::CopyDescriptors(uint32_t destRangeCount, const uint64_t* destStarts,
                                           const uint32_t* destSizes, uint32_t srcRangeCount,
                                           const uint64_t* srcStarts, const uint32_t* srcSizes,
                                           uint32_t heapType)
{
    _Settle(heapType);
    std::vector<Segment> dest, src;
    if (int32_t status = _ResolveSegments(destRangeCount, destStarts, destSizes, heapType, dest))
        return status;
    if (int32_t status = _ResolveSegments(srcRangeCount, srcStarts, srcSizes, heapType, src))
        return status;
    size_t d = 0, s = 0;
    uint64_t destPos = 0, srcPos = 0;
    while (d < dest.size() && s < src.size())
    {
        const Segment& to = dest[d];
        const Segment& from = src[s];
        const uint64_t step = std::min(to.Declared - destPos, from.Declared - srcPos);
        const uint64_t destLeft = to.Valid > destPos ? to.Valid - destPos : 0;
        const uint64_t srcLeft = from.Valid > srcPos ? from.Valid - srcPos : 0;
        const uint64_t count = std::min({step, destLeft, srcLeft});
        for (uint64_t k = 0; k < count; ++k)
        {
            const uint64_t destHandle = to.Start + (destPos + k) * to.Heap->HandleIncrementSize();
            const auto* found =
                from.Heap->FindDescriptor(from.Start + (srcPos + k) * from.Heap->HandleIncrementSize());
            if (found)
                // Copy the pointer before writing: source and destination may be the same heap.
                to.Heap->SetDescriptor(destHandle, std::shared_ptr<D3DDescriptor>(*found));
            else
                to.Heap->EraseDescriptor(destHandle);
        }
        destPos += step;
        srcPos += step;
        if (destPos == to.Declared)
            ++d, destPos = 0;
        if (srcPos == from.Declared)
            ++s, srcPos = 0;
    }
    return kOk;
}

} // namespace vastel
