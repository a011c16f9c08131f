// The frame file's kept resource contents within their budget.
#include "objects/ResourceContentsCache.h"

#include <algorithm>

namespace vastel
{

uint64_t ResourceContentsCache::BudgetFor(uint64_t resourceDataBytes)
{
    return std::max(kMinimumBudget, resourceDataBytes / 4);
}

void ResourceContentsCache::Use(const Contents& contents) noexcept
{
    if (!contents)
        return;
    // What is released goes after the lock is left.
    Order released;
    try
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (m_closed)
            return;
        if (const auto found = m_where.find(contents.get()); found != m_where.end())
        {
            m_order.splice(m_order.begin(), m_order, found->second);
            return;
        }
        m_order.push_front(contents);
        try
        {
            m_where.emplace(contents.get(), m_order.begin());
        }
        catch (...)
        {
            m_order.pop_front();
            throw;
        }
        m_kept += contents->size();
        while (m_kept > m_budget && m_order.size() > 1)
        {
            const auto oldest = std::prev(m_order.end());
            m_kept -= (*oldest)->size();
            m_where.erase(oldest->get());
            released.splice(released.end(), m_order, oldest);
        }
    }
    catch (...)
    {
        // Out of memory for the bookkeeping: these contents last as long as their views, as without a cache.
    }
}

uint64_t ResourceContentsCache::KeptBytes() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_kept;
}

uint64_t ResourceContentsCache::Budget() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_budget;
}

void ResourceContentsCache::Close() noexcept
{
    // What is released goes after the lock is left: a last owner's destructor never runs under it.
    Order released;
    std::unordered_map<const std::vector<uint8_t>*, Order::iterator> where;
    const std::lock_guard<std::mutex> lock(m_lock);
    m_closed = true;
    released.swap(m_order);
    where.swap(m_where);
    m_kept = 0;
}

void ResourceContentsCache::SetBudget(uint64_t budgetBytes)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_budget = budgetBytes;
}

} // namespace vastel
