/*
 * Lists the client player's units inside a sanctuary as a scrollable grid and asks for one or all
 * of them to be let out. SetElement collects the units into m_Units, and RefreshGrid draws the
 * part that starts at m_FirstRow. Scrolling and clicking go through OnNotify, which changes
 * m_FirstRow or m_Selected and draws again without collecting anew. The exit buttons end in
 * Release, which sends a message and leaves the list as it is until the next SetElement.
 */
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/mmi/DInfoExpanded.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "faceplate/mmi/controls/DStatusBar.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/unit/CUnitElement.h"

namespace
{
constexpr uint32_t c_RowFlags = 0x52;
constexpr uint32_t c_IconFlags = 0x142;
constexpr int32_t c_IconSheet = 3;
constexpr int32_t c_MaxLifeShort = 1;
constexpr int32_t c_LifeShort = 2;
constexpr int32_t c_MaxSunpowerShort = 6;
constexpr int32_t c_SunpowerShort = 7;

// The result is null without a controller or when the window has another type, so the members
// filled from it are checked before use.
template <class T>
T* FromDat(DWnd* parent, const char16_t* section)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    return controller ? dynamic_cast<T*>(controller->CreateWndFromDat(section, parent, controller->GetTextureSlot(0)))
                      : nullptr;
}
}  // namespace

// Creates all cells once and hides them; RefreshGrid later fills and shows as many as it needs.
// The row and icon buttons are made with new and used unchecked, unlike the windows from FromDat.
bool DInfoSanctuaryPanel::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent,
                                 int32_t id)
{
    const bool created = DInfoSubPanel::Create(name, flags, rect, parent, id);
    DMMIHandler* controller = DMMIHandler::GetInstance();
    m_ExitSelected = FromDat<DButton>(this, u"Dialog Box Ok Big");
    m_ExitAll = FromDat<DButton>(this, u"Dialog Box Cancel");
    if (controller && m_ExitSelected)
        m_ExitSelected->SetText(controller->GetText("Info Sanctuary Exit Selected"));
    if (controller && m_ExitAll)
        m_ExitAll->SetText(controller->GetText("Info Sanctuary Exit All"));
    m_Selector = FromDat<DWnd>(this, u"Info Expanded Sanctuary Selector");
    m_ScrollBar = FromDat<DScrollBar>(this, u"Info Expanded Scroller");
    if (m_ScrollBar)
        m_ScrollBar->SetVisibleCount(c_Columns);
    (void)FromDat<DWnd>(this, u"Dialog Box Seperator Bottom");
    (void)FromDat<DWnd>(this, u"Info Expanded Scroll Seperator");
    const int32_t icons = controller ? controller->GetIconTexture() : -1;
    for (int32_t k = 0; k < c_Cells; ++k)
    {
        const int32_t r = k / c_Columns, c = k % c_Columns;
        TCell& cell = m_Cells[size_t(k)];
        cell.m_Row = new DButton();
        // Cells are 62 wide and 37 high, with 3 units between rows: the cell in row 1, column 2
        // spans x 130 to 192 and y 110 to 147.
        const TGfxRect place{6 + 62 * c, 70 + 40 * r, 68 + 62 * c, 107 + 40 * r};
        (void)cell.m_Row->CreateButton(u"LineParent", c_RowFlags, &place, this, 0, true, false, false, false);
        cell.m_Icon = new DButton();
        const TGfxRect icon{0, 0, 37, 37};
        (void)cell.m_Icon->CreateButton(u"ItemIcon", c_IconFlags, &icon, cell.m_Row, 0, true, false, false, false);
        cell.m_Icon->SetTextures(icons, nullptr, nullptr, nullptr, nullptr);
        // The icon covers the left part of its row and is a button of its own, so a click may come
        // from either; OnNotify accepts both.
        cell.m_Icon->SetNotifyParent(true);
        (void)FromDat<DWnd>(cell.m_Row, u"Info Sanctuary Bars Window");
        cell.m_Life = FromDat<DStatusBar>(cell.m_Row, u"Info Sanctuary Life Bar");
        cell.m_Sunpower = FromDat<DStatusBar>(cell.m_Row, u"Info Sanctuary Sunpower Bar");
        (void)cell.m_Row->Hide();
    }
    return created;
}

