/*
 * Runs the dialog in which the player deals with a world element, switching between pages that are
 * all made once in Create. OpenFor stores the ids of the two elements, shrinks the chat box, has
 * ChooseTabs or a given page number select the tabs through SetVisibleTabs, then shows and opens
 * the current page. Tab clicks in OnNotify swap m_CurrentPage and reopen with the stored ids and
 * that tab's parameter. RefreshPages and OnContentReply pass updates to the current page while the
 * dialog is open. Hide and SetVisible(false) give the chat box its earlier mode back.
 */
#include "faceplate/mmi/DInfoDialog.h"
#include <memory>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/mmi/DDialogBuySell.h"
#include "faceplate/mmi/DDialogCityDefense.h"
#include "faceplate/mmi/DDialogCityDevelop.h"
#include "faceplate/mmi/DDialogCityPopulation.h"
#include "faceplate/mmi/DDialogCityStock.h"
#include "faceplate/mmi/DDialogDiplomacy.h"
#include "faceplate/mmi/DDialogEquip.h"
#include "faceplate/mmi/DDialogGeneralInfo.h"
#include "faceplate/mmi/DDialogPage.h"
#include "faceplate/mmi/DDialogStorePrice.h"
#include "faceplate/mmi/DDialogTownhall.h"
#include "faceplate/mmi/DDialogSanctuary.h"
#include "faceplate/mmi/DDialogTrade.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DButton.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/place/CMineralElement.h"

namespace
{
// Element types the page choice tests.
constexpr uint8_t c_BasicPlayerType = 5;
constexpr uint8_t c_TraderUnitType = 43;
constexpr uint8_t c_TownHallType = 56;
constexpr uint8_t c_MarketPlaceType = 58;
constexpr uint8_t c_SmithiumType = 59;
constexpr uint8_t c_WorkShopType = 60;
constexpr uint8_t c_ParnassiumType = 61;
constexpr uint8_t c_AcademiumType = 63;
// A mineral above this state is built.
constexpr int32_t c_MineralBuiltState = 25;

struct TPageRow
{
    const char16_t* m_WindowName;
    const char* m_TabKey;  // null: no tab text
};

// Indexed by TDialogPage, so the rows must keep the order of that enum. The tab text belongs to
// the page, not to the tab position: Create stores it in the page and SetVisibleTabs copies it to
// whichever button the page gets.
constexpr TPageRow c_PageRows[dtMAXdialogs] = {
    {u"Dialog CityGeneral", "Dialog Tab City General"},
    {u"Dialog CityDevelop", "Dialog Tab City Develop"},
    {u"Dialog CityStock", "Dialog Tab City Stock"},
    {u"Dialog CityPopulation", "Dialog Tab City Population"},
    {u"Dialog CityDefense", "Dialog Tab City Defense"},
    {u"Dialog BuySell", "Dialog Tab City Stock"},
    {u"Dialog StorePrice", "Dialog Tab StorePrice"},
    {u"Dialog Equip", nullptr},
    {u"Dialog Trade", nullptr},
    {u"Dialog Diplomacy", "Dialog Tab Diplomacy"},
    {u"Dialog Sanctuary", nullptr},
    {u"Dialog Mineral", nullptr},
    {u"Dialog General Info", nullptr},
    {u"Dialog Map Info", nullptr},
};

// The pages of later windows are plain pages until their classes come.
DDialogPage* MakePage(int32_t index)
{
    // Each index from 0 to 13 has its own class here; the default serves numbers outside the enum.
    // A new page needs an enum value, a row in c_PageRows and a case.
    switch (index)
    {
    case dtBuySell:
        return new DDialogBuySell();
    case dtTrade:
        return new DDialogTrade();
    case dtCityGeneral:
        return new DDialogTownhall();
    case dtStorePrice:
        return new DDialogStorePrice();
    case dtDiplomacy:
        return new DDialogDiplomacy();
    case dtSanctuary:
        return new DDialogSanctuary();
    case dtMineral:
        return new DDialogMineral();
    case dtCityDevelop:
        return new DDialogCityDevelop();
    case dtCityStock:
        return new DDialogCityStock();
    case dtCityPopulation:
        return new DDialogCityPopulation();
    case dtCityDefense:
        return new DDialogCityDefense();
    case dtEquip:
        return new DDialogEquip();
    case dtGeneralInfo:
        return new DDialogGeneralInfo();
    case dtMapInfo:
        return new DDialogMapInfo();
    default:
        return new DDialogPage();
    }
}

// The pages read elements that the distributor thread's tick changes: their callers hold
// the tick lock. A caller that does not is named once.
void CheckTickLock(const char* what)
{
    // This only checks the lock and never takes it. Without core globals or a timer there is
    // nothing to check. The flag is shared by all callers, so the first offender is logged and
    // later ones, even from another method, stay silent.
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    static bool s_Logged = false;
    if (timer && !timer->GetTickLock().IsLockedByThisThread() && !s_Logged)
    {
        s_Logged = true;
        GLog(lmMMI, lsSevere, "Info dialog: %s without the tick lock\n", what);
    }
}

bool IsOfType(CBaseElement* element, uint8_t type)
{
    return element && element->IsElementOfType(type);
}
}  // namespace

