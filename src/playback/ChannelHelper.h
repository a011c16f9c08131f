// The player channel's encoding: values, strings and lists on an INetworkChannel, every request, reply and
// the replay result stream.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "vastel/INetworkChannel.h"
#include "vastel/PlaybackRecords.h"

namespace vastel
{

// The writing side of the replay result stream, used by the player.
class IPlaybackResultStorage
{
public:
    virtual void PutTag8Record(const std::vector<Tag8Record>& records) = 0;
    virtual void PutTag7Record(const Tag7Record& record) = 0;
    virtual void PutTag4Record(const Tag4Record& record) = 0;
    virtual void PutTag6Record(const std::vector<Tag6Pair>& pairs) = 0;
    virtual void PutTag5Record(const Tag5Record& record) = 0;
    virtual void PutTag3Record(const Tag3Record& record) = 0;
    virtual void PutTag2Record(const Tag2Record& record) = 0;
    virtual void PutTag1Record(const Tag1Record& record) = 0;
    virtual void SetPending() = 0;
    virtual void EndResults() = 0;

protected:
    ~IPlaybackResultStorage() = default;
};

// The message that follows command 0; the u32 fields start at the player's defaults until the settings
// overwrite them, and the all-ones fields are constants of the message.
struct PlayerSettingsMessage
{
    std::string capturePath;
    uint8_t field2 = 0;
    uint8_t field4 = 0;
    uint32_t field3 = 100;
    uint32_t field6 = 3;
    uint8_t field7 = 0;
    uint8_t field8 = 0;
    uint64_t field11 = ~0ull;
    uint32_t field12 = ~0u;
    uint32_t field13 = ~0u;
    uint64_t field14 = ~0ull;
    uint32_t field15 = ~0u;
    uint32_t field16 = ~0u;
    uint8_t field5 = 0;
    uint32_t field9 = 0;
    uint8_t field10[8] = {};
    uint8_t field17 = 0;
    bool operator==(const PlayerSettingsMessage&) const = default;
};

} // namespace vastel

namespace channel
{

static_assert(std::endian::native == std::endian::little, "the channel carries values in memory order");

// Command codes of the player channel.
enum Command : uint32_t
{
    kCommandSettings = 0,
    kCommandDisconnect = 1,
    kCommandReplay = 2,
    kCommandFetchResults = 3,
    kCommandQueryString = 5,
    kCommandQuery6 = 6,
    kCommandQuery7 = 7,
};

// Bounds on what a peer may announce, checked before anything is allocated.
inline constexpr uint64_t kMaxItemBytes = 1ull << 30;   // one string, byte list or list of plain elements
inline constexpr uint64_t kMaxListCount = 1ull << 20;   // elements of one list of records or strings
inline constexpr uint64_t kMaxStreamItems = 1ull << 20; // items of one result stream
// What one reply may hold in all (its items' announced bytes and the records they make), unless set
// otherwise: an item at the cap, with room beside it for the rest of its reply.
inline constexpr uint64_t kReplyRoomBesideAnItem = 64ull << 20;
inline constexpr uint64_t kDefaultReplyBudget = kMaxItemBytes + kReplyRoomBesideAnItem;

// Room for the needed count of elements in a list whose announced count is given: doubling as the elements
// arrive, never past the announced count (which was checked and charged), so that what a peer only announced
// takes no memory, and a list that came whole holds no more room than it announced.
template <class List> void MakeRoomWithin(List& list, uint64_t needed, uint64_t announced)
{
    if (needed <= list.capacity())
        return;
    const uint64_t doubled = 2 * static_cast<uint64_t>(list.capacity());
    list.reserve(static_cast<size_t>(std::min(announced, std::max(needed, doubled))));
}
// The same for a string, whose own reserve may double past what it is asked: its text moves into room made
// from empty, which is what it is asked.
inline void MakeRoomWithin(std::string& text, uint64_t needed, uint64_t announced)
{
    if (needed <= text.capacity())
        return;
    const uint64_t doubled = 2 * static_cast<uint64_t>(text.capacity());
    std::string larger;
    larger.reserve(static_cast<size_t>(std::min(announced, std::max(needed, doubled))));
    larger.append(text);
    text = std::move(larger);
}

// The peer broke the channel's format; the channel is not used again.
class ProtocolError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

template <class T>
concept Plain = std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>;

class ChannelHelper final : public vastel::IPlaybackResultStorage
{
public:
    ChannelHelper() = default;
    explicit ChannelHelper(std::unique_ptr<vastel::INetworkChannel> connection)
        : m_connection(std::move(connection))
    {
    }
    ~ChannelHelper() = default;
    ChannelHelper(const ChannelHelper&) = delete;
    ChannelHelper& operator=(const ChannelHelper&) = delete;

