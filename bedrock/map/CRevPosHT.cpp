/*
 * Builds a pool of map squares and finds them by location through chained hash buckets. A square
 * lives in two structures at once: the chain of its bucket, and, while it is not active, a
 * circular list ordered from least to most recently used. GetSquare places a missing location by
 * taking a square from the front of that list and relinking it, while FindSquare reads the chains
 * without a lock and checks a version counter. Squares that may go quiet are queued and later
 * released in ProcessSquareDeactivations. InitSquares has to succeed before squares can be placed.
 */
#include "bedrock/map/CRevPosHT.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include <algorithm>
#include <new>
#include <thread>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/map/CRevPosHTCached.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "groundwork/logger/Assert.h"

namespace
{
// 2^30 chains is far past any pool the settings describe.
constexpr uint32_t c_MaxLogHashSize = 30;
constexpr uint32_t c_ListNodeGrowth = 1024;
constexpr uint32_t c_MinPoolBlock = 16;
constexpr size_t c_SquareAlignment = 16;

// Rounds up to the next multiple of 16, so that squares laid end to end in a block keep the same
// alignment: 100 becomes 112, and 112 stays 112.
size_t RoundedSquareSize(uint32_t size)
{
    return (static_cast<size_t>(size) + c_SquareAlignment - 1) & ~(c_SquareAlignment - 1);
}
}  // namespace

void CListOwnerBase::ListOwnerOperation() {}

// The bucket count is 2^logHashSize and the shift keeps that many top bits of a 32-bit hash: a log
// size of 10 gives 1024 buckets and a shift of 22. An oversized log value gets a count of 0 here,
// which avoids an invalid shift, and InitSquares then refuses it.
CRevPosHT::CRevPosHT(uint32_t poolSize, uint32_t logHashSize, uint32_t squareSize)
    : m_NumOfDataEntries(0), m_InitialPoolSize(poolSize), m_LogHashSize(logHashSize), m_BucketCount(logHashSize <= c_MaxLogHashSize ? 1u << logHashSize : 0), m_Shift(32 - logHashSize), m_SquareSize(squareSize)
{
    // An empty circular list is a sentinel linked to itself, so appending and unlinking need no
    // null checks.
    m_List.m_NonActiveNext = m_List.m_NonActivePrevious = &m_List;
}

// Squares are built by placement new inside raw byte blocks, so their destructors are called by
// hand, and this must happen before m_PoolBlocks frees the memory under them.
CRevPosHT::~CRevPosHT()
{
    for (CRevPosHTSquare* square : m_Squares)
    {
        square->Lock(slcDestroyed);
        square->~CRevPosHTSquare();
    }
    m_Squares.clear();
    m_PoolBlocks.clear();
    if (m_ListReferenced)
        TSquareElementList::TData::Release();
}

CRevPosHT* CRevPosHT::FromCoreGlobals(const CCoreGlobals& core) { return core.GetRevPosHT(); }

// Fails for zero or oversized settings, for a square size smaller than the base square class, and
// when the pool already holds squares, so a second call after success is refused.
bool CRevPosHT::InitSquares()
{
    static_assert(alignof(CRevPosHTSquare) <= c_SquareAlignment, "pool squares are 16-byte aligned");
    if (m_InitialPoolSize == 0 || m_LogHashSize == 0 || m_LogHashSize > c_MaxLogHashSize ||
        m_SquareSize < sizeof(CRevPosHTSquare) || !m_Squares.empty())
    {
        GLog(lmMap, lsSevere, "Spatial hash: refused pool of %u squares of %u bytes with hash size 2^%u\n",
             m_InitialPoolSize, m_SquareSize, m_LogHashSize);
        return false;
    }
    // Reserves eight list nodes per initial square, so a pool of 1000 squares asks for 8000.
    if (!TSquareElementList::TData::CreateOrReference(8 * m_InitialPoolSize, c_ListNodeGrowth,
                                                      "Square Element List Allocator"))
        return false;
    // Set as soon as the reference is taken, so the destructor gives it back even when a later
    // step here fails.
    m_ListReferenced = true;
    m_HashTable.reset(new (std::nothrow) std::atomic<CRevPosHTSquare*>[m_BucketCount + 1]);
    if (!m_HashTable)
        return false;
    for (uint32_t i = 0; i <= m_BucketCount; ++i)
        m_HashTable[i].store(nullptr, std::memory_order_relaxed);
    m_NonActiveCount = 0;
    if (!AddPoolBlock(m_InitialPoolSize))
        return false;
    m_SquareDeactivationArraySize.store(0, std::memory_order_relaxed);
    return true;
}

