// ShaderTools: the process-wide holder of the shader compilers, and what it answers about shader bytecode.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/dynlib/DynamicLibrary.h"
#include "shadertools/D3DCompilerApi.h"
#include "shadertools/DxcApi.h"
#include "vastel/D3DShader.h"

namespace vastel::shadertools
{

// The five D3D compiler entry points (null when absent) and the module that holds them.
struct CompilerFunctions
{
    D3DCompileFn D3DCompile = nullptr;
    D3DReflectFn D3DReflect = nullptr;
    D3DDisassembleFn D3DDisassemble = nullptr;
    D3DGetBlobPartFn D3DGetBlobPart = nullptr;
    D3DCreateBlobFn D3DCreateBlob = nullptr;
    Qor::DynamicLibrary library;
    // Where the module was looked for, in order: each name's absolute path (the name itself when it resolves
    // to none); the last one is the loaded module when one loaded.
    std::vector<std::string> triedPaths;
};

// The DirectX shader compiler part: two entry points, five objects, two modules.
struct DxcTools
{
    DxcCreateInstanceFn createInstance = nullptr;
    DxcCreateInstanceFn createValidatorInstance = nullptr;
    IDxcLibrary* library = nullptr;
    IDxcContainerReflection* containerReflection = nullptr;
    IDxcCompiler* compiler = nullptr;
    IUnknown* assembler = nullptr;
    IUnknown* validator = nullptr;
    Qor::DynamicLibrary dxcompiler;
    Qor::DynamicLibrary dxil;

    DxcTools() = default;
    DxcTools(const DxcTools&) = delete;
    DxcTools& operator=(const DxcTools&) = delete;
    // The objects are forgotten, not released: their module may already be on its way out.
    ~DxcTools();
};

// What debug information yields.
struct ShaderDebugInfo
{
    std::vector<Shader::SourceFile> sources;
    std::string entryPoint;
    std::vector<ShaderMacro> defines;
    uint32_t flags = 0;
};

class DebugInfoReader
{
public:
    DebugInfoReader(const CompilerFunctions& compiler, DxcTools& dxc) : m_compiler(compiler), m_dxc(dxc) {}
    ShaderDebugInfo Read(const void* bytecode, size_t size, bool isDxil) const;

private:
    const CompilerFunctions& m_compiler;
    DxcTools& m_dxc;
};

// How a module name is loaded: the default loads through DynamicLibrary (absolute paths only); tests
// substitute their own to see which names are tried.
using ModuleLoadFn =
    std::function<bool(Qor::DynamicLibrary& library, const std::string& name, uint64_t options)>;

// Thread safety: the D3D compiler table is settled by the constructor and never changes; the DXC part is
// loaded once, by the first LoadDxc on any thread (others wait for it), and only read afterwards; DXC's
// objects keep state between calls (the container reflection holds the container last loaded), so their use
// is serialised. Every member may therefore be called on any thread at any time.
class ShaderTools
{
public:
    // The process-wide holder, made by the first call on any thread.
    static ShaderTools& Instance();

    // A holder of its own (tests): loads the D3D compiler table through the given loader.
    explicit ShaderTools(ModuleLoadFn loader);
    ShaderTools(const ShaderTools&) = delete;
    ShaderTools& operator=(const ShaderTools&) = delete;
    ~ShaderTools();

    // Loads the DirectX shader compiler part once in the holder's life, on whichever thread calls first;
    // every later call, also after a failed load, returns at once without trying again.
    void LoadDxc();

    bool IsDxil(const void* bytecode, size_t size);
    // The listing, or an empty text and a failure: kOutOfMemory when a tool ran out of memory, E_FAIL when
    // neither reads the bytecode. Throws what allocation throws.
    HRESULT Disassemble(std::string& text, const void* bytecode, size_t size);
    HRESULT Reflect(const void* bytecode, size_t size, REFIID iid, void** object);
    ShaderDebugInfo ReadDebugInfo(const void* bytecode, size_t size);

    const CompilerFunctions& Compiler() const { return m_compiler; }
    // Whether a D3D compiler module was loaded, and the paths tried for one, in order (the names a test
    // loader was given when it resolves no path), for the host's word on what is missing.
    bool CompilerLoaded() const { return m_compiler.library.IsLoaded(); }
    const std::vector<std::string>& CompilerPathsTried() const { return m_compiler.triedPaths; }
    // The DXC part: empty until LoadDxc has finished, then as it loaded.
    const DxcTools& Dxc() const;

    // Module names of the D3D compiler, newest first.
    static std::vector<std::string> CompilerModuleNames();
    static constexpr uint64_t kDxcLoadOptions = 0x200002;
    static constexpr const char* kDxcompilerName = "dxc/dxcompiler.dll";
    static constexpr const char* kDxilName = "dxc/dxil.dll";

private:
    void _LoadDxc();
    // The DXC part once it is loaded with its library object and container reflection, else null.
    DxcTools* _DxcReflection();

    ModuleLoadFn m_loader;
    CompilerFunctions m_compiler;
    DxcTools m_dxc;
    DebugInfoReader m_debugInfo;
    std::once_flag m_dxcOnce;
    std::atomic<bool> m_dxcLoaded{false};
    std::mutex m_dxcUse;
};

HRESULT DisassembleWithDxc(DxcTools& dxc, const void* bytecode, size_t size, ID3DBlob** text);
HRESULT ReflectWithDxc(DxcTools& dxc, const void* bytecode, size_t size, REFIID iid, void** object);

// The compile-flag table: value, name and the DXC switch that sets it (empty when none does).
void ForEachCompileFlag(
    const std::function<void(uint32_t value, const char16_t* name, const char16_t* dxcSwitch)>& fn);
std::string CompileFlagsText(uint32_t flags);
std::vector<Shader::SourceFile> FormatShaderInfoText(const std::string& entryPoint, const std::string& target,
                                                     uint32_t flags, const std::vector<ShaderMacro>& defines);

// What the debug session's symbol values turn into (used by the debug-information reader).
std::vector<ShaderMacro> ParseDefines(const std::string& text);
uint32_t FlagsFromArguments(const std::string& arguments);
// Orders and names source files as the host shows them: the main file first, then shortest common names.
void ArrangeSourceFiles(std::vector<Shader::SourceFile>& files, const std::string& mainFileName);

// The ShaderRegisterKind of a reflected input type (resource, UAV, cbuffer or sampler); invalid above 12.
uint8_t RegisterTypeOf(uint32_t inputType);

// The binding scan of a DXBC listing: appends one record per declared binding, marks UAV reads and
// writes, sorts the whole vector. A listing of the wrong shape throws std::out_of_range.
void ScanDisassemblyBindings(std::vector<ShaderRegisterDescription>& out, std::string_view listing,
                             ShaderType type);

} // namespace vastel::shadertools
