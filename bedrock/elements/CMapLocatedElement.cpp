/*
 * Keeps an element's position, container, controller and spatial hash membership in step. An
 * element is either placed, with its own entry in the hash, or contained, in which case position
 * and hash queries climb the parent chain to the outermost container. SetPosition, ContainElement
 * and Decontain move it between these conditions, and their order of steps matters because the
 * contained flag changes what GetPosition and IsInRevPos answer. Controller changes run down the
 * tree, mostly to children that have no position. The destructor either leaves the hash or, on a
 * retype, hands the whole placement to a snapshot.
 */
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/elements/TElementSnapshot.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/map/CRevPosHT.h"
#include "bedrock/map/CRevPosHTAI.h"
#include "bedrock/map/CRevPosHTSquare.h"
#include "groundwork/logger/Assert.h"

namespace
{
// Null without a core object; the element then has no hash at all, which is why the methods below
// test m_RevPos before using it.
CRevPosHT* MainRevPos()
{
    return CoreGlobals ? CRevPosHT::FromCoreGlobals(*CoreGlobals) : nullptr;
}

TUniqueID IdOrNull(const CEngineElement* element) { return element ? element->GetUniqueID() : NullElementID; }
}  // namespace

CMapLocatedElement::CMapLocatedElement(TUniqueID id, CIDToPointerConverter* table, CRevPosHT* revPos)
    : CEngineElement(id, table), m_RevPos(revPos ? revPos : MainRevPos())
{
}

// Second half of a retype: takes over the placement that the destructor stored in the snapshot,
// including the hash the old element belonged to.
CMapLocatedElement::CMapLocatedElement(TElementSnapshot& kept)
    : CEngineElement(kept), m_RevPos(MainRevPos())
{
    // When no map-located layer filled the snapshot, the members keep their defaults and the
    // element stays with the main hash.
    if (!kept.m_MapLocatedKept)
        return;
    m_CorporealFlag = kept.m_CorporealFlag;
    m_Contained = kept.m_Contained;
    m_Controller = kept.m_Controller;
    m_Position = kept.m_Position;
    m_Positionoffsets = kept.m_Positionoffsets;
    m_PaddedPositionoffsets = kept.m_PaddedPositionoffsets;
    m_TopContainerId = kept.m_TopContainerId;
    m_OccupiedSquare = kept.m_OccupiedSquare;
    m_NumberOfOccupiedSquares = kept.m_NumberOfOccupiedSquares;
    m_OccupiesSingleSquare = kept.m_OccupiesSingleSquare;
    m_SquareListPosition = kept.m_SquareListPosition;
    // The iterator holds a reference on its list node, so the snapshot's copy is emptied once the
    // new element has its own.
    kept.m_SquareListPosition = TSquareElementList::iterator();
    m_RevPos = kept.m_RevPos;
}

CMapLocatedElement::~CMapLocatedElement()
{
    // On a retype the hash entry is left standing: square, count and list position travel in the
    // snapshot, and the early return skips the removal below.
    if (TElementSnapshot* kept = GetRetypeSnapshot())
    {
        kept->m_CorporealFlag = m_CorporealFlag;
        kept->m_Contained = m_Contained;
        kept->m_Controller = m_Controller;
        kept->m_Position = m_Position;
        kept->m_Positionoffsets = m_Positionoffsets;
        kept->m_PaddedPositionoffsets = m_PaddedPositionoffsets;
        kept->m_TopContainerId = m_TopContainerId;
        kept->m_OccupiedSquare = m_OccupiedSquare;
        kept->m_NumberOfOccupiedSquares = m_NumberOfOccupiedSquares;
        kept->m_OccupiesSingleSquare = m_OccupiesSingleSquare;
        kept->m_SquareListPosition = m_SquareListPosition;
        kept->m_RevPos = m_RevPos;
        kept->m_MapLocatedKept = true;
        return;
    }
    // Without a type registry (late in the shut-down) the element cannot tell it is a map.
    if (CoreGlobals && CoreGlobals->GetEngineElementTypeMngr())
        TakeElementsOffOwnMap();
    // Only an element with its own entry is removed; a contained one has a count of 0 and is
    // passed over.
    if (m_Controller && m_NumberOfOccupiedSquares != 0 && m_RevPos)
        m_RevPos->RemoveElement(*this);
    // The iterator's destructor releases the list node reference.
}

