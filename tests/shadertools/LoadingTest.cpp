// Loading the compilers: the name sequence, what is looked up, the DXC part and its objects.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "TestSupport.h"

using namespace vastel::shadertools;
using shadertools_test::FakeLoader;

namespace
{

// A container holding one empty 'DXIL' part.
std::vector<uint8_t> DxilContainer()
{
    // The 44 bytes are a 32-byte header, one 4-byte part offset, and an 8-byte part header with no
    // data after it.
    std::vector<uint8_t> dxil(32 + 4 + 8, 0);
    const auto put = [&](size_t at, uint32_t v) { std::memcpy(dxil.data() + at, &v, 4); };
    std::memcpy(dxil.data(), "DXBC", 4);
    put(24, uint32_t(dxil.size()));
    put(28, 1);
    // The only part starts at 36, just past the header and its single offset entry (32 + 4). Its
    // size field at 40 keeps the zero from the fill, so the part ends at byte 44, exactly where
    // the container does.
    put(32, 36);
    put(36, kPartDxil);
    return dxil;
}

// Keeps the attempts in order and keeps repeats, so a name tried twice shows up twice and a retry
// fails the comparison. The load options are dropped; tests that care about them read the attempts
// directly.
std::vector<std::string> Names(const FakeLoader& loader)
{
    std::vector<std::string> names;
    for (const auto& [name, options] : loader.attempts)
        names.push_back(name);
    return names;
}

// The constructor itself runs the search. Versions 47 down to 33 make 47 - 33 + 1 = 15 names, and
// with no module registered in the fake loader none of them ends the search early.
TEST(Loading, WithoutAnyCompilerEveryNameIsTriedOnceAndNothingIsSet)
{
    FakeLoader loader;
    ShaderTools tools(loader.Fn());
    ASSERT_EQ(loader.attempts.size(), 15u);
    EXPECT_EQ(loader.attempts.front().first, "d3dcompiler_47.dll");
    EXPECT_EQ(loader.attempts[1].first, "D3DCompiler_46.dll");
    EXPECT_EQ(loader.attempts.back().first, "D3DCompiler_33.dll");
    for (const auto& [name, options] : loader.attempts)
        EXPECT_EQ(options, 0u) << name;
    const CompilerFunctions& c = tools.Compiler();
    EXPECT_FALSE(c.D3DCompile || c.D3DReflect || c.D3DDisassemble || c.D3DGetBlobPart || c.D3DCreateBlob);
    EXPECT_FALSE(c.library.IsLoaded());
}

// The search goes from newest to oldest and stops at the first module that loads. With only 43
// available that is five attempts, and 42 and below are never asked for.
TEST(Loading, AnOlderCompilerIsKeptWithTheEntriesItExports)
{
    FakeLoader loader;
    loader.modules["D3DCompiler_43.dll"] = SHADERTOOLS_STANDIN_PATH;
    ShaderTools tools(loader.Fn());
    EXPECT_EQ(Names(loader),
              (std::vector<std::string>{"d3dcompiler_47.dll", "D3DCompiler_46.dll", "D3DCompiler_45.dll",
                                        "D3DCompiler_44.dll", "D3DCompiler_43.dll"}));
    const CompilerFunctions& c = tools.Compiler();
    EXPECT_TRUE(c.library.IsLoaded());
    // Names that resolve to no file are kept as asked for; the module that loaded by its absolute path.
    EXPECT_EQ(c.triedPaths,
              (std::vector<std::string>{"d3dcompiler_47.dll", "D3DCompiler_46.dll", "D3DCompiler_45.dll",
                                        "D3DCompiler_44.dll", SHADERTOOLS_STANDIN_PATH}));
    EXPECT_EQ(c.D3DCompile, nullptr); // the stand-in compiles nothing
    EXPECT_NE(c.D3DReflect, nullptr);
    EXPECT_NE(c.D3DDisassemble, nullptr);
    EXPECT_NE(c.D3DGetBlobPart, nullptr);
    EXPECT_NE(c.D3DCreateBlob, nullptr);
}

// A module that loads ends the search even if it exports none of the entry points: one attempt, no
// fallback to an older name. Calls that need a missing entry then fail and still reset their
// outputs.
TEST(Loading, AModuleWithoutTheEntryPointsLeavesThemNull)
{
    FakeLoader loader;
    loader.modules["d3dcompiler_47.dll"] = SHADERTOOLS_EMPTY_PATH;
    ShaderTools tools(loader.Fn());
    EXPECT_EQ(loader.attempts.size(), 1u);
    EXPECT_TRUE(tools.Compiler().library.IsLoaded());
    EXPECT_EQ(tools.Compiler().D3DDisassemble, nullptr);
    std::string text = "before";
    uint8_t byte = 0;
    EXPECT_EQ(tools.Disassemble(text, &byte, 1), kFail);
    EXPECT_TRUE(text.empty());
    // Starts out non-null, so the null seen afterwards proves that Reflect cleared it on failure.
    void* object = &byte;
    EXPECT_EQ(tools.Reflect(&byte, 1, kIID_ID3D12ShaderReflection, &object), kFail);
    EXPECT_EQ(object, nullptr);
}

TEST(Loading, DxcIsLoadedFromItsFolderAndOnlyOnce)
{
    FakeLoader loader;
    loader.modules[ShaderTools::kDxcompilerName] = SHADERTOOLS_FAKE_DXC_PATH;
    ShaderTools tools(loader.Fn());
    // The constructor has already logged its search for the D3D compiler; clearing the log leaves
    // only what LoadDxc asks for.
    loader.attempts.clear();
    tools.LoadDxc();
    // The second name is tried although the fake loader has no module for it, which is why the
    // validator fields stay null below while the compiler's objects exist.
    ASSERT_EQ(loader.attempts.size(), 2u);
    EXPECT_EQ(loader.attempts[0], std::make_pair(std::string("dxc/dxcompiler.dll"), uint64_t(0x200002)));
    EXPECT_EQ(loader.attempts[1], std::make_pair(std::string("dxc/dxil.dll"), uint64_t(0x200002)));
    const DxcTools& dxc = tools.Dxc();
    EXPECT_NE(dxc.createInstance, nullptr);
    EXPECT_NE(dxc.library, nullptr);
    EXPECT_NE(dxc.containerReflection, nullptr);
    EXPECT_NE(dxc.compiler, nullptr);
    EXPECT_EQ(dxc.assembler, nullptr); // its creation failed; nothing retries it
    EXPECT_EQ(dxc.validator, nullptr); // no dxil module
    EXPECT_EQ(dxc.createValidatorInstance, nullptr);
    tools.LoadDxc();
    EXPECT_EQ(loader.attempts.size(), 2u);
}

// Compares the fake's release counter before and after the holder is destroyed: an equal count
// means that no long-lived object was released on the way.
TEST(Loading, UnloadReleasesNoObjectOfTheDxcPart)
{
    // Has to be declared outside the inner scope. Without this extra reference the module could be
    // unloaded together with the tools, and the counter's address would then point into unmapped
    // code.
    Qor::DynamicLibrary keep; // keeps the fake loaded to read its counters afterwards
    ASSERT_TRUE(keep.Load(SHADERTOOLS_FAKE_DXC_PATH, 0));
    using Counter = int (*)();
    const auto releases = reinterpret_cast<Counter>(keep.GetProcAddress("FakeDxcLongLivedReleases"));
    ASSERT_NE(releases, nullptr);
    // The counter belongs to the module and not to this test, so only the difference is checked,
    // never an absolute value.
    const int before = releases();
    {
        // The tools are built from this loader's function, so the loader comes first and is
        // destroyed last.
        FakeLoader loader;
        loader.modules[ShaderTools::kDxcompilerName] = SHADERTOOLS_FAKE_DXC_PATH;
        ShaderTools tools(loader.Fn());
        tools.LoadDxc();
        ASSERT_NE(tools.Dxc().library, nullptr);
    }
    EXPECT_EQ(releases(), before);
}

TEST(Loading, MissingDxcIsTriedOnceAndAModuleWithoutItsEntryCreatesNothing)
{
    FakeLoader loader;
    ShaderTools tools(loader.Fn());
    loader.attempts.clear();
    tools.LoadDxc();
    tools.LoadDxc(); // as every later frame file does: the failed load is remembered
    EXPECT_EQ(Names(loader),
              (std::vector<std::string>{ShaderTools::kDxcompilerName, ShaderTools::kDxilName}));
    EXPECT_FALSE(tools.Dxc().dxcompiler.IsLoaded());

    // Second case: both modules load but export nothing. They stay held, no object is created, and
    // a further LoadDxc asks for nothing again.
    FakeLoader empty;
    empty.modules[ShaderTools::kDxcompilerName] = SHADERTOOLS_EMPTY_PATH;
    empty.modules[ShaderTools::kDxilName] = SHADERTOOLS_EMPTY_PATH;
    ShaderTools held(empty.Fn());
    held.LoadDxc();
    const DxcTools& dxc = held.Dxc();
    EXPECT_TRUE(dxc.dxcompiler.IsLoaded());
    EXPECT_TRUE(dxc.dxil.IsLoaded());
    EXPECT_EQ(dxc.createInstance, nullptr);
    EXPECT_FALSE(dxc.library || dxc.containerReflection || dxc.compiler || dxc.assembler || dxc.validator);
    empty.attempts.clear();
    held.LoadDxc();
    EXPECT_TRUE(empty.attempts.empty());
}

TEST(Loading, DxcServesWhatTheD3DCompilerCannot)
{
    FakeLoader loader;
    loader.modules["d3dcompiler_47.dll"] = SHADERTOOLS_STANDIN_PATH;
    loader.modules[ShaderTools::kDxcompilerName] = SHADERTOOLS_FAKE_DXC_PATH;
    ShaderTools tools(loader.Fn());
    tools.LoadDxc();
    // A container with a single 'DXIL' part: the stand-in refuses it, DXC lists it.
    const std::vector<uint8_t> dxil = DxilContainer();
    EXPECT_TRUE(tools.IsDxil(dxil.data(), dxil.size()));
    std::string text;
    EXPECT_EQ(tools.Disassemble(text, dxil.data(), dxil.size()), kOk);
    EXPECT_EQ(text, "; DXIL listing");

    const std::vector<uint8_t> dxbc =
        shadertools_test::ReadBytes(shadertools_test::DataPath("triangle_ps.dxbc"));
    EXPECT_FALSE(tools.IsDxil(dxbc.data(), dxbc.size()));
    EXPECT_FALSE(tools.IsDxil(dxbc.data(), 0));
    void* object = nullptr;
    // Calls the DXC path directly, past the choice that Reflect makes, with a container that has
    // no 'DXIL' part. The expected code is cast because the literal is too large for a signed
    // 32-bit value, while HRESULT is signed.
    EXPECT_EQ(ReflectWithDxc(const_cast<DxcTools&>(tools.Dxc()), dxbc.data(), dxbc.size(),
                             kIID_ID3D12ShaderReflection, &object),
              static_cast<HRESULT>(0x80070490));
    EXPECT_EQ(object, nullptr);
}

// Both compilers are present here, so a successful reflection alone would not tell which one
// answered. The unchanged counter in the fake DXC module does.
TEST(Loading, TheD3DCompilerReflectsDxbcWithoutTheContainerReflection)
{
    FakeLoader loader;
    loader.modules["d3dcompiler_47.dll"] = SHADERTOOLS_STANDIN_PATH;
    loader.modules[ShaderTools::kDxcompilerName] = SHADERTOOLS_FAKE_DXC_PATH;
    ShaderTools tools(loader.Fn());
    tools.LoadDxc();
    using Counter = int (*)();
    const auto loads = reinterpret_cast<Counter>(tools.Dxc().dxcompiler.GetProcAddress("FakeDxcLoads"));
    ASSERT_NE(loads, nullptr);
    // Read after LoadDxc, so anything counted while loading is already included and only the
    // Reflect call can change the difference.
    const int before = loads();
    const std::vector<uint8_t> dxbc =
        shadertools_test::ReadBytes(shadertools_test::DataPath("triangle_vs.dxbc"));
    ComRef<ID3D12ShaderReflection> reflection;
    EXPECT_EQ(tools.Reflect(dxbc.data(), dxbc.size(), kIID_ID3D12ShaderReflection, reflection.PutVoid()),
              kOk);
    EXPECT_TRUE(reflection);
    EXPECT_EQ(loads(), before);
}

// With no module at all, the answer has to come from the container's own part table. Null data and
// a zero size both give false, and listing DXIL fails because nothing is there to do it.
TEST(Loading, WithoutDxcTheContainerSaysWhetherItIsDxil)
{
    FakeLoader loader;
    ShaderTools tools(loader.Fn());
    const std::vector<uint8_t> dxil = DxilContainer();
    EXPECT_TRUE(tools.IsDxil(dxil.data(), dxil.size()));
    // At 43 bytes the part header, which runs from 36 to 44, is cut short by one byte.
    EXPECT_FALSE(tools.IsDxil(dxil.data(), dxil.size() - 1)); // its part no longer fits
    EXPECT_FALSE(tools.IsDxil(dxil.data(), 0));
    EXPECT_FALSE(tools.IsDxil(nullptr, 8));
    const std::vector<uint8_t> dxbc =
        shadertools_test::ReadBytes(shadertools_test::DataPath("triangle_ps.dxbc"));
    EXPECT_FALSE(tools.IsDxil(dxbc.data(), dxbc.size()));
    // Filled beforehand so that the empty text below shows that a failed call clears old content.
    std::string text = "stale";
    EXPECT_EQ(tools.Disassemble(text, dxil.data(), dxil.size()), kFail);
    EXPECT_TRUE(text.empty());
}

TEST(Loading, DebugInformationIsEmptyForBytecodeWithoutADatabasePart)
{
    FakeLoader loader;
    loader.modules["d3dcompiler_47.dll"] = SHADERTOOLS_STANDIN_PATH;
    ShaderTools tools(loader.Fn());
    const std::vector<uint8_t> dxbc =
        shadertools_test::ReadBytes(shadertools_test::DataPath("triangle_vs.dxbc"));
    // The result carries no error code: a shader without debug data comes back as empty fields and
    // zero flags.
    const ShaderDebugInfo info = tools.ReadDebugInfo(dxbc.data(), dxbc.size());
    EXPECT_TRUE(info.sources.empty());
    EXPECT_TRUE(info.entryPoint.empty());
    EXPECT_TRUE(info.defines.empty());
    EXPECT_EQ(info.flags, 0u);
}

TEST(Loading, TheProcessWideHolderFindsTheStandInBesideTheProgram)
{
    ShaderTools& tools = ShaderTools::Instance();
    EXPECT_EQ(&tools, &ShaderTools::Instance());
    EXPECT_NE(tools.Compiler().D3DDisassemble, nullptr);
    EXPECT_EQ(tools.Compiler().library.FileName(), "d3dcompiler_47.dll");
    ASSERT_EQ(tools.Compiler().triedPaths.size(), 1u);
    EXPECT_EQ(tools.Compiler().triedPaths[0], tools.Compiler().library.Path());
    EXPECT_EQ(tools.Compiler().triedPaths[0].front(), '/');
}

// Frame files are made on any thread, each asking for DXC while others already use the tools: one load
// serves them all, and what it loaded answers on every thread.
TEST(Loading, DxcAskedForOnSeveralThreadsAtOnceIsLoadedOnce)
{
    struct Case
    {
        const char* dxcompiler; // null: no DXC module
        // Whether DXIL can be listed; without DXC the same call leaves its text empty.
        bool dxcAnswers;
    };
    // The first case checks that a failed load is shared between threads as well, the second a
    // successful one.
    for (const Case& c : {Case{nullptr, false}, Case{SHADERTOOLS_FAKE_DXC_PATH, true}})
    {
        FakeLoader loader;
        loader.modules["d3dcompiler_47.dll"] = SHADERTOOLS_STANDIN_PATH;
        if (c.dxcompiler)
            loader.modules[ShaderTools::kDxcompilerName] = c.dxcompiler;
        ShaderTools tools(loader.Fn());
        // Drops the constructor's own attempt, so the log checked after the joins holds only what
        // the eight threads caused.
        loader.attempts.clear();
        const std::vector<uint8_t> dxil = DxilContainer();
        const std::vector<uint8_t> dxbc =
            shadertools_test::ReadBytes(shadertools_test::DataPath("triangle_ps.dxbc"));
        std::vector<std::thread> threads;
        // Sized before any thread starts and never resized, so each thread can write its own
        // element without a lock.
        std::vector<std::string> dxilListings(8);
        for (size_t t = 0; t < dxilListings.size(); ++t)
            threads.emplace_back(
                [&, t]
                {
                    // Each thread makes this call before using the tools, so whichever thread
                    // loads, the others must find the result ready when their call returns.
                    tools.LoadDxc();
                    EXPECT_TRUE(tools.IsDxil(dxil.data(), dxil.size()));
                    EXPECT_FALSE(tools.IsDxil(dxbc.data(), dxbc.size()));
                    std::string listing;
                    EXPECT_EQ(tools.Disassemble(listing, dxbc.data(), dxbc.size()), kOk);
                    // The return value is not checked here because it depends on the case; the
                    // text is compared after the joins.
                    tools.Disassemble(dxilListings[t], dxil.data(), dxil.size());
                });
        // Joining comes before the log and the listings are read, and before the locals that the
        // threads captured by reference go away. Destroying a thread that is still joinable would
        // end the program.
        for (std::thread& thread : threads)
            thread.join();
        // Eight calls, but each name appears once: a second load by any thread would add entries.
        EXPECT_EQ(Names(loader),
                  (std::vector<std::string>{ShaderTools::kDxcompilerName, ShaderTools::kDxilName}));
        for (const std::string& listing : dxilListings)
            EXPECT_EQ(listing, c.dxcAnswers ? "; DXIL listing" : "");
    }
}

} // namespace
