// The playback client over a channel the host connected: statuses, what each operation sends, call-index
// shifts.
#include <gtest/gtest.h>

#include <cstring>

#include "playback/DXPlayback.h"
#include "playback/MemoryChannel.h"

namespace
{

using namespace vastel;
using Bytes = std::vector<uint8_t>;

struct FakeFrame final : IPlaybackFrameSource
{
    // The amount by which call indices are shifted between frame and capture; a test may change it
    // before connecting.
    uint64_t count = 1000;
    uint64_t PreFrameCallCount() const override { return count; }
    std::string CapturePath() const override { return "/frames/frame.capture"; }
};

// Reads back what the client wrote, with the player's own reader.
struct Sent
{
    // Must stay declared before the reader, whose channel is built from it in the constructor.
    std::shared_ptr<MemoryChannel::Bytes> bytes;
    channel::ChannelHelper reader;

    // Copies the written bytes, so a test may clear the client's output afterwards and still read
    // what was sent.
    explicit Sent(const Bytes& written)
        : bytes(std::make_shared<MemoryChannel::Bytes>()), reader(std::make_unique<MemoryChannel>(bytes))
    {
        bytes->input = written;
    }
    // Takes just the four bytes of the code. A command's payload must be read next, before Command
    // is called again, or the payload would be taken for a code.
    uint32_t Command()
    {
        uint32_t code = ~0u;
        reader.ReadValue(code);
        return code;
    }
    bool AtEnd() const { return bytes->position == bytes->input.size(); }
};

// The host's side: a playback connected over a memory channel whose replies the test prepares.
struct HostChannel : ::testing::Test
{
    // The frame, the settings and the bytes are declared before the playback and so outlive it;
    // its destructor still sends a command when connected.
    FakeFrame frame;
    PlaybackSettings settings;
    std::shared_ptr<MemoryChannel::Bytes> bytes = std::make_shared<MemoryChannel::Bytes>();
    std::unique_ptr<DXPlayback> playback;

