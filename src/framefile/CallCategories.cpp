// The two constant category tables, generated ascending by token and searched by bisection.
#include "framefile/CallCategories.h"

#include "capture/calls/CallTokens.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vastel
{
namespace
{

using Row = std::pair<uint64_t, int>;

// kPrimary, the calls that close an erg region, and kFallback, the other classified calls.
#include "framefile/CallCategoryTables.inc"

// The bisection in Find needs sorted rows and a single row per token; checking neighbours for
// strict order proves both while compiling.
template <size_t N> constexpr bool StrictlyAscending(const std::array<Row, N>& rows)
{
    for (size_t i = 1; i < N; ++i)
        if (rows[i - 1].first >= rows[i].first)
            return false;
    return true;
}
static_assert(StrictlyAscending(kPrimary) && StrictlyAscending(kFallback), "a token is listed twice");

template <size_t N> std::optional<int> Find(const std::array<Row, N>& rows, uint64_t token)
{
    // Pairs compare by token first and category second. With the smallest category in the key, the
    // search stops at the token's own row whatever its category, or at the next higher token,
    // which the test below rejects.
    const auto it = std::lower_bound(rows.begin(), rows.end(), Row{token, INT32_MIN});
    if (it == rows.end() || it->first != token)
        return std::nullopt;
    return it->second;
}

} // namespace

bool IsGraphicsCommandListToken(uint64_t token)
{
    return ApiId(token) == kCommandListApi && IsCommandListInterface(InterfaceIndex(token));
}

bool IsCommandListCall(uint64_t token)
{
    return IsGraphicsCommandListToken(token) || token == tokens::D3D12_ID3D12CommandQueue_ExecuteCommandLists;
}

bool IsSplitCall(uint64_t token)
{
    // These are whole-token comparisons, so the interface counts too: the same method index under
    // another interface does not match.
    return token == tokens::D3D12_ID3D12GraphicsCommandList_Close ||
           token == tokens::D3D12_ID3D12GraphicsCommandList_Reset ||
           token == tokens::D3D12_ID3D12GraphicsCommandList_ClearState ||
           token == tokens::D3D12_ID3D12GraphicsCommandList_OMSetRenderTargets ||
           token == tokens::D3D12_ID3D12GraphicsCommandList4_BeginRenderPass;
}

std::optional<int> PrimaryCategory(uint64_t token)
{
    return Find(kPrimary, token);
}
std::optional<int> FallbackCategory(uint64_t token)
{
    return Find(kFallback, token);
}

CallCategory CategoryOf(uint64_t token)
{
    // The primary table wins if a token is in both. A command list call found in neither still
    // gets the command list category, anything else the catch-all, and neither counts as primary.
    if (const auto primary = PrimaryCategory(token))
        return {*primary, true};
    if (const auto fallback = FallbackCategory(token))
        return {*fallback, false};
    return {IsGraphicsCommandListToken(token) ? kCategoryCommandList : kCategoryOther, false};
}

} // namespace vastel
