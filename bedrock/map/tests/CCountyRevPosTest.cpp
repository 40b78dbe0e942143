#include <cstdint>
#include <set>
#include "bedrock/map/CCountyRevPos.h"
#include "bedrock/map/tests/TMapFixture.h"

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
    }
    void TearDown() override
    {
        m_County.reset();
        TMapFixture::TearDown();
    }

    // Where the county square of (x, y) sits in the county hash's own coordinates.
    CMapLocation Scaled(int32_t x, int32_t y) const { return CMapLocation(m_Map, x >> 9, y >> 9); }

    std::unique_ptr<CCountyRevPos> m_County;
};
}  // namespace

TEST_F(CCountyRevPosTest, BuiltWithTheCountySizesAndEmpty)
{
    EXPECT_EQ(m_County->GetSizeOfSquareDataTable(), c_Squares);
    EXPECT_EQ(m_County->GetBucketCount(), 1u << c_LogBuckets);
    EXPECT_EQ(m_County->GetSquareSize(), static_cast<uint32_t>(sizeof(CRevPosHTSquare)));
    EXPECT_EQ(m_County->GetNonActiveSquareCount(), c_Squares);
    EXPECT_EQ(m_County->FindSquare(Scaled(0, 0)), nullptr);
    m_County->ValidateActiveList();
    EXPECT_EQ(m_County->GetNonActiveSquareCount(), c_Squares);
}

TEST_F(CCountyRevPosTest, OneSquarePerBlockOf8192CellsWithArithmeticShifts)
{
    struct TCase
    {
        const char* m_Name;
        CMapLocation m_A;
        CMapLocation m_B;
        bool m_Same;
    };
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

    CRevPosHTSquare* seventeenth = m_County->GetCountySquare(At(0, 8192));
    EXPECT_EQ(seventeenth, first);
    EXPECT_EQ(m_County->FindSquare(Scaled(0, 0)), nullptr);
    EXPECT_EQ(m_County->FindSquare(Scaled(0, 8192)), seventeenth);
    EXPECT_NE(m_County->FindSquare(Scaled(8192, 0)), nullptr);
    EXPECT_EQ(m_County->GetPoolGrowthCount(), 0u);
    EXPECT_EQ(m_County->GetSizeOfSquareDataTable(), c_Squares);
    EXPECT_EQ(m_County->GetNonActiveSquareCount(), c_Squares);
}

TEST_F(CCountyRevPosTest, ElementsNeverEnterTheCountyHash)
{
    TTestElement* unit = Make(c_UnitType, 0x2100);
    EXPECT_DEATH(m_County->AddElement(*unit), "DONT CALL THIS FUNCTION");
    EXPECT_DEATH(m_County->RemoveElement(*unit), "DONT CALL THIS FUNCTION");
}
