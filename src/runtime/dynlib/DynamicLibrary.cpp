// DynamicLibrary: path resolution, the shim entry-point resolver, the stack-trace symbol table.
#include "runtime/dynlib/DynamicLibrary.h"

#include "runtime/platform/Library.h"
#include "runtime/platform/Utf.h"
#include "runtime/util/OsUtils.h"

#include <mutex>
#include <utility>

namespace Qor
{
namespace
{

// Process-wide shim state: the first shim module seen, its query entry, the resolver it gave.
struct ShimState
{
    std::mutex mutex;
    Platform::LibraryHandle firstSeen = nullptr;
    ShimQueryInterfaceFn query = nullptr;
    ShimResolver resolver = nullptr;
};

ShimState& Shim()
{
    static ShimState* const state = new ShimState; // never reset, never destroyed
    return *state;
}

ShimResolver CurrentShimResolver()
{
    Platform::LibraryHandle loaded = Platform::FindLoadedLibrary(Platform::MapLibraryName(kShimModuleName));
    if (!loaded)
        return nullptr;
    ShimState& shim = Shim();
    std::lock_guard lock(shim.mutex);
    if (!shim.firstSeen)
    {
        shim.firstSeen = loaded;
        shim.query =
            reinterpret_cast<ShimQueryInterfaceFn>(Platform::FindSymbol(loaded, kShimQueryInterfaceExport));
    }
    const bool same = loaded == shim.firstSeen;
    Platform::FreeLibrary(loaded); // the query took a reference; identity is all that is needed
    if (!same || !shim.query)
        return nullptr;
    if (!shim.resolver)
        shim.query(&kShimResolverId, &shim.resolver); // asked again on later lookups while it stays null
    return shim.resolver;
}

} // namespace

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : m_module(std::exchange(other.m_module, nullptr)), m_fileName(std::move(other.m_fileName)),
      m_path(std::move(other.m_path)), m_error(std::move(other.m_error))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other)
    {
        Free();
        std::swap(m_module, other.m_module);
        m_fileName.swap(other.m_fileName);
        m_path.swap(other.m_path);
        m_error.swap(other.m_error);
    }
    return *this;
}

std::string DynamicLibrary::ResolvePath(const std::string& name, uint64_t options, std::string* fileName)
{
    std::string path = name;
    if (options & kAppendDllExtension)
        path += ".dll";
    const size_t last = path.find_last_of("/\\");
    if (fileName)
        *fileName = last == std::string::npos ? path : path.substr(last + 1);
    // Rejects names that are no valid UTF-8 (the conversion throws), as the wide-path loader would.
    const std::u16string wide = Platform::Utf8ToUtf16(path);
    if (HasDrivePrefix(wide) || path.rfind("\\\\", 0) == 0)
        return {}; // a Windows absolute path names nothing here
    path = ToForwardSlashes(std::move(path));
    if (!Platform::IsAbsolutePath(path))
    {
        // Bit 2 alone picks this library's folder; everything else (bit 0, bit 1 with or without bit 21,
        // or no bit, where the system folder would be searched) resolves against the executable's folder.
        const bool moduleFolder = (options & kLoadFromModuleFolder) && !(options & kLoadFromExecutableFolder);
        const std::string base = moduleFolder ? OS_UTILS::GetModuleFolder() : OS_UTILS::GetExecutableFolder();
        if (base.empty())
            return {};
        path = base + path;
    }
    return Platform::MapLibraryName(path);
}

bool DynamicLibrary::Load(const std::string& name, uint64_t options)
{
    Free();
    m_error.clear();
    m_path = ResolvePath(name, options, &m_fileName);
    if (m_path.empty())
    {
        m_error = "Cannot resolve library name: " + name;
        return false;
    }
    m_module = Platform::LoadLibraryAbsolute(m_path, &m_error);
    return m_module != nullptr;
}

void* DynamicLibrary::GetProcAddress(const char* symbol) const
{
    if (!m_module)
        return nullptr;
    if (ShimResolver resolver = CurrentShimResolver())
        if (void* entry = resolver(m_fileName.c_str(), symbol))
            return entry;
    return Platform::FindSymbol(m_module, symbol);
}

bool DynamicLibrary::Free()
{
    if (!m_module)
        return false;
    const bool ok = Platform::FreeLibrary(m_module);
    m_module = nullptr;
    return ok;
}

StackTraceSymbols::StackTraceSymbols()
{
    dbghelp.Load("dbghelp.dll", 0);
    kernel32.Load("kernel32.dll", 0);
    ntdll.Load("Ntdll.dll", 0);
    RtlCaptureStackBackTrace = kernel32.GetProcAddress("RtlCaptureStackBackTrace");
    SymFromAddr = dbghelp.GetProcAddress("SymFromAddr");
    SymGetLineFromAddr64 = dbghelp.GetProcAddress("SymGetLineFromAddr64");
    SymInitialize = dbghelp.GetProcAddress("SymInitialize");
    RtlNtStatusToDosError = ntdll.GetProcAddress("RtlNtStatusToDosError");
}

StackTraceSymbols::~StackTraceSymbols()
{
    ntdll.Free();
    kernel32.Free();
    dbghelp.Free();
}

StackTraceSymbols& StackTraceSymbols::Instance()
{
    static StackTraceSymbols symbols;
    return symbols;
}

} // namespace Qor
