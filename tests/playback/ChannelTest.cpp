// The player channel's encoding: single items, every record's wire order, the result stream and broken input.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "playback/ChannelHelper.h"
#include "playback/MemoryChannel.h"

namespace
{

using namespace vastel;
using Bytes = std::vector<uint8_t>;
using channel::ChannelHelper;

// A helper over a memory channel whose input and output the test can see.
struct Wire
{
    // Shared with the channel, which is moved into the helper and out of the test's reach, so this
    // pointer is how a test sees the traffic. It must stay declared before the helper, whose
    // initializer uses it.
    std::shared_ptr<MemoryChannel::Bytes> bytes = std::make_shared<MemoryChannel::Bytes>();
    ChannelHelper helper{std::make_unique<MemoryChannel>(bytes)};

    // The helper holds written data back until Flush, so reading the output without it could miss
    // the latest items. The result refers to the live buffer: copy it if it must outlast Loop.
    const Bytes& Written()
    {
        helper.Flush();
        return bytes->output;
    }
    // What was written becomes the input to read back.
    void Loop()
    {
        // The copy has to come before the clear, because Written returns a reference to the very
        // output being emptied.
        bytes->input = Written();
        bytes->output.clear();
        bytes->position = 0;
    }
};

// Appends the value's bytes as they lie in memory, without conversion. The type decides the width:
// Put<uint64_t>(out, 12) adds eight bytes, a uint32_t argument without an explicit type adds four.
template <class T> void Put(Bytes& out, T value)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

// Writes a record and reads it into a freshly initialized one, so a field that is not transferred
// comes back with its initial value, not the one the caller set.
template <class R> R RoundTrip(const R& record)
{
    Wire wire;
    wire.helper.WriteRecord(record);
    wire.Loop();
    R back{};
    wire.helper.ReadRecord(back);
    // Comparing records cannot show a reader that stops early when the skipped field holds its
    // initial value; the position can.
    EXPECT_EQ(wire.bytes->position, wire.bytes->input.size()) << "every byte written is read back";
    return back;
}

TEST(ChannelEncoding, ItemsAreLengthPrefixedInMemoryOrder)
{
    Wire wire;
    wire.helper.WriteString("");
    wire.helper.WritePodList(std::vector<uint32_t>{});
    wire.helper.WritePodList(std::vector<uint32_t>{1, 2, 0x03040506});
    wire.helper.WriteStringList({"ab", ""});
    wire.helper.SendCommand(7);
    // Two 8-byte zero counts: the empty string and the empty list each still send their length.
    Bytes expected(16, 0);
    // A plain list is prefixed with its size in bytes, not elements: three uint32_t values give
    // 12.
    Put<uint64_t>(expected, 12);
    for (uint32_t v : {1u, 2u, 0x03040506u})
        Put(expected, v);
    // A string list is prefixed with its number of strings, 2, and then each string carries its
    // own length, including the empty one at the end.
    Put<uint64_t>(expected, 2);
    Put<uint64_t>(expected, 2);
    expected.push_back('a');
    expected.push_back('b');
    Put<uint64_t>(expected, 0);
    // A command is its bare 32-bit code with no length before it.
    Put<uint32_t>(expected, 7);
    EXPECT_EQ(wire.Written(), expected);

    wire.Loop();
    // Old contents in both targets show that a read replaces what was there, even when the item
    // received is empty.
    std::string text = "old";
    std::vector<uint32_t> list{9, 9, 9, 9};
    wire.helper.ReadString(text);
    EXPECT_EQ(text, "");
    wire.helper.ReadPodList(list);
    EXPECT_TRUE(list.empty());
    wire.helper.ReadPodList(list);
    EXPECT_EQ(list, (std::vector<uint32_t>{1, 2, 0x03040506}));
    std::vector<std::string> texts;
    wire.helper.ReadStringList(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"ab", ""}));
}

