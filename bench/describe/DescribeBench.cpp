// Describing every call of a synthetic frame of about a million calls (the sample frame's calls with the
// marker, IUnknown and driver-extension calls, repeated; those calls alone; Direct3D 11 device, context,
// video and 11on12 calls alone), against loading it.
#include "describe/Describe.h"

#include "CaptureEnd.h"
#include "capture/CaptureStream.h"
#include "capture/FrameDataLoader.h"
#include "capture/calls/CallTokens.h"

#include "schema/d3d11/id3d11device_args.pb.h"
#include "schema/d3d11/id3d11videocontext_args.pb.h"
#include "schema/d3d11_1/id3d11device1_args.pb.h"
#include "schema/d3d11_1/id3d11devicecontext1_args.pb.h"
#include "schema/d3d11_4/id3d11multithread_args.pb.h"
#include "schema/d3d11on12/d3d11on12_functions_args.pb.h"
#include "schema/plb/plb_functions_args.pb.h"
#include "schema/vrx12ext/vrx12ext_functions_args.pb.h"
#include "schema/windows/iunknown_args.pb.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

namespace common = serializer::proto::common;

constexpr uint64_t kCalls = 1u << 20;

enum Frame
{
    kDescribedFamilies = 0,
    kWithSample = 1,
    kD3D11 = 2,
};

// Direct3D 11 calls with arrays, texts and structures, as a D3D11 frame records them.
struct D3D11Calls
{
    serializer::proto::D3D11::ID3D11Device::CreateTexture2D texture;
    serializer::proto::D3D11::ID3D11Device::CreateInputLayout layout;
    serializer::proto::D3D11::ID3D11Device::CreateQuery query;
    serializer::proto::D3D11::ID3D11VideoContext::VideoProcessorSetStreamSourceRect sourceRect;
    serializer::proto::D3D11_1::ID3D11DeviceContext1::VSSetConstantBuffers1 constants;
    serializer::proto::D3D11_1::ID3D11DeviceContext1::ClearView clear;
    serializer::proto::D3D11_1::ID3D11Device1::OpenSharedResourceByName open;
    serializer::proto::D3D11_4::ID3D11Multithread::SetMultithreadProtected protect;
    serializer::proto::D3D11On12::D3D11On12CreateDevice on12;

    explicit D3D11Calls(std::vector<std::pair<uint64_t, const google::protobuf::Message*>>& mix)
    {
        texture.mutable__pdesc()->set__width(1024);
        for (uint32_t i = 0; i < 3; ++i)
            texture.add__pinitialdata()->set__sysmempitch(4096u >> i);
        texture.set__pptexture2d(0x3001);
        texture.set__self(0x3000);
        for (const char* name : {"POSITION", "NORMAL", "TEXCOORD", "COLOR"})
            layout.add__pinputelementdescs()->set__semanticname(name);
        layout.set__numelements(4);
        layout.set__pshaderbytecodewithinputsignature(std::string(512, 'x'));
        layout.set__bytecodelength(512);
        query.mutable__pquerydesc()->mutable__query()->set_cast(1);
        query.set__ppquery(0x3002);
        sourceRect.set__pvideoprocessor(0x3003);
        sourceRect.set__enable(1);
        sourceRect.mutable__prect()->set__right(1920);
        for (uint64_t b : {0x3004, 0x3005, 0x3006})
            constants.add__ppconstantbuffers(b);
        constants.add__pfirstconstant(0);
        constants.add__pnumconstants(16);
        for (float c : {0.f, 0.25f, 0.5f, 1.f})
            clear.add__color(c);
        clear.add__prect()->set__bottom(64);
        open.set__lpname(std::string("s\0h\0a\0r\0e\0d\0", 12));
        protect.set__bmtprotect(1);
        on12.add__pfeaturelevels()->set_cast(0xb000);
        on12.add__ppcommandqueues(0x3007);
        using namespace vastel::tokens;
        mix.emplace_back(D3D11_ID3D11Device_CreateTexture2D, &texture);
        mix.emplace_back(D3D11_ID3D11Device_CreateInputLayout, &layout);
        mix.emplace_back(D3D11_ID3D11Device_CreateQuery, &query);
        mix.emplace_back(D3D11_ID3D11VideoContext_VideoProcessorSetStreamSourceRect, &sourceRect);
        mix.emplace_back(D3D11_1_ID3D11DeviceContext1_VSSetConstantBuffers1, &constants);
        mix.emplace_back(D3D11_1_ID3D11DeviceContext1_ClearView, &clear);
        mix.emplace_back(D3D11_1_ID3D11Device1_OpenSharedResourceByName, &open);
        mix.emplace_back(D3D11_4_ID3D11Multithread_SetMultithreadProtected, &protect);
        mix.emplace_back(D3D11On12_D3D11On12CreateDevice, &on12);
    }
};

