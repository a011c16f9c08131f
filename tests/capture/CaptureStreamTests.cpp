// Capture stream: opening, header, message and raw-chunk records, embedded block, writer states.
#include "capture/CaptureStream.h"
#include "capture/SharedFile.h"
#include "runtime/platform/ReadOnlyFile.h"

#include "CaptureTestSupport.h"

#include "schema/common.pb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

namespace
{

using capture_test::ScratchDir;
using serializer::proto::common::FunctionToken;
using serializer::proto::common::SystemInformation;
using utility::CaptureStream;
namespace header = utility::capture_header;

// Builds a one-field message. Small values encode to two bytes, a tag and the value, which the
// size arithmetic in the tests below builds on.
FunctionToken Token(uint64_t value)
{
    FunctionToken token;
    token.set_token(value);
    return token;
}

// The second message type, with a body whose length follows the text, so records of different
// sizes can be written.
SystemInformation Info(const std::string& text)
{
    SystemInformation info;
    info.set_info_json(text);
    return info;
}

// Opening tells four shapes of file apart: one that is missing, one with no bytes, one shorter
// than the header, and one that holds at least the header. A header of zeros is enough to open, so
// its contents are not judged at this point.
TEST(CaptureStreamOpen, StatusByFileShape)
{
    ScratchDir dir;
    capture_test::WriteAll(dir.File("empty.cap"), {});
    capture_test::WriteAll(dir.File("short.cap"), std::vector<uint8_t>(100, 0));
    capture_test::WriteAll(dir.File("header.cap"), std::vector<uint8_t>(header::kSize, 0));
    // The three long names find the limit on the base name: 255 characters without an extension
    // are refused and 254 are accepted.
    const std::string long_stem(255, 'a');
    capture_test::WriteAll(dir.File(long_stem), std::vector<uint8_t>(header::kSize, 0));
    const std::string stem_254(254, 'b');
    capture_test::WriteAll(dir.File(stem_254), std::vector<uint8_t>(header::kSize, 0));
    // The extension runs from the last dot: this name's base name is empty, its extension 255 bytes.
    const std::string dot_name = "." + std::string(254, 'c');
    capture_test::WriteAll(dir.File(dot_name), std::vector<uint8_t>(header::kSize, 0));

    const struct
    {
        std::string name;
        int status;
    } cases[] = {
        {"missing.cap", utility::kStreamOpenFailed},
        {"empty.cap", utility::kStreamNotOpen},
        {"short.cap", utility::kStreamEndOfData},
        {"header.cap", utility::kStreamOk},
        {long_stem, utility::kStreamOpenFailed},
        {stem_254, utility::kStreamOk},
        {dot_name, utility::kStreamOk},
    };
    // Every case gets its own stream, because a stream that has been opened refuses to be opened
    // again.
    for (const auto& c : cases)
    {
        CaptureStream stream;
        // The name is shortened in the failure message, as the long cases would fill the output
        // with one repeated letter.
        EXPECT_EQ(stream.OpenRead(dir.File(c.name)), c.status) << c.name.substr(0, 20);
    }
}

// After a failed open the stream answers the record, chunk and mapping calls with "not open". The
// embedded block differs: it succeeds and comes back empty, and the version reads 0.
TEST(CaptureStreamOpen, AfterFailedOpenReadsAnswerNotOpen)
{
    ScratchDir dir;
    CaptureStream stream;
    ASSERT_EQ(stream.OpenRead(dir.File("missing.cap")), utility::kStreamOpenFailed);
    FunctionToken token;
    uint64_t offset = 0;
    const uint8_t* base = nullptr;
    EXPECT_EQ(stream.ReadMessage(&token), utility::kStreamNotOpen);
    EXPECT_EQ(stream.ReadRawChunk(&offset, nullptr), utility::kStreamNotOpen);
    EXPECT_EQ(stream.MappedBase(&base), utility::kStreamNotOpen);
    std::vector<uint8_t> block;
    EXPECT_EQ(stream.ReadEmbeddedBlock(&block), utility::kStreamOk);
    EXPECT_TRUE(block.empty());
    EXPECT_EQ(stream.Version(), 0u);
}

// An open stream refuses both modes, whichever it was opened in, and the refused calls leave the
// writer usable enough to be closed normally.
TEST(CaptureStreamOpen, OpeningTwiceIsRefused)
{
    ScratchDir dir;
    const std::string path = dir.File("frame.cap");
    CaptureStream writer;
    ASSERT_EQ(writer.OpenWrite(path, 2), utility::kStreamOk);
    EXPECT_EQ(writer.OpenWrite(path, 2), utility::kStreamWrongState);
    EXPECT_EQ(writer.OpenRead(path), utility::kStreamWrongState);
    // Closes the file explicitly, since the writer is still in scope while the same path is opened
    // for reading.
    writer.Close();
    CaptureStream reader;
    ASSERT_EQ(reader.OpenRead(path), utility::kStreamOk);
    EXPECT_EQ(reader.OpenRead(path), utility::kStreamWrongState);
}

// Compares the whole header byte by byte, so a stray value in a field that should stay zero fails
// as well. Kinds outside 0 to 2 still open for writing and leave the api id and the name empty.
TEST(CaptureStreamHeader, WriterFillsApiIdNameAndVersion)
{
    const struct
    {
        int kind;
        uint32_t api_id;
        const char* name;
    } cases[] = {{0, 0xD10, "Direct3D 10"},
                 {1, 0xD11, "Direct3D 11"},
                 {2, 0xD12, "Direct3D 12"},
                 {3, 0, ""},
                 {-1, 0, ""}};
    ScratchDir dir;
    for (const auto& c : cases)
    {
        // One file per kind, with the writer in an inner scope: its destructor closes the file
        // before the bytes are read back.
        const std::string path = dir.File("kind" + std::to_string(c.kind) + ".cap");
        {
            CaptureStream writer;
            ASSERT_EQ(writer.OpenWrite(path, c.kind), utility::kStreamOk);
        }
        const std::vector<uint8_t> bytes = capture_test::ReadAll(path);
        // With no record written, the file is the header and nothing else.
        ASSERT_EQ(bytes.size(), header::kSize);
        std::vector<uint8_t> expected(header::kSize, 0);
        // The id is a 32-bit field at byte 0 and the version a 64-bit field at byte 8. Both are
        // stored little-endian whatever the machine's own order.
        utility::StoreLittleEndian<uint32_t>(expected.data(), c.api_id);
        utility::StoreLittleEndian<uint64_t>(expected.data() + 8, 258);
        std::memcpy(expected.data() + header::kApiNameOffset, c.name, std::strlen(c.name));
        EXPECT_EQ(bytes, expected) << c.kind;

        CaptureStream reader;
        ASSERT_EQ(reader.OpenRead(path), utility::kStreamOk);
        EXPECT_EQ(reader.Version(), 258u);
        // Filled with a value other than zero, so header bytes that GetHeader failed to copy could
        // not pass for the zeros expected there.
        std::vector<uint8_t> copy(header::kSize, 0xEE);
        ASSERT_EQ(reader.GetHeader(copy.data()), utility::kStreamOk);
        EXPECT_EQ(copy, expected);
        FunctionToken token;
        // The first read position lies right behind the header, which is already the end of this
        // file.
        EXPECT_EQ(reader.ReadMessage(&token), utility::kStreamEndOfData);
    }
}

// A stream open for writing answers "wrong state" to the read calls, which is a different answer
// from the "not open" given after a failed open.
TEST(CaptureStreamHeader, ReadOperationsNeedReadMode)
{
    ScratchDir dir;
    CaptureStream writer;
    ASSERT_EQ(writer.OpenWrite(dir.File("w.cap"), 2), utility::kStreamOk);
    uint8_t copy[header::kSize];
    FunctionToken token;
    std::vector<uint8_t> block;
    uint64_t offset = 0;
    const uint8_t* base = nullptr;
    EXPECT_EQ(writer.GetHeader(copy), utility::kStreamWrongState);
    EXPECT_EQ(writer.ReadMessage(&token), utility::kStreamWrongState);
    EXPECT_EQ(writer.ReadEmbeddedBlock(&block), utility::kStreamWrongState);
    EXPECT_EQ(writer.ReadRawChunk(&offset, nullptr), utility::kStreamWrongState);
    EXPECT_EQ(writer.MappedBase(&base), utility::kStreamWrongState);
    EXPECT_EQ(writer.SkipMessage(), utility::kStreamWrongState);
}

// A capture of token 7 + information "a", then token 9 alone.
class CaptureStreamRecords : public ::testing::Test
{
protected:
    // The writer goes out of scope at the end, which closes the file, so every test finds a
    // complete capture at the path.
    void SetUp() override
    {
        CaptureStream writer;
        ASSERT_EQ(writer.OpenWrite(m_path, 2), utility::kStreamOk);
        ASSERT_EQ(writer.WriteMessagePair(Token(7), Info("a")), utility::kStreamOk);
        ASSERT_EQ(writer.WriteMessage(Token(9)), utility::kStreamOk);
    }

