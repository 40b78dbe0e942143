/*
 * Performs blocking HTTP GETs with libcurl and turns each outcome into a THttpResult plus a filled
 * THttpReply. Get and Fetch check their input, start libcurl, set the options and hand over to
 * Perform, which drives the transfer until it ends, fails or is aborted. During that loop libcurl
 * calls WriteReply to collect bytes up to the cap and CheckAbort to poll the token, both working
 * on one TTransfer. That struct, the reply and the CCurlEasy live in the caller's frames, so they
 * must stay in place until Perform returns.
 */
#include "platform/http/CHttpRequest.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/http/CHttpAbort.h"
#include "platform/http/HttpUrl.h"

namespace
{
// libcurl's global set-up is not thread-safe; every request passes through here first.
bool StartCurl()
{
    // The lambda returns normally even when set-up fails, so call_once counts as done: a failure
    // is remembered and not tried again, and later callers read the stored outcome.
    static std::once_flag s_Once;
    static bool s_Started = false;
    std::call_once(s_Once, [] { s_Started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return s_Started;
}

// The state both callbacks receive through their void pointer. m_Data points into the caller's
// reply, so partial data stays there when a transfer fails.
struct TTransfer
{
    std::string* m_Data = nullptr;
    size_t m_Cap = 0;
    bool m_TooLarge = false;
    CHttpAbort* m_Abort = nullptr;
};

size_t WriteReply(char* bytes, size_t size, size_t count, void* user)
{
    TTransfer& transfer = *static_cast<TTransfer*>(user);
    const size_t length = size * count;
    // The subtraction cannot wrap, because m_Data starts empty and grows only by chunks that
    // passed this test. With a cap of 4096 and 4000 bytes held, a chunk of 96 fits and one of 97
    // is refused whole.
    if (length > transfer.m_Cap - transfer.m_Data->size())
    {
        // libcurl reports just a write error for the short count, so this flag is what lets
        // Perform answer hrTooLarge.
        transfer.m_TooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    transfer.m_Data->append(bytes, length);
    return length;
}

int CheckAbort(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const TTransfer& transfer = *static_cast<const TTransfer*>(user);
    // A non-zero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which
    // Perform maps to hrAborted.
    return transfer.m_Abort && transfer.m_Abort->IsAborted() ? 1 : 0;
}

// One easy handle with what must outlive the transfer.
class CCurlEasy
{
public:
    // The empty first byte lets Perform tell whether libcurl wrote a message of its own.
    CCurlEasy() : m_Handle(curl_easy_init()) { m_Error[0] = 0; }
    ~CCurlEasy()
    {
        // The handle goes first, since it still refers to the header list and the error buffer,
        // which libcurl does not copy.
        if (m_Handle)
            curl_easy_cleanup(m_Handle);
        if (m_Headers)
            curl_slist_free_all(m_Headers);
    }
    CCurlEasy(const CCurlEasy&) = delete;
    CCurlEasy& operator=(const CCurlEasy&) = delete;

    CURL* Handle() const { return m_Handle; }
    void AddHeader(const std::string& line) { m_Headers = curl_slist_append(m_Headers, line.c_str()); }
    curl_slist* Headers() const { return m_Headers; }
    char* ErrorBuffer() { return m_Error; }

private:
    CURL* m_Handle;
    curl_slist* m_Headers = nullptr;
    char m_Error[CURL_ERROR_SIZE];
};

// What every exchange shares: time-outs, the cap, no signals, no proxy, the abort check.
void SetCommonOptions(CCurlEasy& easy, const THttpOptions& options, TTransfer& transfer)
{
    CURL* handle = easy.Handle();
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(options.m_ConnectTimeoutMs));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(options.m_TotalTimeoutMs));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteReply);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // Progress calls are off by default; without this line CheckAbort would not run.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, CheckAbort);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, easy.ErrorBuffer());
}

// Sets the result and its text together so they agree, and leaves any status and data already
// received.
THttpResult Fail(THttpReply& reply, THttpResult result, const char* why)
{
    reply.m_Result = result;
    reply.m_Error = why;
    return result;
}

// Runs the transfer through a multi handle, so an abort from another thread wakes the
// wait at once rather than at libcurl's next progress call.
THttpResult Perform(CCurlEasy& easy, TTransfer& transfer, THttpReply& reply)
{
    CURLM* multi = curl_multi_init();
    if (!multi)
        return Fail(reply, hrFailed, "cannot start a transfer");
    curl_multi_add_handle(multi, easy.Handle());
    // Attaching before the loop's first check closes the gap for an abort: one that came earlier
    // is seen in the flag, and a later one wakes the poll, even if it lands just before the poll
    // begins.
    if (transfer.m_Abort)
        transfer.m_Abort->Attach(multi);

    CURLcode code = CURLE_OK;
    bool aborted = false;
    bool multiFailed = false;
    for (;;)
    {
        if (transfer.m_Abort && transfer.m_Abort->IsAborted())
        {
            aborted = true;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
        {
            multiFailed = true;
            break;
        }
        // No running transfer ends the loop even without a message; the message below supplies the
        // result code, copied out because it is lost once the handle is removed.
        bool done = running == 0;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued))
            if (message->msg == CURLMSG_DONE)
            {
                code = message->data.result;
                done = true;
            }
        if (done)
            break;
        // Sleeps until there is socket activity, a libcurl timer or a wake-up, for at most 1000
        // ms, then goes round to check the flag again.
        if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
        {
            multiFailed = true;
            break;
        }
    }

