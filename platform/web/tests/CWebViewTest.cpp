/*
 * Drives a CWebView against an HTTP server on the loopback interface and compares the events it
 * fires, the requests the server saw and the picture it draws. Navigate only accepts an address
 * and starts the work; a worker fetches the page and its pictures, and the sink hears of it when
 * the test calls PumpEvents. The fixture starts the server, registers its replies, fills in the
 * settings and then builds the view, an order the tests depend on. Events gather in one list, so a
 * test clears it or counts on from the earlier ones.
 */
#include "platform/web/CWebView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/GfxLog.h"
#include "platform/http/tests/CLoopbackHttpServer.h"
#include "platform/image/PngWriter.h"
#include "platform/web/tests/WebTestPages.h"

namespace
{
using TSteady = std::chrono::steady_clock;

// The events as lines, in the order they fired.
class CRecordingSink final : public CWebViewSink
{
public:
    void OnBeforeNavigate(const std::string& url) override { m_Events.push_back("before " + url); }
    void OnDocumentComplete(const std::string& url) override { m_Events.push_back("complete " + url); }
    // The status is part of the line, so a missing page reads "error", the address and 404, while
    // a failure reported without an HTTP status ends in 0.
    void OnNavigateError(const std::string& url, int32_t status) override
    {
        m_Events.push_back("error " + url + " " + std::to_string(status));
    }
    // Needs no lock, because the view calls the sink from PumpEvents, which runs on the test's own
    // thread.
    std::vector<std::string> m_Events;
};

// Log lines of the platform layers while a test runs.
class CLogCapture
{
public:
    // The sink and its lines are static because SetGfxLogSink takes a plain function pointer. Two
    // captures alive at once would therefore share the lines, and the first to end would stop
    // both.
    CLogCapture() { SetGfxLogSink(&Sink); }
    ~CLogCapture()
    {
        // The sink is removed before the lines are cleared; the other way round, a line logged in
        // between would stay for the next capture.
        SetGfxLogSink(nullptr);
        std::lock_guard<std::mutex> lock(s_Mutex);
        s_Lines.clear();
    }
    std::string All() const
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        std::string all;
        for (const std::string& line : s_Lines)
            all += line + "\n";
        return all;
    }

private:
    static void Sink(TGfxLogLevel, const char* line)
    {
        // The view's worker may log while the test reads, so the lines are written, joined and
        // cleared under the same mutex.
        std::lock_guard<std::mutex> lock(s_Mutex);
        s_Lines.push_back(line);
    }
    static std::mutex s_Mutex;
    static std::vector<std::string> s_Lines;
};
std::mutex CLogCapture::s_Mutex;
std::vector<std::string> CLogCapture::s_Lines;

// Makes the body of a picture reply. WritePngFile writes to a path, so the picture goes through a
// file in the temporary directory, named after the colour in decimal: 0xFFE02020 gives
// qv_web_4292878368.png. If writing fails the result is empty and the tests that look for the
// picture's colour fail.
std::string PngBytes(uint32_t argb)
{
    const TImage image = TestPicture(argb);
    const std::string path = std::filesystem::temp_directory_path() / ("qv_web_" + std::to_string(argb) + ".png");
    if (!WritePngFile(path, image.m_Pixels.data(), image.m_Width, image.m_Height, image.m_Width * 4, true))
        return {};
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::filesystem::remove(path);
    return bytes.str();
}

// Finds a port that nobody listens on. Listening on port 0 lets the system choose a free one; its
// number must be read before the socket closes, and a connection to it is then refused unless
// another program takes it meanwhile. Port 1 is the fallback if listening fails.
uint16_t ClosedPort()
{
    CTcpSocket socket;
    if (!socket.Listen("127.0.0.1", 0))
        return 1;
    const uint16_t port = socket.GetLocalPort();
    socket.Close();
    return port;
}

