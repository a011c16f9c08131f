// libFuzzer target: two captures loaded in turn by one loader (the input split at a separator, or in the
// middle), compared with each loaded alone: the second appends, and no state reads the other's data.
#include "LoaderChecks.h"
#include "ScratchCapture.h"

#include <google/protobuf/message.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace
{

constexpr std::string_view kSeparator = "\n--next capture--\n";

bool SameMessage(const google::protobuf::Message* a, const google::protobuf::Message* b)
{
    if (!a || !b)
        return a == b;
    return a->GetDescriptor() == b->GetDescriptor() && a->SerializeAsString() == b->SerializeAsString();
}

// The combined list holds the single one's records from `from` on, their indices moved by `shift`.
void CheckAppended(const vastel::FrameDataLoader::CallList& combined, size_t from,
                   const vastel::FrameDataLoader::CallList& single, int64_t shift)
{
    if (combined.size() != from + single.size())
        std::abort();
    for (size_t i = 0; i < single.size(); ++i)
    {
        const auto& got = combined[from + i];
        if (got.token != single[i].token || got.index != single[i].index + shift ||
            !SameMessage(got.message, single[i].message))
            std::abort();
    }
}

uint64_t CallCount(const vastel::FrameDataLoader& loader)
{
    return loader.GetPreFrameCalls1().size() + loader.GetPreFrameCalls2().size() +
           loader.GetFrameCalls().size();
}

// A state the combined loader answers for gives the bytes its own capture gives alone, when that capture's
// lookup finds the same state; an empty view only where the single one has none either or cannot tell.
void CheckData(const vastel::FrameDataLoader& combined, size_t first, const vastel::FrameDataLoader& single)
{
    const auto& states = combined.GetInitialResourceStates();
    for (size_t i = 0; i < single.GetInitialResourceStates().size(); ++i)
    {
        const uint64_t resource = states[first + i].resource();
        if (combined.FindInitialResourceState(resource) != &states[first + i] ||
            single.FindInitialResourceState(resource) != &single.GetInitialResourceStates()[i])
            continue;
        const Qor::ByteView got = combined.GetResourceData(resource);
        const Qor::ByteView alone = single.GetResourceData(resource);
        if (got.Size() != alone.Size() ||
            (!got.Empty() && std::memcmp(got.Begin(), alone.Begin(), got.Size()) != 0))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t at = input.find(kSeparator);
    const size_t cut = at == std::string_view::npos ? size / 2 : at;
    const size_t next = at == std::string_view::npos ? cut : at + kSeparator.size();
    std::string first;
    std::string second;
    if (!fuzz_support::WriteScratchCapture("twice-a", data, cut, first) ||
        !fuzz_support::WriteScratchCapture("twice-b", data + next, size - next, second))
        return 0;
    const bool split = size > 0 && (data[0] & 1) != 0;

    vastel::FrameDataLoader a;
    vastel::FrameDataLoader b;
    vastel::FrameDataLoader both;
    const int statusA = a.Load(first, split);
    const int statusB = b.Load(second, split);
    if (both.Load(first, split) != statusA)
        std::abort();
    const size_t calls1 = both.GetPreFrameCalls1().size();
    const size_t calls2 = both.GetPreFrameCalls2().size();
    const size_t frameCalls = both.GetFrameCalls().size();
    const size_t states = both.GetInitialResourceStates().size();
    const int64_t shift = static_cast<int64_t>(CallCount(both));
    if (both.Load(second, split) != statusB)
        std::abort();
    fuzz_loader::CheckStatus(statusA);
    fuzz_loader::CheckStatus(statusB);
    fuzz_loader::VisitCalls(both);
    fuzz_loader::CheckStates(both);

    CheckAppended(both.GetPreFrameCalls1(), calls1, b.GetPreFrameCalls1(), shift);
    CheckAppended(both.GetPreFrameCalls2(), calls2, b.GetPreFrameCalls2(), shift);
    CheckAppended(both.GetFrameCalls(), frameCalls, b.GetFrameCalls(), shift);
    if (both.GetInitialResourceStates().size() != states + b.GetInitialResourceStates().size())
        std::abort();
    CheckData(both, 0, a);
    CheckData(both, states, b);
    // The damage counts add up.
    const vastel::LoadDamage sum = both.GetDamage() - a.GetDamage();
    if (!(sum == b.GetDamage()))
        std::abort();
    return 0;
}
