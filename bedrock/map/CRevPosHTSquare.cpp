/*
 * Keeps the contents and life cycle of one 16 x 16 cell square: which elements are listed in it,
 * which cells they take and whether it is active. Own soldiers and near bits hold a square active;
 * when both reach zero it is queued for deactivation. Elements enter through InsertElement and
 * leave through RemoveElement, which keep the lists, the occupancy bits and the soldier count in
 * step. Activation takes the owner's lock, so a caller that holds the square's lock needs to have
 * taken the owner's lock before it, or two threads could acquire the pair in opposite orders.
 */
#include "bedrock/map/CRevPosHTSquare.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include <algorithm>
#include <iterator>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/map/CRevPosHT.h"
#include "groundwork/logger/Assert.h"

// Shared by all squares; the constructor adds 1 to the value it fetched, so the first square gets
// serial 1.
std::atomic<uint32_t> CRevPosHTSquare::s_SerialCounter{0};

namespace
{
// Indexed by corporeal state in DumpElements, so the order must follow the state values.
const char* const c_ListNames[_CORPOREAL_STATES_] = {"NonCorporeal", "SmallCorporeal", "StationaryCorporeal",
                                                     "BigCorporeal", "FlyingCorporeal", "2x2Corporeal"};

// Non-zero counts while clearing are tolerated only before the connection is made.
bool CountsMayRemain() { return CoreGlobals && CoreGlobals->GetConnectionStage() < 1; }
}  // namespace

CRevPosHTSquare::CRevPosHTSquare(CRevPosHT& owner)
    : m_Serial(s_SerialCounter.fetch_add(1, std::memory_order_relaxed) + 1), m_OwnerRevPos(&owner)
{
}

// The counts go to zero before Clear because Clear asserts on them. Inside a destructor the
// virtual call runs this class's Clear, not an override.
CRevPosHTSquare::~CRevPosHTSquare()
{
    // Tear-down: the elements leave; their soldiers no longer count anywhere.
    m_MySoldierNum = 0;
    m_NearSquares = 0;
    Clear();
}

// The code is stored only after the lock is held, so a waiting thread cannot overwrite the
// holder's code. A nested Lock by the same thread replaces the outer code, and the inner Unlock
// does not put it back.
void CRevPosHTSquare::Lock(int32_t code)
{
    m_Lock.Enter();
    m_LockCode.store(code, std::memory_order_relaxed);
}

bool CRevPosHTSquare::TryLock(int32_t code)
{
    if (!m_Lock.TryEnter())
        return false;
    m_LockCode.store(code, std::memory_order_relaxed);
    return true;
}

void CRevPosHTSquare::Unlock()
{
    // Only the outermost release resets the code, and it does so before Leave: afterwards another
    // thread may already have entered and stored its own.
    if (m_Lock.GetRecursionCount() == 1)
        m_LockCode.store(slcNone, std::memory_order_relaxed);
    m_Lock.Leave();
}

// The format has to consume exactly these arguments in this order: x twice, y twice, the map id,
// the soldier count and the near mask. Coordinates are cells, not square indices, so square x 2 is
// logged as 32.
void CRevPosHTSquare::LogSquareLine(int severity, const char* format)
{
    const CMapLocation first = GetSquareLocation();
    GLog(lmCore, severity, format, first.x, first.x, first.y, first.y,
         first.Map ? first.Map->GetUniqueID() : NullElementID, m_MySoldierNum, m_NearSquares);
}

