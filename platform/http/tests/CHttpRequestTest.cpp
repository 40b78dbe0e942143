/*
 * Tests CHttpRequest against a loopback server that runs inside the test process. The fixture
 * starts a server for each test, the test registers its replies by path, then calls Get or Fetch
 * and compares the result, the reply and the requests the server recorded. The abort tests share a
 * CHttpAbort with the transfer, one of them from a second thread. Several checks depend on time,
 * so the limits in the options and the expected bounds belong together.
 */
#include "platform/http/CHttpRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/http/CHttpAbort.h"
#include "platform/http/tests/CLoopbackHttpServer.h"

namespace
{
using TSteady = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time cannot upset the bounds.
uint32_t MsSince(TSteady::time_point start)
{
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(TSteady::now() - start).count());
}

// A port nobody listens on: taken, then given back.
uint16_t ClosedPort()
{
    CTcpSocket socket;
    // Port 0 asks the system for a free port, whose number must be read before the socket closes.
    if (!socket.Listen("127.0.0.1", 0))
        return 1;
    const uint16_t port = socket.GetLocalPort();
    socket.Close();
    return port;
}

// GoogleTest builds a new fixture for each test, so recorded requests and registered pages do not
// carry over.
class CHttpRequestTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Server.Start()); }

    // Limits short enough that a hanging request fails its test within seconds.
    THttpOptions Quick() const
    {
        THttpOptions options;
        options.m_ConnectTimeoutMs = 2000;
        options.m_TotalTimeoutMs = 5000;
        return options;
    }

    CLoopbackHttpServer m_Server;
};
}  // namespace

TEST_F(CHttpRequestTest, TheBytesOnTheWireAreTheRequestTextExactly)
{
    m_Server.Serve("/status.php", 200, "text/plain", "ServerOk=1");
    m_Server.Serve("/a b", 200, "text/plain", "odd");
    struct TCase
    {
        const char* m_Name;
        std::string m_Path;
        std::string m_Query;
        std::string m_Target;  // what the request line must carry
    };
    // The third case carries "#" and "%41", which must arrive untouched. No page is registered for
    // its path, which does not matter, as Get returns hrOk for any status. In the fourth, the
    // carriage return, line feed and tab become %0D, %0A and %09, so the text cannot start a
    // header line of its own.
    const TCase cases[] = {
        {"empty query: no question mark", "/status.php", "", "/status.php"},
        {"query as built", "/status.php", "?ID=12&Key=ab=c", "/status.php?ID=12&Key=ab=c"},
        {"reserved characters pass", "/s", "?x=#1&y=%41&z=/~!$'()*+,;:@", "/s?x=#1&y=%41&z=/~!$'()*+,;:@"},
        {"blank and controls encoded", "/a b", "?n=a b\r\nX-Evil: 1\t", "/a%20b?n=a%20b%0D%0AX-Evil:%201%09"},
        {"bytes from 0x7F encoded", "/status.php", "?n=\x7F\xC3\xA9", "/status.php?n=%7F%C3%A9"},
    };
    size_t expectedRequests = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        THttpReply reply;
        const THttpResult result =
            CHttpRequest::Get(m_Server.HostText(), 80, "web.example", c.m_Path, c.m_Query, Quick(), reply);
        // Has to stop the test: after a failed Get, the last recorded request could be that of an
        // earlier case.
        ASSERT_EQ(result, hrOk) << reply.m_Error;
        ++expectedRequests;
        // The server records on its own side and its list grows across the cases, so wait for this
        // case's number before reading the last entry.
        ASSERT_TRUE(m_Server.WaitForRequests(expectedRequests, 2000));
        const std::string expected = "GET " + c.m_Target + " HTTP/1.0\r\nHost: web.example\r\n\r\n";
        // Compares both the built text and the bytes received with one literal, so the two cannot
        // drift apart unnoticed.
        EXPECT_EQ(CHttpRequest::BuildGetText("web.example", c.m_Path, c.m_Query), expected);
        EXPECT_EQ(m_Server.Requests().back(), expected);
    }
}

TEST_F(CHttpRequestTest, TheWholeReplyComesBackWhateverItsStatus)
{
    // Raw replies fix every byte, headers included, so m_Data can be compared as a whole.
    const std::string ok = "HTTP/1.0 200 OK\r\nX-Test: yes\r\n\r\nServerOk=1\nServerData=1.1.7.1a\n";
    m_Server.ServeRaw("/ok", ok);
    const std::string missing = "HTTP/1.0 404 Not Found\r\n\r\nnothing here";
    m_Server.ServeRaw("/missing", missing);

    THttpReply reply;
    ASSERT_EQ(CHttpRequest::Get(m_Server.HostText(), 80, "h", "/ok", "", Quick(), reply), hrOk) << reply.m_Error;
    EXPECT_EQ(reply.m_Status, 200);
    EXPECT_EQ(reply.m_Data, ok);

    // Uses the same reply again, so bytes left from the first call would break the comparison.
    ASSERT_EQ(CHttpRequest::Get(m_Server.HostText(), 80, "h", "/missing", "", Quick(), reply), hrOk);
    EXPECT_EQ(reply.m_Status, 404);
    EXPECT_EQ(reply.m_Data, missing);
}

