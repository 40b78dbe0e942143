/*
 * Draws a full-size tree line and handles its buttons. Create makes both the commander and the
 * subordinate windows, and Invalidate picks one set by depth before the base class repaints. The
 * Fill methods extend the base versions by placing the name, choosing the formation or duty button
 * and drawing rank icons; since a row can be filled with another kind of element later, they also
 * hide what does not apply. Button clicks act on the element under a tick lock and then refresh
 * the tree. The item line at the end reuses the look but passes left clicks to its parent.
 */
#include <algorithm>
#include <optional>
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DTreeLine.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DStatusBar.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/unit/CFightingElement.h"

namespace
{
constexpr int32_t c_FormationOf = 1;  // the depth whose commanders show the formation

bool IsOfType(const CBaseElement* element, uint8_t type)
{
    return element && element->IsElementOfType(type);
}

// Compares owner pointers. Without a client player the answer is false, so an element without an
// owner never counts as the client's.
bool IsClients(const CBaseElement* element)
{
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    return client && element && element->GetOwnerPtr() == client;
}
}  // namespace

DTreeLineSingle::DTreeLineSingle()
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    // The hints are fetched once, under keys such as "Formation Hint Mode0" up to Mode3. Without a
    // handler they stay empty. The fill later uses one index for both icon and hint, so the order
    // here must match the icon tables.
    for (int32_t i = 0; i < 4 && mmi; ++i)
    {
        m_FormationHints[size_t(i)] = mmi->GetText(("Formation Hint Mode" + std::to_string(i)).c_str());
        m_DutyHints[size_t(i)] = mmi->GetText(("GroupDuty Hint Mode" + std::to_string(i)).c_str());
    }
}

DTreeLineSingle::~DTreeLineSingle() = default;

bool DTreeLineSingle::Hide()
{
    ShowIf(m_Highlight, false);
    return DTreeLine::Hide();
}

bool DTreeLineSingle::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    // The base window must exist first, because the children take it as parent and are sized from
    // its rectangle.
    const bool made = DTreeLine::Create(name, flags, rect, parent, id);
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return made;
    const TGfxRect whole = GetRect();
    const int32_t width = whole.m_Right - whole.m_Left;
    const int32_t height = whole.m_Bottom - whole.m_Top;
    m_Highlight = mmi->CreateWndFromDat(u"Tree Highlight", this, 0);
    if (m_Highlight)
        (void)m_Highlight->SetRect(0, 0, width, height, true);
    m_GuideLine = new DWnd();
    // A strip one unit wide at the left edge, as high as the row. Its four background colours are
    // equal, so it is drawn flat.
    const TGfxRect guide{0, 0, 1, height};
    (void)m_GuideLine->Create(u"Tree Line Guide", c_GuideFlags, &guide, this, 0);
    m_GuideLine->SetBackColors(c_GuideColour, c_GuideColour, c_GuideColour, c_GuideColour);
    const auto make = [&](const char16_t* section) { return mmi->CreateWndFromDat(section, this, 0); };
    const auto button = [&](const char16_t* section) {
        // A section that yields something other than a button gives null here, and ShowButtonIcon
        // accepts that.
        auto* made = dynamic_cast<DButton*>(make(section));
        if (made)
            made->SetNotifyParent(true);
        return made;
    };
    m_CommanderIcon = make(u"Tree Line Icon Commander");
    m_SubordinateIcon = make(u"Tree Line Icon Subordinate");
    m_LifeBar = dynamic_cast<DStatusBar*>(make(u"Tree Line Life Bar"));
    m_SunpowerBar = dynamic_cast<DStatusBar*>(make(u"Tree Line Sunpower Bar"));
    m_UnderAttackNormal = make(u"Tree Line Under Attack Window");
    m_UnderAttackMedium = make(u"Tree Line Under Attack Window Med");
    m_Ally = make(u"Tree Line Ally Window");
    m_TradeWantedNormal = make(u"Tree Line Trade Wanted Window");
    m_TradeWantedMedium = make(u"Tree Line Trade Wanted Window Med");
    m_BannerIcon = make(u"Tree Line Banner Icon");
    m_InjuredSign = make(u"Tree Line Injured Sign");
    m_LevelSign = make(u"Tree Line Level Sign");
    m_NameLabel = make(u"Tree Line Name Label");
    // The label's original place is remembered because FillPlayer moves the label and the other
    // Fill methods have to put it back.
    if (m_NameLabel)
        m_NameRect = m_NameLabel->GetRect();
    // The name is built from a single digit, so index 2 gives "Tree Line Rank2"; this scheme works
    // for at most ten icons.
    for (int32_t i = 0; i < c_RankIcons; ++i)
        m_Ranks[size_t(i)] = make((u"Tree Line Rank" + std::u16string(1, char16_t(u'0' + i))).c_str());
    m_Collapse = button(u"Tree Line Collapse Button");
    m_Expand = button(u"Tree Line Expand Button");
    m_Formation = button(u"Tree Line Formation Button");
    m_GroupDuty = button(u"Tree Line GroupDuty Button");
    // The row starts with the commander set active and the other set hidden. Invalidate relies on
    // this when it compares the active pointers with the ones it wants.
    m_Icon = m_CommanderIcon;
    m_UnderAttack = m_UnderAttackNormal;
    m_TradeWanted = m_TradeWantedNormal;
    for (DWnd* window : {m_SubordinateIcon, m_UnderAttackMedium, m_TradeWantedMedium})
        ShowIf(window, false);
    return made;
}

