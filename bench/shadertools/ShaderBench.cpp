// Throughput of the stand-in compiler over the test fixtures: listing, reflection, and the listing scan.
#include <benchmark/benchmark.h>

#ifdef VKD3D_SHADER_PATH
#include <dlfcn.h>
#endif

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "DxbcAssembler.h"
#include "MsfWriter.h"
#include "shadercompiler/Disassembler.h"
#include "shadercompiler/ShaderReflection.h"
#include "shadertools/MsfFile.h"
#include "shadertools/ShaderTools.h"

namespace
{

// Reads the decimal byte array between the first brace after "#endif" and the next closing brace,
// so "68, 88," gives the bytes 68 and 88. Only decimal text works: "0x44" would come out as 0 and
// 44. A file that cannot be opened, or one without that brace, gives an empty vector rather than
// an error.
std::vector<uint8_t> FromHeader(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> bytes;
    // Starting at "#endif" passes over any brace in the text before it.
    const size_t open = text.find('{', text.find("#endif"));
    unsigned value = 0;
    bool digit = false;
    // When no brace was found, open + 1 wraps to 0, so the test of open is what keeps the loop
    // from reading the whole file as numbers. A number is stored on the first character after it,
    // so the last one needs a separator, such as a newline, before the closing brace.
    for (size_t i = open + 1; open != std::string::npos && i < text.size() && text[i] != '}'; ++i)
    {
        if (text[i] >= '0' && text[i] <= '9')
            value = value * 10 + unsigned(text[i] - '0'), digit = true;
        else if (digit)
            bytes.push_back(uint8_t(value)), value = 0, digit = false;
    }
    return bytes;
}

// The files are read on the first call only; later calls return the same vector, which lives until
// the program ends, so references and data pointers into it stay valid.
const std::vector<std::vector<uint8_t>>& Fixtures()
{
    static const std::vector<std::vector<uint8_t>> fixtures = []
    {
        std::vector<std::vector<uint8_t>> all;
        for (const char* name :
             {"fullscreen_vs.h", "resolve_clear_32bpp_cs.h", "multiplyalpha_ftof_pm_rgba_ps.h",
              "continuous_triangle_hs.h", "buffertotexture11_gs.h"})
            all.push_back(FromHeader(std::string(SHADERTOOLS_DATA_DIR) + "/" + name));
        return all;
    }();
    return fixtures;
}

// Container bytes handled by one pass over the fixtures, which is one iteration of the benchmarks
// that use it.
size_t TotalBytes()
{
    size_t n = 0;
    for (const auto& f : Fixtures())
        n += f.size();
    return n;
}

void List(const std::vector<uint8_t>& shader, std::string& text)
{
    vastel::dxbc::Disassemble(shader, text);
    benchmark::DoNotOptimize(text.data());
}

// Needs a container for which CreateShaderReflection sets r, since r is used right away. The
// Release gives back the reference obtained here; without it every iteration would leave one more
// object alive.
void Reflect(const std::vector<uint8_t>& shader)
{
    ID3D12ShaderReflection* r = nullptr;
    vastel::dxbc::CreateShaderReflection(shader, &r);
    D3D12_SHADER_DESC desc{};
    r->GetDesc(&desc);
    benchmark::DoNotOptimize(desc.InstructionCount);
    r->Release();
}

void BM_Disassemble(benchmark::State& state)
{
    // Declared outside the loop so that its allocation can carry over from shader to shader;
    // BM_ListNestedLoops takes a new string per iteration instead.
    std::string text;
    for (auto _ : state)
        for (const auto& f : Fixtures())
            List(f, text);
    // The rate counts container bytes read, not listing text written, so it does not compare
    // directly with the one of BM_ScanListing.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TotalBytes()));
}
BENCHMARK(BM_Disassemble);

void BM_Reflect(benchmark::State& state)
{
    for (auto _ : state)
        for (const auto& f : Fixtures())
            Reflect(f);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TotalBytes()));
}
BENCHMARK(BM_Reflect);

