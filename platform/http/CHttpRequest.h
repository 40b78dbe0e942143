#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CHttpAbort;

inline constexpr size_t c_DefaultMaxReplyBytes = size_t(1) << 20;

enum THttpResult
{
    hrOk,             // a reply came (any status; the caller judges it)
    hrBadRequest,     // refused before sending: host, port, address or scheme unusable
    hrResolveFailed,  // the host name has no address
    hrConnectFailed,  // nobody accepted the connection
    hrTimeout,        // the connect or the total time-out ran out
    hrTooLarge,       // the reply passed its cap
    hrAborted,        // CHttpAbort::Abort, or a shutdown
    hrFailed,         // anything else the transfer reported (too many redirects, a broken reply)
};
const char* HttpResultName(THttpResult result);

struct THttpOptions
{
    uint32_t m_ConnectTimeoutMs = 5000;
    uint32_t m_TotalTimeoutMs = 15000;  // the whole exchange, connect included
    size_t m_MaxReplyBytes = c_DefaultMaxReplyBytes;
    uint32_t m_MaxRedirects = 5;    // Fetch only; Get never follows one
    CHttpAbort* m_Abort = nullptr;  // not owned; null: cannot be aborted
};

struct THttpReply
{
    THttpResult m_Result = hrFailed;
    int32_t m_Status = 0;       // the reply's HTTP status, 0 when none came
    std::string m_Data;         // Get: the whole reply, headers included; Fetch: the body
    std::string m_ContentType;  // Fetch
    std::string m_Url;          // Fetch: the address the body came from, after redirects
    std::string m_Error;        // why it failed, for the caller's log (never the query)
};

// One HTTP exchange on the caller's thread through libcurl: no signals, no proxy, no
// cookies, bounded in time and size, stoppable through its abort token. Refusals and
// failures come back in the reply; nothing is logged here, the caller logs what it needs.
class CHttpRequest
{
public:
    // HTTP/1.0 GET whose bytes on the wire are exactly BuildGetText(hostHeader, path, query):
    // libcurl's own extra headers are removed. The connection goes to `host`, which may
    // carry ":port" (else defaultPort). The reply is handed back whole, whatever its status.
    static THttpResult Get(std::string_view host, uint16_t defaultPort, std::string_view hostHeader,
                           std::string_view path, std::string_view query, const THttpOptions& options,
                           THttpReply& reply);

    // GET of an http or https address, following redirects up to the options' limit (to
    // http and https only); the body is handed back with its status and type.
    static THttpResult Fetch(std::string_view url, const THttpOptions& options, THttpReply& reply);

    // "GET <path><query> HTTP/1.0\r\nHost: <hostHeader>\r\n\r\n", with path and query
    // through EncodeRequestTarget.
    static std::string BuildGetText(std::string_view hostHeader, std::string_view path, std::string_view query);
};
