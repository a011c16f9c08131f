// The table of every structure describer, with its message class, for tests that run each one directly.
#pragma once

#include "describe/DescribeContext.h"
#include "vastel/CallParam.h"

#include <cstddef>

namespace google::protobuf
{
class Message;
}

namespace vastel::describe
{

// One describer per message class it serves; `describe` writes nothing for a message of another class.
struct DescribedStructure
{
    const char* describer;
    const google::protobuf::Message& (*instance)();
    void (*describe)(const google::protobuf::Message&, CallParamWriter&, DescribeContext&);
};

extern const DescribedStructure kDescribedStructures[];
extern const size_t kDescribedStructureCount;

} // namespace vastel::describe
