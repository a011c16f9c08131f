// TCP sockets: close-on-exec, never raising SIGPIPE.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/platform/Waiting.h"

namespace Qor::Platform
{

using SocketHandle = int;
inline constexpr SocketHandle kInvalidSocket = -1;

// Closes a socket; the result of the close call (0 on success).
int CloseSocket(SocketHandle socket);
// Marks a handle close-on-exec so child processes do not inherit it; false for an invalid handle.
bool DisableInheritance(SocketHandle handle);
// The calling thread's last socket error (errno).
int LastSocketError();

// A connected TCP stream; owns its socket.
class TcpSocket
{
public:
    TcpSocket() = default;
    explicit TcpSocket(SocketHandle adopted) : m_socket(adopted) {}
    ~TcpSocket() { Close(); }
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;

    // Resolves host and port and connects to the first address that accepts, each address within what is left
    // of the time limit (a full accept queue never holds the caller longer); false on failure
    // (LastSocketError tells why, ETIMEDOUT when the limit passed). The socket stays blocking. A companion
    // (when given) is served while the connection is waited for.
    bool Connect(const std::string& host, uint16_t port,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(15000),
                 WaitCompanion* companion = nullptr);
    // Sends all bytes; false when the peer is gone or an error occurs.
    bool SendAll(const void* data, size_t size);
    // Sends what fits without waiting: the count sent, 0 when nothing fits now, -1 on error.
    long SendSome(const void* data, size_t size);
    // Receives up to size bytes: the count received, 0 when the peer closed, -1 on error.
    long Receive(void* data, size_t size);
    // Receives exactly size bytes; false on error or when the peer closes first.
    bool ReceiveAll(void* data, size_t size);
    // Waits until bytes can be read (or the peer closed); false on time-out (errno ETIMEDOUT) or error. A
    // companion (when given) is served while the wait lasts.
    bool WaitReadable(std::chrono::milliseconds timeout, WaitCompanion* companion = nullptr);
    // Waits until bytes can be sent (or the peer is gone); false on time-out (errno ETIMEDOUT) or error.
    bool WaitWritable(std::chrono::milliseconds timeout, WaitCompanion* companion = nullptr);

    void Close();
    bool IsOpen() const { return m_socket != kInvalidSocket; }
    SocketHandle Handle() const { return m_socket; }

private:
    SocketHandle m_socket = kInvalidSocket;
};

// The inode of the socket at the other end of a connected loopback TCP stream, from the system's tables of
// TCP connections (IPv4 and IPv6); 0 when it is not found there. Allocates nothing but what directory and
// file calls of the C library take.
uint64_t PeerSocketInode(SocketHandle connected);
// The inode of a socket listening on the port at the IPv6 loopback or unspecified address, from the system's
// table of IPv6 TCP sockets; 0 when there is none. Allocates nothing.
uint64_t IPv6LoopbackListenerInode(uint16_t port);

// Whether the peer of a connected stream has closed or reset it, seen without waiting and without taking a
// byte (false while bytes wait to be read).
bool PeerClosed(SocketHandle connected);

// Whether another socket holds the loopback port, so that listening on it fails as in use (bound as the
// listener below binds, so a connection only waiting out its close does not count).
bool LoopbackPortInUse(uint16_t port);

// A listening TCP socket on the loopback address (used by stand-ins and tests).
class TcpListener
{
public:
    TcpListener() = default;
    ~TcpListener() { Close(); }
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Port 0 picks a free port; Port() tells which. The backlog bounds the connections waiting for Accept.
    bool Listen(uint16_t port, int backlog = 4);
    // Waits for one connection; an unopened socket on time-out or error.
    TcpSocket Accept(std::chrono::milliseconds timeout);
    uint16_t Port() const { return m_port; }
    void Close();

private:
    SocketHandle m_socket = kInvalidSocket;
    uint16_t m_port = 0;
};

} // namespace Qor::Platform
