// TCP transport of the player channel and the hello exchange.
#include "playback/TCPChannel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace vastel
{

namespace
{

constexpr uint8_t kHelloMagic[4] = {'V', 'Q', 'O', 'R'};
constexpr uint8_t kReplyMagic[4] = {'F', 'S', 'C', 'R'};
constexpr uint8_t kHelloVersion[4] = {0x00, 0x00, 0x15, 0x03};
constexpr size_t kReceiveBufferSize = 64 * 1024;
constexpr uint64_t kMaxTransfer = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

} // namespace

bool TCPSocket::Connect(const std::string& host, const std::string& service, std::chrono::milliseconds limit,
                        Qor::Platform::WaitCompanion* companion)
{
    unsigned long port = 0;
    const bool numeric =
        !service.empty() && service.size() <= 5 &&
        std::all_of(service.begin(), service.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (numeric)
        port = std::stoul(service);
    if (!numeric || port == 0 || port > 65535)
    {
        m_status = kSocketResolveFailed;
        return false;
    }
    if (m_socket.Connect(host, static_cast<uint16_t>(port), limit, companion))
    {
        m_status = kSocketConnected;
        return true;
    }
    switch (Qor::Platform::LastSocketError())
    {
    case ETIMEDOUT:
        m_status = kSocketTimedOut;
        break;
    case EHOSTUNREACH: // how the platform layer reports a failed resolution
        m_status = kSocketResolveFailed;
        break;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case EAFNOSUPPORT:
    case EPROTONOSUPPORT:
        m_status = kSocketCreateFailed;
        break;
    default:
        m_status = kSocketConnectFailed;
        break;
    }
    return false;
}

void TCPSocket::SetErrorStatus(int error)
{
    switch (error)
    {
    case ETIMEDOUT:
        m_status = kSocketTimedOut;
        break;
    case ECONNREFUSED:
        m_status = kSocketConnectionRefused;
        break;
    case EADDRNOTAVAIL:
        m_status = kSocketAddressNotAvailable;
        break;
    case ENETUNREACH:
        m_status = kSocketNetworkUnreachable;
        break;
    case ECONNRESET:
    case EPIPE:
        m_status = kSocketConnectionReset;
        break;
    default:
        m_status = kSocketOtherError;
        break;
    }
}

int64_t TCPSocket::ReceiveSome(void* buffer, int32_t length)
{
    if (!m_socket.IsOpen() || length <= 0)
        return 0;
    const long n = m_socket.Receive(buffer, static_cast<size_t>(length));
    if (n > 0)
        return n;
    if (n == 0)
        m_status = kSocketPeerClosed;
    else
        SetErrorStatus(Qor::Platform::LastSocketError());
    return 0;
}

bool TCPSocket::Receive(void* buffer, int32_t length)
{
    if (!m_socket.IsOpen() || length < 0)
        return false;
    auto* p = static_cast<uint8_t*>(buffer);
    int32_t left = length;
    while (left > 0)
    {
        const int64_t n = ReceiveSome(p, left);
        if (n == 0)
            return false;
        p += n;
        left -= static_cast<int32_t>(n);
    }
    return true;
}

bool TCPSocket::Send(const void* buffer, int32_t length)
{
    if (!m_socket.IsOpen() || length <= 0)
        return false;
    // The platform layer sends with MSG_NOSIGNAL: a vanished player is an error, not a signal.
    if (m_socket.SendAll(buffer, static_cast<size_t>(length)))
        return true;
    SetErrorStatus(Qor::Platform::LastSocketError());
    return false;
}

int64_t TCPSocket::SendSome(const void* buffer, int32_t length)
{
    if (!m_socket.IsOpen() || length <= 0)
        return -1;
    const long n = m_socket.SendSome(buffer, static_cast<size_t>(length));
    if (n < 0)
        SetErrorStatus(Qor::Platform::LastSocketError());
    return n;
}

bool TCPSocket::WaitReadable(std::chrono::milliseconds limit, Qor::Platform::WaitCompanion* companion)
{
    if (m_socket.WaitReadable(limit, companion))
        return true;
    SetErrorStatus(Qor::Platform::LastSocketError());
    return false;
}

bool TCPSocket::WaitWritable(std::chrono::milliseconds limit, Qor::Platform::WaitCompanion* companion)
{
    if (m_socket.WaitWritable(limit, companion))
        return true;
    SetErrorStatus(Qor::Platform::LastSocketError());
    return false;
}

TCPChannel::TCPChannel() : m_socket(std::make_unique<TCPSocket>()) {}

TCPChannel::TCPChannel(Qor::Platform::TcpSocket&& connected)
    : m_socket(std::make_unique<TCPSocket>(std::move(connected)))
{
    MarkConnected();
}

TCPChannel::~TCPChannel()
{
    if (m_connectedSocket)
        m_connectedSocket->Close();
    m_connectedSocket = nullptr;
}

bool TCPChannel::WaitReady(bool forWrite)
{
    if (!IsBounded() && !m_companion)
        return true;
    auto limit = m_progressLimit.value_or(std::chrono::milliseconds::max());
    Expiry bound = Expiry::Progress;
    if (m_deadline)
    {
        const auto left = std::max(
            std::chrono::milliseconds(0),
            std::chrono::ceil<std::chrono::milliseconds>(*m_deadline - std::chrono::steady_clock::now()));
        if (left < limit)
        {
            limit = left;
            bound = Expiry::Deadline;
        }
    }
    const bool ready = forWrite ? m_connectedSocket->WaitWritable(limit, m_companion)
                                : m_connectedSocket->WaitReadable(limit, m_companion);
    if (!ready && m_connectedSocket->Status() == kSocketTimedOut)
        m_expired = bound;
    return ready;
}

bool TCPChannel::Fill()
{
    if (!m_buffer)
        m_buffer = std::make_unique<uint8_t[]>(kReceiveBufferSize);
    if (!WaitReady(false))
        return false;
    const int64_t n =
        m_connectedSocket->ReceiveSome(m_buffer.get(), static_cast<int32_t>(kReceiveBufferSize));
    m_begin = 0;
    m_end = static_cast<size_t>(n);
    return n > 0;
}

uint64_t TCPChannel::Read(void* buffer, uint64_t count)
{
    if (!m_connectedSocket || count == 0)
        return 0;
    if (count <= m_end - m_begin) // the common case: a field already received
    {
        std::memcpy(buffer, m_buffer.get() + m_begin, count);
        m_begin += count;
        return count;
    }
    auto* p = static_cast<uint8_t*>(buffer);
    uint64_t left = count;
    while (left > 0)
    {
        if (m_begin < m_end)
        {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, m_end - m_begin));
            std::memcpy(p, m_buffer.get() + m_begin, n);
            m_begin += n;
            p += n;
            left -= n;
            continue;
        }
        if (left >= kReceiveBufferSize)
        {
            // Large blocks go straight to the caller's memory.
            if (!WaitReady(false))
                return 0;
            const int64_t n =
                m_connectedSocket->ReceiveSome(p, static_cast<int32_t>(std::min(left, kMaxTransfer)));
            if (n <= 0)
                return 0;
            p += n;
            left -= static_cast<uint64_t>(n);
            continue;
        }
        if (!Fill())
            return 0;
    }
    return count;
}