bool CMapLocatedElement::ApplyCreatePrototypeMsg(CMsg& msg) { return InitPrototype(msg); }
bool CMapLocatedElement::UpdateInstance(CMsg&) { return true; }
bool CMapLocatedElement::ApplyAdditionalDataMsg(CMsg& msg) { return InitAdditionalDataOfInstance(msg); }
CMsg* CMapLocatedElement::BuildCreatePrototypeMsg() { return nullptr; }
CMsg* CMapLocatedElement::BuildAdditionalDataMsg() { return nullptr; }
CMsg* CMapLocatedElement::BuildCreateInstanceMsg() { return nullptr; }
CMsg* CMapLocatedElement::BuildUpdateInstanceMsg() { return nullptr; }
void CMapLocatedElement::CopyStateFrom(CMapLocatedElement&) {}
void CMapLocatedElement::CopyInstanceFrom(CMapLocatedElement&) {}
void CMapLocatedElement::UnnamedSlot14() {}
void CMapLocatedElement::UnnamedSlot15() {}
bool CMapLocatedElement::InitAdditionalDataOfInstance(CMsg&) { return true; }
bool CMapLocatedElement::CreateAdditionalDataOfInstance(CMsg&) { return true; }
// The default unit element answers once the element classes above this layer exist; with
// no default unit element every cell is hospitable.
// The default unit element stands for every element that cannot say where it may stand; an
// element that is the default unit itself and has no test of its own takes everywhere.
bool CMapLocatedElement::IsHospitable(CRevPosHTQueries* revPos, const CMapLocation& where)
{
    CMapLocatedElement* unit = CoreGlobals ? CoreGlobals->GetDefaultUnitElement() : nullptr;
    // The test for `this` ends the recursion: a default unit without an override would otherwise
    // call this same method on itself without end.
    return !unit || unit == this || unit->IsHospitable(revPos, where);
}

bool CMapLocatedElement::IsHospitable(const CMapLocation& where)
{
    CMapLocatedElement* unit = CoreGlobals ? CoreGlobals->GetDefaultUnitElement() : nullptr;
    return !unit || unit == this || unit->IsHospitable(where);
}
bool CMapLocatedElement::UnnamedQuery24() { return false; }
void CMapLocatedElement::RegisterForTicking() {}
// A class that returns true here must also override the two terrain operations below, because
// ContainElement and Decontain call them on the strength of this answer and the base versions only
// assert.
bool CMapLocatedElement::ModifiesTerrain() { return false; }
bool CMapLocatedElement::GetModifiedTerrain(const CMapLocation&, uint32_t&) { return false; }
void CMapLocatedElement::ApplyTerrainModification() { QV_ASSERT_TEXT(false, "0==\"MustOverride\"", lmCore); }
void CMapLocatedElement::RemoveTerrainModification() { QV_ASSERT_TEXT(false, "0==\"MustOverride\"", lmCore); }

CMapLocatedElement* CMapLocatedElement::GetMapLocatedParent() const
{
    return ElementCast<CMapLocatedElement>(GetParent());
}

CMapLocation CMapLocatedElement::ContainerPosition() const
{
    const CMapLocatedElement* parent = static_cast<const CMapLocatedElement*>(GetParent());
    // The contained flag comes from the server, which may name no container at all.
    if (!parent)
    {
        LogRecoverable(lmCore, "Contained element %I64X has no container; its own position is taken\n",
                       GetUniqueID());
        return m_Position;
    }
    // Climbs one container per call: the base GetPositionRec calls GetPosition, which comes back
    // here as long as the parent is contained too. The call is virtual, so a container class can
    // answer with a position of its own.
    return parent->GetPositionRec();
}