// Returns true only when the own soldier count goes from 0 to 1, which tells the caller to mark
// the neighbours. With `activate` set, a non-active square first drops whatever it had listed;
// without it, an own soldier still activates the square through AddMySoldier, which keeps the
// lists.
bool CRevPosHTSquare::InsertElement(CMapLocatedElement& element, bool activate)
{
    QV_ASSERT_TEXT(element.m_CorporealFlag < _CORPOREAL_STATES_, "CorporealState<_CORPOREAL_STATES_", lmCore);
    QV_ASSERT_TEXT(element.GetController() != nullptr, "&element.GetController()!=NULL", lmCore);
    if (activate)
        ActivateAndClear();
    // Counting comes before listing: the Activate inside may rebuild the bits from the lists,
    // which do not hold this element yet, so its footprint is marked separately below.
    const bool counted = AddMySoldier(element.GetController());
    // The element has room for one list position only. For an element that spans squares each
    // insertion overwrites the previous one, so the position is usable for removal only when the
    // element occupies a single square.
    element.m_SquareListPosition = m_Lists[element.m_CorporealFlag].PushBack(&element);
    if (IsActive())
        MarkFootprint(element.m_Position, element.m_CorporealFlag, true);
    ++element.m_NumberOfOccupiedSquares;
    return counted;
}

// Must run while m_Position, m_CorporealFlag and the controller still have the values used at
// insertion: they select the bits, the list and the count to undo. Returns true when an own
// soldier left and the count reached 0, even if near bits still keep the square active.
bool CRevPosHTSquare::RemoveElement(CMapLocatedElement& element, bool queueDeactivation)
{
    QV_ASSERT_TEXT(element.m_CorporealFlag < _CORPOREAL_STATES_, "CorporealState<_CORPOREAL_STATES_", lmCore);
    QV_ASSERT_TEXT(element.GetController() != nullptr, "&element.GetController()!=NULL", lmCore);
    // Cleared rather than toggled: an element listed while the square was not active never
    // set its bits, and its leaving must not set them now.
    MarkFootprint(element.m_Position, element.m_CorporealFlag, false);
    if (element.m_OccupiesSingleSquare)
    {
        QV_ASSERT_TEXT(element.m_NumberOfOccupiedSquares != 0, "element.m_NumberOfOccupiedSquares != 0", lmCore);
        m_Lists[element.m_CorporealFlag].Erase(element.m_SquareListPosition);
        const bool last = RemoveMySoldier(element.GetController(), queueDeactivation);
        --element.m_NumberOfOccupiedSquares;
        return last;
    }
    // A spanning element's stored position belongs to the last square it was inserted into, so
    // here the list is searched for the pointer instead.
    TSquareElementList& list = m_Lists[element.m_CorporealFlag];
    for (TSquareElementList::iterator it = list.Begin(); it != list.End(); it.Next())
    {
        if (*it != &element)
            continue;
        QV_ASSERT_TEXT(element.m_NumberOfOccupiedSquares > 0, "element.m_NumberOfOccupiedSquares > 0", lmCore);
        list.Erase(it);
        --element.m_NumberOfOccupiedSquares;
        break;
    }
    return RemoveMySoldier(element.GetController(), queueDeactivation);
}

// Clears the old cells before marking the new ones; in the reverse order, footprints that overlap
// would lose the shared bits. The element keeps its list entry, and no count changes because the
// square stays the same.
void CRevPosHTSquare::MoveInSquare(CMapLocatedElement& element, const CMapLocation& where)
{
    MarkFootprint(element.m_Position, element.m_CorporealFlag, false);
    MarkFootprint(where, element.m_CorporealFlag, true);
    element.m_Position = where;
}

// Clears first for the sake of shared cells: an element going from 2x2 to small at column 4 gives
// up columns 3 and 4 in two rows, then takes column 4 of its own row back. Big elements set no
// bits, so they are skipped.
void CRevPosHTSquare::ChangeCorporealFootprint(const CMapLocatedElement& element, uint8_t newState)
{
    if (element.IsBigElement())
        return;
    MarkFootprint(element.m_Position, element.m_CorporealFlag, false);
    MarkFootprint(element.m_Position, newState, true);
}

