// Name-to-token table built once from the call catalogue and the message factory.
#include "CallNames.h"

#include "capture/CallInfo.h"
#include "capture/MessageFactory.h"
#include "capture/calls/CallTokens.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <unordered_map>

namespace vastel::capture_writer
{

namespace
{
// Builds, on the first lookup, one table that maps names to call types and then serves every later
// lookup from it. A call can be found by its display name or by the full name of its message type.
// The resolver handed out captures nothing and copies the entry it finds, or returns nullopt for
// an unknown name.
const std::unordered_map<std::string, CallType>& NameTable()
{
    static const std::unordered_map<std::string, CallType> table = []
    {
        std::unordered_map<std::string, CallType> names;
        google::protobuf::Arena arena;
        for (const uint64_t token : vastel::tokens::kAllCallTokens)
        {
            const CallInfo& info = FindCallInfo(token);
            const google::protobuf::Message* message = CreateCallMessage(token, &arena);
            if (!info.display_name || !message)
            {
                continue;
            }
            const CallType type{token, message->GetDescriptor()->full_name()};
            // emplace keeps an entry that is already there, so the first token in kAllCallTokens
            // order wins a shared name.
            names.emplace(info.display_name, type);
            names.emplace(type.message_name, type);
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

} // namespace vastel::capture_writer