    ScratchDir m_dir;
    // Has to stay below the directory: members are initialised in order of declaration, and this
    // one calls into it.
    std::string m_path = m_dir.File("records.cap");
};

// The pair comes back as two separate records, read one after the other with the type that was
// written. Nothing in the calls tells the reader which type to expect, so the order matters.
TEST_F(CaptureStreamRecords, ReadsBackInOrderAndEndsWithEndOfData)
{
    CaptureStream reader;
    ASSERT_EQ(reader.OpenRead(m_path), utility::kStreamOk);
    FunctionToken token;
    SystemInformation info;
    ASSERT_EQ(reader.ReadMessage(&token), utility::kStreamOk);
    EXPECT_EQ(token.token(), 7u);
    ASSERT_EQ(reader.ReadMessage(&info), utility::kStreamOk);
    EXPECT_EQ(info.info_json(), "a");
    ASSERT_EQ(reader.ReadMessage(&token), utility::kStreamOk);
    EXPECT_EQ(token.token(), 9u);
    EXPECT_EQ(reader.ReadMessage(&token), utility::kStreamEndOfData);
    // Reaching the end is not an event reported once; the same answer comes again until the
    // position is moved.
    EXPECT_EQ(reader.ReadMessage(&token), utility::kStreamEndOfData);

    // Goes back to the first record even after the end has been reached.
    reader.Rewind();
    ASSERT_EQ(reader.ReadMessage(&token), utility::kStreamOk);
    EXPECT_EQ(token.token(), 7u);
}

TEST_F(CaptureStreamRecords, NullMessageConsumesNothingAndSkipStepsOverOneRecord)
{
    CaptureStream reader;
    ASSERT_EQ(reader.OpenRead(m_path), utility::kStreamOk);
    // Refused before the position moves, as the next read still returns the first token.
    EXPECT_EQ(reader.ReadMessage(nullptr), utility::kStreamBadArgument);
    FunctionToken token;
    ASSERT_EQ(reader.ReadMessage(&token), utility::kStreamOk);
    EXPECT_EQ(token.token(), 7u);
    // Steps over the information record without needing a message of its type, so the next read
    // gives token 9.
    ASSERT_EQ(reader.SkipMessage(), utility::kStreamOk);
    ASSERT_EQ(reader.ReadMessage(&token), utility::kStreamOk);
    EXPECT_EQ(token.token(), 9u);
    EXPECT_EQ(reader.SkipMessage(), utility::kStreamEndOfData);
}

TEST_F(CaptureStreamRecords, ShortTailsEndTheData)
{
    // Cut inside the last record's prefix, inside its body, and a length running past the end.
    const std::vector<uint8_t> full = capture_test::ReadAll(m_path);
    // A record is a 4-byte length followed by its body. Taking both off the file size gives the
    // offset where the last record begins.
    const size_t last_record = full.size() - 4 - Token(9).ByteSizeLong();
    const struct
    {
        const char* what;
        size_t keep;
    } cases[] = {{"two prefix bytes", last_record + 2}, {"half a body", full.size() - 1}};
    for (const auto& c : cases)
    {
        // Writes over the fixture's file for each case, from the full copy taken beforehand, so
        // the second cut does not build on the first.
        capture_test::WriteAll(m_path, std::vector<uint8_t>(full.begin(), full.begin() + c.keep));
        CaptureStream reader;
        ASSERT_EQ(reader.OpenRead(m_path), utility::kStreamOk);
        FunctionToken token;
        SystemInformation info;
        ASSERT_EQ(reader.ReadMessage(&token), utility::kStreamOk) << c.what;
        ASSERT_EQ(reader.ReadMessage(&info), utility::kStreamOk) << c.what;
        EXPECT_EQ(reader.ReadMessage(&token), utility::kStreamEndOfData) << c.what;
        // The incomplete record is not stepped over: asking again gives the same answer instead of
        // reading from the middle of it.
        EXPECT_EQ(reader.ReadMessage(&token), utility::kStreamEndOfData) << c.what;
    }
}

// Two unusual records, each followed by one that must still be read properly. This shows that
// neither leaves the reader at a wrong position.
TEST(CaptureStreamMessages, EmptyRecordClearsAndUnparsableRecordIsConsumed)
{
    ScratchDir dir;
    const std::string path = dir.File("odd.cap");
    {
        CaptureStream writer;
        ASSERT_EQ(writer.OpenWrite(path, 2), utility::kStreamOk);
        ASSERT_EQ(writer.WriteMessage(FunctionToken()), utility::kStreamOk); // length 0
        // A record of one byte: a field tag whose value is missing.
        const uint8_t broken[] = {1, 0, 0, 0, 0x08};
        ASSERT_EQ(writer.WriteBytes(broken, sizeof(broken)), utility::kStreamOk);
        ASSERT_EQ(writer.WriteMessage(Token(5)), utility::kStreamOk);
    }
    CaptureStream reader;
    ASSERT_EQ(reader.OpenRead(path), utility::kStreamOk);
    // Starts with a value, so that the empty record is seen to clear the message and not merely to
    // leave it unset.
    FunctionToken token = Token(99);
    ASSERT_EQ(reader.ReadMessage(&token), utility::kStreamOk);
    EXPECT_FALSE(token.has_token());
    // A body that does not parse is reported as "wrong state", yet its length was known and the
    // reader has moved past it. That is why the next read finds token 5.
    EXPECT_EQ(reader.ReadMessage(&token), utility::kStreamWrongState);
    ASSERT_EQ(reader.ReadMessage(&token), utility::kStreamOk);
    EXPECT_EQ(token.token(), 5u);
}

// Protobuf takes the size of one parse as an int, so a length of 2^31 cannot be parsed in one go.
// Reading and skipping both treat it as the end of the data.
TEST(CaptureStreamMessages, LengthBeyondOneParseEndsTheData)
{
    // A sparse file larger than 2 GiB holds a record whose length fits the file but not one parse.
    ScratchDir dir;
    const std::string path = dir.File("huge.cap");
    {
        CaptureStream writer;
        ASSERT_EQ(writer.OpenWrite(path, 2), utility::kStreamOk);
        ASSERT_EQ(writer.WriteMessage(Token(1)), utility::kStreamOk);
        uint8_t prefix[4];
        // The cast comes before the addition, since INT_MAX + 1 would overflow as an int. The
        // stored length is 0x80000000.
        utility::StoreLittleEndian<uint32_t>(prefix, static_cast<uint32_t>(INT_MAX) + 1u);
        ASSERT_EQ(writer.WriteBytes(prefix, sizeof(prefix)), utility::kStreamOk);
    }
    // The 4096 bytes on top leave room for the header and the records in front, so the refusal
    // cannot be put down to a length past the end of the file. Growing the file this way needs no
    // writing of its contents.
    std::filesystem::resize_file(path, (uint64_t{1} << 31) + 4096);
    CaptureStream reader;
    ASSERT_EQ(reader.OpenRead(path), utility::kStreamOk);
    FunctionToken token;
    ASSERT_EQ(reader.ReadMessage(&token), utility::kStreamOk);
    EXPECT_EQ(reader.ReadMessage(&token), utility::kStreamEndOfData);
    EXPECT_EQ(reader.SkipMessage(), utility::kStreamEndOfData);
}

TEST(CaptureStreamMessages, OversizedRecordIsReportedByEveryReader)
{
    // A sparse record of zeros just over the warning limit: reported, then it does not parse.
    ScratchDir dir;
    const std::string path = dir.File("oversized.cap");
    // One byte over the limit is the smallest length that must produce the message.
    const uint32_t length = utility::kOversizedMessageLength + 1;
    {
        CaptureStream writer;
        ASSERT_EQ(writer.OpenWrite(path, 2), utility::kStreamOk);
        uint8_t prefix[4];
        utility::StoreLittleEndian<uint32_t>(prefix, length);
        ASSERT_EQ(writer.WriteBytes(prefix, sizeof(prefix)), utility::kStreamOk);
    }
    // Makes the file end exactly where the record ends, so the reader has the whole body and gets
    // as far as reporting it.
    std::filesystem::resize_file(path, header::kSize + 4 + uint64_t{length});
    const std::string expected = "Dangerously over-sized message: (1536 MiB)\n";
    // Both ways of reading a record are tried on a fresh stream, as each has to give the same
    // message and the same status.
    for (const bool as_token : {false, true})
    {
        CaptureStream reader;
        ASSERT_EQ(reader.OpenRead(path), utility::kStreamOk);
        ::testing::internal::CaptureStderr();
        FunctionToken token;
        uint64_t value = 0;
        const int status = as_token ? reader.ReadFunctionToken(&value) : reader.ReadMessage(&token);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected) << as_token;
        // The message is a warning and not the reason for the failure. The status comes from the
        // body: protobuf does not accept a tag of 0, so a record of zeros fails to parse.
        EXPECT_EQ(status, utility::kStreamWrongState) << as_token;
    }
}

