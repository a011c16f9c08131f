// A stand-in DirectX shader compiler for the tests: blobs, a container reflection over DXBC-style
// containers and a compiler whose listing is a fixed text. Counts what it is asked.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "shadercompiler/ComObject.h"
#include "shadertools/DxcApi.h"

using namespace vastel::shadertools;
using vastel::shadertools::kOk;

namespace
{

// Counts the calls of DxcCreateInstance, refused ones included, because the increment comes before
// the class is looked at.
std::atomic<int> g_creations{0};
// Counts the releases that reach an object marked long-lived. Those releases have no other effect,
// so this number is their only trace.
std::atomic<int> g_longLivedReleases{0};
// Counts the calls of Load, including those whose container is then rejected.
std::atomic<int> g_loads{0};

// Base of the objects here that take part in the long-lived rule. The type argument names the
// interface, RefCounted supplies the counting, and this layer decides whether a release is passed
// on to it or only tallied.
template <class Base> class Object : public vastel::dxbc::RefCounted<Base>
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        // The this-> is required: the base class depends on the template parameter, so a bare
        // AddRef would not be looked up there. The reference is taken before the pointer is handed
        // out, so the caller owns one.
        this->AddRef();
        *out = this;
        return kOk;
    }
    // A long-lived object lives in static storage, so its release must not reach the counting base
    // as that of a heap object does. The result is a constant 1, which tells the caller that the
    // object is still referenced.
    ULONG STDMETHODCALLTYPE Release() override
    {
        if (!m_longLived)
            return vastel::dxbc::RefCounted<Base>::Release();
        ++g_longLivedReleases;
        return 1;
    }
    // The tools' own objects live in this module's static storage: the holder forgets them unreleased.
    void MakeLongLived() { m_longLived = true; }

private:
    bool m_longLived = false;
};

// The compiler's text blobs answer for the D3D blob interface (one identifier for both): here a view of its
// own.
class D3DBlobView final : public vastel::dxbc::RefCounted<ID3DBlob>
{
public:
    // Takes its bytes by value and keeps them, so the view stays readable after the blob it was
    // made from is gone.
    explicit D3DBlobView(std::vector<uint8_t> data) : m_data(std::move(data)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return Query(iid, kIID_ID3DBlob, out);
    }
    LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return m_data.data(); }
    SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return m_data.size(); }

private:
    std::vector<uint8_t> m_data;
};

class Blob final : public Object<IDxcBlobEncoding>
{
public:
    // With copy set, the bytes go into m_copy and m_data points there. Without it, m_data is the
    // caller's own pointer, and the caller's memory must outlive the blob.
    Blob(const void* data, size_t size, bool copy)
        : m_copy(copy ? std::vector<uint8_t>(static_cast<const uint8_t*>(data),
                                             static_cast<const uint8_t*>(data) + size)
                      : std::vector<uint8_t>()),
          m_data(copy ? m_copy.data() : data), m_size(size)
    {
    }
    // A request for the D3D blob interface yields a new object with its own reference count and
    // its own copy of the bytes, not this blob under another type. Other identifiers fall through
    // to the base, which answers with this blob itself.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!SameGuid(iid, kIID_ID3DBlob))
            return Object::QueryInterface(iid, out);
        const auto* begin = static_cast<const uint8_t*>(m_data);
        *out = static_cast<ID3DBlob*>(new D3DBlobView(std::vector<uint8_t>(begin, begin + m_size)));
        return kOk;
    }
    void* STDMETHODCALLTYPE GetBufferPointer() override { return const_cast<void*>(m_data); }
    SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return m_size; }
    HRESULT STDMETHODCALLTYPE GetEncoding(BOOL* known, UINT32* codePage) override
    {
        *known = FALSE;
        *codePage = 0;
        return kOk;
    }

private:
    // Must stay declared before m_data: members are initialised in declaration order, and m_data
    // takes its address from this vector.
    std::vector<uint8_t> m_copy;
    const void* m_data;
    size_t m_size;
};

// Only the two calls that wrap text in a blob do any work; the remaining ones report that they are
// not implemented.
class Library final : public Object<IDxcLibrary>
{
public:
    HRESULT STDMETHODCALLTYPE SetMalloc(void*) override { return kNotImpl; }
    HRESULT STDMETHODCALLTYPE CreateBlobFromBlob(IDxcBlob*, UINT32, UINT32, IDxcBlob**) override
    {
        return kNotImpl;
    }
    HRESULT STDMETHODCALLTYPE CreateBlobFromFile(const WCHAR*, UINT32*, IDxcBlobEncoding**) override
    {
        return kNotImpl;
    }
    // Pinned means that the text is not copied: the blob refers to the caller's buffer for its
    // whole life. The heap-copy call below differs only in the flag it passes.
    HRESULT STDMETHODCALLTYPE CreateBlobWithEncodingFromPinned(const void* text, UINT32 size, UINT32,
                                                               IDxcBlobEncoding** blob) override
    {
        *blob = new Blob(text, size, false);
        return kOk;
    }
    HRESULT STDMETHODCALLTYPE CreateBlobWithEncodingOnHeapCopy(const void* text, UINT32 size, UINT32,
                                                               IDxcBlobEncoding** blob) override
    {
        *blob = new Blob(text, size, true);
        return kOk;
    }
    HRESULT STDMETHODCALLTYPE CreateBlobWithEncodingOnMalloc(const void*, void*, UINT32, UINT32,
                                                             IDxcBlobEncoding**) override
    {
        return kNotImpl;
    }
    HRESULT STDMETHODCALLTYPE CreateIncludeHandler(IUnknown**) override { return kNotImpl; }
    HRESULT STDMETHODCALLTYPE CreateStreamFromBlobReadOnly(IDxcBlob*, IUnknown**) override
    {
        return kNotImpl;
    }
    HRESULT STDMETHODCALLTYPE GetBlobAsUtf8(IDxcBlob*, IDxcBlobEncoding**) override { return kNotImpl; }
    HRESULT STDMETHODCALLTYPE GetBlobAsUtf16(IDxcBlob*, IDxcBlobEncoding**) override { return kNotImpl; }
};

