/*
 * Builds and runs a town hall page with one line for the defence level and one for each upgrade.
 * Create lays out the lines once, and FillPage then rewrites their texts, colours and buttons from
 * the hall's current state. Open and a matching content reply fill with reload, which also enables
 * the page, while Refresh fills without it. A click on an upgrade button sends the purchase and
 * leaves the page disabled until OnContentReply fills it again.
 */
#include "faceplate/mmi/DDialogCityDefense.h"
#include "bedrock/elements/CBaseElement.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/city/CCityData.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/market/CMarketSystem.h"

namespace
{
constexpr uint32_t c_LineFlags = DS_VISIBLE | DS_NOTEXTURE | DS_REND2TEXTR | DS_SHOWBACK | DS_NOALPHAWRITE;
constexpr uint32_t c_Centred = 5;
constexpr uint32_t c_LeftCentred = 4;
constexpr int32_t c_ControlTop = 5;
constexpr int32_t c_ControlBottom = 40;
constexpr int32_t c_ButtonTop = 12;
constexpr int32_t c_DefenceType = 6;
constexpr size_t c_StateLength = 200;

std::u16string ResourceName(const TUpgradeCost& cost, CMarketSystem* market)
{
    // Without a market, or with an index outside its list, the name from the cost table is used.
    // That copy widens char by char, so it only holds for plain ASCII names.
    if (market && cost.m_ResourceIndex >= 0 && cost.m_ResourceIndex < market->GetResourceCount())
        return market->GetResourceName(cost.m_ResourceIndex);
    return std::u16string(cost.m_ResourceName.begin(), cost.m_ResourceName.end());
}
}  // namespace

DDialogCityDefense::DDialogCityDefense()
{
    // The handler may not exist yet at this point; Create fetches the text again if it is still
    // empty.
    if (DMMIHandler* mmi = DMMIHandler::GetInstance())
        m_MaxedText = mmi->GetText("Dialog City Defense Maxed");
}

DDialogCityDefense::~DDialogCityDefense() = default;

bool DDialogCityDefense::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DDialogPage::Create(name, flags, rect, parent, id);
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return made;
    if (m_MaxedText.empty())
        m_MaxedText = mmi->GetText("Dialog City Defense Maxed");
    // 1
    (void)mmi->CreateWndFromDat(u"Dialog Box Seperator Bottom", this, 0);
    (void)mmi->CreateWndFromDat(u"Dialog Box Seperator Title", this, 0);
    m_Cancel = mmi->CreateWndFromDat(u"Dialog Box Cancel", this, 0);
    // 2
    const int32_t width = m_Rect.m_Right - m_Rect.m_Left;
    const TGfxRect upgrade{90, 0, 220, 20};
    const TGfxRect level{225, 0, 320, 20};
    const TGfxRect state{330, 0, width - 5, 20};
    m_Headers[0] = MakeHeader(u"Upgrade", upgrade, this, mmi->GetText("Dialog City Defense Upgrade Name"), c_LeftCentred);
    m_Headers[1] = MakeHeader(u"Level", level, this, mmi->GetText("Dialog City Defense Level"), c_Centred);
    m_Headers[2] = MakeHeader(u"State", state, this, mmi->GetText("Dialog City Defense State"), c_Centred);
    // 3
    for (int32_t n = 0; n < c_Lines; ++n)
    {
        TLine& line = m_Lines[size_t(n)];
        const int32_t top = c_LineTop + c_LineHeight * n;
        DWnd* back = MakeLineBack(this, c_LineFlags, TGfxRect{0, top, width, top + c_LineHeight},
                                  n % 2 == 0 ? c_EvenLine : c_OddLine);
        line.m_Back = back;
        char key[48] = {};
        (void)SNPrintf(key, sizeof(key) - 1, "Dialog City Defense Upgrade Type%d", n);
        line.m_Name = MakeLabel(u"LineName", TGfxRect{upgrade.m_Left, c_ControlTop, upgrade.m_Right, c_ControlBottom},
                                back, mmi->GetText(key), c_LeftCentred);
        line.m_Level = MakeLabel(u"LineLevel", TGfxRect{level.m_Left, c_ControlTop, level.m_Right, c_ControlBottom},
                                 back, u"0", c_Centred);
        int32_t stateRight = state.m_Right;
        if (n >= 1)
        {
            line.m_Upgrade = mmi->CreateWndFromDat(u"Dialog Box Upgrade Btn", back, 0);
            const TGfxRect r = line.m_Upgrade->GetRect();
            (void)line.m_Upgrade->Move(state.m_Right - (r.m_Right - r.m_Left), c_ButtonTop, true);
            // The button is a child of the line's back, not of the page, so its events must be
            // passed up to reach OnNotify.
            line.m_Upgrade->SetNotifyParent(true);
            // Read after the move, so the label ends 5 pixels before the button: with a state
            // right edge of 495 and a button 60 wide, the button starts at 435 and the label ends
            // at 430.
            stateRight = line.m_Upgrade->GetRect().m_Left - 5;
        }
        line.m_State = MakeLabel(u"LineState", TGfxRect{state.m_Left, c_ControlTop, stateRight, c_ControlBottom}, back,
                                 u"", c_LeftCentred);
    }
    // 4
    if (DWnd* separator = mmi->CreateWndFromDat(u"Dialog Box Seperator Bottom", m_Lines[0].m_Back, 0))
    {
        const TGfxRect r = separator->GetRect();
        (void)separator->Move(r.m_Left, c_LineHeight - (r.m_Bottom - r.m_Top), true);
    }
    m_Lines[0].m_State->SetText(mmi->GetText("Dialog City Defense Desc"));
    return made;
}

