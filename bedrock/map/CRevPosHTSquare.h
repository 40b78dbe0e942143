#pragma once
#include <atomic>
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/map/CMapLocation.h"
#include "bedrock/map/TCorporealState.h"
#include "platform/threads/CCriticalSection.h"

class CMapLocatedElement;
class CRevPosHT;

enum TSquareStatus : int32_t
{
    SQUARE_NOT_INIT = 1,    // never placed, or being re-placed
    SQUARE_NOT_ACTIVE = 2,  // placed, findable, not active
    SQUARE_ACTIVE = 4,
};

// Who holds a square's lock (kept for post-mortem dumps).
enum TSquareLockCode : int32_t
{
    slcNone = 0,
    slcAddOwnElement = 1,
    slcRemoveSingleSquareElement = 2,
    slcAddSpanningElement = 3,
    slcAddForeignElement = 4,
    slcRemoveSpanningElement = 5,
    slcCorporealChange = 6,
    slcCorporealChangeSpanning = 7,
    slcOccupancyTest = 8,
    slcNearSquares = 9,
    slcPlacing = 10,
    slcAreaQuery = 11,
    slcCellQuery = 12,
    slcContainerMapSoldier = 13,
    slcMoveInSquare = 14,
    slcGroundOccupied = 125,
    slcValidation = 666,
    slcConsistencyCheck = 789,
    slcDeactivation = 9846,
    slcDestroyed = 11111,
};

// The column range squares classify their column against.
struct TColumnRange
{
    int32_t m_Low = 2;
    int32_t m_High = 0x7FFFFFF0;
};

// The links of the hash's circular list of non-active squares.
struct TNonActiveLink
{
    TNonActiveLink* m_NonActiveNext = nullptr;
    TNonActiveLink* m_NonActivePrevious = nullptr;
};

// One 16 x 16 cell square of a spatial hash: the elements standing in it (one list per
// corporeal state), its own soldier count and near mask, its place in the bucket chains and
// the non-active list. Lives in its hash's pool. Contents and counters change under the
// square's lock; the fields that lock-free chain walks read (position, status, chain link)
// are atomics, written under the hash's lock. Virtual operations keep their order.
class BEDROCK_API CRevPosHTSquare : public TNonActiveLink
{
public:
    explicit CRevPosHTSquare(CRevPosHT& owner);
    virtual ~CRevPosHTSquare();  // 0
    CRevPosHTSquare(const CRevPosHTSquare&) = delete;
    CRevPosHTSquare& operator=(const CRevPosHTSquare&) = delete;

    // True when an own soldier newly counts here.
    virtual bool InsertElement(CMapLocatedElement& element, bool activate);  // 1
    // True when the own soldier count reached 0.
    virtual bool RemoveElement(CMapLocatedElement& element, bool queueDeactivation);       // 2
    virtual void Validate();                                                               // 3
    virtual void DumpElements(int severity);                                               // 4
    virtual void InitAt(const CMapLocation& where, const TColumnRange& range, bool fill);  // 5
    virtual void Clear();                                                                  // 6
    virtual void ActivateAndClear();                                                       // 7
    virtual void Activate();                                                               // 8
    virtual void Deactivate(uint32_t tick);                                                // 9

    bool AddMySoldier(const CMapLocatedElement* controller);
    bool RemoveMySoldier(const CMapLocatedElement* controller, bool queue);
    bool SetNearSquare(const CMapLocatedElement* controller, int n);
    bool ClearNearSquare(const CMapLocatedElement* controller, int n);
    void QueueDeactivation();
    void ComputeColumnClass();
    // Moves an element that stays in this square (under the square's lock).
    void MoveInSquare(CMapLocatedElement& element, const CMapLocation& where);
    // Moves the occupancy footprint of a single-square element to its new corporeal state
    // (under the square's lock, before the element's state changes).
    void ChangeCorporealFootprint(const CMapLocatedElement& element, uint8_t newState);

    void Lock(int32_t code);
    // Without waiting: false when another thread holds the square.
    [[nodiscard]] bool TryLock(int32_t code);
    void Unlock();
    int32_t GetLockCode() const { return m_LockCode.load(std::memory_order_relaxed); }