// Room for an announced item grows with the bytes that arrived, never past the announced size (checked
// against the budget first): what a string or list holds once whole is what it announced, not more.
TEST(ChannelEncoding, ReadItemsHoldTheirAnnouncedSizeOnly)
{
    // This is 3,145,729 bytes, and the list below has 393,216 elements. The length is no power of
    // two, so room that simply doubled would end larger than the item and fail the capacity
    // checks.
    constexpr size_t kLength = (3u << 20) + 1; // past several steps of growth
    Wire wire;
    wire.helper.WriteString(std::string(kLength, 's'));
    wire.helper.WritePodList(std::vector<uint64_t>(kLength / 8, 8));
    // A hundred empty inner lists test growth by number of elements, where the two items above
    // test it by bytes.
    wire.helper.WriteRecord(Command7Reply{1, 0, std::vector<std::vector<uint32_t>>(100)});
    wire.Loop();
    std::string text;
    std::vector<uint64_t> list;
    Command7Reply reply;
    wire.helper.ReadString(text);
    wire.helper.ReadPodList(list);
    wire.helper.ReadRecord(reply);
    EXPECT_EQ(text.size(), kLength);
    // Exact equality is meant: any room left over from the last growth step fails here.
    EXPECT_EQ(text.capacity(), text.size());
    EXPECT_EQ(list.size(), kLength / 8);
    EXPECT_EQ(list.capacity(), list.size());
    EXPECT_EQ(reply.lists.size(), 100u);
    EXPECT_EQ(reply.lists.capacity(), reply.lists.size());
}

TEST(ChannelEncoding, TransferFailuresThrowTheChannelsExceptions)
{
    // A helper built without a channel can be constructed, but its first transfer throws.
    ChannelHelper none;
    // Catches by hand because the message is checked too, and EXPECT_THROW sees only the type.
    const auto expectNoConnection = [](auto&& call)
    {
        try
        {
            call();
            ADD_FAILURE() << "no exception";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ(e.what(), "No valid connection provided to transmit data.");
        }
    };
    expectNoConnection([&] { none.SendCommand(1); });
    // Even an empty string has a length to send, so it needs a connection like any other item.
    expectNoConnection([&] { none.WriteString(""); });
    expectNoConnection(
        [&]
        {
            uint32_t v;
            none.ReadValue(v);
        });

    Wire shortInput;
    // Three bytes are there where a uint32_t needs four.
    shortInput.bytes->input = {1, 2, 3};
    uint32_t value = 0;
    try
    {
        shortInput.helper.ReadValue(value);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Unable to receive data.");
    }

    Wire failing;
    failing.bytes->failWrites = true;
    // Outside the try on purpose: the command is only buffered, and the channel's refusal to write
    // surfaces at Flush. An exception from this line would fail the test.
    failing.helper.SendCommand(2);
    try
    {
        failing.helper.Flush();
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Unable to transmit data.");
    }
}

// The 71 bytes are eight 8-byte counts of empty lists (64), the 32-bit value176 (4) and three
// flags (3). Fields given a value here but absent from the expected bytes must not travel.
TEST(ChannelRecords, EmptyReplayRequestIsSeventyOneBytesAndUnsentFieldsStayHome)
{
    ReplayRequest request;
    request.value168 = 0x1111;
    request.value176 = 0x01020304;
    request.value180 = 0x2222;
    std::memset(request.block208, 0x33, 16);
    std::memset(request.block224, 0x44, 16);
    request.flag240 = 0xA0;
    request.flag241 = 0xA1;
    request.flag242 = 0xA2;
    Wire wire;
    wire.helper.WriteReplayRequest(request);
    Bytes expected(16, 0);
    Put<uint32_t>(expected, 0x01020304);
    expected.resize(expected.size() + 8, 0);
    // The flags are not sent in the order of their names: 241 and 242 go together after the third
    // count, while 240 closes the record. Their distinct values would reveal a swap.
    expected.push_back(0xA1);
    expected.push_back(0xA2);
    expected.resize(expected.size() + 40, 0);
    expected.push_back(0xA0);
    // Checks the hand-built expectation itself, before it is used to judge the writer.
    ASSERT_EQ(expected.size(), 71u);
    EXPECT_EQ(wire.Written(), expected);

    // The same request read back: the unsent values set above return as zero, since the record
    // read into never received them.
    const ReplayRequest back = RoundTrip(request);
    EXPECT_EQ(back.value168, 0u);
    EXPECT_EQ(back.value180, 0u);
    EXPECT_EQ(back.block208[0], 0);
    EXPECT_EQ(back.block224[15], 0);
    EXPECT_EQ(back.flag240, 0xA0);
}

