// Shader listings kept within their frame file's budget and made again on demand.
#include "objects/ShaderListing.h"

#include "runtime/log/Log.h"
#include "runtime/platform/ReadOnlyFile.h"

#include <cstring>
#include <new>

namespace vastel
{

namespace
{

// A text in pages mapped for it alone, read-only once written.
struct OwnPages
{
    Qor::Platform::PrivateMemory memory;
    std::string_view text;
};

// A small text on the heap.
struct HeapText
{
    explicit HeapText(std::string_view from) : bytes(from), text(bytes) {}
    const std::string bytes;
    const std::string_view text;
};

} // namespace

ShaderListing::Text ShaderListing::Keep(std::string_view text)
{
    if (text.size() < kOwnPagesFrom)
    {
        auto held = std::make_shared<const HeapText>(text);
        return Text(held, &held->text);
    }
    auto pages = std::make_shared<OwnPages>();
    if (!pages->memory.Reserve(text.size(), nullptr, Qor::Platform::PrivateMemory::Pages::Now))
        throw std::bad_alloc();
    std::memcpy(pages->memory.Data(), text.data(), text.size());
    pages->memory.MakeReadOnly();
    pages->text = std::string_view(reinterpret_cast<const char*>(pages->memory.Data()), text.size());
    const std::string_view* const kept = &pages->text;
    return Text(std::shared_ptr<const OwnPages>(std::move(pages)), kept);
}

ShaderListing::ShaderListing(std::string bytecode, Maker maker, Text made,
                             const std::shared_ptr<ListingCache>& cache)
    : m_bytecode(std::move(bytecode)), m_maker(maker), m_size(made ? made->size() : 0), m_cache(cache),
      m_text(made)
{
    if (cache)
        cache->Use(made, m_size);
}

ShaderListing::Text ShaderListing::Get() const
{
    Text text;
    {
        // Threads asking at once make it once: the others wait for the first.
        const std::lock_guard<std::mutex> lock(m_lock);
        text = m_text.lock();
        if (!text)
        {
            Text remade = Keep(m_maker(m_bytecode));
            if (remade->size() != m_size)
                QOR_LOG_ERROR("a shader's listing made again has " + std::to_string(remade->size()) +
                              " bytes, not the " + std::to_string(m_size) + " it first had");
            text = std::move(remade);
            m_text = text;
        }
    }
    if (const std::shared_ptr<ListingCache> cache = m_cache.lock())
        cache->Use(text, text->size());
    return text;
}

} // namespace vastel
