/*
 * Moves bytes over a descriptor that is always non-blocking; sends and receives try the call first
 * and wait in poll only when the kernel has no room or no data. Connect and Listen make the
 * descriptor, Accept puts a new one into the peer object, and each stores it in m_Fd only once it
 * is ready for use. m_Fd is atomic and holds -1 while closed, so another thread can read it to
 * shut the connection down.
 */
#include "platform/net/CTcpSocket.h"
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Tries IPv4, then IPv6, and sets the length only on success. "localhost" is matched
// case-sensitively and means the IPv4 loopback, so a listener on the IPv6 loopback is not reached
// by that name.
bool ParseAddress(const char* address, uint16_t port, sockaddr_storage& out, socklen_t& length)
{
    if (!address)
        return false;
    std::memset(&out, 0, sizeof(out));
    if (std::strcmp(address, "localhost") == 0)
        address = "127.0.0.1";
    sockaddr_in* v4 = reinterpret_cast<sockaddr_in*>(&out);
    if (inet_pton(AF_INET, address, &v4->sin_addr) == 1)
    {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
        return true;
    }
    sockaddr_in6* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (inet_pton(AF_INET6, address, &v6->sin6_addr) == 1)
    {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// poll takes a signed int and reads a negative one as no limit: 5000 stays 5000, while 0x80000000
// and above become -1.
int PollTimeout(uint32_t timeoutMs)
{
    return timeoutMs > 0x7FFFFFFFu ? -1 : static_cast<int>(timeoutMs);
}
}  // namespace

CTcpSocket::~CTcpSocket()
{
    Close();
}

bool CTcpSocket::IsAcceptableAddress(const char* address)
{
    sockaddr_storage storage;
    socklen_t length = 0;
    return ParseAddress(address, 0, storage, length);
}

bool CTcpSocket::Connect(const char* address, uint16_t port, uint32_t timeoutMs)
{
    if (IsOpen())
        return false;
    sockaddr_storage target;
    socklen_t length = 0;
    if (!ParseAddress(address, port, target, length))
        return false;
    const int fd = socket(target.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    int result = connect(fd, reinterpret_cast<const sockaddr*>(&target), length);
    // A non-blocking connect is usually still under way here. poll returns 1 for a refused
    // connection as well as for a made one, so SO_ERROR has to give the outcome.
    if (result != 0 && errno == EINPROGRESS)
    {
        pollfd entry{fd, POLLOUT, 0};
        result = poll(&entry, 1, PollTimeout(timeoutMs));
        int error = 0;
        socklen_t errorLength = sizeof(error);
        if (result == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength) == 0 && error == 0)
            result = 0;
        else
            result = -1;
    }
    if (result != 0)
    {
        close(fd);
        return false;
    }
    // Lets small messages go out at once instead of being held back to join later ones. A failure
    // is ignored, as the connection works without it.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    m_Fd.store(fd);
    return true;
}

bool CTcpSocket::Listen(const char* address, uint16_t port)
{
    if (IsOpen())
        return false;
    sockaddr_storage local;
    socklen_t length = 0;
    if (!ParseAddress(address, port, local, length))
        return false;
    const int fd = socket(local.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // Must come before bind: it lets a restarted listener take a port whose old connections are
    // still in TIME_WAIT.
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), length) != 0 || listen(fd, 4) != 0)
    {
        close(fd);
        return false;
    }
    m_Fd.store(fd);
    return true;
}

