#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"
#include "bedrock/map/CMapLocation.h"
#include "bedrock/map/CRevPosHTSquare.h"
#include "groundwork/object/CBaseObject.h"
#include "platform/threads/CCriticalSection.h"

struct TBackupSubSystem;
class CCoreGlobals;
class CMapLocatedElement;

inline constexpr uint32_t MAX_DEACTIVATIONS_PER_ELEMENT = 16384;

// Base of objects that own one list and have one empty virtual operation.
class BEDROCK_API CListOwnerBase : public CBaseObject
{
public:
    virtual void ListOwnerOperation();
};

// The spatial hash of map squares: which elements stand where, and which squares the client
// keeps live (own soldiers and their eight neighbours). Squares come from a pool that the
// hash owns and recycles least recently released first; when every square is active the
// pool grows by a block (logged once). Membership changes, placing squares and
// deactivations hold the hash lock and take square locks inside it; square activation takes
// the hash lock inside a square lock. FindSquare takes no lock: chain walks are validated
// against a version that placing a square bumps. Virtual operations keep their order.
class BEDROCK_API CRevPosHT : public CListOwnerBase
{
public:
    // `squareSize` is the bytes one pool square takes (at least the hash's square class).
    CRevPosHT(uint32_t poolSize, uint32_t logHashSize, uint32_t squareSize);
    ~CRevPosHT() override;
    CRevPosHT(const CRevPosHT&) = delete;
    CRevPosHT& operator=(const CRevPosHT&) = delete;

    virtual void ValidateActiveList();                                                                  // 0
    virtual void ValidateElementSquares(CMapLocatedElement* element);                                   // 1
    virtual void AddElement(CMapLocatedElement& element);                                               // 2
    virtual void RemoveElement(CMapLocatedElement& element);                                            // 3
    virtual void MoveElement(CMapLocatedElement& element, const CMapLocation& where);                   // 4
    virtual void TeleportElement(CMapLocatedElement& element, const CMapLocation& where);               // 5
    virtual void ChangeElementController(CMapLocatedElement& element, CMapLocatedElement* controller);  // 6
    // Finds or places the square of a location; never null.
    virtual CRevPosHTSquare* GetSquare(const CMapLocation& where, bool fill);  // 7
    // The placed square of a location, or null. Any thread, no lock.
    virtual CRevPosHTSquare* FindSquare(const CMapLocation& where);    // 8
    virtual CRevPosHTSquare* ConstructSquare(void* memory);            // 9
    virtual bool AddSingleSquareElement(CMapLocatedElement& element);  // 10

    // Once, after construction: builds the pool. False (logged) for an unusable size.
    [[nodiscard]] bool InitSquares();
    void ProcessSquareDeactivations();
    void MarkNearSquares(const CMapLocatedElement* controller, const CMapLocation& where, bool generate);
    void UnmarkNearSquares(const CMapLocatedElement* controller, const CMapLocation& where);

    bool AddForeignElement(CMapLocatedElement& element);
    bool RemoveSingleSquareElement(CMapLocatedElement& element, bool queue);
    uint32_t AddSpanningElement(CMapLocatedElement& element);
    uint32_t RemoveSpanningElement(CMapLocatedElement& element, bool queue);
    bool AddContainerMapSoldier(const CMapLocation& where, CMapLocatedElement& element,
                                const CRevPosHTSquare* excluded);
    void RemoveContainerMapSoldier(const CMapLocation& formerWhere, CMapLocatedElement& element);
    // Moves an element between the lists of its old and new corporeal state.
    void ChangeCorporealLists(CMapLocatedElement& element, uint8_t state);

    // The cluster the client's server belongs to (set by the server element).
    void SetClusterBorders(const TUniqueID& ownServer, int32_t left, int32_t right, const TUniqueID& firstNeighbour,
                           const TUniqueID& secondNeighbour);
    // 0 first neighbour, 1 own server, 2 second neighbour, -1 NullElementID, -2 any other id.
    int GetServerIndex(const TUniqueID& server) const;