DInfoDialog::DInfoDialog() = default;

DInfoDialog::~DInfoDialog()
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    // Clears the handler's pointer only if it still names this dialog, so another one registered
    // since then is kept.
    if (mmi && mmi->GetInfoDialog() == this)
        mmi->SetInfoDialog(nullptr);
}

const char16_t* DInfoDialog::PageWindowName(int32_t index)
{
    return index >= 0 && index < dtMAXdialogs ? c_PageRows[index].m_WindowName : nullptr;
}

DDialogPage* DInfoDialog::GetPage(int32_t index) const
{
    // Null for an index out of range is what OnNotify relies on for a tab position without a page,
    // which holds -1.
    return index >= 0 && index < dtMAXdialogs ? m_Pages[size_t(index)] : nullptr;
}

bool DInfoDialog::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (mmi)
    {
        (void)mmi->CreateWndFromDat(u"Dialog Box Seperator Top", this, 0);
        m_TitleLabel = mmi->CreateWndFromDat(u"Info Dialog Name Window", this, 0);
        (void)m_TitleLabel->SetFont(mmi->GetFont(DMMIHandler::mfBig));
    }
    const int32_t width = m_Rect.m_Right - m_Rect.m_Left;
    const int32_t height = m_Rect.m_Bottom - m_Rect.m_Top;
    // Page area in the dialog's own coordinates, below the title and the tab row. A dialog of 400
    // by 500 gives left 2, top 77, right 398, bottom 497.
    const TGfxRect pageRect{2, 77, width - 2, height - 3};
    for (int32_t i = 0; i < dtMAXdialogs; ++i)
    {
        DDialogPage* page = MakePage(i);
        (void)page->Create(c_PageRows[i].m_WindowName, c_PageFlags, &pageRect, this, 0);
        // Rows without a key leave the page's text unset; in the tab sets chosen here Equip,
        // Trade, Sanctuary and Mineral are not combined with other pages.
        if (c_PageRows[i].m_TabKey && mmi)
            page->SetText(mmi->GetText(c_PageRows[i].m_TabKey));
        m_Pages[size_t(i)] = page;
    }
    if (mmi)
    {
        // One rectangle serves twice: its size gives the buttons' width and height, and the
        // rectangle itself is the texture area for all four button images.
        const TGfxRect tab = mmi->GetRect(u"Options Tab Pos", u"loc");
        const int32_t w = tab.m_Right - tab.m_Left;
        const int32_t h = tab.m_Bottom - tab.m_Top;
        int32_t left = c_TabLeft;
        for (int32_t i = 0; i < c_Tabs; ++i)
        {
            const TGfxRect button{left, c_TabTop, left + w, c_TabTop + h};
            auto* made = new DButton();
            (void)made->CreateButton(u"Dialog Tab", c_TabFlags, &button, this, 0, false, true, true, false);
            made->SetTextures(mmi->GetWindowTexture(), &tab, &tab, &tab, &tab);
            m_TabButtons[size_t(i)] = made;
            // With tabs 60 wide the left edges run 5, 67, 129 and so on: the previous right edge
            // plus c_TabGap.
            left = button.m_Right + c_TabGap;
        }
        m_CloseButton = mmi->CreateWndFromDat(u"Info Screen Minimize Button", this, 0);
    }
    return made;
}

