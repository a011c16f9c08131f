// Files and folders: whole small files, written streams, append-only log files, rename, delete, listing,
// folder creation, the cross-process folder lock.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Qor::Platform
{

bool IsDirectory(const std::string& path);

// Creates the folder and every missing parent; true when it exists afterwards or already existed (as
// anything). On failure, error says why.
bool CreateDirectories(const std::string& path, std::string& error);

struct DirectoryEntry
{
    std::string name;      // file name without folder
    uint64_t size = 0;     // bytes
    int64_t createdNs = 0; // creation (birth) time where the file system records it, else modification time
    bool own = false;      // this user's (in a shared folder, another's file is none of ours to remove)
};

class AppendFile;

// A folder reached through its own descriptor: every name in it is opened relative to that descriptor and
// never through a link, so a name (or the folder's path) swapped for a link, a named pipe or another folder
// between two calls leads nowhere else and waits for nobody. Files are taken as this user's only when the
// user owns them. Close-on-exec throughout.
class FolderHandle
{
public:
    FolderHandle() = default;
    ~FolderHandle() { Close(); }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    FolderHandle(FolderHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FolderHandle& operator=(FolderHandle&& other) noexcept
    {
        if (this != &other)
        {
            Close();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }

    // Opens path as a folder (what it names now, through a link too: the folder is then judged by what it
    // is, never by its path); on failure error says why.
    bool Open(const std::string& path, std::string& error);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Why the folder is not this user's alone (empty when it is): another user owns it, or a user other than
    // its owner may write in it, unless it is sticky, where nobody can remove or rename another's files.
    std::string WhyShared() const;

    // Whether anything (a link, a pipe, a folder) stands at name.
    bool Contains(const std::string& name) const;
    // The regular file name of this user's, of at most limit bytes, read without waiting; nothing when it is
    // missing, something else, another user's, larger or unreadable.
    std::optional<std::string> ReadOwnFile(const std::string& name, size_t limit) const;
    // Replaces the content of name, a regular file of this user's, or creates it (only this user may read
    // it); false, and nothing written, when something else stands there.
    bool WriteOwnFile(const std::string& name, std::string_view text) const;
    // Renames from to to unless something stands at to already.
    bool RenameNoReplace(const std::string& from, const std::string& to) const;
    bool Remove(const std::string& name) const;
    // Regular files directly inside, in listing order (links are none of them).
    std::vector<DirectoryEntry> ListFiles() const;
    // True when some AppendFile (in this or another process) holds name open; such a file must not go.
    bool IsFileHeldByWriter(const std::string& name) const;
    // Whether name is file (the same file, not one put at its name since).
    bool Holds(const std::string& name, const AppendFile& file) const;

private:
    friend class AppendFile;
    friend class DirectoryLock;
    int m_fd = -1;
};

// A file opened write-only for appending; close-on-exec.
class AppendFile
{
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Creates name in folder with permissions mode; false when anything stands at that name already (a
    // file, a link, a named pipe) or it cannot be made. On failure error holds errno's value.
    bool Create(const FolderHandle& folder, const std::string& name, unsigned mode, int& error);
    // False with errno's value in error when not all of text was written.
    bool Write(std::string_view text, int& error);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    friend class FolderHandle;
    int m_fd = -1;
};

// The buffer under OutputFileStream: written in blocks, seekable, over a file opened close-on-exec.
class FileOutputBuffer : public std::streambuf
{
public:
    FileOutputBuffer();
    ~FileOutputBuffer() override;
    FileOutputBuffer(const FileOutputBuffer&) = delete;
    FileOutputBuffer& operator=(const FileOutputBuffer&) = delete;

    // Creates the file or truncates it.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }
    // Writes what is buffered and closes; false when a write or the close failed.
    bool Close();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    bool Drain();

    int m_fd = -1;
    std::array<char, 65536> m_block{};
};

namespace detail
{
struct FileOutputBufferHolder
{
    FileOutputBuffer buffer;
};
} // namespace detail

// A file written as a std::ostream (write, tellp, seekp), for writers that patch what they wrote earlier.
class OutputFileStream : private detail::FileOutputBufferHolder, public std::ostream
{
public:
    OutputFileStream() : std::ostream(&buffer) {}

    // Creates the file or truncates it; the stream's state starts good, or failed when it cannot be opened.
    bool Open(const std::string& path)
    {
        clear();
        const bool opened = buffer.Open(path);
        if (!opened)
            setstate(std::ios_base::failbit);
        return opened;
    }
    bool IsOpen() const { return buffer.IsOpen(); }
    void Close()
    {
        if (!buffer.Close())
            setstate(std::ios_base::badbit);
    }
};

// Exclusive lock that serialises processes sharing a folder (or a file). Anyone who can open the folder can
// hold it, so it is waited for within a limit.
class DirectoryLock
{
public:
    DirectoryLock() = default;
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Opens the folder or file; false when the path cannot be opened.
    bool Open(const std::string& path);
    // The lock of an open folder.
    bool Open(const FolderHandle& folder);
    // Waits at most limit for the lock.
    bool Lock(std::chrono::milliseconds limit);
    // Takes the lock only when nobody holds it.
    bool TryLock();
    void Unlock();
    bool IsLocked() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
};

} // namespace Qor::Platform
