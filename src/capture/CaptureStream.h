// The capture stream: the only door to a capture file, for reading (mapped) and writing.
#pragma once

#include "capture/CaptureFormat.h"
#include "capture/SharedFile.h"
#include "runtime/platform/Files.h"

#include <google/protobuf/message.h>

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace utility
{

// Every operation answers a CaptureStreamStatus and never throws.
class ICaptureStream
{
public:
    virtual ~ICaptureStream() = default;

    virtual int OpenRead(const std::string& path) = 0;
    // api_kind: 0 Direct3D 10, 1 Direct3D 11, 2 Direct3D 12.
    virtual int OpenWrite(const std::string& path, int api_kind) = 0;
    virtual void Rewind() = 0;
    virtual void Close() = 0;
    virtual uint64_t Version() = 0;
    virtual int ReadEmbeddedBlock(std::vector<uint8_t>* block) = 0;
    // out receives capture_header::kSize bytes.
    virtual int GetHeader(uint8_t* out) = 0;
    virtual int ReadMessage(google::protobuf::Message* message) = 0;
    virtual int MappedBase(const uint8_t** out) = 0;
    // offset receives the file offset of the chunk's data, size (when not null) its length.
    virtual int ReadRawChunk(uint64_t* offset, uint64_t* size) = 0;
    virtual int WriteMessagePair(const google::protobuf::Message& first,
                                 const google::protobuf::Message& second) = 0;
    virtual int WriteMessage(const google::protobuf::Message& message) = 0;
    virtual int BeginRawChunk() = 0;
    virtual int EndRawChunk() = 0;
    virtual int WriteRawData(const void* data, uint64_t size) = 0;

    // Steps over one message record without parsing it (a record nobody can decode).
    virtual int SkipMessage() = 0;
    // Reads a FunctionToken record's value; the statuses are those of ReadMessage.
    virtual int ReadFunctionToken(uint64_t* token) = 0;
    // The file's bytes [offset, offset + length) in memory of this process, read from the file on the
    // first request; null when the file does not hold them (any more). They stay until the stream closes
    // or KeepOnlyHeld is called, and after that while a hold (HoldSpan) covers them. Safe to call from
    // several threads at once.
    virtual const uint8_t* ReadSpan(uint64_t offset, uint64_t length) const = 0;
    // Keeps the memory of the span [offset, offset + length) (whole pages), once read, while the answer
    // lives, also after the stream is closed and gone; null for a span outside the file. Take it before
    // reading the span. Safe to call from several threads at once.
    virtual std::shared_ptr<const void> HoldSpan(uint64_t offset, uint64_t length) const = 0;
    // From now on the spans read are kept only while a hold covers them: what none covers now is given
    // back to the system, and the rest when its last hold goes (a span read later under no hold, when the
    // stream closes). A span given back is read from the file again when asked for.
    virtual void KeepOnlyHeld() = 0;
    // True once a span could not be read because the file was changed (rewritten in place) since it was
    // opened: no span that still needs reading is read after that.
    virtual bool ContentsChanged() const = 0;
    // True once a read found the data cut off inside a record, or ending in a run of zero bytes where
    // records should be: the file holds less than was written into it.
    virtual bool DataCutShort() const = 0;
    // Writes an opaque block at the current output position and records it in the header; once.
    virtual int WriteEmbeddedBlock(const void* data, uint64_t size) = 0;
    // Writes bytes as they are, outside any record: only for producing damaged captures on purpose.
    virtual int WriteBytes(const void* data, uint64_t size) = 0;
};

class CaptureStream final : public ICaptureStream
{
public:
    CaptureStream();
    ~CaptureStream() override;

    int OpenRead(const std::string& path) override;
    int OpenWrite(const std::string& path, int api_kind) override;
    void Rewind() override;
    void Close() override;
    uint64_t Version() override;
    int ReadEmbeddedBlock(std::vector<uint8_t>* block) override;
    int GetHeader(uint8_t* out) override;
    int ReadMessage(google::protobuf::Message* message) override;
    int MappedBase(const uint8_t** out) override;
    int ReadRawChunk(uint64_t* offset, uint64_t* size) override;
    int WriteMessagePair(const google::protobuf::Message& first,
                         const google::protobuf::Message& second) override;
    int WriteMessage(const google::protobuf::Message& message) override;
    int BeginRawChunk() override;
    int EndRawChunk() override;
    int WriteRawData(const void* data, uint64_t size) override;
    int SkipMessage() override;
    int ReadFunctionToken(uint64_t* token) override;
    const uint8_t* ReadSpan(uint64_t offset, uint64_t length) const override;
    std::shared_ptr<const void> HoldSpan(uint64_t offset, uint64_t length) const override
    {
        return m_mode == kReading ? m_file.Hold(offset, length) : nullptr;
    }
    void KeepOnlyHeld() override { m_file.KeepOnlyHeld(); }
    bool ContentsChanged() const override { return m_file.ContentsChanged(); }
    bool DataCutShort() const override { return m_cut_short; }
    int WriteEmbeddedBlock(const void* data, uint64_t size) override;
    int WriteBytes(const void* data, uint64_t size) override;
    // True once a write into the output file, or its close, failed (a full disk): the writing operations
    // answer once the bytes are handed to the file, which writes them out in blocks. Cleared by OpenWrite.
    bool OutputFailed() const { return m_out.fail(); }

private:
    enum Mode : int
    {
        kClosed = 0,
        kReading = 1,
        kWriting = 2
    };

    int CheckReadable() const;
    int CheckWritable() const;
    void SkipEmbeddedBlock();
    // The checks every record read makes, then NextRecord; target only has to be non-null.
    int ReadRecord(const void* target, const uint8_t** bytes, uint32_t* length);
    // Steps over the length prefix of the next record and returns its bytes inside the window.
    int NextRecord(const uint8_t** bytes, uint32_t* length);
    // The rare cases of the record readers, out of their way.
    int EndInsideLength();
    // An empty record or one over the reporting size: the record stays read, but for an empty record in a
    // zero-filled tail, which ends the data.
    int UncommonLength(uint32_t length);
    int ReadUncommonToken(const uint8_t* bytes, uint32_t length, uint64_t* token);
    void EndOfData();
    // The data ends inside a record: reading stops and the stream remembers that the file is cut short.
    int CutShort();
    // True when the bytes from offset to the end of the file are all zero.
    bool ZeroToEnd(uint64_t offset);
    int WriteMessages(const google::protobuf::Message* const* messages, size_t count);

    int m_mode = kClosed;
    SharedFile m_file;
    Qor::Platform::OutputFileStream m_out;
    std::string m_write_buffer;
    std::array<uint8_t, capture_header::kSize> m_header{};
    uint64_t m_embedded_offset = 0; // from the header, read once
    uint64_t m_embedded_size = 0;
    uint64_t m_chunk_length_position = 0; // 0: no raw chunk open
    uint64_t m_chunk_bytes = 0;
    bool m_embedded_block_written = false;
    bool m_cut_short = false;
    // A non-zero byte found by ZeroToEnd: no position up to it starts a zero tail, so a run of empty
    // records is scanned once.
    uint64_t m_nonzero_at = 0;
};

std::unique_ptr<ICaptureStream> CreateCaptureStream();

// The record readers run once or twice per call of a capture: inline, so that a caller holding a
// CaptureStream compiles them into its loop.
inline int CaptureStream::NextRecord(const uint8_t** bytes, uint32_t* length)
{
    const uint64_t at = m_file.Position();
    if (m_file.Remaining() < 4)
    {
        return EndInsideLength();
    }
    const uint8_t* prefix = m_file.Bytes(at, 4);
    if (!prefix)
    {
        return CutShort(); // the file is shorter now than when it was opened
    }
    const uint32_t size = LoadLittleEndian<uint32_t>(prefix);
    const uint64_t body = at + 4;
    // A record longer than the rest of the file, or than one protobuf parse can take, is where the
    // readable data ends: nothing behind a broken length can be found again.
    if (size > static_cast<uint32_t>(INT_MAX) || size > m_file.Size() - body)
    {
        return CutShort();
    }
    *bytes = m_file.Bytes(body, size);
    if (!*bytes)
    {
        return CutShort();
    }
    *length = size;
    m_file.Seek(body + size);
    return kStreamOk;
}

inline int CaptureStream::ReadRecord(const void* target, const uint8_t** bytes, uint32_t* length)
{
    if (m_mode != kReading)
    {
        return kStreamWrongState;
    }
    if (!target)
    {
        return kStreamBadArgument;
    }
    if (!m_file.IsOpen())
    {
        return kStreamNotOpen;
    }
    if (m_file.AtEnd())
    {
        return kStreamEndOfData;
    }
    if (m_file.Position() == m_embedded_offset)
    {
        SkipEmbeddedBlock();
    }
    const int status = NextRecord(bytes, length);
    // Every record reader passes here, so token records are reported like any other message, and an empty
    // record is checked for a zero-filled tail whichever record, a token or what it announces, was expected.
    if (status == kStreamOk && (*length == 0 || *length > kOversizedMessageLength))
    {
        return UncommonLength(*length);
    }
    return status;
}

inline int CaptureStream::ReadMessage(google::protobuf::Message* message)
{
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    const int status = ReadRecord(message, &bytes, &length);
    if (status != kStreamOk || !message) // ReadRecord refuses a null message; said again for the compiler
    {
        return status;
    }
    // Parsed straight from the window: the message copies what it keeps.
    return message->ParsePartialFromArray(bytes, static_cast<int>(length)) ? kStreamOk : kStreamWrongState;
}

inline int CaptureStream::ReadFunctionToken(uint64_t* token)
{
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (const int status = ReadRecord(token, &bytes, &length); status != kStreamOk)
    {
        return status;
    }
    // Nearly every token record is field 1 as one varint and nothing else: decode that directly and
    // leave every other shape (repeated fields, unknown fields, ten-byte varints, none) to protobuf.
    if (length >= 2 && length <= 10 && bytes[0] == 0x08)
    {
        uint64_t value = 0;
        uint32_t at = 1;
        for (int shift = 0; at < length; shift += 7, ++at)
        {
            value |= static_cast<uint64_t>(bytes[at] & 0x7F) << shift;
            if ((bytes[at] & 0x80) == 0)
            {
                break;
            }
        }
        if (at + 1 == length)
        {
            *token = value;
            return kStreamOk;
        }
    }
    return ReadUncommonToken(bytes, length, token);
}

} // namespace utility
