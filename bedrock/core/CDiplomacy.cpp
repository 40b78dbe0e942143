/*
 * Stores how players stand to each other as directed nodes, one for A to B and one for B to A, in
 * two hash tables split by state type. The first id picks the row and the second the column, so
 * everything that starts from one player lies in a single row. Server messages enter through
 * ApplyTransferredData, which either stores through SetRelation or removes both directions.
 * Queries, partner lists and the signature read the same nodes. m_Lock guards both tables and must
 * allow nested locking by one thread, because ApplyTransferredData holds it while SetRelation
 * takes it again.
 */
#include "bedrock/core/CDiplomacy.h"
#include <algorithm>
#include <new>
#include <vector>
#include "bedrock/containers/TChunkBasedListData.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/checksum/Checksum.h"
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/files/Profile.h"
#include "platform/clock/CClock.h"
#include "wirebus/CMsg.h"

namespace
{
// Binary log records of the table.
enum TDiplomacyRecord : uint32_t
{
    // These values are written into the log records, so renumbering them would make existing logs
    // read wrongly.
    drMD4Add = 1,
    drAddDefault = 2,
    drClearPlayer = 3,
    drClearPlayerDone = 4,
    drClearNode = 5,
    drCreateNewDiplomaticNode = 13,
    drGenerateNewDiplomaticNode = 14,
    drClientRecievedChangeDiplomaticData = 16,
    drTouchNode = 17,
    drChangedNode = 18,
};

// Two ids of 8 bytes each, then proposal, type and hostility of one byte each: 2 * 8 + 3 = 19.
constexpr size_t c_TransferBodySize = 19;
// Bounds the buffer that ComputeSignature builds: 65536 nodes of 32 bytes are 2 MiB.
constexpr uint32_t c_MaxSignatureNodes = 65536;
// Limits an exponent, not a count: 16 stands for 65536 rows or columns.
constexpr uint32_t c_MaxLogSize = 16;

void LogNode(uint32_t record, int severity, const TDiplomaticNode& node)
{
    GLogRecord(lmCoreDiplomacy, severity, record, node.ID1.Get64(), node.ID2.Get64(), node.time, node.hostility,
               node.proposal, node.StateType);
}

// A player's own id has none of the c_PlayerElementBits set in its low part. The null id is ruled
// out separately.
bool IsPlayerId(TUniqueID id) { return id != NullElementID && (id.GetLowPart() & TUniqueID::c_PlayerElementBits) == 0; }

// Compares the high part first, then the low part. The callers sort nodes that share one ID1, so
// ID2 alone settles the order.
bool ById2(const TDiplomaticNode& a, const TDiplomaticNode& b)
{
    if (a.ID2.GetHighPart() != b.ID2.GetHighPart())
        return a.ID2.GetHighPart() < b.ID2.GetHighPart();
    return a.ID2.GetLowPart() < b.ID2.GetLowPart();
}

// An out-of-range value is replaced by the fallback, not pulled to the nearest limit: 20 with a
// fallback of 10 gives 10, not 16.
uint32_t ClampLog(int32_t value, uint32_t fallback, const char* key)
{
    if (value < 0 || static_cast<uint32_t>(value) > c_MaxLogSize)
    {
        GLog(lmCoreDiplomacy, lsSevere, "%s=%d is outside 0..%u; using %u\n", key, value, c_MaxLogSize, fallback);
        return fallback;
    }
    return static_cast<uint32_t>(value);
}
}  // namespace

// Writes eight fields of 4 bytes, 32 in all, one by one, so struct padding never reaches the
// image. ComputeSignature checksums these bytes; changing the order or width of a field changes
// every signature that covers at least one node.
void TDiplomaticNode::ToBytes(uint8_t out[c_ImageSize]) const
{
    CByteWriter writer(out, c_ImageSize);
    writer.WriteU32(ID1.GetLowPart());
    writer.WriteU32(ID1.GetHighPart());
    writer.WriteU32(ID2.GetLowPart());
    writer.WriteU32(ID2.GetHighPart());
    writer.WriteI32(hostility);
    writer.WriteI32(proposal);
    writer.WriteU32(time);
    writer.WriteI32(StateType);
}

// The sizes are read as powers of two. The defaults 10 and 3 mean 1024 rows and 8 columns, or 8192
// lists per table.
TDiplomacySettings ReadDiplomacySettings(const char* allocationSection, const char* allocationFile)
{
    TDiplomacySettings settings;
    settings.m_LogRows = ClampLog(GetPrivateProfileInt(allocationSection, "DiplomacyRow", 10, allocationFile), 10,
                                  "DiplomacyRow");
    settings.m_LogCols = ClampLog(GetPrivateProfileInt(allocationSection, "DiplomacyCol", 3, allocationFile), 3,
                                  "DiplomacyCol");
    // The validation switch comes from Debug.ini, whatever allocationFile the caller names.
    settings.m_Validate = GetPrivateProfileInt("Debug", "Diplomacy", 0, "../DataFiles/Debug.ini") != 0;
    return settings;
}

