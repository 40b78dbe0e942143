/*
 * Checks the web view and its browser host: how an address is built, which states the host
 * reports, and how a view loads, draws, scrolls, follows links and fails. The fixture starts the
 * controller and puts views into one shown frame window. A page test serves its pages on the
 * loopback server, makes a view, navigates and waits for the load, then looks at such things as
 * the title, the load state, the bars and the texture's pixels. The tests of the address and of
 * the host's state need no view and call the classes directly.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "faceplate/mmi/DWebView.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "faceplate/mmi/tests/TWebViewFixture.h"
#include "platform/text/Utf16.h"

namespace
{
// A 417 x 317 view: the sample bars are 16 pixels, so the page's view is 400 x 300.
constexpr TGfxRect c_ViewRect{0, 0, 417, 317};

class DWebViewTest : public TWebViewFixture
{
protected:
    void SetUp() override
    {
        TWebViewFixture::SetUp();
        ASSERT_TRUE(Start());
        m_Controller->SetDesktop(m_Controller->GetGameDesktop());
    }
    // The view inside a shown window over the screen (a page is drawn only while the view's
    // parent is shown).
    DWebView* MakeView(const TGfxRect& rect = c_ViewRect)
    {
        // The first call makes the frame and later calls reuse it. The frame starts at (0, 0), so
        // a view's rectangle is also its place on the screen.
        if (!m_Frame)
        {
            m_Frame = new DWnd();
            const TGfxRect screen{0, 0, 640, 480};
            EXPECT_TRUE(m_Frame->Create(u"Test Frame", DS_VISIBLE | DS_ENABLED, &screen, nullptr, 0));
        }
        auto* view = new DWebView();
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only stand in a function
        // that returns void.
        EXPECT_TRUE(view->Create(u"Test Web View", 0, &rect, m_Frame, 0));
        return view;
    }
    DWnd* m_Frame = nullptr;  // the game desktop's
    // The texel of the view's texture, 0x00RRGGBB.
    static uint32_t Texel(DWebView& view, uint32_t x, uint32_t y)
    {
        C3DRuntimeTexture* texture = view.GetWebTexture();
        TGfxLockedRect locked;
        texture->Lock(locked, C3DRuntimeTexture::lmRead, nullptr);
        const uint8_t* p = static_cast<const uint8_t*>(locked.m_Bits) + size_t(y) * size_t(locked.m_Pitch) + x * 4;
        // Put together byte by byte, lowest first: C0 60 30 in memory reads as 0x3060C0. The
        // fourth byte is left out, so alpha never makes a comparison fail.
        const uint32_t rgb = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        texture->Unlock();
        return rgb;
    }
    static bool Same(const DWebView::TBarState& a, const DWebView::TBarState& b)
    {
        return a.m_Min == b.m_Min && a.m_Max == b.m_Max && a.m_Page == b.m_Page && a.m_Position == b.m_Position;
    }
};

// The host's state and what its callback heard.
class CRecordingStates final : public DWebStateCallback
{
public:
    void OnBrowserState(int32_t state) override { m_States.push_back(state); }
    // The reports in the order they came, repeats included, so a test also sees a state that is
    // reported twice.
    std::vector<int32_t> m_States;
};
}  // namespace

TEST_F(DWebViewTest, HostPathQueryAndLoginValuesMakeTheAddress)
{
    const struct
    {
        const char* m_Name;
        std::u16string m_Query;
        // Every case passes the same login text; this flag alone decides whether it goes into the
        // address.
        bool m_Login;
        std::string m_Address;
    } cases[] = {
        {"empty query, no login values: no question mark", u"", false, "http://web.test:8080/info/a.html"},
        {"a query gets its question mark", u"a=1", false, "http://web.test:8080/info/a.html?a=1"},
        {"login values follow the query after &", u"a=1", true,
         "http://web.test:8080/info/a.html?a=1&ID=6000&Key=7"},
        {"login values alone", u"", true, "http://web.test:8080/info/a.html?ID=6000&Key=7"},
        {"a leading question mark is not doubled", u"?EventID=4", false, "http://web.test:8080/info/a.html?EventID=4"},
        {"nor with login values", u"?b=2", true, "http://web.test:8080/info/a.html?b=2&ID=6000&Key=7"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(DWebView::BuildAddress("web.test:8080", u"/info/a.html", c.m_Query, c.m_Login, u"ID=6000&Key=7"),
                  c.m_Address);
    }
    // The web host and the login values keep their bounds.
    const std::string longHost(3000, 'h');
    const std::u16string longLogin(300, u'k');
    // Both texts are longer than their bounds: the host is cut from 3000 to 2047 characters, the
    // login values from 300 to 255. The address is still built, and with an empty query the login
    // values get the question mark.
    const std::string address = DWebView::BuildAddress(longHost, u"/p", u"", true, longLogin);
    EXPECT_EQ(address, "http://" + std::string(2047, 'h') + "/p?" + std::string(255, 'k'));
}

TEST_F(DWebViewTest, TheHostsStateFollowsTheEventsButLoadedNeverReplacesAnError)
{
    const struct
    {
        const char* m_Name;
        std::vector<char> m_Events;  // b: before navigate, c: complete, a: about:blank complete, e: error
        // The reports expected: 2 for loading, 0 for loaded, 1 for an error. In b, e, c the
        // complete is still reported, but as 1, since the error holds until the next b.
        std::vector<int32_t> m_Heard;
    } cases[] = {
        {"a page loads", {'b', 'c'}, {2, 0}},
        {"about:blank changes nothing", {'b', 'a'}, {2}},
        {"an error stays through a later complete", {'b', 'e', 'c'}, {2, 1, 1}},
        {"the next loading ends the error", {'e', 'b', 'c'}, {1, 2, 0}},
        {"a complete after a complete", {'c', 'c'}, {0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CRecordingStates states;
        DWebBrowserHost host(100, 100, &states);
        // A new host counts as loading before any event, but does not report it: the expected
        // lists begin with the first event.
        EXPECT_EQ(host.GetState(), DWebBrowserHost::blsLoading);
        EXPECT_FALSE(host.IsPumpedByController()) << "made off the interface thread";
        // The events are called directly, with no page behind them. The blank page's address is
        // partly in capitals, so its case must not matter.
        for (const char event : c.m_Events)
        {
            if (event == 'b')
                host.OnBeforeNavigate("http://web.test/a.html");
            else if (event == 'c')
                host.OnDocumentComplete("http://web.test/a.html");
            else if (event == 'a')
                host.OnDocumentComplete("ABOUT:blank");
            else
                host.OnNavigateError("http://web.test/a.html", 404);
        }
        EXPECT_EQ(states.m_States, c.m_Heard);
        EXPECT_EQ(host.GetState(), c.m_Heard.back());
    }
}

TEST_F(DWebViewTest, CreateMakesTheBarsTheBrowserAreaAndTheTexture)
{
    DWebView* view = MakeView();
    EXPECT_EQ(view->GetFlags() & DWebView::c_CreateFlags, DWebView::c_CreateFlags);
    ASSERT_NE(view->GetScrollBar(DWebView::wbVertical), nullptr);
    ASSERT_NE(view->GetScrollBar(DWebView::wbHorizontal), nullptr);
    EXPECT_EQ(view->GetScrollBar(DWebView::wbVertical)->GetName(), u"WebView Vertical Scroller");
    EXPECT_EQ(view->GetScrollBar(DWebView::wbHorizontal)->GetName(), u"WebView Horizontal Scroller");
    const TGfxRect area = view->GetBrowserArea();
    EXPECT_EQ(area.m_Right, 400);
    EXPECT_EQ(area.m_Bottom, 300);
    // Before a page has loaded, each bar takes the length of the page's view both as its greatest
    // value and as its page: 300 down, 400 across.
    EXPECT_TRUE(Same(view->GetBarState(DWebView::wbVertical), {0, 300, 300, 0}));
    EXPECT_TRUE(Same(view->GetBarState(DWebView::wbHorizontal), {0, 400, 400, 0}));
    ASSERT_NE(view->GetWebTexture(), nullptr);
    EXPECT_EQ(view->GetWebTexture()->GetSize(), std::make_pair(417u, 317u));
    EXPECT_EQ(view->GetTexture(), view->GetWebTexture()->GetSlot());
    EXPECT_TRUE(view->IsEnabled());
    // The empty page it starts on is no load: the view waits, hidden.
    (void)view->PumpBrowser();
    EXPECT_EQ(view->GetLoadState(), DWebBrowserHost::blsLoading);
    EXPECT_FALSE(view->IsVisible());
}

TEST_F(DWebViewTest, ALoadedPageShowsItsTitleFillsTheTextureAndSetsTheBarsFromItsSize)
{
    ServePage("/tall.html", SizedPage("Tall page", 300, 1000));
    DWebView* view = MakeView();
    ASSERT_TRUE(view->Navigate(u"/tall.html", u"", false));
    // Navigate puts up this text at once; the page's own title replaces it when the load is done.
    EXPECT_EQ(view->GetTitle(), m_Controller->GetText("Info Loading"));
    ASSERT_TRUE(WaitLoaded(*view));
    EXPECT_EQ(view->GetLoadState(), DWebBrowserHost::blsLoaded);
    EXPECT_EQ(view->GetTitle(), u"Tall page");
    EXPECT_TRUE(view->IsVisible());
    // Taller than the view: the vertical bar scrolls 700 pixels a page of 300 at a time;
    // no wider, so the horizontal bar has nothing to do.
    EXPECT_TRUE(Same(view->GetBarState(DWebView::wbVertical), {0, 700, 300, 0}));
    // With nothing to scroll the greatest value is 0 and the page is 1, not 400, and the bar is
    // hidden.
    EXPECT_TRUE(Same(view->GetBarState(DWebView::wbHorizontal), {0, 0, 1, 0}));
    EXPECT_TRUE(view->GetScrollBar(DWebView::wbVertical)->IsVisible());
    EXPECT_FALSE(view->GetScrollBar(DWebView::wbHorizontal)->IsVisible());
    // The block is 300 wide and the page's view 400: x = 10 falls on the block, 350 on the page
    // beside it, 410 on the bar's strip.
    EXPECT_EQ(Texel(*view, 10, 10), 0x3060C0u) << "the page's block";
    EXPECT_EQ(Texel(*view, 350, 10), 0xFFFFFFu) << "the page's background";
    EXPECT_EQ(Texel(*view, 410, 10), 0xFFFFFFu) << "beside the page's view";

    // The bar scrolls the page; a position past the end stops at it.
    view->OnNotify(view->GetScrollBar(DWebView::wbVertical), 1, 200);
    EXPECT_EQ(view->GetHost()->GetView().GetScrollY(), 200);
    EXPECT_EQ(view->GetBarState(DWebView::wbVertical).m_Position, 200);
    // The furthest position is 1000 - 300 = 700, so 5000 ends there, and the bar's state has to
    // take the corrected value, not the one that was sent.
    view->OnNotify(view->GetScrollBar(DWebView::wbVertical), 1, 5000);
    EXPECT_EQ(view->GetHost()->GetView().GetScrollY(), 700);
    EXPECT_EQ(view->GetBarState(DWebView::wbVertical).m_Position, 700);
    // The block ends at 1000: its last 300 pixels fill the view down to row 300 of the page's view.
    EXPECT_EQ(Texel(*view, 10, 250), 0x3060C0u);
    // The bars are scroll bars: their thumbs took the range, the page and the position, and
    // a step of the bar's own button scrolls the page.
    auto* bar = dynamic_cast<DScrollBar*>(view->GetScrollBar(DWebView::wbVertical));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetThumbRangeMax(), 700);
    EXPECT_EQ(bar->GetVisibleCount(), 300);
    EXPECT_EQ(bar->GetValue(), 700);
    // The step goes to the bar, not to the view: the value falls from 700 to 699, and both the
    // page and the view's own bar state have to follow.
    bar->OnNotify(bar->GetFirstButton(), 2, 1);
    EXPECT_EQ(view->GetHost()->GetView().GetScrollY(), 699);
    EXPECT_EQ(view->GetBarState(DWebView::wbVertical).m_Position, 699);
    // Another window's notification does not scroll.
    DWnd other;
    view->OnNotify(&other, 1, 0);
    EXPECT_EQ(view->GetHost()->GetView().GetScrollY(), 699);
}

TEST_F(DWebViewTest, AClickOnTheLinkNavigatesAndTheBarsAreNotThePage)
{
    // The link is 420 wide, more than the 400 of the page's view, so it runs on under the vertical
    // bar. The press at x = 405 would hit it if the view passed that press on to the page.
    ServePage("/links.html", "<html><head><title>Links</title></head><body style=\"margin:0\">"
                             "<a href=\"next.html?from=view\" style=\"position:absolute; left:0; top:0; "
                             "width:420px; height:300px; display:block\">Next page</a></body></html>");
    ServePage("/next.html", SizedPage("Next", 10, 10));
    DWebView* view = MakeView(TGfxRect{100, 50, 517, 367});
    ASSERT_TRUE(view->Navigate(u"/links.html", u"", false));
    ASSERT_TRUE(WaitLoaded(*view));
    ASSERT_EQ(view->GetTitle(), u"Links");
    // Screen points: the view lies at (100, 50). The vertical bar is at 401 to 417 of the view.
    (void)view->OnLButtonDown(0, 100 + 405, 50 + 20);
    EXPECT_FALSE(view->IsLoading()) << "a press on the bar clicks nothing on the page";
    (void)view->OnLButtonDown(0, 100 + 20, 50 + 20);
    EXPECT_TRUE(view->IsLoading());
    ASSERT_TRUE(WaitLoaded(*view));
    EXPECT_EQ(view->GetTitle(), u"Next");
    const std::vector<std::string> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The link's address is relative, so it is resolved against /links.html and keeps its query.
    // Searching back from position 0 matches only at the start of the request.
    EXPECT_EQ(requests[1].rfind("GET /next.html?from=view HTTP/1.", 0), 0u) << requests[1];
}

TEST_F(DWebViewTest, AnErrorHidesTheViewUntilAPageLoads)
{
    ServePage("/good.html", SizedPage("Good", 10, 10));
    DWebView* view = MakeView();
    ASSERT_TRUE(view->Navigate(u"/missing.html", u"", false));
    // An error ends the wait as well; it is the load state that tells it from a loaded page.
    ASSERT_TRUE(WaitLoaded(*view));
    EXPECT_EQ(view->GetLoadState(), DWebBrowserHost::blsError);
    EXPECT_EQ(view->GetTitle(), u"ERROR");
    EXPECT_FALSE(view->IsVisible());
    view->Invalidate();
    EXPECT_EQ(view->GetTitle(), u"ERROR");
    ASSERT_TRUE(view->Navigate(u"/good.html", u"", false));
    ASSERT_TRUE(WaitLoaded(*view));
    EXPECT_EQ(view->GetLoadState(), DWebBrowserHost::blsLoaded);
    EXPECT_TRUE(view->IsVisible());
}

TEST_F(DWebViewTest, HidingStopsTheLoadAndARefusedAddressChangesNothing)
{
    m_Server.Stall("/slow.html");
    ServePage("/good.html", SizedPage("Good", 10, 10));
    DWebView* view = MakeView();
    ASSERT_TRUE(view->Navigate(u"/good.html", u"", false));
    ASSERT_TRUE(WaitLoaded(*view));
    // Too long for an address: refused, the page and its title stay.
    EXPECT_FALSE(view->Navigate(u"/" + std::u16string(9000, u'a'), u"", false));
    // A refused address must not bring up the loading text, which an accepted one shows at once.
    EXPECT_EQ(view->GetTitle(), u"Good");
    EXPECT_EQ(view->GetLoadState(), DWebBrowserHost::blsLoaded);

    ASSERT_TRUE(view->Navigate(u"/slow.html", u"", false));
    // The good page was the first request, so the second is the slow one. Waiting for it makes
    // sure that the load is under way when the view is hidden.
    ASSERT_TRUE(m_Server.WaitForRequests(2, 5000));
    (void)view->PumpBrowser();
    EXPECT_EQ(view->GetLoadState(), DWebBrowserHost::blsLoading);
    (void)view->Hide();
    EXPECT_FALSE(view->GetHost()->GetView().IsLoading());
    // These pumps give a late event the chance to arrive. The stopped load ends neither as loaded
    // nor as an error, so the state and the title stay as they were while loading.
    for (int i = 0; i < 20; ++i)
        (void)view->PumpBrowser();
    EXPECT_EQ(view->GetLoadState(), DWebBrowserHost::blsLoading) << "nothing fires after the stop";
    EXPECT_EQ(view->GetTitle(), m_Controller->GetText("Info Loading"));
    EXPECT_FALSE(view->IsVisible());
}

TEST_F(DWebViewTest, TheLoginValuesOfTheSessionFollowTheQuery)
{
    EnterGame();
    // Read after the game is entered, when the session has its login values. An empty text would
    // be found in every log line and fail the last check.
    const std::u16string login = m_Controller->GetWebQuery();
    ASSERT_FALSE(login.empty());
    ServePage("/player.html", SizedPage("Player", 10, 10));
    DWebView* view = MakeView();
    ASSERT_TRUE(view->Navigate(u"/player.html", u"Page=Player", true));
    ASSERT_TRUE(WaitLoaded(*view));
    const std::vector<std::string> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /player.html?Page=Player&" + Utf16ToUtf8(login) + " HTTP/1.", 0), 0u)
        << requests[0];
    // The log names the page, never the values.
    for (const std::string& line : m_Log.Lines())
        EXPECT_EQ(line.find(Utf16ToUtf8(login)), std::string::npos) << line;
}

TEST_F(DWebViewTest, AViewWhoseTextureCannotBeMadeStaysEmptyAndTheInterfaceGoesOn)
{
    // Wider than the device's largest texture (8192).
    ServePage("/good.html", SizedPage("Good", 10, 10));
    DWebView* view = MakeView(TGfxRect{0, 0, 9000, 300});
    // Creating the view still succeeds, as MakeView expects; only the texture is missing, so this
    // pointer can be null on a view that otherwise works.
    EXPECT_EQ(view->GetWebTexture(), nullptr);
    EXPECT_EQ(LogCount("texture could not be made; it stays empty"), 1u);
    ASSERT_TRUE(view->Navigate(u"/good.html", u"", false));
    ASSERT_TRUE(WaitLoaded(*view));
    // Loading and drawing have to go through without a texture; the title shows that the page
    // arrived.
    view->Invalidate();
    EXPECT_EQ(view->GetTitle(), u"Good");
    EXPECT_TRUE(m_Controller->IsThreadRunning());
}
