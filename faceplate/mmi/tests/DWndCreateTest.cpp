/*
 * Drives the avatar creation window from the login that opens it to the login that follows a
 * successful reply. SetUp prepares data files, a loopback web host, avatar prototypes and a
 * scripted login call, then starts the interface; each login reads m_Code and m_SuggestedName
 * afresh, so a test can steer it between steps. OpenCreation() gives the code-5 answer that brings
 * up the creation desktop, and clicks, typed text or direct notifications carry the test on from
 * there. One table of starting assets is shared by the whole process, so its changed part is saved
 * and put back around each test.
 */
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/mmi/DWndConnect.h"
#include "faceplate/mmi/DWndCreate.h"
#include "faceplate/mmi/MMIHtmlClient.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/http/tests/CLoopbackHttpServer.h"
#include "platform/window/WindowMessages.h"
#include "rulebook/players/CAvatarPlayer.h"

namespace
{
constexpr uint8_t c_UnitType = 33;
constexpr uint8_t c_AvatarType = 30;
// The row of the starting table that the fixture borrows. Prototype 1 points at this asset type,
// prototype 0 at the next one, 8.
constexpr int32_t c_AssetType = 7;

// An avatar prototype that names its starting asset type, as the server's prototypes do.
class TAssetAvatar final : public CAttributeElement
{
public:
    TAssetAvatar(TUniqueID id, bool aiWorld) : CAttributeElement(id, aiWorld) {}
    // Only the asset type's place has a value; a question for another attribute gets 0, so the
    // prototype carries no other setting.
    uint8_t GetCharAttribute(int32_t place) override
    {
        return place == CAvatarPlayer::c_AssetTypeAttribute ? m_AssetType : 0;
    }
    // Set by RegisterAvatarKinds() after construction, because the constructor takes only the id
    // and the world flag.
    uint8_t m_AssetType = 0;
};

// The sample window set with a web host on loopback; the login answers code 5 and the
// controller's login call is recorded.
class DWndCreateTest : public TMMIFixture
{
protected:
    void SetUp() override
    {
        TMMIFixture::SetUp();
        // The window's children are placed for the design size.
        WriteDataFile("Settings.ini", "[Graphics]\nResolutionX=1024\nResolutionY=768\nFullScreen=0\n"
                                      "ChangeResolution=0\n[Sound]\nActive=0\n");
        ASSERT_NO_FATAL_FAILURE(UseSampleWindowSet());
        // The server has to be running before Connection.ini is written below, since that file
        // carries its HostText().
        ASSERT_TRUE(m_Server.Start());
        m_Server.Serve("/avatar.txt", 200, "text/plain", "Ok=1\nResultStr=\"Created\"\n");
        WriteDataFile("Connection.ini", "[connection]\nServer=" + m_Server.HostText() + "\nSrvStatusUrl=/none\n");
        WriteDataFile("Lang/English/MMI/URLS.dat", "[URL]\nCreateAvatar=/avatar.txt\n");
        WriteDataFile("Content/UrlsIndex.zqx", "MMI/URLS.dat\n");
        // Both the index and the URLS.dat it lists are on disk by now. The CreateAvatar address
        // read through them is what the window later reports as /avatar.txt.
        ASSERT_TRUE(
            m_Core.GetConfiguration()->AddStringIndexFile("../../Content/UrlsIndex.zqx", "../DataFiles/Lang/English"));
        RegisterAvatarKinds();
        // Copied before a test can touch the table, so that TearDown() has the original rows to
        // restore.
        for (int32_t k = 0; k < CAvatarPlayer::MAX_ASSETS; ++k)
            m_KeptRows[size_t(k)] = CAvatarPlayer::STARTING_PLAYER_ELEMENTS_TABLE[c_AssetType][k];
        ASSERT_TRUE(Start());
        // The call reads m_Code and m_SuggestedName each time it runs, not once here. A test may
        // therefore open the creation window with code 5 and change the code before the automatic
        // login. Every name is recorded, including the one OpenCreation() logs in with.
        m_Controller->SetLoginCall([this](const TMMILoginRequest& request, TMMILoginAnswer& answer) {
            m_Logins.push_back(request.m_Name);
            answer = TMMILoginAnswer{};
            answer.m_Code = m_Code;
            answer.m_SuggestedName = m_SuggestedName;
        });
        m_Connect = dynamic_cast<DWndConnect*>(m_Controller->GetLoginWindow());
        ASSERT_NE(m_Connect, nullptr);
    }
    void TearDown() override
    {
        // The table is static and outlives the fixture; without this the rows written by one test
        // would be seen by later tests in the same run.
        for (int32_t k = 0; k < CAvatarPlayer::MAX_ASSETS; ++k)
            CAvatarPlayer::STARTING_PLAYER_ELEMENTS_TABLE[c_AssetType][k] = m_KeptRows[size_t(k)];
        // Pumped only while the interface thread runs, and before the base class takes the
        // interface down. A test that failed before Start() skips it.
        if (m_Controller && m_Controller->IsThreadRunning())
            Pump();
        TMMIFixture::TearDown();
    }
    // Kind 1 starts with the asset type's rows; kind 0 has a prototype without rows; the
    // unit class knows "Warrior" and "Archer".
    void RegisterAvatarKinds()
    {
        // The classes and prototypes are registered before Start(). Only subtypes 0 and 1 get an
        // avatar prototype, so kinds 2 and up can be chosen in the window but have nothing to look
        // their assets up with.
        EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
        types.RegisterElementClass(c_UnitType, CAttributeElement::c_ElementType, &ElementFactory<CAttributeElement>,
                                   sizeof(CAttributeElement), 2, "Unit", "", 0.f, nullptr, esPresent, false);
        types.RegisterElementClass(c_AvatarType, CAttributeElement::c_ElementType, &ElementFactory<CAttributeElement>,
                                   sizeof(CAttributeElement), 2, "AvatarPlayer", "", 0.f, nullptr, esPresent, true);
        const char* units[] = {"Warrior", "Archer"};
        for (uint8_t sub = 0; sub < 2; ++sub)
        {
            // Units take ids from 0x9000 and avatars from 0x9100, so the four prototypes never
            // share an id.
            auto* unit = CreateElement<CAttributeElement>(TUniqueID{0x9000u + sub, 0}, false);
            unit->SetType(c_UnitType);
            unit->SetSubType(sub);
            types.RegisterPrototype(c_UnitType, sub, unit, units[sub]);
            auto* avatar = CreateElement<TAssetAvatar>(TUniqueID{0x9100u + sub, 0}, false);
            avatar->SetType(c_AvatarType);
            avatar->SetSubType(sub);
            // Subtype 1 gets asset type 7, whose rows the tests fill, and subtype 0 gets 8, which
            // they leave alone.
            avatar->m_AssetType = sub == 1 ? uint8_t(c_AssetType) : uint8_t(c_AssetType + 1);
            types.RegisterPrototype(c_AvatarType, sub, avatar, "Avatar");
        }
    }
    // Hands the action to m_Action, gives that window the focus and types a key so that it has
    // input to react to. Callers pass lambdas that capture locals by reference, so the action has
    // to be done when Pump() returns; it is cleared afterwards so that later input cannot run it
    // again.
    void OnInterfaceThread(std::function<void()> action)
    {
        m_Action.m_Action = std::move(action);
        m_Controller->SetFocusWindow(&m_Action);
        Input().TypeText("x");
        Pump();
        m_Action.m_Action = nullptr;
    }
    // The code-5 login of the login window, which opens the creation desktop.
    DWndCreate* OpenCreation(const std::u16string& suggested)
    {
        m_Code = 5;
        m_SuggestedName = suggested;
        m_Connect->GetNameBox()->SetText(u"ann");
        OnInterfaceThread([&] { m_Connect->Login(); });
        return m_Controller->GetCreateWindow();
    }
    // Shown and not fading out.
    static bool Shown(const DWnd* window) { return window->IsVisible() && window->GetEffect() != DWnd::efFadeOut; }
    void ClickCentre(DWnd* window)
    {
        // A fatal assertion in a helper leaves only the helper; the calling test goes on with its
        // next line.
        ASSERT_NE(window, nullptr);
        // Screen coordinates are needed because the click is sent to the screen and not to the
        // window. A window from 100 to 140 across is clicked at 120.
        const TGfxRect r = window->GetScreenRect(false);
        Input().Click(VK_LBUTTON, (r.m_Left + r.m_Right) / 2, (r.m_Top + r.m_Bottom) / 2);
        Pump();
    }

