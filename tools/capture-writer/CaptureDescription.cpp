// Parser of capture descriptions and their writing through the capture stream.
#include "CaptureDescription.h"

#include "capture/CaptureStream.h"
#include "runtime/platform/Utf.h"

#include "schema/common.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/text_format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vastel::capture_writer
{

namespace
{

namespace common = serializer::proto::common;

// Turns a text description into a capture file. The parser is a cursor that hands out words,
// numbers, quoted texts and brace bodies while it counts lines. The writer pulls these directive
// by directive and passes each to the capture stream as it goes, so records keep the order of the
// text. Message bodies first have their wide texts expanded and then go through protobuf's text
// parser. A fault is thrown from wherever it is found, ends the run, and is returned as text by
// WriteCapture.
struct DescriptionError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A fault of the description as a whole or of its output, which no line is to blame for.
struct OutputError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A word the api directive accepts and the number passed to OpenWrite for it.
struct ApiName
{
    const char* name;
    int kind;
};
constexpr ApiName kApiNames[] = {{"D3D10", 0}, {"D3D11", 1}, {"D3D12", 2}};

struct RecordKindName
{
    const char* name;
    uint64_t token;
};

// The caller must have checked that c is a hex digit, since other characters give meaningless
// values. Both cases work: 'A' and 'a' give 10.
int HexValue(char c)
{
    return std::isdigit(static_cast<unsigned char>(c))
               ? c - '0'
               : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// A position at or behind the end counts as no digit, so callers may probe ahead without a length
// check of their own.
bool IsHex(const std::string& text, size_t at)
{
    return at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at]));
}

bool IsOctal(const std::string& text, size_t at)
{
    return at < text.size() && text[at] >= '0' && text[at] <= '7';
}

// The digits hex digits at text[at], or -1 when fewer are there.
int64_t ReadHexDigits(const std::string& text, size_t at, int digits)
{
    // Eight hex digits reach at most 0xFFFFFFFF, which a signed 64-bit value holds as a positive
    // number, so -1 can't be mistaken for a result.
    int64_t value = 0;
    for (int i = 0; i < digits; ++i)
    {
        if (!IsHex(text, at + i))
            return -1;
        value = value * 16 + HexValue(text[at + i]);
    }
    return value;
}

// One escape of a quoted text as protobuf text format reads it; text[at] is the character after the
// backslash and at ends behind the escape. Octal \NNN (one to three digits, the low eight bits kept) and
// hex \xH or \xHH are bytes; \uXXXX (a surrogate pair as two of them) and \UXXXXXXXX are code points written
// as UTF-8; \a \b \f \n \r \t \v \\ \' \" \? are the C characters; anything else is refused.
void ReadEscape(const std::string& text, size_t& at, int line, std::string& out)
{
    // Always throws, so the code behind a call to it runs only when the check before it has
    // passed.
    const auto fail = [line](const std::string& why)
    { throw DescriptionError("line " + std::to_string(line) + ": " + why); };
    const char c = text[at++];
    if (c >= '0' && c <= '7')
    {
        int code = c - '0';
        // Stops after three digits in all, so in \1012 the escape is \101 ('A') and the 2 is
        // ordinary text.
        for (int more = 0; more < 2 && IsOctal(text, at); ++more)
            code = code * 8 + (text[at++] - '0');
        out.push_back(static_cast<char>(code & 0xFF));
        return;
    }
    if (c == 'x')
    {
        if (!IsHex(text, at))
            fail("\\x needs a hex digit");
        // The first digit is required and a second is taken if present; a third stays in the text,
        // so \x414 gives 'A' and then '4'.
        int code = HexValue(text[at++]);
        if (IsHex(text, at))
            code = code * 16 + HexValue(text[at++]);
        out.push_back(static_cast<char>(code));
        return;
    }
    if (c == 'u' || c == 'U')
    {
        const int digits = c == 'u' ? 4 : 8;
        int64_t code = ReadHexDigits(text, at, digits);
        // The lower bound catches the -1 for missing digits, and the upper one the eight-digit
        // values past the last Unicode code point.
        if (code < 0 || code > 0x10FFFF)
            fail(c == 'u' ? "\\u needs four hex digits" : "\\U needs eight hex digits up to 10ffff");
        at += digits;
        if (code >= 0xD800 && code < 0xDC00)
        {
            const int64_t low = text.compare(at, 2, "\\u") == 0 ? ReadHexDigits(text, at + 2, 4) : -1;
            if (low < 0xDC00 || low >= 0xE000)
                fail("\\u of a leading surrogate needs its trailing one");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            // Steps over the whole second escape: backslash, u and four digits.
            at += 6;
        }
        else if (code >= 0xDC00 && code < 0xE000)
            fail("\\u of a trailing surrogate without its leading one");
        // Written as UTF-8 by the one converter, from its UTF-16 form.
        const std::u16string units =
            code < 0x10000 ? std::u16string(1, static_cast<char16_t>(code))
                           : std::u16string{static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)),
                                            static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF))};
        out += Qor::Platform::Utf16ToUtf8(units, Qor::Platform::UtfMode::Strict);
        return;
    }
    constexpr struct
    {
        char letter;
        char value;
    } kSimple[] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'},  {'n', '\n'}, {'r', '\r'}, {'t', '\t'},
                   {'v', '\v'}, {'\\', '\\'}, {'\'', '\''}, {'"', '"'},  {'?', '?'}};
    for (const auto& simple : kSimple)
        if (simple.letter == c)
        {
            out.push_back(simple.value);
            return;
        }
    fail(std::string("unknown escape \\") + c);
}

