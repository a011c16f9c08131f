// What a frame file holds of its shaders' listings: distinct shaders whose listings run to megabytes each,
// made as the replay meets them and each listing then asked for once as the shaders query hands it to a host
// that drops it, each size in a process of its own (this program started again as a probe). Two sizes give
// the ratios of the peak and of what stays held while the shaders live, with the allocator's free pages given
// back and as the process holds them.
#include "OwnProcess.h"
#include "ShaderFixtures.h"
#include "capture/FrameDataLoader.h"
#include "framefile/ErgQueries.h"
#include "statebuilder/APICallStateBuilder.h"
#include "statebuilder/Handlers.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Under the sanitizers (the test suite's one-iteration run) the listings are a sixteenth as long.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint32_t kLoops = 960;
#else
constexpr uint32_t kLoops = 3840; // some 15 MB of listing from 15 KB of bytecode
#endif

constexpr const char* kProbe = "--listing-probe";

// The probe: n distinct shaders made, then every listing asked for once; the figures are taken while the
// builder, which owns the shaders, still lives. Trimmed, the allocator's free pages go back first; untrimmed,
// what stays resident is what a host finds, freed heap blocks the allocator keeps among it.
int Probe(uint32_t n, bool trimmed)
{
    auto loader = std::make_shared<vastel::FrameDataLoader>();
    return bench_support::ProbeStep(
        [&]() -> std::shared_ptr<void>
        {
            auto builder = std::make_shared<vastel::APICallStateBuilder>(loader.get(), nullptr);
            std::vector<const vastel::D3DShader*> shaders;
            for (uint32_t i = 0; i < n; ++i)
                shaders.push_back(vastel::Handlers::GetOrCreateShader(
                    *builder, 0x100 + i, 8, statebuilder_test::NestedLoopsShader(kLoops, i)));
            uint64_t listed = 0;
            for (const vastel::D3DShader* shader : shaders)
            {
                const vastel::ErgShader entry = vastel::_MakeShaderEntry(0, 0, shader);
                listed += entry.code.empty() ? 0 : entry.code.front().Text.size();
            }
            if (trimmed)
                malloc_trim(0);
            return listed > n * uint64_t(kLoops) ? builder : nullptr;
        });
}

void Grown(benchmark::State& state, uint32_t small, uint32_t large, bool trimmed = true)
{
    const std::string how = trimmed ? "trimmed" : "untrimmed";
    for (auto _ : state)
    {
        bench_support::ProbeFigures smaller, larger;
        if (!bench_support::RunProbe({kProbe, std::to_string(small), how}, smaller) ||
            !bench_support::RunProbe({kProbe, std::to_string(large), how}, larger))
            return state.SkipWithError("the probe failed");
        state.SetIterationTime(larger.seconds);
        state.counters["peak_ratio"] = smaller.peakKiB > 0 ? larger.peakKiB / smaller.peakKiB : 0;
        state.counters["held_ratio"] = smaller.rssKiB > 0 ? larger.rssKiB / smaller.rssKiB : 0;
        state.counters["peak_MiB"] = larger.peakKiB / 1024.0;
        state.counters["held_MiB"] = larger.rssKiB / 1024.0;
    }
}

void BM_DistinctLargeListings_16_64(benchmark::State& state)
{
    Grown(state, 16, 64);
}

// The same as the process holds it, without giving the allocator's free pages back: what stays resident
// follows the listings' budget only when released listings give their memory back to the system.
void BM_DistinctLargeListingsResident_16_64(benchmark::State& state)
{
    Grown(state, 16, 64, false);
}

BENCHMARK(BM_DistinctLargeListings_16_64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DistinctLargeListingsResident_16_64)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], kProbe) == 0)
        return Probe(static_cast<uint32_t>(std::stoul(argv[2])), std::strcmp(argv[3], "trimmed") == 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
