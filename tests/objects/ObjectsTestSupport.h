// Builders shared by the object-model tests: view records shaped like the converters' records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vastel/D3D12DescriptorHeap.h"
#include "vastel/D3DDescriptor.h"

namespace vastel::test
{

// The members a view-creating call's record has, in the converters' layout.
template <typename Desc> struct ViewArgs
{
    ID3D12Resource* pResource = nullptr;
    const Desc* pDesc = nullptr;
    D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor{};
};

// For views whose record names no resource: the constant buffer and sampler builders below use it.
template <typename Desc> struct ResourcelessViewArgs
{
    const Desc* pDesc = nullptr;
    D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor{};
};

// The record's pointer field carries an object ID as a number, not an address, so it must not be
// dereferenced. ID 0 becomes a null pointer, meaning no resource.
inline ID3D12Resource* ResourceField(uint64_t id)
{
    return reinterpret_cast<ID3D12Resource*>(uintptr_t(id));
}

inline std::shared_ptr<D3D12DescriptorSRV> MakeSrv(uint64_t handle, uint64_t resource = 0,
                                                   const D3D12_SHADER_RESOURCE_VIEW_DESC* desc = nullptr,
                                                   int64_t callIndex = 1)
{
    auto* args = new ViewArgs<D3D12_SHADER_RESOURCE_VIEW_DESC>;
    args->pResource = ResourceField(resource);
    // Stores the caller's pointer without copying the description, so the record refers to the
    // caller's own object.
    args->pDesc = desc;
    args->DestDescriptor.ptr = handle;
    return std::make_shared<D3D12DescriptorSRV>(DXObjectID{}, callIndex, args);
}

inline std::shared_ptr<D3D12DescriptorUAV> MakeUav(uint64_t handle, uint64_t resource = 0)
{
    auto* args = new ViewArgs<D3D12_UNORDERED_ACCESS_VIEW_DESC>;
    args->pResource = ResourceField(resource);
    args->DestDescriptor.ptr = handle;
    return std::make_shared<D3D12DescriptorUAV>(DXObjectID{}, 1, args);
}

inline std::shared_ptr<D3D12DescriptorCBV> MakeCbv(uint64_t handle, uint64_t resource = 0,
                                                   uint64_t offset = 0)
{
    auto* args = new ResourcelessViewArgs<D3D12_CONSTANT_BUFFER_VIEW_DESC>;
    args->DestDescriptor.ptr = handle;
    // The record has no resource field, so the resource ID and offset go to the constructor as
    // separate arguments.
    return std::make_shared<D3D12DescriptorCBV>(DXObjectID{}, DXObjectID(resource), offset, 1, args);
}

inline std::shared_ptr<D3D12DescriptorSampler> MakeSampler(uint64_t handle)
{
    auto* args = new ResourcelessViewArgs<D3D12_SAMPLER_DESC>;
    args->DestDescriptor.ptr = handle;
    return std::make_shared<D3D12DescriptorSampler>(DXObjectID{}, 1, args);
}

inline std::shared_ptr<D3DDescriptorRTV> MakeRtv(uint64_t handle, uint64_t resource = 0)
{
    // Needs no record at all: resource ID and handle are passed directly, and the description is
    // null.
    return std::make_shared<D3DDescriptorRTV>(DXObjectID{}, 1, DXObjectID(resource), handle, nullptr);
}

// The member a CreateDescriptorHeap record has.
struct HeapArgs
{
    const D3D12_DESCRIPTOR_HEAP_DESC* pDescriptorHeapDesc = nullptr;
    // Holds the description inside the record, so it lives exactly as long as the pointer to it.
    D3D12_DESCRIPTOR_HEAP_DESC Storage{};
};

inline std::shared_ptr<D3D12DescriptorHeap> MakeHeap(uint64_t id, D3D12_DESCRIPTOR_HEAP_TYPE type,
                                                     uint32_t count, uint64_t cpuStart,
                                                     uint64_t increment = 32, uint64_t gpuStart = 0)
{
    auto* args = new HeapArgs;
    args->Storage.Type = type;
    args->Storage.NumDescriptors = count;
    // Points into the same record. A copied HeapArgs would still point at the first one's Storage.
    args->pDescriptorHeapDesc = &args->Storage;
    // The constructor takes gpuStart before increment, the reverse of this builder's parameters.
    // Both are uint64_t, so a swap would compile unnoticed. MakeHeap(1, type, 2, 0) passes 0, 0,
    // 32.
    return std::make_shared<D3D12DescriptorHeap>(DXObjectID(id), 1, static_cast<const HeapArgs*>(args),
                                                 cpuStart, gpuStart, increment);
}

} // namespace vastel::test
