// Capture writer: descriptions it refuses say where and why; data files come from the base folder; a
// capture it could not write whole is a failure.
#include "CaptureDescription.h"
#include "CaptureTestSupport.h"
#include "capture/CaptureStream.h"
#include "runtime/platform/Utf.h"
#include "schema/common.pb.h"

#include <google/protobuf/io/tokenizer.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

namespace
{

// WriteCapture hands back its error as a text, empty on success, so one call per row is enough to
// test a refusal.
TEST(CaptureWriter, RefusedDescriptionsNameTheLine)
{
    const struct
    {
        const char* description;
        // Just the start of the message; rows such as "cannot read" leave the rest of the wording
        // open.
        const char* error;
    } cases[] = {
        {"payload\nfrobnicate", "line 2: unknown directive frobnicate"},
        {"payload\n\nrecord 1 no.such.Type {}", "line 3: unknown message type no.such.Type"},
        {"call NoSuchCall", "line 1: unknown call NoSuchCall"},
        {"token twelve", "line 1: expected a number, found \"twelve\""},
        {"initial-state { resource: x }", "line 1: in the serializer.proto.common.InitialResourceState text"},
        {"initial-state {\n resource: 1\n", "line 1: unbalanced {"},
        {"bytes hex \"0g\"", "line 1: not a hex digit: g"},
        {"bytes hex \"012\"", "line 1: odd number of hex digits"},
        {"embedded-block text \"a\"\nembedded-block text \"b\"", "line 2: embedded block not written"},
        {"initial-data file \"missing.bin\"", "line 1: cannot read"},
        {"system-information \"open", "line 1: unterminated quoted text"},
        {"payload\nrecord 1 serializer.proto.common.SystemInformation {\n info_json: L\"\\xff\" }",
         "line 3: wide text is not valid UTF-8"},
    };
    capture_test::ScratchDir dir;
    vastel::capture_writer::Options options;
    options.base_folder = dir.Path().string();
    // A resolver that knows no name: it makes "call NoSuchCall" fail whatever calls the schema
    // has.
    options.resolve_call = [](const std::string&)
    { return std::optional<vastel::capture_writer::CallType>(); };
    for (const auto& c : cases)
    {
        const std::string error =
            vastel::capture_writer::WriteCapture(c.description, dir.File("x.cap"), options);
        // rfind with position 0 can match at the very start or not at all, so this is a prefix
        // test; an error text found further along counts as a mismatch.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.description << " gave: " << error;
    }
}

// Checks that the L prefix turns a quoted text into UTF-16 bytes inside a string field, and that
// the writer finds the prefix by parsing the text, not by searching for the characters L and ".
TEST(CaptureWriter, WideTextsBecomeUtf16LeCodeUnits)
{
    capture_test::ScratchDir dir;
    const std::string path = dir.File("x.cap");
    // Beside a wide text: an ordinary one that only looks like one, and one in a comment.
    ASSERT_EQ(vastel::capture_writer::WriteCapture(
                  "message serializer.proto.common.SystemInformation { info_json: "
                  "L\"A\\\"\u00e9\u20ac\U0001F600\\n\" }\n"
                  "message serializer.proto.common.SystemInformation { info_json: \"L\\\"x\" # L\"y\"\n }",
                  path, {}),
              "");
    // The message directive puts no token in front of its message, so the two are read back
    // directly, in the order written.
    utility::CaptureStream stream;
    ASSERT_EQ(stream.OpenRead(path), utility::kStreamOk);
    serializer::proto::common::SystemInformation wide, narrow;
    ASSERT_EQ(stream.ReadMessage(&wide), utility::kStreamOk);
    ASSERT_EQ(stream.ReadMessage(&narrow), utility::kStreamOk);
    // The length is given because the text holds zero bytes, at which a plain C string would end
    // after "A". Four characters of one unit, an emoji of two and the newline make 7 units, 14
    // bytes. U+1F600 becomes the pair D83D DE00, stored low byte first as 3D D8 00 DE.
    const std::string units("A\0\"\0\xE9\0\xAC\x20\x3D\xD8\x00\xDE\n\0", 14);
    EXPECT_EQ(wide.info_json(), units);
    EXPECT_EQ(Qor::Platform::Utf16LeBytesToUtf8(wide.info_json()), "A\"\u00e9\u20ac\U0001F600\n");
    // The escaped quote does not end the ordinary text, so its L" stays as it is, and the L"y"
    // behind # adds nothing. The closing brace needs its own line, since the comment runs to the
    // end of its line.
    EXPECT_EQ(narrow.info_json(), "L\"x");
}

// A quoted text's escapes read as protobuf text format reads them (its own tokenizer is the reference),
// in plain texts and in wide ones alike.
TEST(CaptureWriter, QuotedTextsTakeTheEscapesOfProtobufTextFormat)
{
    const struct
    {
        const char* escaped;
        // A std::string, so that the \0 row keeps its zero byte. Bytes must be valid UTF-8,
        // because the same row is also written as a wide text, which refuses anything else.
        std::string bytes;
    } cases[] = {
        {R"(A\101B)", "AAB"},
        {R"(\033[2J)", "\x1b[2J"},
        {R"(\0)", std::string(1, '\0')},
        {R"(\18Z)", "\x01"
                    "8Z"},
        {R"(\1234)", "S4"},
        {R"(\x41\x4G)", "A\x04G"},
        {R"(\x7e)", "~"},
        {R"(\a\b\f\n\r\t\v)", "\a\b\f\n\r\t\v"},
        {R"(\\\'\"\?)", "\\'\"?"},
        {R"(\u00e9\u20AC)", "\u00e9\u20ac"},
        {R"(\U0001F600\ud83d\ude00)", "\U0001F600\U0001F600"},
    };
    capture_test::ScratchDir dir;
    const std::string path = dir.File("x.cap");
    for (const auto& c : cases)
    {
        std::string reference;
        // ParseString takes the token with its quotes. Checking the table against it first tells a
        // wrong row from a wrong writer.
        google::protobuf::io::Tokenizer::ParseString(std::string("\"") + c.escaped + "\"", &reference);
        EXPECT_EQ(reference, c.bytes) << c.escaped;

        ASSERT_EQ(
            vastel::capture_writer::WriteCapture(std::string("bytes text \"") + c.escaped + "\"", path, {}),
            "")
            << c.escaped;
        const std::vector<uint8_t> bytes = capture_test::ReadAll(path);
        // What the description writes starts at byte 704. A shorter file must stop the test here,
        // as begin() + 704 below would lie past its end.
        ASSERT_GE(bytes.size(), 704u);
        // Comparing up to the end of the file also shows that a bytes directive adds no length or
        // trailing record.
        EXPECT_EQ(std::string(bytes.begin() + 704, bytes.end()), c.bytes) << c.escaped;

        ASSERT_EQ(vastel::capture_writer::WriteCapture(
                      std::string("message serializer.proto.common.SystemInformation { info_json: L\"") +
                          c.escaped + "\" }",
                      path, {}),
                  "")
            << c.escaped;
        utility::CaptureStream stream;
        ASSERT_EQ(stream.OpenRead(path), utility::kStreamOk);
        serializer::proto::common::SystemInformation wide;
        ASSERT_EQ(stream.ReadMessage(&wide), utility::kStreamOk);
        std::string units;
        // The expected units come from the row's UTF-8 bytes, low byte first: U+20AC adds AC 20.
        // Appending a list of two chars keeps zero bytes, which appending a C string would drop.
        for (const char16_t unit : Qor::Platform::Utf8ToUtf16(c.bytes))
            units += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        EXPECT_EQ(wide.info_json(), units) << c.escaped;
    }

    const struct
    {
        const char* escaped;
        const char* error;
    } refused[] = {
        {R"(\q)", "line 1: unknown escape \\q"},
        {R"(\xg)", "line 1: \\x needs a hex digit"},
        {R"(\u12)", "line 1: \\u needs four hex digits"},
        {R"(\U00110000)", "line 1: \\U needs eight hex digits up to 10ffff"},
        {R"(\ud83dA)", "line 1: \\u of a leading surrogate needs its trailing one"},
        {R"(\ude00)", "line 1: \\u of a trailing surrogate without its leading one"},
    };
    // Unlike the refusals in the first test, these messages are compared whole.
    for (const auto& r : refused)
        EXPECT_EQ(
            vastel::capture_writer::WriteCapture(std::string("bytes text \"") + r.escaped + "\"", path, {}),
            r.error);
}

TEST(CaptureWriter, FileDataIsReadFromTheBaseFolder)
{
    capture_test::ScratchDir dir;
    capture_test::WriteAll(dir.File("data.bin"), {1, 2, 3});
    vastel::capture_writer::Options options;
    options.base_folder = dir.Path().string();
    const std::string path = dir.File("x.cap");
    // The parts of one directive are joined in order: three bytes from the file, then two of 0x7f,
    // 5 in all.
    ASSERT_EQ(vastel::capture_writer::WriteCapture("bytes file \"data.bin\" fill 2 0x7f", path, options), "");
    const std::vector<uint8_t> bytes = capture_test::ReadAll(path);
    ASSERT_EQ(bytes.size(), 704u + 5u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 5, bytes.end()),
              (std::vector<uint8_t>{1, 2, 3, 0x7f, 0x7f}));
}

