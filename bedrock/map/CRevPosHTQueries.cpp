/*
 * Answers area, occupancy and placement questions on the spatial hash. Area queries funnel into
 * GetElementsInRect: GetElementsAround and FindNearestElement turn a radius or size into a
 * rectangle, and PerceiveAround copies the outcome into a vector. Placement searches produce
 * candidate cells, outwards from a start with Spiral or at random with DrawRandom, and test them
 * with the occupancy checks and the element's IsHospitable. Square locks taken here are released
 * before the next square or cell is visited, so an answer spanning several of them is not a
 * snapshot of one instant and may be outdated by the time the caller acts on it.
 */
#include "bedrock/map/CRevPosHTQueries.h"
#include <algorithm>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/map/CRevPosHTCachedSquare.h"
#include "bedrock/math/CMathLib.h"
#include "groundwork/logger/Assert.h"

namespace
{
constexpr uint32_t c_RandomPlaceSalt = 0x52504C43u;
constexpr int32_t c_RandomRoundGrowth = 20;

// Limits the magnitude but keeps the sign, so a negative radius stays negative and callers get a
// reversed, usually empty range.
int32_t ClampRadius(int32_t value)
{
    return std::clamp(value, -CRevPosHTQueries::c_MaxQueryRadius, CRevPosHTQueries::c_MaxQueryRadius);
}

// Borders count as inside. The map is not compared, so callers must already have chosen the square
// by its map.
bool Inside(const CMapLocation& where, const CMapLocation& low, const CMapLocation& high)
{
    return low.x <= where.x && where.x <= high.x && low.y <= where.y && where.y <= high.y;
}

}  // namespace

CRevPosHTQueries::CRevPosHTQueries(uint32_t poolSize, uint32_t logHashSize, CRevPosHTQueries* parent,
                                   uint32_t zoomStep, uint32_t squareSize)
    : CRevPosHT(poolSize, logHashSize, squareSize), m_PoolSize(poolSize), m_LogHashSize(logHashSize), m_Parent(parent), m_ZoomStep(zoomStep)
{
}

CRevPosHTQueries::~CRevPosHTQueries() = default;

void CRevPosHTQueries::ValidateActiveListCallback(void* level, uint32_t)
{
    // The pointer must have been made from a CRevPosHTQueries pointer: a cast back from void
    // neither checks the type nor adjusts the address.
    static_cast<CRevPosHTQueries*>(level)->ValidateActiveList();
}

// Walks legs of 1, 1, 2, 2, 3, 3 and so on, turning after each leg, and returns the first cell
// that accept takes. A limit L of at least 1 tests L * (L + 1) cells including the start: 2 for
// limit 1, 6 for limit 2. The walk therefore reaches only about L / 2 cells from the start. With a
// limit of 0 or less only the start is tested. A ySign of -1 mirrors the walk vertically, which
// changes the order in which equally near cells are tried.
template <class TAccept>
CMapLocation CRevPosHTQueries::Spiral(const CMapLocation& start, int32_t limit, int32_t ySign, TAccept&& accept)
{
    // Bounds the walk to 512 * 513 = 262656 calls of accept, whatever limit the caller passes.
    limit = std::clamp(limit, -2 * c_MaxQueryRadius, 2 * c_MaxQueryRadius);
    if (accept(start))
        return start;
    CMapLocation cell = start;
    int direction = 0;
    int32_t leg = 1;
    int32_t step = 0;
    for (;;)
    {
        cell = cell.Offset(c_DirectionOffsets[direction][0], ySign * c_DirectionOffsets[direction][1]);
        if (++step == leg)
        {
            step = 0;
            // Steps of two use only every other entry of the direction table, giving four
            // headings. The leg grows when the heading becomes 0 or 4, that is after every second
            // leg.
            direction = (direction + 2) & 7;
            if (direction == 0 || direction == 4)
                ++leg;
            // Checked before accept, so the cell that ends the last permitted leg is not tested.
            if (leg > limit)
                return NULLPOINT;
        }
        if (accept(cell))
            return cell;
    }
}

