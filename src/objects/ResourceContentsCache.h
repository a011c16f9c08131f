// vastel::ResourceContentsCache: the contents computed from writes that a frame file keeps for reuse after
// their last view goes, the least recently used released beyond a byte budget.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "objects/KeptWithinBudget.h"
#include "vastel/D3DResource.h"

namespace vastel
{

// One per frame file, shared by its resource versions. A version's contents are immutable once made, so
// releasing them here never touches a view: views own the contents themselves and keep them alive, and a
// version holding a view still finds its contents through its weak reference. When the frame file closes
// the cache lets go of everything and keeps nothing more, so a version a host keeps holds no other
// version's contents: it computes its own again when asked, kept as long as a view of them. Used on any
// thread.
class ResourceContentsCache : public D3DResource::ContentsKeeper
{
public:
    using Contents = std::shared_ptr<const std::vector<uint8_t>>;

    static constexpr uint64_t kMinimumBudget = uint64_t{256} << 20;
    // The larger of the minimum and a quarter of the capture's resource data.
    static uint64_t BudgetFor(uint64_t resourceDataBytes);

    explicit ResourceContentsCache(uint64_t budgetBytes) : m_kept(budgetBytes) {}
    ResourceContentsCache(const ResourceContentsCache&) = delete;
    ResourceContentsCache& operator=(const ResourceContentsCache&) = delete;

    // Makes the contents the most recently used, keeping them if they were not kept, and releases the least
    // recently used while more than the budget is kept; the newest stays even when it alone exceeds it.
    // Never throws: contents it cannot keep are simply not kept.
    void Use(const Contents& contents) noexcept override;

    uint64_t KeptBytes() const;
    uint64_t Budget() const;
    // A new budget, held to from the next use on.
    void SetBudget(uint64_t budgetBytes);
    // The frame file is closing: releases what is kept, and Use keeps nothing from now on.
    void Close() noexcept;

private:
    KeptWithinBudget<std::vector<uint8_t>> m_kept;
};

} // namespace vastel
