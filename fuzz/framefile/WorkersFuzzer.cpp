// libFuzzer target: a capture opened twice, its frame's calls described once on the calling thread and once
// in runs of a few calls on several workers; both must give the same call objects and object names.
#include "framefile/DXFrameFile.h"

#include "ScratchCapture.h"

#include <cstring>
#include <string>

namespace
{

bool SameTree(const CallParam& a, const CallParam& b)
{
    if (a.name != b.name || a.type != b.type || a.text != b.text || a.kind != b.kind ||
        std::memcmp(&a.value, &b.value, sizeof(a.value)) != 0 || a.children.size() != b.children.size())
        return false;
    for (size_t i = 0; i < a.children.size(); ++i)
        if (!SameTree(a.children[i], b.children[i]))
            return false;
    return true;
}

bool SameCall(const IAPICall& a, const IAPICall& b)
{
    if (std::strcmp(a.Name(), b.Name()) != 0 || a.Category() != b.Category() ||
        a.InterfaceIndex() != b.InterfaceIndex() || a.Status() != b.Status() ||
        a.IsCategoryFromPrimaryMap() != b.IsCategoryFromPrimaryMap() ||
        *a.ObjectParameterValue(0) != *b.ObjectParameterValue(0))
        return false;
    const std::vector<CallParam>& left = *a.Arguments();
    const std::vector<CallParam>& right = *b.Arguments();
    if (left.size() != right.size())
        return false;
    for (size_t i = 0; i < left.size(); ++i)
        if (!SameTree(left[i], right[i]))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path;
    if (!fuzz_support::WriteScratchCapture("workers", data, size, path))
        return 0;
    // The first byte is the API id's low byte, which the reader does not check: it chooses the split, the
    // number of workers (2 to 9) and the calls each is given at least (1 to 4).
    const uint8_t choice = size > 0 ? data[0] : 0;
    const bool split = (choice & 1) != 0;
    const unsigned workers = 2 + ((choice >> 1) & 7);
    const uint64_t minCalls = 1 + ((choice >> 4) & 3);

    vastel::DXFrameFile alone(nullptr);
    alone.SetDescribeWorkers(1, 1);
    const int status = alone.Open(path, true, split);
    vastel::DXFrameFile spread(nullptr);
    spread.SetDescribeWorkers(workers, minCalls);
    if (spread.Open(path, true, split) != status)
        __builtin_trap();
    const auto& one = alone.GetAPICalls(vastel::kFrameList);
    const auto& many = spread.GetAPICalls(vastel::kFrameList);
    // Every frame record has its call object in its place, however the calls were spread.
    if (one.size() != many.size() || (status != vastel::kFrameFailed && !one.empty() &&
                                      one.size() != alone.Loader().GetFrameCalls().size()))
        __builtin_trap();
    for (size_t i = 0; i < one.size(); ++i)
    {
        if (!one[i] || !many[i] || !SameCall(*one[i], *many[i]))
            __builtin_trap();
        const uint64_t self = *one[i]->ObjectParameterValue(0);
        if (alone.GetObjectName(self) != spread.GetObjectName(self))
            __builtin_trap();
    }
    return 0;
}