// Reads the part codes of a container laid out as DXBC and DXIL containers are.
class ContainerReflection final : public Object<IDxcContainerReflection>
{
public:
    // The earlier part list is dropped first, so a container that fails the header checks leaves
    // no parts of its predecessor behind. DxcCreateInstance hands out one shared reflection, so
    // each Load replaces what the previous one read.
    HRESULT STDMETHODCALLTYPE Load(IDxcBlob* container) override
    {
        ++g_loads;
        m_parts.clear();
        const auto* b = static_cast<const uint8_t*>(container->GetBufferPointer());
        const size_t size = container->GetBufferSize();
        // The part count sits at byte 28 and the offset table starts at byte 32, so anything
        // shorter has no complete header. The subtractions from size below rely on this check.
        if (size < 32 || std::memcmp(b, "DXBC", 4) != 0)
            return kInvalidArg;
        uint32_t count;
        std::memcpy(&count, b + 28, 4);
        // Dividing the space left avoids the overflow that multiplying an untrusted count could
        // cause. A container of 40 bytes has room for (40 - 32) / 4 = 2 offsets, so a count of 3
        // is refused.
        if (count > (size - 32) / 4)
            return kInvalidArg;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t offset, code;
            std::memcpy(&offset, b + 32 + 4 * i, 4);
            // A part begins with two 32-bit words, so its offset must leave 8 bytes. With 44 bytes
            // in all, 36 is the last offset accepted.
            if (offset > size - 8)
                return kInvalidArg;
            std::memcpy(&code, b + offset, 4);
            m_parts.push_back(code);
        }
        return kOk;
    }
    HRESULT STDMETHODCALLTYPE GetPartCount(UINT32* result) override
    {
        *result = UINT32(m_parts.size());
        return kOk;
    }
    HRESULT STDMETHODCALLTYPE GetPartKind(UINT32 index, UINT32* result) override
    {
        if (index >= m_parts.size())
            return kInvalidArg;
        *result = m_parts[index];
        return kOk;
    }
    HRESULT STDMETHODCALLTYPE GetPartContent(UINT32, IDxcBlob**) override { return kNotImpl; }
    // Scans in container order, so if a code occurs twice the lower index is returned.
    HRESULT STDMETHODCALLTYPE FindFirstPartKind(UINT32 kind, UINT32* result) override
    {
        for (size_t i = 0; i < m_parts.size(); ++i)
            if (m_parts[i] == kind)
            {
                *result = UINT32(i);
                return kOk;
            }
        return static_cast<HRESULT>(0x80070490); // not found
    }
    HRESULT STDMETHODCALLTYPE GetPartReflection(UINT32, REFIID, void**) override { return kNoInterface; }

private:
    std::vector<uint32_t> m_parts;
};

class Compiler final : public Object<IDxcCompiler>
{
public:
    HRESULT STDMETHODCALLTYPE Compile(IDxcBlob*, const WCHAR*, const WCHAR*, const WCHAR*, const WCHAR**,
                                      UINT32, const void*, UINT32, IUnknown*, IUnknown**) override
    {
        return kNotImpl;
    }
    HRESULT STDMETHODCALLTYPE Preprocess(IDxcBlob*, const WCHAR*, const WCHAR**, UINT32, const void*, UINT32,
                                         IUnknown*, IUnknown**) override
    {
        return kNotImpl;
    }
    // The input blob is ignored. The size passed on leaves out the terminating zero, so the
    // listing is 14 bytes long.
    HRESULT STDMETHODCALLTYPE Disassemble(IDxcBlob*, IDxcBlobEncoding** disassembly) override
    {
        static const char text[] = "; DXIL listing";
        *disassembly = new Blob(text, sizeof text - 1, true);
        return kOk;
    }
};

} // namespace

// The three objects are built on the first call and shared by later ones. Each is marked
// long-lived before its pointer leaves, so no release can reach the counting base. The interface
// identifier is ignored, and a class that is not offered leaves the caller's pointer null.
extern "C" __attribute__((visibility("default"))) HRESULT DxcCreateInstance(REFCLSID clsid, REFIID,
                                                                            void** object)
{
    static Library library;
    static ContainerReflection reflection;
    static Compiler compiler;
    ++g_creations;
    *object = nullptr;
    if (SameGuid(clsid, kCLSID_DxcLibrary))
        library.MakeLongLived(), *object = static_cast<IDxcLibrary*>(&library);
    else if (SameGuid(clsid, kCLSID_DxcContainerReflection))
        reflection.MakeLongLived(), *object = static_cast<IDxcContainerReflection*>(&reflection);
    else if (SameGuid(clsid, kCLSID_DxcCompiler))
        compiler.MakeLongLived(), *object = static_cast<IDxcCompiler*>(&compiler);
    else
        return kNoInterface; // no assembler or validator here
    return kOk;
}

// C linkage and default visibility keep this name and the two below unmangled and exported, so the
// counters can be looked up by name in the loaded module.
extern "C" __attribute__((visibility("default"))) int FakeDxcCreations()
{
    return g_creations;
}
extern "C" __attribute__((visibility("default"))) int FakeDxcLongLivedReleases()
{
    return g_longLivedReleases;
}
extern "C" __attribute__((visibility("default"))) int FakeDxcLoads()
{
    return g_loads;
}
