/*
 * Checks the spatial queries of a position hash: cell occupancy, elements in an area or on a cell,
 * nearest element, and searches for a free or passable place. Each test puts elements into the
 * hash through the fixture, and moving them fills the squares that the queries then read. Elements
 * of m_Own keep their squares active through ProcessSquareDeactivations, while those of m_Foreign
 * do not, which gives the tests both kinds of square. Place searches are driven by elements
 * outside the hash whose IsHospitable the test controls and counts, so both the result and the
 * work done can be checked.
 */
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/map/tests/TMapFixture.h"

namespace
{
// A query-capable hash whose squares keep cell words.
class TQueryHash : public CRevPosHTQueries
{
public:
    // The last argument is the size of the square type that ConstructSquare builds by placement
    // new. The two must name the same class, or the object would not match the memory size
    // announced for it.
    TQueryHash() : CRevPosHTQueries(16, 4, nullptr, 0, sizeof(CRevPosHTCachedSquare)) {}
    CRevPosHTSquare* ConstructSquare(void* memory) override { return new (memory) CRevPosHTCachedSquare(*this); }
};

// An element that refuses the cells the test names, and counts how often it was asked.
class TPickyElement : public TTestElement
{
public:
    using TTestElement::TTestElement;
    bool IsHospitable(CRevPosHTQueries*, const CMapLocation& where) override
    {
        // Counted before the refusal is decided, so refused and accepted cells both add to the
        // total. The exact counts expected further down depend on this.
        ++m_Asked;
        return !m_RefuseAll && !m_Refused.count({where.x, where.y});
    }
    std::set<std::pair<int32_t, int32_t>> m_Refused;
    bool m_RefuseAll = false;
    uint32_t m_Asked = 0;
};

// A map whose cells are passable (terrain type 1) where the test's predicate says so, else of
// the impassable type 2.
class TPassMap : public CBaseMap
{
public:
    using CBaseMap::CBaseMap;
    bool GetTerrainAt(const CMapLocation& where, TTerrain& terrain) override
    {
        // An empty predicate is tested first, because calling an empty std::function throws.
        // Without a predicate every cell gets type 2.
        terrain = MakeTerrain(0, m_Passable && m_Passable(where.x, where.y) ? 1 : 2);
        return true;
    }
    std::function<bool(int32_t, int32_t)> m_Passable;
};

// Replaces the fixture's hash with a TQueryHash and adds helpers that place units, create
// searchers and turn result lists into vectors.
class CRevPosHTQueriesTest : public TMapFixture
{
protected:
    CRevPosHTQueriesTest() { m_Hash.reset(new TQueryHash); }

    void TearDown() override
    {
        // Squares may still point at the map: the hash goes first.
        for (auto it = m_Elements.rbegin(); it != m_Elements.rend(); ++it)
            delete static_cast<CEngineElement*>(*it);
        m_Elements.clear();
        m_Hash.reset();
        m_PassMap.reset();
        TMapFixture::TearDown();
    }

    // The cast is unchecked and holds because the constructor put a TQueryHash into m_Hash. A test
    // that swaps in another kind of hash must not use this helper.
    CRevPosHTQueries& Hash() { return static_cast<CRevPosHTQueries&>(*m_Hash); }

    // A unit of `controller` in corporeal `state` with footprint byte `width` at (x, y).
    TTestElement* Place(CMapLocatedElement* controller, uint8_t state, int32_t x, int32_t y, uint8_t width = 0)
    {
        // The id is derived from the number of elements so far, which keeps ids distinct as the
        // list grows. Searchers count from 0x2F00 instead, so the two ranges stay apart in tests
        // of this size.
        TTestElement* unit = Make(c_UnitType, 0x2100 + static_cast<uint32_t>(m_Elements.size()));
        unit->SetCorporealState(state);
        unit->SetPositionoffsets(width, width);
        unit->ChangeController(*controller, false, false);
        // The position comes last: state, footprint and controller are already set when the unit
        // enters its square, so it is listed and marked under the right values.
        unit->SetPosition(At(x, y));
        return unit;
    }
    // Use this for elements whose square has to stay active after a deactivation pass, and Place
    // with m_Foreign for one that has to go inactive.
    TTestElement* Own(uint8_t state, int32_t x, int32_t y, uint8_t width = 0) { return Place(m_Own, state, x, y, width); }
    // An element outside the hash that looks for a place.
    TPickyElement* Seeker(uint8_t state, uint8_t width = 0, uint8_t padded = 0)
    {
        // No position is ever set here, so the searcher takes no cell and cannot block its own
        // search. It still goes into m_Elements, which is how TearDown comes to delete it.
        TPickyElement* seeker =
            new TPickyElement(TUniqueID::FromParts(0x2F00 + static_cast<uint32_t>(m_Elements.size()), 0), &m_IDs,
                              m_Hash.get());
        seeker->SetType(c_UnitType);
        seeker->SetStateAndTicking(esPresent);
        seeker->SetCorporealState(state);
        seeker->SetPositionoffsets(width, padded);
        m_Elements.push_back(seeker);
        return seeker;
    }

