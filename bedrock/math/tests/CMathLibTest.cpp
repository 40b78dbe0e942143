/*
 * Checks CMathLib and the fixed-point operators against exact raw integers, so a change in
 * rounding, wrapping or table contents fails a comparison. The fixture builds the tables before
 * each test. HashRandom leaves a state behind that the random draws then read, so the tests of
 * those draws call it first, with inputs picked for the state they need.
 */
#include <cstdint>
#include <gtest/gtest.h>
#include "bedrock/math/CMathLib.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"

namespace
{

class CMathLibTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Math.BuildTables(); }
    CMathLib m_Math;
};

}  // namespace

TEST_F(CMathLibTest, SineAndWaveTablesHoldTheServerValues)
{
    struct TEntry
    {
        int m_Index;
        int32_t m_Sin;
    };
    // A full turn is 1024 steps and the results are raw fixed-point values. Step 1 is sin(2 pi /
    // 1024) x 1024 = 6.28, held as 6, and step 128 is 724.08, held as 724.
    const TEntry sines[] = {{0, 0}, {1, 6}, {128, 724}, {256, 1024}, {512, 0}, {768, -1024}, {1023, -6}};
    for (const TEntry& e : sines)
    {
        SCOPED_TRACE(e.m_Index);
        EXPECT_EQ(m_Math.Sin(e.m_Index).Raw(), e.m_Sin);
    }
    const TEntry waves[] = {{128, 157}, {256, 1023}, {512, 0}, {768, -1023}};
    for (const TEntry& e : waves)
    {
        SCOPED_TRACE(e.m_Index);
        EXPECT_EQ(m_Math.Wave(e.m_Index).Raw(), e.m_Sin);
    }
}

TEST_F(CMathLibTest, CosineWrapsAnyAngleIntoTheTable)
{
    EXPECT_EQ(m_Math.Cos(0).Raw(), 1024);
    EXPECT_EQ(m_Math.Cos(256).Raw(), 0);
    // -768 + 1024 = 256, so a negative angle must land on the entry of its positive equivalent.
    EXPECT_EQ(m_Math.Cos(-768).Raw(), m_Math.Cos(256).Raw());
    EXPECT_EQ(m_Math.Cos(512).Raw(), -1024);
    EXPECT_EQ(m_Math.Cos(1024 + 128).Raw(), m_Math.Cos(128).Raw());
}

TEST_F(CMathLibTest, HashRandomMatchesTheServerBitForBit)
{
    struct TCase
    {
        uint32_t a, b, c, d, e;
        uint32_t m_State;
    };
    // Rows two to six set a single input to 1, so each isolates one multiplier and a wrong
    // constant fails in its own row.
    const TCase cases[] = {
        {0, 0, 0, 0, 0, 0u},
        {1, 0, 0, 0, 0, (0u - 0x61C8864Fu) >> 3},
        {0, 1, 0, 0, 0, (0u - 0x45522E01u) >> 3},
        {0, 0, 1, 0, 0, 0x57632893u >> 3},
        {0, 0, 0, 1, 0, (0u - 0x5984DC63u) >> 3},
        {0, 0, 0, 0, 1, 0x17567377u >> 3},
        // Every product wraps modulo 2^32.
        {100, 17, 23, 0x123456, 7,
         (100u * (7u * 0x4E7359E3u - 0x61C8864Fu) - 17u * 0x45522E01u - 0x123456u * 0x5984DC63u + 7u * 0x17567377u +
          23u * 0x57632893u) >>
             3},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << "," << c.b << "," << c.c << "," << c.d << "," << c.e);
        // The call returns just the low 15 bits, while the state keeps the whole shifted word: for
        // inputs 1, 0, 0, 0, 0 the state is 0x13C6EF36 and the result 0x6F36.
        EXPECT_EQ(m_Math.HashRandom(c.a, c.b, c.c, c.d, c.e), static_cast<int32_t>(c.m_State & 0x7FFFu));
        EXPECT_EQ(m_Math.GetRandomState(), c.m_State);
    }
}

// The inputs are the tick, a cell (x left or below the origin is negative), an id and a
// salt: the line prints them signed, as "%d" gives them.
TEST_F(CMathLibTest, HashRandomLogsItsInputsSigned)
{
    struct TCase
    {
        uint32_t a, b, c, d, e;
        const char* m_Line;
    };
    const TCase cases[] = {
        {1000, uint32_t(-5), 200, 0x123, 7, "RANDOM 1000 -5 200 291 7 "},
        {1000, 5, uint32_t(-200), 0x123, 7, "RANDOM 1000 5 -200 291 7 "},
        {0x80000000u, 1, 2, 3, 4, "RANDOM -2147483648 1 2 3 4 "},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Line);
        // Made anew for each case and before the call, so the line count below covers this call
        // alone.
        TRecordingLogger log;
        m_Math.HashRandom(c.a, c.b, c.c, c.d, c.e);
        ASSERT_EQ(log.m_Lines.size(), 1u);
        const std::string expected = c.m_Line + std::to_string(int32_t(m_Math.GetRandomState())) + "\n";
        EXPECT_EQ(log.m_Lines[0], expected);
    }
}

TEST_F(CMathLibTest, FixedPointArithmeticWrapsLikeTheServer)
{
    // 1.5 x -2: the raw product is -3145728, and shifted right by 10 it gives -3072, which is
    // -3.0.
    EXPECT_EQ((TFixed(1536) * TFixed(-2048)).Raw(), -3072);
    EXPECT_EQ((TFixed(1024) + TFixed(-3072)).Raw(), -2048);
    EXPECT_EQ(TFixed::FromInt(3).Raw(), 3072);
    EXPECT_EQ(MultiplyByReal(TFixed(2048), 0.5).Raw(), 1024);
    // The product is taken modulo 2^32 before the shift.
    EXPECT_EQ((TFixed(0x10000) * TFixed(0x10000)).Raw(), 0);
}

TEST_F(CMathLibTest, RandomOperationsReadTheLastHash)
{
    int32_t x = -1;
    int32_t y = -1;
    for (uint32_t seed = 0; seed < 50; ++seed)
    {
        m_Math.HashRandom(seed, seed * 3, seed * 7, seed, 11);
        m_Math.RandomPointInCircle(1, x, y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
    }
    // State 0: magnitude 0, so the normal draw is the mean itself and the exponential factor 0.
    m_Math.HashRandom(0, 0, 0, 0, 0);
    EXPECT_EQ(m_Math.RandomNormal(TFixed(5000)).Raw(), 5000);
    EXPECT_EQ(m_Math.RandomExponential(TFixed(5000)).Raw(), 0);
    EXPECT_EQ(m_Math.RandomAround(TFixed(700), 5).Raw(), 700);
}

TEST_F(CMathLibTest, RandomExponentialSaturatesWhereTheLogarithmHasNoValue)
{
    // A state of 32767 or more leaves no finite factor; the result must stay defined.
    m_Math.HashRandom(1, 0, 0, 0, 0);
    // Guards the premise: with a smaller state the checks below would pass on an ordinary draw and
    // prove nothing about saturation.
    ASSERT_GE(m_Math.GetRandomState(), 32767u);
    EXPECT_EQ(m_Math.RandomExponential(TFixed(0)).Raw(), 0);
    EXPECT_GT(m_Math.RandomExponential(TFixed(1024)).Raw(), 0);
}