    CLoopbackHttpServer m_Server;
    CActionWindow m_Action;
    DWndConnect* m_Connect = nullptr;
    std::vector<std::string> m_Logins;
    // The answer code of the next login; 5 opens the creation desktop, and the reply test changes
    // it to 3 for the login that follows.
    int m_Code = 5;
    std::u16string m_SuggestedName;
    CAvatarPlayer::TAssetRow m_KeptRows[CAvatarPlayer::MAX_ASSETS];
};
}  // namespace

TEST_F(DWndCreateTest, TheNameIsEscapedAsTheWebHostReadsIt)
{
    // An ampersand becomes a bare colon while a typed colon becomes %3A, so the two stay distinct
    // in the query. Other encoded characters go through UTF-8: é gives the two bytes C3 A9, and
    // the emoji, two UTF-16 units, must be joined into one code point to give the four bytes F0 9F
    // 98 80. An empty name still builds a query.
    const struct
    {
        const char16_t* m_Name;
        bool m_Fits;
        const char16_t* m_Query;
    } cases[] = {
        {u"Ann & Bob", true, u"AvatarType=2&AvatarName=Ann%20:%20Bob"},
        {u"Zed-1.x_~", true, u"AvatarType=2&AvatarName=Zed-1.x_~"},
        // What would change the query's meaning is encoded.
        {u"a=b?c#d%e+f:g", true, u"AvatarType=2&AvatarName=a%3Db%3Fc%23d%25e%2Bf%3Ag"},
        {u"Jos\u00E9", true, u"AvatarType=2&AvatarName=Jos%C3%A9"},
        {u"\U0001F600", true, u"AvatarType=2&AvatarName=%F0%9F%98%80"},
        {u"", true, u"AvatarType=2&AvatarName="},
    };
    for (const auto& c : cases)
    {
        std::u16string query;
        EXPECT_EQ(DWndCreate::BuildQuery(2, c.m_Name, query), c.m_Fits);
        EXPECT_EQ(query, c.m_Query);
    }
    // A name whose encoding passes the request's bound is refused.
    std::u16string query;
    // The bound applies to the encoded length. The fixed part takes 24 characters and each é six,
    // so 100 of them need 624 and are refused, while 80 need 504 and still fit.
    EXPECT_FALSE(DWndCreate::BuildQuery(2, std::u16string(100, u'\u00E9'), query));
    EXPECT_TRUE(DWndCreate::BuildQuery(2, std::u16string(80, u'\u00E9'), query));
}

