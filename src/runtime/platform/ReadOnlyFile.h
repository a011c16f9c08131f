// Files read by offset, never mapped, and private memory that holds copies of what was read.
#pragma once

#include <cstdint>
#include <string>

namespace Qor::Platform
{

// What tells one content of a file from another without reading it: a file rewritten in place keeps its
// device and inode but not its size and times.
struct FileIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modified_ns = 0;
    int64_t changed_ns = 0;
    uint64_t links = 0; // names the file has: deleting it or renaming another file over it takes one away

    bool operator==(const FileIdentity&) const = default;
};

// A regular file opened for reading by offset. Nothing of it is mapped: a file truncated or rewritten
// while it is open (even by another process) only makes later reads come back short, it never faults.
class ReadOnlyFile
{
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;

    // Closes any previous file first. On failure returns false and sets error (when given) to a readable
    // reason; the object is then closed. Size is the file's size at this moment.
    bool Open(const std::string& path, std::string* error = nullptr);
    void Close();

    bool IsOpen() const { return m_fd >= 0; }
    uint64_t Size() const { return m_size; }
    // The file's identity when it was opened.
    const FileIdentity& Identity() const { return m_identity; }
    // True while the open file still holds the contents it was opened with (false once it cannot be asked):
    // the same identity, or one that differs only by a name taken away or added (see Unchanged's rule).
    bool Unchanged() const;
    // Copies up to count bytes from offset; fewer when the file now ends earlier. Returns the bytes copied.
    uint64_t ReadAt(uint64_t offset, void* destination, uint64_t count) const;

private:
    int m_fd = -1;
    uint64_t m_size = 0;
    FileIdentity m_identity;
};

// Zero-filled memory of this process alone, reserved without committing it unless asked to: only the pages
// written take memory, reading any byte of it never faults, and it goes back to the system when released.
class PrivateMemory
{
public:
    PrivateMemory() = default;
    ~PrivateMemory();
    PrivateMemory(const PrivateMemory&) = delete;
    PrivateMemory& operator=(const PrivateMemory&) = delete;

    // When a block's pages take memory: at their first write, or all at once as it is reserved (a block
    // about to be written whole, where faulting one page at a time costs more than the copy).
    enum class Pages
    {
        OnFirstWrite,
        Now,
    };
    // Releases any previous block; false (with a reason in error) when the size cannot be reserved.
    bool Reserve(uint64_t size, std::string* error = nullptr, Pages pages = Pages::OnFirstWrite);
    void Release();
    // No byte of the block is written again: a stray write faults instead of changing it.
    void MakeReadOnly();
    // Gives the whole pages inside [offset, offset + length) back to the system: they take no memory and
    // read as zero until written again. A length reaching the end of the block takes its last page too.
    void Discard(uint64_t offset, uint64_t length);
    // The granule in which memory is taken and given back.
    static uint64_t PageSize();

    uint8_t* Data() const { return m_data; }
    uint64_t Size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
};

} // namespace Qor::Platform
