// Read-only private copy of one capture file through the platform layer, with a read position.
#include "capture/SharedFile.h"

#include "capture/CaptureFormat.h"
#include "runtime/platform/MappedFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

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
    Qor::Platform::ReadOnlyFileCopy view; // bytes read once at open
};

SharedFile::SharedFile() = default;
SharedFile::~SharedFile()
{
    Close();
}

void SharedFile::Open(const std::string& path)
{
    Close();
    // The base name runs up to the last dot of the file name, so ".frame" has an empty one.
    const std::string name = std::filesystem::path(path).filename().native();
    if (name.substr(0, name.rfind('.')).size() > kMaxBaseNameBytes)
    {
        throw file_exception(kStreamOpenFailed);
    }
    auto mapping = std::make_unique<Mapping>();
    if (!mapping->view.Open(path))
    {
        throw file_exception(kStreamOpenFailed);
    }
    if (mapping->view.Size() == 0)
    {
        throw file_exception(kStreamNotOpen);
    }
    m_size = mapping->view.Size();
    m_mapping = std::move(mapping);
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
    std::memcpy(destination, m_mapping->view.Data() + m_position, copied);
    m_position += copied;
    return copied;
}

const uint8_t* SharedFile::Data() const
{
    return m_mapping ? m_mapping->view.Data() : nullptr;
}

bool SharedFile::IsOpen() const
{
    return m_mapping && m_mapping->view.Data();
}

} // namespace utility
