/*
 * Tests the hash that keeps one square per block of 8192 by 8192 cells, with a count of recent
 * increments in each. The fixture builds a hash of 16 squares beside the main one and lets the
 * tests set the timer's tick by hand. GetCountySquare takes cell coordinates and places a square
 * when it has none, while FindSquare only looks and wants coordinates already shifted right by 9.
 * The pool does not grow, so one county too many takes over a placed square, and a pointer kept
 * from before then stands for another county.
 */
#include <cstdint>
#include <set>
#include "bedrock/map/CCountyRevPos.h"
#include "bedrock/map/tests/TMapFixture.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "platform/clock/CClock.h"

namespace
{
// A county hash of the sizes a role's allocation section gives by default (16 squares,
// 2^4 buckets) beside the fixture's main hash.
class CCountyRevPosTest : public TMapFixture
{
protected:
    static constexpr uint32_t c_Squares = 16;
    static constexpr uint32_t c_LogBuckets = 4;

    void SetUp() override
    {
        TMapFixture::SetUp();
        m_County.reset(new CCountyRevPos(c_Squares, c_LogBuckets, CCountyRevPos::c_CountySquareSize));
        ASSERT_TRUE(m_County->InitSquares());
        // Increment and GetRecentCount take no tick as an argument, so the timer has to hang in
        // m_Core before a test uses either.
        m_Core.m_Timer = &m_Timer;
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: m_Core must not keep the address of m_Timer, which dies with
        // this fixture, and the county hash goes before the base fixture is taken down.
        m_Core.m_Timer = nullptr;
        m_County.reset();
        TMapFixture::TearDown();
    }

    // Where the county square of (x, y) sits in the county hash's own coordinates.
    CMapLocation Scaled(int32_t x, int32_t y) const { return CMapLocation(m_Map, x >> 9, y >> 9); }

    void AtTick(uint32_t tick) { m_Timer.SetCurrentTimeTick(tick); }

    // Must stay declared before m_Timer, whose initializer takes its address; members are
    // destroyed in reverse order, so the clock outlives the timer.
    CVirtualClock m_Clock;
    CHighLevelTimer m_Timer{&m_Clock, TAILoadSettings{}};
    std::unique_ptr<CCountyRevPos> m_County;
};
}  // namespace

TEST_F(CCountyRevPosTest, BuiltWithTheCountySizesAndEmpty)
{
    EXPECT_EQ(m_County->GetSizeOfSquareDataTable(), c_Squares);
    EXPECT_EQ(m_County->GetBucketCount(), 1u << c_LogBuckets);
    EXPECT_EQ(m_County->GetSquareSize(), static_cast<uint32_t>(sizeof(CCountySquare)));
    EXPECT_EQ(m_County->GetNonActiveSquareCount(), c_Squares);
    EXPECT_EQ(m_County->FindSquare(Scaled(0, 0)), nullptr);
    m_County->ValidateActiveList();
    EXPECT_EQ(m_County->GetNonActiveSquareCount(), c_Squares);
}

