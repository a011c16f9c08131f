// NativeArgsArena: owner of every block a conversion allocates, released all at once.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

class NativeArgsArena
{
public:
    NativeArgsArena() = default;
    NativeArgsArena(const NativeArgsArena&) = delete;
    NativeArgsArena& operator=(const NativeArgsArena&) = delete;
    ~NativeArgsArena();

    // A new block of `bytes` bytes, zero-filled so that no record or blob carries stale bytes
    // (padding, unused union storage, array entries past a captured count). Never null, also for 0.
    void* Allocate(std::size_t bytes);

    // A zero-filled array of `count` trivially copyable elements.
    template <class T> T* New(std::size_t count = 1)
    {
        static_assert(std::is_trivially_copyable_v<T>, "arena blocks hold plain native records only");
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "arena blocks have new's alignment");
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
        {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(Allocate(sizeof(T) * count));
    }

    std::size_t BlockCount() const { return m_blocks.size(); }

private:
    std::vector<std::unique_ptr<unsigned char[]>> m_blocks;
};
