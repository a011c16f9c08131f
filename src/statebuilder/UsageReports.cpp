// Usage reports to the host: whole resources, render-target, depth-stencil, shader-resource and
// unordered-access views, blocks of bytes, and the atomic copies.
#include <algorithm>

#include "pixels/DxgiFormatSize.h"
#include "statebuilder/Handlers.h"
#include "statebuilder/MipChain.h"
#include "vastel/PixelFormat.h"

#include "d3d12/id3d12graphicscommandlist1_args.pb.h"

namespace vastel
{

namespace cl1 = ::serializer::proto::D3D12::ID3D12GraphicsCommandList1;
using mipchain::LevelsOrChain;
using mipchain::RemainingOrOne;
using mipchain::ShiftDown;

namespace
{

// All ones as a 32-bit count. In a view it stands for everything left from the first mip or slice
// on, and ReportWholeResourceUsage takes it as a subresource number that means every mip and
// slice. Test for it before doing arithmetic on such a value.
constexpr uint32_t kAll = 0xFFFFFFFF;

// These numbers go into TextureUsageRange::viewKind and so leave with the report; renumbering them
// changes what is reported. Arrays have no kind of their own and show only in firstSlice and
// sliceCount.
enum ViewKind : uint64_t
{
    kPlain = 0,
    kVolume = 1,
    kCube = 2,
    kMultisampled = 3,
};

uint64_t PixelFormatKey(uint32_t dxgiFormat)
{
    // The key is the address of the format's entry turned into a number, so it means something
    // only within the running process.
    return reinterpret_cast<uint64_t>(Qor::FindPixelFormatForDxgi(dxgiFormat));
}

// The view's format, or the resource's when the view names none; one mip and one slice from 0.
TextureUsageRange DefaultRange(uint32_t viewFormat, const D3DResourceDesc& desc)
{
    TextureUsageRange range;
    // Format 0 is DXGI_FORMAT_UNKNOWN, with which a view takes over the resource's format. The
    // view kind is not set here, so callers set it for volume, cube and multisampled views.
    range.pixelFormat = PixelFormatKey(viewFormat ? viewFormat : desc.Format);
    range.mipCount = 1;
    range.sliceCount = 1;
    return range;
}

// The given slice count, or every slice from `first` on when it is all ones.
uint64_t SliceCount(uint32_t count, uint64_t slices, uint64_t first)
{
    // An explicit count is passed on without clamping. With 10 slices and a first slice of 4, a
    // count of 3 stays 3, while all ones gives the remaining 6.
    return count != kAll ? count : RemainingOrOne(slices, first);
}

// Bytes of one element of a buffer view: the typed format's, else the structure stride.
uint64_t ElementSize(uint32_t format, uint32_t structureStride)
{
    // A 32-bit typed format gives 32 / 8 = 4 bytes. Format 0, which structured buffers use, and
    // numbers above the range fall back to the stride.
    return format >= 1 && format <= 190 ? Qor::DxgiFormatBitsPerPixel(format) / 8 : structureStride;
}

ObjectKey Key(UsageName* objectClass, uint64_t id)
{
    return ObjectKey{objectClass, id};
}

// The resource of a shader-resource or unordered-access view that has a description; a view without
// one reports its whole resource here, and null is returned for it as for every view not reported.
template <typename View>
const D3DResource* DescribedViewResource(APICallStateBuilder& builder, bool host, int64_t index,
                                         UsageList* list, uint64_t element, UsageKind* kind, const View& view)
{
    const uint64_t id = view.Resource();
    // The checks run from cheapest to dearest, and a null view (resource 0) ends here. Callers
    // treat null as "nothing more to do", so they need not know whether the usage was skipped or
    // already reported.
    if (!host || !list || id == 0)
        return nullptr;
    if (!view.Desc())
    {
        // Without a description the view covers the full resource in its own format, hence all
        // subresources and format 0.
        Handlers::ReportWholeResourceUsage(builder, index, list, element, kind, id, kAll, 0);
        return nullptr;
    }
    // This may be null as well, when no resource is found for the id at this call index; callers
    // handle it through the same test.
    return Handlers::ResourceAt(builder, index, id);
}

// The texture range of a render-target or depth-stencil view (both in the render-target form).
TextureUsageRange TargetViewRange(const D3DRenderTargetViewDesc& view, const D3DResourceDesc& desc)
{
    TextureUsageRange range = DefaultRange(view.Format, desc);
    const bool volume = view.ViewDimension == D3D12_RTV_DIMENSION_TEXTURE3D;
    // A volume's depth shrinks with each mip while an array's slice count does not. A volume of
    // depth 16 viewed at mip 2 has 4 slices to choose from; an array of 16 keeps 16 at every mip.
    const uint64_t slices = volume ? ShiftDown(desc.DepthOrArraySize, view.MipSlice) : desc.DepthOrArraySize;
    // For a volume, FirstArraySlice and ArraySize hold the range of depth slices, so one
    // computation serves both forms. The result is used only by the array and volume cases below.
    const uint64_t count = SliceCount(view.ArraySize, slices, view.FirstArraySlice);
    switch (view.ViewDimension)
    {
    case D3D12_RTV_DIMENSION_TEXTURE1DARRAY:
    case D3D12_RTV_DIMENSION_TEXTURE2DARRAY:
        range.firstMip = view.MipSlice;
        range.firstSlice = view.FirstArraySlice;
        range.sliceCount = count;
        break;
    // Multisampled textures have a single mip, so these two cases leave firstMip alone.
    case D3D12_RTV_DIMENSION_TEXTURE2DMS:
        range.viewKind = kMultisampled;
        break;
    case D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY:
        range.viewKind = kMultisampled;
        range.firstSlice = view.FirstArraySlice;
        range.sliceCount = count;
        break;
    case D3D12_RTV_DIMENSION_TEXTURE3D:
        range.viewKind = kVolume;
        range.firstMip = view.MipSlice;
        range.firstSlice = view.FirstArraySlice;
        range.sliceCount = count;
        break;
    case D3D12_RTV_DIMENSION_TEXTURE1D:
    case D3D12_RTV_DIMENSION_TEXTURE2D:
        range.firstMip = view.MipSlice;
        break;
    // An unlisted dimension keeps the default range of mip 0 and slice 0 and is still reported,
    // whereas the shader-resource and unordered-access reports drop such a view.
    default:
        break;
    }
    return range;
}

} // namespace

uint32_t Handlers::ViewMipCount(uint32_t viewMips, uint32_t resourceMips, uint32_t mostDetailedMip,
                                uint64_t width, uint32_t height)
{
    // An explicit count is returned as given, without a check against the resource's levels.
    if (viewMips != kAll)
        return viewMips;
    const uint32_t levels = LevelsOrChain(resourceMips, width, height);
    // The comparison keeps the unsigned subtraction from wrapping. With 10 levels and a most
    // detailed mip of 3 the view has 7 mips; with 3 levels and a most detailed mip of 5 the result
    // is 1.
    return levels > mostDetailedMip ? levels - mostDetailedMip : 1;
}

// Reports either all of a resource or one subresource, and is the fallback for views that carry no
// description. A subresource of all ones selects everything, and a format of 0 selects the
// resource's own format.
void Handlers::ReportWholeResourceUsage(Builder& builder, int64_t index, UsageList* list, uint64_t element,
                                        UsageKind* kind, uint64_t id, uint64_t subresource, uint32_t format)
{
    if (!builder.m_usageGraph || !list)
        return;
    const D3DResource* resource = ResourceAt(builder, index, id);
    if (!resource)
        return;
    const D3DResourceDesc& desc = resource->Desc();
    const ObjectKey key = Key(builder.m_classResource, id);
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER)
    {
        // A buffer has no mips or slices, so the subresource and format arguments are ignored; its
        // Width is its size in bytes.
        list->AddBufferUsage(element, kind, 0, key, BufferUsageRange{0, 0, desc.Width, 0, 0});
        return;
    }
    // D3D12 lets a description ask for the full mip chain with 0 levels, so the count goes through
    // LevelsOrChain before it serves as a divisor below.
    const uint32_t mips = LevelsOrChain(desc.MipLevels, desc.Width, desc.Height);
    const bool whole = subresource == kAll;
    TextureUsageRange range;
    range.pixelFormat = PixelFormatKey(format ? format : desc.Format);
    range.viewKind = desc.SampleCount >= 2 ? kMultisampled : kPlain;
    // D3D12 numbers subresources mip first, then slice. With 5 mips, subresource 12 is mip 12 % 5
    // = 2 of slice 12 / 5 = 2.
    range.firstMip = whole ? 0 : subresource % mips;
    range.mipCount = whole ? mips : 1;
    range.firstSlice = whole ? 0 : subresource / mips;
    range.sliceCount = whole ? desc.DepthOrArraySize : 1;
    switch (desc.Dimension)
    {
    case D3D12_RESOURCE_DIMENSION_TEXTURE1D:
        range.viewKind = kPlain;
        break;
    case D3D12_RESOURCE_DIMENSION_TEXTURE3D:
        range.viewKind = kVolume;
        if (!whole)
        {
            // A volume has one array slice, so its subresource number is the mip itself and the
            // slices reported are depth slices. Depth 32 at subresource 3 gives 4 of them, counted
            // from 0.
            range.firstSlice = 0;
            range.sliceCount = ShiftDown(desc.DepthOrArraySize, subresource);
        }
        break;
    case D3D12_RESOURCE_DIMENSION_TEXTURE2D:
        break;
    default:
        // A resource of unknown dimension is not reported at all.
        return;
    }
    list->AddTextureUsage(element, kind, 0, key, range);
}