void DTreeLineSingle::Invalidate()
{
    // Depth 2 selects the subordinate set; any other depth uses the commander set and shows the
    // guide line.
    const bool subordinate = m_Record.m_Depth == 2;
    DWnd* icon = subordinate ? m_SubordinateIcon : m_CommanderIcon;
    DWnd* underAttack = subordinate ? m_UnderAttackMedium : m_UnderAttackNormal;
    DWnd* tradeWanted = subordinate ? m_TradeWantedMedium : m_TradeWantedNormal;
    // The other size's windows go before the fill picks what the current ones show.
    if (icon != m_Icon)
        ShowIf(m_Icon, false);
    if (underAttack != m_UnderAttack)
        ShowIf(m_UnderAttack, false);
    if (tradeWanted != m_TradeWanted)
        ShowIf(m_TradeWanted, false);
    m_Icon = icon;
    m_UnderAttack = underAttack;
    m_TradeWanted = tradeWanted;
    m_IconSize = subordinate ? isSubordinate : isNormal;
    ShowIf(m_GuideLine, !subordinate);
    ShowIf(m_UnderAttack, m_Record.m_Alert != 0);
    // While elements cannot be read, both buttons keep their last state.
    if (CanReadElements())
    {
        // A row without children gets a null element here, which hides both buttons; otherwise
        // exactly one shows, depending on whether the element is expanded.
        CBaseElement* element = m_Record.m_HasChildren ? GetElement() : nullptr;
        ShowIf(m_Expand, element && !element->IsTreeExpanded());
        ShowIf(m_Collapse, element && element->IsTreeExpanded());
    }
    // Comes last so that the base works with the windows and icon size chosen above.
    DTreeLine::Invalidate();
}

void DTreeLineSingle::HideButtons()
{
    ShowIf(m_Formation, false);
    ShowIf(m_GroupDuty, false);
}

void DTreeLineSingle::HideRanks()
{
    for (DWnd* rank : m_Ranks)
        ShowIf(rank, false);
}

// The same picture is given for all four button states, so the button looks alike in each of them.
// A null button is ignored.
void DTreeLineSingle::ShowButtonIcon(DButton* button, const TGfxRect& rect, const std::u16string& hint)
{
    if (!button)
        return;
    button->SetTextures(WindowTexture(), &rect, &rect, &rect, &rect);
    (void)button->SetHelpText(hint);
    ShowIf(button, true);
}

