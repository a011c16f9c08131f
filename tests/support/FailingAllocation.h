// Replaces the program's operator new and delete (over malloc and free, so that they agree whatever
// allocator the sanitizers bring) so that allocations fail on demand: each asks AllocationFails(size), which
// the including program defines. Include it in exactly one source file of a program of its own, so that no
// other test runs with it.
#pragma once

#include <cstdlib>
#include <new>

// Here operator delete is free by design: the compiler, seeing both inlined, would take it for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace testsupport
{

// Whether the allocation of `size` bytes being made fails; called on the allocating thread, it must not
// allocate.
bool AllocationFails(std::size_t size) noexcept;

inline void* Allocate(std::size_t size, std::size_t alignment = 0) noexcept
{
    if (AllocationFails(size))
        return nullptr;
    if (size == 0)
        size = 1;
    if (alignment == 0)
        return std::malloc(size);
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

inline void* AllocateOrThrow(std::size_t size, std::size_t alignment = 0)
{
    if (void* p = Allocate(size, alignment))
        return p;
    throw std::bad_alloc();
}

} // namespace testsupport

void* operator new(std::size_t size)
{
    return testsupport::AllocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return testsupport::AllocateOrThrow(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return testsupport::AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return testsupport::AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return testsupport::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return testsupport::Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return testsupport::Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return testsupport::Allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