// Carves one allocation into `count` squares and puts each at the tail of the non-active list.
// Growing adds a separate block instead of resizing an old one, because chains, lists and callers
// hold plain pointers to squares.
bool CRevPosHT::AddPoolBlock(uint32_t count)
{
    const size_t stride = RoundedSquareSize(m_SquareSize);
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[stride * count]);
    if (!block)
    {
        GLog(lmMap, lsSevere, "Spatial hash: no memory for %u squares\n", count);
        return false;
    }
    m_Squares.reserve(m_Squares.size() + count);
    for (uint32_t i = 0; i < count; ++i)
    {
        CRevPosHTSquare* square = ConstructSquare(block.get() + i * stride);
        square->SetStatus(SQUARE_NOT_INIT);
        square->m_OwnerRevPos = this;
        square->m_Next.store(nullptr, std::memory_order_relaxed);
        square->m_Previous = nullptr;
        QV_ASSERT_TEXT(square->m_NonActiveNext == nullptr && square->m_NonActivePrevious == nullptr,
                       "(square->m_NonActiveNext == NULL) && (square->m_NonActivePrevious == NULL)", lmCore);
        AppendNonActive(*square);
        m_Squares.push_back(square);
    }
    // Moving the unique_ptr hands over ownership only; the bytes stay where they are, so the
    // pointers just stored in m_Squares remain good.
    m_PoolBlocks.push_back(std::move(block));
    m_NumOfDataEntries += count;
    return true;
}

void CRevPosHT::GrowPool()
{
    // A quarter of the initial size, but at least 16: an initial 1000 grows by 250, an initial 40
    // by 16. The step does not rise as the pool gets bigger.
    const uint32_t count = std::max(c_MinPoolBlock, m_InitialPoolSize / 4);
    ++m_PoolGrowths;
    // Only the first growth is logged as severe; later ones go to debug level so that a busy pool
    // does not flood the log.
    GLog(lmMap, m_PoolGrowths == 1 ? lsSevere : lsDebug,
         "Spatial hash: every one of its %u squares is active; the pool grows by %u squares\n", m_NumOfDataEntries,
         count);
    QV_ASSERT_TEXT(AddPoolBlock(count), "Square!=(CRevPosHTSquare*)(NotActiveList().end())", lmCore);
}

// Virtual so that a derived hash can build its own square class in the same slot; that class must
// fit in m_SquareSize bytes. As InitSquares reaches this through a virtual call, it has to run
// after construction, not from this base constructor.
CRevPosHTSquare* CRevPosHT::ConstructSquare(void* memory) { return new (memory) CRevPosHTSquare(*this); }

