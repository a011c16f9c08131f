// Block-compressed decoding speed: full Read passes and bare block decodes per family, beside
// libsquish's and the ASTC codec's own image decompression, with the ratios printed at the end.
#include <benchmark/benchmark.h>

#include <astcenc.h>
#include <squish.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BenchContent.h"
#include "pixels/bc/AstcDecoder.h"
#include "pixels/bc/BlockDecoders.h"
#include "vastel/PixelFormat.h"

namespace
{

// Measures how fast each block format decodes and prints our rates against those of the reference
// libraries. The main function encodes one shared picture per entry of Families, then registers
// benchmarks named kind/family that fetch the bytes through Content. Each benchmark reports an
// Mpixel/s counter through SetRate. RatioReporter collects those counters by benchmark name while
// the run goes on and afterwards pairs them by that name, so the names tie registration, ratios
// and goals together. Encoding has to finish before the run, because the content cache has no
// lock.
constexpr int kSize = 256;

// Built on the first call and kept for the whole program, so the families that encode it start
// from the same pixels.
const bcbench::Picture& SharedPicture()
{
    static const bcbench::Picture picture = bcbench::MakePicture(kSize, kSize);
    return picture;
}

// One row of the benchmark table. The key, the block size and the encoder must describe the same
// format, since block counts and offsets are computed from these fields alone.
struct Family
{
    const char* name;
    // Used to look up the pixel format in ReadPass and Range; the bare decodes do not need it.
    Qor::FormatKey key;
    // Block size in texels and in bytes; BlockDecode steps through the content by blockBytes.
    unsigned blockW, blockH, blockBytes;
    std::function<std::vector<uint8_t>(const bcbench::Picture&)> encode;
    std::function<void(const uint8_t*)> decodeBlock; // the bare decode of one block
    // The bare decode of a run of one block row's blocks, where the codec decodes runs.
    std::function<void(const uint8_t*, unsigned)> decodeRun = nullptr;
};

// The decoded caches the bare decodes write into (kept alive so the work is not optimised away).
Qor::Bc1Palette g_bc1;
// BC5 fills both entries, one per channel; BC3 alpha and BC4 use only the first.
Qor::Bc4Palette g_bc4[2];
Qor::Bc6hPixelBlock g_bc6;
Qor::Bc7PixelBlock g_bc7;
Qor::DecodedEtcColorBlock g_etc;
Qor::DecodedEacChannelBlock g_eac;
// Sized for 12x12, the largest footprint in the table, with four floats per texel; smaller blocks
// use the front part.
float g_astc[12 * 12 * 4];
// One output block for each block of a call. These globals have no lock, which holds because the
// benchmarks that write them run on one thread; BlockDecode with several threads would race on
// them.
float g_astcRun[Qor::kAstcBlocksPerCall][12 * 12 * 4];

// The footprint is a template argument so that each instance fits the plain signature of
// decodeRun. The count must not exceed kAstcBlocksPerCall, the size of both arrays; only the first
// count pointers are set.
template <unsigned W, unsigned H> void DecodeAstcRun(const uint8_t* bytes, unsigned count)
{
    float* texels[Qor::kAstcBlocksPerCall];
    for (unsigned i = 0; i < count; ++i)
        texels[i] = g_astcRun[i];
    Qor::DecodeAstcBlocks(W, H, bytes, count, texels);
}

// Random blocks with their mode bits forced, the modes taking turns: every mode's decode in one
// picture (the encoders above write one mode each).
std::vector<uint8_t> MixedModeBlocks(const bcbench::Picture& picture, bool bc6h)
{
    // The 14 BC6H mode codes. The first two are 2 bits long and the others 5 bits.
    static constexpr uint8_t kBc6hCodes[] = {0x00, 0x01, 0x02, 0x06, 0x0A, 0x0E, 0x12,
                                             0x16, 0x1A, 0x1E, 0x03, 0x07, 0x0B, 0x0F};
    const size_t blocks = size_t((picture.width + 3) / 4) * size_t((picture.height + 3) / 4);
    std::vector<uint8_t> bytes(blocks * 16);
    // A fixed start value gives the same blocks on each run. The top byte of the state is used
    // because the low bits of such a generator repeat after short periods.
    uint32_t state = 12345;
    for (uint8_t& b : bytes)
        b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    for (size_t i = 0; i < blocks; ++i)
    {
        // A BC7 mode is the number of 0 bits below the lowest 1 bit. For i = 10 the mode is 2:
        // 0xFF shifted by 3, with bit 2 set and cut to a byte, is 0xFC, which ends in 100. The
        // bits above the mode stay random.
        uint8_t& first = bytes[i * 16];
        if (!bc6h)
            first = uint8_t(((first << (i % 8 + 1)) | (1u << (i % 8))) & 0xFF);
        else
        {
            const uint8_t code = kBc6hCodes[i % std::size(kBc6hCodes)];
            // Only the bits of the code itself are replaced: 0xFF with code 0x06 becomes 0xE6,
            // while code 0x01 changes just the low two bits.
            first = uint8_t(code < 2 ? (first & ~3u) | code : (first & ~31u) | code);
        }
    }
    return bytes;
}

// The table is built once and never changes, so references to its elements stay valid; the
// registered lambdas rely on that. The all_modes rows reuse the key and decoder of their format
// and differ in content only. ETC1 goes through the ETC2 decoder, since ETC2 extends ETC1.
const std::vector<Family>& Families()
{
    using Qor::MakeDxgiFormatKey;
    using Qor::MakeOpenGlInternalFormatKey;
    using Qor::MakeVulkanFormatKey;
    static const std::vector<Family> families = {
        {"BC1", MakeDxgiFormatKey(71), 4, 4, 8,
         [](auto& p) { return bcbench::EncodeSquish(p, squish::kDxt1); },
         [](const uint8_t* b) { Qor::BuildBc1Palette(g_bc1, b, true); }},
        {"BC3", MakeDxgiFormatKey(77), 4, 4, 16,
         [](auto& p) { return bcbench::EncodeSquish(p, squish::kDxt5); },
         [](const uint8_t* b)
         {
             // The first 8 bytes of a BC3 block hold alpha and the last 8 the colours.
             Qor::BuildBc4PaletteUnsigned(g_bc4[0], b);
             Qor::BuildBc1Palette(g_bc1, b + 8, false);
         }},
        {"BC4", MakeDxgiFormatKey(80), 4, 4, 8,
         [](auto& p) { return bcbench::EncodeSquish(p, squish::kBc4); },
         [](const uint8_t* b) { Qor::BuildBc4PaletteUnsigned(g_bc4[0], b); }},
        {"BC5", MakeDxgiFormatKey(83), 4, 4, 16,
         [](auto& p) { return bcbench::EncodeSquish(p, squish::kBc5); },
         [](const uint8_t* b)
         {
             // A BC5 block is two BC4 blocks, one per channel.
             Qor::BuildBc4PaletteUnsigned(g_bc4[0], b);
             Qor::BuildBc4PaletteUnsigned(g_bc4[1], b + 8);
         }},
        {"BC6H", MakeDxgiFormatKey(95), 4, 4, 16, bcbench::EncodeBc6hUnsigned,
         [](const uint8_t* b) { Qor::DecodeBc6hBlockUnsigned(g_bc6, b); }},
        {"BC7", MakeDxgiFormatKey(98), 4, 4, 16, bcbench::EncodeBc7,
         [](const uint8_t* b) { Qor::DecodeBc7PixelBlock(g_bc7, b); }},
        {"BC6H_all_modes", MakeDxgiFormatKey(95), 4, 4, 16, [](auto& p) { return MixedModeBlocks(p, true); },
         [](const uint8_t* b) { Qor::DecodeBc6hBlockUnsigned(g_bc6, b); }},
        {"BC7_all_modes", MakeDxgiFormatKey(98), 4, 4, 16, [](auto& p) { return MixedModeBlocks(p, false); },
         [](const uint8_t* b) { Qor::DecodeBc7PixelBlock(g_bc7, b); }},
        {"ETC1", MakeOpenGlInternalFormatKey(0x8D64), 4, 4, 8, bcbench::EncodeEtc1,
         [](const uint8_t* b) { Qor::DecodeEtc2ColorBlock(g_etc, b); }},
        {"ETC2", MakeOpenGlInternalFormatKey(0x9274), 4, 4, 8, bcbench::EncodeEtc2,
         [](const uint8_t* b) { Qor::DecodeEtc2ColorBlock(g_etc, b); }},
        {"EAC", MakeOpenGlInternalFormatKey(0x9270), 4, 4, 8, bcbench::EncodeEacR11,
         [](const uint8_t* b) { Qor::DecodeEacBlockUnsigned(g_eac, b); }},
        {"ASTC4x4", MakeVulkanFormatKey(157), 4, 4, 16, [](auto& p) { return bcbench::EncodeAstc(p, 4, 4); },
         [](const uint8_t* b) { Qor::DecodeAstcBlock(4, 4, b, g_astc); }, DecodeAstcRun<4, 4>},
        {"ASTC8x8", MakeVulkanFormatKey(171), 8, 8, 16, [](auto& p) { return bcbench::EncodeAstc(p, 8, 8); },
         [](const uint8_t* b) { Qor::DecodeAstcBlock(8, 8, b, g_astc); }, DecodeAstcRun<8, 8>},
        {"ASTC12x12", MakeVulkanFormatKey(183), 12, 12, 16,
         [](auto& p) { return bcbench::EncodeAstc(p, 12, 12); },
         [](const uint8_t* b) { Qor::DecodeAstcBlock(12, 12, b, g_astc); }, DecodeAstcRun<12, 12>},
    };
    return families;
}

// Encodes a family on its first request and returns the stored bytes afterwards. The name is the
// cache key, so names must be unique. The returned reference stays valid when other families are
// added, as std::map does not move its elements.
const std::vector<uint8_t>& Content(const Family& family)
{
    static std::map<std::string, std::vector<uint8_t>> cache;
    auto it = cache.find(family.name);
    if (it == cache.end())
        it = cache.emplace(family.name, family.encode(SharedPicture())).first;
    return it->second;
}

// The encoded picture as a plane of the family's format.
Qor::PixelPlane PictureOf(const Family& family)
{
    // A reference into the cache, which outlives the plane built on it.
    const auto& bytes = Content(family);
    Qor::PixelPlane plane;
    plane.m_data = Qor::ByteView(nullptr, bytes.data(), bytes.size());
    plane.m_width = plane.m_height = kSize;
    return plane;
}

// The counter holds the megapixels of all iterations, and kIsRate divides it by the elapsed time.
// 100 passes over 65536 pixels in 0.01 s give 655.36 Mpixel/s. Counters are summed over threads,
// so a threaded run shows its total rate.
void SetRate(benchmark::State& state, double pixelsPerIteration)
{
    state.counters["Mpixel/s"] = benchmark::Counter(pixelsPerIteration * double(state.iterations()) / 1e6,
                                                    benchmark::Counter::kIsRate);
}

// Reads every pixel through the format's stream, as a caller of the library would. In threaded
// runs each thread has its own plane and stream and shares only the format and the encoded bytes.
void ReadPass(benchmark::State& state, const Family& family)
{
    const Qor::PixelPlane plane = PictureOf(family);
    const Qor::PixelFormat* format = Qor::FindPixelFormat(family.key);
    // Created before the loop, so its cost is not timed; each pass starts again with Reset.
    auto stream = format->CreateInputStream(plane);
    double sum = 0;
    for (auto _ : state)
    {
        stream->Reset();
        while (!stream->AtEnd())
            sum += stream->Read().m_value[1];
    }
    // Using the sum keeps the compiler from removing the reads.
    benchmark::DoNotOptimize(sum);
    SetRate(state, double(kSize) * kSize);
}

// The value range of the whole picture (block formats scan it through their own decode).
void Range(benchmark::State& state, const Family& family)
{
    const Qor::PixelPlane plane = PictureOf(family);
    const Qor::PixelFormat* format = Qor::FindPixelFormat(family.key);
    for (auto _ : state)
    {
        // A new range for each pass, so none starts from the limits found by the one before.
        Qor::PixelRange range;
        format->ComputeRange(range, plane);
        benchmark::DoNotOptimize(range);
    }
    SetRate(state, double(kSize) * kSize);
}

// Times the decoder alone, without stream or format. Families with decodeRun get several blocks
// per call, the others one at a time.
void BlockDecode(benchmark::State& state, const Family& family)
{
    const auto& bytes = Content(family);
    const size_t blocks = bytes.size() / family.blockBytes;
    // Blocks per row, rounded up: 256 texels in 12x12 blocks make 22.
    const size_t across = (kSize + family.blockW - 1) / family.blockW;
    for (auto _ : state)
    {
        // A run stays within one block row. The last call of a row takes what is left: if a call
        // took 8 blocks, a row of 22 would go as 8, 8 and 6.
        if (family.decodeRun)
            for (size_t row = 0; row < blocks / across; ++row)
                for (size_t i = 0; i < across; i += Qor::kAstcBlocksPerCall)
                    family.decodeRun(&bytes[(row * across + i) * family.blockBytes],
                                     unsigned(std::min<size_t>(Qor::kAstcBlocksPerCall, across - i)));
        else
            for (size_t i = 0; i < blocks; ++i)
                family.decodeBlock(&bytes[i * family.blockBytes]);
        // Makes the compiler treat the global outputs as read, so the decodes are not dropped.
        benchmark::ClobberMemory();
    }
    // Counts whole blocks, including texels beyond the picture's edge: for 12x12 that is 484 * 144
    // = 69696 pixels per pass, against 65536 in the whole-picture benchmarks.
    SetRate(state, double(blocks) * family.blockW * family.blockH);
}

// The flags must name the format that the family was encoded with, because squish takes the block
// size and layout from them.
void SquishDecompress(benchmark::State& state, const Family& family, int flags)
{
    const auto& bytes = Content(family);
    // Allocated outside the loop, so only the decompression is timed.
    std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        squish::DecompressImage(rgba.data(), kSize, kSize, bytes.data(), flags);
        benchmark::ClobberMemory();
    }
    SetRate(state, double(kSize) * kSize);
}

