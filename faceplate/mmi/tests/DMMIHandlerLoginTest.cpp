/*
 * Checks the login step, the change into avatar creation or the game, and the web requests made by
 * the controller. The real login call is replaced by one that records the request and returns a
 * prepared answer, and a fake login screen records what it is told to show. Controller calls that
 * belong to the interface thread are carried there by a typed character, whose focus window runs
 * the action. Web tests use a loopback server and must write its address to Connection.ini before
 * they send a request.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/mmi/CLoginScreen.h"
#include "faceplate/mmi/MMIHtmlClient.h"
#include "faceplate/mmi/MMIUrls.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/files/Profile.h"
#include "platform/http/tests/CLoopbackHttpServer.h"

namespace
{
// High part 5 and low part 0x2A000.
constexpr uint64_t c_PlayerId = 0x50002A000;

class CFakeLoginScreen final : public CLoginScreen
{
public:
    // The address is filled in either way; the result says whether the screen has an address box.
    bool GetDirectServer(std::u16string& address) const override
    {
        address = m_DirectServer;
        return m_HasDirectServer;
    }
    // Keeps each text, including the empty one that clears an earlier error.
    void SetLoginError(const std::u16string& text) override { m_Errors.push_back(text); }
    void ShowLoginWindow(bool shown) override { m_Shown.push_back(shown); }

    bool m_HasDirectServer = false;
    std::u16string m_DirectServer;
    std::vector<std::u16string> m_Errors;
    std::vector<bool> m_Shown;
};

// The login step as the login window calls it, with the communication object's login
// replaced; the interface thread's loop is idle while the test calls into it.
class DMMIHandlerLoginTest : public TMMIFixture
{
protected:
    // The data files come first: the text file is reloaded before Start, so the messages logged
    // during loading use these strings.
    void SetUp() override
    {
        TMMIFixture::SetUp();
        WriteDataFile("Connection.ini", "[connection]\nServer=web.example:8080\nDemoDirectServerID=5\n");
        WriteDataFile("Lang/English/Strings/MMIText.ini",
                      "[Text]\nInit Data Loaded num=Loading data (%d)...\nInit Connected=Connected\n");
        ASSERT_TRUE(m_Core.GetConfiguration()->ReloadFile("Strings/MMIText.ini"));
        ASSERT_TRUE(Start());
        m_Controller->SetLoginScreen(&m_Screen);
        // The lambda keeps a pointer to this fixture and runs on the interface thread when Login
        // is called. Tests read m_Requests after the pump, when the call is done.
        m_Controller->SetLoginCall([this](const TMMILoginRequest& request, TMMILoginAnswer& answer) {
            m_Requests.push_back(request);
            answer = m_Answer;
        });
    }
    void TearDown() override
    {
        if (m_Controller)
        {
            // m_Screen is destroyed with the fixture, so the controller lets go of it first and
            // the Pump finishes what the loop still had queued. A test that has shut the
            // controller down leaves the pointer null and skips this.
            m_Controller->SetLoginScreen(nullptr);
            Pump();
        }
        TMMIFixture::TearDown();
    }
    void Answer(int32_t code)
    {
        // Starting from an empty answer keeps a suggested name or id of an earlier login out of
        // the next one. Code 0 is the one that carries a player id.
        m_Answer = TMMILoginAnswer{};
        m_Answer.m_Code = code;
        m_Answer.m_PlayerId = code == 0 ? c_PlayerId : 0;
    }
    const DWnd* Desktop() const { return m_Controller->GetCurrentDesktop(); }
    // `action` on the interface thread, through a typed character to the focus window.
    void OnInterfaceThread(std::function<void()> action)
    {
        // The action is set before the character that triggers it. Pump returns after it has run,
        // so callers may capture locals by reference, and clearing it keeps later characters from
        // running it again.
        m_Window.m_Action = std::move(action);
        m_Controller->SetFocusWindow(&m_Window);
        Input().TypeText("x");
        Pump();
        m_Window.m_Action = nullptr;
    }
    void Login(const std::u16string& name, const std::u16string& password)
    {
        OnInterfaceThread([&] { m_Controller->Login(name, password); });
    }

    CActionWindow m_Window;

    CFakeLoginScreen m_Screen;
    TMMILoginAnswer m_Answer;
    std::vector<TMMILoginRequest> m_Requests;
};
}  // namespace

TEST_F(DMMIHandlerLoginTest, AnEmptyNameIsABadAccountWithoutAskingTheServer)
{
    // The prepared answer would let the login succeed, so the refusal must come from the check of
    // the name.
    Answer(0);
    Login(u"", u"secret");
    EXPECT_TRUE(m_Requests.empty());
    EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msLogin);
    EXPECT_EQ(m_Controller->GetLoginErrorText(), m_Controller->GetCachedText("General Login Bad Account"));
    // The old error is cleared first, then the new text is set.
    EXPECT_EQ(m_Screen.m_Errors, (std::vector<std::u16string>{u"", m_Controller->GetLoginErrorText()}));
    // The window is hidden for the attempt and shown again after the refusal.
    EXPECT_EQ(m_Screen.m_Shown, (std::vector<bool>{false, true}));
    EXPECT_EQ(m_Controller->GetCursorIndex(), 0);
}

TEST_F(DMMIHandlerLoginTest, EveryRefusalShowsItsTextAndReturnsToTheLoginWindow)
{
    // Codes 0 and 5 are left out because they are not refusals: 0 logs in and 5 leads to avatar
    // creation. Codes without a text of their own, such as 7, 11, -1 and 70000, get the unknown
    // error.
    const struct
    {
        int32_t m_Code;
        const char* m_Key;
    } cases[] = {
        {1, "General Login Already Connected"},
        {2, "General Login No Server"},
        {3, "General Login Bad Password"},
        {4, "General Login Bad Account"},
        {6, "General Login Unknown Error"},
        {7, "General Login Unknown Error"},
        {8, "General Login Avatar Being Created"},
        {9, "General Login Invalid Version"},
        {10, "General Login Invalid Config Version"},
        {11, "General Login Unknown Error"},
        {-1, "General Login Unknown Error"},
        {70000, "General Login Unknown Error"},
    };
    // One controller takes all the logins in turn, so each refusal must leave it ready for the
    // next.
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.m_Code);
        Answer(test.m_Code);
        Login(u"ann", u"pw");
        EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msLogin);
        EXPECT_EQ(m_Controller->GetLoginErrorText(), m_Controller->GetCachedText(test.m_Key));
        EXPECT_EQ(m_Screen.m_Shown.back(), true);
        EXPECT_EQ(m_Core.GetClientPlayerElement(), nullptr);
    }
    // Each case reached the server call exactly once.
    EXPECT_EQ(m_Requests.size(), std::size(cases));
    EXPECT_EQ(DMMIHandler::LoginResultTextKey(0), nullptr);
    EXPECT_EQ(DMMIHandler::LoginResultTextKey(5), nullptr);
}

TEST_F(DMMIHandlerLoginTest, TheRequestCarriesTheNarrowedNameAndPasswordAndNoLineShowsThePassword)
{
    m_Core.m_CompatibilityValue = 1;
    m_Core.m_PrototypeChecksum = 0xC0FFEE;
    // A refusal is enough, as the test looks at the request and the log.
    Answer(3);
    const std::u16string longName(60, u'n');
    // Narrowing keeps the low byte of each character: U+0141 becomes 0x41, an A, and U+0173
    // becomes 0x73, an s.
    Login(u"\u0141nn" + longName, u"pa\u0173\u0173word-7");
    ASSERT_EQ(m_Requests.size(), 1u);
    const TMMILoginRequest& request = m_Requests.front();
    // The name had 63 characters and is cut to 49: "Ann" and 46 more.
    EXPECT_EQ(request.m_Name, "Ann" + std::string(46, 'n'));
    EXPECT_EQ(request.m_Password, "password-7");
    EXPECT_EQ(request.m_Compatibility, 1u);
    EXPECT_EQ(request.m_Checksum, 0xC0FFEEu);
    EXPECT_EQ(request.m_Host, "web.example:8080");
    // Searches the whole log for pieces of the narrowed password and name, so a line that holds a
    // part of either also fails.
    for (const std::string& line : m_Log.Lines())
    {
        EXPECT_EQ(line.find("word-7"), std::string::npos) << line;
        EXPECT_EQ(line.find("Annnn"), std::string::npos) << line;
    }
}

TEST_F(DMMIHandlerLoginTest, ALoginMakesTheClientPlayerAndWaitsForTheLoadStages)
{
    Answer(0);
    Login(u"ann", u"pw");
    // The answer alone does not start the game: the state stays here until the load stages are
    // through.
    EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msLoggingIn);
    EXPECT_TRUE(m_Controller->GetLoginErrorText().empty());
    CPlayerElement* player = m_Core.GetClientPlayerElement();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetUniqueID().Get64(), c_PlayerId);
    // The lookup table and the reverse position table must both lead to the same player object.
    EXPECT_EQ(m_Core.GetIDToPointerConverter()->FindElement(TUniqueID::From64(c_PlayerId)), player);
    EXPECT_EQ(m_Core.GetRevPosHT()->m_HTController, player);
    EXPECT_EQ(LogCount("Player 50002A000 Connected to server"), 1u);
    EXPECT_EQ(m_Sound->Count("PlayLoadingMusic"), 1u);
    ASSERT_NE(Desktop(), nullptr);
    EXPECT_EQ(Desktop()->GetName(), u"Init Desktop");
    // Hidden once and not shown again, as no refusal followed.
    EXPECT_EQ(m_Screen.m_Shown, std::vector<bool>{false});
    EXPECT_EQ(m_Controller->GetCursorIndex(), 1);  // the hourglass until the game
    // The load stages take it into the game.
    m_Controller->PostLoadStage(4, 37);
    Pump();
    // Stage 4 puts its number into the "Init Data Loaded num" text from SetUp: %d becomes 37.
    EXPECT_EQ(LogCount("Loading: Loading data (37)..."), 1u);
    m_Controller->PostLoadStage(9, 0);
    Pump();
    // An unknown stage is logged and otherwise ignored; the game can still be entered.
    EXPECT_EQ(LogCount("Loading: ERROR: Invalid Load Stage"), 1u);
    EnterGame();
    EXPECT_EQ(Desktop()->GetName(), u"Game Desktop");
    EXPECT_EQ(m_Controller->GetCursorIndex(), 0);
    // Checks the start of the query alone, since rfind from position 0 matches only there; the
    // key's value is left open.
    EXPECT_EQ(m_Controller->GetWebQuery().rfind(u"ID=50002A000&Key=", 0), 0u);
}

TEST_F(DMMIHandlerLoginTest, NoAvatarYetOpensTheCreateDesktopWithTheSuggestedName)
{
    // Filled by hand because Answer() would clear the suggested name.
    m_Answer = TMMILoginAnswer{};
    m_Answer.m_Code = 5;
    m_Answer.m_SuggestedName = u"Ann the Bold";
    Login(u"ann", u"pw");
    EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msAvatarCreation);
    ASSERT_NE(Desktop(), nullptr);
    EXPECT_EQ(Desktop()->GetName(), u"Create Desktop");
    EXPECT_EQ(m_Controller->GetSuggestedAvatarName(), u"Ann the Bold");
    EXPECT_TRUE(m_Controller->GetLoginErrorText().empty());
    EXPECT_EQ(m_Controller->GetCursorIndex(), 0);
    // A second login drops the avatar creation desktop first.
    Answer(3);
    Login(u"ann", u"pw");
    EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msLogin);
    // The create desktop is gone even though this login was refused.
    EXPECT_EQ(Desktop()->GetName(), u"Init Desktop");
}

TEST_F(DMMIHandlerLoginTest, WithAnAddressBoxTheLoginWritesTheDirectConnection)
{
    m_Screen.m_HasDirectServer = true;
    m_Screen.m_DirectServer = u"10.1.2.3";
    // The login is refused, yet the settings below are written: they do not depend on its success.
    Answer(2);
    Login(u"guest3", u"pw");
    // The default "-" tells a missing entry from an empty one.
    EXPECT_EQ(GetPrivateProfileStdString("connection", "DemoDirectServer", "-", "../DataFiles/Connection.ini"),
              "10.1.2.3");
    EXPECT_EQ(GetPrivateProfileStdString("guest3", "LocalPort", "-", "../DataFiles/Connection.ini"), "1442");
    // The refused answer holds a player id of 0, so this id does not come from it. Its high part
    // is the DemoDirectServerID of 5 set in SetUp.
    EXPECT_EQ(GetPrivateProfileStdString("guest3", "ElementID", "-", "../DataFiles/Connection.ini"), "0x50002a000");
    // Without the box nothing is written.
    m_Screen.m_HasDirectServer = false;
    Login(u"guest4", u"pw");
    EXPECT_EQ(GetPrivateProfileStdString("guest4", "LocalPort", "-", "../DataFiles/Connection.ini"), "-");
}

TEST_F(DMMIHandlerLoginTest, StartGameEntersTheGameAndTicksEverySecond)
{
    // Goes straight into the game without a login.
    OnInterfaceThread([&] { m_Controller->StartGame(); });
    EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msGame);
    EXPECT_EQ(Desktop()->GetName(), u"Game Desktop");
    EXPECT_EQ(m_View->Count("SetActive 1"), 1u);
    // Ticks have already happened on entry, so the later count is compared with this one.
    const size_t ticks = m_Sound->Count("OnTick");
    EXPECT_GE(ticks, 1u);
    Advance(3000);
    // Three seconds must bring at least three more ticks; extra ones are allowed.
    EXPECT_GE(m_Sound->Count("OnTick"), ticks + 3);
}

namespace
{
// Called on the interface thread while the test polls m_Calls from its own. The counter is atomic
// and raised last, so once the test sees it change, the plain fields are complete.
class CStatusWindow final : public CServerStatusSink
{
public:
    void OnServerStatus(bool ok, int32_t major, int32_t minor, int32_t build, uint32_t compatibility, bool online,
                        const std::u16string& motd) override
    {
        m_Ok = ok;
        m_Version = {major, minor, build, int32_t(compatibility)};
        m_Online = online;
        m_Motd = motd;
        ++m_Calls;
    }
    std::atomic<int> m_Calls{0};
    bool m_Ok = false;
    std::vector<int32_t> m_Version;
    bool m_Online = false;
    std::u16string m_Motd;
};
}  // namespace

TEST_F(DMMIHandlerLoginTest, WebRequestsGoToTheWebHostAndTheirRepliesToTheWindowThatAsked)
{
    // The server is started first because its address goes into the file. That file is rewritten
    // after the controller's start, so the request shows that the host is read when it is needed.
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.Start());
    server.Serve("/status.txt", 200, "text/plain", "ServerOk=1\nServerData=1.1.5.1\nTimeDiff=0\nMOTD=\"Hi\"\n");
    WriteDataFile("Connection.ini", "[connection]\nServer=" + server.HostText() + "\nSrvStatusUrl=/status.txt\n");
    WriteDataFile("Lang/English/MMI/URLS.dat", "[URL]\nCreateAvatar=/avatar.txt\n[Command]\nCityData=Page=City\n");
    WriteDataFile("Content/UrlsIndex.zqx", "MMI/URLS.dat\n");
    // The index path is relative to the language folder given with it: "../../" leads from
    // Lang/English back to the data folder.
    ASSERT_TRUE(m_Core.GetConfiguration()->AddStringIndexFile("../../Content/UrlsIndex.zqx", "../DataFiles/Lang/English"));
    EXPECT_EQ(GetMMIUrl("CreateAvatar"), u"/avatar.txt");
    // The value is split at the first equals sign, so the second one stays part of the command.
    EXPECT_EQ(GetMMIUrlCommand("CityData"), u"Page=City");
    EXPECT_EQ(GetMMIUrl("Missing"), u"");
    CStatusWindow window;
    m_Controller->GetHtmlClient().Sinks().m_Connect = &window;
    bool requested = false;
    OnInterfaceThread([&] { requested = m_Controller->RequestWeb(TMMIHtmlRequest::hkServerStatus, u"/status.txt", u""); });
    ASSERT_TRUE(requested);
    // Waits up to 500 times 10 ms, five seconds. The Pump in each round lets the interface thread
    // hand over a reply that has come in.
    for (int i = 0; i < 500 && window.m_Calls.load() == 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Pump();
    }
    ASSERT_EQ(window.m_Calls.load(), 1);
    EXPECT_TRUE(window.m_Ok);
    EXPECT_EQ(window.m_Version, (std::vector<int32_t>{1, 1, 5, 1}));
    EXPECT_TRUE(window.m_Online);
    EXPECT_EQ(window.m_Motd, u"Hi");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], "GET /status.txt HTTP/1.0\r\nHost: " + server.HostText() + "\r\n\r\n");
    // The window is local to this test and dies before TearDown shuts the controller down, so the
    // pointer must not stay behind.
    m_Controller->GetHtmlClient().Sinks().m_Connect = nullptr;
}

TEST_F(DMMIHandlerLoginTest, TwoThreadsTheInterfaceEndsAtOnceWhileARequestWaitsOnAStalledServer)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.Start());
    // The request is taken but not answered, which leaves it open during the shutdown.
    server.Stall("/status.txt");
    WriteDataFile("Connection.ini", "[connection]\nServer=" + server.HostText() + "\n");
    bool requested = false;
    OnInterfaceThread([&] { requested = m_Controller->RequestWeb(TMMIHtmlRequest::hkServerStatus, u"/status.txt", u""); });
    ASSERT_TRUE(requested);
    // Without this wait the shutdown could come before the request is on its way and the test
    // would prove nothing.
    ASSERT_TRUE(server.WaitForRequests(1, 5000));
    const auto start = std::chrono::steady_clock::now();
    m_Controller->Shutdown();
    m_Controller = nullptr;
    // The bound shows that the shutdown does not wait for the reply.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(DMMIHandlerLoginTest, APlayerLookupMakesAStandInOnlyForAPlayersOwnId)
{
    Answer(0);
    // The lookups run with a client player in place.
    Login(u"ann", u"pw");
    ASSERT_NE(m_Core.GetClientPlayerElement(), nullptr);
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.Start());
    // The digits are read as hexadecimal: 58000 means id 0x58000.
    server.Serve("/player.txt", 200, "text/plain", "PlayerID=58000\n");
    server.Serve("/unit.txt", 200, "text/plain", "PlayerID=58001\n");
    WriteDataFile("Connection.ini", "[connection]\nServer=" + server.HostText() + "\n");
    const CIDToPointerConverter& table = *m_Core.GetIDToPointerConverter();
    // Polls for up to 100 times 10 ms and stops early when the element appears or a new "MMI: "
    // line is logged, so a refused lookup need not use the full second. A failed ASSERT leaves the
    // lambda only, not the test.
    const auto lookUp = [&](const char16_t* path, uint64_t id) {
        bool requested = false;
        OnInterfaceThread([&] { requested = m_Controller->RequestWeb(TMMIHtmlRequest::hkPlayerLookup, path, u""); });
        ASSERT_TRUE(requested);
        const size_t lines = LogCount("MMI: ");
        for (int i = 0; i < 100 && !table.FindElement(TUniqueID::From64(id)) && LogCount("MMI: ") == lines; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Pump();
        }
    };
    // An element's id is no player's: nothing is made.
    lookUp(u"/unit.txt", 0x58001);
    // Looks under 0x58000, not the 0x58001 that was answered: no player was made for the
    // neighbouring id, and the next lookup starts without one.
    EXPECT_EQ(table.FindElement(TUniqueID::From64(0x58000)), nullptr);
    lookUp(u"/player.txt", 0x58000);
    // The cast gives null both for a missing element and for one that is not a player.
    EXPECT_NE(dynamic_cast<CPlayerElement*>(table.FindElement(TUniqueID::From64(0x58000))), nullptr);
    // Both requests reached the server, so the first lookup was answered and not merely lost.
    EXPECT_EQ(server.Requests().size(), 2u);
}
