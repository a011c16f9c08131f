// End to end through the player process: each scripted scenario, the client's statuses, no child left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "FinishWithin.h"
#include "playback/DXPlayback.h"
#include "runtime/platform/Socket.h"

namespace
{

using namespace vastel;
using namespace std::chrono_literals;

struct FakeFrame final : IPlaybackFrameSource
{
    uint64_t PreFrameCallCount() const override { return 100; }
    std::string CapturePath() const override { return "/frames/scenario.capture"; }
};

bool ProcessGone(pid_t pid)
{
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

class PlayerScenario : public ::testing::Test
{
protected:
    void TearDown() override { ::unsetenv("QOR_PLAYER_SCENARIO"); }

    PlaybackLimits Limits() const
    {
        PlaybackLimits limits;
        limits.connect = 5s;
        limits.helloReply = 300ms;
        limits.stop = 1s;
        limits.progress = progress;
        limits.replyBytes = replyBytes;
        return limits;
    }
    std::unique_ptr<DXPlayback> Start(const char* scenario, int32_t expected = kPlaybackOk,
                                      std::chrono::milliseconds connectLimit = 5s)
    {
        ::setenv("QOR_PLAYER_SCENARIO", scenario, 1);
        settings.message3 = 33;
        settings.message6 = 66;
        settings.message9 = 99;
        PlaybackLimits limits = Limits();
        limits.connect = connectLimit;
        auto playback = std::make_unique<DXPlayback>(frame, settings, limits);
        std::unique_ptr<INetworkChannel> none;
        EXPECT_EQ(playback->Connect(none), expected) << scenario;
        return playback;
    }
    // Destroys the playback and checks that its player is gone.
    static void Finish(std::unique_ptr<DXPlayback> playback)
    {
        const pid_t pid = playback->PlayerProcessId();
        playback.reset();
        if (pid > 0)
        {
            EXPECT_TRUE(ProcessGone(pid)) << "player " << pid << " left running";
        }
    }

    FakeFrame frame;
    PlaybackSettings settings;
    std::chrono::milliseconds progress = 60s;
    uint64_t replyBytes = channel::kDefaultReplyBudget;
};

ReplayRequest SampleRequest()
{
    ReplayRequest request;
    request.bytes0 = {1, 2};
    request.blobs = {{7, 0, {1, 2, 3}}};
    request.refEntries = {{{1, 4, {}}, 48, 56}};
    request.listEntries = {{1, 8, {}, {0, 3}}};
    request.list96 = {1, 2};
    request.list144 = {144};
    request.pairs = {{5, 6}};
    request.value176 = 176;
    request.flag240 = 1;
    request.flag241 = 41;
    request.flag242 = 42;
    return request;
}

TEST_F(PlayerScenario, NormalSessionAnswersEveryCommand)
{
    auto playback = Start("normal");
    ASSERT_TRUE(playback->IsConnected());
    const pid_t pid = playback->PlayerProcessId();
    ASSERT_GT(pid, 0);

    QueryStringReply text;
    ASSERT_EQ(playback->QueryString(text), kPlaybackOk);
    EXPECT_EQ(text.text, "/frames/scenario.capture") << "the settings message reached the player";
    EXPECT_EQ(text.value60, 33u);
    EXPECT_EQ(text.value64, 66u);
    EXPECT_EQ(text.value68, 99u);

    ReplayResults results;
    ASSERT_EQ(playback->ReplayRegion(SampleRequest(), results), kPlaybackOk);
    EXPECT_EQ(results.pending, 1);
    ASSERT_EQ(results.tag1Records.size(), 1u);
    EXPECT_EQ(results.tag1Records[0].ref.callIndex, 4u);
    EXPECT_EQ(results.tag1Records[0].bytes, (std::vector<uint8_t>{1, 2}));
    ASSERT_EQ(results.tag2Records.size(), 1u);
    EXPECT_EQ(results.tag2Records[0], (Tag2Record{0, 7, 3, "blob 0"}));
    ASSERT_EQ(results.tag3Records.size(), 1u);
    EXPECT_EQ(results.tag3Records[0].entries.size(), 2u);
    EXPECT_EQ(results.tag3Records[0].value104, 176u);
    ASSERT_EQ(results.tag4Records.size(), 1u);
    ASSERT_EQ(results.tag4Records[0].entries.size(), 2u);
    EXPECT_EQ(results.tag4Records[0].entries[1].callIndex, 3u);
    ASSERT_EQ(results.tag5Records.size(), 1u);
    EXPECT_EQ(results.tag5Records[0].values, (std::vector<uint64_t>{144}));
    ASSERT_EQ(results.tag6Lists.size(), 1u);
    EXPECT_EQ(results.tag6Lists[0], (std::vector<Tag6Pair>{{105, 106}}))
        << "tag 6 pairs are not call indices";
    EXPECT_EQ(results.tag7.value32, 41u);
    EXPECT_EQ(results.tag7.bytes, (std::vector<uint8_t>{42}));
    ASSERT_EQ(results.tag8Records.size(), 1u);
    EXPECT_EQ(results.tag8Records[0].callIndex, 5u);

    FetchedResults fetched;
    ASSERT_EQ(playback->FetchResults(fetched), kPlaybackOk);
    EXPECT_EQ(fetched.value0, 2u);
    ASSERT_EQ(fetched.records.size(), 2u);
    EXPECT_EQ(fetched.records[0].texts[5], "last");
    EXPECT_EQ(fetched.records[1].value0, ~0u);

    Command6Reply six;
    ASSERT_EQ(playback->QueryCommand6({6, {{"first", "second", 0}}, "", "", 0, 0, 0, 1, {"a"}, {}}, six),
              kPlaybackOk);
    EXPECT_EQ(six, (Command6Reply{1, 1, 6, "second/first", 1}));
    Command7Reply seven;
    ASSERT_EQ(playback->QueryCommand7({0x1'0000'0002}, seven), kPlaybackOk);
    EXPECT_EQ(seven, (Command7Reply{1, 1, {{2, 1}}}));
    EXPECT_EQ(playback->KeepAlive(), kPlaybackOk);

    playback->Disconnect();
    EXPECT_EQ(playback->KeepAlive(), kPlaybackNotConnected);
    Finish(std::move(playback));
}

TEST_F(PlayerScenario, SlowPlayerIsWaitedFor)
{
    auto playback = Start("slow");
    ReplayResults results;
    ASSERT_EQ(playback->ReplayRegion(SampleRequest(), results), kPlaybackOk);
    EXPECT_EQ(results.tag2Records.size(), 1u);
    EXPECT_EQ(playback->KeepAlive(), kPlaybackOk);
    Finish(std::move(playback));
}

TEST_F(PlayerScenario, BrokenRepliesCloseTheChannelWithAStatus)
{
    for (const char* scenario : {"malformed", "malformed-tag", "oversized"})
    {
        SCOPED_TRACE(scenario);
        auto playback = Start(scenario);
        ReplayResults results;
        results.tag2Records.resize(1);
        const ReplayResults before = results;
        EXPECT_EQ(playback->ReplayRegion(SampleRequest(), results), kPlaybackChannelBroken);
        EXPECT_EQ(results, before);
        EXPECT_EQ(playback->KeepAlive(), kPlaybackNotConnected);
        Finish(std::move(playback));
    }
}

// A player that closes or crashes in the middle of a reply ends the exchange with a status, never an
// exception, and adds nothing.
TEST_F(PlayerScenario, LostPlayerMidReplyIsAStatusAndAddsNothing)
{
    for (const char* scenario : {"early-close", "crash"})
    {
        SCOPED_TRACE(scenario);
        auto playback = Start(scenario);
        ReplayResults results;
        EXPECT_EQ(playback->ReplayRegion(SampleRequest(), results), kPlaybackChannelLost);
        EXPECT_EQ(results, ReplayResults{});
        EXPECT_FALSE(playback->IsConnected());
        EXPECT_EQ(playback->KeepAlive(), kPlaybackNotConnected);
        Finish(std::move(playback));
    }
}

// After the handshake, a player that stops moving bytes either way holds the host no longer than the progress
// limit: the call fails with a status and the channel is closed.
TEST_F(PlayerScenario, StalledExchangesEndAfterTheProgressLimit)
{
    const ReplayRequest sample = SampleRequest();
    ReplayRequest large = SampleRequest();
    large.bytes0.resize(64u << 20); // far more than the socket buffers hold
    const struct
    {
        const char* scenario;
        const ReplayRequest& request;
    } cases[] = {
        {"mute", sample},        // never answers
        {"wrong-reply", sample}, // another command's reply shape, then nothing
        {"stall", sample},       // stops in the middle of a record
        {"deaf", large},         // stops reading the request
    };
    progress = 300ms;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scenario);
        auto playback = Start(c.scenario);
        ReplayResults results;
        testsupport::FinishWithin(
            60s, "an exchange with a stalled player",
            [&] { EXPECT_EQ(playback->ReplayRegion(c.request, results), kPlaybackPlayerTimedOut); });
        EXPECT_EQ(results, ReplayResults{});
        EXPECT_EQ(playback->KeepAlive(), kPlaybackNotConnected);
        testsupport::FinishWithin(60s, "ending a stalled player", [&] { Finish(std::move(playback)); });
    }
}

