#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include "platform/net/CTcpSocket.h"
#include "platform/threads/CThread.h"

class CClock;

// The scripted server's web side: an HTTP/1.0 responder on 127.0.0.1 that serves the files
// under one root folder, whatever query follows a page's path. One request per connection,
// closed after the reply; its thread ("HttpResponder") takes one connection at a time, so a
// client that stalls holds the others back at most c_RequestTimeoutMs. Each request is
// recorded as one line, with the values of a query that carries "ID=" and "Key=" masked.
// Listen, Start and Stop come from the owner's thread.
class CHttpResponder
{
public:
    using TRecord = std::function<void(const std::string& line)>;
    static constexpr uint32_t c_RequestTimeoutMs = 5000;
    static constexpr size_t c_MaxRequestBytes = 8192;
    static constexpr uintmax_t c_MaxFileBytes = 1024 * 1024;

    // `root` must be a folder; `clock` (not owned) times the requests; `record` may be empty.
    CHttpResponder(std::string root, CClock& clock, TRecord record);
    ~CHttpResponder();
    CHttpResponder(const CHttpResponder&) = delete;
    CHttpResponder& operator=(const CHttpResponder&) = delete;

    // Port 0 takes a free one.
    [[nodiscard]] bool Listen(uint16_t port);
    uint16_t GetPort() const { return m_Listener.GetLocalPort(); }
    [[nodiscard]] bool Start();
    // Waits for a request in progress, then closes the port.
    void Stop();
    uint32_t GetRequestCount() const { return m_Requests.load(); }

    struct TReply
    {
        int m_Status = 0;
        std::string m_Bytes;  // status line, headers, body
        std::string m_RecordLine;
    };
    // The reply to what a client sent (the request head, possibly cut short).
    TReply Answer(const std::string& request) const;
    // A request target as the record shows it: the values of a query that carries "ID=" and
    // "Key=" become "***", and bytes outside printable ASCII become \xNN.
    static std::string DescribeTarget(const std::string& target);

private:
    uint32_t Run();
    void Serve(CTcpSocket& peer);

    std::string m_Root;  // canonical
    CClock& m_Clock;
    TRecord m_Record;
    CTcpSocket m_Listener;
    CThread m_Thread;
    std::atomic<bool> m_Stop{false};
    std::atomic<uint32_t> m_Requests{0};
};
