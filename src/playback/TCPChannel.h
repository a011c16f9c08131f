// The player channel's TCP transport: the socket object, the channel over it and the handshake with the
// player.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "runtime/platform/Socket.h"
#include "vastel/IDXPlayback.h"
#include "vastel/INetworkChannel.h"

namespace vastel
{

inline constexpr const char* kPlayerHost = "127.0.0.1";
inline constexpr uint16_t kPlayerPort = kPlaybackPort;
inline constexpr uint16_t kPlaybackClientKind = 0x5044;
inline constexpr size_t kHelloSize = 64;
inline constexpr size_t kHelloReplySize = 16;
// A hello reply may announce a payload; more than this is refused rather than read.
inline constexpr uint32_t kMaxHelloPayload = 1u << 20;
// How long one attempt may take, from the connection's start to the end of the hello reply.
inline constexpr std::chrono::milliseconds kDefaultHelloReplyTimeLimit{2000};
// How long an exchange may go without a byte moving either way.
inline constexpr std::chrono::milliseconds kDefaultProgressTimeLimit{60000};

// Outcome codes of TCPSocket::Status.
enum TCPSocketStatus : int32_t
{
    kSocketConnected = 0,
    kSocketResolveFailed = 1,
    kSocketCreateFailed = 2,
    kSocketConnectFailed = 3,
    kSocketPeerClosed = 5,
    kSocketTimedOut = 6,
    kSocketConnectionRefused = 7,
    kSocketAddressNotAvailable = 8,
    kSocketNetworkUnreachable = 9,
    kSocketConnectionReset = 10,
    kSocketOtherError = 11,
};

// A blocking TCP stream with the record of its last outcome.
class TCPSocket
{
public:
    TCPSocket() = default;
    explicit TCPSocket(Qor::Platform::TcpSocket&& connected) : m_socket(std::move(connected)) {}

    // Gives up once the time limit passed (status timed out), however full the peer's accept queue.
    // A companion (when given) is served while the connection is waited for.
    bool Connect(const std::string& host, const std::string& service,
                 std::chrono::milliseconds limit = kDefaultHelloReplyTimeLimit,
                 Qor::Platform::WaitCompanion* companion = nullptr);
    void Close() { m_socket.Close(); }
    bool IsOpen() const { return m_socket.IsOpen(); }
    // Exactly length bytes; a single call moves at most 2^31 - 1.
    bool Receive(void* buffer, int32_t length);
    bool Send(const void* buffer, int32_t length);
    // At least one and at most length bytes: the count, 0 on failure or when the peer closed (status tells).
    int64_t ReceiveSome(void* buffer, int32_t length);
    // What can be sent without waiting: the count (0 when nothing fits now), -1 on failure.
    int64_t SendSome(const void* buffer, int32_t length);
    // Wait until bytes can be read, or sent; false (status timed out) when the limit passed first. A
    // companion (when given) is served while the wait lasts.
    bool WaitReadable(std::chrono::milliseconds limit, Qor::Platform::WaitCompanion* companion = nullptr);
    bool WaitWritable(std::chrono::milliseconds limit, Qor::Platform::WaitCompanion* companion = nullptr);
    int32_t Status() const { return m_status; }
    Qor::Platform::SocketHandle Handle() const { return m_socket.Handle(); }

private:
    void SetErrorStatus(int error);

    Qor::Platform::TcpSocket m_socket;
    int32_t m_status = kSocketConnected;
};

// INetworkChannel over a TCPSocket. Reads are served from a receive buffer, so that a record of many small
// fields costs few system calls.
class TCPChannel final : public INetworkChannel
{
public:
    TCPChannel();                                              // owns a new, unconnected socket
    explicit TCPChannel(Qor::Platform::TcpSocket&& connected); // an accepted connection (the player's side)
    ~TCPChannel() override;

    uint64_t Read(void* buffer, uint64_t count) override;
    uint64_t Write(const void* buffer, uint64_t count) override;

