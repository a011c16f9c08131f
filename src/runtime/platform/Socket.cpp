// TCP sockets over the BSD socket calls.
#include "runtime/platform/Socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace Qor::Platform
{

int CloseSocket(SocketHandle socket)
{
    return ::close(socket);
}

// The flags already set are read first and kept, so only the close-on-exec mark is added; a
// descriptor that cannot be read gives false.
bool DisableInheritance(SocketHandle handle)
{
    const int flags = ::fcntl(handle, F_GETFD);
    return flags >= 0 && ::fcntl(handle, F_SETFD, flags | FD_CLOEXEC) == 0;
}

// errno belongs to the calling thread and the next failing call overwrites it, so ask right after
// the call that failed.
int LastSocketError()
{
    return errno;
}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : m_socket(std::exchange(other.m_socket, kInvalidSocket)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept
{
    // Moving a socket onto itself would otherwise close the connection and leave the object empty.
    if (this != &other)
    {
        Close();
        m_socket = std::exchange(other.m_socket, kInvalidSocket);
    }
    return *this;
}

namespace
{

// Connects a new non-blocking socket within the time-out, then makes it blocking again; 0 or the error.
int ConnectWithin(int s, const addrinfo& a, std::chrono::milliseconds timeout, WaitCompanion* companion)
{
    // A non-blocking connect normally fails with EINPROGRESS and goes on in the background; one
    // that succeeds at once skips the wait.
    if (::connect(s, a.ai_addr, a.ai_addrlen) != 0)
    {
        if (errno != EINPROGRESS)
            return errno;
        if (!WaitServing(s, POLLOUT, timeout, companion))
            return errno;
        int error = 0;
        socklen_t length = sizeof error;
        // Becoming writable only says that the attempt has ended; SO_ERROR says how, for example
        // with ECONNREFUSED.
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            return errno;
        if (error != 0)
            return error;
    }
    // SendAll and Receive count on a blocking socket: on a non-blocking one a full or empty buffer
    // would come back to them as an error.
    const int flags = ::fcntl(s, F_GETFL);
    if (flags < 0 || ::fcntl(s, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return errno;
    return 0;
}

} // namespace

bool TcpSocket::Connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout,
                        WaitCompanion* companion)
{
    Close();
    // One deadline covers name lookup and all addresses together: with 3000 ms, if the lookup and
    // a first refused address take 1000 ms, the second address gets at most 2000.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0)
    {
        // getaddrinfo reports through its own return codes, so errno is set here to give the
        // caller a reason in the usual place.
        errno = EHOSTUNREACH;
        return false;
    }
    // Stands only if no address was tried; each failed attempt replaces it, so the caller sees the
    // last failure.
    int lastError = ECONNREFUSED;
    for (addrinfo* a = list; a; a = a->ai_next)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A zero or negative time-out ends here before any connect, with ETIMEDOUT.
        if (left.count() <= 0)
        {
            lastError = ETIMEDOUT;
            break;
        }
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s < 0)
        {
            lastError = errno;
            continue;
        }
        if (const int r = ConnectWithin(s, *a, left, companion); r == 0)
        {
            // Small writes go out at once instead of being held back to be joined with later ones.
            // The result is ignored because the connection works without it.
            const int one = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // The object owns the descriptor from here; the break skips the close that ends a
            // failed attempt.
            m_socket = s;
            break;
        }
        else
            lastError = r;
        ::close(s);
    }
    ::freeaddrinfo(list);
    // Set last, because close and freeaddrinfo may change errno.
    if (m_socket == kInvalidSocket)
        errno = lastError;
    return m_socket != kInvalidSocket;
}

bool TcpSocket::SendAll(const void* data, size_t size)
{
    if (m_socket == kInvalidSocket)
        return false;
    const char* p = static_cast<const char*>(data);
    // send may take only part: of 10000 bytes it may accept 4000, and the loop goes on with the
    // 6000 left. After a false result some bytes may already be on their way, so the message
    // cannot simply be sent again on this connection.
    while (size > 0)
    {
        // MSG_NOSIGNAL: a closed peer gives EPIPE instead of killing the process.
        const ssize_t n = ::send(m_socket, p, size, MSG_NOSIGNAL);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Returns the bytes taken, 0 when the send buffer has no room now, and -1 for a real error.
// MSG_DONTWAIT applies to this one call, so the socket itself stays blocking for the other
// methods.
long TcpSocket::SendSome(const void* data, size_t size)
{
    if (m_socket == kInvalidSocket)
        return -1;
    ssize_t n;
    do
        n = ::send(m_socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    return static_cast<long>(n);
}

// Waits until at least one byte is there and may return fewer than size. For a size above zero, 0
// means the peer has finished sending.
long TcpSocket::Receive(void* data, size_t size)
{
    if (m_socket == kInvalidSocket)
        return -1;
    ssize_t n;
    do
        n = ::recv(m_socket, data, size, 0);
    while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

// False also when the stream ends part of the way; the bytes received until then stay in data, but
// their number is not reported. A size of zero succeeds without touching the socket.
bool TcpSocket::ReceiveAll(void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0)
    {
        const long n = Receive(p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool TcpSocket::WaitReadable(std::chrono::milliseconds timeout, WaitCompanion* companion)
{
    return m_socket != kInvalidSocket && WaitServing(m_socket, POLLIN, timeout, companion);
}

bool TcpSocket::WaitWritable(std::chrono::milliseconds timeout, WaitCompanion* companion)
{
    return m_socket != kInvalidSocket && WaitServing(m_socket, POLLOUT, timeout, companion);
}

void TcpSocket::Close()
{
    if (m_socket != kInvalidSocket)
        ::close(m_socket);
    // Forgetting the number makes a second Close harmless: the system may by then have given the
    // same number to another descriptor.
    m_socket = kInvalidSocket;
}

namespace
{

// A socket bound to the loopback port as every listener here binds it (address reuse on, so a connection
// waiting out its close does not hold the port); -1 with errno set when it cannot be.
int BindLoopback(uint16_t port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    const int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 lets the system pick a free port, which Listen then reads back with getsockname.
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    {
        // close may overwrite errno, and LoopbackPortInUse decides by the value bind left.
        const int e = errno;
        ::close(s);
        errno = e;
        return -1;
    }
    return s;
}

} // namespace

namespace
{

// An endpoint as the connection tables print it: the address as 16 bytes (an IPv4 address in its IPv6-mapped
// form) and the port.
struct Endpoint
{
    uint8_t address[16] = {};
    uint16_t port = 0;
    bool operator==(const Endpoint&) const = default;
};

bool ToEndpoint(const sockaddr_storage& address, Endpoint& endpoint)
{
    endpoint = Endpoint{};
    if (address.ss_family == AF_INET)
    {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        endpoint.address[10] = endpoint.address[11] = 0xFF;
        std::memcpy(endpoint.address + 12, &in.sin_addr, 4);
        endpoint.port = ntohs(in.sin_port);
        return true;
    }
    if (address.ss_family == AF_INET6)
    {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        std::memcpy(endpoint.address, &in6.sin6_addr, 16);
        endpoint.port = ntohs(in6.sin6_port);
        return true;
    }
    return false;
}

// "0100007F:69C0" (IPv4) or 32 hex digits and the port (IPv6): each group of 8 digits is a 32-bit word of
// the address as it lies in memory, printed as a number.
bool ParseEndpoint(const char* text, Endpoint& endpoint)
{
    endpoint = Endpoint{};
    const char* colon = std::strchr(text, ':');
    if (!colon || (colon - text != 8 && colon - text != 32))
        return false;
    const bool v4 = colon - text == 8;
    uint8_t* at = v4 ? endpoint.address + 12 : endpoint.address;
    if (v4)
        endpoint.address[10] = endpoint.address[11] = 0xFF;
    for (const char* word = text; word < colon; word += 8, at += 4)
    {
        char digits[9] = {};
        std::memcpy(digits, word, 8);
        char* end = nullptr;
        // On a little-endian machine "0100007F" gives the number 0x0100007F, whose bytes lie in
        // memory as 7F 00 00 01: the address in network order, as ToEndpoint stores it.
        const auto value = static_cast<uint32_t>(std::strtoul(digits, &end, 16));
        if (end != digits + 8)
            return false;
        std::memcpy(at, &value, 4);
    }
    char* end = nullptr;
    // The port is printed as a plain number, so it needs no byte swap: "69C0" is 27072.
    const unsigned long port = std::strtoul(colon + 1, &end, 16);
    if (end == colon + 1 || port > 0xFFFF)
        return false;
    endpoint.port = static_cast<uint16_t>(port);
    return true;
}

// The inode of the first entry of a connection table that the match accepts (given its local and remote
// endpoints and its state), 0 when there is none; lines are read into a buffer on the stack.
template <class Match> uint64_t FindInode(const char* table, Match&& match)
{
    const int fd = ::open(table, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[8192];
    size_t filled = 0;
    uint64_t found = 0;
    bool header = true;
    // Ends at the first match, or once the table is read out and the buffer is used up, so a last
    // line without a newline is still looked at.
    for (bool atEnd = false; !found && !(atEnd && filled == 0);)
    {
        // One byte stays free for the terminator written below. A read error counts as the end of
        // the table.
        if (!atEnd && filled < sizeof buffer - 1)
        {
            const ssize_t n = ::read(fd, buffer + filled, sizeof buffer - 1 - filled);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                atEnd = true;
            else
                filled += static_cast<size_t>(n);
        }
        buffer[filled] = '\0';
        char* newline = static_cast<char*>(std::memchr(buffer, '\n', filled));
        if (!newline && !atEnd && filled < sizeof buffer - 1)
            continue;
        // A line longer than the buffer is no entry of the table: it is cut where the buffer ends.
        const size_t length = newline ? static_cast<size_t>(newline - buffer) : filled;
        // Ends the text at this line, so that sscanf cannot take missing fields from the next one.
        buffer[length] = '\0';
        if (!header)
        {
            char from[64], to[64];
            unsigned state = 0;
            unsigned long long inode = 0;
            Endpoint a, b;
            // Skipped fields do not count towards the result, so 4 means both endpoints, the state
            // and the inode were read; the width of 63 leaves room for the terminator.
            if (std::sscanf(buffer, "%*s %63s %63s %x %*s %*s %*s %*s %*s %llu", from, to, &state, &inode) ==
                    4 &&
                ParseEndpoint(from, a) && ParseEndpoint(to, b) && match(a, b, state))
                found = inode;
        }
        header = false;
        // With 100 bytes held and the newline at index 39, 40 are dropped and 60 move to the
        // front. Without a newline, length + 1 would be one too many, hence the minimum.
        const size_t consumed = std::min(filled, length + 1);
        std::memmove(buffer, buffer + consumed, filled - consumed);
        filled -= consumed;
    }
    ::close(fd);
    return found;
}

} // namespace

// Finds the other end of a connection whose two ends are both in this system's tables; 0 means it
// was not found there, or that the endpoints could not be read.
uint64_t PeerSocketInode(SocketHandle connected)
{
    sockaddr_storage ours{}, theirs{};
    socklen_t ourLength = sizeof ours, theirLength = sizeof theirs;
    if (::getsockname(connected, reinterpret_cast<sockaddr*>(&ours), &ourLength) != 0 ||
        ::getpeername(connected, reinterpret_cast<sockaddr*>(&theirs), &theirLength) != 0)
        return 0;
    Endpoint local, remote;
    // A socket connected to itself has equal ends, and its own entry would pass for the peer's.
    if (!ToEndpoint(ours, local) || !ToEndpoint(theirs, remote) || local == remote)
        return 0;
    // The peer's entry runs the other way: from its end to ours.
    const auto fromTheirs = [&](const Endpoint& a, const Endpoint& b, unsigned)
    { return a == remote && b == local; };
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"})
        if (const uint64_t inode = FindInode(table, fromTheirs))
            return inode;
    return 0;
}

uint64_t IPv6LoopbackListenerInode(uint16_t port)
{
    // The IPv6 loopback address ::1 (its last word, as it lies in memory), or the unspecified address.
    Endpoint loopback, any;
    // The unspecified address stays all zero; a listener bound to it also takes connections to
    // ::1, so either one matches.
    loopback.address[15] = 1;
    loopback.port = any.port = port;
    constexpr unsigned kListening = 0x0A;
    return FindInode("/proc/net/tcp6", [&](const Endpoint& a, const Endpoint&, unsigned state)
                     { return state == kListening && (a == loopback || a == any); });
}

bool PeerClosed(SocketHandle connected)
{
    // Peeking leaves the byte queued for the next Receive. Waiting data or an empty queue means
    // still open; an end of stream or another error, such as a reset, means closed. While unread
    // data waits, an end behind it does not show yet.
    char byte;
    ssize_t n;
    do
        n = ::recv(connected, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

bool LoopbackPortInUse(uint16_t port)
{
    const int s = BindLoopback(port);
    // Only EADDRINUSE counts as in use; a bind refused for another reason, such as missing
    // permission, gives false.
    if (s < 0)
        return errno == EADDRINUSE;
    ::close(s);
    return false;
}

bool TcpListener::Listen(uint16_t port, int backlog)
{
    // An earlier listener goes first, so after a failure the object holds none.
    Close();
    const int s = BindLoopback(port);
    if (s < 0)
        return false;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::listen(s, backlog) != 0 || ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    {
        const int e = errno;
        ::close(s);
        errno = e;
        return false;
    }
    m_socket = s;
    // The port really bound, which differs from the argument when that was 0.
    m_port = ntohs(addr.sin_port);
    return true;
}

TcpSocket TcpListener::Accept(std::chrono::milliseconds timeout)
{
    if (m_socket == kInvalidSocket)
        return TcpSocket();
    // A time-out of zero only checks for a waiting connection, and a negative one waits without
    // limit. A time-out and a failed poll both give an empty socket.
    pollfd pfd{m_socket, POLLIN, 0};
    int r;
    do
        r = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
    while (r < 0 && errno == EINTR);
    if (r <= 0)
        return TcpSocket();
    // An accepted socket does not take over the listener's close-on-exec mark, so it is asked for
    // again here.
    const int c = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
    return TcpSocket(c);
}

void TcpListener::Close()
{
    if (m_socket != kInvalidSocket)
        ::close(m_socket);
    m_socket = kInvalidSocket;
    m_port = 0;
}

} // namespace Qor::Platform