uint32_t CountOther(const TWebPicture& picture, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t argb)
{
    // The upper bounds are exclusive, as in a loop over width and height, so x1 and y1 may equal
    // the picture's size.
    uint32_t count = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            count += picture.PixelAt(x, y) != argb ? 1 : 0;
    return count;
}

class CWebViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failure here is fatal, and the framework then skips the test body, so no test runs
        // without a server.
        ASSERT_TRUE(m_Server.Start());
        m_Server.Serve("/info/page.html", 200, "text/html", c_TestPage);
        m_Server.Serve("/info/pictures/red.png", 200, "image/png", PngBytes(0xFFE02020));
        // Replies are registered by path alone: the link on the test page asks for
        // /next.html?from=info and still gets this one.
        m_Server.Serve("/next.html", 200, "text/html", "<title>Next</title><p>the next page</p>");
        // Generous: a loaded machine running the suite under the sanitizers is slow, and
        // every wait below ends as soon as what it waits for has happened.
        m_Settings.m_Http.m_ConnectTimeoutMs = 10000;
        m_Settings.m_Http.m_TotalTimeoutMs = 20000;
        // This runs on the worker's thread, so it does no more than raise an atomic counter. It
        // has to be set before the view is built from the settings.
        m_Settings.m_OnPending = [this] { ++m_Wakes; };
        m_View = std::make_unique<CWebView>(m_Settings);
        m_View->SetSink(&m_Sink);
    }

    // Pumps the way the owner's loop does, until `done` or the real-time limit.
    bool PumpUntil(const std::function<bool()>& done, uint32_t timeoutMs = 20000)
    {
        // The condition is tested before the clock, so one that already holds returns true at
        // once. Each wait lasts at most 50 ms, so the limit can be overrun by about that much. It
        // pumps m_View and cannot serve a test that builds its own view.
        const TSteady::time_point end = TSteady::now() + std::chrono::milliseconds(timeoutMs);
        while (!done())
        {
            if (TSteady::now() >= end)
                return false;
            if (m_View->WaitForEvents(50))
                m_View->PumpEvents();
        }
        return true;
    }
    // The count is the length of the whole list, not the number of new events, so after two events
    // a caller waits for 4 to see the next two.
    bool PumpUntilEvents(size_t count, uint32_t timeoutMs = 20000)
    {
        return PumpUntil([&] { return m_Sink.m_Events.size() >= count; }, timeoutMs);
    }

    CLoopbackHttpServer m_Server;
    TWebViewSettings m_Settings;
    std::atomic<int> m_Wakes{0};
    CRecordingSink m_Sink;
    // Declared last and so destroyed first: the view joins its worker while the server, the wake
    // counter and the sink it uses still exist.
    std::unique_ptr<CWebView> m_View;
};
}  // namespace