// Reads a quoted text with the escapes of protobuf text format (ReadEscape) whose opening quote is at
// text[at]; at ends behind the closing quote. Counts the line feeds it passes.
std::string ReadQuoted(const std::string& text, size_t& at, int& line)
{
    // at must be on the opening quote. Whichever character stands there is also the one that
    // closes the text.
    const char quote = text[at++];
    std::string out;
    while (at < text.size() && text[at] != quote)
    {
        const char c = text[at++];
        if (c == '\n')
        {
            ++line;
        }
        // A backslash as the very last character has nothing to escape; the loop then ends and the
        // text is reported as unterminated.
        if (c != '\\')
        {
            out.push_back(c);
        }
        else if (at < text.size())
        {
            ReadEscape(text, at, line, out);
        }
    }
    if (at >= text.size())
    {
        throw DescriptionError("line " + std::to_string(line) + ": unterminated quoted text");
    }
    ++at;
    return out;
}

// The cast matters because std::isalnum is undefined for negative values, which a plain char can
// hold for bytes above 0x7F.
bool IsNameCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Replaces every wide text L"..." of a message body by an ordinary text literal holding its UTF-16LE code
// units, which is how the schema's string fields carry LPCWSTR parameters and WCHAR arrays. Texts and
// comments of the body are copied as they are. first_line is the body's line in the description.
std::string ExpandWideTexts(const std::string& body, int first_line)
{
    std::string out;
    out.reserve(body.size());
    int line = first_line;
    size_t at = 0;
    while (at < body.size())
    {
        const char c = body[at];
        if (c == '#')
        {
            // A comment on the last line may have no line feed; find then gives npos and min
            // brings it back to the body's end. The line feed itself is left for the next turn,
            // which counts it.
            const size_t end = std::min(body.find('\n', at), body.size());
            out.append(body, at, end - at);
            at = end;
            continue;
        }
        if (c == '"' || c == '\'')
        {
            // Copied through unchanged, escapes included.
            const size_t start = at++;
            while (at < body.size() && body[at] != c)
            {
                // Steps over an escaped character as a pair, so an escaped quote doesn't end the
                // text. A trailing backslash can carry at one past the end, which the min below
                // corrects.
                at += body[at] == '\\' ? 2 : 1;
            }
            at = std::min(at + 1, body.size());
            out.append(body, start, at - start);
            continue;
        }
        // L opens a wide text only when it starts a word and the quote follows directly. In
        // nameL"x" the L belongs to the name, and the text is copied as an ordinary one.
        if (c == 'L' && at + 1 < body.size() && body[at + 1] == '"' &&
            (at == 0 || !IsNameCharacter(body[at - 1])))
        {
            ++at;
            // ReadQuoted moves line on past line feeds inside the text, so the starting line is
            // kept for the error message.
            const int text_line = line;
            const std::string utf8 = ReadQuoted(body, at, line);
            std::u16string units;
            try
            {
                units = Qor::Platform::Utf8ToUtf16(utf8, Qor::Platform::UtfMode::Strict);
            }
            catch (const Qor::Platform::ConversionError&)
            {
                throw DescriptionError("line " + std::to_string(text_line) +
                                       ": wide text is not valid UTF-8");
            }
            out.push_back('"');
            for (const char16_t unit : units)
            {
                // Low byte first, as UTF-16LE wants.
                for (const unsigned byte : {unit & 0xFFu, (unit >> 8) & 0xFFu})
                {
                    // Three digits are written even for small bytes, so a digit that follows can't
                    // be read as part of the escape. L"A" is the unit 0x0041: byte 0x41 gives 1,
                    // 0, 1 and byte 0 gives 0, 0, 0, so the output is "\101\000".
                    const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                                          static_cast<char>('0' + ((byte >> 3) & 7)),
                                          static_cast<char>('0' + (byte & 7))};
                    out.append(octal, sizeof(octal));
                }
            }
            out.push_back('"');
            continue;
        }
        if (c == '\n')
        {
            ++line;
        }
        out.push_back(c);
        ++at;
    }
    return out;
}