// Row and column counts must be powers of two, because RowOf and ColOf mask with the count minus
// one. The exponents are limited again here, since settings need not come from
// ReadDiplomacySettings. m_Parties starts on the built-in neutral object, so it can be called
// without a null test.
CDiplomacy::CDiplomacy(CHighLevelTimer* timer, const TDiplomacySettings& settings)
    : m_Timer(timer), m_Parties(&m_NeutralParties), m_Rows(1u << std::min(settings.m_LogRows, c_MaxLogSize)), m_Cols(1u << std::min(settings.m_LogCols, c_MaxLogSize)), m_Validate(settings.m_Validate)
{
    // Rows 0 to 2 only: a default hostility of 192 or more has no row of its own.
    static constexpr int32_t c_Transitivity[3][3] = {{32, 32, 128}, {96, 96, 128}, {96, 128, 128}};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            m_TransitivityTable[row][col] = c_Transitivity[row][col];

    // Takes a reference on list storage that can be shared with other users; the Release in the
    // destructor gives it back.
    m_ListDataReferenced = TChunkBasedListData<TDiplomaticNode*>::CreateOrReference(m_Rows * m_Cols, 1024);
    QV_ASSERT_TEXT(m_ListDataReferenced, "c_ListAllocator", lmCoreDiplomacy);
    m_SpecialTable.reset(new TNodeList[m_Rows * m_Cols]);
    m_Table.reset(new TNodeList[m_Rows * m_Cols]);
    if (m_Timer)
        m_Timer->RegisterTickCallback(&CDiplomacy::TickCallback, this);
}

CDiplomacy::~CDiplomacy()
{
    // Unregistering comes first, so that no tick is delivered to an object whose tables are
    // already gone.
    if (m_Timer)
        (void)m_Timer->UnregisterTickCallback(&CDiplomacy::TickCallback, this);
    // The nodes go first, then the list arrays, and only after that the shared list storage they
    // were using.
    FreeTable(m_SpecialTable.get());
    FreeTable(m_Table.get());
    m_SpecialTable.reset();
    m_Table.reset();
    if (m_ListDataReferenced)
        TChunkBasedListData<TDiplomaticNode*>::Release();
}

// The lists hold raw pointers but own the nodes, so each node is deleted here. Clearing the list
// afterwards keeps no dangling pointers behind.
void CDiplomacy::FreeTable(TNodeList* table)
{
    if (!table)
        return;
    for (uint32_t i = 0; i < m_Rows * m_Cols; ++i)
    {
        for (TDiplomaticNode* node : table[i])
            delete node;
        table[i].Clear();
    }
}

void CDiplomacy::TickCallback(void* diplomacy, uint32_t tick)
{
    // The callback is a plain function, so the object comes back through the pointer given at
    // registration. Relaxed order is enough because the tick announces no other data.
    static_cast<CDiplomacy*>(diplomacy)->m_CurrentTick.store(tick, std::memory_order_relaxed);
}

uint32_t CDiplomacy::RowOf(TUniqueID id) const
{
    // The lowest 13 bits play no part: a low part of 0x6000 gives row 3. The signed shift copies
    // the sign bit into the top, but the mask keeps at most 16 bits and drops those copies, so the
    // row agrees with an unsigned shift.
    return static_cast<uint32_t>(static_cast<int32_t>(id.GetLowPart()) >> 13) & (m_Rows - 1);
}

// With 8 columns only three bits remain: low parts 0x2000 and 0x12000 shift to 1 and 9, and both
// land in column 1.
uint32_t CDiplomacy::ColOf(TUniqueID id) const { return (id.GetLowPart() >> 13) & (m_Cols - 1); }

CDiplomacy::TNodeList& CDiplomacy::ListOf(TNodeList* table, TUniqueID id1, TUniqueID id2) const
{
    // With 8 columns, row 3 and column 5 give list 29. One player's nodes thus fill m_Cols
    // neighbouring lists, which the per-player scans rely on. Other players can share the row, so
    // those scans must still compare ID1.
    return table[RowOf(id1) * m_Cols + ColOf(id2)];
}

// Different pairs can share a list, so both ids are compared in full. Returns null when the pair
// is absent.
TDiplomaticNode* CDiplomacy::FindIn(TNodeList& list, TUniqueID id1, TUniqueID id2)
{
    for (TDiplomaticNode* node : list)
        if (node->ID1.SamePartsAs(id1) && node->ID2.SamePartsAs(id2))
            return node;
    return nullptr;
}

