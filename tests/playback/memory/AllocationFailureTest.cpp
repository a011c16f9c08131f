// The playback when memory runs out: every operation ends with a status, the results stay as they were, and
// nothing aborts. This program replaces operator new and delete to fail on demand (FailingAllocation.h), and
// wraps connect to see the host connect to the player's port; it is a program of its own so that no other
// test runs with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <new>
#include <netinet/in.h>
#include <sys/socket.h>

#include "FailingAllocation.h"
#include "playback/ChannelHelper.h"
#include "playback/DXPlayback.h"
#include "playback/MemoryChannel.h"
#include "vastel/LogInterface.h"

namespace
{

// Which allocations of this thread fail: none, all, or all once the host has connected to the player's port.
enum class Failing
{
    Never,
    Always,
    OnceConnected,
};

thread_local Failing t_failing = Failing::Never;
// The largest single allocation of this thread since it was last cleared.
thread_local std::size_t t_largest = 0;
std::atomic<bool> g_connectedToPlayer{false};
// While set, the C library's folder reading cannot have the memory it allocates.
std::atomic<bool> g_foldersWithoutMemory{false};

} // namespace

bool testsupport::AllocationFails(std::size_t size) noexcept
{
    if (t_failing == Failing::Always || (t_failing == Failing::OnceConnected && g_connectedToPlayer.load()))
        return true;
    t_largest = std::max(t_largest, size);
    return false;
}

// The library's connections go through here: one to the player's port (made, or under way) arms the failure.
extern "C" int connect(int socket, const sockaddr* address, socklen_t length)
{
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    static const auto real = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "connect"));
    const int result = real(socket, address, length);
    const int error = errno;
    if ((result == 0 || error == EINPROGRESS) && address && address->sa_family == AF_INET &&
        length >= sizeof(sockaddr_in) &&
        ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port) == vastel::kPlaybackPort)
        g_connectedToPlayer.store(true);
    errno = error;
    return result;
}

// The C library's folder reading allocates its buffer; here it can be made to find no memory.
extern "C" DIR* opendir(const char* name)
{
    using Open = DIR* (*)(const char*);
    static const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "opendir"));
    if (g_foldersWithoutMemory.load())
    {
        errno = ENOMEM;
        return nullptr;
    }
    return real(name);
}

extern "C" DIR* fdopendir(int fd)
{
    using Open = DIR* (*)(int);
    static const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "fdopendir"));
    if (g_foldersWithoutMemory.load())
    {
        errno = ENOMEM;
        return nullptr;
    }
    return real(fd);
}

namespace
{

using namespace vastel;
using namespace std::chrono_literals;

// Runs a call with this thread's allocations failing as asked; the call's result.
template <class F> auto With(Failing failing, F&& call)
{
    struct Scope
    {
        explicit Scope(Failing f) { t_failing = f; }
        ~Scope() { t_failing = Failing::Never; }
    } scope(failing);
    return call();
}

struct FakeFrame final : IPlaybackFrameSource
{
    uint64_t PreFrameCallCount() const override { return 100; }
    std::string CapturePath() const override { return "/frames/memory.capture"; }
};

class AllocationFailure : public ::testing::Test
{
protected:
    void SetUp() override { g_connectedToPlayer.store(false); }
    void TearDown() override { ::unsetenv("QOR_PLAYER_SCENARIO"); }

    std::unique_ptr<DXPlayback> Make(const char* scenario)
    {
        ::setenv("QOR_PLAYER_SCENARIO", scenario, 1);
        PlaybackLimits limits;
        limits.connect = 10s;
        limits.helloReply = 1s;
        limits.stop = 500ms;
        limits.progress = 20s;
        return std::make_unique<DXPlayback>(frame, settings, limits);
    }
    // Every operation but Connect answers with a status while allocations fail, the channel being closed.
    static void ExpectStatusesWhileFailing(DXPlayback& playback)
    {
        FetchedResults fetched;
        ReplayResults results;
        QueryStringReply text;
        Command6Reply six;
        Command7Reply seven;
        const std::vector<uint64_t> request{1}; // made here: within the call nothing can be
        const auto failing = [&](auto&& call)
        {
            int32_t status = -1;
            EXPECT_NO_THROW(status = With(Failing::OnceConnected, call));
            return status;
        };
        EXPECT_EQ(failing([&] { return playback.FetchResults(fetched); }), kPlaybackNotConnected);
        EXPECT_EQ(failing([&] { return playback.ReplayRegion({}, results); }), kPlaybackNotConnected);
        EXPECT_EQ(failing([&] { return playback.QueryString(text); }), kPlaybackNotConnected);
        EXPECT_EQ(failing([&] { return playback.QueryCommand6({}, six); }), kPlaybackNotConnected);
        EXPECT_EQ(failing([&] { return playback.QueryCommand7(request, seven); }), kPlaybackNotConnected);
        EXPECT_EQ(failing([&] { return playback.KeepAlive(); }), kPlaybackNotConnected);
        EXPECT_NO_THROW(With(Failing::OnceConnected, [&] { playback.Disconnect(); }));
    }