// A cursor over the description. The Peek methods leave the next item unread, and the reading
// methods skip leading space and comments, then stop directly behind what they took. m_line moves
// together with m_at, so Fail can name the line reached.
class Parser
{
public:
    explicit Parser(const std::string& text) : m_text(text) {}

    int Line() const { return m_line; }
    bool AtEnd()
    {
        SkipSpace();
        return m_at >= m_text.size();
    }
    // Skipping space and comments here is harmless to the caller, because every read does the same
    // first.
    bool PeekBrace()
    {
        SkipSpace();
        return m_at < m_text.size() && m_text[m_at] == '{';
    }
    bool PeekQuote()
    {
        SkipSpace();
        return m_at < m_text.size() && m_text[m_at] == '"';
    }

    // Braces, a double quote and # end a word as well as space does, so a body may follow its type
    // name without a gap. An empty word is a fault, which is how a stray } or the end of the text
    // gets reported.
    std::string Word()
    {
        SkipSpace();
        const size_t start = m_at;
        while (m_at < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[m_at])) &&
               m_text[m_at] != '{' && m_text[m_at] != '}' && m_text[m_at] != '"' && m_text[m_at] != '#')
        {
            ++m_at;
        }
        if (start == m_at)
        {
            Fail("expected a word");
        }
        return m_text.substr(start, m_at - start);
    }

    // Returns the next word without consuming it, or an empty string at the end of the text, a {
    // or a double quote. A } still fails, through Word.
    std::string PeekWord()
    {
        const size_t at = m_at;
        const int line = m_line;
        std::string word;
        SkipSpace();
        if (m_at < m_text.size() && m_text[m_at] != '{' && m_text[m_at] != '"')
        {
            word = Word();
        }
        // Position and line go back together; if only the position did, the line feeds skipped
        // here would be counted twice.
        m_at = at;
        m_line = line;
        return word;
    }

    uint64_t Number()
    {
        const std::string word = Word();
        try
        {
            size_t used = 0;
            // Base 0 lets the prefix choose: 16 is decimal, 0x10 is hex and 020 is octal, all the
            // same value.
            const uint64_t value = std::stoull(word, &used, 0);
            // stoull stops at the first character it can't use, so 12ab would pass as 12 without
            // this check. Words that are no number or are too large throw instead, and both ways
            // end in the same message.
            if (used == word.size())
            {
                return value;
            }
        }
        catch (const std::exception&)
        {
        }
        Fail("expected a number, found \"" + word + "\"");
    }

    // A double-quoted text with C escapes.
    std::string Quoted()
    {
        SkipSpace();
        if (m_at >= m_text.size() || m_text[m_at] != '"')
        {
            Fail("expected a quoted text");
        }
        return ReadQuoted(m_text, m_at, m_line);
    }

    // The text between a brace and its partner, skipping braces inside strings and comments.
    std::string Body()
    {
        SkipSpace();
        if (m_at >= m_text.size() || m_text[m_at] != '{')
        {
            Fail("expected {");
        }
        // Kept for two uses: BodyLine, from which ExpandWideTexts counts its lines, and the
        // message for a missing }.
        const int start_line = m_line;
        m_body_line = start_line;
        const size_t start = ++m_at;
        int depth = 1;
        while (m_at < m_text.size())
        {
            const char c = m_text[m_at];
            if (c == '\n')
            {
                ++m_line;
            }
            if (c == '"' || c == '\'')
            {
                ++m_at;
                // Leaves m_at on the closing quote, and the step at the end of the loop passes it.
                // Braces inside the text therefore never reach the depth count.
                while (m_at < m_text.size() && m_text[m_at] != c)
                {
                    m_at += m_text[m_at] == '\\' ? 2 : 1;
                }
            }
            else if (c == '#')
            {
                while (m_at < m_text.size() && m_text[m_at] != '\n')
                {
                    ++m_at;
                }
                // m_at is on the line feed now, and going round without a step lets the top of the
                // loop count it.
                continue;
            }
            else if (c == '{')
            {
                ++depth;
            }
            else if (c == '}' && --depth == 0)
            {
                // The length uses m_at before its increment, so the closing brace is left out of
                // the text but passed by the cursor. For { a { b: 1 } } the depth goes 1, 2, 1, 0
                // and the outer pair is stripped.
                return m_text.substr(start, m_at++ - start);
            }
            ++m_at;
        }
        // The cursor has run to the end of the text; the line of the opening brace is of more use
        // in the message.
        m_line = start_line;
        Fail("unbalanced {");
    }

    // The line on which the last body read by Body began.
    int BodyLine() const { return m_body_line; }

    [[noreturn]] void Fail(const std::string& reason) const
    {
        throw DescriptionError("line " + std::to_string(m_line) + ": " + reason);
    }