// Masking with 15 turns map coordinates into a row and bit of this square. For x 37, y 20 the
// column is 5 and the row 4: a small element takes bit 5 of word 4, a flying one bit 5 of word 20,
// and a 2x2 one the bits 3 << 4 = 0x30 in words 4 and 5. The remaining states take no bits.
void CRevPosHTSquare::MarkFootprint(const CMapLocation& where, uint8_t state, bool set)
{
    const uint32_t row = static_cast<uint32_t>(where.y) & (c_GroundRows - 1);
    const uint32_t column = static_cast<uint32_t>(where.x) & (c_GroundRows - 1);
    auto mark = [this, set](uint32_t at, uint32_t bits) {
        m_OccupiedBitField[at] = set ? (m_OccupiedBitField[at] | bits) : (m_OccupiedBitField[at] & ~bits);
    };
    switch (state)
    {
    case _SMALL_CORPOREAL_:
        mark(row, 1u << column);
        break;
    case _FLYING_CORPOREAL_:
        mark(c_GroundRows + row, 1u << column);
        break;
    case _2X2_CORPOREAL_:
    {
        // Cells x - 1 and x of rows y and y + 1. In column 0 the shift count wraps to 31, and
        // from row 15 the second row is the first flying row: the server's field is the same.
        const uint32_t bits = 3u << ((column - 1) & 31);
        mark(row, bits);
        mark(row + 1, bits);
        break;
    }
    default:
        break;
    }
}

// Starts from an empty field, so stale bits vanish, and visits only the three states for which
// MarkFootprint sets anything.
void CRevPosHTSquare::RebuildFootprints()
{
    std::fill(std::begin(m_OccupiedBitField), std::end(m_OccupiedBitField), 0u);
    for (uint32_t state : {uint32_t(_SMALL_CORPOREAL_), uint32_t(_FLYING_CORPOREAL_), uint32_t(_2X2_CORPOREAL_)})
        for (TSquareElementList::iterator it = m_Lists[state].Begin(); it != m_Lists[state].End(); it.Next())
            MarkFootprint((*it)->m_Position, static_cast<uint8_t>(state), true);
}

// Tests the cheap bit first and walks the big elements only if it is clear. The walk is needed
// because big elements leave no bits; their box from corner 0 to corner 3 includes both edges.
bool CRevPosHTSquare::IsGroundOccupied(const CMapLocation& where)
{
    const uint32_t row = static_cast<uint32_t>(where.y) & (c_GroundRows - 1);
    if (m_OccupiedBitField[row] & (1u << (static_cast<uint32_t>(where.x) & (c_GroundRows - 1))))
        return true;
    // The lock is recursive, so a caller that already holds this square can get here without
    // blocking itself.
    CSquareLock squareLock(*this, slcGroundOccupied);
    TSquareElementList& big = m_Lists[_BIG_CORPOREAL_];
    for (TSquareElementList::iterator it = big.Begin(); it != big.End(); it.Next())
    {
        const CMapLocation low = (*it)->GetCorner(0);
        const CMapLocation high = (*it)->GetCorner(3);
        if (low.x <= where.x && where.x <= high.x && low.y <= where.y && where.y <= high.y)
            return true;
    }
    return false;
}

// Flying elements are tested only against flying bits, and the other corporeal states only against
// the ground, so a flyer and a walker can share a cell. For x 37, y 20 the flying test reads bit 5
// of word 20.
bool CRevPosHTSquare::IsOccupied(const CMapLocation& where, uint8_t state)
{
    if (!IsActive() || state == _NON_CORPOREAL_)
        return false;
    switch (state)
    {
    case _FLYING_CORPOREAL_:
        return (GetFlyingOccupiedRow(static_cast<uint32_t>(where.y)) &
                (1u << (static_cast<uint32_t>(where.x) & (c_GroundRows - 1)))) != 0;
    case _2X2_CORPOREAL_:
        // Even x and y: the other three cells stay inside this square.
        if ((where.x & 1) || (where.y & 1))
            return true;
        return IsGroundOccupied(where) || IsGroundOccupied(where.Offset(1, 0)) ||
               IsGroundOccupied(where.Offset(1, 1)) || IsGroundOccupied(where.Offset(0, 1));
    default:
        return IsGroundOccupied(where);
    }
}

