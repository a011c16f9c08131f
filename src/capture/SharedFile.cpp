// A capture file read through the platform layer: a reused window for records, a private image for views.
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
// Records are small: one read fills the window with hundreds of them, and the window stays in the cache.
constexpr uint64_t kWindowBytes = uint64_t{64} << 10;
} // namespace

struct SharedFile::Source
{
    Qor::Platform::ReadOnlyFile file;
    Qor::Platform::PrivateMemory image; // as large as the file; only kept ranges take memory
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
    auto source = std::make_unique<Source>();
    if (!source->file.Open(path))
    {
        throw file_exception(kStreamOpenFailed);
    }
    if (source->file.Size() == 0)
    {
        throw file_exception(kStreamNotOpen);
    }
    if (!source->image.Reserve(source->file.Size()))
    {
        throw file_exception(kStreamOpenFailed);
    }
    m_size = source->file.Size();
    m_source = std::move(source);
    m_position = 0;
    m_window_offset = 0;
    m_window_length = 0;
}

void SharedFile::Close()
{
    m_source.reset();
    m_window_offset = 0;
    m_window_length = 0;
    m_size = 0;
    m_position = 0;
}

uint64_t SharedFile::Read(void* destination, uint64_t count)
{
    if (AtEnd() || !destination || count == 0 || !IsOpen())
    {
        return 0;
    }
    const uint64_t copied = m_source->file.ReadAt(m_position, destination, std::min(count, Remaining()));
    m_position += copied;
    return copied;
}

const uint8_t* SharedFile::Refill(uint64_t offset, uint64_t length)
{
    if (!IsOpen() || offset > m_size || length > m_size - offset)
    {
        return nullptr;
    }
    const uint64_t want = std::min(std::max(length, kWindowBytes), m_size - offset);
    if (m_window.size() < want)
    {
        m_window.resize(want);
    }
    m_window_offset = offset;
    m_window_length = m_source->file.ReadAt(offset, m_window.data(), want);
    return m_window_length >= length ? m_window.data() : nullptr;
}

bool SharedFile::Keep(uint64_t offset, uint64_t length)
{
    if (!IsOpen() || offset > m_size || length > m_size - offset)
    {
        return false;
    }
    return m_source->file.ReadAt(offset, m_source->image.Data() + offset, length) == length;
}

const uint8_t* SharedFile::Data() const
{
    return m_source ? m_source->image.Data() : nullptr;
}

bool SharedFile::IsOpen() const
{
    return m_source && m_source->file.IsOpen() && m_source->image.Data();
}

} // namespace utility
