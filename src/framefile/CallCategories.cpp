// The two constant category tables, sorted by token and searched by bisection.
#include "framefile/CallCategories.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vastel
{
namespace
{

using Row = std::pair<uint64_t, int>;

constexpr auto Sorted(auto rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The calls that close an erg region.
constexpr auto kPrimary = Sorted(std::array<Row, 24>{{
    {0x3000F0013, 1},  {0x4000F0013, 1},  {0x5000F0013, 2},  {0x6000F0013, 6},  {0x7000F0013, 6},
    {0x8000F0013, 6},  {0xA000F0013, 6},  {0x150013, 6},     {0x100150013, 6},  {0x400150013, 6},
    {0x1A0013, 6},     {0x2D000F0013, 9}, {0x32000F0013, 5}, {0x12000F0013, 5}, {0x26000F0013, 0},
    {0x27000F0013, 0}, {0x28000F0013, 0}, {0x29000F0013, 0}, {0x11000F0013, 9}, {0x300280013, 10},
    {0x800280013, 3},  {0x400280013, 4},  {0x280013, 0},     {0x100280013, 6},
}});

constexpr auto kFallback = Sorted(std::array<Row, 15>{{
    {0x200100013, 18},
    {0xF0013, 27},
    {0x1000F0013, 27},
    {0x500110013, 27},
    {0x2000F0013, 14},
    {0x10000F0013, 14},
    {0x90002, 17},
    {0x400050003, 17},
    {0x1A, 21},
    {0x400100013, 24},
    {0x300100013, 20},
    {0x500100013, 25},
    {0x30000F0013, 24},
    {0x2F000F0013, 20},
    {0x31000F0013, 25},
}});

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
    const auto it = std::lower_bound(rows.begin(), rows.end(), Row{token, INT32_MIN});
    if (it == rows.end() || it->first != token)
        return std::nullopt;
    return it->second;
}

} // namespace

bool IsGraphicsCommandListToken(uint64_t token)
{
    if (ApiId(token) != 0x13)
        return false;
    switch (InterfaceIndex(token))
    {
    case 15:
    case 21:
    case 26:
    case 33:
    case 40:
    case 43:
        return true;
    default:
        return false;
    }
}

bool IsCommandListCall(uint64_t token)
{
    return IsGraphicsCommandListToken(token) || token == token::kExecuteCommandLists;
}

bool IsSplitCall(uint64_t token)
{
    return token == token::kClose || token == token::kReset || token == token::kClearState ||
           token == token::kOMSetRenderTargets || token == token::kBeginRenderPass;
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
    if (const auto primary = PrimaryCategory(token))
        return {*primary, true};
    if (const auto fallback = FallbackCategory(token))
        return {*fallback, false};
    return {IsGraphicsCommandListToken(token) ? kCategoryCommandList : kCategoryOther, false};
}

} // namespace vastel
