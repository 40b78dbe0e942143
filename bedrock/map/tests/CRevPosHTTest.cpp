/*
 * Exercises the spatial hash from placing a square to recycling it, on a pool of 16 squares of 16
 * x 16 cells. Giving a unit a position lists it in a square. An own soldier also activates that
 * square and its eight neighbours, which carry near bits pointing back at it. Activations and
 * departures queue squares on a stack, and a square stays active until ProcessSquareDeactivations
 * works that stack off, so the tests run the pass before they count non-active squares or look for
 * a release. The last tests run look-ups and placing against a second thread.
 */
#include <atomic>
#include <set>
#include <thread>
#include "bedrock/map/tests/TMapFixture.h"

namespace
{
class CRevPosHTTest : public TMapFixture
{
};

// One row of the near-bit table. The bit is seen from the neighbour: the square west of the
// soldier, (1, 2), gets bit 4, and the one east of it, (3, 2), gets bit 3.
struct TNeighbour
{
    int32_t m_SquareX;
    int32_t m_SquareY;
    // A bit number, not a mask: the test compares the square's near bits with 1u << m_Bit.
    uint32_t m_Bit;
};
// Around a soldier in square (2, 2): which neighbour receives which near bit.
const TNeighbour c_Neighbours[] = {{3, 1, 0}, {2, 1, 1}, {1, 1, 2}, {3, 2, 3}, {1, 2, 4}, {3, 3, 5}, {2, 3, 6}, {1, 3, 7}};
}  // namespace

TEST_F(CRevPosHTTest, CellsOfOneBlockShareASquareAndShiftsAreArithmetic)
{
    struct TCase
    {
        const char* m_Name;
        CMapLocation m_A;
        CMapLocation m_B;
        bool m_Same;
    };
    // The shift by 4 rounds toward minus infinity, so cells -16 to -1 form square -1. A division
    // by 16 would put -1 and 0 together in square 0.
    const TCase cases[] = {
        {"two cells of one block", At(3, 3), At(15, 15), true},
        {"x border 15 / 16", At(15, 1), At(16, 1), false},
        {"y border 15 / 16", At(1, 15), At(1, 16), false},
        {"cell -1 is square -1", At(-1, 5), At(-16, 5), true},
        {"cell -1 and 0 differ", At(-1, 5), At(0, 5), false},
        {"same cell, other map", At(3, 3), CMapLocation(m_OtherMap, 3, 3), false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // GetSquare places a square where none exists yet, while FindSquare only looks. The later
        // FindSquare therefore shows that the placed square is linked into its bucket.
        CRevPosHTSquare* a = m_Hash->GetSquare(c.m_A, false);
        CRevPosHTSquare* b = m_Hash->GetSquare(c.m_B, false);
        EXPECT_EQ(a == b, c.m_Same);
        EXPECT_EQ(a->GetSquareX(), c.m_A.x >> 4);
        EXPECT_EQ(m_Hash->FindSquare(c.m_A), a);
    }
    EXPECT_EQ(m_Hash->GetSquare(At(-1, 5), false)->GetSquareX(), -1);
}

TEST_F(CRevPosHTTest, BucketDependsOnTheMapIdNotItsAddress)
{
    // Same id, other object: same bucket. Same cell, other id: (almost surely) another one.
    CIDToPointerConverter otherTable;
    // The twin has the id of the fixture's first map but another address, so a bucket computed
    // from the pointer would normally differ here.
    TTestElement twin(TUniqueID::FromParts(1, 0), &otherTable, m_Hash.get());
    EXPECT_EQ(m_Hash->GetBucket(At(40, 40)), m_Hash->GetBucket(CMapLocation(&twin, 40, 40)));
    EXPECT_LT(m_Hash->GetBucket(At(40, 40)), m_Hash->GetBucketCount());
}

TEST_F(CRevPosHTTest, OwnSoldierActivatesItsSquareAndMarksTheEightNeighbours)
{
    // Cell 40 lies in square 40 >> 4 = 2, so the soldier's home is (2, 2), the centre of the
    // neighbour table.
    TTestElement* soldier = Unit(m_Own, 40, 40);
    CRevPosHTSquare* home = Find(40, 40);
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->IsActive());
    EXPECT_EQ(home->GetMySoldierNum(), 1);
    // A soldier marks the squares around it, not its own, so home has no near bit.
    EXPECT_EQ(home->GetNearSquares(), 0u);
    EXPECT_EQ(soldier->GetOccupiedSquare(), home);
    EXPECT_TRUE(soldier->IsInMySoldierSquare());
    for (const TNeighbour& n : c_Neighbours)
    {
        SCOPED_TRACE(n.m_Bit);
        CRevPosHTSquare* square = Find(n.m_SquareX * 16, n.m_SquareY * 16);
        ASSERT_NE(square, nullptr);
        EXPECT_TRUE(square->IsActive());
        EXPECT_EQ(square->GetNearSquares(), 1u << n.m_Bit);
        EXPECT_EQ(square->GetMySoldierNum(), 0);
    }
    // Home and its eight neighbours are active, which leaves 7 of the 16 squares free.
    EXPECT_EQ(m_Hash->GetNonActiveSquareCount(), 16u - 9u);
    // Active squares with soldiers or near bits survive the deactivation pass.
    m_Hash->ProcessSquareDeactivations();
    EXPECT_EQ(m_Hash->GetNonActiveSquareCount(), 16u - 9u);
    EXPECT_EQ(m_Hash->GetDeactivationArraySize(), 0u);
    m_Hash->ValidateActiveList();
}