    static std::vector<CMapLocatedElement*> Items(TSquareElementList& list)
    {
        // The order of the list is kept, so comparing the vector with an expected one checks the
        // order of the results as well as their membership.
        std::vector<CMapLocatedElement*> items;
        for (TSquareElementList::iterator it = list.Begin(); it != list.End(); it.Next())
            items.push_back(*it);
        return items;
    }
    // The default minimum also admits squares that are not active. The call itself is expected to
    // succeed, so use this only for rectangles within the size limit; an inverted one still
    // succeeds and gives an empty list.
    std::vector<CMapLocatedElement*> InRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                            uint32_t mask = CRevPosHTQueries::c_AllLists,
                                            int32_t minimum = SQUARE_NOT_ACTIVE)
    {
        TSquareElementList list;
        EXPECT_TRUE(Hash().GetElementsInRect(list, At(x0, y0), At(x1, y1), mask, minimum));
        return Items(list);
    }

    std::unique_ptr<TPassMap> m_PassMap;
};
}  // namespace

TEST_F(CRevPosHTQueriesTest, OccupancyFollowsEachCorporealState)
{
    Own(_SMALL_CORPOREAL_, 20, 20);
    Own(_FLYING_CORPOREAL_, 24, 20);
    Own(_2X2_CORPOREAL_, 6, 4);
    // The footprint byte is spread evenly around the centre: 2 gives one cell on each side, and 4
    // gives two.
    Own(_BIG_CORPOREAL_, 40, 40, 2);  // box (39, 39) to (41, 41)
    Own(_STATIONARY_CORPOREAL_, 28, 20);
    Own(_NON_CORPOREAL_, 30, 20);
    const struct
    {
        int32_t m_X, m_Y;
        uint8_t m_State;
        bool m_Occupied;
    } cases[] = {
        {20, 20, _SMALL_CORPOREAL_, true},
        {20, 20, _STATIONARY_CORPOREAL_, true},
        {20, 20, _BIG_CORPOREAL_, true},
        {20, 20, _FLYING_CORPOREAL_, false},
        {20, 20, _NON_CORPOREAL_, false},
        {21, 20, _SMALL_CORPOREAL_, false},
        {24, 20, _FLYING_CORPOREAL_, true},
        {24, 20, _SMALL_CORPOREAL_, false},
        // The 2x2 element takes cells 5 and 6 of rows 4 and 5.
        {5, 4, _SMALL_CORPOREAL_, true},
        {6, 5, _SMALL_CORPOREAL_, true},
        {7, 4, _SMALL_CORPOREAL_, false},
        {6, 4, _2X2_CORPOREAL_, true},
        {7, 4, _2X2_CORPOREAL_, true},   // odd x: never a 2x2 place
        {8, 5, _2X2_CORPOREAL_, true},   // odd y
        {8, 4, _2X2_CORPOREAL_, false},  // cells 8, 9 of rows 4, 5
        {4, 4, _2X2_CORPOREAL_, true},   // cell 5 is taken
        {2, 2, _2X2_CORPOREAL_, false},
        // A big element is found through its box, for every ground state.
        {39, 39, _SMALL_CORPOREAL_, true},
        {41, 41, _2X2_CORPOREAL_, true},  // odd
        {40, 40, _2X2_CORPOREAL_, true},
        {42, 40, _SMALL_CORPOREAL_, false},
        {38, 40, _SMALL_CORPOREAL_, false},
        // Stationary and non-corporeal elements take no cell.
        {28, 20, _SMALL_CORPOREAL_, false},
        {30, 20, _SMALL_CORPOREAL_, false},
        // No square placed there.
        {200, 200, _SMALL_CORPOREAL_, false},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "(" << test.m_X << "," << test.m_Y << ") state " << int(test.m_State));
        // The state passed in is that of the element that would like to stand there, not of the
        // one standing there. Ground states block each other, while a flyer is blocked only by a
        // flyer, as the cases at (20, 20) and (24, 20) show.
        EXPECT_EQ(Hash().IsOccupied(At(test.m_X, test.m_Y), test.m_State), test.m_Occupied);
    }
    m_Hash->ValidateActiveList();
}

