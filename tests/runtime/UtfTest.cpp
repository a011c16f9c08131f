// UTF-16 and UTF-8 conversion: valid text, skip rules for ill-formed sequences, strict mode.
#include "runtime/platform/Utf.h"

#include <gtest/gtest.h>

namespace
{

using namespace Qor::Platform;

// Converts text between UTF-16 and UTF-8 in both directions, and from little-endian UTF-16 bytes
// to UTF-8. Each table row is converted twice: the default mode must skip what is ill-formed, and
// strict mode must throw or give the same text. From UTF-8 the default is the reverse: bad input
// throws unless Skip is requested.
struct Utf16Case
{
    const char* what;
    std::u16string in;
    std::string skipped;
    bool strictThrows;
};

TEST(Utf, Utf16ToUtf8SkipRules)
{
    const Utf16Case cases[] = {
        {"ascii", u"abc", "abc", false},
        {"two and three bytes", u"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac", false},
        {"surrogate pair", u"a\U0001F600b",
         "a\xf0\x9f\x98\x80"
         "b",
         false},
        {"lone low surrogate dropped alone", std::u16string{u'a', char16_t(0xDC00), u'b'}, "ab", true},
        {"high surrogate at the end dropped", std::u16string{u'a', char16_t(0xD800)}, "a", true},
        {"high surrogate takes the next unit with it", std::u16string{char16_t(0xD800), u'x', u'y'}, "y",
         true},
        {"empty", u"", "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf16ToUtf8(c.in), c.skipped);
        if (c.strictThrows)
            EXPECT_THROW(Utf16ToUtf8(c.in, UtfMode::Strict), ConversionError);
        else
            EXPECT_EQ(Utf16ToUtf8(c.in, UtfMode::Strict), c.skipped);
    }
}

TEST(Utf, Utf8ToUtf16RoundTripAndRejects)
{
    const std::u16string text = u"Z\u00e9\u20ac\U0001F600";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);

    // An overlong form, an encoded surrogate, a value above U+10FFFF, a cut-off sequence and a
    // lone continuation byte.
    const char* bad[] = {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80"};
    for (const char* b : bad)
    {
        SCOPED_TRACE(testing::PrintToString(std::string(b)));
        EXPECT_THROW(Utf8ToUtf16(b), ConversionError);
        // The brackets show that skipping does not swallow valid neighbours, such as the '>' after
        // the cut-off sequence.
        EXPECT_EQ(Utf8ToUtf16(std::string("<") + b + ">", UtfMode::Skip).front(), u'<');
        EXPECT_EQ(Utf8ToUtf16(std::string("<") + b + ">", UtfMode::Skip).back(), u'>');
    }
}

TEST(Utf, Utf16LeBytesStopAtZeroAndIgnoreOddByte)
{
    // Explicit lengths keep the embedded zero bytes, which a plain literal would end at.
    EXPECT_EQ(Utf16LeBytesToUtf8(std::string("h\0i\0\0\0x\0", 8)), "hi");
    EXPECT_EQ(Utf16LeBytesToUtf8(std::string("h\0i\0!", 5)), "hi");
    EXPECT_EQ(Utf16LeBytesToUtf8(std::string("\xac\x20", 2)), "\xe2\x82\xac");
    EXPECT_EQ(Utf16LeBytesToUtf8(std::string()), "");
}

} // namespace
