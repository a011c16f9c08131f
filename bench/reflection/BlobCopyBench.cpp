// MakeBlobCopy of a typical graphics pipeline description, per copy, beside a memcpy of the native struct.
#include <cstring>

#include <benchmark/benchmark.h>

#include "D3D12Fixtures.h"
#include "reflection/Blob.h"

namespace
{

using namespace ReflectionTest;

void MakeBlobCopyOfGraphicsPipeline(benchmark::State& state)
{
    GraphicsPipeline pipeline;
    const StructureInfo& info = Described(D3D12Type::D3D12_GRAPHICS_PIPELINE_STATE_DESC);
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        // As the pipeline-state tracker does: an adapter on the stack, one copy, the adapter gone.
        const Structure::NativeAdapter adapter(info, &pipeline.desc);
        Structure::BlobCopy copy = Structure::MakeBlobCopy(adapter);
        bytes += copy.Blob.Size();
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(MakeBlobCopyOfGraphicsPipeline);

void MemcpyOfNativeGraphicsPipeline(benchmark::State& state)
{
    GraphicsPipeline pipeline;
    D3D12_GRAPHICS_PIPELINE_STATE_DESC target;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&pipeline.desc);
        std::memcpy(&target, &pipeline.desc, sizeof target);
        benchmark::DoNotOptimize(&target);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sizeof target));
}
BENCHMARK(MemcpyOfNativeGraphicsPipeline);

} // namespace

BENCHMARK_MAIN();
