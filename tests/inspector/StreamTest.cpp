// What the inspector writes as it goes: the JSON stream gives, piece by piece, the bytes the JSON library's
// dump(2) gives the whole tree (empty containers, nesting, C1 controls and bytes that are not UTF-8 alike),
// and the usage-graph spool hands back every notification of a range in order, whatever bytes it holds.
#include "GraphSpool.h"
#include "JsonStream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{

using Json = nlohmann::ordered_json;

TEST(InspectorJsonStream, PiecesWrittenInOrderAreTheWholeTreesDump)
{
    const Json piece = {
        {"name", "caf\xC3\xA9 \xC2\x9B bad \xFF"}, {"empty", Json::object()}, {"list", {1, 2.5, nullptr}}};
    const Json whole = {{"first", 1},
                        {"none", Json::array()},
                        {"nothing", Json::object()},
                        {"calls", {piece, piece}},
                        {"by_key", {{"a", piece}}},
                        {"last", "end"}};
    std::ostringstream out;
    inspector::JsonStream stream(out);
    stream.BeginObject();
    stream.Field("first", 1);
    stream.BeginArray("none");
    stream.End();
    stream.BeginObject("nothing");
    stream.End();
    stream.BeginArray("calls");
    stream.Element(piece);
    stream.Element(piece);
    stream.End();
    stream.BeginObject("by_key");
    stream.Field("a", piece);
    stream.End();
    stream.Field("last", "end");
    stream.End();
    EXPECT_EQ(out.str(),
              inspector::EscapeC1InJson(whole.dump(2, ' ', false, Json::error_handler_t::replace)) + "\n");
}

TEST(InspectorGraphSpool, EveryLineOfARangeComesBackInOrder)
{
    inspector::GraphSpool spool;
    const std::vector<std::string> lines = {"first", "", std::string("zero\0byte", 9), "two\nlines", "last"};
    for (const std::string& line : lines)
        spool.Add(line);
    ASSERT_EQ(spool.Count(), lines.size());
    for (const auto& [begin, end] :
         std::vector<std::pair<uint64_t, uint64_t>>{{0, 5}, {1, 4}, {3, 3}, {4, 9}})
    {
        std::vector<std::string> read;
        EXPECT_TRUE(spool.Read(begin, end, [&](const std::string& line) { read.push_back(line); }));
        const std::vector<std::string> expected(lines.begin() + static_cast<std::ptrdiff_t>(begin),
                                                lines.begin() +
                                                    static_cast<std::ptrdiff_t>(std::min<uint64_t>(end, 5)));
        EXPECT_EQ(read, expected) << begin << ".." << end;
    }
    // Lines added after a read follow the earlier ones.
    spool.Add("after");
    std::vector<std::string> read;
    EXPECT_TRUE(spool.Read(4, 6, [&](const std::string& line) { read.push_back(line); }));
    EXPECT_EQ(read, (std::vector<std::string>{"last", "after"}));
}

} // namespace