uint64_t TCPChannel::Write(const void* buffer, uint64_t count)
{
    if (!m_connectedSocket || count == 0)
        return 0;
    const auto* p = static_cast<const uint8_t*>(buffer);
    for (uint64_t left = count; left > 0;)
    {
        const int32_t n = static_cast<int32_t>(std::min(left, kMaxTransfer));
        if (!IsBounded() && !m_companion)
        {
            if (!m_connectedSocket->Send(p, n))
                return 0;
            p += n;
            left -= static_cast<uint64_t>(n);
            continue;
        }
        // A peer that stops reading fills the socket's buffer: each wait for room has the limit.
        if (!WaitReady(true))
            return 0;
        const int64_t sent = m_connectedSocket->SendSome(p, n);
        if (sent < 0)
            return 0;
        p += sent;
        left -= static_cast<uint64_t>(sent);
    }
    return count;
}

std::array<uint8_t, kHelloSize> MakeHello(uint16_t clientKind)
{
    std::array<uint8_t, kHelloSize> hello{};
    std::memcpy(hello.data(), kHelloMagic, 4);
    hello[4] = static_cast<uint8_t>(clientKind & 0xff);
    hello[5] = static_cast<uint8_t>(clientKind >> 8);
    std::memcpy(hello.data() + 6, kHelloVersion, 4);
    return hello;
}

bool ParseHello(const uint8_t* hello, uint16_t* clientKind)
{
    if (std::memcmp(hello, kHelloMagic, 4) != 0)
        return false;
    if (clientKind)
        *clientKind = static_cast<uint16_t>(hello[4] | (hello[5] << 8));
    return true;
}

