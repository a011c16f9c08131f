// Files and folders over POSIX calls.
#include "runtime/platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qor::Platform
{

bool PathExists(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RenameFile(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

std::vector<DirectoryEntry> ListFiles(const std::string& folder)
{
    std::vector<DirectoryEntry> out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return out;
    const int dfd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir))
    {
        struct statx sx
        {
        };
        if (::statx(dfd, e->d_name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_BTIME | STATX_MTIME,
                    &sx) != 0)
            continue;
        if (!S_ISREG(sx.stx_mode))
            continue;
        const statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
        out.push_back({e->d_name, sx.stx_size, int64_t(t.tv_sec) * 1000000000 + t.tv_nsec});
    }
    ::closedir(dir);
    return out;
}

AppendFile::~AppendFile()
{
    Close();
}

bool AppendFile::Open(const std::string& path, bool readOnlyOnDisk)
{
    Close();
    const mode_t mode = readOnlyOnDisk ? 0444 : 0644;
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, mode);
    if (m_fd < 0)
        return false;
    // A shared lock marks the file as in use, so that a folder trim in any process leaves it alone.
    ::flock(m_fd, LOCK_SH | LOCK_NB);
    return true;
}

bool AppendFile::Write(std::string_view text)
{
    if (m_fd < 0)
        return false;
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0)
    {
        const ssize_t n = ::write(m_fd, p, left);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void AppendFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

DirectoryLock::~DirectoryLock()
{
    Unlock();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DirectoryLock::Open(const std::string& path)
{
    if (m_fd >= 0)
        return true;
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return m_fd >= 0;
}

bool DirectoryLock::Lock()
{
    if (m_fd < 0)
        return false;
    if (m_locked)
        return true;
    int r;
    do
        r = ::flock(m_fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    m_locked = r == 0;
    return m_locked;
}

bool DirectoryLock::TryLock()
{
    if (m_fd < 0)
        return false;
    if (!m_locked)
        m_locked = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    return m_locked;
}

void DirectoryLock::Unlock()
{
    if (m_locked)
        ::flock(m_fd, LOCK_UN);
    m_locked = false;
}

bool IsFileHeldByWriter(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace Qor::Platform