CBaseElement* DInfoDialog::Element() const
{
    // Looked up at each use instead of keeping a pointer, as the element can go away while the
    // dialog stays open. Callers must expect null.
    return m_ElementID == NullElementID ? nullptr : dynamic_cast<CBaseElement*>(FindElementByID(m_ElementID));
}

CBaseElement* DInfoDialog::NonPlayer() const
{
    return m_NonPlayerID == NullElementID ? nullptr : dynamic_cast<CBaseElement*>(FindElementByID(m_NonPlayerID));
}

// Both refusals come before anything is changed, so a rejected call leaves the page, the ids and
// the chat mode alone. While the dialog is open only dtGeneralInfo gets through; page -1 is
// refused as well. A dialog that is fading out counts as closed.
bool DInfoDialog::OpenFor(CBaseElement* element, CBaseElement* nonPlayer, int32_t page, int32_t parameter,
                          int32_t extra1, int32_t extra2)
{
    CheckTickLock("OpenFor");
    // 1, 2
    if (IsOpen() && page != dtGeneralInfo)
        return false;
    if (DDialogPage::IsDeadFighter(element) || DDialogPage::IsDeadFighter(nonPlayer))
        return false;
    // 3: a re-open of the open dialog keeps the mode from before it opened.
    if (m_ChatBox)
    {
        if (!IsOpen())
            m_ChatMode = m_ChatBox->GetMode();
        // Caps the mode at 1 without enlarging a smaller one: 2 becomes 1, while 0 stays 0.
        // m_ChatMode keeps the uncapped value for RestoreChatMode.
        m_ChatBox->SetMode(m_ChatMode < 1 ? m_ChatMode : 1, false);
    }
    // 4
    m_ElementID = element ? element->GetUniqueID() : NullElementID;
    m_NonPlayerID = nonPlayer ? nonPlayer->GetUniqueID() : NullElementID;
    if (m_CloseButton)
        (void)m_CloseButton->Show();
    for (DDialogPage* p : m_Pages)
        if (p)
            (void)p->Hide();
    // 5
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    SetTitle(mmi ? mmi->GetElementName(nonPlayer) : std::u16string());
    // 6, 7
    if (page == -1)
    {
        // ChooseTabs may replace the parameter that the page is opened with below. When nothing
        // fits, Hide also undoes the chat box change of step 3.
        if (!ChooseTabs(element, nonPlayer, parameter))
        {
            (void)Hide();
            return false;
        }
    }
    else
        SetVisibleTabs(page, -2, -2, -2, -2, -2);
    // 8: shown first, so a page that refuses its elements can close the dialog again.
    (void)m_CurrentPage->Show();
    (void)Show();
    // Over the windows made after it (the chat box), which would otherwise cover and take
    // the clicks on its top.
    BringToFront();
    m_CurrentPage->Open(element, nonPlayer, parameter, extra1, extra2);
    return true;
}

