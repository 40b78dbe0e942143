#include "platform/http/tests/CLoopbackHttpServer.h"

#include <chrono>

namespace
{
const char* StatusText(int status)
{
    switch (status)
    {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}
}  // namespace

CLoopbackHttpServer::CLoopbackHttpServer() : m_Thread("TestHttpServer") {}

CLoopbackHttpServer::~CLoopbackHttpServer()
{
    Stop();
}

bool CLoopbackHttpServer::Start()
{
    if (!m_Listener.Listen("127.0.0.1", 0))
        return false;
    m_Port = m_Listener.GetLocalPort();
    return m_Thread.Start([this] { return Run(); });
}

void CLoopbackHttpServer::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
    }
    m_Changed.notify_all();
    if (m_Thread.IsRunning())
        m_Thread.Join();
    m_Listener.Close();
}

std::string CLoopbackHttpServer::HostText() const
{
    return "127.0.0.1:" + std::to_string(m_Port);
}

std::string CLoopbackHttpServer::Url(std::string_view path) const
{
    return "http://" + HostText() + std::string(path);
}

void CLoopbackHttpServer::ServeRaw(const std::string& path, std::string reply)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Routes[path] = TRoute{std::move(reply), false};
}

void CLoopbackHttpServer::Serve(const std::string& path, int status, const std::string& type,
                                const std::string& body, const std::string& extraHeaders)
{
    std::string reply = "HTTP/1.0 " + std::to_string(status) + " " + StatusText(status) + "\r\n";
    reply += "Content-Type: " + type + "\r\n";
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    reply += extraHeaders;
    reply += "Connection: close\r\n\r\n";
    reply += body;
    ServeRaw(path, std::move(reply));
}

void CLoopbackHttpServer::Stall(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Routes[path] = TRoute{{}, true};
}

std::vector<std::string> CLoopbackHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests;
}

bool CLoopbackHttpServer::WaitForRequests(size_t count, uint32_t timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_Requests.size() >= count; });
}

uint32_t CLoopbackHttpServer::Run()
{
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Stopping)
                return 0;
        }
        CTcpSocket peer;
        if (m_Listener.Accept(peer, 50) == nrOk)
            Answer(peer);
    }
}

void CLoopbackHttpServer::Answer(CTcpSocket& peer)
{
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536)
    {
        size_t received = 0;
        if (peer.ReceiveSome(buffer, sizeof(buffer), received, 2000) != nrOk)
            break;
        request.append(buffer, received);
    }
    // The target is the second word of the request line; the route ignores its query.
    std::string path;
    const size_t space = request.find(' ');
    if (space != std::string::npos)
    {
        const size_t end = request.find_first_of(" ?\r\n", space + 1);
        path = request.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1);
    }
    TRoute route;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Requests.push_back(request);
        const auto found = m_Routes.find(path);
        if (found != m_Routes.end())
            route = found->second;
        else
            route.m_Reply = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    m_Changed.notify_all();
    if (route.m_Stall)
    {
        // Until the client gives up or the server stops; at most a minute.
        for (int i = 0; i < 1200; ++i)
        {
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (m_Stopping)
                    break;
            }
            size_t received = 0;
            const TNetResult result = peer.ReceiveSome(buffer, sizeof(buffer), received, 50);
            if (result == nrClosed || result == nrError)
                break;
        }
        peer.Close();
        return;
    }
    (void)peer.SendAll(route.m_Reply.data(), route.m_Reply.size(), 2000);
    peer.ShutdownWrite();
    // Let the client read to the end before the socket goes.
    size_t received = 0;
    while (peer.ReceiveSome(buffer, sizeof(buffer), received, 500) == nrOk)
    {
    }
    peer.Close();
}
