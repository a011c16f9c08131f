// The describe context.
#include "describe/DescribeContext.h"

namespace vastel
{

// Answers name lookups and tracks each thread's current context. A scope saves the previous
// pointer and restores it on exit, so scopes must end in reverse order of their creation.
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
    // Drops only pointers; the messages are not deleted here.
    CommandSignatureCalls.clear();
    ResourceId2Address.clear();
}

namespace
{

thread_local DescribeContext* t_current = nullptr;

} // namespace

DescribeContext& TheDescribeContext()
{
    if (t_current)
        return *t_current;
    // Created on a thread's first call outside any scope.
    thread_local DescribeContext own;
    return own;
}

DescribeContextScope::DescribeContextScope(DescribeContext& context) : m_previous(t_current)
{
    t_current = &context;
}

DescribeContextScope::~DescribeContextScope()
{
    t_current = m_previous;
}

} // namespace vastel
