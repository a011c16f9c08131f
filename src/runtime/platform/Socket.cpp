// TCP sockets over the BSD socket calls.
#include "runtime/platform/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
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

bool DisableInheritance(SocketHandle handle)
{
    const int flags = ::fcntl(handle, F_GETFD);
    return flags >= 0 && ::fcntl(handle, F_SETFD, flags | FD_CLOEXEC) == 0;
}

int LastSocketError()
{
    return errno;
}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : m_socket(std::exchange(other.m_socket, kInvalidSocket)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept
{
    if (this != &other)
    {
        Close();
        m_socket = std::exchange(other.m_socket, kInvalidSocket);
    }
    return *this;
}

bool TcpSocket::Connect(const std::string& host, uint16_t port)
{
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0)
    {
        errno = EHOSTUNREACH;
        return false;
    }
    int lastError = ECONNREFUSED;
    for (addrinfo* a = list; a; a = a->ai_next)
    {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0)
        {
            lastError = errno;
            continue;
        }
        int r;
        do
            r = ::connect(s, a->ai_addr, a->ai_addrlen);
        while (r != 0 && errno == EINTR);
        if (r == 0)
        {
            const int one = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            m_socket = s;
            break;
        }
        lastError = errno;
        ::close(s);
    }
    ::freeaddrinfo(list);
    if (m_socket == kInvalidSocket)
        errno = lastError;
    return m_socket != kInvalidSocket;
}

bool TcpSocket::SendAll(const void* data, size_t size)
{
    if (m_socket == kInvalidSocket)
        return false;
    const char* p = static_cast<const char*>(data);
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

bool TcpSocket::WaitReadable(std::chrono::milliseconds timeout)
{
    if (m_socket == kInvalidSocket)
        return false;
    pollfd pfd{m_socket, POLLIN, 0};
    int r;
    do
        r = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
    while (r < 0 && errno == EINTR);
    return r > 0;
}

void TcpSocket::Close()
{
    if (m_socket != kInvalidSocket)
        ::close(m_socket);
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
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    {
        const int e = errno;
        ::close(s);
        errno = e;
        return -1;
    }
    return s;
}

} // namespace

bool LoopbackPortInUse(uint16_t port)
{
    const int s = BindLoopback(port);
    if (s < 0)
        return errno == EADDRINUSE;
    ::close(s);
    return false;
}

bool TcpListener::Listen(uint16_t port)
{
    Close();
    const int s = BindLoopback(port);
    if (s < 0)
        return false;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::listen(s, 4) != 0 || ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    {
        const int e = errno;
        ::close(s);
        errno = e;
        return false;
    }
    m_socket = s;
    m_port = ntohs(addr.sin_port);
    return true;
}

TcpSocket TcpListener::Accept(std::chrono::milliseconds timeout)
{
    if (m_socket == kInvalidSocket)
        return TcpSocket();
    pollfd pfd{m_socket, POLLIN, 0};
    int r;
    do
        r = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
    while (r < 0 && errno == EINTR);
    if (r <= 0)
        return TcpSocket();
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