// Checks that a square is active exactly when it has own soldiers or near bits. Losing the last of
// them only queues the square, so one that still waits for Deactivate fails the second check.
void CRevPosHTSquare::Validate()
{
    if (!IsActive())
    {
        if (m_MySoldierNum != 0 || m_NearSquares != 0)
        {
            LogSquareLine(lsCrash, "Square %x(%ld),%x(%ld),%I64X has %d my soldiers and %x m_NearSquare non active\n");
            QV_ASSERT_TEXT(false, "(m_MySoldierNum==0) && (m_NearSquares==0)", lmCore);
        }
    }
    else if (m_MySoldierNum == 0 && m_NearSquares == 0)
    {
        LogSquareLine(lsCrash, "Square %x(%ld),%x(%ld),%I64X has %d my soldiers and %x m_NearSquare active\n");
        QV_ASSERT_TEXT(false, "Should not be active", lmCore);
    }
    for (uint32_t i = 0; i < _CORPOREAL_STATES_; ++i)
        for (TSquareElementList::iterator it = m_Lists[i].Begin(); it != m_Lists[i].End(); it.Next())
        {
            CMapLocatedElement* element = *it;
            QV_ASSERT_TEXT(element->IsInRevPos(), "element->IsInRevPos()", lmCore);
            QV_ASSERT_TEXT(i != _SMALL_CORPOREAL_ || element->GetOccupiedSquare() != nullptr,
                           "(i!=_SMALL_CORPOREAL_) || (element->GetOccupiedSquare()!=NULL)", lmCore);
            if (!IsActive())
                continue;
            QV_ASSERT_TEXT(i != _SMALL_CORPOREAL_ || IsOccupied(element->GetPosition(), _SMALL_CORPOREAL_),
                           "IsOccupied(element->GetPosition(),_SMALL_CORPOREAL_)", lmCore);
            QV_ASSERT_TEXT(i != _FLYING_CORPOREAL_ || IsOccupied(element->GetPosition(), _FLYING_CORPOREAL_),
                           "IsOccupied(element->GetPosition(),_FLYING_CORPOREAL_)", lmCore);
        }
}

void CRevPosHTSquare::DumpElements(int severity)
{
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    for (uint32_t i = 0; i < _CORPOREAL_STATES_; ++i)
    {
        GLog(lmCore, severity, "Dumping all elements in list %s in square\n", c_ListNames[i]);
        for (TSquareElementList::iterator it = m_Lists[i].Begin(); it != m_Lists[i].End(); it.Next())
        {
            CMapLocatedElement* element = *it;
            // Without a type manager the names are logged as empty strings, while the numeric ids
            // still appear.
            const std::string typeName = types ? types->GetTypeName(element->GetType()) : std::string();
            const CMapLocation c0 = element->GetCorner(0);
            const CMapLocation c3 = element->GetCorner(3);
            GLog(lmCore, severity, "Element%I64X type:%s(%d) , subtype:%s(%d) , Pos:(%d,%d)->(%d,%d) Corp: %d\n",
                 element->GetUniqueID(), typeName.c_str(), element->GetType(), typeName.c_str(),
                 element->GetSubType(), c0.x, c0.y, c3.x, c3.y, element->GetCorporealState());
        }
    }
}

// Prepares a square for a new place; a shift by 4 divides by the 16 cells of a side, so x 37 gives
// square column 2. The range and the column must be stored before ComputeColumnClass reads them.
// The status is left alone, and IsAt matches the square only once it is above SQUARE_NOT_INIT.
void CRevPosHTSquare::InitAt(const CMapLocation& where, const TColumnRange& range, bool)
{
    m_Range = range;
    Clear();
    m_SquareX.store(where.x >> 4, std::memory_order_release);
    m_SquareY.store(where.y >> 4, std::memory_order_release);
    m_Map.store(where.Map, std::memory_order_release);
    m_Tick = m_OwnerRevPos->m_CurrentTick.load(std::memory_order_relaxed);
    ComputeColumnClass();
}