bool CRevPosHTQueries::GetElementsInRect(TSquareElementList& result, const CMapLocation& lowerLeft,
                                         const CMapLocation& upperRight, uint32_t listMask, int32_t minimumStatus)
{
    QV_ASSERT_TEXT(lowerLeft.Map == upperRight.Map, "LowerLeft.Map==UpperRight.Map", lmCore);
    // Emptied before the size check, so a refused call does not leave old elements in the list.
    result.Clear();
    // 64-bit differences, because the distance between two 32-bit coordinates can overflow 32
    // bits.
    const int64_t width = int64_t(upperRight.x) - lowerLeft.x;
    const int64_t height = int64_t(upperRight.y) - lowerLeft.y;
    if (width > 2 * c_MaxQueryRadius || height > 2 * c_MaxQueryRadius)
    {
        GLog(lmCore, lsMinor, "GetElementsInRect refused: (%d,%d)-(%d,%d) is wider than %d cells\n", lowerLeft.x,
             lowerLeft.y, upperRight.x, upperRight.y, 2 * c_MaxQueryRadius + 1);
        return false;
    }
    // Spanning big elements are listed in every square they cover; each is taken once.
    std::vector<const CMapLocatedElement*> spanning;
    // Rounds down to the square's corner, also below zero: 37 becomes 32 and -5 becomes -16. The
    // 64-bit counters can step past the largest 32-bit coordinate without wrapping.
    for (int64_t x = int64_t(lowerLeft.x) & ~int64_t(15); x <= upperRight.x; x += _SIZE_OF_SQUARE_)
        for (int64_t y = int64_t(lowerLeft.y) & ~int64_t(15); y <= upperRight.y; y += _SIZE_OF_SQUARE_)
        {
            CRevPosHTSquare* square =
                FindSquare(CMapLocation(lowerLeft.Map, static_cast<int32_t>(x), static_cast<int32_t>(y)));
            if (!square || square->GetStatus() < minimumStatus)
                continue;
            // Held while all the masked lists of this square are read, and released before the
            // next square is locked.
            CSquareLock squareLock(*square, slcAreaQuery);
            for (uint32_t i = 0; i < _CORPOREAL_STATES_; ++i)
            {
                if (!(listMask & (1u << i)))
                    continue;
                TSquareElementList& list = square->GetList(i);
                for (TSquareElementList::iterator it = list.Begin(); it != list.End(); it.Next())
                {
                    CMapLocatedElement* element = *it;
                    if (element->GetElementState() <= esGarbage)
                        continue;
                    if (!element->IsBigElement())
                    {
                        if (Inside(element->GetPosition(), lowerLeft, upperRight))
                            (void)result.PushBack(element);
                        continue;
                    }
                    const CMapLocation low = element->GetCorner(0);
                    const CMapLocation high = element->GetCorner(3);
                    // Box overlap test: the element is dropped only if it lies wholly to one side.
                    // A box from 8 to 12 overlaps a rectangle from 10 to 20, even if the element's
                    // own position is outside it.
                    if (high.x < lowerLeft.x || high.y < lowerLeft.y || low.x > upperRight.x || low.y > upperRight.y)
                        continue;
                    // An element within a single square cannot turn up again in another one, so
                    // only those spanning squares pay for the linear search.
                    if (!element->OccupiesSingleSquare())
                    {
                        if (std::find(spanning.begin(), spanning.end(), element) != spanning.end())
                            continue;
                        spanning.push_back(element);
                    }
                    (void)result.PushBack(element);
                }
            }
        }
    return true;
}

// Appends to out without clearing it, and does not filter out self if the query finds it.
void CRevPosHTQueries::PerceiveAround(const CMapLocatedElement& self, int32_t radius,
                                      std::vector<CMapLocatedElement*>& out)
{
    auto* hash = dynamic_cast<CRevPosHTQueries*>(self.GetOutermostContainer().GetRevPos());
    if (!hash)
        return;
    TSquareElementList found;
    if (!hash->GetElementsAround(self.GetPosition(), found, radius, c_AllLists, 0))
        return;
    for (TSquareElementList::iterator it = found.Begin(); it != found.End(); it.Next())
        out.push_back(*it);
}

bool CRevPosHTQueries::GetElementsAround(const CMapLocation& where, TSquareElementList& result, int32_t radius,
                                         uint32_t listMask, int32_t minimumStatus)
{
    result.Clear();
    // The largest radius, 256, gives a width of 512, exactly the most that GetElementsInRect
    // accepts.
    radius = ClampRadius(radius);
    return GetElementsInRect(result, where.Offset(-radius, -radius), where.Offset(radius, radius), listMask,
                             minimumStatus);
}