    // Takes over a connection, releasing the one held before; a new connection is not broken.
    void SetConnection(std::unique_ptr<vastel::INetworkChannel> connection);
    void ReleaseConnection() { SetConnection(nullptr); }
    bool HasConnection() const { return m_connection != nullptr; }
    // True after a protocol violation: every transfer then throws ProtocolError until a new connection.
    bool IsBroken() const { return m_broken; }
    bool Pending() const { return m_pending; }
    const vastel::INetworkChannel* Connection() const { return m_connection.get(); }
    vastel::INetworkChannel* Connection() { return m_connection.get(); }
    // The bytes one reply may hold; more is a format violation.
    void SetReplyBudget(uint64_t bytes) { m_replyBudget = bytes; }

    // Writers. Written bytes are gathered and handed to the connection as one transfer by Flush, which every
    // read does first, so a request costs one write whatever its number of fields.
    void SendCommand(uint32_t code) { WriteValue(code); }
    template <Plain T> void WriteValue(const T& value) { WriteBytes(&value, sizeof value); }
    void WriteBytes(const void* data, uint64_t count)
    {
        CheckUsable();
        // Most fields are a few bytes: they go straight into the gathered request.
        if (count <= kGatherBytes - m_out.size())
        {
            const auto* bytes = static_cast<const uint8_t*>(data);
            m_out.insert(m_out.end(), bytes, bytes + count);
            return;
        }
        WriteLarge(data, count);
    }
    void WriteString(const std::string& text);
    template <Plain T> void WritePodList(const std::vector<T>& list)
    {
        const uint64_t bytes = list.size() * sizeof(T);
        WriteValue(bytes);
        if (bytes != 0)
            WriteBytes(list.data(), bytes);
    }
    void WriteStringList(const std::vector<std::string>& list);
    void Flush();

    // Readers.
    template <Plain T> void ReadValue(T& value) { ReadBytes(&value, sizeof value); }
    void ReadBytes(void* data, uint64_t count)
    {
        CheckUsable();
        if (!m_out.empty())
            Flush();
        if (m_connection->Read(data, count) != count)
            throw std::runtime_error("Unable to receive data.");
    }
    void ReadString(std::string& text);
    template <Plain T> void ReadPodList(std::vector<T>& list);
    void ReadStringList(std::vector<std::string>& list);

    // Each read not nested in another starts a reply, whose items share the reply budget.
    class ReplyScope
    {
    public:
        explicit ReplyScope(ChannelHelper& channel) : m_channel(channel)
        {
            if (m_channel.m_replyDepth++ == 0)
                m_channel.m_replyCharged = 0;
        }
        ~ReplyScope() { --m_channel.m_replyDepth; }
        ReplyScope(const ReplyScope&) = delete;
        ReplyScope& operator=(const ReplyScope&) = delete;

    private:
        ChannelHelper& m_channel;
    };

    // Records of the commands, in their wire order. A reader fills the caller's record only once the whole
    // reply has arrived; on failure the record is unchanged.
    template <class R> void WriteRecord(const R& record);
    template <class R> void ReadRecord(R& record);

    void WritePlayerSettings(const vastel::PlayerSettingsMessage& message) { WriteRecord(message); }
    void WriteReplayRequest(const vastel::ReplayRequest& request) { WriteRecord(request); }
    void WriteCommand6Request(const vastel::Command6Request& request) { WriteRecord(request); }
    void WriteCommand7Request(const std::vector<uint64_t>& values) { WritePodList(values); }
    void ReadFetchedResults(vastel::FetchedResults& results) { ReadRecord(results); }
    void ReadQueryStringReply(vastel::QueryStringReply& reply) { ReadRecord(reply); }
    void ReadCommand6Reply(vastel::Command6Reply& reply) { ReadRecord(reply); }
    void ReadCommand7Reply(vastel::Command7Reply& reply) { ReadRecord(reply); }

