// End to end through the player process: each scripted scenario, the client's statuses, no child left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "FinishWithin.h"
#include "playback/DXPlayback.h"
#include "playback/TCPChannel.h"
#include "runtime/log/LogSingletons.h"
#include "runtime/platform/Process.h"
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

// Whether the port is held, once it has become so or the wait ran out.
bool PortHeldWithin(std::chrono::seconds limit, bool held)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (Qor::Platform::LoopbackPortInUse(kPlaybackPort) != held &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    return Qor::Platform::LoopbackPortInUse(kPlaybackPort);
}

// The messages the library logs while it lives, as a host's sink receives them.
class LoggedMessages final : public Qor::IConsoleLogger
{
public:
    LoggedMessages()
    {
        s_head = this;
        Qor::LogSingletons::ResolveWith(&Factory);
    }
    ~LoggedMessages() override
    {
        Qor::LogSingletons::ResolveWith(nullptr);
        s_head = nullptr;
    }
    void Log(const char*, const char*, const char*, const char*, int, const std::string& message) override
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(message);
    }
    std::vector<std::string> Messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    // The host's singletons: this sink list, and no logger of its own.
    static void* Factory(const char* name, Qor::SingletonCreator, Qor::SingletonDeleter)
    {
        return std::string_view(name) == Qor::kConsoleLoggersSingletonName ? &s_head : nullptr;
    }

    static inline Qor::IConsoleLogger* s_head = nullptr;
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

class PlayerScenario : public ::testing::Test
{
protected:
    void TearDown() override { ::unsetenv("QOR_PLAYER_SCENARIO"); }