// A county number is the cell coordinate shifted right by 13. The shift rounds down, so -1 and
// -8192 both give -1 and -8193 gives -2; a division by 8192 would put cell -1 into county 0.
TEST_F(CCountyRevPosTest, OneSquarePerBlockOf8192CellsWithArithmeticShifts)
{
    struct TCase
    {
        const char* m_Name;
        CMapLocation m_A;
        CMapLocation m_B;
        bool m_Same;
    };
    // The rows name eight different counties, fewer than the 16 squares, so nothing is recycled
    // while the loop runs and pointers can be compared.
    const TCase cases[] = {
        {"corners of the first county", At(0, 0), At(8191, 8191), true},
        {"x border 8191 / 8192", At(8191, 0), At(8192, 0), false},
        {"y border 8191 / 8192", At(0, 8191), At(0, 8192), false},
        {"inside the second county", At(8192, 100), At(16383, 8000), true},
        {"cell -1 is in county -1", At(-1, -1), At(-8192, -8192), true},
        {"cells -1 and 0 differ", At(-1, 0), At(0, 0), false},
        {"x border -8192 / -8193", At(-8192, 0), At(-8193, 0), false},
        {"far cells", At(INT32_MAX, INT32_MIN), At(INT32_MAX - 8191, INT32_MIN + 8191), true},
        {"same cell, other map", At(5, 5), CMapLocation(m_OtherMap, 5, 5), false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CRevPosHTSquare* a = m_County->GetCountySquare(c.m_A);
        CRevPosHTSquare* b = m_County->GetCountySquare(c.m_B);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a == b, c.m_Same);
        EXPECT_EQ(a->GetSquareX(), c.m_A.x >> 13);
        EXPECT_EQ(a->GetSquareY(), c.m_A.y >> 13);
        EXPECT_EQ(a->GetMap(), c.m_A.Map);
        EXPECT_FALSE(a->IsActive());
        // The shift by 9 leaves four of the 13 bits to go: cell 8191 becomes 15, still county 0,
        // and cell 8192 becomes 16, the first of county 1.
        EXPECT_EQ(m_County->FindSquare(CMapLocation(c.m_A.Map, c.m_A.x >> 9, c.m_A.y >> 9)), a);
    }
    // The main hash is not touched.
    EXPECT_EQ(m_Hash->FindSquare(At(0, 0)), nullptr);
}

TEST_F(CCountyRevPosTest, SeventeenthCountyRecyclesTheOldestSquareWithoutGrowing)
{
    std::set<CRevPosHTSquare*> distinct;
    CRevPosHTSquare* first = nullptr;
    for (int32_t i = 0; i < static_cast<int32_t>(c_Squares); ++i)
    {
        CRevPosHTSquare* square = m_County->GetCountySquare(At(i * 8192, 0));
        if (i == 0)
            first = square;
        distinct.insert(square);
    }
    EXPECT_EQ(distinct.size(), c_Squares);
    // Asking again for a placed county neither moves nor recycles anything.
    EXPECT_EQ(m_County->GetCountySquare(At(100, 100)), first);

    // The row of 16 counties has filled the pool. County (0, 0) was placed first and the repeated
    // lookup did not renew it; had it done so, county (1, 0) would be the one lost here.
    CRevPosHTSquare* seventeenth = m_County->GetCountySquare(At(0, 8192));
    EXPECT_EQ(seventeenth, first);
    EXPECT_EQ(m_County->FindSquare(Scaled(0, 0)), nullptr);
    EXPECT_EQ(m_County->FindSquare(Scaled(0, 8192)), seventeenth);
    EXPECT_NE(m_County->FindSquare(Scaled(8192, 0)), nullptr);
    EXPECT_EQ(m_County->GetPoolGrowthCount(), 0u);
    EXPECT_EQ(m_County->GetSizeOfSquareDataTable(), c_Squares);
    // Placed squares still count as non-active, so the number stays at 16 although each square now
    // has a county.
    EXPECT_EQ(m_County->GetNonActiveSquareCount(), c_Squares);
}

TEST_F(CCountyRevPosTest, ElementsNeverEnterTheCountyHash)
{
    TTestElement* unit = Make(c_UnitType, 0x2100);
    // EXPECT_DEATH runs the call in a child process and matches the text against its error output,
    // so this process goes on unchanged to the second call.
    EXPECT_DEATH(m_County->AddElement(*unit), "DONT CALL THIS FUNCTION");
    EXPECT_DEATH(m_County->RemoveElement(*unit), "DONT CALL THIS FUNCTION");
}

TEST_F(CCountyRevPosTest, SquaresAreCountySquaresEvenWhenBuiltWithTheBaseSquareSize)
{
    CCountyRevPos small(2, 1, sizeof(CRevPosHTSquare));
    ASSERT_TRUE(small.InitSquares());
    EXPECT_EQ(small.GetSquareSize(), static_cast<uint32_t>(sizeof(CCountySquare)));
    CCountySquare* square = small.GetCountySquare(At(0, 0));
    // The cast to the base comes first because a dynamic_cast to the pointer's own type would
    // succeed without looking at the object.
    ASSERT_NE(dynamic_cast<CCountySquare*>(static_cast<CRevPosHTSquare*>(square)), nullptr);
    square->Increment();
    EXPECT_EQ(square->GetRecentCount(), 1u);
}

