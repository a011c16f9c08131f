// The wire order of every record of the player channel, written once and used for both directions.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

// Included by ChannelHelper.h after the class.
namespace channel::wire
{

template <class R, class T>
concept Is = std::same_as<std::remove_const_t<R>, T>;

// Writes each field with the channel's writers.
struct Writer
{
    ChannelHelper& channel;

    template <Plain T> void Value(const T& value) { channel.WriteValue(value); }
    void Text(const std::string& text) { channel.WriteString(text); }
    template <Plain T> void PodList(const std::vector<T>& list) { channel.WritePodList(list); }
    void Texts(const std::vector<std::string>& list) { channel.WriteStringList(list); }
    void Texts32(const std::vector<std::string>& list)
    {
        channel.WriteValue(Count32(list.size()));
        for (const auto& text : list)
            channel.WriteString(text);
    }
    template <class R> void Records(const std::vector<R>& list)
    {
        channel.WriteValue(static_cast<uint64_t>(list.size()));
        for (const auto& record : list)
            Fields(*this, record);
    }
    template <class R> void Records32(const std::vector<R>& list)
    {
        channel.WriteValue(Count32(list.size()));
        for (const auto& record : list)
            Fields(*this, record);
    }

    static uint32_t Count32(size_t size)
    {
        if (size > std::numeric_limits<uint32_t>::max())
            throw std::length_error("A list is too long for its 32-bit count.");
        return static_cast<uint32_t>(size);
    }
};

// Reads each field in place with the channel's checked readers.
struct Reader
{
    ChannelHelper& channel;

