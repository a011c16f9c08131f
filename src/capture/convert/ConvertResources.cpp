// Converters of resource and heap creation, texture copies, subresource writes and descriptor copies.
#include "capture/convert/ConvertHelpers.h"

namespace serializer
{

using namespace convert_detail;

namespace
{

bool IsDepthStencilFormat(int32_t format)
{
    switch (format)
    {
    case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
    case DXGI_FORMAT_D32_FLOAT:
    case DXGI_FORMAT_D24_UNORM_S8_UINT:
    case DXGI_FORMAT_D16_UNORM:
        return true;
    default:
        return false;
    }
}

} // namespace

int ConvertD3D12_HEAP_PROPERTIES(vastel::ObjectMap&, NativeArgsArena&,
                                 const pd::PROTO_D3D12_HEAP_PROPERTIES& message,
                                 D3D12_HEAP_PROPERTIES& destination)
{
    GetEnumValue(message._type(), destination.Type);
    GetEnumValue(message._cpupageproperty(), destination.CPUPageProperty);
    GetEnumValue(message._memorypoolpreference(), destination.MemoryPoolPreference);
    destination.CreationNodeMask = message._creationnodemask();
    destination.VisibleNodeMask = message._visiblenodemask();
    return 0;
}

int ConvertDXGI_SAMPLE_DESC(vastel::ObjectMap&, NativeArgsArena&,
                            const ::serializer::proto::DXGICommon::PROTO_DXGI_SAMPLE_DESC& message,
                            DXGI_SAMPLE_DESC& destination)
{
    destination.Count = message._count();
    destination.Quality = message._quality();
    return 0;
}

int ConvertD3D12_RESOURCE_DESC(vastel::ObjectMap& context, NativeArgsArena& arena,
                               const pd::PROTO_D3D12_RESOURCE_DESC& message, D3D12_RESOURCE_DESC& destination)
{
    GetEnumValue(message._dimension(), destination.Dimension);
    destination.Alignment = message._alignment();
    destination.Width = message._width();
    destination.Height = message._height();
    // The schema carries these in 32 bits; the native members are 16 bits wide.
    destination.DepthOrArraySize = static_cast<UINT16>(message._depthorarraysize());
    destination.MipLevels = static_cast<UINT16>(message._miplevels());
    GetEnumValue(message._format(), destination.Format);
    ConvertDXGI_SAMPLE_DESC(context, arena, message._sampledesc(), destination.SampleDesc);
    GetEnumValue(message._layout(), destination.Layout);
    GetEnumValue(message._flags(), destination.Flags);
    return 0;
}

int ConvertD3D12_DESCRIPTOR_HEAP_DESC(vastel::ObjectMap&, NativeArgsArena&,
                                      const pd::PROTO_D3D12_DESCRIPTOR_HEAP_DESC& message,
                                      D3D12_DESCRIPTOR_HEAP_DESC& destination)
{
    GetEnumValue(message._type(), destination.Type);
    destination.NumDescriptors = message._numdescriptors();
    GetEnumValue(message._flags(), destination.Flags);
    destination.NodeMask = message._nodemask();
    return 0;
}

int ConvertD3D12_CLEAR_VALUE(vastel::ObjectMap&, NativeArgsArena&, const pd::PROTO_D3D12_CLEAR_VALUE& message,
                             D3D12_CLEAR_VALUE& destination)
{
    GetEnumValue(message._format(), destination.Format);
    // Only the live alternative: writing the other would overwrite it from an absent field.
    if (IsDepthStencilFormat(EnumValue(message._format())))
    {
        destination.DepthStencil.Depth = message._depthstencil()._depth();
        destination.DepthStencil.Stencil = static_cast<UINT8>(message._depthstencil()._stencil());
        return 0;
    }
    const int count = FixedCount(message._color_size(), 4, "D3D12_CLEAR_VALUE Color");
    for (int i = 0; i < count; ++i)
    {
        destination.Color[i] = message._color(i);
    }
    return 0;
}

int ConvertD3D12_TEXTURE_COPY_LOCATION(vastel::ObjectMap& context, NativeArgsArena&,
                                       const pd::PROTO_D3D12_TEXTURE_COPY_LOCATION& message,
                                       D3D12_TEXTURE_COPY_LOCATION& destination)
{
    destination.pResource = FindObject<ID3D12Resource>(context, message._presource());
    GetEnumValue(message._type(), destination.Type);
    switch (EnumValue(message._type()))
    {
    case D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX:
        destination.SubresourceIndex = message._subresourceindex();
        break;
    case D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT:
    {
        const auto& placed = message._placedfootprint();
        destination.PlacedFootprint.Offset = placed._offset();
        const auto& footprint = placed._footprint();
        GetEnumValue(footprint._format(), destination.PlacedFootprint.Footprint.Format);
        destination.PlacedFootprint.Footprint.Width = footprint._width();
        destination.PlacedFootprint.Footprint.Height = footprint._height();
        destination.PlacedFootprint.Footprint.Depth = footprint._depth();
        destination.PlacedFootprint.Footprint.RowPitch = footprint._rowpitch();
        break;
    }
    default:
        break;
    }
    return 0;
}

int ConvertD3D12_BOX(vastel::ObjectMap&, NativeArgsArena&, const pd::PROTO_D3D12_BOX& message,
                     D3D12_BOX& destination)
{
    destination.left = message._left();
    destination.top = message._top();
    destination.front = message._front();
    destination.right = message._right();
    destination.bottom = message._bottom();
    destination.back = message._back();
    return 0;
}

int ConvertD3D12_RESOURCE_BARRIER(vastel::ObjectMap& context, NativeArgsArena&,
                                  const pd::PROTO_D3D12_RESOURCE_BARRIER& message,
                                  D3D12_RESOURCE_BARRIER& destination)
{
    GetEnumValue(message._type(), destination.Type);
    GetEnumValue(message._flags(), destination.Flags);
    switch (EnumValue(message._type()))
    {
    case D3D12_RESOURCE_BARRIER_TYPE_TRANSITION:
        destination.Transition.pResource =
            FindObject<ID3D12Resource>(context, message._transition()._presource());
        destination.Transition.Subresource = message._transition()._subresource();
        GetEnumValue(message._transition()._statebefore(), destination.Transition.StateBefore);
        GetEnumValue(message._transition()._stateafter(), destination.Transition.StateAfter);
        break;
    case D3D12_RESOURCE_BARRIER_TYPE_ALIASING:
        destination.Aliasing.pResourceBefore =
            FindObject<ID3D12Resource>(context, message._aliasing()._presourcebefore());
        destination.Aliasing.pResourceAfter =
            FindObject<ID3D12Resource>(context, message._aliasing()._presourceafter());
        break;
    case D3D12_RESOURCE_BARRIER_TYPE_UAV:
        destination.UAV.pResource = FindObject<ID3D12Resource>(context, message._uav()._presource());
        break;
    default:
        break;
    }
    return 0;
}

namespace
{

// The members the three resource creations share: description, clear value, output, object, result.
template <class Message, class Args>
void ConvertResourceCreation(vastel::ObjectMap& context, NativeArgsArena& arena, const Message& message,
                             Args& args)
{
    args.pDesc = NewConverted<D3D12_RESOURCE_DESC>(context, arena, message.has__pdesc(), message._pdesc(),
                                                   VASTEL_CONVERTER(ConvertD3D12_RESOURCE_DESC));
    args.pOptimizedClearValue = NewConverted<D3D12_CLEAR_VALUE>(
        context, arena, message.has__poptimizedclearvalue(), message._poptimizedclearvalue(),
        VASTEL_CONVERTER(ConvertD3D12_CLEAR_VALUE));
    args.ppvResource = NewOutputSlot(arena, message.has__ppvresource());
    ConvertSelfAndResult(context, message, args);
}

} // namespace

int ConvertCreateCommittedResourceArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                       const pd::ID3D12Device::CreateCommittedResource& message,
                                       D3D12::ID3D12Device::CreateCommittedResourceArgs& args)
{
    args.pHeapProperties = NewConverted<D3D12_HEAP_PROPERTIES>(
        context, arena, message.has__pheapproperties(), message._pheapproperties(),
        VASTEL_CONVERTER(ConvertD3D12_HEAP_PROPERTIES));
    GetEnumValue(message._heapflags(), args.HeapFlags);
    GetEnumValue(message._initialresourcestate(), args.InitialResourceState);
    ConvertGUID(message._riidresource(), args.riidResource);
    ConvertResourceCreation(context, arena, message, args);
    return 0;
}

int ConvertCreatePlacedResourceArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                    const pd::ID3D12Device::CreatePlacedResource& message,
                                    D3D12::ID3D12Device::CreatePlacedResourceArgs& args)
{
    args.pHeap = FindObject<::ID3D12Heap>(context, message._pheap());
    args.HeapOffset = message._heapoffset();
    GetEnumValue(message._initialstate(), args.InitialState);
    ConvertGUID(message._riid(), args.riid);
    ConvertResourceCreation(context, arena, message, args);
    return 0;
}

int ConvertCreateReservedResourceArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                      const pd::ID3D12Device::CreateReservedResource& message,
                                      D3D12::ID3D12Device::CreateReservedResourceArgs& args)
{
    GetEnumValue(message._initialstate(), args.InitialState);
    ConvertGUID(message._riid(), args.riid);
    ConvertResourceCreation(context, arena, message, args);
    return 0;
}

int ConvertCreateDescriptorHeapArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                    const pd::ID3D12Device::CreateDescriptorHeap& message,
                                    D3D12::ID3D12Device::CreateDescriptorHeapArgs& args)
{
    args.pDescriptorHeapDesc = NewConverted<D3D12_DESCRIPTOR_HEAP_DESC>(
        context, arena, message.has__pdescriptorheapdesc(), message._pdescriptorheapdesc(),
        VASTEL_CONVERTER(ConvertD3D12_DESCRIPTOR_HEAP_DESC));
    ConvertGUID(message._riid(), args.riid);
    args.ppvHeap = NewOutputSlot(arena, message.has__ppvheap());
    ConvertSelfAndResult(context, message, args);
    return 0;
}

int ConvertCopyTextureRegionArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                 const pd::ID3D12GraphicsCommandList::CopyTextureRegion& message,
                                 D3D12::ID3D12GraphicsCommandList::CopyTextureRegionArgs& args)
{
    args.pDst =
        NewConverted<D3D12_TEXTURE_COPY_LOCATION>(context, arena, message.has__pdst(), message._pdst(),
                                                  VASTEL_CONVERTER(ConvertD3D12_TEXTURE_COPY_LOCATION));
    args.DstX = message._dstx();
    args.DstY = message._dsty();
    args.DstZ = message._dstz();
    args.pSrc =
        NewConverted<D3D12_TEXTURE_COPY_LOCATION>(context, arena, message.has__psrc(), message._psrc(),
                                                  VASTEL_CONVERTER(ConvertD3D12_TEXTURE_COPY_LOCATION));
    args.pSrcBox = NewConverted<D3D12_BOX>(context, arena, message.has__psrcbox(), message._psrcbox(),
                                           VASTEL_CONVERTER(ConvertD3D12_BOX));
    ConvertSelfAndResult(context, message, args);
    return 0;
}

int ConvertWriteToSubresourceArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                  const pd::ID3D12Resource::WriteToSubresource& message,
                                  D3D12::ID3D12Resource::WriteToSubresourceArgs& args)
{
    args.DstSubresource = message._dstsubresource();
    args.pDstBox = NewConverted<D3D12_BOX>(context, arena, message.has__pdstbox(), message._pdstbox(),
                                           VASTEL_CONVERTER(ConvertD3D12_BOX));
    args.pSrcData = InPlace(message.has__psrcdata(), message._psrcdata());
    args.SrcRowPitch = message._srcrowpitch();
    args.SrcDepthPitch = message._srcdepthpitch();
    ConvertSelfAndResult(context, message, args);
    return 0;
}

namespace
{

// A range list of CopyDescriptors: the starts through the handle conversion, the sizes copied.
template <class Repeated, class Sizes>
UINT ConvertRanges(vastel::ObjectMap& context, NativeArgsArena& arena, uint32_t captured,
                   const Repeated& starts, const Sizes& sizes, const D3D12_CPU_DESCRIPTOR_HANDLE*& startsOut,
                   const UINT*& sizesOut, const char* what)
{
    startsOut = NewConvertedArray<D3D12_CPU_DESCRIPTOR_HANDLE>(
        context, arena, starts,
        [](auto& c, auto&, const auto& m, auto& d) { return ConvertD3D12_CPU_DESCRIPTOR_HANDLE(c, m, d); });
    sizesOut = NewScalarArray<UINT>(arena, sizes);
    // Without sizes every range holds one descriptor, so only present sizes bound the count.
    uint64_t converted = static_cast<uint64_t>(starts.size());
    if (!sizes.empty())
    {
        converted = std::min<uint64_t>(converted, static_cast<uint64_t>(sizes.size()));
    }
    return CheckedCount<UINT>(captured, converted, what);
}

} // namespace

int ConvertCopyDescriptorsArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                               const pd::ID3D12Device::CopyDescriptors& message,
                               D3D12::ID3D12Device::CopyDescriptorsArgs& args)
{
    args.NumDestDescriptorRanges = ConvertRanges(
        context, arena, message._numdestdescriptorranges(), message._pdestdescriptorrangestarts(),
        message._pdestdescriptorrangesizes(), args.pDestDescriptorRangeStarts, args.pDestDescriptorRangeSizes,
        "CopyDescriptors NumDestDescriptorRanges");
    args.NumSrcDescriptorRanges =
        ConvertRanges(context, arena, message._numsrcdescriptorranges(), message._psrcdescriptorrangestarts(),
                      message._psrcdescriptorrangesizes(), args.pSrcDescriptorRangeStarts,
                      args.pSrcDescriptorRangeSizes, "CopyDescriptors NumSrcDescriptorRanges");
    GetEnumValue(message._descriptorheapstype(), args.DescriptorHeapsType);
    ConvertSelfAndResult(context, message, args);
    return 0;
}

int ConvertCopyDescriptorsSimpleArgs(vastel::ObjectMap& context, NativeArgsArena&,
                                     const pd::ID3D12Device::CopyDescriptorsSimple& message,
                                     D3D12::ID3D12Device::CopyDescriptorsSimpleArgs& args)
{
    args.NumDescriptors = message._numdescriptors();
    ConvertD3D12_CPU_DESCRIPTOR_HANDLE(context, message._destdescriptorrangestart(),
                                       args.DestDescriptorRangeStart);
    ConvertD3D12_CPU_DESCRIPTOR_HANDLE(context, message._srcdescriptorrangestart(),
                                       args.SrcDescriptorRangeStart);
    GetEnumValue(message._descriptorheapstype(), args.DescriptorHeapsType);
    ConvertSelfAndResult(context, message, args);
    return 0;
}

} // namespace serializer