    // Must come before the clean-up: after Detach, Abort finds no handle and cannot touch the
    // freed one.
    if (transfer.m_Abort)
        transfer.m_Abort->Detach();
    curl_multi_remove_handle(multi, easy.Handle());
    curl_multi_cleanup(multi);

    // Stays 0 when no status line arrived. The easy handle outlives the multi handle, so it can
    // still be asked here.
    long status = 0;
    curl_easy_getinfo(easy.Handle(), CURLINFO_RESPONSE_CODE, &status);
    reply.m_Status = int32_t(status);
    // The abort and loop failures are tested before success, because leaving the loop early keeps
    // code at CURLE_OK.
    if (aborted || code == CURLE_ABORTED_BY_CALLBACK)
        return Fail(reply, hrAborted, "aborted");
    if (multiFailed)
        return Fail(reply, hrFailed, "the transfer loop failed");
    if (transfer.m_TooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return Fail(reply, hrTooLarge, "the reply is larger than its cap");
    if (code == CURLE_OK)
    {
        // Any HTTP status counts as success here, so a 404 gives hrOk with m_Status 404.
        reply.m_Result = hrOk;
        reply.m_Error.clear();
        return hrOk;
    }
    THttpResult result = hrFailed;
    switch (code)
    {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        result = hrResolveFailed;
        break;
    case CURLE_COULDNT_CONNECT:
        result = hrConnectFailed;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        result = hrTimeout;
        break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        result = hrBadRequest;
        break;
    default:
        break;
    }
    reply.m_Result = result;
    reply.m_Error = easy.ErrorBuffer()[0] ? easy.ErrorBuffer() : curl_easy_strerror(code);
    return result;
}

// Accepts bytes 0x21 to 0x7E and refuses empty text; "h\r\nX: 1" fails at its carriage return.
bool IsHeaderValue(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    return !text.empty();
}
}  // namespace

const char* HttpResultName(THttpResult result)
{
    switch (result)
    {
    case hrOk: return "ok";
    case hrBadRequest: return "bad request";
    case hrResolveFailed: return "host not found";
    case hrConnectFailed: return "connection refused";
    case hrTimeout: return "timed out";
    case hrTooLarge: return "reply too large";
    case hrAborted: return "aborted";
    case hrFailed: return "failed";
    }
    // Reached for a value outside the enum. The switch has no default, so a compiler can warn
    // about a name left out.
    return "failed";
}

