// Loader throughput on a synthetic capture of a million calls, against bare protobuf parsing of the
// same records from memory; the loader's peak memory against the file size; and what 1 GiB of initial
// resource data adds to a load's resident memory and time, each load in a process of its own.
#include "CaptureEnd.h"
#include "capture/CaptureStream.h"
#include "capture/FrameDataLoader.h"
#include "capture/calls/CallTokens.h"
#include "DataCaptures.h"
#include "OwnProcess.h"

#include "schema/d3d12/id3d12graphicscommandlist_args.pb.h"
#include "schema/d3d12/id3d12object_args.pb.h"

#include <benchmark/benchmark.h>

#include <google/protobuf/arena.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

namespace cl = serializer::proto::D3D12::ID3D12GraphicsCommandList;
namespace common = serializer::proto::common;

// 2^20 is 1,048,576 calls. The payload marker and the end record are not counted, so a full load
// yields exactly this many frame calls, and LoadOnce checks for that number.
constexpr uint64_t kCalls = 1u << 20;

// These tokens label the records in the mix and also serve as case labels in NewCall. A call added
// to the mix needs a case there too, or the bare parse would read its bytes as a BackBufferIndex.
constexpr uint64_t kTokenDraw = vastel::tokens::D3D12_ID3D12GraphicsCommandList_DrawIndexedInstanced;
constexpr uint64_t kTokenTable =
    vastel::tokens::D3D12_ID3D12GraphicsCommandList_SetGraphicsRootDescriptorTable;
constexpr uint64_t kTokenVertices = vastel::tokens::D3D12_ID3D12GraphicsCommandList_IASetVertexBuffers;
constexpr uint64_t kTokenSetName = vastel::tokens::D3D12_ID3D12Object_SetName;

// The payload section's marker, with the token record the calls behind it reuse.
void BeginPayload(utility::CaptureStream& writer, common::FunctionToken& token)
{
    // The caller's token is left holding the section kind, so a new value has to be set before the
    // first call is written.
    token.set_token(static_cast<uint64_t>(vastel::CaptureRecordKind::PayloadSection));
    // The marker goes out as a token followed by an empty message, like a call. That keeps tokens
    // and messages alternating from the first record, which BM_ProtobufParse relies on.
    writer.WriteMessagePair(token, common::BackBufferIndex());
}

// The capture on disk and the same records (everything behind the header) in memory.
struct Synthetic
{
    std::string path;
    std::string records;
    // Size of the whole file, header included. Both throughput benchmarks divide by this same
    // figure, so the ratio of their byte rates is purely a ratio of times.
    uint64_t file_size = 0;

