// The call category tables: which calls are ergs, and the category every call shows in the host's log.
#pragma once

#include "framefile/CallCategoryNames.h"

#include <cstdint>
#include <optional>

namespace vastel
{

inline uint32_t ApiId(uint64_t token)
{
    return static_cast<uint32_t>(token & 0xFFFF);
}
inline uint32_t InterfaceIndex(uint64_t token)
{
    return static_cast<uint32_t>((token >> 16) & 0xFFFF);
}
inline uint32_t MethodIndex(uint64_t token)
{
    return static_cast<uint32_t>((token >> 32) & 0xFFFF);
}

// Direct3D 12 and one of ID3D12GraphicsCommandList and its versions 1 to 5.
bool IsGraphicsCommandListToken(uint64_t token);
// A graphics-command-list call or ExecuteCommandLists: the calls the region walk looks at.
bool IsCommandListCall(uint64_t token);
bool IsSplitCall(uint64_t token);

std::optional<int> PrimaryCategory(uint64_t token);
std::optional<int> FallbackCategory(uint64_t token);

struct CallCategory
{
    int category;
    bool primary;
};
CallCategory CategoryOf(uint64_t token);

} // namespace vastel
