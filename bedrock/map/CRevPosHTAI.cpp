/*
 * Maintains a coarse copy of the world for the AI, where units standing close together are merged
 * into one representative per type family. A timer pass walks the element tree from a saved
 * cursor, lets elements not handled recently lead a group, collects their neighbours and merges
 * them into elements kept in a separate AI tree and ID table. The pass tick, stamped on leaders
 * and members, marks who has had a turn. The cursor is saved together with its ID, because the
 * tree may change between passes.
 */
#include "bedrock/map/CRevPosHTAI.h"
#include <algorithm>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/clock/CClock.h"

namespace
{
enum TAILevelLogRecord : uint32_t
{
    alrLeaderBegin = 12,
    alrLeaderEnd = 14,
    alrPassWork = 15,
};

CBTreeElement* WorldRoot() { return CoreGlobals ? CoreGlobals->GetGlobalRoot() : nullptr; }

uint32_t TimerTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? timer->GetCurrentTimeTick() : 0;
}

// Locks an element for a scope; the element lock is re-entrant.
class CElementLock
{
public:
    explicit CElementLock(const CEngineElement& element) : m_Element(element) { m_Element.Lock(); }
    ~CElementLock() { m_Element.Unlock(); }
    CElementLock(const CElementLock&) = delete;
    CElementLock& operator=(const CElementLock&) = delete;

private:
    const CEngineElement& m_Element;
};
}  // namespace

// Starting at the root itself lets the first pass skip the ID check, which the still unset
// m_CursorID could not meet.
CRevPosHTAI::CRevPosHTAI(uint32_t poolSize, uint32_t logHashSize, CRevPosHTQueries* parent, uint32_t zoomStep,
                         uint32_t squareSize)
    : CRevPosHTCached(poolSize, logHashSize, parent, zoomStep, squareSize), m_Cursor(WorldRoot())
{
}

CRevPosHTAI::~CRevPosHTAI() = default;

// Validating this level therefore changes it: groups are merged and squares deactivated.
void CRevPosHTAI::ValidateActiveList() { ProcessAILevel(); }

void CRevPosHTAI::AddElement(CMapLocatedElement& element)
{
    QV_ASSERT_TEXT(!element.IsBigElement(), "AIRevPos got a big element", lmAI);
    // The hash lock comes first so that the square's activation (which takes it inside the
    // square lock) keeps the order hash, then square.
    CCriticalSectionLock lock(GetLock());
    element.m_OccupiesSingleSquare = true;
    (void)AddSingleSquareElement(element);
}

void CRevPosHTAI::RemoveElement(CMapLocatedElement& element)
{
    QV_ASSERT_TEXT(!element.IsBigElement(), "AIRevPos got a big element", lmAI);
    CCriticalSectionLock lock(GetLock());
    (void)RemoveSingleSquareElement(element, true);
}

CRevPosHTSquare* CRevPosHTAI::ConstructSquare(void* memory)
{
    m_PassTick = 0;
    return CRevPosHTCached::ConstructSquare(memory);
}

// The tick argument is ignored; the pass reads the timer itself.
void CRevPosHTAI::ProcessAILevelCallback(void* level, uint32_t)
{
    static_cast<CRevPosHTAI*>(level)->ProcessAILevel();
}

// With m_PassTick at 100 the limit is 96: a last tick of 95 is due, 96 is not. A pass tick of 2
// gives the limit 0xFFFFFFFE, which the wrapped comparison handles. Callers hold the element's
// lock.
bool CRevPosHTAI::IsDue(const CBaseElement& element) const
{
    // Ticks are the server's numbers: compared across the wrap, never subtracted signed.
    return TickIsBefore(static_cast<uint32_t>(element.GetLastOrderTick()), m_PassTick - uint32_t(c_PassInterval));
}

