// The bundled sample and the real-program capture replay whole; the sample's notifications are kept.
#include "StateBuilderTestSupport.h"

namespace statebuilder_test
{
namespace
{

TEST(CaptureReplay, SampleNotificationStreamMatchesItsListing)
{
    Replay replay;
    replay.Load(VASTEL_SAMPLE_CAPTURE, true);
    replay.builder->ReplayFrame();
    EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
    ExpectListing(replay.host->Listing(), "sample.txt");
}

TEST(CaptureReplay, RealProgramFrameReplaysWithAndWithoutAHost)
{
    for (bool withHost : {true, false})
    {
        Replay replay;
        replay.Load(VASTEL_TRIANGLE_CAPTURE, withHost);
        replay.builder->ReplayFrame();
        EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
        // The three swap-chain buffers, the vertex buffer and the command list are replayed objects.
        for (uint64_t id : {4u, 5u, 6u, 13u})
            EXPECT_TRUE(
                replay.builder->FindObject(48, id).Is<std::shared_ptr<vastel::D3D12SwapChainResource>>() ||
                replay.builder->FindObject(48, id).Is<std::shared_ptr<vastel::D3D12CommittedResource>>())
                << id;
        if (withHost)
            ExpectListing(replay.ListingFrom("OnCallRecorded"), "triangle-frame.txt");
    }
}

} // namespace
} // namespace statebuilder_test

namespace statebuilder_test
{
namespace
{

// Inputs the replay fuzzer found, replayed whole with and without a host.
TEST(CaptureReplay, FuzzRegressionsReplayWithoutFault)
{
    for (const auto& entry : std::filesystem::directory_iterator(VASTEL_FUZZ_REGRESSIONS))
        for (bool withHost : {true, false})
        {
            vastel::FrameDataLoader loader;
            const int status = loader.Load(entry.path().string(), false);
            if (!vastel::LoadReadCapture(status))
                continue;
            vastel::APICallStateBuilder builder(&loader,
                                                withHost ? std::make_shared<RecordingHost>() : nullptr);
            EXPECT_NO_THROW(builder.ReplayFrame()) << entry.path();
        }
}

} // namespace
} // namespace statebuilder_test