TEST(ChannelRecords, FieldsTravelInTheirWireOrder)
{
    {
        Wire wire;
        // The entry's second text goes out before its first, so the wire order is not the order of
        // initialization. The whole entry takes 8 + 6 + 8 + 5 + 1 = 28 bytes.
        wire.helper.WriteRecord(Command6Entry{"first", "second", 1});
        Bytes expected;
        Put<uint64_t>(expected, 6);
        expected.insert(expected.end(), {'s', 'e', 'c', 'o', 'n', 'd'});
        Put<uint64_t>(expected, 5);
        expected.insert(expected.end(), {'f', 'i', 'r', 's', 't', 1});
        EXPECT_EQ(wire.Written(), expected);
    }
    {
        Wire wire;
        // The tag byte comes first, and the third value (0xC) is sent before the second (0x8).
        wire.helper.PutTag2Record({0x10, 0x8, 0xC, ""});
        Bytes expected{2};
        Put<uint64_t>(expected, 0x10);
        Put<uint32_t>(expected, 0xC);
        Put<uint32_t>(expected, 0x8);
        Put<uint64_t>(expected, 0);
        EXPECT_EQ(wire.Written(), expected);
    }
    {
        // The one record kind with 32-bit counts.
        Wire wire;
        Tag3Record three;
        // The 99 in each entry is not sent. It stands out from the running numbers, so it would be
        // easy to spot in the output.
        three.entries = {{1, 2, 99, 3, 4, ""}, {5, 6, 99, 7, 8, ""}};
        wire.helper.PutTag3Record(three);
        Bytes expected{3};
        // The record's other fields, left at their initial values, take 52 zero bytes between the
        // tag and the entry count.
        expected.resize(expected.size() + 12 + 8 + 8 + 24, 0);
        Put<uint32_t>(expected, 2);
        for (uint64_t base : {1u, 5u})
        {
            // For base 1 the entry is 1 and 2 in eight bytes each, 3 in four and 4 in two. The
            // empty text then still has an 8-byte length, although the record's list counts have
            // four bytes: 30 bytes an entry.
            Put<uint64_t>(expected, base);
            Put<uint64_t>(expected, base + 1);
            Put<uint32_t>(expected, static_cast<uint32_t>(base + 2));
            Put<uint16_t>(expected, static_cast<uint16_t>(base + 3));
            Put<uint64_t>(expected, 0);
        }
        Put<uint32_t>(expected, 0);
        Put<uint32_t>(expected, 0);
        EXPECT_EQ(wire.Written(), expected);
    }
}

