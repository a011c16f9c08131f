// A capture file read through the platform layer: a reused window for records, a private image for views.
#include "capture/SharedFile.h"

#include "capture/CaptureFormat.h"
#include "runtime/platform/ReadOnlyFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>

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
    Qor::Platform::PrivateMemory image; // as large as the file; only fetched ranges take memory
    // The ranges of the image read so far, start to end, disjoint and not touching one another.
    std::mutex fetch_mutex;
    std::map<uint64_t, uint64_t> fetched;
    // Set once a read found the file's contents no longer those opened; nothing is read after that.
    std::atomic<bool> changed{false};
    std::function<void()> after_image_read;

    // Before and after each read: bytes of another content must not join the image beside those of the
    // opened one, and a write that lands while a span is read may have reached part of what was copied.
    bool StillTheOpenedFile()
    {
        if (!changed.load(std::memory_order_relaxed) && !file.Unchanged())
        {
            changed.store(true, std::memory_order_relaxed);
        }
        return !changed.load(std::memory_order_relaxed);
    }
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

const uint8_t* SharedFile::Fetch(uint64_t offset, uint64_t length) const
{
    if (!IsOpen() || offset > m_size || length > m_size - offset)
    {
        return nullptr;
    }
    uint8_t* const image = m_source->image.Data();
    if (length == 0)
    {
        return image + offset;
    }
    const uint64_t end = offset + length;
    std::lock_guard<std::mutex> lock(m_source->fetch_mutex);
    auto& fetched = m_source->fetched;
    // The first range that reaches the request (touching counts, so that neighbours merge).
    auto first = fetched.upper_bound(offset);
    if (first != fetched.begin() && std::prev(first)->second >= offset)
    {
        --first;
    }
    // Only the gaps are read: bytes fetched before may be in a view someone holds and must not change.
    bool checked = false;
    auto read_gap = [&](uint64_t from, uint64_t to)
    {
        if (!checked && !m_source->StillTheOpenedFile())
        {
            return false;
        }
        checked = true;
        const bool whole = m_source->file.ReadAt(from, image + from, to - from) == to - from;
        if (m_source->after_image_read)
        {
            m_source->after_image_read();
        }
        return whole;
    };
    uint64_t at = offset;
    auto last = first;
    for (; last != fetched.end() && last->first <= end; ++last)
    {
        if (at < last->first && !read_gap(at, last->first))
        {
            return nullptr;
        }
        at = std::max(at, last->second);
    }
    if (at < end && !read_gap(at, end))
    {
        return nullptr;
    }
    // The gaps just read stay out of the fetched ranges when the file changed meanwhile: no view ever
    // covers them, and a later request cannot be served from them.
    if (checked && !m_source->StillTheOpenedFile())
    {
        return nullptr;
    }
    uint64_t merged_start = offset;
    uint64_t merged_end = end;
    if (first != last)
    {
        merged_start = std::min(merged_start, first->first);
        merged_end = std::max(merged_end, std::prev(last)->second);
        fetched.erase(first, last);
    }
    fetched.emplace(merged_start, merged_end);
    return image + offset;
}

bool SharedFile::ContentsChanged() const
{
    return m_source && m_source->changed.load(std::memory_order_relaxed);
}

void SharedFile::SetAfterImageRead(std::function<void()> hook)
{
    if (m_source)
    {
        std::lock_guard<std::mutex> lock(m_source->fetch_mutex);
        m_source->after_image_read = std::move(hook);
    }
}

const uint8_t* SharedFile::Data() const
{
    return m_source ? m_source->image.Data() : nullptr;
}

} // namespace utility