// A raw chunk starts with a length in one of two forms. The long form is four bytes of 0xFF and a
// 64-bit length, 12 bytes in all; the short form is a plain 32-bit length of 4 bytes. The reader
// returns where the data begins, behind either head.
TEST(CaptureStreamRawChunks, LongAndShortFormsGiveTheDataOffsetAndLength)
{
    ScratchDir dir;
    const std::string path = dir.File("raw.cap");
    const uint8_t data[] = {10, 20, 30, 40, 50};
    {
        CaptureStream writer;
        ASSERT_EQ(writer.OpenWrite(path, 2), utility::kStreamOk);
        ASSERT_EQ(writer.BeginRawChunk(), utility::kStreamOk);
        // Two writes between begin and end form a single chunk, whose length is their sum, 5.
        ASSERT_EQ(writer.WriteRawData(data, 2), utility::kStreamOk);
        ASSERT_EQ(writer.WriteRawData(data + 2, 3), utility::kStreamOk);
        ASSERT_EQ(writer.EndRawChunk(), utility::kStreamOk);
        // Written by hand, because the chunk calls above produce the long form.
        const uint8_t short_form[] = {3, 0, 0, 0, 7, 8, 9};
        ASSERT_EQ(writer.WriteBytes(short_form, sizeof(short_form)), utility::kStreamOk);
        ASSERT_EQ(writer.WriteMessage(Token(4)), utility::kStreamOk);
    }
    CaptureStream reader;
    ASSERT_EQ(reader.OpenRead(path), utility::kStreamOk);
    const uint8_t* base = nullptr;
    // Taken before any chunk is read. The checks below rely on this address staying the same while
    // data is read into the image behind it.
    ASSERT_EQ(reader.MappedBase(&base), utility::kStreamOk);
    uint64_t offset = 0;
    uint64_t size = 0;
    ASSERT_EQ(reader.ReadRawChunk(&offset, &size), utility::kStreamOk);
    EXPECT_EQ(offset, header::kSize + 12);
    EXPECT_EQ(size, 5u);
    // The data is read when a span of it is asked for, into the image MappedBase addresses.
    EXPECT_EQ(base[offset], 0);
    // The returned pointer is the base plus the file offset, so an offset from ReadRawChunk can be
    // used with either.
    ASSERT_EQ(reader.ReadSpan(offset, 5), base + offset);
    EXPECT_EQ(std::memcmp(base + offset, data, 5), 0);
    ASSERT_EQ(reader.ReadRawChunk(&offset, &size), utility::kStreamOk);
    // The second chunk's data lies behind the first head (12), the first data (5) and its own
    // short head (4).
    EXPECT_EQ(offset, header::kSize + 12 + 5 + 4);
    EXPECT_EQ(size, 3u);
    ASSERT_NE(reader.ReadSpan(offset, 3), nullptr);
    EXPECT_EQ(base[offset], 7);
    FunctionToken token;
    ASSERT_EQ(reader.ReadMessage(&token), utility::kStreamOk);
    EXPECT_EQ(token.token(), 4u);
    // The ordinary record between has been read with ReadMessage, so chunks and records can be
    // mixed as long as the reader asks for them in the order written.
    EXPECT_EQ(reader.ReadRawChunk(&offset, &size), utility::kStreamEndOfData);
}

