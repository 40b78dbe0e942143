/*
 * Builds a tabbed side window whose pages share one rectangle, and routes each tab click to the
 * page it stands for. Create makes the tab buttons and pages once; SetTabs then assigns page
 * numbers to the four positions, with 0 meaning empty. Both SetTabs and SetElement can press a tab
 * in code, while OnNotify does the switching: it hides the other pages, shows the chosen one and
 * passes it the owner's current element through SetElement. The position table and the current
 * position are the state these methods share, and a negative current position means no tab is
 * chosen yet.
 */
#include "faceplate/mmi/DInfoExpanded.h"
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "faceplate/mmi/DInfoMultiSelect.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DButton.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"

namespace
{
constexpr int32_t c_EmptyColour = -1;
constexpr uint32_t c_TabFirstColour = 0xFFE9DFA9;
constexpr uint32_t c_TabThirdColour = 0xFFFEFF98;
constexpr TGfxRect c_PanelRect{17, 22, 166, 242};

struct TPanelRow
{
    int32_t m_Number;
    const char16_t* m_Name;
    const char* m_Caption;
};

// Create indexes its arrays with these numbers unchecked, so each must stay below c_Panels and
// needs a case in MakePanel to get a page. Numbers 1, 3 and 6 get a tab button but neither caption
// nor page.
constexpr TPanelRow c_PanelRows[] = {
    {2, u"Info Sub AI", "Info Tab AI"},
    {4, u"Info Sub Race Unit", "Info Tab Info"},
    {5, u"Manage Sub Race Unit", "Info Tab Abilities"},
    {7, u"Info Sub Sanctuary", "Info Tab Elements"},
    {8, u"Info Sub AiCommand", "Info Tab Command"},
    {9, u"Info Sub AiStart", "Info Tab Start"},
    {10, u"Info Sub AiEnd", "Info Tab End"},
};

DInfoSubPanel* MakePanel(int32_t number)
{
    switch (number)
    {
    case DInfoExpanded::c_AIPanel: return new DInfoAI();
    case DInfoExpanded::c_RacePanel: return new DInfoRacePanel();
    case DInfoExpanded::c_ManagePanel: return new DInfoManagePanel();
    case DInfoExpanded::c_SanctuaryPanel: return new DInfoSanctuaryPanel();
    case DInfoExpanded::c_AICommandPanel: return new DInfoAICommandPanel();
    case DInfoExpanded::c_AIStartPanel: return new DInfoAIStartPanel();
    case DInfoExpanded::c_AIEndPanel: return new DInfoAIEndPanel();
    default: return nullptr;
    }
}
}  // namespace

bool DInfoSubPanel::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    // Null when the parent is not a DInfoExpanded.
    m_Screen = dynamic_cast<DInfoExpanded*>(parent);
    return DWnd::Create(name, flags, rect, parent, id);
}

void DInfoSubPanel::ClearElement() {}

bool DInfoExpanded::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool created = DWnd::Create(name, flags, rect, parent, id);
    DMMIHandler* controller = DMMIHandler::GetInstance();
    // Without a handler there are no tabs or pages; later calls cope because the lookups return
    // null.
    if (!controller)
        return created;
    const int32_t texture = controller->GetTextureSlot(0);
    (void)controller->CreateWndFromDat(u"Info Expanded Seperator", this, texture);
    m_ExpandButton = dynamic_cast<DButton*>(controller->CreateWndFromDat(u"Info Expanded Expand Button", this, texture));
    m_NameLabel = controller->CreateWndFromDat(u"Info Expanded Name", this, texture);
    // Starts at 1 because slot 0 stands for an empty position.
    for (int32_t n = 1; n < c_Panels; ++n)
    {
        auto* tab = dynamic_cast<DButton*>(controller->CreateWndFromDat(u"Info Expanded Tab", this, texture));
        if (tab)
            tab->SetTextColors(c_TabFirstColour, uint32_t(c_EmptyColour), c_TabThirdColour, uint32_t(c_EmptyColour));
        m_TabButtons[size_t(n)] = tab;
    }
    for (const TPanelRow& row : c_PanelRows)
    {
        if (DButton* tab = m_TabButtons[size_t(row.m_Number)])
            tab->SetText(controller->GetText(row.m_Caption));
        DInfoSubPanel* panel = MakePanel(row.m_Number);
        if (!panel)
            continue;
        (void)panel->Create(row.m_Name, c_PanelFlags, &c_PanelRect, this, 0);
        m_PanelWindows[size_t(row.m_Number)] = panel;
    }
    const TGfxRect own = rect ? *rect : GetRect();
    m_ExpandedAt = {own.m_Left, own.m_Top};
    const TGfxRect expand = m_ExpandButton ? m_ExpandButton->GetRect() : TGfxRect{};
    const int32_t screenWidth = int32_t(controller->GetScreenSize().first);
    // Collapsed, the window's left edge sits one button width short of the screen width: a button
    // spanning 5 to 25 on an 800 wide screen gives 5 + 800 - 25 = 780. The top stays the same.
    m_CollapsedAt = {expand.m_Left + screenWidth - expand.m_Right, own.m_Top};
    m_IsExpanded = true;
    m_Tabs.fill(0);
    return created;
}

