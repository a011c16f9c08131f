// The message factory: a new empty call message of the call's schema class, on an arena.
#pragma once

#include <cstdint>

namespace google::protobuf
{
class Arena;
class Message;
} // namespace google::protobuf

namespace vastel
{

// Null when the token is not a call (unknown values and record kinds included).
google::protobuf::Message* CreateCallMessage(const uint64_t& token, google::protobuf::Arena* arena);

} // namespace vastel