// Looks in the normal table first, then in the special one. Callers hold m_Lock, and the pointer
// is good only while they keep it, since other methods delete nodes.
TDiplomaticNode* CDiplomacy::FindNode(TUniqueID id1, TUniqueID id2) const
{
    if (TDiplomaticNode* node = FindIn(ListOf(m_Table.get(), id1, id2), id1, id2))
        return node;
    return FindIn(ListOf(m_SpecialTable.get(), id1, id2), id1, id2);
}

// Does not look for an existing node, so the caller must know the pair is absent from the target
// table or be about to remove the old one. The value fills both hostility and proposal. The table
// owns the returned node.
TDiplomaticNode* CDiplomacy::AddNode(TUniqueID id1, TUniqueID id2, int32_t type, int32_t value)
{
    TDiplomaticNode* node = new TDiplomaticNode;
    node->ID1 = id1;
    node->ID2 = id2;
    node->hostility = value;
    node->proposal = value;
    node->time = GetCurrentTick();
    node->StateType = type;
    ListOf(TableOf(type), id1, id2).PushFront(node);
    LogNode(drCreateNewDiplomaticNode, lsDebug4, *node);
    return node;
}

// A new node keeps the hostility, proposal and state type that TDiplomaticNode starts with. It
// goes straight into the normal table without asking TableOf, so that starting type must be one
// that belongs there.
TDiplomaticNode* CDiplomacy::GetOrMakeTemporary(TUniqueID id1, TUniqueID id2)
{
    if (TDiplomaticNode* node = FindNode(id1, id2))
        return node;
    TDiplomaticNode* node = new TDiplomaticNode;
    node->ID1 = id1;
    node->ID2 = id2;
    node->time = GetCurrentTick();
    ListOf(m_Table.get(), id1, id2).PushFront(node);
    LogNode(drGenerateNewDiplomaticNode, lsDebug4, *node);
    return node;
}

// Removes one direction only; callers remove the mirror with a second call. A false result lets
// ApplyTransferredData try the other table.
bool CDiplomacy::RemoveNode(TNodeList* table, TUniqueID id1, TUniqueID id2)
{
    TNodeList& list = ListOf(table, id1, id2);
    for (TNodeList::iterator it = list.Begin(); it != list.End(); it.Next())
    {
        TDiplomaticNode* node = *it;
        if (node->ID1.SamePartsAs(id1) && node->ID2.SamePartsAs(id2))
        {
            // The entry leaves the list before the node is deleted, so the list never holds a
            // freed pointer.
            list.Erase(it);
            delete node;
            return true;
        }
    }
    return false;
}

// Asks the timer directly, and uses the tick stored by the callback only when there is no timer.
uint32_t CDiplomacy::CurrentTimeTick() const { return m_Timer ? m_Timer->GetCurrentTimeTick() : GetCurrentTick(); }

int32_t CDiplomacy::DefaultHostility(const CMapLocatedElement& a, const CMapLocatedElement& b) const
{
    return m_Parties->GetDefaultHostility(a.GetType(), b.GetType());
}

// Resolves an id through the table that the given element belongs to. The type test must come
// before the cast, because the table also yields elements that are not players.
CMapLocatedElement* CDiplomacy::FindPlayer(const CMapLocatedElement& from, TUniqueID id) const
{
    const CIDToPointerConverter* table = from.GetIDTable();
    CEngineElement* element = table ? table->FindElement(id) : nullptr;
    if (!element || !element->IsElementOfType(eetPlayer))
        return nullptr;
    return static_cast<CMapLocatedElement*>(element);  // players are map-located elements
}

// Passing null selects the general id table, which is what the two Collect methods do. A null
// result tells them to leave the partner out.
CMapLocatedElement* CDiplomacy::PartnerOf(const CMapLocatedElement* anyPlayer, TUniqueID id) const
{
    const CIDToPointerConverter* table = anyPlayer ? anyPlayer->GetIDTable() : CEngineElement::GetIDTableOf(false);
    CEngineElement* element = table ? table->FindElement(id) : nullptr;
    if (!element || !element->IsElementOfType(eetPlayer))
    {
        // Message 35 should have removed the relation with the player; skip it.
        GLog(lmCoreDiplomacy, lsSevere, "Diplomatic partner %I64X is not a known player; skipped\n", id);
        return nullptr;
    }
    return static_cast<CMapLocatedElement*>(element);
}

// Refreshes the time of one direction and creates nothing when the relation is missing. The time
// is part of the node image, so a touch can change the signature of id1.
void CDiplomacy::TouchRelation(TUniqueID id1, TUniqueID id2)
{
    CCriticalSectionLock lock(m_Lock);
    if (TDiplomaticNode* node = FindNode(id1, id2))
    {
        QV_ASSERT_TEXT(node->hostility <= _MAX_HOSTILITY_LEVEL_, "Node->hostility<=_MAX_HOSTILITY_LEVEL_",
                       lmCoreDiplomacy);
        node->time = GetCurrentTick();
    }
}