// What a host pays per shader it first meets: the listing and the reflection, in shaders per second.
void BM_ListAndReflect(benchmark::State& state)
{
    std::string text;
    for (auto _ : state)
        for (const auto& f : Fixtures())
        {
            List(f, text);
            Reflect(f);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Fixtures().size()));
}
BENCHMARK(BM_ListAndReflect);

#ifdef VKD3D_SHADER_PATH
// vkd3d-shader's descriptor scan of the same shaders, the yardstick for the listing and reflection above.
// Its scan interface as its public header declares it (stable since 1.2); the distribution ships the library
// without that header.
namespace vkd3d
{
// The first two values go into the type field that opens each structure and tells the library
// which structure it was given.
constexpr int kCompileInfo = 0, kScanDescriptorInfo = 2, kSourceDxbcTpf = 1, kTargetSpirvBinary = 1,
              kLogNone = 0;
struct Code
{
    const void* code;
    size_t size;
};
// Passed to the library by address, so the order and types of the fields must match its C
// declaration. The next pointer chains the ScanDescriptorInfo that receives the result.
struct CompileInfo
{
    int type;
    const void* next;
    Code source;
    int sourceType;
    int targetType;
    const void* options;
    unsigned optionCount;
    int logLevel;
    const char* sourceName;
};
struct ScanDescriptorInfo
{
    int type;
    const void* next;
    void* descriptors;
    unsigned descriptorCount;
};
} // namespace vkd3d

void BM_Vkd3dScan(benchmark::State& state)
{
    // Opened once and never closed, so the function pointers below stay valid; a failed load is
    // not retried. RTLD_NOW binds the symbols here instead of during the timed calls.
    static void* const library = dlopen(VKD3D_SHADER_PATH, RTLD_NOW | RTLD_LOCAL);
    // The test of library matters: with glibc a null handle is RTLD_DEFAULT, and dlsym would
    // search the whole program instead of failing.
    const auto scan = library ? reinterpret_cast<int (*)(const vkd3d::CompileInfo*, char**)>(
                                    dlsym(library, "vkd3d_shader_scan"))
                              : nullptr;
    const auto freeScan = library ? reinterpret_cast<void (*)(vkd3d::ScanDescriptorInfo*)>(
                                        dlsym(library, "vkd3d_shader_free_scan_descriptor_info"))
                                  : nullptr;
    const auto freeMessages =
        library ? reinterpret_cast<void (*)(char*)>(dlsym(library, "vkd3d_shader_free_messages")) : nullptr;
    if (!scan || !freeScan || !freeMessages)
    {
        state.SkipWithError("vkd3d-shader's scan is not available");
        return;
    }
    for (auto _ : state)
        for (const auto& f : Fixtures())
        {
            // Set up anew for each shader, because the scan writes its descriptors into it and
            // freeScan releases them.
            vkd3d::ScanDescriptorInfo descriptors{vkd3d::kScanDescriptorInfo, nullptr, nullptr, 0};
            const vkd3d::CompileInfo info{vkd3d::kCompileInfo,
                                          &descriptors,
                                          {f.data(), f.size()},
                                          vkd3d::kSourceDxbcTpf,
                                          vkd3d::kTargetSpirvBinary,
                                          nullptr,
                                          0,
                                          vkd3d::kLogNone,
                                          nullptr};
            char* messages = nullptr;
            const int result = scan(&info, &messages);
            // Freed before the result is tested, so the failing path releases the messages too.
            freeMessages(messages);
            if (result < 0)
            {
                state.SkipWithError("vkd3d-shader refused a fixture");
                return;
            }
            benchmark::DoNotOptimize(descriptors.descriptorCount);
            freeScan(&descriptors);
        }
    // Counts shaders, as BM_ListAndReflect does, so the two items-per-second figures can be set
    // side by side.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Fixtures().size()));
}
BENCHMARK(BM_Vkd3dScan);
#endif