TNetResult CTcpSocket::Accept(CTcpSocket& peer, uint32_t timeoutMs)
{
    if (peer.IsOpen())
        return nrError;
    const TNetResult ready = WaitFor(POLLIN, timeoutMs);
    if (ready != nrOk)
        return ready;
    // A connection can vanish between poll and this call; the non-blocking listener then answers
    // EAGAIN instead of hanging, which becomes nrTimeout. The flags are given again because
    // accept4 does not pass on the listener's.
    const int fd = accept4(m_Fd.load(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? nrTimeout : nrError;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    peer.m_Fd.store(fd);
    return nrOk;
}

// Gives 0 on a closed socket, since getsockname fails for -1.
uint16_t CTcpSocket::GetLocalPort() const
{
    sockaddr_storage local;
    socklen_t length = sizeof(local);
    if (getsockname(m_Fd.load(), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    if (local.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
    if (local.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
    return 0;
}

TNetResult CTcpSocket::WaitFor(short events, uint32_t timeoutMs)
{
    const int fd = m_Fd.load();
    if (fd < 0)
        return nrClosed;
    pollfd entry{fd, events, 0};
    for (;;)
    {
        const int result = poll(&entry, 1, PollTimeout(timeoutMs));
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            return nrError;
        if (result == 0)
            return nrTimeout;
        if (entry.revents & POLLNVAL)
            return nrClosed;
        // POLLHUP/POLLERR are reported by the read or write that follows.
        return nrOk;
    }
}

TNetResult CTcpSocket::WaitReadable(uint32_t timeoutMs)
{
    return WaitFor(POLLIN, timeoutMs);
}

// If 6 of 10 bytes are taken, next moves on by 6 and 4 remain. After a failure the number of bytes
// already sent is not reported, so the caller cannot resume the message where it stopped.
TNetResult CTcpSocket::SendAll(const void* data, size_t size, uint32_t timeoutMs)
{
    const uint8_t* next = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed raises SIGPIPE, which
        // ends the process by default. With it the call fails with EPIPE, reported below as
        // nrClosed.
        const ssize_t sent = send(m_Fd.load(), next, size, MSG_NOSIGNAL);
        if (sent > 0)
        {
            next += sent;
            size -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            const TNetResult ready = WaitFor(POLLOUT, timeoutMs);
            if (ready != nrOk)
                return ready;
            continue;
        }
        return (sent < 0 && errno != EPIPE && errno != ECONNRESET) ? nrError : nrClosed;
    }
    return nrOk;
}

// nrOk from ReceiveSome means at least one byte, so each turn makes progress. A stream that ends
// halfway gives nrClosed, just like one that ends before the first byte.
TNetResult CTcpSocket::ReceiveAll(void* data, size_t size, uint32_t timeoutMs)
{
    uint8_t* next = static_cast<uint8_t*>(data);
    while (size > 0)
    {
        size_t received = 0;
        const TNetResult result = ReceiveSome(next, size, received, timeoutMs);
        if (result != nrOk)
            return result;
        next += received;
        size -= received;
    }
    return nrOk;
}

// size must be at least 1: recv asked for 0 bytes returns 0, which is read here as the end of the
// stream.
TNetResult CTcpSocket::ReceiveSome(void* data, size_t size, size_t& received, uint32_t timeoutMs)
{
    received = 0;
    for (;;)
    {
        const ssize_t got = recv(m_Fd.load(), data, size, 0);
        if (got > 0)
        {
            received = static_cast<size_t>(got);
            return nrOk;
        }
        if (got == 0)
            return nrClosed;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
        {
            const TNetResult ready = WaitFor(POLLIN, timeoutMs);
            if (ready != nrOk)
                return ready;
            continue;
        }
        return errno == ECONNRESET ? nrClosed : nrError;
    }
}

// The descriptor stays open, so the kernel cannot reuse its number while other threads still wait
// on it. A receiver then sees the end of the stream and a sender gets EPIPE, both reported as
// nrClosed.
void CTcpSocket::Shutdown()
{
    const int fd = m_Fd.load();
    if (fd >= 0)
        shutdown(fd, SHUT_RDWR);
}

void CTcpSocket::ShutdownWrite()
{
    const int fd = m_Fd.load();
    if (fd >= 0)
        shutdown(fd, SHUT_WR);
}

// The exchange hands the descriptor to one caller only, so a second Close, or the destructor after
// Close, cannot close a number that has since been given to something else.
void CTcpSocket::Close()
{
    const int fd = m_Fd.exchange(-1);
    if (fd >= 0)
        close(fd);
}
