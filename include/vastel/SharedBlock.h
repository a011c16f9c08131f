// A copy-on-write block: copies of its holder share it, and an edit makes it the holder's own first.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace vastel
{

// Whether a holder may edit its block in place is what the holder knows itself: it made the block (new, or
// a copy made for an edit) and has not shared it since. A reference count cannot tell that: it reads 1 once
// a copy read on another thread was dropped there, and that read orders nothing with the other thread's
// reads, so an edit in place would race with them. Copying the holder or sharing its block (Share) takes the
// ownership away from it, which is why the source of a copy is written to; several threads may still copy
// one holder at once.
template <typename T> class SharedBlock
{
public:
    SharedBlock() = default;
    // Shares a block someone else may hold: the first edit copies it.
    SharedBlock(std::shared_ptr<T> block) : m_block(std::move(block)) {}
    SharedBlock(const SharedBlock& other) : m_block(other.Share()) {}
    SharedBlock& operator=(const SharedBlock& other)
    {
        if (this != &other)
        {
            m_block = other.Share();
            m_sole.store(false, std::memory_order_relaxed);
        }
        return *this;
    }
    SharedBlock& operator=(std::shared_ptr<T> block)
    {
        m_block = std::move(block);
        m_sole.store(false, std::memory_order_relaxed);
        return *this;
    }

    const T& operator*() const { return *m_block; }
    const T* operator->() const { return m_block.get(); }
    const T* get() const { return m_block.get(); }
    explicit operator bool() const { return m_block != nullptr; }

    // The block for others to hold: this holder copies it before its next edit.
    const std::shared_ptr<T>& Share() const
    {
        if (m_sole.load(std::memory_order_relaxed))
            m_sole.store(false, std::memory_order_relaxed);
        return m_block;
    }
    // The block to edit, a copy of the shared one unless this holder alone has held it since making it.
    // The block must be there.
    T& Edit()
    {
        if (!m_sole.load(std::memory_order_relaxed))
            Make(*m_block);
        return *m_block;
    }
    // A new block of this holder's own.
    template <typename... Args> T& Make(Args&&... args)
    {
        m_block = std::make_shared<T>(std::forward<Args>(args)...);
        m_sole.store(true, std::memory_order_relaxed);
        return *m_block;
    }
    void Reset()
    {
        m_block.reset();
        m_sole.store(false, std::memory_order_relaxed);
    }

private:
    std::shared_ptr<T> m_block;
    // Written by a copy on any thread, so atomic; relaxed, since an edit and a copy of the same holder
    // are ordered by whoever makes them (they may not overlap).
    mutable std::atomic<bool> m_sole{false};
};

} // namespace vastel
