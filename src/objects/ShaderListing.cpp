// Shader listings kept within their frame file's budget and made again on demand.
#include "objects/ShaderListing.h"

#include "runtime/log/Log.h"

namespace vastel
{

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
            auto remade = std::make_shared<const std::string>(m_maker(m_bytecode));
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
