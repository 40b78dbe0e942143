/*
 * Drives the help window from creation to hiding and checks its page queue, its hint settings and
 * the request lines that the loopback server records. A request comes in through ShowHelp, or
 * through the controller as a posted event or a help-mode click, and waits in the queue while the
 * web view loads the front page. The fixture writes the address file and serves the page in SetUp,
 * before a test calls Start. Tests that call MakeHelp pump the browser themselves through
 * WaitLoaded; tests that set m_WindowSet use the controller's own window and poll until the
 * interface thread has caught up.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "bedrock/elements/CAttributeElement.h"
#include "faceplate/graphics/view/TPickInfo.h"
#include "faceplate/mmi/DDialogGeneralInfo.h"
#include "faceplate/mmi/DHelpWnd.h"
#include "faceplate/mmi/DInfoDialog.h"
#include "faceplate/mmi/DMarker.h"
#include "faceplate/mmi/DRadarBack.h"
#include "faceplate/mmi/DWebView.h"
#include "faceplate/mmi/MMIMessages.h"
#include "faceplate/mmi/tests/TWebViewFixture.h"
#include "platform/files/Profile.h"
#include "platform/window/WindowMessages.h"

namespace
{
// Binary mode keeps the bytes as they are on disk, line ends included. A file that can't be opened
// yields an empty string, not an error, so the caller has to check for that.
std::string ReadSource(const char* path)
{
    std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) / path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The help window of the sample window definitions and addresses, its help page the
// sample's, served by the test's loopback server.
class DHelpWndTest : public TWebViewFixture
{
protected:
    void SetUp() override
    {
        TWebViewFixture::SetUp();
        WriteDataFile("Lang/English/MMI/URLS.dat", ReadSource("DataFiles/Lang/English/MMI/URLS.dat"));
        // The index holds a path relative to the language folder given below, so the two together
        // lead to the URLS.dat written one line earlier.
        WriteDataFile("Content/UrlsIndex.zqx", "MMI/URLS.dat\n");
        ASSERT_TRUE(
            m_Core.GetConfiguration()->AddStringIndexFile("../../Content/UrlsIndex.zqx", "../DataFiles/Lang/English"));
        m_Page = ReadSource("tools/scripted-server/web/help/help.html");
        // Catches an unreadable sample page here; otherwise the server would hand out an empty
        // page and the later checks on title and header would fail far from the cause.
        ASSERT_FALSE(m_Page.empty());
        ServePage("/help/help.html", m_Page);
    }
    // A help window of the test's thread (the test pumps its browser).
    DHelpWnd* MakeHelp()
    {
        DWnd* made = m_Controller->CreateWndFromDat(u"Help Window", nullptr, 0);
        auto* help = dynamic_cast<DHelpWnd*>(made);
        // EXPECT is used because gtest's ASSERT macros can't return from a function that has a
        // result. A failed cast therefore comes back as null, and a caller that goes on to use the
        // window should check for it first.
        EXPECT_NE(help, nullptr);
        return help;
    }
    // Flattens the queue to its kinds, front first, so one comparison covers both the pages
    // present and their order.
    static std::vector<int32_t> Kinds(const DHelpWnd& help)
    {
        std::vector<int32_t> kinds;
        for (const DHelpWnd::TPage& page : help.GetQueue())
            kinds.push_back(page.m_Kind);
        return kinds;
    }
    // Reads the settings file and not the window's memory, so it proves that a flag was written.
    // The default "missing" tells an absent key from a stored "0".
    std::string Setting(const char* key) const
    {
        return GetPrivateProfileStdString(DHelpWnd::c_HintSection, key, "missing", DMMIHandler::c_SettingsFile);
    }
    std::string m_Page;
};
}  // namespace

// Checks the window as the factory leaves it, before any help is asked for. The three keys written
// under FirstTimeHint give a plain zero, a text that is no number and a number other than 0 or 1;
// the other hints have no key.
TEST_F(DHelpWndTest, CreateBuildsTheChildrenTheWebViewAndReadsTheHints)
{
    WriteSettings("", "[Sound]\nActive=0\n[FirstTimeHint]\n2=0\n5=x\n7=12\n");
    ASSERT_TRUE(Start());
    DHelpWnd* help = MakeHelp();
    ASSERT_NE(help, nullptr);
    std::vector<std::u16string> names;
    for (DWnd* child : help->GetChildren())
        names.push_back(child->GetName());
    // The vector compares order as well as names: the sections of the window file come first and
    // the web view is added last.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Help Window Top Skin", u"Help Window Bottom Skin",
                                                  u"Help Seperator Title", u"Help Seperator Options", u"Help Header",
                                                  u"Help Quit Button", u"Help Next Button", u"WebView"}));
    for (DWnd* child : help->GetChildren())
        if (child->GetName() == u"Help Quit Button" || child->GetName() == u"Help Next Button")
        {
            const std::array<uint32_t, 5>& colours = child->GetTextColors();
            EXPECT_EQ(colours[1], 0xFFC8C800u);
            EXPECT_EQ(colours[2], 0xFFDCFF00u);
            EXPECT_EQ(colours[3], 0xFFFFDC00u);
            EXPECT_EQ(colours[4], 0xFF808080u);
        }
    // Between the two separators (26..30 and 326..330), 2 pixels in from the sides.
    const TGfxRect area = help->GetWebView()->GetRect();
    // The view touches neither separator: 31 is the row after the upper one's 30, and 325 the row
    // before the lower one's 326.
    EXPECT_EQ(area.m_Left, 2);
    EXPECT_EQ(area.m_Top, 31);
    EXPECT_EQ(area.m_Right, 478);
    EXPECT_EQ(area.m_Bottom, 325);
    EXPECT_EQ(help->GetHelpAddress(), u"/help/help.html");
    EXPECT_FALSE(help->IsVisible());
    // "0" and text that reads as 0 are shown hints; a missing key or any other number is not.
    for (size_t i = 0; i < DHelpWnd::c_FirstTimeFlags; ++i)
        EXPECT_EQ(help->IsHintPending(i), i != 2 && i != 5) << i;
}

// Each row sends its requests in order and compares the resulting queue. Kinds 1 and 3 go to the
// front, whatever is there. Kinds 7 and 8 pass a kind 1 page but line up behind another event
// page, so 1 then 7 gives {7, 1}, while 7 then 8 keeps {7, 8}. A page is a duplicate when both
// kind and query match.
TEST_F(DHelpWndTest, PagesQueueByKind)
{
    ASSERT_TRUE(Start());
    const struct
    {
        const char* m_Name;
        std::vector<std::pair<int32_t, const char16_t*>> m_Requests;
        std::vector<int32_t> m_Kinds;
    } cases[] = {
        {"an event page goes before a window's help", {{1, u"EventString=A"}, {7, u"?EventID=7"}}, {7, 1}},
        {"an event page goes behind another event page", {{7, u"?EventID=7"}, {8, u"?EventID=8"}}, {7, 8}},
        {"a window's help always goes first", {{7, u"?EventID=7"}, {3, u"?EventID=1&Type=2"}}, {3, 7}},
        {"the same page twice is one page", {{1, u"EventString=A"}, {1, u"EventString=A"}}, {1}},
        {"the same query of another kind is another page", {{1, u"EventString=A"}, {3, u"EventString=A"}}, {3, 1}},
        {"kinds 4 and 5 never enter the queue", {{4, u"?EventID=4"}, {5, u"?EventID=5"}}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Every row gets a fresh window, so pages left from the row before can't shift the
        // expected order.
        DHelpWnd* help = MakeHelp();
        for (const auto& [kind, query] : c.m_Requests)
            help->ShowHelp(query, kind);
        EXPECT_EQ(Kinds(*help), c.m_Kinds);
        help->Destroy();
        delete help;
    }
}

TEST_F(DHelpWndTest, TheQueryIsEncodedForTheRequestLine)
{
    const struct
    {
        const char16_t* m_Query;
        const char16_t* m_Text;
    } cases[] = {
        {u"?EventID=7", u"?EventID=7&InternalInt=-1"},
        {u"EventString=Header_Window_Help_Button&EventID=1",
         u"EventString=Header_Window_Help_Button&EventID=1&InternalInt=-1"},
        {u"EventString=Help Window", u"EventString=Help%20Window&InternalInt=-1"},
        {u"EventString=a\r\nHost: b", u"EventString=a%0D%0AHost%3A%20b&InternalInt=-1"},
        {u"EventString=Zo\u00EB#1%", u"EventString=Zo%C3%AB%231%25&InternalInt=-1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DHelpWnd::PageText(c.m_Query), c.m_Text);
}

// Follows one window through its life: hidden while loading, shown with the page, advanced by Next
// and closed by Quit. The steps build on each other, since each starts from the queue that the
// previous one left.
TEST_F(DHelpWndTest, TheWindowShowsItselfWithThePageOnceItHasLoaded)
{
    ASSERT_TRUE(Start());
    DHelpWnd* help = MakeHelp();
    help->ShowHelp(u"?EventID=7", 7);
    EXPECT_FALSE(help->IsVisible()) << "hidden while the page loads";
    ASSERT_TRUE(WaitLoaded(*help->GetWebView()));
    EXPECT_TRUE(help->IsVisible());
    EXPECT_TRUE(help->GetWebView()->IsVisible());
    // The header carries the text that the web view reports as the title of this same page in the
    // event test below.
    EXPECT_EQ(help->GetHeader()->GetText(), u"Help: the interface");
    const std::vector<std::string> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // rfind with position 0 is a starts-with test. The prefix stops after "HTTP/1." and so leaves
    // the minor version open.
    EXPECT_EQ(requests[0].rfind("GET /help/help.html?EventID=7&InternalInt=-1 HTTP/1.", 0), 0u) << requests[0];

    // The same page again only redraws; Next on the last page drops it and the page stays.
    help->ShowHelp(u"?EventID=7", 7);
    // Still one request: asking for the page already at the front doesn't load it again.
    EXPECT_EQ(m_Server.Requests().size(), 1u);
    help->Next();
    EXPECT_TRUE(help->GetQueue().empty());
    EXPECT_FALSE(help->GetWebView()->IsLoading());
    EXPECT_TRUE(help->GetWebView()->IsVisible());

    // Next loads the page behind the first; Quit empties the queue and hides the window.
    help->ShowHelp(u"?EventID=8", 8);
    help->ShowHelp(u"?EventID=9", 9);
    // The queue was empty, so 8 became the front page and 9 waits behind it.
    ASSERT_EQ(Kinds(*help), (std::vector<int32_t>{8, 9}));
    help->Next();
    ASSERT_TRUE(WaitLoaded(*help->GetWebView()));
    // Page 8 was never waited for, so the server may or may not have seen it. Comparing just the
    // last request makes the check independent of that.
    EXPECT_EQ(m_Server.Requests().back().rfind("GET /help/help.html?EventID=9&InternalInt=-1 ", 0), 0u);
    DWnd* quit = nullptr;
    for (DWnd* child : help->GetChildren())
        if (child->GetName() == u"Help Quit Button")
            quit = child;
    ASSERT_NE(quit, nullptr);
    // Hands the window the button's notification directly, without going through mouse input.
    help->OnNotify(quit, 2, 1);
    EXPECT_TRUE(help->GetQueue().empty());
    // Quit hides by fading, so the effect is checked here and not IsVisible, which may still be
    // true.
    ASSERT_EQ(help->GetEffect(), DWnd::efFadeOut);
    // A redraw during the fade-out (the desktop's, a mouse move on the page) keeps it going.
    help->Invalidate();
    EXPECT_EQ(help->GetEffect(), DWnd::efFadeOut);
}

// Kind 17 belongs to hint 2, whose flag is "0" in the settings written here, meaning it was shown
// before. The test goes through refusal, clearing, showing and refusal again, and reads the file
// at each stage.
TEST_F(DHelpWndTest, AFirstTimeHintIsShownOnceUntilTheHistoryIsCleared)
{
    WriteSettings("", "[Sound]\nActive=0\n[FirstTimeHint]\n2=0\n");
    ASSERT_TRUE(Start());
    DHelpWnd* help = MakeHelp();
    help->ShowHelp(u"?EventID=17", 17);
    // The request is dropped inside ShowHelp and never reaches the queue, so no page is loaded for
    // it.
    EXPECT_TRUE(help->GetQueue().empty()) << "hint 2 was shown already";
    help->ClearHistory();
    EXPECT_EQ(Setting("2"), "1");
    EXPECT_TRUE(help->IsHintPending(2));
    help->ShowHelp(u"?EventID=17", 17);
    ASSERT_EQ(Kinds(*help), (std::vector<int32_t>{17}));
    EXPECT_EQ(Setting("2"), "1") << "not shown before its page has loaded";
    ASSERT_TRUE(WaitLoaded(*help->GetWebView()));
    EXPECT_TRUE(help->IsVisible());
    // The flag turns to "0" only once the page is visible, so a hint whose page never loads stays
    // pending.
    EXPECT_EQ(Setting("2"), "0");
    EXPECT_FALSE(help->IsHintPending(2));
    // Shown now: the next request of it is dropped; other hints are untouched.
    (void)help->Hide();
    help->ShowHelp(u"?EventID=17", 17);
    EXPECT_TRUE(help->GetQueue().empty());
    // Key 3 was absent from the start and stays absent: neither ClearHistory nor showing hint 2
    // writes a key for it.
    EXPECT_EQ(Setting("3"), "missing");
}

// Checks both ways into the controller's own help window, a click handled directly on the test's
// side and a posted event, and how their two pages are ordered.
TEST_F(DHelpWndTest, EventHelpAndAHelpModeClickOnTheWorldReachTheControllersHelpWindow)
{
    m_WindowSet = true;
    ASSERT_TRUE(Start());
    ASSERT_NE(m_Controller->GetHelpWindow(), nullptr);
    m_Controller->SetDesktop(m_Controller->GetGameDesktop());
    // In the help mode a picked element asks for its kind's page (kind 3), first in the queue.
    CAttributeElement* element = Make<CAttributeElement>(0x3001);
    // Type and subtype come back in the page's query as Type=43&SubType=2.
    element->SetType(43);
    element->SetSubType(2);
    m_Controller->StartHelpMode();
    TPickInfo pick;
    pick.m_Elements = {element};
    m_Controller->OnWorldLeftClick(0, pick);
    EXPECT_EQ(Kinds(*m_Controller->GetHelpWindow()), (std::vector<int32_t>{3}));
    // One click ends the help mode; a second click would be an ordinary one.
    EXPECT_EQ(m_Controller->GetClickMode(), DMMIHandler::cmNone);
    // The message is only posted here. It is handled later, which is why the loop below pumps and
    // polls.
    ASSERT_TRUE(m_Controller->PostMMIMessage(mwmEventHelp, 7, 0));
    constexpr const char* c_EventPage = "GET /help/help.html?EventID=7&InternalInt=-1 ";
    // The interface thread pumps its own help window's browser.
    bool shown = false;
    // Up to 1000 rounds with a pause of 5 milliseconds give the page at least 5 seconds before the
    // test fails.
    for (int i = 0; i < 1000 && !shown; ++i)
    {
        Pump();
        // Once the event is handled the page of the world waits behind it.
        const std::vector<std::string> requests = m_Server.Requests();
        // The view must be visible and the newest request must be the event's. Visibility alone
        // could still belong to the world's page.
        shown = m_Controller->IsWindowShown("WebView") && !requests.empty() &&
                requests.back().rfind(c_EventPage, 0) == 0;
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(shown);
    EXPECT_TRUE(m_Controller->IsWindowShown("Help Window"));
    // The event page went before the world's page and is the one shown.
    EXPECT_EQ(Kinds(*m_Controller->GetHelpWindow()), (std::vector<int32_t>{7, 3}));
    // The world's page may have been stopped before it was sent.
    const std::vector<std::string> requests = m_Server.Requests();
    ASSERT_LE(requests.size(), 2u);
    if (requests.size() == 2)
    {
        EXPECT_EQ(requests[0].rfind("GET /help/help.html?EventID=3&Type=43&SubType=2&InternalInt=-1 ", 0), 0u)
            << requests[0];
    }
    EXPECT_EQ(m_Controller->GetHelpWindow()->GetWebView()->GetTitle(), u"Help: the interface");
}

// An event of kind 4 must go to the general information page of the dialog and leave the help
// window closed with an empty queue.
TEST_F(DHelpWndTest, KindsFourAndFiveShowTheHelpPageOnTheDialogsInformationPage)
{
    m_WindowSet = true;
    ASSERT_TRUE(Start());
    m_Controller->SetDesktop(m_Controller->GetGameDesktop());
    DInfoDialog* dialog = m_Controller->GetInfoDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(m_Controller->PostMMIMessage(mwmEventHelp, 4, 0));
    constexpr const char* c_Request = "GET /help/help.html?EventID=4&InternalInt=-1 ";
    bool asked = false;
    for (int i = 0; i < 1000 && !asked; ++i)
    {
        Pump();
        // Searches every recorded request and keeps a hit, so requests made before or after this
        // one don't matter.
        for (const std::string& request : m_Server.Requests())
            asked = asked || request.rfind(c_Request, 0) == 0;
        if (!asked)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(asked);
    EXPECT_TRUE(m_Controller->IsWindowShown("Info Dialog"));
    EXPECT_EQ(dialog->GetCurrentPage(), dialog->GetPage(dtGeneralInfo));
    // The static_cast relies on the dtGeneralInfo slot holding a DDialogGeneralInfo; nothing
    // checks that at run time.
    const auto* info = static_cast<DDialogGeneralInfo*>(dialog->GetPage(dtGeneralInfo));
    EXPECT_EQ(info->GetLastRequest().m_Address, u"/help/help.html");
    EXPECT_FALSE(info->GetLastRequest().m_LoginValues);
    // The help window stays out of it.
    EXPECT_TRUE(m_Controller->GetHelpWindow()->GetQueue().empty());
    EXPECT_FALSE(m_Controller->IsWindowShown("Help Window"));
}

// Sends real mouse input through the controller. The window has no event text of its own, so its
// name is used, with blanks turned into underscores: "Test Help Target" becomes Test_Help_Target.
TEST_F(DHelpWndTest, AHelpModeClickOnAWindowWithWebEventsQueuesItsHelp)
{
    m_WindowSet = true;
    ASSERT_TRUE(Start());
    m_Controller->SetDesktop(m_Controller->GetGameDesktop());
    auto* window = new DWnd();
    const TGfxRect rect{300, 300, 340, 330};
    ASSERT_TRUE(window->Create(u"Test Help Target", DS_VISIBLE | DS_ENABLED, &rect, m_Controller->GetGameDesktop(), 0));
    window->SetEventString(true, nullptr);
    // The point is the middle of the rectangle, 300 to 340 by 300 to 330. The move is pumped
    // before the help mode starts, so the click meets a controller that already knows where the
    // mouse is.
    Input().MoveMouse(320, 315);
    Pump();
    m_Controller->StartHelpMode();
    Input().PressButton(VK_LBUTTON);
    Input().ReleaseButton(VK_LBUTTON);
    Pump();
    // Held as a copy, so the size and the front page are read from the same state.
    const std::deque<DHelpWnd::TPage> queue = m_Controller->GetHelpWindow()->GetQueue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.front().m_Kind, 1);
    EXPECT_EQ(queue.front().m_Query, DHelpWnd::PageText(u"EventString=Test_Help_Target&EventID=1"));
    EXPECT_EQ(m_Controller->GetClickMode(), DMMIHandler::cmNone);
    // Makes the controller let go of the test's window as the one under the mouse before the
    // fixture is taken down.
    m_Controller->SetHoverWindow(nullptr);
}

// Showing either window must close the other, and the radar's markers button has to follow the
// list's state in both directions.
TEST_F(DHelpWndTest, TheMarkersListAndTheHelpWindowShareTheirPlace)
{
    m_WindowSet = true;
    ASSERT_TRUE(Start());
    m_Controller->SetDesktop(m_Controller->GetGameDesktop());
    DHelpWnd* help = m_Controller->GetHelpWindow();
    ASSERT_NE(m_Controller->GetRadarBack(), nullptr);
    DMarker* markers = m_Controller->GetRadarBack()->GetMarkersList();
    ASSERT_NE(markers, nullptr);
    // Hidden, or fading out after a hide.
    const auto closed = [](DWnd* w) { return !w->IsVisible() || w->GetEffect() == DWnd::efFadeOut; };
    // The queued page gives the later emptying something to remove. Its loading isn't waited for,
    // so the window is shown by hand.
    help->ShowHelp(u"EventString=A", 1);
    (void)help->Show();
    ASSERT_FALSE(closed(help));
    // The markers list hides the help window, which empties its queue.
    (void)markers->Show();
    EXPECT_FALSE(closed(markers));
    EXPECT_TRUE(closed(help));
    EXPECT_TRUE(help->GetQueue().empty());
    EXPECT_TRUE(m_Controller->GetRadarBack()->IsMarkersPressed());
    // And the help window the markers list.
    (void)help->Show();
    EXPECT_FALSE(closed(help));
    EXPECT_TRUE(closed(markers));
    EXPECT_FALSE(m_Controller->GetRadarBack()->IsMarkersPressed());
    (void)help->Hide();
}
