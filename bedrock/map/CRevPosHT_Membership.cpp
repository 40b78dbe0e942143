/*
 * Puts elements into the hash's squares, moves them between squares and takes them out, keeping
 * the marks around own soldiers in step. Each public change takes the hash lock, updates one
 * square or up to four corner squares under their own locks, then marks or unmarks neighbours
 * where an own soldier count left or reached zero. Steps inside one square and corporeal changes
 * need only the square's lock. Own soldiers on a map that is itself an element also count in the
 * squares where its outermost container stands.
 */
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/map/CRevPosHT.h"
#include "groundwork/logger/Assert.h"

namespace
{
// The map takes part through InSameSquare's operands, so whole locations are compared, not bare
// coordinates.
bool SameSquareAs(const CMapLocation& a, const CMapLocation& b) { return a.InSameSquare(b); }
}  // namespace

void CRevPosHT::RegisterForTicking(CMapLocatedElement& element) { element.RegisterForTicking(); }

bool CRevPosHT::IsOwnSoldier(const CMapLocatedElement& element) const { return element.GetController() == m_HTController; }

// Lists the element in an activated square, whoever controls it. Both coordinates must be
// non-zero. Returns true only when it is an own soldier and the first one there.
bool CRevPosHT::AddSingleSquareElement(CMapLocatedElement& element)
{
    QV_ASSERT_TEXT(element.m_Position.x && element.m_Position.y, "element.m_Position.x && element.m_Position.y",
                   lmCore);
    CRevPosHTSquare* square = GetSquare(element.m_Position, false);
    bool counted = false;
    {
        CSquareLock squareLock(*square, slcAddOwnElement);
        counted = square->InsertElement(element, true);
        // Set while the square is still locked, because Validate expects each small element in a
        // list to have its square.
        element.m_OccupiedSquare = square;
    }
    return counted && IsOwnSoldier(element);
}

// Unlike AddSingleSquareElement it passes false for activation, so a non-active square stays so
// and keeps its other elements. For an element that is not an own soldier the result is false.
bool CRevPosHT::AddForeignElement(CMapLocatedElement& element)
{
    QV_ASSERT_TEXT(element.GetPosition().Map, "element.GetPosition().Map", lmCore);
    QV_ASSERT(!element.IsBigElement(), lmCore);
    // A foreign element stepping onto a square nobody placed yet still has to be listed
    // somewhere: the square is placed, not activated.
    CRevPosHTSquare* square = FindSquare(element.m_Position);
    if (!square)
        square = GetSquare(element.m_Position, false);
    element.m_OccupiedSquare = square;
    element.m_OccupiesSingleSquare = true;
    bool counted = false;
    {
        CSquareLock squareLock(*square, slcAddForeignElement);
        counted = square->InsertElement(element, false);
    }
    return counted && IsOwnSoldier(element);
}

// Returns true when the last own soldier left the square. The position must still be the old one,
// since the square clears the bits that belong to it.
bool CRevPosHT::RemoveSingleSquareElement(CMapLocatedElement& element, bool queue)
{
    QV_ASSERT(element.OccupiesSingleSquare(), lmCore);
    CRevPosHTSquare* square = element.m_OccupiedSquare;
    bool last = false;
    // The pointer is null after the square was cleared under the element; there is then nothing to
    // unlist, and the result is false.
    if (square)
    {
        CSquareLock squareLock(*square, slcRemoveSingleSquareElement);
        last = square->RemoveElement(element, queue);
    }
    element.m_OccupiedSquare = nullptr;
    element.m_NumberOfOccupiedSquares = 0;
    return last && IsOwnSoldier(element);
}

// Lists the element once in each different square under its corners. Bit i of the result says that
// corner i's square got its first own soldier. If corners 0 and 1 share a square and 2 and 3 share
// another, only corners 0 and 2 insert, and the result is at most binary 0101.
uint32_t CRevPosHT::AddSpanningElement(CMapLocatedElement& element)
{
    element.m_NumberOfOccupiedSquares = 0;
    uint32_t bits = 0;
    CMapLocation corners[4];
    for (int i = 0; i < 4; ++i)
    {
        corners[i] = element.GetCorner(i);
        bool repeat = false;
        // Compares with the earlier corners only, so the first corner in a square stands for it.
        // Without this the element would be listed and counted twice there.
        for (int j = 0; j < i; ++j)
            repeat = repeat || SameSquareAs(corners[i], corners[j]);
        if (repeat)
            continue;
        CRevPosHTSquare* square = GetSquare(corners[i], false);
        QV_ASSERT_TEXT(square, "Square", lmCore);
        CSquareLock squareLock(*square, slcAddSpanningElement);
        if (square->InsertElement(element, true))
            bits |= 1u << i;
    }
    return IsOwnSoldier(element) ? bits : 0;
}

