// Shader objects from bytecode: bytecode seen for the first time (disassembled, reflected, scanned, its
// layout texts built), with and without a host, and bytecode already seen (found by its bytes).
#include "FixtureSupport.h"
#include "RecordingHost.h"
#include "capture/FrameDataLoader.h"
#include "statebuilder/APICallStateBuilder.h"
#include "statebuilder/Handlers.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kShaders = 256;

// Copies of a real compute shader that differ in their checksum bytes, so that each one is new.
const std::vector<std::string>& DistinctBytecodes()
{
    // Filled on the first call and then shared, so the fixture is read once. The benchmarks fetch
    // the list before their timed loops, which keeps the file read out of the measured time.
    static const std::vector<std::string> codes = []
    {
        const auto header = shadertools_test::ReadCompilerHeader(std::string(VASTEL_SHADER_FIXTURES) +
                                                                 "/resolve_clear_32bpp_cs.h");
        const std::string bytes(header.bytecode.begin(), header.bytecode.end());
        std::vector<std::string> all;
        // The size test keeps the writes to bytes 4 and 5 inside the string; a fixture of 8 bytes
        // or fewer gives an empty list.
        for (int i = 0; i < kShaders && bytes.size() > 8; ++i)
        {
            all.push_back(bytes);
            all.back()[4] = static_cast<char>(i);
            // The index is stored low byte first, so copy 3 gets 3 and 0. Byte 5 starts to tell
            // copies apart only once kShaders exceeds 256.
            all.back()[5] = static_cast<char>(i >> 8);
        }
        return all;
    }();
    return codes;
}

void NewBytecode(benchmark::State& state, bool withHost)
{
    const auto& codes = DistinctBytecodes();
    vastel::FrameDataLoader loader;
    for (auto _ : state)
    {
        std::shared_ptr<vastel::IUsageGraphBuilder> host;
        if (withHost)
            host = std::make_shared<statebuilder_test::RecordingHost>();
        // A new builder for each pass, so that shaders made in the pass before are not found
        // again. Building and destroying it, and the host if there is one, counts towards the
        // measured time.
        vastel::APICallStateBuilder builder(&loader, host);
        for (size_t i = 0; i < codes.size(); ++i)
            benchmark::DoNotOptimize(vastel::Handlers::GetOrCreateShader(builder, 0x100 + i, 10, codes[i]));
    }
    // Counts shaders rather than passes: 10 passes over 256 codes report 2560 items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * codes.size()));
}

void BM_ShaderFromNewBytecode(benchmark::State& state)
{
    NewBytecode(state, false);
}

void BM_ShaderFromNewBytecodeRecordingHost(benchmark::State& state)
{
    NewBytecode(state, true);
}

void BM_ShaderFromKnownBytecode(benchmark::State& state)
{
    vastel::FrameDataLoader loader;
    vastel::APICallStateBuilder builder(&loader, nullptr);
    const std::string& code = DistinctBytecodes().front();
    // Registers the bytecode before timing starts, under another id than the loop uses, so the
    // first timed call already meets known bytes.
    vastel::Handlers::GetOrCreateShader(builder, 0x100, 10, code);
    for (auto _ : state)
        benchmark::DoNotOptimize(vastel::Handlers::GetOrCreateShader(builder, 0x101, 10, code));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

} // namespace

BENCHMARK(BM_ShaderFromNewBytecode)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ShaderFromNewBytecodeRecordingHost)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ShaderFromKnownBytecode)->MinTime(0.5);
