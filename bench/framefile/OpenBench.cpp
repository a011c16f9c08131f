// A frame file's whole open (load, naming pass, replay, regions, every call described) of synthetic frames
// of 100 000 and 1 000 000 calls (the sample's frame repeated after its pre-frame lists), against the bare
// load of the same file in the same run; and the peak memory of an open and of a bare load, each measured in
// a fresh process of its own (this program started again as a probe), per call and per file byte.
#include "capture/CaptureStream.h"
#include "capture/FrameDataLoader.h"
#include "ProcStatus.h"
#include "framefile/DXFrameFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

namespace common = serializer::proto::common;

struct Synthetic
{
    std::string path;
    uint64_t fileSize = 0;
    uint64_t calls = 0;

    explicit Synthetic(uint64_t frameCalls) : calls(frameCalls)
    {
        vastel::FrameDataLoader sample;
        if (sample.Load(VASTEL_SAMPLE_CAPTURE, false) != vastel::kLoadOk)
            return;
        path = (std::filesystem::temp_directory_path() /
                ("vastel-open-bench-" + std::to_string(getpid()) + "-" + std::to_string(calls) + ".capture"))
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
        for (uint64_t i = 0; i < calls; ++i)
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

const Synthetic& Capture(uint64_t calls)
{
    static std::map<uint64_t, std::unique_ptr<Synthetic>> captures;
    auto& capture = captures[calls];
    if (!capture)
        capture = std::make_unique<Synthetic>(calls);
    return *capture;
}

constexpr const char* kProbe = "--open-probe";

// The probe, in a process of its own: the growth of the resident set's high-water mark over one open (with
// regions) or one bare load, and the heap bytes still allocated after it; printed as two numbers.
int Probe(const char* what, const char* path)
{
    const auto heap = []
    {
        const struct mallinfo2 info = mallinfo2();
        return static_cast<uint64_t>(info.uordblks + info.hblkhd);
    };
    bench_support::ResetPeak();
    const uint64_t before = bench_support::StatusKiB("VmRSS:");
    const uint64_t heapBefore = heap();
    uint64_t heapAfter = 0;
    if (std::strcmp(what, "open") == 0)
    {
        vastel::DXFrameFile frame(nullptr);
        if (frame.Open(path, true, false) != vastel::kFrameOk)
            return 1;
        heapAfter = heap();
    }
    else
    {
        vastel::FrameDataLoader loader;
        if (loader.Load(path, false) != vastel::kLoadOk)
            return 1;
        heapAfter = heap();
    }
    const uint64_t peak = bench_support::StatusKiB("VmHWM:");
    std::printf("%llu %llu\n", static_cast<unsigned long long>(peak > before ? (peak - before) * 1024 : 0),
                static_cast<unsigned long long>(heapAfter > heapBefore ? heapAfter - heapBefore : 0));
    return 0;
}

// Runs the probe in a fresh process; false when it failed.
bool RunProbe(const char* what, const std::string& path, uint64_t& peakBytes, uint64_t& heapBytes)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl("/proc/self/exe", "bench_framefile", kProbe, what, path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    unsigned long long peak = 0, heap = 0;
    if (std::sscanf(text.c_str(), "%llu %llu", &peak, &heap) != 2)
        return false;
    peakBytes = peak;
    heapBytes = heap;
    return true;
}

// Peak resident growth and retained heap of an open with regions and of a bare load, each in a process of
// its own, per call of the frame and per byte of the file.
void BM_OpenPeakMemory(benchmark::State& state)
{
    const Synthetic& capture = Capture(static_cast<uint64_t>(state.range(0)));
    if (capture.path.empty())
    {
        state.SkipWithError("no synthetic capture");
        return;
    }
    for (auto _ : state)
    {
        uint64_t openPeak = 0, openHeap = 0, loadPeak = 0, loadHeap = 0;
        if (!RunProbe("open", capture.path, openPeak, openHeap) ||
            !RunProbe("load", capture.path, loadPeak, loadHeap))
        {
            state.SkipWithError("a memory probe failed");
            return;
        }
        const double calls = static_cast<double>(capture.calls);
        const double file = static_cast<double>(capture.fileSize);
        state.counters["open_peak_per_call"] = static_cast<double>(openPeak) / calls;
        state.counters["open_heap_per_call"] = static_cast<double>(openHeap) / calls;
        state.counters["load_peak_per_call"] = static_cast<double>(loadPeak) / calls;
        state.counters["open_peak_per_file_byte"] = static_cast<double>(openPeak) / file;
        state.counters["load_peak_per_file_byte"] = static_cast<double>(loadPeak) / file;
    }
}

// Each iteration times a bare load and a whole open of the same file, alternating which goes first.
void BM_OpenAgainstLoad(benchmark::State& state)
{
    const Synthetic& capture = Capture(static_cast<uint64_t>(state.range(0)));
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
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * capture.calls));
}

} // namespace

BENCHMARK(BM_OpenPeakMemory)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenAgainstLoad)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], kProbe) == 0)
        return Probe(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