TEST_F(CRevPosHTTest, LeavingSoldierDeactivatesThroughTheStackAndSquaresRecycleOldestFirst)
{
    TTestElement* soldier = Unit(m_Own, 40, 40);
    // The departure only queues the squares. They become non-active in the pass below, which
    // brings the count from 7 back to 16.
    soldier->SetPosition(At(5, 0));  // y 0: leaves the hash
    EXPECT_FALSE(soldier->IsInRevPos());
    EXPECT_GT(m_Hash->GetDeactivationArraySize(), 0u);
    m_Hash->ProcessSquareDeactivations();
    EXPECT_EQ(m_Hash->GetNonActiveSquareCount(), 16u);
    m_Hash->ValidateActiveList();
    // Released squares stay findable until their memory is needed.
    ASSERT_NE(Find(40, 40), nullptr);
    // The front of this list is the next square to be reused. It is copied before the placements
    // because each of them changes the list.
    const std::vector<CRevPosHTSquare*> order = m_Hash->GetNonActiveSquares();
    ASSERT_EQ(order.size(), 16u);
    std::vector<CMapLocation> formerPlaces;
    for (CRevPosHTSquare* square : order)
        formerPlaces.push_back(square->GetSquareLocation());
    // The seven squares never placed go first, then the released ones in release order.
    for (uint32_t i = 0; i < 9; ++i)
    {
        // Steps of 16 cells give each placement a new square, from column 62 on, so nine list
        // entries are used up.
        CRevPosHTSquare* placed = m_Hash->GetSquare(At(1000 + 16 * int32_t(i), 1000), false);
        EXPECT_EQ(placed, order[i]) << i;
    }
    // Entries 0 to 6 had no former place. Entries 7 and 8 had one, and it must be gone from the
    // chains once their memory serves another place.
    for (uint32_t i = 7; i < 9; ++i)
        EXPECT_EQ(m_Hash->FindSquare(formerPlaces[i]), nullptr) << "recycled " << i;
    for (uint32_t i = 9; i < 16; ++i)
        EXPECT_EQ(m_Hash->FindSquare(formerPlaces[i]), order[i]) << "kept " << i;
}

TEST_F(CRevPosHTTest, ASoldierBouncingWithinOnePassQueuesEachSquareOnce)
{
    // A kill that evicts many elements moves them to and fro before the pass runs; more
    // moves than the stack holds must not overflow it.
    TTestElement* soldier = Unit(m_Own, 40, 40);
    // Empties the stack of the first nine activations, so the later count comes from the bouncing
    // alone.
    m_Hash->ProcessSquareDeactivations();
    // Cells 72 and 40 lie in columns 4 and 2. Their neighbourhoods cover columns 3 to 5 and 1 to
    // 3, which makes 5 x 3 = 15 different squares and still fits the pool.
    for (uint32_t i = 0; i < MAX_DEACTIVATIONS_PER_ELEMENT / 4; ++i)
        soldier->SetPosition(At(i % 2 ? 40 : 72, 40));
    // Squares 1..5 x 1..3 are all there are to queue.
    EXPECT_LE(m_Hash->GetDeactivationArraySize(), 15u);
    m_Hash->ProcessSquareDeactivations();
    m_Hash->ValidateActiveList();
    // The soldier still holds nine active squares at this point, and its departure must give back
    // exactly those.
    const uint32_t afterBouncing = m_Hash->GetNonActiveSquareCount();
    // The squares queued before are queued again after the pass and handled again.
    soldier->SetPosition(At(5, 0));
    EXPECT_GT(m_Hash->GetDeactivationArraySize(), 0u);
    m_Hash->ProcessSquareDeactivations();
    EXPECT_EQ(m_Hash->GetNonActiveSquareCount(), afterBouncing + 9u);
    m_Hash->ValidateActiveList();
}

