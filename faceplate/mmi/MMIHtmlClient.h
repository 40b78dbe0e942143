#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/MMIHtmlReplySinks.h"
#include "platform/http/CHttpAbort.h"
#include "platform/http/CHttpRequest.h"
#include "platform/window/WindowMessages.h"

class CThread;

// One request to the web host and, once its reply is back, what the reply is for. Made by
// MMIHtmlClient::Request, posted with its reply (WM_USER+19) and freed by the window procedure.
struct TMMIHtmlRequest
{
    enum TKind : int32_t
    {
        hkServerStatus = 1,
        hkPlayerClan = 2,
        hkCreateAvatar = 6,
        hkPlayerLookup = 7,
    };
    static constexpr size_t c_MaxField = 199;  // each text field, as its 200-byte buffer holds

    int32_t m_Port = 80;  // the low 16 bits; the host's own ":port" wins
    std::string m_Host;
    std::string m_Path;
    std::string m_HostHeader;
    std::string m_Query;  // "" or starting with "?"
    int32_t m_Kind = 0;
    bool m_Succeeded = false;  // a reply came
};

// The interface's HTTP/1.0 requests to the web host. Each request runs on a worker thread of
// its own; the client's lock lets one exchange run at a time, in the order the workers take
// it. The whole reply goes back to the interface thread through the poster (WM_USER+19);
// OnReply reads it there and hands the result to the window that asked. Shutdown stops the
// exchange in progress and joins every worker. Request, OnReply and SetSinks: interface thread.
class FACEPLATE_API MMIHtmlClient
{
public:
    static constexpr uint32_t c_MaxQueryChars = 511;
    static constexpr uint32_t c_ConnectTimeoutMs = 5000;
    static constexpr uint32_t c_TotalTimeoutMs = 15000;

    // Posts (WM_USER+19, reply text, request) to the interface thread; false when refused,
    // and the worker frees both.
    using TPoster = std::function<bool(uint32_t message, TWParam reply, TLParam request)>;
    // The controller's web query, added to avatar creation requests.
    using TWebQuery = std::function<std::string()>;

    MMIHtmlClient(TPoster poster, TWebQuery webQuery);
    ~MMIHtmlClient();  // Shutdown
    MMIHtmlClient(const MMIHtmlClient&) = delete;
    MMIHtmlClient& operator=(const MMIHtmlClient&) = delete;

    // Starts the worker of one request; false when it could not start or the client is shut
    // down. Path and query are narrowed to their characters' low bytes.
    bool Request(const std::string& host, const std::string& hostHeader, const std::u16string& path,
                 const std::u16string& query, int32_t kind, int32_t port);
    // The reply dispatcher.
    void OnReply(const std::string& reply, const TMMIHtmlRequest& request);
    void SetSinks(const TMMIHtmlSinks& sinks) { m_Sinks = sinks; }
    TMMIHtmlSinks& Sinks() { return m_Sinks; }
    // Test seam: the time-outs and the cap of every request.
    void SetOptions(const THttpOptions& options) { m_Options = options; }

    // Workers that start later end at once; an exchange in progress is aborted; returns when
    // every worker has ended. Idempotent.
    void Shutdown();
    bool IsActive() const { return m_Active.load(); }
    // Workers not yet joined (tests).
    size_t WorkerCount();

    // The request text's query part: "" stays "", else "?" in front unless there is one;
    // kind 6 then gets "?" or "&" and the web query; at most c_MaxQueryChars.
    static std::string BuildQuery(const std::string& query, int32_t kind, const std::string& webQuery);

private:
    uint32_t Work(TMMIHtmlRequest* request);
    void JoinEnded();

    TPoster m_Poster;
    TWebQuery m_WebQuery;
    THttpOptions m_Options;
    TMMIHtmlSinks m_Sinks;
    // One exchange at a time; the abort token is reset under it before each transfer.
    std::mutex m_ExchangeLock;
    CHttpAbort m_Abort;
    std::atomic<bool> m_Active{true};
    std::mutex m_WorkersLock;  // guards m_Workers; never held with m_ExchangeLock
    std::list<std::unique_ptr<CThread>> m_Workers;
};