std::string CHttpRequest::BuildGetText(std::string_view hostHeader, std::string_view path, std::string_view query)
{
    std::string text = "GET ";
    text += EncodeRequestTarget(path);
    // The query is appended directly, so the caller brings its own "?"; an empty one adds nothing.
    text += EncodeRequestTarget(query);
    text += " HTTP/1.0\r\nHost: ";
    text += hostHeader;
    text += "\r\n\r\n";
    return text;
}

THttpResult CHttpRequest::Get(std::string_view host, uint16_t defaultPort, std::string_view hostHeader,
                              std::string_view path, std::string_view query, const THttpOptions& options,
                              THttpReply& reply)
{
    // Drops what an earlier call left, and gives WriteReply the empty m_Data its cap arithmetic
    // relies on.
    reply = THttpReply();
    std::string name;
    uint16_t port = 0;
    if (!SplitHostPort(host, defaultPort, name, port))
        return Fail(reply, hrBadRequest, "the host is not a host name with an optional port");
    // The header line is sent as it stands, so it must not be able to end or split it.
    if (!IsHeaderValue(hostHeader))
        return Fail(reply, hrBadRequest, "the Host header is empty or holds blanks or control characters");
    if (path.empty())
        return Fail(reply, hrBadRequest, "the path is empty");
    if (!StartCurl())
        return Fail(reply, hrFailed, "libcurl cannot start");
    CCurlEasy easy;
    if (!easy.Handle())
        return Fail(reply, hrFailed, "cannot start a transfer");

    const bool v6 = name.find(':') != std::string::npos;
    const std::string url = "http://" + (v6 ? "[" + name + "]" : name) + ":" + std::to_string(port) + "/";
    const std::string target = EncodeRequestTarget(path) + EncodeRequestTarget(query);
    // Our Host line replaces libcurl's, and an empty "Accept:" removes its default one,
    // so the request is exactly BuildGetText's.
    easy.AddHeader("Host: " + std::string(hostHeader));
    easy.AddHeader("Accept:");

    TTransfer transfer;
    transfer.m_Data = &reply.m_Data;
    transfer.m_Cap = options.m_MaxReplyBytes;
    transfer.m_Abort = options.m_Abort;
    SetCommonOptions(easy, options, transfer);
    CURL* handle = easy.Handle();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    // The URL above only says where to connect; this text goes into the request line unchanged, so
    // libcurl neither cuts it at "#" nor tidies its path.
    curl_easy_setopt(handle, CURLOPT_REQUEST_TARGET, target.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    // libcurl keeps the pointer and not a copy, so the list stays owned by easy until the transfer
    // is over.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, easy.Headers());
    // Sends the status line and headers through WriteReply too, so they count against the cap.
    curl_easy_setopt(handle, CURLOPT_HEADER, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    return Perform(easy, transfer, reply);
}

THttpResult CHttpRequest::Fetch(std::string_view url, const THttpOptions& options, THttpReply& reply)
{
    reply = THttpReply();
    if (!IsHttpUrl(url))
        return Fail(reply, hrBadRequest, "only http and https addresses are fetched");
    if (!StartCurl())
        return Fail(reply, hrFailed, "libcurl cannot start");
    CCurlEasy easy;
    if (!easy.Handle())
        return Fail(reply, hrFailed, "cannot start a transfer");

    const std::string address = EncodeRequestTarget(url);
    TTransfer transfer;
    transfer.m_Data = &reply.m_Data;
    transfer.m_Cap = options.m_MaxReplyBytes;
    transfer.m_Abort = options.m_Abort;
    SetCommonOptions(easy, options, transfer);
    CURL* handle = easy.Handle();
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // With a limit of 0 a redirect is handed back as the reply itself; passing a positive limit
    // ends as hrFailed.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, options.m_MaxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, long(options.m_MaxRedirects));
    // Stops early when the server announces too large a body; WriteReply still catches a body
    // whose length was not announced.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.m_MaxReplyBytes));
    const THttpResult result = Perform(easy, transfer, reply);

    // These strings belong to the easy handle, so they are copied into the reply before it is
    // destroyed. They are read after a failure as well.
    char* type = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        reply.m_ContentType = type;
    char* effective = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        reply.m_Url = effective;
    else
        reply.m_Url = address;
    return result;
}