void DTreeLineSingle::FillOther(CBaseElement* element)
{
    DTreeLine::FillOther(element);
    HideButtons();
    HideRanks();
    if (m_NameLabel)
    {
        (void)m_NameLabel->SetRect(m_NameRect.m_Left, m_NameRect.m_Top, m_NameRect.m_Right, m_NameRect.m_Bottom,
                                   true);
        m_NameLabel->SetText(m_Record.m_Text);
    }
    // With no element there is no name to show, so the label is hidden although its text has been
    // set.
    ShowIf(m_NameLabel, element != nullptr);
}

void DTreeLineSingle::FillUnit(CBaseElement* element)
{
    DTreeLine::FillUnit(element);
    if (m_NameLabel)
    {
        (void)m_NameLabel->SetRect(m_NameRect.m_Left, m_NameRect.m_Top, m_NameRect.m_Right, m_NameRect.m_Bottom,
                                   true);
        m_NameLabel->SetText(m_Record.m_Text);
    }
    ShowIf(m_NameLabel, true);
    auto* fighter = dynamic_cast<CFightingElement*>(element);
    const TTreeLineIcons& icons = Icons();
    // The buttons give orders, so they appear only in mode 1, for the client's own fighting
    // elements. At most one of the two is visible: formation for a commander with children, duty
    // for the others.
    if (m_Mode != 1 || !IsClients(element) || !fighter)
        HideButtons();
    else if (m_Record.m_HasChildren && m_Record.m_Depth == c_FormationOf)
    {
        // The index selects both the picture and the hint, so it must stay within 0 to 3, the
        // range the constructor filled.
        const int32_t f = FormationIcon(fighter->GetFormation());
        m_ShownFormation = f;
        ShowButtonIcon(m_Formation, icons.m_Formation[size_t(f)], m_FormationHints[size_t(f)]);
        ShowIf(m_GroupDuty, false);
    }
    else
    {
        const int32_t g = DutyIcon(fighter->GetFormationWord());
        m_ShownDuty = g;
        ShowButtonIcon(m_GroupDuty, icons.m_GroupDuty[size_t(g)], m_DutyHints[size_t(g)]);
        ShowIf(m_Formation, false);
    }
    // Rank 0 stands for "no icons" and also covers elements that are not race units, cannot fight
    // or are not in the tree.
    const int32_t rank = fighter && IsOfType(element, cetRaceUnit) && m_Record.m_InTree ? fighter->GetRank() : 0;
    if (rank == 0)
    {
        HideRanks();
        return;
    }
    // Three ranks share a tier and are told apart by the number of icons. Rank 3 shows three icons
    // of tier 0, rank 4 one icon of tier 1 and rank 5 two of tier 1.
    const int32_t shown = (rank - 1) % 3 + 1;
    // Ranks beyond the table's tiers keep the highest tier's picture.
    const size_t tier = size_t(std::min((rank - 1) / 3, int32_t(icons.m_Rank.size()) - 1));
    m_ShownRankTier = int32_t(tier);
    // Runs over all the icons, not just the visible ones, so that a drop from three to one hides
    // the other two.
    for (int32_t i = 0; i < c_RankIcons; ++i)
    {
        DWnd* icon = m_Ranks[size_t(i)];
        if (icon && i < shown)
            icon->SetTexture(WindowTexture(), &icons.m_Rank[tier]);
        ShowIf(icon, i < shown);
    }
}

void DTreeLineSingle::FillPlace(CBaseElement* element)
{
    DTreeLine::FillPlace(element);
    HideButtons();
    HideRanks();
    if (m_NameLabel)
    {
        (void)m_NameLabel->SetRect(m_NameRect.m_Left, m_NameRect.m_Top, m_NameRect.m_Right, m_NameRect.m_Bottom,
                                   true);
        m_NameLabel->SetText(m_Record.m_Text);
    }
    // In mode 1 the client's own places go without a name label; foreign places and other modes
    // show it.
    ShowIf(m_NameLabel, !(m_Mode == 1 && IsClients(element)));
}