// Every location within one 16 x 16 cell of a map gets the same bucket, since the low four bits
// are dropped first: x = 32 and x = 47 both give 2. The arithmetic is unsigned on purpose, as it
// is meant to wrap at 32 bits.
uint32_t CRevPosHT::GetBucket(const CMapLocation& where) const
{
    const uint32_t cx = static_cast<uint32_t>(where.x >> 4);
    const uint32_t cy = static_cast<uint32_t>(where.y >> 4);
    uint32_t m = 0;
    if (where.Map)
    {
        const TUniqueID& id = where.Map->GetUniqueID();
        // The shift by 24 leaves only the lowest 8 bits of the high part in the mix.
        m = id.GetLowPart() ^ (static_cast<uint32_t>(id.GetHighPart()) << 24);
    }
    const uint32_t h = (cx * 1357920271u + 747509871u) * cy + cx * 1327154545u - m * 1973189717u;
    // The top bits are used because multiplication carries the influence of all lower bits
    // upwards. Log size 0 is handled apart, since shifting a 32-bit value by 32 is undefined.
    return m_LogHashSize == 0 ? 0 : h >> m_Shift;
}

// Different locations can share a bucket, so each square is compared with IsAt. Without the hash
// lock the result counts only if the version check in FindSquare confirms it, because a square can
// be moved to another chain in mid-walk.
CRevPosHTSquare* CRevPosHT::WalkChain(const CMapLocation& where) const
{
    if (!m_HashTable)
        return nullptr;
    for (CRevPosHTSquare* square = m_HashTable[GetBucket(where)].load(std::memory_order_acquire); square;
         square = square->m_Next.load(std::memory_order_acquire))
    {
        if (square->IsAt(where))
            return square;
    }
    return nullptr;
}

// An optimistic read: note the version, walk, and accept the result only if the version has not
// moved. Starting at 6, a walk that ends at 6 is good, while 7 or 8 means a square was being
// placed and the walk is repeated. This applies to a null result too, as a moving square can hide
// the rest of a chain.
CRevPosHTSquare* CRevPosHT::FindSquare(const CMapLocation& where)
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const uint32_t before = m_ChainVersion.load(std::memory_order_acquire);
        // An odd version means GetSquare is relinking right now, so a walk would be wasted.
        if (before & 1u)
        {
            std::this_thread::yield();
            continue;
        }
        CRevPosHTSquare* found = WalkChain(where);
        // Keeps the loads of the walk from being ordered after the second version read, which
        // would let a stale walk pass the check.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_ChainVersion.load(std::memory_order_acquire) == before)
            return found;
    }
    // Placing keeps going on: walk under the hash lock instead.
    CCriticalSectionLock lock(m_Lock);
    return WalkChain(where);
}

