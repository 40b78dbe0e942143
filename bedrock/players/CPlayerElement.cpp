/*
 * Builds and tears down player elements of the mirrored tree, answers the base layer's and the
 * diplomacy table's questions about players, and sends the client's requests to the server. A
 * player attaches a companion death object on construction, found or created under an id derived
 * from its own, and later uses of it go through a check against the ID table. Unknown player ids
 * become dummies: a plain element is made, re-typed in place, hung below the World root, and its
 * real data is requested. Those requests share one static counter, which limits them until the
 * client player has passed the early connection stages. InstallPlayerServices has to run before
 * the base element and the diplomacy table can reach the player code here.
 */
#include "bedrock/players/CPlayerElement.h"
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/messages/MsgHelpers.h"
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CMsg.h"

// Starts at the limit, so before core GetAdditionalDataOfElement sends nothing until
// SetElementRequestCount or GetDummyElements lowers the count.
int32_t CPlayerElement::s_ElementRequestCount = c_MaxElementRequestsBeforeCore;
CPlayerElement::TAITransferHandler CPlayerElement::s_AITransferHandler = nullptr;

namespace
{
// Generation request flags (body byte 22).
constexpr uint8_t c_GenerateHasName = 0x01;
constexpr uint8_t c_GenerateHasPosition = 0x02;
constexpr uint8_t c_GenerateContained = 0x04;
constexpr uint8_t c_GenerateHasRequestID = 0x08;
constexpr uint8_t c_GenerateFlag = 0x10;

// s_DefaultHostilityTable, indexed typeA x 255 + typeB; every pair starts neutral.
int32_t* DefaultHostilityTable()
{
    // The initializer runs once, on the first call, so the table is filled before its first use
    // whatever the order of static initialization. Later calls return the same array, and changes
    // made through SetDefaultHostility persist.
    static int32_t* table = [] {
        static int32_t entries[CPlayerElement::c_HostilityTypes * CPlayerElement::c_HostilityTypes];
        std::fill(std::begin(entries), std::end(entries), NeutralHostility);
        return entries;
    }();
    return table;
}

CPlayerElement* ClientPlayer() { return CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr; }

// What the diplomacy table asks of players, answered by the player elements.
class CPlayerDiplomacyParties final : public CDiplomacyParties
{
public:
    int32_t GetDefaultHostility(uint8_t typeA, uint8_t typeB) const override
    {
        return CPlayerElement::GetDefaultHostility(typeA, typeB);
    }
    bool IsClientControlled(const CMapLocatedElement& player) const override
    {
        // The test for a null client matters: without it, a player with no controller would
        // compare equal to a missing client and count as client controlled.
        const CPlayerElement* client = ClientPlayer();
        return client && player.GetController() == client;
    }
    bool HasDiplomacy(const CMapLocatedElement& player) const override
    {
        // An element that is not a player is reported as having diplomacy; a player answers
        // through its own virtual HasDiplomacy.
        const CPlayerElement* asPlayer = ElementCast<const CPlayerElement>(&player);
        return asPlayer ? asPlayer->HasDiplomacy() : true;
    }
    void SendDiplomaticProposal(CMapLocatedElement& player, TUniqueID other, int32_t value,
                                TDiplomacyType type) override
    {
        if (const CPlayerElement* asPlayer = ElementCast<const CPlayerElement>(&player))
            asPlayer->SendDiplomaticProposal(other, value, type);
    }
    void DiplomacyChangeNotify(CMapLocatedElement& player, CMapLocatedElement& other, int32_t value, int32_t oldValue,
                               bool flag) override
    {
        // A change is passed on only when both sides are players; otherwise the notice is dropped
        // silently.
        CPlayerElement* asPlayer = ElementCast<CPlayerElement>(&player);
        CPlayerElement* otherPlayer = ElementCast<CPlayerElement>(&other);
        if (asPlayer && otherPlayer)
            asPlayer->DiplomacyChangeNotify(*otherPlayer, value, oldValue, flag);
    }
};

// Has static storage because InstallPlayerServices hands its address to the diplomacy table. It
// declares no fields, so one instance serves all players.
CPlayerDiplomacyParties s_Parties;

CMapLocatedElement* DeathObjectOf(CEngineElement& player)
{
    CPlayerElement* asPlayer = ElementCast<CPlayerElement>(&player);
    return asPlayer ? asPlayer->GetDeathObject() : nullptr;
}

// Tells InsertChild which children must not have the change propagated: players that are dummies
// of either kind, or whose connection stage is above 2. Anything that is not a player gives false.
bool IsDummyOrConnectedPlayer(const CMapLocatedElement& element)
{
    const CPlayerElement* player = ElementCast<const CPlayerElement>(&element);
    if (!player)
        return false;
    const TElementState state = player->GetElementState();
    return state == esDummy || state == esDummyWithType || player->GetCurrentConnectionStage() > 2;
}
}  // namespace