// Classifies the column against the half-open range from low to high. With low 2 and high 10:
// columns 3 to 8 give 7, column 2 gives 4, column 9 gives 0, column 1 gives 1, column 10 gives 5,
// anything higher gives 8 and anything below 1 gives 6. The 64-bit copies keep lo - 1 and hi - 1
// from overflowing.
void CRevPosHTSquare::ComputeColumnClass()
{
    const int64_t lo = m_Range.m_Low;
    const int64_t hi = m_Range.m_High;
    const int64_t c = GetSquareX();
    // The order decides for narrow ranges: with low 5 and high 6, column 5 is both the first and
    // the last, and it gets 4.
    if (lo < c && c < hi - 1)
        m_ColumnClass = 7;
    else if (c == lo)
        m_ColumnClass = 4;
    else if (c == hi - 1)
        m_ColumnClass = 0;
    else if (c == lo - 1)
        m_ColumnClass = 1;
    else if (c == hi)
        m_ColumnClass = 5;
    else if (c > hi)
        m_ColumnClass = 8;
    else
        m_ColumnClass = 6;
}

// Empties lists and bits and detaches each element, but does not reset the counts, which have to
// be zero already once the connection is made.
void CRevPosHTSquare::Clear()
{
    QV_ASSERT_TEXT(m_MySoldierNum == 0 || CountsMayRemain(),
                   "(m_MySoldierNum==0) || (CoreGlobals->GetConnectionStage() < ecsDisconnectedNotPlayed)", lmCore);
    QV_ASSERT_TEXT(m_NearSquares == 0 || CountsMayRemain(),
                   "(m_NearSquares==0) || (CoreGlobals->GetConnectionStage() < ecsDisconnectedNotPlayed)", lmCore);
    for (uint32_t i = 0; i < _CORPOREAL_STATES_; ++i)
    {
        for (TSquareElementList::iterator it = m_Lists[i].Begin(); it != m_Lists[i].End(); it.Next())
        {
            CMapLocatedElement* element = *it;
            QV_ASSERT_TEXT(element->m_NumberOfOccupiedSquares > 0, "element->m_NumberOfOccupiedSquares>0", lmCore);
            if (element->m_OccupiesSingleSquare)
            {
                QV_ASSERT_TEXT(element->m_OccupiedSquare == this, "element->GetOccupiedSquare() == this", lmCore);
                // With this pointer null, a later move or removal skips the old square and never
                // uses the list position that becomes stale here. A spanning element may still
                // stand in other squares, so only its number of squares drops.
                element->m_OccupiedSquare = nullptr;
            }
            --element->m_NumberOfOccupiedSquares;
        }
        m_Lists[i].Clear();
    }
    std::fill(std::begin(m_OccupiedBitField), std::end(m_OccupiedBitField), 0u);
}

// Shared tail of both activations; the square must be linked in the owner's non-active list, and
// the owner's lock covers the unlinking and the status change.
void CRevPosHTSquare::LeaveNonActiveList()
{
    QV_ASSERT_TEXT(m_NonActiveNext && m_NonActivePrevious, "m_NonActiveNext!=m_NonActivePrevious", lmCore);
    CCriticalSectionLock lock(m_OwnerRevPos->m_Lock);
    m_OwnerRevPos->UnlinkNonActive(*this);
    // Queued already on activation, so a square that gains neither a soldier nor a near bit
    // afterwards is still on the owner's deactivation stack.
    QueueDeactivation();
    SetStatus(SQUARE_ACTIVE);
    ComputeColumnClass();
}

// Activation for a square whose old contents are not to be kept. Clear runs while the square is
// still non-active; on an active square nothing happens, so live lists are never dropped.
void CRevPosHTSquare::ActivateAndClear()
{
    QV_ASSERT_TEXT(GetStatus() > SQUARE_NOT_INIT, "m_Status>SQUARE_NOT_INIT", lmCore);
    if (IsActive())
        return;
    GLogRecord(lmCore, lsDebug5, 31, static_cast<uint64_t>(m_Serial));
    QV_ASSERT_TEXT(m_NonActiveNext && m_NonActivePrevious, "m_NonActiveNext!=m_NonActivePrevious", lmCore);
    Clear();
    LeaveNonActiveList();
}