private:
    void SkipSpace()
    {
        while (m_at < m_text.size())
        {
            const char c = m_text[m_at];
            if (c == '\n')
            {
                ++m_line;
                ++m_at;
            }
            else if (std::isspace(static_cast<unsigned char>(c)))
            {
                ++m_at;
            }
            else if (c == '#')
            {
                while (m_at < m_text.size() && m_text[m_at] != '\n')
                {
                    ++m_at;
                }
            }
            else
            {
                break;
            }
        }
    }

    // A reference, not a copy: the description must outlive the parser.
    const std::string& m_text;
    size_t m_at = 0;
    int m_line = 1;
    int m_body_line = 1;
};

// Carries out the directives a Parser yields, writing to one CaptureStream. It holds parser and
// options by reference, so both must outlive it.
class Writer
{
public:
    Writer(Parser& parser, const Options& options) : m_parser(parser), m_options(options) {}

    void Run(const std::string& output_path)
    {
        // The header comes first: api and version may only open the description.
        int api_kind = 2;
        std::optional<uint64_t> version;
        // These two words are only peeked at, so the first directive that is neither stays unread
        // for the loop below. If one is repeated the last value counts, and without api the kind
        // stays 2, D3D12. The kind has to be known before the stream is opened.
        for (std::string word = m_parser.PeekWord(); word == "api" || word == "version";
             word = m_parser.PeekWord())
        {
            m_parser.Word();
            if (word == "api")
            {
                api_kind = ApiKind(m_parser.Word());
            }
            else
            {
                version = m_parser.Number();
            }
        }
        m_output_path = output_path;
        // Cleared so that an error left from earlier work isn't reported as the reason for a
        // failed open.
        errno = 0;
        if (m_stream.OpenWrite(output_path, api_kind) != utility::kStreamOk)
        {
            // No line of the description is to blame, and the output is left as it was.
            const int error = errno;
            throw OutputError("cannot open " + output_path + " for writing" +
                              (error ? std::string(": ") + std::strerror(error) : ""));
        }
        while (!m_parser.AtEnd())
        {
            Directive(m_parser.Word());
        }
        // What is still buffered is written by the close, so a full disk may show only here.
        m_stream.Close();
        if (m_stream.OutputFailed())
        {
            m_parser.Fail(CannotWrite());
        }
        // Done after the close, when the stream no longer writes to the file. Without a version
        // directive the header stays as the stream wrote it.
        if (version)
        {
            PatchVersion(output_path, *version);
        }
    }

private:
    int ApiKind(const std::string& word)
    {
        for (const auto& api : kApiNames)
        {
            if (word == api.name)
            {
                return api.kind;
            }
        }
        // A word outside the table is tried as a number, so a description can give a kind that has
        // no name here.
        try
        {
            return std::stoi(word);
        }
        catch (const std::exception&)
        {
            m_parser.Fail("unknown api " + word);
        }
    }

