// Descriptor heaps: address ranges and the deep copy that gives every version its own descriptors.
#include "vastel/D3D12DescriptorHeap.h"

#include "objects/RawValue.h"

namespace vastel
{

D3D12DescriptorHeap::D3D12DescriptorHeap(DXObjectID id, int64_t creationCallIndex,
                                         std::shared_ptr<const D3D12_DESCRIPTOR_HEAP_DESC> desc,
                                         uint64_t cpuStart, uint64_t gpuStart, uint64_t handleIncrement)
    : D3D12Pageable(id, creationCallIndex), m_record(std::move(desc)), m_cpuStart(cpuStart),
      m_gpuStart(gpuStart), m_increment(handleIncrement)
{
}

D3D12DescriptorHeap::D3D12DescriptorHeap(const D3D12DescriptorHeap& other) : D3D12Pageable(other)
{
    _DeepCopy(other);
}

// The target's own descriptors go first, so it ends up holding exactly the source's handles.
D3D12DescriptorHeap& D3D12DescriptorHeap::operator=(const D3D12DescriptorHeap& other)
{
    if (this == &other)
        return *this;
    D3D12Pageable::operator=(other);
    m_descriptors.clear();
    _DeepCopy(other);
    return *this;
}

D3D12DescriptorHeap::~D3D12DescriptorHeap() = default;

void D3D12DescriptorHeap::_DeepCopy(const D3D12DescriptorHeap& source)
{
    m_record = source.m_record;
    m_cpuStart = source.m_cpuStart;
    m_gpuStart = source.m_gpuStart;
    m_increment = source.m_increment;
    m_descriptors.reserve(source.m_descriptors.size());
    for (const auto& [handle, descriptor] : source.m_descriptors)
        m_descriptors[handle] = descriptor ? std::shared_ptr<D3DDescriptor>(descriptor->Clone()) : nullptr;
}

DXObject::DXObjectType D3D12DescriptorHeap::Type() const
{
    return DXObjectType::DescriptorHeap;
}
D3D12DescriptorHeap::DescriptorMap& D3D12DescriptorHeap::CPUDescriptors()
{
    return m_descriptors;
}
const D3D12DescriptorHeap::DescriptorMap& D3D12DescriptorHeap::CPUDescriptors() const
{
    return m_descriptors;
}

uint32_t D3D12DescriptorHeap::HeapType() const
{
    return HeapTypeValue();
}

uint32_t D3D12DescriptorHeap::HeapTypeValue() const
{
    return m_record ? RawValue(m_record->Type) : 0;
}

uint32_t D3D12DescriptorHeap::NumDescriptors() const
{
    return m_record ? m_record->NumDescriptors : 0;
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

} // namespace vastel
