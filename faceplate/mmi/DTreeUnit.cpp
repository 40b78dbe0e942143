/*
 * Keeps a list of element records and shows it as a horizontal strip of cards. Rebuild gathers the
 * records from the client player's subtree or from what one element owns, sorts only the former,
 * then calls Layout. Layout numbers the rows, works out how far the strip can scroll and fills the
 * child windows from the first visible row on. Scroller, wheel and edge dragging end in ScrollTo,
 * which lays out again without gathering or sorting. PlaceRows must run before FillSlots, which
 * reads its row numbers and m_Collapsed.
 */
#include "faceplate/mmi/DTreeUnit.h"
#include <algorithm>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/messages/MsgReaders.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DRadarBack.h"
#include "faceplate/mmi/MMIActionKinds.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "rulebook/unit/CFightingElement.h"

using namespace MMIActionKinds;

namespace
{
constexpr uint8_t c_HeroType = 35;
constexpr uint8_t c_AIMarkerType = 87;
// A sort key has to fit 16 bits because SortRecords shifts it into the upper half of a 32-bit
// value and puts the record's position in the lower half.
constexpr uint32_t c_LargestKey = 0xFFFF;
constexpr int32_t c_InjuredNotice = 7;
constexpr int32_t c_UnderAttackNotice = 6;
constexpr uint32_t c_ScrollerFlags = DS_RENDERTARGET | DS_VISIBLE | DS_ENABLED;
constexpr int32_t c_ScrollerHeight = 8;
constexpr int32_t c_DefaultFullWidth = 48;
constexpr int32_t c_DefaultDoubleWidth = 40;

int32_t WidthOf(const DWnd* window, int32_t fallback)
{
    if (!window)
        return fallback;
    const TGfxRect r = window->GetRect();
    return r.m_Right - r.m_Left;
}

// A unit of the World or of nobody attacks nobody's units.
bool IsHostileNeighbour(CMapLocatedElement& other, CPlayerElement& player)
{
    auto* owner = dynamic_cast<CMapLocatedElement*>(other.GetOwnerPtr());
    if (!owner || owner == &player || owner->GetUniqueID() == WorldElementID)
        return false;
    return player.GetHostilityTo(*owner) >= c_Hostile;
}
}  // namespace

DTreeUnit::~DTreeUnit() = default;

bool DTreeUnit::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id,
                       int32_t maxLines, int32_t lineHeight)
{
    m_MaxLines = maxLines;
    m_LineHeight = lineHeight;
    m_FirstRow = 0;
    m_LargestFirstRow = 0;
    m_Records.clear();
    m_Records.reserve(c_RecordStep);
    // The children are laid out in the tree's own rectangle.
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (controller)
    {
        for (int32_t i = 0; i < c_RowSlots; ++i)
        {
            // Every slot gets one window of each kind, and FillSlots later shows at most one of
            // them. Without a controller, or when the cast fails, the entry is null, so each use
            // of these arrays has to check for it.
            m_Lines[size_t(i)] =
                dynamic_cast<DTreeLineSingle*>(controller->CreateWndFromDat(u"Tree Unit Line Window", this, 0));
            m_Multis[size_t(i)] =
                dynamic_cast<DTreeLineMulti*>(controller->CreateWndFromDat(u"Tree Unit Multi Line Window", this, 0));
            for (DWnd* row : {static_cast<DWnd*>(m_Lines[size_t(i)]), static_cast<DWnd*>(m_Multis[size_t(i)])})
                if (row)
                    (void)row->Hide();
        }
    }
    m_Icons = TTreeLineIcons::Read();
    for (int32_t i = 0; i < c_RowSlots; ++i)
    {
        // The lines are given the address of the member, so the icons are read first and the
        // member has to stay in place while the lines use it.
        if (DTreeLineSingle* line = m_Lines[size_t(i)])
            line->SetIcons(&m_Icons);
        if (DTreeLineMulti* row = m_Multis[size_t(i)])
            for (int32_t j = 0; j < DTreeLineMulti::MAX_MULTI_UNITS; ++j)
                if (DTreeLineSmall* small = row->GetLine(j))
                    small->SetIcons(&m_Icons);
    }
    // The scroller covers the full width and the top 8 units; the cards start at c_LineTop, 10,
    // and so stay clear of it.
    const TGfxRect bar{0, 0, m_Rect.m_Right - m_Rect.m_Left, c_ScrollerHeight};
    m_Scroller = new DScrollBar();
    (void)m_Scroller->Create(u"Tree Scroller", c_ScrollerFlags, &bar, false, this, 0);
    // Makes the scroller report its moves to OnNotify, where event 1 leads to ScrollTo.
    m_Scroller->SetNotifyParent(true);
    return made;
}