// Each tail promises more than the file has: 9 bytes with 2 present, 16 with 1 present, a head cut
// short in either form, and a length close to 2^64. Adding a file offset to that last length would
// wrap, so a plain sum compared with the file size could let it through.
TEST(CaptureStreamRawChunks, HeadsThatRunPastTheEnd)
{
    const struct
    {
        const char* what;
        std::vector<uint8_t> tail;
    } cases[] = {
        {"short length", {9, 0, 0, 0, 1, 2}},
        {"long length", {0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"huge long length", {0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"cut long head", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0}},
        {"cut short head", {1, 0}},
    };
    ScratchDir dir;
    for (const auto& c : cases)
    {
        const std::string path = dir.File("raw.cap");
        {
            CaptureStream writer;
            ASSERT_EQ(writer.OpenWrite(path, 2), utility::kStreamOk);
            ASSERT_EQ(writer.WriteBytes(c.tail.data(), c.tail.size()), utility::kStreamOk);
        }
        CaptureStream reader;
        ASSERT_EQ(reader.OpenRead(path), utility::kStreamOk);
        // A recognisable start value shows that a refused chunk leaves the caller's offset
        // untouched.
        uint64_t offset = 123;
        EXPECT_EQ(reader.ReadRawChunk(&offset, nullptr), utility::kStreamEndOfData) << c.what;
        EXPECT_EQ(offset, 123u) << c.what;
        FunctionToken token;
        // The same bytes read as a message also end the data: the first word is taken as a length,
        // and it runs past the end or is itself incomplete.
        EXPECT_EQ(reader.ReadMessage(&token), utility::kStreamEndOfData) << c.what;
    }
}

// Follows a writer through its chunk states. Data and end need an open chunk, a second begin is
// refused while one is open, and a chunk has to receive data before it can be ended.
TEST(CaptureStreamWriter, RawChunkStateErrors)
{
    ScratchDir dir;
    CaptureStream writer;
    const uint8_t byte = 1;
    EXPECT_EQ(writer.BeginRawChunk(), utility::kStreamWrongState); // closed
    ASSERT_EQ(writer.OpenWrite(dir.File("w.cap"), 2), utility::kStreamOk);
    EXPECT_EQ(writer.WriteRawData(&byte, 1), utility::kStreamWrongState);
    EXPECT_EQ(writer.EndRawChunk(), utility::kStreamWrongState);
    ASSERT_EQ(writer.BeginRawChunk(), utility::kStreamOk);
    EXPECT_EQ(writer.BeginRawChunk(), utility::kStreamWrongState);
    EXPECT_EQ(writer.EndRawChunk(), utility::kStreamWrongState); // nothing written: stays open
    // An empty write and a null pointer are refused, and neither closes the chunk, as the real
    // write further down still succeeds.
    EXPECT_EQ(writer.WriteRawData(&byte, 0), utility::kStreamWrongState);
    EXPECT_EQ(writer.WriteRawData(nullptr, 1), utility::kStreamWrongState);
    // Other writes are refused while a chunk is open, since their bytes would land in the middle
    // of its data.
    EXPECT_EQ(writer.WriteBytes(&byte, 1), utility::kStreamWrongState);
    EXPECT_EQ(writer.WriteEmbeddedBlock(&byte, 1), utility::kStreamWrongState);
    ASSERT_EQ(writer.WriteRawData(&byte, 1), utility::kStreamOk);
    ASSERT_EQ(writer.EndRawChunk(), utility::kStreamOk);
    // The chunk was closed by the call before, so there is none left to end.
    EXPECT_EQ(writer.EndRawChunk(), utility::kStreamWrongState);
}

// Separates the two ways a stream can be unable to write: after a failed open the answer is "not
// open", while a stream open for reading gives "wrong state".
TEST(CaptureStreamWriter, WritesNeedAnOpenWriter)
{
    ScratchDir dir;
    CaptureStream failed;
    // The folders in this path were not created, so the file cannot be created either.
    EXPECT_EQ(failed.OpenWrite(dir.File("no/such/folder.cap"), 2), utility::kStreamOpenFailed);
    EXPECT_EQ(failed.WriteMessage(Token(1)), utility::kStreamNotOpen);
    EXPECT_EQ(failed.BeginRawChunk(), utility::kStreamNotOpen);

    const std::string path = dir.File("r.cap");
    // A header of zeros is all that opening for reading needs, as the first test shows.
    capture_test::WriteAll(path, std::vector<uint8_t>(header::kSize, 0));
    CaptureStream reader;
    ASSERT_EQ(reader.OpenRead(path), utility::kStreamOk);
    EXPECT_EQ(reader.WriteMessage(Token(1)), utility::kStreamWrongState);
    EXPECT_EQ(reader.WriteMessagePair(Token(1), Token(2)), utility::kStreamWrongState);
    EXPECT_EQ(reader.BeginRawChunk(), utility::kStreamWrongState);
}

// Writes a capture with a block of foreign bytes between two records, or the same capture without
// it. Reading must return the records as if the block were not there.
class CaptureStreamEmbeddedBlock : public ::testing::Test
{
protected:
    // token 1, the block, token 2.
    void Write(bool with_block)
    {
        CaptureStream writer;
        ASSERT_EQ(writer.OpenWrite(m_path, 2), utility::kStreamOk);
        ASSERT_EQ(writer.WriteMessage(Token(1)), utility::kStreamOk);
        if (with_block)
        {
            ASSERT_EQ(writer.WriteEmbeddedBlock(m_block.data(), m_block.size()), utility::kStreamOk);
            // A capture takes one embedded block; the second attempt is refused and the writer
            // stays usable for the record that follows.
            EXPECT_EQ(writer.WriteEmbeddedBlock(m_block.data(), m_block.size()), utility::kStreamWrongState);
        }
        ASSERT_EQ(writer.WriteMessage(Token(2)), utility::kStreamOk);
    }

    ScratchDir m_dir;
    std::string m_path = m_dir.File("embedded.cap");
    // The bytes 08 63 encode token 99, and 02 00 00 00 08 01 is a whole record with token 1. A
    // reader that strays into the block could thus return a plausible but wrong token instead of
    // failing.
    std::vector<uint8_t> m_block{0x08, 0x63, 0x02, 0x00, 0x00, 0x00, 0x08, 0x01}; // looks like records
};

TEST_F(CaptureStreamEmbeddedBlock, BlockBetweenRecordsIsSkippedAndCopied)
{
    Write(true);
    CaptureStream reader;
    ASSERT_EQ(reader.OpenRead(m_path), utility::kStreamOk);
    std::vector<uint8_t> block;
    // The block is reached through the header, before any record has been read.
    ASSERT_EQ(reader.ReadEmbeddedBlock(&block), utility::kStreamOk);
    EXPECT_EQ(block, m_block);
    // The records are read from the start here, so the check does not depend on where reading the
    // block leaves the position.
    reader.Rewind();
    FunctionToken token;
    ASSERT_EQ(reader.ReadMessage(&token), utility::kStreamOk);
    EXPECT_EQ(token.token(), 1u);
    ASSERT_EQ(reader.ReadMessage(&token), utility::kStreamOk);
    // The second read passes over the block without being asked to.
    EXPECT_EQ(token.token(), 2u);
    EXPECT_EQ(reader.ReadMessage(&token), utility::kStreamEndOfData);
}

// The block's offset and size come from the file and may be anything. The first case ends one byte
// past the file, and the second starts beyond it. In the third, 720 plus the size wraps around to
// 619, so a check on the plain sum could accept it.
TEST_F(CaptureStreamEmbeddedBlock, HeaderFieldsOutsideTheFile)
{
    Write(true);
    const uint64_t size = capture_test::ReadAll(m_path).size();
    const struct
    {
        const char* what;
        uint64_t offset;
        uint64_t block_size;
    } cases[] = {
        {"past the end", size - 2, 3},
        {"offset past the end", size + 10, 1},
        {"wrapping", 720, UINT64_MAX - 100},
    };
    for (const auto& c : cases)
    {
        // Both fields are rewritten for every case, so nothing from the previous one is left in
        // the header.
        capture_test::PatchU64(m_path, header::kEmbeddedOffsetOffset, c.offset);
        capture_test::PatchU64(m_path, header::kEmbeddedSizeOffset, c.block_size);
        CaptureStream reader;
        ASSERT_EQ(reader.OpenRead(m_path), utility::kStreamOk);
        // Holds two bytes beforehand, to show that a refused block empties the caller's vector
        // instead of leaving old contents in it.
        std::vector<uint8_t> block{1, 2};
        EXPECT_EQ(reader.ReadEmbeddedBlock(&block), utility::kStreamEndOfData) << c.what;
        EXPECT_TRUE(block.empty()) << c.what;
        reader.Rewind();
        FunctionToken token;
        // Bad block fields do not make the capture unreadable: the first record still comes back.
        EXPECT_EQ(reader.ReadMessage(&token), utility::kStreamOk) << c.what;
    }
}

// A capture without a block gives an empty one with a good status, so callers can tell "none" from
// "damaged". A null vector is refused as a bad argument.
TEST_F(CaptureStreamEmbeddedBlock, NoBlockSkipsNothing)
{
    Write(false);
    CaptureStream reader;
    ASSERT_EQ(reader.OpenRead(m_path), utility::kStreamOk);
    std::vector<uint8_t> block{1};
    EXPECT_EQ(reader.ReadEmbeddedBlock(nullptr), utility::kStreamBadArgument);
    ASSERT_EQ(reader.ReadEmbeddedBlock(&block), utility::kStreamOk);
    EXPECT_TRUE(block.empty());
    FunctionToken token;
    ASSERT_EQ(reader.ReadMessage(&token), utility::kStreamOk);
    ASSERT_EQ(reader.ReadMessage(&token), utility::kStreamOk);
    EXPECT_EQ(token.token(), 2u);
}

// Two streams are open at once on files whose names differ just in folder and extension. Each must
// show its own file and not the other's image.
TEST(CaptureStreamMapping, SameBaseNameInTwoFoldersShowsEachFile)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.Path() / "a");
    std::filesystem::create_directories(dir.Path() / "b");
    const std::string first = dir.File("a/frame.cap");
    const std::string second = dir.File("b/frame.bin");
    // The value serves as the token and also sets the text length, 100 or 200, so the two files
    // differ in size as well as in contents.
    for (const auto& [path, value] : {std::pair{first, 1u}, std::pair{second, 2u}})
    {
        CaptureStream writer;
        ASSERT_EQ(writer.OpenWrite(path, 2), utility::kStreamOk);
        ASSERT_EQ(writer.WriteMessagePair(Token(value), Info(std::string(value * 100, 'x'))),
                  utility::kStreamOk);
    }
    CaptureStream a;
    CaptureStream b;
    ASSERT_EQ(a.OpenRead(first), utility::kStreamOk);
    ASSERT_EQ(b.OpenRead(second), utility::kStreamOk);
    FunctionToken token;
    SystemInformation info;
    // The file opened second is read first. If it had been given the first one's image, this read
    // would return token 1.
    ASSERT_EQ(b.ReadMessage(&token), utility::kStreamOk);
    EXPECT_EQ(token.token(), 2u);
    ASSERT_EQ(b.ReadMessage(&info), utility::kStreamOk);
    EXPECT_EQ(info.info_json().size(), 200u);
    ASSERT_EQ(a.ReadMessage(&token), utility::kStreamOk);
    EXPECT_EQ(token.token(), 1u);
}