DButton* DInfoExpanded::GetTabButton(int32_t panel) const
{
    // Zero and out-of-range numbers give null, so callers can pass an m_Tabs entry without
    // checking it first.
    return panel > 0 && panel < c_Panels ? m_TabButtons[size_t(panel)] : nullptr;
}

DInfoSubPanel* DInfoExpanded::GetPanel(int32_t panel) const
{
    return panel > 0 && panel < c_Panels ? m_PanelWindows[size_t(panel)] : nullptr;
}

void DInfoExpanded::SetTabs(int32_t t0, int32_t t1, int32_t t2, int32_t t3, int32_t)
{
    const int32_t wanted[c_Positions] = {t0, t1, t2, t3};
    for (int32_t i = 0; i < c_Positions; ++i)
    {
        // Numbers outside 1 to 10 are stored as 0, an empty position.
        const int32_t number = wanted[i] > 0 && wanted[i] < c_Panels ? wanted[i] : 0;
        if (number == m_Tabs[size_t(i)])
            continue;
        if (DInfoSubPanel* old = GetPanel(m_Tabs[size_t(i)]))
            (void)old->Hide();
        if (DButton* oldTab = GetTabButton(m_Tabs[size_t(i)]))
            (void)oldTab->Hide();
        m_Tabs[size_t(i)] = number;
        if (DButton* tab = GetTabButton(number))
        {
            (void)tab->Show();
            const TGfxRect r = tab->GetRect();
            // Multiplying before dividing keeps the rounding from adding up: positions 0 to 3 land
            // at 17, 42, 67 and 93.
            const int32_t left = 17 + 76 * i / 3;
            (void)tab->SetRect(left, r.m_Top, left + r.m_Right - r.m_Left, r.m_Bottom, true);
        }
    }
    // If the chosen position was emptied, the choice falls back to the first one, or to none when
    // t0 is 0.
    if (m_Current >= 0 && m_Tabs[size_t(m_Current)] == 0)
        m_Current = t0 != 0 ? 0 : -1;
    if (m_Current >= 0)
    {
        // Runs even when no position changed. Showing the page is left to OnNotify, since this
        // method only shows tab buttons.
        if (DButton* tab = GetTabButton(m_Tabs[size_t(m_Current)]))
        {
            tab->SetPressed(false);
            (void)tab->OnLButtonDown(0, 0, 0);
        }
    }
}

void DInfoExpanded::SetElement(CBaseElement* element)
{
    if (m_Current < 0)
    {
        // Set even if the first position has no button, because m_Current indexes m_Tabs below and
        // must not be negative.
        m_Current = 0;
        if (DButton* tab = GetTabButton(m_Tabs[0]))
            (void)tab->OnLButtonDown(0, 0, 0);
    }
    // A page needs an element of its kind: an owner without one leaves the page as it is.
    if (DInfoSubPanel* panel = GetPanel(m_Tabs[size_t(m_Current)]); panel && element)
        panel->SetElement(element);
    Invalidate();
}

bool DInfoExpanded::Hide()
{
    // Pages drop their element before the window hides; the tabs and the chosen position are kept
    // for the next showing.
    for (const int32_t number : m_Tabs)
        if (DInfoSubPanel* panel = GetPanel(number))
            panel->ClearElement();
    return DWnd::Hide();
}

void DInfoExpanded::OnNotify(DWnd* sender, int32_t, int32_t)
{
    if (!sender)
        return;
    if (sender == m_ExpandButton)
    {
        m_IsExpanded = !m_IsExpanded;
        const auto [x, y] = m_IsExpanded ? m_ExpandedAt : m_CollapsedAt;
        (void)Move(x, y, true);
        Invalidate();
        return;
    }
    int32_t clicked = -1;
    for (int32_t i = 0; i < c_Positions; ++i)
        if (m_Tabs[size_t(i)] != 0 && GetTabButton(m_Tabs[size_t(i)]) == sender)
            clicked = i;
    if (clicked < 0)
        return;
    // Going from right to left leaves lower positions in front of higher ones, and the clicked tab
    // is raised last. A click on position 1 raises 3, 2, 0, then 1.
    for (int32_t j = c_Positions - 1; j >= 0; --j)
    {
        if (j == clicked)
            continue;
        if (DButton* tab = GetTabButton(m_Tabs[size_t(j)]))
        {
            tab->SetPressed(false);
            tab->BringToFront();
        }
        if (DInfoSubPanel* panel = GetPanel(m_Tabs[size_t(j)]))
            (void)panel->Hide();
    }
    // Must precede the SetElement call below, which fills the page at m_Current.
    m_Current = clicked;
    if (DButton* tab = GetTabButton(m_Tabs[size_t(clicked)]))
        tab->BringToFront();
    if (DInfoSubPanel* panel = GetPanel(m_Tabs[size_t(clicked)]))
        (void)panel->Show();
    SetElement(m_Owner ? DInfoMultiSelect::Lookup(m_Owner->GetCurrentID()) : nullptr);
}
