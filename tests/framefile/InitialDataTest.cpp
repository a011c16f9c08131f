// Initial resource data of a fully opened frame: read from the capture when first used, once, by any thread;
// and the contents computed from writes, kept for reuse within their budget, read on several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CallNames.h"
#include "CaptureDescription.h"
#include "CaptureTestSupport.h"
#include "StateBuilderTestSupport.h"
#include "framefile/DXFrameFile.h"
#include "framefile/ErgQueries.h"
#include "objects/ResourceContentsCache.h"
#include "vastel/D3DResource.h"

namespace
{

using namespace vastel;

// The sample's draw: 36 bytes of vertices in 0x2003, 6 bytes of indices in 0x2004.
constexpr size_t kDrawErg = 3;
constexpr uint64_t kVertices = 0x2003;

// The sample capture copied where a test may cut it, opened in full (replay and regions).
class SampleCopy
{
public:
    SampleCopy() { std::filesystem::copy_file(VASTEL_SAMPLE_CAPTURE, m_path); }
    int Open() { return frame.Open(m_path, true, false); }
    void Cut() { std::filesystem::resize_file(m_path, utility::capture_header::kSize); }

    DXFrameFile frame{nullptr};

private:
    capture_test::ScratchDir m_dir;
    std::string m_path = m_dir.File("sample.capture");
};

// Nothing of the initial data is read by the open: cut behind it, the capture has none to give, while
// what a query read before the cut stays as it was read.
TEST(InitialData, AFullOpenLeavesItInTheFileUntilAQueryUsesIt)
{
    const struct
    {
        const char* what;
        bool queried_before_cut;
        uint64_t vertex_bytes;
        uint64_t index_bytes;
    } cases[] = {
        {"queried after the cut only", false, 0, 0},
        {"queried before the cut", true, 36, 6},
    };
    for (const auto& c : cases)
    {
        SampleCopy sample;
        ASSERT_EQ(sample.Open(), kFrameOk) << c.what;
        const std::shared_ptr<IAPIRegion> draw = sample.frame.GetAPIRegions(kRegionErg).at(kDrawErg);
        ErgGeometry before;
        if (c.queried_before_cut)
        {
            ASSERT_EQ(GeometryAtErg(draw, &before), kErgGeometryOk) << c.what;
        }
        sample.Cut();
        ErgGeometry geometry;
        ASSERT_EQ(GeometryAtErg(draw, &geometry), kErgGeometryOk) << c.what;
        ASSERT_EQ(geometry.vertexBuffers.size(), 1u) << c.what;
        EXPECT_EQ(geometry.vertexBuffers[0].data.Size(), c.vertex_bytes) << c.what;
        EXPECT_EQ(geometry.indexData.Size(), c.index_bytes) << c.what;
        EXPECT_EQ(sample.frame.Loader().GetResourceData(kVertices).Size(), c.vertex_bytes) << c.what;
    }
}

// What a submission writes into a buffer is read when the buffer's writes or contents are first used,
// not by the open.
TEST(InitialData, SubmittedWritesAreReadWhenUsed)
{
    const std::string frame = std::string("api D3D12\n") + statebuilder_test::kUpdateFrame + R"(
call ID3D12CommandQueue::ExecuteCommandLists { _self: 2 _numcommandlists: 1 _ppcommandlists: 0x30
  _updates { resource: 0x20 offset: 4 size: 2 inside_offset: 0 }
}
end
)";
    const struct
    {
        const char* what;
        bool used_before_cut;
        uint64_t written_bytes;
    } cases[] = {
        {"used after the cut only", false, 0},
        {"used before the cut", true, 2},
    };
    for (const auto& c : cases)
    {
        capture_test::ScratchDir dir;
        const std::string path = dir.File("updates.capture");
        vastel::capture_writer::Options options;
        options.resolve_call = vastel::capture_writer::CatalogueResolver();
        ASSERT_EQ(vastel::capture_writer::WriteCapture(frame, path, options), "");
        DXFrameFile file(nullptr);
        ASSERT_EQ(file.Open(path, true, false), kFrameOk) << c.what;
        const auto updated = file.Builder()
                                 .FindObject(std::numeric_limits<int64_t>::max(), 0x20)
                                 .Get<std::shared_ptr<D3D12CommittedResource>>();
        ASSERT_NE(updated, nullptr) << c.what;
        if (c.used_before_cut)
        {
            ASSERT_EQ(updated->Data().Size(), 8u) << c.what;
        }
        std::filesystem::resize_file(path, utility::capture_header::kSize);
        const auto updates = updated->Updates();
        ASSERT_EQ(updates.size(), 1u) << c.what;
        EXPECT_EQ(updates[0].Bytes.Size(), c.written_bytes) << c.what;
    }
}

// The buffer 0x20 of eight bytes whose first two one submission writes, opened in full.
struct WrittenBuffer
{
    WrittenBuffer()
    {
        vastel::capture_writer::Options options;
        options.resolve_call = vastel::capture_writer::CatalogueResolver();
        const std::string path = dir.File("updates.capture");
        EXPECT_EQ(vastel::capture_writer::WriteCapture(std::string("api D3D12\n") +
                                                           statebuilder_test::kUpdateFrame + R"(
call ID3D12CommandQueue::ExecuteCommandLists { _self: 2 _numcommandlists: 1 _ppcommandlists: 0x30
  _updates { resource: 0x20 offset: 4 size: 2 inside_offset: 0 }
}
end
)",
                                                       path, options),
                  "");
        EXPECT_EQ(file->Open(path, true, false), kFrameOk);
        updated = file->Builder()
                      .FindObject(std::numeric_limits<int64_t>::max(), 0x20)
                      .Get<std::shared_ptr<D3D12CommittedResource>>();
    }

    static inline const std::vector<uint8_t> kExpected{0x44, 0x55, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};

    capture_test::ScratchDir dir;
    std::unique_ptr<DXFrameFile> file = std::make_unique<DXFrameFile>(nullptr);
    std::shared_ptr<D3D12CommittedResource> updated;
};