TEST_F(CRevPosHTQueriesTest, NonActiveSquaresAnswerFreeUntilActivatedWithTheirElements)
{
    // A foreign element's square stays listed, not active, after the deactivation pass.
    TTestElement* first = Place(m_Foreign, _SMALL_CORPOREAL_, 100, 100);
    // Squares are 16 cells wide, so x = 80 falls in column 5 and x = 100 in column 6. The later
    // move to (102, 100) therefore crosses into the first unit's square.
    TTestElement* second = Place(m_Foreign, _SMALL_CORPOREAL_, 80, 100);
    m_Hash->ProcessSquareDeactivations();
    CRevPosHTSquare* square = Find(100, 100);
    ASSERT_NE(square, nullptr);
    ASSERT_FALSE(square->IsActive());
    EXPECT_FALSE(Hash().IsOccupied(At(100, 100), _SMALL_CORPOREAL_));
    // Arrivals in a square that is not active set no bits.
    second->SetPosition(At(102, 100));
    ASSERT_EQ(second->GetOccupiedSquare(), square);
    ASSERT_FALSE(square->IsActive());
    EXPECT_FALSE(Hash().IsOccupied(At(102, 100), _SMALL_CORPOREAL_));
    {
        // Membership's order: the hash, then the square (activation takes the hash again).
        CCriticalSectionLock hashLock(Hash().GetLock());
        // The inner scope releases both locks before the queries that follow, the square's first
        // and then the hash's.
        CSquareLock lock(*square, slcNone);
        square->Activate();
    }
    // Activation that keeps the lists gives every listed element its bits.
    EXPECT_TRUE(Hash().IsOccupied(At(100, 100), _SMALL_CORPOREAL_));
    EXPECT_TRUE(Hash().IsOccupied(At(102, 100), _SMALL_CORPOREAL_));
    // The square is active now, so a move inside it clears the bit of the old cell and sets that
    // of the new one.
    first->SetPosition(At(101, 100));
    EXPECT_FALSE(Hash().IsOccupied(At(100, 100), _SMALL_CORPOREAL_));
    EXPECT_TRUE(Hash().IsOccupied(At(101, 100), _SMALL_CORPOREAL_));
    // Only foreign elements are in the square, so the pass makes it inactive again and the cell
    // reads as free although the unit still stands on it.
    m_Hash->ProcessSquareDeactivations();
    EXPECT_FALSE(Hash().IsOccupied(At(101, 100), _SMALL_CORPOREAL_));
}

