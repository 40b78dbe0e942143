/*
 * Checks the information dialog's behaviour without drawing it: the layout of pages and tabs, the
 * page chosen for a pair of elements, and the reasons for refusing or closing. OpenFor takes the
 * player's element, the element it deals with and, if wanted, a page and its parameter. A
 * successful opening sets the chat to mode 1 and a closing brings back mode 2, so the chat mode is
 * checked along with the page. Refresh is where an open page notices that its elements died or
 * that their owners are at war.
 */
#include <gtest/gtest.h>
#include <functional>
#include <vector>
#include "faceplate/mmi/tests/TInfoDialogFixture.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/city/CAcademium.h"
#include "rulebook/city/CMarketPlace.h"
#include "rulebook/city/CSmithium.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/place/CMineralElement.h"
#include "rulebook/place/CSanctuary.h"
#include "rulebook/players/CCityPlayer.h"
#include "rulebook/unit/CHeroUnit.h"
#include "rulebook/unit/CNPCUnit.h"

namespace
{
class DInfoDialogTest : public TInfoDialogFixture
{
protected:
    // Builds the message a page is expected to leave, by putting the name into the text stored
    // under the key. The limit of 199 in a zeroed buffer of 200 keeps the last character 0.
    std::u16string Filled(const char* key, const std::u16string& name) const
    {
        char16_t text[200] = {};
        (void)SNPrintfW(text, 199, Text(key).c_str(), name);
        return text;
    }
};
}  // namespace

TEST_F(DInfoDialogTest, TheFactoryBuildsFourteenPagesSixTabsAndTheCloseButton)
{
    const TGfxRect dialog = m_Dialog->GetRect();
    for (int32_t i = 0; i < dtMAXdialogs; ++i)
    {
        SCOPED_TRACE(i);
        DDialogPage* page = m_Dialog->GetPage(i);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetName(), DInfoDialog::PageWindowName(i));
        EXPECT_EQ(page->GetParent(), m_Dialog);
        // Page rectangles are relative to the dialog, so the right and bottom edges come from its
        // width and height. In a dialog of 400 by 300 a page would span 2, 77 to 398, 297.
        const TGfxRect r = page->GetRect();
        EXPECT_EQ(r.m_Left, 2);
        EXPECT_EQ(r.m_Top, 77);
        EXPECT_EQ(r.m_Right, dialog.m_Right - dialog.m_Left - 2);
        EXPECT_EQ(r.m_Bottom, dialog.m_Bottom - dialog.m_Top - 3);
    }
    EXPECT_EQ(m_Dialog->GetPage(dtCityGeneral)->GetText(), Text("Dialog Tab City General"));
    EXPECT_EQ(m_Dialog->GetPage(dtBuySell)->GetText(), Text("Dialog Tab City Stock"));
    // The trade page has no tab caption, so an empty text is the expected result here and not a
    // failed lookup.
    EXPECT_TRUE(m_Dialog->GetPage(dtTrade)->GetText().empty());
    const TGfxRect tab = m_Controller->GetRect(u"Options Tab Pos", u"loc");
    // Each tab starts 2 pixels after the end of the one before. With tabs 60 wide the left edges
    // would be 5, 67 and 129.
    int32_t left = 5;
    for (int32_t i = 0; i < DInfoDialog::c_Tabs; ++i)
    {
        SCOPED_TRACE(i);
        const TGfxRect r = m_Dialog->GetTabButton(i)->GetRect();
        EXPECT_EQ(r.m_Left, left);
        EXPECT_EQ(r.m_Top, 48);
        EXPECT_EQ(r.m_Right - r.m_Left, tab.m_Right - tab.m_Left);
        EXPECT_EQ(r.m_Bottom - r.m_Top, tab.m_Bottom - tab.m_Top);
        EXPECT_EQ(m_Dialog->GetTabButton(i)->GetFlags(), 0x170u);
        left = r.m_Right + 2;
    }
    ASSERT_NE(m_Dialog->GetCloseButton(), nullptr);
    EXPECT_EQ(m_Dialog->GetCloseButton()->GetName(), u"Info Screen Minimize Button");
    EXPECT_EQ(m_Dialog->GetTitleLabel()->GetName(), u"Info Dialog Name Window");
}

