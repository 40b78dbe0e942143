/*
 * Lists the units at a place in a grid of lines and passes on requests to release them. Refresh
 * rebuilds the id list through CollectUnits, which each page supplies, lays the visible part over
 * a fixed set of lines, and then runs the base page's closing checks. OnNotify turns clicks into a
 * scroll, a selection or a release. A release only sends a message, so the list changes when a
 * later Refresh reads the elements again. The selection is kept by id and not by grid position, so
 * it survives a rebuild in which other units came or went.
 */
#include "faceplate/mmi/DDialogSanctuary.h"
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/map/TCorporealState.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/graphics/view/TPickInfo.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DTreeLine.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/place/CMineralElement.h"
#include "rulebook/players/CAvatarPlayer.h"

namespace
{
constexpr int32_t c_ItemGap = 2;
constexpr int32_t c_GridLeft = 6;
constexpr int32_t c_GridTop = 5;

CBaseElement* Resolve(const TUniqueID& id)
{
    return id == NullElementID ? nullptr : dynamic_cast<CBaseElement*>(FindElementByID(id));
}

CPlayerElement* ClientPlayer()
{
    return CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
}
}  // namespace

// The strings are kept as bare pointers and must outlive the page; both pages pass literals.
DDialogPlaceUnits::DDialogPlaceUnits(const char16_t* itemSection, uint8_t placeType, const char* placeCondition,
                                     const char* placeMessage)
    : m_ItemSection(itemSection), m_PlaceType(placeType), m_PlaceCondition(placeCondition), m_PlaceMessage(placeMessage)
{
}

DDialogPlaceUnits::~DDialogPlaceUnits() = default;

bool DDialogPlaceUnits::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DDialogPage::Create(name, flags, rect, parent, id);
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    // Without the handler no child window is made and the pointers stay null, which is why later
    // code tests them one by one.
    if (!mmi)
        return made;
    (void)mmi->CreateWndFromDat(u"Dialog Box Seperator Bottom", this, 0);
    m_ExitAll = mmi->CreateWndFromDat(u"Dialog Sanctuary Exit All", this, 0);
    m_ExitSelected = mmi->CreateWndFromDat(u"Dialog Box Ok Big", this, 0);
    if (m_ExitSelected)
        m_ExitSelected->SetText(mmi->GetText("Info Sanctuary Exit Selected"));
    m_Cancel = mmi->CreateWndFromDat(u"Dialog Box Cancel", this, 0);
    (void)mmi->CreateWndFromDat(u"Info Dialog Scroll Seperator", this, 0);
    m_Scroller = mmi->CreateWndFromDat(u"Dialog BuySell Scroller", this, 0);
    m_Highlight = mmi->CreateWndFromDat(u"Dialog Equip Highlight", this, 0);
    for (DWnd* button : {m_ExitAll, m_ExitSelected, m_Cancel, m_Scroller})
        if (button)
            button->SetNotifyParent(true);
    for (int32_t k = 0; k < c_Items; ++k)
    {
        auto* item = dynamic_cast<DTreeLineSingle*>(mmi->CreateWndFromDat(m_ItemSection, this, 0));
        m_Items[size_t(k)] = item;
        // A section that yields another kind of window leaves its slot null; the other lines keep
        // their places.
        if (!item)
            continue;
        const TGfxRect r = item->GetRect();
        const int32_t w = r.m_Right - r.m_Left;
        const int32_t h = r.m_Bottom - r.m_Top;
        const int32_t x = c_GridLeft + (k % c_Columns) * (w + c_ItemGap);
        const int32_t y = c_GridTop + (k / c_Columns) * (h + c_ItemGap);
        (void)item->SetRect(x, y, x + w, y + h, true);
        (void)item->Hide();
    }
    if (m_Highlight && m_Items[0])
    {
        const TGfxRect r = m_Items[0]->GetRect();
        (void)m_Highlight->SetRect(r.m_Left, r.m_Top, r.m_Right, r.m_Bottom, true);
        (void)m_Highlight->Hide();
    }
    return made;
}

void DDialogPlaceUnits::Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
                             int32_t extra2)
{
    if (!nonPlayer || !nonPlayer->IsElementOfType(m_PlaceType))
        AssertionFailed(m_PlaceCondition, lmMMI, __FILE__, __LINE__, m_PlaceMessage);
    // The base stores the ids first, because the Refresh at the end finishes with closing checks
    // that read them.
    DDialogPage::Open(element, nonPlayer, parameter, extra1, extra2);
    m_Place = nonPlayer->GetUniqueID();
    // Selection and scroll position belong to the previous place and must be reset before Refresh
    // builds the new list.
    m_Selected = NullElementID;
    m_FirstRow = 0;
    if (auto* bar = dynamic_cast<DScrollBar*>(m_Scroller))
        bar->SetPosition(0);
    Refresh();
}

