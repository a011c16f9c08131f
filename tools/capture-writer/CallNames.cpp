// Name-to-token table built once from the call catalogue and the message factory.
#include "CallNames.h"

#ifdef VASTEL_HAVE_CALL_TABLES
#include "capture/CallInfo.h"
#include "capture/MessageFactory.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <unordered_map>
#endif

namespace vastel::capture_writer
{

#ifdef VASTEL_HAVE_CALL_TABLES
namespace
{
// Tokens are API id | interface << 16 | method << 32; these bounds hold every API's largest index.
constexpr uint64_t kApiIds = 32;
constexpr uint64_t kInterfaces = 64;
constexpr uint64_t kMethods = 256;

const std::unordered_map<std::string, CallType>& NameTable()
{
    static const std::unordered_map<std::string, CallType> table = []
    {
        std::unordered_map<std::string, CallType> names;
        google::protobuf::Arena arena;
        for (uint64_t method = 0; method < kMethods; ++method)
        {
            for (uint64_t group = 0; group < kInterfaces; ++group)
            {
                for (uint64_t api = 0; api < kApiIds; ++api)
                {
                    const uint64_t token = api | group << 16 | method << 32;
                    const CallInfo& info = FindCallInfo(token);
                    if (!info.display_name)
                    {
                        continue;
                    }
                    const google::protobuf::Message* message = CreateCallMessage(token, &arena);
                    if (!message)
                    {
                        continue;
                    }
                    const CallType type{token, message->GetDescriptor()->full_name()};
                    names.emplace(info.display_name, type);
                    names.emplace(type.message_name, type);
                }
            }
        }
        return names;
    }();
    return table;
}
} // namespace

CallResolver CatalogueResolver()
{
    return [](const std::string& name) -> std::optional<CallType>
    {
        const auto& table = NameTable();
        const auto found = table.find(name);
        if (found == table.end())
        {
            return std::nullopt;
        }
        return found->second;
    };
}
#else
CallResolver CatalogueResolver()
{
    return [](const std::string&) -> std::optional<CallType> { return std::nullopt; };
}
#endif

} // namespace vastel::capture_writer