// Mirrors AddSpanningElement: the corners must be the ones used on insertion, so that the same
// squares are visited and the same corner represents each.
uint32_t CRevPosHT::RemoveSpanningElement(CMapLocatedElement& element, bool queue)
{
    uint32_t bits = 0;
    CMapLocation corners[4];
    for (int i = 0; i < 4; ++i)
    {
        corners[i] = element.GetCorner(i);
        bool repeat = false;
        for (int j = 0; j < i; ++j)
            repeat = repeat || SameSquareAs(corners[i], corners[j]);
        if (repeat)
            continue;
        // FindSquare rather than GetSquare: a square that no longer exists is skipped instead of
        // being placed just to remove something from it.
        CRevPosHTSquare* square = FindSquare(corners[i]);
        if (!square)
            continue;
        CSquareLock squareLock(*square, slcRemoveSpanningElement);
        if (square->RemoveElement(element, queue))
            bits |= 1u << i;
    }
    element.m_OccupiedSquare = nullptr;
    return IsOwnSoldier(element) ? bits : 0;
}

// Counts an own soldier in the squares under the outermost container of its map. Returns true only
// when `excluded` went from 0 to 1 here, which tells TeleportElement that the square just left is
// populated again. With a null `excluded` the result is false.
bool CRevPosHT::AddContainerMapSoldier(const CMapLocation& where, CMapLocatedElement& element,
                                       const CRevPosHTSquare* excluded)
{
    if (!where.Map || !IsOwnSoldier(element) || !where.Map->IsInRevPos())
        return false;
    CMapLocatedElement& map = where.Map->GetOutermostContainer();
    bool result = false;
    if (map.OccupiesSingleSquare())
    {
        CRevPosHTSquare* square = map.m_OccupiedSquare;
        bool became = false;
        {
            CSquareLock squareLock(*square, slcContainerMapSoldier);
            became = square->AddMySoldier(element.GetController());
        }
        if (became)
        {
            // Done after the square's lock is released, so it is not held while the neighbours are
            // handled.
            MarkNearSquares(element.GetController(), square->GetSquareLocation(), true);
            result = square == excluded;
        }
        return result;
    }
    // Corners are not checked for repeats, so a square under two corners gets two counts.
    // RemoveContainerMapSoldier walks the same four corners and takes both off again.
    for (int i = 0; i < 4; ++i)
    {
        CRevPosHTSquare* square = GetSquare(map.GetCorner(i), false);
        bool became = false;
        {
            CSquareLock squareLock(*square, slcContainerMapSoldier);
            became = square->AddMySoldier(element.GetController());
        }
        if (became)
        {
            MarkNearSquares(element.GetController(), square->GetSquareLocation(), true);
            result = result || square == excluded;
        }
    }
    return result;
}

// Takes off what AddContainerMapSoldier added for the former map. The container must still stand
// where it stood then, or other squares would be decremented.
void CRevPosHT::RemoveContainerMapSoldier(const CMapLocation& formerWhere, CMapLocatedElement& element)
{
    if (!formerWhere.Map || !IsOwnSoldier(element) || !formerWhere.Map->IsInRevPos())
        return;
    CMapLocatedElement& map = formerWhere.Map->GetOutermostContainer();
    auto removeFrom = [&](CRevPosHTSquare* square, const CMapLocation& at) {
        // A missing square counts as empty, so the marks around its location are withdrawn as
        // well.
        bool reachedZero = true;
        if (square)
        {
            CSquareLock squareLock(*square, slcContainerMapSoldier);
            reachedZero = square->RemoveMySoldier(element.GetController(), true);
        }
        if (reachedZero)
            UnmarkNearSquares(element.GetController(), at);
    };
    if (map.OccupiesSingleSquare())
    {
        removeFrom(map.m_OccupiedSquare, map.GetPosition());
        return;
    }
    // For a square under two corners the first pass goes from 2 to 1 and the second from 1 to 0,
    // so its neighbours are unmarked once.
    for (int i = 0; i < 4; ++i)
        removeFrom(FindSquare(map.GetCorner(i)), map.GetCorner(i));
}

