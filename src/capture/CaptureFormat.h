// Layout of a capture file: header fields, record kinds and the stream's status codes.
#pragma once

#include "capture/calls/CallTokens.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace utility
{

// Status codes shared by every capture stream operation.
enum CaptureStreamStatus : int
{
    kStreamOk = 0,
    kStreamWrongState = 1, // wrong mode or state; from ReadMessage also: the message did not parse
    kStreamBadArgument = 2,
    kStreamOpenFailed = 3,
    kStreamNotOpen = 4,
    kStreamEndOfData = 5,
};

namespace capture_header
{
inline constexpr size_t kSize = 704;
inline constexpr size_t kApiIdOffset = 0;
inline constexpr size_t kVersionOffset = 8;
inline constexpr size_t kApiNameOffset = 272;
inline constexpr size_t kApiNameSize = 128;
inline constexpr size_t kEmbeddedOffsetOffset = 544;
inline constexpr size_t kEmbeddedSizeOffset = 552;

inline constexpr uint64_t kWrittenVersion = 258;
inline constexpr uint64_t kOldestReadableVersion = 258;

inline constexpr uint32_t kApiIdD3D10 = 0xD10;
inline constexpr uint32_t kApiIdD3D11 = 0xD11;
inline constexpr uint32_t kApiIdD3D12 = 0xD12;
} // namespace capture_header

// The u32 that opens a long-form raw chunk (a u64 length follows); never a message length.
inline constexpr uint32_t kLongRawChunkMarker = 0xFFFFFFFFu;

// Lengths above this are reported on the error stream before they are parsed.
inline constexpr uint32_t kOversizedMessageLength = 0x60000000u;

// Reads a little-endian integer from a byte buffer the caller has checked to be long enough: one load on
// a little-endian machine (every record's length passes here).
template <typename T> inline T LoadLittleEndian(const uint8_t* bytes)
{
    T value = 0;
    if constexpr (std::endian::native == std::endian::little)
    {
        std::memcpy(&value, bytes, sizeof(T));
    }
    else
    {
        for (size_t i = 0; i < sizeof(T); ++i)
        {
            value |= static_cast<T>(bytes[i]) << (8 * i);
        }
    }
    return value;
}

template <typename T> inline void StoreLittleEndian(uint8_t* bytes, T value)
{
    for (size_t i = 0; i < sizeof(T); ++i)
    {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

} // namespace utility

namespace vastel
{

// FunctionToken values with bits 48 to 63 set: frame records rather than calls.
enum class CaptureRecordKind : uint64_t
{
    PreFrameSection1 = 0x0001000000000000ull,
    PreFrameSection2 = 0x0002000000000000ull,
    PayloadSection = 0x0003000000000000ull,
    InitialResourceState = 0x0010000000000000ull,
    InitialResourceData = 0x0020000000000000ull,
    SystemInformation = 0x0030000000000000ull,
    EndOfCapture = 0xFFFF000000000000ull,
};

inline constexpr uint64_t kRecordKindMask = 0xFFFF000000000000ull;

inline constexpr bool IsRecordKind(uint64_t token)
{
    return (token & kRecordKindMask) != 0;
}

// Tokens the loader itself creates or recognises.
inline constexpr uint64_t kTokenResourceBarrier = tokens::D3D12_ID3D12GraphicsCommandList_ResourceBarrier;
inline constexpr uint64_t kTokenPlbMarker = tokens::plb_plbMarker;

} // namespace vastel
