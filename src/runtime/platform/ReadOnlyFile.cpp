// Reading a file by offset with pread(2), and reserved anonymous memory for private copies.
#include "runtime/platform/ReadOnlyFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Qor::Platform
{

namespace
{
// One read call moves at most this much, so that a huge read proceeds in steps.
constexpr uint64_t kReadStep = uint64_t{1} << 30;

FileIdentity IdentityOf(const struct stat& st)
{
    constexpr int64_t kNanoseconds = 1000000000;
    FileIdentity identity;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.inode = static_cast<uint64_t>(st.st_ino);
    identity.size = static_cast<uint64_t>(st.st_size);
    identity.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * kNanoseconds + st.st_mtim.tv_nsec;
    identity.changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * kNanoseconds + st.st_ctim.tv_nsec;
    identity.links = static_cast<uint64_t>(st.st_nlink);
    return identity;
}
} // namespace

ReadOnlyFile::~ReadOnlyFile()
{
    Close();
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(std::exchange(other.m_size, 0)),
      m_identity(std::exchange(other.m_identity, {}))
{
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept
{
    if (this != &other)
    {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_size = std::exchange(other.m_size, 0);
        m_identity = std::exchange(other.m_identity, {});
    }
    return *this;
}

bool ReadOnlyFile::Open(const std::string& path, std::string* error)
{
    Close();
    auto fail = [&](const char* what)
    {
        const int code = errno;
        if (error)
            *error = std::string(what) + " '" + path + "': " + std::strerror(code);
        Close();
        return false;
    };
    // O_NONBLOCK: a named pipe opens at once (and is refused below) instead of waiting for a writer; reads
    // of a regular file never wait either way.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return fail("Cannot open");
    struct stat st
    {
    };
    if (::fstat(m_fd, &st) != 0)
        return fail("Cannot stat");
    if (!S_ISREG(st.st_mode))
    {
        errno = EINVAL;
        return fail("Not a regular file");
    }
    m_size = static_cast<uint64_t>(st.st_size);
    m_identity = IdentityOf(st);
    return true;
}

void ReadOnlyFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_identity = {};
}

bool ReadOnlyFile::Unchanged() const
{
    // The open descriptor, not the path: reads go on reaching the opened file's own bytes after it was
    // deleted or another file was renamed over its name, so only a change of those bytes counts.
    struct stat st
    {
    };
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return false;
    const FileIdentity now = IdentityOf(st);
    if (now == m_identity)
        return true;
    // A write moves the size or the modification time; the change time moves too, and also catches a
    // write whose modification time was set back afterwards. But taking a name away (unlink, or a rename
    // over the name) or adding one (link) moves the change time and the link count and leaves the bytes
    // alone: a change time that moved along with the link count is not a change of contents. (A write
    // hidden by a restored modification time and then a name change is not told apart from it.)
    FileIdentity relinked = now;
    relinked.changed_ns = m_identity.changed_ns;
    relinked.links = m_identity.links;
    return now.links != m_identity.links && relinked == m_identity;
}

uint64_t ReadOnlyFile::ReadAt(uint64_t offset, void* destination, uint64_t count) const
{
    if (m_fd < 0 || !destination)
        return 0;
    auto* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < count)
    {
        const auto step = static_cast<size_t>(std::min(count - done, kReadStep));
        const ssize_t got = ::pread(m_fd, out + done, step, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // an error or the end of what the file holds now
        done += static_cast<uint64_t>(got);
    }
    return done;
}

PrivateMemory::~PrivateMemory()
{
    Release();
}

bool PrivateMemory::Reserve(uint64_t size, std::string* error, Pages pages)
{
    Release();
    if (size == 0)
        return true;
    const int committed = pages == Pages::Now ? MAP_POPULATE : MAP_NORESERVE;
    void* block =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | committed, -1, 0);
    if (block == MAP_FAILED)
    {
        if (error)
            *error =
                std::string("Cannot reserve ") + std::to_string(size) + " bytes: " + std::strerror(errno);
        return false;
    }
    m_data = static_cast<uint8_t*>(block);
    m_size = size;
    return true;
}

void PrivateMemory::Discard(uint64_t offset, uint64_t length)
{
    if (!m_data || offset >= m_size)
        return;
    const uint64_t page = PageSize();
    const uint64_t end = length >= m_size - offset ? (m_size + page - 1) / page * page : offset + length;
    const uint64_t start = (offset + page - 1) / page * page;
    const uint64_t stop = end / page * page;
    if (start < stop)
        ::madvise(m_data + start, stop - start, MADV_DONTNEED);
}

uint64_t PrivateMemory::PageSize()
{
    static const uint64_t size = []
    {
        const long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<uint64_t>(page) : uint64_t{4096};
    }();
    return size;
}

void PrivateMemory::MakeReadOnly()
{
    if (m_data)
        ::mprotect(m_data, m_size, PROT_READ);
}

void PrivateMemory::Release()
{
    if (m_data)
        ::munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

} // namespace Qor::Platform
