/*
 * Serves files from a root folder over HTTP on the loopback address, on a thread of its own. Run
 * polls the listener and hands a connection to Serve, which collects the request head, lets Answer
 * turn it into a reply, sends that, closes the connection and passes one line to the record
 * callback. Answer judges the text it is given and reads the file, without touching the socket.
 * The owner calls Listen before Start; Stop raises a flag that both Run and Serve poll, then joins
 * the thread.
 */
#include "tools/scripted-server/CHttpResponder.h"
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>
#include "platform/clock/CClock.h"
#include "platform/text/SNPrintf.h"
#include "tools/scripted-server/PrintableText.h"

namespace fs = std::filesystem;

namespace
{
// Upper bound on a single wait in Accept or ReceiveSome, and so on how long a waiting thread takes
// to notice m_Stop.
constexpr uint32_t c_AcceptPollMs = 100;

const char* ReasonOf(int status)
{
    switch (status)
    {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    }
    // Status 500 lands here, as does a status without an entry above.
    return "Internal Server Error";
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// %XX decoded; false for a broken escape or a decoded NUL.
bool PercentDecode(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%41" has i + 2 = 2 < 3 and gives "A", while "%4"
        // leaves -1 and is refused.
        const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

const char* ContentType(const fs::path& file)
{
    const std::string extension = file.extension().string();
    if (extension == ".html" || extension == ".htm")
        return "text/html; charset=utf-8";
    if (extension == ".css")
        return "text/css";
    if (extension == ".png")
        return "image/png";
    if (extension == ".jpg" || extension == ".jpeg")
        return "image/jpeg";
    if (extension == ".txt" || extension == ".ini")
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

// Content-Length counts the bytes of `body`, so a body must be complete before this is called.
std::string Response(int status, const char* type, const std::string& body)
{
    return StrPrintf("HTTP/1.0 %d %s\r\nContent-Type: %s\r\nContent-Length: %u\r\nConnection: close\r\n\r\n", status,
                     ReasonOf(status), type, static_cast<uint32_t>(body.size())) +
           body;
}

bool ReadWholeFile(const fs::path& file, std::string& out)
{
    FILE* in = std::fopen(file.c_str(), "rb");
    if (!in)
        return false;
    char buffer[4096];
    size_t got = 0;
    out.clear();
    while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0)
        out.append(buffer, got);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart, so a
    // file read in part is not served as whole.
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    return !failed;
}

// Index just behind the blank line that ends the head, or npos without one. npos is the largest
// size_t, so min picks whichever ending was found first: "GET / HTTP/1.0\r\n\r\n" has its CRLF
// pair at 14 and gives 18.
size_t HeadEnd(const std::string& request)
{
    const size_t crlf = request.find("\r\n\r\n");
    const size_t lf = request.find("\n\n");
    return std::min(crlf == std::string::npos ? crlf : crlf + 4, lf == std::string::npos ? lf : lf + 2);
}
}  // namespace

CHttpResponder::CHttpResponder(std::string root, CClock& clock, TRecord record)
    : m_Clock(clock), m_Record(std::move(record)), m_Thread("HttpResponder")
{
    std::error_code error;
    // Answer compares a file's canonical path with this text as a prefix, so the root must be in
    // the same form, with links resolved.
    const fs::path canonical = fs::weakly_canonical(fs::absolute(root, error), error);
    m_Root = error ? root : canonical.string();
}

CHttpResponder::~CHttpResponder()
{
    Stop();
}

bool CHttpResponder::Listen(uint16_t port)
{
    return m_Listener.Listen("127.0.0.1", port);
}

bool CHttpResponder::Start()
{
    if (!m_Listener.IsOpen())
        return false;
    // An earlier Stop leaves the flag set; it is cleared before the thread starts, or Run would
    // return at once.
    m_Stop.store(false);
    return m_Thread.Start([this] { return Run(); });
}

// The order matters: the flag lets Run leave its loop, Join waits for that, and the listener is
// closed when the thread no longer uses it.
void CHttpResponder::Stop()
{
    m_Stop.store(true);
    m_Thread.Join();
    m_Listener.Close();
}

uint32_t CHttpResponder::Run()
{
    while (!m_Stop.load())
    {
        CTcpSocket peer;
        const TNetResult accepted = m_Listener.Accept(peer, c_AcceptPollMs);
        if (accepted == nrTimeout)
            continue;
        // A listener error other than a timeout ends the thread, and no further connection is
        // served until Start is called again.
        if (accepted != nrOk)
            return 1;
        Serve(peer);
    }
    return 0;
}

// Runs on the responder thread, and so does the record callback it calls at the end.
void CHttpResponder::Serve(CTcpSocket& peer)
{
    std::string request;
    const uint32_t start = m_Clock.GetTickCount();
    bool timedOut = false;
    // The size is tested before a receive of up to 2048 bytes, so a request can grow to 8192 +
    // 2048 = 10240 bytes before the loop ends.
    while (HeadEnd(request) == std::string::npos && request.size() <= c_MaxRequestBytes)
    {
        const uint32_t elapsed = TickElapsed(start, m_Clock.GetTickCount());
        // A stop request counts as a timeout, so an unfinished client gets a 408 and does not hold
        // up Join.
        if (elapsed >= c_RequestTimeoutMs || m_Stop.load())
        {
            timedOut = true;
            break;
        }
        char buffer[2048];
        size_t received = 0;
        // Elapsed time is below the limit here, so the subtraction cannot wrap. At 4950 ms the
        // wait is 50 ms rather than 100.
        const TNetResult result = peer.ReceiveSome(buffer, sizeof(buffer), received,
                                                   std::min<uint32_t>(c_AcceptPollMs, c_RequestTimeoutMs - elapsed));
        if (result == nrTimeout)
            continue;
        if (result != nrOk)
            break;  // a client that ends its stream early gets what it sent judged
        request.append(buffer, received);
    }
    TReply reply;
    if (timedOut && HeadEnd(request) == std::string::npos)
    {
        reply.m_Status = 408;
        reply.m_Bytes = Response(408, "text/plain; charset=utf-8", "408 Request Timeout\n");
        reply.m_RecordLine = StrPrintf("http (no whole request within %u ms, %u bytes) -> 408", c_RequestTimeoutMs,
                                       static_cast<uint32_t>(request.size()));
    }
    else
        reply = Answer(request);
    (void)peer.SendAll(reply.m_Bytes.data(), reply.m_Bytes.size(), c_RequestTimeoutMs);
    // The client reads until we close: end our stream, then give it a moment to take it.
    peer.ShutdownWrite();
    char drain[256];
    size_t received = 0;
    (void)peer.ReceiveSome(drain, sizeof(drain), received, c_AcceptPollMs);
    peer.Close();
    m_Requests.fetch_add(1);
    if (m_Record)
        m_Record(reply.m_RecordLine);
}

// Example: "/p?ID=7&Key=ab&x" becomes "/p?ID=***&Key=***&x"; a parameter without "=" is kept as it
// is.
std::string CHttpResponder::DescribeTarget(const std::string& target)
{
    const size_t question = target.find('?');
    if (question == std::string::npos)
        return PrintableText(target);
    const std::string query = target.substr(question + 1);
    if (query.find("ID=") == std::string::npos || query.find("Key=") == std::string::npos)
        return PrintableText(target);
    // The player's id and key: the parameter names stay, no value is shown.
    std::string masked;
    size_t at = 0;
    // After the last parameter `at` becomes query.size() + 1, which ends the loop.
    while (at <= query.size())
    {
        size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        const std::string parameter = query.substr(at, end - at);
        const size_t equals = parameter.find('=');
        masked += (masked.empty() ? "" : "&") + (equals == std::string::npos ? parameter
                                                                             : parameter.substr(0, equals + 1) + "***");
        at = end + 1;
    }
    return PrintableText(target.substr(0, question + 1) + masked);
}

CHttpResponder::TReply CHttpResponder::Answer(const std::string& request) const
{
    TReply reply;
    const auto refuse = [&reply](int status, const std::string& described) {
        reply.m_Status = status;
        reply.m_Bytes = Response(status, "text/plain; charset=utf-8", StrPrintf("%d %s\n", status, ReasonOf(status)));
        reply.m_RecordLine = StrPrintf("http %s -> %d", described, status);
        return reply;
    };
    if (HeadEnd(request) == std::string::npos && request.size() > c_MaxRequestBytes)
        return refuse(431, StrPrintf("(a request head beyond %u bytes)", static_cast<uint32_t>(c_MaxRequestBytes)));
    size_t lineEnd = request.find('\n');
    if (lineEnd == std::string::npos)
        return refuse(400, StrPrintf("(no request line in %u bytes)", static_cast<uint32_t>(request.size())));
    std::string line = request.substr(0, lineEnd);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const size_t firstSpace = line.find(' ');
    const size_t lastSpace = line.rfind(' ');
    // Two separate spaces are needed to split off method and version. The malformed line still
    // goes through DescribeTarget, so query values are masked in the record here too.
    if (firstSpace == std::string::npos || firstSpace == lastSpace)
        return refuse(400, StrPrintf("\"%s\"", DescribeTarget(line)));
    const std::string method = line.substr(0, firstSpace);
    const std::string target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string version = line.substr(lastSpace + 1);
    const std::string described =
        StrPrintf("%s %s %s", PrintableText(method), DescribeTarget(target), PrintableText(version));
    // The target is cut between the first and the last space, so a surplus space ends up inside it
    // and is refused here.
    if (version.rfind("HTTP/", 0) != 0 || target.empty() || target[0] != '/' || target.find(' ') != std::string::npos)
        return refuse(400, described);
    if (method != "GET")
        return refuse(501, described);

    // The page is its path; a query never changes which file it is.
    std::string path;
    // Decoding comes before the split into segments, so "%2e%2e" is judged as ".." and "%2F"
    // separates segments like a plain slash.
    if (!PercentDecode(target.substr(0, target.find('?')), path))
        return refuse(400, described);
    // No way out of the root: no "." or ".." segment, no hidden file, no backslash, and the
    // file found (links followed) must still lie inside it.
    fs::path relative;
    // Starts behind the leading slash. "/a/b.html" gives "a" and "b.html"; "/" and "/a/" end in an
    // empty segment and get a 404, as no index page is looked up.
    size_t at = 1;
    while (at <= path.size())
    {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string segment = path.substr(at, end - at);
        if (segment.empty() || segment[0] == '.' || segment.find('\\') != std::string::npos)
            return refuse(404, described);
        relative /= segment;
        at = end + 1;
    }
    if (relative.empty())
        return refuse(404, described);
    std::error_code error;
    const fs::path file = fs::weakly_canonical(fs::path(m_Root) / relative, error);
    const std::string fileText = file.string();
    // The slash after the prefix is required: with root "/srv/web", the path "/srv/web2/x" shares
    // the prefix but lies elsewhere. Folders and files above c_MaxFileBytes get the same 404, and
    // a failed file_size returns the largest value, which is refused as too large.
    if (error || fileText.size() <= m_Root.size() || fileText.compare(0, m_Root.size(), m_Root) != 0 ||
        fileText[m_Root.size()] != '/' || !fs::is_regular_file(file, error) ||
        fs::file_size(file, error) > c_MaxFileBytes)
        return refuse(404, described);
    std::string body;
    if (!ReadWholeFile(file, body))
        return refuse(500, described);
    reply.m_Status = 200;
    reply.m_Bytes = Response(200, ContentType(file), body);
    reply.m_RecordLine = StrPrintf("http %s -> 200 (%u bytes)", described, static_cast<uint32_t>(body.size()));
    return reply;
}
