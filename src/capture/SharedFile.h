// A capture file read through a window with a read position: the reading side of the capture stream.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace utility
{

// Thrown only by SharedFile::Open; code is the stream status (3 or 4) it becomes.
class file_exception : public std::exception
{
public:
    explicit file_exception(int code) : m_code(code) {}
    int code() const { return m_code; }
    const char* what() const noexcept override { return "Shared file exception"; }

private:
    int m_code;
};

// The file is read, never mapped: records pass through a reused window, and the bytes that outlive a
// read (raw data, handed out as views) are read into a private image of the file when first asked for,
// zero wherever nothing was read. A file truncated or rewritten while it is loaded (by any process) can
// only make reads come back short or refused; nothing the reader or a handed-out view touches can fault or
// change, and no view mixes bytes of two contents of the file.
class SharedFile
{
public:
    SharedFile();
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    void Open(const std::string& path);
    void Close();

    // Copies up to count bytes from the position and advances past them; returns the bytes copied.
    uint64_t Read(void* destination, uint64_t count);
    // The bytes [offset, offset + length) through the window, valid until the next Bytes; null when the
    // file no longer holds them. The range must lie inside Size().
    const uint8_t* Bytes(uint64_t offset, uint64_t length)
    {
        // Nearly every record lies inside the window already: that case costs two comparisons.
        const uint64_t into = offset - m_window_offset;
        if (offset >= m_window_offset && into <= m_window_length && length <= m_window_length - into)
        {
            return m_window.data() + into;
        }
        return Refill(offset, length);
    }
    // The bytes [offset, offset + length) in the image, where they stay until Close: read from the file
    // on the first request for any of them, only the part not read before. Null when the range does not
    // lie inside Size(), the file no longer holds all of it, or the part still to read would come from
    // contents other than those opened (the file's size or times changed before or during the read).
    // Safe to call from several threads at once.
    const uint8_t* Fetch(uint64_t offset, uint64_t length) const;
    // True once a Fetch found the file changed since it was opened: it reads nothing more.
    bool ContentsChanged() const;
    // Runs after each read into the image, before the file's identity is asked again: lets a test change
    // the file while a span is being read, which otherwise only a race would show. Set before any Fetch.
    void SetAfterImageRead(std::function<void()> hook);
    void Seek(uint64_t position) { m_position = position; }
    uint64_t Position() const { return m_position; }
    // The private image: every fetched range at its file offset, zero elsewhere.
    const uint8_t* Data() const;
    uint64_t Size() const { return m_size; }
    // Open and the image reserved: m_source is set only then.
    bool IsOpen() const { return m_source != nullptr; }
    bool AtEnd() const { return m_position >= m_size; }
    // Bytes between the position and the end; 0 at or past the end.
    uint64_t Remaining() const { return AtEnd() ? 0 : m_size - m_position; }

private:
    const uint8_t* Refill(uint64_t offset, uint64_t length);

    struct Source;
    std::unique_ptr<Source> m_source;
    std::vector<uint8_t> m_window; // grows to the longest record read, never shrinks
    uint64_t m_window_offset = 0;
    uint64_t m_window_length = 0;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
};

} // namespace utility
