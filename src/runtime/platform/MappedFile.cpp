// Read-only file mapping over mmap.
#include "runtime/platform/MappedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Qor::Platform
{

ReadOnlyFileMapping::~ReadOnlyFileMapping() { Close(); }

ReadOnlyFileMapping::ReadOnlyFileMapping(ReadOnlyFileMapping&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_open(std::exchange(other.m_open, false))
{
}

ReadOnlyFileMapping& ReadOnlyFileMapping::operator=(ReadOnlyFileMapping&& other) noexcept
{
    if (this != &other)
    {
        Close();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_open = std::exchange(other.m_open, false);
    }
    return *this;
}

bool ReadOnlyFileMapping::Open(const std::string& path, std::string* error)
{
    Close();
    auto fail = [&](const char* what) {
        if (error)
            *error = std::string(what) + " '" + path + "': " + std::strerror(errno);
        return false;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail("Cannot open");
    struct stat st{};
    if (::fstat(fd, &st) != 0)
    {
        const bool r = fail("Cannot stat");
        ::close(fd);
        return r;
    }
    if (!S_ISREG(st.st_mode))
    {
        ::close(fd);
        errno = EINVAL;
        return fail("Not a regular file");
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size != 0)
    {
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED)
        {
            const bool r = fail("Cannot map");
            ::close(fd);
            return r;
        }
        m_data = static_cast<const uint8_t*>(p);
    }
    ::close(fd); // the mapping keeps the file referenced
    m_size = size;
    m_open = true;
    return true;
}

void ReadOnlyFileMapping::Close()
{
    if (m_data)
        ::munmap(const_cast<uint8_t*>(m_data), m_size);
    m_data = nullptr;
    m_size = 0;
    m_open = false;
}

} // namespace Qor::Platform