    // Reads the operands of one directive and writes its record. An api or version that comes
    // after the first other directive lands in the last branch and is refused as unknown.
    void Directive(const std::string& word)
    {
        if (word == "pre-frame-1")
        {
            WriteToken(static_cast<uint64_t>(CaptureRecordKind::PreFrameSection1));
        }
        else if (word == "pre-frame-2")
        {
            WriteToken(static_cast<uint64_t>(CaptureRecordKind::PreFrameSection2));
        }
        else if (word == "payload")
        {
            common::BackBufferIndex index;
            // The index is optional; without it the message is written with the field unset.
            if (m_parser.PeekWord() == "back-buffer")
            {
                m_parser.Word();
                index.set_index(static_cast<uint32_t>(m_parser.Number()));
            }
            WritePair(static_cast<uint64_t>(CaptureRecordKind::PayloadSection), index);
        }
        else if (word == "call")
        {
            const std::string name = m_parser.Word();
            // With no resolver set, every call name is unknown, and such calls can only be written
            // with record and their token.
            std::optional<CallType> type =
                m_options.resolve_call ? m_options.resolve_call(name) : std::nullopt;
            if (!type)
            {
                m_parser.Fail("unknown call " + name);
            }
            WritePair(type->token, *OptionalBody(type->message_name));
        }
        else if (word == "record")
        {
            // Read in a statement of its own because the order in which function arguments are
            // evaluated isn't fixed, and the token comes before the type name in the text.
            const uint64_t token = m_parser.Number();
            WritePair(token, *OptionalBody(m_parser.Word()));
        }
        else if (word == "token")
        {
            WriteToken(m_parser.Number());
        }
        else if (word == "message")
        {
            Check(m_stream.WriteMessage(*OptionalBody(m_parser.Word())), "message not written");
        }
        else if (word == "initial-state")
        {
            // Here the body is required: Body fails when no { follows, unlike OptionalBody.
            WritePair(static_cast<uint64_t>(CaptureRecordKind::InitialResourceState),
                      *Parse(common::InitialResourceState::descriptor()->full_name(), m_parser.Body()));
        }
        else if (word == "initial-data")
        {
            const std::string data = Data();
            // Data insists on a part, but a part such as hex "" can be empty. Checking before the
            // token is written avoids a data token with no data behind it.
            if (data.empty())
            {
                m_parser.Fail("initial-data needs at least one byte");
            }
            WriteToken(static_cast<uint64_t>(CaptureRecordKind::InitialResourceData));
            Check(m_stream.BeginRawChunk(), "raw chunk not begun");
            Check(m_stream.WriteRawData(data.data(), data.size()), "raw data not written");
            Check(m_stream.EndRawChunk(), "raw chunk not ended");
        }
        else if (word == "system-information")
        {
            common::SystemInformation info;
            // A quoted text is stored directly as info_json; anything else must be a full message
            // body in braces.
            if (m_parser.PeekQuote())
            {
                info.set_info_json(m_parser.Quoted());
            }
            else
            {
                info.CopyFrom(*Parse(info.GetDescriptor()->full_name(), m_parser.Body()));
            }
            WritePair(static_cast<uint64_t>(CaptureRecordKind::SystemInformation), info);
        }
        else if (word == "embedded-block")
        {
            const std::string data = Data();
            Check(m_stream.WriteEmbeddedBlock(data.data(), data.size()),
                  "embedded block not written (once, non-empty)");
        }
        else if (word == "end")
        {
            WriteToken(static_cast<uint64_t>(CaptureRecordKind::EndOfCapture));
        }
        else if (word == "bytes")
        {
            const std::string data = Data();
            Check(m_stream.WriteBytes(data.data(), data.size()), "bytes not written");
        }
        else
        {
            m_parser.Fail("unknown directive " + word);
        }
    }