void BM_ScanListing(benchmark::State& state)
{
    // The listings are made before the loop, so only the scan is timed.
    std::vector<std::string> listings;
    size_t bytes = 0;
    for (const auto& f : Fixtures())
    {
        listings.emplace_back();
        vastel::dxbc::Disassemble(f, listings.back());
        bytes += listings.back().size();
    }
    std::vector<ShaderRegisterDescription> records;
    for (auto _ : state)
        for (const std::string& listing : listings)
        {
            // Empties the vector but keeps its capacity for the next listing.
            records.clear();
            vastel::shadertools::ScanDisassemblyBindings(records, listing, ShaderType::Pixel);
            benchmark::DoNotOptimize(records.data());
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_ScanListing);

// Shapes whose work grew faster than their size. Each is run at two sizes four times apart: the ratio of
// their times (and of the counters) shows how the work grows with the input.

// A program of nested loops: each line is indented one step further than the last. "buffer" is the most
// the listing's text held.
void BM_ListNestedLoops(benchmark::State& state)
{
    // With line i indented i steps, n lines hold n(n-1)/2 steps of indentation: 8,386,560 for 4096
    // lines and 134,209,536 for 16384, sixteen times the text for four times the program.
    std::vector<uint32_t> body(size_t(state.range(0)), shadertools_test::Op(48, 1));
    body.push_back(shadertools_test::Op(62, 1));
    const std::vector<uint8_t> container = shadertools_test::Container(
        {{"SHEX", shadertools_test::TokenBytes(shadertools_test::Program(0x50, body))}});
    size_t buffer = 0;
    for (auto _ : state)
    {
        std::string text;
        List(container, text);
        // Takes the capacity, not the size, so memory reserved beyond the final text counts as
        // well.
        buffer = std::max(buffer, text.capacity());
    }
    state.counters["buffer"] = double(buffer);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(container.size()));
}
BENCHMARK(BM_ListNestedLoops)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

// A listing that declares n UAVs and writes n times to one it does not declare.
void BM_ScanUndeclaredUavs(benchmark::State& state)
{
    // For n = 2000 the listing declares u0 to u1999 and writes to u2000. A search through all
    // declarations on each write would take 4,000,000 steps, and 64,000,000 for n = 8000.
    const auto n = size_t(state.range(0));
    std::string listing = "cs_5_0\n";
    for (size_t i = 0; i < n; ++i)
        listing += "dcl_uav_typed_texture2d (float,float,float,float) u" + std::to_string(i) + "\n";
    listing += "dcl_temps 1\n";
    for (size_t i = 0; i < n; ++i)
        listing += "store_uav_typed u" + std::to_string(n) + ".xyzw, r0.xyzw, r0.xyzw\n";
    std::vector<ShaderRegisterDescription> records;
    for (auto _ : state)
    {
        records.clear();
        vastel::shadertools::ScanDisassemblyBindings(records, listing, ShaderType::Compute);
        benchmark::DoNotOptimize(records.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(listing.size()));
}
BENCHMARK(BM_ScanUndeclaredUavs)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// A program database of one source stream of 16 KiB per step that its named-stream table names four times
// per step. "yielded" is the bytes of source text read out.
void BM_ReadRepeatedSource(benchmark::State& state)
{
    using namespace shadertools_test;
    // Every name refers to stream 2, the third entry given to WriteMsf. With 4 steps, 16 names
    // share 65,536 bytes: one copy per name would yield 1,048,576 bytes, and with 16 steps
    // 16,777,216.
    const auto steps = size_t(state.range(0));
    std::vector<std::pair<std::string, uint32_t>> named;
    for (size_t i = 0; i < steps * 4; ++i)
        named.emplace_back("/src/files/s" + std::to_string(i) + ".hlsl", 2);
    const MsfImage image = WriteMsf({{}, InfoStream(named), std::vector<uint8_t>(steps * 16384, 'x'), {}});
    size_t yielded = 0;
    for (auto _ : state)
    {
        const vastel::shadertools::ShaderDebugInfo info =
            vastel::shadertools::ReadProgramDatabase(image.bytes);
        // Reset on every pass, so the counter reports the text of one read and not a sum that
        // depends on the number of iterations.
        yielded = 0;
        for (const Shader::SourceFile& source : info.sources)
            yielded += source.Text.size();
        benchmark::DoNotOptimize(yielded);
    }
    state.counters["yielded"] = double(yielded);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.bytes.size()));
}
BENCHMARK(BM_ReadRepeatedSource)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