bool DTreeUnit::SetSearchText(std::u16string_view)
{
    return true;
}

// A larger key sorts nearer the left end. An element that fits none of the cases of leadership or
// life gets 0 and lands behind the others.
uint32_t DTreeUnit::SortKey(CBaseElement* element, int32_t key, int32_t index)
{
    uint64_t value = 0;
    switch (key)
    {
    case skLeadership:
        if (Is(element, c_RaceUnitType))
        {
            auto* unit = dynamic_cast<CFightingElement*>(element);
            // Rank counts double so that the hero bit only decides between equal ranks, and the 2
            // added keeps the lowest rank above the 1 of a plain unit. Rank 3 gives 8, or 9 for a
            // hero.
            value = (unit ? uint64_t(unit->GetRank()) * 2 : 0) + 2 + (Is(element, c_HeroType) ? 1 : 0);
        }
        else
            value = Is(element, c_UnitType) ? 1 : 0;
        break;
    case skRace:
        if (!element)
            break;
        // The upper byte groups, the lower byte orders by subtype within the group. Affinity 2
        // with subtype 5 gives (2 + 96) * 256 + 5 = 25093; anything that is not a race unit uses
        // its element type as the group.
        if (auto* unit = dynamic_cast<CFightingElement*>(element); unit && Is(element, c_RaceUnitType))
            value = (uint64_t(unit->GetColorAffinity()) + 96) << 8 | element->GetSubType();
        else
            value = uint64_t(element->GetType()) << 8 | element->GetSubType();
        break;
    case skLife:
        // Units with zero vulnerability keep key 0, and the check for a positive maximum also
        // protects the division below.
        if (auto* unit = dynamic_cast<CFightingElement*>(element);
            unit && Is(element, c_RaceUnitType) && unit->GetVulnerability() != 0 && unit->GetMaxLife() > 0)
        {
            const int64_t life = unit->GetLife();
            const int64_t most = unit->GetMaxLife();
            if (life >= most)
                value = uint64_t(2001 - std::min<int64_t>(life, 10000) * 2000 / 10000);
            else
                value = uint64_t(std::max<int64_t>(0, (most - life) * 63534 / most + 2001));
        }
        break;
    default: value = uint64_t(std::max(index, 0)); break;
    }
    // A colour affinity from the server can reach past 16 bits: the key stays in its half.
    return uint32_t(std::min<uint64_t>(value, c_LargestKey));
}

void DTreeUnit::AddRecord(const TTreeLineData& record)
{
    // Room grows by 400 records at a time. Growing moves the records, so callers hold indices into
    // m_Records rather than pointers or references.
    if (m_Records.size() == m_Records.capacity())
        m_Records.reserve(m_Records.size() + c_RecordStep);
    m_Records.push_back(record);
}

void DTreeUnit::Rebuild(CBaseElement* current, int32_t, int32_t key)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    // 1
    if (controller && controller->IsGameStartedDirectly())
        return;
    // 2
    m_Records.clear();
    // 4
    if (controller && controller->GetAdminLevel() >= 2)
    {
        if (!current)
            return;
        BuildOwnedList(*current);
        Layout();
        return;
    }
    // 3
    if (CPlayerElement* player = ClientPlayer())
        BuildPlayerTree(*player);
    SortRecords(key);
    Layout();
}

void DTreeUnit::BuildOwnedList(CBaseElement& owner)
{
    CBTreeElement* root = CoreGlobals ? CoreGlobals->GetGlobalRoot() : nullptr;
    // Ownership is not the same as position in the tree, so the whole tree is walked and each
    // element's owner compared.
    for (CBTreeElement* node = root; node; node = node->GetNextTreeElementDFS())
    {
        auto* element = dynamic_cast<CBaseElement*>(node);
        if (!element || StateOf(element) <= c_LiveUnitState || element->GetOwnerPtr() != &owner)
            continue;
        TTreeLineData record;
        record.m_Element = element->GetUniqueID();
        // All records lie at depth 1, so PlaceRows finds nothing to fold here.
        record.m_Depth = 1;
        record.m_InTree = 1;
        AddRecord(record);
    }
}