// Precondition: the element is a sanctuary. The list is rebuilt at each call, and the selection is
// kept only if its unit is still in the new list. That test compares pointers and does not touch
// the selected unit, which may have gone.
void DInfoSanctuaryPanel::SetElement(CBaseElement* element)
{
    QV_ASSERT_TEXT(element && element->IsElementOfType(cetSanctuary), "Expanded info element is not a sanctuary",
                   lmMMI);
    // 1
    CBaseElement* previous = m_Sanctuary;
    m_Sanctuary = element;
    m_Count = 0;
    // 2
    CPlayerElement* player = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    bool full = false;
    if (player)
    {
        // The first node after the player's subtree ends the walk, so units of other players are
        // not visited. It is null when nothing follows the subtree, and the loop then stops on the
        // null node.
        const CBTreeElement* end = player->GetNextTreeElementDFSAfterSubTree();
        for (CBTreeElement* node = player; node && node != end; node = node->GetNextTreeElementDFS())
        {
            auto* unit = dynamic_cast<CUnitElement*>(node);
            if (!unit || !unit->IsElementOfType(CUnitElement::c_ElementType))
                continue;
            const CMapLocation where = unit->GetPositionRec();
            // A unit counts as inside when the map of its position is this sanctuary; the two
            // pointers have different types and are compared by address.
            if (static_cast<const void*>(where.Map) != static_cast<const void*>(element))
                continue;
            // The server's world may hold more than the page lists.
            if (m_Count >= c_MaxUnits)
            {
                // Set only when one more matching unit turns up after the list is full, so exactly
                // c_MaxUnits units cause no message.
                full = true;
                break;
            }
            m_Units[m_Count++] = unit;
        }
    }
    if (full)
        GLog(lmMMI, lsMinor, "The sanctuary holds more than %zu of the player's units; the rest is not listed\n",
             c_MaxUnits);
    // 3
    if (m_Selected && std::find(m_Units.begin(), m_Units.begin() + ptrdiff_t(m_Count), m_Selected) ==
                          m_Units.begin() + ptrdiff_t(m_Count))
        m_Selected = nullptr;
    // 4
    const int32_t extra = ExtraRows(m_Count);
    if (m_ScrollBar)
    {
        if (extra > 0)
        {
            (void)m_ScrollBar->Show();
            m_ScrollBar->SetRange(0, extra);
        }
        else
            (void)m_ScrollBar->Hide();
    }
    // 5
    if (element != previous)
    {
        // Another sanctuary starts without a selection and at the top; a refresh of the same one
        // keeps both.
        m_Selected = nullptr;
        m_FirstRow = 0;
        if (m_ScrollBar)
            m_ScrollBar->SetPosition(0);
    }
    // Units may have left since the last refresh, so the old row can lie past the end: row 3 with
    // one extra row becomes row 1. RefreshGrid relies on a first row that is not negative.
    m_FirstRow = std::clamp(m_FirstRow, 0, std::max(extra, 0));
    // 6
    RefreshGrid();
}

