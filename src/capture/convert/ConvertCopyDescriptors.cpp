// The converter of descriptor copies, whose range counts the model cannot bound; the other resource,
// heap and copy converters are generated from the model.
#include "capture/convert/ConvertHelpers.h"

namespace serializer
{

using namespace convert_detail;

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

} // namespace serializer
