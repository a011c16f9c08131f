// DynamicLibrary: loads a library by absolute path with the load options of its callers, looks up entry
// points (first through the capture shim's resolver when the shim is in the process), frees it.
#pragma once

#include <cstdint>
#include <string>

namespace Qor
{

// Load option bits.
enum DynamicLibraryOptions : uint64_t
{
    kLoadFromExecutableFolder = 0x1,       // the name is relative to the executable's folder
    kSearchExecutableFolder = 0x2,         // dependent lookups start at the executable's folder
    kLoadFromModuleFolder = 0x4,           // without bit 0: the name is relative to this library's folder
    kAppendDllExtension = 0x8,             // ".dll" is appended to the name
    kAlteredSearchPath = 0x100000,         // search the folder of a full path first
    kRelativeFolderToSearchPath = 0x200000 // with bit 0 or 1: a relative folder part joins the search folder
};

// Interface identifier of the shim's entry-point resolver {52FBCDB4-67C4-43DA-A680-CA6E66712FB6}.
struct ShimInterfaceId
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
inline constexpr ShimInterfaceId kShimResolverId = {
    0x52FBCDB4, 0x67C4, 0x43DA, {0xA6, 0x80, 0xCA, 0x6E, 0x66, 0x71, 0x2F, 0xB6}};

// The shim's export "ShimQueryInterface" and the resolver it hands out.
using ShimResolver = void* (*)(const char* libraryFileName, const char* symbolName);
using ShimQueryInterfaceFn = int (*)(const ShimInterfaceId* id, ShimResolver* resolver);
inline constexpr const char* kShimModuleName = "shimloader64.dll";
inline constexpr const char* kShimQueryInterfaceExport = "ShimQueryInterface";

class DynamicLibrary
{
public:
    DynamicLibrary() = default;
    ~DynamicLibrary() { Free(); }
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    // Frees this library first, then takes over the other's module and name (the other holds nothing).
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // Loads the library named by a Windows or Linux name. A relative name is resolved against the
    // executable's folder (or this library's folder with bit 2 alone), never against the search path, and
    // a Windows name ("x.dll") is mapped to its Linux file ("libx.so"). True when a module was loaded;
    // a failed UTF-8 name throws.
    bool Load(const std::string& name, uint64_t options);
    // The entry point, or null; the shim's resolver is asked first when the shim module is loaded.
    void* GetProcAddress(const char* symbol) const;
    // False when nothing was loaded or the unload failed.
    bool Free();

    bool IsLoaded() const { return m_module != nullptr; }
    // The loaded name's last path component as the caller named it (what the shim's resolver receives).
    const std::string& FileName() const { return m_fileName; }
    // The absolute path that was (or would have been) loaded.
    const std::string& Path() const { return m_path; }
    const std::string& LastError() const { return m_error; }

    // The absolute path a name resolves to under the options; empty when it cannot be resolved (a Windows
    // drive path, an unknown executable folder). fileName receives the last path component of the name.
    static std::string ResolvePath(const std::string& name, uint64_t options, std::string* fileName);

private:
    void* m_module = nullptr;
    std::string m_fileName;
    std::string m_path;
    std::string m_error;
};

// The stack-trace symbol table: the debugging libraries and their five entry points by name. Nothing in the
// library reads them, and the Linux builds of these libraries do not exist, so every entry stays null; the
// table is built on first use only, never while the library loads.
struct StackTraceSymbols
{
    void* RtlCaptureStackBackTrace = nullptr; // "kernel32.dll"
    void* SymFromAddr = nullptr;              // "dbghelp.dll"
    void* SymGetLineFromAddr64 = nullptr;     // "dbghelp.dll"
    void* SymInitialize = nullptr;            // "dbghelp.dll"
    void* RtlNtStatusToDosError = nullptr;    // "Ntdll.dll"
    DynamicLibrary dbghelp;
    DynamicLibrary kernel32;
    DynamicLibrary ntdll;

    StackTraceSymbols();
    ~StackTraceSymbols();
    static StackTraceSymbols& Instance();
};

} // namespace Qor