CMapLocation CMapLocatedElement::GetPositionRec() const { return GetPosition(); }

// Follows parents while the contained flag is set and returns the element itself when it is not
// contained. The cast is unchecked, so the parent of a contained element must be map-located.
const CMapLocatedElement& CMapLocatedElement::GetOutermostContainer() const
{
    const CMapLocatedElement* element = this;
    while (element->m_Contained)
    {
        const CMapLocatedElement* parent = static_cast<const CMapLocatedElement*>(element->GetParent());
        if (!parent)
        {
            LogRecoverable(lmCore, "Contained element %I64X has no container; taken as outermost\n",
                           element->GetUniqueID());
            break;
        }
        element = parent;
    }
    return *element;
}

CMapLocatedElement& CMapLocatedElement::GetOutermostContainer()
{
    return const_cast<CMapLocatedElement&>(static_cast<const CMapLocatedElement*>(this)->GetOutermostContainer());
}

// Bit 0 of `i` picks the x side and bit 1 the y side. With an offset of 3, w / 2 is 1, so the
// corners lie at x - 1 and x + 2, and likewise for y; corner 3 is (x + 2, y + 2). With an offset
// of 0 all four corners are the position itself.
CMapLocation CMapLocatedElement::GetCorner(int i) const
{
    const CMapLocatedElement& outer = GetOutermostContainer();
    const int32_t w = outer.m_Positionoffsets;
    const CMapLocation& p = outer.m_Position;
    return CMapLocation(p.Map, p.x + (i & 1) * w - w / 2, p.y + ((i >> 1) & 1) * w - w / 2);
}

bool CMapLocatedElement::OccupiesSingleSquare() const
{
    const CMapLocatedElement& outer = GetOutermostContainer();
    return outer.m_NumberOfOccupiedSquares != 0 && outer.m_OccupiesSingleSquare;
}

// Compares squares of the hash, not cells, and diagonal squares count: square x 5 and 6 are
// neighbours, 5 and 7 are not. Only the other element has to be in the hash; for contained
// elements the container's position is compared.
bool CMapLocatedElement::IsNeighbor(const CMapLocatedElement& other) const
{
    if (!other.IsInRevPos())
        return false;
    const CMapLocation a = GetPosition();
    const CMapLocation b = other.GetPosition();
    if (a.Map != b.Map)
        return false;
    const int32_t dx = a.GetSquareX() - b.GetSquareX();
    const int32_t dy = a.GetSquareY() - b.GetSquareY();
    return dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
}

bool CMapLocatedElement::IsInActiveSquare() const
{
    const CMapLocatedElement& outer = GetOutermostContainer();
    if (outer.m_NumberOfOccupiedSquares == 0 || !outer.m_RevPos)
        return false;
    // An element that is not big is answered from its stored square; a big one can reach into
    // several squares, so the square under each corner is looked up and one active square is
    // enough.
    if (!outer.IsBigElement())
        return outer.m_OccupiedSquare && outer.m_OccupiedSquare->IsActive();
    for (int i = 0; i < 4; ++i)
    {
        const CRevPosHTSquare* square = outer.m_RevPos->FindSquare(outer.GetCorner(i));
        if (square && square->IsActive())
            return true;
    }
    return false;
}

bool CMapLocatedElement::IsInMySoldierSquare() const
{
    const CMapLocatedElement& outer = GetOutermostContainer();
    if (outer.m_NumberOfOccupiedSquares == 0 || !outer.m_RevPos)
        return false;
    // Unlike IsInActiveSquare this goes by the single-square flag, so a big element lying within
    // one square also takes the short way.
    if (outer.m_OccupiesSingleSquare)
        return outer.m_OccupiedSquare && outer.m_OccupiedSquare->GetMySoldierNum() > 0;
    for (int i = 0; i < 4; ++i)
    {
        const CRevPosHTSquare* square = outer.m_RevPos->FindSquare(outer.GetCorner(i));
        if (square && square->GetMySoldierNum() > 0)
            return true;
    }
    return false;
}