    TCPSocket& Socket() { return *m_socket; }
    const TCPSocket& Socket() const { return *m_socket; }
    // Read and Write work only once the connection is made.
    void MarkConnected() { m_connectedSocket = m_socket.get(); }
    // While set, a read or write that has to wait for the peer waits at most this long for a byte to move.
    void SetProgressTimeLimit(std::optional<std::chrono::milliseconds> limit) { m_progressLimit = limit; }
    std::optional<std::chrono::milliseconds> ProgressTimeLimit() const { return m_progressLimit; }
    // While set, no wait goes past this moment.
    void SetDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) { m_deadline = deadline; }
    // While set, every wait for the peer serves the companion (the player's output) within the same limits.
    void SetCompanion(Qor::Platform::WaitCompanion* companion) { m_companion = companion; }
    // Which limit a wait ran out of, once one did; the channel is not used again. Nothing is logged here:
    // the caller tells the end of its exchange once.
    enum class Expiry
    {
        None,
        Progress, // no byte moved within the progress limit
        Deadline, // the deadline passed
    };
    Expiry Expired() const { return m_expired; }

private:
    bool Fill();
    bool IsBounded() const { return m_progressLimit || m_deadline; }
    // Waits for the socket to be readable or writable within the limits; false once they passed.
    bool WaitReady(bool forWrite);

    std::unique_ptr<TCPSocket> m_socket;
    TCPSocket* m_connectedSocket = nullptr;
    std::optional<std::chrono::milliseconds> m_progressLimit;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    Qor::Platform::WaitCompanion* m_companion = nullptr;
    Expiry m_expired = Expiry::None;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
};

// The 64-byte hello of the client kind.
std::array<uint8_t, kHelloSize> MakeHello(uint16_t clientKind);
// The payload length of an acceptable 16-byte reply; nothing when the reply is refused.
std::optional<uint32_t> ParseHelloReply(const uint8_t* reply);
// The 16-byte reply a player sends (payload length as given).
std::array<uint8_t, kHelloReplySize> MakeHelloReply(uint32_t payloadLength);
// True for a hello with the magic; the client kind is stored when given.
bool ParseHello(const uint8_t* hello, uint16_t* clientKind = nullptr);

// Where one attempt at the handshake stopped.
enum class HandshakeFailure
{
    None,
    NoListener,        // nothing accepted the connection (it was refused)
    ConnectFailed,     // the connection failed otherwise
    ConnectTimedOut,   // the connection was not made within the attempt's limit
    ClosedBeforeReply, // the peer closed the connection before the whole hello reply
    ReplyTimedOut,     // the whole hello reply did not come within the attempt's limit
    WrongMagic,        // the reply does not start with the player's magic
    NonZeroStatus,     // the reply's status word is not zero
    PayloadTooLarge,   // the reply announces a payload over kMaxHelloPayload
    PayloadCut,        // the announced payload did not come whole within the attempt's limit
};
// What a failure was, as the end of a sentence ("the hello reply does not start with ...").
std::string Describe(HandshakeFailure failure);
// True when the peer answered, with a reply that was refused.
bool IsRefusedReply(HandshakeFailure failure);

struct HandshakeAttempt
{
    // The channel on success, and for a refused reply (so that the caller can see whose it was); else empty.
    std::unique_ptr<TCPChannel> channel;
    HandshakeFailure failure = HandshakeFailure::None;
};

// One attempt to open the channel to the player on the loopback port and complete the handshake, within its
// limit (connection, hello, reply and its payload), serving the companion (when given) while it waits. The
// channel kept keeps the progress limit for every later exchange.
HandshakeAttempt ShakeHands(uint16_t clientKind, std::chrono::milliseconds attemptTimeLimit,
                            std::chrono::milliseconds progressTimeLimit,
                            Qor::Platform::WaitCompanion* companion = nullptr);

// The same attempt, with nothing kept but a channel that completed the handshake; empty when any step fails.
std::unique_ptr<INetworkChannel>
ConnectToPlayer(uint16_t clientKind, std::chrono::milliseconds attemptTimeLimit = kDefaultHelloReplyTimeLimit,
                std::chrono::milliseconds progressTimeLimit = kDefaultProgressTimeLimit);

} // namespace vastel
