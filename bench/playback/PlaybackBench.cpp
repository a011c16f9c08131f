// Commands per second over the loopback channel with the player process, beside a bare TCP echo of the same
// request and reply sizes in the same run; the program prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <thread>

#include "playback/DXPlayback.h"
#include "playback/MemoryChannel.h"
#include "runtime/platform/Paths.h"
#include "runtime/platform/Process.h"
#include "runtime/platform/Socket.h"

namespace
{

using namespace vastel;

struct BenchFrame final : IPlaybackFrameSource
{
    uint64_t PreFrameCallCount() const override { return 100; }
    std::string CapturePath() const override { return "/frames/bench.capture"; }
};

ReplayRequest BenchRequest()
{
    ReplayRequest request;
    request.bytes0.assign(64, 1);
    request.blobs = {{1, 2, std::vector<uint8_t>(32, 3)}, {4, 5, {}}};
    request.refEntries = {{{1, 2, {}}, 3, 4}};
    request.listEntries = {{1, 2, {}, {3, 4, 5}}};
    request.list144 = {1, 2, 3, 4};
    request.pairs = {{1, 2}, {3, 4}};
    return request;
}

// The playback connected to a normal player, shared by the benchmarks of the run.
DXPlayback& Playback()
{
    static BenchFrame frame;
    static DXPlayback playback(frame, PlaybackSettings{});
    static const bool connected = []
    {
        std::unique_ptr<INetworkChannel> none;
        return playback.Connect(none) == kPlaybackOk;
    }();
    if (!connected)
    {
        std::fprintf(stderr, "the player did not connect (QorPlayer must sit next to this program)\n");
        std::abort();
    }
    return playback;
}

// The bytes one exchange moves each way, measured by encoding it over memory.
struct ExchangeSize
{
    size_t request;
    size_t reply;
};

template <class Send, class Answer> ExchangeSize MeasureExchange(Send&& send, Answer&& answer)
{
    auto out = std::make_shared<MemoryChannel::Bytes>();
    channel::ChannelHelper helper(std::make_unique<MemoryChannel>(out));
    send(helper);
    helper.Flush();
    const size_t request = out->output.size();
    out->output.clear();
    answer(helper);
    helper.Flush();
    return {request, out->output.size()};
}

ExchangeSize KeepAliveSize()
{
    return MeasureExchange(
        [](channel::ChannelHelper& h)
        {
            h.SendCommand(channel::kCommandQuery7);
            h.WriteCommand7Request({});
        },
        [](channel::ChannelHelper& h) { h.WriteRecord(Command7Reply{}); });
}

// Writes results back as the stream that carried them.
void WriteStream(channel::ChannelHelper& h, const ReplayResults& results)
{
    for (const auto& r : results.tag1Records)
        h.PutTag1Record(r);
    for (const auto& r : results.tag2Records)
        h.PutTag2Record(r);
    for (const auto& r : results.tag3Records)
        h.PutTag3Record(r);
    for (const auto& r : results.tag4Records)
        h.PutTag4Record(r);
    for (const auto& r : results.tag5Records)
        h.PutTag5Record(r);
    for (const auto& r : results.tag6Lists)
        h.PutTag6Record(r);
    h.PutTag7Record(results.tag7);
    h.PutTag8Record(results.tag8Records);
    if (results.pending)
        h.SetPending();
    h.EndResults();
}

ExchangeSize ReplaySize()
{
    // The reply is what the player sends for the request: read it once from the real player.
    ReplayResults results;
    Playback().ReplayRegion(BenchRequest(), results);
    return MeasureExchange(
        [](channel::ChannelHelper& h)
        {
            h.SendCommand(channel::kCommandReplay);
            h.WriteReplayRequest(BenchRequest());
        },
        [&](channel::ChannelHelper& h)
        {
            for (const auto& r : results.tag1Records)
                h.PutTag1Record(r);
            for (const auto& r : results.tag2Records)
                h.PutTag2Record(r);
            for (const auto& r : results.tag3Records)
                h.PutTag3Record(r);
            for (const auto& r : results.tag4Records)
                h.PutTag4Record(r);
            for (const auto& r : results.tag5Records)
                h.PutTag5Record(r);
            for (const auto& r : results.tag6Lists)
                h.PutTag6Record(r);
            h.PutTag7Record(results.tag7);
            h.PutTag8Record(results.tag8Records);
            h.EndResults();
        });
}

// A bare echo peer: the player program in its echo mode, a separate process as the player is, answering each
// request of the given size with a reply of the given size.
class EchoPeer
{
public:
    explicit EchoPeer(ExchangeSize size) : m_size(size)
    {
        uint16_t port = 0;
        {
            Qor::Platform::TcpListener probe; // a free port for the peer
            probe.Listen(0);
            port = probe.Port();
        }
        const std::string program = Qor::Platform::FolderOf(Qor::Platform::ExecutablePath()) + kPlayerProgram;
        m_peer.Start(program, {"-p", std::to_string(port), "--echo", std::to_string(size.request),
                               std::to_string(size.reply)});
        for (int i = 0; i < 200 && !m_client.Connect("127.0.0.1", port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~EchoPeer()
    {
        m_client.Close();
        if (!m_peer.Wait(std::chrono::seconds(2)))
            m_peer.Kill();
    }
    bool Exchange()
    {
        return m_client.SendAll(m_request.data(), m_size.request) &&
               m_client.ReceiveAll(m_reply.data(), m_size.reply);
    }

private:
    ExchangeSize m_size;
    Qor::Platform::Process m_peer;
    Qor::Platform::TcpSocket m_client;
    std::vector<uint8_t> m_request = std::vector<uint8_t>(m_size.request, 7);
    std::vector<uint8_t> m_reply = std::vector<uint8_t>(m_size.reply);
};

void BM_PlayerKeepAlive(benchmark::State& state)
{
    auto& playback = Playback();
    for (auto _ : state)
        if (playback.KeepAlive() != kPlaybackOk)
            state.SkipWithError("KeepAlive failed");
    state.SetItemsProcessed(state.iterations());
}

void BM_PlayerReplayRegion(benchmark::State& state)
{
    auto& playback = Playback();
    const ReplayRequest request = BenchRequest();
    for (auto _ : state)
    {
        ReplayResults results;
        if (playback.ReplayRegion(request, results) != kPlaybackOk)
            state.SkipWithError("ReplayRegion failed");
        benchmark::DoNotOptimize(results);
    }
    state.SetItemsProcessed(state.iterations());
}

// The client's own share of a replay: encoding the request and decoding the player's stream, over memory.
void BM_ReplayCodecOverMemory(benchmark::State& state)
{
    ReplayResults sample;
    Playback().ReplayRegion(BenchRequest(), sample);
    auto bytes = std::make_shared<MemoryChannel::Bytes>();
    channel::ChannelHelper player(std::make_unique<MemoryChannel>(bytes));
    WriteStream(player, sample);
    bytes->input = bytes->output;
    channel::ChannelHelper client(std::make_unique<MemoryChannel>(bytes));
    const ReplayRequest request = BenchRequest();
    for (auto _ : state)
    {
        bytes->output.clear();
        bytes->position = 0;
        client.WriteReplayRequest(request);
        ReplayResults results;
        client.ReadReplayResults(results);
        benchmark::DoNotOptimize(results);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReplayCodecOverMemory);

// The bare echo of one exchange's sizes.
void BM_Echo(benchmark::State& state, ExchangeSize (*measure)())
{
    EchoPeer peer(measure());
    for (auto _ : state)
        if (!peer.Exchange())
            state.SkipWithError("echo failed");
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PlayerKeepAlive)->MinTime(1.0)->Repetitions(5)->UseRealTime();
BENCHMARK_CAPTURE(BM_Echo, KeepAliveSize, KeepAliveSize)->MinTime(1.0)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_PlayerReplayRegion)->MinTime(1.0)->Repetitions(5)->UseRealTime();
BENCHMARK_CAPTURE(BM_Echo, ReplayRegionSize, ReplaySize)->MinTime(1.0)->Repetitions(5)->UseRealTime();

// Keeps the median rate of every benchmark for the ratios.
class RateReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.aggregate_name == "median")
                if (const auto it = run.counters.find("items_per_second"); it != run.counters.end())
                    rates[run.run_name.function_name] = it->second.value;
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* player, const char* echo)
    {
        const auto p = reporter.rates.find(player);
        const auto e = reporter.rates.find(echo);
        if (p != reporter.rates.end() && e != reporter.rates.end() && e->second > 0)
            std::printf("%s / %s: %.3f (goal 0.8)\n", player, echo, p->second / e->second);
    };
    ratio("BM_PlayerKeepAlive", "BM_Echo/KeepAliveSize");
    ratio("BM_PlayerReplayRegion", "BM_Echo/ReplayRegionSize");
    benchmark::Shutdown();
    return 0;
}
