// Maps CPU descriptor handles to the heaps that hold them and keeps each heap's descriptors current.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "vastel/D3D12DescriptorHeap.h"

namespace vastel
{

class DescriptorTracker
{
public:
    DescriptorTracker();
    ~DescriptorTracker();
    DescriptorTracker(const DescriptorTracker&) = delete;
    DescriptorTracker& operator=(const DescriptorTracker&) = delete;

    static constexpr int32_t kOk = 0;
    static constexpr int32_t kWrongHeapKind = 2;
    static constexpr int32_t kRangeOutsideHeaps = 3;
    static constexpr int32_t kNoHeap = 4;
    static constexpr uint32_t kHeapTypeCount = 4;

    // Registers the latest version of a heap; a heap type above 3 has no slot and gives kNoHeap.
    int32_t AddHeap(const std::shared_ptr<D3D12DescriptorHeap>& heap);
    int32_t AddDescriptor(const std::shared_ptr<D3DDescriptor>& descriptor);
    D3D12DescriptorHeap* FindHeap(uint32_t heapType, uint64_t handle) const;
    // One entry per descriptor of the ranges; sizes null means every range is one descriptor. A range
    // ends at the end of the heap its start lies in, and one call resolves at most
    // kMaxDescriptorsPerCall descriptors; what is cut is logged.
    int32_t ResolveDescriptorRanges(uint32_t rangeCount, const uint64_t* rangeStarts,
                                    const uint32_t* rangeSizes, uint32_t heapType,
                                    std::vector<std::shared_ptr<D3D12DescriptorHeap>>& heaps,
                                    std::vector<uint64_t>* handles) const;
    int32_t CopyDescriptors(uint32_t destRangeCount, const uint64_t* destStarts, const uint32_t* destSizes,
                            uint32_t srcRangeCount, const uint64_t* srcStarts, const uint32_t* srcSizes,
                            uint32_t heapType);

    bool OverlapMode() const { return m_overlapMode; }
    const std::unordered_map<uint64_t, std::shared_ptr<D3DDescriptor>>& HandlelessDescriptors() const
    {
        return m_handleless;
    }

    // A capture's range counts and sizes are untrusted: one call never expands more descriptors than
    // this, the size of the largest shader-visible heap a device offers.
    static constexpr uint64_t kMaxDescriptorsPerCall = 1u << 20;

private:
    using HeapsByStart = std::map<uint64_t, std::shared_ptr<D3D12DescriptorHeap>>;

    // One range as the call named it: Declared descriptors from Start, of which the first Valid lie
    // in Heap (the rest run past its end or past the call's total).
    struct Segment
    {
        std::shared_ptr<D3D12DescriptorHeap> Heap;
        uint64_t Start = 0;
        uint64_t Declared = 0;
        uint64_t Valid = 0;
    };

    // Overlap mode's index of one type's heaps on one grid increment (defined with the tracker).
    struct GridIndex;

    // A type's indexes, one per grid increment the type has had, each over every heap of the type; the
    // grid is the increment of the heap with the lowest start, and the current index is the one on it.
    // A grid seen before finds its index kept, so heaps whose increments alternate cost no rebuild. A grid
    // without an index (more increments than are kept) is walked through the index of every start, and
    // gets its index once the walks have cost as much.
    struct Grids
    {
        std::vector<std::unique_ptr<GridIndex>> byIncrement;
        GridIndex* current = nullptr;
        std::unique_ptr<GridIndex> byStart;      // made when a grid first goes without an index
        uint64_t walkedIncrement = 0;            // the grid walked while there is no current index
        mutable std::atomic<uint64_t> walked{0}; // heaps the walks on it passed, counted by const lookups
    };
    // Indexes kept per type; a new increment past them is walked, and its index, once built, takes the
    // place of the one current longest ago, so that a capture of ever new increments keeps bounded indexes.
    static constexpr size_t kGridsPerType = 8;
    // Heaps walked on a grid before it gets an index, at the least (otherwise the type's heap count).
    static constexpr uint64_t kWalkBeforeIndex = 64;

    const std::shared_ptr<D3D12DescriptorHeap>* _Find(uint32_t heapType, uint64_t handle) const;
    // Brings a type's indexes up to date after the heap at start was registered, then makes the index
    // on the type's grid current (built when the grid has none).
    void _Index(uint32_t heapType, uint64_t start);
    void _Regrid(uint32_t heapType);
    // Builds the index of the increment, made current, in the place of the index current longest ago
    // when every place is taken.
    void _Build(uint32_t heapType, uint64_t increment);
    // Gives the walked grid its index once its walks have cost as much as building one (called where the
    // tracker may change, before lookups).
    void _Settle(uint32_t heapType);
    int32_t _ResolveSegments(uint32_t rangeCount, const uint64_t* rangeStarts, const uint32_t* rangeSizes,
                             uint32_t heapType, std::vector<Segment>& segments) const;
    void _CheckOverlap(const D3D12DescriptorHeap& heap, const HeapsByStart& heaps);

    bool m_overlapMode = false;
    std::unordered_map<uint64_t, std::shared_ptr<D3D12DescriptorHeap>> m_heapsById;
    std::unordered_map<uint64_t, std::shared_ptr<D3DDescriptor>> m_handleless;
    HeapsByStart m_heapsByType[kHeapTypeCount];
    Grids m_grids[kHeapTypeCount];
    uint64_t m_gridUses = 0; // a clock of which index was made current when
};

} // namespace vastel
