// The conversions every record uses: GUIDs, descriptor handles, GPU addresses and wide texts.
#include <array>
#include <vector>

#include "capture/convert/ConvertHelpers.h"
#include "runtime/platform/Utf.h"

namespace serializer
{

namespace
{

// Descriptor increments per heap type for a context that finds live heaps; none does here.
constexpr std::array<uint64_t, 4> kDescriptorIncrements = {0, 0, 0, 0};

} // namespace

int ConvertGUID(const pw::PROTO_GUID& message, GUID& destination)
{
    destination.Data1 = message._data1();
    // The casts keep only the low 16 bits, so a recorded 0x12345 would arrive as 0x2345.
    destination.Data2 = static_cast<uint16_t>(message._data2());
    destination.Data3 = static_cast<uint16_t>(message._data3());
    const int count =
        convert_detail::FixedCount(message._data4_size(), sizeof destination.Data4, "GUID Data4");
    // Only the first count bytes are written; any after them keep the value the caller had there.
    for (int i = 0; i < count; ++i)
    {
        destination.Data4[i] = static_cast<uint8_t>(message._data4(i));
    }
    return 0;
}

int ConvertD3D12_CPU_DESCRIPTOR_HANDLE(vastel::ObjectMap& context,
                                       const pd::PROTO_D3D12_CPU_DESCRIPTOR_HANDLE& message,
                                       SIZE_T& destination)
{
    auto* heap = convert_detail::FindObject<ID3D12DescriptorHeap>(context, message._resource());
    if (heap == nullptr)
    {
        // With no heap found there is no base to add, so the offset alone becomes the whole handle
        // value.
        destination = static_cast<SIZE_T>(message._offset());
        return 0;
    }
    const D3D12_CPU_DESCRIPTOR_HANDLE start = heap->GetCPUDescriptorHandleForHeapStart();
    if (message.has__slot())
    {
        const auto type = static_cast<std::size_t>(heap->GetDesc().Type);
        // A heap type outside the table takes increment 0 instead of reading past the array.
        const uint64_t increment = type < kDescriptorIncrements.size() ? kDescriptorIncrements[type] : 0;
        destination = static_cast<SIZE_T>(start.ptr + message._slot() * increment);
    }
    else
    {
        // Here the offset counts bytes from the heap start: a start of 0x1000 and an offset of
        // 0x40 give 0x1040.
        destination = static_cast<SIZE_T>(start.ptr + message._offset());
    }
    return 0;
}

int ConvertD3D12_CPU_DESCRIPTOR_HANDLE(vastel::ObjectMap& context,
                                       const pd::PROTO_D3D12_CPU_DESCRIPTOR_HANDLE& message,
                                       D3D12_CPU_DESCRIPTOR_HANDLE& destination)
{
    // ptr is a SIZE_T, so this picks the overload above, which writes straight into the handle.
    return ConvertD3D12_CPU_DESCRIPTOR_HANDLE(context, message, destination.ptr);
}

int ConvertD3D12_GPU_VIRTUAL_ADDRESS(vastel::ObjectMap& context,
                                     const pd::PROTO_D3D12_GPU_VIRTUAL_ADDRESS& message,
                                     D3D12_GPU_VIRTUAL_ADDRESS& destination)
{
    auto* resource = convert_detail::FindObject<ID3D12Resource>(context, message._resource());
    // An unresolved resource counts as base 0, leaving the offset as the address. A base of
    // 0x10000 with offset 0x100 gives 0x10100.
    destination = (resource != nullptr ? resource->GetGPUVirtualAddress() : 0) + message._offset();
    return 0;
}

const WCHAR* ConvertWideText(NativeArgsArena& arena, bool present, const std::string& utf16le)
{
    QOR_LOG_FUNCTION_TOKEN();
    if (!present)
    {
        // Absent and empty texts stay distinct: absent gives null, empty gives a block holding
        // just the terminator.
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
    // The terminator goes in before the size is taken, so three code points reserve four elements.
    text.push_back(0);
    WCHAR* block = arena.New<WCHAR>(text.size());
    std::copy(text.begin(), text.end(), block);
    // The arena owns the block; callers must not free it or use it after the arena lets it go.
    return block;
}

} // namespace serializer
