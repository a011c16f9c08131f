// The library as a test host reaches it: libvastel.so loaded by its absolute path, its exported entry points.
#pragma once

#include <dlfcn.h>

#include "vastel/Exports.h"
#include "vastel/PixelFormat.h"

namespace framefile_test
{

struct Entry
{
    CreateDXFactoryFunction createFactory = nullptr;
    GetTexturesAtErgFunction textures = nullptr;
    GetShadersAtErgFunction shaders = nullptr;
    GetGeometryAtErgFunction geometry = nullptr;
    GetConstantBuffersAtErgFunction constantBuffers = nullptr;
    GetFrameFileCountsFunction counts = nullptr;
    // Exported under its C++ name, which a host resolves as the inspector does.
    decltype(&Qor::FindPixelFormatForDxgi) formatByDxgi = nullptr;

    bool Complete() const
    {
        return createFactory && textures && shaders && geometry && constantBuffers && counts && formatByDxgi;
    }
};

// Loaded once per process and never unloaded, as a host keeps the library.
inline const Entry& Library()
{
    static const Entry entry = []
    {
        Entry e;
        void* handle = dlopen(VASTEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return e;
        const auto resolve = [handle](auto& fn, const char* name)
        { fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name)); };
        resolve(e.createFactory, "CreateDXFactory");
        resolve(e.textures, "GetTexturesAtErg");
        resolve(e.shaders, "GetShadersAtErg");
        resolve(e.geometry, "GetGeometryAtErg");
        resolve(e.constantBuffers, "GetConstantBuffersAtErg");
        resolve(e.counts, "GetFrameFileCounts");
        resolve(e.formatByDxgi, "_ZN3Qor22FindPixelFormatForDxgiEj");
        return e;
    }();
    return entry;
}

} // namespace framefile_test