int32_t DInfoDialog::PageForDoubleClick(CBaseElement& element)
{
    if (element.IsElementOfType(cetSanctuary))
        return dtSanctuary;
    if (element.IsElementOfType(cetMineral))
    {
        auto* mineral = dynamic_cast<CMineralElement*>(&element);
        // The state must be above 25, so 26 counts as built and 25 does not. A built mineral with
        // no elements in its area still opens nothing.
        const bool built = int32_t(element.GetElementState()) > c_MineralBuiltState;
        return mineral && built && mineral->HasElementsInArea() ? int32_t(dtMineral) : c_NoPage;
    }
    if (element.IsElementOfType(c_TownHallType) || element.IsElementOfType(c_MarketPlaceType))
        return -1;
    return c_NoPage;
}

// The first matching rule wins, so the order of the tests matters. Each path that returns true has
// gone through SetVisibleTabs, which OpenFor needs for a valid m_CurrentPage.
bool DInfoDialog::ChooseTabs(CBaseElement* element, CBaseElement* nonPlayer, int32_t& parameter)
{
    if (element && element == nonPlayer && element->IsElementOfType(cetCityPlayer))
    {
        SetVisibleTabs(dtGeneralInfo, dtDiplomacy, -2, -2, -2, -2);
        // Must follow SetVisibleTabs, which zeroes the tab parameters. The same value goes to
        // `parameter` for the first open and to the tab for a later click back to it.
        m_TabParameters[0] = 2;
        parameter = 2;
        return true;
    }
    if (element && element == nonPlayer && element->IsElementOfType(c_BasicPlayerType))
    {
        SetVisibleTabs(dtDiplomacy, dtGeneralInfo, -2, -2, -2, -2);
        // Opened ahead of any click because RefreshPages also refreshes this page while it merely
        // sits on a tab, so it needs its elements by then.
        m_Pages[dtGeneralInfo]->Open(element, nonPlayer, 6, 0, 0);
        m_TabParameters[1] = 6;
        parameter = 0;
        return true;
    }
    // Stands before the hostility test, so a town hall gets its six tabs whoever owns it.
    if (IsOfType(nonPlayer, c_TownHallType))
    {
        SetVisibleTabs(dtCityGeneral, dtCityDefense, dtCityDevelop, dtCityStock, dtCityPopulation, dtDiplomacy);
        return true;
    }
    if (!nonPlayer)
        return false;
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    CEngineElement* owner = nonPlayer->GetOwnerPtr();
    // Elements of a hostile owner are refused from here on. The test does not apply to the
    // client's own elements, without a client player, or when the client is the world player
    // itself.
    if (owner != client && client && client->GetUniqueID() != WorldElementID &&
        DDialogPage::OwnerHostility(nonPlayer) >= DDialogPage::c_HostileFrom)
        return false;
    if (nonPlayer->IsElementOfType(cetNPCUnit))
    {
        SetVisibleTabs(dtGeneralInfo, -2, -2, -2, -2, -2);
        m_TabParameters[0] = 5;
        parameter = 5;
        return true;
    }
    if (nonPlayer->IsElementOfType(c_MarketPlaceType) || nonPlayer->IsElementOfType(cetStore))
    {
        // A trader gets the buy and sell page, plus the price page if it has the same owner as the
        // store. With another element, or none, the stock page shows alone.
        if (IsOfType(element, c_TraderUnitType))
        {
            if (element->GetOwnerPtr() == owner)
                SetVisibleTabs(dtBuySell, dtStorePrice, -2, -2, -2, -2);
            else
                SetVisibleTabs(dtBuySell, -2, -2, -2, -2, -2);
        }
        else
            SetVisibleTabs(dtCityStock, -2, -2, -2, -2, -2);
        return true;
    }
    if (IsOfType(element, c_TraderUnitType) && nonPlayer->IsElementOfType(c_TraderUnitType))
    {
        DMMIHandler* mmi = DMMIHandler::GetInstance();
        // Both sides are traders here, and the target must also belong to the player; otherwise
        // the refusal is logged and the dialog does not open.
        if (!mmi || !mmi->IsElementMine(nonPlayer))
        {
            GLog(lmMMI, lsSevere, "Trade dialog refused: DMH.IsElementMine(nonPlayer) does not hold for %I64X\n",
                 nonPlayer->GetUniqueID());
            return false;
        }
        SetVisibleTabs(dtTrade, -2, -2, -2, -2, -2);
        return true;
    }
    if (nonPlayer->IsElementOfType(c_AcademiumType))
    {
        // This building needs a hero as the acting element, while the three tested below accept a
        // cetRaceUnit; all of them lead to the same equip page.
        if (!IsOfType(element, cetHeroUnit))
            return false;
        SetVisibleTabs(dtEquip, -2, -2, -2, -2, -2);
        return true;
    }
    if (nonPlayer->IsElementOfType(c_ParnassiumType) || nonPlayer->IsElementOfType(c_SmithiumType) ||
        nonPlayer->IsElementOfType(c_WorkShopType))
    {
        if (!IsOfType(element, cetRaceUnit))
            return false;
        SetVisibleTabs(dtEquip, -2, -2, -2, -2, -2);
        return true;
    }
    return false;
}