// Enters an element that is in no square yet, at its current m_Position. Container counts come
// first, then the element's own squares, then the neighbours of those that gained a first own
// soldier.
void CRevPosHT::AddElement(CMapLocatedElement& element)
{
    CCriticalSectionLock lock(m_Lock);
    QV_ASSERT_TEXT(!element.IsInRevPos(), "!element.IsInRevPos()", lmCore);
    QV_ASSERT_TEXT(!element.IsContained(), "!element.IsContained()", lmCore);
    QV_ASSERT_TEXT(element.GetElementState() >= esGarbage, "element.GetElementState() >= esGarbage", lmCore);
    (void)AddContainerMapSoldier(element.m_Position, element, nullptr);
    // Corners 0 and 3 are opposite, so if they share a square the whole box does. With x from 14
    // to 17 the box crosses from square column 0 to 1 and the element has to span; a big element
    // inside one square takes the simple path below.
    if (element.IsBigElement() && !SameSquareAs(element.GetCorner(0), element.GetCorner(3)))
    {
        element.m_OccupiesSingleSquare = false;
        const uint32_t bits = AddSpanningElement(element);
        for (int i = 0; i < 4; ++i)
            if (bits & (1u << i))
                MarkNearSquares(element.GetController(), element.GetCorner(i), true);
        RegisterForTicking(element);
        return;
    }
    element.m_OccupiesSingleSquare = true;
    if (AddSingleSquareElement(element))
        MarkNearSquares(element.GetController(), element.m_Position, true);
    RegisterForTicking(element);
}

// Undoes AddElement with the same position and controller: first the element's own squares, then
// the counts under its container.
void CRevPosHT::RemoveElement(CMapLocatedElement& element)
{
    CCriticalSectionLock lock(m_Lock);
    QV_ASSERT_TEXT(element.IsInRevPos(), "element.IsInRevPos()", lmCore);
    const CMapLocation kept = element.m_Position;
    if (!element.m_OccupiesSingleSquare)
    {
        CMapLocation corners[4];
        for (int i = 0; i < 4; ++i)
            corners[i] = element.GetCorner(i);
        // Queuing is on, so a square left without soldiers and near bits goes on the deactivation
        // stack at once.
        const uint32_t bits = RemoveSpanningElement(element, true);
        for (int i = 0; i < 4; ++i)
            if (bits & (1u << i))
                UnmarkNearSquares(element.GetController(), corners[i]);
    }
    else if (RemoveSingleSquareElement(element, true))
        UnmarkNearSquares(element.GetController(), kept);
    RemoveContainerMapSoldier(kept, element);
    RegisterForTicking(element);
}

// Handles non-big elements only. A step within the square changes bits and position; any other
// step removes the element, changes m_Position and adds it again, in that order, because removal
// works from the old position. Container counts are not touched here; TeleportElement moves those.
void CRevPosHT::MoveElement(CMapLocatedElement& element, const CMapLocation& where)
{
    QV_ASSERT(!element.IsBigElement(), lmCore);
    QV_ASSERT_TEXT(element.IsInRevPos(), "(element.IsInRevPos())", lmCore);
    QV_ASSERT_TEXT(where.Map != nullptr, "(point.Map != NULL)", lmCore);
    if (SameSquareAs(where, element.m_Position) && element.m_OccupiedSquare)
    {
        // The square lock keeps the step atomic for queries that read the square meanwhile.
        CSquareLock squareLock(*element.m_OccupiedSquare, slcMoveInSquare);
        element.m_OccupiedSquare->MoveInSquare(element, where);
        return;
    }
    CCriticalSectionLock lock(m_Lock);
    const CMapLocation old = element.m_Position;
    // Column classes run from 0 to 8, so -1 for a missing square differs from each of them and
    // leads to the registration below.
    const int32_t oldClass = element.m_OccupiedSquare ? element.m_OccupiedSquare->GetColumnClass() : -1;
    // Queued: a step of more than one square leaves the old square without a near bit,
    // and it must still be deactivated.
    const bool last = RemoveSingleSquareElement(element, true);
    element.m_Position = where;
    element.m_OccupiesSingleSquare = true;
    // An own soldier activates the new square and a foreign element does not, so foreign movement
    // alone keeps no square active.
    const bool added = IsOwnSoldier(element) ? AddSingleSquareElement(element) : AddForeignElement(element);
    if (element.m_OccupiedSquare && element.m_OccupiedSquare->GetColumnClass() != oldClass)
        RegisterForTicking(element);
    // New marks go on before the old ones come off, so a square near both places is not left
    // without any in between.
    if (added)
        MarkNearSquares(element.GetController(), where, true);
    if (last)
        UnmarkNearSquares(element.GetController(), old);
}