bool DDialogPlaceUnits::Append(CBaseElement& unit)
{
    // The 250th unit is still taken and the 251st refused; the false result tells CollectUnits to
    // stop searching.
    if (int32_t(m_Elements.size()) >= c_MaxElements)
    {
        if (!m_Full)
            GLog(lmMMI, lsMinor, "Place %I64X holds more than %d units; the list shows the first %d\n", m_Place,
                 c_MaxElements, c_MaxElements);
        m_Full = true;
        return false;
    }
    m_Elements.push_back(unit.GetUniqueID());
    return true;
}

void DDialogPlaceUnits::BuildList()
{
    m_Elements.clear();
    m_Full = false;
    // A place that has gone leaves the list empty, and the base Refresh then closes the page.
    if (CBaseElement* place = Resolve(m_Place))
        CollectUnits(*place);
    // A selected unit that is no longer listed loses the selection, so this has to come after
    // collecting.
    if (std::find(m_Elements.begin(), m_Elements.end(), m_Selected) == m_Elements.end())
        m_Selected = NullElementID;
    // The highest first row that still fills the grid. 44 units give 43 / 11 - 3 = 0, so nothing
    // scrolls; 45 give 44 / 11 - 3 = 1. An empty list would give -3 and is raised to 0.
    m_ScrollMax = std::max((GetElementCount() - 1) / c_Columns - (c_Rows - 1), 0);
    // A list that shrank pulls the first row back, so the grid does not start past its end.
    m_FirstRow = std::min(m_FirstRow, m_ScrollMax);
    if (auto* bar = dynamic_cast<DScrollBar*>(m_Scroller))
    {
        bar->SetRange(0, m_ScrollMax);
        bar->SetPosition(m_FirstRow);
    }
    if (m_Scroller)
        (void)m_Scroller->Show();
}

bool DDialogPlaceUnits::MayReleaseSelected(CBaseElement*, CBaseElement&) const
{
    // Any selected unit may go. That suits a page which lists the client player's units alone, as
    // the sanctuary does.
    return true;
}

void DDialogPlaceUnits::FillGrid()
{
    CBaseElement* place = Resolve(m_Place);
    bool selectedShown = false;
    int32_t k = 0;
    for (; k < c_Items && m_FirstRow * c_Columns + k < GetElementCount(); ++k)
    {
        DTreeLineSingle* item = m_Items[size_t(k)];
        if (!item)
            continue;
        const TUniqueID& id = m_Elements[size_t(m_FirstRow * c_Columns + k)];
        TTreeLineData record;
        record.m_Element = id;
        item->SetText(record, 0);
        (void)item->Show();
        item->Invalidate();
        if (id != m_Selected)
            continue;
        selectedShown = true;
        if (m_Highlight)
        {
            const TGfxRect r = item->GetRect();
            (void)m_Highlight->Move(r.m_Left, r.m_Top, true);
            (void)m_Highlight->Show();
        }
        if (m_ExitSelected)
            m_ExitSelected->Enable(place && MayReleaseSelected(Resolve(id), *place), true);
    }
    for (; k < c_Items; ++k)
        if (DTreeLineSingle* item = m_Items[size_t(k)])
            (void)item->Hide();
    // Scrolling the selected unit out of view hides the highlight and disables the button, yet
    // m_Selected is kept, so scrolling back restores both.
    if (!selectedShown)
    {
        if (m_Highlight)
            (void)m_Highlight->Hide();
        if (m_ExitSelected)
            m_ExitSelected->Enable(false, true);
    }
    // Depends on the whole list and not on the visible rows or the selection.
    if (m_ExitAll)
        m_ExitAll->Enable(!m_Elements.empty(), true);
}

void DDialogPlaceUnits::Refresh()
{
    BuildList();
    FillGrid();
    if (DWnd* dialog = GetParent())
        dialog->Invalidate();
    // The closing checks come last, as they may hide the dialog.
    DDialogPage::Refresh();
}

void DDialogPlaceUnits::Release(const TUniqueID& unit)
{
    // Only an avatar can send the request; any other client player, or none, is logged and
    // dropped. Each id travels as two 32-bit halves.
    auto* avatar = dynamic_cast<CAvatarPlayer*>(ClientPlayer());
    if (!avatar)
    {
        GLog(lmMMI, lsMinor, "Release from %I64X: the client player is not an avatar\n", m_Place);
        return;
    }
    (void)avatar->SendReleaseUnitsMsg(int32_t(m_Place.GetLowPart()), int32_t(m_Place.GetHighPart()),
                                      int32_t(unit.GetLowPart()), int32_t(unit.GetHighPart()));
}

