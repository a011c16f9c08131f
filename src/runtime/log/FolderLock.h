// Cross-process lock on the log folder, held while files are opened, trimmed or the filter is rewritten.
#pragma once

#include "runtime/platform/Files.h"

#include <string>

namespace Qor
{

class FolderLock
{
public:
    // A path that is not a folder must be an existing file; otherwise std::runtime_error "Invalid argument".
    // lockNow takes the lock at once (waiting while another process holds it).
    FolderLock(const std::string& path, bool lockNow);
    ~FolderLock() { Unlock(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // A folder that cannot be opened leaves the lock not taken; the caller goes on without it.
    void Lock();
    void Unlock();
    bool IsLocked() const { return m_locked; }

private:
    Platform::DirectoryLock m_handle;
    std::string m_path;
    bool m_isDirectory = false;
    bool m_locked = false;
};

} // namespace Qor