// Shortens a file while a stream has it open. What was read before must stay available, and the
// rest must end as missing data instead of an access fault.
TEST(CaptureStreamMapping, FileCutWhileOpenEndsTheDataAndSpansReadBeforeStay)
{
    ScratchDir dir;
    const std::string path = dir.File("cut.cap");
    const std::string data(300000, 'r');
    {
        CaptureStream writer;
        ASSERT_EQ(writer.OpenWrite(path, 2), utility::kStreamOk);
        ASSERT_EQ(writer.BeginRawChunk(), utility::kStreamOk);
        ASSERT_EQ(writer.WriteRawData(data.data(), data.size()), utility::kStreamOk);
        ASSERT_EQ(writer.EndRawChunk(), utility::kStreamOk);
        // Enough records that the reader cannot have taken them all in with the first read, which
        // is what lets the cut be noticed.
        for (uint64_t i = 0; i < 40000; ++i)
        {
            ASSERT_EQ(writer.WriteMessage(Token(i)), utility::kStreamOk);
        }
    }
    CaptureStream reader;
    ASSERT_EQ(reader.OpenRead(path), utility::kStreamOk);
    const uint8_t* base = nullptr;
    ASSERT_EQ(reader.MappedBase(&base), utility::kStreamOk);
    uint64_t offset = 0;
    ASSERT_EQ(reader.ReadRawChunk(&offset, nullptr), utility::kStreamOk);
    // Asked for before the cut, so these bytes are in the image from here on and can be compared
    // again afterwards.
    ASSERT_EQ(reader.ReadSpan(offset, data.size()), base + offset);
    FunctionToken token;
    ASSERT_EQ(reader.ReadMessage(&token), utility::kStreamOk);
    // Cut behind the records read so far: the reader runs out of data instead of faulting.
    std::filesystem::resize_file(path, offset + data.size() + 1000);
    // Cutting the file changes nothing by itself; the flag is raised once the reader runs into the
    // missing part.
    EXPECT_FALSE(reader.DataCutShort());
    int status = utility::kStreamOk;
    // Token 0 was read before the cut, so the loop starts by expecting 1. Each token that does
    // arrive must be the next one in order.
    uint64_t read = 1;
    while ((status = reader.ReadMessage(&token)) == utility::kStreamOk)
    {
        EXPECT_EQ(token.token(), read++);
    }
    EXPECT_EQ(status, utility::kStreamEndOfData);
    EXPECT_TRUE(reader.DataCutShort());
    // The exact count is left open, since it depends on how much had been read ahead. It only has
    // to stay below the number written.
    EXPECT_LT(read, 40000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(base + offset), data.size()), data);
    // A span not read before the cut is not read from the changed file, even where it still holds it.
    EXPECT_FALSE(reader.ContentsChanged());
    EXPECT_EQ(reader.ReadSpan(offset + data.size(), 2000), nullptr);
    EXPECT_EQ(reader.ReadSpan(offset + data.size(), 1000), nullptr);
    EXPECT_TRUE(reader.ContentsChanged());
    // Still served from the image after the change has been noticed, at the same address as
    // before.
    EXPECT_EQ(reader.ReadSpan(offset, data.size()), base + offset);
}