// More than a query: a missing relation is created in both directions. Use FindHostility to look
// without creating.
int32_t CDiplomacy::GetHostility(CMapLocatedElement& a, CMapLocatedElement& b)
{
    CCriticalSectionLock lock(m_Lock);
    const TUniqueID idA = a.GetUniqueID();
    const TUniqueID idB = b.GetUniqueID();
    if (TDiplomaticNode* node = FindNode(idA, idB))
    {
        QV_ASSERT_TEXT(node->hostility <= _MAX_HOSTILITY_LEVEL_, "Node->hostility<=_MAX_HOSTILITY_LEVEL_",
                       lmCoreDiplomacy);
        return node->hostility;
    }
    // The mirror is found or made first, and the new node copies its type and hostility, so both
    // directions start with the same state type. The default hostility is only proposed below, not
    // stored here.
    TDiplomaticNode* other = GetOrMakeTemporary(idB, idA);
    TDiplomaticNode* node = AddNode(idA, idB, other->StateType, other->hostility);
    CMapLocatedElement* sides[2][2] = {{&a, &b}, {&b, &a}};
    for (auto& side : sides)
    {
        // Proposals are sent only for a side this client controls; for two remote players none
        // goes out.
        if (!m_Parties->IsClientControlled(*side[0]))
            continue;
        const int32_t value = DefaultHostility(*side[0], *side[1]);
        GLogRecord(lmCoreDiplomacy, lsDebug5, drAddDefault, side[0]->GetUniqueID().Get64(),
                   side[1]->GetUniqueID().Get64(), value);
        m_Parties->SendDiplomaticProposal(*side[0], side[1]->GetUniqueID(), value, dtTemporary);
    }
    return node->hostility;
}

int32_t CDiplomacy::GetStateType(const CMapLocatedElement& a, const CMapLocatedElement& b)
{
    CCriticalSectionLock lock(m_Lock);
    const TDiplomaticNode* node = FindNode(a.GetUniqueID(), b.GetUniqueID());
    // dtErase stands for no relation, so callers need no separate test for a missing node.
    return node ? node->StateType : dtErase;
}

// Creates or updates the relation of a to idB and returns the node of that direction, or null for
// an unknown player. The state type is set on both directions, but an update changes hostility and
// time on this one only. The node belongs to the table, so a caller that goes on using it must
// hold m_Lock around the call.
TDiplomaticNode* CDiplomacy::SetRelation(CMapLocatedElement& a, TUniqueID idB, int32_t hostility, int32_t type)
{
    CCriticalSectionLock lock(m_Lock);
    CMapLocatedElement* b = FindPlayer(a, idB);
    if (!b)
    {
        LogRecoverable(lmCoreDiplomacy, "Diplomatic relation of %I64X with unknown player %I64X\n", a.GetUniqueID(),
                       idB);
        return nullptr;
    }
    const TUniqueID idA = a.GetUniqueID();
    idB = b->GetUniqueID();
    TDiplomaticNode* node = FindNode(idA, idB);
    TDiplomaticNode* other = FindNode(idB, idA);
    // A new pair gets the same type and hostility both ways. DiplomacyChangeNotify is not called
    // on this path, as there is no old value to report.
    if (!node)
    {
        QV_ASSERT_TEXT(!other, "!OtherNode", lmCoreDiplomacy);
        node = AddNode(idA, idB, type, hostility);
        AddNode(idB, idA, type, hostility);
        LogNode(drChangedNode, lsDebug5, *node);
        return node;
    }
    QV_ASSERT_TEXT(other && node->StateType == other->StateType,
                   "OtherNode && (Node->StateType == OtherNode->StateType)", lmCoreDiplomacy);
    // Each table holds only its own kind of state type, so a change between the kinds means moving
    // both nodes.
    if (IsSpecialTableType(node->StateType) != IsSpecialTableType(type))
    {
        TNodeList* oldTable = TableOf(node->StateType);
        TDiplomaticNode* moved = AddNode(idA, idB, type, node->hostility);
        // AddNode has set the proposal to the hostility, so the real one is copied over
        // afterwards.
        moved->proposal = node->proposal;
        TDiplomaticNode* movedOther = AddNode(idB, idA, type, other->hostility);
        movedOther->proposal = other->proposal;
        // The old nodes go last because their values were still being read. The pair is in both
        // tables at this moment, so the old table is named explicitly. After this, node and other
        // would point at freed memory, hence the two assignments that follow.
        RemoveNode(oldTable, idA, idB);
        RemoveNode(oldTable, idB, idA);
        node = moved;
        other = movedOther;
    }
    node->StateType = type;
    other->StateType = type;
    node->time = CurrentTimeTick();
    // An unchanged hostility still refreshes type and time, but sends no change notice.
    if (hostility == node->hostility)
    {
        GLogRecord(lmCoreDiplomacy, lsDebug, drTouchNode, idA.Get64(), idB.Get64(), hostility);
        return node;
    }
    // The old value is kept because the notice carries both: going from 32 to 128 reports 128 as
    // new and 32 as old.
    const int32_t old = node->hostility;
    node->hostility = hostility;
    m_Parties->DiplomacyChangeNotify(a, *b, hostility, old, true);
    GLogRecord(lmCoreDiplomacy, lsDebug5, drChangedNode, idA.Get64(), idB.Get64(), hostility);
    return node;
}