TEST_F(DWndCreateTest, CodeFiveOpensTheChoosingViewAndAGivenNameIsFixed)
{
    // The first round has a name given by the server, which locks the box; the second has none,
    // which leaves it open for typing. Both run in one test because the back button at the end
    // returns to the login.
    for (const std::u16string& suggested : {std::u16string(u"Ann the Bold"), std::u16string()})
    {
        SCOPED_TRACE(std::string(suggested.begin(), suggested.end()));
        DWndCreate* window = OpenCreation(suggested);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msAvatarCreation);
        EXPECT_EQ(m_Controller->GetCurrentDesktop(), m_Controller->GetCreateDesktop());
        // Replies for the creation reach the window through this sink, so it must be set as soon
        // as the desktop opens.
        EXPECT_EQ(m_Controller->GetHtmlClient().Sinks().m_Create, window);
        EXPECT_TRUE(window->IsVisible());
        EXPECT_TRUE(Shown(window->GetSelectWindow()));
        EXPECT_FALSE(Shown(window->GetNameWindow()));
        EXPECT_EQ(window->GetNameBox()->GetText(), suggested);
        EXPECT_EQ(window->GetNameBox()->IsEnabled(), suggested.empty());
        EXPECT_EQ(window->GetNameBox()->GetMaxLength(), 24);
        EXPECT_EQ(window->GetCreateAddress(), u"/avatar.txt");
        // Three by two, each button one picture wide and high with the gaps between.
        const TGfxRect first = window->GetKindButton(0)->GetRect();
        const int32_t w = first.m_Right - first.m_Left, h = first.m_Bottom - first.m_Top;
        for (int32_t i = 0; i < DWndCreate::c_Kinds; ++i)
        {
            const TGfxRect r = window->GetKindButton(i)->GetRect();
            // With three columns, button 4 stands in column 1 and row 1: one width plus 7 to the
            // right of the first button and one height plus 5 below it.
            EXPECT_EQ(r.m_Left, first.m_Left + (i % 3) * (w + 7));
            EXPECT_EQ(r.m_Top, first.m_Top + (i / 3) * (h + 5));
            EXPECT_TRUE(Shown(window->GetKindButton(i)));
        }
        // The select window's back button returns to the login.
        window->OnNotify(window->GetSelectBackButton(), 2, 1);
        EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msLogin);
        EXPECT_EQ(m_Controller->GetCurrentDesktop(), m_Controller->GetInitDesktop());
    }
}