// Activation that keeps the listed elements, used when an own soldier is counted on a square that
// may already list others.
void CRevPosHTSquare::Activate()
{
    QV_ASSERT_TEXT(GetStatus() > SQUARE_NOT_INIT, "m_Status>SQUARE_NOT_INIT", lmCore);
    if (IsActive())
        return;
    GLogRecord(lmCore, lsDebug5, 32, static_cast<uint64_t>(m_Serial));
    LeaveNonActiveList();
    // Elements listed while the square was not active set no bits, and bits of elements
    // that left meanwhile may remain.
    RebuildFootprints();
}

// Does not look at the counts, so the caller has to know that they are zero. Lists and bits stay
// as they are, which is why Activate rebuilds the bits later.
void CRevPosHTSquare::Deactivate(uint32_t tick)
{
    QV_ASSERT(IsActive(), lmCore);
    GLogRecord(lmCore, lsDebug5, 33, static_cast<uint64_t>(m_Serial));
    m_Tick = tick;
    {
        CCriticalSectionLock lock(m_OwnerRevPos->m_Lock);
        QV_ASSERT_TEXT(m_NonActiveNext == nullptr && m_NonActivePrevious == nullptr,
                       "(m_NonActiveNext == NULL) && (m_NonActivePrevious == NULL)", lmCore);
        m_OwnerRevPos->AppendNonActive(*this);
    }
    SetStatus(SQUARE_NOT_ACTIVE);
}

void CRevPosHTSquare::QueueDeactivation()
{
    GLogRecord(lmCore, lsDebug3, 34, static_cast<uint64_t>(m_Serial));
    m_OwnerRevPos->PushDeactivation(*this);
}

// Elements of other controllers are ignored and report false. True means the first own soldier
// arrived; going from 1 to 2 reports false.
bool CRevPosHTSquare::AddMySoldier(const CMapLocatedElement* controller)
{
    if (controller != m_OwnerRevPos->m_HTController)
        return false;
    Activate();
    ++m_MySoldierNum;
    QV_ASSERT(m_MySoldierNum >= 1, lmCore);
    return m_MySoldierNum == 1;
}

// The queue needs both counts at zero, but the result depends on soldiers alone, since the caller
// uses it to withdraw the marks around this square. If near bits remain, ClearNearSquare queues
// the square once the last one goes.
bool CRevPosHTSquare::RemoveMySoldier(const CMapLocatedElement* controller, bool queue)
{
    if (controller != m_OwnerRevPos->m_HTController)
        return false;
    QV_ASSERT(m_MySoldierNum >= 1, lmCore);
    --m_MySoldierNum;
    if (m_MySoldierNum == 0 && m_NearSquares == 0)
    {
        if (queue)
            QueueDeactivation();
        else
            LogSquareLine(lsCrash, "Square %x(%ld),%x(%ld),%I64X didn\u2019t add to deactive list\n");
    }
    return m_MySoldierNum == 0;
}

// Bit n records one neighbour, with n from 0 to 7. Returns true only when the call activated the
// square; that path discards the old contents and starts a fresh mask, so n = 2 leaves 4.
bool CRevPosHTSquare::SetNearSquare(const CMapLocatedElement* controller, int n)
{
    GLogRecord(lmCore, lsDebug, 35, static_cast<uint64_t>(m_Serial), static_cast<uint64_t>(n));
    if (IsActive())
    {
        m_NearSquares |= 1u << n;
        return false;
    }
    ActivateAndClear();
    QV_ASSERT_TEXT(controller == m_OwnerRevPos->m_HTController, "&Controller==m_OwnerRevPos->m_HTController", lmCore);
    m_NearSquares = 1u << n;
    return true;
}

bool CRevPosHTSquare::ClearNearSquare(const CMapLocatedElement*, int n)
{
    GLogRecord(lmCore, lsDebug, 36, static_cast<uint64_t>(m_Serial), static_cast<uint64_t>(n));
    // Keeps only the low eight bits: mask 5 with n = 2 becomes 1, and then n = 0 empties it.
    m_NearSquares &= ~(1u << n) & 0xFFu;
    if (m_NearSquares == 0 && m_MySoldierNum == 0)
    {
        QueueDeactivation();
        return true;
    }
    return false;
}