// Has three outcomes: a placed element is teleported, an unplaced one is stored and added to the
// hash, and a target with x or y at 0 takes the element out of the hash. A contained element must
// go through Decontain instead.
void CMapLocatedElement::SetPosition(const CMapLocation& p)
{
    if (p.x != 0 && p.y != 0)
    {
        QV_ASSERT_TEXT(GetElementState() > esDummyWithType, "GetElementState()>esDummyWithType", lmCore);
        QV_ASSERT(!IsContained(), lmCore);
        if (IsInRevPos())
        {
            // A move to the same position is skipped only for an element that is not big. This
            // branch does not store the new position itself but passes it to the hash.
            if (p != m_Position || IsBigElement())
            {
                GLog(lmCore, lsDebug7, "Teleporting Element %I64X from %d %d %I64X(%x) to %d %d %I64X(%x)\n",
                     GetUniqueID(), m_Position.x, m_Position.y, IdOrNull(m_Position.Map),
                     static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_Position.Map)), p.x, p.y, IdOrNull(p.Map),
                     static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p.Map)));
                m_RevPos->TeleportElement(*this, p);
            }
            return;
        }
        // Stored before AddElement, which is given only the element and no position. Without a
        // controller or a hash the position is kept but the element stays unplaced.
        m_Position = p;
        if (m_Controller && m_RevPos)
        {
            GLog(lmCore, lsDebug4, "Adding %s new element %I64X position %ld %ld %x controller %I64X state %d %s revpos\n",
                 "(didnt add)", GetUniqueID(), p.x, p.y, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p.Map)),
                 m_Controller->GetUniqueID(), static_cast<int32_t>(GetElementState()),
                 m_RevPos == MainRevPos() ? "Low Level" : "AI");
            m_RevPos->AddElement(*this);
        }
        return;
    }
    if (IsInRevPos())
    {
        GLog(lmCore, lsDebug4, "Removing element %I64X position %d %d %x controller %I64X state %d %s revpos\n",
             GetUniqueID(), m_Position.x, m_Position.y,
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_Position.Map)), IdOrNull(m_Controller),
             static_cast<int32_t>(GetElementState()), m_RevPos == MainRevPos() ? "Low Level" : "AI");
        // The stored position is not cleared here, so a caller that needs it gone has to reset it,
        // as TakeElementsOffOwnMap does.
        m_RevPos->RemoveElement(*this);
    }
}

void CMapLocatedElement::ChangeController(CMapLocatedElement& controller, bool, bool)
{
    if (&controller == m_Controller)
        return;
    // Without a hash there are no lists to keep in step and the field is set directly; otherwise
    // the change is left to the hash. The two flags have no effect in this layer.
    if (!m_RevPos)
    {
        m_Controller = &controller;
        return;
    }
    m_RevPos->ChangeElementController(*this, &controller);
}

// Passes the parent's controller to a child without a position. A child contained in a placed
// parent reports that parent's position and so keeps its controller, while one contained in a
// player without a position takes the player's.
void CMapLocatedElement::PropagateController(CMapLocatedElement& parent, CMapLocatedElement& child)
{
    if (child.GetPosition() != NULLPOINT || child.m_Controller == parent.m_Controller || !parent.m_Controller)
        return;
    // Dummy parents pass nothing on; beyond that the parent must stand in an active square or be a
    // player.
    if (parent.GetElementState() == esDummy || parent.GetElementState() == esDummyWithType)
        return;
    if (parent.IsInActiveSquare() || parent.IsElementOfType(eetPlayer))
        child.ChangeControllerOfSubTree(*parent.m_Controller, false, true);
}

void CMapLocatedElement::InsertChild(CMapLocatedElement& child, bool propagate)
{
    // Linked first, because the position test in PropagateController may climb through the new
    // parent.
    CBTreeElement::InsertChild(child);
    if (propagate)
        PropagateController(*this, child);
}

void CMapLocatedElement::ChangeParent(CMapLocatedElement& newParent, bool propagate)
{
    CBTreeElement::ChangeParent(newParent);
    if (propagate)
        PropagateController(newParent, *this);
}

