// Stand-in for a tracing collector. Built twice: with VTEST_COLLECTOR_INIT it takes over initialisation
// ("__qtr_api_init"), without it it exports only a version and task_begin.
#include <cstdint>

#define VTEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
int g_taskBegins = 0;
void* g_state = nullptr;
uint32_t g_groups = 0;
int g_finis = 0;
} // namespace

VTEST_EXPORT int CollectorTaskBegins()
{
    return g_taskBegins;
}
VTEST_EXPORT void* CollectorState()
{
    return g_state;
}
VTEST_EXPORT uint32_t CollectorGroups()
{
    return g_groups;
}
VTEST_EXPORT int CollectorFinis()
{
    return g_finis;
}

#ifdef VTEST_COLLECTOR_INIT
VTEST_EXPORT void __qtr_api_init(void* state, uint32_t groups)
{
    g_state = state;
    g_groups = groups;
}
VTEST_EXPORT void __qtr_api_fini(void* state)
{
    g_state = state;
    ++g_finis;
}
#else
VTEST_EXPORT int __qtr_api_version()
{
    return 3;
}
struct TaskId
{
    uint64_t words[3];
};
VTEST_EXPORT void __qtr_task_begin(const void*, TaskId, TaskId, const void*)
{
    ++g_taskBegins;
}
#endif