// Leaders cost one unit of work each, while elements passed over cost nothing, so a pass with
// little due may walk all the rest of the tree.
void CRevPosHTAI::ProcessAILevel()
{
    if (CRevPosHT* main = GetParent(); main && main->m_DebugLevel != 0)
        main->ValidateActiveList();
    m_PassTick = TimerTick();
    // Squares take their unseen stamps and modification ticks from m_CurrentTick, so it is set
    // before merging can place or activate one.
    m_CurrentTick.store(m_PassTick, std::memory_order_relaxed);

    // Garbage collection may have freed the element the last pass stopped at.
    if (m_Cursor && m_Cursor != WorldRoot())
    {
        // Compares addresses without reading through m_Cursor, whose memory may be gone. If the ID
        // finds nothing or another element, the walk restarts at the root's first child.
        const CIDToPointerConverter* table = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
        const CEngineElement* found = table ? table->FindElement(m_CursorID) : nullptr;
        if (!found || static_cast<const CBTreeElement*>(found) != m_Cursor)
            m_Cursor = nullptr;
    }
    int32_t work = 0;
    int32_t leaders = 0;
    while (work < c_PassWork)
    {
        if (!m_Cursor)
        {
            CBTreeElement* root = WorldRoot();
            m_Cursor = root ? root->GetFirstChild() : nullptr;
            // Wrapping uses up the whole budget, so the next round waits for the next pass and a
            // missing root cannot loop forever. After 37 leaders and a wrap the logged work is
            // 137, while m_LastPassWork is 37.
            work += c_PassWork;
            continue;
        }
        CBTreeElement* at = m_Cursor;
        CBaseElement* element = ElementCast<CBaseElement>(at);
        TElementState state = esDestroyed;
        bool due = false;
        if (element)
        {
            // State and map membership change only on this thread; the AI loops write the
            // last pass tick under the element's lock, so only that read takes it.
            state = element->GetElementState();
            if (state > esGarbage && element->IsInRevPos())
            {
                CElementLock elementLock(*element);
                due = IsDue(*element);
            }
        }
        // A leader is merged and the walk goes on into its children. Live elements and nodes that
        // are no CBaseElement are simply descended through, and anything at or below esDestroyed
        // is skipped with its subtree.
        if (due)
        {
            ProcessLeader(*element);
            ++work;
            ++leaders;
            m_Cursor = at->GetNextTreeElementDFS();
        }
        else if (!element || state > esDestroyed)
            m_Cursor = at->GetNextTreeElementDFS();
        else
            m_Cursor = at->GetNextTreeElementDFSAfterSubTree();
    }
    const CEngineElement* cursor = ElementCast<const CEngineElement>(m_Cursor);
    m_CursorID = cursor ? cursor->GetUniqueID() : NullElementID;
    ProcessSquareDeactivations();
    m_LastPassWork = leaders;
    GLogRecord(lmCoreAI, lsDebug6, alrPassWork, static_cast<uint64_t>(work));
}