TEST_F(CRevPosHTTest, ForeignElementActivatesItsSquareUntilTheNextPassThenStaysListed)
{
    // Square (6, 6). A foreign element adds neither a soldier nor near bits, so nothing keeps the
    // square active through a pass.
    TTestElement* foreign = Unit(m_Foreign, 100, 100);
    CRevPosHTSquare* square = Find(100, 100);
    ASSERT_NE(square, nullptr);
    EXPECT_TRUE(square->IsActive());
    EXPECT_EQ(square->GetMySoldierNum(), 0);
    EXPECT_EQ(Find(116, 100), nullptr);  // no near marking for foreign elements
    m_Hash->ProcessSquareDeactivations();
    EXPECT_FALSE(square->IsActive());
    // Deactivation leaves the lists alone: the element is still in the hash, but no longer in an
    // active square.
    EXPECT_TRUE(foreign->IsInRevPos());
    EXPECT_EQ(foreign->GetOccupiedSquare(), square);
    EXPECT_FALSE(foreign->IsInActiveSquare());
}

TEST_F(CRevPosHTTest, NeighbourMarkedNearWhileNotActiveIsClearedOnActivation)
{
    TTestElement* foreign = Unit(m_Foreign, 56, 40);  // square (3, 2)
    // The square goes non-active with the foreign unit still listed, which is the state the next
    // placement has to clean up.
    m_Hash->ProcessSquareDeactivations();
    ASSERT_TRUE(foreign->IsInRevPos());
    (void)Unit(m_Own, 40, 40);  // (3, 2) is its neighbour
    EXPECT_TRUE(Find(56, 40)->IsActive());
    EXPECT_EQ(Find(56, 40)->GetNearSquares(), 1u << 3);
    EXPECT_FALSE(foreign->IsInRevPos());  // the stale contents went
}

TEST_F(CRevPosHTTest, SpanningElementIsListedInEveryCornerSquare)
{
    // Width 4 reaches 2 cells either way, so the corners lie at 28 and 32, on both sides of the
    // border between squares 1 and 2 on each axis.
    TTestElement* big = Unit(m_Own, 30, 30, 4);
    EXPECT_TRUE(big->IsBigElement());
    EXPECT_FALSE(big->OccupiesSingleSquare());
    // With more than one square there is no single answer, so the getter returns null and callers
    // must go through the corners.
    EXPECT_EQ(big->GetOccupiedSquare(), nullptr);
    EXPECT_EQ(big->GetNumberOfOccupiedSquares(), 4);
    const int32_t corners[4][2] = {{28, 28}, {32, 28}, {28, 32}, {32, 32}};
    std::set<CRevPosHTSquare*> squares;
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(big->GetCorner(i), At(corners[i][0], corners[i][1]));
        CRevPosHTSquare* square = Find(corners[i][0], corners[i][1]);
        ASSERT_NE(square, nullptr);
        // The soldier counts once in each of the four squares, so leaving has to undo all four.
        EXPECT_EQ(square->GetMySoldierNum(), 1);
        EXPECT_EQ(square->GetList(_SMALL_CORPOREAL_).Size(), 1u);
        squares.insert(square);
    }
    EXPECT_EQ(squares.size(), 4u);
    big->SetPosition(At(1, 0));
    EXPECT_EQ(big->GetNumberOfOccupiedSquares(), 0);
    for (CRevPosHTSquare* square : squares)
        EXPECT_EQ(square->GetList(_SMALL_CORPOREAL_).Size(), 0u);
    m_Hash->ProcessSquareDeactivations();
    // Four home squares with their neighbours cover columns and rows 0 to 3, exactly the 16
    // squares of the pool, so it need not grow.
    EXPECT_EQ(m_Hash->GetNonActiveSquareCount(), 16u);
}

TEST_F(CRevPosHTTest, BigElementInsideOneSquareIsASingleSquareElement)
{
    // The corners at 38 and 42 both fall in square 2 (cells 32 to 47). The number of squares
    // decides here, not the width.
    TTestElement* big = Unit(m_Foreign, 40, 40, 4);
    EXPECT_TRUE(big->OccupiesSingleSquare());
    EXPECT_EQ(big->GetNumberOfOccupiedSquares(), 1);
}

