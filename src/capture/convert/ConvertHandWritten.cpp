// The converters the model cannot describe, each listed with its reason in apimodel/overlay/converters.json:
// descriptor handles and GPU addresses, descriptor copies and the decoded root signature, and the wide-text
// copy. Every other converter is generated.
#include <array>
#include <vector>

#include "capture/convert/ConvertHelpers.h"
#include "runtime/platform/Utf.h"

namespace serializer
{

using namespace convert_detail;

namespace
{

// Descriptor increments per heap type for a context that finds live heaps; none does here.
constexpr std::array<uint64_t, 4> kDescriptorIncrements = {0, 0, 0, 0};

} // namespace

int ConvertD3D12_CPU_DESCRIPTOR_HANDLE(vastel::ObjectMap& context,
                                       const pd::PROTO_D3D12_CPU_DESCRIPTOR_HANDLE& message,
                                       SIZE_T& destination)
{
    auto* heap = FindObject<ID3D12DescriptorHeap>(context, message._resource());
    if (heap == nullptr)
    {
        destination = static_cast<SIZE_T>(message._offset());
        return 0;
    }
    const D3D12_CPU_DESCRIPTOR_HANDLE start = heap->GetCPUDescriptorHandleForHeapStart();
    if (message.has__slot())
    {
        const auto type = static_cast<std::size_t>(heap->GetDesc().Type);
        const uint64_t increment = type < kDescriptorIncrements.size() ? kDescriptorIncrements[type] : 0;
        destination = static_cast<SIZE_T>(start.ptr + message._slot() * increment);
    }
    else
    {
        destination = static_cast<SIZE_T>(start.ptr + message._offset());
    }
    return 0;
}

int ConvertD3D12_CPU_DESCRIPTOR_HANDLE(vastel::ObjectMap& context,
                                       const pd::PROTO_D3D12_CPU_DESCRIPTOR_HANDLE& message,
                                       D3D12_CPU_DESCRIPTOR_HANDLE& destination)
{
    return ConvertD3D12_CPU_DESCRIPTOR_HANDLE(context, message, destination.ptr);
}

int ConvertD3D12_GPU_VIRTUAL_ADDRESS(vastel::ObjectMap& context,
                                     const pd::PROTO_D3D12_GPU_VIRTUAL_ADDRESS& message,
                                     D3D12_GPU_VIRTUAL_ADDRESS& destination)
{
    auto* resource = FindObject<ID3D12Resource>(context, message._resource());
    destination = (resource != nullptr ? resource->GetGPUVirtualAddress() : 0) + message._offset();
    return 0;
}

const WCHAR* ConvertWideText(NativeArgsArena& arena, bool present, const std::string& utf16le)
{
    QOR_LOG_FUNCTION_TOKEN();
    if (!present)
    {
        return nullptr;
    }
    if (utf16le.size() % 2 != 0)
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "wide text of odd byte length " + std::to_string(utf16le.size()));
    }
    static_assert(sizeof(WCHAR) == sizeof(char32_t), "native wide characters hold code points");
    const std::u32string points = Qor::Platform::Utf16LeBytesToUtf32(utf16le);
    std::vector<WCHAR> text(points.begin(), points.end());
    text.push_back(0);
    WCHAR* block = arena.New<WCHAR>(text.size());
    std::copy(text.begin(), text.end(), block);
    return block;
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

int ConvertDecodedRootSignature(vastel::ObjectMap& context, NativeArgsArena& arena,
                                const pd::ID3D12Device::CreateRootSignature& message,
                                D3D12_ROOT_SIGNATURE_DESC& destination)
{
    destination.pParameters = NewConvertedArray<D3D12_ROOT_PARAMETER>(
        context, arena, message._prootparameters(), VASTEL_CONVERTER(ConvertD3D12_ROOT_PARAMETER));
    destination.NumParameters = CheckedCount<UINT>(
        message._numrootparameters(), message._prootparameters_size(), "CreateRootSignature NumParameters");
    destination.pStaticSamplers = NewConvertedArray<D3D12_STATIC_SAMPLER_DESC>(
        context, arena, message._pstaticsamplers(), VASTEL_CONVERTER(ConvertD3D12_STATIC_SAMPLER_DESC));
    destination.NumStaticSamplers =
        CheckedCount<UINT>(message._numstaticsamplers(), message._pstaticsamplers_size(),
                           "CreateRootSignature NumStaticSamplers");
    destination.Flags = D3D12_ROOT_SIGNATURE_FLAG_NONE;
    return 0;
}

} // namespace serializer
