// One fuzz input through the channel's readers: the first byte picks the reader, the rest is the peer's
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "playback/ChannelHelper.h"
#include "playback/MemoryChannel.h"
#include "playback/TCPChannel.h"

namespace playback_fuzz
{

// What a successful read gives must encode to bytes that read back to the same record.
template <class R> void CheckRoundTrip(const R& record)
{
    // The channel and this function share one buffer object, so the bytes that the helper writes
    // can be inspected and handed back to it.
    auto bytes = std::make_shared<vastel::MemoryChannel::Bytes>();
    channel::ChannelHelper helper(std::make_unique<vastel::MemoryChannel>(bytes));
    helper.WriteRecord(record);
    helper.Flush();
    // The written bytes become the input of the same channel, so the helper reads back its own
    // output. The flush comes first so that nothing is still held back when the copy is made.
    bytes->input = bytes->output;
    R back{};
    helper.ReadRecord(back);
    // Equality alone is not enough: bytes left over mean that the writer produced more than the
    // reader takes.
    if (!(back == record) || bytes->position != bytes->input.size())
        std::abort();
}

// A read that throws skips the round trip, so only records the reader accepted are encoded again.
template <class R> void ReadOne(channel::ChannelHelper& helper)
{
    R record{};
    helper.ReadRecord(record);
    CheckRoundTrip(record);
}

inline void DecodeInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const uint8_t selector = data[0];
    ++data;
    --size;
    // The remainder 8 (for example first byte 17) never reaches the switch. The parser gets a
    // pointer without a length, so the size has to be checked here.
    if (selector % 9 == 8)
    {
        if (size >= vastel::kHelloReplySize)
            (void)vastel::ParseHelloReply(data);
        return;
    }
    channel::ChannelHelper helper(std::make_unique<vastel::MemoryChannel>(data, size));
    try
    {
        switch (selector % 9)
        {
        case 0:
        {
            vastel::ReplayResults results;
            // One record is there before the read, so the comparison below also shows whether a
            // failed read disturbs results that were already held.
            results.tag2Records.resize(1);
            const vastel::ReplayResults before = results;
            try
            {
                helper.ReadReplayResults(results);
            }
            catch (const std::exception&)
            {
                if (!(results == before))
                    std::abort(); // nothing half-appended
                // Passed on so that the outer handlers still judge the kind of failure.
                throw;
            }
            break;
        }
        case 1:
            ReadOne<vastel::FetchedResults>(helper);
            break;
        case 2:
            ReadOne<vastel::QueryStringReply>(helper);
            break;
        case 3:
            ReadOne<vastel::Command6Reply>(helper);
            break;
        case 4:
            ReadOne<vastel::Command7Reply>(helper);
            break;
        case 5: // the player's side: the requests
            ReadOne<vastel::ReplayRequest>(helper);
            break;
        case 6:
            ReadOne<vastel::Command6Request>(helper);
            break;
        // Only the remainder 7 arrives here, since 8 has returned above.
        default:
            ReadOne<vastel::PlayerSettingsMessage>(helper);
            break;
        }
    }
    catch (const channel::ProtocolError&)
    {
        // A protocol error must leave the helper marked as broken. One thrown by the second
        // helper, inside CheckRoundTrip, also ends up here, where the outer helper is asked
        // although its own read succeeded. Exceptions of other kinds, such as std::length_error,
        // are not caught and end the run.
        if (!helper.IsBroken())
            std::abort();
    }
    catch (const std::runtime_error&)
    {
    }
}

} // namespace playback_fuzz
