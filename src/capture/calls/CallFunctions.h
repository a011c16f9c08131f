// Helpers of the generated call tables: reading the handle of the called object from a call message.
#pragma once

#include <google/protobuf/message.h>

#include <cstdint>

namespace vastel::calls
{

// Reads a handle field of a call message of class M. The catalogue hands every message to the reader of
// its own token, but a message of another class reads as no object instead of being cast blindly.
template <class M, class Read> uint64_t ReadSelf(const google::protobuf::Message& message, Read read)
{
    if (message.GetDescriptor() != M::descriptor())
        return 0;
    return read(static_cast<const M&>(message));
}

// The reader of free functions that act on no object.
uint64_t SelfOfNothing(const google::protobuf::Message& message);

} // namespace vastel::calls