namespace
{

uint32_t LoadU32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void StoreU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

std::optional<uint32_t> ParseHelloReply(const uint8_t* reply)
{
    if (std::memcmp(reply, kReplyMagic, 4) != 0 || LoadU32(reply + 4) != 0)
        return std::nullopt;
    return LoadU32(reply + 12);
}

std::array<uint8_t, kHelloReplySize> MakeHelloReply(uint32_t payloadLength)
{
    std::array<uint8_t, kHelloReplySize> reply{};
    std::memcpy(reply.data(), kReplyMagic, 4);
    StoreU32(reply.data() + 12, payloadLength);
    return reply;
}

std::string Describe(HandshakeFailure failure)
{
    const std::string where = std::string(kPlayerHost) + " port " + std::to_string(kPlayerPort);
    switch (failure)
    {
    case HandshakeFailure::None:
        return "the handshake was completed";
    case HandshakeFailure::NoListener:
        return "nothing listened on " + where + " (the connection was refused)";
    case HandshakeFailure::ConnectFailed:
        return "the connection to " + where + " failed";
    case HandshakeFailure::ConnectTimedOut:
        return "the connection to " + where + " was not accepted in time";
    case HandshakeFailure::ClosedBeforeReply:
        return "the connection was closed before the whole hello reply";
    case HandshakeFailure::ReplyTimedOut:
        return "no whole hello reply came in time";
    case HandshakeFailure::WrongMagic:
        return "the hello reply does not start with \"FSCR\"";
    case HandshakeFailure::NonZeroStatus:
        return "the hello reply's status is not zero";
    case HandshakeFailure::PayloadTooLarge:
        return "the hello reply announces a payload over " + std::to_string(kMaxHelloPayload) + " bytes";
    case HandshakeFailure::PayloadCut:
        return "the hello reply's payload did not come whole in time";
    }
    return "the handshake failed";
}

bool IsRefusedReply(HandshakeFailure failure)
{
    return failure == HandshakeFailure::WrongMagic || failure == HandshakeFailure::NonZeroStatus ||
           failure == HandshakeFailure::PayloadTooLarge;
}

HandshakeAttempt ShakeHands(uint16_t clientKind, std::chrono::milliseconds attemptTimeLimit,
                            std::chrono::milliseconds progressTimeLimit,
                            Qor::Platform::WaitCompanion* companion)
{
    // One deadline for the whole attempt: a full accept queue or a player that answers a byte at a time must
    // not hold the caller past it.
    const auto deadline = std::chrono::steady_clock::now() + attemptTimeLimit;
    HandshakeAttempt attempt;
    const auto fail = [&](HandshakeFailure failure, bool keep = false)
    {
        if (!keep)
            attempt.channel.reset();
        attempt.failure = failure;
        return std::move(attempt);
    };
    attempt.channel = std::make_unique<TCPChannel>();
    TCPChannel& channel = *attempt.channel;
    if (!channel.Socket().Connect(kPlayerHost, std::to_string(kPlayerPort), attemptTimeLimit, companion))
    {
        const int error = Qor::Platform::LastSocketError();
        if (channel.Socket().Status() == kSocketTimedOut)
            return fail(HandshakeFailure::ConnectTimedOut);
        return fail(error == ECONNREFUSED ? HandshakeFailure::NoListener : HandshakeFailure::ConnectFailed);
    }
    channel.MarkConnected();
    channel.SetDeadline(deadline);
    channel.SetCompanion(companion);
    const auto hello = MakeHello(clientKind);
    channel.Write(hello.data(), hello.size());
    uint8_t reply[kHelloReplySize];
    if (channel.Read(reply, sizeof reply) != sizeof reply)
        return fail(channel.Expired() != TCPChannel::Expiry::None ? HandshakeFailure::ReplyTimedOut
                                                                  : HandshakeFailure::ClosedBeforeReply);
    if (std::memcmp(reply, kReplyMagic, 4) != 0)
        return fail(HandshakeFailure::WrongMagic, true);
    const auto payload = ParseHelloReply(reply);
    if (!payload)
        return fail(HandshakeFailure::NonZeroStatus, true);
    if (*payload > kMaxHelloPayload)
        return fail(HandshakeFailure::PayloadTooLarge, true);
    // The payload is the player's; read and drop it in small pieces so the first reply starts aligned.
    uint8_t scrap[4096];
    for (uint32_t left = *payload; left > 0;)
    {
        const uint32_t n = std::min<uint32_t>(left, sizeof scrap);
        if (channel.Read(scrap, n) != n)
            return fail(HandshakeFailure::PayloadCut);
        left -= n;
    }
    channel.SetDeadline(std::nullopt);
    channel.SetCompanion(nullptr);
    channel.SetProgressTimeLimit(progressTimeLimit);
    return attempt;
}

std::unique_ptr<INetworkChannel> ConnectToPlayer(uint16_t clientKind,
                                                 std::chrono::milliseconds attemptTimeLimit,
                                                 std::chrono::milliseconds progressTimeLimit)
{
    auto attempt = ShakeHands(clientKind, attemptTimeLimit, progressTimeLimit);
    if (attempt.failure != HandshakeFailure::None)
        return nullptr;
    return std::move(attempt.channel);
}

} // namespace vastel