TEST(ChannelRecords, EveryRequestAndReplyReadsBackWhatWasWritten)
{
    // Nearly every value differs from its neighbours and from zero, so a dropped or exchanged
    // field breaks the comparison. Fields that are not transferred are left alone here, as setting
    // them would make the records unequal.
    ReplayRequest request;
    request.bytes0 = {1, 2, 3};
    // The second blob has no bytes, which checks that an empty inner list does not shift what
    // follows it.
    request.blobs = {{7, 70, {9}}, {8, 80, {}}};
    request.refEntries = {{{1, 11, {1, 2, 3, 4, 5, 6, 7}}, 48, 56}};
    request.values = {{5, {1, 2, 3, 4, 5, 6, 7, 8}}};
    request.list96 = {96};
    request.listEntries = {{1, 2, {3, 4, 5, 6}, {10, 20}}};
    request.list144 = {144, 145};
    request.value176 = 176;
    request.pairs = {{1, 2}, {3, 4}};
    request.flag240 = 1;
    request.flag241 = 2;
    request.flag242 = 3;
    EXPECT_EQ(RoundTrip(request), request);

    Command6Request six{6, {{"a", "b", 1}, {"", "c", 0}}, "t32", "t64", 96, 100, 104, 1, {"x"}, {"y", "z"}};
    EXPECT_EQ(RoundTrip(six), six);
    const Command6Reply sixReply{1, 2, 3, "reply", 1};
    EXPECT_EQ(RoundTrip(sixReply), sixReply);
    const Command7Reply seven{7, 1, {{1, 2}, {}, {3}}};
    EXPECT_EQ(RoundTrip(seven), seven);
    PlayerSettingsMessage settings;
    settings.capturePath = "/captures/frame.capture";
    settings.field10[7] = 10;
    settings.field17 = 17;
    EXPECT_EQ(RoundTrip(settings), settings);
}

TEST(ChannelRecords, RepliesFillOnlyTheirTransferredFields)
{
    QueryStringReply reply;
    // The sender's copy of this block is zero, so if it were transferred the pattern would be
    // overwritten.
    std::memset(reply.untouched32, 0x5A, sizeof reply.untouched32);
    Wire wire;
    wire.helper.WriteRecord(QueryStringReply{"text", {}, 60, 64, 68});
    wire.Loop();
    wire.helper.ReadQueryStringReply(reply);
    EXPECT_EQ(reply.text, "text");
    EXPECT_EQ(reply.value68, 68u);
    EXPECT_EQ(reply.untouched32[27], 0x5A);

    // Resize semantics: records already there are read in place and keep their untransferred text; new ones
    // start from the record's initial values.
    FetchedResults sent;
    sent.value0 = 3;
    sent.records.resize(2);
    sent.records[0].texts[2] = "sent";
    FetchedResults results;
    // One record is held and two arrive: the first is read over the existing one, the second is
    // newly added.
    results.records.resize(1);
    results.records[0].hostText = "host's own";
    results.records[0].value64 = 77;
    Wire fetch;
    fetch.helper.WriteRecord(sent);
    fetch.Loop();
    fetch.helper.ReadFetchedResults(results);
    ASSERT_EQ(results.records.size(), 2u);
    EXPECT_EQ(results.value0, 3u);
    EXPECT_EQ(results.records[0].hostText, "host's own");
    // The 77 is replaced by the 5 that the sender's record held without being set, so this field
    // does travel, unlike hostText beside it.
    EXPECT_EQ(results.records[0].value64, 5);
    EXPECT_EQ(results.records[0].texts[2], "sent");
    EXPECT_EQ(results.records[1].hostText, "");
    EXPECT_EQ(results.records[1].value0, ~0u);

    // Fewer records than held: the list shrinks to what was sent.
    results.records.resize(5);
    // Rewinding lets the same reply be read a second time, now into five records.
    fetch.bytes->position = 0;
    fetch.helper.ReadFetchedResults(results);
    EXPECT_EQ(results.records.size(), 2u);
}

// Writes one stream of every tag through the writer's operations.
void WriteEveryTag(ChannelHelper& out)
{
    // The values mostly echo their tag (200, 400, 800), so a record that lands in the wrong list
    // is recognizable.
    out.PutTag1Record({{1, 100, {}}, 48, 56, 60, {1, 2}, {Block48{}}});
    out.PutTag2Record({200, 8, 12, "two"});
    Tag3Record three;
    three.entries = {{1, 2, 0, 3, 4, "e"}};
    three.texts = {"s1", "s2"};
    out.PutTag3Record(three);
    out.PutTag4Record({4, {{400, 1, 2, 3}}, {4, 4}});
    out.PutTag5Record({5, {50, 51}});
    out.PutTag6Record({{6, 60}, {7, 70}});
    Tag7Record seven;
    seven.value32 = 32;
    seven.bytes = {7};
    seven.value64 = 64;
    out.PutTag7Record(seven);
    out.PutTag8Record({{800, 1, "eight"}});
    // Pending is not sent by itself; EndResults writes it into the closing item.
    out.SetPending();
    out.EndResults();
}

