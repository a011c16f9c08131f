// Writes the describers' fuzz seeds: every catalogue call's message and every described structure's, each
// field set (one element of each list, nested messages a few levels deep), on the wire behind the two bytes
// that pick it.
#include "capture/MessageFactory.h"
#include "capture/calls/CallTokens.h"
#include "describe/DescribedStructures.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace
{

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// Sets each field of the message to a value that is not its default: 1 for numbers and handles, the second
// value of an enumeration, a short text; a list gets one element.
void Fill(Message& message, int depth)
{
    // Works through reflection, so one function fills any message type without knowing its fields.
    // Where fields share a oneof, setting one clears the one set before it, and the last in
    // descriptor order remains.
    const auto* descriptor = message.GetDescriptor();
    const auto* reflection = message.GetReflection();
    for (int i = 0; i < descriptor->field_count(); ++i)
    {
        const FieldDescriptor* field = descriptor->field(i);
        // The Add and Set calls are not interchangeable: reflection demands Add for a list and Set
        // for a single field, hence the choice in each case below.
        const bool repeated = field->is_repeated();
        switch (field->cpp_type())
        {
        case FieldDescriptor::CPPTYPE_INT32:
            repeated ? reflection->AddInt32(&message, field, 1) : reflection->SetInt32(&message, field, 1);
            break;
        case FieldDescriptor::CPPTYPE_INT64:
            repeated ? reflection->AddInt64(&message, field, 1) : reflection->SetInt64(&message, field, 1);
            break;
        case FieldDescriptor::CPPTYPE_UINT32:
            repeated ? reflection->AddUInt32(&message, field, 1) : reflection->SetUInt32(&message, field, 1);
            break;
        case FieldDescriptor::CPPTYPE_UINT64:
            repeated ? reflection->AddUInt64(&message, field, 1) : reflection->SetUInt64(&message, field, 1);
            break;
        case FieldDescriptor::CPPTYPE_DOUBLE:
            repeated ? reflection->AddDouble(&message, field, 1.5)
                     : reflection->SetDouble(&message, field, 1.5);
            break;
        case FieldDescriptor::CPPTYPE_FLOAT:
            repeated ? reflection->AddFloat(&message, field, 1.5f)
                     : reflection->SetFloat(&message, field, 1.5f);
            break;
        case FieldDescriptor::CPPTYPE_BOOL:
            repeated ? reflection->AddBool(&message, field, true)
                     : reflection->SetBool(&message, field, true);
            break;
        case FieldDescriptor::CPPTYPE_ENUM:
        {
            const auto* type = field->enum_type();
            // Picks by position in the enumeration, not by number: with values 0, 4 and 8 it takes
            // 4. An enumeration with a single value can only get that one.
            const auto* value = type->value(type->value_count() > 1 ? 1 : 0);
            repeated ? reflection->AddEnum(&message, field, value)
                     : reflection->SetEnum(&message, field, value);
            break;
        }
        case FieldDescriptor::CPPTYPE_STRING:
            // Four bytes: two UTF-16 units where the field carries a wide text.
            repeated ? reflection->AddString(&message, field, "ab\0\0")
                     : reflection->SetString(&message, field, "abcd");
            break;
        case FieldDescriptor::CPPTYPE_MESSAGE:
            // The limit ends the recursion for message types that contain themselves. The top
            // message is depth 0, so messages down to depth 4 are filled; message fields of those
            // at depth 4 stay unset and their message lists stay empty.
            if (depth < 4)
                Fill(repeated ? *reflection->AddMessage(&message, field)
                              : *reflection->MutableMessage(&message, field),
                     depth + 1);
            break;
        }
    }
}

bool WriteSeed(const std::string& path, size_t pick, const Message& message)
{
    // Low byte first, as the fuzz targets read it back: pick 300 is written as 0x2C, 0x01. The
    // targets take the number modulo their entry count, which leaves a pick below that count
    // unchanged.
    std::string bytes = {static_cast<char>(pick & 0xFF), static_cast<char>((pick >> 8) & 0xFF)};
    // Appending keeps the two pick bytes in front of the message.
    if (!message.AppendToString(&bytes))
        return false;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the test brings out errors of the buffered write; a file that could not be
    // opened also ends up false here.
    return static_cast<bool>(out.flush());
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means wrong arguments and 1 a seed that could not be written. Both folders must
    // already exist, since opening an output file does not create them.
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: fuzz_describe_seeds CALLS_FOLDER STRUCTURES_FOLDER\n");
        return 2;
    }
    google::protobuf::Arena arena;
    for (size_t pick = 0; pick < vastel::tokens::kCallCount; ++pick)
    {
        Message* message = vastel::CreateCallMessage(vastel::tokens::kAllCallTokens[pick], &arena);
        // A token without a message is skipped but keeps its number, so pick stays the position in
        // kAllCallTokens and the file names may have gaps.
        if (!message)
            continue;
        Fill(*message, 0);
        if (!WriteSeed(std::string(argv[1]) + "/call" + std::to_string(pick), pick, *message))
            return 1;
    }
    // Numbers the structures in one run across all tables, in the order in which the structure
    // fuzz target counts them. With tables of 3 and 5 entries, the second entry of the second
    // table is 4.
    size_t pick = 0;
    for (size_t t = 0; t < vastel::describe::kDescribedStructureTableCount; ++t)
        for (size_t e = 0; e < vastel::describe::kDescribedStructureTables[t].count; ++e, ++pick)
        {
            Message* message =
                vastel::describe::kDescribedStructureTables[t].entries[e].instance().New(&arena);
            Fill(*message, 0);
            if (!WriteSeed(std::string(argv[2]) + "/structure" + std::to_string(pick), pick, *message))
                return 1;
        }
    return 0;
}
