#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

enum TNetResult
{
    nrOk,
    nrTimeout,  // nothing (more) arrived within the time given
    nrClosed,   // the peer closed, or Shutdown was called
    nrError,
};

// A blocking TCP stream socket with timeouts on every wait. Addresses are numeric IPv4 or
// IPv6 or "localhost"; no name look-up. One thread may receive while another sends;
// Shutdown may be called from any thread to wake both. Close only once no other thread
// uses the socket.
class CTcpSocket
{
public:
    CTcpSocket() = default;
    ~CTcpSocket();
    CTcpSocket(const CTcpSocket&) = delete;
    CTcpSocket& operator=(const CTcpSocket&) = delete;

    [[nodiscard]] bool Connect(const char* address, uint16_t port, uint32_t timeoutMs);
    // Port 0 takes a free port (GetLocalPort tells which).
    [[nodiscard]] bool Listen(const char* address, uint16_t port);
    // Waits up to timeoutMs for one peer; `peer` must be closed.
    TNetResult Accept(CTcpSocket& peer, uint32_t timeoutMs);
    uint16_t GetLocalPort() const;

    // All `size` bytes, or the reason they could not be moved. A timeout ends the wait for
    // the next piece, not for the whole buffer.
    TNetResult SendAll(const void* data, size_t size, uint32_t timeoutMs);
    TNetResult ReceiveAll(void* data, size_t size, uint32_t timeoutMs);
    // What has arrived, 1 to `size` bytes (at least one, waiting up to timeoutMs for it).
    TNetResult ReceiveSome(void* data, size_t size, size_t& received, uint32_t timeoutMs);
    // Waits until bytes (or the end of the stream) can be read.
    TNetResult WaitReadable(uint32_t timeoutMs);

    void Shutdown();
    // Ends the outgoing stream after what was written; reading goes on.
    void ShutdownWrite();
    void Close();
    bool IsOpen() const { return m_Fd.load() >= 0; }

    // Parses a numeric address or "localhost"; false for anything that would need a look-up.
    static bool IsAcceptableAddress(const char* address);

private:
    TNetResult WaitFor(short events, uint32_t timeoutMs);

    std::atomic<int> m_Fd{-1};
};