// Shows at most one notice per call, and an injury takes precedence over an attack. The result
// goes into the record's m_Alert and does not depend on whether a controller was there to show the
// notice.
bool DTreeUnit::RaiseAlert(CBaseElement& element, CPlayerElement& player)
{
    auto* unit = dynamic_cast<CFightingElement*>(&element);
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (!unit)
        return false;
    const int32_t life = unit->GetLife();
    if (life < unit->GetInjuredLife() && life < unit->GetMaxLife())
    {
        if (controller)
            controller->ShowElementNotice(unit->GetPosition(), c_InjuredNotice, nullptr);
        return true;
    }
    // The timer is tested before the neighbours are gathered, which spares units that are not
    // under attack the search. A running timer alone is not enough: a hostile neighbour must also
    // be within the attack radius.
    if (unit->GetUnderAttackTimer() <= 0.f)
        return false;
    std::vector<CMapLocatedElement*> around;
    CRevPosHTQueries::PerceiveAround(*unit, unit->GetAttackRadius(), around);
    for (CMapLocatedElement* other : around)
    {
        if (!other || !IsHostileNeighbour(*other, player))
            continue;
        if (controller)
            controller->ShowElementNotice(unit->GetPosition(), c_UnderAttackNotice, nullptr);
        return true;
    }
    return false;
}

// Walks the player's subtree depth first without recursion. Only listed elements are entered, so
// whatever lies below an unlisted one is left out, and a record always follows that of its parent,
// which SortRecords relies on.
void DTreeUnit::BuildPlayerTree(CPlayerElement& player)
{
    // The records of the listed elements entered so far, one per depth above the current.
    std::vector<size_t> entered;
    CBTreeElement* node = player.GetFirstChild();
    int32_t depth = 1;
    while (node)
    {
        auto* element = dynamic_cast<CBaseElement*>(node);
        const int32_t state = StateOf(element);
        const bool listed = element && (((Is(element, c_FightingType) || Is(element, c_AIMarkerType)) &&
                                         state > c_DeadState) ||
                                        (Is(element, c_HeroType) && state > c_LiveUnitState));
        if (listed)
        {
            TTreeLineData record;
            record.m_Element = element->GetUniqueID();
            // Everything below the second level is shown as level 2: a unit at depth 4 becomes one
            // more subordinate of its depth 1 ancestor.
            record.m_Depth = std::min(depth, 2);
            record.m_InTree = 1;
            if (Is(element, c_FightingType) && state > c_DeadState)
                record.m_Alert = RaiseAlert(*element, player);
            // The parent is marked only once a listed child turns up, so having nothing but
            // unlisted children does not count. Level 2 records are never marked, as their
            // children appear beside them.
            if (!entered.empty() && m_Records[entered.back()].m_Depth < 2)
                m_Records[entered.back()].m_HasChildren = 1;
            AddRecord(record);
            if (CBTreeElement* first = node->GetFirstChild())
            {
                // The index of the record just added is kept, since a pointer to it could dangle
                // after the next AddRecord.
                entered.push_back(m_Records.size() - 1);
                node = first;
                ++depth;
                continue;
            }
        }
        else if (element)
            element->SetTreeExpanded(state > c_DeadState);
        // The next sibling, else the next sibling of the nearest ancestor inside the player.
        for (;;)
        {
            if (CBTreeElement* next = node->GetNextSibling())
            {
                node = next;
                break;
            }
            node = node->GetParent();
            --depth;
            // Climbing back to the player means its last child is done. Otherwise the parent was
            // an entered element, its index is dropped, and the search goes on with its own
            // sibling.
            if (!node || node == &player || entered.empty())
            {
                node = nullptr;
                break;
            }
            entered.pop_back();
        }
    }
}

