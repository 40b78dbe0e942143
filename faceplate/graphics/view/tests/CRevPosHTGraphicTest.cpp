/*
 * Checks the hash that maps squares of 16 by 16 cells to their graphic data: its sizes, its bucket
 * arithmetic, the reuse of squares from a fixed pool, and the elements hung on them. Most tests
 * build a hash through Hash(), generate squares for some cells and then add or look up elements
 * there. FindOrGenerateSquare may take over the least recently used square, so a square pointer
 * kept by a test can later stand for another place. Finding a square counts as a use and changes
 * that order.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CGraphicElement.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "faceplate/graphics/view/CRevPosHTGraphic.h"
#include "faceplate/graphics/view/tests/TViewEngineFixture.h"

using Graphics::CRevPosHTGraphic;
using Graphics::CRevPosHTGraphicSquare;

namespace
{
// The engine's elements and maps.
class CRevPosHTGraphicTest : public TViewEngineFixture
{
protected:
    void SetUp() override
    {
        TViewEngineFixture::SetUp();
        m_Map = MakeMap(0x4000);
    }
    void TearDown() override
    {
        // The hash goes while the engine still runs, since its squares refer to engine elements
        // and own the view's elements, which live in the engine's allocator.
        m_Hash.reset();
        TViewEngineFixture::TearDown();
    }

    CBaseElement* MakeMap(uint32_t low)
    {
        CBaseElement* map = Make<CBaseElement>(low);
        map->SetType(1);
        return map;
    }
    // Both sizes are powers of two: the defaults give 4096 buckets and a pool of 256 squares. A
    // second call replaces the hash, so references and squares from the first one are dead.
    CRevPosHTGraphic& Hash(int32_t logBuckets = 12, int32_t logPool = 8)
    {
        m_Hash = std::make_unique<CRevPosHTGraphic>(logBuckets, logPool);
        m_Hash->Init();
        return *m_Hash;
    }
    // An element the engine owns (an id of its own), at a cell (neither coordinate 0: the
    // element layer takes that for no position).
    CGraphicElement* EngineElement(uint32_t low, int32_t x, int32_t y)
    {
        CGraphicElement* element = Make<CGraphicElement>(low);
        element->SetPosition(CMapLocation(m_Map, x, y));
        return element;
    }
    // One the view makes for itself (the null id): the square owns it.
    CGraphicElement* ViewElement(int32_t x, int32_t y)
    {
        CGraphicElement* element = CreateElement<CGraphicElement>(NullElementID, false);
        element->SetPosition(CMapLocation(m_Map, x, y));
        return element;
    }
    CMapLocation Cell(int32_t x, int32_t y) const { return CMapLocation(m_Map, x, y); }
    // The first cell of the n-th square along x.
    CMapLocation SquareNumber(int32_t n) const { return Cell(n * 16, 0); }

    CBaseElement* m_Map = nullptr;
    std::unique_ptr<CRevPosHTGraphic> m_Hash;
};
}  // namespace

TEST_F(CRevPosHTGraphicTest, SizesComeFromTheAllocationSettingsAndAreClamped)
{
    TRecordingLogger log;
    const struct
    {
        const char* m_Name;
        const char* m_File;
        uint32_t m_Buckets;
        uint32_t m_Pool;
        size_t m_Lines;
    } cases[] = {
        {"defaults", nullptr, 4096, 256, 0},
        {"own sizes", "[GraphicsAlloc]\nLogSizeOfRevPosHT=6\nLogSizeOfRevPosDataTable=5\n", 64, 32, 0},
        {"too small", "[GraphicsAlloc]\nLogSizeOfRevPosHT=0\nLogSizeOfRevPosDataTable=3\n", 2, 16, 2},
        {"too large", "[GraphicsAlloc]\nLogSizeOfRevPosHT=40\nLogSizeOfRevPosDataTable=17\n", 1u << 24, 1u << 16, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        if (c.m_File)
            WriteDataFile("Client.ini", c.m_File);
        // The logger gathers lines over all cases, so only the difference belongs to this one. In
        // the "too small" case 0 and 3 are raised to 1 and 4, giving 2 buckets, 16 squares and two
        // lines.
        const size_t before = log.Count("lies outside");
        CRevPosHTGraphic hash;
        EXPECT_EQ(hash.GetBucketCount(), c.m_Buckets);
        EXPECT_EQ(hash.GetDataTableSize(), c.m_Pool);
        EXPECT_EQ(log.Count("lies outside") - before, c.m_Lines);
    }
}

TEST_F(CRevPosHTGraphicTest, BucketsFollowTheSquareHashInWrapAroundArithmetic)
{
    // Worked by hand modulo 2^32.
    const struct
    {
        uint32_t m_Map;
        int32_t m_SquareX, m_SquareY;
        uint32_t m_Hash;
    } cases[] = {
        {0, 0, 0, 0x00000000u},
        {4, 1, 2, 0x73A57519u},
        {4, -1, -2, 0x2337887Bu},
        {0x12345678u, 100, -3, 0x98E64F6Bu},
        {7, 65535, 65535, 0x0BC1F3DCu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRevPosHTGraphic::Hash(c.m_Map, c.m_SquareX, c.m_SquareY), c.m_Hash) << c.m_SquareX;
    CRevPosHTGraphic& hash = Hash();
    // The map's low id is the first input of the hash, so a map with id 4 must land on the table
    // rows for 4.
    CBaseElement* map = MakeMap(4);
    // Cells -16 to -1 lie in square -1, not square 0; the bucket takes the top 12 bits.
    EXPECT_EQ(hash.BucketOf(CMapLocation(map, 31, 47)), 0x73A57519u >> 20);
    // Square numbers round down, not toward zero: cell (-1, -17) lies in square (-1, -2), where
    // plain integer division would give (0, -1). The bucket is 0x233.
    EXPECT_EQ(hash.BucketOf(CMapLocation(map, -1, -17)), 0x2337887Bu >> 20);
    CRevPosHTGraphicSquare* square = hash.FindOrGenerateSquare(CMapLocation(map, -1, -17));
    EXPECT_EQ(square->GetSquareX(), -1);
    EXPECT_EQ(square->GetSquareY(), -2);
    EXPECT_EQ(square->GetBucketIndex(), static_cast<int32_t>(0x2337887Bu >> 20));
    // (-16, -32) is the opposite corner of the same square. Cell x = 0 already belongs to square
    // 0, and FindSquare returns null there instead of generating one.
    EXPECT_EQ(hash.FindSquare(CMapLocation(map, -16, -32)), square);
    EXPECT_EQ(hash.FindSquare(CMapLocation(map, 0, -17)), nullptr);
    EXPECT_EQ(hash.FindSquare(CMapLocation(m_Map, -1, -17)), nullptr) << "another map";
}

TEST_F(CRevPosHTGraphicTest, TheLeastRecentlyUsedSquareIsReused)
{
    // A tiny bucket table makes every chain long, so unlinking a reused square is exercised.
    CRevPosHTGraphic& hash = Hash(1, 8);
    std::vector<CRevPosHTGraphicSquare*> squares;
    for (int32_t n = 0; n < 256; ++n)
        squares.push_back(hash.FindOrGenerateSquare(SquareNumber(n)));
    EXPECT_EQ(squares.front(), hash.GetPoolSquare(0)) << "the pool in order";
    // This pass must take no new squares. It also touches them from 0 to 255, which leaves square
    // 0 the least recently used.
    for (int32_t n = 0; n < 256; ++n)
        EXPECT_EQ(hash.FindOrGenerateSquare(SquareNumber(n)), squares[n]) << "already in the hash";

    // Squares 0 and 1 were used first; finding square 0 again makes square 1 the next reused.
    ASSERT_EQ(hash.FindSquare(SquareNumber(0)), squares[0]);
    // The pool of 256 is full, so a new place must take over a square. The order of use is now 1,
    // 2, ... 255, 0, which makes square 1 the one to go.
    CRevPosHTGraphicSquare* reused = hash.FindOrGenerateSquare(SquareNumber(256));
    EXPECT_EQ(reused, squares[1]);
    EXPECT_EQ(hash.FindSquare(SquareNumber(1)), nullptr);
    EXPECT_EQ(hash.FindSquare(SquareNumber(256)), reused);
    // Square 0 was found before every other square still in the hash: reused last but one
    // (the newest, 256, came after it).
    std::vector<CRevPosHTGraphicSquare*> order;
    // With 2 to 255, then 0, then 256 waiting in that order, 256 new places use up the whole pool
    // once: entries 0 to 253 are squares 2 to 255, entry 254 is square 0 and entry 255 the newest.
    for (int32_t n = 257; n < 257 + 256; ++n)
        order.push_back(hash.FindOrGenerateSquare(SquareNumber(n)));
    EXPECT_EQ(order[0], squares[2]);
    EXPECT_EQ(order[253], squares[255]);
    EXPECT_EQ(order[254], squares[0]);
    EXPECT_EQ(order[255], reused);
    // A reused square must also leave its old chain, or one of these lookups would still reach it
    // under its former place.
    for (int32_t n = 0; n < 257; ++n)
        EXPECT_EQ(hash.FindSquare(SquareNumber(n)), nullptr) << n;
}

TEST_F(CRevPosHTGraphicTest, AReusedSquareStartsEmptyAndDeletesOnlyTheViewsElements)
{
    // A pool of 2^4 = 16 squares, small enough to go round with a few new places.
    CRevPosHTGraphic& hash = Hash(12, 4);
    CRevPosHTGraphicSquare* square = hash.FindOrGenerateSquare(Cell(5, 5));
    CGraphicElement* engine = EngineElement(0x2001, 3, 4);
    hash.AddElement(*engine);
    hash.AddElement(*ViewElement(6, 7));
    hash.AddElement(*ViewElement(15, 15));
    EXPECT_EQ(square->GetElementCount(), 3u);
    // The fields get values other than their starting ones, so that the checks after the reuse can
    // tell a real reset from fields left alone.
    square->m_GraphicsInited = 1;
    square->m_FogBits.reset();
    square->m_TerrainMarker = 5;
    square->m_AllVisible = true;
    square->m_LastFogUpdateTick = 99;

    CAllocator& chunks = *m_Core.GetElementsAllocator();
    // Taken while all three elements exist, so the difference later counts just what the reuse
    // gives back: one chunk for each view element.
    const uint32_t freeBefore = chunks.GetAvailableChunks();
    // The first 15 places take the rest of the pool; the 16th finds no unused square and gets the
    // oldest, the one at (0, 0).
    for (int32_t n = 1; n <= 16; ++n)
        (void)hash.FindOrGenerateSquare(SquareNumber(n));
    ASSERT_EQ(hash.FindSquare(SquareNumber(16)), square) << "the pool of 16 went round";
    EXPECT_EQ(chunks.GetAvailableChunks(), freeBefore + 2) << "the two view elements, not the engine's";
    // Reading the id also shows that the engine's element outlives the square it was hung on.
    EXPECT_EQ(engine->GetUniqueID(), TUniqueID(0x2001, 0));
    EXPECT_EQ(square->GetElementCount(), 0u);
    EXPECT_EQ(square->m_GraphicsInited, 0);
    EXPECT_TRUE(square->m_FogBits.all());
    EXPECT_EQ(square->m_TerrainMarker, -1);
    EXPECT_FALSE(square->m_AllVisible);
    // A reused square starts wholly fogged, which has to agree with all its fog bits being set.
    EXPECT_TRUE(square->m_CompletelyFogged);
    EXPECT_EQ(square->m_LastFogUpdateTick, 0u);
    EXPECT_EQ(square->GetSquareX(), 16);
}

TEST_F(CRevPosHTGraphicTest, ElementsInARectangleLieStrictlyInside)
{
    // AddElement needs the square to exist, so the 12 squares for x from -16 to 47 and y from 0 to
    // 47 are generated first.
    CRevPosHTGraphic& hash = Hash();
    for (int32_t x = -16; x < 48; x += 16)
        for (int32_t y = 0; y < 48; y += 16)
            (void)hash.FindOrGenerateSquare(Cell(x, y));
    // Cells on an edge are outside: (-5, 10) is out and (-4, 3) is in. (-10, 20) and (40, 20) lie
    // in squares the rectangle touches, so picking squares is not enough and each cell has to be
    // compared.
    const struct
    {
        int32_t x, y;
        bool m_Inside;  // rectangle (-5, 2) to (33, 40)
    } cells[] = {
        {-4, 3, true},
        {-5, 10, false},
        {10, 2, false},
        {33, 20, false},
        {20, 40, false},
        {32, 39, true},
        {1, 20, true},
        {-10, 20, false},
        {40, 20, false},
        {15, 16, true},
    };
    std::vector<CMapLocatedElement*> inside;
    uint32_t low = 0x3000;
    for (const auto& c : cells)
    {
        CGraphicElement* element = EngineElement(++low, c.x, c.y);
        hash.AddElement(*element);
        if (c.m_Inside)
            inside.push_back(element);
    }
    // The null entry must be gone after the call, which shows that ElementsInRect clears the list
    // before filling it.
    std::vector<CMapLocatedElement*> found{nullptr};
    hash.ElementsInRect(found, Cell(-5, 2), Cell(33, 40));
    // The order of the result is not part of the test, so both lists are sorted by address before
    // they are compared.
    std::sort(found.begin(), found.end());
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(found, inside);

    hash.RemoveElement(*inside.front());
    hash.ElementsInRect(found, Cell(-5, 2), Cell(33, 40));
    EXPECT_EQ(found.size(), inside.size() - 1);
}

TEST_F(CRevPosHTGraphicTest, ElementsNeedTheirSquare)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TRecordingLogger log;
    CRevPosHTGraphic& hash = Hash();
    // Cell (100, 100) lies in square (6, 6), which is never generated: removing there only logs a
    // line, while adding stops on an assertion.
    CGraphicElement* element = EngineElement(0x2001, 100, 100);
    hash.RemoveElement(*element);
    EXPECT_EQ(log.Count("Remove Element on Pos 100,100 didnt have a square"), 1u);
    EXPECT_DEATH(hash.AddElement(*element), "Square != NULL");
}