TEST(ResultStream, EveryTagLandsInItsPlace)
{
    Wire wire;
    WriteEveryTag(wire.helper);
    EXPECT_FALSE(wire.helper.Pending()) << "EndResults clears the flag it sent";
    wire.Loop();
    ReplayResults results;
    // Tag 7 has a single place rather than a list. The pattern shows that its fields are filled
    // one by one and the record is not replaced whole.
    std::memset(results.tag7.untouched0, 0x77, sizeof results.tag7.untouched0);
    wire.helper.ReadReplayResults(results);
    EXPECT_EQ(results.pending, 1);
    ASSERT_EQ(results.tag1Records.size(), 1u);
    EXPECT_EQ(results.tag1Records[0].ref.callIndex, 100u);
    EXPECT_EQ(results.tag1Records[0].bytes, (Bytes{1, 2}));
    EXPECT_EQ(results.tag1Records[0].blocks.size(), 1u);
    ASSERT_EQ(results.tag2Records.size(), 1u);
    EXPECT_EQ(results.tag2Records[0], (Tag2Record{200, 8, 12, "two"}));
    ASSERT_EQ(results.tag3Records.size(), 1u);
    EXPECT_EQ(results.tag3Records[0].entries.size(), 1u);
    EXPECT_EQ(results.tag3Records[0].texts, (std::vector<std::string>{"s1", "s2"}));
    ASSERT_EQ(results.tag4Records.size(), 1u);
    EXPECT_EQ(results.tag4Records[0], (Tag4Record{4, {{400, 1, 2, 3}}, {4, 4}}));
    ASSERT_EQ(results.tag5Records.size(), 1u);
    EXPECT_EQ(results.tag5Records[0].values, (std::vector<uint64_t>{50, 51}));
    ASSERT_EQ(results.tag6Lists.size(), 1u);
    EXPECT_EQ(results.tag6Lists[0], (std::vector<Tag6Pair>{{6, 60}, {7, 70}}));
    EXPECT_EQ(results.tag7.value32, 32u);
    EXPECT_EQ(results.tag7.value64, 64u);
    EXPECT_EQ(results.tag7.untouched0[31], 0x77);
    ASSERT_EQ(results.tag8Records.size(), 1u);
    EXPECT_EQ(results.tag8Records[0].text, "eight");
}

TEST(ResultStream, AppendedListsGrowWhileOverwrittenOnesTakeTheLastItem)
{
    Wire wire;
    wire.helper.PutTag1Record({});
    wire.helper.PutTag1Record({});
    wire.helper.PutTag8Record({{1, 0, "a"}, {2, 0, "b"}});
    wire.helper.PutTag8Record({{3, 0, "c"}});
    wire.helper.PutTag7Record({{}, 1, {}, 1});
    wire.helper.PutTag7Record({{}, 2, {}, 2});
    wire.helper.EndResults();
    // Taken by value, because Loop empties the output further down.
    const Bytes stream = wire.Written();
    // The stream closes with tag 0 and the pending flag, 0 here since SetPending was not called.
    EXPECT_EQ((Bytes(stream.end() - 2, stream.end())), (Bytes{0, 0}));

    ReplayResults results;
    // Starting contents separate the two behaviours: tag 1 appends, 1 + 2 = 3, while tag 8 drops
    // the four held records and the first list received, leaving only "c".
    results.tag1Records.resize(1);
    results.tag8Records.resize(4);
    wire.Loop();
    wire.helper.ReadReplayResults(results);
    EXPECT_EQ(results.tag1Records.size(), 3u);
    EXPECT_EQ(results.tag8Records, (std::vector<Tag8Record>{{3, 0, "c"}}));
    EXPECT_EQ(results.tag7.value32, 2u);

    // A stream of only the end item sets pending and leaves every list as it was.
    Wire endOnly;
    // The end tag followed by a pending flag of 1.
    endOnly.bytes->input = {0, 1};
    endOnly.helper.ReadReplayResults(results);
    EXPECT_EQ(results.pending, 1);
    EXPECT_EQ(results.tag1Records.size(), 3u);
    EXPECT_EQ(results.tag8Records.size(), 1u);
}