    // Joins one or more parts into one run of bytes, so hex "01" fill 2 0 gives 01 00 00. The
    // first word that is no part kind ends the data and stays unread as the next directive.
    std::string Data()
    {
        std::string out;
        for (bool first = true;; first = false)
        {
            const std::string kind = m_parser.PeekWord();
            if (kind != "hex" && kind != "text" && kind != "file" && kind != "fill")
            {
                if (first)
                {
                    m_parser.Fail("expected data: hex, text, file or fill");
                }
                return out;
            }
            m_parser.Word();
            if (kind == "hex")
            {
                out += Hex(m_parser.Quoted());
            }
            else if (kind == "text")
            {
                out += m_parser.Quoted();
            }
            else if (kind == "file")
            {
                out += ReadFile(m_parser.Quoted());
            }
            else
            {
                const uint64_t count = m_parser.Number();
                const uint64_t byte = m_parser.Number();
                // Checked before the append, so a mistyped count can't ask for more than 2^32
                // bytes.
                if (count > (uint64_t{1} << 32) || byte > 0xFF)
                {
                    m_parser.Fail("fill takes a count up to 4 GiB and a byte value");
                }
                out.append(count, static_cast<char>(byte));
            }
        }
    }

    std::string Hex(const std::string& digits)
    {
        std::string out;
        // The high digit waiting for its partner, or -1 between bytes. Space is skipped without
        // touching it, so "4A 6f" and "4 A6 f" give the same two bytes.
        int pending = -1;
        for (const char c : digits)
        {
            if (std::isspace(static_cast<unsigned char>(c)))
            {
                continue;
            }
            if (!std::isxdigit(static_cast<unsigned char>(c)))
            {
                m_parser.Fail(std::string("not a hex digit: ") + c);
            }
            const int value =
                std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
            if (pending < 0)
            {
                pending = value;
            }
            else
            {
                out.push_back(static_cast<char>(pending * 16 + value));
                pending = -1;
            }
        }
        if (pending >= 0)
        {
            m_parser.Fail("odd number of hex digits");
        }
        return out;
    }

    std::string ReadFile(const std::string& name)
    {
        std::filesystem::path path(name);
        // An absolute path is used as it is. A relative one starts from base_folder, or from the
        // working directory when that is empty.
        if (path.is_relative() && !m_options.base_folder.empty())
        {
            path = std::filesystem::path(m_options.base_folder) / path;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in)
        {
            m_parser.Fail("cannot read " + path.string());
        }
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::unique_ptr<google::protobuf::Message> NewMessage(const std::string& type_name)
    {
        // The generated pool knows the message types compiled into the program, by full name with
        // the package.
        const auto* descriptor =
            google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(type_name);
        if (!descriptor)
        {
            m_parser.Fail("unknown message type " + type_name);
        }
        const auto* prototype =
            google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor);
        // The prototype belongs to the factory; New makes an empty message on the heap, which the
        // caller owns.
        return std::unique_ptr<google::protobuf::Message>(prototype->New());
    }

