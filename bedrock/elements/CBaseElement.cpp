/*
 * Implements shared element behaviour: state changes, garbage collection in two steps, lookups by
 * type, text bubbles and diagnostic logging. In CollectElement one call marks the element as
 * garbage, and a later one takes it off the map and either parks it under a holder or reports it
 * as due for deletion. Death objects and holders come from the function table given to
 * SetBaseElementServices, whose pointers are tested before use. Names and prototypes come from the
 * type manager behind CoreGlobals, which may be null.
 */
#include "bedrock/elements/CBaseElement.h"
#include <atomic>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/elements/TElementSnapshot.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/map/CRevPosHT.h"
#include "bedrock/map/CRevPosHTCachedSquare.h"
#include "bedrock/map/CRevPosHTSquare.h"
#include "groundwork/logger/Assert.h"

namespace
{
TBaseElementServices s_Services;
std::atomic<bool> s_ServicesSet{false};

constexpr uint32_t c_OwnerMask = ~uint32_t(0x1FFF);  // the low 13 bits number a player's elements

TUniqueID IdOf(const CBTreeElement* element)
{
    const CEngineElement* engine = ElementCast<const CEngineElement>(element);
    return engine ? engine->GetUniqueID() : NullElementID;
}
}  // namespace

void CBaseElement::SetBaseElementServices(const TBaseElementServices& services)
{
    // The table is written before the flag is released, so a thread that sees the flag sees the
    // whole table. This orders only the first call against readers; replacing the table later
    // needs readers kept out by other means.
    s_Services = services;
    s_ServicesSet.store(true, std::memory_order_release);
}

const TBaseElementServices& CBaseElement::GetBaseElementServices()
{
    // Handed out until the services are set, so callers get a valid reference at any time but must
    // test each function pointer before calling it.
    static const TBaseElementServices none;
    return s_ServicesSet.load(std::memory_order_acquire) ? s_Services : none;
}

CBaseElement::CBaseElement(TUniqueID id, bool aiWorld) : CDrawableElement(id, aiWorld)
{
    SetType(0);
    SetSubType(0);
}

CBaseElement::CBaseElement(TElementSnapshot& kept) : CDrawableElement(kept) {}

// A re-typed element is rebuilt at the same address, so it is not taken out of its AI loops here.
CBaseElement::~CBaseElement()
{
    // Before any layer goes: no AI loop may reach the element once its destruction began.
    if (!GetRetypeSnapshot())
        LeaveAILoops();
}

void CBaseElement::SetElementState(TElementState state)
{
    SetStateAndTicking(state);
    if (CoreGlobals && CoreGlobals->IsAIActive())
    {
        const CHighLevelElement* player = GetClientPlayer();
        // The order of the tests matters: `player` is dereferenced only once
        // IsControlledByClientPlayer() has returned true.
        if (state >= esThinking && IsControlledByClientPlayer() && player->GetThinkingState() >= eaitsGuidedByUser)
            SetThinkingState(eaitsClientElement);
        else
            SetThinkingState(eaitsNotThinking);
    }
    StateChangeNotify();
    // For a state below esGarbage the caller must have taken the element off the map first.
    QV_ASSERT_TEXT(state >= esGarbage || !IsInRevPos(), "(newState>=esGarbage) || !IsInRevPos()", lmCore);
}

void CBaseElement::KillSelf()
{
    SetElementState(esDead);
    // SetElementState touches the thinking state only while the AI is active; this call covers the
    // other case too.
    SetThinkingState(eaitsNotThinking);
}

void CBaseElement::CleanBeforeRecycling(bool)
{
    if (IsInRevPos())
        SetPosition(NULLPOINT);
    ClearContainedFlag();
}

std::string CBaseElement::GetTypeName() const
{
    QV_ASSERT_TEXT(GetType() < MaxElementType, "ElemenType<MaxElementType", lmCore);
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    return types ? types->GetTypeName(GetType()) : std::string();
}

