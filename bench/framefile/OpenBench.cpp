// A frame file's whole open (load, naming pass, replay, regions, every call described) of a synthetic frame
// of about a million calls (the sample's frame repeated after its pre-frame lists), against the bare load of
// the same file in the same run; and the open's peak memory as a multiple of the file size.
#include "capture/CaptureStream.h"
#include "capture/FrameDataLoader.h"
#include "ProcStatus.h"
#include "framefile/DXFrameFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

namespace common = serializer::proto::common;

constexpr uint64_t kCalls = 1u << 20;

struct Synthetic
{
    std::string path;
    uint64_t fileSize = 0;

    Synthetic()
    {
        vastel::FrameDataLoader sample;
        if (sample.Load(VASTEL_SAMPLE_CAPTURE, false) != vastel::kLoadOk)
            return;
        path = (std::filesystem::temp_directory_path() /
                ("vastel-open-bench-" + std::to_string(getpid()) + ".capture"))
                   .string();
        utility::CaptureStream writer;
        common::FunctionToken token;
        const auto marker = [&](vastel::CaptureRecordKind kind)
        {
            token.set_token(static_cast<uint64_t>(kind));
            writer.WriteMessage(token);
        };
        const auto write = [&](const vastel::CaptureCallRecord& call)
        {
            token.set_token(call.token);
            writer.WriteMessagePair(token, *call.message);
        };
        writer.OpenWrite(path, 2);
        marker(vastel::CaptureRecordKind::PreFrameSection1);
        for (const auto& call : sample.GetPreFrameCalls1())
            write(call);
        marker(vastel::CaptureRecordKind::PreFrameSection2);
        for (const auto& call : sample.GetPreFrameCalls2())
            write(call);
        token.set_token(static_cast<uint64_t>(vastel::CaptureRecordKind::PayloadSection));
        writer.WriteMessagePair(token, common::BackBufferIndex());
        const auto& frame = sample.GetFrameCalls();
        for (uint64_t i = 0; i < kCalls; ++i)
            write(frame[i % frame.size()]);
        writer.Close();
        fileSize = std::filesystem::file_size(path);
    }
    ~Synthetic()
    {
        if (!path.empty())
            std::filesystem::remove(path);
    }
};

const Synthetic& Capture()
{
    static const Synthetic capture;
    return capture;
}

bool OpenOnce(benchmark::State& state, const Synthetic& capture)
{
    vastel::DXFrameFile frame(nullptr);
    if (frame.Open(capture.path, true, false) != vastel::kFrameOk)
    {
        state.SkipWithError("the synthetic capture did not open");
        return false;
    }
    benchmark::DoNotOptimize(frame.GetAPICalls(vastel::kFrameList).data());
    return true;
}

// First of all, so that the heap holds nothing an earlier run freed: the growth of the resident set's
// high-water mark is the open's peak.
void BM_OpenPeakMemory(benchmark::State& state)
{
    const Synthetic& capture = Capture();
    for (auto _ : state)
    {
        bench_support::ResetPeak();
        const uint64_t before = bench_support::StatusKiB("VmRSS:");
        if (!OpenOnce(state, capture))
            return;
        const uint64_t peak = bench_support::StatusKiB("VmHWM:");
        state.counters["peak_rss_per_file_byte"] = static_cast<double>(peak > before ? peak - before : 0) *
                                                   1024.0 / static_cast<double>(capture.fileSize);
    }
}

// Each iteration times a bare load and a whole open of the same file, alternating which goes first.
void BM_OpenAgainstLoad(benchmark::State& state)
{
    const Synthetic& capture = Capture();
    using Clock = std::chrono::steady_clock;
    double load = 0, open = 0, prepare = 0;
    bool loadFirst = true;
    for (auto _ : state)
    {
        // Only the load and the open are timed; taking the frame apart again is not part of opening it.
        const auto timeLoad = [&]
        {
            auto loader = std::make_unique<vastel::FrameDataLoader>();
            const auto start = Clock::now();
            benchmark::DoNotOptimize(loader->Load(capture.path, false));
            load += std::chrono::duration<double>(Clock::now() - start).count();
            state.PauseTiming();
            loader.reset();
            state.ResumeTiming();
        };
        const auto timeOpen = [&]
        {
            auto frame = std::make_unique<vastel::DXFrameFile>(nullptr);
            // The open in its two steps: load and naming pass, then replay, regions and call objects.
            const auto start = Clock::now();
            int status = frame->Open(capture.path, false, false);
            const auto prepared = Clock::now();
            if (status == vastel::kFrameOk)
                status = frame->BuildAPIRegions();
            const auto end = Clock::now();
            prepare += std::chrono::duration<double>(prepared - start).count();
            open += std::chrono::duration<double>(end - start).count();
            if (status != vastel::kFrameOk)
                state.SkipWithError("the synthetic capture did not open");
            state.PauseTiming();
            frame.reset();
            state.ResumeTiming();
        };
        if (loadFirst)
        {
            timeLoad();
            timeOpen();
        }
        else
        {
            timeOpen();
            timeLoad();
        }
        loadFirst = !loadFirst;
    }
    state.counters["load_s"] = load / static_cast<double>(state.iterations());
    state.counters["open_s"] = open / static_cast<double>(state.iterations());
    state.counters["regions_s"] = (open - prepare) / static_cast<double>(state.iterations());
    state.counters["open_over_load"] = load > 0 ? open / load : 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCalls));
}

} // namespace

BENCHMARK(BM_OpenPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenAgainstLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