// Returns false for a dropped message and true once it is applied. All checks on size, range and
// identity come before the first change, so a message that fails them leaves the tables as they
// were.
bool CDiplomacy::ApplyTransferredData(CMapLocatedElement& a, const CMsg& msg)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    TUniqueID id1;
    TUniqueID id2;
    uint8_t proposal = 0;
    uint8_t type = 0;
    uint8_t hostility = 0;
    ReadUniqueID(reader, id1);
    ReadUniqueID(reader, id2);
    reader.ReadU8(proposal);
    reader.ReadU8(type);
    reader.ReadU8(hostility);
    // A short body makes the reader fail, while the length test also catches extra bytes after the
    // last field.
    if (reader.Failed() || msg.GetDataLen() != c_TransferBodySize)
    {
        LogRecoverable(lmCoreDiplomacy, "Transfer Diplomatic Data with a body of %d bytes dropped\n",
                       msg.GetDataLen());
        return false;
    }
    // A larger value would trip the hostility assertions in GetHostility, FindHostility and
    // TouchRelation later on.
    if (hostility > _MAX_HOSTILITY_LEVEL_)
    {
        LogRecoverable(lmCoreDiplomacy, "Transfer Diplomatic Data of %I64X to %I64X with hostility %d dropped\n", id1,
                       id2, hostility);
        return false;
    }
    // The relation must start from the player the message is applied to, and a player has no
    // relation with itself.
    if (id1.SamePartsAs(id2) || !a.GetUniqueID().SamePartsAs(id1))
    {
        LogRecoverable(lmCoreDiplomacy, "Transfer Diplomatic Data of %I64X to %I64X for player %I64X dropped\n", id1,
                       id2, a.GetUniqueID());
        return false;
    }
    GLogRecord(lmCoreDiplomacy, lsDebug3, drClientRecievedChangeDiplomaticData, id1.Get64(), id2.Get64(), hostility,
               type, proposal);
    if (type != dtErase)
    {
        {
            // This outer lock spans the call and the write below it. Without it another thread
            // could delete the node between the return of SetRelation and the storing of the
            // proposal.
            CCriticalSectionLock lock(m_Lock);
            TDiplomaticNode* node = SetRelation(a, id2, hostility, type);
            if (!node)
                return false;
            node->proposal = proposal;
        }
        // Temporary relations are the client's own; the server's one stays stored.
        if (type == dtTemporary && m_Parties->IsClientControlled(a))
            GLog(lmCoreDiplomacy, lsCrash,
                 "Assertion on Condition Got temporary diplomacy from server! Failed in module lmCoreDiplomacy "
                 "(%I64X to %I64X)\n",
                 id1, id2);
        return true;
    }
    {
        CCriticalSectionLock lock(m_Lock);
        const TUniqueID pairs[2][2] = {{id1, id2}, {id2, id1}};
        // The message does not say which table holds the pair, so each direction is tried in both.
        // A missing node is only logged, and the erase still counts as applied.
        for (const auto& pair : pairs)
            if (!RemoveNode(m_Table.get(), pair[0], pair[1]) && !RemoveNode(m_SpecialTable.get(), pair[0], pair[1]))
                GLog(lmCoreDiplomacy, lsDebug4, "Could not find diplomatic node for %I64X,%I64X\n", pair[0], pair[1]);
    }
    // The notice is shown after the lock has been released.
    m_Parties->ShowEraseNotice();
    GLog(lmCoreDiplomacy, lsDebug4, "Erase Diplomatic data of %I64X to %I64X\n", id1, id2);
    GLog(lmCoreDiplomacy, lsDebug4, "Erase Diplomatic data of %I64X to %I64X\n", id2, id1);
    return true;
}

// A pure lookup: -1 means no relation, which cannot be mistaken for a level because
// ApplyTransferredData stores unsigned bytes.
int32_t CDiplomacy::FindHostility(const CMapLocatedElement& a, const CMapLocatedElement& b)
{
    CCriticalSectionLock lock(m_Lock);
    const TDiplomaticNode* node = FindNode(a.GetUniqueID(), b.GetUniqueID());
    if (!node)
        return -1;
    QV_ASSERT_TEXT(node->hostility <= _MAX_HOSTILITY_LEVEL_, "Node->hostility<=_MAX_HOSTILITY_LEVEL_",
                   lmCoreDiplomacy);
    return node->hostility;
}