TUniqueID CPlayerElement::GetDeathObjectID(TUniqueID playerID)
{
    // Low bits that are all ones are refused because adding 1 would wrap them to zero and yield an
    // id from the start of the same block. With a 13-bit mask, 0x3FFF would give 0x2000.
    if (playerID == NullElementID || (playerID.m_Low & TUniqueID::c_PlayerElementBits) == TUniqueID::c_PlayerElementBits)
        return NullElementID;
    // Only the masked bits advance; the bits above them and the high word stay the player's. With
    // a 13-bit mask, low word 0x4005 gives 0x4000 | 0x0006 = 0x4006.
    const uint32_t low = (playerID.m_Low & ~TUniqueID::c_PlayerElementBits) |
                         ((playerID.m_Low + 1u) & TUniqueID::c_PlayerElementBits);
    return TUniqueID(low, playerID.m_High);
}

int32_t CPlayerElement::GetDefaultHostility(uint8_t typeA, uint8_t typeB)
{
    // A uint8_t can hold 255 but the table ends at 254, so type 255 reads as neutral. The table is
    // directional: types 2 and 3 use entry 2 x 255 + 3 = 513, while 3 and 2 use entry 767.
    if (typeA >= c_HostilityTypes || typeB >= c_HostilityTypes)
        return NeutralHostility;
    return DefaultHostilityTable()[typeA * c_HostilityTypes + typeB];
}

void CPlayerElement::SetDefaultHostility(uint8_t typeA, uint8_t typeB, int32_t hostility)
{
    // Sets one direction only; a mutual hostility needs a second call with the types swapped. Type
    // 255 is ignored.
    if (typeA < c_HostilityTypes && typeB < c_HostilityTypes)
        DefaultHostilityTable()[typeA * c_HostilityTypes + typeB] = hostility;
}

void CPlayerElement::InstallPlayerServices(CDiplomacy* diplomacy)
{
    // The current services are read, changed in one entry and written back, so entries installed
    // by others survive.
    TBaseElementServices services = CBaseElement::GetBaseElementServices();
    services.m_GetDeathObject = &DeathObjectOf;
    CBaseElement::SetBaseElementServices(services);
    if (diplomacy)
        diplomacy->SetParties(&s_Parties);
}

CPlayerElement::CPlayerElement(TUniqueID id, bool aiMirror) : CAttributeElement(id, aiMirror)
{
    // The death object comes last because attaching it inserts a child into this element and
    // copies its controller. While this constructor runs, virtual calls on this object stop at
    // CPlayerElement, so overrides in derived classes do not take part.
    SetType(c_ElementType);
    m_CurrentConnectionStage = ecsNone;
    SetOwner(this);
    AttachDeathObject();
}

// Used when an element is re-typed from a snapshot. Type and owner are not set here; the death
// object kept by the destructor is found again by its id.
CPlayerElement::CPlayerElement(TElementSnapshot& kept) : CAttributeElement(kept) { AttachDeathObject(); }

CPlayerElement::~CPlayerElement()
{
    // Re-typing keeps the death object: the new class finds it by its id.
    if (GetRetypeSnapshot() || !m_DeathObject)
        return;
    // Only the object attached here, and only while the table still holds it (a message may
    // have given this element another id since) and it hangs below this player: one the
    // server moved elsewhere belongs to that tree (whose walk may hold it next), one it made
    // a prototype to the class registry.
    CBaseElement* death = GetDeathObject();
    if (death && death->GetParent() == this)
        delete death;
    m_DeathObject = nullptr;
}

