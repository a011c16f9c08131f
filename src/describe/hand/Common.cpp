// Hand-written describers shared by every API: GUIDs and event names.
#include "describe/Conventions.h"
#include "describe/hand/HandWritten.h"

#include "windows/windows_structs.pb.h"

#include <cstring>

namespace vastel::describe
{

void DescribeGUID(const serializer::proto::windows::PROTO_GUID& m, CallParamWriter& w, DescribeContext&)
{
    Reserve(w, 4);
    Unsigned(w, "Data1", "uint32_t", m._data1());
    Unsigned(w, "Data2", "uint16_t", m._data2());
    Unsigned(w, "Data3", "uint16_t", m._data3());
    Node data4(w, "Data4", "uint8_t");
    Elements(w, m._data4(), 1, [&](uint32_t byte) { Unsigned(w, "*Data4", "uint8_t", byte); });
}

namespace
{

// 8-bit text up to its NUL or the end of the bytes.
std::string NarrowUntilNul(std::string_view bytes)
{
    const size_t end = bytes.find('\0');
    return std::string(end == std::string_view::npos ? bytes : bytes.substr(0, end));
}

std::string WideUntilZero(std::string_view bytes)
{
    CallParam scratch;
    CallParamWriter(scratch).SetWideTextBytes(bytes);
    return std::move(scratch.text);
}

} // namespace

std::string DecodeEventName(uint32_t metadata, std::string_view data, uint64_t size)
{
    if (size < data.size())
        data = data.substr(0, static_cast<size_t>(size));
    std::string name;
    if (metadata == 0)
        name = WideUntilZero(data);
    else if (metadata == 2)
    {
        // An event blob: a header of three 64-bit words; bit 54 of the third says the name is 8-bit text.
        constexpr size_t kHeader = 24;
        if (data.size() >= kHeader)
        {
            uint64_t word = 0;
            for (int i = 7; i >= 0; --i)
                word = (word << 8) | static_cast<unsigned char>(data[16 + static_cast<size_t>(i)]);
            const std::string_view text = data.substr(kHeader);
            name = (word >> 54) & 1 ? NarrowUntilNul(text) : WideUntilZero(text);
        }
    }
    else
        name = NarrowUntilNul(data);
    return name.empty() ? std::string("{raw data}") : name;
}

} // namespace vastel::describe
