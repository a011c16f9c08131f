// Converters of resource and heap creation, texture copies, subresource writes and descriptor copies.
#include "capture/convert/ConvertHelpers.h"

namespace serializer
{

using namespace convert_detail;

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
    SelectMember(message, destination,
                 [](const auto& from, auto& to)
                 {
                     if constexpr (std::is_same_v<std::decay_t<decltype(to)>, D3D12_DEPTH_STENCIL_VALUE>)
                     {
                         to.Depth = from._depth();
                         to.Stencil = static_cast<UINT8>(from._stencil());
                     }
                     else
                     {
                         const int count = FixedCount(from.size(), 4, "D3D12_CLEAR_VALUE Color");
                         for (int i = 0; i < count; ++i)
                         {
                             to[i] = from.Get(i);
                         }
                     }
                 });
    return 0;
}

int ConvertD3D12_TEXTURE_COPY_LOCATION(vastel::ObjectMap& context, NativeArgsArena&,
                                       const pd::PROTO_D3D12_TEXTURE_COPY_LOCATION& message,
                                       D3D12_TEXTURE_COPY_LOCATION& destination)
{
    destination.pResource = FindObject<ID3D12Resource>(context, message._presource());
    GetEnumValue(message._type(), destination.Type);
    SelectMember(message, destination,
                 [](const auto& from, auto& to)
                 {
                     if constexpr (std::is_same_v<std::decay_t<decltype(to)>, UINT>)
                     {
                         to = from;
                     }
                     else
                     {
                         to.Offset = from._offset();
                         const auto& footprint = from._footprint();
                         GetEnumValue(footprint._format(), to.Footprint.Format);
                         to.Footprint.Width = footprint._width();
                         to.Footprint.Height = footprint._height();
                         to.Footprint.Depth = footprint._depth();
                         to.Footprint.RowPitch = footprint._rowpitch();
                     }
                 });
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
    SelectMember(message, destination,
                 [&](const auto& from, auto& to)
                 {
                     using Native = std::decay_t<decltype(to)>;
                     if constexpr (std::is_same_v<Native, D3D12_RESOURCE_TRANSITION_BARRIER>)
                     {
                         to.pResource = FindObject<ID3D12Resource>(context, from._presource());
                         to.Subresource = from._subresource();
                         GetEnumValue(from._statebefore(), to.StateBefore);
                         GetEnumValue(from._stateafter(), to.StateAfter);
                     }
                     else if constexpr (std::is_same_v<Native, D3D12_RESOURCE_ALIASING_BARRIER>)
                     {
                         to.pResourceBefore = FindObject<ID3D12Resource>(context, from._presourcebefore());
                         to.pResourceAfter = FindObject<ID3D12Resource>(context, from._presourceafter());
                     }
                     else
                     {
                         to.pResource = FindObject<ID3D12Resource>(context, from._presource());
                     }
                 });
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
