// ShaderTools: loading of the D3D compiler and the DirectX shader compiler, disassembly and reflection.
#include "shadertools/ShaderTools.h"

#include "shadertools/DxbcContainer.h"

#include <cstdio>
#include <exception>
#include <limits>
#include <new>

namespace vastel::shadertools
{
namespace
{

// Turns an exception from the loader into a plain false, so the constructor's search goes on to
// its next name and _LoadDxc still tries its second module.
bool DefaultLoad(Qor::DynamicLibrary& library, const std::string& name, uint64_t options)
{
    try
    {
        return library.Load(name, options);
    }
    catch (const std::exception&)
    {
        return false; // a name the loader cannot convert loads nothing
    }
}

// The cast checks nothing: Fn must have the exact signature and calling convention of the export
// that name stands for.
template <class Fn> Fn Lookup(const Qor::DynamicLibrary& library, const char* name)
{
    return reinterpret_cast<Fn>(library.GetProcAddress(name));
}

// DXC takes 32-bit sizes; a larger buffer is refused instead of being cut.
bool FitsDxc(size_t size)
{
    // A size of 0xFFFFFFFF still passes; 0x100000000 would turn into 0 in the UINT32(size) casts
    // of the callers, so they ask here first.
    return size <= std::numeric_limits<UINT32>::max();
}

// What a holder shows of DXC before its load has finished.
const DxcTools& NoDxc()
{
    static const DxcTools none;
    return none;
}

} // namespace

DxcTools::~DxcTools()
{
    // The pointers go before the modules: the objects' code lives in those modules, so nothing may
    // be called through them once Free has run.
    library = nullptr;
    containerReflection = nullptr;
    compiler = nullptr;
    assembler = nullptr;
    validator = nullptr;
    dxil.Free();
    dxcompiler.Free();
}

std::vector<std::string> ShaderTools::CompilerModuleNames()
{
    std::vector<std::string> names{"d3dcompiler_47.dll"};
    // With the 47 entry this gives 15 names, tried in this order. The first is spelt in lower case
    // unlike the rest, which matters on a case-sensitive file system.
    for (int n = 46; n >= 33; --n)
    {
        char buffer[260] = {};
        std::snprintf(buffer, sizeof buffer, "D3DCompiler_%d.dll", n);
        names.emplace_back(buffer);
    }
    return names;
}

// m_debugInfo keeps references to m_compiler and m_dxc. Both are declared before it in the class,
// so they are built earlier and destroyed later; keep that order. An empty loader falls back to
// DefaultLoad.
ShaderTools::ShaderTools(ModuleLoadFn loader)
    : m_loader(loader ? std::move(loader) : ModuleLoadFn(DefaultLoad)), m_debugInfo(m_compiler, m_dxc)
{
    bool loaded = false;
    for (const std::string& name : CompilerModuleNames())
    {
        // A fresh library for each name keeps whatever a failed attempt left behind out of
        // m_compiler.
        Qor::DynamicLibrary candidate;
        const bool found = m_loader(candidate, name, 0);
        // The path is noted for failures too, and before the move below, which may leave candidate
        // without one.
        m_compiler.triedPaths.push_back(candidate.Path().empty() ? name : candidate.Path());
        if (found)
        {
            m_compiler.library = std::move(candidate);
            loaded = true;
            break;
        }
    }
    if (!loaded)
        return;
    const Qor::DynamicLibrary& lib = m_compiler.library;
    // Each entry point is looked up on its own: a module that lacks one still serves the others,
    // and Disassemble and Reflect test their pointer before calling it.
    m_compiler.D3DCompile = Lookup<D3DCompileFn>(lib, "D3DCompile");
    m_compiler.D3DReflect = Lookup<D3DReflectFn>(lib, "D3DReflect");
    m_compiler.D3DDisassemble = Lookup<D3DDisassembleFn>(lib, "D3DDisassemble");
    m_compiler.D3DGetBlobPart = Lookup<D3DGetBlobPartFn>(lib, "D3DGetBlobPart");
    m_compiler.D3DCreateBlob = Lookup<D3DCreateBlobFn>(lib, "D3DCreateBlob");
}

ShaderTools::~ShaderTools() = default;

ShaderTools& ShaderTools::Instance()
{
    // The language has one thread construct a local static while the others wait, so the module
    // search runs once for this holder.
    static ShaderTools tools(DefaultLoad);
    return tools;
}

void ShaderTools::LoadDxc()
{
    // Frame files are made on any thread, each asking for DXC: one load serves the process, and a missing DXC
    // is not looked for again. What the load wrote is seen by every thread that reads the flag.
    std::call_once(m_dxcOnce, [this] { _LoadDxc(); });
    // The flag says that the load has ended, not that it succeeded, so readers must still test the
    // pointers they need. If _LoadDxc throws, call_once passes the exception on, this line is not
    // reached and the next call loads again.
    m_dxcLoaded.store(true, std::memory_order_release);
}

const DxcTools& ShaderTools::Dxc() const
{
    // The acquire pairs with the release in LoadDxc: a thread that sees true also sees every
    // pointer _LoadDxc wrote.
    return m_dxcLoaded.load(std::memory_order_acquire) ? m_dxc : NoDxc();
}

DxcTools* ShaderTools::_DxcReflection()
{
    // The flag is tested first because the pointers may still be being written by the loading
    // thread until it is set.
    if (!m_dxcLoaded.load(std::memory_order_acquire) || !m_dxc.library || !m_dxc.containerReflection)
        return nullptr;
    return &m_dxc;
}

void ShaderTools::_LoadDxc()
{
    // No apartment to join and no error-mode switch: the Linux loader shows no dialogs.
    m_loader(m_dxc.dxcompiler, kDxcompilerName, kDxcLoadOptions);
    m_loader(m_dxc.dxil, kDxilName, kDxcLoadOptions);
    if (!m_dxc.dxcompiler.IsLoaded())
        return;
    m_dxc.createInstance = Lookup<DxcCreateInstanceFn>(m_dxc.dxcompiler, "DxcCreateInstance");
    if (!m_dxc.createInstance)
        return;
    // The target's type follows from out: for &m_dxc.library, an IDxcLibrary**, the object is cast
    // to IDxcLibrary*. The iid must therefore name that same interface. A failure leaves the field
    // null and the remaining objects are still made.
    const auto create = [&](const GUID& clsid, const GUID& iid, auto** out)
    {
        void* object = nullptr;
        if (m_dxc.createInstance(clsid, iid, &object) >= 0)
            *out = static_cast<std::remove_pointer_t<decltype(out)>>(object);
    };
    create(kCLSID_DxcLibrary, kIID_IDxcLibrary, &m_dxc.library);
    create(kCLSID_DxcContainerReflection, kIID_IDxcContainerReflection, &m_dxc.containerReflection);
    create(kCLSID_DxcCompiler, kIID_IDxcCompiler, &m_dxc.compiler);
    create(kCLSID_DxcAssembler, kIID_IDxcAssembler, &m_dxc.assembler);
    // The validator comes from the second module, through an export of the same name; without that
    // module or export the objects made above stay usable.
    m_dxc.createValidatorInstance = Lookup<DxcCreateInstanceFn>(m_dxc.dxil, "DxcCreateInstance");
    if (m_dxc.createValidatorInstance)
    {
        void* object = nullptr;
        if (m_dxc.createValidatorInstance(kCLSID_DxcValidator, kIID_IDxcValidator, &object) >= 0)
            m_dxc.validator = static_cast<IUnknown*>(object);
    }
}

// Looks for a DXIL part, through DXC's container reflection when it is loaded and through the
// project's own parser otherwise. Any failure on the way answers false, so false does not prove
// that the bytes are valid DXBC.
bool ShaderTools::IsDxil(const void* bytecode, size_t size)
{
    if (!bytecode || size == 0)
        return false;
    // Without DXC the container itself answers: DXIL bytecode is never taken for DXBC.
    DxcTools* dxc = _DxcReflection();
    if (!dxc)
    {
        DxbcContainer container;
        return DxbcContainer::Parse({static_cast<const uint8_t*>(bytecode), size}, container) &&
               container.Find(kPartDxil);
    }
    if (!FitsDxc(size))
        return false;
    // The lock has to span Load and FindFirstPartKind: the reflection object remembers one
    // container, and a Load by another thread in between would make the search answer for that
    // thread's shader.
    const std::lock_guard<std::mutex> lock(m_dxcUse);
    ComRef<IDxcBlobEncoding> blob;
    if (dxc->library->CreateBlobWithEncodingFromPinned(bytecode, UINT32(size), 0, blob.Put()) < 0 || !blob)
        return false;
    if (dxc->containerReflection->Load(blob.Get()) < 0)
        return false;
    UINT32 index = 0;
    return dxc->containerReflection->FindFirstPartKind(kPartDxil, &index) >= 0;
}

// Takes no lock itself; Disassemble holds m_dxcUse around it, and any other caller sharing the
// DxcTools must serialise its use too. On success the caller owns the reference in text.
HRESULT DisassembleWithDxc(DxcTools& dxc, const void* bytecode, size_t size, ID3DBlob** text)
{
    *text = nullptr;
    if (!dxc.library || !dxc.compiler)
        return kFail;
    if (!FitsDxc(size))
        return kInvalidArg;
    try
    {
        ComRef<IDxcBlobEncoding> blob;
        // Pinned means the blob points at the caller's bytes without copying them, so they must
        // stay in place until the listing is made.
        HRESULT hr = dxc.library->CreateBlobWithEncodingFromPinned(bytecode, UINT32(size), 0, blob.Put());
        if (hr < 0)
            return hr;
        ComRef<IDxcBlobEncoding> listing;
        hr = dxc.compiler->Disassemble(blob.Get(), listing.Put());
        if (hr < 0)
            return hr;
        if (!listing)
            return kFail;
        return listing->QueryInterface(kIID_ID3DBlob, reinterpret_cast<void**>(text));
    }
    catch (const std::bad_alloc&)
    {
        // This handler must stand before the general one: bad_alloc derives from std::exception,
        // and as a plain kFail it would no longer tell Disassemble's caller that a retry may help.
        return kOutOfMemory;
    }
    catch (const std::exception&)
    {
        return kFail;
    }
}

// Like DisassembleWithDxc it relies on the caller for locking, because Load and the two calls
// after it work on the one container the reflection object holds.
HRESULT ReflectWithDxc(DxcTools& dxc, const void* bytecode, size_t size, REFIID iid, void** object)
{
    *object = nullptr;
    if (!dxc.library || !dxc.containerReflection)
        return kFail;
    if (!FitsDxc(size))
        return kInvalidArg;
    try
    {
        ComRef<IDxcBlobEncoding> blob;
        // A heap copy, not a pinned blob: the reflection returned through object can live longer
        // than the caller's bytes.
        HRESULT hr = dxc.library->CreateBlobWithEncodingOnHeapCopy(bytecode, UINT32(size), 0, blob.Put());
        if (hr < 0)
            return hr;
        if ((hr = dxc.containerReflection->Load(blob.Get())) < 0)
            return hr;
        UINT32 index = 0;
        if ((hr = dxc.containerReflection->FindFirstPartKind(kPartDxil, &index)) < 0)
            return hr;
        if ((hr = dxc.containerReflection->GetPartReflection(index, iid, object)) < 0)
            return hr;
        return kOk;
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
    catch (const std::exception&)
    {
        return kFail;
    }
}

// Asks the D3D compiler first and DXC only when that gave no listing, so DXBC never waits for the
// DXC lock if the first tool can read it.
HRESULT ShaderTools::Disassemble(std::string& text, const void* bytecode, size_t size)
{
    ComRef<ID3DBlob> blob;
    bool ok = false;
    // A tool that ran out of memory says nothing of the bytecode: the caller may try again, so it hears so.
    bool outOfMemory = false;
    if (m_compiler.D3DDisassemble)
    {
        const HRESULT hr = m_compiler.D3DDisassemble(bytecode, size, 0, nullptr, blob.Put());
        ok = hr >= 0 && blob;
        outOfMemory = hr == kOutOfMemory;
    }
    if (!ok && m_dxcLoaded.load(std::memory_order_acquire))
    {
        const std::lock_guard<std::mutex> lock(m_dxcUse);
        const HRESULT hr = DisassembleWithDxc(m_dxc, bytecode, size, blob.Put());
        ok = hr >= 0 && blob;
        // Running out of memory in either tool is kept: if the D3D compiler reports it and DXC
        // then answers kFail, the caller still gets kOutOfMemory. A success by DXC makes the
        // earlier failure irrelevant.
        outOfMemory = outOfMemory || hr == kOutOfMemory;
    }
    if (!ok)
    {
        text.clear();
        return outOfMemory ? kOutOfMemory : kFail;
    }
    const auto* begin = static_cast<const char*>(blob->GetBufferPointer());
    const size_t count = blob->GetBufferSize();
    // The text is taken by length, so it does not depend on a terminating zero; a null buffer
    // gives an empty text and still kOk.
    if (begin)
        text.assign(begin, count);
    else
        text.clear();
    return kOk;
}

HRESULT ShaderTools::Reflect(const void* bytecode, size_t size, REFIID iid, void** object)
{
    *object = nullptr;
    if (m_compiler.D3DReflect && m_compiler.D3DReflect(bytecode, size, iid, object) >= 0)
        return kOk;
    if (!m_dxcLoaded.load(std::memory_order_acquire))
        return kFail;
    const std::lock_guard<std::mutex> lock(m_dxcUse);
    // ReflectWithDxc nulls object again before its own attempt, so nothing from the failed D3D
    // call reaches the caller.
    return ReflectWithDxc(m_dxc, bytecode, size, iid, object);
}

ShaderDebugInfo ShaderTools::ReadDebugInfo(const void* bytecode, size_t size)
{
    if (!bytecode || size == 0)
        return {};
    // DXIL debug data is read through DXC; a DXBC program database part needs only the D3D compiler.
    const bool dxil = IsDxil(bytecode, size);
    // IsDxil can recognise DXIL by the container alone, without DXC. Such a shader ends here with
    // an empty result, as the reader would have no DXC objects to work with.
    if (dxil && !_DxcReflection())
        return {};
    return m_debugInfo.Read(bytecode, size, dxil);
}

} // namespace vastel::shadertools