// Like MoveElement for another square, but it also moves the soldier's count between the
// containers of the old and the new map.
void CRevPosHT::TeleportElement(CMapLocatedElement& element, const CMapLocation& where)
{
    if (element.IsBigElement())
    {
        GLog(lmCore, lsMinor, "trying to teleport big element %I64X\n", element.GetUniqueID());
        QV_ASSERT_TEXT(false, "Tring to teleport big element", lmCore);
    }
    if (SameSquareAs(where, element.m_Position))
    {
        MoveElement(element, where);
        return;
    }
    CCriticalSectionLock lock(m_Lock);
    const CMapLocation old = element.m_Position;
    CRevPosHTSquare* oldSquare = element.m_OccupiedSquare;
    // Queued at once: the old square goes on the deactivation stack when its last own
    // soldier left and no near bit keeps it.
    const bool last = RemoveSingleSquareElement(element, true);
    element.m_Position = where;
    element.m_OccupiesSingleSquare = true;
    // Runs after the removal, so `oldSquare` may just have dropped to 0. If the new map's
    // container stands on that square, the count returns to 1 and the result is true.
    const bool counted = AddContainerMapSoldier(where, element, oldSquare);
    const bool added = IsOwnSoldier(element) ? AddSingleSquareElement(element) : AddForeignElement(element);
    if (added)
        MarkNearSquares(element.GetController(), where, true);
    // When the old square was counted again through the container, its neighbours still need their
    // marks.
    if (last && !counted)
        UnmarkNearSquares(element.GetController(), old);
    // Comes last so that the new place is counted first. A soldier stepping off a container onto
    // the square it stands on takes that count from 1 to 2 and back to 1; it never reaches zero,
    // and the marks stay.
    RemoveContainerMapSoldier(old, element);
}

// Outside the hash only the pointer changes. Inside it the soldier counts depend on the
// controller, so the element has to leave under the old one and enter under the new one. Swapping
// the pointer alone would let a later removal take off a count that was never added, or leave one
// behind.
void CRevPosHT::ChangeElementController(CMapLocatedElement& element, CMapLocatedElement* controller)
{
    if (!element.IsInRevPos())
    {
        element.m_Controller = controller;
        return;
    }
    QV_ASSERT_TEXT(element.GetElementState() >= esGarbage, "element.GetElementState() >= esGarbage", lmCore);
    CCriticalSectionLock lock(m_Lock);
    const CMapLocation kept = element.m_Position;
    const bool terrain = element.ModifiesTerrain();
    if (terrain)
        element.RemoveTerrainModification();
    // RemoveElement and AddElement take the hash lock again; holding it across both keeps other
    // threads that use the lock from acting on the gap between them.
    RemoveElement(element);
    element.m_Controller = controller;
    element.m_Position = kept;
    AddElement(element);
    if (terrain)
        element.ApplyTerrainModification();
}

// Moves the element between the lists of its squares; the soldier count and the number of occupied
// squares stay unchanged. It reads the old state from m_CorporealFlag and does not write the new
// one, so the caller must set the flag afterwards, or the next removal would look in the wrong
// list.
void CRevPosHT::ChangeCorporealLists(CMapLocatedElement& element, uint8_t state)
{
    QV_ASSERT_TEXT(state < _CORPOREAL_STATES_, "CorporealState<_CORPOREAL_STATES_", lmCore);
    if (!element.IsInRevPos() || element.IsContained())
        return;
    const uint8_t old = element.m_CorporealFlag;
    if (element.m_OccupiesSingleSquare)
    {
        CRevPosHTSquare* square = element.m_OccupiedSquare;
        if (!square)
            return;
        CSquareLock squareLock(*square, slcCorporealChange);
        square->ChangeCorporealFootprint(element, state);
        // Erasing ends the old position, so the one returned by PushBack must replace it;
        // single-square removal erases through it without searching.
        square->GetList(old).Erase(element.m_SquareListPosition);
        element.m_SquareListPosition = square->GetList(state).PushBack(&element);
        return;
    }
    CMapLocation corners[4];
    for (int i = 0; i < 4; ++i)
    {
        corners[i] = element.GetCorner(i);
        bool repeat = false;
        for (int j = 0; j < i; ++j)
            repeat = repeat || SameSquareAs(corners[i], corners[j]);
        CRevPosHTSquare* square = repeat ? nullptr : FindSquare(corners[i]);
        if (!square)
            continue;
        CSquareLock squareLock(*square, slcCorporealChangeSpanning);
        // Added to the new list only if it was in the old one, so a square that had dropped the
        // element does not gain it back.
        if (square->GetList(old).Remove(&element) != 0)
            element.m_SquareListPosition = square->GetList(state).PushBack(&element);
    }
}