namespace
{
// `from` or the first of its later siblings that is-a `type` above `state`.
CBaseElement* SiblingOfType(CBTreeElement* from, uint8_t type, int32_t state)
{
    for (CBTreeElement* at = from; at; at = at->GetNextSibling())
    {
        // Siblings that are not a CBaseElement are stepped over. The state bound is exclusive and
        // compared as signed, so -1 lets an element in state 0 through.
        CBaseElement* element = ElementCast<CBaseElement>(at);
        if (element && element->IsElementOfType(type) && static_cast<int32_t>(element->GetElementState()) > state)
            return element;
    }
    return nullptr;
}
}  // namespace

int32_t CBaseElement::CountChildrenOfType(uint8_t type, int32_t state) const
{
    int32_t count = 0;
    for (CBTreeElement* child = GetFirstChild(); child; child = child->GetNextSibling())
    {
        // Accepts any CEngineElement, while GetFirstChildOfType and GetNextSiblingOfType return
        // only CBaseElement, so the count can differ from what that walk visits.
        const CEngineElement* element = ElementCast<CEngineElement>(child);
        if (element && element->IsElementOfType(type) && static_cast<int32_t>(element->GetElementState()) > state)
            ++count;
    }
    return count;
}

CBaseElement* CBaseElement::GetFirstChildOfType(uint8_t type, int32_t state) const
{
    return SiblingOfType(GetFirstChild(), type, state);
}

CBaseElement* CBaseElement::GetNextSiblingOfType(uint8_t type, int32_t state) const
{
    return SiblingOfType(GetNextSibling(), type, state);
}

CBaseElement* CBaseElement::GetPrototypeElement() const
{
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    if (!types || GetType() >= MaxElementType)
        return nullptr;
    return ElementCast<CBaseElement>(types->GetPrototype(GetType(), GetSubType()));
}

std::string CBaseElement::GetSubTypeName() const
{
    EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    if (!types)
        return std::string();
    // With 3 prototypes, subtypes 0 to 2 have a name of their own, and 3 falls back to the type
    // name.
    if (GetSubType() < types->GetNumOfPrototypes(GetType()))
        return types->GetPrototypeEntry(GetType(), GetSubType())->m_Name;
    return types->GetTypeName(GetType());
}

void CBaseElement::MoveChildrenToParent()
{
    // For an element controlled by the client's player nothing is moved: leftover children are
    // logged and stay. Otherwise the children leave, either to the parent or as roots of their
    // own.
    CMapLocatedElement* parent = GetMapLocatedParent();
    if (IsControlledByClientPlayer())
    {
        // Only a player's death object may stay under a collected element of the client.
        CMapLocatedElement* deathObject = nullptr;
        if (IsElementOfType(eetPlayer) && GetBaseElementServices().m_GetDeathObject)
            deathObject = GetBaseElementServices().m_GetDeathObject(*this);
        for (CBTreeElement* child = GetFirstChild(); child; child = child->GetNextSibling())
            if (child != deathObject)
                LogRecoverable(lmCore, "Garbage: element %I64X of the client keeps child %I64X\n", GetUniqueID(),
                               IdOf(child));
        return;
    }
    // Each pass must take the first child away from this element, or the loop would not end.
    while (CBTreeElement* child = GetFirstChild())
    {
        CMapLocatedElement* located = ElementCast<CMapLocatedElement>(child);
        // The server may ask to collect a container: what it holds leaves it uncontained.
        if (located && located->IsContained())
        {
            LogRecoverable(lmCore, "Garbage: element %I64X still contains %I64X\n", GetUniqueID(), IdOf(child));
            // The flag is cleared through CBaseElement; a contained child of another class is cut
            // loose instead of reaching the parent still contained.
            if (CBaseElement* base = ElementCast<CBaseElement>(located))
                base->ClearContainedFlag();
            else
                located = nullptr;
        }
        if (!parent || !located)
        {
            child->RemoveSubTree();
            continue;
        }
        located->ChangeParent(*parent, true);
        // If the move did not take place, the child is cut loose with its subtree so that the loop
        // still advances.
        if (located->GetParent() == this)
            located->RemoveSubTree();
    }
}

