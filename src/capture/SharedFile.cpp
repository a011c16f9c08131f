// A capture file read through the platform layer: a reused window for records, a private image for views.
#include "capture/SharedFile.h"

#include "capture/CaptureFormat.h"
#include "runtime/platform/ReadOnlyFile.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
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

// The private image of one file, shared by the file object and every hold of its pages, so that what a
// hold keeps outlives the file. Every member is used under the mutex.
struct SharedFile::Image : std::enable_shared_from_this<SharedFile::Image>
{
    // A run of pages, each held by as many holds as the run's count; runs map their first page to it.
    using Runs = std::map<uint64_t, uint64_t>;

    // Some pages of the image, kept while this lives.
    class PageHold
    {
    public:
        PageHold(std::shared_ptr<Image> image, uint64_t first, uint64_t last)
            : m_image(std::move(image)), m_first(first), m_last(last)
        {
        }
        PageHold(const PageHold&) = delete;
        PageHold& operator=(const PageHold&) = delete;
        ~PageHold()
        {
            if (m_counted)
            {
                m_image->LetGo(m_first, m_last);
            }
        }
        void Counted() { m_counted = true; }

    private:
        std::shared_ptr<Image> m_image;
        uint64_t m_first;
        uint64_t m_last;
        bool m_counted = false;
    };

    ~Image();

    std::shared_ptr<const void> Hold(uint64_t offset, uint64_t length)
    {
        if (length == 0)
        {
            return shared_from_this(); // no page to keep, only the address the empty view names
        }
        const uint64_t page = Qor::Platform::PrivateMemory::PageSize();
        auto hold =
            std::make_shared<PageHold>(shared_from_this(), offset / page, (offset + length - 1) / page + 1);
        std::lock_guard<std::mutex> lock(mutex);
        Count(offset / page, (offset + length - 1) / page + 1, true);
        hold->Counted();
        return hold;
    }

    void KeepOnlyHeld()
    {
        std::lock_guard<std::mutex> lock(mutex);
        keep_all = false;
        const uint64_t pages = PageCount();
        try
        {
            for (auto run = holds.begin(); run != holds.end(); ++run)
            {
                const uint64_t end = std::next(run) == holds.end() ? pages : std::next(run)->first;
                if (run->second == 0 && run->first < end)
                {
                    Discard(run->first, end);
                }
            }
        }
        catch (...)
        {
            // No memory to cut a range in two: what is left stays until its image goes.
        }
    }

    // Whole pages that read bytes lie on.
    uint64_t BytesInMemory()
    {
        const uint64_t page = Qor::Platform::PrivateMemory::PageSize();
        std::lock_guard<std::mutex> lock(mutex);
        uint64_t pages = 0;
        uint64_t counted_to = 0; // pages below this one are counted already
        for (const auto& [start, end] : fetched)
        {
            const uint64_t first = std::max(start / page, counted_to);
            const uint64_t last = (end + page - 1) / page;
            if (last > first)
            {
                pages += last - first;
                counted_to = last;
            }
        }
        return pages * page;
    }

    uint64_t PageCount() const
    {
        const uint64_t page = Qor::Platform::PrivateMemory::PageSize();
        return (memory.Size() + page - 1) / page;
    }

    Qor::Platform::PrivateMemory memory; // as large as the file; only fetched ranges take memory
    std::mutex mutex;
    // The ranges of the image read so far, start to end, disjoint and not touching one another.
    std::map<uint64_t, uint64_t> fetched;
    // From page 0 on: how many holds keep each page. Neighbouring runs have different counts.
    Runs holds{{0, 0}};
    // Until the file closes or KeepOnlyHeld: every page read stays, held or not.
    bool keep_all = true;

private:
    // Lets go of a hold's pages; those no other hold keeps go back to the system once only holds count.
    void LetGo(uint64_t first, uint64_t last) noexcept
    {
        std::lock_guard<std::mutex> lock(mutex);
        try
        {
            Count(first, last, false);
        }
        catch (...)
        {
            // No memory to split a run or cut a range: the pages stay, at worst until the image goes.
        }
    }

    // The run starting at page, split off the run it lay in.
    Runs::iterator RunAt(uint64_t page)
    {
        auto run = std::prev(holds.upper_bound(page)); // page 0 always starts a run
        return run->first == page ? run : holds.emplace_hint(std::next(run), page, run->second);
    }

    // One more or one less hold on the pages [first, last).
    void Count(uint64_t first, uint64_t last, bool more)
    {
        const auto begin = RunAt(first);
        const auto end = RunAt(last);
        for (auto run = begin; run != end; ++run)
        {
            run->second += more ? 1 : -1;
            if (!more && run->second == 0 && !keep_all)
            {
                Discard(run->first, std::next(run)->first);
            }
        }
        // Runs that now count alike become one, so there are never more runs than the holds have ends.
        for (auto run = std::next(begin == holds.begin() ? begin : std::prev(begin));
             run != holds.end() && run->first <= last;)
        {
            run = run->second == std::prev(run)->second ? holds.erase(run) : std::next(run);
        }
    }

