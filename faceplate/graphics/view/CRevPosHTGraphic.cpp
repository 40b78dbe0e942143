/*
 * Keeps a fixed set of squares that stand for 16 by 16 cell areas of maps. A location is hashed to
 * a bucket and its chain is searched; a hit moves the square to the recent end of the use ring,
 * while a miss in FindOrGenerateSquare takes the ring's head, moves it to the new bucket and
 * resets it. Chains and ring run through the squares themselves, so both must stay consistent on
 * each change. Init has to run before squares can be generated or elements added.
 */
#include "faceplate/graphics/view/CRevPosHTGraphic.h"
#include <algorithm>
#include "bedrock/elements/CMapLocatedElement.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/files/Profile.h"

namespace Graphics
{
namespace
{
// At least 1, because BucketOf shifts a 32-bit value by 32 minus this, and a shift by 32 is
// undefined.
constexpr int32_t c_MinLogBuckets = 1;
constexpr int32_t c_MaxLogBuckets = 24;
constexpr int32_t c_MinLogPool = 4;
constexpr int32_t c_MaxLogPool = 16;

// A shift beyond these would be undefined or the pool absurd.
int32_t Clamped(const char* key, int32_t value, int32_t low, int32_t high)
{
    const int32_t kept = std::clamp(value, low, high);
    if (kept != value)
        GLog(lmGraphics, lsSevere, "%s %d lies outside %d to %d; %d is used\n", key, value, low, high, kept);
    return kept;
}

// Squares without a map hash as map 0. Sharing a number with another map does no harm, since IsAt
// compares the map pointers.
uint32_t MapNumber(const CMapLocatedElement* map) { return map ? map->GetUniqueID().m_Low : 0u; }
}  // namespace

CRevPosHTGraphic::CRevPosHTGraphic()
    : CRevPosHTGraphic(GetPrivateProfileInt("GraphicsAlloc", "LogSizeOfRevPosHT", c_DefaultLogBuckets, c_AllocFile),
                       GetPrivateProfileInt("GraphicsAlloc", "LogSizeOfRevPosDataTable", c_DefaultLogPool, c_AllocFile))
{
}

// The counts are computed from the clamped logs, which works because the members are declared in
// this order. The defaults 12 and 8 give 4096 buckets and 256 squares.
CRevPosHTGraphic::CRevPosHTGraphic(int32_t logBuckets, int32_t logPool)
    : m_LogBuckets(Clamped("LogSizeOfRevPosHT", logBuckets, c_MinLogBuckets, c_MaxLogBuckets)),
      m_LogPool(Clamped("LogSizeOfRevPosDataTable", logPool, c_MinLogPool, c_MaxLogPool)),
      m_BucketCount(1u << m_LogBuckets),
      m_PoolSize(1u << m_LogPool),
      m_Buckets(m_BucketCount + 1, nullptr)
{
}

CRevPosHTGraphic::~CRevPosHTGraphic() = default;

// Called from Init and not from the constructor, where a derived class's override would not be
// reached yet.
std::unique_ptr<CRevPosHTGraphicSquare> CRevPosHTGraphic::CreateSquare()
{
    return std::make_unique<CRevPosHTGraphicSquare>();
}

void CRevPosHTGraphic::Init()
{
    // The heads point into the pool, so they are cleared before its squares are destroyed.
    std::fill(m_Buckets.begin(), m_Buckets.end(), nullptr);
    m_Pool.clear();
    m_Pool.reserve(m_PoolSize);
    for (uint32_t i = 0; i < m_PoolSize; ++i)
        m_Pool.push_back(CreateSquare());
    for (uint32_t i = 0; i < m_PoolSize; ++i)
    {
        // The remainders close the ring: in a pool of 16, square 15 is followed by 0, and 0 is
        // preceded by (0 + 15) % 16 = 15.
        m_Pool[i]->m_NextUsed = m_Pool[(i + 1) % m_PoolSize].get();
        m_Pool[i]->m_PreviousUsed = m_Pool[(i + m_PoolSize - 1) % m_PoolSize].get();
    }
    m_LeastRecentlyUsed = m_Pool.front().get();
}

CRevPosHTGraphicSquare* CRevPosHTGraphic::GetPoolSquare(uint32_t index) const
{
    return index < m_Pool.size() ? m_Pool[index].get() : nullptr;
}

uint32_t CRevPosHTGraphic::Hash(uint32_t map, int32_t squareX, int32_t squareY)
{
    // Unsigned arithmetic wraps by definition, so negative squares and overflowing products still
    // give a defined hash.
    const uint32_t sx = static_cast<uint32_t>(squareX);
    const uint32_t sy = static_cast<uint32_t>(squareY);
    return (sx * 1357920271u + 747509871u) * sy + sx * 1327154545u - map * 1973189717u;
}

uint32_t CRevPosHTGraphic::BucketOf(const CMapLocation& where) const
{
    // The top bits pick the bucket, as they are the best mixed ones of a multiplicative hash.
    // Cells 32 to 47 are square 2, and cell -1 is square -1. With 12 bits, square (1, 0) of map 0
    // hashes to 1327154545 and lands in bucket 1265.
    return Hash(MapNumber(where.Map), where.x >> 4, where.y >> 4) >> (32 - m_LogBuckets);
}

CRevPosHTGraphicSquare* CRevPosHTGraphic::FindInBucket(const CMapLocation& where, uint32_t bucket) const
{
    // Different squares can share a bucket, so the map and both coordinates are compared.
    for (CRevPosHTGraphicSquare* square = m_Buckets[bucket]; square; square = square->m_NextInBucket)
        if (square->IsAt(where.Map, where.x >> 4, where.y >> 4))
            return square;
    return nullptr;
}

void CRevPosHTGraphic::MakeMostRecentlyUsed(CRevPosHTGraphicSquare& square)
{
    // The head's predecessor is the ring's tail, so advancing the head turns this square into the
    // tail without touching a link.
    if (&square == m_LeastRecentlyUsed)
    {
        m_LeastRecentlyUsed = square.m_NextUsed;
        return;
    }
    square.m_PreviousUsed->m_NextUsed = square.m_NextUsed;
    square.m_NextUsed->m_PreviousUsed = square.m_PreviousUsed;
    // Read after the square has left the ring: if the square was the tail itself, an earlier read
    // would link it to itself.
    CRevPosHTGraphicSquare* last = m_LeastRecentlyUsed->m_PreviousUsed;
    last->m_NextUsed = &square;
    square.m_PreviousUsed = last;
    square.m_NextUsed = m_LeastRecentlyUsed;
    m_LeastRecentlyUsed->m_PreviousUsed = &square;
}

void CRevPosHTGraphic::UnlinkFromBucket(CRevPosHTGraphicSquare& square)
{
    // A square fresh from Init has bucket index 0 and no predecessor; without this test it would
    // overwrite the head of bucket 0.
    if (!square.m_InBucket)
        return;
    if (square.m_PreviousInBucket)
        square.m_PreviousInBucket->m_NextInBucket = square.m_NextInBucket;
    else
        m_Buckets[static_cast<uint32_t>(square.m_BucketIndex)] = square.m_NextInBucket;
    if (square.m_NextInBucket)
        square.m_NextInBucket->m_PreviousInBucket = square.m_PreviousInBucket;
    square.m_NextInBucket = square.m_PreviousInBucket = nullptr;
    square.m_InBucket = false;
}

// A lookup also counts as a use and so delays the square's reuse. Before Init it returns null.
CRevPosHTGraphicSquare* CRevPosHTGraphic::FindSquare(const CMapLocation& where)
{
    GLog(lmGraphics, lsDebug, "GFX revpos find for %ld,%ld %lx\n", where.x, where.y, MapNumber(where.Map));
    CRevPosHTGraphicSquare* square = m_Pool.empty() ? nullptr : FindInBucket(where, BucketOf(where));
    if (square)
        MakeMostRecentlyUsed(*square);
    return square;
}

// The returned pointer stays bound to `where` until the square becomes the head again and a later
// miss takes it, so don't keep it across calls.
CRevPosHTGraphicSquare* CRevPosHTGraphic::FindOrGenerateSquare(const CMapLocation& where)
{
    GLog(lmGraphics, lsDebug, "GFX revpos generate for %ld,%ld %lx\n", where.x, where.y, MapNumber(where.Map));
    QV_ASSERT_TEXT(!m_Pool.empty(), "m_RevPosDataTable", lmGraphics);
    const uint32_t bucket = BucketOf(where);
    if (CRevPosHTGraphicSquare* found = FindInBucket(where, bucket))
    {
        MakeMostRecentlyUsed(*found);
        return found;
    }
    // The head of the ring is the least recently used; moving the head past it makes it
    // the most recently used.
    CRevPosHTGraphicSquare* square = m_LeastRecentlyUsed;
    m_LeastRecentlyUsed = square->m_NextUsed;
    // Must precede the linking below: it needs the old bucket index, and the square may be the
    // head of this same bucket, which would chain it to itself.
    UnlinkFromBucket(*square);
    square->m_NextInBucket = m_Buckets[bucket];
    if (square->m_NextInBucket)
        square->m_NextInBucket->m_PreviousInBucket = square;
    square->m_PreviousInBucket = nullptr;
    m_Buckets[bucket] = square;
    square->m_InBucket = true;
    square->m_BucketIndex = static_cast<int32_t>(bucket);
    // Drops the previous location's elements and sets the map and coordinates that FindInBucket
    // compares.
    square->ResetFor(where);
    return square;
}

void CRevPosHTGraphic::AddElement(CMapLocatedElement& element)
{
    CRevPosHTGraphicSquare* square = FindSquare(element.GetPosition());
    QV_ASSERT_TEXT(square != nullptr, "Square != NULL", lmGraphics);
    square->AddElement(element);
}

// The square is looked up by the element's current position, so call this before the element moves
// to another square.
void CRevPosHTGraphic::RemoveElement(CMapLocatedElement& element)
{
    const CMapLocation where = element.GetPosition();
    CRevPosHTGraphicSquare* square = FindSquare(where);
    if (!square)
    {
        GLog(lmGraphics, lsSevere, "Remove Element on Pos %ld,%ld didnt have a square\n", where.x, where.y);
        return;
    }
    (void)square->RemoveElement(element);
}

void CRevPosHTGraphic::ElementsInRect(std::vector<CMapLocatedElement*>& out, const CMapLocation& lower,
                                      const CMapLocation& upper)
{
    out.clear();
    // 64-bit steps: a rectangle reaching the top of the coordinate range must still end.
    for (int64_t x = lower.x & ~15; x < upper.x; x += 16)
        for (int64_t y = lower.y & ~15; y < upper.y; y += 16)
        {
            // The steps start at the square's corner: x from 35 to 65 visits 32, 48 and 64. The
            // map is taken from `lower`; squares not in the hash are skipped, not generated.
            CRevPosHTGraphicSquare* square =
                FindSquare(CMapLocation(lower.Map, static_cast<int32_t>(x), static_cast<int32_t>(y)));
            if (!square)
                continue;
            for (CMapLocatedElement* element : square->GetElements())
            {
                const CMapLocation at = element->GetPosition();
                // Both borders are excluded: for 35 to 65, x from 36 to 64 passes.
                if (at.x > lower.x && at.x < upper.x && at.y > lower.y && at.y < upper.y)
                    out.push_back(element);
            }
        }
}
}  // namespace Graphics