// Like FindHostility, gives -1 when the pair has no node and creates nothing.
int32_t CDiplomacy::GetProposal(const CMapLocatedElement& a, const CMapLocatedElement& b)
{
    CCriticalSectionLock lock(m_Lock);
    const TDiplomaticNode* node = FindNode(a.GetUniqueID(), b.GetUniqueID());
    return node ? node->proposal : -1;
}

// Deletes each node that starts from the player, together with its mirror. Walking the player's
// row is enough, because a mirror is reached through the ID2 of the node it pairs with.
void CDiplomacy::ClearPlayer(TUniqueID player)
{
    GLogRecord(lmCoreDiplomacy, lsDebug9, drClearPlayer, player.Get64());
    {
        CCriticalSectionLock lock(m_Lock);
        const uint32_t row = RowOf(player);
        for (TNodeList* table : {m_SpecialTable.get(), m_Table.get()})
        {
            for (uint32_t col = 0; col < m_Cols; ++col)
            {
                TNodeList& list = table[row * m_Cols + col];
                for (TNodeList::iterator it = list.Begin(); it != list.End();)
                {
                    TDiplomaticNode* node = *it;
                    if (!node->ID1.SamePartsAs(player))
                    {
                        it.Next();
                        continue;
                    }
                    // The mirror is sought in the same table, since SetRelation keeps both
                    // directions together. A node from the player to itself would be its own
                    // mirror, and removing it here would free the entry the iterator stands on.
                    if (!node->ID2.SamePartsAs(player))
                        RemoveNode(table, node->ID2, player);
                    GLogRecord(lmCoreDiplomacy, lsDebug4, drClearNode, player.Get64(), node->ID2.Get64());
                    // Erase hands back the next position, which is why the loop header has no step
                    // of its own.
                    it = list.Erase(it);
                    delete node;
                }
            }
        }
        if (m_Validate)
            for (TNodeList* table : {m_SpecialTable.get(), m_Table.get()})
                for (uint32_t col = 0; col < m_Cols; ++col)
                    for (TDiplomaticNode* node : table[row * m_Cols + col])
                        QV_ASSERT_TEXT(!node->ID1.SamePartsAs(player), "(*iter)->ID1!=PlayerID", lmCoreDiplomacy);
    }
    // Runs after the block above has ended, when the player's nodes and their mirrors are gone.
    Validate();
    GLogRecord(lmCoreDiplomacy, lsDebug9, drClearPlayerDone, player.Get64());
}

// Gives -1 for an id that is not a player, is unknown, or whose element state is esDummy or lower,
// and 0 for the player itself. When no node settles the matter, the default hostility of the two
// element types is returned.
int32_t CDiplomacy::GetRelationByTransitivity(const CMapLocatedElement& a, TUniqueID id)
{
    if (!IsPlayerId(id))
        return -1;
    if (id.SamePartsAs(a.GetUniqueID()))
        return 0;
    const CIDToPointerConverter* table = a.GetIDTable();
    const CEngineElement* other = table ? table->FindElement(id) : nullptr;
    if (!other || other->GetElementState() <= esDummy)
        return -1;
    const int32_t defaultHostility = m_Parties->GetDefaultHostility(a.GetType(), other->GetType());
    CCriticalSectionLock lock(m_Lock);
    const uint32_t row = RowOf(a.GetUniqueID());
    for (uint32_t col = 0; col < m_Cols; ++col)
    {
        for (const TDiplomaticNode* special : m_SpecialTable[row * m_Cols + col])
        {
            if (!special->ID2.SamePartsAs(id) || special->proposal > 63)
                continue;
            const TDiplomaticNode* found = FindNode(a.GetUniqueID(), id);
            if (!found)
                continue;
            GLog(lmCoreDiplomacy, lsDebug4,
                 "*Diplomatic state of player %I64X with player %I64X determined by transitivity to:%d\n",
                 a.GetUniqueID(), id, found->proposal);
            // Both indices come from byte-sized values; keep them inside the 4 x 4 table.
            const int32_t r = std::clamp(defaultHostility >> 6, 0, 3);
            const int32_t c = std::clamp(found->proposal >> 6, 0, 3);
            // Each index is a level divided by 64. A default hostility of 130 gives row 2 and a
            // proposal of 20 gives column 0, so the result is 96.
            return m_TransitivityTable[r][c];
        }
    }
    return defaultHostility;
}

