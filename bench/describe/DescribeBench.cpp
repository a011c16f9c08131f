// Describing every call of a synthetic frame of about a million calls (the sample frame's calls with the
// marker, IUnknown and driver-extension calls, repeated; and those calls alone), against loading it.
#include "describe/Describe.h"

#include "capture/CaptureStream.h"
#include "capture/FrameDataLoader.h"
#include "capture/calls/CallTokens.h"

#include "schema/plb/plb_functions_args.pb.h"
#include "schema/vrx12ext/vrx12ext_functions_args.pb.h"
#include "schema/windows/iunknown_args.pb.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

namespace common = serializer::proto::common;

constexpr uint64_t kCalls = 1u << 20;

struct Synthetic
{
    std::string path;
    uint64_t calls = 0;
    uint64_t described = 0; // calls whose family has describers today

    // With the sample frame's calls, or only with calls of the families described today.
    explicit Synthetic(bool with_sample)
    {
        vastel::FrameDataLoader sample;
        std::vector<std::pair<uint64_t, const google::protobuf::Message*>> mix;
        if (with_sample && sample.Load(VASTEL_SAMPLE_CAPTURE, false) == vastel::kLoadOk)
            for (const auto& call : sample.GetFrameCalls())
                mix.emplace_back(call.token, call.message);

        serializer::proto::plb::plbMarker begin, end;
        begin.mutable__type()->set_safe(serializer::proto::plb::plbBeginResourceBarrier);
        begin.set__marker_id(1);
        begin.set__self(0x1302);
        end = begin;
        end.mutable__type()->set_safe(serializer::proto::plb::plbEndResourceBarrier);
        serializer::proto::windows::IUnknown::AddRef addRef;
        addRef.set__self(0x2003);
        addRef.set__return_value(2);
        serializer::proto::windows::IUnknown::QueryInterface query;
        query.mutable__riid()->set__data1(0x189819f1);
        for (uint32_t b : {0xbe, 0x54, 0x18, 0x21, 0x33, 0x9b, 0x85, 0xf7})
            query.mutable__riid()->add__data4(b);
        query.set__ppvobject(0x1001);
        query.set__self(0x1001);
        serializer::proto::vrx12ext::CreateUnorderedAccessView uav;
        uav.set__presource(0x2006);
        uav.mutable__destdescriptor()->set__resource(0x1101);
        uav.mutable__destdescriptor()->set__offset(64);
        serializer::proto::vrx12ext::CreateCommittedResource committed;
        committed.mutable__heapflags()->set_cast(0x44);
        using namespace vastel::tokens;
        mix.emplace_back(plb_plbMarker, &begin);
        mix.emplace_back(windows_IUnknown_AddRef, &addRef);
        mix.emplace_back(windows_IUnknown_QueryInterface, &query);
        mix.emplace_back(vrx12ext_CreateUnorderedAccessView, &uav);
        mix.emplace_back(vrx12ext_CreateCommittedResource, &committed);
        mix.emplace_back(plb_plbMarker, &end);

        path =
            (std::filesystem::temp_directory_path() / ("vastel-describe-bench-" + std::to_string(getpid()) +
                                                       (with_sample ? "-sample" : "-described") + ".capture"))
                .string();
        utility::CaptureStream writer;
        common::FunctionToken token;
        const auto write = [&](uint64_t value, const google::protobuf::Message& message)
        {
            token.set_token(value);
            writer.WriteMessagePair(token, message);
        };
        writer.OpenWrite(path, 2);
        write(static_cast<uint64_t>(vastel::CaptureRecordKind::PayloadSection), common::BackBufferIndex());
        CallParam root;
        CallParamWriter w(root);
        vastel::DescribeContext ctx;
        for (uint64_t i = 0; i < kCalls; ++i)
        {
            const auto& [value, message] = mix[i % mix.size()];
            write(value, *message);
            if (i < mix.size())
                described += DescribeCallByToken(value, *message, w, ctx) == 0 ? 1 : 0;
        }
        described = described * kCalls / mix.size();
        calls = kCalls;
        writer.Close();
    }
    ~Synthetic() { std::filesystem::remove(path); }
};

const Synthetic& Capture(bool with_sample)
{
    static const Synthetic sample(true);
    static const Synthetic described(false);
    return with_sample ? sample : described;
}

// Each iteration loads the capture and then describes every loaded call on a fresh root (one writer
// restarted per call), as the frame file builds its call objects; the trees are kept for the whole frame, as
// the call objects keep them. Only the describing is timed by the benchmark; the load is timed beside it, so
// both rates come from the same run and the same machine state.
void BM_DescribeFrameAgainstLoad(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const Synthetic& capture = Capture(state.range(0) != 0);
    vastel::DescribeContext ctx;
    ctx.Names[0x2006] = "texture";
    double loadSeconds = 0;
    double describeSeconds = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto loadStart = Clock::now();
        vastel::FrameDataLoader loader;
        if (loader.Load(capture.path, false) != vastel::kLoadOk)
        {
            state.SkipWithError("the synthetic capture did not load");
            return;
        }
        loadSeconds += std::chrono::duration<double>(Clock::now() - loadStart).count();
        std::vector<std::vector<CallParam>> trees;
        trees.reserve(loader.GetFrameCalls().size());
        state.ResumeTiming();
        const auto describeStart = Clock::now();
        CallParam root;
        CallParamWriter writer(root);
        for (const auto& call : loader.GetFrameCalls())
        {
            ctx.CurrentCallIndex = static_cast<uint64_t>(call.index);
            root = CallParam();
            DescribeCallByToken(call.token, *call.message, writer.Restart(root), ctx);
            trees.push_back(std::move(root.children));
        }
        benchmark::DoNotOptimize(trees.data());
        describeSeconds += std::chrono::duration<double>(Clock::now() - describeStart).count();
        state.PauseTiming();
        trees.clear(); // the call objects' trees go with the frame, outside the describing
        state.ResumeTiming();
    }
    const double calls = static_cast<double>(state.iterations() * capture.calls);
    state.SetItemsProcessed(static_cast<int64_t>(calls));
    state.counters["load_calls_per_second"] = calls / loadSeconds;
    state.counters["described_share"] =
        static_cast<double>(capture.described) / static_cast<double>(capture.calls);
    // Describe rate over load rate, against the goal of 1.0 or more.
    state.counters["describe_over_load"] = describeSeconds > 0 ? loadSeconds / describeSeconds : 0;
}

// 1: the sample frame's calls with the described families; 0: the described families alone.
BENCHMARK(BM_DescribeFrameAgainstLoad)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
