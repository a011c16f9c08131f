// vastel::ReplayStorage: one replay's arena for the object versions it keeps, released at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <utility>

namespace vastel
{

// Replay keeps every version it makes until its frame file closes, so versions come from one arena
// instead of one heap block each: closing frees a few large chunks, not a million small ones. Every
// object made here holds the storage (through its allocator), so one a host still holds after close
// keeps its own fields; what they point to elsewhere (shader bytecode, the shader cache) goes with the
// frame file. Only replay allocates (on its one thread); freeing is a no-op, safe from any thread.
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
    void* Allocate(size_t bytes, size_t alignment) { return m_arena.allocate(bytes, alignment); }

private:
    ReplayStorage() = default;
    ~ReplayStorage() = default;

    std::atomic<size_t> m_references{1};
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

    T* allocate(size_t count) { return static_cast<T*>(m_storage->Allocate(count * sizeof(T), alignof(T))); }
    // The arena frees everything at once, when the storage goes.
    void deallocate(T*, size_t) noexcept {}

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

private:
    ReplayStorage* m_storage;
};

} // namespace vastel