// Gives each record two 32-bit keys and sorts by both, descending: the first keeps a depth 1
// record together with its subordinates, the second orders them within the group. It needs the
// records in tree order, because a subordinate takes over the group of the last depth 1 record
// before it.
void DTreeUnit::SortRecords(int32_t key)
{
    const uint32_t n = uint32_t(m_Records.size());
    uint32_t group = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        TTreeLineData& record = m_Records[i];
        auto* element = dynamic_cast<CBaseElement*>(FindElementByID(record.m_Element));
        const uint32_t k = SortKey(element, key, int32_t(i));
        if (record.m_Depth == 1)
        {
            // The position in the lower half keeps groups with equal keys apart. With 5 records,
            // key 8 at index 0 gives 8 * 65536 + 5 = 524293.
            group = (k << 16) + (n - i);
            record.m_GroupKey = group;
            // Wraps around on purpose to 0xFFFF0000 + (n - i), which puts the head in front of its
            // group. Even a subordinate with key 0xFFFF stays behind it, because its higher index
            // makes its lower half smaller.
            record.m_OrderKey = n - 65536u - i;
        }
        else if (record.m_Depth == 2)
        {
            record.m_GroupKey = group;
            record.m_OrderKey = (k << 16) + n - i;
        }
        else
        {
            record.m_GroupKey = 0;
            record.m_OrderKey = n - i;
        }
    }
    // Equal keys keep the tree order.
    std::stable_sort(m_Records.begin(), m_Records.end(), [](const TTreeLineData& a, const TTreeLineData& b) {
        if (uint32_t(a.m_GroupKey) != uint32_t(b.m_GroupKey))
            return uint32_t(a.m_GroupKey) > uint32_t(b.m_GroupKey);
        return uint32_t(a.m_OrderKey) > uint32_t(b.m_OrderKey);
    });
}

// Gives each record its offset and a row number counted from 1. Records deeper than a head that is
// not expanded are folded, two to a row. With widths 48 and 40, a head with three folded
// subordinates gets row 1 at 0, row 2 at 48 for the first two and row 3 at 88, 128 in total.
void DTreeUnit::PlaceRows(int32_t fullWidth, int32_t doubleWidth)
{
    const size_t n = m_Records.size();
    m_Collapsed.assign(n, false);
    bool inGroup = false;
    int32_t groupDepth = 0;
    bool secondOfPair = false;
    int32_t total = 0;
    int32_t row = 0;
    int32_t rowOffset = 0;
    for (size_t i = 0; i < n; ++i)
    {
        TTreeLineData& record = m_Records[i];
        if (inGroup && record.m_Depth > groupDepth)
        {
            m_Collapsed[i] = true;
            if (!secondOfPair)
            {
                rowOffset = total;
                total += doubleWidth;
                ++row;
            }
            secondOfPair = !secondOfPair;
        }
        else
        {
            rowOffset = total;
            total += fullWidth;
            ++row;
            // Starts the pairing afresh, so a double row never holds subordinates of two different
            // heads.
            secondOfPair = false;
            auto* element = dynamic_cast<CBaseElement*>(FindElementByID(record.m_Element));
            // An element that can no longer be found opens no fold, so the records after it get
            // full cards.
            inGroup = element && !element->IsTreeExpanded();
            groupDepth = record.m_Depth;
        }
        record.m_YOffset = rowOffset;
        record.m_Row = row;
    }
    m_TotalWidth = total;
}

void DTreeUnit::FillSlots(int32_t fullWidth, int32_t doubleWidth)
{
    const int32_t width = m_Rect.m_Right - m_Rect.m_Left;
    const size_t n = m_Records.size();
    size_t i = 0;
    // m_FirstRow is the number of rows scrolled past, so display starts at row m_FirstRow + 1.
    // Comparing row numbers skips both halves of a double row together.
    while (i < n && m_Records[i].m_Row <= m_FirstRow)
        ++i;
    int32_t x = 0;
    int32_t slot = 0;
    // A card is placed as long as its left edge lies inside the window, so the last one may be cut
    // off at the right.
    for (; slot < c_RowSlots && i < n && x < width; ++slot)
    {
        DTreeLineSingle* line = m_Lines[size_t(slot)];
        DTreeLineMulti* multi = m_Multis[size_t(slot)];
        if (!m_Collapsed[i])
        {
            if (multi)
                (void)multi->Hide();
            if (line)
            {
                line->SetText(m_Records[i], m_LineMode);
                (void)line->Move(x, c_LineTop, true);
                (void)line->Show();
                line->Enable(true, false);
            }
            x += fullWidth;
            ++i;
            continue;
        }
        // The slot may have shown the other kind in an earlier layout, and both would otherwise
        // overlap.
        if (line)
            (void)line->Hide();
        if (multi)
        {
            (void)multi->Move(x, c_LineTop, true);
            (void)multi->Show();
        }
        x += doubleWidth;
        const int32_t row = m_Records[i].m_Row;
        int32_t count = 0;
        // Takes all records that share this row number. It runs without a window too, because this
        // loop is what moves i past the row.
        for (; i < n && count < DTreeLineMulti::MAX_MULTI_UNITS && m_Collapsed[i] && m_Records[i].m_Row == row; ++i)
        {
            if (multi)
                multi->SetLine(count, m_Records[i], m_LineMode);
            ++count;
        }
        if (multi)
        {
            multi->ShowCount(count);
            multi->Enable(true, false);
        }
    }
    // Clears the slots left over from an earlier, longer layout.
    for (; slot < c_RowSlots; ++slot)
        for (DWnd* row : {static_cast<DWnd*>(m_Lines[size_t(slot)]), static_cast<DWnd*>(m_Multis[size_t(slot)])})
            if (row)
                (void)row->Hide();
}