// Spans are read on first request, only the bytes no earlier span covered, and neighbours merge: once the
// file is rewritten, a span that earlier ones cover whole is still served, with the bytes first read, and
// one that would need any byte of the new file is refused.
TEST(CaptureStreamSpans, OnlyTheGapsAreReadAndNeighboursMerge)
{
    ScratchDir dir;
    const std::string path = dir.File("spans.cap");
    // Called twice on one path, with the same length and a different letter, so the second file
    // can be told from the first by its bytes alone.
    auto write = [&](char fill)
    {
        CaptureStream writer;
        ASSERT_EQ(writer.OpenWrite(path, 2), utility::kStreamOk);
        const std::string bytes(100, fill);
        ASSERT_EQ(writer.WriteBytes(bytes.data(), bytes.size()), utility::kStreamOk);
    };
    write('a');
    CaptureStream reader;
    ASSERT_EQ(reader.OpenRead(path), utility::kStreamOk);
    // 90 + 11 is one byte more than the 100 written. The empty span just below starts exactly at
    // the end and is allowed.
    EXPECT_EQ(reader.ReadSpan(header::kSize + 90, 11), nullptr); // past the end
    EXPECT_NE(reader.ReadSpan(header::kSize + 100, 0), nullptr);
    // Before the rewrite the spans join up into [10, 45) and [70, 80). Afterwards {10, 35} and
    // {12, 3} lie inside the first and {70, 10} is the second, so they are served. {44, 2} needs
    // byte 45, {60, 20} needs 60 to 69, {0, 100} needs several gaps and {80, 1} lies just behind a
    // covered part, so all four are refused.
    const struct
    {
        uint64_t offset;
        uint64_t length;
        bool rewritten; // the file was rewritten before this span was asked for
        bool served;
    } spans[] = {
        {10, 10, false, true}, {30, 10, false, true}, {40, 5, false, true},  {15, 20, false, true},
        {70, 10, false, true}, {10, 35, true, true},  {12, 3, true, true},   {44, 2, true, false},
        {60, 20, true, false}, {70, 10, true, true},  {0, 100, true, false}, {80, 1, true, false},
    };
    bool rewritten = false;
    for (const auto& span : spans)
    {
        if (span.rewritten && !rewritten)
        {
            // The time is taken before the rewrite, so that the new one can be set a full second
            // later.
            const auto written = std::filesystem::last_write_time(path);
            write('b');
            // A rewrite within the file system's time step would keep the time: it is set apart here.
            std::filesystem::last_write_time(path, written + std::chrono::seconds(1));
            rewritten = true;
        }
        const uint8_t* bytes = reader.ReadSpan(header::kSize + span.offset, span.length);
        // Stops the test on a mismatch, as the later rows depend on what the earlier ones have
        // covered.
        ASSERT_EQ(bytes != nullptr, span.served) << span.offset << " " << span.length;
        if (!rewritten)
        {
            EXPECT_FALSE(reader.ContentsChanged());
        }
        if (bytes)
        {
            // Expecting 'a' throughout, also after the rewrite, shows that no byte of the new file
            // is mixed into a span.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), span.length),
                      std::string(span.length, 'a'))
                << span.offset;
        }
    }
    EXPECT_TRUE(reader.ContentsChanged());
}

