// vastel::ReplayStorage: one replay's arena for the object versions it keeps, released at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <new>
#include <utility>

namespace vastel
{

// Replay keeps the versions it makes until its frame file closes, so versions come from one arena instead
// of one heap block each: closing frees a few large chunks, not a million small ones. A version replaced
// at its call index (each command a bundle replays snapshots the executing list under the same index) is
// freed, and its block goes to a list of free blocks of its size that the next version of that size takes,
// so the arena grows with the versions alive at once, not with the versions made. Every object made here
// holds the storage (through its allocator), so one a host still holds after close keeps its own fields;
// what they point to elsewhere (shader bytecode, the shader cache) goes with the frame file. Only replay
// allocates, but a host may free what it held on any thread, so both take the storage's lock.
class ReplayStorage
{
public:
    ReplayStorage(const ReplayStorage&) = delete;
    ReplayStorage& operator=(const ReplayStorage&) = delete;

    // A new storage with one reference, the caller's.
    static ReplayStorage* Create() { return new ReplayStorage(); }
    void AddRef() noexcept { m_references.fetch_add(1, std::memory_order_relaxed); }
    void Release() noexcept
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    void* Allocate(size_t bytes, size_t alignment)
    {
        if (!Pooled(bytes, alignment))
        {
            void* block = ::operator new(bytes, std::align_val_t(alignment));
            const std::lock_guard<std::mutex> lock(m_lock);
            m_bytes += bytes;
            return block;
        }
        const size_t size = ClassOf(bytes) * kGrain;
        const std::lock_guard<std::mutex> lock(m_lock);
        FreeBlock*& free = m_free[ClassOf(bytes) - 1];
        if (FreeBlock* block = free)
        {
            free = block->next;
            return block;
        }
        void* block = m_arena.allocate(size, kGrain);
        m_bytes += size;
        return block;
    }
    // The block of an Allocate with the same size and alignment, free for the next version of its size.
    void Deallocate(void* block, size_t bytes, size_t alignment) noexcept
    {
        if (!Pooled(bytes, alignment))
        {
            ::operator delete(block, std::align_val_t(alignment));
            const std::lock_guard<std::mutex> lock(m_lock);
            m_bytes -= bytes;
            return;
        }
        const std::lock_guard<std::mutex> lock(m_lock);
        FreeBlock*& free = m_free[ClassOf(bytes) - 1];
        free = ::new (block) FreeBlock{free};
    }
    // The bytes taken for versions and not given back: what the most versions alive at once needed.
    size_t Bytes() const
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_bytes;
    }

private:
    // Blocks are pooled in classes of kGrain bytes up to kLargestPooled; larger or more strictly aligned
    // ones (none of the versioned kinds) are heap blocks of their own.
    static constexpr size_t kGrain = alignof(std::max_align_t);
    static constexpr size_t kLargestPooled = 4096;
    struct FreeBlock
    {
        FreeBlock* next;
    };
    static_assert(sizeof(FreeBlock) <= kGrain);

    static bool Pooled(size_t bytes, size_t alignment)
    {
        return bytes <= kLargestPooled && alignment <= kGrain;
    }
    // 1 for 0 to kGrain bytes, 2 for the next kGrain, ...
    static size_t ClassOf(size_t bytes) { return bytes == 0 ? 1 : (bytes + kGrain - 1) / kGrain; }

    ReplayStorage() = default;
    ~ReplayStorage() = default;

    std::atomic<size_t> m_references{1};
    mutable std::mutex m_lock;
    FreeBlock* m_free[kLargestPooled / kGrain] = {};
    size_t m_bytes = 0;
    std::pmr::monotonic_buffer_resource m_arena{size_t(1) << 20};
};

// Allocates from a replay's storage and holds a reference to it.
template <typename T> class StorageAllocator
{
public:
    using value_type = T;

    explicit StorageAllocator(ReplayStorage* storage) noexcept : m_storage(storage) { m_storage->AddRef(); }
    StorageAllocator(const StorageAllocator& other) noexcept : StorageAllocator(other.m_storage) {}
    template <typename U>
    StorageAllocator(const StorageAllocator<U>& other) noexcept : StorageAllocator(other.Storage())
    {
    }
    StorageAllocator& operator=(const StorageAllocator&) = delete;
    ~StorageAllocator() { m_storage->Release(); }

    T* allocate(size_t count)
    {
        if (count > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(m_storage->Allocate(count * sizeof(T), alignof(T)));
    }
    void deallocate(T* block, size_t count) noexcept
    {
        m_storage->Deallocate(block, count * sizeof(T), alignof(T));
    }

    ReplayStorage* Storage() const noexcept { return m_storage; }
    template <typename U> bool operator==(const StorageAllocator<U>& other) const noexcept
    {
        return m_storage == other.Storage();
    }

private:
    ReplayStorage* m_storage;
};

// The builder's reference to its storage: released last, after every version the builder holds.
class StorageHandle
{
public:
    StorageHandle() : m_storage(ReplayStorage::Create()) {}
    StorageHandle(const StorageHandle&) = delete;
    StorageHandle& operator=(const StorageHandle&) = delete;
    ~StorageHandle() { m_storage->Release(); }

    // A T made in the storage; it keeps the storage as long as it lives.
    template <typename T, typename... Args> std::shared_ptr<T> Make(Args&&... args) const
    {
        return std::allocate_shared<T>(StorageAllocator<T>(m_storage), std::forward<Args>(args)...);
    }
    // The bytes the storage holds for versions (ReplayStorage::Bytes).
    size_t Bytes() const { return m_storage->Bytes(); }

private:
    ReplayStorage* m_storage;
};

} // namespace vastel