void Handlers::ReportDepthStencilViewUsage(Builder& builder, int64_t index, UsageList* list, uint64_t element,
                                           const D3DDescriptorDSV& view)
{
    const uint64_t id = view.Resource();
    if (!builder.m_usageGraph || !list || id == 0)
        return;
    // When the description did not come from the call's arguments, the whole resource is reported
    // instead of a range read from that description.
    if (!view.IsDescInitFromArgs())
        return ReportWholeResourceUsage(builder, index, list, element, builder.m_kindDSV, id, kAll, 0);
    const D3DResource* resource = ResourceAt(builder, index, id);
    if (!resource)
        return;
    // A depth-stencil view has no buffer or volume form.
    list->AddTextureUsage(element, builder.m_kindDSV, 0, Key(builder.m_classResource, id),
                          TargetViewRange(view.Desc(), resource->Desc()));
}

void Handlers::ReportRenderTargetViewUsage(Builder& builder, int64_t index, UsageList* list, uint64_t element,
                                           const D3DDescriptorRTV& view)
{
    const uint64_t id = view.Resource();
    if (!builder.m_usageGraph || id == 0)
        return;
    const ObjectKey key = Key(builder.m_classResource, id);
    // This comes before the list check on purpose of order: a swap-chain buffer is marked as
    // written even when the caller has no list to fill.
    if (IsSwapChainBuffer(builder, index, id))
        builder.m_usageGraph->MarkBackBufferWritten(key);
    if (!list)
        return;
    const D3DRenderTargetViewDesc* viewDesc = view.Desc();
    if (!viewDesc)
        return ReportWholeResourceUsage(builder, index, list, element, builder.m_kindRTV, id, kAll, 0);
    const D3DResource* resource = ResourceAt(builder, index, id);
    if (!resource)
        return;
    if (viewDesc->ViewDimension == D3D12_RTV_DIMENSION_BUFFER)
    {
        // In elements, as the view gives them.
        list->AddBufferUsage(element, builder.m_kindRTV, 0, key,
                             BufferUsageRange{0, viewDesc->FirstElement, viewDesc->NumElements, 0, 0});
        return;
    }
    list->AddTextureUsage(element, builder.m_kindRTV, 0, key, TargetViewRange(*viewDesc, resource->Desc()));
}