CBaseElement* CPlayerElement::GetDeathObject() const
{
    // The stored pointer is only compared, not dereferenced, until the table confirms that it
    // still holds this very object under the id it had when attached. A freed or re-identified
    // death object therefore gives null instead of a dangling pointer.
    const CIDToPointerConverter* table = GetIDTable();
    if (!m_DeathObject || !table || table->FindElement(m_DeathObjectID) != m_DeathObject)
        return nullptr;
    // One the server made a prototype is a template outside the World tree, no death object.
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    return types && types->HoldsElement(m_DeathObject) ? nullptr : m_DeathObject;
}

// Reuses the element already standing under the derived id, or creates one from the elements
// allocator. On every early return m_DeathObject stays null, so the player can exist without a
// death object and callers of GetDeathObject must expect null.
void CPlayerElement::AttachDeathObject()
{
    m_DeathObject = nullptr;
    if (GetUniqueID() == NullElementID)
        return;
    const TUniqueID deathID = GetDeathObjectID(GetUniqueID());
    if (deathID == NullElementID)
        return;
    CIDToPointerConverter* table = GetIDTable();
    CEngineElement* found = table ? table->FindElement(deathID) : nullptr;
    // The cast result is kept apart from the raw table entry, so that an occupied id with an
    // unsuitable element can be told from a free id. Only a free id leads to creation.
    CBaseElement* death = ElementCast<CBaseElement>(found);
    // Only a plain element below the player can serve (a table entry under that id may be
    // anything the server named).
    if (death && (ElementCast<CPlayerElement>(death) || death->IsAncestorOf(*this)))
        death = nullptr;
    if (found && !death)
    {
        GLog(lmCore, lsSevere, "Element %I64X stands where the death object of %I64X belongs\n", deathID, GetUniqueID());
        return;
    }
    if (!death)
    {
        CAllocator* allocator = CoreGlobals ? CoreGlobals->GetElementsAllocator() : nullptr;
        if (!allocator)
        {
            GLog(lmCore, lsSevere, "No element allocator for the death object of %I64X\n", GetUniqueID());
            return;
        }
        death = CreateElementInChunk<CBaseElement>(*allocator, deathID, IsAIWorldElement());
        if (!death)
            return;
        // A new object takes this player as owner and the player's present controller for its
        // subtree before it is inserted. A reused one skips this block and keeps its own owner.
        death->SetOwner(this);
        death->SetSubTreeController(GetController());
        InsertChild(*death, true);
    }
    m_DeathObject = death;
    m_DeathObjectID = deathID;
    // Runs for reused and new objects alike, after the pointer and id are stored.
    death->ChangeParent(*this, true);
}

void CPlayerElement::InsertChild(CMapLocatedElement& child, bool propagate)
{
    // Overrides the caller's wish: even a call with propagate true reaches the base class with
    // false for such a child. CreateDummyPlayer depends on this when it inserts a fresh dummy.
    if (IsDummyOrConnectedPlayer(child))
        propagate = false;
    CAttributeElement::InsertChild(child, propagate);
}

void CPlayerElement::ChangeParent(CMapLocatedElement& newParent, bool propagate)
{
    const TElementState state = GetElementState();
    // Stricter than the test in InsertChild: here any stage other than ecsNone stops propagation,
    // while there the stage must be above 2.
    if (state == esDummy || state == esDummyWithType || m_CurrentConnectionStage != ecsNone)
        propagate = false;
    CAttributeElement::ChangeParent(newParent, propagate);
}

void CPlayerElement::CopyStateFrom(CMapLocatedElement& other)
{
    CopyWithPlayerPart(other, false);
}

void CPlayerElement::CopyInstanceFrom(CMapLocatedElement& other)
{
    CopyWithPlayerPart(other, true);
}