// Looks without the lock first, as most cheaply answers a location already placed, then places a
// square under the hash lock. The square comes back unlocked and, if newly placed, non-active.
CRevPosHTSquare* CRevPosHT::GetSquare(const CMapLocation& where, bool fill)
{
    QV_ASSERT_TEXT(where != NULLPOINT, "point!=NULLPOINT", lmCore);
    QV_ASSERT_TEXT(where.Map && where.Map->IsElementOfType(eetMap),
                   "((CMapLocatedElement *)point.Map)->IsElementOfType(eetMap)", lmCore);
    if (CRevPosHTSquare* found = FindSquare(where))
        return found;
    CCriticalSectionLock lock(m_Lock);
    // Another thread may have placed this location between the first look and taking the lock;
    // without this second look the same location could end up on two squares.
    if (CRevPosHTSquare* found = WalkChain(where))
        return found;
    // Comes back locked, and stays so until the Unlock below, after InitAt has filled it in.
    CRevPosHTSquare* square = TakeRecyclableSquare();
    GLogRecord(lmCore, lsDebug2, 28, static_cast<uint64_t>(square->m_Serial));
    // Readers that walk a chain while it changes must notice and walk again.
    m_ChainVersion.fetch_add(1, std::memory_order_acq_rel);
    if (square->GetStatus() == SQUARE_NOT_ACTIVE)
    {
        GLogRecord(lmCore, lsDebug2, 29, static_cast<uint64_t>(square->m_Serial));
        square->SetStatus(SQUARE_NOT_INIT);
    }
    // Going from its old position to the tail makes this the most recently used square, so it is
    // the last candidate for recycling.
    UnlinkNonActive(*square);
    AppendNonActive(*square);

    CRevPosHTSquare* next = square->m_Next.load(std::memory_order_relaxed);
    if (square->m_Previous == nullptr)
    {
        // A null m_Previous means either the head of a chain or a pool square that was never
        // placed. Only the first has a chain to leave, and comparing with the bucket's head tells
        // them apart.
        if (m_HashTable[square->m_HashIndex].load(std::memory_order_relaxed) == square)
        {
            m_HashTable[square->m_HashIndex].store(next, std::memory_order_release);
            if (next)
                next->m_Previous = nullptr;
        }
    }
    else
    {
        QV_ASSERT_TEXT(square->m_Previous->m_HashIndex == square->m_HashIndex,
                       "Square->m_Previous->m_HashIndex==Square->m_HashIndex", lmCore);
        square->m_Previous->m_Next.store(next, std::memory_order_release);
        if (next)
        {
            QV_ASSERT_TEXT(next->m_HashIndex == square->m_HashIndex, "Square->m_Next->m_HashIndex==Square->m_HashIndex",
                           lmCore);
            next->m_Previous = square->m_Previous;
        }
    }
    const uint32_t bucket = GetBucket(where);
    CRevPosHTSquare* head = m_HashTable[bucket].load(std::memory_order_relaxed);
    QV_ASSERT_TEXT(!head || head->m_Previous == nullptr, "HashTable[hashindex]->m_Previous==NULL", lmCore);
    square->m_Previous = nullptr;
    // The new square's own link is set before the bucket points to it, so a walk entering through
    // the head can go on to the older squares.
    square->m_Next.store(head, std::memory_order_release);
    if (head)
        head->m_Previous = square;
    square->m_HashIndex = bucket;
    m_HashTable[bucket].store(square, std::memory_order_release);
    // Runs after the square is already reachable, which works because the version is still odd:
    // lock-free readers discard what they see until the second increment makes it even again.
    square->InitAt(where, m_ColumnRange, fill);
    square->SetStatus(SQUARE_NOT_ACTIVE);
    square->Unlock();
    m_ChainVersion.fetch_add(1, std::memory_order_acq_rel);
    GLog(lmCore, lsDebug3, "Generate done\n");
    return square;
}

// Call with the hash lock held. The caller must unlock the square it gets, which is still linked
// in the non-active list and in its old chain, if it had one.
CRevPosHTSquare* CRevPosHT::TakeRecyclableSquare()
{
    // Activation takes this hash's lock inside the square's, so waiting here for a square
    // could deadlock: a square someone holds is passed over for the next least recently used.
    for (TNonActiveLink* link = m_List.m_NonActiveNext; link != &m_List; link = link->m_NonActiveNext)
    {
        CRevPosHTSquare* square = static_cast<CRevPosHTSquare*>(link);
        if (square->TryLock(slcPlacing))
            return square;
    }
    // Also reached when non-active squares exist but all of them are held. New squares are
    // appended at the tail, so the sentinel's previous link then leads to the last one added.
    GrowPool();
    // A square of the new block: nobody can hold it yet.
    CRevPosHTSquare* square = static_cast<CRevPosHTSquare*>(m_List.m_NonActivePrevious);
    const bool locked = square->TryLock(slcPlacing);
    QV_ASSERT_TEXT(locked, "Square->TryLock(slcPlacing)", lmCore);
    return square;
}

// In an empty list `last` is the sentinel itself, so both sentinel links end up on the new square
// without a special case.
void CRevPosHT::AppendNonActive(CRevPosHTSquare& square)
{
    TNonActiveLink* last = m_List.m_NonActivePrevious;
    square.m_NonActivePrevious = last;
    square.m_NonActiveNext = &m_List;
    last->m_NonActiveNext = &square;
    m_List.m_NonActivePrevious = &square;
    ++m_NonActiveCount;
}

