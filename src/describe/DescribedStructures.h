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

// One table per generated source that writes structure describers.
struct DescribedStructureTable
{
    const DescribedStructure* entries;
    size_t count;
};

extern const DescribedStructureTable kDescribedStructureTables[];
extern const size_t kDescribedStructureTableCount;

} // namespace vastel::describe
