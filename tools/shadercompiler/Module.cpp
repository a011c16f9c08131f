// The stand-in compiler module's exports: disassembly, reflection, blob parts and blobs over DXBC.
#include <cstring>
#include <new>
#include <vector>

#include "shadercompiler/ComObject.h"
#include "shadercompiler/Disassembler.h"
#include "shadercompiler/ShaderReflection.h"
#include "shadercompiler/ShaderReflection11.h"

namespace
{

using namespace vastel::dxbc;

class Blob final : public RefCounted<ID3DBlob>
{
public:
    explicit Blob(std::vector<uint8_t> data) : m_data(std::move(data)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return Query(iid, kIBlob, out);
    }
    // An empty vector's data() need not be null, so emptiness is tested to give a zero-size blob a
    // null pointer.
    LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return m_data.empty() ? nullptr : m_data.data(); }
    SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return m_data.size(); }

private:
    std::vector<uint8_t> m_data;
};

// Takes the vector by value and moves it on, so the bytes are not copied again. When allocation
// fails, out is left untouched; the exports set it to null before calling.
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

// Only a view: the caller's memory must stay valid for as long as the span is read.
std::span<const uint8_t> Bytes(const void* data, size_t size)
{
    return {static_cast<const uint8_t*>(data), size};
}

} // namespace

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

STANDIN_EXPORT HRESULT D3DDisassemble(const void* data, size_t size, UINT, const char* comments,
                                      ID3DBlob** out)
{
    if (!out)
        return kInvalidArg;
    *out = nullptr;
    if (!data || size == 0)
        return kInvalidArg;
    try
    {
        std::string text;
        if (!Disassemble(Bytes(data, size), text))
            return kFail;
        // Goes in front of the listing as its first line: comments of "a.hlsl" gives "// a.hlsl",
        // then the disassembly.
        if (comments)
            text = std::string("// ") + comments + "\n" + text;
        std::vector<uint8_t> bytes(text.begin(), text.end());
        // The zero counts towards the blob's size, so a listing of 100 characters reports 101
        // bytes.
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
    if (Same(iid, vastel::shadertools::kIID_ID3D11ShaderReflection))
    {
        // The local has the interface's own type, so the address stored through the untyped out is
        // that of the interface asked for.
        ID3D11ShaderReflectionLike* reflection = nullptr;
        const HRESULT hr = CreateShaderReflection11(Bytes(data, size), &reflection);
        *out = reflection;
        return hr;
    }
    if (!Same(iid, kIShaderReflection))
        return kNoInterface;
    ID3D12ShaderReflection* reflection = nullptr;
    const HRESULT hr = CreateShaderReflection(Bytes(data, size), &reflection);
    *out = reflection;
    return hr;
}

STANDIN_EXPORT HRESULT D3DGetBlobPart(const void* data, size_t size, UINT part, UINT flags, ID3DBlob** out)
{
    if (!out)
        return kInvalidArg;
    *out = nullptr;
    if (!data || size == 0 || flags != 0)
        return kInvalidArg;
    Container container;
    if (!Container::Parse(Bytes(data, size), container))
        return kFail;
    uint32_t code = 0;
    // The numbers are D3D_BLOB_PART values, each mapped to the tag of one container part. Values
    // without a case, such as 2 and 4, are refused as an invalid argument, while a known value
    // whose part is absent gives kNotFound.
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
    const Part* found = container.Find(code);
    if (!found)
        return kNotFound;
    // The blob gets its own copy of the part, so it does not depend on the caller's buffer
    // afterwards.
    return MakeBlob(std::vector<uint8_t>(found->data.begin(), found->data.end()), out);
}

STANDIN_EXPORT HRESULT D3DCreateBlob(size_t size, ID3DBlob** out)
{
    if (!out)
        return kInvalidArg;
    *out = nullptr;
    try
    {
        // The vector is zero-filled, and is built before MakeBlob is entered, so its exceptions
        // are caught here and not there. A size of 0 succeeds with an empty blob.
        return MakeBlob(std::vector<uint8_t>(size), out);
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
    catch (const std::length_error&)
    {
        // Thrown by the vector for a size above its max_size, before any allocation is tried.
        return kOutOfMemory;
    }
}
