// The stand-in compiler module's exports: disassembly, reflection, blob parts and blobs over DXBC.
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "shadercompiler/Disassembler.h"
#include "shadercompiler/ShaderReflection.h"

namespace
{

constexpr HRESULT kOk = 0;
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057);
constexpr HRESULT kNoInterface = static_cast<HRESULT>(0x80004002);
constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070490); // no such part in the container

constexpr GUID kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIBlob = {0x8BA5FB08, 0x5195, 0x40E2, {0xAC, 0x58, 0x0D, 0x98, 0x9C, 0x3A, 0x01, 0x02}};
constexpr GUID kIShaderReflection = {0x5A58797D, 0xA72C, 0x478D, {0x8B, 0xA2, 0xEF, 0xC6, 0xB0, 0xEF, 0xE8, 0x8E}};

bool Same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

class Blob final : public ID3DBlob
{
public:
    explicit Blob(std::vector<uint8_t> data) : m_data(std::move(data)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return kInvalidArg;
        if (Same(iid, kIUnknown) || Same(iid, kIBlob))
        {
            AddRef();
            *out = static_cast<ID3DBlob*>(this);
            return kOk;
        }
        *out = nullptr;
        return kNoInterface;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }
    LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return m_data.empty() ? nullptr : m_data.data(); }
    SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return m_data.size(); }

private:
    std::atomic<ULONG> m_refs{1};
    std::vector<uint8_t> m_data;
};

HRESULT MakeBlob(std::vector<uint8_t> data, ID3DBlob** out)
{
    try
    {
        *out = new Blob(std::move(data));
        return kOk;
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
}

std::span<const uint8_t> Bytes(const void* data, size_t size)
{
    return {static_cast<const uint8_t*>(data), size};
}

} // namespace

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

STANDIN_EXPORT HRESULT D3DDisassemble(const void* data, size_t size, UINT, const char* comments, ID3DBlob** out)
{
    if (!out)
        return kInvalidArg;
    *out = nullptr;
    if (!data || size == 0)
        return kInvalidArg;
    try
    {
        std::string text;
        if (!vastel::dxbc::Disassemble(Bytes(data, size), text))
            return kFail;
        if (comments)
            text = std::string("// ") + comments + "\n" + text;
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0); // the compiler's listing blob carries its terminator
        return MakeBlob(std::move(bytes), out);
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
}

STANDIN_EXPORT HRESULT D3DReflect(const void* data, size_t size, REFIID iid, void** out)
{
    if (!out)
        return kInvalidArg;
    *out = nullptr;
    if (!data || size == 0)
        return kInvalidArg;
    if (!Same(iid, kIShaderReflection))
        return kNoInterface;
    ID3D12ShaderReflection* reflection = nullptr;
    const HRESULT hr = vastel::dxbc::CreateShaderReflection(Bytes(data, size), &reflection);
    *out = reflection;
    return hr;
}

STANDIN_EXPORT HRESULT D3DGetBlobPart(const void* data, size_t size, UINT part, UINT flags, ID3DBlob** out)
{
    using vastel::dxbc::FourCC;
    if (!out)
        return kInvalidArg;
    *out = nullptr;
    if (!data || size == 0 || flags != 0)
        return kInvalidArg;
    vastel::dxbc::Container container;
    if (!vastel::dxbc::Container::Parse(Bytes(data, size), container))
        return kFail;
    uint32_t code = 0;
    switch (part)
    {
    case 0:
        code = FourCC('I', 'S', 'G', 'N');
        break;
    case 1:
        code = FourCC('O', 'S', 'G', 'N');
        break;
    case 3:
        code = FourCC('P', 'C', 'S', 'G');
        break;
    case 5:
        code = FourCC('S', 'D', 'B', 'G');
        break;
    case 9:
        code = FourCC('S', 'P', 'D', 'B');
        break;
    case 10:
        code = FourCC('P', 'R', 'I', 'V');
        break;
    case 11:
        code = FourCC('R', 'T', 'S', '0');
        break;
    case 12:
        code = FourCC('I', 'L', 'D', 'N');
        break;
    default:
        return kInvalidArg;
    }
    const vastel::dxbc::Part* found = container.Find(code);
    if (!found)
        return kNotFound;
    return MakeBlob(std::vector<uint8_t>(found->data.begin(), found->data.end()), out);
}

STANDIN_EXPORT HRESULT D3DCreateBlob(size_t size, ID3DBlob** out)
{
    if (!out)
        return kInvalidArg;
    *out = nullptr;
    try
    {
        return MakeBlob(std::vector<uint8_t>(size), out);
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
    catch (const std::length_error&)
    {
        return kOutOfMemory;
    }
}
