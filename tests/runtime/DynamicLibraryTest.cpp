// DynamicLibrary: path resolution by options, loading test libraries, the shim resolver, moves and frees.
#include "runtime/dynlib/DynamicLibrary.h"
#include "runtime/platform/Library.h"
#include "runtime/platform/Utf.h"
#include "runtime/util/OsUtils.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

using Qor::DynamicLibrary;

// The folder comes with its trailing separator, as the tests append file names to it directly.
std::string Exe()
{
    return OS_UTILS::GetExecutableFolder();
}

struct ResolveCase
{
    const char* name;
    uint64_t options;
    std::string expected; // relative to the executable's folder unless absolute
    const char* fileName;
};

TEST(DynamicLibrary, ResolvesNamesByOptions)
{
    const std::string module = OS_UTILS::GetModuleFolder();
    ASSERT_FALSE(Exe().empty());
    // The path and the file name are separate results: the path takes the "lib" prefix and ".so"
    // ending, while the file name keeps the requested spelling. Neither prefix nor ending is
    // doubled, ".DLL" is matched whatever its case, and backslashes become slashes. Drive and
    // network paths have no counterpart here, so they give an empty path but still a file name.
    const ResolveCase cases[] = {
        {"dxc/dxcompiler.dll", 0x200002, Exe() + "dxc/libdxcompiler.so", "dxcompiler.dll"},
        {"d3dcompiler_47.dll", 0, Exe() + "libd3dcompiler_47.so", "d3dcompiler_47.dll"},
        {"vtest_module", 8, Exe() + "libvtest_module.so", "vtest_module.dll"},
        {"dxc\\dxil.dll", 1, Exe() + "dxc/libdxil.so", "dxil.dll"},
        {"libfoo.DLL", 4, module + "libfoo.so", "libfoo.DLL"},
        {"/opt/x/tool.dll", 0x200001, "/opt/x/libtool.so", "tool.dll"},
        {"/opt/x/libtool.so.1", 0, "/opt/x/libtool.so.1", "libtool.so.1"},
        {" C:\\app\\x.dll", 0, "", "x.dll"},
        {"\\\\server\\share\\x.dll", 0, "", "x.dll"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string fileName;
        EXPECT_EQ(DynamicLibrary::ResolvePath(c.name, c.options, &fileName), c.expected);
        EXPECT_EQ(fileName, c.fileName);
    }
    // The byte 0xFF cannot occur in UTF-8, so the name fails to convert and the call throws
    // instead of returning an empty path.
    EXPECT_THROW(DynamicLibrary::ResolvePath("bad\xff.dll", 0, nullptr), Qor::Platform::ConversionError);
}

TEST(DynamicLibrary, LoadsFromExecutableFolderAndFinds)
{
    DynamicLibrary lib;
    EXPECT_EQ(lib.GetProcAddress("VastelTestAnswer"), nullptr); // nothing loaded
    // Freeing with nothing loaded reports false and does no harm to the later load.
    EXPECT_FALSE(lib.Free());
    ASSERT_TRUE(lib.Load("vtest_module", Qor::kAppendDllExtension)) << lib.LastError();
    EXPECT_EQ(lib.FileName(), "vtest_module.dll");
    // Compares the files themselves, so different spellings of the same path still match.
    EXPECT_TRUE(std::filesystem::equivalent(lib.Path(), VTEST_MODULE_PATH));
    // The pointer leads into the loaded module, so it may be called only until Free below.
    auto answer = reinterpret_cast<int (*)()>(lib.GetProcAddress("VastelTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(lib.GetProcAddress("NoSuchEntry"), nullptr);
    EXPECT_TRUE(lib.Free());
    EXPECT_FALSE(lib.IsLoaded());

    DynamicLibrary sub;
    ASSERT_TRUE(sub.Load("dxc/vtest_submodule.dll", 0x200002)) << sub.LastError();
    EXPECT_TRUE(std::filesystem::equivalent(sub.Path(), VTEST_SUBMODULE_PATH));
}

TEST(DynamicLibrary, MissingLibraryFailsWithoutSearchPath)
{
    DynamicLibrary lib;
    // "libc.so.6" is on the search path, but a bare name only ever means the executable's folder.
    EXPECT_FALSE(lib.Load("libc.so.6", 0));
    EXPECT_FALSE(lib.IsLoaded());
    // The path that was tried stays readable after a failed load.
    EXPECT_EQ(lib.Path(), Exe() + "libc.so.6");
    // The lower-level loader refuses a bare name too; handed on to dlopen, a name without a slash
    // would be looked up on the system's search path.
    EXPECT_EQ(Qor::Platform::LoadLibraryAbsolute("libc.so.6"), nullptr);
}

TEST(DynamicLibrary, MoveFreesTargetAndEmptiesSource)
{
    DynamicLibrary a, b;
    ASSERT_TRUE(a.Load(VTEST_MODULE_PATH, 0));
    ASSERT_TRUE(b.Load(VTEST_SUBMODULE_PATH, 0));
    b = std::move(a);
    EXPECT_FALSE(a.IsLoaded());
    // The source's leftover name is left open: it may be cleared or swapped with the target's old
    // one. What must hold is that it no longer has a module.
    EXPECT_TRUE(a.FileName().empty() || a.FileName() == "libvtest_submodule.so");
    EXPECT_EQ(b.FileName(), "libvtest_module.so");
    EXPECT_NE(b.GetProcAddress("VastelTestAnswer"), nullptr);
    DynamicLibrary& alias = b;
    b = std::move(alias); // moving onto itself keeps the module
    EXPECT_TRUE(b.IsLoaded());
    DynamicLibrary c(std::move(b));
    EXPECT_TRUE(c.IsLoaded());
    EXPECT_FALSE(b.IsLoaded());
}

TEST(DynamicLibrary, StackTraceTableResolvesNothingHere)
{
    const auto& symbols = Qor::StackTraceSymbols::Instance();
    EXPECT_EQ(symbols.SymInitialize, nullptr);
    EXPECT_EQ(symbols.RtlCaptureStackBackTrace, nullptr);
    // The table keeps the library's name even though its entries are null, so a name alone does
    // not mean that a function can be called.
    EXPECT_EQ(symbols.dbghelp.FileName(), "dbghelp.dll");
}

// The shim stays loaded once seen (the first shim module is remembered for the life of the process), so
// the plain lookup is checked first, in the same test.
TEST(DynamicLibrary, ShimResolverIsAskedFirstOnceLoaded)
{
    DynamicLibrary lib;
    ASSERT_TRUE(lib.Load(VTEST_MODULE_PATH, 0));
    // The shim may already be in the process, for example when the tests are repeated, and then
    // the plain answer of 1 can no longer be seen.
    const bool shimAlreadyLoaded = Qor::Platform::FindLoadedLibrary("libshimloader64.so") != nullptr;
    if (!shimAlreadyLoaded)
    {
        auto plain = reinterpret_cast<int (*)()>(lib.GetProcAddress("VastelTestShimmed"));
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain(), 1);
    }
    // Loading the shim is enough to change the outcome: the same lookup on the same library now
    // yields the function that returns 2.
    Qor::Platform::LibraryHandle shim = Qor::Platform::LoadLibraryAbsolute(VTEST_SHIM_PATH);
    ASSERT_NE(shim, nullptr);
    auto shimmed = reinterpret_cast<int (*)()>(lib.GetProcAddress("VastelTestShimmed"));
    ASSERT_NE(shimmed, nullptr);
    EXPECT_EQ(shimmed(), 2);
    auto lastName = reinterpret_cast<const char* (*)()>(Qor::Platform::FindSymbol(shim, "ShimLastFileName"));
    // The resolver was given the library's file name without its folder.
    EXPECT_STREQ(lastName(), "libvtest_module.so");
    // Entries the resolver does not know come from the library itself.
    auto answer = reinterpret_cast<int (*)()>(lib.GetProcAddress("VastelTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    auto queries = reinterpret_cast<int (*)()>(Qor::Platform::FindSymbol(shim, "ShimQueryCount"));
    EXPECT_EQ(queries(), 1); // the resolver, once obtained, is kept
}

} // namespace
