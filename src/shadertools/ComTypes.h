// The COM vocabulary the shader tools speak: the DirectX-Headers' Linux adapter, result codes, identifiers.
#pragma once

#include <cstdint>

#ifndef _WIN32
#include <winadapter.h>
#endif
#include <d3d12shader.h>
#include <d3dcommon.h>

namespace vastel::shadertools
{

// Gives the shader tools one set of result codes and interface identifiers, plus a small owner for
// COM pointers. SameGuid compares a requested identifier with these constants. ComRef takes over a
// reference it is given, or receives one through Put or PutVoid when a call returns an object by
// out-parameter, and gives it back with one Release. Negative HRESULT values mean failure, so the
// codes cast from 0x8... test below zero.
inline constexpr HRESULT kOk = 0;
inline constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT kNoInterface = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT kNotImpl = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000E);

constexpr bool SameGuid(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

// Interface identifiers as the platform publishes them (the headers declare them without storage here).
inline constexpr GUID kIID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID kIID_ID3DBlob = {
    0x8BA5FB08, 0x5195, 0x40E2, {0xAC, 0x58, 0x0D, 0x98, 0x9C, 0x3A, 0x01, 0x02}};
inline constexpr GUID kIID_ID3D12ShaderReflection = {
    0x5A58797D, 0xA72C, 0x478D, {0x8B, 0xA2, 0xEF, 0xC6, 0xB0, 0xEF, 0xE8, 0x8E}};
inline constexpr GUID kIID_ID3D12LibraryReflection = {
    0x8E349D19, 0x54DB, 0x4A56, {0x9D, 0xC9, 0x11, 0x9D, 0x87, 0xBD, 0xB8, 0x04}};
inline constexpr GUID kIID_ID3D11ShaderReflection = {
    0x8D536CA1, 0x0CCA, 0x4956, {0xA8, 0x37, 0x78, 0x69, 0x63, 0x75, 0x55, 0x84}};

// Owns one reference to a COM object; releases it when replaced or destroyed.
template <class T> class ComRef
{
public:
    ComRef() = default;
    // Takes over the caller's reference without AddRef, so the caller must not release it as well.
    explicit ComRef(T* p) : m_p(p) {}
    ~ComRef() { Reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    ComRef& operator=(ComRef&& o) noexcept
    {
        // Without this test, moving an object onto itself would release it and leave the pointer
        // null.
        if (this != &o)
        {
            Reset();
            m_p = o.m_p;
            o.m_p = nullptr;
        }
        return *this;
    }
    void Reset()
    {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }
    // Forgets the object without releasing it.
    T* Detach()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    T** Put()
    {
        // The callee overwrites the pointer, so a reference still held here would be lost unless
        // it is released first.
        Reset();
        return &m_p;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    T* Get() const { return m_p; }
    // Does not check for null; test the ComRef before calling through it.
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

} // namespace vastel::shadertools
