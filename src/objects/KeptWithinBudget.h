// vastel::KeptWithinBudget: shared immutable values a frame file keeps for reuse, the least recently used
// released beyond a byte budget.
#pragma once

#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace vastel
{

// Each value is kept once (found by its address) and counted at the bytes given when it was first kept.
// Releasing a value here never touches its users: whoever holds it keeps it alive, and whoever can make it
// again finds it through a weak reference while anyone keeps it. Used on any thread: one lock of its own,
// never held while a value is released, so a value's destructor may take other locks.
template <typename T> class KeptWithinBudget
{
public:
    using Value = std::shared_ptr<const T>;

    explicit KeptWithinBudget(uint64_t budgetBytes) : m_budget(budgetBytes) {}
    KeptWithinBudget(const KeptWithinBudget&) = delete;
    KeptWithinBudget& operator=(const KeptWithinBudget&) = delete;

    // Makes the value the most recently used, keeping it (at `bytes`) if it was not kept, and releases the
    // least recently used while more than the budget is kept; the newest stays even when it alone exceeds it.
    // Never throws: a value it cannot keep is simply not kept.
    void Use(const Value& value, uint64_t bytes) noexcept
    {
        if (!value)
            return;
        // What is released goes after the lock is left.
        Order released;
        try
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            if (m_closed)
                return;
            if (const auto found = m_where.find(value.get()); found != m_where.end())
            {
                m_order.splice(m_order.begin(), m_order, found->second);
                return;
            }
            m_order.push_front(Entry{value, bytes});
            try
            {
                m_where.emplace(value.get(), m_order.begin());
            }
            catch (...)
            {
                m_order.pop_front();
                throw;
            }
            m_kept += bytes;
            while (m_kept > m_budget && m_order.size() > 1)
            {
                const auto oldest = std::prev(m_order.end());
                m_kept -= oldest->bytes;
                m_where.erase(oldest->value.get());
                released.splice(released.end(), m_order, oldest);
            }
        }
        catch (...)
        {
            // Out of memory for the bookkeeping: the value lasts as long as its holders, as without a keeper.
        }
    }

    uint64_t KeptBytes() const
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_kept;
    }
    uint64_t Budget() const
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_budget;
    }
    // A new budget, held to from the next use on.
    void SetBudget(uint64_t budgetBytes)
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_budget = budgetBytes;
    }
    // Releases everything kept, and keeps nothing from now on (the values' owner is closing).
    void Close() noexcept
    {
        // What is released goes after the lock is left: a last owner's destructor never runs under it.
        Order released;
        std::unordered_map<const T*, typename Order::iterator> where;
        const std::lock_guard<std::mutex> lock(m_lock);
        m_closed = true;
        released.swap(m_order);
        where.swap(m_where);
        m_kept = 0;
    }

private:
    struct Entry
    {
        Value value;
        uint64_t bytes = 0;
    };
    using Order = std::list<Entry>;

    mutable std::mutex m_lock;
    // Most recently used first.
    Order m_order;
    std::unordered_map<const T*, typename Order::iterator> m_where;
    uint64_t m_kept = 0;
    uint64_t m_budget;
    bool m_closed = false;
};

} // namespace vastel