// Unlike GetElementsInRect it does not filter by element state, so garbage elements are reported
// too. A return of 0 with an empty list can mean that the square is not placed.
int32_t CRevPosHTQueries::GetElementsOnCell(const CMapLocation& where, TSquareElementList& result, uint32_t listMask)
{
    result.Clear();
    CRevPosHTSquare* square = FindSquare(where);
    if (!square)
        return 0;
    CSquareLock squareLock(*square, slcCellQuery);
    for (uint32_t i = 0; i < _CORPOREAL_STATES_; ++i)
    {
        if (!(listMask & (1u << i)))
            continue;
        TSquareElementList& list = square->GetList(i);
        for (TSquareElementList::iterator it = list.Begin(); it != list.End(); it.Next())
        {
            CMapLocatedElement* element = *it;
            // Comparing x and y is enough here, since the square was found by the full location
            // including its map.
            const bool on = element->IsBigElement()
                                ? Inside(where, element->GetCorner(0), element->GetCorner(3))
                                : element->GetPosition().x == where.x && element->GetPosition().y == where.y;
            if (on)
                (void)result.PushBack(element);
        }
    }
    return square->GetStatus();
}

void CRevPosHTQueries::ChangeCorporealState(CMapLocatedElement& element, uint8_t state)
{
    // The element moves its lists through its own hash and stores the state with it.
    if (element.GetRevPos() == this)
        element.ChangeCorporealFlag(state);
}

bool CRevPosHTQueries::IsOccupied(const CMapLocation& where, uint8_t state)
{
    CRevPosHTSquare* square = FindSquare(where);
    if (!square)
        return false;
    CSquareLock squareLock(*square, slcOccupancyTest);
    return square->IsOccupied(where, state);
}

// The same offsets apply to both axes: before 1 and after 2 test a block of 4 by 4 cells. Each
// cell looks up and locks its square anew, so large ranges are costly, up to 513 * 513 tests.
bool CRevPosHTQueries::IsAreaOccupied(const CMapLocation& where, int32_t before, int32_t after)
{
    before = ClampRadius(before);
    after = ClampRadius(after);
    for (int32_t dx = -before; dx <= after; ++dx)
        for (int32_t dy = -before; dy <= after; ++dy)
            if (IsOccupied(where.Offset(dx, dy), _SMALL_CORPOREAL_))
                return true;
    return false;
}

bool CRevPosHTQueries::CanPlace(CMapLocatedElement& element, const CMapLocation& where, bool useFootprint)
{
    // A footprint byte w covers w + 1 cells per side, with the extra cell of an odd w on the
    // positive side. So 0 is one cell, 2 runs from -1 to 1, and 3 runs from -1 to 2.
    const int32_t w = useFootprint ? element.GetPositionoffsets() : element.GetPaddedPositionoffsets();
    const uint8_t state = element.GetCorporealState();
    for (int32_t dx = -(w >> 1); dx <= (w >> 1) + (w & 1); ++dx)
        for (int32_t dy = -(w >> 1); dy <= (w >> 1) + (w & 1); ++dy)
        {
            const CMapLocation cell = where.Offset(dx, dy);
            if (IsOccupied(cell, state) || !element.IsHospitable(this, cell))
                return false;
        }
    return true;
}

bool CRevPosHTQueries::CanPlaceIgnoringOccupancy(CMapLocatedElement& element, const CMapLocation& where,
                                                 bool usePadding)
{
    // The flag has the opposite sense of the one in CanPlace: true selects the padded byte here,
    // but the plain one there.
    const int32_t w = usePadding ? element.GetPaddedPositionoffsets() : element.GetPositionoffsets();
    for (int32_t dx = -(w >> 1); dx <= (w >> 1) + (w & 1); ++dx)
        for (int32_t dy = -(w >> 1); dy <= (w >> 1) + (w & 1); ++dy)
            if (!element.IsHospitable(this, where.Offset(dx, dy)))
                return false;
    return true;
}