void Handlers::ReportShaderResourceViewUsage(Builder& builder, int64_t index, UsageList* list,
                                             uint64_t element, const D3D12DescriptorSRV& view)
{
    // Null views, views without a description and a missing usage graph are all dealt with in this
    // call, so from here on both the resource and view.Desc() can be used.
    const D3DResource* resource = DescribedViewResource(builder, builder.m_usageGraph != nullptr, index, list,
                                                        element, builder.m_kindSRV, view);
    if (!resource)
        return;
    const uint64_t id = view.Resource();
    const D3D12_SHADER_RESOURCE_VIEW_DESC* viewDesc = view.Desc();
    const D3DResourceDesc& desc = resource->Desc();
    const auto format = static_cast<uint32_t>(viewDesc->Format);
    const ObjectKey key = Key(builder.m_classResource, id);
    TextureUsageRange range = DefaultRange(format, desc);
    // The two lambdas write into the range by reference, so each case below names only the fields
    // of its own union member. What a case does not set keeps the default of one mip and one
    // slice.
    const auto mips = [&](uint32_t viewMips, uint32_t mostDetailed)
    {
        range.firstMip = mostDetailed;
        range.mipCount = ViewMipCount(viewMips, desc.MipLevels, mostDetailed, desc.Width, desc.Height);
    };
    const auto slices = [&](uint32_t first, uint32_t count)
    {
        range.firstSlice = first;
        range.sliceCount = SliceCount(count, desc.DepthOrArraySize, first);
    };
    switch (viewDesc->ViewDimension)
    {
    case D3D12_SRV_DIMENSION_BUFFER:
    {
        const uint64_t size = ElementSize(format, viewDesc->Buffer.StructureByteStride);
        // Offset and size are in bytes here, unlike the render-target report. With a stride of 32,
        // first element 16 and 100 elements, the range starts at 512 and is 3200 bytes long. The
        // 64-bit size keeps the products from overflowing 32 bits.
        list->AddBufferUsage(element, builder.m_kindSRV, 0, key,
                             BufferUsageRange{0, viewDesc->Buffer.FirstElement * size,
                                              viewDesc->Buffer.NumElements * size, 0, 0});
        return;
    }
    case D3D12_SRV_DIMENSION_TEXTURE1D:
        mips(viewDesc->Texture1D.MipLevels, viewDesc->Texture1D.MostDetailedMip);
        break;
    case D3D12_SRV_DIMENSION_TEXTURE2D:
        mips(viewDesc->Texture2D.MipLevels, viewDesc->Texture2D.MostDetailedMip);
        break;
    case D3D12_SRV_DIMENSION_TEXTURE2DMS:
        range.viewKind = kMultisampled;
        break;
    case D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY:
        range.viewKind = kMultisampled;
        slices(viewDesc->Texture2DMSArray.FirstArraySlice, viewDesc->Texture2DMSArray.ArraySize);
        break;
    case D3D12_SRV_DIMENSION_TEXTURE3D:
        range.viewKind = kVolume;
        mips(viewDesc->Texture3D.MipLevels, viewDesc->Texture3D.MostDetailedMip);
        // A shader-resource view of a volume cannot pick depth slices, so it takes all those of
        // its most detailed mip: depth 8 at mip 2 gives 2. The lower bound keeps small mips at one
        // slice.
        range.sliceCount =
            std::max<uint64_t>(1, ShiftDown(desc.DepthOrArraySize, viewDesc->Texture3D.MostDetailedMip));
        break;
    case D3D12_SRV_DIMENSION_TEXTURECUBE:
        range.viewKind = kCube;
        mips(viewDesc->TextureCube.MipLevels, viewDesc->TextureCube.MostDetailedMip);
        // A single cube is six faces, and this view form has no first face, so firstSlice stays at
        // its default.
        range.sliceCount = 6;
        break;
    case D3D12_SRV_DIMENSION_TEXTURECUBEARRAY:
        range.viewKind = kCube;
        mips(viewDesc->TextureCubeArray.MipLevels, viewDesc->TextureCubeArray.MostDetailedMip);
        range.firstSlice = viewDesc->TextureCubeArray.First2DArrayFace;
        range.sliceCount =
            6 * std::min<uint64_t>(desc.DepthOrArraySize / 6, viewDesc->TextureCubeArray.NumCubes);
        break;
    case D3D12_SRV_DIMENSION_TEXTURE1DARRAY:
        mips(viewDesc->Texture1DArray.MipLevels, viewDesc->Texture1DArray.MostDetailedMip);
        slices(viewDesc->Texture1DArray.FirstArraySlice, viewDesc->Texture1DArray.ArraySize);
        break;
    case D3D12_SRV_DIMENSION_TEXTURE2DARRAY:
        mips(viewDesc->Texture2DArray.MipLevels, viewDesc->Texture2DArray.MostDetailedMip);
        slices(viewDesc->Texture2DArray.FirstArraySlice, viewDesc->Texture2DArray.ArraySize);
        break;
    default:
        // Dimensions that are neither buffer nor texture, such as raytracing acceleration
        // structures, add no usage.
        return;
    }
    list->AddTextureUsage(element, builder.m_kindSRV, 0, key, range);
}

