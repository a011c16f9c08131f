// Stand-in for the capture shim: hands out a resolver that replaces one entry point of any library.
#include <cstdint>
#include <cstring>
#include <string>

// Hands out Resolve to callers that ask for the one known interface id. Resolve swaps
// VastelTestShimmed for Replacement and answers null for other symbols. Globals keep the last file
// name and the query count for the exported readers.
#define VTEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
struct InterfaceId
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
constexpr InterfaceId kResolverId = {
    0x52FBCDB4, 0x67C4, 0x43DA, {0xA6, 0x80, 0xCA, 0x6E, 0x66, 0x71, 0x2F, 0xB6}};

std::string g_lastFileName;
int g_queries = 0;

int Replacement()
{
    // Differs from the 1 that the real function returns, so a caller can tell which one ran.
    return 2;
}

void* Resolve(const char* fileName, const char* symbol)
{
    g_lastFileName = fileName ? fileName : "";
    if (symbol && std::strcmp(symbol, "VastelTestShimmed") == 0)
        return reinterpret_cast<void*>(&Replacement);
    return nullptr;
}
} // namespace

using Resolver = void* (*)(const char*, const char*);

VTEST_EXPORT int ShimQueryInterface(const InterfaceId* id, Resolver* resolver)
{
    // Counted before the checks, so refused queries count as well.
    ++g_queries;
    // The fields fill 4 + 2 + 2 + 8 = 16 bytes without padding, so comparing raw bytes is exact.
    if (!id || std::memcmp(id, &kResolverId, sizeof kResolverId) != 0 || !resolver)
        return -1;
    *resolver = &Resolve;
    return 0;
}

VTEST_EXPORT const char* ShimLastFileName()
{
    // The pointer holds only until Resolve next changes the string.
    return g_lastFileName.c_str();
}
VTEST_EXPORT int ShimQueryCount()
{
    return g_queries;
}