bool CBaseElement::AcceptsInstanceMsg(CMsg&) { return true; }

void CBaseElement::LeaveTreeForDeletion()
{
    // Children go up while this element still has its parent; RemoveSubTree then takes along only
    // what stayed, such as a player's death object. For a root nothing moves.
    if (CBTreeElement* parent = GetParent())
    {
        CMapLocatedElement* deathObject = nullptr;
        if (IsElementOfType(eetPlayer) && GetBaseElementServices().m_GetDeathObject)
            deathObject = GetBaseElementServices().m_GetDeathObject(*this);
        for (CBTreeElement* child = GetFirstChild(); child;)
        {
            // Read first: ChangeParent relinks the child into the parent's list, and its next
            // sibling would then be looked up there.
            CBTreeElement* next = child->GetNextSibling();
            if (child != deathObject)
                child->ChangeParent(*parent);
            child = next;
        }
    }
    RemoveSubTree();
}

// An element above esGarbage is only marked as garbage; at or below esGarbage it becomes
// esDestroyed. True tells the caller that the element has left the tree and is due for deletion,
// false that it must be kept. Every exit releases the lock taken near the top.
bool CBaseElement::CollectElement()
{
    const TElementState newState = GetElementState() <= esGarbage ? esDestroyed : esGarbage;
    GLog(lmCore, lsDebug4, "Garbage: Element %I64X new state %d\n", GetUniqueID(), static_cast<int32_t>(newState));
    const bool aiActive = CoreGlobals && CoreGlobals->IsAIActive();
    Lock();
    if (newState == esGarbage)
    {
        // Terrain changes are undone in this first step, before the second one clears the
        // position.
        if (ModifiesTerrain())
            RemoveTerrainModification();
        SetStateAndTicking(esGarbage);
        if (aiActive)
            SetThinkingState(eaitsNotThinking);
        StateChangeNotify();
        (void)DeleteQueuedMessages();
        DeleteThinkingMachines();
        Unlock();
        MoveChildrenToParent();
        return false;
    }
    // Before the element leaves the map: what stands inside it leaves with its soldiers
    // counted off the squares the element covers.
    TakeElementsOffOwnMap();
    SetPosition(NULLPOINT);
    SetStateAndTicking(esDestroyed);
    if (aiActive)
        SetThinkingState(eaitsNotThinking);
    StateChangeNotify();
    QV_ASSERT_TEXT(!IsInRevPos(), "!IsInRevPos()", lmCore);
    MoveChildrenToParent();

    const TBaseElementServices& services = GetBaseElementServices();
    CIDToPointerConverter* ids = GetIDTable();
    // Element 0x6005 looks up its owner as 0x6000; an id whose low 13 bits are already zero looks
    // up itself.
    const TUniqueID ownerID(GetUniqueID().m_Low & c_OwnerMask, GetUniqueID().m_High);
    CEngineElement* owner = ids ? ids->FindElement(ownerID) : nullptr;
    CMapLocatedElement* deathObject = owner && services.m_GetDeathObject ? services.m_GetDeathObject(*owner) : nullptr;
    // Without an id table, owner, service or death object nothing can hold the destroyed element,
    // so it goes for deletion.
    if (!deathObject)
    {
        Unlock();
        GLog(lmCore, lsDebug4, "Unknown parent need to delete the element\n");
        LeaveTreeForDeletion();
        return true;
    }
    CMapLocatedElement* holder = deathObject;
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    if (types && types->IsElementOfType(GetType(), eetPlayer))
    {
        // A player's death object may be its own child and so cannot hold it; the world's holder
        // for destroyed players does. `ids` is not null here, since without it no owner and no
        // death object would have been found.
        CEngineElement* world = ids->FindElement(TUniqueID(0, GetUniqueID().m_High));
        holder = world && services.m_GetDestroyedPlayersHolder ? services.m_GetDestroyedPlayersHolder(*world) : nullptr;
        if (!holder)
        {
            Unlock();
            GLog(lmCore, lsDebug4, "Unknown parent need to delete the element\n");
            LeaveTreeForDeletion();
            return true;
        }
    }
    SetOwner(owner);
    // The element is kept: it hangs below its holder in state esDestroyed, and false tells the
    // caller not to delete it.
    ChangeParent(*holder, true);
    GLog(lmCore, lsDebug4, "Garbage: Element %I64Xchanged state to destroyed new Parent is %I64X \n", GetUniqueID(),
         holder->GetUniqueID());
    Unlock();
    return false;
}