TEST_F(CRevPosHTQueriesTest, ElementsInRectFollowTheRectangleTheMaskAndTheStates)
{
    TTestElement* a = Own(_SMALL_CORPOREAL_, 20, 20);
    TTestElement* flyer = Own(_FLYING_CORPOREAL_, 20, 20);
    TTestElement* b = Own(_SMALL_CORPOREAL_, 21, 20);
    TTestElement* ghost = Own(_NON_CORPOREAL_, 25, 25);
    TTestElement* garbage = Own(_SMALL_CORPOREAL_, 22, 22);
    // The state changes after placement, so the element stays listed in its square. That separates
    // the area query, which skips garbage, from the cell query, which reports it.
    garbage->SetStateAndTicking(esGarbage);
    // Covers (30, 30) to (34, 34): the squares (1, 1), (2, 1), (1, 2) and (2, 2).
    TTestElement* big = Own(_BIG_CORPOREAL_, 32, 32, 4);
    TTestElement* far = Own(_SMALL_CORPOREAL_, 40, 40);
    TTestElement* foreign = Place(m_Foreign, _SMALL_CORPOREAL_, 100, 100);
    m_Hash->ProcessSquareDeactivations();
    using V = std::vector<CMapLocatedElement*>;
    // Bit n of a mask selects the list of corporeal state n.
    const uint32_t small = 1u << _SMALL_CORPOREAL_;
    const struct
    {
        const char* m_Name;
        int32_t m_X0, m_Y0, m_X1, m_Y1;
        uint32_t m_Mask;
        int32_t m_Minimum;
        // Order matters here. In the spanning case big lies in four squares but is reported with
        // the first, (1, 1), and so comes before flyer; far, in square (2, 2), comes last. In the
        // missed case both squares searched hold big, so only the test against its box, which ends
        // at x = 34, keeps it out.
        V m_Expected;
    } cases[] = {
        {"one cell", 20, 20, 20, 20, CRevPosHTQueries::c_AllLists, SQUARE_NOT_ACTIVE, V{a, flyer}},
        {"lists in state order", 19, 19, 26, 26, CRevPosHTQueries::c_AllLists, SQUARE_NOT_ACTIVE,
         V{ghost, a, b, flyer}},
        {"masked", 19, 19, 26, 26, small, SQUARE_NOT_ACTIVE, V{a, b}},
        {"big by its box corner", 34, 34, 36, 36, CRevPosHTQueries::c_AllLists, SQUARE_NOT_ACTIVE, V{big}},
        {"spanning big taken once", 16, 16, 47, 47, CRevPosHTQueries::c_AllLists, SQUARE_NOT_ACTIVE,
         V{ghost, a, b, big, flyer, far}},
        {"box missed", 35, 30, 39, 39, CRevPosHTQueries::c_AllLists, SQUARE_NOT_ACTIVE, V{}},
        {"non-active square below the minimum", 100, 100, 100, 100, small, SQUARE_ACTIVE, V{}},
        {"non-active square admitted", 100, 100, 100, 100, small, SQUARE_NOT_ACTIVE, V{foreign}},
        {"inverted", 21, 21, 20, 20, CRevPosHTQueries::c_AllLists, SQUARE_NOT_ACTIVE, V{}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        EXPECT_EQ(InRect(test.m_X0, test.m_Y0, test.m_X1, test.m_Y1, test.m_Mask, test.m_Minimum), test.m_Expected);
    }
    // Garbage is never in an area, but is on its cell.
    TSquareElementList list;
    // The status returned is that of the square, and the cell query applies no garbage filter.
    EXPECT_EQ(Hash().GetElementsOnCell(At(22, 22), list, CRevPosHTQueries::c_AllLists), SQUARE_ACTIVE);
    EXPECT_EQ(Items(list), V{garbage});
    garbage->SetStateAndTicking(esPresent);
}

TEST_F(CRevPosHTQueriesTest, ElementsOnCellReportTheSquareStatus)
{
    TTestElement* a = Own(_SMALL_CORPOREAL_, 20, 20);
    TTestElement* big = Own(_BIG_CORPOREAL_, 22, 22, 2);  // (21, 21) to (23, 23)
    TTestElement* foreign = Place(m_Foreign, _SMALL_CORPOREAL_, 100, 100);
    m_Hash->ProcessSquareDeactivations();
    using V = std::vector<CMapLocatedElement*>;
    const struct
    {
        int32_t m_X, m_Y;
        uint32_t m_Mask;
        // The status describes the square and not the cell: an active square gives SQUARE_ACTIVE
        // even when nothing matches, as at (21, 20), and 0 means that no square is there.
        int32_t m_Status;
        V m_Expected;
    } cases[] = {
        {20, 20, CRevPosHTQueries::c_AllLists, SQUARE_ACTIVE, V{a}},
        {20, 20, 1u << _FLYING_CORPOREAL_, SQUARE_ACTIVE, V{}},
        {21, 20, CRevPosHTQueries::c_AllLists, SQUARE_ACTIVE, V{}},
        {23, 21, CRevPosHTQueries::c_AllLists, SQUARE_ACTIVE, V{big}},
        {100, 100, CRevPosHTQueries::c_AllLists, SQUARE_NOT_ACTIVE, V{foreign}},
        {500, 500, CRevPosHTQueries::c_AllLists, 0, V{}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "(" << test.m_X << "," << test.m_Y << ")");
        // The list starts with an element in it, so a query that failed to clear it would show up
        // in the cases that expect nothing.
        TSquareElementList list;
        (void)list.PushBack(a);  // emptied first
        EXPECT_EQ(Hash().GetElementsOnCell(At(test.m_X, test.m_Y), list, test.m_Mask), test.m_Status);
        EXPECT_EQ(Items(list), test.m_Expected);
    }
}

TEST_F(CRevPosHTQueriesTest, AreasMeetAtSquareBorders)
{
    // The four cells touch each other, but 15 and 16 lie on either side of a square border, so
    // each element is in a different square.
    TTestElement* lowLeft = Own(_SMALL_CORPOREAL_, 15, 15);
    TTestElement* lowRight = Own(_SMALL_CORPOREAL_, 16, 15);
    TTestElement* highLeft = Own(_SMALL_CORPOREAL_, 15, 16);
    TTestElement* highRight = Own(_SMALL_CORPOREAL_, 16, 16);
    using V = std::vector<CMapLocatedElement*>;
    // Square columns first, then rows.
    EXPECT_EQ(InRect(15, 15, 16, 16), (V{lowLeft, highLeft, lowRight, highRight}));
    EXPECT_EQ(InRect(16, 16, 31, 31), V{highRight});
    EXPECT_EQ(InRect(0, 0, 15, 15), V{lowLeft});
    TSquareElementList list;
    EXPECT_TRUE(Hash().GetElementsAround(At(16, 16), list, 1, CRevPosHTQueries::c_AllLists, SQUARE_ACTIVE));
    EXPECT_EQ(Items(list).size(), 4u);
    // The two numbers reach separately, the first towards lower coordinates and the second towards
    // higher ones. From (14, 14), 0 and 1 cover 14 to 15 and meet the element at (15, 15). From
    // (18, 18), 1 and 5 cover 17 to 23 and miss the one at (16, 16).
    EXPECT_TRUE(Hash().IsAreaOccupied(At(14, 14), 0, 1));
    EXPECT_FALSE(Hash().IsAreaOccupied(At(13, 13), 0, 1));
    EXPECT_TRUE(Hash().IsAreaOccupied(At(18, 18), 2, 0));
    EXPECT_FALSE(Hash().IsAreaOccupied(At(18, 18), 1, 5));
    EXPECT_EQ(Hash().FindNearestElement(At(17, 17), 2, CRevPosHTQueries::c_AllLists, SQUARE_ACTIVE), highRight);
}

TEST_F(CRevPosHTQueriesTest, AreasAreBounded)
{
    Own(_SMALL_CORPOREAL_, 20, 20);
    const int32_t r = CRevPosHTQueries::c_MaxQueryRadius;
    TSquareElementList list;
    // A span of exactly 2r between the corners is the widest accepted; one cell more is refused.
    EXPECT_TRUE(Hash().GetElementsInRect(list, At(20 - r, 20), At(20 + r, 20), CRevPosHTQueries::c_AllLists, 0));
    EXPECT_EQ(list.Size(), 1u);
    EXPECT_FALSE(Hash().GetElementsInRect(list, At(20 - r, 20), At(21 + r, 20), CRevPosHTQueries::c_AllLists, 0));
    // The difference of these two bounds does not fit in 32 signed bits, so the width check has to
    // refuse it without wrapping to a small number. A refused query also leaves the list empty,
    // though it held one element before.
    EXPECT_FALSE(Hash().GetElementsInRect(list, At(0, INT32_MIN), At(0, INT32_MAX), CRevPosHTQueries::c_AllLists, 0));
    EXPECT_TRUE(list.IsEmpty());
    // Radii and sizes from outside are clamped, not walked.
    EXPECT_TRUE(Hash().GetElementsAround(At(20, 20), list, INT32_MAX, CRevPosHTQueries::c_AllLists, 0));
    EXPECT_EQ(list.Size(), 1u);
    EXPECT_NE(Hash().FindNearestElement(At(20, 20), INT32_MAX, CRevPosHTQueries::c_AllLists, 0), nullptr);
    EXPECT_TRUE(Hash().IsAreaOccupied(At(20, 20), INT32_MAX, INT32_MAX));
    TPickyElement* seeker = Seeker(_SMALL_CORPOREAL_);
    seeker->m_RefuseAll = true;
    // Starts as a real location to show that a failed search overwrites it with NULLPOINT.
    CMapLocation result = At(1, 1);
    EXPECT_EQ(Hash().FindNearestPlace(result, *seeker, At(20, 20), INT32_MAX), NULLPOINT);
    EXPECT_EQ(result, NULLPOINT);
    const uint32_t side = 2 * r;
    // With r as the clamped reach, the spiral can cover at most the square from -r to +r, which is
    // 2r + 1 cells a side.
    EXPECT_LE(seeker->m_Asked, (side + 1) * (side + 1));
    seeker->m_Asked = 0;
    EXPECT_EQ(Hash().FindRandomPlace(result, *seeker, At(1000, 1000), INT32_MIN, INT32_MAX, INT32_MAX, false, false),
              NULLPOINT);
    // A searcher of one cell makes 100 attempts a round, and the round argument counts extra
    // rounds after the first, hence the + 1.
    EXPECT_EQ(seeker->m_Asked, 100u * (CRevPosHTQueries::c_MaxRandomRounds + 1));
}

TEST_F(CRevPosHTQueriesTest, NearestPlaceWalksTheSpiral)
{
    TPickyElement* seeker = Seeker(_SMALL_CORPOREAL_);
    // The legs are 1, 1, 2, 2, 3 and so on: one cell down, one right, two up, two left, three
    // down. Each pass refuses the cell just found, so the next answer is the next cell on the
    // walk.
    const std::pair<int32_t, int32_t> order[] = {{50, 50}, {50, 49}, {51, 49}, {51, 50}, {51, 51}, {50, 51}, {49, 51}, {49, 50}, {49, 49}, {49, 48}, {50, 48}, {51, 48}};
    for (const auto& [x, y] : order)
    {
        SCOPED_TRACE(testing::Message() << "(" << x << "," << y << ")");
        CMapLocation result;
        EXPECT_EQ(Hash().FindNearestPlace(result, *seeker, At(50, 50), 3), At(x, y));
        EXPECT_EQ(result, At(x, y));
        seeker->m_Refused.insert({x, y});
    }
    // Limit 1 tests the start and the cell below it only.
    seeker->m_Refused = {{50, 50}};
    seeker->m_Asked = 0;
    CMapLocation result;
    EXPECT_EQ(Hash().FindNearestPlace(result, *seeker, At(50, 50), 1), At(50, 49));
    seeker->m_Refused.insert({50, 49});
    EXPECT_EQ(Hash().FindNearestPlace(result, *seeker, At(50, 50), 1), NULLPOINT);
    // Occupied cells count for a corporeal element, not for a non-corporeal one.
    seeker->m_Refused.clear();
    Own(_SMALL_CORPOREAL_, 50, 50);
    EXPECT_EQ(Hash().FindNearestPlace(result, *seeker, At(50, 50), 3), At(50, 49));
    EXPECT_EQ(Hash().FindNearestPlace(result, *Seeker(_NON_CORPOREAL_), At(50, 50), 3), At(50, 50));
    // The small unit on the start cell does not block a flyer, so the start itself is returned.
    EXPECT_EQ(Hash().FindNearestPlace(result, *Seeker(_FLYING_CORPOREAL_), At(50, 50), 3), At(50, 50));
}

TEST_F(CRevPosHTQueriesTest, BigElementsNeedTheirWholePaddedFootprint)
{
    // Footprint byte 2 (cells -1 to +1), padded byte 4 (cells -2 to +2).
    TPickyElement* building = Seeker(_BIG_CORPOREAL_, 2, 4);
    Own(_SMALL_CORPOREAL_, 52, 50);
    const struct
    {
        int32_t m_X, m_Y;
        bool m_Footprint;
        bool m_Expected;
    } cases[] = {
        {50, 50, true, true},    // (52, 50) is outside -1..+1
        {50, 50, false, false},  // but inside -2..+2
        {51, 50, true, false},
        {46, 50, false, true},
        {50, 53, false, true},
        {50, 52, false, false},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "(" << test.m_X << "," << test.m_Y << ") footprint " << test.m_Footprint);
        // For CanPlace, true means the plain footprint. At (50, 50) that covers columns 49 to 51
        // and misses the unit at 52, while the padded one covers 48 to 52 and hits it.
        EXPECT_EQ(Hash().CanPlace(*building, At(test.m_X, test.m_Y), test.m_Footprint), test.m_Expected);
        // The flag has the opposite sense here, where true asks for the padded footprint, so it is
        // negated to test the same cells as the line before.
        EXPECT_TRUE(Hash().CanPlaceIgnoringOccupancy(*building, At(test.m_X, test.m_Y), !test.m_Footprint));
    }
    // A refused cell anywhere in the footprint refuses the place, with or without occupancy.
    building->m_Refused.insert({48, 48});
    EXPECT_FALSE(Hash().CanPlaceIgnoringOccupancy(*building, At(50, 50), true));
    EXPECT_TRUE(Hash().CanPlaceIgnoringOccupancy(*building, At(50, 50), false));
    // The big spiral turns the other way (y sign +1) and tests the start first.
    building->m_Refused.clear();
    CMapLocation result;
    EXPECT_EQ(Hash().FindNearestPlace(result, *building, At(46, 50), 4), At(46, 50));
    // The plain footprint would fit at the start, so this failure shows that the search uses the
    // padded one.
    EXPECT_EQ(Hash().FindNearestPlace(result, *building, At(50, 50), 2), NULLPOINT);
    // The walk goes (50, 51), (51, 51), (51, 50), (51, 49), (50, 49), (49, 49). While x is 50 or
    // more the padded box includes column 52 and the unit's row; at x = 49 it ends at column 51.
    // Turning the other way would have given (49, 51) instead.
    EXPECT_EQ(Hash().FindNearestPlace(result, *building, At(50, 50), 3), At(49, 49));
}

