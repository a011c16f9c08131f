// Shared pieces of the converter tests: a context, an arena, and setters for wrapped values.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "capture/convert/Converters.h"

namespace convert_test
{

namespace pd = serializer::proto::D3D12;
namespace pw = serializer::proto::windows;
namespace px = serializer::proto::vrx12ext;

// Every converter test converts into a fresh arena with the library's context.
class ConvertTest : public ::testing::Test
{
protected:
    vastel::ObjectMap m_context;
    NativeArgsArena m_arena;
};

// Enumeration values travel in `cast` unless a test is about `safe`.
template <class Wrapper> void SetEnum(Wrapper* wrapper, int32_t value)
{
    wrapper->set_cast(value);
}

inline void SetGuid(pw::PROTO_GUID* message, const GUID& guid)
{
    message->set__data1(guid.Data1);
    message->set__data2(guid.Data2);
    message->set__data3(guid.Data3);
    for (unsigned char byte : guid.Data4)
    {
        message->add__data4(byte);
    }
}

inline void SetShader(pd::PROTO_D3D12_SHADER_BYTECODE* shader, const std::string& bytes)
{
    shader->set__pshaderbytecode(bytes);
    shader->set__bytecodelength(bytes.size());
}

inline bool SameGuid(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Clears a caller-owned record, padding included, so that AllZero sees only what a converter wrote.
template <class T> void Clear(T& value)
{
    std::memset(static_cast<void*>(&value), 0, sizeof value);
}

// True when every byte of the object is zero.
template <class T> bool AllZero(const T& value)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (std::size_t i = 0; i < sizeof value; ++i)
    {
        if (bytes[i] != 0)
        {
            return false;
        }
    }
    return true;
}

inline const GUID kSampleGuid = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};

// UTF-16LE code units as the schema carries wide texts.
inline std::string Utf16(const std::u16string& text)
{
    std::string bytes;
    for (char16_t unit : text)
    {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

} // namespace convert_test