// The caller passes the usage kind, so the same range logic can serve uses other than view
// creation, which passes m_kindUAV.
void Handlers::ReportUnorderedAccessViewUsage(Builder& builder, int64_t index, UsageList* list,
                                              uint64_t element, const D3D12DescriptorUAV& view,
                                              UsageKind* kind)
{
    const D3DResource* resource =
        DescribedViewResource(builder, builder.m_usageGraph != nullptr, index, list, element, kind, view);
    if (!resource)
        return;
    const uint64_t id = view.Resource();
    const D3D12_UNORDERED_ACCESS_VIEW_DESC* viewDesc = view.Desc();
    const D3DResourceDesc& desc = resource->Desc();
    const auto format = static_cast<uint32_t>(viewDesc->Format);
    const ObjectKey key = Key(builder.m_classResource, id);
    TextureUsageRange range = DefaultRange(format, desc);
    // The 1D and 2D array members are different types with the same field names, so a generic
    // lambda takes either. An unordered-access view sees one mip, which is why mipCount is never
    // changed in this method.
    const auto array = [&](const auto& slices)
    {
        range.firstMip = slices.MipSlice;
        range.firstSlice = slices.FirstArraySlice;
        range.sliceCount = SliceCount(slices.ArraySize, desc.DepthOrArraySize, slices.FirstArraySlice);
    };
    switch (viewDesc->ViewDimension)
    {
    case D3D12_UAV_DIMENSION_BUFFER:
    {
        const uint64_t size = ElementSize(format, viewDesc->Buffer.StructureByteStride);
        list->AddBufferUsage(element, kind, 0, key,
                             BufferUsageRange{0, viewDesc->Buffer.FirstElement * size,
                                              viewDesc->Buffer.NumElements * size, 0, 0});
        return;
    }
    case D3D12_UAV_DIMENSION_TEXTURE1D:
        range.firstMip = viewDesc->Texture1D.MipSlice;
        break;
    case D3D12_UAV_DIMENSION_TEXTURE2D:
        range.firstMip = viewDesc->Texture2D.MipSlice;
        break;
    case D3D12_UAV_DIMENSION_TEXTURE1DARRAY:
        array(viewDesc->Texture1DArray);
        break;
    case D3D12_UAV_DIMENSION_TEXTURE2DARRAY:
        array(viewDesc->Texture2DArray);
        break;
    case D3D12_UAV_DIMENSION_TEXTURE3D:
        range.viewKind = kVolume;
        range.firstMip = viewDesc->Texture3D.MipSlice;
        range.firstSlice = viewDesc->Texture3D.FirstWSlice;
        // WSize may be all ones for every depth slice from FirstWSlice on. With depth 32, mip 1
        // and first slice 4, the mip has 16 slices and the range covers 12. firstSlice must be set
        // before this line reads it.
        range.sliceCount =
            SliceCount(viewDesc->Texture3D.WSize,
                       ShiftDown(desc.DepthOrArraySize, viewDesc->Texture3D.MipSlice), range.firstSlice);
        break;
    default:
        return;
    }
    list->AddTextureUsage(element, kind, 0, key, range);
}

