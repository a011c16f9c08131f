// Descriptor tracker: heap lookup by handle in normal and overlap mode, descriptor placement and copies.
#include "objects/DescriptorTracker.h"

#include <algorithm>
#include <string>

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

} // namespace

const std::shared_ptr<D3D12DescriptorHeap>* DescriptorTracker::_Find(const HeapsByStart& heaps, uint64_t handle) const
{
    if (heaps.empty())
        return nullptr;
    if (!m_overlapMode)
    {
        auto it = heaps.upper_bound(handle);
        if (it == heaps.begin())
            return nullptr;
        --it;
        // A handle past the end of the heap below it lies in no heap.
        return Contains(*it->second, handle) ? &it->second : nullptr;
    }
    // Heaps overlap: the handle belongs to the first heap it lies in on that heap's descriptor grid.
    const uint64_t increment = heaps.begin()->second->HandleIncrementSize();
    for (const auto& [start, heap] : heaps)
    {
        if (start > handle)
            break;
        const bool onGrid = increment == 0 ? handle == start : (handle - start) % increment == 0;
        if (onGrid && Contains(*heap, handle))
            return &heap;
    }
    return nullptr;
}

void DescriptorTracker::_CheckOverlap(const D3D12DescriptorHeap& heap, const HeapsByStart& heaps)
{
    if (m_overlapMode || heaps.empty())
        return;
    const uint64_t start = heap.CPUStartAddress();
    const uint64_t end = heap.CPUEndAddress();
    auto below = [&heaps](uint64_t address) -> const D3D12DescriptorHeap* {
        auto it = heaps.upper_bound(address);
        return it == heaps.begin() ? nullptr : std::prev(it)->second.get();
    };
    const D3D12DescriptorHeap* other = below(start);
    if (!other)
        other = below(end);
    if (!other || other->CPUEndAddress() < start)
        return;
    // Touching counts: heaps whose ranges meet share an address.
    if (end >= other->CPUStartAddress())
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
    HeapsByStart& heaps = m_heapsByType[type];
    if (m_heapsById.find(heap->ID()) == m_heapsById.end())
        _CheckOverlap(*heap, heaps);
    m_heapsById[heap->ID()] = heap;
    heaps[heap->CPUStartAddress()] = heap;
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
    const std::shared_ptr<D3D12DescriptorHeap>* heap = _Find(m_heapsByType[type], handle);
    if (!heap)
        return kNoHeap;
    if ((*heap)->HeapTypeValue() != type)
        return kWrongHeapKind;
    (*heap)->CPUDescriptors()[handle] = descriptor;
    return kOk;
}

D3D12DescriptorHeap* DescriptorTracker::FindHeap(uint32_t heapType, uint64_t handle) const
{
    if (heapType >= kHeapTypeCount)
        return nullptr;
    const std::shared_ptr<D3D12DescriptorHeap>* heap = _Find(m_heapsByType[heapType], handle);
    return heap ? heap->get() : nullptr;
}

int32_t DescriptorTracker::ResolveDescriptorRanges(uint32_t rangeCount, const uint64_t* rangeStarts,
                                                   const uint32_t* rangeSizes, uint32_t heapType,
                                                   std::vector<std::shared_ptr<D3D12DescriptorHeap>>& heaps,
                                                   std::vector<uint64_t>* handles) const
{
    QOR_LOG_FUNCTION_TOKEN();
    heaps.clear();
    if (handles)
        handles->clear();
    if (heapType >= kHeapTypeCount || m_heapsByType[heapType].empty())
        return kNoHeap;
    if (rangeCount > 0 && !rangeStarts)
        return kRangeOutsideHeaps;
    for (uint32_t i = 0; i < rangeCount; ++i)
    {
        const std::shared_ptr<D3D12DescriptorHeap>* heap = _Find(m_heapsByType[heapType], rangeStarts[i]);
        if (!heap)
            return kRangeOutsideHeaps;
        uint32_t size = rangeSizes ? rangeSizes[i] : 1;
        if (size > kMaxRangeSize)
        {
            QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                               "rangeSizes[i] <= kMaxRangeSize: range of " + std::to_string(size) +
                                   " descriptors cut to " + std::to_string(kMaxRangeSize));
            size = kMaxRangeSize;
        }
        const uint64_t increment = (*heap)->HandleIncrementSize();
        for (uint32_t j = 0; j < size; ++j)
        {
            heaps.push_back(*heap);
            if (handles)
                handles->push_back(rangeStarts[i] + j * increment);
        }
    }
    return kOk;
}

int32_t DescriptorTracker::CopyDescriptors(uint32_t destRangeCount, const uint64_t* destStarts,
                                           const uint32_t* destSizes, uint32_t srcRangeCount,
                                           const uint64_t* srcStarts, const uint32_t* srcSizes, uint32_t heapType)
{
    std::vector<std::shared_ptr<D3D12DescriptorHeap>> destHeaps, srcHeaps;
    std::vector<uint64_t> destHandles, srcHandles;
    if (int32_t status = ResolveDescriptorRanges(destRangeCount, destStarts, destSizes, heapType, destHeaps,
                                                 &destHandles))
        return status;
    if (int32_t status =
            ResolveDescriptorRanges(srcRangeCount, srcStarts, srcSizes, heapType, srcHeaps, &srcHandles))
        return status;
    const size_t count = std::min(destHandles.size(), srcHandles.size());
    for (size_t k = 0; k < count; ++k)
    {
        const auto& source = srcHeaps[k]->CPUDescriptors();
        auto found = source.find(srcHandles[k]);
        auto& destination = destHeaps[k]->CPUDescriptors();
        if (found != source.end())
        {
            // Copy the pointer before writing: source and destination may be the same map.
            std::shared_ptr<D3DDescriptor> descriptor = found->second;
            destination[destHandles[k]] = std::move(descriptor);
        }
        else
        {
            destination.erase(destHandles[k]);
        }
    }
    return kOk;
}

} // namespace vastel