// Streams that break the format, each after a valid record that must not reach the caller.
struct BrokenStream
{
    const char* name;
    Bytes tail;
};

// The elements are 8-byte values, so a count of 12 is one and a half of them. Sixteen bytes
// follow, enough for the announced 12, so the refusal cannot be mistaken for input running out.
Bytes Tag5WithByteCount(uint64_t bytes)
{
    Bytes b{5};
    Put<uint64_t>(b, 0);
    Put<uint64_t>(b, bytes);
    b.resize(b.size() + 16, 0);
    return b;
}

// The sixteen zero bytes are the fixed fields before the text (8 + 4 + 4). Nothing follows the
// length, so it has to be judged before any of the text is read.
Bytes Tag2WithStringLength(uint64_t length)
{
    Bytes b{2};
    b.resize(b.size() + 16, 0);
    Put<uint64_t>(b, length);
    return b;
}

// The count is in records, not bytes. With 0 this is a complete, valid item of nine bytes.
Bytes Tag8WithCount(uint64_t count)
{
    Bytes b{8};
    Put<uint64_t>(b, count);
    return b;
}

TEST(ResultStream, BrokenFormatBreaksTheChannelAndLeavesResultsUnchanged)
{
    const BrokenStream cases[] = {
        {"list not a whole number of elements", Tag5WithByteCount(12)},
        {"unknown tag", Bytes{9, 0, 0}},
        {"string over the cap", Tag2WithStringLength(channel::kMaxItemBytes + 1)},
        {"record count over the cap", Tag8WithCount(channel::kMaxListCount + 1)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Wire wire;
        // A well-formed record ahead of the broken tail: had it been added as it was read, the
        // comparison with the earlier results would fail.
        wire.helper.PutTag2Record({1, 2, 3, "valid"});
        wire.Loop();
        wire.bytes->input.insert(wire.bytes->input.end(), c.tail.begin(), c.tail.end());
        ReplayResults results;
        // A record already held tells results left alone apart from results that were emptied.
        results.tag2Records.resize(1);
        const ReplayResults before = results;
        EXPECT_THROW(wire.helper.ReadReplayResults(results), channel::ProtocolError);
        EXPECT_EQ(results, before);
        EXPECT_TRUE(wire.helper.IsBroken());
        // Remembered so that the refused command can be shown to consume no input either.
        const size_t position = wire.bytes->position;
        EXPECT_THROW(wire.helper.SendCommand(7), channel::ProtocolError)
            << "a broken channel is not used again";
        // Loop emptied the output, so zero bytes mean the refused command was never buffered.
        // Written also calls Flush, which must not throw on a broken channel with nothing to send.
        EXPECT_EQ(wire.Written().size(), 0u);
        EXPECT_EQ(wire.bytes->position, position);
    }
}

// Seventeen bytes: the tag, value32, an 8-byte count of zero bytes, and value64, which takes four
// bytes on the wire despite its name.
Bytes Tag7Item()
{
    Bytes b{7};
    Put<uint32_t>(b, 32);
    Put<uint64_t>(b, 0);
    Put<uint32_t>(b, 64);
    return b;
}

// Items that replace earlier ones take memory all the same: a stream of many is bounded by the reply budget
// like any other, not by the item cap alone.
TEST(ResultStream, EveryItemIsChargedToTheBudget)
{
    const BrokenStream cases[] = {
        {"tag 7 records", Tag7Item()},
        {"empty tag 8 lists", Tag8WithCount(0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Wire wire;
        // A thousand items are 17,000 bytes of tag 7 or 9,000 of tag 8, well past this budget,
        // though the results would keep just the last one.
        wire.helper.SetReplyBudget(4096);
        for (int i = 0; i < 1000; ++i)
            wire.bytes->input.insert(wire.bytes->input.end(), c.tail.begin(), c.tail.end());
        // A proper end item, so without the budget the stream would read to its end and no
        // exception would come.
        wire.bytes->input.insert(wire.bytes->input.end(), {0, 0});
        ReplayResults results;
        EXPECT_THROW(wire.helper.ReadReplayResults(results), channel::ProtocolError);
        EXPECT_EQ(results, ReplayResults{});
    }
}

// The reply's budget leaves room beside an item at its cap: such an item is taken (here its bytes never come,
// so the read ends as a transfer failure, not a violation). A refusal names the limit it hit.
TEST(ResultStream, AnItemAtItsCapFitsTheReplyAndARefusalNamesItsLimit)
{
    {
        Wire wire;
        Bytes atTheCap{7};
        Put<uint32_t>(atTheCap, 32);
        // Exactly the cap, against the default budget, as this helper sets none of its own.
        Put<uint64_t>(atTheCap, channel::kMaxItemBytes);
        wire.bytes->input = atTheCap;
        ReplayResults results;
        EXPECT_THROW(wire.helper.ReadReplayResults(results), std::runtime_error);
        EXPECT_FALSE(wire.helper.IsBroken()) << "an item at its cap was refused";
    }
    Bytes overTheBudget = Tag7Item();
    // Five of the seventeen bytes remain, the tag and value32. The new byte count of 8192 is twice
    // the budget but far below the cap of one item.
    overTheBudget.resize(overTheBudget.size() - 12); // its byte count and what follows, made longer
    Put<uint64_t>(overTheBudget, 8192);
    const struct
    {
        const char* name;
        Bytes tail;
        const char* limit;
    } cases[] = {
        {"a string over the cap", Tag2WithStringLength(channel::kMaxItemBytes + 1),
         "over the limit of one item"},
        {"a record list over the cap", Tag8WithCount(channel::kMaxListCount + 1),
         "over the limit of one list"},
        {"a reply over its budget", overTheBudget,
         "past the limit of the whole reply, its budget of 4096 bytes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Wire wire;
        // The first two cases are past these 4096 bytes as well, so their messages also show that
        // the item and list limits are checked before the budget.
        wire.helper.SetReplyBudget(4096);
        wire.bytes->input = c.tail;
        // Padding supplies the 8192 bytes the last case announces, so it cannot end as a short
        // read.
        wire.bytes->input.resize(wire.bytes->input.size() + 8192);
        ReplayResults results;
        try
        {
            wire.helper.ReadReplayResults(results);
            ADD_FAILURE() << "no refusal";
        }
        catch (const channel::ProtocolError& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.limit), std::string::npos) << e.what();
        }
    }
}

TEST(ResultStream, ShortStreamLeavesResultsUnchanged)
{
    Wire wire;
    wire.helper.PutTag1Record({});
    wire.helper.PutTag2Record({1, 2, 3, "cut"});
    wire.Loop();
    // The text comes last in a tag 2 record, so this leaves one of the three announced characters.
    // The complete tag 1 record before it must not be delivered either.
    wire.bytes->input.resize(wire.bytes->input.size() - 2);
    ReplayResults results;
    EXPECT_THROW(wire.helper.ReadReplayResults(results), std::runtime_error);
    EXPECT_EQ(results, ReplayResults{});
    EXPECT_FALSE(wire.helper.IsBroken()) << "a short read is a transfer failure, not a format violation";
}

} // namespace