// Both copies take the player's prototype values and patron fields, then the layers below, and only from an
// element of this type or one derived from it.
void CPlayerElement::CopyWithPlayerPart(CMapLocatedElement& other, bool instance)
{
    // Holds the source's lock for the whole copy, including the base layers. Without a type
    // manager, or with a source of an unrelated type, nothing is copied at all. Master, vassal
    // count, connection stage and death object are left as they are.
    CElementLock held(other);
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    if (types && types->IsElementOfType(other.GetType(), GetType()))
    {
        if (const CPlayerElement* player = ElementCast<const CPlayerElement>(&other))
        {
            std::copy(player->m_PrototypeValues, player->m_PrototypeValues + 2, m_PrototypeValues);
            m_PatronID = player->m_PatronID;
            m_PatronCityCount = player->m_PatronCityCount;
        }
        // Named calls: a pointer to these virtual members would dispatch back here.
        if (instance)
            CAttributeElement::CopyInstanceFrom(other);
        else
            CAttributeElement::CopyStateFrom(other);
    }
}

// Does no work of its own; it exists so that ProcessTick has an action to hand to RunTickStep.
bool CPlayerElement::MakeIndependentTickAction(CLowLevelElement&) { return true; }

bool CPlayerElement::ProcessTick() { return RunTickStep(&MakeIndependentTickAction, nullptr); }

// Kills what follows the death object among this player's children, then marks the player itself
// dead. The death object and any siblings before it are not visited, and without a usable death
// object no child is killed here.
void CPlayerElement::KillSelf()
{
    // Only while the death object is this player's child does the walk end at this player;
    // one the server moved elsewhere would lead the walk through the rest of the tree, into
    // other players' kills and back, without end.
    if (CBaseElement* death = GetDeathObject(); death && death->GetParent() == this)
        if (CBTreeElement* sibling = death->GetNextSibling())
        {
            // Post-order over every later sibling of the death object and its subtree.
            CBTreeElement* at = sibling->GetFirstTreeElementWalkBack();
            while (at && at != this)
            {
                // The successor is fetched before the kill, since KillSelf is virtual and may
                // change the element's place in the tree.
                CBTreeElement* next = at->GetNextTreeElementWalkBack();
                CBaseElement* element = ElementCast<CBaseElement>(at);
                // Elements whose state is esDead or lower are skipped, so they are not killed a
                // second time.
                if (element && element->GetElementState() > esDead)
                    element->KillSelf();
                at = next;
            }
        }
    SetElementState(esDead);
    SetThinkingState(eaitsNotThinking);
}

void CPlayerElement::LogElement(bool controlledByMe, int32_t severity)
{
    CAttributeElement::LogElement(controlledByMe, severity);
    GLog(lmCore, severity, "Player's master -%I64X VassalCount %u\n", m_MasterID, static_cast<uint32_t>(m_VassalCount));
}

bool CPlayerElement::ReadConstantsFromFile(const char*)
{
    int32_t* table = DefaultHostilityTable();
    // The file name is ignored. Every call puts the whole table back to neutral, discarding
    // earlier SetDefaultHostility values, so custom values have to be set afterwards.
    std::fill(table, table + c_HostilityTypes * c_HostilityTypes, NeutralHostility);
    return true;
}

bool CPlayerElement::CollectElement() { return CAttributeElement::CollectElement(); }

bool CPlayerElement::HasDiplomacy() const { return true; }
int32_t CPlayerElement::GetAdminLevel() const { return 0; }
void CPlayerElement::DiplomacyChangeNotify(CPlayerElement&, int32_t, int32_t, bool) {}

void CPlayerElement::KillElement(CBaseElement& element) { element.KillSelf(); }

bool CPlayerElement::ResurrectElement(CBaseElement& element)
{
    QV_ASSERT_TEXT(false, "This function should never be called", lmCore);
    QV_ASSERT_TEXT(element.GetElementState() == esDestroyed, "element.GetElementState()==esDestroyed", lmCore);
    return false;
}

CPlayerElement* CPlayerElement::WorldRoot() const
{
    // Both roots carry WorldElementID, each in its own tree's table.
    return ElementCast<CPlayerElement>(FindElement(WorldElementID));
}

CEngineElement* CPlayerElement::FindElement(const TUniqueID& id) const
{
    // Searches only the table of this element's own tree, so the same id can give different
    // elements in the main and the AI mirror tree.
    const CIDToPointerConverter* table = GetIDTable();
    return table ? table->FindElement(id) : nullptr;
}