    // One result stream as it arrived: what ReadReplayStream read, merged into the caller's results by Merge.
    struct ReplayStream
    {
        vastel::ReplayResults results;
        bool hasTag7 = false;
        bool hasTag8 = false;
    };
    ReplayStream ReadReplayStream();
    // Appended lists grow, pending is overwritten, tag 7 and tag 8 records replace the earlier ones when
    // sent. All or nothing: the room is made first, so a failed allocation leaves results as they were.
    static void Merge(ReplayStream&& stream, vastel::ReplayResults& results);
    void ReadReplayResults(vastel::ReplayResults& results) { Merge(ReadReplayStream(), results); }

    // The result stream's writer.
    void PutTag8Record(const std::vector<vastel::Tag8Record>& records) override;
    void PutTag7Record(const vastel::Tag7Record& record) override;
    void PutTag4Record(const vastel::Tag4Record& record) override;
    void PutTag6Record(const std::vector<vastel::Tag6Pair>& pairs) override;
    void PutTag5Record(const vastel::Tag5Record& record) override;
    void PutTag3Record(const vastel::Tag3Record& record) override;
    void PutTag2Record(const vastel::Tag2Record& record) override;
    void PutTag1Record(const vastel::Tag1Record& record) override;
    void SetPending() override { m_pending = true; }
    void EndResults() override;

    // Marks the channel broken and throws ProtocolError with the reason.
    [[noreturn]] void Violation(const std::string& reason);
    // The checked length of an announced item of elementSize-byte elements, charged to the reply.
    uint64_t CheckedByteCount(uint64_t bytes, uint64_t elementSize, const char* what);
    // The checked count of an announced list whose elements take elementSize bytes each, charged to the
    // reply.
    uint64_t CheckedCount(uint64_t count, uint64_t elementSize, const char* what);
    // Charges bytes the reply makes to its budget; a violation past it.
    void Charge(uint64_t bytes, const char* what);

    // Writes are gathered up to this many bytes; a larger block goes to the connection on its own.
    static constexpr size_t kGatherBytes = 64 * 1024;

private:
    void CheckUsable() const
    {
        if (m_broken || !m_connection)
            Unusable();
    }
    [[noreturn]] void Unusable() const;
    void WriteLarge(const void* data, uint64_t count);

    std::unique_ptr<vastel::INetworkChannel> m_connection;
    bool m_pending = false;
    bool m_broken = false;
    std::vector<uint8_t> m_out;
    uint64_t m_replyBudget = kDefaultReplyBudget;
    uint64_t m_replyCharged = 0;
    int m_replyDepth = 0;
};

} // namespace channel

#include "playback/WireFormat.h"

namespace channel
{

template <Plain T> void ChannelHelper::ReadPodList(std::vector<T>& list)
{
    ReplyScope reply{*this};
    uint64_t bytes = 0;
    ReadValue(bytes);
    const uint64_t count = CheckedByteCount(bytes, sizeof(T), "list") / sizeof(T);
    // Read a step at a time into room that grows with what arrived.
    constexpr uint64_t kStep = (1u << 20) / sizeof(T) + 1;
    std::vector<T> received;
    for (uint64_t done = 0; done < count;)
    {
        const uint64_t n = std::min(kStep, count - done);
        MakeRoomWithin(received, done + n, count);
        received.resize(static_cast<size_t>(done + n));
        ReadBytes(received.data() + done, n * sizeof(T));
        done += n;
    }
    list = std::move(received);
}

template <class R> void ChannelHelper::WriteRecord(const R& record)
{
    wire::Writer writer{*this};
    wire::Fields(writer, record);
}

template <class R> void ChannelHelper::ReadRecord(R& record)
{
    ReplyScope reply{*this};
    R staged = record;
    wire::Reader reader{*this};
    wire::Fields(reader, staged);
    record = std::move(staged);
}

} // namespace channel