TEST_F(DInfoDialogTest, TheTabsFollowTheElementsKinds)
{
    // Elements of m_Avatar are the player's own and those of m_Monsters are foreign; which page
    // opens depends on this as well as on the class.
    CTownHall* hall = Fighter<CTownHall>(0x7101, *m_Monsters, 42, 42);
    CStoreElement* ownStore = Fighter<CStoreElement>(0x7102, *m_Avatar, 40, 42);
    CMarketPlace* market = Fighter<CMarketPlace>(0x7103, *m_Monsters, 43, 42);
    CCityPlayer* city = Make<CCityPlayer>(0x7104);
    CNPCUnit* npc = Fighter<CNPCUnit>(0x7105, *m_Monsters, 44, 42);
    CAcademium* academium = Fighter<CAcademium>(0x7106, *m_Avatar, 45, 42);
    CSmithium* smithium = Fighter<CSmithium>(0x7107, *m_Avatar, 46, 42);
    CHeroUnit* hero = Fighter<CHeroUnit>(0x7108, *m_Avatar, 45, 43);
    CRaceUnit* race = Fighter<CRaceUnit>(0x7109, *m_Avatar, 46, 43);
    CTraderUnit* ownTrader = Trader(0x710A, *m_Avatar, 40, 39);
    // In refused rows the tabs, page and parameter are not looked at, as the loop goes on before
    // reaching them.
    struct TCase
    {
        const char* m_Name;
        CBaseElement* m_Element;
        CBaseElement* m_NonPlayer;
        bool m_Opens;
        std::vector<int32_t> m_Tabs;  // the shown tab buttons' pages
        int32_t m_Current;
        int32_t m_Parameter;  // of the current page
    };
    // Numbers in the tab lists are page indices in the order of the buttons, so a town hall's
    // second tab leads to page 4. Page 5 is buying and selling, 9 diplomacy and 12 general
    // information. A dialog with a single page shows no tab at all, hence the many empty lists.
    // The element on the player's side matters too: an academium opens for a hero but not for a
    // race unit, and a smithium opens for a race unit but not for a trader.
    const TCase cases[] = {
        {"a town hall", m_Mine, hall, true, {0, 4, 1, 2, 3, 9}, 0, 0},
        {"a trader at a store of its owner", m_Mine, ownStore, true, {5, 6}, 5, 0},
        {"a trader at a foreign store", m_Mine, m_Store, true, {}, 5, 0},
        {"a market place without a trader", nullptr, market, true, {}, 2, 0},
        {"a market place with a unit that is no trader", race, market, true, {}, 2, 0},
        {"the city player itself", city, city, true, {12, 9}, 12, 2},
        {"the client's avatar itself", m_Avatar, m_Avatar, true, {9, 12}, 9, 0},
        {"an NPC unit", m_Mine, npc, true, {}, 12, 5},
        {"two own traders", m_Mine, ownTrader, true, {}, 8, 0},
        {"a trader to a foreign trader", ownTrader, m_Other, false, {}, -1, 0},
        {"an academium with a hero", hero, academium, true, {}, 7, 0},
        {"an academium with a race unit", race, academium, false, {}, -1, 0},
        {"a smithium with a race unit", race, smithium, true, {}, 7, 0},
        {"a smithium with a trader", m_Mine, smithium, false, {}, -1, 0},
        {"a plain fighting element", m_Mine, m_B, false, {}, -1, 0},
    };
    for (const TCase& c : cases)
    {
        // The dialog is hidden before each row, since an open one would turn down every page but
        // general information.
        SCOPED_TRACE(c.m_Name);
        (void)m_Dialog->Hide();
        EXPECT_EQ(OpenFor(c.m_Element, c.m_NonPlayer), c.m_Opens);
        EXPECT_EQ(m_Dialog->IsOpen(), c.m_Opens);
        if (!c.m_Opens)
            continue;
        EXPECT_EQ(ShownTabs(), c.m_Tabs);
        EXPECT_EQ(CurrentIndex(), c.m_Current);
        EXPECT_TRUE(m_Dialog->GetCurrentPage()->IsVisible());
        EXPECT_EQ(m_Dialog->GetCurrentPage()->GetParameter(), c.m_Parameter);
        EXPECT_EQ(m_Dialog->GetCurrentPage()->GetNonPlayerID(), c.m_NonPlayer->GetUniqueID());
        // The town hall page and the information page write their own titles.
        if (c.m_Current != dtCityGeneral && c.m_Current != dtGeneralInfo)
        {
            EXPECT_EQ(m_Dialog->GetTitleLabel()->GetText(), c.m_NonPlayer->GetName());
        }
        // Exactly one page may be visible; a page left over from an earlier row would fail here.
        for (int32_t i = 0; i < dtMAXdialogs; ++i)
            EXPECT_EQ(m_Dialog->GetPage(i)->IsVisible(), i == c.m_Current) << i;
        // With several tabs the first one belongs to the page opened, so it alone starts out
        // pressed.
        if (c.m_Tabs.size() > 1)
        {
            EXPECT_TRUE(m_Dialog->IsTabPressed(0));
            EXPECT_FALSE(m_Dialog->IsTabPressed(1));
            // The information page's tab shows its web page's title instead.
            if (c.m_Tabs[0] != dtGeneralInfo)
            {
                EXPECT_EQ(m_Dialog->GetTabButton(0)->GetText(), m_Dialog->GetPage(c.m_Tabs[0])->GetText());
            }
        }
    }
    // The avatar's own dialog: general information is opened at once with 6 and keeps it
    // for its tab; the city player's first tab carries 2.
    (void)m_Dialog->Hide();
    ASSERT_TRUE(OpenFor(m_Avatar, m_Avatar));
    EXPECT_EQ(m_Dialog->GetPage(dtGeneralInfo)->GetParameter(), 6);
    EXPECT_EQ(m_Dialog->GetTabParameter(1), 6);
    EXPECT_EQ(m_Dialog->GetPage(dtGeneralInfo)->GetTabButton(), m_Dialog->GetTabButton(1));
    (void)m_Dialog->Hide();
    // Hiding must cut the link between page and tab button, because the next opening may give the
    // same button to another page: general information is second for the avatar and first for the
    // city player.
    EXPECT_EQ(m_Dialog->GetPage(dtGeneralInfo)->GetTabButton(), nullptr);
    ASSERT_TRUE(OpenFor(city, city));
    EXPECT_EQ(m_Dialog->GetTabParameter(0), 2);
}

