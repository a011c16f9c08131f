// The player channel's encoding over a connection: checked readers, gathered writes, the result stream.
#include "playback/ChannelHelper.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

namespace channel
{

namespace
{

// Room in to for more elements, growing as an insertion would (so a host that keeps one results record for
// many replies does not copy it for each); may throw, changing nothing.
template <class T> void MakeRoom(std::vector<T>& to, const std::vector<T>& more)
{
    const size_t needed = to.size() + more.size();
    if (needed > to.capacity())
        to.reserve(std::max(needed, 2 * to.size()));
}

// Appends into room already made: nothing is allocated and moving cannot fail.
template <class T> void Append(std::vector<T>& to, std::vector<T>&& from) noexcept
{
    static_assert(std::is_nothrow_move_constructible_v<T>);
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

} // namespace

void ChannelHelper::SetConnection(std::unique_ptr<vastel::INetworkChannel> connection)
{
    m_out.clear();
    m_connection = std::move(connection);
    m_broken = false;
}

void ChannelHelper::Unusable() const
{
    if (m_broken)
        throw ProtocolError("The player channel was broken by an earlier format violation.");
    throw std::invalid_argument("No valid connection provided to transmit data.");
}

void ChannelHelper::Violation(const std::string& reason)
{
    m_broken = true;
    m_out.clear();
    throw ProtocolError(reason);
}

uint64_t ChannelHelper::CheckedByteCount(uint64_t bytes, uint64_t elementSize, const char* what)
{
    if (bytes % elementSize != 0)
        Violation("A " + std::string(what) + " of " + std::to_string(bytes) +
                  " bytes is not a whole number of " + std::to_string(elementSize) + "-byte elements.");
    if (bytes > kMaxItemBytes)
        Violation("A " + std::string(what) + " of " + std::to_string(bytes) +
                  " bytes is over the limit of one item, " + std::to_string(kMaxItemBytes) + " bytes.");
    Charge(bytes, what);
    return bytes;
}

uint64_t ChannelHelper::CheckedCount(uint64_t count, uint64_t elementSize, const char* what)
{
    if (count > kMaxListCount)
        Violation("A " + std::string(what) + " of " + std::to_string(count) +
                  " elements is over the limit of one list, " + std::to_string(kMaxListCount) + " elements.");
    Charge(count * elementSize, what); // both are small: no overflow
    return count;
}

void ChannelHelper::Charge(uint64_t bytes, const char* what)
{
    if (bytes > m_replyBudget - std::min(m_replyCharged, m_replyBudget))
        Violation("A " + std::string(what) + " of " + std::to_string(bytes) +
                  " bytes takes the reply past the limit of the whole reply, its budget of " +
                  std::to_string(m_replyBudget) + " bytes (" + std::to_string(m_replyCharged) +
                  " bytes already).");
    m_replyCharged += bytes;
}

void ChannelHelper::WriteLarge(const void* data, uint64_t count)
{
    Flush();
    if (count < kGatherBytes)
    {
        WriteBytes(data, count);
        return;
    }
    if (m_connection->Write(data, count) != count)
        throw std::runtime_error("Unable to transmit data.");
}

void ChannelHelper::Flush()
{
    if (m_out.empty())
        return;
    CheckUsable();
    const uint64_t size = m_out.size();
    const uint64_t written = m_connection->Write(m_out.data(), size);
    m_out.clear();
    if (written != size)
        throw std::runtime_error("Unable to transmit data.");
}

void ChannelHelper::WriteString(const std::string& text)
{
    WriteValue(static_cast<uint64_t>(text.size()));
    WriteBytes(text.data(), text.size());
}

void ChannelHelper::WriteStringList(const std::vector<std::string>& list)
{
    WriteValue(static_cast<uint64_t>(list.size()));
    for (const auto& text : list)
        WriteString(text);
}

void ChannelHelper::ReadString(std::string& text)
{
    ReplyScope reply{*this};
    uint64_t length = 0;
    ReadValue(length);
    CheckedByteCount(length, 1, "string");
    // Room that grows with what arrived, as for a list of plain elements.
    constexpr uint64_t kStep = 1u << 20;
    std::string received;
    for (uint64_t done = 0; done < length;)
    {
        const uint64_t n = std::min(kStep, length - done);
        MakeRoomWithin(received, done + n, length);
        received.resize(static_cast<size_t>(done + n));
        ReadBytes(received.data() + done, n);
        done += n;
    }
    text = std::move(received);
}

void ChannelHelper::ReadStringList(std::vector<std::string>& list)
{
    ReplyScope reply{*this};
    uint64_t count = 0;
    ReadValue(count);
    CheckedCount(count, sizeof(std::string), "string list");
    std::vector<std::string> received;
    for (uint64_t i = 0; i < count; ++i)
    {
        MakeRoomWithin(received, i + 1, count);
        ReadString(received.emplace_back());
    }
    list = std::move(received);
}

ChannelHelper::ReplayStream ChannelHelper::ReadReplayStream()
{
    ReplyScope reply{*this};
    ReplayStream stream;
    auto& r = stream.results;
    wire::Reader reader{*this};
    for (uint64_t items = 0;; ++items)
    {
        if (items == kMaxStreamItems)
            Violation("A result stream of more than " + std::to_string(kMaxStreamItems) + " items.");
        uint8_t tag = 0;
        ReadValue(tag);
        switch (tag)
        {
        case 0:
            ReadValue(r.pending);
            return stream;
        case 1:
            Charge(sizeof r.tag1Records.front(), "result record");
            wire::Fields(reader, r.tag1Records.emplace_back());
            break;
        case 2:
            Charge(sizeof r.tag2Records.front(), "result record");
            wire::Fields(reader, r.tag2Records.emplace_back());
            break;
        case 3:
            Charge(sizeof r.tag3Records.front(), "result record");
            wire::Fields(reader, r.tag3Records.emplace_back());
            break;
        case 4:
            Charge(sizeof r.tag4Records.front(), "result record");
            wire::Fields(reader, r.tag4Records.emplace_back());
            break;
        case 5:
            Charge(sizeof r.tag5Records.front(), "result record");
            wire::Fields(reader, r.tag5Records.emplace_back());
            break;
        case 6:
            Charge(sizeof r.tag6Lists.front(), "result list");
            reader.Records(r.tag6Lists.emplace_back());
            break;
        // Tags 7 and 8 replace what came before, yet each item is charged what it takes, so that a stream of
        // them is bounded by the budget like any other.
        case 7:
            Charge(sizeof r.tag7, "result record");
            wire::Fields(reader, r.tag7);
            stream.hasTag7 = true;
            break;
        case 8:
            Charge(sizeof r.tag8Records, "result list");
            reader.Records(r.tag8Records);
            stream.hasTag8 = true;
            break;
        default:
            Violation("Unknown result record tag " + std::to_string(tag) + ".");
        }
    }
}

void ChannelHelper::Merge(ReplayStream&& stream, vastel::ReplayResults& results)
{
    auto& s = stream.results;
    MakeRoom(results.tag1Records, s.tag1Records);
    MakeRoom(results.tag2Records, s.tag2Records);
    MakeRoom(results.tag3Records, s.tag3Records);
    MakeRoom(results.tag4Records, s.tag4Records);
    MakeRoom(results.tag5Records, s.tag5Records);
    MakeRoom(results.tag6Lists, s.tag6Lists);
    results.pending = s.pending;
    Append(results.tag1Records, std::move(s.tag1Records));
    Append(results.tag2Records, std::move(s.tag2Records));
    Append(results.tag3Records, std::move(s.tag3Records));
    Append(results.tag4Records, std::move(s.tag4Records));
    Append(results.tag5Records, std::move(s.tag5Records));
    Append(results.tag6Lists, std::move(s.tag6Lists));
    if (stream.hasTag7)
    {
        results.tag7.value32 = s.tag7.value32;
        results.tag7.bytes = std::move(s.tag7.bytes);
        results.tag7.value64 = s.tag7.value64;
    }
    if (stream.hasTag8)
        results.tag8Records = std::move(s.tag8Records);
}

namespace
{

template <class R> void PutTagged(ChannelHelper& channel, uint8_t tag, const R& record)
{
    channel.WriteValue(tag);
    wire::Writer writer{channel};
    wire::Fields(writer, record);
}

template <class R> void PutTaggedList(ChannelHelper& channel, uint8_t tag, const std::vector<R>& list)
{
    channel.WriteValue(tag);
    wire::Writer writer{channel};
    writer.Records(list);
}

} // namespace

void ChannelHelper::PutTag8Record(const std::vector<vastel::Tag8Record>& records)
{
    PutTaggedList(*this, 8, records);
}
void ChannelHelper::PutTag7Record(const vastel::Tag7Record& record)
{
    PutTagged(*this, 7, record);
}
void ChannelHelper::PutTag4Record(const vastel::Tag4Record& record)
{
    PutTagged(*this, 4, record);
}
void ChannelHelper::PutTag6Record(const std::vector<vastel::Tag6Pair>& pairs)
{
    PutTaggedList(*this, 6, pairs);
}
void ChannelHelper::PutTag5Record(const vastel::Tag5Record& record)
{
    PutTagged(*this, 5, record);
}
void ChannelHelper::PutTag3Record(const vastel::Tag3Record& record)
{
    PutTagged(*this, 3, record);
}
void ChannelHelper::PutTag2Record(const vastel::Tag2Record& record)
{
    PutTagged(*this, 2, record);
}
void ChannelHelper::PutTag1Record(const vastel::Tag1Record& record)
{
    PutTagged(*this, 1, record);
}

void ChannelHelper::EndResults()
{
    WriteValue(uint8_t{0});
    WriteValue(static_cast<uint8_t>(m_pending ? 1 : 0));
    m_pending = false;
    Flush();
}

} // namespace channel
