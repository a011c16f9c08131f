// Files and folders: append-only log files, rename, delete, listing, the cross-process folder lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Qor::Platform
{

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);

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