TEST_F(CRevPosHTTest, MovingAcrossASquareBorderMovesTheSoldierAndTheNearMarks)
{
    TTestElement* soldier = Unit(m_Own, 20, 20);
    CRevPosHTSquare* old = Find(20, 20);
    // A step inside square (1, 1) changes the position but must queue nothing.
    m_Hash->MoveElement(*soldier, At(21, 22));
    EXPECT_EQ(soldier->GetPosition(), At(21, 22));
    EXPECT_EQ(old->GetMySoldierNum(), 1);
    EXPECT_EQ(m_Hash->GetDeactivationArraySize(), 9u);  // only the activations so far

    // Cell 33 is in column 2, so the neighbourhood shifts from columns 0 to 2 to columns 1 to 3.
    // Column 0 loses its last mark and column 3 gains one.
    m_Hash->MoveElement(*soldier, At(33, 22));
    CRevPosHTSquare* now = Find(33, 22);
    ASSERT_NE(now, old);
    EXPECT_EQ(now->GetMySoldierNum(), 1);
    EXPECT_EQ(old->GetMySoldierNum(), 0);
    EXPECT_EQ(soldier->GetOccupiedSquare(), now);
    EXPECT_EQ(old->GetNearSquares(), 1u << 4);  // now the west neighbour of (2, 1)
    m_Hash->ProcessSquareDeactivations();
    EXPECT_FALSE(Find(0, 16)->IsActive());  // only (1, 1) had it as neighbour
    EXPECT_TRUE(Find(48, 16)->IsActive());
    EXPECT_TRUE(old->IsActive());
    m_Hash->ValidateActiveList();
}

TEST_F(CRevPosHTTest, TeleportQueuesTheOldSquareForDeactivation)
{
    TTestElement* soldier = Unit(m_Own, 20, 20);
    // Works off the activation entries first, so that the size checked below can only come from
    // the teleport.
    m_Hash->ProcessSquareDeactivations();
    CRevPosHTSquare* old = Find(20, 20);
    soldier->SetPosition(At(100, 20));  // squares (6, 1): no overlap
    EXPECT_EQ(old->GetMySoldierNum(), 0);
    // Losing its soldier does not deactivate a square at once; that waits for the pass.
    EXPECT_TRUE(old->IsActive());
    EXPECT_GT(m_Hash->GetDeactivationArraySize(), 0u);
    m_Hash->ProcessSquareDeactivations();
    EXPECT_FALSE(old->IsActive());
    EXPECT_TRUE(Find(100, 20)->IsActive());
    EXPECT_EQ(Find(100, 20)->GetMySoldierNum(), 1);
    m_Hash->ValidateActiveList();
}

TEST_F(CRevPosHTTest, ExhaustedPoolGrowsByABlockAndLogsOnce)
{
    (void)Unit(m_Own, 40, 40);
    EXPECT_EQ(m_Hash->GetPoolGrowthCount(), 0u);
    (void)Unit(m_Own, 400, 400);  // 18 active squares in a pool of 16
    // Two separate neighbourhoods need 2 x 9 = 18 squares. One growth step takes the table from 16
    // to 32 and leaves 14 free.
    EXPECT_EQ(m_Hash->GetPoolGrowthCount(), 1u);
    EXPECT_EQ(m_Hash->GetSizeOfSquareDataTable(), 32u);
    EXPECT_TRUE(Find(400, 400)->IsActive());
    EXPECT_EQ(m_Hash->GetNonActiveSquareCount(), 32u - 18u);
    m_Hash->ValidateActiveList();
}

TEST_F(CRevPosHTTest, ControllerChangeMakesAForeignUnitAnOwnSoldier)
{
    TTestElement* unit = Unit(m_Foreign, 40, 40);
    // The unit does not move: the change of controller alone must count it as a soldier and
    // activate the neighbours.
    unit->ChangeController(*m_Own, false, false);
    EXPECT_EQ(unit->GetController(), m_Own);
    EXPECT_EQ(Find(40, 40)->GetMySoldierNum(), 1);
    EXPECT_TRUE(Find(56, 40)->IsActive());
}

TEST_F(CRevPosHTTest, DeletedElementLeavesTheHash)
{
    TTestElement* soldier = Unit(m_Own, 40, 40);
    CRevPosHTSquare* square = Find(40, 40);
    // The unit was made last, so pop_back drops its pointer; otherwise TearDown would delete it a
    // second time.
    m_Elements.pop_back();
    delete static_cast<CEngineElement*>(soldier);
    EXPECT_EQ(square->GetMySoldierNum(), 0);
    EXPECT_EQ(square->GetList(_SMALL_CORPOREAL_).Size(), 0u);
    m_Hash->ProcessSquareDeactivations();
    EXPECT_EQ(m_Hash->GetNonActiveSquareCount(), 16u);
}

