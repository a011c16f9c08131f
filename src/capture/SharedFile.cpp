// Read-only private mapping of a capture file.
#include "capture/SharedFile.h"

#include "capture/CaptureFormat.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace utility
{

namespace
{
// The base name once named a mapping object and had to fit its name; the limit stays so that
// paths behave the same everywhere.
constexpr size_t kMaxBaseNameBytes = 254;
} // namespace

struct SharedFile::Mapping
{
    const uint8_t* data = nullptr;
    uint64_t size = 0;

    ~Mapping()
    {
        if (data)
        {
            munmap(const_cast<uint8_t*>(data), size);
        }
    }
};

SharedFile::SharedFile() = default;
SharedFile::~SharedFile() { Close(); }

void SharedFile::Open(const std::string& path)
{
    Close();
    const std::filesystem::path fs_path(path);
    if (fs_path.stem().native().size() > kMaxBaseNameBytes)
    {
        throw file_exception(kStreamOpenFailed);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        throw file_exception(kStreamOpenFailed);
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || info.st_size <= 0)
    {
        ::close(fd);
        throw file_exception(kStreamNotOpen);
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED)
    {
        throw file_exception(kStreamOpenFailed);
    }
    m_mapping = std::make_unique<Mapping>();
    m_mapping->data = static_cast<const uint8_t*>(view);
    m_mapping->size = size;
    m_size = size;
    m_position = 0;
}

void SharedFile::Close()
{
    m_mapping.reset();
    m_size = 0;
    m_position = 0;
}

uint64_t SharedFile::Read(void* destination, uint64_t count)
{
    if (AtEnd() || !destination || count == 0 || !IsOpen())
    {
        return 0;
    }
    const uint64_t copied = std::min(count, Remaining());
    std::memcpy(destination, m_mapping->data + m_position, copied);
    m_position += copied;
    return copied;
}

const uint8_t* SharedFile::Data() const { return m_mapping ? m_mapping->data : nullptr; }

bool SharedFile::IsOpen() const { return m_mapping && m_mapping->data; }

} // namespace utility