    Synthetic()
    {
        // The process id in the name keeps two runs at the same time from writing to, or removing,
        // each other's file.
        path = (std::filesystem::temp_directory_path() /
                ("vastel-bench-" + std::to_string(getpid()) + ".capture"))
                   .string();
        utility::CaptureStream writer;
        writer.OpenWrite(path, 2);
        common::FunctionToken token;
        BeginPayload(writer, token);

        cl::ResourceBarrier barrier;
        barrier.set__self(0x1302);
        barrier.set__numbarriers(1);
        auto* transition = barrier.add__pbarriers()->mutable__transition();
        transition->set__presource(0x2001);
        transition->set__subresource(0xFFFFFFFF);
        transition->mutable__statebefore()->set_cast(0);
        transition->mutable__stateafter()->set_cast(4);
        cl::DrawIndexedInstanced draw;
        draw.set__self(0x1302);
        draw.set__indexcountperinstance(36);
        draw.set__instancecount(1);
        cl::SetGraphicsRootDescriptorTable table;
        table.set__self(0x1302);
        table.set__rootparameterindex(1);
        table.mutable__basedescriptor()->set__resource(0x1103);
        table.mutable__basedescriptor()->set__absolute(0x8000000040);
        table.mutable__basedescriptor()->set__slot(1);
        cl::IASetVertexBuffers vertices;
        vertices.set__self(0x1302);
        vertices.set__numviews(1);
        auto* view = vertices.add__pviews();
        view->mutable__bufferlocation()->set__resource(0x2003);
        view->mutable__bufferlocation()->set__absolute(0x7000000000);
        view->set__sizeinbytes(36);
        view->set__strideinbytes(12);
        // Names resource 0x2003, the one the vertex buffer view above points into.
        serializer::proto::D3D12::ID3D12Object::SetName name;
        name.set__self(0x2003);
        name.set__name("Triangle vertices");

        // The entries point at the messages built above, which therefore have to outlive the write
        // loop. The same five objects are serialized again and again, so calls of one kind have
        // identical bytes.
        const std::pair<uint64_t, const google::protobuf::Message*> mix[] = {
            {kTokenVertices, &vertices}, {kTokenTable, &table},
            {kTokenDraw, &draw},         {vastel::kTokenResourceBarrier, &barrier},
            {kTokenSetName, &name},
        };
        for (uint64_t i = 0; i < kCalls; ++i)
        {
            // The mix repeats with a period of five: calls 0 to 4 are vertices, table, draw,
            // barrier and name, and call 5 is vertices again. As 1,048,576 = 5 * 209,715 + 1, the
            // last call is a vertices call, and that kind occurs once more than the others.
            const auto& [value, message] = mix[i % std::size(mix)];
            token.set_token(value);
            writer.WriteMessagePair(token, *message);
        }
        // A lone token with no message behind it, so the records in memory end on a token.
        bench_support::WriteEndOfCapture(writer);
        // The size and the records are read back from the file below, so the writer has to be
        // finished with it first.
        writer.Close();
        file_size = std::filesystem::file_size(path);
        std::ifstream in(path, std::ios::binary);
        // Skips the file header, so that records starts at the length of the first token.
        in.seekg(utility::capture_header::kSize);
        records.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~Synthetic() { std::filesystem::remove(path); }
};

// Built on the first call and kept until the process exits, when the file is removed. The
// benchmarks call this ahead of their timing loops, so writing the capture is not measured. A
// probe process never gets here and writes no capture of its own.
const Synthetic& Capture()
{
    static const Synthetic capture;
    return capture;
}

// Loads the capture and drops it again: the loader dies on return, so a caller that times this
// also times the freeing. On failure the error is already set on the state, and the caller has to
// leave its loop.
bool LoadOnce(benchmark::State& state, const Synthetic& capture)
{
    vastel::FrameDataLoader loader;
    // The count is checked as well as the status, so a load that lost calls, or took the marker
    // for one, cannot pass as a fast result.
    if (loader.Load(capture.path, false) != vastel::kLoadOk || loader.GetFrameCalls().size() != kCalls)
    {
        state.SkipWithError("the synthetic capture did not load");
        return false;
    }
    benchmark::DoNotOptimize(loader.GetFrameCalls().data());
    return true;
}

void BM_LoaderLoad(benchmark::State& state)
{
    const Synthetic& capture = Capture();
    for (auto _ : state)
    {
        if (!LoadOnce(state, capture))
        {
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * capture.file_size));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCalls));
}

// One load before any other, so that the heap holds no memory an earlier load freed: the growth of
// the resident set's high-water mark is the load's peak, mapped file pages included.
void BM_LoaderPeakMemory(benchmark::State& state)
{
    // Fetched before the baseline is read, so the in-memory copy of the records belongs to the
    // baseline and not to the load's growth.
    const Synthetic& capture = Capture();
    for (auto _ : state)
    {
        bench_support::ResetPeak();
        const uint64_t before = bench_support::StatusKiB("VmRSS:");
        if (!LoadOnce(state, capture))
        {
            return;
        }
        // The loader is already gone here, but the high-water mark still holds the peak reached
        // while it lived.
        const uint64_t peak = bench_support::StatusKiB("VmHWM:");
        // The growth is in KiB, hence the 1024. For example, 100,000 KiB over a file of 51,200,000
        // bytes gives 2.0. The comparison keeps the unsigned difference from wrapping when the
        // peak is not above the baseline.
        state.counters["peak_rss_per_file_byte"] = static_cast<double>(peak > before ? peak - before : 0) *
                                                   1024.0 / static_cast<double>(capture.file_size);
    }
}