// Picks among the ID2 values of the player's nodes in the special table, over all columns of its
// row.
TUniqueID CDiplomacy::GetRandomSpecialPartner(TUniqueID player)
{
    CCriticalSectionLock lock(m_Lock);
    std::vector<TUniqueID> partners;
    const uint32_t row = RowOf(player);
    for (uint32_t col = 0; col < m_Cols; ++col)
        for (const TDiplomaticNode* node : m_SpecialTable[row * m_Cols + col])
            if (node->ID1.SamePartsAs(player))
                partners.push_back(node->ID2);
    // This test must come before the choice, since a remainder by zero is undefined.
    if (partners.empty())
        return NullElementID;
    // xorshift32: any spread will do, nothing depends on the choice.
    m_RandomState ^= m_RandomState << 13;
    m_RandomState ^= m_RandomState >> 17;
    m_RandomState ^= m_RandomState << 5;
    // With three partners and a state of 10, 10 % 3 = 1 takes the second. Zero would stay zero
    // under the three shifts, so m_RandomState has to start at another value.
    return partners[m_RandomState % partners.size()];
}

// Both ends of the type range are included. The list is emptied first and receives pointers to
// elements it does not own; partners that PartnerOf cannot resolve are left out.
void CDiplomacy::CollectPartnersByState(TPartnerList& list, TUniqueID player, int32_t lowestType,
                                        int32_t highestType)
{
    list.Clear();
    CCriticalSectionLock lock(m_Lock);
    const uint32_t row = RowOf(player);
    const CMapLocatedElement* none = nullptr;
    auto walk = [&](TNodeList* table) {
        for (uint32_t col = 0; col < m_Cols; ++col)
            for (const TDiplomaticNode* node : table[row * m_Cols + col])
                if (node->ID1.SamePartsAs(player) && node->StateType >= lowestType && node->StateType <= highestType)
                    if (CMapLocatedElement* partner = PartnerOf(none, node->ID2))
                        list.PushBack(partner);
    };
    // The range decides which tables are worth walking: asking for dtDefault alone skips the
    // special table. This relies on the numeric order of the state types.
    if (highestType > dtDefault)
        walk(m_SpecialTable.get());
    if (lowestType < dtSpecial)
        walk(m_Table.get());
}

// Hostility says nothing about the table a node is in, so both are walked. The bounds are
// inclusive, and elementType narrows the players found.
void CDiplomacy::CollectPartnersByHostility(TPartnerList& list, TUniqueID player, int32_t lowest, int32_t highest,
                                            uint8_t elementType)
{
    list.Clear();
    CCriticalSectionLock lock(m_Lock);
    const uint32_t row = RowOf(player);
    const CMapLocatedElement* none = nullptr;
    for (TNodeList* table : {m_SpecialTable.get(), m_Table.get()})
        for (uint32_t col = 0; col < m_Cols; ++col)
            for (const TDiplomaticNode* node : table[row * m_Cols + col])
                if (node->ID1.SamePartsAs(player) && node->hostility >= lowest && node->hostility <= highest)
                    if (CMapLocatedElement* partner = PartnerOf(none, node->ID2))
                        if (partner->IsElementOfType(elementType))
                            list.PushBack(partner);
}

// Checks the rules the other methods depend on, and returns at once unless the setting is on. It
// visits every list of both tables under m_Lock, with id and mirror lookups for each node, so it
// is costly on large tables.
void CDiplomacy::Validate()
{
    if (!m_Validate)
        return;
    const uint32_t started = GetPlatformClock().GetTickCount();
    CCriticalSectionLock lock(m_Lock);
    const CIDToPointerConverter* ids = CEngineElement::GetIDTableOf(false);
    for (TNodeList* table : {m_SpecialTable.get(), m_Table.get()})
    {
        TNodeList* otherTable = table == m_Table.get() ? m_SpecialTable.get() : m_Table.get();
        for (uint32_t i = 0; i < m_Rows * m_Cols; ++i)
        {
            for (const TDiplomaticNode* node : table[i])
            {
                for (TUniqueID id : {node->ID1, node->ID2})
                {
                    const CEngineElement* player = ids ? ids->FindElement(id) : nullptr;
                    QV_ASSERT_TEXT(player && player->IsElementOfType(eetPlayer), "Player", lmCoreDiplomacy);
                    QV_ASSERT_TEXT(m_Parties->HasDiplomacy(*static_cast<const CMapLocatedElement*>(player)),
                                   "Player->HasDiplomacy()", lmCoreDiplomacy);
                }
                // The mirror is sought in this same table; finding it only in the other one counts
                // as a broken pair.
                const TDiplomaticNode* mirror = FindIn(ListOf(table, node->ID2, node->ID1), node->ID2, node->ID1);
                QV_ASSERT_TEXT(mirror && mirror->StateType == node->StateType,
                               "OtherNode && (Node->StateType == OtherNode->StateType)", lmCoreDiplomacy);
                // The two directions may differ in hostility (SetRelation sets one); noted only.
                if (mirror->hostility != node->hostility)
                    GLog(lmCoreDiplomacy, lsDebug4, "Diplomatic node %I64X,%I64X: hostility %d, mirror %d\n",
                         node->ID1, node->ID2, node->hostility, mirror->hostility);
                QV_ASSERT_TEXT(IsSpecialTableType(node->StateType) == (table == m_SpecialTable.get()),
                               "IsSpecialTableType(Node->StateType)", lmCoreDiplomacy);
                // Catches a move between tables that left a node behind in the old one.
                QV_ASSERT_TEXT(!FindIn(ListOf(otherTable, node->ID2, node->ID1), node->ID2, node->ID1),
                               "!OtherTableNode", lmCoreDiplomacy);
            }
        }
    }
    GLog(lmCoreDiplomacy, lsSevere, "Validate took: %u\n", GetPlatformClock().GetTickCount() - started);
}

