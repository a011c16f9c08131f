// libFuzzer target: arbitrary bytes as the message of any structure describer, described.
#include "describe/DescribedStructures.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/message.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    size_t total = 0;
    for (size_t t = 0; t < vastel::describe::kDescribedStructureTableCount; ++t)
        total += vastel::describe::kDescribedStructureTables[t].count;
    // An empty catalogue would make the modulo below divide by zero.
    if (total == 0)
        return 0;
    // The first two bytes pick the structure, the rest is its message on the wire.
    size_t pick = static_cast<size_t>(data[0] | (data[1] << 8)) % total;
    const vastel::describe::DescribedStructure* entry = nullptr;
    // Turns the overall number into a table and an entry: with tables of 3 and 5 entries, 4
    // becomes entry 1 of the second. The loop needs no bound on t because pick is below total.
    for (size_t t = 0; entry == nullptr; ++t)
    {
        const auto& table = vastel::describe::kDescribedStructureTables[t];
        if (pick < table.count)
            entry = &table.entries[pick];
        else
            pick -= table.count;
    }
    google::protobuf::Arena arena;
    google::protobuf::Message* message = entry->instance().New(&arena);
    if (!message->ParseFromArray(data + 2, static_cast<int>(size - 2)))
        return 0;
    vastel::DescribeContext ctx;
    ctx.ResolveCpuDescriptor = [](uint64_t, uint64_t heap, uint64_t offset) { return heap ^ offset; };
    // The seeds set handles to 1, so a describer that looks up such a handle here can find a name.
    ctx.Names[1] = "one";
    CallParam root;
    CallParamWriter writer(root);
    entry->describe(*message, writer, ctx);
    // A describer must close each level it opens, leaving the writer back at the root it started
    // from.
    if (!writer.AtRoot() || writer.current != &root)
        std::abort();
    return 0;
}