// Creates the empty message that matches a token. The arena owns it, so the pointer is good until
// the arena is destroyed and must not be deleted.
google::protobuf::Message* NewCall(uint64_t token, google::protobuf::Arena* arena)
{
    using google::protobuf::Arena;
    switch (token)
    {
    case kTokenDraw:
        return Arena::CreateMessage<cl::DrawIndexedInstanced>(arena);
    case kTokenTable:
        return Arena::CreateMessage<cl::SetGraphicsRootDescriptorTable>(arena);
    case kTokenVertices:
        return Arena::CreateMessage<cl::IASetVertexBuffers>(arena);
    case kTokenSetName:
        return Arena::CreateMessage<serializer::proto::D3D12::ID3D12Object::SetName>(arena);
    case vastel::kTokenResourceBarrier:
        return Arena::CreateMessage<cl::ResourceBarrier>(arena);
    default:
        // The payload marker's message lands here, since its token is none of the call tokens
        // above.
        return Arena::CreateMessage<common::BackBufferIndex>(arena);
    }
}

// The same records parsed straight from memory: only protobuf, its arena and a vector of pointers.
void BM_ProtobufParse(benchmark::State& state)
{
    const Synthetic& capture = Capture();
    const auto* bytes = reinterpret_cast<const uint8_t*>(capture.records.data());
    const size_t size = capture.records.size();
    for (auto _ : state)
    {
        // Protobuf's default arena, as the loader's: only the file, the stream and the loader differ.
        google::protobuf::Arena arena;
        // Ends up one longer than kCalls, because the payload marker's message is stored along
        // with the calls.
        std::vector<google::protobuf::Message*> calls;
        common::FunctionToken token;
        size_t at = 0;
        bool is_token = true;
        uint64_t value = 0;
        // Each record is a four-byte little-endian length and then that many bytes. A token of n
        // bytes at offset 0 moves the position to 4 and then to 4 + n, where its message's length
        // starts. The closing end-of-capture token has no message: it is parsed, and the loop
        // stops for lack of another length.
        while (at + 4 <= size)
        {
            const uint32_t length = utility::LoadLittleEndian<uint32_t>(bytes + at);
            at += 4;
            if (is_token)
            {
                token.ParseFromArray(bytes + at, static_cast<int>(length));
                // Kept for the next round, where it selects the type of the message that follows.
                value = token.token();
            }
            else
            {
                google::protobuf::Message* call = NewCall(value, &arena);
                call->ParseFromArray(bytes + at, static_cast<int>(length));
                calls.push_back(call);
            }
            at += length;
            is_token = !is_token;
        }
        benchmark::DoNotOptimize(calls.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * capture.file_size));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCalls));
}

constexpr uint64_t kDataCallCount = uint64_t{1} << 17;

// The same 2^17 draws with and without 1 GiB of initial resource data that 4096 states address.
const bench_support::DataCaptures& DataCaptures()
{
    // 1 GiB over 4096 states is 262,144 bytes each, so state 1 addresses the data from offset
    // 262,144. Both files are written on first use, whichever variant runs first, and removed at
    // exit. The lambda leaves out the end-of-capture record because DataCaptures appends it.
    static const bench_support::DataCaptures captures("data", uint64_t{1} << 30,
                                                      [](utility::CaptureStream& writer)
                                                      {
                                                          common::FunctionToken token;
                                                          BeginPayload(writer, token);
                                                          cl::DrawIndexedInstanced draw;
                                                          draw.set__self(0x1302);
                                                          draw.set__indexcountperinstance(36);
                                                          token.set_token(kTokenDraw);
                                                          for (uint64_t i = 0; i < kDataCallCount; ++i)
                                                          {
                                                              writer.WriteMessagePair(token, draw);
                                                          }
                                                      });
    return captures;
}

