// Qor::DataView: a shared, non-copying view over a range of elements; part of the host contract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace Qor
{

// A view shares its owner, so the elements it covers live as long as the view: every view the library hands
// a host (initial data, vertex and index buffers, resource contents) reads the same bytes after the
// resources, the regions, the frame file and the factory are gone.
template <typename T> class DataView
{
public:
    using Owner = std::shared_ptr<const void>;

    DataView() = default;

    // Shares owner (which may be empty) and covers [data, data + size).
    DataView(Owner owner, const T* data, uint64_t size)
        : m_owner(std::move(owner)), m_begin(data), m_end(data ? data + size : data)
    {
    }

    // Sub-view of parent; the caller keeps offset + size within the parent.
    DataView(const DataView& parent, uint64_t offset, uint64_t size)
        : m_owner(parent.m_owner), m_begin(parent.m_begin + offset), m_end(parent.m_begin + offset + size)
    {
    }

    DataView(const DataView&) = default;
    // A moved-from view is empty: it must not keep pointing into storage it no longer keeps alive.
    DataView(DataView&& other) noexcept
        : m_owner(std::move(other.m_owner)), m_begin(std::exchange(other.m_begin, nullptr)),
          m_end(std::exchange(other.m_end, nullptr))
    {
    }

    DataView& operator=(const DataView& other)
    {
        // Take the new reference before dropping the old one, so self-assignment is safe.
        Owner keep = other.m_owner;
        m_owner = std::move(keep);
        m_begin = other.m_begin;
        m_end = other.m_end;
        return *this;
    }
    DataView& operator=(DataView&& other) noexcept
    {
        if (this != &other)
        {
            m_owner = std::move(other.m_owner);
            m_begin = std::exchange(other.m_begin, nullptr);
            m_end = std::exchange(other.m_end, nullptr);
        }
        return *this;
    }

    DataView SubViewFrom(uint64_t offset) const { return DataView(*this, offset, Size() - offset); }
    DataView EndView() const { return SubViewFrom(Size()); }

    void Reset()
    {
        m_owner.reset();
        m_begin = nullptr;
        m_end = nullptr;
    }

    bool operator!=(const DataView& other) const { return m_begin != other.m_begin || m_end != other.m_end; }
    bool operator==(const DataView& other) const { return !(*this != other); }

    const T* Begin() const { return m_begin; }
    const T* End() const { return m_end; }
    uint64_t Size() const { return static_cast<uint64_t>(m_end - m_begin); }
    bool Empty() const { return m_begin == m_end; }
    const Owner& GetOwner() const { return m_owner; }

    // Layout is part of the host contract: owner, begin, end.
    Owner m_owner;
    const T* m_begin = nullptr;
    const T* m_end = nullptr;
};

using ByteView = DataView<const uint8_t>;

} // namespace Qor
