// Read-only private copy of a file: anonymous memory filled by read(2), then write-protected.
#include "runtime/platform/MappedFile.h"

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
// One read call moves at most this much, so a huge file is read in steps that EINTR cannot spoil.
constexpr uint64_t kReadStep = uint64_t{1} << 30;
} // namespace

ReadOnlyFileCopy::~ReadOnlyFileCopy()
{
    Close();
}

ReadOnlyFileCopy::ReadOnlyFileCopy(ReadOnlyFileCopy&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_reserved(std::exchange(other.m_reserved, 0)), m_open(std::exchange(other.m_open, false))
{
}

ReadOnlyFileCopy& ReadOnlyFileCopy::operator=(ReadOnlyFileCopy&& other) noexcept
{
    if (this != &other)
    {
        Close();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_reserved = std::exchange(other.m_reserved, 0);
        m_open = std::exchange(other.m_open, false);
    }
    return *this;
}

bool ReadOnlyFileCopy::Open(const std::string& path, std::string* error)
{
    Close();
    int fd = -1;
    auto fail = [&](const char* what)
    {
        const int code = errno;
        if (error)
            *error = std::string(what) + " '" + path + "': " + std::strerror(code);
        if (fd >= 0)
            ::close(fd);
        Close();
        return false;
    };
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail("Cannot open");
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return fail("Cannot stat");
    if (!S_ISREG(st.st_mode))
    {
        errno = EINVAL;
        return fail("Not a regular file");
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size != 0)
    {
        // Anonymous memory rather than the heap: a size the allocator cannot serve fails here with a reason
        // instead of throwing, and the block can be write-protected once it is filled.
        void* block =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (block == MAP_FAILED)
            return fail("Cannot reserve memory for");
        m_data = static_cast<uint8_t*>(block);
        m_reserved = size;
        ::madvise(block, size, MADV_HUGEPAGE); // fewer page faults while the copy is filled; a hint only
        uint64_t done = 0;
        while (done < size)
        {
            const ssize_t got =
                ::read(fd, m_data + done, static_cast<size_t>(std::min(size - done, kReadStep)));
            if (got < 0)
            {
                if (errno == EINTR)
                    continue;
                return fail("Cannot read");
            }
            if (got == 0)
                break; // the file shrank after fstat: keep what it still had
            done += static_cast<uint64_t>(got);
        }
        ::mprotect(block, size, PROT_READ);
        m_size = done;
    }
    ::close(fd);
    m_open = true;
    return true;
}

void ReadOnlyFileCopy::Close()
{
    if (m_data)
        ::munmap(m_data, m_reserved);
    m_data = nullptr;
    m_size = 0;
    m_reserved = 0;
    m_open = false;
}

} // namespace Qor::Platform
