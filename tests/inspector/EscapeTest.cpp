// The text view's escaping: every control character (C0, DEL and C1) and every byte that is not UTF-8 is
// shown as an escape, and well-formed text of any plane passes as it is.
#include "Escape.h"

#include <gtest/gtest.h>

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
    };
    for (const auto& c : cases)
        EXPECT_EQ(inspector::Escape(c.text), c.shown) << c.shown;
}

} // namespace