// The new element is not yet in the tree and its owner is not set; the caller has to place it or
// delete it, as CreateDummyPlayer does when the conversion fails.
CBaseElement* CPlayerElement::MakeDummy(const TUniqueID& id) const
{
    if (id.SamePartsAs(NullElementID))
    {
        LogRecoverable(lmCore, "A message names the null element as player, owner or parent; dropped\n");
        return nullptr;
    }
    CAllocator* allocator = CoreGlobals ? CoreGlobals->GetElementsAllocator() : nullptr;
    if (!allocator)
    {
        GLog(lmCore, lsSevere, "No element allocator for dummy %I64X\n", id);
        return nullptr;
    }
    CBaseElement* dummy = CreateElementInChunk<CBaseElement>(*allocator, id, IsAIWorldElement());
    // Takes over the recycle counter carried by the id, so the dummy matches the reference that
    // named it.
    if (dummy)
        dummy->SetRecycleCounter(id.GetRecycleCounter());
    return dummy;
}

// On failure the caller still has the dummy to dispose of, already cleaned and unlocked. On
// success it must go on with the returned pointer only, because the old object has been re-typed.
CPlayerElement* CPlayerElement::ConvertToDummyPlayer(CBaseElement& dummy, const TUniqueID& id) const
{
    EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // The lock taken here is released through the player on success and through the dummy on
    // failure, so each path unlocks once.
    dummy.Lock();
    dummy.CleanBeforeRecycling(false);
    CEngineElement* retyped = types ? types->CreateElementInstance(&dummy, c_ElementType) : nullptr;
    CPlayerElement* player = ElementCast<CPlayerElement>(retyped);
    if (!player)
    {
        GLog(lmCore, lsSevere, "Dummy %I64X could not become a player (class not registered)\n", id);
        dummy.Unlock();
        return nullptr;
    }
    player->SetRecycleCounter(id.GetRecycleCounter());
    player->m_CurrentConnectionStage = ecsNone;
    // This state makes InsertChild and ChangeParent stop propagation, so it must be set before the
    // player is hung into the tree.
    player->SetStateAndTicking(esDummy);
    player->Unlock();
    return player;
}

// Returns the existing player or makes a dummy for it. Null results from a null id, no allocator
// or free chunk, an unregistered player class, or an id already held by an element that is not a
// player.
CPlayerElement* CPlayerElement::CreateDummyPlayer(TUniqueID id)
{
    GLog(lmCore, lsDebug5, "Creating Dummy Player %I64X\n", id);
    CEngineElement* found = FindElement(id);
    if (!found)
    {
        GLog(lmCore, lsDebug5, "Creating element for Dummy Player %I64X\n", id);
        CBaseElement* dummy = MakeDummy(id);
        CPlayerElement* player = dummy ? ConvertToDummyPlayer(*dummy, id) : nullptr;
        if (!player)
        {
            // The failed conversion left the dummy here; when MakeDummy itself failed the pointer
            // is null and the delete does nothing.
            delete dummy;
            return nullptr;
        }
        CElementLock held(*player);
        // If the id asked for is the World root's own, the lookup may return the new player
        // itself, which must not become its own child.
        if (CPlayerElement* root = WorldRoot(); root && root != player)
            root->InsertChild(*player, true);
        // A dummy player controls and owns itself, like a player built by the ordinary
        // constructor, which also sets itself as owner.
        player->ChangeControllerOfSubTree(*player, false, true);
        player->SetOwner(player);
        // Released before the data request below, so the message is not built and sent under the
        // element's lock.
        held.Unlock();
        found = player;
    }
    // Asked for known and new elements alike, though the request limit may suppress it.
    GetAdditionalDataOfElement(id);
    CPlayerElement* player = ElementCast<CPlayerElement>(found);
    if (!player)
        LogRecoverable(lmCore, "Element %I64X is named as a player but is of type %d\n", id, found->GetType());
    return player;
}

