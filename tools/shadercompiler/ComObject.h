// Result codes, identifiers and the reference counting shared by the stand-in compiler's COM objects.
#pragma once

#ifndef _WIN32
#include <winadapter.h>
#endif

#include <atomic>
#include <cstring>

namespace vastel::dxbc
{

inline constexpr HRESULT kOk = 0;
inline constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT kNoInterface = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070490); // no such part in the container

inline constexpr GUID kIUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID kIBlob = {0x8BA5FB08, 0x5195, 0x40E2, {0xAC, 0x58, 0x0D, 0x98, 0x9C, 0x3A, 0x01, 0x02}};
inline constexpr GUID kIShaderReflection = {
    0x5A58797D, 0xA72C, 0x478D, {0x8B, 0xA2, 0xEF, 0xC6, 0xB0, 0xEF, 0xE8, 0x8E}};

inline bool Same(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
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
