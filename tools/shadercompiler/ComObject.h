// Result codes, identifiers and the reference counting shared by the stand-in compiler's COM objects.
#pragma once

#include <atomic>

#include "shadertools/ComTypes.h"

namespace vastel::dxbc
{

using shadertools::kFail;
using shadertools::kInvalidArg;
using shadertools::kNoInterface;
using shadertools::kOk;
using shadertools::kOutOfMemory;
inline constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070490); // no such part in the container

inline constexpr const GUID& kIUnknown = shadertools::kIID_IUnknown;
inline constexpr const GUID& kIBlob = shadertools::kIID_ID3DBlob;
inline constexpr const GUID& kIShaderReflection = shadertools::kIID_ID3D12ShaderReflection;

inline bool Same(const GUID& a, const GUID& b)
{
    return shadertools::SameGuid(a, b);
}

// One interface with its reference count; the object deletes itself at the last release.
template <class Interface> class RefCounted : public Interface
{
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    virtual ~RefCounted() = default;
    // Hands out this object for IUnknown and the interface's own identifier.
    HRESULT Query(REFIID iid, const GUID& own, void** out)
    {
        if (!out)
            return kInvalidArg;
        if (Same(iid, kIUnknown) || Same(iid, own))
        {
            AddRef();
            *out = static_cast<Interface*>(this);
            return kOk;
        }
        *out = nullptr;
        return kNoInterface;
    }

private:
    std::atomic<ULONG> m_refs{1};
};

} // namespace vastel::dxbc