void DTreeLineSingle::FillPlayer(CBaseElement* element)
{
    DTreeLine::FillPlayer(element);
    HideButtons();
    HideRanks();
    if (m_NameLabel)
    {
        // Only the vertical position changes: c_PlayerNameHeight becomes the top, and a label from
        // 4 to 18 keeps its height of 14.
        const int32_t height = m_NameRect.m_Bottom - m_NameRect.m_Top;
        (void)m_NameLabel->SetRect(m_NameRect.m_Left, c_PlayerNameHeight, m_NameRect.m_Right,
                                   c_PlayerNameHeight + height, true);
        m_NameLabel->SetText(m_Record.m_Text);
    }
    ShowIf(m_NameLabel, true);
}

void DTreeLineSingle::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    // A null sender is turned away first, since it would otherwise match a button pointer that is
    // null because its window could not be made.
    if (!mmi || !sender || (sender != m_Formation && sender != m_GroupDuty && sender != m_Collapse && sender != m_Expand))
    {
        DTreeLine::OnNotify(sender, event, param);
        return;
    }
    CBaseElement* element = nullptr;
    {
        // The inner block limits the lock to reading and changing the element; it is released
        // before the tree window is refreshed.
        std::optional<CTickLockScope> tick;
        if (CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr)
            tick.emplace(*timer, tlhNone);
        element = GetElement();
        auto* fighter = dynamic_cast<CFightingElement*>(element);
        // Formation and duty changes are started only while the AI is active. Expanding and
        // collapsing do not depend on it.
        const bool aiActive = CoreGlobals && CoreGlobals->IsAIActive();
        if (sender == m_Formation)
        {
            if (fighter && aiActive)
                mmi->StartChangeFormation(NextFormation(fighter->GetFormation()), 0.f, element);
        }
        else if (sender == m_GroupDuty)
        {
            // The next duty is worked out from the element's present state, not from the icon last
            // shown, so a click on an outdated row still advances correctly.
            if (fighter && aiActive)
                mmi->StartChangeDuty(NextDuty(fighter->GetFormationWord()), element);
        }
        else if (element)
            element->SetTreeExpanded(sender == m_Expand);
    }
    RefreshTreeWindow();
    // The clicked button gives way to its opposite, so the hover moves to the one that replaces
    // it. The lock is gone by now, and the element is only tested for null, not read.
    if ((sender == m_Collapse || sender == m_Expand) && element)
        mmi->SetHoverWnd(sender == m_Expand ? m_Collapse : m_Expand);
}

// The item lines ------------------------------------------------------------------------

bool DTreeLineItem::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DTreeLineSingle::Create(name, flags, rect, parent, id);
    // Must follow the base Create, since the window has to exist before its background colours are
    // cleared to 0.
    SetBackColors(0, 0, 0, 0);
    return made;
}

// The line does not select an element itself: it reports event 2 with itself as sender and leaves
// the reaction to the parent. The click counts as handled even without a parent.
bool DTreeLineItem::OnLButtonDown(uint32_t, int32_t, int32_t)
{
    if (DWnd* page = GetParent())
        page->OnNotify(this, 2, 0);
    return true;
}

bool DTreeLineItem::OnRButtonDown(uint32_t keys, int32_t x, int32_t y)
{
    // Calls DWnd directly, passing over the tree line classes in between, so an item does not get
    // their right-click behaviour.
    return DWnd::OnRButtonDown(keys, x, y);
}

bool DTreeLineItem::OnLButtonDblClk(uint32_t keys, int32_t x, int32_t y)
{
    // Skips the intermediate classes for double clicks in the same way.
    return DWnd::OnLButtonDblClk(keys, x, y);
}
