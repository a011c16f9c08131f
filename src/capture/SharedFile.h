// A capture file read through a window with a read position: the reading side of the capture stream.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vastel/DataView.h"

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
// change, and no view mixes bytes of two contents of the file. The image keeps everything read until the
// file is closed or KeepOnlyHeld is called; after that it keeps only the pages a hold (Hold) covers, so a
// view kept past its frame file holds its own bytes, not everything the file was read for.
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
    // The bytes [offset, offset + length) in the image, where they stay until Close or KeepOnlyHeld, and
    // after that while a hold covers them: read from the file on the first request for any of them, only
    // the part not read before. Null when the range does not lie inside Size(), the file no longer holds
    // all of it, or the part still to read would come from contents other than those opened (the file's
    // size or times changed before or during the read). Safe to call from several threads at once.
    const uint8_t* Fetch(uint64_t offset, uint64_t length) const;
    // Keeps the pages of the image that [offset, offset + length) lies on, once read, for as long as the
    // answer lives, also after Close and after the file object is gone. Take it before the Fetch whose
    // bytes it is to keep. Null when the range does not lie inside Size(). Safe on several threads.
    std::shared_ptr<const void> Hold(uint64_t offset, uint64_t length) const;
    // From now on the image keeps only what holds cover: every page read that none covers is given back
    // to the system (reading it again reads the file), and so is each page whose last hold goes; a page
    // read later under no hold stays until Close. Frees the record window too. Close does the same.
    void KeepOnlyHeld();
    // True once a Fetch found the file changed since it was opened: it reads nothing more.
    bool ContentsChanged() const;
    // Runs after each read into the image, before the file's identity is asked again: lets a test change
    // the file while a span is being read, which otherwise only a race would show. Set before any Fetch.
    void SetAfterImageRead(std::function<void()> hook);
    void Seek(uint64_t position) { m_position = position; }
    uint64_t Position() const { return m_position; }
    // The private image: every fetched range at its file offset, zero elsewhere.
    const uint8_t* Data() const;
    // The memory that the images of all files in this process take for the bytes they keep: the whole
    // pages that read bytes lie on, in files open or closed, while anything still holds them.
    static uint64_t ImageBytesInMemory();
    uint64_t Size() const { return m_size; }
    // Open and the image reserved: m_source is set only then.
    bool IsOpen() const { return m_source != nullptr; }
    bool AtEnd() const { return m_position >= m_size; }
    // Bytes between the position and the end; 0 at or past the end.
    uint64_t Remaining() const { return AtEnd() ? 0 : m_size - m_position; }

private:
    const uint8_t* Refill(uint64_t offset, uint64_t length);

    struct Source;
    struct Image;
    friend Qor::ByteView NarrowedView(const Qor::ByteView& view, uint64_t offset, uint64_t size);
    std::unique_ptr<Source> m_source;
    std::vector<uint8_t> m_window; // grows to the longest record read, never shrinks
    uint64_t m_window_offset = 0;
    uint64_t m_window_length = 0;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
};

// The part [offset, offset + size) of view, which the caller keeps inside it. When the view's bytes lie
// in a file's image, the part holds only the pages it covers, not all that view holds: a small part kept
// of a large view keeps only its own bytes. Any other view's part shares its owner.
Qor::ByteView NarrowedView(const Qor::ByteView& view, uint64_t offset, uint64_t size);

} // namespace utility