TEST_F(CRevPosHTTest, ColumnClassesAgainstTheRange)
{
    const struct
    {
        // The samples step over both borders of the range 2 to 10 one column at a time. Columns 3
        // and 8 share class 7 as inner columns.
        int32_t m_Column;
        int32_t m_Class;
    } cases[] = {{0, 6}, {1, 1}, {2, 4}, {3, 7}, {8, 7}, {9, 0}, {10, 5}, {11, 8}};
    // Set before the first square of this test is placed. The column times 16 is its first cell.
    m_Hash->m_ColumnRange = TColumnRange{2, 10};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Column);
        EXPECT_EQ(m_Hash->GetSquare(At(c.m_Column * 16, 16), false)->GetColumnClass(), c.m_Class);
    }
}

TEST_F(CRevPosHTTest, ServerIndexOfTheCluster)
{
    const TUniqueID own = TUniqueID::FromParts(0x10, 0), first = TUniqueID::FromParts(0x20, 0),
                    second = TUniqueID::FromParts(0x30, 0);
    // The own server gets the middle index 1, between its two neighbours. A null id (-1) stays
    // distinct from an unknown one (-2).
    m_Hash->SetClusterBorders(own, 0, 100, first, second);
    EXPECT_EQ(m_Hash->GetServerIndex(first), 0);
    EXPECT_EQ(m_Hash->GetServerIndex(own), 1);
    EXPECT_EQ(m_Hash->GetServerIndex(second), 2);
    EXPECT_EQ(m_Hash->GetServerIndex(NullElementID), -1);
    EXPECT_EQ(m_Hash->GetServerIndex(TUniqueID::FromParts(0x40, 0)), -2);
}

// A stationary soldier's square is never recycled, so a lock-free look-up must find it
// every time, however the chains change under it.
TEST_F(CRevPosHTTest, ConcurrentFindSquareNeverMissesAnActiveSquare)
{
    (void)Unit(m_Own, 500, 500);
    // Its path covers columns 1 to 20 and rows 1 to 5, well away from the stationary soldier's
    // square (31, 31) and its neighbours.
    TTestElement* runner = Unit(m_Own, 20, 20);
    std::atomic<bool> done{false};
    std::atomic<uint32_t> misses{0};
    std::thread reader([&] {
        while (!done.load(std::memory_order_acquire))
        {
            CRevPosHTSquare* square = m_Hash->FindSquare(At(500, 500));
            // The coordinates are checked too, since a pointer to a square that now serves another
            // place would be a miss as well.
            if (!square || square->GetSquareX() != 500 / 16)
                misses.fetch_add(1, std::memory_order_relaxed);
            (void)m_Hash->FindSquare(At(20, 20));
        }
    });
    for (int32_t step = 0; step < 400; ++step)
    {
        runner->Lock();
        m_Hash->MoveElement(*runner, At(20 + 16 * (step % 20), 20 + 16 * ((step / 20) % 5)));
        runner->Unlock();
        // A pass after every step releases the squares left behind, so they are reused and
        // relinked while the reader walks the chains.
        m_Hash->ProcessSquareDeactivations();
    }
    // Pairs with the reader's acquire load and ends its loop; join would otherwise wait forever.
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(misses.load(), 0u);
    m_Hash->ValidateActiveList();
}

// Activation takes the hash lock inside the square's, so placing must not wait for a square
// that another thread holds: it takes the next least recently used one instead.
TEST_F(CRevPosHTTest, PlacingPassesOverANonActiveSquareAnotherThreadHolds)
{
    const std::vector<CRevPosHTSquare*> order = m_Hash->GetNonActiveSquares();
    // Stands before the thread starts: a fatal assertion returns from the test, and destroying a
    // thread that was not joined terminates the program.
    ASSERT_GE(order.size(), 2u);
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        CSquareLock lock(*order[0], slcNone);
        held.store(true);
        while (!release.load())
            std::this_thread::yield();
    });
    // Placing must not begin until the other thread really has the lock on the front square.
    while (!held.load())
        std::this_thread::yield();
    // The holder lets go only after this call returns, so an implementation that waited for the
    // lock would hang here.
    CRevPosHTSquare* placed = m_Hash->GetSquare(At(1000, 1000), false);
    release.store(true);
    holder.join();
    EXPECT_EQ(placed, order[1]);
    EXPECT_EQ(m_Hash->FindSquare(At(1000, 1000)), order[1]);
    m_Hash->ValidateActiveList();
}