// Neighbours must be due and must suit the leader. If the search yields nothing, the leader still
// goes to MergeGroup alone and so gets a representative.
void CRevPosHTAI::ProcessLeader(CBaseElement& leader)
{
    GLogRecord(lmCoreAI, lsDebug6, alrLeaderBegin, leader.GetUniqueID().Get64());
    {
        CElementLock leaderLock(leader);
        // Stamped first, so the leader is no longer due, and unlocked before the neighbours are
        // locked one at a time.
        leader.SetLastOrderTick(static_cast<int32_t>(m_PassTick));
    }
    std::vector<CBaseElement*> group;
    CRevPosHTQueries* own = dynamic_cast<CRevPosHTQueries*>(leader.GetRevPos());
    TSquareElementList listed;
    if (own && own->GetElementsAround(leader.GetPosition(), listed, c_GroupRadius, c_AllLists, SQUARE_ACTIVE))
    {
        const bool clientLeader = leader.IsControlledByClientPlayer();
        for (CMapLocatedElement* located : listed)
        {
            CBaseElement* element = ElementCast<CBaseElement>(located);
            if (!element || element == &leader)
                continue;
            CElementLock elementLock(*element);
            if (!IsDue(*element))
                continue;
            bool stays = false;
            // Around a client's leader, grouping follows the tree: a unit joins if it hangs
            // directly under the leader or has strayed from its own parent, and at most one
            // element of its subtree thinks. Other leaders take units of the same owner.
            if (clientLeader)
            {
                CBTreeElement* parent = element->GetParent();
                QV_ASSERT_TEXT(parent, "element->GetParent()", lmAI);
                bool detached = false;
                if (const CMapLocatedElement* container = ElementCast<const CMapLocatedElement>(parent))
                {
                    const CMapLocation from = container->GetPosition();
                    const CMapLocation to = element->GetPosition();
                    const int64_t dx = int64_t(to.x) - from.x;
                    const int64_t dy = int64_t(to.y) - from.y;
                    // Measured from the unit's parent, not from the leader. 16 cells along one
                    // axis give 256, not yet detached; 17 give 289. The 64-bit products keep
                    // distant positions from overflowing.
                    detached = dx * dx + dy * dy > c_DetachedDistance2;
                }
                // Other players' units near the client's never join its groups.
                stays = element->GetController() == leader.GetController() &&
                        element->GetSubTreeThinkingCount() <= 1 &&
                        (parent == static_cast<CBTreeElement*>(&leader) || detached);
            }
            else
                stays = element->GetOwnerPtr() == leader.GetOwnerPtr();
            if (!stays)
                continue;
            element->SetLastOrderTick(static_cast<int32_t>(m_PassTick));
            group.push_back(element);
        }
    }
    // The leader goes last, so if a live member shares its family, that member supplies the
    // representative and the leader is merged into it.
    group.push_back(&leader);
    MergeGroup(leader, group.data(), static_cast<uint32_t>(group.size()));
    GLogRecord(lmCoreAI, lsDebug6, alrLeaderEnd, leader.GetUniqueID().Get64(), static_cast<uint64_t>(group.size()));
}

// The first live member of each family is the source of the representative, and later ones are
// added to it. For A, B and the leader in one family, A's representative is refreshed, then B and
// the leader are merged in. Locks go member first, then representative.
void CRevPosHTAI::MergeGroup(CBaseElement& leader, CBaseElement* const* members, uint32_t count)
{
    const CMapLocation where = leader.GetPosition();
    // Brings up the coarse square under the leader before representatives are placed. At a total
    // zoom of 4, x = 100 becomes 6.
    if (where.Map)
        (void)GetSquare(CMapLocation(where.Map, where.x >> GetTotalZoom(), where.y >> GetTotalZoom()), false);
    EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    QV_ASSERT_TEXT(types, "ElementTypeMngr", lmAI);
    const uint32_t scale = 1u << GetZoomStep();
    CBaseElement* representatives[MaxElementTypeFamily] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        CBaseElement& member = *members[i];
        if (member.GetElementState() <= esGarbage)
            continue;
        CElementLock memberLock(member);
        const uint8_t family = types->GetTypeFamily(member.GetType());
        QV_ASSERT_TEXT(family < MaxElementTypeFamily, "ElementTypeFamily < MaxElementTypeFamily", lmAI);
        CBaseElement* representative = representatives[family];
        if (!representative)
        {
            // On null the slot stays empty, and the next member of the family tries in its turn.
            representatives[family] = MakeRepresentative(member);
            continue;
        }
        // A member that had its own representative now stands within another. The old one is
        // retired, or the unit would be present twice on this level.
        CHighLevelElement* earlier = member.GetRepresentative();
        if (earlier && earlier != representative)
        {
            CElementLock earlierLock(*earlier);
            if (CBaseElement* retired = ElementCast<CBaseElement>(earlier))
                retired->SetElementState(esDead);
        }
        member.SetAILevelStamp(static_cast<int32_t>(m_PassTick));
        member.SetRepresentative(nullptr);
        CElementLock representativeLock(*representative);
        representative->MergeElement(member, scale);
    }
    const CEngineElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    if (CoreGlobals && CoreGlobals->IsMMIActive() && client && leader.GetOwnerPtr() == client)
        for (CBaseElement* representative : representatives)
            if (representative)
            {
                CElementLock representativeLock(*representative);
                representative->UpdateLineOfSight();
            }
    if (GetDeactivationArraySize() > c_DeactivationBound)
        ProcessSquareDeactivations();
}