TEST_F(DInfoDialogTest, AHostileOwnerOrADeadElementOpensNothing)
{
    // The limit lies between 127 and 128: from 128 on the owner counts as hostile and the dialog
    // stays shut.
    SetHostility(128);
    EXPECT_FALSE(OpenFor(m_Mine, m_Store));
    EXPECT_FALSE(m_Dialog->IsOpen());
    // A refused opening must not leave the chat small, as no closing would follow to restore it.
    EXPECT_EQ(m_Chat.m_Mode, 2) << "the chat mode is back";
    SetHostility(127);
    m_Store->SetElementState(esDead);
    EXPECT_FALSE(OpenFor(m_Mine, m_Store));
    // The store is revived before the trader dies, so that the next refusal can only come from the
    // trader. The last opening then proves that nothing else stood in the way.
    m_Store->SetElementState(static_cast<TElementState>(26));
    m_Mine->SetElementState(esDead);
    EXPECT_FALSE(OpenFor(m_Mine, m_Store));
    m_Mine->SetElementState(esThinking);
    EXPECT_TRUE(OpenFor(m_Mine, m_Store));
    EXPECT_FALSE(m_Chat.m_Saved);
}

TEST_F(DInfoDialogTest, AVisibleDialogTakesOnlyTheGeneralInformationPage)
{
    ASSERT_TRUE(OpenFor(m_Mine, m_Store));
    EXPECT_EQ(m_Chat.m_Mode, 1) << "the chat is made small while the dialog is open";
    // The avatar with itself is a pair that opens a closed dialog, so it is the open one that
    // refuses here. Even -1, which leaves the choice of page to the dialog, is turned down, and
    // the shown page stays untouched.
    for (const int32_t page : {-1, 0, 5, 8, 13})
    {
        SCOPED_TRACE(page);
        EXPECT_FALSE(OpenFor(m_Avatar, m_Avatar, page));
        EXPECT_EQ(CurrentIndex(), dtBuySell);
    }
    // The one exception. Asking for this page by number also drops the tabs that the avatar's own
    // dialog would otherwise show.
    EXPECT_TRUE(OpenFor(m_Avatar, m_Avatar, dtGeneralInfo, 3));
    EXPECT_EQ(CurrentIndex(), dtGeneralInfo);
    EXPECT_EQ(m_Dialog->GetCurrentPage()->GetParameter(), 3);
    EXPECT_TRUE(ShownTabs().empty());
    (void)m_Dialog->Hide();
    EXPECT_EQ(m_Chat.m_Mode, 2);
    EXPECT_FALSE(m_Chat.m_Saved);
}