TEST_F(DWndCreateTest, AChosenKindListsItsStartingAssetsLineForLine)
{
    auto& rows = CAvatarPlayer::STARTING_PLAYER_ELEMENTS_TABLE[c_AssetType];
    // Cleared first, so that a row not set below is empty and its line has to stay hidden.
    for (auto& row : rows)
        row = CAvatarPlayer::TAssetRow{};
    // The third value is the count. It appears in brackets for 3 but not for 1 or 0, so rows 0 and
    // 3 both read "Warrior" and row 1 reads "Archer(3)".
    rows[0] = {"Unit", "Warrior", 1};
    rows[1] = {"Unit", "Archer", 3};
    rows[2] = {"", "Archer", 2};
    rows[3] = {"Unit", "Warrior", 0};
    rows[4] = {"Dragon", "Warrior", 1};
    rows[5] = {"Unit", "Knight", 1};
    rows[12] = {"Unit", "Archer", 5};
    m_Controller->GetResources().SetName(c_UnitType, 0, 0, u"Warrior");
    m_Controller->GetResources().SetName(c_UnitType, 1, 0, u"Archer");
    DWndCreate* window = OpenCreation(u"");
    ASSERT_NE(window, nullptr);
    ClickCentre(window->GetKindButton(1));
    EXPECT_EQ(window->GetChosenKind(), 1);
    EXPECT_TRUE(Shown(window->GetNameWindow()));
    // The select window is disabled, not merely covered, while the name window is open; going back
    // enables it again.
    EXPECT_FALSE(window->GetSelectWindow()->IsEnabled());
    EXPECT_FALSE(Shown(window->GetKindButton(0)));
    // The focus moves to the name box by itself, which lets a test type the name straight after
    // choosing a kind.
    EXPECT_EQ(m_Controller->GetFocusWindow(), window->GetNameBox());
    const struct
    {
        int32_t m_Line;
        bool m_Shown;
        const char16_t* m_Text;
    } lines[] = {
        {0, true, u"Warrior"},
        {1, true, u"Archer(3)"},
        {2, false, nullptr},  // no type name: hidden, the next line keeps its place
        {3, true, u"Warrior"},
        {4, false, nullptr},  // a type the registry does not know
        {5, false, nullptr},  // a subtype it does not know
        {6, false, nullptr},
        {11, false, nullptr},
    };
    for (const auto& line : lines)
    {
        SCOPED_TRACE(line.m_Line);
        EXPECT_EQ(Shown(window->GetLineLabel(line.m_Line)), line.m_Shown);
        EXPECT_EQ(Shown(window->GetLineIcon(line.m_Line)), line.m_Shown);
        // Hidden lines have a null text here, and what their label holds is left unchecked.
        if (line.m_Text)
        {
            EXPECT_EQ(window->GetLineLabel(line.m_Line)->GetText(), line.m_Text);
        }
    }
    // Lines climb from the name label; the list's title sits above the highest shown.
    EXPECT_LT(window->GetLineIcon(1)->GetRect().m_Top, window->GetLineIcon(0)->GetRect().m_Top);
    EXPECT_TRUE(Shown(window->GetUnitListLabel()));
    EXPECT_EQ(window->GetUnitListLabel()->GetRect().m_Bottom, window->GetLineIcon(3)->GetRect().m_Top - 5);
    EXPECT_EQ(window->GetUnitListLabel()->GetRect().m_Left, window->GetLineIcon(0)->GetRect().m_Left);

    // Back, then a kind whose asset type has no rows: an empty list.
    window->OnNotify(window->GetNameBackButton(), 2, 1);
    EXPECT_FALSE(Shown(window->GetNameWindow()));
    EXPECT_TRUE(window->GetSelectWindow()->IsEnabled());
    EXPECT_TRUE(Shown(window->GetKindButton(1)));
    // Going back also hides the old list, so the next kind does not start with the lines of the
    // last one.
    EXPECT_FALSE(Shown(window->GetLineLabel(0)));
    ClickCentre(window->GetKindButton(0));
    EXPECT_EQ(window->GetChosenKind(), 0);
    for (int32_t k = 0; k < DWndCreate::c_Lines; ++k)
        EXPECT_FALSE(Shown(window->GetLineLabel(k)));
    // A kind without a prototype lists nothing either.
    window->OnNotify(window->GetNameBackButton(), 2, 1);
    // Kind 4 has no registered prototype; choosing it still has to work and merely leaves the list
    // empty.
    ClickCentre(window->GetKindButton(4));
    EXPECT_EQ(window->GetChosenKind(), 4);
    EXPECT_FALSE(Shown(window->GetLineLabel(0)));
}