    FakeFrame frame;
    PlaybackSettings settings;
};

// Memory runs out from the moment the host has connected to the player's port (the hello's receive buffer is
// the first thing it cannot have): Connect says so and ends its player; once memory is back, it connects.
TEST_F(AllocationFailure, ConnectEndsWithAStatusAndItsPlayerEnds)
{
    auto playback = Make("normal");
    std::unique_ptr<INetworkChannel> none;
    int32_t status = -1;
    EXPECT_NO_THROW(status = With(Failing::OnceConnected, [&] { return playback->Connect(none); }));
    EXPECT_EQ(status, kPlaybackOutOfMemory);
    EXPECT_TRUE(g_connectedToPlayer.load()) << "the host never connected to the player";
    EXPECT_FALSE(playback->IsConnected());
    EXPECT_EQ(playback->PlayerProcessId(), -1) << "the player is ended";
    EXPECT_EQ(none, nullptr);
    ExpectStatusesWhileFailing(*playback);

    EXPECT_EQ(playback->Connect(none), kPlaybackOk);
    EXPECT_EQ(playback->KeepAlive(), kPlaybackOk);
    // Destroyed with memory short: the player is asked to stop and ended, and nothing aborts.
    With(Failing::OnceConnected, [&] { playback.reset(); });
}

// Memory runs out in the middle of a reply: the exchange says so (not that the player closed the channel),
// the channel is closed, the results keep what they held, and the playback, destroyed with memory still short
// while its player does not end when asked (which is logged), ends without an abort.
TEST_F(AllocationFailure, AReplyWithoutMemoryIsAStatusAndLeavesTheResults)
{
    auto playback = Make("stubborn");
    std::unique_ptr<INetworkChannel> none;
    ASSERT_EQ(playback->Connect(none), kPlaybackOk);
    ReplayResults results;
    results.pending = 2;
    results.tag2Records = {{1, 2, 3, "kept from an earlier reply"}};
    const ReplayResults before = results;
    int32_t status = -1;
    EXPECT_NO_THROW(status =
                        With(Failing::OnceConnected, [&] { return playback->ReplayRegion({}, results); }));
    EXPECT_EQ(status, kPlaybackOutOfMemory);
    EXPECT_EQ(results, before);
    EXPECT_FALSE(playback->IsConnected());
    ExpectStatusesWhileFailing(*playback);
    With(Failing::OnceConnected, [&] { playback.reset(); });
}

// The peer check reads the folders of the player's processes without the C library's allocations: with
// none to be had, it still finds the player, and the playback connects.
TEST_F(AllocationFailure, ThePeerCheckNeedsNoMemory)
{
    auto playback = Make("normal");
    std::unique_ptr<INetworkChannel> none;
    g_foldersWithoutMemory.store(true);
    const int32_t status = playback->Connect(none);
    g_foldersWithoutMemory.store(false);
    EXPECT_EQ(status, kPlaybackOk);
    EXPECT_EQ(playback->KeepAlive(), kPlaybackOk);
}

// A whole reply has arrived, but there is no room to add it to the results: they stay as they were.
TEST(ReplyMerge, WithoutRoomTheResultsStayAsTheyWere)
{
    channel::ChannelHelper::ReplayStream stream;
    stream.results.pending = 1;
    stream.results.tag1Records.resize(1);
    stream.results.tag2Records = {{7, 0, 0, "new"}};
    stream.results.tag6Lists.resize(1);
    stream.results.tag8Records = {{8, 0, "new"}};
    stream.hasTag8 = true;
    ReplayResults results;
    results.tag2Records = {{5, 6, 7, "kept"}};
    results.tag8Records = {{9, 9, "kept"}};
    const ReplayResults before = results;
    EXPECT_THROW(With(Failing::Always, [&] { channel::ChannelHelper::Merge(std::move(stream), results); }),
                 std::bad_alloc);
    EXPECT_EQ(results, before);
}

// What a peer only announced takes no memory: a reply's room grows with the bytes that arrived. Each reply
// announces far more than comes (a string, a byte list, a list of records), and its read, which ends when the
// bytes run out, asks for no large block.
TEST(ReplyGrowth, WhatIsOnlyAnnouncedTakesNoMemory)
{
    const auto announce = [](uint8_t tag, uint64_t count)
    {
        std::vector<uint8_t> bytes{tag};
        if (tag == 2)
            bytes.resize(bytes.size() + 16, 0); // the fields before its text
        if (tag == 7)
            bytes.resize(bytes.size() + 4, 0); // the field before its bytes
        const auto* p = reinterpret_cast<const uint8_t*>(&count);
        bytes.insert(bytes.end(), p, p + sizeof count);
        bytes.resize(bytes.size() + 4096, 0); // some of it, then the stream ends
        return bytes;
    };
    const struct
    {
        const char* name;
        std::vector<uint8_t> stream;
    } cases[] = {
        {"a string of 512 MiB", announce(2, 1ull << 29)},
        {"a byte list of 512 MiB", announce(7, 1ull << 29)},
        {"a list of a million records", announce(8, channel::kMaxListCount)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        channel::ChannelHelper helper(std::make_unique<MemoryChannel>(c.stream.data(), c.stream.size()));
        ReplayResults results;
        t_largest = 0;
        EXPECT_THROW(helper.ReadReplayResults(results), std::runtime_error);
        EXPECT_FALSE(helper.IsBroken()) << "the announced size was refused";
        EXPECT_LE(t_largest, std::size_t{4} << 20) << "room was made for what was only announced";
    }
}

} // namespace

// A log record whose texts cannot be copied is published all the same, with those texts empty: an unpublished
// record would hold the log's writer for ever, and the logger's destruction with it.
TEST(LogRecordWithoutMemory, IsPublishedWithItsTextsEmpty)
{
    const std::string message(1000, 'm');
    const std::string location(1000, 'l');
    Qor::LogRecord record;
    EXPECT_NO_THROW(
        With(Failing::Always,
             [&] { record.Fill("Qor", "ERROR", "Connect", location.c_str(), 42, message, nullptr); }));
    EXPECT_EQ(record.line, 42);
    EXPECT_EQ(record.kind, "ERROR"); // short texts need no allocation
    EXPECT_TRUE(record.message.empty());
    EXPECT_TRUE(record.location.empty());
}