TEST_F(DInfoDialogTest, ATabClickOpensItsPageWithItsParameterAndTheShownOneChangesOnlyThePressedLooks)
{
    ASSERT_TRUE(OpenFor(m_Avatar, m_Avatar));
    ASSERT_EQ(CurrentIndex(), dtDiplomacy);
    DDialogPage* diplomacy = m_Dialog->GetCurrentPage();
    // A click on the shown page's tab after another tab was pressed.
    m_Dialog->OnNotify(m_Dialog->GetTabButton(0), 2, 0);
    EXPECT_EQ(m_Dialog->GetCurrentPage(), diplomacy);
    EXPECT_TRUE(m_Dialog->IsTabPressed(0));
    EXPECT_FALSE(m_Dialog->IsTabPressed(1));
    m_Dialog->OnNotify(m_Dialog->GetTabButton(1), 2, 0);
    EXPECT_EQ(CurrentIndex(), dtGeneralInfo);
    // The click itself carries no parameter; the 6 was stored for the tab when the dialog was
    // opened.
    EXPECT_EQ(m_Dialog->GetCurrentPage()->GetParameter(), 6);
    EXPECT_FALSE(diplomacy->IsVisible());
    EXPECT_TRUE(m_Dialog->GetCurrentPage()->IsVisible());
    EXPECT_FALSE(m_Dialog->IsTabPressed(0));
    EXPECT_TRUE(m_Dialog->IsTabPressed(1));
    // Another window's notice does not reach the dialog's parent or change the page.
    DWnd stranger;
    m_Dialog->OnNotify(&stranger, 2, 0);
    EXPECT_EQ(CurrentIndex(), dtGeneralInfo);
    // The close button closes through the page.
    m_Dialog->OnNotify(m_Dialog->GetCloseButton(), 2, 0);
    EXPECT_FALSE(m_Dialog->IsOpen());
    EXPECT_EQ(m_Chat.m_Mode, 2);
}

TEST_F(DInfoDialogTest, APageClosesWhenItsElementsDieOrTheOwnerGoesToWar)
{
    // The functions capture by reference and change the fixture's own elements. Every change
    // therefore needs its undo, or the next row could not open the dialog for the same pair.
    struct TCase
    {
        const char* m_Name;
        std::function<void()> m_Change;
        std::function<void()> m_Undo;
        const char* m_Key;
        CBaseElement* m_Named;
    };
    // Hostility 160 is past the limit of 128 and 64 is well below it. For war the message names
    // the store and not its owner.
    const TCase cases[] = {
        {"the store dies", [&] { m_Store->SetElementState(esDead); },
         [&] { m_Store->SetElementState(static_cast<TElementState>(26)); }, "Dialog Base Cancel Die", m_Store},
        {"the trader dies", [&] { m_Mine->SetElementState(esDead); }, [&] { m_Mine->SetElementState(esThinking); },
         "Dialog Base Cancel Die", m_Mine},
        {"war with the store's owner", [&] { SetHostility(160); }, [&] { SetHostility(64); },
         "Dialog Base Cancel War", m_Store},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        ASSERT_TRUE(OpenFor(m_Mine, m_Store));
        // A first refresh with nothing changed must keep the dialog open; otherwise the closing
        // below would prove nothing about the change.
        Refresh();
        EXPECT_TRUE(m_Dialog->IsOpen()) << "nothing changed yet";
        c.m_Change();
        // The refresh after the change does the closing, leaves the message naming the element
        // concerned, and gives the chat its mode back.
        Refresh();
        EXPECT_FALSE(m_Dialog->IsOpen());
        EXPECT_EQ(m_Controller->GetLastMessageLine(), Filled(c.m_Key, c.m_Named->GetName()));
        EXPECT_EQ(m_Chat.m_Mode, 2);
        c.m_Undo();
    }
}

