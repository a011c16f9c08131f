// Stream Read/Write throughput per format on a 4096 x 4096 plane, and ComputeRange against memcpy.
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "vastel/PixelFormat.h"

namespace
{

// Measures how fast pixel formats are read, written and scanned, on images of kSide by kSide
// pixels. Read, Write and Range each look up a format by key, let MakePlane build an image for it
// outside the timed loop, and then time the format's streams or its ComputeRange. Memcpy gives a
// plain copy as the yardstick for the range scan. The initializer of kRegistered enters them all
// with the library, so registration happens during static initialization rather than through
// BENCHMARK macros.
constexpr int64_t kSide = 4096;

struct Plane
{
    std::shared_ptr<std::vector<uint8_t>> m_bytes;
    Qor::PixelImage m_image;
};

Plane MakePlane(const Qor::PixelFormat* format)
{
    Plane p;
    const uint64_t size = format->ByteSize(0, {kSide, kSide});
    p.m_bytes = std::make_shared<std::vector<uint8_t>>(size);
    // Fills the plane with a repeatable pattern instead of one constant value. The product is 64
    // bits wide and the cast keeps its bits 13 to 20, so the first bytes are 0, 187, 119 and 51.
    for (uint64_t i = 0; i < size; ++i)
        (*p.m_bytes)[i] = uint8_t(i * 2654435761u >> 13);
    p.m_image =
        Qor::PixelImage(format, Qor::ByteView(p.m_bytes, p.m_bytes->data(), size), {kSide, kSide}, 0, false);
    if (format->PlaneCount() == 2)
    {
        // The second plane has storage of its own, every byte 7, reached through the image's view;
        // m_bytes covers the first plane only. A row pitch of kSide means one byte per pixel.
        const uint64_t stencil = format->ByteSize(1, {kSide, kSide});
        auto bytes = std::make_shared<std::vector<uint8_t>>(stencil, 7);
        p.m_image.Plane(1).m_data = Qor::ByteView(bytes, bytes->data(), stencil);
        p.m_image.Plane(1).m_width = kSide;
        p.m_image.Plane(1).m_height = kSide;
        p.m_image.Plane(1).m_rowPitch = kSide;
    }
    return p;
}

struct Named
{
    const char* m_name;
    Qor::FormatKey m_key;
};

// Must stay above kRegistered, whose initializer walks this table: objects in one file are
// initialized in the order they are defined.
const Named kFormats[] = {
    {"RGBA8", Qor::MakeDxgiFormatKey(28)},      {"RGBA16F", Qor::MakeDxgiFormatKey(10)},
    {"R11G11B10F", Qor::MakeDxgiFormatKey(26)}, {"RGB9E5", Qor::MakeDxgiFormatKey(67)},
    {"D24S8", Qor::MakeDxgiFormatKey(45)},      {"RGBA32F", Qor::MakeDxgiFormatKey(2)},
    {"R8G8_B8G8", Qor::MakeDxgiFormatKey(68)},  {"D32_S8_two_planes", Qor::MakeVulkanFormatKey(130)},
};

void Read(benchmark::State& state, Qor::FormatKey key)
{
    const Qor::PixelFormat* format = Qor::FindPixelFormat(key);
    Plane plane = MakePlane(format);
    for (auto _ : state)
    {
        // A stream runs through the image once, so each iteration needs a new one and its creation
        // is part of the time.
        auto stream = format->CreateInputStream(plane.m_image);
        double sum = 0;
        // Summing one value of each pixel gives the reads a result that DoNotOptimize can keep
        // alive.
        while (!stream->AtEnd())
            sum += stream->Read().m_value[1];
        benchmark::DoNotOptimize(sum);
    }
    // One iteration counts 4096 * 4096 = 16,777,216 pixels, so 0.1 s per iteration shows as about
    // 168.
    state.counters["Mpixel/s"] = benchmark::Counter(double(kSide * kSide) * double(state.iterations()) / 1e6,
                                                    benchmark::Counter::kIsRate);
}

void Write(benchmark::State& state, Qor::FormatKey key)
{
    const Qor::PixelFormat* format = Qor::FindPixelFormat(key);
    // The two-plane format writes nothing; its row measures the single depth plane format instead.
    if (format->PlaneCount() == 2)
        format = Qor::FindPixelFormat(Qor::MakeVulkanFormatKey(126));
    // Built after the format may have been replaced, so that the image matches the format that
    // creates the stream.
    Plane plane = MakePlane(format);
    Qor::Pixel pixel;
    // Set once, outside the timed loop: only the coordinates change from pixel to pixel.
    pixel.m_value[1] = pixel.m_value[5] = 0.25;
    pixel.m_value[2] = pixel.m_value[6] = 3;
    for (auto _ : state)
    {
        auto stream = format->CreateOutputStream(plane.m_image);
        for (int64_t y = 0; y < kSide; ++y)
            for (int64_t x = 0; x < kSide; ++x)
            {
                pixel.m_x = x;
                pixel.m_y = y;
                stream->Write(pixel);
            }
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] = benchmark::Counter(double(kSide * kSide) * double(state.iterations()) / 1e6,
                                                    benchmark::Counter::kIsRate);
}

void Range(benchmark::State& state, Qor::FormatKey key)
{
    const Qor::PixelFormat* format = Qor::FindPixelFormat(key);
    Plane plane = MakePlane(format);
    for (auto _ : state)
        benchmark::DoNotOptimize(format->ComputeRange(plane.m_image));
    // Counting bytes rather than pixels lets formats of different pixel sizes be compared with
    // each other and with Memcpy.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plane.m_bytes->size()));
}

void Memcpy(benchmark::State& state)
{
    // Four bytes per pixel make 64 MiB, the size of the RGBA8 plane that ComputeRange scans.
    const uint64_t size = uint64_t(kSide) * kSide * 4;
    std::vector<uint8_t> from(size, 1), to(size);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// The lambda runs for its side effect; the bool only gives the initializer something to
// initialize.
const bool kRegistered = []
{
    for (const Named& f : kFormats)
    {
        // The joined name is a temporary that lives to the end of this statement, which is enough
        // because the library stores its own copy. The key is passed on to Read at each run.
        benchmark::RegisterBenchmark((std::string("Read/") + f.m_name).c_str(), Read, f.m_key)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Write/") + f.m_name).c_str(), Write, f.m_key)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("ComputeRange/RGBA8", Range, Qor::MakeDxgiFormatKey(28))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ComputeRange/RGBA16F", Range, Qor::MakeDxgiFormatKey(10))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ComputeRange/RGBA32F", Range, Qor::MakeDxgiFormatKey(2))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Memcpy/RGBA8_plane", Memcpy)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

// Defines a main of its own, so this file cannot be linked into one program with
// SnapshotBench.cpp.
BENCHMARK_MAIN();