// The square must be on the list, as both its links are dereferenced. They are cleared afterwards,
// and the count has to change together with the links because ValidateActiveList compares it with
// the squares' states.
void CRevPosHT::UnlinkNonActive(CRevPosHTSquare& square)
{
    square.m_NonActivePrevious->m_NonActiveNext = square.m_NonActiveNext;
    square.m_NonActiveNext->m_NonActivePrevious = square.m_NonActivePrevious;
    square.m_NonActiveNext = square.m_NonActivePrevious = nullptr;
    --m_NonActiveCount;
}

std::vector<CRevPosHTSquare*> CRevPosHT::GetNonActiveSquares() const
{
    CCriticalSectionLock lock(m_Lock);
    std::vector<CRevPosHTSquare*> squares;
    for (TNonActiveLink* link = m_List.m_NonActiveNext; link != &m_List; link = link->m_NonActiveNext)
        squares.push_back(static_cast<CRevPosHTSquare*>(link));
    return squares;
}

// Scans the whole pool under the hash lock, and no square can be placed elsewhere meanwhile. The
// cost grows with the pool size, not with the size of the map.
std::vector<CMapLocatedElement*> CRevPosHT::GetElementsOnMap(const CMapLocatedElement& map)
{
    CCriticalSectionLock lock(m_Lock);
    std::vector<CMapLocatedElement*> elements;
    for (CRevPosHTSquare* square : m_Squares)
    {
        if (square->GetMap() != &map)
            continue;
        CSquareLock squareLock(*square, slcAreaQuery);
        for (uint32_t i = 0; i < _CORPOREAL_STATES_; ++i)
        {
            // An element can be listed on several squares, hence the search before adding. It is
            // linear, so the work rises quickly with the number of elements found.
            TSquareElementList& list = square->GetList(i);
            for (TSquareElementList::iterator it = list.Begin(); it != list.End(); it.Next())
                if (std::find(elements.begin(), elements.end(), *it) == elements.end())
                    elements.push_back(*it);
        }
    }
    return elements;
}

void CRevPosHT::PushDeactivation(CRevPosHTSquare& square)
{
    // Once per pass: an element bouncing between two squares would otherwise stack the same
    // neighbours on every move, and a kill that evicts many elements overflows the stack.
    if (square.m_DeactivationQueued)
        return;
    const uint32_t size = m_SquareDeactivationArraySize.load(std::memory_order_relaxed);
    QV_ASSERT_TEXT(size < MAX_DEACTIVATIONS_PER_ELEMENT,
                   "((CRevPosHT*)m_OwnerRevPos)->m_SquareDeactivationArraySize<MAX_DEACTIVATIONS_PER_ELEMENT",
                   lmCore);
    m_SquareDeactivationArray[size] = &square;
    // The entry is written before the larger size is released, so a thread that acquires the new
    // size also sees the pointer.
    m_SquareDeactivationArraySize.store(size + 1, std::memory_order_release);
    square.m_DeactivationQueued = true;
}