CMapLocation CRevPosHTQueries::FindNearestPassableCell(CMapLocation& result, uint16_t movementType,
                                                       const CMapLocation& start, int32_t limit)
{
    // Written before start is read, so result and start must not be the same object.
    result = NULLPOINT;
    if (!start.Map)
        return result;
    // The limit is doubled because the spiral reaches about half of it: a limit of 10 becomes 20
    // and covers roughly 10 cells each way.
    result = Spiral(start, 2 * ClampRadius(limit), 1, [this, movementType](const CMapLocation& cell) {
        CBaseMap* map = ElementCast<CBaseMap>(cell.Map);
        if (!map)
            return false;
        TTerrain terrain = CBaseMap::c_UnknownTerrain;
        CRevPosHTSquare* square = GetSquare(cell, false);
        // The cast yields null for a null square as well as for one without cached cells, and both
        // then fall back to asking the map. The cached word is read without the square lock, which
        // the atomic cells allow.
        if (const CRevPosHTCachedSquare* cached = dynamic_cast<const CRevPosHTCachedSquare*>(square))
            terrain = cached->GetCellWord(cell);
        else if (!map->GetTerrainAt(cell, terrain))
            return false;
        return map->GetMovementCost(0, terrain, false, movementType) < c_ImpassableCost;
    });
    return result;
}

CMapLocation CRevPosHTQueries::FindNearestPlace(CMapLocation& result, CMapLocatedElement& element,
                                                const CMapLocation& start, int32_t limit, bool evenIfNonCorporeal)
{
    QV_ASSERT_TEXT(!evenIfNonCorporeal, "!EvenIfNonCorporeal", lmCore);
    const uint8_t state = element.GetCorporealState();
    // The limit goes to the spiral undoubled, unlike in FindNearestPassableCell, so a limit of 10
    // reaches only about 5 cells. Small elements test one cell, skipping occupancy when
    // non-corporeal; big ones need their whole padded footprint free.
    if (!element.IsBigElement())
        result = Spiral(start, limit, -1, [this, &element, state](const CMapLocation& cell) {
            return (state == _NON_CORPOREAL_ || !IsOccupied(cell, state)) && element.IsHospitable(this, cell);
        });
    else
        result = Spiral(start, limit, 1,
                        [this, &element](const CMapLocation& cell) { return CanPlace(element, cell, false); });
    return result;
}

CMapLocation CRevPosHTQueries::FindNearestPlace(CMapLocation& result, CMapLocatedElement& element,
                                                const CMapLocation& start, int32_t limit)
{
    return FindNearestPlace(result, element, start, limit, false);
}

int32_t CRevPosHTQueries::DrawRandom(const CMapLocatedElement& element, const CMapLocation& centre, uint32_t draw)
{
    // Apart from draw, the inputs stay the same for one element and centre within a tick, so the
    // caller must vary draw to get different values.
    return CoreGlobals->GetMathLib()->HashRandom(m_CurrentTick.load(std::memory_order_relaxed),
                                                 static_cast<uint32_t>(centre.x), static_cast<uint32_t>(centre.y),
                                                 element.GetUniqueID().m_Low & 0xFFFFFFu, c_RandomPlaceSalt + draw);
}