// Contents computed from writes, asked for by several threads at once while each drops what it got: every
// view holds the same bytes for as long as it is held.
TEST(InitialData, ContentsWithWritesAskedForOnSeveralThreads)
{
    WrittenBuffer buffer;
    const auto& updated = buffer.updated;
    ASSERT_NE(updated, nullptr);
    const std::vector<uint8_t>& expected = WrittenBuffer::kExpected;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    const Qor::ByteView view = updated->Data();
                    if (std::vector<uint8_t>(view.Begin(), view.End()) != expected)
                        ++wrong;
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A version's contents are made once for the frame file: kept for later reads within its budget after the
// view that made them goes, and a view kept after the frame file and the version are gone still holds them.
TEST(InitialData, WrittenContentsAreKeptForLaterReads)
{
    WrittenBuffer buffer;
    ASSERT_NE(buffer.updated, nullptr);
    const ResourceContentsCache& cache = buffer.file->Builder().ContentsCache();
    EXPECT_EQ(cache.Budget(), ResourceContentsCache::BudgetFor(buffer.file->Loader().GetResourceDataSize()));
    const uint8_t* made = buffer.updated->Data().Begin();
    EXPECT_EQ(cache.KeptBytes(), 8u);
    const Qor::ByteView view = buffer.updated->Data();
    EXPECT_EQ(view.Begin(), made);
    buffer.file.reset();
    buffer.updated.reset();
    EXPECT_EQ(std::vector<uint8_t>(view.Begin(), view.End()), WrittenBuffer::kExpected);
}

// Threads reading versions at once, under a budget that keeps fewer than they read, while each keeps every
// other view: every read holds the bytes of its version.
TEST(ResourceContentsCache, ThreadsReadingVersionsUnderATightBudget)
{
    const auto Owned = [](std::vector<uint8_t> bytes)
    {
        auto owner = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
        return Qor::ByteView(owner, owner->data(), owner->size());
    };
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = 64;
    auto cache = std::make_shared<ResourceContentsCache>(128);
    std::vector<std::shared_ptr<D3D12CommittedResource>> versions;
    for (uint8_t v = 0; v < 8; ++v)
    {
        versions.push_back(v == 0 ? std::make_shared<D3D12CommittedResource>(DXObjectID(1), 0, &desc, nullptr,
                                                                             Owned(std::vector<uint8_t>(64)))
                                  : std::make_shared<D3D12CommittedResource>(*versions.back()));
        versions.back()->KeepContentsIn(cache);
        versions.back()->AddResourceUpdate(v * 8, Owned(std::vector<uint8_t>(8, uint8_t(v + 1))));
    }
    const auto expected = [](size_t v)
    {
        std::vector<uint8_t> bytes(64);
        for (size_t w = 0; w <= v; ++w)
            std::fill(bytes.begin() + w * 8, bytes.begin() + w * 8 + 8, uint8_t(w + 1));
        return bytes;
    };
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                std::vector<std::pair<size_t, Qor::ByteView>> held;
                for (size_t i = 0; i < 400; ++i)
                {
                    const size_t v = (i * (t + 3)) % versions.size();
                    const Qor::ByteView view = versions[v]->Data();
                    if (std::vector<uint8_t>(view.Begin(), view.End()) != expected(v))
                        ++wrong;
                    if (i % 2)
                        held.emplace_back(v, view);
                }
                for (const auto& [v, view] : held)
                    if (std::vector<uint8_t>(view.Begin(), view.End()) != expected(v))
                        ++wrong;
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(cache->KeptBytes(), 128u);
}

// Threads asking for a resource's contents at once read them once: every one sees the same bytes, where
// the loader's view of them lies.
TEST(InitialData, ReadOnceForThreadsAskingAtOnce)
{
    SampleCopy sample;
    ASSERT_EQ(sample.Open(), kFrameOk);
    const auto resource = sample.frame.Builder()
                              .FindObject(std::numeric_limits<int64_t>::max(), kVertices)
                              .Get<std::shared_ptr<D3D12CommittedResource>>();
    ASSERT_NE(resource, nullptr);
    std::vector<Qor::ByteView> contents(8);
    std::vector<Qor::ByteView> views(contents.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < contents.size(); ++t)
        threads.emplace_back(
            [&, t]
            {
                contents[t] = resource->Data();
                views[t] = sample.frame.Loader().GetResourceData(kVertices);
            });
    for (auto& thread : threads)
        thread.join();
    const Qor::ByteView expected = sample.frame.Loader().GetResourceData(kVertices);
    ASSERT_EQ(expected.Size(), 36u);
    for (size_t t = 0; t < contents.size(); ++t)
    {
        EXPECT_EQ(contents[t].Begin(), expected.Begin()) << t;
        EXPECT_EQ(contents[t].Size(), expected.Size()) << t;
        EXPECT_EQ(views[t].Begin(), expected.Begin()) << t;
    }
    EXPECT_EQ(resource->DataSize(), 36u);
}

} // namespace