void DTreeUnit::Layout()
{
    const int32_t width = m_Rect.m_Right - m_Rect.m_Left;
    const int32_t fullWidth = WidthOf(m_Lines[0], c_DefaultFullWidth);
    const int32_t doubleWidth = WidthOf(m_Multis[0], c_DefaultDoubleWidth);
    // 1
    PlaceRows(fullWidth, doubleWidth);
    // 2
    m_LargestFirstRow = 0;
    // Searches from the end for the last row from which the strip is still wider than the window;
    // scrolling past it shows the whole rest. Five cards of 48 in a window of 100 leave 240, 192,
    // 144, 96 and 48, so the answer is row 3, and rows 4 and 5 fit with 96.
    if (m_TotalWidth > width)
        for (size_t i = m_Records.size(); i-- > 0;)
            if (width < m_TotalWidth - m_Records[i].m_YOffset)
            {
                m_LargestFirstRow = m_Records[i].m_Row;
                break;
            }
    if (m_LargestFirstRow == 0)
        m_FirstRow = 0;
    // A shorter list can leave the old scroll position beyond the new end, so it is pulled back
    // before the scroller and the slots use it.
    m_FirstRow = std::min(m_FirstRow, m_LargestFirstRow);
    if (m_Scroller)
    {
        m_Scroller->SetRange(0, m_LargestFirstRow);
        m_Scroller->SetPosition(m_FirstRow);
        (void)m_Scroller->Show();
    }
    // 3
    FillSlots(fullWidth, doubleWidth);
    // 4
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (controller)
        controller->InvalidateUnderLock({controller->GetRadarBack(), m_Parent});
    else if (m_Parent)
        m_Parent->Invalidate();
}

void DTreeUnit::ScrollTo(int32_t row)
{
    row = std::clamp(row, 0, m_LargestFirstRow);
    // An unchanged row ends here, which also stops a loop should setting the scroller in Layout
    // report back through OnNotify.
    if (row == m_FirstRow)
        return;
    m_FirstRow = row;
    Layout();
}

void DTreeUnit::ScrollBy(int32_t rows)
{
    ScrollTo(m_FirstRow + rows);
}

void DTreeUnit::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    if (sender == m_Scroller && sender && event == 1)
    {
        ScrollTo(param);
        return;
    }
    DWnd::OnNotify(sender, event, param);
}

bool DTreeUnit::OnMouseWheel(uint32_t, int32_t delta, int32_t, int32_t)
{
    if (!m_Scroller || delta == 0)
        return true;
    // Wheel down moves one row to the right, whatever the size of delta. The value is read back
    // from the scroller afterwards and passed on as if the scroller had reported it.
    m_Scroller->SetPosition(m_Scroller->GetValue() + (delta < 0 ? 1 : -1));
    OnNotify(m_Scroller, 1, m_Scroller->GetValue());
    return true;
}

void DTreeUnit::DragScroll(int32_t x)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (!controller || controller->EditDragObject().m_Kind != dkUnit)
        return;
    const int32_t width = m_Rect.m_Right - m_Rect.m_Left;
    const int32_t inside = x - GetScreenRect(false).m_Left;
    if (inside >= c_EdgeWidth && inside <= width - c_EdgeWidth)
    {
        // Leaving the edge zone sets the toggle, so the first move on returning to an edge only
        // clears it and the second one scrolls.
        m_DragToggle = true;
        return;
    }
    // One row every second move at an edge.
    if (!m_DragToggle)
        ScrollBy(inside < c_EdgeWidth ? -1 : 1);
    m_DragToggle = !m_DragToggle;
}

bool DTreeUnit::OnMouseMove(uint32_t keys, int32_t x, int32_t y)
{
    // The lines pass their moves here and the base hands moves on to the lines: once is enough.
    if (IsInsideMouseMove())
        return false;
    DragScroll(x);
    return DWnd::OnMouseMove(keys, x, y);
}