// Neither side may be big, and the element must not be contained already. It leaves the hash while
// its flag is still clear: once the flag is set, IsInRevPos would answer for the container and the
// element's own entry would be missed.
void CMapLocatedElement::ContainElement(CMapLocatedElement& contained)
{
    QV_ASSERT(!IsBigElement(), lmCore);
    QV_ASSERT_TEXT(!contained.IsBigElement(), "!ContainedElement.IsBigElement()", lmCore);
    QV_ASSERT_TEXT(!contained.IsContained(), "!ContainedElement.IsContained()", lmCore);
    if (contained.IsInRevPos())
    {
        QV_ASSERT_TEXT(IsNeighbor(contained), "(!ContainedElement.IsInRevPos()) || IsNeighbor(&ContainedElement)",
                       lmCore);
        contained.m_RevPos->RemoveElement(contained);
        // Terrain is given back only by an element that stood in the hash; Decontain applies it
        // again when the element re-enters.
        if (contained.ModifiesTerrain())
            contained.RemoveTerrainModification();
    }
    // The parent changes before the flag is set, since a contained element takes its position from
    // its parent and would otherwise briefly report that of the old one.
    contained.ChangeParent(*this, false);
    contained.m_Contained = true;
    // Again, so that propagation sees the element already contained.
    contained.ChangeParent(*this, true);
}

// Puts a contained element down. A `where` of NULLPOINT means the container's position, and a null
// `newParent` means the owner.
bool CMapLocatedElement::Decontain(bool reenter, CMapLocation where, CMapLocatedElement* newParent)
{
    QV_ASSERT(IsContained(), lmCore);
    // The element's own entry: IsInRevPos() would ask the carrier, which may well be placed.
    QV_ASSERT_TEXT(m_NumberOfOccupiedSquares == 0, "!IsInRevPos()", lmCore);
    // Has to be read while the contained flag is still set; afterwards GetPosition would return
    // the element's own stale position.
    if (where == NULLPOINT)
        where = GetPosition();
    if (!newParent)
    {
        newParent = ElementCast<CMapLocatedElement>(GetOwnerPtr());
        QV_ASSERT_TEXT(newParent, "GetOwner() != NULL", lmCore);
    }
    // Position and flag are settled before the parent changes, so that propagation judges the
    // element by its own place: with a position it keeps its controller, without one it can take
    // that of the new parent.
    m_Position = where;
    m_Contained = false;
    ChangeParent(*newParent, true);
    // A container without a place (a player, the World root) has nowhere to put it down:
    // the element leaves without a position, as SetPosition takes a cell at 0. States below
    // esGarbage never stand in the spatial hash.
    if (reenter && m_RevPos && where.Map && where.x != 0 && where.y != 0 && GetElementState() >= esGarbage)
    {
        m_RevPos->AddElement(*this);
        if (ModifiesTerrain())
            ApplyTerrainModification();
    }
    return true;
}

void CMapLocatedElement::ChangeCorporealFlag(uint8_t state)
{
    if (state == m_CorporealFlag)
        return;
    QV_ASSERT_TEXT(state < _CORPOREAL_STATES_, "CorporealState<_CORPOREAL_STATES_", lmCore);
    // The hash is told first, while m_CorporealFlag still holds the old state and the new one is
    // passed as an argument. Storing the flag earlier would hide from the hash which state the
    // element is leaving.
    if (m_RevPos)
        m_RevPos->ChangeCorporealLists(*this, state);
    m_CorporealFlag = state;
}

