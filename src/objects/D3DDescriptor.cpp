// Views and samplers: record-holding kinds answer from their record, RTV and DSV from their own copy.
#include "vastel/D3DDescriptor.h"

#include "vastel/D3DResource.h"

#include "objects/RawValue.h"
#include "unions/NativeUnions.h"

namespace vastel
{

namespace
{

// The members a render-target or depth-stencil view's live union member holds, one overload per type.
void TakeMember(D3DRenderTargetViewDesc& out, const D3D12_BUFFER_RTV& m)
{
    // A buffer view has no mips, slices or planes, so those fields keep their initial values.
    out.FirstElement = m.FirstElement;
    out.NumElements = m.NumElements;
}
// Depth slices go into the array fields, so readers handle both alike: FirstWSlice 2 with WSize 4
// becomes FirstArraySlice 2 with ArraySize 4. The template below would match only MipSlice by name
// and lose the slices, so this type needs its own overload.
void TakeMember(D3DRenderTargetViewDesc& out, const D3D12_TEX3D_RTV& m)
{
    out.MipSlice = m.MipSlice;
    out.FirstArraySlice = m.FirstWSlice;
    out.ArraySize = m.WSize;
}
// The texture alternatives, by the members they have (the multisampled ones have none of these).
template <class Member> void TakeMember(D3DRenderTargetViewDesc& out, const Member& m)
{
    // Each test is made at compile time for the member type at hand, and a missing member leaves
    // the output field at its initial value. A D3D12_TEX2D_RTV, for example, fills MipSlice and
    // PlaneSlice but not the array fields.
    if constexpr (requires { m.MipSlice; })
    {
        out.MipSlice = m.MipSlice;
    }
    // One test covers both fields, since the D3D12 view types that have FirstArraySlice also have
    // ArraySize. A multisampled array passes this test although it has no MipSlice.
    if constexpr (requires { m.FirstArraySlice; })
    {
        out.FirstArraySlice = m.FirstArraySlice;
        out.ArraySize = m.ArraySize;
    }
    if constexpr (requires { m.PlaneSlice; })
    {
        out.PlaneSlice = m.PlaneSlice;
    }
}

} // namespace

// Flattens the union into one structure, so that readers need not know which member was live.
D3DRenderTargetViewDesc ConvertRenderTargetViewDesc(const D3D12_RENDER_TARGET_VIEW_DESC& desc)
{
    D3DRenderTargetViewDesc out;
    out.Format = RawValue(desc.Format);
    const uint32_t dimension = RawValue(desc.ViewDimension);
    // Values from 1 (buffer) to 8 (3D texture) are kept; anything else, such as a captured 9,
    // becomes 0, the unknown dimension.
    out.ViewDimension = dimension >= 1 && dimension <= 8 ? dimension : 0;
    // The lambda is generic, so the type of the member handed to it picks the matching TakeMember
    // overload.
    unions::Select(desc, dimension, [&](const auto& member) { TakeMember(out, member); });
    return out;
}

// The DSV dimensions 1 to 6 are the RTV texture dimensions 2 to 7, one higher.
D3DRenderTargetViewDesc ConvertDepthStencilViewDesc(const D3D12_DEPTH_STENCIL_VIEW_DESC& desc)
{
    D3DRenderTargetViewDesc out;
    out.Format = RawValue(desc.Format);
    const uint32_t dimension = RawValue(desc.ViewDimension);
    // A 2D texture is 3 among the depth-stencil dimensions and 4 among the render-target ones, so
    // 3 becomes 4. The gap comes from the buffer dimension, which only render targets have. Values
    // outside 1 to 6 become 0.
    out.ViewDimension = dimension >= 1 && dimension <= 6 ? dimension + 1 : 0;
    // Selects by the raw depth-stencil number and not by the shifted one, because the union
    // belongs to the depth-stencil description.
    unions::Select(desc, dimension, [&](const auto& member) { TakeMember(out, member); });
    return out;
}

namespace
{

// The record holds the address of its resource field, which is read anew on every call. The
// pointer value found there serves as the object ID, and a record without such a field gives 0.
uint64_t ResourceOf(const DescriptorRecordRef& record)
{
    return record.ResourceField ? reinterpret_cast<uintptr_t>(*record.ResourceField) : 0;
}

} // namespace

D3DDescriptor::D3DDescriptor(DXObjectID id, int64_t creationCallIndex) : DXObject(id, creationCallIndex) {}
D3DDescriptor::D3DDescriptor() = default;
D3DDescriptor::D3DDescriptor(const D3DDescriptor& other) = default;
D3DDescriptor& D3DDescriptor::operator=(const D3DDescriptor& other) = default;
D3DDescriptor::~D3DDescriptor() = default;
DXObject::DXObjectType D3DDescriptor::Type() const
{
    return DXObjectType::Descriptor;
}
// The answer for a descriptor without a resource; the view kinds below return their own.
DXObjectID D3DDescriptor::Resource() const
{
    return DXObjectID{};
}

// The four record-holding kinds differ only in their type and description; one definition each.
#define VASTEL_RECORD_DESCRIPTOR_COMMON(Class, Kind)                                                         \
    Class::Class(const Class& other) = default;                                                              \
    Class& Class::operator=(const Class& other) = default;                                                   \
    Class::~Class() = default;                                                                               \
    uint64_t& Class::CPUHandleAddress()                                                                      \
    {                                                                                                        \
        return m_record.Handle;                                                                              \
    }                                                                                                        \
    uint64_t Class::CPUHandleAddress() const                                                                 \
    {                                                                                                        \
        return m_record.Handle;                                                                              \
    }                                                                                                        \
    D3DDescriptor::D3DDescriptorType Class::DescriptorType() const                                           \
    {                                                                                                        \
        return D3DDescriptorType::Kind;                                                                      \
    }                                                                                                        \
    D3DDescriptor* Class::Clone() const                                                                      \
    {                                                                                                        \
        return new Class(*this);                                                                             \
    }

// The record refers to a description by pointer and does not contain it, so that description must
// stay alive as long as this object or a clone uses it.
D3D12DescriptorSRV::D3D12DescriptorSRV(DXObjectID id, int64_t creationCallIndex, DescriptorRecordRef record)
    : D3DDescriptor(id, creationCallIndex), m_record(std::move(record))
{
}
// Supplies the copy operations, handle accessors, type and Clone. A clone has its own Handle, so
// changing it through CPUHandleAddress() leaves the original alone, but both share the
// description. Clone returns a new object that the caller must delete.
VASTEL_RECORD_DESCRIPTOR_COMMON(D3D12DescriptorSRV, SRV)
DXObjectID D3D12DescriptorSRV::Resource() const
{
    return DXObjectID(ResourceOf(m_record));
}
const D3D12_SHADER_RESOURCE_VIEW_DESC* D3D12DescriptorSRV::Desc() const
{
    // The record keeps its description untyped, and the class alone decides how it is read. The
    // creator therefore has to pair a shader-resource record with this class; a null description
    // stays null.
    return static_cast<const D3D12_SHADER_RESOURCE_VIEW_DESC*>(m_record.Desc);
}

D3D12DescriptorUAV::D3D12DescriptorUAV(DXObjectID id, int64_t creationCallIndex, DescriptorRecordRef record)
    : D3DDescriptor(id, creationCallIndex), m_record(std::move(record))
{
}
VASTEL_RECORD_DESCRIPTOR_COMMON(D3D12DescriptorUAV, UAV)
DXObjectID D3D12DescriptorUAV::Resource() const
{
    // Read through the record, as for the shader-resource view, so it follows what the record's
    // field holds at the time of the call.
    return DXObjectID(ResourceOf(m_record));
}
const D3D12_UNORDERED_ACCESS_VIEW_DESC* D3D12DescriptorUAV::Desc() const
{
    return static_cast<const D3D12_UNORDERED_ACCESS_VIEW_DESC*>(m_record.Desc);
}

// Resource and offset are passed in because a constant-buffer description holds only a GPU address
// and a size, from which neither can be read directly.
D3D12DescriptorCBV::D3D12DescriptorCBV(DXObjectID id, DXObjectID resource, uint64_t offset,
                                       int64_t creationCallIndex, DescriptorRecordRef record)
    : D3DDescriptor(id, creationCallIndex), m_record(std::move(record)), m_resource(resource),
      m_offset(offset)
{
}
VASTEL_RECORD_DESCRIPTOR_COMMON(D3D12DescriptorCBV, CBV)
DXObjectID D3D12DescriptorCBV::Resource() const
{
    // Returns the ID given at construction, unlike the two views above, which ask the record.
    return m_resource;
}
uint64_t D3D12DescriptorCBV::Offset() const
{
    return m_offset;
}
const D3D12_CONSTANT_BUFFER_VIEW_DESC* D3D12DescriptorCBV::Desc() const
{
    return static_cast<const D3D12_CONSTANT_BUFFER_VIEW_DESC*>(m_record.Desc);
}

// The record is held as in the views, but a sampler refers to no resource, so no Resource() is
// defined for it here.
D3D12DescriptorSampler::D3D12DescriptorSampler(DXObjectID id, int64_t creationCallIndex,
                                               DescriptorRecordRef record)
    : D3DDescriptor(id, creationCallIndex), m_record(std::move(record))
{
}
VASTEL_RECORD_DESCRIPTOR_COMMON(D3D12DescriptorSampler, Sampler)
const D3D12_SAMPLER_DESC* D3D12DescriptorSampler::Desc() const
{
    return static_cast<const D3D12_SAMPLER_DESC*>(m_record.Desc);
}

#undef VASTEL_RECORD_DESCRIPTOR_COMMON

// Converts the description into its own copy, so the caller's structure may go once the
// constructor returns. Whether there was one is remembered apart, because m_desc exists either
// way.
D3DDescriptorRTV::D3DDescriptorRTV(DXObjectID id, int64_t creationCallIndex, DXObjectID resource,
                                   uint64_t handle, const D3D12_RENDER_TARGET_VIEW_DESC* desc)
    : D3DDescriptor(id, creationCallIndex), m_resource(resource), m_hasDesc(desc != nullptr), m_handle(handle)
{
    if (desc)
        m_desc = ConvertRenderTargetViewDesc(*desc);
}
D3DDescriptorRTV::D3DDescriptorRTV(const D3DDescriptorRTV& other) = default;
D3DDescriptorRTV& D3DDescriptorRTV::operator=(const D3DDescriptorRTV& other) = default;
D3DDescriptorRTV::~D3DDescriptorRTV() = default;
uint64_t& D3DDescriptorRTV::CPUHandleAddress()
{
    return m_handle;
}
uint64_t D3DDescriptorRTV::CPUHandleAddress() const
{
    return m_handle;
}
D3DDescriptor::D3DDescriptorType D3DDescriptorRTV::DescriptorType() const
{
    return D3DDescriptorType::RTV;
}
DXObjectID D3DDescriptorRTV::Resource() const
{
    return m_resource;
}
D3DDescriptor* D3DDescriptorRTV::Clone() const
{
    // Copies the converted description, the handle and the resource ID; the new object belongs to
    // the caller.
    return new D3DDescriptorRTV(*this);
}
const D3DRenderTargetViewDesc* D3DDescriptorRTV::Desc() const
{
    // Null means that the creating call gave no description, so callers have to check before
    // reading. Otherwise the pointer leads into this object and is valid only while it lives.
    return m_hasDesc ? &m_desc : nullptr;
}

// The resource is used only during construction, for its ID and its description; no pointer to it
// is kept. A null resource gives an empty ID.
D3DDescriptorDSV::D3DDescriptorDSV(DXObjectID id, int64_t creationCallIndex, const D3DResource* resource,
                                   uint64_t handle, const D3D12_DEPTH_STENCIL_VIEW_DESC* desc)
    : D3DDescriptor(id, creationCallIndex), m_resource(resource ? resource->ID() : DXObjectID{}),
      m_handle(handle)
{
    // First derives a description from the resource, as D3D12 allows a view to be created without
    // one. An explicit description then replaces this result completely and is not merged with it,
    // so the order of the two steps matters.
    if (resource)
        m_desc = TargetViewDescFromResource(resource->Desc());
    if (desc)
    {
        m_desc = ConvertDepthStencilViewDesc(*desc);
        m_descFromArgs = true;
    }
}
D3DDescriptorDSV::D3DDescriptorDSV(const D3DDescriptorDSV& other) = default;
D3DDescriptorDSV& D3DDescriptorDSV::operator=(const D3DDescriptorDSV& other) = default;
D3DDescriptorDSV::~D3DDescriptorDSV() = default;
uint64_t& D3DDescriptorDSV::CPUHandleAddress()
{
    return m_handle;
}
uint64_t D3DDescriptorDSV::CPUHandleAddress() const
{
    return m_handle;
}
D3DDescriptor::D3DDescriptorType D3DDescriptorDSV::DescriptorType() const
{
    return D3DDescriptorType::DSV;
}
DXObjectID D3DDescriptorDSV::Resource() const
{
    return m_resource;
}
D3DDescriptor* D3DDescriptorDSV::Clone() const
{
    return new D3DDescriptorDSV(*this);
}
// Returns a reference, where the render-target view returns a pointer that may be null, because a
// description is always present here. IsDescInitFromArgs() tells where it came from.
const D3DRenderTargetViewDesc& D3DDescriptorDSV::Desc() const
{
    return m_desc;
}
// True only if the creating call passed a description. False means that it was derived from the
// resource or, without a resource either, left at its initial values.
bool D3DDescriptorDSV::IsDescInitFromArgs() const
{
    return m_descFromArgs;
}

} // namespace vastel