// A write that lands while a span is being read may reach part of what was copied: the span is dropped
// like one asked for after the write, and what was read before it stays served. The write is made from
// inside the read (between the copy and the check after it), as a writer racing a long read would make it.
TEST(CaptureStreamSpans, FileWrittenWhileASpanIsReadGivesNoneOfIt)
{
    ScratchDir dir;
    const std::string path = dir.File("written.cap");
    {
        CaptureStream writer;
        ASSERT_EQ(writer.OpenWrite(path, 2), utility::kStreamOk);
        const std::string bytes(100, 'a');
        ASSERT_EQ(writer.WriteBytes(bytes.data(), bytes.size()), utility::kStreamOk);
    }
    // Uses the file class directly, because the hook that runs in the middle of a read belongs to
    // it.
    utility::SharedFile file;
    file.Open(path);
    // Read before the hook is set, so this span is complete and unaffected by the write that
    // follows.
    const uint8_t* first = file.Fetch(header::kSize, 10);
    ASSERT_NE(first, nullptr);
    bool written = false;
    file.SetAfterImageRead(
        [&]
        {
            // The hook may run again for later reads; the flag limits the write to the first one.
            if (written)
                return;
            written = true;
            const auto time = std::filesystem::last_write_time(path);
            // Replaces 8 bytes with 'b' at 40 to 47, which lies inside the span being read, 20 to
            // 79.
            capture_test::PatchU64(path, header::kSize + 40, 0x6262626262626262);
            // A write within the file system's time step would keep the time: it is set apart here.
            std::filesystem::last_write_time(path, time + std::chrono::seconds(1));
        });
    EXPECT_EQ(file.Fetch(header::kSize + 20, 60), nullptr);
    // Makes sure that the refusal came from the write: had the hook not run, the line above would
    // have tested something else.
    EXPECT_TRUE(written);
    EXPECT_TRUE(file.ContentsChanged());
    // Nothing of the dropped read is served later, even where a request falls inside it.
    EXPECT_EQ(file.Fetch(header::kSize + 30, 5), nullptr);
    // The same pointer as at first, so the earlier span was neither moved nor read again.
    EXPECT_EQ(file.Fetch(header::kSize, 10), first);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first), 10), std::string(10, 'a'));
}

// Once the stream keeps only what holds cover, a page read that no hold covers is given back and read again
// from the file when asked for (refused once the file was cut), while a held span keeps the bytes first
// read until its hold goes, also past the stream's close.
TEST(CaptureStreamSpans, OnceOnlyHoldsKeepSpansTheRestIsGivenBack)
{
    // What is given back is counted in whole pages, so the sizes in this test are built from the
    // system's page size.
    const uint64_t page = Qor::Platform::PrivateMemory::PageSize();
    ScratchDir dir;
    const std::string path = dir.File("held.cap");
    std::string bytes(6 * page, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // Every page's worth of data has its own letter, 'a' to 'f', so bytes put back in the
        // wrong page would show.
        bytes[i] = static_cast<char>('a' + i / page);
    }
    {
        CaptureStream writer;
        ASSERT_EQ(writer.OpenWrite(path, 2), utility::kStreamOk);
        ASSERT_EQ(writer.WriteBytes(bytes.data(), bytes.size()), utility::kStreamOk);
    }
    // The counter is shared by all files in the process, so the test works with the difference
    // from this starting value.
    const uint64_t before = utility::SharedFile::ImageBytesInMemory();
    auto held = [&] { return utility::SharedFile::ImageBytesInMemory() - before; };
    // Turns a null pointer into readable text, so a refused span and wrong bytes can be told apart
    // in the same comparison.
    auto span = [](const uint8_t* at, uint64_t length)
    { return at ? std::string(reinterpret_cast<const char*>(at), length) : std::string("refused"); };
    // Five bytes inside the data's third page of the file, away from its ends.
    const uint64_t small = (header::kSize / page + 2) * page + 100;
    // Declared outside the reader's scope on purpose: it has to outlive the stream for the last
    // checks.
    std::shared_ptr<const void> hold;
    {
        CaptureStream reader;
        ASSERT_EQ(reader.OpenRead(path), utility::kStreamOk);
        EXPECT_EQ(reader.HoldSpan(header::kSize, bytes.size() + 1), nullptr); // past the end
        ASSERT_EQ(span(reader.ReadSpan(header::kSize, bytes.size()), bytes.size()), bytes);
        hold = reader.HoldSpan(small, 5);
        ASSERT_NE(hold, nullptr);
        // At least the data is in memory, and possibly more, since whole pages are counted and the
        // header may share one of them.
        EXPECT_GE(held(), bytes.size());
        reader.KeepOnlyHeld();
        // The hold covers 5 bytes in the middle of a page, so exactly that page stays and the
        // others go.
        EXPECT_EQ(held(), page);
        EXPECT_EQ(span(reader.ReadSpan(small, 5), 5), bytes.substr(small - header::kSize, 5));
        // Read again, the bytes given back come from the file around the held ones.
        EXPECT_EQ(span(reader.ReadSpan(header::kSize, bytes.size()), bytes.size()), bytes);
        // Gives back the pages that were just read again. The result is one page as before, so
        // reading around a hold does not extend it.
        reader.KeepOnlyHeld();
        EXPECT_EQ(held(), page);
        std::filesystem::resize_file(path, header::kSize);
        // These bytes were given back and would have to come from the file, which no longer has
        // them.
        EXPECT_EQ(span(reader.ReadSpan(header::kSize, 10), 10), "refused");
        EXPECT_EQ(span(reader.ReadSpan(small, 5), 5), bytes.substr(small - header::kSize, 5));
    }
    // The reader is gone, yet the held page remains: a hold keeps its bytes by itself and does not
    // need the stream.
    EXPECT_EQ(held(), page);
    hold.reset();
    EXPECT_EQ(held(), 0u);
}

