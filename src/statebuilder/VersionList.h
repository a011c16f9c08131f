// vastel::VersionList: the versions of one replayed object, ordered by the call index that made them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "vastel/Variant.h"

namespace vastel
{

// Replay makes versions in call order, so they are appended to one vector: adding the newest costs
// O(1) amortised and a lookup is a binary search. A version written out of order (a bundle's commands,
// a submission's updates) is inserted in place. Elements move when the vector grows, so a reference
// to a stored value lasts only until the next version of the same object is stored.
class VersionList
{
public:
    using value_type = std::pair<int64_t, Qor::CVariantSimpleFlavor>;
    using Storage = std::vector<value_type>;
    using iterator = Storage::iterator;
    using const_iterator = Storage::const_iterator;
    using const_reverse_iterator = Storage::const_reverse_iterator;

    // The value stored at exactly this call index, made empty first when there is none.
    Qor::CVariantSimpleFlavor& operator[](int64_t callIndex)
    {
        if (m_versions.empty() || m_versions.back().first < callIndex)
            return m_versions.emplace_back(callIndex, Qor::CVariantSimpleFlavor{}).second;
        if (m_versions.back().first == callIndex)
            return m_versions.back().second;
        auto at = lower_bound(callIndex);
        if (at != m_versions.end() && at->first == callIndex)
            return m_versions[static_cast<size_t>(at - m_versions.cbegin())].second;
        return m_versions.emplace(at, callIndex, Qor::CVariantSimpleFlavor{})->second;
    }

    // The latest version not after the call index, or null.
    const Qor::CVariantSimpleFlavor* Latest(int64_t callIndex) const
    {
        if (m_versions.empty())
            return nullptr;
        // Most lookups ask for the newest version.
        if (m_versions.back().first <= callIndex)
            return &m_versions.back().second;
        auto after = std::upper_bound(m_versions.begin(), m_versions.end(), callIndex,
                                      [](int64_t index, const value_type& v) { return index < v.first; });
        return after == m_versions.begin() ? nullptr : &std::prev(after)->second;
    }

    // The first version at or after the call index.
    const_iterator lower_bound(int64_t callIndex) const
    {
        return std::lower_bound(m_versions.begin(), m_versions.end(), callIndex,
                                [](const value_type& v, int64_t index) { return v.first < index; });
    }
    size_t count(int64_t callIndex) const
    {
        auto at = lower_bound(callIndex);
        return at != m_versions.end() && at->first == callIndex ? 1 : 0;
    }
    size_t size() const { return m_versions.size(); }
    bool empty() const { return m_versions.empty(); }
    iterator begin() { return m_versions.begin(); }
    iterator end() { return m_versions.end(); }
    const_iterator begin() const { return m_versions.begin(); }
    const_iterator end() const { return m_versions.end(); }
    const_reverse_iterator rbegin() const { return m_versions.rbegin(); }
    const_reverse_iterator rend() const { return m_versions.rend(); }

private:
    Storage m_versions;
};

} // namespace vastel
