// The frame file's kept resource contents within their budget.
#include "objects/ResourceContentsCache.h"

#include <algorithm>

namespace vastel
{

// The quarter overtakes the 256 MiB minimum only past 1 GiB of resource data: 4 GiB gives 1 GiB,
// 400 MiB still gives 256 MiB.
uint64_t ResourceContentsCache::BudgetFor(uint64_t resourceDataBytes)
{
    return std::max(kMinimumBudget, resourceDataBytes / 4);
}

void ResourceContentsCache::Use(const Contents& contents) noexcept
{
    // Null contents are skipped here, before their size is read through the pointer.
    if (contents)
        m_kept.Use(contents, contents->size());
}

uint64_t ResourceContentsCache::KeptBytes() const
{
    return m_kept.KeptBytes();
}

uint64_t ResourceContentsCache::Budget() const
{
    return m_kept.Budget();
}

void ResourceContentsCache::SetBudget(uint64_t budgetBytes)
{
    m_kept.SetBudget(budgetBytes);
}

void ResourceContentsCache::Close() noexcept
{
    m_kept.Close();
}

} // namespace vastel
