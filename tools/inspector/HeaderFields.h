// The capture header's fields the inspector shows, read from the 704-byte header copy.
#pragma once

#include "capture/CaptureFormat.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace inspector
{

// Decodes four fields at fixed offsets of a raw capture header into values that own their data, so
// the result stays valid after the buffer is gone.
struct HeaderFields
{
    uint32_t apiId;
    std::string apiName;
    uint64_t version;
    uint64_t embeddedSize;
};

inline HeaderFields ReadHeader(const uint8_t* header)
{
    namespace h = utility::capture_header;
    HeaderFields fields;
    fields.apiId = utility::LoadLittleEndian<uint32_t>(header + h::kApiIdOffset);
    // A name that fills its whole field has no terminator, so the search for one stops at the
    // field's size.
    fields.apiName.assign(
        reinterpret_cast<const char*>(header + h::kApiNameOffset),
        strnlen(reinterpret_cast<const char*>(header + h::kApiNameOffset), h::kApiNameSize));
    fields.version = utility::LoadLittleEndian<uint64_t>(header + h::kVersionOffset);
    fields.embeddedSize = utility::LoadLittleEndian<uint64_t>(header + h::kEmbeddedSizeOffset);
    return fields;
}

} // namespace inspector
