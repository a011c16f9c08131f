// Files and folders over POSIX calls.
#include "runtime/platform/Files.h"

#include <boost/filesystem.hpp>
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

bool CreateDirectories(const std::string& path, std::string& error)
{
    try
    {
        const boost::filesystem::path p(path);
        boost::system::error_code ec;
        if (boost::filesystem::exists(p, ec))
            return true;
        return boost::filesystem::create_directories(p);
    }
    catch (const boost::filesystem::filesystem_error& e)
    {
        error = e.what();
        return false;
    }
}

namespace
{

// Writes all of it, through interrupted and partial writes.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char block[4096];
    for (;;)
    {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(block, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

bool WriteWholeFile(const std::string& path, std::string_view text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, text.data(), text.size());
    return ::close(fd) == 0 && written;
}

FileOutputBuffer::FileOutputBuffer()
{
    setp(m_block.data(), m_block.data() + m_block.size());
}

FileOutputBuffer::~FileOutputBuffer()
{
    Close();
}

bool FileOutputBuffer::Open(const std::string& path)
{
    Close();
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    setp(m_block.data(), m_block.data() + m_block.size());
    return m_fd >= 0;
}

bool FileOutputBuffer::Close()
{
    if (m_fd < 0)
        return true;
    const bool drained = Drain();
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    return drained && closed;
}

bool FileOutputBuffer::Drain()
{
    const size_t pending = static_cast<size_t>(pptr() - pbase());
    setp(m_block.data(), m_block.data() + m_block.size());
    return m_fd >= 0 && WriteAll(m_fd, m_block.data(), pending);
}

FileOutputBuffer::int_type FileOutputBuffer::overflow(int_type c)
{
    if (!Drain())
        return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize FileOutputBuffer::xsputn(const char* data, std::streamsize count)
{
    if (count <= 0)
        return 0;
    const auto size = static_cast<size_t>(count);
    if (size <= static_cast<size_t>(epptr() - pptr()))
    {
        traits_type::copy(pptr(), data, size);
        pbump(static_cast<int>(count));
        return count;
    }
    // A large piece goes straight to the file after what is buffered.
    if (!Drain() || !WriteAll(m_fd, data, size))
        return 0;
    return count;
}

int FileOutputBuffer::sync()
{
    return Drain() ? 0 : -1;
}

FileOutputBuffer::pos_type FileOutputBuffer::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                     std::ios_base::openmode which)
{
    if (!(which & std::ios_base::out) || !Drain())
        return pos_type(off_type(-1));
    const int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    return at < 0 ? pos_type(off_type(-1)) : pos_type(off_type(at));
}

FileOutputBuffer::pos_type FileOutputBuffer::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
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
    return m_fd >= 0 && WriteAll(m_fd, text.data(), text.size());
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