CMapLocation CRevPosHTQueries::FindRandomPlace(CMapLocation& result, CMapLocatedElement& element,
                                               const CMapLocation& centre, int32_t minimumDistance,
                                               int32_t maximumDistance, int32_t rounds, bool evenIfNonCorporeal,
                                               bool usePaddedFootprint)
{
    // Centre is read after this, so it must not be the same object as result.
    result = NULLPOINT;
    if (!CoreGlobals || !CoreGlobals->GetMathLib())
    {
        GLog(lmCore, lsSevere, "FindRandomPlace: no math library\n");
        return result;
    }
    // Distances from the caller are bounded, so that the modulo below never divides by 0.
    int32_t minimum = std::clamp(minimumDistance, 0, c_MaxQueryRadius);
    int32_t maximum = std::clamp(maximumDistance, 0, c_MaxQueryRadius);
    // Keeps both spread and maximum at 1 or more. A minimum of 5 with a maximum of 3 becomes 5 and
    // 6, so the far distance is 5 in the first round.
    if (maximum <= minimum)
        maximum = minimum + 1;
    int32_t spread = maximum - minimum;
    const uint8_t state = element.GetCorporealState();
    const bool testOccupancy = state != _NON_CORPOREAL_ || evenIfNonCorporeal;
    const uint8_t footprint = usePaddedFootprint ? element.GetPaddedPositionoffsets() : element.GetPositionoffsets();
    // Small elements are tested on the candidate cell alone. Being cheaper, they get 100 attempts
    // a round instead of 20.
    const bool small = footprint == 0 || state == _2X2_CORPOREAL_;
    // Only the upper end is bounded: 0 still gives one round, while a negative count gives none
    // and the result stays NULLPOINT.
    rounds = std::min(rounds, c_MaxRandomRounds);
    // Each draw's inputs include the previous draw, so the sequence is not a plain progression.
    uint32_t draw = 0;
    auto next = [&]() {
        const int32_t value = DrawRandom(element, centre, draw * 0x9E3779B9u);
        // Unsigned arithmetic, so wrapping is harmless. A first value of 5 moves draw from 0 to 0
        // + 1 + 1280 = 1281.
        draw = draw + 1 + (static_cast<uint32_t>(value) << 8);
        return value;
    };
    for (int32_t round = 0; round <= rounds; ++round)
    {
        const int attempts = small ? 100 : 20;
        for (int attempt = 0; attempt < attempts; ++attempt)
        {
            const bool xFar = (next() & 1) != 0;
            const int32_t farSign = (next() & 1) ? -1 : 1;
            // One axis gets a distance of at least the minimum, which keeps the candidate out of
            // the inner square; the other may be anything below the maximum. With 4 and 10, far is
            // 4 to 9 and near is 0 to 9, so the maximum itself is not reached in that round.
            const int32_t far = minimum + next() % spread;
            const int32_t nearSign = (next() & 1) ? -1 : 1;
            const int32_t near = next() % maximum;
            const CMapLocation candidate = xFar ? centre.Offset(farSign * far, nearSign * near)
                                                : centre.Offset(nearSign * near, farSign * far);
            bool accepted = false;
            if (small)
            {
                bool occupied = false;
                if (testOccupancy)
                {
                    CRevPosHTSquare* square = GetSquare(candidate, false);
                    CSquareLock squareLock(*square, slcOccupancyTest);
                    occupied = square->IsOccupied(candidate, state);
                }
                accepted = !occupied && element.IsHospitable(this, candidate);
            }
            else
                // Both checks take the footprint byte chosen above.
                accepted = testOccupancy ? CanPlace(element, candidate, !usePaddedFootprint)
                                         : CanPlaceIgnoringOccupancy(element, candidate, usePaddedFootprint);
            if (accepted)
            {
                result = candidate;
                return result;
            }
        }
        // Both grow together, so the minimum stays fixed while the outer edge moves out: 4 to 9
        // becomes 4 to 29 in the second round. This growth may exceed c_MaxQueryRadius.
        maximum += c_RandomRoundGrowth;
        spread += c_RandomRoundGrowth;
    }
    return result;
}

CMapLocatedElement* CRevPosHTQueries::FindNearestElement(const CMapLocation& where, int32_t size, uint32_t listMask,
                                                         int32_t minimumStatus)
{
    size = std::clamp(size, -2 * c_MaxQueryRadius, 2 * c_MaxQueryRadius);
    // Integer halving makes sizes 4 and 5 search the same 5 by 5 cells. The largest size, 512,
    // gives the widest rectangle GetElementsInRect accepts.
    const int32_t half = size / 2;
    TSquareElementList found;
    if (!GetElementsInRect(found, where.Offset(-half, -half), where.Offset(half, half), listMask, minimumStatus))
        return nullptr;
    CMapLocatedElement* nearest = nullptr;
    // Accepts squared distances up to size * size. This matters for big elements, whose box may
    // overlap the rectangle while their position, which is what gets measured, lies far outside
    // it.
    int64_t best = int64_t(size) * size + 1;
    for (TSquareElementList::iterator it = found.Begin(); it != found.End(); it.Next())
    {
        const CMapLocation position = (*it)->GetPosition();
        const int64_t dx = int64_t(position.x) - where.x;
        const int64_t dy = int64_t(position.y) - where.y;
        if (dx * dx + dy * dy < best)
        {
            best = dx * dx + dy * dy;
            nearest = *it;
        }
    }
    return nearest;
}