    int32_t GetStatus() const { return m_Status.load(std::memory_order_acquire); }
    bool IsActive() const { return GetStatus() >= SQUARE_ACTIVE; }
    int32_t GetSquareX() const { return m_SquareX.load(std::memory_order_acquire); }
    int32_t GetSquareY() const { return m_SquareY.load(std::memory_order_acquire); }
    CMapLocatedElement* GetMap() const { return m_Map.load(std::memory_order_acquire); }
    // The first cell of the square.
    CMapLocation GetSquareLocation() const
    {
        return CMapLocation(GetMap(), GetSquareX() * _SIZE_OF_SQUARE_, GetSquareY() * _SIZE_OF_SQUARE_);
    }
    bool IsAt(const CMapLocation& where) const
    {
        return GetStatus() > SQUARE_NOT_INIT && GetSquareX() == where.GetSquareX() &&
               GetSquareY() == where.GetSquareY() && GetMap() == where.Map;
    }
    int32_t GetMySoldierNum() const { return m_MySoldierNum; }
    uint32_t GetNearSquares() const { return m_NearSquares; }
    uint32_t GetSerial() const { return m_Serial; }
    int32_t GetColumnClass() const { return m_ColumnClass; }
    uint32_t GetTick() const { return m_Tick; }
    uint32_t GetHashIndex() const { return m_HashIndex; }
    TSquareElementList& GetList(uint32_t corporealState) { return m_Lists[corporealState]; }
    // Occupancy bits: row (y & 15), bit (x & 15); rows 0-15 for the ground, 16-31 for flying
    // elements. Meaningful while the square is active; read under the square's lock.
    static constexpr uint32_t c_GroundRows = 16;
    uint32_t GetGroundOccupiedRow(uint32_t row) const { return m_OccupiedBitField[row & (c_GroundRows - 1)]; }
    uint32_t GetFlyingOccupiedRow(uint32_t row) const
    {
        return m_OccupiedBitField[c_GroundRows + (row & (c_GroundRows - 1))];
    }
    // Whether an element in corporeal `state` at `where` (a cell of this square) would stand
    // on a taken cell; false while the square is not active. A 2x2 element only stands on even
    // cells, so an odd cell counts as taken. Square lock held.
    bool IsOccupied(const CMapLocation& where, uint8_t state);
    // The cell's ground bit, or the box of a big element listed here (takes the square lock).
    bool IsGroundOccupied(const CMapLocation& where);
    CRevPosHT& GetOwnerRevPos() const { return *m_OwnerRevPos; }

protected:
    void LogSquareLine(int severity, const char* format);

private:
    void SetStatus(int32_t status) { m_Status.store(status, std::memory_order_release); }
    // Sets or clears the bits that an element at `where` in `state` takes.
    void MarkFootprint(const CMapLocation& where, uint8_t state, bool set);
    // The bits of every listed element, for a square that becomes active with its lists kept.
    void RebuildFootprints();
    void LeaveNonActiveList();

    std::atomic<int32_t> m_Status{SQUARE_NOT_INIT};
    TSquareElementList m_Lists[_CORPOREAL_STATES_];
    std::atomic<CMapLocatedElement*> m_Map{nullptr};  // not owned
    std::atomic<int32_t> m_SquareX{0};
    std::atomic<int32_t> m_SquareY{0};
    uint32_t m_Serial;
    int32_t m_ColumnClass = 0;
    uint32_t m_Tick = 0;
    TColumnRange m_Range;
    CRevPosHT* m_OwnerRevPos;  // not owned
    uint32_t m_HashIndex = 0;
    std::atomic<CRevPosHTSquare*> m_Next{nullptr};
    CRevPosHTSquare* m_Previous = nullptr;
    CCriticalSection m_Lock;
    std::atomic<int32_t> m_LockCode{slcNone};
    int32_t m_MySoldierNum = 0;
    uint32_t m_NearSquares = 0;
    bool m_DeactivationQueued = false;  // on the owner's deactivation stack
    uint32_t m_OccupiedBitField[2 * c_GroundRows] = {};

    static std::atomic<uint32_t> s_SerialCounter;
    friend class CRevPosHT;
};

// Scoped square lock with the holder's code; clears the code before leaving.
class CSquareLock
{
public:
    CSquareLock(CRevPosHTSquare& square, int32_t code) : m_Square(square) { m_Square.Lock(code); }
    ~CSquareLock() { m_Square.Unlock(); }
    CSquareLock(const CSquareLock&) = delete;
    CSquareLock& operator=(const CSquareLock&) = delete;

private:
    CRevPosHTSquare& m_Square;
};