TEST_F(DWndCreateTest, CreateSendsTheEscapedNameAndWaitsForTheReply)
{
    DWndCreate* window = OpenCreation(u"");
    ASSERT_NE(window, nullptr);
    // Kind 2 has no prototype either, which does not keep it from being sent as AvatarType=2.
    ClickCentre(window->GetKindButton(2));
    Input().TypeText("Ann & Bob");
    Pump();
    EXPECT_EQ(window->GetNameBox()->GetText(), u"Ann & Bob");
    // The server's page is held back so that the waiting view can be seen.
    m_Server.Stall("/avatar.txt");
    ClickCentre(window->GetCreateButton());
    // Waits up to 5000 ms for the request to arrive. The page is stalled, so the checks that
    // follow see the window before an answer can change it.
    ASSERT_TRUE(m_Server.WaitForRequests(1, 5000));
    const std::string request = m_Server.Requests().at(0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the rest of the request stays free.
    EXPECT_EQ(request.rfind("GET /avatar.txt?AvatarType=2&AvatarName=Ann%20:%20Bob", 0), 0u) << request;
    EXPECT_TRUE(Shown(window->GetCreatingLabel()));
    EXPECT_FALSE(Shown(window->GetErrorLabel()));
    // The name window is disabled while the reply is awaited, so the name cannot be edited or sent
    // a second time.
    EXPECT_FALSE(window->GetNameWindow()->IsEnabled());
    EXPECT_EQ(m_Controller->GetCursorIndex(), 1);
}

TEST_F(DWndCreateTest, TheReplyLogsInAfterTheServersTimeOrShowsWhyNot)
{
    const struct
    {
        const char* m_Name;
        bool m_Ok;
        int32_t m_Result;
        const char16_t* m_Text;
        bool m_LogsIn;
        // Used when the reply could not be read and so has no text of its own to show.
        const char* m_ErrorKey;  // shows the MMI text of this key; null: the reply's text
    } cases[] = {
        {"created", true, 1, u"Created", true, nullptr},
        {"refused by the server", true, 0, u"Name taken", false, nullptr},
        {"a negative result", true, -3, u"Banned", false, nullptr},
        {"no readable reply", false, 0, u"", false, "Create Unknown Error"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        DWndCreate* window = OpenCreation(u"");
        ASSERT_NE(window, nullptr);
        // Opening the window already recorded one login; it is dropped here so that only a login
        // caused by the reply counts.
        m_Logins.clear();
        ClickCentre(window->GetKindButton(0));
        // Counted beforehand because the sound recorder keeps its totals between rounds.
        const size_t music = m_Sound->Count("PlayLoadingMusic");
        // The reply is given to the window directly, with no web request, which allows an
        // unreadable one and results such as -3 to be tried.
        OnInterfaceThread([&] { window->OnCreateResult(c.m_Ok, c.m_Result, c.m_Text); });
        if (!c.m_LogsIn)
        {
            const std::u16string shown = c.m_ErrorKey ? m_Controller->GetText(c.m_ErrorKey) : c.m_Text;
            EXPECT_TRUE(Shown(window->GetErrorLabel()));
            EXPECT_EQ(window->GetErrorLabel()->GetText(), shown);
            EXPECT_EQ(window->GetErrorLabel()->GetTextColor(), DWndCreate::c_ErrorColour);
            EXPECT_FALSE(Shown(window->GetCreatingLabel()));
            EXPECT_TRUE(window->GetNameWindow()->IsEnabled());
            EXPECT_EQ(m_Controller->GetCursorIndex(), 0);
            // Runs past the whole waiting time to prove that a refusal started no login timer.
            Advance(DWndCreate::c_LoginWaitMs + 1000);
            EXPECT_TRUE(m_Logins.empty());
            // Returns to the login window so that the next round can open the creation again.
            window->OnNotify(window->GetSelectBackButton(), 2, 1);
            continue;
        }
        EXPECT_EQ(m_Sound->Count("PlayLoadingMusic"), music + 1);
        EXPECT_TRUE(window->IsWaitingForLogin());
        EXPECT_FALSE(window->IsEnabled());
        EXPECT_EQ(m_Controller->GetCursorIndex(), 1);
        // Nothing reaches the window meanwhile.
        window->OnNotify(window->GetNameBackButton(), 2, 1);
        EXPECT_TRUE(Shown(window->GetNameWindow()));
        // Stops 250 ms short of the login time; the 250 ms step below completes it exactly.
        Advance(DWndCreate::c_LoginWaitMs - 250);
        EXPECT_TRUE(m_Logins.empty());
        EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msAvatarCreation);
        const size_t ticks = m_Sound->Count("OnTick");
        // Changed before the timer fires. Code 5 would open the creation desktop again, and the
        // checks for a missing window would fail.
        m_Code = 3;
        Advance(250);
        // One sound tick, then the login window's login, which leaves the creation desktop.
        EXPECT_GE(m_Sound->Count("OnTick"), ticks + 1);
        // Exactly one login, with the name OpenCreation() had put into the login box. The window
        // pointer is not used from here on, because the controller no longer has a creation
        // window.
        EXPECT_EQ(m_Logins, std::vector<std::string>{"ann"});
        EXPECT_EQ(m_Controller->GetCreateWindow(), nullptr);
        EXPECT_EQ(m_Controller->GetHtmlClient().Sinks().m_Create, nullptr);
        // The one-shot does not come again.
        Advance(DWndCreate::c_LoginWaitMs + 1000);
        EXPECT_EQ(m_Logins.size(), 1u);
    }
}
