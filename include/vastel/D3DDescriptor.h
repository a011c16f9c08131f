// Replayed views and samplers, each written to one CPU descriptor handle by a view-creating call.
#pragma once

#include <memory>
#include <type_traits>

#include "vastel/D3DResource.h"
#include "vastel/DXObject.h"

namespace vastel
{

class D3DResource;

// One description form for render-target and depth-stencil views (D3D12_RTV_DIMENSION numbering).
struct D3DRenderTargetViewDesc
{
    uint32_t Format = 0;
    uint32_t ViewDimension = 0;
    union
    {
        struct
        {
            uint64_t FirstElement;
            uint32_t NumElements;
        };
        struct
        {
            uint32_t MipSlice;
            uint32_t FirstArraySlice;
            uint32_t ArraySize;
            uint32_t PlaneSlice;
        };
    };

    D3DRenderTargetViewDesc() : MipSlice(0), FirstArraySlice(0), ArraySize(0), PlaneSlice(0) {}
};

VASTEL_API D3DRenderTargetViewDesc ConvertRenderTargetViewDesc(const D3D12_RENDER_TARGET_VIEW_DESC& desc);
VASTEL_API D3DRenderTargetViewDesc ConvertDepthStencilViewDesc(const D3D12_DEPTH_STENCIL_VIEW_DESC& desc);

// The view a render-target or depth-stencil view made without a description stands for: the resource's
// format and the view dimension its description implies (an array when DepthOrArraySize is not 1), at mip
// 0 and slice 0; every other field zero. Inline, so a host that loads the library at run time has it too.
inline D3DRenderTargetViewDesc TargetViewDescFromResource(const D3DResourceDesc& resource)
{
    D3DRenderTargetViewDesc out;
    out.Format = resource.Format;
    const bool array = resource.DepthOrArraySize != 1;
    switch (resource.Dimension)
    {
    case 1:
        out.ViewDimension = D3D12_RTV_DIMENSION_BUFFER;
        break;
    case 2:
        out.ViewDimension = array ? D3D12_RTV_DIMENSION_TEXTURE1DARRAY : D3D12_RTV_DIMENSION_TEXTURE1D;
        break;
    case 3:
        if (resource.SampleCount == 1)
            out.ViewDimension = array ? D3D12_RTV_DIMENSION_TEXTURE2DARRAY : D3D12_RTV_DIMENSION_TEXTURE2D;
        else
            out.ViewDimension =
                array ? D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY : D3D12_RTV_DIMENSION_TEXTURE2DMS;
        break;
    case 4:
        out.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE3D;
        break;
    default:
        out.ViewDimension = 0;
        break;
    }
    return out;
}

class VASTEL_API D3DDescriptor : public DXObject
{
public:
    enum class D3DDescriptorType : uint32_t
    {
        SRV = 0,
        UAV = 1,
        CBV = 2,
        Sampler = 3,
        RTV = 4,
        DSV = 5,
    };

    D3DDescriptor(DXObjectID id, int64_t creationCallIndex);
    D3DDescriptor();
    D3DDescriptor(const D3DDescriptor& other);
    D3DDescriptor& operator=(const D3DDescriptor& other);
    ~D3DDescriptor() override;

    DXObjectType Type() const override;
    // The handle the view was written to. Every kind keeps its own: a copy or clone edited through the
    // mutable form changes no other view.
    virtual uint64_t& CPUHandleAddress() = 0;
    virtual uint64_t CPUHandleAddress() const = 0;
    virtual D3DDescriptorType DescriptorType() const = 0;
    virtual DXObjectID Resource() const;
    // A new descriptor of the same class made by its copy constructor; the caller owns it, a view of its
    // own whose edits no other object sees.
    virtual D3DDescriptor* Clone() const = 0;
};

// What a record-holding descriptor keeps of its argument record: the record itself and a copy of the
// description it points to, to which the record's pointer is turned (shared with every copy and clone and
// never changed, so the view answers the same for as long as it lives, also after its frame file closes),
// the addresses of the fields it answers from, and the handle the view was written to. The handle is the
// view's own: every copy and clone takes its value, so editing one through the mutable CPUHandleAddress
// changes no other view and no heap version holding another.
struct DescriptorRecordRef
{
    std::shared_ptr<void> Owner;
    uint64_t Handle = 0;
    ID3D12Resource* const* ResourceField = nullptr;
    const void* Desc = nullptr;