// Walks the whole tree depth first from the World root. The result counts every element in state
// esDummy, including those whose request was held back by the limit; esDummyWithType is not
// counted.
int32_t CPlayerElement::GetDummyElements() const
{
    int32_t count = 0;
    if (const CPlayerElement* root = WorldRoot())
        for (const CBTreeElement* at = root; at; at = at->GetNextTreeElementDFS())
        {
            const CEngineElement* element = ElementCast<const CEngineElement>(at);
            if (element && element->GetElementState() == esDummy)
            {
                GetAdditionalDataOfElement(element->GetUniqueID());
                ++count;
            }
        }
    // Makes successive calls alternate between blocked and open before core. From the initial 50,
    // the first call sends nothing and sets 1000000; the second sends nothing and sets 0; the
    // third sends up to 50 requests and sets 1000000 again. Once core is reached the limit has no
    // effect.
    s_ElementRequestCount = s_ElementRequestCount > 500000 ? 0 : 1000000;
    if (count != 0)
        GLog(lmCore, lsDebug9, "UV:found %d dummies\n", count);
    return count;
}

void CPlayerElement::GetAdditionalDataOfElement(TUniqueID id) const
{
    const CPlayerElement* client = ClientPlayer();
    // Past ecsBeforeCore the requests are unlimited; with no client player only the counter
    // decides.
    const bool core = client && client->GetCurrentConnectionStage() > ecsBeforeCore;
    const bool underLimit = s_ElementRequestCount < c_MaxElementRequestsBeforeCore;
    GLog(lmCore, lsDebug9, "UV:request try element %d %d %d\n", core ? 1 : 0, underLimit ? 1 : 0, s_ElementRequestCount);
    if (!core && !underLimit)
        return;
    // Counted before the message is allocated, so a failed allocation also uses up one of the
    // requests allowed before core.
    ++s_ElementRequestCount;
    GLog(lmCore, lsDebug9, "UV:requesting element %I64X\n", id);
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + c_QueryServerBody, pmQueryServer, 1);
    if (!msg)
        return;
    // Addressed to the client player, not to the element whose data is wanted; that id goes into
    // the body.
    SetTargetElementID(*msg, client ? client->GetUniqueID() : NullElementID);
    CByteWriter writer(msg->GetBody(), msg->GetMaxDataLen());
    WriteUniqueID(writer, id);
    writer.WriteU32(c_QueryKindElementData);
    (void)CMsg_Send(msg, 1);
}

// Common exit for both diplomacy messages and the generation request. Data queries do not pass
// through here.
void CPlayerElement::SendGenerationOrProposal(CMsg* msg, uint32_t word) const { (void)CMsg_Send(msg, word); }

void CPlayerElement::SendDiplomaticProposal(TUniqueID other, int32_t value, TDiplomacyType type) const
{
    QV_ASSERT_TEXT(GetController() && GetController() == ClientPlayer(),
                   "&(this->GetController())==&(CoreGlobals->GetClientPlayerElement())", lmCore);
    // A proposal to oneself is dropped without a message, in line with the fixed hostility of 0
    // towards oneself.
    if (other == GetUniqueID())
        return;
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + c_DiplomaticProposalBody, pmSetDiplomaticProposal, 1);
    if (!msg)
        return;
    SetTargetElementID(*msg, GetUniqueID());
    CByteWriter writer(msg->GetBody(), msg->GetMaxDataLen());
    WriteUniqueID(writer, GetUniqueID());
    WriteUniqueID(writer, other);
    // Only the low byte of the value travels: 96 is sent as 96, but -1 would go out as 255 and 256
    // as 0. The body is full with 8 + 8 + 1 + 1 = 18 bytes.
    writer.WriteU8(static_cast<uint8_t>(value));
    writer.WriteU8(static_cast<uint8_t>(type));
    SendGenerationOrProposal(msg, 1);
    GLog(lmCore, lsDebug4, "Changed the diplomatic state of player %I64X to %d\n", other, value);
}