TEST_F(DInfoDialogTest, AHiddenDialogNeitherRefreshesNorTakesReplies)
{
    ASSERT_TRUE(OpenFor(m_Mine, m_Store));
    (void)m_Dialog->Hide();
    // On an open dialog this death would close the page with a message at the next refresh. The
    // message line staying the same therefore shows that a hidden dialog skips the check.
    m_Store->SetElementState(esDead);
    const std::u16string before = m_Controller->GetLastMessageLine();
    Refresh();
    m_Dialog->OnContentReply(m_Store, 0, 0);
    EXPECT_EQ(m_Controller->GetLastMessageLine(), before);
    EXPECT_FALSE(m_Dialog->IsOpen());
}

namespace
{
// A mineral whose area answers as the test says.
class TAnsweringMineral final : public CMineralElement
{
public:
    using CMineralElement::CMineralElement;
    // Replaces the real search of the area, so that a row can choose the answer without placing
    // elements around the mineral.
    bool HasElementsInArea() override { return m_Answers; }
    bool m_Answers = true;
};
}  // namespace

TEST_F(DInfoDialogTest, ADoubleClickOpensSanctuariesBuiltMineralsTownHallsAndMarketPlaces)
{
    CSanctuary* sanctuary = Fighter<CSanctuary>(0x7201, *m_Monsters, 42, 44);
    TAnsweringMineral* mineral = Fighter<TAnsweringMineral>(0x7202, *m_Monsters, 43, 44);
    CTownHall* hall = Fighter<CTownHall>(0x7203, *m_Monsters, 44, 44);
    CMarketPlace* market = Fighter<CMarketPlace>(0x7204, *m_Monsters, 45, 44);
    struct TCase
    {
        const char* m_Name;
        CBaseElement* m_Element;
        TElementState m_State;
        bool m_Answers;
        int32_t m_Page;
    };
    // A mineral needs both state 26 and a positive answer, and two rows each take away one of
    // them. The value -1 does not refuse: passed on to the opening, it leaves the page to the
    // dialog's own choice by element. Rows with c_NoPage open nothing, even though a store does
    // have a page when a trader deals with it.
    const TCase cases[] = {
        {"a sanctuary", sanctuary, esThinking, true, dtSanctuary},
        {"a built mineral that answers", mineral, TElementState(26), true, dtMineral},
        {"a built mineral that does not", mineral, TElementState(26), false, DInfoDialog::c_NoPage},
        {"a mineral not yet built", mineral, TElementState(25), true, DInfoDialog::c_NoPage},
        {"a town hall", hall, esThinking, true, -1},
        {"a market place", market, esThinking, true, -1},
        {"a store", m_Store, esThinking, true, DInfoDialog::c_NoPage},
        {"a unit", m_Mine, esThinking, true, DInfoDialog::c_NoPage},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Rows share the mineral, so both state and answer are set anew each time. The answer has
        // a bearing on the mineral rows only.
        c.m_Element->SetElementState(c.m_State);
        mineral->m_Answers = c.m_Answers;
        // Called on the class with just the element, so the choice depends on that element and not
        // on a selected unit or an open dialog.
        EXPECT_EQ(DInfoDialog::PageForDoubleClick(*c.m_Element), c.m_Page);
    }
}
