// Binding layouts of shaders grown along one axis (read through the stand-in compiler's reflection): texture
// bindings beside as many constant buffers, each found by its name, and bindings that all name one buffer of
// as many variables. Each pair of sizes reports the ratio of its times and of the bytes the layouts keep.
#include "DxbcAssembler.h"
#include "statebuilder/BindingLayoutCache.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

using namespace shadertools_test;

// Under the sanitizers (the test suite's one-iteration run) every size is a quarter.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kScale = 4;
#else
constexpr uint32_t kScale = 1;
#endif

constexpr uint32_t kPs50 = 0x00000050, kRdefPs50 = 0xFFFF0500;
constexpr uint32_t kCbuffer = 0, kTexture = 2;
const TypeDesc kFloat4{1, 3, 1, 4, 0, "", {}};

enum class Axis
{
    NamedBuffers, // N texture bindings and N constant buffers, each with its own binding
    SharedBuffer, // N constant-buffer bindings all naming one buffer of N variables
};

std::string Shader(Axis axis, uint32_t n)
{
    std::vector<BufferDesc> buffers;
    std::vector<BindingDesc> bindings;
    if (axis == Axis::NamedBuffers)
        for (uint32_t i = 0; i < n; ++i)
        {
            const std::string index = std::to_string(i);
            buffers.push_back({"cb" + index, 0, 16, {{"v" + index, 0, 16, 2, &kFloat4}}});
            bindings.push_back({"tex" + index, kTexture, 5, 4, 0xFFFFFFFF, i, 1, 12});
            bindings.push_back({"cb" + index, kCbuffer, 0, 0, 0, i, 1, 0});
        }
    else
    {
        BufferDesc& shared = buffers.emplace_back(BufferDesc{"cbShared", 0, 16 * n, {}});
        for (uint32_t i = 0; i < n; ++i)
        {
            shared.variables.push_back({"v" + std::to_string(i), 16 * i, 16, 2, &kFloat4});
            bindings.push_back({"cbShared", kCbuffer, 0, 0, 0, i, 1, 0});
        }
    }
    const std::vector<uint8_t> bytes =
        Container({{"RDEF", ResourceDefinitions(kRdefPs50, "bench", buffers, bindings)},
                   {"SHEX", TokenBytes(Program(kPs50, {Op(62, 1)}))}});
    return std::string(bytes.begin(), bytes.end());
}

struct Figures
{
    double seconds = 0;
    double heldBytes = 0;
    size_t texts = 0;
};

// The least time of three layouts of the shader, and the bytes the cache keeps for it.
Figures Measure(const std::string& bytecode)
{
    Figures best;
    for (int i = 0; i < 3; ++i)
    {
        const size_t before = mallinfo2().uordblks;
        vastel::BindingLayoutCache cache;
        const auto start = std::chrono::steady_clock::now();
        cache.AddShaderBindings(1, bytecode);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double held = double(mallinfo2().uordblks) - double(before);
        best.texts = cache.Shader(1) ? cache.Shader(1)->texts.size() : 0;
        best.seconds = i == 0 ? seconds : std::min(best.seconds, seconds);
        best.heldBytes = i == 0 ? held : std::min(best.heldBytes, held);
    }
    return best;
}

void Grown(benchmark::State& state, Axis axis, uint32_t small, uint32_t large)
{
    const std::string smallShader = Shader(axis, small);
    const std::string largeShader = Shader(axis, large);
    for (auto _ : state)
    {
        const Figures smaller = Measure(smallShader);
        const Figures larger = Measure(largeShader);
        // Every constant-buffer binding has its buffer's text.
        if (smaller.texts != small || larger.texts != large)
            return state.SkipWithError("the shader was not reflected as written");
        state.SetIterationTime(larger.seconds);
        state.counters["time_ratio"] = larger.seconds / smaller.seconds;
        state.counters["held_ratio"] = smaller.heldBytes > 0 ? larger.heldBytes / smaller.heldBytes : 0;
        state.counters["held_MiB"] = larger.heldBytes / (1024.0 * 1024.0);
    }
}

void BM_TextureBindingsBesideNamedBuffers_4000_16000(benchmark::State& state)
{
    Grown(state, Axis::NamedBuffers, 4000 / kScale, 16000 / kScale);
}
void BM_BindingsOfOneBufferOfAsManyVariables_1024_4096(benchmark::State& state)
{
    Grown(state, Axis::SharedBuffer, 1024 / kScale, 4096 / kScale);
}

void Apply(benchmark::internal::Benchmark* run)
{
    run->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

BENCHMARK(BM_TextureBindingsBesideNamedBuffers_4000_16000)->Apply(Apply);
BENCHMARK(BM_BindingsOfOneBufferOfAsManyVariables_1024_4096)->Apply(Apply);

} // namespace