// Passed by BM_LoadInOwnProcess and recognized by main, which takes the path of the capture as the
// argument after it.
constexpr const char* kProbe = "--probe";

// A load of the capture in a new process of this program: its time and what it added to the resident set.
void BM_LoadInOwnProcess(benchmark::State& state, bool with_data)
{
    const auto& captures = DataCaptures();
    for (auto _ : state)
    {
        // The iteration's time is the one the probe printed, so starting the process and reading
        // its output are not counted.
        if (!bench_support::TimeProbe(state,
                                      {kProbe, with_data ? captures.WithData() : captures.WithoutData()}))
        {
            return;
        }
    }
}

void InOwnProcess(benchmark::internal::Benchmark* run)
{
    // Fifteen repetitions of one iteration each, so fifteen fresh processes per variant.
    bench_support::InOwnProcess(run, 15);
}

BENCHMARK_CAPTURE(BM_LoadInOwnProcess, with_1GiB_data, true)->Apply(InOwnProcess);
BENCHMARK_CAPTURE(BM_LoadInOwnProcess, without_data, false)->Apply(InOwnProcess);

// The probe: one load, with the resident set before and after it and its high-water mark.
int Probe(const std::string& path)
{
    return bench_support::ProbeStep(
        [&]() -> std::shared_ptr<void>
        {
            auto loader = std::make_shared<vastel::FrameDataLoader>();
            const bool loaded = loader->Load(path, false) == vastel::kLoadOk &&
                                loader->GetFrameCalls().size() == kDataCallCount;
            // Returning the loader keeps it alive while ProbeStep reads the resident set;
            // otherwise its memory could be gone by then. Null makes the probe exit with 1, which
            // the parent reports as a failed probe.
            return loaded ? loader : nullptr;
        });
}

// Registered ahead of BM_LoaderLoad so that it runs first in the default order. The own-process
// benchmarks registered above it do their loads in child processes and leave this heap untouched.
BENCHMARK(BM_LoaderPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoaderLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ProtobufParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the loader's throughput as a share of bare protobuf's once both have run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            const auto found = run.counters.find("bytes_per_second");
            if (found != run.counters.end())
            {
                // Benchmarks that never set their processed bytes have no such counter and are
                // passed over. A name reported again replaces its earlier rate.
                m_rates[run.benchmark_name()] = found->second.value;
            }
        }
        // The base class prints the table, so without this call no results would appear.
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // The library adds the minimum time to the name. Changing MinTime in either registration
        // means changing the key here, or the ratio line silently disappears. It is also left out
        // when a filter runs just one of the two.
        const auto loader = m_rates.find("BM_LoaderLoad/min_time:2.000");
        const auto parse = m_rates.find("BM_ProtobufParse/min_time:2.000");
        if (loader != m_rates.end() && parse != m_rates.end() && parse->second > 0)
        {
            std::printf("loader / bare protobuf throughput: %.2f (file of %llu bytes, %llu calls)\n",
                        loader->second / parse->second, static_cast<unsigned long long>(Capture().file_size),
                        static_cast<unsigned long long>(kCalls));
        }
    }

private:
    std::map<std::string, double> m_rates;
};

} // namespace

int main(int argc, char** argv)
{
    // Checked before the library starts, so that a probe does its single load and exits without
    // running benchmarks. RunSelf passes a program name, the flag and the path, which makes three
    // arguments.
    if (argc == 3 && std::string(argv[1]) == kProbe)
    {
        return Probe(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