// Empties the queue from its end, so the square queued last is handled first. Being queued is only
// a request: each square is checked again here, as a soldier may have come back since.
void CRevPosHT::ProcessSquareDeactivations()
{
    // Nothing queued: a square queued meanwhile is handled by the next call, as it would be
    // had it come just after this one.
    if (m_SquareDeactivationArraySize.load(std::memory_order_acquire) == 0 && m_DebugLevel <= 1)
        return;
    QV_ASSERT_TEXT(m_SquareDeactivationArraySize.load(std::memory_order_relaxed) < MAX_DEACTIVATIONS_PER_ELEMENT,
                   "m_SquareDeactivationArraySize < MAX_DEACTIVATIONS_PER_ELEMENT", lmCore);
    CCriticalSectionLock lock(m_Lock);
    std::atomic<uint32_t>& size = m_SquareDeactivationArraySize;
    while (size.load(std::memory_order_acquire) > 0)
    {
        CRevPosHTSquare& square = *m_SquareDeactivationArray[size.load(std::memory_order_relaxed) - 1];
        {
            CSquareLock squareLock(square, slcDeactivation);
            // Cleared under the square's lock so that the square can be queued again in a later
            // pass.
            square.m_DeactivationQueued = false;
            if (square.IsActive())
            {
                // Both must be zero: no own soldier on the square and no neighbour bit set. With
                // only bit 3 set m_NearSquares is 8, and the square stays active.
                if (square.m_MySoldierNum == 0 && square.m_NearSquares == 0)
                    square.Deactivate(m_CurrentTick.load(std::memory_order_relaxed));
                else
                    GLog(lmCore, lsDebug, "Bypassing Deactivation of square %lx,%lx realpos->(%ld,%ld,%I64X) %x,%d\n",
                         square.GetSquareX(), square.GetSquareY(), square.GetSquareX() * _SIZE_OF_SQUARE_,
                         square.GetSquareY() * _SIZE_OF_SQUARE_,
                         square.GetMap() ? square.GetMap()->GetUniqueID() : NullElementID, square.m_MySoldierNum,
                         square.m_NearSquares);
            }
        }
        size.store(size.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    }
    if (m_DebugLevel > 1)
        ValidateElementSquares(nullptr);
}

// Sets one bit on each of the eight squares around `where`. For a soldier at (100, 100), bit 0
// goes to the square at (116, 84) and bit 4 to the one at (84, 100). With `generate` missing
// squares are placed; without it they are skipped.
void CRevPosHT::MarkNearSquares(const CMapLocatedElement* controller, const CMapLocation& where, bool generate)
{
    // Bit n goes to the square at this offset from the soldier's square.
    static constexpr int32_t c_NearOffsets[8][2] = {{16, -16}, {0, -16}, {-16, -16}, {16, 0}, {-16, 0}, {16, 16}, {0, 16}, {-16, 16}};
    for (int n = 7; n >= 0; --n)
    {
        const CMapLocation at = where.Offset(c_NearOffsets[n][0], c_NearOffsets[n][1]);
        CRevPosHTSquare* square = generate ? GetSquare(at, false) : FindSquare(at);
        if (!square)
            continue;
        // Held for one neighbour at a time and released before the next look-up, which may need
        // the hash lock.
        CSquareLock squareLock(*square, slcNearSquares);
        square->SetNearSquare(controller, n);
    }
}

void CRevPosHT::UnmarkNearSquares(const CMapLocatedElement* controller, const CMapLocation& where)
{
    // Must list the same offsets in the same order as MarkNearSquares, or bits would be cleared on
    // the wrong squares and the marked ones would stay active.
    static constexpr int32_t c_NearOffsets[8][2] = {{16, -16}, {0, -16}, {-16, -16}, {16, 0}, {-16, 0}, {16, 16}, {0, 16}, {-16, 16}};
    for (int n = 7; n >= 0; --n)
    {
        // Takes the location that was marked, not the one moved to. A neighbour without a square
        // is skipped, since there is no bit to clear.
        CRevPosHTSquare* square = FindSquare(where.Offset(c_NearOffsets[n][0], c_NearOffsets[n][1]));
        if (!square)
            continue;
        CSquareLock squareLock(*square, slcNearSquares);
        square->ClearNearSquare(controller, n);
    }
}

// Cross-checks two views of the pool: the state each square reports, counted over all squares, and
// the non-active list with its running count. Walking the list then proves that both neighbours of
// every entry link back to it.
void CRevPosHT::ValidateActiveList()
{
    CCriticalSectionLock lock(m_Lock);
    uint32_t active = 0;
    uint32_t nonActive = 0;
    for (CRevPosHTSquare* square : m_Squares)
    {
        CSquareLock squareLock(*square, slcValidation);
        square->Validate();
        if (square->IsActive())
            ++active;
        else
            ++nonActive;
    }
    GLogRecord(lmCore, lsSevere, 38, static_cast<uint64_t>(active), static_cast<uint64_t>(nonActive));
    QV_ASSERT_TEXT(nonActive == m_NonActiveCount, "NonActiveSquareCount == m_List.size()", lmCore);
    for (TNonActiveLink* link = m_List.m_NonActiveNext; link != &m_List; link = link->m_NonActiveNext)
    {
        CRevPosHTSquare* square = static_cast<CRevPosHTSquare*>(link);
        QV_ASSERT_TEXT(!square->IsActive(), "!square->IsActive()", lmCore);
        QV_ASSERT_TEXT(square->m_NonActiveNext->m_NonActivePrevious == square,
                       "((CRevPosHTSquare *)square->m_NonActiveNext->m_NonActivePrevious) == square", lmCore);
        QV_ASSERT_TEXT(square->m_NonActivePrevious->m_NonActiveNext == square,
                       "((CRevPosHTSquare *)square->m_NonActivePrevious->m_NonActiveNext) == square", lmCore);
    }
    QV_ASSERT_TEXT(nonActive + active == m_NumOfDataEntries,
                   "NonActiveSquareCount+ActiveSquareCount == m_NumOfDataEntries", lmCore);
    GLog(lmCore, lsDebug, "RevPos active list valid\n");
}

void CRevPosHT::ValidateElementSquares(CMapLocatedElement* element)
{
    if (!element || !element->IsInRevPos())
        return;
    if (element->OccupiesSingleSquare())
    {
        if (CRevPosHTSquare* square = element->GetOccupiedSquare())
        {
            CSquareLock squareLock(*square, slcValidation);
            square->Validate();
        }
        return;
    }
    // A larger element is checked through its four corners. Corners that share a square validate
    // it again, and corners with no placed square are skipped.
    for (int i = 0; i < 4; ++i)
        if (CRevPosHTSquare* square = FindSquare(element->GetCorner(i)))
        {
            CSquareLock squareLock(*square, 1002);
            square->Validate();
        }
}

void CRevPosHT::SetClusterBorders(const TUniqueID& ownServer, int32_t left, int32_t right,
                                  const TUniqueID& firstNeighbour, const TUniqueID& secondNeighbour)
{
    m_OwnServer = ownServer;
    m_ClusterLeft = left;
    m_ClusterRight = right;
    m_FirstNeighbourServer = firstNeighbour;
    m_SecondNeighbourServer = secondNeighbour;
}

// The order of the tests matters. Null is handled first, so it gives -1 even while a neighbour id
// is itself unset, and an id stored both as first neighbour and as own server gives 0.
int CRevPosHT::GetServerIndex(const TUniqueID& server) const
{
    if (server == NullElementID)
        return -1;
    if (server == m_FirstNeighbourServer)
        return 0;
    if (server == m_OwnServer)
        return 1;
    if (server == m_SecondNeighbourServer)
        return 2;
    return -2;
}

// Only a hash that really is a CRevPosHTCached can do this, so the type is tested at run time and
// any other kind returns false.
bool CRevPosHT::LoadSquares(TBackupSubSystem& record)
{
    if (CRevPosHTCached* cached = dynamic_cast<CRevPosHTCached*>(this))
        return cached->LoadSquares(record);
    GLog(lmCore, lsSevere, "Spatial hash: its squares keep no cells to load\n");
    return false;
}

bool CRevPosHT::DumpSquares(TBackupSubSystem& record, bool& finished, uint32_t& count)
{
    // Set before the type test, so a refusal reports an unfinished walk with no records instead of
    // leaving the caller's old values.
    finished = false;
    count = 0;
    if (CRevPosHTCached* cached = dynamic_cast<CRevPosHTCached*>(this))
        return cached->DumpSquares(record, finished, count);
    GLog(lmCore, lsSevere, "Spatial hash: its squares keep no cells to dump\n");
    return false;
}
