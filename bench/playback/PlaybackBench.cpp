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

// One command with the player and one bare echo of the same sizes per iteration, timed apart and in
// alternating order, so that a load change on the machine affects both sides of the ratio alike.
template <class Command> void RunBesideEcho(benchmark::State& state, ExchangeSize size, Command&& command)
{
    using Clock = std::chrono::steady_clock;
    EchoPeer peer(size);
    Clock::duration player{}, echo{};
    bool echoFirst = false;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        const bool ok0 = echoFirst ? peer.Exchange() : command();
        const auto t1 = Clock::now();
        const bool ok1 = echoFirst ? command() : peer.Exchange();
        const auto t2 = Clock::now();
        if (!ok0 || !ok1)
            state.SkipWithError("an exchange failed");
        (echoFirst ? echo : player) += t1 - t0;
        (echoFirst ? player : echo) += t2 - t1;
        echoFirst = !echoFirst;
    }
    const double n = static_cast<double>(state.iterations());
    const double playerSeconds = std::chrono::duration<double>(player).count();
    const double echoSeconds = std::chrono::duration<double>(echo).count();
    state.counters["player_commands_per_s"] = n / playerSeconds;
    state.counters["echo_exchanges_per_s"] = n / echoSeconds;
    state.counters["ratio"] = echoSeconds / playerSeconds;
}

void BM_KeepAliveBesideEcho(benchmark::State& state)
{
    auto& playback = Playback();
    RunBesideEcho(state, KeepAliveSize(), [&] { return playback.KeepAlive() == kPlaybackOk; });
}

void BM_ReplayRegionBesideEcho(benchmark::State& state)
{
    auto& playback = Playback();
    const ReplayRequest request = BenchRequest();
    RunBesideEcho(state, ReplaySize(),
                  [&]
                  {
                      ReplayResults results;
                      const bool ok = playback.ReplayRegion(request, results) == kPlaybackOk;
                      benchmark::DoNotOptimize(results);
                      return ok;
                  });
}

BENCHMARK(BM_KeepAliveBesideEcho)->MinTime(2.0)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_ReplayRegionBesideEcho)->MinTime(2.0)->Repetitions(3)->UseRealTime();

// Keeps the median ratio of every paired benchmark.
class RateReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.aggregate_name == "median")
                if (const auto it = run.counters.find("ratio"); it != run.counters.end())
                    ratios[run.run_name.function_name] = it->second.value;
    }
    std::map<std::string, double> ratios;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [name, ratio] : reporter.ratios)
        std::printf("%s: commands per second at %.3f of the bare echo (goal 0.8)\n", name.c_str(), ratio);
    benchmark::Shutdown();
    return 0;
}