// Finds the cell beside the footprint that is nearest to `from`. With an offset of 0 there is no
// area to go round and the position itself is returned.
CMapLocation CMapLocatedElement::GetClosestPosition(const CMapLocation& from) const
{
    const int32_t w = m_Positionoffsets;
    if (w == 0)
        return GetPosition();
    const CMapLocation position = GetPosition();
    const int32_t lo = w / 2;
    const int32_t hi = w - lo;
    // Distance from the footprint along one axis, 0 within its span. With an offset of 3, lo is 1
    // and hi is 2: a difference of 5 gives 3, one of -4 gives -3 and one of 1 gives 0.
    auto clampAxis = [&](int32_t d) { return d >= 0 ? std::max(d - hi, 0) : std::min(d + lo, 0); };
    int32_t dx = clampAxis(from.x - position.x);
    int32_t dy = clampAxis(from.y - position.y);
    // Shortens the way by one cell on a single axis, x before y, so the result stops next to the
    // footprint and not on it. In the example a dx of 3 becomes 2, and from x + 5 the result is x
    // + 3, one past the edge at x + 2.
    if (dx > 0)
        --dx;
    else if (dx < 0)
        ++dx;
    else if (dy > 0)
        --dy;
    else
        ++dy;
    return CMapLocation(from.Map, from.x - dx, from.y - dy);
}

void CMapLocatedElement::ChangeOwner(CMapLocatedElement& owner)
{
    SetOwner(&owner);
    // An owner without a controller changes only the ownership; the subtree keeps the controller
    // it has.
    if (owner.m_Controller)
        ChangeControllerOfSubTree(*owner.m_Controller, false, true);
}

// Changes this element first, then goes down into children without a position. A child that has
// one is skipped together with everything below it. The caller holds this element's lock.
void CMapLocatedElement::ChangeControllerOfSubTree(CMapLocatedElement& controller, bool a, bool b)
{
    ChangeController(controller, a, b);
    for (CBTreeElement* child = GetFirstChild(); child; child = child->GetNextSibling())
    {
        CMapLocatedElement* located = ElementCast<CMapLocatedElement>(child);
        if (!located || located->GetPosition() != NULLPOINT)
            continue;
        // Held until the child's own subtree is done, so locks are taken from parent to child and
        // nest as deep as the tree.
        CElementLock held(*located);
        located->ChangeControllerOfSubTree(controller, a, b);
    }
}

void CMapLocatedElement::TakeElementsOffOwnMap()
{
    // Only a hash the core object still has: an element may outlive one a test made.
    const bool live = CoreGlobals && m_RevPos &&
                      (m_RevPos == CoreGlobals->GetRevPosHT() || m_RevPos == CoreGlobals->GetRevPosHTAI() ||
                       m_RevPos == CoreGlobals->GetRevPosHTZoomed());
    if (!live || !IsElementOfType(eetMap))
        return;
    for (CMapLocatedElement* element : m_RevPos->GetElementsOnMap(*this))
    {
        // A map that is listed as standing on itself is left alone; its own entry is the
        // destructor's business.
        if (element == this)
            continue;
        CElementLock held(*element);
        // Listed a moment ago; it may have moved on since. Out of the hash an element keeps
        // its last position, which must not name the map that goes.
        if (!element->IsContained() && element->m_Position.Map == this)
        {
            element->SetPosition(NULLPOINT);
            element->m_Position = NULLPOINT;
        }
    }
}

void CMapLocatedElement::LeaveSpatialHash()
{
    // The contained test comes first because IsInRevPos would answer for the container, and the
    // hash would be asked to remove an element that has no entry of its own.
    if (m_RevPos && !IsContained() && IsInRevPos())
        m_RevPos->RemoveElement(*this);
}

// Writes the field straight through the subtree, with no call to the hash, no locks and no regard
// to positions, and null is accepted. ChangeControllerOfSubTree is the counterpart that goes
// through the hash.
void CMapLocatedElement::SetSubTreeController(CMapLocatedElement* controller)
{
    // Also ends the descent: below an element that already has this controller nothing is looked
    // at, even if a deeper one differs.
    if (m_Controller == controller)
        return;
    GLogRecord(lmCore, lsDebug9, 1, GetUniqueID().Get64(), IdOrNull(controller).Get64());
    m_Controller = controller;
    for (CBTreeElement* child = GetFirstChild(); child; child = child->GetNextSibling())
        if (CMapLocatedElement* located = ElementCast<CMapLocatedElement>(child))
            located->SetSubTreeController(controller);
}