// Several threads asking for overlapping spans at once all get the file's bytes; so do threads that hold
// each span while they read it, each keeping its last hold, while the stream starts keeping only what holds
// cover and then closes: after them only the kept holds stay in memory, and nothing once those go.
TEST(CaptureStreamSpans, ConcurrentRequestsAgree)
{
    ScratchDir dir;
    const std::string path = dir.File("threads.cap");
    std::string bytes(1 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // The first term repeats every 256 bytes; the second shifts the pattern by one every 512
        // bytes. Bytes taken from another part of the file are therefore more likely to differ
        // from those expected.
        bytes[i] = static_cast<char>(i * 7 + (i >> 9));
    }
    {
        CaptureStream writer;
        ASSERT_EQ(writer.OpenWrite(path, 2), utility::kStreamOk);
        ASSERT_EQ(writer.WriteBytes(bytes.data(), bytes.size()), utility::kStreamOk);
    }
    // The first pass reads without holds and the second with them. Each pass takes its own
    // starting value of the memory counter.
    for (const bool holding : {false, true})
    {
        const uint64_t before = utility::SharedFile::ImageBytesInMemory();
        auto reader = std::make_shared<CaptureStream>();
        ASSERT_EQ(reader->OpenRead(path), utility::kStreamOk);
        std::atomic<int> wrong{0};
        // One element per thread, sized beforehand, so the threads write to different elements and
        // need no lock.
        std::vector<std::shared_ptr<const void>> kept(8);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
        {
            // The stream is captured as a shared pointer of its own, so it stays open for a thread
            // even after the main thread has let go of the reader.
            threads.emplace_back(
                [&, t, stream = reader]
                {
                    for (uint64_t k = 0; k < 64; ++k)
                    {
                        // The remainder keeps 9000 bytes inside the file for any k and t. Threads
                        // start 4099 bytes apart, less than a span's length, so neighbouring
                        // threads ask for overlapping ranges.
                        const uint64_t offset =
                            (k * 12289 + static_cast<uint64_t>(t) * 4099) % (bytes.size() - 9000);
                        // Taken before the span is read. With the order reversed, the pages could
                        // be given back between the read and the hold.
                        auto hold = holding ? stream->HoldSpan(header::kSize + offset, 9000) : nullptr;
                        const uint8_t* span = stream->ReadSpan(header::kSize + offset, 9000);
                        if ((holding && !hold) || !span ||
                            std::memcmp(span, bytes.data() + offset, 9000) != 0)
                        {
                            ++wrong;
                        }
                        // Replaces the thread's previous hold, which releases it now that the new
                        // one exists. In the pass without holds this stores a null pointer.
                        kept[t] = std::move(hold);
                    }
                });
        }
        // Done while the threads are still running, so the switch to holds and the letting go of
        // the stream can fall between any of their requests.
        if (holding)
        {
            reader->KeepOnlyHeld();
            reader.reset();
        }
        for (auto& thread : threads)
        {
            thread.join();
        }
        EXPECT_EQ(wrong.load(), 0) << holding;
        // In the pass without holds the stream is still open here and closes now; in the other it
        // has already been released.
        reader.reset();
        // With all streams closed, memory is in use exactly when holds were kept. Clearing them
        // below must bring the counter back to where it began.
        EXPECT_EQ(utility::SharedFile::ImageBytesInMemory() > before, holding);
        kept.clear();
        EXPECT_EQ(utility::SharedFile::ImageBytesInMemory(), before) << holding;
    }
}

} // namespace

namespace
{

// Compares the token reader with protobuf's own parser over the same bytes, covering varints of
// different lengths and records that a normal writer would not produce.
TEST(CaptureStreamTokens, ReadFunctionTokenAgreesWithProtobuf)
{
    std::vector<std::vector<uint8_t>> records;
    for (const uint64_t value :
         {uint64_t{0}, uint64_t{1}, uint64_t{127}, uint64_t{128}, uint64_t{0x11000F0013},
          uint64_t{0x7FFFFFFFFFFFFFFF}, uint64_t{0xFFFF000000000000}, UINT64_MAX})
    {
        // Values on both sides of a varint boundary are included: 127 takes one byte, 128 takes
        // two, and the largest 64-bit value takes ten.
        const std::string bytes = Token(value).SerializeAsString();
        records.emplace_back(bytes.begin(), bytes.end());
    }
    records.push_back({});                             // no field: token 0
    records.push_back({0x08, 0x01, 0x08, 0x02});       // the last value wins
    records.push_back({0x08, 0x05, 0x10, 0x01});       // an unknown field
    records.push_back({0x10, 0x01, 0x08, 0x06});       // the token after another field
    records.push_back({0x08, 0x80, 0x80, 0x80, 0x00}); // a padded varint
    records.push_back({0x08});                         // value missing: does not parse
    records.push_back({0x08, 0xFF});                   // varint cut off: does not parse

    ScratchDir dir;
    const std::string path = dir.File("tokens.cap");
    {
        CaptureStream writer;
        ASSERT_EQ(writer.OpenWrite(path, 2), utility::kStreamOk);
        for (const auto& record : records)
        {
            // The prefix is written by hand because WriteMessage could not produce the malformed
            // bodies in this list.
            uint8_t prefix[4];
            utility::StoreLittleEndian<uint32_t>(prefix, static_cast<uint32_t>(record.size()));
            ASSERT_EQ(writer.WriteBytes(prefix, 4), utility::kStreamOk);
            ASSERT_EQ(writer.WriteBytes(record.data(), record.size()), utility::kStreamOk);
        }
    }
    CaptureStream reader;
    ASSERT_EQ(reader.OpenRead(path), utility::kStreamOk);
    // A null target is refused without consuming anything, which the loop depends on: its first
    // read has to match the first record.
    EXPECT_EQ(reader.ReadFunctionToken(nullptr), utility::kStreamBadArgument);
    for (const auto& record : records)
    {
        FunctionToken expected;
        // Protobuf decides whether a record counts as readable, so the expected results are not
        // written down a second time here.
        const bool parses = expected.ParseFromArray(record.data(), static_cast<int>(record.size()));
        uint64_t value = 12345;
        const int status = reader.ReadFunctionToken(&value);
        // A record that does not parse gives "wrong state" and is still stepped over, so the loop
        // stays in line with the list.
        EXPECT_EQ(status, parses ? utility::kStreamOk : utility::kStreamWrongState) << record.size();
        if (parses)
        {
            EXPECT_EQ(value, expected.token()) << record.size();
        }
    }
    uint64_t value = 0;
    // All records have been consumed, including the two that did not parse.
    EXPECT_EQ(reader.ReadFunctionToken(&value), utility::kStreamEndOfData);
}

} // namespace