// The reference for ASTC: one thread, decoding the whole picture into float RGBA. The context can
// only decompress.
void AstcencDecompress(benchmark::State& state, const Family& family)
{
    const auto& bytes = Content(family);
    astcenc_config config{};
    astcenc_config_init(ASTCENC_PRF_HDR, family.blockW, family.blockH, 1, ASTCENC_PRE_FASTEST,
                        ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* context = nullptr;
    if (astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
    {
        // The benchmark ends without a rate, so the reporter stores nothing and prints no ratio
        // for it.
        state.SkipWithError("no codec context");
        return;
    }
    std::vector<float> texels(size_t(kSize) * kSize * 4);
    void* slice = texels.data();
    astcenc_image image{kSize, kSize, 1, ASTCENC_TYPE_F32, &slice};
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    for (auto _ : state)
    {
        astcenc_decompress_image(context, bytes.data(), bytes.size(), &image, &swizzle, 0);
        // The context keeps the progress of the current image and has to be reset before it
        // decodes the next one.
        astcenc_decompress_reset(context);
        benchmark::ClobberMemory();
    }
    astcenc_context_free(context);
    SetRate(state, double(kSize) * kSize);
}

// Remembers every rate so that the ratios to the reference decoders can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Called with finished results while the benchmarks run. It notes the rates first and then
    // passes all runs on, so the usual console table still appears.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            // With repetitions, the median stands for the benchmark (it is reported after the runs).
            if (!run.aggregate_name.empty() && run.aggregate_name != "median")
                continue;
            // The run name carries no aggregate suffix, so the median is stored under the same key
            // as a single run. Runs that ended with an error have no counter and are skipped.
            auto it = run.counters.find("Mpixel/s");
            if (it != run.counters.end())
                m_rates[run.run_name.str()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Each goal compares two rates of this run.
    void PrintGoals() const
    {
        // A goal is the least wanted ratio of m_ours to m_reference, both given as full benchmark
        // names.
        struct Goal
        {
            const char* m_label;
            const char* m_ours;
            const char* m_reference;
            double m_goal;
        };
        // These strings must equal the registered names, including the suffixes that UseRealTime
        // and Threads add.
        static const Goal kGoals[] = {
            {"ASTC 4x4, four threads / one", "ReadPass/ASTC4x4/real_time/threads:4",
             "ReadPass/ASTC4x4/real_time/threads:1", 3.0},
            {"ASTC 8x8, four threads / one", "ReadPass/ASTC8x8/real_time/threads:4",
             "ReadPass/ASTC8x8/real_time/threads:1", 3.0},
        };
        std::printf("\nGoals (ratio of two rates of this run):\n");
        for (const Goal& goal : kGoals)
        {
            auto ours = m_rates.find(goal.m_ours), reference = m_rates.find(goal.m_reference);
            // A goal is left out if either benchmark did not run, for example under a name filter.
            // Rates of 900 and 250 would print a ratio of 3.60. The result is only printed and
            // does not change the exit code.
            if (ours != m_rates.end() && reference != m_rates.end() && reference->second > 0)
                std::printf("  %-32s ratio %.2f  goal >= %.2f\n", goal.m_label,
                            ours->second / reference->second, goal.m_goal);
        }
    }

    // Starts from the reference rates and looks for ours, so families without a reference
    // benchmark, such as BC7 or ETC2, do not appear.
    void PrintRatios() const
    {
        std::printf("\nRatios (Mpixel/s of ours / reference):\n");
        for (const auto& [name, reference] : m_rates)
        {
            // Names read kind/family[/real_time].
            const auto slash = name.find('/');
            // Astcenc/ASTC8x8/real_time splits into Astcenc and ASTC8x8/real_time. Keeping the
            // suffix in the family part lets the lookup below find BlockDecode/ASTC8x8/real_time.
            const std::string kind = name.substr(0, slash), family = name.substr(slash + 1);
            if (kind != "Squish" && kind != "Astcenc")
                continue;
            for (const char* ours : {"ReadPass", "BlockDecode", "ComputeRange"})
            {
                auto it = m_rates.find(std::string(ours) + "/" + family);
                const std::string label = family.substr(0, family.find('/'));
                // The label drops the suffix. A reference rate of 0 is skipped to avoid dividing
                // by it.
                if (it != m_rates.end() && reference > 0)
                    std::printf("  %-10s %-12s %8.1f vs %8.1f Mpixel/s  ratio %.2f\n", label.c_str(), ours,
                                it->second, reference, it->second / reference);
            }
        }
    }

private:
    // Rates by full benchmark name. The map is sorted, so the Astcenc ratios print before the
    // Squish ones.
    std::map<std::string, double> m_rates;
};

} // namespace

// Registers everything, runs it and prints the summaries, in that order. The OpenMP function is
// looked up at run time, so the program also works when no such runtime is loaded.
int main(int argc, char** argv)
{
    // libsquish spreads an image over OpenMP threads; compare one thread with one thread.
    if (auto* setThreads = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
        setThreads(1);
    for (const Family& family : Families())
    {
        Content(family); // encoded up front: threaded runs share the cache read-only
        // Wall-clock rates throughout: a reference decoder may spread its work over threads.
        benchmark::RegisterBenchmark((std::string("ReadPass/") + family.name).c_str(),
                                     [&family](benchmark::State& s) { ReadPass(s, family); })
            ->UseRealTime();
        // Captures a reference to an element of the static table, not to the loop variable, so it
        // is still valid when the benchmark runs later.
        benchmark::RegisterBenchmark((std::string("BlockDecode/") + family.name).c_str(),
                                     [&family](benchmark::State& s) { BlockDecode(s, family); })
            ->UseRealTime();
        const std::string name = family.name;
        benchmark::RegisterBenchmark((std::string("ComputeRange/") + family.name).c_str(),
                                     [&family](benchmark::State& s) { Range(s, family); })
            ->UseRealTime();
        // A second registration with explicit thread counts. Its names end in threads:1 and
        // threads:4, which PrintGoals looks up, while the plain registration above supplies the
        // name without that suffix which PrintRatios needs.
        if (name.rfind("ASTC", 0) == 0)
            benchmark::RegisterBenchmark((std::string("ReadPass/") + family.name).c_str(),
                                         [&family](benchmark::State& s) { ReadPass(s, family); })
                ->UseRealTime()
                ->Threads(1)
                ->Threads(4);
        if (name == "BC1" || name == "BC3" || name == "BC4" || name == "BC5")
        {
            // The same flags as in the family's encoder. They are captured by value, as this
            // variable ends with the loop pass.
            const int flags = name == "BC1"   ? squish::kDxt1
                              : name == "BC3" ? squish::kDxt5
                              : name == "BC4" ? squish::kBc4
                                              : squish::kBc5;
            benchmark::RegisterBenchmark(("Squish/" + name).c_str(), [&family, flags](benchmark::State& s)
                                         { SquishDecompress(s, family, flags); })
                ->UseRealTime();
        }
        // Matches names that begin with ASTC, so each footprint gets a reference run.
        if (name.rfind("ASTC", 0) == 0)
            benchmark::RegisterBenchmark(("Astcenc/" + name).c_str(),
                                         [&family](benchmark::State& s) { AstcencDecompress(s, family); })
                ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Returns when the selected benchmarks are done; the reporter has its rates only then, so both
    // summaries follow.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    reporter.PrintGoals();
    benchmark::Shutdown();
    return 0;
}
