// Writes the channel fuzzer's seeds: one well-formed input per reader, as the player writes them.
#include <cstdio>
#include <fstream>
#include <string>

#include "playback/ChannelHelper.h"
#include "playback/MemoryChannel.h"

namespace
{

using namespace vastel;

// Runs write against a helper over a memory buffer and stores the result behind one selector byte.
// DecodeInput strips that byte and takes it modulo 9, so the selector numbers used in main must
// stay in step with the cases of its switch: 3, for example, has to go with a Command6Reply.
template <class F> void Seed(const std::string& folder, const char* name, uint8_t selector, F&& write)
{
    auto bytes = std::make_shared<MemoryChannel::Bytes>();
    channel::ChannelHelper helper(std::make_unique<MemoryChannel>(bytes));
    write(helper);
    // The output is only read after this flush, so write need not flush itself.
    helper.Flush();
    // The folder must already exist, because an ofstream creates the file but not its directory. A
    // seed of the same name is replaced.
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.put(static_cast<char>(selector));
    out.write(reinterpret_cast<const char*>(bytes->output.data()),
              static_cast<std::streamsize>(bytes->output.size()));
}

} // namespace

// Takes the target folder as its only argument and returns 2 when the argument count is wrong.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fuzz_playback_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // One record for each of the tags 1 to 8 in a single stream, closed by EndResults, so a
    // mutation can start from any record kind. Each list that is filled holds few entries, which
    // keeps the seed short.
    Seed(folder, "stream", 0,
         [](channel::ChannelHelper& h)
         {
             h.PutTag1Record({{1, 2, {}}, 3, 4, 5, {6}, {Block48{}}});
             h.PutTag2Record({1, 2, 3, "two"});
             Tag3Record three;
             three.entries = {{1, 2, 0, 3, 4, "e"}};
             three.texts = {"t"};
             h.PutTag3Record(three);
             h.PutTag4Record({4, {{1, 2, 3, 4}}, {5}});
             h.PutTag5Record({5, {1, 2}});
             h.PutTag6Record({{1, 2}});
             h.PutTag7Record({{}, 7, {7}, 7});
             h.PutTag8Record({{8, 8, "eight"}});
             h.SetPending();
             h.EndResults();
         });
    // The two records fill different members, one a text and the other a list, so both appear in
    // filled and in empty form.
    Seed(folder, "fetched", 1,
         [](channel::ChannelHelper& h)
         {
             FetchedResults r;
             r.value0 = 1;
             r.records.resize(2);
             r.records[0].texts[1] = "text";
             r.records[1].list8 = {1, 2};
             h.WriteRecord(r);
         });
    Seed(folder, "string", 2,
         [](channel::ChannelHelper& h) {
             h.WriteRecord(QueryStringReply{"s", {}, 1, 2, 3});
         });
    Seed(folder, "six", 3, [](channel::ChannelHelper& h) { h.WriteRecord(Command6Reply{1, 2, 3, "r", 1}); });
    Seed(folder, "seven", 4,
         [](channel::ChannelHelper& h) {
             h.WriteRecord(Command7Reply{1, 1, {{1}, {2, 3}}});
         });
    // From here on the seeds are requests, the direction that the player reads, where the ones
    // before were its answers.
    Seed(folder, "replay", 5,
         [](channel::ChannelHelper& h)
         {
             ReplayRequest r;
             r.bytes0 = {1};
             r.blobs = {{1, 2, {3}}};
             r.refEntries = {{}};
             r.values = {{}};
             r.listEntries = {{1, 2, {}, {3}}};
             r.pairs = {{1, 2}};
             h.WriteRecord(r);
         });
    // The braces fill the record by position, so a change in the order of its members has to be
    // repeated here; members of like type would otherwise swap without a compile error.
    Seed(folder, "request6", 6,
         [](channel::ChannelHelper& h) {
             h.WriteRecord(Command6Request{1, {{"a", "b", 1}}, "c", "d", 1, 2, 3, 4, {"e"}, {"f"}});
         });
    // Only the path is set; all the other members go out with the values that the message type
    // gives them.
    Seed(folder, "settings", 7,
         [](channel::ChannelHelper& h)
         {
             PlayerSettingsMessage m;
             m.capturePath = "/a.capture";
             h.WriteRecord(m);
         });
    return 0;
}