TEST_F(CRevPosHTQueriesTest, NearestElementTakesTheSmallestDistanceWithinTheSize)
{
    TTestElement* four = Own(_SMALL_CORPOREAL_, 50, 54);
    TTestElement* three = Own(_SMALL_CORPOREAL_, 53, 50);
    TTestElement* outside = Own(_SMALL_CORPOREAL_, 56, 50);
    (void)outside;
    EXPECT_EQ(Hash().FindNearestElement(At(50, 50), 10, CRevPosHTQueries::c_AllLists, SQUARE_ACTIVE), three);
    three->SetPosition(At(50, 60));
    EXPECT_EQ(Hash().FindNearestElement(At(50, 50), 10, CRevPosHTQueries::c_AllLists, SQUARE_ACTIVE), four);
    // Equal distance: the earlier found (column first) wins.
    TTestElement* left = Own(_SMALL_CORPOREAL_, 46, 50);
    // Both candidates are 4 cells away. The one at x = 46 is in square column 2 and the one at x =
    // 50 in column 3, so left is found first although it was placed later.
    EXPECT_EQ(Hash().FindNearestElement(At(50, 50), 10, CRevPosHTQueries::c_AllLists, SQUARE_ACTIVE), left);
    EXPECT_EQ(Hash().FindNearestElement(At(50, 50), 10, 1u << _FLYING_CORPOREAL_, SQUARE_ACTIVE), nullptr);
    EXPECT_EQ(Hash().FindNearestElement(At(50, 50), 0, CRevPosHTQueries::c_AllLists, SQUARE_ACTIVE), nullptr);
}