void Handlers::ReportDataBlock(Builder& builder, UsageList* list, UsageKind* kind, uint64_t element,
                               const Qor::ByteView& bytes)
{
    if (!builder.m_usageGraph || !list)
        return;
    // Each block gets a new id from the running counter, so two blocks with equal bytes are still
    // separate objects. The counter moves only when something is reported.
    const ObjectKey key = Key(builder.m_classDataBlock, ++builder.m_dataBlockCount);
    // The usage and the bytes are tied together only by this key, so both calls must use the same
    // one.
    list->AddBufferUsage(element, kind, element, key, BufferUsageRange{0, 0, bytes.Size(), 0, 0});
    builder.m_usageGraph->AddBufferData(key, 0, bytes, 0xFFFFFFFF);
}

void Handlers::ReportBufferCopy(Builder& builder, uint64_t source, uint64_t sourceOffset,
                                uint64_t destination, uint64_t destinationOffset, uint64_t size)
{
    if (!builder.m_usageGraph)
        return;
    // ClearCopyLists supplies the lists of both sides, and either may be null; the other side is
    // then still reported.
    const auto [from, to, toBackBuffer] = ClearCopyLists(builder);
    if (from)
        from->AddBufferUsage(0, builder.m_kindCopy, 0, Key(builder.m_classResource, source),
                             BufferUsageRange{0, sourceOffset, size, 0, 0});
    if (to)
        to->AddBufferUsage(0, builder.m_kindCopy, 0, Key(builder.m_classResource, destination),
                           BufferUsageRange{0, destinationOffset, size, 0, 0});
    // Set even when both lists are null, so that the current call points at the copy's record.
    builder.m_currentCallRecord = builder.m_copy.record;
}

namespace
{

// Both atomic copies: a source or destination of 0 is no copy; the destination's contents change.
template <typename M> bool AtomicCopyTakesPlace(APICallStateBuilder& builder, const M& message)
{
    if (message._psrcbuffer() == 0 || message._pdstbuffer() == 0)
        return false;
    // This happens before and apart from any usage report, so the destination counts as changing
    // even when no usage graph exists.
    builder.MarkResourceDynamic(message._pdstbuffer());
    return true;
}

} // namespace

void Handlers::AtomicCopyBufferUINT64(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl1::AtomicCopyBufferUINT64>(record);
    // The call copies one 64-bit value, hence 8 bytes at both offsets; the 32-bit form below
    // copies 4.
    if (AtomicCopyTakesPlace(builder, message))
        ReportBufferCopy(builder, message._psrcbuffer(), message._srcoffset(), message._pdstbuffer(),
                         message._dstoffset(), 8);
}

void Handlers::AtomicCopyBufferUINT(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl1::AtomicCopyBufferUINT>(record);
    if (AtomicCopyTakesPlace(builder, message))
        ReportBufferCopy(builder, message._psrcbuffer(), message._srcoffset(), message._pdstbuffer(),
                         message._dstoffset(), 4);
}

} // namespace vastel
