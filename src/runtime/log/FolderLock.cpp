// Cross-process lock on the log folder.
#include "runtime/log/FolderLock.h"

#include <stdexcept>

namespace Qor
{

FolderLock::FolderLock(const std::string& path, bool lockNow) : m_path(path)
{
    m_isDirectory = Platform::IsDirectory(path);
    if (!m_isDirectory && !m_handle.Open(path))
        throw std::runtime_error("Invalid argument");
    if (lockNow)
        Lock();
}

FolderLock::FolderLock(const Platform::FolderHandle& folder)
{
    if (m_handle.Open(folder))
        Lock();
}

void FolderLock::Lock()
{
    if (m_locked)
        return;
    if (m_isDirectory && !m_handle.Open(m_path))
        return;
    m_locked = m_handle.Lock(kWaitLimit);
}

void FolderLock::Unlock()
{
    m_handle.Unlock();
    m_locked = false;
}

} // namespace Qor