// A capture that could not be written whole is a failure: the program says so in one line, exits non-zero
// and leaves a device it was given as it was. What fits the write buffer fails only at the close.
TEST(CaptureWriter, OutputThatCannotBeWrittenFails)
{
    const struct
    {
        const char* description;
        const char* line;
    } cases[] = {
        {"payload\nend\n", "line 3"},
        {"embedded-block fill 200000 0x41\nend\n", "line 1"},
    };
    capture_test::ScratchDir dir;
    for (const auto& c : cases)
    {
        const std::string description = dir.File("full.txt");
        capture_test::WriteAll(
            description, std::vector<uint8_t>(c.description, c.description + std::strlen(c.description)));
        const std::string errPath = dir.File("stderr.txt");
        // Writes to /dev/full fail with "No space left on device", which gives a full disk without
        // filling one. The quotes keep paths with spaces whole for the shell.
        const int raw = std::system(("'" + std::string(VASTEL_CAPTURE_WRITER) + "' '" + description +
                                     "' /dev/full 2>'" + errPath + "'")
                                        .c_str());
        // system() returns a wait status, not the exit code. Asking for exactly 1 also rules out a
        // crash and the shell's 127 for a program it did not find.
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << c.description << ": " << raw;
        const std::vector<uint8_t> err = capture_test::ReadAll(errPath);
        EXPECT_EQ(std::string(err.begin(), err.end()),
                  description + ":" + c.line + ": cannot write /dev/full: No space left on device\n")
            << c.description;
        // A failed capture is normally removed; a device must survive that clean-up.
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }
}