    // Bucket of a square: the map's element id stands in for its address, so the layout is
    // the same on every run.
    uint32_t GetBucket(const CMapLocation& where) const;
    uint32_t GetBucketCount() const { return m_BucketCount; }
    uint32_t GetSizeOfSquareDataTable() const { return m_NumOfDataEntries; }
    uint32_t GetNonActiveSquareCount() const { return m_NonActiveCount; }
    uint32_t GetDeactivationArraySize() const
    {
        return m_SquareDeactivationArraySize.load(std::memory_order_relaxed);
    }
    uint32_t GetPoolGrowthCount() const { return m_PoolGrowths; }
    CRevPosHTSquare* GetPoolSquare(uint32_t index) const { return m_Squares[index]; }
    // The non-active squares, oldest first (tests and dumps; under the hash lock).
    std::vector<CRevPosHTSquare*> GetNonActiveSquares() const;
    // Every element listed on a square of `map` (a place's interior), each once.
    std::vector<CMapLocatedElement*> GetElementsOnMap(const CMapLocatedElement& map);
    CCriticalSection& GetLock() { return m_Lock; }
    uint32_t GetSquareSize() const { return m_SquareSize; }

    // The "MapCache" back-up: reads the squares a set holds, and appends the next slice of
    // squares, reporting whether the pool walk finished and how many records it wrote.
    // Called by the back-up system (reading at start, dumping on every tick); a hash whose
    // squares keep no cells refuses both (logged).
    bool LoadSquares(TBackupSubSystem& record);
    bool DumpSquares(TBackupSubSystem& record, bool& finished, uint32_t& count);

    // The core object's main hash.
    static CRevPosHT* FromCoreGlobals(const CCoreGlobals& core);

    CMapLocatedElement* m_HTController = nullptr;  // not owned: the client's player element
    std::atomic<uint32_t> m_CurrentTick{0};
    int32_t m_DebugLevel = 0;
    TColumnRange m_ColumnRange;

private:
    friend class CRevPosHTSquare;
    void PushDeactivation(CRevPosHTSquare& square);
    // The least recently used non-active square that nobody holds, locked; grows the pool
    // when there is none. Hash lock held.
    CRevPosHTSquare* TakeRecyclableSquare();
    void AppendNonActive(CRevPosHTSquare& square);
    void UnlinkNonActive(CRevPosHTSquare& square);
    CRevPosHTSquare* WalkChain(const CMapLocation& where) const;
    [[nodiscard]] bool AddPoolBlock(uint32_t count);
    void GrowPool();
    bool IsOwnSoldier(const CMapLocatedElement& element) const;
    void RegisterForTicking(CMapLocatedElement& element);

    uint32_t m_NumOfDataEntries;
    uint32_t m_InitialPoolSize;
    uint32_t m_LogHashSize;
    uint32_t m_BucketCount;
    uint32_t m_Shift;
    uint32_t m_SquareSize;
    std::unique_ptr<std::atomic<CRevPosHTSquare*>[]> m_HashTable;
    std::vector<std::unique_ptr<unsigned char[]>> m_PoolBlocks;
    std::vector<CRevPosHTSquare*> m_Squares;  // pool order
    TNonActiveLink m_List;                    // sentinel of the non-active list
    uint32_t m_NonActiveCount = 0;
    CRevPosHTSquare* m_SquareDeactivationArray[MAX_DEACTIVATIONS_PER_ELEMENT];
    // Atomic so that the tick, which asks after every element, skips the lock while none wait.
    std::atomic<uint32_t> m_SquareDeactivationArraySize{0};
    uint32_t m_PoolGrowths = 0;
    bool m_ListReferenced = false;
    // Odd while a square is being re-placed; lock-free walks retry when it changed.
    std::atomic<uint32_t> m_ChainVersion{0};
    TUniqueID m_OwnServer;
    int32_t m_ClusterLeft = 0;
    int32_t m_ClusterRight = 0;
    TUniqueID m_FirstNeighbourServer;
    TUniqueID m_SecondNeighbourServer;
    mutable CCriticalSection m_Lock;
};
