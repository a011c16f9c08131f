// The call catalogue: a constant description of every recorded call, keyed by its call token.
#pragma once

#include <cstdint>

namespace google::protobuf
{
class Message;
}

namespace vastel
{

// Reads the handle of the object a call acts on from the call's message.
using SelfOfFunction = uint64_t (*)(const google::protobuf::Message& message);

struct CallInfo
{
    const char* api;
    const char* interface_name;
    const char* method;
    const char* display_name;
    const char* return_type;
    uint64_t param_count;
    const char* const* param_names;
    const char* const* param_types;
    uint32_t object_array_count;
    uint32_t returned_object_count;
    SelfOfFunction self_of;
};

// Known tokens give their record; any other value gives the all-zero record.
const CallInfo& FindCallInfo(const uint64_t& token);

} // namespace vastel