    template <typename Args> static DescriptorRecordRef Take(Args* record)
    {
        DescriptorRecordRef ref;
        if (record)
        {
            // The record stays where it is, its description pointer turned to the copy beside it.
            using Desc = std::remove_cv_t<std::remove_pointer_t<decltype(record->pDesc)>>;
            struct Kept
            {
                std::unique_ptr<Args> record;
                Desc desc;
            };
            auto kept = std::make_shared<Kept>(Kept{std::unique_ptr<Args>(record), Desc{}});
            if (record->pDesc)
            {
                kept->desc = *record->pDesc;
                record->pDesc = &kept->desc;
            }
            ref.Handle = record->DestDescriptor.ptr;
            ref.Desc = record->pDesc;
            if constexpr (requires { record->pResource; })
                ref.ResourceField = &record->pResource;
            ref.Owner = std::move(kept);
        }
        return ref;
    }
};

template <typename Args>
concept ViewRecord = requires(Args* a)
{
    a->pDesc;
    a->DestDescriptor.ptr;
};

class VASTEL_API D3D12DescriptorSRV : public D3DDescriptor
{
public:
    // Takes ownership of a CreateShaderResourceView record the state builder allocated singly.
    template <ViewRecord Args>
    D3D12DescriptorSRV(DXObjectID id, int64_t creationCallIndex, Args* record)
        : D3D12DescriptorSRV(id, creationCallIndex, DescriptorRecordRef::Take(record))
    {
    }
    D3D12DescriptorSRV(DXObjectID id, int64_t creationCallIndex, DescriptorRecordRef record);
    D3D12DescriptorSRV(const D3D12DescriptorSRV& other);
    D3D12DescriptorSRV& operator=(const D3D12DescriptorSRV& other);
    ~D3D12DescriptorSRV() override;

    uint64_t& CPUHandleAddress() override;
    uint64_t CPUHandleAddress() const override;
    D3DDescriptorType DescriptorType() const override;
    DXObjectID Resource() const override;
    D3DDescriptor* Clone() const override;
    virtual const D3D12_SHADER_RESOURCE_VIEW_DESC* Desc() const;

private:
    DescriptorRecordRef m_record;
};

class VASTEL_API D3D12DescriptorUAV : public D3DDescriptor
{
public:
    template <ViewRecord Args>
    D3D12DescriptorUAV(DXObjectID id, int64_t creationCallIndex, Args* record)
        : D3D12DescriptorUAV(id, creationCallIndex, DescriptorRecordRef::Take(record))
    {
    }
    D3D12DescriptorUAV(DXObjectID id, int64_t creationCallIndex, DescriptorRecordRef record);
    D3D12DescriptorUAV(const D3D12DescriptorUAV& other);
    D3D12DescriptorUAV& operator=(const D3D12DescriptorUAV& other);
    ~D3D12DescriptorUAV() override;

    uint64_t& CPUHandleAddress() override;
    uint64_t CPUHandleAddress() const override;
    D3DDescriptorType DescriptorType() const override;
    DXObjectID Resource() const override;
    D3DDescriptor* Clone() const override;
    virtual const D3D12_UNORDERED_ACCESS_VIEW_DESC* Desc() const;

private:
    DescriptorRecordRef m_record;
};

class VASTEL_API D3D12DescriptorCBV : public D3DDescriptor
{
public:
    template <ViewRecord Args>
    D3D12DescriptorCBV(DXObjectID id, DXObjectID resource, uint64_t offset, int64_t creationCallIndex,
                       Args* record)
        : D3D12DescriptorCBV(id, resource, offset, creationCallIndex, DescriptorRecordRef::Take(record))
    {
    }
    D3D12DescriptorCBV(DXObjectID id, DXObjectID resource, uint64_t offset, int64_t creationCallIndex,
                       DescriptorRecordRef record);
    D3D12DescriptorCBV(const D3D12DescriptorCBV& other);
    D3D12DescriptorCBV& operator=(const D3D12DescriptorCBV& other);
    ~D3D12DescriptorCBV() override;

