// What six bytes of initial data kept past the frame file hold: eight buffers of 16 MiB of initial bytes
// (of their own, or all the same bytes), every buffer read, then the draw's six-byte index view or the
// six-byte buffer's version kept and the frame file closed. The baseline is the same open and reads with
// nothing kept, in the same run: resident growth after the close with something kept against it, and the
// memory the capture's image still takes against what it took before the close (held_over_read).
#include "EightBuffersFrame.h"

#include "CallNames.h"
#include "CaptureDescription.h"
#include "ProcStatus.h"
#include "capture/SharedFile.h"
#include "framefile/DXFrameFile.h"
#include "framefile/ErgQueries.h"
#include "vastel/D3DResource.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <limits>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

constexpr uint64_t kSpan = uint64_t{16} << 20;

enum Kept
{
    kNothing,
    kIndexView,
    kVersion
};

struct Figures
{
    double rssGrowthMiB = 0; // resident after the close against before the open
    double readMiB = 0;      // the image just before the close
    double heldKiB = 0;      // the image after the close
};

// Opens the capture, reads every buffer, keeps what `kept` says past the close, and measures.
Figures OpenReadAndClose(const std::string& path, Kept kept, benchmark::State& state)
{
    Figures figures;
    malloc_trim(0);
    const uint64_t rssBefore = bench_support::StatusKiB("VmRSS:");
    vastel::ErgGeometry geometry;
    std::shared_ptr<vastel::D3D12CommittedResource> version;
    {
        auto frame = std::make_unique<vastel::DXFrameFile>(nullptr);
        if (frame->Open(path, true, false) != vastel::kFrameOk)
        {
            state.SkipWithError("the capture did not open");
            return figures;
        }
        for (uint64_t id = 0x20; id <= 0x28; ++id)
        {
            const auto found = frame->Builder()
                                   .FindObject(std::numeric_limits<int64_t>::max(), id)
                                   .Get<std::shared_ptr<vastel::D3D12CommittedResource>>();
            if (!found || found->Data().Size() != (id == 0x28 ? 6 : kSpan))
                state.SkipWithError("a buffer's initial bytes were not read");
            if (found && id == 0x28 && kept == kVersion)
                version = found;
        }
        if (kept == kIndexView)
        {
            const auto ergs = frame->GetAPIRegions(vastel::kRegionErg);
            if (ergs.size() != 1 || vastel::GeometryAtErg(ergs[0], &geometry) != vastel::kErgGeometryOk ||
                geometry.indexData.Size() != 6)
                state.SkipWithError("the draw's index bytes were not read");
        }
        figures.readMiB = static_cast<double>(utility::SharedFile::ImageBytesInMemory()) / (1 << 20);
    }
    malloc_trim(0);
    const uint64_t rssAfter = bench_support::StatusKiB("VmRSS:");
    figures.rssGrowthMiB = rssAfter > rssBefore ? static_cast<double>(rssAfter - rssBefore) / 1024 : 0;
    figures.heldKiB = static_cast<double>(utility::SharedFile::ImageBytesInMemory()) / 1024;
    benchmark::DoNotOptimize(geometry.indexData.Begin());
    benchmark::DoNotOptimize(version.get());
    return figures;
}

void KeptAfterClose(benchmark::State& state, Kept kept)
{
    const bool shared = state.range(0) != 0;
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("vastel-kept-bench-" + std::to_string(shared) + "-" + std::to_string(getpid()) + ".capture"))
            .string();
    vastel::capture_writer::Options options;
    options.resolve_call = vastel::capture_writer::CatalogueResolver();
    const std::string error =
        vastel::capture_writer::WriteCapture(kept_data::EightBuffersFrame(kSpan, shared), path, options);
    if (!error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    Figures nothing;
    Figures one;
    for (auto _ : state)
    {
        nothing = OpenReadAndClose(path, kNothing, state);
        one = OpenReadAndClose(path, kept, state);
    }
    std::filesystem::remove(path);
    state.counters["read_MiB"] = one.readMiB;
    state.counters["held_KiB"] = one.heldKiB;
    state.counters["held_over_read"] = one.readMiB > 0 ? one.heldKiB / 1024 / one.readMiB : 0;
    state.counters["rss_growth_MiB"] = one.rssGrowthMiB;
    state.counters["rss_growth_nothing_kept_MiB"] = nothing.rssGrowthMiB;
}

void BM_IndexViewKeptAfterClose(benchmark::State& state)
{
    KeptAfterClose(state, kIndexView);
}

void BM_SixByteVersionKeptAfterClose(benchmark::State& state)
{
    KeptAfterClose(state, kVersion);
}

} // namespace

// Arg 0: each buffer's bytes its own; 1: all eight the same bytes.
BENCHMARK(BM_IndexViewKeptAfterClose)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SixByteVersionKeptAfterClose)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