// Text goes into the first message parameter and the record into the second, the reverse of the
// argument order here.
void CBaseElement::MMIShout(void* record, void* text)
{
    (void)MMIPostMessage(mmcTextBubble, reinterpret_cast<TMMIParam>(text), reinterpret_cast<TMMIParam>(record));
}

void CBaseElement::MMIShout(CMapLocatedElement* target, const std::u16string& text, bool first, bool second,
                            uint32_t durationMs, int32_t value)
{
    // A shout at an element off the map is dropped; a null target is allowed and travels as
    // NullElementID.
    if (target && !target->IsInRevPos())
        return;
    // The interface copies text and record; the record names its target by id.
    TShoutRecord record{target ? target->GetUniqueID() : NullElementID, value, first, second, durationMs};
    (void)MMIPostMessage(mmcTextBubble, reinterpret_cast<TMMIParam>(&text), reinterpret_cast<TMMIParam>(&record));
}

void CBaseElement::MMIShout(const std::u16string& text, bool first, bool second, uint32_t durationMs, int32_t value)
{
    MMIShout(this, text, first, second, durationMs, value);
}

void CBaseElement::LogElement(bool controlledByMe, int32_t severity)
{
    const char* mine = controlledByMe ? "Controlled by me" : "";
    if (IsInRevPos() && IsInMySoldierSquare())
        GLog(lmCore, severity, "Element %I64X Is On an Inner Square %s\n", GetUniqueID(), mine);
    else if (IsInRevPos())
        GLog(lmCore, severity, "Element %I64X Is On a Border Square %s\n", GetUniqueID(), mine);
    else
        GLog(lmCore, severity, "Element %I64X %s\n", GetUniqueID(), mine);
    uint32_t contained = 0;
    for (CBTreeElement* child = GetFirstChild(); child; child = child->GetNextSibling())
    {
        const CMapLocatedElement* located = ElementCast<const CMapLocatedElement>(child);
        if (located && located->IsContained())
            ++contained;
    }
    GLog(lmCore, severity,
         "Element  - Contoller: %I64X Parent:%I64X,Owner:%I64X,State:%d,Type %s,Contained Count:%d, Corporeal %d LOS "
         "%d, padded offset %d offset %d\n",
         GetController() ? GetController()->GetUniqueID() : NullElementID, IdOf(GetParent()),
         GetOwnerPtr() ? GetOwnerPtr()->GetUniqueID() : NullElementID, static_cast<int32_t>(GetElementState()),
         GetTypeName(), contained, GetCorporealState(), GetLOSRange(), GetPaddedPositionoffsets(),
         GetPositionoffsets());
    if (!IsInRevPos())
    {
        GLog(lmCore, severity, "Element Info - Is Not On Map\n");
        return;
    }
    const CMapLocation where = GetPosition();
    GLog(lmCore, severity, "Element  - %sX:%x(%ld),Y:%x(%ld),Map:%I64X\n", IsContained() ? "Contained " : "", where.x,
         where.x, where.y, where.y, where.Map ? where.Map->GetUniqueID() : NullElementID);
    CRevPosHT* revPos = GetOutermostContainer().GetRevPos();
    if (!revPos)
        return;
    GLog(lmCore, severity, "Client Terrain\n");
    // Logs the 3 by 3 cells around the element. t is bits 8 to 15 of the cell word and h bits 0 to
    // 7, so 0x0312 prints t3,h18. A cell without a cached square prints t0,h0.
    for (int32_t dx = -1; dx <= 1; ++dx)
        for (int32_t dy = -1; dy <= 1; ++dy)
        {
            const CMapLocation cell(where.Map, where.x + dx, where.y + dy);
            const CRevPosHTCachedSquare* square = dynamic_cast<const CRevPosHTCachedSquare*>(revPos->FindSquare(cell));
            const uint32_t word = square ? square->GetCellWord(cell) : 0;
            GLog(lmCore, severity, "(%d,%d):t%d,h%d\n", cell.x, cell.y, (word >> 8) & 0xFF, word & 0xFF);
        }
    GLog(lmCore, severity, "Elements in radios 3:");
    // Looks up nine positions 16 apart, for example x 84, 100 and 116 for an element at 100, and
    // lists whole squares rather than a radius of 3 cells.
    for (int32_t sx = -1; sx <= 1; ++sx)
        for (int32_t sy = -1; sy <= 1; ++sy)
        {
            CRevPosHTSquare* square = revPos->FindSquare(CMapLocation(where.Map, where.x + 16 * sx, where.y + 16 * sy));
            if (!square)
                continue;
            // Held while this square's lists are read and released before the next one is locked,
            // so this loop holds one square lock at a time.
            CSquareLock lock(*square, slcValidation);
            for (uint32_t state = 0; state < _CORPOREAL_STATES_; ++state)
                for (CMapLocatedElement* near : square->GetList(state))
                {
                    if (!near->IsInRevPos())
                        GLog(lmCore, severity, "Consistency of an elements that is Not in RevPos\n");
                    const CBaseElement* base = ElementCast<const CBaseElement>(near);
                    const std::string typeName = base ? base->GetTypeName() : std::string();
                    const std::string subTypeName = base ? base->GetSubTypeName() : std::string();
                    const CMapLocation low = near->GetCorner(0), high = near->GetCorner(3);
                    GLog(lmCore, severity,
                         "Element%I64X type:%s(%d) , subtype:%s(%d) , Pos:(%d,%d)->(%d,%d) Corp: %d\n",
                         near->GetUniqueID(), typeName, near->GetType(), subTypeName, near->GetSubType(), low.x,
                         low.y, high.x, high.y, near->GetCorporealState());
                }
        }
}