// Every item of these replies is within its own cap, but together they pass the reply's budget: a format
// violation, and the channel closed.
TEST_F(PlayerScenario, ReplyOverItsBudgetBreaksTheChannel)
{
    replyBytes = 8u << 20;
    for (const char* scenario : {"flood-bytes", "flood-entries"})
    {
        SCOPED_TRACE(scenario);
        auto playback = Start(scenario);
        ReplayResults results;
        testsupport::FinishWithin(
            60s, "a flooding player",
            [&] { EXPECT_EQ(playback->ReplayRegion(SampleRequest(), results), kPlaybackChannelBroken); });
        EXPECT_EQ(results, ReplayResults{});
        EXPECT_EQ(playback->KeepAlive(), kPlaybackNotConnected);
        Finish(std::move(playback));
    }
}

TEST_F(PlayerScenario, PlayerThatNeverAnswersTimesOutAndIsEnded)
{
    std::unique_ptr<DXPlayback> playback;
    testsupport::FinishWithin(60s, "connecting to a silent player",
                              [&] { playback = Start("silent", kPlaybackConnectTimedOut, 1500ms); });
    EXPECT_FALSE(playback->IsConnected());
    EXPECT_EQ(playback->PlayerProcessId(), -1) << "the player that never answered is ended at once";
    Finish(std::move(playback));
}