CTownHall* DDialogCityDefense::Hall()
{
    return ShownTownHall(m_Refused);
}

void DDialogCityDefense::Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
                              int32_t extra2)
{
    DDialogPage::Open(element, nonPlayer, parameter, extra1, extra2);
    // Must be cleared before FillPage, which closes the page when no hall is found and the flag is
    // set.
    m_Refused = false;
    FillPage(true);
    Refresh();
}

void DDialogCityDefense::Refresh()
{
    // A disabled page is waiting for a reply; filling it now would let EnableLines turn the
    // buttons back on and allow a second purchase.
    if (IsEnabled())
        FillPage(false);
}

void DDialogCityDefense::OnContentReply(CBaseElement* element, int32_t, int32_t value)
{
    // Replies for other elements are dropped, so they cannot end the wait for this one.
    if (!element || element->GetUniqueID() != m_NonPlayerID)
        return;
    // Zero refills and enables the page in place; any other value opens it anew with the same
    // elements and parameter but both extras zero.
    if (value == 0)
        FillPage(true);
    else
        Open(GetElement(), GetNonPlayer(), m_Parameter, 0, 0);
}

void DDialogCityDefense::EnableLines(bool enable)
{
    for (const TLine& line : m_Lines)
        for (DWnd* w : {line.m_Back, line.m_Upgrade})
            if (w)
                w->Enable(enable, true);
}

void DDialogCityDefense::FillPage(bool reload)
{
    // 1
    CTownHall* hall = Hall();
    // A missing hall closes the page only if it was refused; otherwise the old contents stay and a
    // later fill tries again.
    if (!hall)
    {
        if (m_Refused)
            Close();
        return;
    }
    // 2
    if (reload)
    {
        Enable(true, true);
        if (m_Cancel)
            m_Cancel->Enable(true, true);
    }
    // 3
    const bool control = ClientControls(*hall);
    // Runs after the page is enabled, so a player without control ends up with disabled lines but
    // a working cancel button.
    EnableLines(control);
    // 4
    CCityData* data = hall->GetCityData();
    const TCityDataRecord record = data ? data->GetRecord() : TCityDataRecord{};
    if (m_Lines[0].m_Level)
        m_Lines[0].m_Level->SetTextNumber(record.m_CurrentDevelLevel[c_DefenceType]);
    // 5
    for (int32_t t = 0; t < utUpgradeCount; ++t)
    {
        TLine& line = m_Lines[size_t(t + 1)];
        const auto type = static_cast<TUpgradeType>(t);
        // Negative means maxed, zero not buyable now, and positive buyable.
        const int c = hall->CanUpgrade(type);
        const int level = hall->GetUpgradeLevel(type);
        const TUpgradeCost& cost = CTownHall::s_UpgradeCost[t];
        bool buyable = control && c > 0;
        if (c < 0)
        {
            line.m_State->SetText(m_MaxedText);
            line.m_State->SetTextColors(c_Maxed, c_Maxed, c_Maxed, c_Maxed);
        }
        else if (cost.m_ResourceIndex < 0 || cost.m_ResourceIndex >= TCityDataRecord::c_StockPileSize)
        {
            // A cost table that names no stock cell: the line shows nothing to pay with.
            if (!m_BadResourceLogged)
                GLog(lmMMI, lsSevere, "City defense: upgrade %d is paid from cell %d; resourceIndex<STOCK_PILE_SIZE\n",
                     t, cost.m_ResourceIndex);
            // Set once and shared by all upgrades, so repeated refreshes don't flood the log.
            m_BadResourceLogged = true;
            line.m_State->SetText(u"");
            // Overrides a positive CanUpgrade, so no button is offered for a cost the page can't
            // show.
            buyable = false;
        }
        else
        {
            // Stock against the price of the next level: at level 2 with 50 per level and 120 in
            // stock, it reads "120/150" and then the resource name. The colour follows CanUpgrade,
            // not these two numbers.
            char16_t text[c_StateLength + 1] = {};
            (void)SNPrintfW(text, c_StateLength, u"%d/%d", int32_t(record.m_ResourceStock[cost.m_ResourceIndex]),
                            (level + 1) * cost.m_CostPerLevel);
            line.m_State->SetText(std::u16string(text) + u" " + ResourceName(cost, Market()));
            const uint32_t colour = c > 0 ? c_Affordable : c_TooDear;
            line.m_State->SetTextColors(colour, colour, colour, colour);
        }
        line.m_Level->SetTextNumber(level);
        if (line.m_Upgrade)
            (void)(buyable ? line.m_Upgrade->Show() : line.m_Upgrade->Hide());
    }
    // 6
    if (m_Parent)
        m_Parent->Invalidate();
}

void DDialogCityDefense::OnNotify(DWnd* sender, int32_t, int32_t)
{
    if (!sender || HideOnCancel(sender, m_Cancel))
        return;
    for (int32_t n = 1; n < c_Lines; ++n)
    {
        if (sender != m_Lines[size_t(n)].m_Upgrade)
            continue;
        // The hall is looked up again at the click, and if it is gone nothing has been locked or
        // disabled yet.
        CTownHall* hall = Hall();
        if (!hall)
            return;
        if (DMMIHandler* mmi = DMMIHandler::GetInstance())
            mmi->LockElement(hall->GetUniqueID());
        // Page, lines and cancel are all disabled before the message goes out, so no further click
        // can act until the reply.
        Enable(false, true);
        EnableLines(false);
        if (m_Cancel)
            m_Cancel->Enable(false, true);
        hall->SendUpgradeCityMsg(GetElement(), static_cast<TUpgradeType>(n - 1));
        return;
    }
}
