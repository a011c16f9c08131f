// Throughput of the stand-in compiler over the test fixtures: listing, reflection, and the listing scan.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "shadercompiler/Disassembler.h"
#include "shadercompiler/ShaderReflection.h"
#include "shadertools/ShaderTools.h"

namespace
{

std::vector<uint8_t> FromHeader(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> bytes;
    const size_t open = text.find('{', text.find("#endif"));
    unsigned value = 0;
    bool digit = false;
    for (size_t i = open + 1; open != std::string::npos && i < text.size() && text[i] != '}'; ++i)
    {
        if (text[i] >= '0' && text[i] <= '9')
            value = value * 10 + unsigned(text[i] - '0'), digit = true;
        else if (digit)
            bytes.push_back(uint8_t(value)), value = 0, digit = false;
    }
    return bytes;
}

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
    std::string text;
    for (auto _ : state)
        for (const auto& f : Fixtures())
            List(f, text);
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

void BM_ScanListing(benchmark::State& state)
{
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
            records.clear();
            vastel::shadertools::ScanDisassemblyBindings(records, listing, ShaderType::Pixel);
            benchmark::DoNotOptimize(records.data());
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_ScanListing);

} // namespace

BENCHMARK_MAIN();