    PlaybackLimits Limits() const
    {
        PlaybackLimits limits;
        limits.connect = 5s;
        limits.helloReply = helloReply;
        limits.stop = 1s;
        limits.progress = progress;
        limits.exchange = exchange;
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
    // A session with a player that leaves a child of its own on the port, then the player's end.
    void PlayWithAChildOnThePort(const char* scenario)
    {
        auto playback = Start(scenario);
        ASSERT_TRUE(PortHeldWithin(30s, true)) << "the player's child never took the port";
        EXPECT_EQ(playback->KeepAlive(), kPlaybackOk);
        playback->Disconnect();
        testsupport::FinishWithin(60s, "ending the player", [&] { Finish(std::move(playback)); });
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
    std::chrono::milliseconds helloReply = 300ms;
    std::chrono::milliseconds progress = 60s;
    std::chrono::milliseconds exchange = 300s;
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

// Each exchange has its own total limit: exchanges that together take longer than one limit all succeed.
TEST_F(PlayerScenario, SlowPlayerIsWaitedFor)
{
    exchange = 1s;
    auto playback = Start("slow");
    ReplayResults results;
    ASSERT_EQ(playback->ReplayRegion(SampleRequest(), results), kPlaybackOk);
    EXPECT_EQ(results.tag2Records.size(), 1u);
    for (int i = 0; i < 8; ++i)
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
// exception, and adds nothing; the log says how the player ended.
TEST_F(PlayerScenario, LostPlayerMidReplyIsAStatusAndAddsNothing)
{
    const struct
    {
        const char* scenario;
        const char* end;
    } cases[] = {
        {"early-close", "The player ended (exit code 0) during the exchange."},
        {"crash", "The player ended (signal 6) during the exchange."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scenario);
        auto playback = Start(c.scenario);
        ReplayResults results;
        LoggedMessages log;
        EXPECT_EQ(playback->ReplayRegion(SampleRequest(), results), kPlaybackChannelLost);
        EXPECT_EQ(log.Messages(),
                  (std::vector<std::string>{"The player channel is closed: Unable to receive data.", c.end}));
        EXPECT_EQ(results, ReplayResults{});
        EXPECT_FALSE(playback->IsConnected());
        EXPECT_EQ(playback->KeepAlive(), kPlaybackNotConnected);
        Finish(std::move(playback));
    }
}

// A player that prints far more than its output pipe holds while it replays is read from while the exchange
// waits: it is never held up or refused a write, every line reaches the log in order, and a line longer than
// a log line comes in pieces, each after the first marked as continued.
TEST_F(PlayerScenario, WhatThePlayerWritesWhileItPlaysReachesTheLogWhole)
{
    progress = 10s; // a player held up on its full pipe ends the exchange here
    auto playback = Start("chatty");
    std::vector<std::string> expected;
    for (int i = 1; i <= 2000; ++i)
    {
        char line[160];
        std::snprintf(
            line, sizeof line,
            "The player wrote: line %04d of 2000, with enough words beside its number to fill a pipe "
            "in a few hundred",
            i);
        expected.emplace_back(line);
    }
    const std::string longLine(1300, 'x');
    expected.push_back("The player wrote: " + longLine.substr(0, 512));
    expected.push_back("The player wrote (continued): " + longLine.substr(512, 512));
    expected.push_back("The player wrote (continued): " + longLine.substr(1024));
    LoggedMessages log;
    ReplayResults results;
    testsupport::FinishWithin(60s, "a replay while the player prints",
                              [&]
                              { EXPECT_EQ(playback->ReplayRegion(SampleRequest(), results), kPlaybackOk); });
    const auto messages = log.Messages();
    EXPECT_TRUE(messages == expected) << "the first line that differs: "
                                      << [&]
    {
        for (size_t i = 0; i < std::min(messages.size(), expected.size()); ++i)
            if (messages[i] != expected[i])
                return messages[i];
        return std::string("(none; the lengths differ)");
    }();
    EXPECT_EQ(results.tag2Records.size(), 1u);
    Finish(std::move(playback));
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
        LoggedMessages log;
        testsupport::FinishWithin(
            60s, "an exchange with a stalled player",
            [&] { EXPECT_EQ(playback->ReplayRegion(c.request, results), kPlaybackPlayerTimedOut); });
        EXPECT_EQ(
            log.Messages(),
            std::vector<std::string>{"The player channel is closed: the player moved no byte within 300 ms."})
            << "the end of the exchange is told once";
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

// Listens on the player's port, which a player that just ended may still hold for a moment.
bool ListenOnThePort(Qor::Platform::TcpListener& listener)
{
    for (int i = 0; i < 100 && !listener.Listen(kPlaybackPort); ++i)
        std::this_thread::sleep_for(20ms);
    return listener.Port() == kPlaybackPort;
}

// Another process listening on the port (a second session while one plays): the player cannot listen and
// ends, and the status says the port is in use rather than that the player failed; freed, it plays. The
// holder takes each connection and closes it at once, as a program speaking another protocol would.
TEST_F(PlayerScenario, PortHeldByAnotherIsNamedAsInUse)
{
    Qor::Platform::TcpListener holder;
    ASSERT_TRUE(ListenOnThePort(holder));
    std::atomic<bool> holding{true};
    std::thread refuser(
        [&]
        {
            while (holding)
                holder.Accept(20ms);
        });
    std::unique_ptr<DXPlayback> playback;
    {
        // What the player wrote is logged, before the line that tells the failure.
        LoggedMessages log;
        testsupport::FinishWithin(60s, "connecting while the port is held",
                                  [&] { playback = Start("normal", kPlaybackPortInUse, 30s); });
        EXPECT_EQ(log.Messages(),
                  (std::vector<std::string>{"The player wrote: QorPlayer: cannot listen on port 27072",
                                            "The player ended (exit code 1) before a channel to it was made: "
                                            "port 27072 is in use by another process."}));
    }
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

// A player that sends a byte now and then, each well within the progress limit, still ends the exchange at
// its total limit: status 8, the channel closed, one line that names the limit.
TEST_F(PlayerScenario, TrickledReplyEndsAtTheExchangeLimit)
{
    progress = 2s;
    exchange = 800ms; // the reply, a byte every 100 ms, takes about two seconds
    auto playback = Start("trickle");
    ASSERT_TRUE(playback->IsConnected());
    LoggedMessages log;
    Command7Reply reply;
    reply.value0 = 5;
    const Command7Reply before = reply;
    testsupport::FinishWithin(60s, "a trickled reply",
                              [&] {
                                  EXPECT_EQ(playback->QueryCommand7({1, 2}, reply), kPlaybackPlayerTimedOut);
                              });
    EXPECT_EQ(reply, before);
    EXPECT_FALSE(playback->IsConnected());
    EXPECT_EQ(log.Messages(), std::vector<std::string>{
                                  "The player channel is closed: the exchange did not end within 800 ms."});
    Finish(std::move(playback));
}

// Whether a player this process started still runs (a player that ended and is not reaped yet does not).
bool StartedPlayerRuns()
{
    const std::string parent = std::to_string(::getpid());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
    {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state, ppid;
        if (stat >> pid >> name >> state >> ppid && name == "(QorPlayer)" && ppid == parent && state != "Z")
            return true;
    }
    return false;
}

// Another program holds the port and answers the hello as a player would: it gets nothing more (no
// settings, no capture path), the player that could not listen is ended, and the status says the port is
// in use. So too when it answers only once that player has ended: whose socket answered decides.
TEST_F(PlayerScenario, ForeignListenerGetsNothingBeyondTheHello)
{
    helloReply = 10s; // the answer comes from this process's thread, however busy the machine
    for (const bool afterThePlayersEnd : {false, true})
    {
        SCOPED_TRACE(afterThePlayersEnd ? "answering once the player ended" : "answering at once");
        Qor::Platform::TcpListener foreign;
        ASSERT_TRUE(ListenOnThePort(foreign));
        std::vector<uint8_t> received;
        bool closed = false;
        bool playerRan = true;
        std::thread impostor(
            [&]
            {
                auto connection = foreign.Accept(30s);
                uint8_t hello[kHelloSize];
                if (!connection.IsOpen() || !connection.ReceiveAll(hello, sizeof hello))
                    return;
                // The player was started before the hello came; this one ends at once.
                const auto until = std::chrono::steady_clock::now() + 20s;
                while (afterThePlayersEnd && StartedPlayerRuns() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(10ms);
                playerRan = StartedPlayerRuns();
                const auto reply = MakeHelloReply(0);
                connection.SendAll(reply.data(), reply.size());
                uint8_t byte = 0;
                while (connection.WaitReadable(20s))
                {
                    const long n = connection.Receive(&byte, 1);
                    if (n <= 0)
                    {
                        closed = n == 0;
                        break;
                    }
                    received.push_back(byte);
                }
            });
        std::unique_ptr<DXPlayback> playback;
        {
            LoggedMessages log;
            testsupport::FinishWithin(
                60s, "connecting while another program answers on the port",
                [&]
                { playback = Start(afterThePlayersEnd ? "exit-early" : "normal", kPlaybackPortInUse, 30s); });
            const auto messages = log.Messages();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find("not the player started for this playback"), std::string::npos)
                << messages[0];
        }
        impostor.join();
        foreign.Close();
        if (afterThePlayersEnd)
        {
            EXPECT_FALSE(playerRan) << "the player did not end before the answer";
        }
        EXPECT_TRUE(closed) << "the connection to the other program was not closed";
        EXPECT_TRUE(received.empty()) << received.size() << " bytes (the settings) reached another program";
        EXPECT_FALSE(playback->IsConnected());
        EXPECT_EQ(playback->PlayerProcessId(), -1) << "the player that could not listen is ended";
        Finish(std::move(playback));
    }
}

// The player leaves a process of its own on the port; stopping the player ends it too, so the next
// playback finds the port free.
TEST_F(PlayerScenario, WhatThePlayerStartedEndsWithIt)
{
    ASSERT_NO_FATAL_FAILURE(PlayWithAChildOnThePort("forking"));
    EXPECT_FALSE(PortHeldWithin(20s, false)) << "the player's child outlived the playback";
}

// A process the player started that left the player's process group keeps the port after the playback
// ended the group, and answers as a player would: the next playback does not take it for its own player.
TEST_F(PlayerScenario, DescendantThatLeftTheGroupIsNotThePlayer)
{
    // The child answers one connection: the first attempt must not run out before its answer.
    helloReply = 5s;
    ASSERT_NO_FATAL_FAILURE(PlayWithAChildOnThePort("escaping"));
    ASSERT_TRUE(Qor::Platform::LoopbackPortInUse(kPlaybackPort)) << "the child did not outlive the group";
    std::unique_ptr<DXPlayback> second;
    testsupport::FinishWithin(60s, "connecting while the escaped child holds the port",
                              [&] { second = Start("normal", kPlaybackPortInUse, 30s); });
    EXPECT_FALSE(second->IsConnected());
    testsupport::FinishWithin(60s, "ending the second player", [&] { Finish(std::move(second)); });
    // The escaped child plays for one client: once that connection is gone, so is it.
    EXPECT_FALSE(PortHeldWithin(20s, false)) << "the escaped child still holds the port";
}

// A host that dies without a word takes its player with it, whichever of its threads connected (one that
// ended since included, whose end does not end the player). The host is a child of this test, which
// adopts the orphaned player so that it can see how the player ended.
TEST_F(PlayerScenario, PlayerEndsWithItsHost)
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ::setenv("QOR_PLAYER_SCENARIO", "stubborn", 1); // would stay long after its client went
    for (const bool fromAnotherThread : {false, true})
    {
        SCOPED_TRACE(fromAnotherThread ? "connected from a thread that ended"
                                       : "connected from the main thread");
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t host = ::fork();
        if (host == 0)
        {
            ::close(report[0]);
            DXPlayback playback(frame, settings, Limits());
            pid_t player = -1;
            const auto connect = [&]
            {
                std::unique_ptr<INetworkChannel> none;
                if (playback.Connect(none) == kPlaybackOk)
                    player = playback.PlayerProcessId();
            };
            if (fromAnotherThread)
                std::thread(connect).join();
            else
                connect();
            if (playback.KeepAlive() != kPlaybackOk)
                player = -1;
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
        ASSERT_GT(player, 0) << "the host could not start its player, or it did not answer";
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
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// How a host treats its children: it leaves SIGCHLD alone, reaps every child in its SIGCHLD handler, or
// ignores SIGCHLD (the system then reaps them); set for a scope.
enum class HostChildren
{
    LeftAlone,
    Reaped,
    Ignored,
};

void ReapEveryChild(int)
{
    const int saved = errno;
    while (::waitpid(-1, nullptr, WNOHANG) > 0)
    {
    }
    errno = saved;
}

class HostChildHandling
{
public:
    explicit HostChildHandling(HostChildren how)
    {
        struct sigaction action
        {
        };
        action.sa_handler = how == HostChildren::Reaped    ? &ReapEveryChild
                            : how == HostChildren::Ignored ? SIG_IGN
                                                           : SIG_DFL;
        action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(SIGCHLD, &action, &m_before);
    }
    ~HostChildHandling() { ::sigaction(SIGCHLD, &m_before, nullptr); }
    HostChildHandling(const HostChildHandling&) = delete;
    HostChildHandling& operator=(const HostChildHandling&) = delete;

private:
    struct sigaction m_before
    {
    };
};

// The player is the library's whatever the host does with its children: how a player that ended at once
// ended is told, and what a player started is ended with it, so the port is free after its playback.
TEST_F(PlayerScenario, ThePlayerIsTheLibrarysWhateverTheHostDoesWithItsChildren)
{
    const struct
    {
        HostChildren how;
        const char* name;
    } hosts[] = {
        {HostChildren::LeftAlone, "a host that leaves SIGCHLD alone"},
        {HostChildren::Reaped, "a host that reaps its children"},
        {HostChildren::Ignored, "a host that ignores SIGCHLD"},
    };
    for (const auto& host : hosts)
    {
        SCOPED_TRACE(host.name);
        HostChildHandling handling(host.how);
        {
            LoggedMessages log;
            auto playback = Start("exit-early", kPlaybackPlayerFailed);
            EXPECT_EQ(log.Messages(), std::vector<std::string>{
                                          "The player ended (exit code 3) before a channel to it was made."});
        }
        ASSERT_NO_FATAL_FAILURE(PlayWithAChildOnThePort("forking"));
        EXPECT_FALSE(PortHeldWithin(20s, false)) << "the player's child outlived the playback";
    }
}

// The id of the last child a reaping host reaped, kept by its handler.
volatile sig_atomic_t g_lastReaped = 0;

void ReapAndKeepTheId(int)
{
    const int saved = errno;
    for (pid_t pid; (pid = ::waitpid(-1, nullptr, WNOHANG)) > 0;)
        g_lastReaped = pid;
    errno = saved;
}

// What a host in an id namespace of its own found; each failure is an exit code of its own.
enum IdTaker : int
{
    kIdTakerRefused = 0,     // the process that took the player's id got nothing beyond the hello
    kIdTakerCannotSetUp = 2, // no namespace, no /proc of its own or no id of choice: the case cannot be made
    kIdTakerNotTaken = 3,    // the id was not given to the process
    kIdTakerAccepted = 4,    // Connect took the process for its player
    kIdTakerReached = 5,     // the settings reached the process
};

// As the first process of a new id namespace, a host that reaps its children: its player ends at once, and
// the process that then takes the player's id leads a session of its own, holds the connection that the
// playback made to the port and answers the hello. The peer check does not take it for the player.
[[noreturn]] void PlayAgainstTheTakerOfThePlayersId(const PlaybackSettings& settings,
                                                    const PlaybackLimits& limits,
                                                    const IPlaybackFrameSource& frame)
{
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", 0, nullptr) != 0)
        ::_exit(kIdTakerCannotSetUp);
    struct sigaction action
    {
    };
    action.sa_handler = &ReapAndKeepTheId;
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    ::sigaction(SIGCHLD, &action, nullptr);
    Qor::Platform::TcpListener port;
    if (!ListenOnThePort(port))
        ::_exit(kIdTakerCannotSetUp);
    int32_t status = -1;
    DXPlayback playback(frame, settings, limits);
    std::thread connecting(
        [&]
        {
            std::unique_ptr<INetworkChannel> none;
            status = playback.Connect(none);
        });
    auto connection = port.Accept(30s);
    // The player (the only child) ended and was reaped.
    for (int i = 0; i < 20000 && g_lastReaped == 0; ++i)
        ::usleep(1000);
    const pid_t id = g_lastReaped;
    const int lastId = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY);
    const std::string before = std::to_string(id - 1);
    if (!connection.IsOpen() || id <= 0 || lastId < 0 ||
        ::write(lastId, before.data(), before.size()) != static_cast<ssize_t>(before.size()))
        ::_exit(kIdTakerCannotSetUp);
    ::close(lastId);
    // The taker holds a copy of the playback's own end too, so it stops once it is told Connect returned.
    int reached[2], returned[2];
    if (::pipe(reached) != 0 || ::pipe(returned) != 0)
        ::_exit(kIdTakerCannotSetUp);
    const pid_t taker = ::fork();
    if (taker == 0)
    {
        int received = 0;
        uint8_t hello[kHelloSize];
        if (::setsid() > 0 && connection.ReceiveAll(hello, sizeof hello))
        {
            const auto reply = MakeHelloReply(0);
            connection.SendAll(reply.data(), reply.size());
            ::close(returned[1]);
            char buffer[256];
            for (;;)
            {
                pollfd watched[2] = {{connection.Handle(), POLLIN, 0}, {returned[0], POLLIN, 0}};
                if (::poll(watched, 2, 30000) <= 0 || watched[0].revents == 0)
                    break; // Connect returned, and nothing more came
                const long n = connection.Receive(buffer, sizeof buffer);
                if (n <= 0)
                    break;
                received += static_cast<int>(n);
            }
        }
        ssize_t written = ::write(reached[1], &received, sizeof received);
        ::_exit(written == sizeof received ? 0 : 1);
    }
    connection.Close();
    ::close(reached[1]);
    ::close(returned[0]);
    connecting.join();
    ::close(returned[1]);
    int received = -1;
    const bool told = ::read(reached[0], &received, sizeof received) == static_cast<ssize_t>(sizeof received);
    ::_exit(taker != id              ? kIdTakerNotTaken
            : status == kPlaybackOk  ? kIdTakerAccepted
            : !told || received != 0 ? kIdTakerReached
                                     : kIdTakerRefused);
}

// A host that reaps its children gives its ended player's id away behind the library; the process that
// takes it, and answers on the port from a session of its own, is not the player: Connect answers 7 and it
// gets nothing beyond the hello. Run in an id namespace of its own, where the id a process is given can be
// chosen.
TEST_F(PlayerScenario, TheProcessThatTookAnEndedPlayersIdIsNotThePlayer)
{
    ::setenv("QOR_PLAYER_SCENARIO", "exit-early", 1);
    helloReply = 20s; // the answer waits for the player's end and the id's new owner
    PlaybackLimits limits = Limits();
    limits.connect = 30s;
    const pid_t run = ::fork();
    if (run == 0)
    {
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0)
            ::_exit(kIdTakerCannotSetUp);
        const pid_t host = ::fork();
        if (host == 0)
            PlayAgainstTheTakerOfThePlayersId(settings, limits, frame);
        int status = 0;
        ::_exit(host > 0 && ::waitpid(host, &status, 0) == host && WIFEXITED(status) ? WEXITSTATUS(status)
                                                                                     : kIdTakerCannotSetUp);
    }
    ASSERT_GT(run, 0);
    int status = 0;
    testsupport::FinishWithin(120s, "a host whose player's id was taken",
                              [&] { ASSERT_EQ(::waitpid(run, &status, 0), run); });
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kIdTakerCannotSetUp)
        GTEST_SKIP() << "no id namespace of its own can be made here";
    EXPECT_EQ(WEXITSTATUS(status), kIdTakerRefused);
}

// The player this process started: the process named QorPlayer whose parent is this one; -1 when none
// appears within the limit.
pid_t FindStartedPlayer(std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    const std::string parent = std::to_string(::getpid());
    while (std::chrono::steady_clock::now() < until)
    {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
        {
            std::ifstream stat(entry.path() / "stat");
            std::string pid, name, state, ppid;
            if (stat >> pid >> name >> state >> ppid && name == "(QorPlayer)" && ppid == parent)
                return static_cast<pid_t>(std::stol(pid));
        }
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

// Another program of the host's session holds the port, joins the started player's process group and
// answers the hello as a player would: the system refuses it the group (the player has a session of its
// own), and it gets nothing beyond the hello.
TEST_F(PlayerScenario, NoOtherProcessJoinsThePlayersGroup)
{
    helloReply = 5s; // the other program answers once it has tried to join
    Qor::Platform::TcpListener foreign;
    ASSERT_TRUE(ListenOnThePort(foreign));
    int toIntruder[2], fromIntruder[2];
    ASSERT_EQ(::pipe(toIntruder), 0);
    ASSERT_EQ(::pipe(fromIntruder), 0);
    const pid_t intruder = ::fork();
    if (intruder == 0)
    {
        // System calls only from here on: what joined, then what reached it.
        int report[2] = {-1, 0};
        auto connection = foreign.Accept(30s);
        pid_t player = -1;
        if (connection.IsOpen() && ::read(toIntruder[0], &player, sizeof player) == sizeof player &&
            player > 0)
        {
            report[0] = ::setpgid(0, player) == 0 ? 0 : errno;
            uint8_t hello[kHelloSize];
            if (connection.ReceiveAll(hello, sizeof hello))
            {
                const auto reply = MakeHelloReply(0);
                connection.SendAll(reply.data(), reply.size());
                char buffer[256];
                for (long n = 0;
                     connection.WaitReadable(20s) && (n = connection.Receive(buffer, sizeof buffer)) > 0;)
                    report[1] += static_cast<int>(n);
            }
        }
        ssize_t written = ::write(fromIntruder[1], report, sizeof report);
        ::_exit(written == sizeof report ? 0 : 1);
    }
    ASSERT_GT(intruder, 0);
    foreign.Close();
    ::close(toIntruder[0]);
    ::close(fromIntruder[1]);
    std::thread finder(
        [&]
        {
            const pid_t player = FindStartedPlayer(30s);
            ssize_t written = ::write(toIntruder[1], &player, sizeof player);
            (void)written;
        });
    std::unique_ptr<DXPlayback> playback;
    testsupport::FinishWithin(60s, "connecting while another program joins the player's group",
                              [&] { playback = Start("normal", kPlaybackPortInUse, 30s); });
    finder.join();
    int report[2] = {-1, -1};
    EXPECT_EQ(::read(fromIntruder[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
    ::close(toIntruder[1]);
    ::close(fromIntruder[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(intruder, &status, 0), intruder);
    EXPECT_EQ(report[0], EPERM) << "the other program joined the player's group";
    EXPECT_EQ(report[1], 0) << "the settings reached the other program";
    EXPECT_FALSE(playback->IsConnected());
    Finish(std::move(playback));
}

// Signals of the platform layer whose target is no unreaped child of this process (a process or group id
// the system may have given to another).
std::vector<pid_t> g_strayTargets;

void CheckSignalTarget(pid_t target, int)
{
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(target < 0 ? -target : target), &info,
                 WEXITED | WNOHANG | WNOWAIT) != 0)
        g_strayTargets.push_back(target);
}

// A player that ends before the channel is made is reaped, its group ended, and its id forgotten: neither
// the next Connect nor the playback's end signals that id again.
TEST_F(PlayerScenario, AnEndedPlayerIsNeverSignalledAgain)
{
    g_strayTargets.clear();
    Qor::Platform::SetSignalObserver(&CheckSignalTarget);
    auto playback = Start("exit-early", kPlaybackPlayerFailed);
    EXPECT_EQ(playback->PlayerProcessId(), -1) << "the ended player is still recorded";
    ::setenv("QOR_PLAYER_SCENARIO", "stubborn", 1); // is ended by a signal at the end
    std::unique_ptr<INetworkChannel> none;
    EXPECT_EQ(playback->Connect(none), kPlaybackOk);
    playback->Disconnect();
    testsupport::FinishWithin(60s, "ending the player", [&] { playback.reset(); });
    Qor::Platform::SetSignalObserver(nullptr);
    EXPECT_EQ(g_strayTargets, std::vector<pid_t>{}) << "signals sent to ids that were no longer the player's";
}

// The connect limit of a player whose group is searched too slowly for it.
constexpr auto kSlowSearchConnectLimit = 3s;
std::atomic<bool> g_searchSlowed{false};

// The first process the peer check visits (the player itself) holds it for the whole connect limit: the
// limit has passed before the check reads a descriptor, however fast the machine and in whatever order
// the system lists the rest of the group.
void SlowSearch(pid_t)
{
    if (!g_searchSlowed.exchange(true))
        std::this_thread::sleep_for(kSlowSearchConnectLimit);
}

// The peer check gives up at the connect limit, however many processes of the player's group are left to
// search: the status is the limit's, with its one line, and the player is ended.
TEST_F(PlayerScenario, ThePeerCheckEndsWithinTheConnectLimit)
{
    LoggedMessages log;
    g_searchSlowed.store(false);
    Qor::Platform::SetSocketSearchObserver(&SlowSearch);
    std::unique_ptr<DXPlayback> playback;
    testsupport::FinishWithin(
        60s, "connecting to a crowded player",
        [&] { playback = Start("crowded", kPlaybackConnectTimedOut, kSlowSearchConnectLimit); });
    Qor::Platform::SetSocketSearchObserver(nullptr);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{
                                  "The player did not complete the handshake within 3000 ms (the player's "
                                  "processes were still being searched for the other end of the channel); it "
                                  "was ended."});
    EXPECT_EQ(playback->PlayerProcessId(), -1);
    Finish(std::move(playback));
}

// A player that closes the channel or ends right after its hello reply is gone from the system's tables
// by the time the peer is checked: the status says what it did, not that another program holds the port.
// A player that answers the hello in a way no retry mends, or listens where the client never connects, is
// ended as soon as that is seen (well before the connect limit), and the line names what was wrong.
TEST_F(PlayerScenario, AHandshakeThatCannotGoOnEndsWithWhatHappened)
{
    const struct
    {
        const char* scenario;
        int32_t status;
        const char* line;
    } cases[] = {
        {"exit-after-hello", kPlaybackPlayerFailed,
         "The player ended (exit code 6) right after the handshake, before the settings were sent."},
        {"close-after-hello", kPlaybackChannelLost,
         "The player closed the channel right after the handshake; it was ended."},
        {"wrong-magic", kPlaybackConnectTimedOut,
         "The player's hello reply was refused: the hello reply does not start with \"FSCR\"; it was ended."},
        {"large-payload", kPlaybackConnectTimedOut,
         "The player's hello reply was refused: the hello reply announces a payload over "
         "1048576 bytes; it was ended."},
        {"ipv6-only", kPlaybackConnectTimedOut,
         "The player listens on port 27072 over IPv6 only, and the channel connects to 127.0.0.1; "
         "it was ended."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scenario);
        LoggedMessages log;
        std::unique_ptr<DXPlayback> playback;
        testsupport::FinishWithin(120s, "connecting to a player whose handshake cannot go on",
                                  [&] { playback = Start(c.scenario, c.status, 60s); });
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.line});
        EXPECT_EQ(playback->PlayerProcessId(), -1);
        Finish(std::move(playback));
    }
}

// Every player listens on the same port, but one that lets go of it once it accepted (as the stand-in
// does) leaves it to the next: two playbacks are connected at once, and both play.
TEST_F(PlayerScenario, TwoPlaybacksPlayAtOnceWhenThePlayerLetsGoOfThePort)
{
    auto first = Start("normal");
    auto second = Start("normal", kPlaybackOk, 30s);
    EXPECT_EQ(first->KeepAlive(), kPlaybackOk);
    EXPECT_EQ(second->KeepAlive(), kPlaybackOk);
    Finish(std::move(first));
    Finish(std::move(second));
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
