// The TCP transport and the hello exchange against an in-process stand-in listening on the player's port.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "FinishWithin.h"
#include "playback/ChannelHelper.h"
#include "playback/TCPChannel.h"

namespace
{

using namespace vastel;
using namespace std::chrono_literals;
using Qor::Platform::TcpSocket;

// Listens on the player's port and runs a script on the first connection, on its own thread.
class FakePlayer
{
public:
    explicit FakePlayer(std::function<void(TcpSocket&)> script)
    {
        for (int i = 0; i < 100 && !m_listener.Listen(kPlayerPort); ++i)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(m_listener.Port(), kPlayerPort);
        m_thread = std::thread(
            [this, script = std::move(script)]
            {
                TcpSocket connection = m_listener.Accept(5s);
                if (connection.IsOpen())
                    script(connection);
            });
    }
    ~FakePlayer()
    {
        m_thread.join();
        m_listener.Close();
    }

private:
    Qor::Platform::TcpListener m_listener;
    std::thread m_thread;
};

// The player's side of the hello: reads it and answers, by default with a reply that announces no payload.
void AnswerHello(TcpSocket& s, const std::array<uint8_t, kHelloReplySize>& reply = MakeHelloReply(0))
{
    uint8_t hello[kHelloSize];
    s.ReceiveAll(hello, sizeof hello);
    s.SendAll(reply.data(), reply.size());
}

TEST(Transport, HelloCarriesMagicClientKindAndZeros)
{
    const auto hello = MakeHello(kPlaybackClientKind);
    const uint8_t head[10] = {'V', 'Q', 'O', 'R', 0x44, 0x50, 0x00, 0x00, 0x15, 0x03};
    EXPECT_EQ(std::memcmp(hello.data(), head, sizeof head), 0);
    for (size_t i = 10; i < hello.size(); ++i)
        EXPECT_EQ(hello[i], 0) << "byte " << i;
    uint16_t kind = 0;
    EXPECT_TRUE(ParseHello(hello.data(), &kind));
    EXPECT_EQ(kind, 0x5044);
}

TEST(Transport, RepliesAreCheckedForMagicAndZeroStatus)
{
    const auto good = MakeHelloReply(5);
    EXPECT_EQ(ParseHelloReply(good.data()), 5u);
    auto nonZero = good;
    nonZero[6] = 1;
    EXPECT_FALSE(ParseHelloReply(nonZero.data()));
    auto ignored = good;
    ignored[9] = 0xFF; // bytes 8 to 11 are the player's
    EXPECT_TRUE(ParseHelloReply(ignored.data()));
    auto magic = good;
    magic[0] = 'f';
    EXPECT_FALSE(ParseHelloReply(magic.data()));
}

TEST(Transport, NoListenerFailsPromptly)
{
    testsupport::FinishWithin(60s, "a connection with no listener",
                              [] { EXPECT_EQ(ConnectToPlayer(kPlaybackClientKind), nullptr); });
}

TEST(Transport, PayloadAfterTheReplyIsDroppedAndTheFirstCommandFollows)
{
    std::array<uint8_t, kHelloSize> received{};
    uint32_t command = 0;
    {
        FakePlayer player(
            [&](TcpSocket& s)
            {
                ASSERT_TRUE(s.ReceiveAll(received.data(), received.size()));
                const auto reply = MakeHelloReply(5);
                s.SendAll(reply.data(), reply.size());
                s.SendAll("12345", 5);
                uint32_t answer = 0xABCD;
                s.SendAll(&answer, sizeof answer);
                s.ReceiveAll(&command, sizeof command);
            });
        auto channel = ConnectToPlayer(kPlaybackClientKind);
        ASSERT_NE(channel, nullptr);
        uint32_t answer = 0;
        EXPECT_EQ(channel->Read(&answer, sizeof answer), sizeof answer);
        EXPECT_EQ(answer, 0xABCDu) << "the payload was dropped, nothing more";
        const uint32_t code = 3;
        EXPECT_EQ(channel->Write(&code, sizeof code), sizeof code);
    }
    EXPECT_EQ(received, MakeHello(kPlaybackClientKind));
    EXPECT_EQ(command, 3u);
}

TEST(Transport, RefusedReplyAndSilenceYieldNoChannel)
{
    {
        FakePlayer player(
            [](TcpSocket& s)
            {
                auto reply = MakeHelloReply(0);
                reply[4] = 1;
                AnswerHello(s, reply);
            });
        EXPECT_EQ(ConnectToPlayer(kPlaybackClientKind), nullptr);
    }
    {
        // Says nothing until the client gives up and closes, which must come long before the player's limit.
        bool clientClosed = false;
        {
            FakePlayer player(
                [&](TcpSocket& s)
                {
                    uint8_t hello[kHelloSize];
                    s.ReceiveAll(hello, sizeof hello);
                    clientClosed = s.WaitReadable(60s);
                });
            EXPECT_EQ(ConnectToPlayer(kPlaybackClientKind, 200ms), nullptr);
        }
        EXPECT_TRUE(clientClosed) << "the client waited for the player instead of its own reply limit";
    }
    {
        FakePlayer player([](TcpSocket& s) { AnswerHello(s, MakeHelloReply(kMaxHelloPayload + 1)); });
        EXPECT_EQ(ConnectToPlayer(kPlaybackClientKind), nullptr) << "an absurd payload is not read";
    }
}

// One attempt ends within its limit however its time is spent: a hello reply or its payload sent a byte at a
// time, each byte well within the limit, still ends the attempt at the limit.
TEST(Transport, TrickledHandshakeEndsAtTheAttemptLimit)
{
    const struct
    {
        const char* what;
        uint32_t payload;
        size_t trickleFrom; // bytes of reply and payload sent at once
    } cases[] = {
        {"the reply", 0, 0},
        {"the payload", 64, kHelloReplySize},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        FakePlayer player(
            [&](TcpSocket& s)
            {
                uint8_t hello[kHelloSize];
                s.ReceiveAll(hello, sizeof hello);
                std::vector<uint8_t> bytes(kHelloReplySize + c.payload);
                const auto reply = MakeHelloReply(c.payload);
                std::copy(reply.begin(), reply.end(), bytes.begin());
                if (!s.SendAll(bytes.data(), c.trickleFrom))
                    return;
                for (size_t i = c.trickleFrom; i < bytes.size(); ++i)
                {
                    std::this_thread::sleep_for(50ms);
                    if (!s.SendAll(&bytes[i], 1))
                        return;
                }
            });
        testsupport::FinishWithin(60s, "a trickled handshake",
                                  [] { EXPECT_EQ(ConnectToPlayer(kPlaybackClientKind, 300ms), nullptr); });
    }
}

// A listener whose accept queue is full drops new connections' first packets, which the system resends for
// minutes: the attempt still ends within its limit.
TEST(Transport, FullAcceptQueueEndsAtTheAttemptLimit)
{
    Qor::Platform::TcpListener full;
    for (int i = 0; i < 100 && !full.Listen(kPlayerPort, 0); ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(full.Port(), kPlayerPort);
    // Connections nobody accepts fill the queue; the later ones stay unanswered.
    std::vector<TcpSocket> fillers;
    for (int i = 0; i < 4; ++i)
    {
        TcpSocket filler;
        filler.Connect(kPlayerHost, kPlayerPort, 200ms);
        fillers.push_back(std::move(filler));
    }
    testsupport::FinishWithin(30s, "connecting to a full accept queue",
                              [] { EXPECT_EQ(ConnectToPlayer(kPlaybackClientKind, 500ms), nullptr); });
}

TEST(Transport, LargeBlocksPassTheGatheringAndTheReceiveBuffer)
{
    // Bigger than both the write gathering and the receive buffer, so both take their direct paths.
    std::vector<uint64_t> sent(300 * 1024 / 8);
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = i * 0x9E3779B97F4A7C15ull;
    std::vector<uint64_t> back;
    {
        FakePlayer player(
            [](TcpSocket& s)
            {
                AnswerHello(s);
                // Echoes one plain list and a trailing value back.
                uint64_t bytes = 0;
                s.ReceiveAll(&bytes, sizeof bytes);
                std::vector<uint8_t> data(bytes + 4);
                s.ReceiveAll(data.data(), data.size());
                s.SendAll(&bytes, sizeof bytes);
                s.SendAll(data.data(), data.size());
            });
        channel::ChannelHelper client(ConnectToPlayer(kPlaybackClientKind));
        ASSERT_TRUE(client.HasConnection());
        client.WritePodList(sent);
        client.WriteValue(uint32_t{0xFEED});
        client.ReadPodList(back);
        uint32_t tail = 0;
        client.ReadValue(tail);
        EXPECT_EQ(tail, 0xFEEDu);
    }
    EXPECT_EQ(back, sent);
}

TEST(Transport, ReadAfterThePlayerClosedReturnsZero)
{
    std::unique_ptr<INetworkChannel> channel;
    {
        FakePlayer player(
            [](TcpSocket& s)
            {
                AnswerHello(s);
                s.Close();
            });
        channel = ConnectToPlayer(kPlaybackClientKind);
    }
    ASSERT_NE(channel, nullptr);
    uint8_t byte = 0;
    EXPECT_EQ(channel->Read(&byte, 1), 0u);
    EXPECT_EQ(static_cast<TCPChannel&>(*channel).Socket().Status(), kSocketPeerClosed);
    EXPECT_EQ(channel->Read(&byte, 0), 0u);
}

} // namespace