TEST_F(CHttpRequestTest, TheHostTextMayCarryThePortElseTheDefaultHolds)
{
    m_Server.Serve("/p", 200, "text/plain", "x");
    THttpReply reply;
    // Here the default port is the server's own; in the next call the default is 80 and the port
    // in the text has to win.
    EXPECT_EQ(CHttpRequest::Get("127.0.0.1", m_Server.Port(), "h", "/p", "", Quick(), reply), hrOk)
        << reply.m_Error;
    EXPECT_EQ(CHttpRequest::Get("127.0.0.1:" + std::to_string(m_Server.Port()), 80, "h", "/p", "", Quick(), reply),
              hrOk)
        << reply.m_Error;
    EXPECT_EQ(m_Server.Requests().size(), 2u);
}

TEST_F(CHttpRequestTest, UnusableRequestsAreRefusedBeforeAnythingIsSent)
{
    struct TCase
    {
        const char* m_Name;
        std::string m_Host;
        std::string m_HostHeader;
        std::string m_Path;
    };
    // The real port is used where the fault lies elsewhere, so such a request would reach the
    // server if it were not refused.
    const std::string port = std::to_string(m_Server.Port());
    // "65536" has five digits and fails the range check, "8x" fails at its letter, and the blank
    // before the colon stays in the name and fails as a host character.
    const TCase cases[] = {
        {"empty host", "", "h", "/p"},
        {"port 0", "127.0.0.1:0", "h", "/p"},
        {"port above 65535", "127.0.0.1:65536", "h", "/p"},
        {"port not a number", "127.0.0.1:8x", "h", "/p"},
        {"blank in the host", "127.0.0.1 :" + port, "h", "/p"},
        {"line end in the host", "127.0.0.1\r\n:" + port, "h", "/p"},
        {"line end in the Host header", "127.0.0.1:" + port, "h\r\nX-Evil: 1", "/p"},
        {"empty Host header", "127.0.0.1:" + port, "", "/p"},
        {"empty path", "127.0.0.1:" + port, "h", ""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        THttpReply reply;
        EXPECT_EQ(CHttpRequest::Get(c.m_Host, 80, c.m_HostHeader, c.m_Path, "", Quick(), reply), hrBadRequest);
        EXPECT_FALSE(reply.m_Error.empty());
    }
    // One check after the loop covers all the cases, since none of them may have reached the
    // server.
    EXPECT_TRUE(m_Server.Requests().empty());
}

TEST_F(CHttpRequestTest, FailuresAreToldApart)
{
    // Over the cap: headers count too.
    m_Server.Serve("/big", 200, "text/plain", std::string(5000, 'x'));
    // The body of 5000 bytes alone passes 4096, while 8192 leaves 3192 bytes for the headers.
    THttpOptions capped = Quick();
    capped.m_MaxReplyBytes = 4096;
    THttpReply reply;
    EXPECT_EQ(CHttpRequest::Get(m_Server.HostText(), 80, "h", "/big", "", capped, reply), hrTooLarge);
    // The chunk that would pass the cap is dropped whole, so what was kept can be less than the
    // cap but not more.
    EXPECT_LE(reply.m_Data.size(), 4096u);
    capped.m_MaxReplyBytes = 8192;
    EXPECT_EQ(CHttpRequest::Get(m_Server.HostText(), 80, "h", "/big", "", capped, reply), hrOk);

    EXPECT_EQ(CHttpRequest::Get("127.0.0.1:" + std::to_string(ClosedPort()), 80, "h", "/", "", Quick(), reply),
              hrConnectFailed);
    // The "invalid" top-level name is reserved and never registered, so the lookup is expected to
    // fail.
    EXPECT_EQ(CHttpRequest::Get("nonexistent.invalid", 80, "h", "/", "", Quick(), reply), hrResolveFailed);

    // A server that takes the request and never answers is cut off by the total time-out.
    m_Server.Stall("/stall");
    THttpOptions shortTotal = Quick();
    shortTotal.m_TotalTimeoutMs = 300;
    const TSteady::time_point start = TSteady::now();
    EXPECT_EQ(CHttpRequest::Get(m_Server.HostText(), 80, "h", "/stall", "", shortTotal, reply), hrTimeout);
    // The lower bound shows that the call really waited, with some slack for timer rounding; the
    // upper one lies well below the 5000 ms of Quick.
    EXPECT_GE(MsSince(start), 250u);
    EXPECT_LT(MsSince(start), 3000u);
}

TEST_F(CHttpRequestTest, AnAbortedTokenStopsTheNextTransferAtOnce)
{
    m_Server.Serve("/p", 200, "text/plain", "x");
    CHttpAbort abort;
    // Set before Get starts: Perform checks the flag before its first step, so the transfer ends
    // before it connects.
    abort.Abort();
    THttpOptions options = Quick();
    options.m_Abort = &abort;
    THttpReply reply;
    EXPECT_EQ(CHttpRequest::Get(m_Server.HostText(), 80, "h", "/p", "", options, reply), hrAborted);
    // The flag outlasts the transfer it stopped, so without Reset the second Get would be aborted
    // too.
    abort.Reset();
    EXPECT_EQ(CHttpRequest::Get(m_Server.HostText(), 80, "h", "/p", "", options, reply), hrOk);
}

// A shutdown while the worker waits on a server that never answers: the worker's call
// returns as soon as the token is aborted, long before any time-out.
TEST_F(CHttpRequestTest, TwoThreadsAbortWakesAWorkerWaitingOnAStalledServer)
{
    m_Server.Stall("/stall");
    CHttpAbort abort;
    THttpOptions options;
    // Time-outs far above the bounds checked below, so an early return cannot come from them.
    options.m_ConnectTimeoutMs = 30000;
    options.m_TotalTimeoutMs = 30000;
    options.m_Abort = &abort;
    // No THttpResult has the value -1, so a result that was not stored cannot pass for hrAborted.
    std::atomic<int> result{-1};
    std::atomic<uint32_t> elapsed{0};
    std::thread worker([&] {
        THttpReply reply;
        const TSteady::time_point start = TSteady::now();
        result = CHttpRequest::Get(m_Server.HostText(), 80, "h", "/stall", "", options, reply);
        elapsed = MsSince(start);
    });
    // Once the server has the request, the worker is past connecting and waits for a reply that
    // does not come.
    ASSERT_TRUE(m_Server.WaitForRequests(1, 5000));
    const TSteady::time_point aborted = TSteady::now();
    abort.Abort();
    worker.join();
    EXPECT_EQ(result.load(), hrAborted);
    // Shorter than the 1000 ms Perform may sleep in one poll, so setting the flag without the
    // wake-up could miss this bound.
    EXPECT_LT(MsSince(aborted), 500u);
    EXPECT_LT(elapsed.load(), 5000u);
}

TEST_F(CHttpRequestTest, FetchFollowsRedirectsToHttpOnlyAndHandsBackTheBody)
{
    m_Server.Serve("/page", 200, "text/html; charset=utf-8", "<p>hello</p>");
    m_Server.Serve("/moved", 302, "text/plain", "", "Location: /page\r\n");
    m_Server.Serve("/loop", 302, "text/plain", "", "Location: /loop\r\n");
    m_Server.Serve("/local", 302, "text/plain", "", "Location: file:///etc/passwd\r\n");
    m_Server.Serve("/gone", 404, "text/html", "<p>not here</p>");

    THttpReply reply;
    // The query belongs to the first address only; the redirect names "/page", so m_Url must come
    // back without it.
    ASSERT_EQ(CHttpRequest::Fetch(m_Server.Url("/moved?ID=1&Key=2"), Quick(), reply), hrOk) << reply.m_Error;
    EXPECT_EQ(reply.m_Status, 200);
    EXPECT_EQ(reply.m_Data, "<p>hello</p>");
    EXPECT_EQ(reply.m_ContentType, "text/html; charset=utf-8");
    EXPECT_EQ(reply.m_Url, m_Server.Url("/page"));

    // The page redirects to itself, passes the default limit of 5 and ends as hrFailed.
    EXPECT_EQ(CHttpRequest::Fetch(m_Server.Url("/loop"), Quick(), reply), hrFailed);
    // The redirect protocols leave out file, so libcurl refuses the jump. The check asks just for
    // a failure, not for a particular one.
    EXPECT_NE(CHttpRequest::Fetch(m_Server.Url("/local"), Quick(), reply), hrOk);
    EXPECT_EQ(reply.m_Data.find("root"), std::string::npos);

    ASSERT_EQ(CHttpRequest::Fetch(m_Server.Url("/gone"), Quick(), reply), hrOk);
    EXPECT_EQ(reply.m_Status, 404);

    // IsHttpUrl refuses these schemes before a handle is created.
    EXPECT_EQ(CHttpRequest::Fetch("file:///etc/passwd", Quick(), reply), hrBadRequest);
    EXPECT_EQ(CHttpRequest::Fetch("ftp://127.0.0.1/x", Quick(), reply), hrBadRequest);

    THttpOptions capped = Quick();
    // The body is 12 bytes long, so a cap of 4 is passed.
    capped.m_MaxReplyBytes = 4;
    EXPECT_EQ(CHttpRequest::Fetch(m_Server.Url("/page"), capped, reply), hrTooLarge);
}
