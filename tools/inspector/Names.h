// Names of the numbers the inspector's views show beside them; a number without one shows alone.
#pragma once

#include <charconv>
#include <cstddef>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

#include "vastel/IDXPlayback.h"

#include <nlohmann/json.hpp>

namespace inspector
{

struct Named
{
    int64_t value;
    const char* name;
};

// An id or other number as every view writes it: "0x" and upper-case hexadecimal digits, at least `digits`
// of them (at most 16).
inline std::string Hex(uint64_t value, int digits = 1)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char text[18];
    char* const end = text + sizeof text;
    char* at = end;
    do
    {
        *--at = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0 || (end - at < digits && at > text + 2));
    *--at = 'x';
    *--at = '0';
    return std::string(at, end);
}

// A JSON value in a text as the JSON library's stream output writes it, integers without its detour.
struct AsText
{
    const nlohmann::ordered_json& value;
};
// For a standard stream and for the text view's own output (TextOut) alike.
template <typename Out> Out& operator<<(Out& out, AsText shown)
{
    char text[24];
    std::to_chars_result end{text, {}};
    if (shown.value.is_number_unsigned())
        end = std::to_chars(text, text + sizeof text, shown.value.get<uint64_t>());
    else if (shown.value.is_number_integer())
        end = std::to_chars(text, text + sizeof text, shown.value.get<int64_t>());
    else if constexpr (std::is_base_of_v<std::ostream, Out>)
        return out << shown.value;
    else
        return out << shown.value.dump();
    out.write(text, static_cast<size_t>(end.ptr - text));
    return out;
}

// A member of an object the views hold, found by a key of known length without making a string of it; null
// when there is none.
template <size_t N>
const nlohmann::ordered_json& At(const nlohmann::ordered_json& object, const char (&key)[N])
{
    static const nlohmann::ordered_json kNone;
    if (object.is_object())
        for (const auto& [name, value] : object.get_ref<const nlohmann::ordered_json::object_t&>())
            if (name.size() == N - 1 && name.compare(0, N - 1, key, N - 1) == 0)
                return value;
    return kNone;
}

// Room for `members` members in a JSON object at once: an object's members are pairs with a constant key,
// which a growing object copies whole, values and all, instead of moving them.
inline nlohmann::ordered_json& WithRoom(nlohmann::ordered_json& object, size_t members)
{
    object.get_ref<nlohmann::ordered_json::object_t&>().reserve(members);
    return object;
}

// An object of the members given as key, value, key, value..., in that order, each key new by construction:
// made in one allocation and without the JSON library's search for a key already there, a search that grows
// with the object and, with the copies of a growing object, led the inspector's profile.
inline void AddMembers(nlohmann::ordered_json::object_t&) {}
template <typename Value, typename... Rest>
void AddMembers(nlohmann::ordered_json::object_t& members, const char* key, Value&& value, Rest&&... rest)
{
    members.emplace_back(key, nlohmann::ordered_json(std::forward<Value>(value)));
    AddMembers(members, std::forward<Rest>(rest)...);
}
template <typename... Members> nlohmann::ordered_json Object(Members&&... members)
{
    static_assert(sizeof...(Members) % 2 == 0, "members come as key and value");
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    auto& object = out.get_ref<nlohmann::ordered_json::object_t&>();
    object.reserve(sizeof...(Members) / 2);
    AddMembers(object, std::forward<Members>(members)...);
    return out;
}
// A member the object does not hold yet, added at its end.
template <typename Value> void Add(nlohmann::ordered_json& object, const char* key, Value&& value)
{
    AddMembers(object.get_ref<nlohmann::ordered_json::object_t&>(), key, std::forward<Value>(value));
}

// The number's name in the table, or "" (a text of the table's own, not copied).
template <size_t N> const char* NameIn(const Named (&table)[N], int64_t value)
{
    for (const Named& row : table)
        if (row.value == value)
            return row.name;
    return "";
}

template <size_t N> std::string NameOf(const Named (&table)[N], int64_t value)
{
    return NameIn(table, value);
}

// A number's name as the JSON gives it in `<field>_name`: null where the number has none, so every named
// field has its name key in one form.
inline nlohmann::ordered_json NameOrNull(const std::string& name)
{
    return name.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(name);
}

template <size_t N> nlohmann::ordered_json NameJson(const Named (&table)[N], int64_t value)
{
    const char* const name = NameIn(table, value);
    return *name ? nlohmann::ordered_json(name) : nlohmann::ordered_json(nullptr);
}

// "15 (command list)", or the number alone.
template <size_t N> std::string WithName(const Named (&table)[N], int64_t value)
{
    const char* const name = NameIn(table, value);
    std::string text = std::to_string(value);
    if (*name)
        text.append(" (").append(name).append(")");
    return text;
}

// Primitive topologies as the command list has them set.
inline constexpr Named kTopologies[] = {
    {0, "undefined"},          {1, "point list"},         {2, "line list"},      {3, "line strip"},
    {4, "triangle list"},      {5, "triangle strip"},     {10, "line list adj"}, {11, "line strip adj"},
    {12, "triangle list adj"}, {13, "triangle strip adj"}};

// What a playback call answered.
inline constexpr Named kPlaybackStatuses[] = {
    {vastel::kPlaybackOk, "ok"},
    {vastel::kPlaybackNotConnected, "not connected"},
    {vastel::kPlaybackAlreadyConnected, "already connected"},
    {vastel::kPlaybackPlayerNotFound, "player not found"},
    {vastel::kPlaybackPlayerFailed, "the player failed to start or ended before a channel"},
    {vastel::kPlaybackConnectTimedOut, "the player never completed the handshake in time"},
    {vastel::kPlaybackChannelBroken, "the player broke the channel's format"},
    {vastel::kPlaybackPortInUse, "port in use"},
    {vastel::kPlaybackPlayerTimedOut, "the player stopped answering or passed the exchange's time limit"},
    {vastel::kPlaybackChannelLost, "the player closed the channel or a transfer on it failed"},
    {vastel::kPlaybackOutOfMemory, "memory ran out"}};

} // namespace inspector