TEST_F(CRevPosHTQueriesTest, RandomPlacesStayInTheBandAndAvoidTakenCells)
{
    // Fills the odd rows from 45 to 55 and leaves the even ones free, so a random pick near the
    // centre often lands on a taken cell and has to be tried again.
    for (int32_t x = 45; x <= 55; ++x)
        for (int32_t y = 45; y <= 55; y += 2)
            Own(_SMALL_CORPOREAL_, x, y);
    TPickyElement* seeker = Seeker(_SMALL_CORPOREAL_);
    const struct
    {
        int32_t m_Minimum, m_Maximum;
    } cases[] = {{2, 5}, {0, 1}, {4, 4}, {6, 3}, {-5, -1}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.m_Minimum << " to " << test.m_Maximum);
        CMapLocation result;
        const CMapLocation found =
            Hash().FindRandomPlace(result, *seeker, At(50, 50), test.m_Minimum, test.m_Maximum, 0, false, false);
        ASSERT_NE(found, NULLPOINT);
        EXPECT_EQ(found, result);
        EXPECT_FALSE(Hash().IsOccupied(found, _SMALL_CORPOREAL_));
        const int32_t minimum = std::max(test.m_Minimum, 0);
        // The lower bound is included and the upper one is not, and the band is at least one ring
        // wide. So {4, 4} becomes distance 4 only, {6, 3} distance 6 only, and {-5, -1} just the
        // start cell.
        const int32_t maximum = std::max(test.m_Maximum, minimum + 1);
        EXPECT_GE(found.DistanceLMax(At(50, 50)), minimum);
        EXPECT_LT(found.DistanceLMax(At(50, 50)), maximum);
    }
    // Nothing acceptable: every round's attempts, then NULLPOINT.
    seeker->m_RefuseAll = true;
    seeker->m_Asked = 0;
    CMapLocation result;
    EXPECT_EQ(Hash().FindRandomPlace(result, *seeker, At(200, 200), 0, 3, 2, false, false), NULLPOINT);
    // Two extra rounds make three, of 100 attempts each.
    EXPECT_EQ(seeker->m_Asked, 300u);
    // A building makes 20 attempts a round, each a whole footprint check.
    TPickyElement* building = Seeker(_BIG_CORPOREAL_, 2, 2);
    building->m_RefuseAll = true;
    EXPECT_EQ(Hash().FindRandomPlace(result, *building, At(200, 200), 0, 3, -1, false, false), NULLPOINT);
    // A round count of -1 gives no rounds at all, so nothing is asked.
    EXPECT_EQ(building->m_Asked, 0u);
    EXPECT_EQ(Hash().FindRandomPlace(result, *building, At(200, 200), 0, 3, 0, false, false), NULLPOINT);
    // One round of 20 attempts gives 20 questions and not 20 times 9, because the first refused
    // cell ends the footprint check.
    EXPECT_EQ(building->m_Asked, 20u);
    // The flag picks the padded footprint for the occupancy check too: 5 x 5 cells, else 3 x 3.
    TPickyElement* padded = Seeker(_BIG_CORPOREAL_, 2, 4);
    EXPECT_NE(Hash().FindRandomPlace(result, *padded, At(200, 200), 0, 3, 0, false, true), NULLPOINT);
    // Every cell is acceptable and the area is empty, so the first attempt succeeds after asking
    // once for each cell of the footprint.
    EXPECT_EQ(padded->m_Asked, 25u);
    padded->m_Asked = 0;
    EXPECT_NE(Hash().FindRandomPlace(result, *padded, At(200, 200), 0, 3, 0, false, false), NULLPOINT);
    EXPECT_EQ(padded->m_Asked, 9u);
}

