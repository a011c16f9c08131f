// A frame file's whole open (load, naming pass, replay, regions, every call described) of synthetic frames
// of 100 000 and 1 000 000 calls (the sample's frame repeated after its pre-frame lists), against the bare
// load of the same file in the same run; and the peak memory of an open and of a bare load, each measured in
// a fresh process of its own (this program started again as a probe), per call and per file byte; and what
// 512 MiB, 1 GiB and 4 GiB of initial resource data add to a whole open's resident memory against the same
// capture without it, each open in a process of its own.
#include "capture/CaptureStream.h"
#include "capture/FrameDataLoader.h"
#include "capture/calls/CallTokens.h"
#include "CaptureEnd.h"
#include "DataCaptures.h"
#include "OwnProcess.h"
#include "ProcStatus.h"
#include "framefile/DXFrameFile.h"

#include "schema/d3d12/id3d12device_args.pb.h"

#include <benchmark/benchmark.h>

#include <google/protobuf/text_format.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

namespace common = serializer::proto::common;

// The sample's pre-frame lists (with what `preFrame` adds to the first), then its frame repeated to
// frameCalls calls.
void WriteSampleFrame(utility::CaptureStream& writer, const vastel::FrameDataLoader& sample,
                      uint64_t frameCalls, const std::function<void(utility::CaptureStream&)>& preFrame = {})
{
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
    marker(vastel::CaptureRecordKind::PreFrameSection1);
    for (const auto& call : sample.GetPreFrameCalls1())
        write(call);
    if (preFrame)
        preFrame(writer);
    marker(vastel::CaptureRecordKind::PreFrameSection2);
    for (const auto& call : sample.GetPreFrameCalls2())
        write(call);
    token.set_token(static_cast<uint64_t>(vastel::CaptureRecordKind::PayloadSection));
    writer.WriteMessagePair(token, common::BackBufferIndex());
    const auto& frame = sample.GetFrameCalls();
    for (uint64_t i = 0; i < frameCalls; ++i)
        write(frame[i % frame.size()]);
}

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
        writer.OpenWrite(path, 2);
        WriteSampleFrame(writer, sample, calls);
        bench_support::WriteEndOfCapture(writer);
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
    const std::optional<std::string> text = bench_support::RunSelf({kProbe, what, path});
    unsigned long long peak = 0, heap = 0;
    if (!text || std::sscanf(text->c_str(), "%llu %llu", &peak, &heap) != 2)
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

constexpr uint64_t kDataFrameCalls = 100000;
constexpr const char* kDataProbe = "--data-probe";

// The sample's frame of 100 000 calls whose first pre-frame list also makes a buffer for each of the
// captures' states, with and without `mebibytes` of initial data that those states address.
const bench_support::DataCaptures& DataCaptures(uint64_t mebibytes)
{
    static std::map<uint64_t, std::unique_ptr<bench_support::DataCaptures>> captures;
    auto& made = captures[mebibytes];
    if (made)
        return *made;
    vastel::FrameDataLoader sample;
    sample.Load(VASTEL_SAMPLE_CAPTURE, false);
    const uint64_t stateBytes = (mebibytes << 20) / bench_support::DataCaptures::kStates;
    const auto buffers = [stateBytes](utility::CaptureStream& writer)
    {
        serializer::proto::D3D12::ID3D12Device::CreateCommittedResource create;
        google::protobuf::TextFormat::ParseFromString(
            "_self: 0x1001 _pheapproperties { _type { safe: D3D12_HEAP_TYPE_UPLOAD } } _pdesc { _dimension { "
            "safe: D3D12_RESOURCE_DIMENSION_BUFFER } _width: " +
                std::to_string(stateBytes) + " _height: 1 _depthorarraysize: 1 _miplevels: 1 }",
            &create);
        common::FunctionToken token;
        token.set_token(vastel::tokens::D3D12_ID3D12Device_CreateCommittedResource);
        for (uint64_t i = 0; i < bench_support::DataCaptures::kStates; ++i)
        {
            create.set__ppvresource(bench_support::DataCaptures::Resource(i));
            writer.WriteMessagePair(token, create);
        }
    };
    made = std::make_unique<bench_support::DataCaptures>(
        "open-data-" + std::to_string(mebibytes), mebibytes << 20,
        [&](utility::CaptureStream& writer) { WriteSampleFrame(writer, sample, kDataFrameCalls, buffers); });
    return *made;
}

// A whole open (replay and regions) of the capture with initial data and of the same capture without it,
// each in a process of its own: what the data adds to the resident set, in MiB and as a share of the data.
void BM_OpenWithInitialData(benchmark::State& state)
{
    const uint64_t mebibytes = static_cast<uint64_t>(state.range(0));
    const bench_support::DataCaptures& captures = DataCaptures(mebibytes);
    for (auto _ : state)
    {
        bench_support::ProbeFigures with;
        bench_support::ProbeFigures without;
        if (!bench_support::TimeProbe(state, {kDataProbe, captures.WithData()}, &with))
            return;
        if (!bench_support::RunProbe({kDataProbe, captures.WithoutData()}, without))
        {
            state.SkipWithError("the probe without data failed");
            return;
        }
        const double added = (with.rssKiB - without.rssKiB) / 1024.0;
        state.counters["without_rss_added_MiB"] = without.rssKiB / 1024.0;
        state.counters["data_rss_added_MiB"] = added;
        state.counters["data_rss_share"] = added / static_cast<double>(mebibytes);
        state.counters["without_s"] = without.seconds;
    }
}

void InOwnProcess(benchmark::internal::Benchmark* run)
{
    bench_support::InOwnProcess(run, 3);
}

// The probe: one whole open with regions, kept while its figures are taken.
int DataProbe(const char* path)
{
    return bench_support::ProbeStep(
        [&]() -> std::shared_ptr<void>
        {
            auto frame = std::make_shared<vastel::DXFrameFile>(nullptr);
            return frame->Open(path, true, false) == vastel::kFrameOk ? frame : nullptr;
        });
}

} // namespace

BENCHMARK(BM_OpenWithInitialData)->Arg(512)->Arg(1024)->Arg(4096)->Apply(InOwnProcess);
BENCHMARK(BM_OpenPeakMemory)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenAgainstLoad)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], kProbe) == 0)
        return Probe(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], kDataProbe) == 0)
        return DataProbe(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
