// Cost per call of the call catalogue lookup and of creating a call message on an arena.
#include "capture/CallInfo.h"
#include "capture/MessageFactory.h"
#include "capture/calls/CallTokens.h"

#include <benchmark/benchmark.h>
#include <google/protobuf/arena.h>

#include <cstdint>

namespace
{

// Cycles through every known token, so the search path varies as it does over a real capture.
void BM_FindCallInfo(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        const uint64_t token = vastel::tokens::kAllCallTokens[i];
        benchmark::DoNotOptimize(&vastel::FindCallInfo(token));
        i = (i + 1) % vastel::tokens::kCallCount;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindCallInfo);

void BM_FindCallInfoUnknown(benchmark::State& state)
{
    const uint64_t token = 0x0001000000000000ull;
    for (auto _ : state)
        benchmark::DoNotOptimize(&vastel::FindCallInfo(token));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindCallInfoUnknown);

// Messages go to one arena, as the loader's do; the arena is reset every 4096 messages to bound memory.
void BM_CreateCallMessage(benchmark::State& state)
{
    google::protobuf::Arena arena;
    size_t i = 0;
    size_t made = 0;
    for (auto _ : state)
    {
        const uint64_t token = vastel::tokens::kAllCallTokens[i];
        benchmark::DoNotOptimize(vastel::CreateCallMessage(token, &arena));
        i = (i + 1) % vastel::tokens::kCallCount;
        if (++made == 4096)
        {
            state.PauseTiming();
            arena.Reset();
            made = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateCallMessage);

void BM_CreateResourceBarrier(benchmark::State& state)
{
    google::protobuf::Arena arena;
    size_t made = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(vastel::CreateCallMessage(
            vastel::tokens::D3D12_ID3D12GraphicsCommandList_ResourceBarrier, &arena));
        if (++made == 4096)
        {
            state.PauseTiming();
            arena.Reset();
            made = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateResourceBarrier);

} // namespace

BENCHMARK_MAIN();