TEST_F(PlayerScenario, PlayerThatEndsBeforeTheChannelIsFailure)
{
    auto playback = Start("exit-early", kPlaybackPlayerFailed);
    EXPECT_FALSE(playback->IsConnected());
    // A second Connect waits for the old player, then starts a new one.
    ::setenv("QOR_PLAYER_SCENARIO", "normal", 1);
    std::unique_ptr<INetworkChannel> none;
    EXPECT_EQ(playback->Connect(none), kPlaybackOk);
    Finish(std::move(playback));
}

// Another process listening on the port (a second session while one plays): the player cannot listen and
// ends, and the status says the port is in use rather than that the player failed; freed, it plays. The
// holder takes each connection and closes it at once, as a program speaking another protocol would.
TEST_F(PlayerScenario, PortHeldByAnotherIsNamedAsInUse)
{
    Qor::Platform::TcpListener holder;
    for (int i = 0; i < 100 && !holder.Listen(kPlaybackPort); ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(holder.Port(), kPlaybackPort);
    std::atomic<bool> holding{true};
    std::thread refuser(
        [&]
        {
            while (holding)
                holder.Accept(20ms);
        });
    std::unique_ptr<DXPlayback> playback;
    testsupport::FinishWithin(60s, "connecting while the port is held",
                              [&] { playback = Start("normal", kPlaybackPortInUse, 30s); });
    holding = false;
    refuser.join();
    holder.Close();
    EXPECT_FALSE(playback->IsConnected());
    std::unique_ptr<INetworkChannel> none;
    EXPECT_EQ(playback->Connect(none), kPlaybackOk);
    Finish(std::move(playback));
}

TEST_F(PlayerScenario, StubbornPlayerIsEndedAfterTheStopLimit)
{
    auto playback = Start("stubborn");
    EXPECT_EQ(playback->KeepAlive(), kPlaybackOk);
    testsupport::FinishWithin(60s, "ending a stubborn player", [&] { Finish(std::move(playback)); });
}

// Whether the port is held, once it has become so or the wait ran out.
bool PortHeldWithin(std::chrono::seconds limit, bool held)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (Qor::Platform::LoopbackPortInUse(kPlaybackPort) != held &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    return Qor::Platform::LoopbackPortInUse(kPlaybackPort);
}

// The player leaves a process of its own on the port; stopping the player ends it too, so the next playback
// finds the port free.
TEST_F(PlayerScenario, WhatThePlayerStartedEndsWithIt)
{
    auto playback = Start("forking");
    ASSERT_TRUE(PortHeldWithin(30s, true)) << "the player's child never took the port";
    EXPECT_EQ(playback->KeepAlive(), kPlaybackOk);
    playback->Disconnect();
    testsupport::FinishWithin(60s, "ending the player", [&] { Finish(std::move(playback)); });
    EXPECT_FALSE(PortHeldWithin(20s, false)) << "the player's child outlived the playback";
}

// A host that dies without a word takes its player with it. The host is a child of this test, which adopts
// the orphaned player so that it can see how the player ended.
TEST_F(PlayerScenario, PlayerEndsWithItsHost)
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    ::setenv("QOR_PLAYER_SCENARIO", "stubborn", 1); // would stay long after its client went
    const pid_t host = ::fork();
    if (host == 0)
    {
        ::close(report[0]);
        DXPlayback playback(frame, settings, Limits());
        std::unique_ptr<INetworkChannel> none;
        const pid_t player = playback.Connect(none) == kPlaybackOk ? playback.PlayerProcessId() : -1;
        ssize_t written = ::write(report[1], &player, sizeof player);
        ::_exit(written == sizeof player ? 0 : 1); // no destructor runs: the host just ends
    }
    ASSERT_GT(host, 0);
    ::close(report[1]);
    pid_t player = -1;
    EXPECT_EQ(::read(report[0], &player, sizeof player), static_cast<ssize_t>(sizeof player));
    ::close(report[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(host, &status, 0), host);
    ASSERT_GT(player, 0) << "the host could not start its player";
    const auto until = std::chrono::steady_clock::now() + 20s;
    pid_t ended = 0;
    while ((ended = ::waitpid(player, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    if (ended != player)
    {
        ::kill(-player, SIGKILL);
        ::waitpid(player, &status, 0);
        ADD_FAILURE() << "the player outlived its host";
    }
    else
    {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(PlayerScenario, MissingPlayerIsNotFound)
{
    const auto empty = std::filesystem::temp_directory_path() / ("no-player-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    PlaybackLimits limits = Limits();
    limits.playerFolder = empty.string();
    DXPlayback playback(frame, settings, limits);
    std::unique_ptr<INetworkChannel> none;
    EXPECT_EQ(playback.Connect(none), kPlaybackPlayerNotFound);
    EXPECT_EQ(playback.PlayerProcessId(), -1);
    std::filesystem::remove_all(empty);
}

} // namespace