// Draws from m_Units, m_Count and m_FirstRow, which must belong together, since the unit pointers
// are used without a check.
void DInfoSanctuaryPanel::RefreshGrid()
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    const int32_t first = c_Columns * m_FirstRow;
    // The number of units from the first shown one to the end of the list. With 4 columns, first
    // row 1 and 6 units, first is 4 and visible is 2, so cells 0 and 1 show units 4 and 5 and the
    // rest are hidden.
    const int32_t visible = int32_t(m_Count) - first;
    // Stays false when the selected unit is scrolled out of view. The selector is then hidden and
    // the exit button disabled, but m_Selected is kept, so scrolling back brings both back.
    bool selectedShown = false;
    for (int32_t k = 0; k < c_Cells; ++k)
    {
        TCell& cell = m_Cells[size_t(k)];
        if (k >= visible)
        {
            (void)cell.m_Row->Hide();
            continue;
        }
        CUnitElement* unit = m_Units[size_t(first + k)];
        if (controller)
        {
            const TGfxRect icon =
                controller->GetResources().GetTypeIconRect(unit->GetType(), unit->GetSubType(), c_IconSheet);
            cell.m_Icon->SetTextures(controller->GetIconTexture(), &icon, nullptr, nullptr, nullptr);
        }
        (void)cell.m_Icon->SetHelpText(unit->GetName());
        if (cell.m_Life)
            cell.m_Life->SetValue(unit->GetShortAttribute(c_LifeShort), unit->GetShortAttribute(c_MaxLifeShort));
        if (cell.m_Sunpower)
            cell.m_Sunpower->SetValue(unit->GetShortAttribute(c_SunpowerShort),
                                      unit->GetShortAttribute(c_MaxSunpowerShort));
        (void)cell.m_Row->Show();
        if (unit == m_Selected)
        {
            selectedShown = true;
            const TGfxRect r = cell.m_Row->GetRect();
            if (m_Selector)
            {
                (void)m_Selector->Move(r.m_Left, r.m_Top, true);
                (void)m_Selector->Show();
            }
            if (m_ExitSelected)
                m_ExitSelected->Enable(true, true);
        }
    }
    if (!selectedShown)
    {
        if (m_Selector)
            (void)m_Selector->Hide();
        if (m_ExitSelected)
            m_ExitSelected->Enable(false, true);
    }
    // Depends on the whole list, not on the cells in view.
    if (m_ExitAll)
        m_ExitAll->Enable(m_Count > 0, true);
    Invalidate();
}

// Sends the ids of the sanctuary and the unit as low and high halves. A null unit sends
// NullElementID in its place, which is how the exit-all button asks for everyone.
void DInfoSanctuaryPanel::Release(const CUnitElement* unit)
{
    auto* avatar = CoreGlobals ? dynamic_cast<CAvatarPlayer*>(CoreGlobals->GetClientPlayerElement()) : nullptr;
    if (!avatar || !m_Sanctuary)
        return;
    const TUniqueID place = m_Sanctuary->GetUniqueID();
    const TUniqueID released = unit ? unit->GetUniqueID() : NullElementID;
    (void)avatar->SendReleaseUnitsMsg(int32_t(place.GetLowPart()), int32_t(place.GetHighPart()),
                                      int32_t(released.GetLowPart()), int32_t(released.GetHighPart()));
}

void DInfoSanctuaryPanel::OnNotify(DWnd* sender, int32_t, int32_t param)
{
    if (!sender)
        return;
    if (sender == m_ScrollBar)
    {
        // Here param is the position reported by the scroll bar; it is clamped so that the grid
        // cannot start past the last row.
        m_FirstRow = std::clamp(param, 0, std::max(ExtraRows(m_Count), 0));
        RefreshGrid();
        return;
    }
    if (sender == m_ExitSelected)
    {
        // The button is disabled without a selection.
        if (m_Selected)
            Release(m_Selected);
        return;
    }
    if (sender == m_ExitAll)
    {
        Release(nullptr);
        return;
    }
    for (int32_t k = 0; k < c_Cells; ++k)
    {
        if (sender != m_Cells[size_t(k)].m_Row && sender != m_Cells[size_t(k)].m_Icon)
            continue;
        // Turns the cell into a place in the list: with 4 columns and first row 2, cell 5 is unit
        // 13. A cell past the end of the list is ignored.
        const size_t index = size_t(c_Columns * m_FirstRow + k);
        if (index >= m_Count)
            return;
        m_Selected = m_Units[index];
        RefreshGrid();
        return;
    }
}