TEST_F(CCountyRevPosTest, CountOnlyCoversTheLast500TicksAfterTheLastIncrement)
{
    struct TCase
    {
        const char* m_Name;
        uint32_t m_IncrementTick;
        uint32_t m_ReadTick;
        uint32_t m_Expected;
    };
    // The age is an unsigned 32-bit difference, which survives the wrap: from 0xFFFFFF00 to 0 is
    // 256 ticks, and 0xF4 adds 244, which makes exactly 500. One tick more, 0xF5, is too old.
    const TCase cases[] = {
        {"same tick", 1000, 1000, 1},
        {"500 ticks later", 1000, 1500, 1},
        {"501 ticks later", 1000, 1501, 0},
        {"across the tick counter's wrap", 0xFFFFFF00u, 0xF4u, 1},
        {"501 ticks across the wrap", 0xFFFFFF00u, 0xF5u, 0},
    };
    int32_t county = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Each row gets a county of its own, so its count starts at zero whatever the row before
        // left behind.
        CCountySquare* square = m_County->GetCountySquare(At(county++ * 8192, 0));
        EXPECT_EQ(square->GetRecentCount(), 0u);
        AtTick(c.m_IncrementTick);
        square->Increment();
        EXPECT_EQ(square->GetLastIncrementTick(), c.m_IncrementTick);
        AtTick(c.m_ReadTick);
        EXPECT_EQ(square->GetRecentCount(), c.m_Expected);
    }
}

TEST_F(CCountyRevPosTest, IncrementsAddUpAndAStaleCountStaysDroppedUntilTheNextIncrement)
{
    CCountySquare* square = m_County->GetCountySquare(At(100, 100));
    AtTick(900);
    square->Increment();
    AtTick(1000);
    square->Increment();
    square->Increment();
    EXPECT_EQ(square->GetRecentCount(), 3u);
    EXPECT_EQ(m_County->GetCountySquare(At(8191, 0))->GetRecentCount(), 3u);  // same county
    EXPECT_EQ(m_County->GetCountySquare(At(8192, 0))->GetRecentCount(), 0u);  // next county

    // The last increment was at 1000, so this is 501 ticks later and all three go together,
    // including the one from 900; the window is measured from the last increment, not from each.
    AtTick(1501);
    EXPECT_EQ(square->GetRecentCount(), 0u);
    // Going back to an earlier tick does not bring the old count back.
    AtTick(1400);
    // Tick 1400 is only 400 past the last increment, so the zero shows that the read at 1501
    // dropped the count itself.
    EXPECT_EQ(square->GetRecentCount(), 0u);
    AtTick(1600);
    square->Increment();
    EXPECT_EQ(square->GetRecentCount(), 1u);
    EXPECT_FALSE(square->IsActive());
}

TEST_F(CCountyRevPosTest, ARecycledSquareStartsItsNewCountyAtZero)
{
    AtTick(1000);
    CCountySquare* first = m_County->GetCountySquare(At(0, 0));
    first->Increment();
    first->Increment();
    for (int32_t i = 1; i < static_cast<int32_t>(c_Squares); ++i)
        m_County->GetCountySquare(At(i * 8192, 0))->Increment();

    CCountySquare* seventeenth = m_County->GetCountySquare(At(0, 8192));
    ASSERT_EQ(seventeenth, first);
    // The tick is still 1000, so a count carried over from county (0, 0) would be recent enough to
    // show as 2.
    EXPECT_EQ(seventeenth->GetRecentCount(), 0u);
    EXPECT_EQ(seventeenth->GetLastIncrementTick(), 0u);
    // The squares that were not recycled keep their counts.
    EXPECT_EQ(m_County->GetCountySquare(At(8192, 0))->GetRecentCount(), 1u);
}