    // Gives the pages [first, last) back: their bytes are no longer read, so a later Fetch reads them
    // again (when the file is still the one opened).
    void Discard(uint64_t first, uint64_t last)
    {
        const uint64_t page = Qor::Platform::PrivateMemory::PageSize();
        const uint64_t from = first * page;
        const uint64_t to = std::min(last * page, memory.Size());
        if (from >= to)
        {
            return;
        }
        auto range = fetched.upper_bound(from);
        if (range != fetched.begin() && std::prev(range)->second > from)
        {
            --range;
        }
        // Nothing changes before the one allocation (a range cut in two), so a failed one leaves the
        // ranges as they were and the pages in memory.
        while (range != fetched.end() && range->first < to)
        {
            const auto [start, end] = *range;
            if (start < from)
            {
                if (end > to)
                {
                    fetched.emplace(to, end);
                }
                range->second = from;
                ++range;
            }
            else if (end > to)
            {
                auto node = fetched.extract(range);
                node.key() = to;
                fetched.insert(std::move(node));
                break;
            }
            else
            {
                range = fetched.erase(range);
            }
        }
        memory.Discard(from, to - from);
    }
};

namespace
{
// Every image in this process by its address, for NarrowedView and ImageBytesInMemory. Never destroyed:
// a hold may go during the process's exit.
struct ImageIndex
{
    std::mutex mutex;
    std::map<std::uintptr_t, std::weak_ptr<void>> images; // the start address, then what it is
};

ImageIndex& Images()
{
    static ImageIndex* const index = new ImageIndex;
    return *index;
}
} // namespace

SharedFile::Image::~Image()
{
    if (memory.Data())
    {
        std::lock_guard<std::mutex> lock(Images().mutex);
        Images().images.erase(reinterpret_cast<std::uintptr_t>(memory.Data()));
    }
}

struct SharedFile::Source
{
    Qor::Platform::ReadOnlyFile file;
    std::shared_ptr<Image> image;
    // Set once a read found the file's contents no longer those opened; nothing is read after that.
    std::atomic<bool> changed{false};
    std::function<void()> after_image_read; // set and used under the image's mutex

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
    source->image = std::make_shared<Image>();
    if (!source->image->memory.Reserve(source->file.Size()))
    {
        throw file_exception(kStreamOpenFailed);
    }
    {
        std::lock_guard<std::mutex> lock(Images().mutex);
        Images().images[reinterpret_cast<std::uintptr_t>(source->image->memory.Data())] = source->image;
    }
    m_size = source->file.Size();
    m_source = std::move(source);
    m_position = 0;
    m_window_offset = 0;
    m_window_length = 0;
}

void SharedFile::Close()
{
    KeepOnlyHeld();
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
    Image& held = *m_source->image;
    uint8_t* const image = held.memory.Data();
    if (length == 0)
    {
        return image + offset;
    }
    const uint64_t end = offset + length;
    std::lock_guard<std::mutex> lock(held.mutex);
    auto& fetched = held.fetched;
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
        std::lock_guard<std::mutex> lock(m_source->image->mutex);
        m_source->after_image_read = std::move(hook);
    }
}

const uint8_t* SharedFile::Data() const
{
    return m_source ? m_source->image->memory.Data() : nullptr;
}

std::shared_ptr<const void> SharedFile::Hold(uint64_t offset, uint64_t length) const
{
    if (!IsOpen() || offset > m_size || length > m_size - offset)
    {
        return nullptr;
    }
    return m_source->image->Hold(offset, length);
}

void SharedFile::KeepOnlyHeld()
{
    if (m_source)
    {
        m_source->image->KeepOnlyHeld();
    }
    std::vector<uint8_t>().swap(m_window);
    m_window_offset = 0;
    m_window_length = 0;
}

uint64_t SharedFile::ImageBytesInMemory()
{
    std::vector<std::shared_ptr<Image>> images;
    {
        std::lock_guard<std::mutex> lock(Images().mutex);
        // Reserved first: a failed push would drop what may be an image's last owner under the lock its
        // going takes.
        images.reserve(Images().images.size());
        for (const auto& [address, image] : Images().images)
        {
            if (auto alive = std::static_pointer_cast<Image>(image.lock()))
            {
                images.push_back(std::move(alive));
            }
        }
    }
    uint64_t bytes = 0;
    for (const auto& image : images)
    {
        bytes += image->BytesInMemory();
    }
    return bytes;
}

Qor::ByteView NarrowedView(const Qor::ByteView& view, uint64_t offset, uint64_t size)
{
    Qor::ByteView part(view, offset, size);
    std::shared_ptr<SharedFile::Image> image;
    {
        const auto at = reinterpret_cast<std::uintptr_t>(part.Begin());
        std::lock_guard<std::mutex> lock(Images().mutex);
        auto& images = Images().images;
        auto found = images.upper_bound(at);
        if (at == 0 || found == images.begin())
        {
            return part;
        }
        --found;
        image = std::static_pointer_cast<SharedFile::Image>(found->second.lock());
        // The view keeps its image, so the one found holds it only when the bytes lie inside.
        const uint64_t into = at - found->first;
        if (!image || into > image->memory.Size() || part.Size() > image->memory.Size() - into)
        {
            return part;
        }
    }
    const auto offset_in_image = static_cast<uint64_t>(part.Begin() - image->memory.Data());
    return Qor::ByteView(image->Hold(offset_in_image, part.Size()), part.Begin(), part.Size());
}

} // namespace utility
