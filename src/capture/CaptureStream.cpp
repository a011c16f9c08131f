// Capture stream: reads a capture through a window and a private image, writes one through an output file.
#include "capture/CaptureStream.h"

#include "runtime/log/Log.h"

#include "schema/common.pb.h"

#include <google/protobuf/message.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace utility
{

namespace
{
// Reads and writes a capture: a 704-byte header, then length-prefixed messages and raw chunks,
// with at most one embedded block among them. One object serves one file at a time, and m_mode,
// set by OpenRead or OpenWrite and reset by Close, decides which operations it accepts. Reading
// moves a single file position forward; the data of a raw chunk is stepped over and fetched later
// by offset. Writing appends to the output and goes back only to fill in a length or header field
// that was not known earlier. Failures come back as status codes, and a capture that ends inside a
// record is also remembered in m_cut_short.
uint64_t HeaderField(const std::array<uint8_t, capture_header::kSize>& header, size_t offset)
{
    return LoadLittleEndian<uint64_t>(header.data() + offset);
}

struct ApiIdentity
{
    uint32_t id;
    const char* name;
};

// The index is the api_kind given to OpenWrite, so the order of the rows matters: 2 writes id
// 0xD12 and "Direct3D 12".
constexpr ApiIdentity kApis[] = {
    {capture_header::kApiIdD3D10, "Direct3D 10"},
    {capture_header::kApiIdD3D11, "Direct3D 11"},
    {capture_header::kApiIdD3D12, "Direct3D 12"},
};
} // namespace

CaptureStream::CaptureStream()
{
    m_write_buffer.reserve(64);
}

CaptureStream::~CaptureStream()
{
    Close();
}

// Clears everything kept from an earlier file before opening, so a failed open leaves a zero
// header. The mode is already kReading by then, which is why a read after a failed open reports
// kStreamNotOpen and not kStreamWrongState.
int CaptureStream::OpenRead(const std::string& path)
{
    if (m_file.IsOpen() || m_out.IsOpen())
    {
        return kStreamWrongState;
    }
    m_mode = kReading;
    m_header.fill(0);
    m_embedded_offset = 0;
    m_embedded_size = 0;
    m_cut_short = false;
    m_nonzero_at = 0;
    try
    {
        m_file.Open(path);
    }
    catch (const file_exception& error)
    {
        return error.code();
    }
    if (m_file.Read(m_header.data(), m_header.size()) != m_header.size())
    {
        // A partly filled header must not be taken for a real one, so it is wiped and the file
        // closed.
        m_header.fill(0);
        m_file.Close();
        return kStreamEndOfData;
    }
    // Kept apart from the header because the position is compared with them before reads.
    m_embedded_offset = HeaderField(m_header, capture_header::kEmbeddedOffsetOffset);
    m_embedded_size = HeaderField(m_header, capture_header::kEmbeddedSizeOffset);
    Rewind();
    return kStreamOk;
}

// An api_kind outside the table is accepted and leaves the id and name zero. The header goes out
// first, so the first record starts at offset 704; its embedded block fields stay zero, meaning no
// block, until WriteEmbeddedBlock fills them.
int CaptureStream::OpenWrite(const std::string& path, int api_kind)
{
    if (m_file.IsOpen() || m_out.IsOpen())
    {
        return kStreamWrongState;
    }
    m_mode = kWriting;
    if (!m_out.Open(path))
    {
        return kStreamOpenFailed;
    }
    std::array<uint8_t, capture_header::kSize> header{};
    if (api_kind >= 0 && api_kind < static_cast<int>(std::size(kApis)))
    {
        const ApiIdentity& api = kApis[api_kind];
        StoreLittleEndian<uint32_t>(header.data() + capture_header::kApiIdOffset, api.id);
        std::memcpy(header.data() + capture_header::kApiNameOffset, api.name, std::strlen(api.name));
    }
    StoreLittleEndian<uint64_t>(header.data() + capture_header::kVersionOffset,
                                capture_header::kWrittenVersion);
    m_out.write(reinterpret_cast<const char*>(header.data()), header.size());
    m_chunk_length_position = 0;
    m_chunk_bytes = 0;
    m_embedded_block_written = false;
    return kStreamOk;
}

void CaptureStream::Rewind()
{
    m_file.Seek(capture_header::kSize);
}

void CaptureStream::Close()
{
    m_file.Close();
    if (m_out.IsOpen())
    {
        m_out.Close();
    }
    m_mode = kClosed;
}

// Works from the header copy taken by OpenRead, so it needs no open file.
uint64_t CaptureStream::Version()
{
    return HeaderField(m_header, capture_header::kVersionOffset);
}

// The caller's buffer must have room for the whole header, 704 bytes.
int CaptureStream::GetHeader(uint8_t* out)
{
    if (m_mode != kReading)
    {
        return kStreamWrongState;
    }
    if (!out)
    {
        return kStreamBadArgument;
    }
    std::memcpy(out, m_header.data(), m_header.size());
    return kStreamOk;
}

// A capture without an embedded block gives kStreamOk and an empty vector. The read position is
// moved to the block, so call Rewind before reading records from the start.
int CaptureStream::ReadEmbeddedBlock(std::vector<uint8_t>* block)
{
    if (m_mode != kReading)
    {
        return kStreamWrongState;
    }
    if (!block)
    {
        return kStreamBadArgument;
    }
    block->clear();
    const uint64_t size = HeaderField(m_header, capture_header::kEmbeddedSizeOffset);
    if (size == 0)
    {
        return kStreamOk;
    }
    const uint64_t offset = HeaderField(m_header, capture_header::kEmbeddedOffsetOffset);
    // The header is untrusted: the block must lie inside the file before anything is allocated.
    if (offset > m_file.Size() || size > m_file.Size() - offset)
    {
        QOR_LOG_ERROR("embedded block reaches past the end of the capture: offset " + std::to_string(offset) +
                      ", size " + std::to_string(size) + ", file size " + std::to_string(m_file.Size()));
        return kStreamEndOfData;
    }
    // Both checks above are needed before this: with a file of 1000 bytes and an offset of 900, a
    // size of 200 fails against the 100 bytes left. Comparing with the difference avoids a sum of
    // offset and size that could wrap around.
    block->resize(size);
    m_file.Seek(offset);
    m_file.Read(block->data(), size);
    return kStreamOk;
}

int CaptureStream::CheckReadable() const
{
    if (m_mode != kReading)
    {
        return kStreamWrongState;
    }
    if (!m_file.IsOpen())
    {
        return kStreamNotOpen;
    }
    return kStreamOk;
}

// The block sits between records without a length prefix of its own, so it has to be stepped over
// or its bytes would be read as a record. An exact comparison is enough, since reading record
// after record lands on its first byte: a block at 1000 of size 200 moves the position to 1200.
void CaptureStream::SkipEmbeddedBlock()
{
    if (m_file.Position() != m_embedded_offset || m_embedded_size == 0)
    {
        return;
    }
    // A size reaching past the end leaves nothing behind the block to read.
    const uint64_t offset = m_embedded_offset;
    m_file.Seek(m_embedded_size > m_file.Size() - offset ? m_file.Size() : offset + m_embedded_size);
}

void CaptureStream::EndOfData()
{
    m_file.Seek(m_file.Size());
}

// Moving to the end makes later reads find no data instead of resuming in the middle of a broken
// record; the flag tells this end from a regular one.
int CaptureStream::CutShort()
{
    m_cut_short = true;
    EndOfData();
    return kStreamEndOfData;
}

// m_nonzero_at remembers the furthest nonzero byte found. If a scan from 1000 stopped at 5000, a
// question about any offset up to 5000 is answered at once, so a run of empty records does not
// scan the same bytes again and again.
bool CaptureStream::ZeroToEnd(uint64_t offset)
{
    if (offset <= m_nonzero_at)
    {
        return false;
    }
    constexpr uint64_t kStep = uint64_t{64} << 10;
    for (uint64_t at = offset; at < m_file.Size();)
    {
        const uint64_t length = std::min(kStep, m_file.Size() - at);
        const uint8_t* bytes = m_file.Bytes(at, length);
        if (!bytes)
        {
            return false; // the file is shorter now: the next read finds where it ends
        }
        const uint8_t* nonzero = std::find_if(bytes, bytes + length, [](uint8_t b) { return b != 0; });
        if (nonzero != bytes + length)
        {
            m_nonzero_at = at + static_cast<uint64_t>(nonzero - bytes);
            return false;
        }
        at += length;
    }
    return true;
}

int CaptureStream::EndInsideLength()
{
    // Between one and three bytes are the start of a record whose rest is missing.
    if (m_file.Remaining() != 0)
    {
        return CutShort();
    }
    EndOfData();
    return kStreamEndOfData;
}

// Handles the two lengths that need a closer look, zero and oversized; an oversized one is only
// reported. The position must be just behind the four length bytes.
int CaptureStream::UncommonLength(uint32_t length)
{
    if (length != 0)
    {
        std::fprintf(stderr, "Dangerously over-sized message: (%d MiB)\n", static_cast<int>(length >> 20));
        return kStreamOk;
    }
    // The writer never leaves a token unset, nor a record behind a token unwritten, so an empty record
    // followed by nothing but zeros is a zero-filled tail (a file extended or preallocated and never
    // written), not millions of calls, nor a made-up call behind the token it was cut after.
    const uint64_t start = m_file.Position() - 4;
    // For a 1000-byte file with the zero length at 900, the position is 904; if the rest is zero,
    // 100 bytes or 25 empty records are reported. An empty record that ends exactly at the end of
    // the file counts as such a tail too, because there is nothing left to scan.
    if (!ZeroToEnd(m_file.Position()))
    {
        return kStreamOk;
    }
    const uint64_t zeros = m_file.Size() - start;
    QOR_LOG_ERROR("the last " + std::to_string(zeros) + " bytes of the capture, from offset " +
                  std::to_string(start) + ", are zero: " + std::to_string(zeros / 4) +
                  " empty records where the data ends");
    return CutShort();
}

int CaptureStream::ReadUncommonToken(const uint8_t* bytes, uint32_t length, uint64_t* token)
{
    serializer::proto::common::FunctionToken message;
    if (!message.ParseFromArray(bytes, static_cast<int>(length)))
    {
        return kStreamWrongState;
    }
    *token = message.token();
    return kStreamOk;
}

// Neither the bytes nor the length is used, so one pointer takes both outputs.
int CaptureStream::SkipMessage()
{
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    return ReadRecord(&bytes, &bytes, &length);
}

int CaptureStream::MappedBase(const uint8_t** out)
{
    if (const int status = CheckReadable(); status != kStreamOk)
    {
        return status;
    }
    if (!out)
    {
        return kStreamBadArgument;
    }
    SkipEmbeddedBlock();
    *out = m_file.Data();
    return kStreamOk;
}

// Gives where the chunk's data lies and moves behind it. offset is required, size may be null. A
// chunk that does not fit in the file ends the stream through CutShort and leaves both outputs
// untouched.
int CaptureStream::ReadRawChunk(uint64_t* offset, uint64_t* size)
{
    if (const int status = CheckReadable(); status != kStreamOk)
    {
        return status;
    }
    if (!offset)
    {
        return kStreamBadArgument;
    }
    if (m_file.AtEnd())
    {
        return kStreamEndOfData;
    }
    SkipEmbeddedBlock();
    uint8_t head[4];
    if (m_file.Read(head, sizeof(head)) != sizeof(head))
    {
        CutShort();
        return kStreamEndOfData;
    }
    uint64_t length = LoadLittleEndian<uint32_t>(head);
    if (length == kLongRawChunkMarker)
    {
        uint8_t long_length[8];
        if (m_file.Read(long_length, sizeof(long_length)) != sizeof(long_length))
        {
            CutShort();
            return kStreamEndOfData;
        }
        length = LoadLittleEndian<uint64_t>(long_length);
    }
    if (length > m_file.Remaining())
    {
        QOR_LOG_ERROR("raw chunk reaches past the end of the capture: " + std::to_string(length) +
                      " bytes at " + std::to_string(m_file.Position()));
        CutShort();
        return kStreamEndOfData;
    }
    // The data itself is read only when a span of it is asked for (ReadSpan).
    *offset = m_file.Position();
    if (size)
    {
        *size = length;
    }
    m_file.Seek(m_file.Position() + length);
    return kStreamOk;
}

const uint8_t* CaptureStream::ReadSpan(uint64_t offset, uint64_t length) const
{
    return m_mode == kReading ? m_file.Fetch(offset, length) : nullptr;
}

int CaptureStream::CheckWritable() const
{
    if (m_mode != kWriting)
    {
        return kStreamWrongState;
    }
    if (!m_out.IsOpen())
    {
        return kStreamNotOpen;
    }
    return kStreamOk;
}

// Builds all records in one buffer and writes them at once, so a message that is too large is
// refused before any of the group reaches the file. Messages of 5 and 3 bytes give 9 + 7 = 16
// bytes.
int CaptureStream::WriteMessages(const google::protobuf::Message* const* messages, size_t count)
{
    if (const int status = CheckWritable(); status != kStreamOk)
    {
        return status;
    }
    m_write_buffer.clear();
    for (size_t i = 0; i < count; ++i)
    {
        const size_t size = messages[i]->ByteSizeLong();
        if (size > static_cast<size_t>(INT_MAX))
        {
            return kStreamBadArgument;
        }
        const size_t start = m_write_buffer.size();
        m_write_buffer.resize(start + 4 + size);
        // Taken after the resize, which may move the buffer.
        auto* out = reinterpret_cast<uint8_t*>(m_write_buffer.data()) + start;
        StoreLittleEndian<uint32_t>(out, static_cast<uint32_t>(size));
        // Relies on the sizes cached by ByteSizeLong above, so the message must not change in
        // between.
        messages[i]->SerializeWithCachedSizesToArray(out + 4);
    }
    m_out.write(m_write_buffer.data(), static_cast<std::streamsize>(m_write_buffer.size()));
    return kStreamOk;
}

int CaptureStream::WriteMessagePair(const google::protobuf::Message& first,
                                    const google::protobuf::Message& second)
{
    const google::protobuf::Message* messages[] = {&first, &second};
    return WriteMessages(messages, 2);
}

int CaptureStream::WriteMessage(const google::protobuf::Message& message)
{
    const google::protobuf::Message* messages[] = {&message};
    return WriteMessages(messages, 1);
}

// Writes the long form in every case, with a zero length that EndRawChunk replaces. A zero
// m_chunk_length_position means no chunk is open; a real one cannot be zero, as the header and
// marker come before it.
int CaptureStream::BeginRawChunk()
{
    if (m_mode != kWriting || m_chunk_length_position != 0 || m_chunk_bytes != 0)
    {
        return kStreamWrongState;
    }
    if (!m_out.IsOpen())
    {
        return kStreamNotOpen;
    }
    uint8_t head[4];
    StoreLittleEndian<uint32_t>(head, kLongRawChunkMarker);
    m_out.write(reinterpret_cast<const char*>(head), sizeof(head));
    m_chunk_length_position = static_cast<uint64_t>(m_out.tellp());
    const uint8_t zero[8] = {};
    m_out.write(reinterpret_cast<const char*>(zero), sizeof(zero));
    return kStreamOk;
}

int CaptureStream::WriteRawData(const void* data, uint64_t size)
{
    if (m_mode != kWriting || m_chunk_length_position == 0 || size == 0 || !data)
    {
        return kStreamWrongState;
    }
    if (!m_out.IsOpen())
    {
        return kStreamNotOpen;
    }
    m_out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    m_chunk_bytes += size;
    return kStreamOk;
}

// Needs at least one successful WriteRawData since BeginRawChunk. Ten bytes of data make a chunk
// of 4 + 8 + 10 = 22 bytes.
int CaptureStream::EndRawChunk()
{
    if (m_mode != kWriting || m_chunk_bytes == 0 || m_chunk_length_position == 0)
    {
        return kStreamWrongState;
    }
    if (!m_out.IsOpen())
    {
        return kStreamNotOpen;
    }
    const auto end = m_out.tellp();
    m_out.seekp(static_cast<std::streamoff>(m_chunk_length_position));
    uint8_t length[8];
    StoreLittleEndian<uint64_t>(length, m_chunk_bytes);
    m_out.write(reinterpret_cast<const char*>(length), sizeof(length));
    m_chunk_bytes = 0;
    m_chunk_length_position = 0;
    // Back to the end, or the next record would overwrite the chunk's data.
    m_out.seekp(end);
    return kStreamOk;
}

// Allowed once per file and not inside a raw chunk, whose data it would split. The block is
// appended at the current end, between records.
int CaptureStream::WriteEmbeddedBlock(const void* data, uint64_t size)
{
    if (m_mode != kWriting || m_chunk_length_position != 0 || m_embedded_block_written)
    {
        return kStreamWrongState;
    }
    if (!data || size == 0)
    {
        return kStreamBadArgument;
    }
    if (!m_out.IsOpen())
    {
        return kStreamNotOpen;
    }
    const auto offset = m_out.tellp();
    m_out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    const auto end = m_out.tellp();
    // The offset and size fields are neighbours in the header, at 544 and 552, so one 16-byte
    // write fills both.
    uint8_t fields[16];
    StoreLittleEndian<uint64_t>(fields, static_cast<uint64_t>(offset));
    StoreLittleEndian<uint64_t>(fields + 8, size);
    m_out.seekp(capture_header::kEmbeddedOffsetOffset);
    m_out.write(reinterpret_cast<const char*>(fields), sizeof(fields));
    m_out.seekp(end);
    m_embedded_block_written = true;
    return kStreamOk;
}

// Adds the bytes as they are, without a length prefix; the caller must supply any framing the
// reader needs.
int CaptureStream::WriteBytes(const void* data, uint64_t size)
{
    if (m_mode != kWriting || m_chunk_length_position != 0)
    {
        return kStreamWrongState;
    }
    if (!data && size != 0)
    {
        return kStreamBadArgument;
    }
    if (!m_out.IsOpen())
    {
        return kStreamNotOpen;
    }
    m_out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return kStreamOk;
}

std::unique_ptr<ICaptureStream> CreateCaptureStream()
{
    return std::make_unique<CaptureStream>();
}

} // namespace utility