struct Synthetic
{
    std::string path;
    uint64_t calls = 0;
    uint64_t described = 0; // calls whose family has describers today

    // With the sample frame's calls, only with calls of the families described today, or only D3D11 calls.
    explicit Synthetic(Frame frame)
    {
        const bool with_sample = frame == kWithSample;
        vastel::FrameDataLoader sample;
        std::vector<std::pair<uint64_t, const google::protobuf::Message*>> mix;
        const D3D11Calls d3d11(mix);
        if (frame != kD3D11)
            mix.clear();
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
        if (frame != kD3D11)
        {
            mix.emplace_back(plb_plbMarker, &begin);
            mix.emplace_back(windows_IUnknown_AddRef, &addRef);
            mix.emplace_back(windows_IUnknown_QueryInterface, &query);
            mix.emplace_back(vrx12ext_CreateUnorderedAccessView, &uav);
            mix.emplace_back(vrx12ext_CreateCommittedResource, &committed);
            mix.emplace_back(plb_plbMarker, &end);
        }

        path =
            (std::filesystem::temp_directory_path() /
             ("vastel-describe-bench-" + std::to_string(getpid()) + std::to_string(int(frame)) + ".capture"))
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
        bench_support::WriteEndOfCapture(writer);
        writer.Close();
    }
    ~Synthetic() { std::filesystem::remove(path); }
};

const Synthetic& Capture(Frame frame)
{
    static const Synthetic described(kDescribedFamilies);
    static const Synthetic sample(kWithSample);
    static const Synthetic d3d11(kD3D11);
    return frame == kWithSample ? sample : frame == kD3D11 ? d3d11 : described;
}

// Each iteration loads the capture and then describes every loaded call on a fresh root (one writer
// restarted per call), as the frame file builds its call objects; the trees are kept for the whole frame, as
// the call objects keep them, then freed (their heap bytes and the freeing time are counted per call). Only
// the describing is timed by the benchmark; the load is timed beside it, so both rates come from the same run
// and the same machine state.
void BM_DescribeFrameAgainstLoad(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const Synthetic& capture = Capture(static_cast<Frame>(state.range(0)));
    vastel::DescribeContext ctx;
    ctx.Names[0x2006] = "texture";
    double loadSeconds = 0;
    double describeSeconds = 0;
    double freeSeconds = 0;
    double treeBytes = 0;
    // Live heap bytes: valid on every repetition, unlike a resident-set difference after earlier frees.
    const auto heap = []
    {
        const struct mallinfo2 info = mallinfo2();
        return static_cast<double>(info.uordblks + info.hblkhd);
    };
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
        const double heapBefore = heap();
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
        treeBytes += heap() - heapBefore;
        const auto freeStart = Clock::now();
        trees.clear(); // the call objects' trees go with the frame, outside the describing
        freeSeconds += std::chrono::duration<double>(Clock::now() - freeStart).count();
        state.ResumeTiming();
    }
    const double calls = static_cast<double>(state.iterations() * capture.calls);
    state.SetItemsProcessed(static_cast<int64_t>(calls));
    state.counters["load_calls_per_second"] = calls / loadSeconds;
    state.counters["described_share"] =
        static_cast<double>(capture.described) / static_cast<double>(capture.calls);
    // Describe rate over load rate, against the goal of 1.0 or more.
    state.counters["describe_over_load"] = describeSeconds > 0 ? loadSeconds / describeSeconds : 0;
    // What the kept trees hold on the heap, and what freeing them costs, per call.
    state.counters["tree_bytes_per_call"] = treeBytes / calls;
    state.counters["free_ns_per_call"] = freeSeconds * 1e9 / calls;
}

// 1: the sample frame's calls with the described families; 0: the described families alone; 2: D3D11 calls.
BENCHMARK(BM_DescribeFrameAgainstLoad)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
