// What the erg queries cost when many draws read a buffer that the frame's submissions wrote: captures grown
// along one axis at a time, each written through the capture writer and opened whole, then every draw's
// geometry asked for as a host would (each answer dropped before the next). Compare the two sizes of one
// benchmark: draws reading 256 bytes of a 64 MiB buffer written once (5 and 400 draws: time per draw), 1,000
// draws after one submission of one or of 64,000 small writes (time per draw), and a 16 MiB buffer that 40
// or 160 submissions each write, a draw after each (peak resident growth over the queries).
#include "CallNames.h"
#include "CaptureDescription.h"
#include "ProcStatus.h"
#include "framefile/DXFrameFile.h"
#include "framefile/ErgQueries.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

constexpr uint64_t kBuffer = 0x20;
constexpr uint64_t kList = 0x30;

struct Submission
{
    // Writes of `size` bytes each at inside offsets `stride` apart, from the resource data after the
    // initial bytes.
    uint64_t writes = 1;
    uint64_t size = 256;
    uint64_t stride = 256;
    uint64_t drawsAfter = 1;
};

// One buffer of `bytes` initial bytes and the list 0x30; then per submission its writes and the draws
// after it, each reading the first 256 bytes of the buffer.
std::string Frame(uint64_t bytes, const std::vector<Submission>& submissions)
{
    uint64_t written = 0;
    for (const Submission& s : submissions)
        written += s.writes * s.size;
    const std::string list = "call ID3D12GraphicsCommandList::";
    const std::string self = " { _self: " + std::to_string(kList) + " ";
    std::string text = "api D3D12\npre-frame-1\ncall ID3D12Device::CreateCommittedResource { _self: 1 "
                       "_ppvresource: " +
                       std::to_string(kBuffer) +
                       " _pheapproperties { _type { safe: D3D12_HEAP_TYPE_UPLOAD } } _pdesc { _dimension { "
                       "safe: D3D12_RESOURCE_DIMENSION_BUFFER } _width: " +
                       std::to_string(bytes) + " _height: 1 _depthorarraysize: 1 _miplevels: 1 } }\n" +
                       "initial-state { resource: " + std::to_string(kBuffer) +
                       " offset: 0 size: " + std::to_string(bytes) +
                       " initial_state: 0 state: 0 }\ninitial-data fill " + std::to_string(bytes + written) +
                       " 7\ncall ID3D12Device::CreateCommandList { _self: 1 _type { safe: "
                       "D3D12_COMMAND_LIST_TYPE_DIRECT } _ppcommandlist: " +
                       std::to_string(kList) + " }\npayload back-buffer 0\n";
    text += list + "IASetVertexBuffers" + self +
            "_startslot: 0 _numviews: 1 _pviews { _bufferlocation { _resource: " + std::to_string(kBuffer) +
            " _offset: 0 } _sizeinbytes: 256 _strideinbytes: 16 } }\n";
    uint64_t from = bytes;
    for (const Submission& s : submissions)
    {
        text +=
            "call ID3D12CommandQueue::ExecuteCommandLists { _self: 2 _numcommandlists: 1 _ppcommandlists: " +
            std::to_string(kList) + "\n";
        for (uint64_t w = 0; w < s.writes; ++w, from += s.size)
            text += " _updates { resource: " + std::to_string(kBuffer) + " offset: " + std::to_string(from) +
                    " size: " + std::to_string(s.size) +
                    " inside_offset: " + std::to_string((w * s.stride) % (bytes - s.size + 1)) + " }\n";
        text += "}\n";
        for (uint64_t d = 0; d < s.drawsAfter; ++d)
            text += list + "DrawInstanced" + self + "_vertexcountperinstance: 3 _instancecount: 1 }\n";
    }
    return text + list + "Close" + self + "}\nend\n";
}

class Capture
{
public:
    Capture(const std::string& name, const std::string& frame)
        : m_path((std::filesystem::temp_directory_path() /
                  ("vastel-contents-bench-" + name + "-" + std::to_string(getpid()) + ".capture"))
                     .string())
    {
        vastel::capture_writer::Options options;
        options.resolve_call = vastel::capture_writer::CatalogueResolver();
        m_error = vastel::capture_writer::WriteCapture(frame, m_path, options);
    }
    ~Capture() { std::filesystem::remove(m_path); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    const std::string& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }

private:
    std::string m_path;
    std::string m_error;
};

const Capture& Made(const std::string& name, const std::string& frame)
{
    static std::map<std::string, std::unique_ptr<Capture>> captures;
    auto& made = captures[name];
    if (!made)
        made = std::make_unique<Capture>(name, frame);
    return *made;
}

// Each iteration opens the capture afresh (not timed), so every version's contents start uncomputed, then
// asks every erg for its geometry (timed); the peak resident growth over the queries of the last iteration
// is a counter.
void QueryEveryErg(benchmark::State& state, const Capture& capture)
{
    if (!capture.Error().empty())
    {
        state.SkipWithError(capture.Error().c_str());
        return;
    }
    uint64_t ergs = 0;
    double peakMiB = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto frame = std::make_unique<vastel::DXFrameFile>(nullptr);
        if (frame->Open(capture.Path(), true, false) != vastel::kFrameOk)
        {
            state.SkipWithError("the capture did not open");
            return;
        }
        const auto regions = frame->GetAPIRegions(vastel::kRegionErg);
        ergs = regions.size();
        bench_support::ResetPeak();
        const uint64_t before = bench_support::StatusKiB("VmRSS:");
        state.ResumeTiming();
        for (const auto& erg : regions)
        {
            vastel::ErgGeometry geometry;
            benchmark::DoNotOptimize(vastel::GeometryAtErg(erg, &geometry));
            if (geometry.vertexBuffers.empty() || geometry.vertexBuffers[0].data.Size() != 256)
                state.SkipWithError("a draw read no vertex bytes");
        }
        state.PauseTiming();
        const uint64_t peak = bench_support::StatusKiB("VmHWM:");
        peakMiB = peak > before ? static_cast<double>(peak - before) / 1024.0 : 0;
        frame.reset();
        state.ResumeTiming();
    }
    state.counters["ergs"] = static_cast<double>(ergs);
    state.counters["per_erg"] =
        benchmark::Counter(static_cast<double>(ergs),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_rss_growth_MiB"] = peakMiB;
}

void BM_DrawsReadingOneWrittenBuffer(benchmark::State& state)
{
    const uint64_t draws = static_cast<uint64_t>(state.range(0));
    QueryEveryErg(state, Made("draws-" + std::to_string(draws),
                              Frame(uint64_t{64} << 20, {Submission{1, 256, 256, draws}})));
}

void BM_DrawsAfterManyWrites(benchmark::State& state)
{
    const uint64_t writes = static_cast<uint64_t>(state.range(0));
    QueryEveryErg(state, Made("writes-" + std::to_string(writes),
                              Frame(uint64_t{256} << 10, {Submission{writes, 4, 4, 1000}})));
}

void BM_SubmissionsWritingOneBuffer(benchmark::State& state)
{
    const uint64_t submissions = static_cast<uint64_t>(state.range(0));
    QueryEveryErg(state, Made("submissions-" + std::to_string(submissions),
                              Frame(uint64_t{16} << 20,
                                    std::vector<Submission>(submissions, Submission{1, 256, 4096, 1}))));
}

} // namespace

BENCHMARK(BM_DrawsReadingOneWrittenBuffer)->Arg(5)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DrawsAfterManyWrites)->Arg(1)->Arg(64000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SubmissionsWritingOneBuffer)->Arg(40)->Arg(160)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