TEST_F(CRevPosHTQueriesTest, NearestPassableCellReadsTheCachedTerrain)
{
    m_PassMap = std::make_unique<TPassMap>(TUniqueID::FromParts(3, 0), false);
    TMovementCostTable costs;
    // Only terrain type 1 is given a cost; type 2, which the map returns elsewhere, keeps its
    // default entry and counts as impassable.
    costs[1].m_Cost = 100;
    TTerrainEquivalenceTable classes;
    m_PassMap->SetMovementTables(&costs, &classes, 0, 0);
    CMapLocation result;
    const CMapLocation start(m_PassMap.get(), 40, 40);
    // Nothing passable: the spiral ends.
    EXPECT_EQ(Hash().FindNearestPassableCell(result, 0, start, 3), NULLPOINT);
    // Squares placed from now on take the new terrain.
    const CMapLocation start2(m_PassMap.get(), 72, 72);
    m_PassMap->m_Passable = [](int32_t x, int32_t y) { return x == 74 && y == 73; };
    EXPECT_EQ(Hash().FindNearestPassableCell(result, 0, start2, 1), NULLPOINT);  // spiral of 2 legs
    EXPECT_EQ(Hash().FindNearestPassableCell(result, 0, start2, 2), CMapLocation(m_PassMap.get(), 74, 73));
    EXPECT_EQ(result, CMapLocation(m_PassMap.get(), 74, 73));
    // Limit 0 still tests the start cell, which is passable.
    EXPECT_EQ(Hash().FindNearestPassableCell(result, 0, CMapLocation(m_PassMap.get(), 74, 73), 0),
              CMapLocation(m_PassMap.get(), 74, 73));
    // A location that is not on a map finds nothing.
    EXPECT_EQ(Hash().FindNearestPassableCell(result, 0, At(74, 73), 5), NULLPOINT);
}

