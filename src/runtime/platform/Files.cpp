// Files and folders over POSIX calls.
#include "runtime/platform/Files.h"

#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qor::Platform
{

// Wraps POSIX descriptors in owning classes for folders, log files, buffered output and locks. A
// folder is opened once and later calls name files relative to its descriptor, and a file's type
// and owner are checked on the opened descriptor before its content is read or replaced. Locking
// rests on flock: an open append file carries a shared lock that the held-by-writer probe collides
// with, while the folder lock is exclusive. The stream buffer stands apart and passes its block to
// the file when it fills, syncs, seeks or closes.
bool IsDirectory(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectories(const std::string& path, std::string& error)
{
    try
    {
        const boost::filesystem::path p(path);
        boost::system::error_code ec;
        // A failed check lands in ec and reads as "does not exist", so the creation below gets its
        // turn and its exception supplies the error text.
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
        // After a partial write the rest is tried again: of 10 bytes with 4 taken, data moves on
        // by 4 and 6 remain.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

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
    // Finishes an earlier file first. The result of that close is not reported here.
    Close();
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Drops characters put into the block while no file was open, so they cannot end up in the new
    // file.
    setp(m_block.data(), m_block.data() + m_block.size());
    return m_fd >= 0;
}

bool FileOutputBuffer::Close()
{
    if (m_fd < 0)
        return true;
    // Draining and closing are separate steps so that the descriptor is released even when the
    // last write fails.
    const bool drained = Drain();
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    return drained && closed;
}

// Empties the block before trying to write it, so the bytes of a failed write are dropped and not
// repeated by the next call. Fails without an open file, even with nothing pending.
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
    // An eof argument asks for a flush without a character to store. The answer must differ from
    // eof, which would mean failure.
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
    // What fits is just copied. With 65530 bytes buffered 6 are free, so a piece of 10 drains the
    // block and is then written directly, keeping the order of the bytes.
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
    // Buffered bytes must reach the file before lseek: with 80 bytes written and 20 pending, tellp
    // has to answer 100, and after a seek the pending bytes would land at the new position. So
    // each tellp also empties the block.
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

namespace
{

bool IsOwnRegularFile(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// Whether group is the owner's own, with no other member: systems that give every user a group of their
// own make folders writable by it, and nobody else can write there.
bool IsOwnersPrivateGroup(uid_t owner, gid_t group)
{
    std::vector<char> userText(16384);
    passwd user{};
    passwd* foundUser = nullptr;
    // A failed lookup, a text buffer that is too small included, counts as not private, so the
    // folder is then reported as shared.
    if (::getpwuid_r(owner, &user, userText.data(), userText.size(), &foundUser) != 0 || !foundUser ||
        user.pw_gid != group)
        return false;
    std::vector<char> groupText(65536);
    struct group entry
    {
    };
    struct group* foundGroup = nullptr;
    if (::getgrgid_r(group, &entry, groupText.data(), groupText.size(), &foundGroup) != 0 || !foundGroup)
        return false;
    // The owner may be listed as a member of the group, any other name ends the search.
    // user.pw_name points into userText, which therefore has to live until here.
    for (char** member = entry.gr_mem; member && *member; ++member)
        if (std::strcmp(*member, user.pw_name) != 0)
            return false;
    return true;
}

} // namespace

bool FolderHandle::Open(const std::string& path, std::string& error)
{
    // Closing first means that a failed Open leaves the handle closed and not on the previous
    // folder.
    Close();
    // O_DIRECTORY refuses anything that is no folder (a named pipe among them, before it could wait for a
    // writer).
    m_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        error = std::strerror(errno);
    return m_fd >= 0;
}

void FolderHandle::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::string FolderHandle::WhyShared() const
{
    struct stat st
    {
    };
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return "it cannot be examined";
    // Tested before ownership, so a root-owned folder of mode 1777 yields an empty answer. Without
    // the sticky bit, mode 0777 is reported even when this user owns the folder.
    if ((st.st_mode & S_ISVTX) != 0)
        return {};
    if (st.st_uid != ::geteuid())
        return "another user owns it";
    if ((st.st_mode & S_IWOTH) != 0 ||
        ((st.st_mode & S_IWGRP) != 0 && !IsOwnersPrivateGroup(st.st_uid, st.st_gid)))
        return "other users may write in it";
    return {};
}

bool FolderHandle::Contains(const std::string& name) const
{
    struct stat st
    {
    };
    // Not following links makes a dangling link count as present.
    return m_fd >= 0 && ::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::string> FolderHandle::ReadOwnFile(const std::string& name, size_t limit) const
{
    if (m_fd < 0)
        return std::nullopt;
    // O_NONBLOCK: a named pipe put there opens at once instead of waiting for a writer, and is then refused.
    const int fd = ::openat(m_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> text;
    struct stat st
    {
    };
    // Checks the opened descriptor, not the name, so the file examined is the one read below. A
    // size equal to limit is accepted.
    if (::fstat(fd, &st) == 0 && IsOwnRegularFile(st) && static_cast<uint64_t>(st.st_size) <= limit)
    {
        // From here an empty file gives an empty string, distinct from the missing value that
        // stands for a refusal.
        text.emplace();
        char block[4096];
        for (;;)
        {
            const ssize_t n = ::read(fd, block, sizeof block);
            if (n < 0 && errno == EINTR)
                continue;
            // The size checked above can be outdated if the file is still growing, so the limit is
            // applied again to each block before it is appended.
            if (n < 0 || text->size() + static_cast<size_t>(n) > limit)
            {
                text.reset(); // unreadable, or grown past the limit while it was read
                break;
            }
            if (n == 0)
                break;
            text->append(block, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return text;
}

bool FolderHandle::WriteOwnFile(const std::string& name, std::string_view text) const
{
    if (m_fd < 0)
        return false;
    // Opens an existing file first, without creating. Only a missing name leads to the exclusive
    // creation, which fails if something appears there in between. An existing file keeps its
    // permissions, since 0600 applies to creation alone.
    int fd = ::openat(m_fd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        fd = ::openat(m_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                      0600);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    // Truncated only once it is known to be this user's own regular file.
    const bool own = ::fstat(fd, &st) == 0 && IsOwnRegularFile(st) && ::ftruncate(fd, 0) == 0;
    const bool written = own && WriteAll(fd, text.data(), text.size());
    // The close comes first in the condition so that it runs even when nothing was written.
    return ::close(fd) == 0 && written;
}

bool FolderHandle::RenameNoReplace(const std::string& from, const std::string& to) const
{
    if (m_fd < 0)
        return false;
    if (::renameat2(m_fd, from.c_str(), m_fd, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Other errors, such as a taken name, are final. The fallback works in two steps, so both
    // names exist for a moment, and a failed unlink returns false with both still there.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link fails on a taken name just as well.
    return ::linkat(m_fd, from.c_str(), m_fd, to.c_str(), 0) == 0 && ::unlinkat(m_fd, from.c_str(), 0) == 0;
}

bool FolderHandle::Remove(const std::string& name) const
{
    return m_fd >= 0 && ::unlinkat(m_fd, name.c_str(), 0) == 0;
}

std::vector<DirectoryEntry> FolderHandle::ListFiles() const
{
    std::vector<DirectoryEntry> out;
    if (m_fd < 0)
        return out;
    // The listing takes a descriptor of its own (closedir closes it), at the start of the folder.
    const int listed = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir)
    {
        if (listed >= 0)
            ::close(listed);
        return out;
    }
    while (const dirent* e = ::readdir(dir))
    {
        struct statx sx
        {
        };
        // An entry that vanished since it was listed, or cannot be examined, is left out without
        // ending the listing.
        if (::statx(m_fd, e->d_name, AT_SYMLINK_NOFOLLOW,
                    STATX_TYPE | STATX_SIZE | STATX_BTIME | STATX_MTIME | STATX_UID, &sx) != 0)
            continue;
        if (!S_ISREG(sx.stx_mode))
            continue;
        // The mask tells whether the file system supplied a birth time. 12 s and 5 ns become
        // 12000000005.
        const statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
        out.push_back(
            {e->d_name, sx.stx_size, int64_t(t.tv_sec) * 1000000000 + t.tv_nsec, sx.stx_uid == ::geteuid()});
    }
    ::closedir(dir);
    return out;
}

bool FolderHandle::IsFileHeldByWriter(const std::string& name) const
{
    if (m_fd < 0)
        return false;
    const int fd = ::openat(m_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // An exclusive lock collides with the shared one an AppendFile holds, even in this process,
    // because flock belongs to the open file and this is a separate open. A lock obtained here
    // ends with the close below. Failures other than a collision count as not held.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Compares device and inode, which identify a file whatever its name. The open descriptor keeps
// the inode from being reused, so a replacement at the same name cannot match. A link there is
// compared as itself.
bool FolderHandle::Holds(const std::string& name, const AppendFile& file) const
{
    struct stat atName
    {
    }, opened{};
    return m_fd >= 0 && file.m_fd >= 0 && ::fstatat(m_fd, name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(file.m_fd, &opened) == 0 && atName.st_dev == opened.st_dev &&
           atName.st_ino == opened.st_ino;
}

AppendFile::~AppendFile()
{
    Close();
}

bool AppendFile::Create(const FolderHandle& folder, const std::string& name, unsigned mode, int& error)
{
    // Also releases the lock on the previous file, which goes with its descriptor.
    Close();
    if (folder.m_fd < 0)
    {
        error = EBADF;
        return false;
    }
    // O_EXCL with O_CREAT never follows a link and fails on anything at the name, a named pipe included.
    m_fd =
        ::openat(folder.m_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC,
                 static_cast<mode_t>(mode));
    if (m_fd < 0)
    {
        error = errno;
        return false;
    }
    // A shared lock marks the file as in use, so that a folder trim in any process leaves it alone.
    ::flock(m_fd, LOCK_SH | LOCK_NB);
    return true;
}

bool AppendFile::Write(std::string_view text, int& error)
{
    if (m_fd < 0)
    {
        error = EBADF;
        return false;
    }
    // Cleared so that an old value is not reported as the cause. A failure that sets no errno
    // becomes EIO. Part of the text may be in the file by then.
    errno = 0;
    if (WriteAll(m_fd, text.data(), text.size()))
        return true;
    error = errno != 0 ? errno : EIO;
    return false;
}

void AppendFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

DirectoryLock::~DirectoryLock()
{
    // Must come before the close: a descriptor duplicated from a FolderHandle shares its flock
    // with that handle, so closing this one alone would leave the folder locked while the handle
    // stays open.
    Unlock();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DirectoryLock::Open(const std::string& path)
{
    // An open lock keeps its first target, and the new path is ignored.
    if (m_fd >= 0)
        return true;
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return m_fd >= 0;
}

bool DirectoryLock::Open(const FolderHandle& folder)
{
    if (m_fd >= 0)
        return true;
    // The duplicate remains valid after the folder handle closes. It shares that handle's open
    // file, so locks made from the same handle do not exclude each other, while those on
    // separately opened folders do.
    m_fd = folder.m_fd >= 0 ? ::fcntl(folder.m_fd, F_DUPFD_CLOEXEC, 0) : -1;
    return m_fd >= 0;
}

bool DirectoryLock::Lock(std::chrono::milliseconds limit)
{
    if (m_fd < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Tries before looking at the clock, so a limit of 0 still makes one attempt. With a limit of
    // 5 ms it retries about every millisecond until the deadline.
    while (!TryLock())
    {
        // Reads the errno left by flock, so TryLock must make no other call after it that could
        // change errno.
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool DirectoryLock::TryLock()
{
    if (m_fd < 0)
        return false;
    // Locks do not nest: a repeated call returns true without another flock, and a single Unlock
    // releases it.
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

} // namespace Qor::Platform
