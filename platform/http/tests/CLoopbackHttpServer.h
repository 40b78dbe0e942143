#pragma once
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/CTcpSocket.h"
#include "platform/threads/CThread.h"

// A test's HTTP server on 127.0.0.1 (a free port): one connection at a time, one request
// per connection, closed after the reply. Each request's bytes are kept as they arrived.
// A path is answered by its route (what follows "?" is ignored), else 404; a stalled path
// reads the request and answers nothing until the server stops.
class CLoopbackHttpServer
{
public:
    CLoopbackHttpServer();
    ~CLoopbackHttpServer();

    [[nodiscard]] bool Start();
    void Stop();
    uint16_t Port() const { return m_Port; }
    std::string HostText() const;                  // "127.0.0.1:<port>"
    std::string Url(std::string_view path) const;  // "http://127.0.0.1:<port><path>"

    // The reply bytes exactly as given.
    void ServeRaw(const std::string& path, std::string reply);
    // An HTTP/1.0 reply with a length and a type.
    void Serve(const std::string& path, int status, const std::string& type, const std::string& body,
               const std::string& extraHeaders = {});
    void Stall(const std::string& path);

    std::vector<std::string> Requests() const;
    // Real time: the test waits on a real socket.
    bool WaitForRequests(size_t count, uint32_t timeoutMs) const;

private:
    struct TRoute
    {
        std::string m_Reply;
        bool m_Stall = false;
    };
    uint32_t Run();
    void Answer(CTcpSocket& peer);

    CTcpSocket m_Listener;
    CThread m_Thread;
    uint16_t m_Port = 0;
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    std::map<std::string, TRoute> m_Routes;
    std::vector<std::string> m_Requests;
    bool m_Stopping = false;
};
