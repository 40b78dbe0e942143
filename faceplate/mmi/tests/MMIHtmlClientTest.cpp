/*
 * Runs MMIHtmlClient against an HTTP server on the loopback address. Request hands the exchange to
 * a worker thread, which posts the reply through the callback into m_Inbox. The test thread takes
 * it out and passes it to OnReply, which calls the sink that fits the request's kind, and
 * CRecordingSinks notes the call as one string. The inbox is thus shared between threads and
 * locked, while the sinks are called on the test thread.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include "faceplate/mmi/MMIHtmlClient.h"
#include "faceplate/mmi/MMIMessages.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "platform/http/tests/CLoopbackHttpServer.h"
#include "platform/net/CTcpSocket.h"

namespace
{
using TSteady = std::chrono::steady_clock;
constexpr const char* c_WebQuery = "ID=50002A000&Key=77";

// What the workers post, taken as the interface thread's window procedure would.
class CReplyInbox
{
public:
    struct TReply
    {
        std::unique_ptr<std::string> m_Text;
        std::unique_ptr<TMMIHtmlRequest> m_Request;
    };
    // True means the inbox now owns both pointers. False leaves them with the caller, who has to
    // free them.
    bool Post(uint32_t message, TWParam reply, TLParam request)
    {
        // Decided before the pointers are wrapped; wrapping them first would free them here and
        // again in the caller.
        if (message != mwmHttpReply || m_Refuse)
            return false;
        std::lock_guard<std::mutex> hold(m_Mutex);
        // The two message parameters carry plain pointers as integers, so they are cast back to
        // the types the worker allocated.
        m_Replies.push_back({std::unique_ptr<std::string>(reinterpret_cast<std::string*>(reply)),
                             std::unique_ptr<TMMIHtmlRequest>(reinterpret_cast<TMMIHtmlRequest*>(request))});
        m_Changed.notify_all();
        return true;
    }
    // Real time: the workers wait on real sockets.
    bool Take(TReply& reply, uint32_t timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> hold(m_Mutex);
        // The predicate covers a reply that arrived before the wait began as well as wake-ups
        // without one.
        if (!m_Changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return !m_Replies.empty(); }))
            return false;
        reply = std::move(m_Replies.front());
        m_Replies.pop_front();
        return true;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(m_Mutex);
        return m_Replies.size();
    }
    // Atomic because the test thread sets it while workers read it ahead of taking the lock.
    std::atomic<bool> m_Refuse{false};

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<TReply> m_Replies;
};

// One object plays all three windows, so m_Calls also shows the order of calls across them.
class CRecordingSinks final : public CServerStatusSink, public CClanInfoSink, public CCreateResultSink
{
public:
    void OnServerStatus(bool ok, int32_t major, int32_t minor, int32_t build, uint32_t compatibility, bool online,
                        const std::u16string& motd) override
    {
        // Flags print as 1 or 0. The fields are ok, version, compatibility, online and message, so
        // a failed status with an empty message reads "status 0 0.0.0 0 0 " with a space at the
        // end.
        m_Calls.push_back("status " + std::to_string(ok) + " " + std::to_string(major) + "." + std::to_string(minor) +
                          "." + std::to_string(build) + " " + std::to_string(compatibility) + " " +
                          std::to_string(online) + " " + std::string(motd.begin(), motd.end()));
    }
    void SetClanInfo(uint32_t idLow, uint32_t idHigh, const std::u16string& clanName,
                     const std::u16string& fullName) override
    {
        m_Calls.push_back("clan " + std::to_string(idLow) + " " + std::to_string(idHigh) + " " +
                          std::string(clanName.begin(), clanName.end()) + "/" +
                          std::string(fullName.begin(), fullName.end()));
    }
    void OnCreateResult(bool ok, int32_t result, const std::u16string& text) override
    {
        m_Calls.push_back("create " + std::to_string(ok) + " " + std::to_string(result) + " " +
                          std::string(text.begin(), text.end()));
    }
    std::vector<std::string> m_Calls;
};

// Port 0 lets the system choose a free port. Once the socket is closed nobody listens there, so a
// connection to it is refused. Port 1 is the fallback when listening fails.
uint16_t ClosedPort()
{
    CTcpSocket socket;
    if (!socket.Listen("127.0.0.1", 0))
        return 1;
    const uint16_t port = socket.GetLocalPort();
    socket.Close();
    return port;
}

uint32_t MsSince(TSteady::time_point start)
{
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(TSteady::now() - start).count());
}

class MMIHtmlClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousLogger = GLogger;
        GLogger = &m_Log;
        ASSERT_TRUE(m_Server.Start());
        // This callback runs on worker threads and reaches into the fixture, so the client must
        // not outlive m_Inbox.
        m_Client = std::make_unique<MMIHtmlClient>(
            [this](uint32_t message, TWParam reply, TLParam request) { return m_Inbox.Post(message, reply, request); },
            [] { return std::string(c_WebQuery); });
        // Both limits lie below the 10 seconds Take waits, so an exchange that times out still
        // delivers its failed reply in time.
        THttpOptions options;
        options.m_ConnectTimeoutMs = 2000;
        options.m_TotalTimeoutMs = 5000;
        m_Client->SetOptions(options);
        TMMIHtmlSinks sinks;
        sinks.m_Connect = &m_Sinks;
        sinks.m_Diplomacy = &m_Sinks;
        sinks.m_Create = &m_Sinks;
        m_Client->SetSinks(sinks);
    }
    void TearDown() override
    {
        // The client goes first, because its workers talk to the server and post into the inbox.
        m_Client.reset();
        m_Server.Stop();
        GLogger = m_PreviousLogger;
    }
    // Counts lines that contain the text; a line holding it twice counts once.
    size_t LogCount(const std::string& part) const
    {
        size_t count = 0;
        for (const std::string& line : m_Log.Lines())
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }
    // The reply to a request whose page answers `body`.
    std::string Exchange(const std::string& body, int32_t kind)
    {
        m_Server.Serve("/page.txt", 200, "text/plain", body);
        // The first argument says where to connect, the second what the Host header carries.
        EXPECT_TRUE(m_Client->Request(m_Server.HostText(), "web.example", u"/page.txt", u"", kind, 80));
        CReplyInbox::TReply reply;
        EXPECT_TRUE(m_Inbox.Take(reply));
        // EXPECT_TRUE does not stop the function, so after a timeout there is no request to hand
        // on.
        if (!reply.m_Request)
            return {};
        m_Client->OnReply(*reply.m_Text, *reply.m_Request);
        return *reply.m_Text;
    }

    CLineLogger m_Log;
    CLogger* m_PreviousLogger = nullptr;
    CLoopbackHttpServer m_Server;
    CReplyInbox m_Inbox;
    CRecordingSinks m_Sinks;
    std::unique_ptr<MMIHtmlClient> m_Client;
};
}  // namespace

TEST_F(MMIHtmlClientTest, TheRequestLineCarriesThePathTheQueryAndForAvatarsTheWebQuery)
{
    m_Server.Serve("/status.txt", 200, "text/plain", "ServerOk=1");
    // Kind 6 is the one that gets the web query added. U+0141 loses its high byte and leaves 0x41,
    // an A. Carriage return, line feed and space go out as %0D, %0A and %20, which keeps the whole
    // target on the request line.
    const struct
    {
        const char* m_Name;
        std::u16string m_Query;
        int32_t m_Kind;
        std::string m_Target;
    } cases[] = {
        {"empty query: no question mark", u"", 1, "/status.txt"},
        {"a query gets its question mark", u"n=1", 1, "/status.txt?n=1"},
        {"one starting with it is not prefixed again", u"?n=1", 2, "/status.txt?n=1"},
        {"avatar, empty query: ? and the web query", u"", 6, std::string("/status.txt?") + c_WebQuery},
        {"avatar with a query: & and the web query", u"Name=Ann", 6, std::string("/status.txt?Name=Ann&") + c_WebQuery},
        {"characters are narrowed to their low bytes", u"n=\u0141", 1, "/status.txt?n=A"},
        {"a line break cannot end the request line", u"n=a\r\nX: 1", 1, "/status.txt?n=a%0D%0AX:%201"},
    };
    size_t requests = 0;
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        ASSERT_TRUE(m_Client->Request(m_Server.HostText(), "web.example", u"/status.txt", test.m_Query, test.m_Kind, 80));
        CReplyInbox::TReply reply;
        ASSERT_TRUE(m_Inbox.Take(reply));
        // The server's list grows over all rows, so the count to wait for rises by one each time,
        // and back() is then the request of this row.
        ASSERT_TRUE(m_Server.WaitForRequests(++requests, 2000));
        // The entire request is compared, so an additional header would fail the test too.
        EXPECT_EQ(m_Server.Requests().back(), "GET " + test.m_Target + " HTTP/1.0\r\nHost: web.example\r\n\r\n");
        EXPECT_TRUE(reply.m_Request->m_Succeeded);
        EXPECT_EQ(reply.m_Request->m_Kind, test.m_Kind);
    }
    // The web query holds the player's key: no line shows it.
    EXPECT_EQ(LogCount("Key="), 0u);
}

TEST_F(MMIHtmlClientTest, QueriesAreCutWhereTheirBuffersEnd)
{
    EXPECT_EQ(MMIHtmlClient::BuildQuery("", 1, c_WebQuery), "");
    EXPECT_EQ(MMIHtmlClient::BuildQuery("a", 1, c_WebQuery), "?a");
    // The limit covers the finished query, with the question mark and the web query included.
    EXPECT_EQ(MMIHtmlClient::BuildQuery(std::string(600, 'q'), 6, c_WebQuery).size(), MMIHtmlClient::c_MaxQueryChars);
    m_Server.Serve("/p", 200, "text/plain", "x");
    ASSERT_TRUE(m_Client->Request(m_Server.HostText(), "web.example", u"/p", std::u16string(300, u'q'), 1, 80));
    CReplyInbox::TReply reply;
    ASSERT_TRUE(m_Inbox.Take(reply));
    // The question mark takes up one of the c_MaxField characters, so one q fewer fits.
    EXPECT_EQ(reply.m_Request->m_Query, "?" + std::string(TMMIHtmlRequest::c_MaxField - 1, 'q'));
}

TEST_F(MMIHtmlClientTest, TheWholeReplyHeadersIncludedReachesTheWindowThatAsked)
{
    // Headers stay in front of the text, so OnReply has to find its keys behind them.
    const std::string status = Exchange("ServerOk=1\nServerData=1.1.7.1a\nTimeDiff=25\nMOTD=\"Hello\"\n", 1);
    EXPECT_EQ(status.rfind("HTTP/1.0 200", 0), 0u);
    (void)Exchange("PlayerID=50002A000\nClanName=\"Oak\"\nFullName=\"Order\"\n", 2);
    (void)Exchange("Ok=3\nResultStr=\"Made\"\n", 6);
    EXPECT_EQ(m_Sinks.m_Calls, (std::vector<std::string>{"status 1 1.1.7 26 0 Hello", "clan 172032 5 Oak/Order",
                                                         "create 1 3 Made"}));
}

TEST_F(MMIHtmlClientTest, FailedExchangesReportOkFalseOrAreDropped)
{
    // Nobody listens: the reply comes back failed, with no line.
    const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
    // Every kind here fails the same way; what differs is whether OnReply tells a sink.
    for (int32_t kind : {1, 2, 6, 7})
    {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(m_Client->Request(closed, "web.example", u"/status.txt", u"", kind, 80));
        CReplyInbox::TReply reply;
        ASSERT_TRUE(m_Inbox.Take(reply));
        EXPECT_FALSE(reply.m_Request->m_Succeeded);
        EXPECT_TRUE(reply.m_Text->empty());
        m_Client->OnReply(*reply.m_Text, *reply.m_Request);
    }
    // Four failures lead to two calls: kinds 1 and 6 report not ok, while 2 and 7 reach no sink.
    EXPECT_EQ(m_Sinks.m_Calls, (std::vector<std::string>{"status 0 0.0.0 0 0 ", "create 0 0 "}));
    EXPECT_EQ(LogCount("html"), 0u);
    // A page without its keys.
    m_Sinks.m_Calls.clear();
    (void)Exchange("Nothing here", 1);
    (void)Exchange("Nothing here", 2);
    (void)Exchange("Nothing here", 6);
    // A page that arrives but lacks its keys ends just like a failed exchange, and the clan reply
    // is dropped again.
    EXPECT_EQ(m_Sinks.m_Calls, (std::vector<std::string>{"status 0 0.0.0 0 0 ", "create 0 0 "}));
}

TEST_F(MMIHtmlClientTest, AReplyBeyondItsCapIsAFailedExchange)
{
    // A new THttpOptions replaces the one from SetUp as a whole, so the timeouts are given again
    // beside the cap.
    THttpOptions options;
    options.m_ConnectTimeoutMs = 2000;
    options.m_TotalTimeoutMs = 5000;
    options.m_MaxReplyBytes = 256;
    m_Client->SetOptions(options);
    const std::string body = "ServerOk=1 ServerData=1.1.7.1a TimeDiff=0 MOTD=\"" + std::string(400, 'm') + "\"";
    // The 400 characters of the message alone pass the cap of 256. The text comes back empty, not
    // cut, so the ServerOk=1 at its start cannot be taken for a good status.
    EXPECT_TRUE(Exchange(body, 1).empty());
    EXPECT_EQ(m_Sinks.m_Calls, std::vector<std::string>{"status 0 0.0.0 0 0 "});
    EXPECT_EQ(LogCount("failed: "), 1u);
    EXPECT_EQ(LogCount("/page.txt"), 1u);
}

TEST_F(MMIHtmlClientTest, AnUnresolvableHostIsLoggedAndReportedNotOk)
{
    // The top-level domain invalid is reserved and does not resolve, so the lookup fails whatever
    // network the test runs on.
    ASSERT_TRUE(m_Client->Request("no-such-host.invalid", "no-such-host.invalid", u"/status.txt", u"", 1, 80));
    CReplyInbox::TReply reply;
    // Name lookup depends on the system's resolver, hence a longer wait than the default.
    ASSERT_TRUE(m_Inbox.Take(reply, 20000));
    EXPECT_FALSE(reply.m_Request->m_Succeeded);
    m_Client->OnReply(*reply.m_Text, *reply.m_Request);
    EXPECT_EQ(m_Sinks.m_Calls, std::vector<std::string>{"status 0 0.0.0 0 0 "});
    // Unlike a refused connection, a failed lookup leaves a line in the log.
    EXPECT_EQ(LogCount("MMI: html connection error (gethostby name)"), 1u);
}

TEST_F(MMIHtmlClientTest, RepliesForMissingWindowsAreDroppedWithALine)
{
    // Default sinks stand for windows that are not open. The pages below carry their keys, so the
    // missing window is the reason for the drop.
    m_Client->SetSinks(TMMIHtmlSinks{});
    (void)Exchange("ServerOk=1 ServerData=1.1.7.1a TimeDiff=0 MOTD=\"m\"", 1);
    (void)Exchange("PlayerID=6000", 2);
    (void)Exchange("Ok=1 ResultStr=\"x\"", 6);
    EXPECT_TRUE(m_Sinks.m_Calls.empty());
    EXPECT_EQ(LogCount("there is no login window"), 1u);
    EXPECT_EQ(LogCount("there is no diplomacy page"), 1u);
    EXPECT_EQ(LogCount("there is no avatar creation window"), 1u);
}

TEST_F(MMIHtmlClientTest, ARefusedPostFreesTheReplyAndTheRequest)
{
    // Leaks show under the address sanitizer.
    m_Inbox.m_Refuse = true;
    m_Server.Serve("/p", 200, "text/plain", "x");
    ASSERT_TRUE(m_Client->Request(m_Server.HostText(), "web.example", u"/p", u"", 1, 80));
    // Waits until the request has reached the server, so the shutdown below does not come before
    // the exchange has started.
    ASSERT_TRUE(m_Server.WaitForRequests(1, 5000));
    m_Client->Shutdown();
    EXPECT_EQ(m_Client->WorkerCount(), 0u);
    // The inbox refused the post and kept nothing, which leaves freeing both objects to the
    // client.
    EXPECT_EQ(m_Inbox.Count(), 0u);
}

TEST_F(MMIHtmlClientTest, TwoThreadsShutdownWhileAWorkerWaitsOnAStalledServerReturnsAtOnce)
{
    // A stalled path leaves the worker waiting for an answer, the state the shutdown has to break.
    m_Server.Stall("/stalled");
    m_Server.Serve("/p", 200, "text/plain", "x");
    ASSERT_TRUE(m_Client->Request(m_Server.HostText(), "web.example", u"/stalled", u"", 1, 80));
    // Makes sure the first worker is inside its exchange before the second request is queued
    // behind it.
    ASSERT_TRUE(m_Server.WaitForRequests(1, 5000));
    // A second request waits for the first one's exchange.
    ASSERT_TRUE(m_Client->Request(m_Server.HostText(), "web.example", u"/p", u"", 1, 80));
    const TSteady::time_point start = TSteady::now();
    m_Client->Shutdown();
    // Two seconds is well under the 5000 ms total timeout, so a shutdown that merely waited for
    // the exchange to time out would fail here.
    EXPECT_LT(MsSince(start), 2000u);
    EXPECT_FALSE(m_Client->IsActive());
    EXPECT_EQ(m_Client->WorkerCount(), 0u);
    // Nothing is posted after the shutdown, and the waiting request never went out.
    EXPECT_EQ(m_Inbox.Count(), 0u);
    // The one request seen is the stalled one.
    EXPECT_EQ(m_Server.Requests().size(), 1u);
    // A client that has been shut down turns new requests away instead of starting another worker.
    EXPECT_FALSE(m_Client->Request(m_Server.HostText(), "web.example", u"/p", u"", 1, 80));
}
