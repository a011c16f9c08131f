// Cross-process lock on the log folder, held while files are opened, trimmed or the filter is rewritten.
#pragma once

#include "runtime/platform/Files.h"

#include <chrono>
#include <string>

namespace Qor
{

class FolderLock
{
public:
    // How long the lock is waited for: anyone who can open the folder can hold it, as long as they like.
    static constexpr std::chrono::milliseconds kWaitLimit{2000};

    // A path that is not a folder must be an existing file; otherwise std::runtime_error "Invalid argument".
    // lockNow takes the lock at once (waiting within the limit while another process holds it).
    FolderLock(const std::string& path, bool lockNow);
    // The lock of an open folder, taken at once within the limit.
    explicit FolderLock(const Platform::FolderHandle& folder);
    ~FolderLock() { Unlock(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // A folder that cannot be opened, or a lock not granted in time, leaves the lock not taken.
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