    void Connect()
    {
        playback = std::make_unique<DXPlayback>(frame, settings);
        // Held as the interface type because Connect takes the caller's pointer by reference and
        // empties it on success.
        std::unique_ptr<INetworkChannel> channel = std::make_unique<MemoryChannel>(bytes);
        ASSERT_EQ(playback->Connect(channel), kPlaybackOk);
        EXPECT_EQ(channel, nullptr) << "the channel is taken over";
        // Drops the settings message sent on connecting, so each test's output starts with its own
        // first command.
        bytes->output.clear();
    }
    // The reply the player will send, written with the player's writers.
    template <class F> void Reply(F&& write)
    {
        // Written through a separate helper, so the reply leaves no trace in the client's output.
        // Bytes are appended, so several replies queue up, and all must be in place before the
        // call that reads them, since nothing else feeds the channel meanwhile.
        auto out = std::make_shared<MemoryChannel::Bytes>();
        channel::ChannelHelper player(std::make_unique<MemoryChannel>(out));
        write(player);
        player.Flush();
        bytes->input.insert(bytes->input.end(), out->output.begin(), out->output.end());
    }
};

TEST_F(HostChannel, ConnectSendsTheSettingsMessageFromTheHostRecord)
{
    settings.message2 = 2;
    settings.message3 = 3;
    settings.message4 = 4;
    settings.message5 = 5;
    // This value and stored0 below have no counterpart in the expected message, so neither may
    // show up in the fields compared.
    settings.message5Tail[0] = 0xEE;
    settings.message6 = 6;
    settings.message7 = 7;
    settings.message9 = 9;
    std::memcpy(settings.message10, "tenbytes", 8);
    settings.message17 = 17;
    settings.stored0 = 0xAA;
    settings.block88.texts[21] = "kept with the playback";
    playback = std::make_unique<DXPlayback>(frame, settings);
    // The text set in the host's record is available from the playback, though the message checked
    // below has no place for it.
    EXPECT_EQ(playback->Settings().block88.texts[21], "kept with the playback");
    std::unique_ptr<INetworkChannel> channel = std::make_unique<MemoryChannel>(bytes);
    ASSERT_EQ(playback->Connect(channel), kPlaybackOk);
    EXPECT_EQ(channel, nullptr);

    Sent sent(bytes->output);
    EXPECT_EQ(sent.Command(), channel::kCommandSettings);
    PlayerSettingsMessage message;
    sent.reader.ReadRecord(message);
    EXPECT_TRUE(sent.AtEnd());
    PlayerSettingsMessage expected;
    // The path comes from the frame source, not from the settings.
    expected.capturePath = "/frames/frame.capture";
    expected.field2 = 2;
    expected.field3 = 3;
    expected.field4 = 4;
    expected.field5 = 5;
    expected.field6 = 6;
    expected.field7 = 7;
    expected.field9 = 9;
    std::memcpy(expected.field10, "tenbytes", 8);
    expected.field17 = 17;
    EXPECT_EQ(message, expected);
    // Message and expectation start from the same initial values, so their equality alone would
    // not reveal what those are. These two checks pin them to all bits set.
    EXPECT_EQ(message.field11, ~0ull);
    EXPECT_EQ(message.field16, ~0u);

    // Connected already: 2, and the caller keeps its channel.
    std::unique_ptr<INetworkChannel> second = std::make_unique<MemoryChannel>(bytes);
    // The channel is refused while the first one stays in use, and ownership remains with the
    // caller.
    EXPECT_EQ(playback->Connect(second), kPlaybackAlreadyConnected);
    EXPECT_NE(second, nullptr);
}

TEST_F(HostChannel, OperationsOutsideAConnectionSendNothing)
{
    // Never connected, so each operation has to report that by its status before it touches any
    // channel.
    DXPlayback idle(frame, settings);
    FetchedResults fetched;
    ReplayResults results;
    QueryStringReply text;
    Command6Reply six;
    Command7Reply seven;
    EXPECT_EQ(idle.FetchResults(fetched), kPlaybackNotConnected);
    EXPECT_EQ(idle.ReplayRegion({}, results), kPlaybackNotConnected);
    EXPECT_EQ(idle.QueryString(text), kPlaybackNotConnected);
    EXPECT_EQ(idle.QueryCommand6({}, six), kPlaybackNotConnected);
    EXPECT_EQ(idle.QueryCommand7({1}, seven), kPlaybackNotConnected);
    EXPECT_EQ(idle.KeepAlive(), kPlaybackNotConnected);
    // Returns no status; on an idle playback it simply must do nothing.
    idle.Disconnect();

    Connect();
    playback->Disconnect();
    Sent sent(bytes->output);
    EXPECT_EQ(sent.Command(), channel::kCommandDisconnect);
    EXPECT_TRUE(sent.AtEnd());
    // With the first disconnect command removed, anything found at the end was sent by KeepAlive
    // or the second Disconnect.
    bytes->output.clear();
    EXPECT_EQ(playback->KeepAlive(), kPlaybackNotConnected);
    playback->Disconnect();
    EXPECT_TRUE(bytes->output.empty());
}

TEST_F(HostChannel, EachCommandSendsItsCodeAndRequestAndReadsItsReply)
{
    Connect();
    Reply(
        [](channel::ChannelHelper& p)
        {
            // Replies are consumed in the order of the calls below. This empty one answers
            // KeepAlive; without it, KeepAlive would take the reply meant for QueryCommand7 and
            // all later reads would be out of step.
            p.WriteRecord(Command7Reply{});
            p.WriteRecord(Command7Reply{2, 1, {{1}, {2, 3}}});
            p.WriteRecord(QueryStringReply{"name", {}, 1, 2, 3});
            p.WriteRecord(Command6Reply{6, 0, 1, "six", 1});
            FetchedResults fetched;
            fetched.value0 = 9;
            fetched.records.resize(1);
            p.WriteRecord(fetched);
        });
    EXPECT_EQ(playback->KeepAlive(), kPlaybackOk);
    Command7Reply seven;
    EXPECT_EQ(playback->QueryCommand7({5, 6}, seven), kPlaybackOk);
    EXPECT_EQ(seven, (Command7Reply{2, 1, {{1}, {2, 3}}}));
    QueryStringReply text;
    EXPECT_EQ(playback->QueryString(text), kPlaybackOk);
    EXPECT_EQ(text.text, "name");
    Command6Reply six;
    const Command6Request sixRequest{1, {{"a", "b", 0}}, "", "t", 0, 0, 0, 0, {}, {}};
    EXPECT_EQ(playback->QueryCommand6(sixRequest, six), kPlaybackOk);
    EXPECT_EQ(six.text, "six");
    FetchedResults fetched;
    EXPECT_EQ(playback->FetchResults(fetched), kPlaybackOk);
    EXPECT_EQ(fetched.value0, 9u);
    EXPECT_EQ(fetched.records.size(), 1u);
    // Each call read its own reply to the end and no further, so nothing is left over.
    EXPECT_EQ(bytes->position, bytes->input.size());

    // The same output is now decoded from the start, command by command, in the order of the
    // calls.
    Sent sent(bytes->output);
    // KeepAlive: the code 7 and eight zero bytes.
    EXPECT_EQ((Bytes(bytes->output.begin(), bytes->output.begin() + 12)),
              (Bytes{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sent.Command(), channel::kCommandQuery7);
    std::vector<uint64_t> values;
    // KeepAlive turns out to be command 7 with an empty list: four bytes of code and an 8-byte
    // count of zero.
    sent.reader.ReadPodList(values);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(sent.Command(), channel::kCommandQuery7);
    sent.reader.ReadPodList(values);
    EXPECT_EQ(values, (std::vector<uint64_t>{5, 6}));
    // This command has no payload, so the next code follows at once.
    EXPECT_EQ(sent.Command(), channel::kCommandQueryString);
    EXPECT_EQ(sent.Command(), channel::kCommandQuery6);
    Command6Request sixSent;
    sent.reader.ReadRecord(sixSent);
    EXPECT_EQ(sixSent, sixRequest);
    EXPECT_EQ(sent.Command(), channel::kCommandFetchResults);
    EXPECT_TRUE(sent.AtEnd());
}

TEST_F(HostChannel, ReplayShiftsCallIndicesBetweenFrameAndCapture)
{
    // With this count a 64-bit index 5 becomes 0x100000015, while a 32-bit index 1 becomes 0x11,
    // the count's low half 0x10 plus 1.
    frame.count = 0x1'0000'0010; // the 32-bit indices take the low half
    Connect();
    ReplayRequest request;
    request.blobs = {{0, 0, {}}};
    request.refEntries = {{{0, 5, {}}, 0, 0}};
    request.values = {{7, {}}};
    request.listEntries = {{0, 0, {}, {0, 1}}};
    request.pairs = {{0, 2}};
    Reply(
        [&](channel::ChannelHelper& p)
        {
            // The player answers in capture indices, and the client subtracts the count again:
            // count + 5 becomes 5.
            p.PutTag1Record({{0, frame.count + 5, {}}, 0, 0, 0, {}, {}});
            p.PutTag2Record({frame.count, 0, 0, ""});
            // A 32-bit index is shifted back by the low half alone: 0x13 less 0x10 gives 3.
            p.PutTag4Record({0, {{0x10 + 3, 0, 0, 0}}, {}});
            p.PutTag8Record({{0x10, 0, ""}});
            p.EndResults();
        });
    ReplayResults results;
    // Already in frame indices. Subtracting the count from 42 a second time would wrap around to a
    // huge number.
    results.tag2Records = {{42, 0, 0, "from an earlier replay"}};
    ASSERT_EQ(playback->ReplayRegion(request, results), kPlaybackOk);
    // The shift is applied to what is sent, so the host can reuse its request without the indices
    // adding up.
    EXPECT_EQ(request.blobs[0].callIndex, 0u) << "the host's request is not changed";

    Sent sent(bytes->output);
    EXPECT_EQ(sent.Command(), channel::kCommandReplay);
    ReplayRequest atPlayer;
    sent.reader.ReadRecord(atPlayer);
    EXPECT_EQ(atPlayer.blobs[0].callIndex, frame.count);
    EXPECT_EQ(atPlayer.refEntries[0].ref.callIndex, frame.count + 5);
    EXPECT_EQ(atPlayer.values[0].callIndex, frame.count + 7);
    // Indices 0 and 1 plus 0x10; the upper half of the count does not fit and is dropped.
    EXPECT_EQ(atPlayer.listEntries[0].callIndices, (std::vector<uint32_t>{0x10, 0x11}));
    EXPECT_EQ(atPlayer.pairs[0], (CallPair{frame.count, frame.count + 2}));

    // The new record is added behind the earlier one, which is why the shift has to begin at the
    // records of this reply.
    ASSERT_EQ(results.tag2Records.size(), 2u);
    EXPECT_EQ(results.tag2Records[0].callIndex, 42u) << "records of an earlier reply are not shifted again";
    EXPECT_EQ(results.tag2Records[1].callIndex, 0u);
    EXPECT_EQ(results.tag1Records[0].ref.callIndex, 5u);
    EXPECT_EQ(results.tag4Records[0].entries[0].callIndex, 3u);
    EXPECT_EQ(results.tag8Records[0].callIndex, 0u);
}

TEST_F(HostChannel, ABrokenReplyIsAStatusAndTheChannelIsNotUsedAgain)
{
    Connect();
    // A lone byte 42 is no known tag, so the reader reports a format violation, which the client
    // turns into a status instead of an exception.
    Reply([](channel::ChannelHelper& p) { p.WriteValue(uint8_t{42}); });
    ReplayResults results;
    EXPECT_EQ(playback->ReplayRegion({}, results), kPlaybackChannelBroken);
    EXPECT_EQ(results, ReplayResults{});
    EXPECT_FALSE(playback->IsConnected());
    // Removes the replay command, so the final check covers both the refused KeepAlive and the
    // destruction.
    bytes->output.clear();
    EXPECT_EQ(playback->KeepAlive(), kPlaybackNotConnected);
    // Unlike a connected playback, this one must not send a disconnect command when destroyed.
    playback.reset();
    EXPECT_TRUE(bytes->output.empty()) << "nothing more reaches a channel that broke";
}

TEST_F(HostChannel, DestroyingAConnectedPlaybackAsksThePlayerToStop)
{
    Connect();
    // The shared bytes outlive the playback and its channel, so what the destructor wrote can
    // still be read.
    playback.reset();
    Sent sent(bytes->output);
    EXPECT_EQ(sent.Command(), channel::kCommandDisconnect);
    EXPECT_TRUE(sent.AtEnd());
}

} // namespace
