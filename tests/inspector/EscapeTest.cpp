// The views' escaping: every control character (C0, DEL and C1), every mark that reorders a line or breaks
// it, and every byte that is not UTF-8 is shown as an escape, in the text and in the JSON alike; well-formed
// text of any plane passes as it is.
#include "Escape.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace
{

TEST(InspectorEscape, ControlsAndBytesThatAreNotUtf8AreEscaped)
{
    const struct
    {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain \\ text", "plain \\\\ text"},
        {"\n\t\r\x1b[2J\x7f", "\\n\\t\\r\\u001b[2J\\u007f"},
        {"\xC2\x80 \xC2\x9B"
         "2J \xC2\x9F",
         "\\u0080 \\u009b2J \\u009f"},
        {"\xC2\xA0\u00e9\u20ac\U0001F600\U0010FFFF", "\xC2\xA0\u00e9\u20ac\U0001F600\U0010FFFF"},
        {"\x9B"
         "2J",
         "\\x9b2J"},                                  // a lone continuation byte (the raw CSI byte)
        {"caf\xe9!", "caf\\xe9!"},                    // Latin-1
        {"\xC0\x80\xC1\xBF", "\\xc0\\x80\\xc1\\xbf"}, // overlong
        {"\xE0\x80\xAF", "\\xe0\\x80\\xaf"},          // overlong three-byte form
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},          // a surrogate
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}, // above U+10FFFF
        {"\xF5\xFF\xFE", "\\xf5\\xff\\xfe"},
        {"\xE2\x82", "\\xe2\\x82"}, // cut at the end
        {"\xE2\x82"
         "A",
         "\\xe2\\x82"
         "A"},                            // cut before an ASCII byte
        {"\xC2\xC2\x9B", "\\xc2\\u009b"}, // a lead byte before a sequence of its own
        // The marks that reorder the text around them, and the line and paragraph separators.
        {"a\u202Eb\u202A\u202B\u202C\u202D", "a\\u202eb\\u202a\\u202b\\u202c\\u202d"},
        {"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
        {"\u200E\u200F\u061C", "\\u200e\\u200f\\u061c"},
        {"\u2028\u2029", "\\u2028\\u2029"},
        // Their neighbours show as themselves.
        {"\u200D\u2027\u202F\u2065\u206A\u061B", "\u200D\u2027\u202F\u2065\u206A\u061B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inspector::Escape(c.text), c.shown) << c.shown;
}

// What the JSON library leaves raw in a string is escaped as the text view escapes it; the document's own
// line ends and indentation stay.
TEST(InspectorEscape, JsonEscapesWhatTheTextViewEscapes)
{
    const struct
    {
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"\x7f", "\"\\u007f\""},
        {"\x1b[2J", "\"\\u001b[2J\""},
        {"\xC2\x9B"
         "2J\xC2\xA0",
         "\"\\u009b2J\xC2\xA0\""},
        {"a\u202Eb\u2066\u2069\u200E\u200F\u061C", "\"a\\u202eb\\u2066\\u2069\\u200e\\u200f\\u061c\""},
        {"\u2028\u2029\u20AC", "\"\\u2028\\u2029\u20AC\""},
    };
    for (const auto& c : cases)
    {
        const std::string dumped =
            nlohmann::json(c.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        EXPECT_EQ(inspector::EscapeControlsInJson(dumped), c.json) << c.json;
        EXPECT_EQ(nlohmann::json::parse(inspector::EscapeControlsInJson(dumped)).get<std::string>(), c.text);
    }
    const std::string document = nlohmann::json{{"name", "\x7f"}}.dump(2);
    EXPECT_EQ(inspector::EscapeControlsInJson(document), "{\n  \"name\": \"\\u007f\"\n}");
}

} // namespace
