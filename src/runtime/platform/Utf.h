// UTF-8 and UTF-16 conversion on char16_t, the one converter of the library.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace Qor::Platform
{

// Thrown by the strict conversions on an ill-formed sequence.
class ConversionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class UtfMode
{
    Skip,  // ill-formed sequences are left out, never replaced, never reported
    Strict // ill-formed sequences throw ConversionError
};

// UTF-16 code units to UTF-8. In skip mode: a lone low surrogate and a high surrogate in the last unit are
// dropped alone; a high surrogate followed by a unit that is no low surrogate is dropped together with it.
std::string Utf16ToUtf8(std::u16string_view text, UtfMode mode = UtfMode::Skip);

// UTF-16 code units to code points, under the same rules (for 4-byte wide characters).
std::u32string Utf16ToUtf32(std::u16string_view text, UtfMode mode = UtfMode::Skip);

// UTF-8 to UTF-16 code units. Overlong forms, surrogate code points, values above U+10FFFF and truncated
// sequences are ill-formed; in skip mode the offending lead byte (or stray continuation byte) is dropped.
std::u16string Utf8ToUtf16(std::string_view text, UtfMode mode = UtfMode::Strict);

// UTF-16LE code units stored in bytes (a captured string field): read up to the first zero unit, never past
// the end of the bytes (a trailing odd byte is ignored), converted in skip mode.
std::string Utf16LeBytesToUtf8(std::string_view bytes);

// The same captured bytes as code points, for native wide texts.
std::u32string Utf16LeBytesToUtf32(std::string_view bytes);

} // namespace Qor::Platform
