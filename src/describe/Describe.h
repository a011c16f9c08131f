// The describe dispatcher: a call's token and message to the call's parameter tree.
#pragma once

#include "describe/DescribeContext.h"
#include "vastel/CallParam.h"

#include <cstdint>

namespace google::protobuf
{
class Message;
}

// Runs the describer of the token's call, which appends the call's top-level nodes under the writer's
// current node and returns 0. A token without a describer, or a message of another class than the one the
// message factory makes for the token, gives -1 and writes nothing.
int DescribeCallByToken(const uint64_t& token, const google::protobuf::Message& message,
                        CallParamWriter& writer, vastel::DescribeContext& context);