void CPlayerElement::SendRemoveDiplomacy(TUniqueID other) const
{
    QV_ASSERT_TEXT(GetController() && GetController() == ClientPlayer(),
                   "&(this->GetController())==&(CoreGlobals->GetClientPlayerElement())", lmCore);
    if (other == GetUniqueID())
        return;
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + c_DiplomaticProposalBody, pmSetDiplomaticProposal, 1);
    if (!msg)
        return;
    SetTargetElementID(*msg, GetUniqueID());
    CByteWriter writer(msg->GetBody(), msg->GetMaxDataLen());
    WriteUniqueID(writer, GetUniqueID());
    WriteUniqueID(writer, other);
    // Removal has no message id of its own: it is a proposal with value and type both zero, so
    // SendDiplomaticProposal with two zeros would produce the same body.
    writer.WriteU8(0);
    writer.WriteU8(0);
    SendGenerationOrProposal(msg, 1);
    GLog(lmCore, lsDebug4, "Changed the erase diplomatic state of player %I64X\n", other);
}

void CPlayerElement::SendCreateNewElementMsg(uint8_t type, uint8_t subtype, TUniqueID parent, TUniqueID owner,
                                             CMapLocation location, bool contained, const char16_t* name,
                                             int32_t requestID, bool flag)
{
    QV_ASSERT_TEXT(GetController() && GetController() == ClientPlayer(),
                   "&(this->GetController())==&(CoreGlobals->GetClientPlayerElement())", lmCore);
    EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // The order of the tests matters: range and registration are checked before the manager is
    // asked about prototypes of this type, and the last test catches an empty slot within the
    // count.
    const bool known = types && type < MaxElementType && types->IsRegistered(type) &&
                       subtype < types->GetNumOfPrototypes(type) && types->GetPrototype(type, subtype);
    if (!known)
    {
        GLog(lmCore, lsSevere, "Generation of an unknown prototype! type->%d subtype->%d\n", type, subtype);
        return;
    }
    const CBaseElement* prototype = ElementCast<const CBaseElement>(types->GetPrototype(type, subtype));
    const TUniqueID mapID = location.Map ? location.Map->GetUniqueID() : NullElementID;
    GLog(lmCore, lsMinor,
         "Generating Element: Owner->%I64X Parent->%I64X RequestID->%ld at (%I64X,%ld,%ld) %s, type %s subtype %s\n",
         owner, parent, requestID, mapID, location.x, location.y, contained ? "Contained" : "", types->GetTypeName(type),
         LogSafeText(prototype ? prototype->GetSubTypeName() : std::string()));
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + c_GenerateElementBody, pmGenerateElement, 1);
    if (!msg)
        return;
    // Generation is asked of the World root, not of this player; the parent and owner travel in
    // the body.
    SetTargetElementID(*msg, WorldElementID);
    const bool hasPosition = location != NULLPOINT;
    // The flags tell the receiver which fields carry meaning. A named element with a position, not
    // contained, request id 7 and flag false gives 0x01 | 0x02 | 0x08 = 0x0B.
    uint8_t flags = 0;
    flags |= name ? c_GenerateHasName : 0;
    flags |= hasPosition ? c_GenerateHasPosition : 0;
    flags |= contained ? c_GenerateContained : 0;
    flags |= requestID != 0 ? c_GenerateHasRequestID : 0;
    flags |= flag ? c_GenerateFlag : 0;
    CByteWriter writer(msg->GetBody(), msg->GetMaxDataLen());
    WriteUniqueID(writer, parent);
    WriteUniqueID(writer, owner);
    writer.WriteU8(type);
    writer.WriteU8(subtype);
    // Written even when it is 0, so the flags stay at byte 22: 8 + 8 for the ids, 1 + 1 for the
    // types and 4 here.
    writer.WriteI32(requestID);
    writer.WriteU8(flags);
    // The name field has a fixed size: shorter names are padded with zeros, a missing name is all
    // zeros, and longer ones are cut so that the last unit remains a terminating zero.
    char16_t text[c_ElementNameChars] = {};
    for (size_t i = 0; name && name[i] && i + 1 < c_ElementNameChars; ++i)
        text[i] = name[i];
    for (char16_t unit : text)
        writer.WriteU16(unit);
    // The position comes last because it is the one optional part; leaving it out moves no other
    // field. The message is allocated at full size either way.
    if (hasPosition)
    {
        WriteUniqueID(writer, mapID);
        writer.WriteI32(location.x);
        writer.WriteI32(location.y);
    }
    SendGenerationOrProposal(msg, 1);
}