// These functions return fixed values without reading the element or their arguments;
// ReadConstantsFromFile, for one, reports success without opening a file.
std::u16string CBaseElement::GetDescription(int32_t) { return u"<ERROR>"; }
bool CBaseElement::UsesProtoName() { return true; }
std::u16string CBaseElement::GetBaseName() { return std::u16string(); }
std::u16string CBaseElement::GetShortName() { return std::u16string(); }
void* CBaseElement::GetCommonExtraInfo(uint8_t) { return nullptr; }
bool CBaseElement::ReadConstantsFromFile(const char*) { return true; }
void CBaseElement::MergeElement(CBaseElement&, uint32_t) {}
int32_t CBaseElement::UpdateDerivedValues(uint32_t) { return 0; }

// Appends after the `count` entries already in the table and advances `count`. With count 8 and
// capacity 10, Corporeal and Width are written and the other two rows are dropped without a
// report.
void CBaseElement::GetMetaData(TMetaData* table, int32_t& count, int32_t capacity)
{
    static const struct
    {
        const char* m_Key;
        int32_t m_Kind;
        int32_t m_Minimum;
        int32_t m_Maximum;
    } rows[] = {{"Corporeal", 1, 0, 0}, {"Width", 4, 0, 16}, {"Garbage Time", 8, 0, 0}, {"LOSRange", 2, 0, 0}};
    for (const auto& row : rows)
    {
        if (count >= capacity)
            return;
        TMetaData& out = table[count++];
        // Resets the fields that the rows do not set, as the caller's entry may hold old data.
        out = TMetaData();
        out.m_Key = out.m_Label = row.m_Key;
        out.m_Section = "BASE CLASS PARAMETERS";
        out.m_Kind = row.m_Kind;
        out.m_Minimum = row.m_Minimum;
        out.m_Maximum = row.m_Maximum;
    }
}