TEST_F(CWebViewTest, TwoThreadsLoadThePageAndItsPicturesThenCompleteOnThePump)
{
    const std::string url = m_Server.Url("/info/page.html?ID=7&Key=k");
    ASSERT_TRUE(m_View->Navigate(url));
    EXPECT_TRUE(m_View->IsLoading());
    EXPECT_TRUE(m_Sink.m_Events.empty());  // nothing fires outside the pump
    // The second event, completion, comes only after the picture has been dealt with, which is why
    // both requests can be counted below without more waiting.
    ASSERT_TRUE(PumpUntilEvents(2));
    EXPECT_EQ(m_Sink.m_Events, (std::vector<std::string>{"before " + url, "complete " + url}));
    EXPECT_FALSE(m_View->IsLoading());
    // The worker wakes the owner after it hands a result over, so the last wake may trail
    // the event it led to.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m_Wakes.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(m_Wakes.load(), 2);  // the page and its picture
    EXPECT_EQ(m_View->GetTitle(), u"Clan Information");

    const std::vector<std::string> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // rfind with position 0 can only match at the start, so a result of 0 means that the request
    // begins with this line, query included.
    EXPECT_EQ(requests[0].rfind("GET /info/page.html?ID=7&Key=k HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(requests[1].rfind("GET /info/pictures/red.png HTTP/1.1\r\n", 0), 0u);

    const TWebPicture& picture = m_View->Capture();
    std::filesystem::create_directories(QV_TEST_OUTPUT);
    EXPECT_TRUE(WritePngFile(QV_TEST_OUTPUT "/CWebView-page.png", picture.m_Pixels.data(), picture.m_Width,
                             picture.m_Height, picture.Pitch(), false));
    EXPECT_EQ(picture.PixelAt(2, 2), c_PageBackground);
    EXPECT_EQ(picture.PixelAt(c_BoxX + 1, c_BoxY + 30), c_BoxBorder);
    EXPECT_EQ(picture.PixelAt(c_BoxX + 100, c_BoxY + 30), c_BoxFill);
    EXPECT_EQ(picture.PixelAt(c_PictureX + 20, c_PictureY + 15), 0xFFE02020u);
    EXPECT_GT(CountOther(picture, 8, 8, 300, 40, c_PageBackground), 100u);

    CWebView::TBodySizes sizes;
    ASSERT_TRUE(m_View->GetBodySizes(sizes));
    EXPECT_EQ(sizes.m_OffsetWidth, 600);
    EXPECT_EQ(sizes.m_OffsetHeight, 400);
    // The page is smaller than the view, so the scroll size equals the view's size and there is
    // nothing to scroll.
    EXPECT_EQ(sizes.m_ScrollWidth, 600);
    EXPECT_EQ(sizes.m_ScrollHeight, 400);

    // Into a locked surface wider and taller than the view: the rest is white.
    std::vector<uint8_t> surface(size_t(640) * 4 * 420, 0);
    // The surface starts as zeros, so the white bytes checked below must have been written. Column
    // 620 lies right of the 600-pixel view and row 410 below its 400 rows. The comparison covers
    // the first row only, because the two pitches differ.
    m_View->CopyPicture(surface.data(), 640 * 4, 640, 420);
    EXPECT_EQ(std::memcmp(surface.data(), picture.m_Pixels.data(), picture.Pitch()), 0);
    EXPECT_EQ(surface[size_t(10) * 640 * 4 + 620 * 4], 0xFF);
    EXPECT_EQ(surface[size_t(410) * 640 * 4 + 10 * 4 + 1], 0xFF);
}

TEST_F(CWebViewTest, AboutBlankCompletesAtOnceWithoutAPage)
{
    ASSERT_TRUE(m_View->Navigate("about:blank"));
    // One pump without any waiting fires both events, since nothing has to be fetched.
    EXPECT_EQ(m_View->PumpEvents(), 2u);
    EXPECT_EQ(m_Sink.m_Events, (std::vector<std::string>{"before about:blank", "complete about:blank"}));
    EXPECT_FALSE(m_View->IsLoading());
    CWebView::TBodySizes sizes;
    EXPECT_FALSE(m_View->GetBodySizes(sizes));
    EXPECT_EQ(CountOther(m_View->Capture(), 0, 0, 600, 400, 0xFFFFFFFF), 0u);
    EXPECT_TRUE(m_Server.Requests().empty());
}

TEST_F(CWebViewTest, HttpErrorsConnectionErrorsAndTimeOutsAreNavigateErrors)
{
    m_Server.Serve("/broken", 500, "text/html", "<p>oops</p>");
    m_Server.Stall("/stall");
    m_Server.Serve("/big", 200, "text/html", std::string(3000, 'x'));
    struct TCase
    {
        const char* m_Name;
        std::string m_Url;
        int32_t m_Status;
    };
    // A reply with an error status passes that status on. Status 0 covers a refused connection, a
    // time-out and a reply over the size cap, even though the server sends that last one with 200.
    const TCase cases[] = {
        {"not found", m_Server.Url("/missing.html"), 404},
        {"server error", m_Server.Url("/broken"), 500},
        {"nobody listening", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/a.html", 0},
        {"no answer in time", m_Server.Url("/stall"), 0},
        {"over the cap", m_Server.Url("/big"), 0},
    };
    // The fixture's view was already built with the generous limits, so these need a new view. The
    // 400 ms limit ends the stalled request, and the 1000-byte cap turns away the 3000-byte page.
    m_Settings.m_Http.m_TotalTimeoutMs = 400;
    m_Settings.m_Http.m_MaxReplyBytes = 1000;
    CWebView view(m_Settings);
    view.SetSink(&m_Sink);
    // The fixture's view shares m_Sink, so it goes away and leaves the new view as the sink's only
    // source.
    m_View.reset();
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Without this the events of the previous case would satisfy the wait below at once.
        m_Sink.m_Events.clear();
        ASSERT_TRUE(view.Navigate(c.m_Url));
        const TSteady::time_point end = TSteady::now() + std::chrono::seconds(5);
        while (m_Sink.m_Events.size() < 2 && TSteady::now() < end)
            if (view.WaitForEvents(50))
                view.PumpEvents();
        const std::string error = "error " + c.m_Url + " " + std::to_string(c.m_Status);
        EXPECT_EQ(m_Sink.m_Events, (std::vector<std::string>{"before " + c.m_Url, error}));
        EXPECT_FALSE(view.IsLoading());
    }
}

TEST_F(CWebViewTest, OtherAddressesAreRefusedAndFireNothing)
{
    // The last address has an allowed scheme and is refused for its length, more than 9000
    // characters.
    const std::string cases[] = {"", "file:///etc/passwd", "javascript:alert(1)", "ftp://127.0.0.1/x",
                                 "mailto:someone@example.org", "http://web.example/" + std::string(9000, 'a')};
    for (const std::string& url : cases)
    {
        SCOPED_TRACE(url.substr(0, 40));
        EXPECT_FALSE(m_View->Navigate(url));
    }
    EXPECT_EQ(m_View->PumpEvents(), 0u);
    EXPECT_TRUE(m_Sink.m_Events.empty());
    EXPECT_FALSE(m_View->IsLoading());
}

TEST_F(CWebViewTest, PagesCompleteWhenTheirPicturesFail)
{
    m_Server.Serve("/pictures.html", 200, "text/html",
                   R"html(<body style="margin:0;background-color:#F0E8D0">
                   <img src="missing.png" width="20" height="20"><img src="garbage.png" width="20" height="20">
                   </body>)html");
    // The PNG signature is intact and the rest is text, so the reply arrives as a picture and
    // fails only when it is decoded.
    m_Server.Serve("/garbage.png", 200, "image/png", "\x89PNG\r\n\x1a\nnot really a picture");
    ASSERT_TRUE(m_View->Navigate(m_Server.Url("/pictures.html")));
    ASSERT_TRUE(PumpUntilEvents(2));
    EXPECT_EQ(m_Sink.m_Events.back(), "complete " + m_Server.Url("/pictures.html"));
    // The page and one request for each picture: a failed picture is not asked for again.
    EXPECT_EQ(m_Server.Requests().size(), 3u);
    EXPECT_EQ(m_View->Capture().PixelAt(10, 10), c_PageBackground);
}

TEST_F(CWebViewTest, TwoThreadsStopDuringALoadFiresNothingMore)
{
    m_Server.Stall("/stall");
    const std::string stalled = m_Server.Url("/stall");
    ASSERT_TRUE(m_View->Navigate(stalled));
    // Waits until the request has reached the server, so that Stop interrupts a transfer in
    // progress and not one that has yet to begin.
    ASSERT_TRUE(m_Server.WaitForRequests(1, 5000));
    m_View->Stop();
    EXPECT_FALSE(m_View->IsLoading());
    // The "before" event was queued by Navigate and still fires after Stop; what Stop prevents is
    // the "complete" or "error" that would follow it.
    EXPECT_EQ(m_View->PumpEvents(), 1u);
    // The full 300 ms must pass without news, which gives a late result from the stopped transfer
    // time to show itself.
    EXPECT_FALSE(m_View->WaitForEvents(300));
    EXPECT_EQ(m_View->PumpEvents(), 0u);
    EXPECT_EQ(m_Sink.m_Events, (std::vector<std::string>{"before " + stalled}));

    // The view loads again afterwards, and a navigation replaces one in progress.
    m_Sink.m_Events.clear();
    const std::string page = m_Server.Url("/info/page.html");
    ASSERT_TRUE(m_View->Navigate(stalled));
    // The server counts requests from its start, so the second stalled one makes 2.
    ASSERT_TRUE(m_Server.WaitForRequests(2, 5000));
    ASSERT_TRUE(m_View->Navigate(page));
    ASSERT_TRUE(PumpUntilEvents(3));
    // The replaced navigation keeps its "before" but gets neither a "complete" nor an "error".
    EXPECT_EQ(m_Sink.m_Events,
              (std::vector<std::string>{"before " + stalled, "before " + page, "complete " + page}));
    EXPECT_EQ(m_View->GetTitle(), u"Clan Information");
}

TEST_F(CWebViewTest, AClickOnALinkNavigatesAndOtherClicksDoNot)
{
    m_Server.Serve("/script.html", 200, "text/html",
                   R"html(<body style="margin:0"><a href="javascript:alert(1)"
                   style="position:absolute;left:0;top:0">run</a></body>)html");
    ASSERT_TRUE(m_View->Navigate(m_Server.Url("/info/page.html")));
    ASSERT_TRUE(PumpUntilEvents(2));
    m_Sink.m_Events.clear();

    EXPECT_TRUE(m_View->HasElementAt(c_BoxX + 50, c_BoxY + 30));
    EXPECT_TRUE(m_View->ClickAt(c_BoxX + 50, c_BoxY + 30));
    EXPECT_EQ(m_View->PumpEvents(), 0u);

    EXPECT_TRUE(m_View->ClickAt(c_LinkX + 10, c_LinkY + 8));
    const std::string next = m_Server.Url("/next.html?from=info");
    ASSERT_TRUE(PumpUntilEvents(2));
    EXPECT_EQ(m_Sink.m_Events, (std::vector<std::string>{"before " + next, "complete " + next}));
    EXPECT_EQ(m_View->GetTitle(), u"Next");

    // A script link is not run and goes nowhere.
    ASSERT_TRUE(m_View->Navigate(m_Server.Url("/script.html")));
    // The list still holds the two events of the linked page, so the script page's own pair brings
    // it to 4.
    ASSERT_TRUE(PumpUntilEvents(4));
    EXPECT_TRUE(m_View->ClickAt(5, 5));
    EXPECT_EQ(m_View->PumpEvents(), 0u);
    EXPECT_FALSE(m_View->IsLoading());
}

TEST_F(CWebViewTest, ScrollSizesComeFromThePageAndScrollingMovesThePicture)
{
    m_Server.Serve("/tall.html", 200, "text/html",
                   R"html(<body style="margin:0"><div style="width:900px;height:1000px"></div>
                   <div style="height:20px;background-color:#00FF00"></div>
                   <div style="height:480px"></div></body>)html");
    ASSERT_TRUE(m_View->Navigate(m_Server.Url("/tall.html")));
    ASSERT_TRUE(PumpUntilEvents(2));
    CWebView::TBodySizes sizes;
    ASSERT_TRUE(m_View->GetBodySizes(sizes));
    EXPECT_EQ(sizes.m_OffsetWidth, 600);
    EXPECT_EQ(sizes.m_OffsetHeight, 400);
    EXPECT_EQ(sizes.m_ScrollWidth, 900);
    // The three blocks add up to 1000 + 20 + 480, and the width comes from the 900-pixel block.
    EXPECT_EQ(sizes.m_ScrollHeight, 1500);

    struct TCase
    {
        int32_t m_X, m_Y, m_ExpectedX, m_ExpectedY;
    };
    // Positions are held between 0 and the page size less the view size: 900 - 600 = 300 across
    // and 1500 - 400 = 1100 down. The last case must stay last, as it leaves the page at row 900
    // for the picture below, where the band at page row 1000 shows at row 100.
    const TCase cases[] = {{0, 10000, 0, 1100}, {-5, -5, 0, 0}, {1000, 0, 300, 0}, {0, 900, 0, 900}};
    for (const TCase& c : cases)
    {
        m_View->SetScrollPosition(c.m_X, c.m_Y);
        EXPECT_EQ(m_View->GetScrollX(), c.m_ExpectedX);
        EXPECT_EQ(m_View->GetScrollY(), c.m_ExpectedY);
    }
    const TWebPicture& picture = m_View->Capture();
    EXPECT_EQ(picture.PixelAt(10, 99), 0xFFFFFFFFu);
    EXPECT_EQ(picture.PixelAt(10, 100), 0xFF00FF00u);
    EXPECT_EQ(picture.PixelAt(10, 119), 0xFF00FF00u);
    EXPECT_EQ(picture.PixelAt(10, 120), 0xFFFFFFFFu);

    // A taller view leaves less to scroll.
    m_View->SetSize(600, 1400);
    // The resize pulls the old position of 900 back to the new limit, 1500 - 1400 = 100.
    EXPECT_EQ(m_View->GetScrollY(), 100);
}

TEST_F(CWebViewTest, ARedirectedPageTakesItsFinalAddress)
{
    m_Server.Serve("/old.html", 302, "text/html", "", "Location: /info/page.html\r\n");
    ASSERT_TRUE(m_View->Navigate(m_Server.Url("/old.html")));
    ASSERT_TRUE(PumpUntilEvents(2));
    EXPECT_EQ(m_Sink.m_Events.back(), "complete " + m_Server.Url("/info/page.html"));
    EXPECT_EQ(m_View->GetUrl(), m_Server.Url("/info/page.html"));
    // The picture shows only if its relative address was resolved against the final page, under
    // /info/; against the old address it would be missing.
    EXPECT_EQ(m_View->Capture().PixelAt(c_PictureX + 20, c_PictureY + 15), 0xFFE02020u);
}

TEST_F(CWebViewTest, TheLogShowsPathsWithoutTheirQuery)
{
    CLogCapture log;
    const std::string url = m_Server.Url("/missing.html?PlayerID=77&Key=secret");
    ASSERT_TRUE(m_View->Navigate(url));
    ASSERT_TRUE(PumpUntilEvents(2));
    // A refused address is checked too, since it takes a different way through Navigate from the
    // one that was fetched.
    EXPECT_FALSE(m_View->Navigate("mailto:x@y?Key=secret"));
    const std::string all = log.All();
    // Finding the path proves that something was logged; with an empty log the two checks below
    // would pass without meaning anything.
    EXPECT_NE(all.find("/missing.html"), std::string::npos) << all;
    EXPECT_EQ(all.find("secret"), std::string::npos) << all;
    EXPECT_EQ(all.find("PlayerID"), std::string::npos) << all;
}

// The view's destructor aborts the transfer its worker waits in and joins it.
TEST_F(CWebViewTest, TwoThreadsDestroyingTheViewDuringAStalledLoadReturnsAtOnce)
{
    m_Server.Stall("/stall");
    // With limits of 30 seconds the transfer cannot end by itself in time, so a return within one
    // second shows that it was aborted.
    m_Settings.m_Http.m_ConnectTimeoutMs = 30000;
    m_Settings.m_Http.m_TotalTimeoutMs = 30000;
    auto view = std::make_unique<CWebView>(m_Settings);
    ASSERT_TRUE(view->Navigate(m_Server.Url("/stall")));
    ASSERT_TRUE(m_Server.WaitForRequests(1, 5000));
    const TSteady::time_point start = TSteady::now();
    view.reset();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(TSteady::now() - start).count(), 1000);
}