TEST_F(CRevPosHTQueriesTest, CorporealChangesMoveBitsAndLists)
{
    TTestElement* unit = Own(_SMALL_CORPOREAL_, 20, 20);
    using V = std::vector<CMapLocatedElement*>;
    // The change has to move the unit to another list and also swap its occupancy bits, so both
    // are checked: the cell becomes free for ground units and taken for flyers.
    Hash().ChangeCorporealState(*unit, _FLYING_CORPOREAL_);
    EXPECT_EQ(unit->GetCorporealState(), _FLYING_CORPOREAL_);
    EXPECT_FALSE(Hash().IsOccupied(At(20, 20), _SMALL_CORPOREAL_));
    EXPECT_TRUE(Hash().IsOccupied(At(20, 20), _FLYING_CORPOREAL_));
    EXPECT_EQ(InRect(20, 20, 20, 20, 1u << _FLYING_CORPOREAL_), V{unit});
    Hash().ChangeCorporealState(*unit, _2X2_CORPOREAL_);
    // The 2x2 shape reaches one column to the left and one row up from its position, so (19, 21)
    // is its far corner.
    EXPECT_TRUE(Hash().IsOccupied(At(19, 21), _SMALL_CORPOREAL_));
    EXPECT_FALSE(Hash().IsOccupied(At(20, 20), _FLYING_CORPOREAL_));
    m_Hash->ValidateActiveList();
}
