// The index of a shader's declared register ranges: a sweep over each kind and space makes the spans.
#include "objects/RegisterRangeIndex.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <tuple>

namespace vastel
{

namespace
{

constexpr uint64_t kRegisterEnd = uint64_t(1) << 32;

bool MatchableKind(uint32_t kind)
{
    return std::find(std::begin(ShaderRegisterDesc::kKindOfClass), std::end(ShaderRegisterDesc::kKindOfClass),
                     kind) != std::end(ShaderRegisterDesc::kKindOfClass);
}

// A range's start or end, at a register of one kind and space.
struct Edge
{
    uint32_t Kind;
    uint32_t Space;
    uint64_t At;
    bool Opens;
    uint32_t Range; // its place in declaration order
};

} // namespace

RegisterRangeIndex::RegisterRangeIndex(const std::vector<ShaderRegisterDescription>& ranges)
{
    std::vector<Edge> edges;
    for (uint32_t i = 0; i < ranges.size(); ++i)
    {
        const ShaderRegisterDescription& range = ranges[i];
        if (!MatchableKind(range.Kind))
            continue;
        // 64-bit bounds: a captured base plus count may pass 2^32, where registers end.
        const uint64_t end = range.RegisterCount == 0
                                 ? kRegisterEnd
                                 : std::min(kRegisterEnd, uint64_t(range.BaseRegister) + range.RegisterCount);
        edges.push_back({range.Kind, range.RegisterSpace, range.BaseRegister, true, i});
        edges.push_back({range.Kind, range.RegisterSpace, end, false, i});
    }
    std::sort(edges.begin(), edges.end(),
              [](const Edge& a, const Edge& b)
              { return std::tie(a.Kind, a.Space, a.At) < std::tie(b.Kind, b.Space, b.At); });
    // The ranges open at the sweep's register, by declaration order: the first of them answers there.
    std::set<uint32_t> open;
    for (size_t e = 0; e < edges.size();)
    {
        const Edge& at = edges[e];
        for (; e < edges.size() && edges[e].Kind == at.Kind && edges[e].Space == at.Space &&
               edges[e].At == at.At;
             ++e)
            edges[e].Opens ? void(open.insert(edges[e].Range)) : void(open.erase(edges[e].Range));
        // Every range closes within its kind and space, so what is open reaches the next edge of them.
        if (open.empty())
            continue;
        const ShaderRegisterDescription& first = ranges[*open.begin()];
        const Span span{at.Kind,         at.Space,        at.At, edges[e].At, first.ConstantBufferSize,
                        first.FirstFlag, first.SecondFlag};
        Span* last = m_spans.empty() ? nullptr : &m_spans.back();
        if (last && last->Kind == span.Kind && last->Space == span.Space && last->End == span.First &&
            last->ConstantBufferSize == span.ConstantBufferSize && last->FirstFlag == span.FirstFlag &&
            last->SecondFlag == span.SecondFlag)
            last->End = span.End;
        else
            m_spans.push_back(span);
    }
}

bool RegisterRangeIndex::Match(ShaderRegisterDesc& desc) const
{
    const uint32_t kind = ShaderRegisterDesc::kKindOfClass[desc.Bits & ShaderRegisterDesc::kClassMask];
    const uint64_t reg = desc.Register;
    // The last span that starts at or before the register.
    auto after = std::upper_bound(m_spans.begin(), m_spans.end(), std::tie(kind, desc.Space, reg),
                                  [](const auto& key, const Span& span)
                                  { return key < std::tie(span.Kind, span.Space, span.First); });
    if (after == m_spans.begin())
        return false;
    const Span& span = *std::prev(after);
    if (span.Kind != kind || span.Space != desc.Space || reg >= span.End)
        return false;
    if (span.FirstFlag)
        desc.Bits |= ShaderRegisterDesc::kFirstFlag;
    if (span.SecondFlag)
        desc.Bits |= ShaderRegisterDesc::kSecondFlag;
    desc.Size = std::max(desc.Size, span.ConstantBufferSize);
    return true;
}

} // namespace vastel
