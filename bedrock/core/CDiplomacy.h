#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include "bedrock/BedrockExport.h"
#include "bedrock/containers/CChunkBasedList.h"
#include "bedrock/core/CDiplomacyParties.h"
#include "bedrock/identity/TUniqueID.h"
#include "platform/threads/CCriticalSection.h"

class CHighLevelTimer;
class CMapLocatedElement;
class CMsg;

inline constexpr int32_t _MAX_HOSTILITY_LEVEL_ = 191;
inline constexpr int32_t NeutralHostility = 96;

// One direction of one pair of players. Its 32-byte image (ToBytes) is what the signature
// that the server compares covers.
struct TDiplomaticNode
{
    static constexpr size_t c_ImageSize = 32;

    TUniqueID ID1;  // the player whose view this is
    TUniqueID ID2;  // the other player
    int32_t hostility = NeutralHostility;
    int32_t proposal = NeutralHostility;
    uint32_t time = 0;
    int32_t StateType = dtTemporary;

    // ids as low u32 and the high part zero-extended to u32, then the four words.
    void ToBytes(uint8_t out[c_ImageSize]) const;
};

struct TDiplomacySettings
{
    uint32_t m_LogRows = 10;  // "DiplomacyRow" of the role's allocation section
    uint32_t m_LogCols = 3;   // "DiplomacyCol"
    bool m_Validate = false;  // Debug.ini "Debug" "Diplomacy"
};
// Reads the settings from the process role's allocation section and Debug.ini.
BEDROCK_API TDiplomacySettings ReadDiplomacySettings(const char* allocationSection, const char* allocationFile);

// The diplomacy table between players (core object member 20): two tables of node lists,
// ordinary relations (types 1 and 2) and special ones (3 and above), each row x column list
// selected by the two players' numbers. Players are their map-located layers. Every read and
// write holds m_Lock (re-entrant; one lock for both tables), so any thread may query. The
// tick callback keeps the tick that new nodes are stamped with. Virtual operations keep
// their slot order.
class BEDROCK_API CDiplomacy
{
public:
    using TPartnerList = CChunkBasedList<CMapLocatedElement*>;

    explicit CDiplomacy(CHighLevelTimer* timer, const TDiplomacySettings& settings = TDiplomacySettings());
    virtual ~CDiplomacy();
    CDiplomacy(const CDiplomacy&) = delete;
    CDiplomacy& operator=(const CDiplomacy&) = delete;

    virtual void TouchRelation(TUniqueID id1, TUniqueID id2);                                // 0
    virtual int32_t GetHostility(CMapLocatedElement& a, CMapLocatedElement& b);              // 1
    virtual int32_t GetStateType(const CMapLocatedElement& a, const CMapLocatedElement& b);  // 2
    // The caller holds the lock. Null when no element has `idB` (logged).
    virtual TDiplomaticNode* SetRelation(CMapLocatedElement& a, TUniqueID idB, int32_t hostility,
                                         int32_t type);  // 3
    // Message 34 for player `a`. False (a "Recoverable error." line, nothing changed) for a
    // short body, a hostility above 191, a pair of one player or an unknown partner.
    virtual bool ApplyTransferredData(CMapLocatedElement& a, const CMsg& msg);                // 4
    virtual int32_t FindHostility(const CMapLocatedElement& a, const CMapLocatedElement& b);  // 5
    virtual int32_t GetProposal(const CMapLocatedElement& a, const CMapLocatedElement& b);    // 6
    virtual void ClearPlayer(TUniqueID player);                                               // 7
    virtual int32_t GetRelationByTransitivity(const CMapLocatedElement& a, TUniqueID id);     // 8
    virtual TUniqueID GetRandomSpecialPartner(TUniqueID player);                              // 9
    virtual void CollectPartnersByState(TPartnerList& list, TUniqueID player, int32_t lowestType,
                                        int32_t highestType);  // 10
    virtual void CollectPartnersByHostility(TPartnerList& list, TUniqueID player, int32_t lowest,
                                            int32_t highest, uint8_t elementType);  // 11
    virtual void Validate();                                                        // 12
    virtual void DumpTable(TUniqueID player);                                       // 13
    // Checksum of the player's non-temporary nodes sorted by ID2; count and newest may be null.
    virtual uint32_t ComputeSignature(TUniqueID player, uint32_t* count, TDiplomaticNode* newest);  // 14
    virtual int32_t GetStateTypeForValue(const CMapLocatedElement& a, const CMapLocatedElement& b,
                                         int32_t value);  // 15

    static bool IsSpecialTableType(int32_t type) { return type > dtDefault; }

    // Not owned; null restores the built-in neutral one.
    void SetParties(CDiplomacyParties* parties) { m_Parties = parties ? parties : &m_NeutralParties; }
    CDiplomacyParties& GetParties() const { return *m_Parties; }
    CCriticalSection& GetLock() { return m_Lock; }
    uint32_t GetCurrentTick() const { return m_CurrentTick.load(std::memory_order_relaxed); }
    uint32_t GetRows() const { return m_Rows; }
    uint32_t GetCols() const { return m_Cols; }

    static void TickCallback(void* diplomacy, uint32_t tick);

private:
    using TNodeList = CChunkBasedList<TDiplomaticNode*>;

    uint32_t RowOf(TUniqueID id) const;
    uint32_t ColOf(TUniqueID id) const;
    TNodeList& ListOf(TNodeList* table, TUniqueID id1, TUniqueID id2) const;
    TNodeList* TableOf(int32_t type) const { return IsSpecialTableType(type) ? m_SpecialTable.get() : m_Table.get(); }
    static TDiplomaticNode* FindIn(TNodeList& list, TUniqueID id1, TUniqueID id2);
    TDiplomaticNode* FindNode(TUniqueID id1, TUniqueID id2) const;  // ordinary table first
    TDiplomaticNode* AddNode(TUniqueID id1, TUniqueID id2, int32_t type, int32_t value);
    TDiplomaticNode* GetOrMakeTemporary(TUniqueID id1, TUniqueID id2);
    // Unlinks and deletes the node (id1, id2) from `table`; false when it is not there.
    bool RemoveNode(TNodeList* table, TUniqueID id1, TUniqueID id2);
    uint32_t CurrentTimeTick() const;
    int32_t DefaultHostility(const CMapLocatedElement& a, const CMapLocatedElement& b) const;
    CMapLocatedElement* FindPlayer(const CMapLocatedElement& from, TUniqueID id) const;
    // The partner of a node, which the table's invariant says exists.
    CMapLocatedElement* PartnerOf(const CMapLocatedElement* anyPlayer, TUniqueID id) const;
    void FreeTable(TNodeList* table);

    CHighLevelTimer* m_Timer;  // not owned
    CDiplomacyParties m_NeutralParties;
    CDiplomacyParties* m_Parties;  // not owned
    bool m_ListDataReferenced = false;
    std::unique_ptr<TNodeList[]> m_SpecialTable;  // m_Rows x m_Cols lists
    std::unique_ptr<TNodeList[]> m_Table;
    uint32_t m_Rows;
    uint32_t m_Cols;
    bool m_Validate;
    int32_t m_TransitivityTable[4][4] = {};
    std::atomic<uint32_t> m_CurrentTick{0};
    uint32_t m_RandomState = 0x2545F491u;  // guarded by m_Lock
    mutable CCriticalSection m_Lock;
};