    template <Plain T> void Value(T& value) { channel.ReadValue(value); }
    void Text(std::string& text) { channel.ReadString(text); }
    template <Plain T> void PodList(std::vector<T>& list) { channel.ReadPodList(list); }
    void Texts(std::vector<std::string>& list) { channel.ReadStringList(list); }
    // Appends to the list, as the record kind with 32-bit counts asks.
    void Texts32(std::vector<std::string>& list)
    {
        uint32_t count = 0;
        channel.ReadValue(count);
        channel.CheckedCount(count, sizeof(std::string), "string list");
        const uint64_t total = list.size() + count;
        for (uint32_t i = 0; i < count; ++i)
        {
            MakeRoomWithin(list, list.size() + 1, total);
            channel.ReadString(list.emplace_back());
        }
    }
    // Resize semantics: the records already there are read again in place (keeping what is not transferred),
    // new ones are default-constructed as they arrive, surplus ones dropped. Every list's announced count is
    // charged to the reply first; its room grows as its records arrive, never past that count.
    template <class R> void Records(std::vector<R>& list)
    {
        uint64_t count = 0;
        channel.ReadValue(count);
        channel.CheckedCount(count, sizeof(R), "record list");
        for (uint64_t i = 0; i < count; ++i)
        {
            if (i == list.size())
                MakeRoomWithin(list, i + 1, count);
            Fields(*this, i < list.size() ? list[i] : list.emplace_back());
        }
        if (list.size() > count)
            list.erase(list.begin() + static_cast<ptrdiff_t>(count), list.end());
    }
    template <class R> void Records32(std::vector<R>& list)
    {
        uint32_t count = 0;
        channel.ReadValue(count);
        channel.CheckedCount(count, sizeof(R), "record list");
        const uint64_t total = list.size() + count;
        for (uint32_t i = 0; i < count; ++i)
        {
            MakeRoomWithin(list, list.size() + 1, total);
            Fields(*this, list.emplace_back());
        }
    }
};

template <class Io> void Fields(Io& io, Is<std::vector<uint32_t>> auto& list)
{
    io.PodList(list);
}

template <class Io> void Fields(Io& io, Is<vastel::Tag6Pair> auto& pair)
{
    io.Value(pair.first);
    io.Value(pair.second);
}

template <class Io> void Fields(Io& io, Is<vastel::PlayerSettingsMessage> auto& m)
{
    io.Text(m.capturePath);
    io.Value(m.field2);
    io.Value(m.field3);
    io.Value(m.field4);
    io.Value(m.field5);
    io.Value(m.field6);
    io.Value(m.field7);
    io.Value(m.field8);
    io.Value(m.field9);
    io.Value(m.field10);
    io.Value(m.field11);
    io.Value(m.field12);
    io.Value(m.field13);
    io.Value(m.field14);
    io.Value(m.field15);
    io.Value(m.field16);
    io.Value(m.field17);
}

template <class Io> void Fields(Io& io, Is<vastel::CallRef> auto& r)
{
    io.Value(r.value0);
    io.Value(r.callIndex);
    io.Value(r.values);
}

template <class Io> void Fields(Io& io, Is<vastel::CallRefEntry> auto& r)
{
    Fields(io, r.ref);
    io.Value(r.value48);
    io.Value(r.value56);
}

template <class Io> void Fields(Io& io, Is<vastel::CallBlob> auto& r)
{
    io.Value(r.value0);
    io.Value(r.callIndex);
    io.PodList(r.bytes);
}

template <class Io> void Fields(Io& io, Is<vastel::CallListEntry> auto& r)
{
    io.Value(r.value0);
    io.Value(r.value8);
    io.Value(r.values);
    io.PodList(r.callIndices);
}

template <class Io> void Fields(Io& io, Is<vastel::ReplayRequest> auto& r)
{
    io.PodList(r.bytes0);
    io.Records(r.blobs);
    io.Value(r.value176);
    io.PodList(r.pairs);
    io.Value(r.flag241);
    io.Value(r.flag242);
    io.Records(r.refEntries);
    io.PodList(r.values);
    io.PodList(r.list96);
    io.Records(r.listEntries);
    io.PodList(r.list144);
    io.Value(r.flag240);
}

template <class Io> void Fields(Io& io, Is<vastel::PlaybackResultRecord> auto& r)
{
    io.Value(r.value0);
    io.Value(r.value4);
    io.PodList(r.list8);
    io.Value(r.value32);
    io.PodList(r.list40);
    io.Value(r.value64);
    io.Value(r.value65);
    for (auto& text : r.texts)
        io.Text(text);
    io.Value(r.value264);
    io.Text(r.text272);
    io.Value(r.value304);
    io.Value(r.value312);
    io.Value(r.value320);
    io.Value(r.value328);
    io.Value(r.value332);
    io.Value(r.value336);
}

template <class Io> void Fields(Io& io, Is<vastel::FetchedResults> auto& r)
{
    io.Value(r.value0);
    io.Records(r.records);
}

template <class Io> void Fields(Io& io, Is<vastel::QueryStringReply> auto& r)
{
    io.Text(r.text);
    io.Value(r.value60);
    io.Value(r.value64);
    io.Value(r.value68);
}

template <class Io> void Fields(Io& io, Is<vastel::Command6Entry> auto& r)
{
    io.Text(r.second);
    io.Text(r.first);
    io.Value(r.flag);
}

template <class Io> void Fields(Io& io, Is<vastel::Command6Request> auto& r)
{
    io.Value(r.value0);
    io.Records(r.entries);
    io.Text(r.text64);
    io.Value(r.value96);
    io.Text(r.text32);
    io.Value(r.value100);
    io.Value(r.value104);
    io.Value(r.flag108);
    io.Texts(r.texts112);
    io.Texts(r.texts136);
}

template <class Io> void Fields(Io& io, Is<vastel::Command6Reply> auto& r)
{
    io.Value(r.value0);
    io.Value(r.value4);
    io.Value(r.value8);
    io.Text(r.text);
    io.Value(r.flag);
}

template <class Io> void Fields(Io& io, Is<vastel::Command7Reply> auto& r)
{
    io.Value(r.value0);
    io.Value(r.flag);
    io.Records(r.lists);
}

template <class Io> void Fields(Io& io, Is<vastel::Tag1Record> auto& r)
{
    Fields(io, r.ref);
    io.Value(r.value48);
    io.Value(r.value56);
    io.Value(r.value60);
    io.PodList(r.bytes);
    io.PodList(r.blocks);
}

template <class Io> void Fields(Io& io, Is<vastel::Tag2Record> auto& r)
{
    io.Value(r.callIndex);
    io.Value(r.value12);
    io.Value(r.value8);
    io.Text(r.text);
}

template <class Io> void Fields(Io& io, Is<vastel::Tag3Entry> auto& r)
{
    io.Value(r.value0);
    io.Value(r.value8);
    io.Value(r.value20);
    io.Value(r.value24);
    io.Text(r.text);
}

template <class Io> void Fields(Io& io, Is<vastel::Tag3Record> auto& r)
{
    io.Value(r.value0);
    io.Value(r.value4);
    io.Value(r.value8);
    io.Text(r.text16);
    io.Text(r.text56);
    io.Value(r.value88);
    io.Value(r.value96);
    io.Value(r.value104);
    io.Records32(r.entries);
    io.Texts32(r.texts);
    io.Value(r.value160);
}

template <class Io> void Fields(Io& io, Is<vastel::Tag4Entry> auto& r)
{
    io.Value(r.callIndex);
    io.Value(r.value4);
    io.Value(r.value8);
    io.Value(r.value16);
}

template <class Io> void Fields(Io& io, Is<vastel::Tag4Record> auto& r)
{
    io.Value(r.value0);
    io.PodList(r.bytes);
    io.Records(r.entries);
}

template <class Io> void Fields(Io& io, Is<vastel::Tag5Record> auto& r)
{
    io.Value(r.value0);
    io.PodList(r.values);
}

template <class Io> void Fields(Io& io, Is<vastel::Tag7Record> auto& r)
{
    io.Value(r.value32);
    io.PodList(r.bytes);
    io.Value(r.value64);
}

template <class Io> void Fields(Io& io, Is<vastel::Tag8Record> auto& r)
{
    io.Value(r.callIndex);
    io.Value(r.value4);
    io.Text(r.text);
}

} // namespace channel::wire
