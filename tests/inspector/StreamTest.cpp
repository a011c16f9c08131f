// What the inspector writes as it goes: the JSON stream gives, piece by piece, the bytes the JSON library's
// dump(2) gives the whole tree (empty containers, nesting, C1 controls and bytes that are not UTF-8 alike),
// the usage-graph spool hands back every notification of a range in order, whatever bytes it holds, and the
// text view's own output and number forms give what a standard stream and printf give.
#include "GraphSpool.h"
#include "JsonStream.h"
#include "Names.h"
#include "TextOut.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <limits>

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
              inspector::EscapeControlsInJson(whole.dump(2, ' ', false, Json::error_handler_t::replace)) +
                  "\n");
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

// A file that cannot take the notifications (a full disk) says so and where; nothing is read back.
TEST(InspectorGraphSpool, AFileThatCannotTakeTheNotificationsSaysWhyAndWhere)
{
    inspector::GraphSpool spool(::open("/dev/full", O_RDWR | O_CLOEXEC), "/dev");
    for (int i = 0; i < 100; ++i)
        spool.Add(std::string(1000, 'x'));
    EXPECT_FALSE(spool.Read(0, 100, [](const std::string&) { ADD_FAILURE() << "a line read back"; }));
    EXPECT_EQ(spool.Failure(), "could not be kept in /dev: No space left on device");
    EXPECT_EQ(spool.Count(), 100u);
}

// Every piece in order, past the buffer's size many times, as a standard stream writes it: texts, characters,
// integers of each width and sign, and JSON values through AsText (integers by hand, the rest as the library
// writes them).
TEST(InspectorTextOut, PiecesAreWhatAStandardStreamWrites)
{
    const std::vector<Json> values = {Json(0u),
                                      Json(-1),
                                      Json(std::numeric_limits<int64_t>::min()),
                                      Json(std::numeric_limits<uint64_t>::max()),
                                      Json(0.1),
                                      Json(1e300),
                                      Json(-0.0),
                                      Json("text"),
                                      Json(nullptr),
                                      Json(true)};
    std::ostringstream expected, written;
    {
        inspector::TextOut out(written);
        for (int round = 0; round < 4000; ++round)
        {
            const std::string text = "piece " + std::to_string(round);
            out << text << ' ' << "literal" << round << static_cast<uint16_t>(200) << static_cast<int16_t>(-7)
                << std::numeric_limits<uint64_t>::max() << std::numeric_limits<int64_t>::min();
            expected << text << ' ' << "literal" << round << 200 << -7 << std::numeric_limits<uint64_t>::max()
                     << std::numeric_limits<int64_t>::min();
            for (const Json& value : values)
            {
                out << inspector::AsText{value} << ",";
                expected << value << ",";
            }
            out.write("\n", 1);
            expected.write("\n", 1);
        }
    }
    EXPECT_EQ(written.str(), expected.str());
}

// Ids as printf writes them with at least the digits asked for, objects made member by member as the library
// makes them from a list, and their members found by key.
TEST(InspectorNames, HexAndObjectsAreTheLibrarysForms)
{
    for (const uint64_t value : {uint64_t{0}, uint64_t{0xF}, uint64_t{0xABCDEF}, uint64_t{0x80000000},
                                 uint64_t{0x123456789}, std::numeric_limits<uint64_t>::max()})
        for (const int digits : {1, 2, 8, 16})
        {
            char text[32];
            std::snprintf(text, sizeof text, "0x%0*" PRIX64, digits, value);
            EXPECT_EQ(inspector::Hex(value, digits), text) << digits;
        }
    const Json listed = {{"id", "0x1"}, {"count", 3u}, {"name", nullptr}, {"list", Json::array({1, 2})}};
    Json made = inspector::Object("id", "0x1", "count", 3u);
    inspector::Add(made, "name", nullptr);
    inspector::Add(made, "list", Json::array({1, 2}));
    EXPECT_EQ(made.dump(2), listed.dump(2));
    // A member read back by its key alone, never by a key it begins with; a missing one is null.
    EXPECT_EQ(inspector::At(made, "count"), 3u);
    EXPECT_TRUE(inspector::At(made, "coun").is_null());
    EXPECT_TRUE(inspector::At(made, "counts").is_null());
    EXPECT_TRUE(inspector::At(Json(5), "count").is_null());
}

} // namespace