    // Must follow the Body call that read text, with no other body read between, because BodyLine
    // describes the latest one.
    std::unique_ptr<google::protobuf::Message> Parse(const std::string& type_name, const std::string& text)
    {
        auto message = NewMessage(type_name);
        struct Collector : google::protobuf::io::ErrorCollector
        {
            void AddError(int line, int column, const std::string& message) override
            {
                // Keeps the first error only, as later ones are often just its consequences.
                if (error.empty())
                {
                    error = std::to_string(line + 1) + ":" + std::to_string(column + 1) + ": " + message;
                }
            }
            std::string error;
        } collector;
        google::protobuf::TextFormat::Parser parser;
        parser.RecordErrorsTo(&collector);
        if (!parser.ParseFromString(ExpandWideTexts(text, m_parser.BodyLine()), message.get()))
        {
            m_parser.Fail("in the " + type_name + " text (body line " + collector.error + ")");
        }
        return message;
    }

    // Without a body the message stays empty, with its fields unset.
    std::unique_ptr<google::protobuf::Message> OptionalBody(const std::string& type_name)
    {
        return m_parser.PeekBrace() ? Parse(type_name, m_parser.Body()) : NewMessage(type_name);
    }

    // Writes a token on its own, with no message after it; WritePair is for records that have one.
    void WriteToken(uint64_t value)
    {
        common::FunctionToken token;
        token.set_token(value);
        Check(m_stream.WriteMessage(token), "token not written");
    }

    void WritePair(uint64_t value, const google::protobuf::Message& message)
    {
        common::FunctionToken token;
        token.set_token(value);
        Check(m_stream.WriteMessagePair(token, message), "record not written");
    }

    // A write is handed to the output's buffer; a buffer that could not be written out fails the output.
    void Check(int status, const std::string& what)
    {
        if (status != utility::kStreamOk)
        {
            m_parser.Fail(what + " (status " + std::to_string(status) + ")");
        }
        if (m_stream.OutputFailed())
        {
            m_parser.Fail(CannotWrite());
        }
    }

    std::string CannotWrite() const
    {
        // Read before the strings are put together, since their allocations could change errno.
        const int error = errno;
        return "cannot write " + m_output_path + (error ? std::string(": ") + std::strerror(error) : "");
    }

    void PatchVersion(const std::string& path, uint64_t version)
    {
        // Opening for both reading and writing keeps the existing content; writing alone would
        // empty the file.
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        uint8_t bytes[8];
        utility::StoreLittleEndian<uint64_t>(bytes, version);
        file.seekp(utility::capture_header::kVersionOffset);
        file.write(reinterpret_cast<const char*>(bytes), sizeof(bytes));
        file.close();
        // One check covers all the steps: a failed open, seek or write leaves the stream failed,
        // and the close before it brings out errors in flushing.
        if (file.fail())
        {
            throw DescriptionError("cannot set the version of " + path);
        }
    }

    Parser& m_parser;
    const Options& m_options;
    utility::CaptureStream m_stream;
    std::string m_output_path;
};

} // namespace

// True for a description that is empty or holds nothing but space and comments.
bool HoldsNoDirective(const std::string& description)
{
    return Parser(description).AtEnd();
}

// Returns an empty string on success, else the text of the first fault.
std::string WriteCapture(const std::string& description, const std::string& output_path,
                         const Options& options)
{
    // A description is text; a zero byte says it is some binary file (data files come in through `file`).
    if (const size_t zero = description.find('\0'); zero != std::string::npos)
        return "line " +
               std::to_string(std::count(description.begin(), description.begin() + zero, '\n') + 1) +
               ": a zero byte: this is no description but binary data";
    Parser parser(description);
    try
    {
        Writer(parser, options).Run(output_path);
    }
    catch (const DescriptionError& error)
    {
        return error.what();
    }
    catch (const OutputError& error)
    {
        return error.what();
    }
    return {};
}

} // namespace vastel::capture_writer
