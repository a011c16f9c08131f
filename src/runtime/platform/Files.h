// Files and folders: whole small files, written streams, append-only log files, rename, delete, listing,
// folder creation, the cross-process folder lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace Qor::Platform
{

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);

// Creates the folder and every missing parent; true when it exists afterwards or already existed (as
// anything). On failure, error says why.
bool CreateDirectories(const std::string& path, std::string& error);

// The whole content of a small file (a settings file); nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);
// Replaces the file's content with text, creating it when missing.
bool WriteWholeFile(const std::string& path, std::string_view text);

struct DirectoryEntry
{
    std::string name;      // file name without folder
    uint64_t size = 0;     // bytes
    int64_t createdNs = 0; // creation (birth) time where the file system records it, else modification time
};

// Regular files directly inside folder, in listing order; empty when the folder cannot be read.
std::vector<DirectoryEntry> ListFiles(const std::string& folder);

// A file opened write-only for appending, created when missing; close-on-exec.
class AppendFile
{
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // readOnlyOnDisk gives a new file permissions that allow only reading (a closed log stays read-only).
    bool Open(const std::string& path, bool readOnlyOnDisk);
    bool Write(std::string_view text);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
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

// Exclusive lock that serialises processes sharing a folder (or a file). Lock blocks until it is granted.
class DirectoryLock
{
public:
    DirectoryLock() = default;
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Opens the folder or file; false when the path cannot be opened.
    bool Open(const std::string& path);
    bool Lock();
    // Takes the lock only when nobody holds it.
    bool TryLock();
    void Unlock();
    bool IsLocked() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
};

} // namespace Qor::Platform

namespace Qor::Platform
{
// True when some AppendFile (in this or another process) holds path open; such a file must not be deleted.
bool IsFileHeldByWriter(const std::string& path);
} // namespace Qor::Platform