void DInfoDialog::SetVisibleTabs(int32_t t0, int32_t t1, int32_t t2, int32_t t3, int32_t t4, int32_t t5)
{
    const std::array<int32_t, c_Tabs> tabs{t0, t1, t2, t3, t4, t5};
    // Clears what the previous set of tabs left behind, so callers write their own parameters
    // after this call.
    m_TabParameters.fill(0);
    int32_t count = 0;
    int32_t current = -1;
    // With a single entry `current` ends as that page whatever its position; with several it is
    // found anew below.
    for (const int32_t t : tabs)
        if (t >= 0)
        {
            ++count;
            current = t;
        }
    QV_ASSERT_TEXT(count > 0, "MMI Dialog opened with 0 visible tabs", lmMMI);
    if (count == 1)
    {
        QV_ASSERT_TEXT(current >= 0 && current < dtMAXdialogs, "visibleTabIndex>=0 && visibleTabIndex<dtMAXdialogs",
                       lmMMI);
        // A lone page shows without a tab row. Clearing its button matters for the general info
        // page, whose button tells RefreshPages that it sits on a tab.
        m_Pages[size_t(current)]->SetTabButton(nullptr);
        for (int32_t i = 0; i < c_Tabs; ++i)
        {
            m_TabPages[size_t(i)] = -1;
            if (m_TabButtons[size_t(i)])
                (void)m_TabButtons[size_t(i)]->Hide();
        }
    }
    else
    {
        // From here the first non-negative entry becomes the current page. For 9, 12, -2, -2, -2,
        // -2 page 9 is current with its tab pressed, page 12 gets the second tab unpressed, and
        // the other four buttons are hidden.
        current = -1;
        for (int32_t i = 0; i < c_Tabs; ++i)
        {
            const int32_t t = tabs[size_t(i)];
            DWnd* button = m_TabButtons[size_t(i)];
            if (t < 0)
            {
                m_TabPages[size_t(i)] = -1;
                if (button)
                    (void)button->Hide();
                continue;
            }
            QV_ASSERT_TEXT(t < dtMAXdialogs, "visibleTabIndex>=0 && visibleTabIndex<dtMAXdialogs", lmMMI);
            SetPressed(i, current < 0);
            if (current < 0)
                current = t;
            m_TabPages[size_t(i)] = t;
            m_Pages[size_t(t)]->SetTabButton(button);
            if (button)
            {
                button->SetText(m_Pages[size_t(t)]->GetText());
                (void)button->Show();
            }
        }
    }
    // Hides the old page along with the rest; the new current page is shown by the caller.
    for (DDialogPage* p : m_Pages)
        if (p)
            (void)p->Hide();
    m_CurrentPage = m_Pages[size_t(current)];
}