    uint64_t& CPUHandleAddress() override;
    uint64_t CPUHandleAddress() const override;
    D3DDescriptorType DescriptorType() const override;
    DXObjectID Resource() const override;
    D3DDescriptor* Clone() const override;
    virtual uint64_t Offset() const;
    virtual const D3D12_CONSTANT_BUFFER_VIEW_DESC* Desc() const;

private:
    DescriptorRecordRef m_record;
    DXObjectID m_resource{};
    uint64_t m_offset = 0;
};

class VASTEL_API D3D12DescriptorSampler : public D3DDescriptor
{
public:
    template <ViewRecord Args>
    D3D12DescriptorSampler(DXObjectID id, int64_t creationCallIndex, Args* record)
        : D3D12DescriptorSampler(id, creationCallIndex, DescriptorRecordRef::Take(record))
    {
    }
    D3D12DescriptorSampler(DXObjectID id, int64_t creationCallIndex, DescriptorRecordRef record);
    D3D12DescriptorSampler(const D3D12DescriptorSampler& other);
    D3D12DescriptorSampler& operator=(const D3D12DescriptorSampler& other);
    ~D3D12DescriptorSampler() override;

    uint64_t& CPUHandleAddress() override;
    uint64_t CPUHandleAddress() const override;
    D3DDescriptorType DescriptorType() const override;
    D3DDescriptor* Clone() const override;
    virtual const D3D12_SAMPLER_DESC* Desc() const;

private:
    DescriptorRecordRef m_record;
};

class VASTEL_API D3DDescriptorRTV : public D3DDescriptor
{
public:
    // From a CreateRenderTargetView record, which is read here and not kept.
    template <ViewRecord Args>
    D3DDescriptorRTV(DXObjectID id, int64_t creationCallIndex, DXObjectID resource, const Args* record)
        : D3DDescriptorRTV(id, creationCallIndex, resource, record ? record->DestDescriptor.ptr : 0,
                           record ? record->pDesc : nullptr)
    {
    }
    D3DDescriptorRTV(DXObjectID id, int64_t creationCallIndex, DXObjectID resource, uint64_t handle,
                     const D3D12_RENDER_TARGET_VIEW_DESC* desc);
    D3DDescriptorRTV(const D3DDescriptorRTV& other);
    D3DDescriptorRTV& operator=(const D3DDescriptorRTV& other);
    ~D3DDescriptorRTV() override;

    uint64_t& CPUHandleAddress() override;
    uint64_t CPUHandleAddress() const override;
    D3DDescriptorType DescriptorType() const override;
    DXObjectID Resource() const override;
    D3DDescriptor* Clone() const override;
    // Null when the view was created without a description.
    virtual const D3DRenderTargetViewDesc* Desc() const;

private:
    DXObjectID m_resource{};
    D3DRenderTargetViewDesc m_desc;
    bool m_hasDesc = false;
    uint64_t m_handle = 0;
};

class VASTEL_API D3DDescriptorDSV : public D3DDescriptor
{
public:
    // From a CreateDepthStencilView record, which is read here and not kept.
    template <ViewRecord Args>
    D3DDescriptorDSV(DXObjectID id, int64_t creationCallIndex, const D3DResource* resource,
                     const Args* record)
        : D3DDescriptorDSV(id, creationCallIndex, resource, record ? record->DestDescriptor.ptr : 0,
                           record ? record->pDesc : nullptr)
    {
    }
    D3DDescriptorDSV(DXObjectID id, int64_t creationCallIndex, const D3DResource* resource, uint64_t handle,
                     const D3D12_DEPTH_STENCIL_VIEW_DESC* desc);
    D3DDescriptorDSV(const D3DDescriptorDSV& other);
    D3DDescriptorDSV& operator=(const D3DDescriptorDSV& other);
    ~D3DDescriptorDSV() override;

    uint64_t& CPUHandleAddress() override;
    uint64_t CPUHandleAddress() const override;
    D3DDescriptorType DescriptorType() const override;
    DXObjectID Resource() const override;
    D3DDescriptor* Clone() const override;
    virtual const D3DRenderTargetViewDesc& Desc() const;

    // False when the description was derived from the resource rather than given by the call.
    bool IsDescInitFromArgs() const;

private:
    DXObjectID m_resource{};
    D3DRenderTargetViewDesc m_desc;
    uint64_t m_handle = 0;
    bool m_descFromArgs = false;
};

} // namespace vastel