// Member and representative share one unique ID in two separate tables, so looking up the member's
// ID in the AI table finds the representative of an earlier pass for reuse. A null result means
// that none could be made.
CBaseElement* CRevPosHTAI::MakeRepresentative(CBaseElement& member)
{
    EngineElementTypeMngr* types = CoreGlobals->GetEngineElementTypeMngr();
    const uint8_t familyType = types->GetFamilyType(types->GetTypeFamily(member.GetType()));
    const CMapLocation at = member.GetPosition();
    const CMapLocation where(at.Map, at.x >> GetTotalZoom(), at.y >> GetTotalZoom());

    CIDToPointerConverter* table = CoreGlobals->GetAIIDToPointerConverter();
    CEngineElement* found = table ? table->FindElement(member.GetUniqueID()) : nullptr;
    CBaseElement* representative = ElementCast<CBaseElement>(found);
    bool anew = false;
    if (!representative)
    {
        CAllocator* allocator = CoreGlobals->GetElementsAllocator();
        CConnectionManagerElement* root = CoreGlobals->GetAIGlobalRoot();
        if (!allocator || !root || found)
        {
            GLog(lmAI, lsSevere, "No representative can be made for %I64X\n", member.GetUniqueID());
            return nullptr;
        }
        representative = CreateElementInChunk<CBaseElement>(*allocator, member.GetUniqueID(), true);
        if (!representative)
        {
            GLog(lmAI, lsSevere, "No chunk for the representative of %I64X\n", member.GetUniqueID());
            return nullptr;
        }
        root->InsertChild(*representative, false);
        anew = true;
    }
    // Locked by hand because re-typing may replace the pointer; the Unlock at the end goes through
    // the new one.
    representative->Lock();
    // Out of this level first: re-typing keeps the position, and the move below enters it again.
    representative->SetPosition(NULLPOINT);
    // Happens for a newly created element or when the member's family has changed. Setting anew
    // lets the deleted thinking machines be made again below.
    if (types->GetFamilyType(types->GetTypeFamily(representative->GetType())) != familyType)
    {
        representative->CleanBeforeRecycling(false);
        representative->DeleteThinkingMachines();
        CEngineElement* retyped = types->CreateElementInstance(representative, familyType);
        CBaseElement* rebuilt = ElementCast<CBaseElement>(retyped);
        QV_ASSERT_TEXT(rebuilt, "CreateElementInstance", lmAI);
        representative = rebuilt;
        anew = true;
    }
    representative->CopyStateFrom(member);
    representative->SetCorporealState(_NON_CORPOREAL_);
    (void)representative->UpdateDerivedValues(1u << GetZoomStep());
    representative->SetSubTreeController(member.GetController());
    representative->SetOwner(member.GetOwnerPtr());
    representative->SetPositionoffsets(0, 0);
    representative->SetElementState(static_cast<TElementState>(16));
    QV_ASSERT_TEXT((!representative->IsInRevPos()) || (representative->GetPositionoffsets() == 0),
                   "(!tmpElement->IsInRevPos()) || (tmpElement->GetPositionoffsets()==0)", lmAI);
    // A range of 9 at step 2 becomes 2; 3 would become 0 and is raised to 1; 100 gives 25 and is
    // cut to 16. The clamp also keeps the 8-bit cast lossless.
    const int32_t range = member.GetLOSRange() >> GetZoomStep();
    representative->SetLOSRange(static_cast<uint8_t>(std::clamp<int32_t>(range, 1, c_MaxLOSRange)));
    // Placed once type, owner and range are set, so the level receives a finished element.
    representative->SetPosition(where);
    // A reused representative keeps the machines it has. The thinking state is reset in either
    // case, after any creation.
    if (anew && member.GetThinkingState() > 1)
        representative->CreateThinkingMachines(true);
    representative->SetThinkingState(eaitsNotThinking);
    member.SetRepresentative(representative);
    member.SetAILevelStamp(static_cast<int32_t>(m_PassTick));
    representative->Unlock();
    return representative;
}