void DInfoDialog::SetPressed(int32_t tab, bool pressed)
{
    m_TabPressed[size_t(tab)] = pressed;
    if (auto* button = dynamic_cast<DButton*>(m_TabButtons[size_t(tab)]))
        button->SetPressed(pressed);
}

void DInfoDialog::OnNotify(DWnd* sender, int32_t, int32_t)
{
    // A null sender would otherwise match a close or tab button that was not made.
    if (!sender)
        return;
    if (sender == m_CloseButton)
    {
        // Closing is left to the page, so it can do its own work first; the dialog does not hide
        // itself here.
        if (m_CurrentPage)
            m_CurrentPage->Close();
        return;
    }
    for (int32_t i = 0; i < c_Tabs; ++i)
    {
        if (sender != m_TabButtons[size_t(i)])
            continue;
        for (int32_t j = 0; j < c_Tabs; ++j)
            if (j != i)
                SetPressed(j, false);
        // The pressed states are set before the page is compared, so a click on the tab already
        // showing keeps it pressed and does not reopen its page.
        SetPressed(i, true);
        DDialogPage* page = GetPage(m_TabPages[size_t(i)]);
        if (!page || page == m_CurrentPage)
            return;
        if (m_CurrentPage)
            (void)m_CurrentPage->Hide();
        m_CurrentPage = page;
        // The elements are looked up afresh and may be null by now. The extra values given to
        // OpenFor are not kept, so a page reached by its tab gets zeros for them.
        page->Open(Element(), NonPlayer(), m_TabParameters[size_t(i)], 0, 0);
        (void)page->Show();
        Invalidate();
        return;
    }
}

void DInfoDialog::RefreshPages(int32_t)
{
    if (!IsOpen() || !m_CurrentPage)
        return;
    CheckTickLock("RefreshPages");
    m_CurrentPage->Refresh();
    DDialogPage* info = m_Pages[dtGeneralInfo];
    // The dialog is tested again because the refresh above may have closed it. The general info
    // page is refreshed in the background only while it has a tab; when it is the current page it
    // has already had its turn.
    if (IsOpen() && info && info != m_CurrentPage && info->GetTabButton())
        info->Refresh();
}

void DInfoDialog::SetTitle(std::u16string_view text)
{
    if (m_TitleLabel)
        m_TitleLabel->SetText(text);
}

void DInfoDialog::OnContentReply(CBaseElement* element, int32_t kind, int32_t value)
{
    CheckTickLock("OnContentReply");
    // Replies that arrive after the dialog has closed, or while it fades out, are dropped.
    if (m_CurrentPage && IsOpen())
        m_CurrentPage->OnContentReply(element, kind, value);
}

void DInfoDialog::SetTradeState(int32_t state)
{
    // Before Create the page pointer is null, the cast gives null and the state is dropped.
    if (auto* trade = dynamic_cast<DDialogTrade*>(m_Pages[dtTrade]))
        trade->SetTradeState(state);
}

void DInfoDialog::RestoreChatMode()
{
    if (m_ChatBox)
        m_ChatBox->SetMode(m_ChatMode, false);
}

bool DInfoDialog::Hide()
{
    // Takes the general info page off its tab, so RefreshPages does not count it as present when
    // the dialog next opens with other tabs.
    if (m_Pages[dtGeneralInfo])
        m_Pages[dtGeneralInfo]->SetTabButton(nullptr);
    // The page is told before the window itself hides. This also runs when OpenFor gives up, and
    // m_CurrentPage is then still the page of an earlier open, or null if there was none.
    if (m_CurrentPage)
        m_CurrentPage->OnHide();
    const bool hidden = DWnd::Hide();
    RestoreChatMode();
    return hidden;
}

bool DInfoDialog::SetVisible(bool visible)
{
    // Covers closing by visibility alone, which does not pass through the Hide above; setting the
    // same mode twice would do no harm to m_ChatMode, as it is only read here.
    if (!visible)
        RestoreChatMode();
    return DWnd::SetVisible(visible);
}