void DDialogPlaceUnits::CloseDialog()
{
    if (DWnd* dialog = GetParent())
        (void)dialog->Hide();
}

void DDialogPlaceUnits::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    if (!sender)
        return;
    if (sender == m_Scroller)
    {
        if (event == DScrollBar::c_ValueEvent)
        {
            // Scrolling refills the grid from the list as it stands and does not search the place
            // again. The clamp keeps the row inside the range BuildList worked out.
            m_FirstRow = std::clamp(param, 0, m_ScrollMax);
            FillGrid();
        }
        return;
    }
    if (sender == m_Cancel)
    {
        CloseDialog();
        return;
    }
    if (sender == m_ExitSelected)
    {
        // FillGrid enables this button only while the selected unit is on show, hence the
        // assertion.
        QV_ASSERT_TEXT(m_Selected != NullElementID, "m_selectedElement!=NULL", lmMMI);
        Release(m_Selected);
        return;
    }
    if (sender == m_ExitAll)
    {
        // The sanctuary sends a null unit id here and the mineral its own id. The dialog closes at
        // once, whereas a single release leaves it open for the next unit.
        Release(ReleaseAllUnit());
        CloseDialog();
        return;
    }
    // Null slots cannot match, because a null sender has already returned.
    const auto item = std::find(m_Items.begin(), m_Items.end(), sender);
    if (item == m_Items.end())
    {
        DDialogPage::OnNotify(sender, event, param);
        return;
    }
    const int32_t at = m_FirstRow * c_Columns + int32_t(item - m_Items.begin());
    if (at >= GetElementCount())
        return;
    // Stored as a copy, since the Refresh below clears m_Elements.
    m_Selected = m_Elements[size_t(at)];
    // Builds the pick a click in the world would give, with a location if the unit has one. A unit
    // that has gone skips this but still reaches Refresh.
    if (CBaseElement* unit = Resolve(m_Selected); unit && DMMIHandler::GetInstance())
    {
        TPickInfo pick;
        pick.m_Elements.push_back(unit);
        if (auto* located = dynamic_cast<CMapLocatedElement*>(unit))
            pick.m_Location = located->GetPositionRec();
        DMMIHandler::GetInstance()->OnWorldLeftClick(0, pick);
    }
    Refresh();
}

// The sanctuary ----------------------------------------------------------------------------

DDialogSanctuary::DDialogSanctuary()
    : DDialogPlaceUnits(u"Sanctuary Line Window", cetSanctuary, "nonPlayer->IsElementOfType(cetSanctuary)",
                        "Expanded info element is not a sanctuary")
{
}

void DDialogSanctuary::CollectUnits(CBaseElement& place)
{
    CPlayerElement* player = ClientPlayer();
    if (!player)
        return;
    // The first node after the player's subtree, where the walk must stop; if nothing follows, the
    // null test in the loop ends it.
    const CBTreeElement* end = player->GetNextTreeElementDFSAfterSubTree();
    for (CBTreeElement* node = player->GetNextTreeElementDFS(); node && node != end;
         node = node->GetNextTreeElementDFS())
    {
        // The layer bits: dynamic_cast compares type names, for each of the player's elements.
        auto* unit = ElementCast<CBaseElement>(node);
        if (!unit || !unit->IsElementOfType(cetUnitElement))
            continue;
        const CMapLocation where = unit->GetPositionRec();
        // A unit is inside when the map it stands on is the place itself. Units elsewhere are
        // passed over, and only a refused Append ends the walk.
        if (where.Map == &place && !Append(*unit))
            return;
    }
}

// The mineral ------------------------------------------------------------------------------

DDialogMineral::DDialogMineral()
    : DDialogPlaceUnits(u"Mineral Line Window", cetMineral, "nonPlayer->IsElementOfType(cetMineral)",
                        "Expanded info element is not a Mineral")
{
}

void DDialogMineral::CollectUnits(CBaseElement& place)
{
    auto* mineral = dynamic_cast<CMineralElement*>(&place);
    if (!mineral)
        return;
    TSquareElementList found;
    (void)mineral->GetElementsInArea(found);
    // Units of any owner are listed here, unlike in the sanctuary; MayReleaseSelected then decides
    // which may go.
    for (CMapLocatedElement* element : found)
    {
        auto* unit = dynamic_cast<CBaseElement*>(element);
        if (unit && unit->IsElementOfType(cetUnitElement) && !Append(*unit))
            return;
    }
}

bool DDialogMineral::MayReleaseSelected(CBaseElement* unit, CBaseElement& place) const
{
    CPlayerElement* client = ClientPlayer();
    // Without this test an unowned unit or mineral would match a null client and count as the
    // player's.
    if (!client)
        return false;
    return (unit && unit->GetOwnerPtr() == client) || place.GetOwnerPtr() == client;
}