// What the program cannot use is one line naming the file and the reason, escaped as the inspector escapes
// captured texts, and a failure; an output it did not open is left as it was.
TEST(CaptureWriter, DescriptionsAndOutputsItCannotUseAreOneLineEach)
{
    using namespace std::string_literals;
    capture_test::ScratchDir dir;
    const std::string folder = dir.File("folder");
    std::filesystem::create_directory(folder);
    const std::string good = dir.File("good.txt");
    const std::string output = dir.File("out.capture");
    // Built from the string's own length, so the zero bytes of the binary row reach the file.
    const auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    const struct
    {
        std::string name;
        // No value and an empty text differ: the first leaves the path as it is, a folder or a
        // missing file, the second writes an empty description.
        std::optional<std::string> contents; // the description's, written when given
        std::string output;                  // out.capture when empty
        std::string error;
    } cases[] = {
        {folder, {}, "", "vastel-capture-writer: cannot read " + folder + ": Is a directory"},
        {dir.File("missing.txt"),
         {},
         "",
         "vastel-capture-writer: cannot read " + dir.File("missing.txt") + ": No such file or directory"},
        {good, "payload\nend\n", dir.File("no/such/out.capture"),
         "vastel-capture-writer: " + good + ": cannot open " + dir.File("no/such/out.capture") +
             " for writing: No such file or directory"},
        {good, "payload\nend\n", folder,
         "vastel-capture-writer: " + good + ": cannot open " + folder + " for writing: Is a directory"},
        {dir.File("empty.txt"), "", "",
         "vastel-capture-writer: " + dir.File("empty.txt") +
             ": it holds no directive, so there is nothing to write"},
        {dir.File("comments.txt"), "# nothing yet\n\n", "",
         "vastel-capture-writer: " + dir.File("comments.txt") +
             ": it holds no directive, so there is nothing to write"},
        {dir.File("binary.txt"),
         "payload\n\x7f"
         "ELF\x02\x01\0\0\x1b[2J"s,
         "", dir.File("binary.txt") + ":line 2: a zero byte: this is no description but binary data"},
        {dir.File("esc\x1b[2J.txt"), "\x1b[2Jclear\xff", "",
         dir.File("esc\\u001b[2J.txt") + ":line 1: unknown directive \\u001b[2Jclear\\xff"},
    };
    for (const auto& c : cases)
    {
        if (c.contents)
            capture_test::WriteAll(c.name, bytes(*c.contents));
        // Written anew for each row, because a row that fails on a line deletes it. The known
        // contents also show an output that was opened and emptied.
        capture_test::WriteAll(output, bytes("kept"));
        const std::string errPath = dir.File("stderr.txt");
        const int raw = std::system(("'" + std::string(VASTEL_CAPTURE_WRITER) + "' '" + c.name + "' '" +
                                     (c.output.empty() ? output : c.output) + "' 2>'" + errPath + "'")
                                        .c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << c.error << ": " << raw;
        const std::vector<uint8_t> err = capture_test::ReadAll(errPath);
        EXPECT_EQ(std::string(err.begin(), err.end()), c.error + "\n");
        // A description that fails on a line removes what it wrote; any other leaves the output alone.
        if (c.error.find(":line ") == std::string::npos)
            EXPECT_EQ(capture_test::ReadAll(output), bytes("kept")) << c.error;
        else
            EXPECT_FALSE(std::filesystem::exists(output)) << c.error;
    }
    // A failed open must not create the missing parent folders of the output.
    EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
}

} // namespace
