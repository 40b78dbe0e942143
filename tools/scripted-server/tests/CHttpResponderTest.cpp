/*
 * Tests the HTTP responder in two ways. The first test hands request texts straight to Answer,
 * with no socket, and checks status, record line and reply against a small web root made for the
 * test. The second listens on a free port, sends requests through a real TCP client and then stops
 * the responder before looking at what was recorded. The fixture creates and removes the temporary
 * folder around each test.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>
#include "platform/clock/CClock.h"
#include "platform/net/CTcpSocket.h"
#include "tools/scripted-server/CHttpResponder.h"

namespace fs = std::filesystem;

namespace
{
// Passed to each socket call separately, so a responder that hangs ends the exchange instead of
// blocking the test run.
constexpr uint32_t c_WaitMs = 10000;

// A web root in a temporary folder: a page, a hidden file, a sub-folder and, beside the
// root, a file a link inside it points at.
class CHttpResponderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/qv-http-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        m_Root = m_Folder / "web";
        // Creates the root and its sub-folder in one call.
        fs::create_directories(m_Root / "pages");
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before a request is made. Its 11 bytes, newline included, are the length that the cases
        // below expect; the page with a blank in its name has 13.
        std::ofstream(m_Root / "status.txt") << "ServerOk=1\n";
        std::ofstream(m_Root / "pages" / "a b.html") << "<p>spaced</p>";
        std::ofstream(m_Root / ".secret") << "hidden";
        std::ofstream(m_Folder / "outside.txt") << "outside";
        // The link itself lies inside the root and only its target is outside, so checking the
        // requested path as text would not be enough to refuse it.
        fs::create_symlink(m_Folder / "outside.txt", m_Root / "link.txt");
    }
    void TearDown() override
    {
        // With an error code the removal does not throw if something cannot be deleted. The link
        // is removed as a link, without following it.
        std::error_code error;
        fs::remove_all(m_Folder, error);
    }

    fs::path m_Folder;
    fs::path m_Root;
};

std::string Get(const std::string& target)
{
    // The empty line at the end closes the request head; the responder needs no body for a GET.
    return "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
}

// Sends `request` and reads until the responder closes.
std::string Exchange(uint16_t port, const std::string& request)
{
    CTcpSocket socket;
    if (!socket.Connect("127.0.0.1", port, c_WaitMs))
        return "(no connection)";
    if (socket.SendAll(request.data(), request.size(), c_WaitMs) != nrOk)
        return "(not sent)";
    std::string reply;
    for (;;)
    {
        char buffer[1024];
        size_t received = 0;
        // Any result other than nrOk ends the loop, a timeout as well as the close, so the caller
        // gets whatever had arrived and has to check that it is complete.
        if (socket.ReceiveSome(buffer, sizeof(buffer), received, c_WaitMs) != nrOk)
            break;
        reply.append(buffer, received);
    }
    return reply;
}
}  // namespace

TEST_F(CHttpResponderTest, PagesUnderTheRootAndNothingElse)
{
    // Neither Listen nor Start is called and the record callback is empty: Answer returns the
    // record line along with the reply, so no thread or port is involved.
    const CHttpResponder responder(m_Root.string(), GetPlatformClock(), {});
    struct TCase
    {
        const char* m_Name;
        std::string m_Request;
        int m_Status;
        std::string m_Record;  // the record line after "http "
    };
    // The expected record keeps the target as it was sent, still percent-encoded, except that the
    // values of page, ID and Key are masked. Paths that leave the root get the same 404 as missing
    // files, so the status does not reveal that something exists there. The long head is 5 + 9000
    // = 9005 bytes, beyond the limit of 8192.
    const TCase cases[] = {
        {"a page", Get("/status.txt"), 200, "GET /status.txt HTTP/1.0 -> 200 (11 bytes)"},
        {"any query", Get("/status.txt?a=1&b=2"), 200, "GET /status.txt?a=1&b=2 HTTP/1.0 -> 200 (11 bytes)"},
        {"the web query masked", Get("/status.txt?page=3&ID=5000026000&Key=1234"), 200,
         "GET /status.txt?page=***&ID=***&Key=*** HTTP/1.0 -> 200 (11 bytes)"},
        {"percent-encoded blank", Get("/pages/a%20b.html"), 200, "GET /pages/a%20b.html HTTP/1.0 -> 200 (13 bytes)"},
        {"bare line ends", "GET /status.txt HTTP/1.0\n\n", 200, "GET /status.txt HTTP/1.0 -> 200 (11 bytes)"},
        {"missing", Get("/none.txt"), 404, "GET /none.txt HTTP/1.0 -> 404"},
        {"a folder", Get("/pages"), 404, "GET /pages HTTP/1.0 -> 404"},
        {"the root", Get("/"), 404, "GET / HTTP/1.0 -> 404"},
        {"up and out", Get("/../outside.txt"), 404, "GET /../outside.txt HTTP/1.0 -> 404"},
        {"up and out, encoded", Get("/pages/%2e%2e/%2E%2E/outside.txt"), 404,
         "GET /pages/%2e%2e/%2E%2E/outside.txt HTTP/1.0 -> 404"},
        {"a link out of the root", Get("/link.txt"), 404, "GET /link.txt HTTP/1.0 -> 404"},
        {"a hidden file", Get("/.secret"), 404, "GET /.secret HTTP/1.0 -> 404"},
        {"an encoded NUL", Get("/status.txt%00.html"), 400, "GET /status.txt%00.html HTTP/1.0 -> 400"},
        {"a broken escape", Get("/status%2"), 400, "GET /status%2 HTTP/1.0 -> 400"},
        {"a relative target", Get("status.txt"), 400, "GET status.txt HTTP/1.0 -> 400"},
        {"another method", "POST /status.txt HTTP/1.0\r\n\r\n", 501, "POST /status.txt HTTP/1.0 -> 501"},
        {"no version", "GET /status.txt\r\n\r\n", 400, "\"GET /status.txt\" -> 400"},
        {"control bytes", "GET /st\x01tus\r\n\r\n", 400, "\"GET /st\\x01tus\" -> 400"},
        {"no line at all", "GET", 400, "(no request line in 3 bytes) -> 400"},
        {"a head too long", "GET /" + std::string(9000, 'a'), 431, "(a request head beyond 8192 bytes) -> 431"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const CHttpResponder::TReply reply = responder.Answer(c.m_Request);
        EXPECT_EQ(reply.m_Status, c.m_Status);
        EXPECT_EQ(reply.m_RecordLine, "http " + c.m_Record);
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        EXPECT_EQ(reply.m_Bytes.rfind("HTTP/1.0 " + std::to_string(c.m_Status) + " ", 0), 0u) << reply.m_Bytes;
        if (c.m_Status != 200)
        {
            // A refusal must not carry the content of the file outside the root. As one target
            // contains the same word, this also shows that the path is not echoed in the reply.
            EXPECT_EQ(reply.m_Bytes.find("outside"), std::string::npos);
            EXPECT_EQ(reply.m_Bytes.find("hidden"), std::string::npos);
        }
    }
    // Compares the complete reply once, so that a change in header order, line ends or length
    // shows up.
    const CHttpResponder::TReply page = responder.Answer(Get("/status.txt?ID=1&Key=2"));
    EXPECT_EQ(page.m_Bytes, "HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 11\r\n"
                            "Connection: close\r\n\r\nServerOk=1\n");
}

// Over the socket: one request per connection, the reply whole before the close, each
// request recorded; the shipped status page carries what the login window reads.
TEST_F(CHttpResponderTest, EachConnectionGetsItsReplyAndIsRecorded)
{
    // The responder may call back from a thread of its own, so the lines are guarded. Both objects
    // are declared before the responder and therefore outlive it.
    std::mutex lock;
    std::vector<std::string> lines;
    const std::string shipped = std::string(QV_SCENARIO_DIR) + "/../web";
    CHttpResponder responder(shipped, GetPlatformClock(), [&](const std::string& line) {
        std::lock_guard guard(lock);
        lines.push_back(line);
    });
    // Port 0 asks for any free port, so the real number is known only after Listen.
    ASSERT_TRUE(responder.Listen(0));
    ASSERT_NE(responder.GetPort(), 0);
    ASSERT_TRUE(responder.Start());
    // Kept in a variable because it is used once more after Stop.
    const uint16_t port = responder.GetPort();
    const std::string status = Exchange(port, Get("/status.txt?ID=6000&Key=77"));
    const std::string missing = Exchange(port, Get("/nothing"));
    // Once stopped, the responder adds no more lines or requests, so the exact counts below cannot
    // change during the checks.
    responder.Stop();

    EXPECT_EQ(status.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << status;
    // The offset of the blank line serves twice: the key search starts there so that a header
    // cannot satisfy it, and the body length is the total size less this offset and the 4
    // separator bytes.
    const size_t body = status.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    for (const char* key : {"ServerOk=", "ServerData=1.1.", "TimeDiff=", "MOTD=\""})
        EXPECT_NE(status.find(key, body), std::string::npos) << key;
    EXPECT_NE(status.find("Content-Length: " + std::to_string(status.size() - body - 4) + "\r\n"), std::string::npos);
    EXPECT_EQ(missing.rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u) << missing;
    EXPECT_EQ(responder.GetRequestCount(), 2u);
    std::lock_guard guard(lock);
    ASSERT_EQ(lines.size(), 2u);
    // Only the beginning is compared, up to the bracket, because the byte count depends on the
    // shipped page and may change with it.
    EXPECT_EQ(lines[0].rfind("http GET /status.txt?ID=***&Key=*** HTTP/1.0 -> 200 (", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "http GET /nothing HTTP/1.0 -> 404");
    EXPECT_EQ(Exchange(port, Get("/status.txt")), "(no connection)") << "closed by Stop";
}