// Logs the same selection of nodes that ComputeSignature covers, apart from its size limit, so a
// dump helps to explain a signature that differs. The nodes are copied under the lock and logged
// after it is released.
void CDiplomacy::DumpTable(TUniqueID player)
{
    GLog(lmCoreDiplomacy, lsStrongDebug, "Dumping diplomatic table of %I64X:\n", player);
    std::vector<TDiplomaticNode> nodes;
    {
        CCriticalSectionLock lock(m_Lock);
        const uint32_t row = RowOf(player);
        for (uint32_t col = 0; col < m_Cols; ++col)
        {
            for (const TDiplomaticNode* node : m_SpecialTable[row * m_Cols + col])
                if (node->ID1.SamePartsAs(player))
                    nodes.push_back(*node);
            for (const TDiplomaticNode* node : m_Table[row * m_Cols + col])
                if (node->ID1.SamePartsAs(player) && node->StateType > dtTemporary)
                    nodes.push_back(*node);
        }
    }
    std::stable_sort(nodes.begin(), nodes.end(), ById2);
    for (const TDiplomaticNode& node : nodes)
        LogNode(drMD4Add, lsStrongDebug, node);
}

// Checksums the images of the player's nodes: all from the special table, and from the normal one
// those with a type above dtTemporary. count and newest are optional outputs; either may be null.
uint32_t CDiplomacy::ComputeSignature(TUniqueID player, uint32_t* count, TDiplomaticNode* newest)
{
    std::vector<TDiplomaticNode> nodes;
    {
        CCriticalSectionLock lock(m_Lock);
        const uint32_t row = RowOf(player);
        auto take = [&](const TDiplomaticNode* node) {
            // Nodes past the limit are ignored, and count reports only those taken. The special
            // table is walked first, so its nodes have first claim on the room.
            if (nodes.size() >= c_MaxSignatureNodes)
                return;
            nodes.push_back(*node);
            LogNode(drMD4Add, lsDebug, *node);
        };
        for (uint32_t col = 0; col < m_Cols; ++col)
            for (const TDiplomaticNode* node : m_SpecialTable[row * m_Cols + col])
                if (node->ID1.SamePartsAs(player))
                    take(node);
        for (uint32_t col = 0; col < m_Cols; ++col)
            for (const TDiplomaticNode* node : m_Table[row * m_Cols + col])
                if (node->ID1.SamePartsAs(player) && node->StateType > dtTemporary)
                    take(node);
    }
    if (count)
        *count = static_cast<uint32_t>(nodes.size());
    if (newest)
    {
        *newest = TDiplomaticNode{};
        // Among equal times the first node collected wins, as this runs before the sort. With no
        // nodes, newest keeps its freshly constructed state.
        const auto latest = std::max_element(nodes.begin(), nodes.end(), [](const auto& x, const auto& y) {
            return x.time < y.time;
        });
        if (latest != nodes.end())
            *newest = *latest;
    }
    // List order depends on when nodes were added, because AddNode pushes to the front. Sorting
    // makes equal contents give an equal signature whatever their history.
    std::stable_sort(nodes.begin(), nodes.end(), ById2);
    // Three nodes need 3 * 32 = 96 bytes, with node i starting at byte 32 * i.
    std::vector<uint8_t> image(nodes.size() * TDiplomaticNode::c_ImageSize);
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i].ToBytes(image.data() + i * TDiplomaticNode::c_ImageSize);
    return DSCalc(image.data(), image.size());
}

// A value equal to the default for the two element types needs no special state; any other value
// does.
int32_t CDiplomacy::GetStateTypeForValue(const CMapLocatedElement& a, const CMapLocatedElement& b, int32_t value)
{
    return value == DefaultHostility(a, b) ? dtDefault : dtSpecial;
}
