// Format registry: joining, the one-time fill from the format table, and the lookups.
#include "pixels/PixelFormatRegistry.h"

namespace Qor
{
namespace
{

// Created on first use so that formats constructed during load can join it.
PixelFormatRegistry& RawRegistry()
{
    static PixelFormatRegistry registry;
    return registry;
}

PixelFormatRegistry& FillRegistry()
{
    PixelFormatRegistry& registry = RawRegistry();
    InitInternalPixelFormats();
    // The table generator refuses a key that two rows claim, so construction order decides nothing.
    RegisterFormatTable();
    return registry;
}

} // namespace

void JoinPixelFormatRegistry(FormatKey key, const PixelFormat* format)
{
    RawRegistry().try_emplace(key, format);
}

const PixelFormatRegistry& RegisteredPixelFormats()
{
    // Thread-safe one-time fill: concurrent first callers wait for the one that runs it.
    static PixelFormatRegistry& filled = FillRegistry();
    return filled;
}

const PixelFormat* FindPixelFormat(FormatKey key)
{
    const PixelFormatRegistry& registry = RegisteredPixelFormats();
    auto it = registry.find(key);
    return it != registry.end() ? it->second : UndefinedPixelFormat();
}

const PixelFormat* FindPixelFormatForDxgi(uint32_t dxgiFormat)
{
    return FindPixelFormat(MakeDxgiFormatKey(dxgiFormat));
}

} // namespace Qor
