// The call category tables: which calls are ergs, and the category every call shows in the host's log.
#pragma once

#include <cstdint>
#include <optional>

namespace vastel
{

// Tokens the region walk and the call objects look at.
namespace token
{
inline constexpr uint64_t kDrawInstanced = 0x3000F0013;
inline constexpr uint64_t kDrawIndexedInstanced = 0x4000F0013;
inline constexpr uint64_t kCopyBufferRegion = 0x6000F0013;
inline constexpr uint64_t kCopyTextureRegion = 0x7000F0013;
inline constexpr uint64_t kCopyResource = 0x8000F0013;
inline constexpr uint64_t kResolveSubresource = 0xA000F0013;
inline constexpr uint64_t kResourceBarrier = 0x11000F0013;
inline constexpr uint64_t kClearDepthStencilView = 0x26000F0013;
inline constexpr uint64_t kClearRenderTargetView = 0x27000F0013;
inline constexpr uint64_t kClearUnorderedAccessViewUint = 0x28000F0013;
inline constexpr uint64_t kClearUnorderedAccessViewFloat = 0x29000F0013;
inline constexpr uint64_t kExecuteIndirect = 0x32000F0013;
inline constexpr uint64_t kExecuteMetaCommand = 0x300280013;
inline constexpr uint64_t kClose = 0xF0013;
inline constexpr uint64_t kReset = 0x1000F0013;
inline constexpr uint64_t kClearState = 0x2000F0013;
inline constexpr uint64_t kOMSetRenderTargets = 0x25000F0013;
inline constexpr uint64_t kBeginRenderPass = 0x280013;
inline constexpr uint64_t kExecuteCommandLists = 0x200100013;
} // namespace token

inline constexpr int kCategoryCommandList = 15;
inline constexpr int kCategoryOther = 28;
inline constexpr int kCategoryIndirect = 5;
inline constexpr int kCategoryMetaCommand = 10;
inline constexpr int kCategoryPipelineChange = 14;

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
