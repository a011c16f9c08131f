// A test host: loads libvastel.so by its absolute path and uses only its exported entry points.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "HostLibrary.h"
#include "RecordingHost.h"

namespace
{

using framefile_test::Entry;
using framefile_test::Library;

class Host : public testing::Test
{
protected:
    void SetUp() override
    {
        const Entry& lib = Library();
        ASSERT_TRUE(lib.Complete());
        ASSERT_TRUE(lib.createFactory(&factory));
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override { delete factory; }

    vastel::IDXFactory* factory = nullptr;
};

TEST_F(Host, FactorySlotHoldsOneFactory)
{
    vastel::IDXFactory* first = factory;
    ASSERT_TRUE(Library().createFactory(&factory)); // the first one is destroyed
    EXPECT_NE(factory, nullptr);
    (void)first;
    EXPECT_FALSE(Library().createFactory(nullptr));
}

TEST_F(Host, OpensTheSampleAndAsksTheDraw)
{
    auto host = std::make_shared<statebuilder_test::RecordingHost>();
    std::unique_ptr<vastel::IDXFrameFile> frame = factory->CreateFrameFile(host);
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(host->lines.empty()); // the vocabulary is declared at once
    ASSERT_EQ(frame->Open(VASTEL_SAMPLE_CAPTURE, true, false), vastel::kFrameOk);
    EXPECT_EQ(frame->Open(VASTEL_SAMPLE_CAPTURE, true, false), vastel::kFrameAlreadyOpened);
    EXPECT_NE(frame->GetSystemInformation().find("sample adapter"), std::string::npos);
    EXPECT_EQ(frame->GetEmbeddedData().size(), 19u);
    const auto& ergs = frame->GetAPIRegions(vastel::kRegionErg);
    ASSERT_EQ(ergs.size(), 5u);
    vastel::ErgGeometry geometry;
    EXPECT_EQ(Library().geometry(ergs[3], &geometry), 0);
    EXPECT_EQ(geometry.indexBufferId, 0x2004u);
    ASSERT_EQ(geometry.vertexBuffers.size(), 1u);
    EXPECT_EQ(geometry.vertexBuffers[0].resourceId, 0x2003u);
    std::vector<vastel::ErgTexture> textures;
    Library().textures(ergs[0], textures);
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[1].resource->ID(), 0x2003u);
    std::vector<vastel::ErgShader> shaders;
    std::vector<vastel::ErgConstantBuffer> buffers;
    Library().shaders(nullptr, shaders); // refused, nothing thrown
    Library().constantBuffers(frame->GetAPIRegions(vastel::kRegionSubmission)[0], buffers);
    EXPECT_TRUE(shaders.empty() && buffers.empty());
    const auto& calls = frame->GetAPICalls(vastel::kFrameList);
    ASSERT_EQ(calls.size(), 21u);
    EXPECT_STREQ(calls[20]->Name(), "Present");
    EXPECT_EQ(calls[20]->Category(), 17);
    // A state instance through the frame file.
    const auto instance = frame->CreateStateInstance({}, np::StateSchema{});
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(frame->SerializeStateInstance(instance.get(), 7).size(), 16u);
    EXPECT_TRUE(frame->SerializeStateInstance(nullptr, 7).empty());
}

TEST_F(Host, PlaybackComesFromTheFactory)
{
    std::unique_ptr<vastel::IDXFrameFile> frame = factory->CreateFrameFile(nullptr);
    ASSERT_EQ(frame->Open(VASTEL_SAMPLE_CAPTURE, false, false), vastel::kFrameOk);
    const vastel::PlaybackSettings settings{};
    std::unique_ptr<vastel::IDXPlayback> playback = factory->CreatePlayback(frame.get(), settings);
    ASSERT_NE(playback, nullptr);
    EXPECT_EQ(playback->KeepAlive(), vastel::kPlaybackNotConnected);
    EXPECT_EQ(factory->CreatePlayback(nullptr, settings), nullptr);
    // A frame file with no capture open has no path or call count for a playback to keep.
    std::unique_ptr<vastel::IDXFrameFile> unopened = factory->CreateFrameFile(nullptr);
    EXPECT_EQ(factory->CreatePlayback(unopened.get(), settings), nullptr);
    EXPECT_NE(unopened->Open("/nonexistent/frame.capture", false, false), vastel::kFrameOk);
    EXPECT_EQ(factory->CreatePlayback(unopened.get(), settings), nullptr);
}

// A host that keeps regions and calls after closing their frame file: the calls answer as before, the
// queries over the regions append nothing.
TEST_F(Host, RegionsAndCallsKeptAfterClose)
{
    std::unique_ptr<vastel::IDXFrameFile> frame = factory->CreateFrameFile(nullptr);
    ASSERT_EQ(frame->Open(VASTEL_SAMPLE_CAPTURE, true, false), vastel::kFrameOk);
    const std::vector<std::shared_ptr<vastel::IAPIRegion>> ergs = frame->GetAPIRegions(vastel::kRegionErg);
    const std::vector<std::shared_ptr<IAPICall>> calls = frame->GetAPICalls(vastel::kFrameList);
    ASSERT_EQ(ergs.size(), 5u);
    ASSERT_EQ(calls.size(), 21u);
    frame.reset();
    EXPECT_STREQ(calls[20]->Name(), "Present");
    EXPECT_FALSE(calls[16]->Arguments()->empty());
    EXPECT_TRUE(ergs[3]->FindObject(0x1302).IsEmpty());
    std::vector<vastel::ErgTexture> textures;
    std::vector<vastel::ErgShader> shaders;
    std::vector<vastel::ErgConstantBuffer> buffers;
    vastel::ErgGeometry geometry;
    for (const auto& erg : ergs)
    {
        Library().textures(erg, textures);
        Library().shaders(erg, shaders);
        Library().constantBuffers(erg, buffers);
        EXPECT_EQ(Library().geometry(erg, &geometry), 0);
    }
    EXPECT_TRUE(textures.empty() && shaders.empty() && buffers.empty() && geometry.vertexBuffers.empty());
}

// A host that keeps the views of initial data (vertices, indices, a resource's contents) after dropping
// the resources, the regions and the frame file still reads the bytes they showed before.
TEST_F(Host, KeptViewsOfInitialDataOutliveTheFrameFile)
{
    const struct
    {
        const char* capture;
        size_t erg;
    } cases[] = {
        {VASTEL_SAMPLE_CAPTURE, 3},
        {VASTEL_TRIANGLE_CAPTURE, 2},
    };
    for (const auto& c : cases)
    {
        std::vector<Qor::ByteView> kept;
        std::vector<std::vector<uint8_t>> before;
        {
            std::unique_ptr<vastel::IDXFrameFile> frame = factory->CreateFrameFile(nullptr);
            ASSERT_EQ(frame->Open(c.capture, true, false), vastel::kFrameOk) << c.capture;
            std::vector<std::shared_ptr<vastel::IAPIRegion>> ergs = frame->GetAPIRegions(vastel::kRegionErg);
            ASSERT_GT(ergs.size(), c.erg) << c.capture;
            vastel::ErgGeometry geometry;
            Library().geometry(ergs[c.erg], &geometry);
            for (const auto& buffer : geometry.vertexBuffers)
                kept.push_back(buffer.data);
            kept.push_back(geometry.indexData);
            std::vector<vastel::ErgTexture> textures;
            for (const auto& erg : ergs)
                Library().textures(erg, textures);
            for (const auto& texture : textures)
                if (texture.resource)
                    kept.push_back(texture.resource->Data());
            for (const auto& view : kept)
                before.emplace_back(view.Begin(), view.End());
            ASSERT_FALSE(kept.front().Empty()) << c.capture;
        }
        // Everything but the views is gone now: what a later frame file allocates must not show through.
        std::unique_ptr<vastel::IDXFrameFile> other = factory->CreateFrameFile(nullptr);
        ASSERT_EQ(other->Open(VASTEL_SAMPLE_CAPTURE, true, false), vastel::kFrameOk);
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(std::vector<uint8_t>(kept[i].Begin(), kept[i].End()), before[i])
                << c.capture << " " << i;
    }
}

TEST_F(Host, RealProgramCaptureWithoutUsageGraph)
{
    std::unique_ptr<vastel::IDXFrameFile> frame = factory->CreateFrameFile(nullptr);
    ASSERT_EQ(frame->Open(VASTEL_TRIANGLE_CAPTURE, true, false), vastel::kFrameOk);
    const auto& ergs = frame->GetAPIRegions(vastel::kRegionErg);
    ASSERT_EQ(ergs.size(), 4u);
    vastel::ErgGeometry geometry;
    EXPECT_EQ(Library().geometry(ergs[2], &geometry), 1); // its vertex buffer changes during the frame
    EXPECT_EQ(geometry.vertexBuffers.at(0).stride, 28u);
}

// Every kind of damage is counted for the host, and Open says the view is incomplete. The first form of the
// counts fills only the struct's first form, and the sized one never writes past the size it is given.
TEST_F(Host, CountsSayWhyTheViewIsIncomplete)
{
    void* handle = dlopen(VASTEL_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    const auto firstForm = reinterpret_cast<GetFrameFileCountsFunction>(dlsym(handle, "GetFrameFileCounts"));
    const auto sized =
        reinterpret_cast<GetFrameFileCountsOfSizeFunction>(dlsym(handle, "GetFrameFileCountsOfSize"));
    ASSERT_TRUE(firstForm && sized);
    std::unique_ptr<vastel::IDXFrameFile> frame = factory->CreateFrameFile(nullptr);
    ASSERT_EQ(frame->Open(VASTEL_DAMAGED_CAPTURE, true, false), vastel::kFrameMissingMessage);

    constexpr uint64_t kUntouched = 0xA5A5A5A5A5A5A5A5;
    struct Guarded
    {
        vastel::FrameFileCounts counts;
        uint64_t after = kUntouched;
    };
    Guarded all;
    ASSERT_TRUE(sized(frame.get(), &all.counts, sizeof(all.counts)));
    EXPECT_EQ(all.counts.unknownRecords, 3u);
    EXPECT_EQ(all.counts.unparsedCalls, 1u);
    EXPECT_EQ(all.counts.unparsedRecords, 2u);
    EXPECT_EQ(all.counts.unsectionedCalls, 1u);
    EXPECT_EQ(all.counts.unknownRecordKinds, 1u);
    EXPECT_EQ(all.counts.missingEnds, 0u);
    EXPECT_EQ(all.counts.skippedCalls, 4u); // nothing the draws and the barrier use was created
    EXPECT_EQ(all.after, kUntouched);

    Guarded first;
    first.counts.unparsedCalls = kUntouched;
    ASSERT_TRUE(firstForm(frame.get(), &first.counts));
    EXPECT_EQ(first.counts.unknownRecords, 3u);
    EXPECT_EQ(first.counts.skippedCalls, all.counts.skippedCalls);
    EXPECT_EQ(first.counts.unparsedCalls, kUntouched);

    Guarded part;
    part.counts.unparsedRecords = kUntouched;
    ASSERT_TRUE(sized(frame.get(), &part.counts, 3 * sizeof(uint64_t) + 5));
    EXPECT_EQ(part.counts.unparsedCalls, 1u);
    EXPECT_EQ(part.counts.unparsedRecords, kUntouched);
    EXPECT_FALSE(sized(frame.get(), &part.counts, sizeof(uint64_t)));
    EXPECT_FALSE(sized(nullptr, &part.counts, sizeof(part.counts)));
    EXPECT_EQ(part.counts.unknownRecords, 0u);
}

// A header whose embedded block lies past the end of the file: the host hears the capture is incomplete and
// finds the block counted, with no byte of it handed out.
TEST_F(Host, EmbeddedBlockTheFileDoesNotHoldIsCounted)
{
    const std::string path = testing::TempDir() + "embedded-past-the-end.capture";
    std::filesystem::copy_file(VASTEL_TRIANGLE_CAPTURE, path,
                               std::filesystem::copy_options::overwrite_existing);
    const uint64_t fields[] = {std::filesystem::file_size(path) + 100, 10};
    {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(544); // the block's offset, then its size, little-endian
        for (const uint64_t field : fields)
            for (int i = 0; i < 8; ++i)
                file.put(static_cast<char>(field >> (8 * i)));
    }
    void* handle = dlopen(VASTEL_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    const auto sized =
        reinterpret_cast<GetFrameFileCountsOfSizeFunction>(dlsym(handle, "GetFrameFileCountsOfSize"));
    ASSERT_NE(sized, nullptr);
    std::unique_ptr<vastel::IDXFrameFile> frame = factory->CreateFrameFile(nullptr);
    EXPECT_EQ(frame->Open(path, true, false), vastel::kFrameIncomplete);
    EXPECT_TRUE(frame->GetEmbeddedData().empty());
    vastel::FrameFileCounts counts;
    ASSERT_TRUE(sized(frame.get(), &counts, sizeof(counts)));
    EXPECT_EQ(counts.missingEmbeddedBlocks, 1u);
    EXPECT_EQ(counts.missingEnds, 0u);
    std::filesystem::remove(path);
}

} // namespace
