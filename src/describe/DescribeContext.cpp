// The describe context.
#include "describe/DescribeContext.h"

namespace vastel
{

const std::string& DescribeContext::LookupObjectName(uint64_t handle) const
{
    static const std::string kNoName;
    const auto it = Names.find(handle);
    return it == Names.end() ? kNoName : it->second;
}

void DescribeContext::Reset()
{
    Names.clear();
    ResolveCpuDescriptor = nullptr;
    CurrentCallIndex = 0;
    CommandSignatureCalls.clear();
    ResourceId2Address.clear();
}

DescribeContext& TheDescribeContext()
{
    static DescribeContext context;
    return context;
}

} // namespace vastel
