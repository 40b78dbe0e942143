/*
 * Tests map locations and the elements placed on them: direction numbers, the two-byte relative
 * encoding, and how an element enters and leaves the hash. The first two need no map and use a
 * null one. The element tests share the fixture's hash, where placing, containing and releasing an
 * element change the soldier count of its square. Sight works through the hash's current tick,
 * which the test sets before each update.
 */
#include <gtest/gtest.h>
#include "bedrock/map/tests/TMapFixture.h"

TEST(CMapLocation, DirectionNumbers)
{
    // Numbers run from +y (0) through +x (2), -y (4) and -x (6), with the diagonals odd. An offset
    // of 1 to 3 counts as straight along its longer axis, and no offset at all gives 5.
    const struct
    {
        int32_t m_Dx, m_Dy, m_Direction;
    } cases[] = {{0, 5, 0}, {3, 3, 1}, {5, 0, 2}, {3, -3, 3}, {0, -5, 4}, {-3, -3, 5}, {-5, 0, 6}, {-3, 3, 7}, {1, 3, 0}, {3, 1, 2}, {0, 0, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_Dx << "," << c.m_Dy);
        EXPECT_EQ(GetDirection(CMapLocation(nullptr, 100, 100), CMapLocation(nullptr, 100 + c.m_Dx, 100 + c.m_Dy)),
                  c.m_Direction);
    }
}

TEST(CMapLocation, RelativeEncodingRoundTripsAndRefusesDistance64)
{
    // Each byte holds the low six bits of a coordinate plus a flag when it lies in a neighbouring
    // block of 64. For x = 163 that is 163 - 128 = 35 with 0x40; without the flag, 35 would mean
    // 99, which is in the same block as 100.
    const CMapLocation reference(nullptr, 100, 70);
    const struct
    {
        CMapLocation m_Location;
        bool m_Ok;
        uint8_t m_X, m_Y;
    } cases[] = {
        {CMapLocation(nullptr, 130, 62), true, 2 | 0x40, 62 | 0x80},
        {CMapLocation(nullptr, 100, 70), true, 36, 6},
        {CMapLocation(nullptr, 163, 70), true, 35 | 0x40, 6},
        {CMapLocation(nullptr, 164, 70), false, 0, 0},
        {CMapLocation(nullptr, 100, 6), false, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_Location.x << "," << c.m_Location.y);
        uint8_t x = 0, y = 0;
        EXPECT_EQ(EncodeRelativeLocation(reference, c.m_Location, x, y), c.m_Ok);
        // A refused location must leave both bytes at 0. At distance 64 the low bits repeat, since
        // 164 and 100 both give 36.
        EXPECT_EQ(x, c.m_X);
        EXPECT_EQ(y, c.m_Y);
        if (c.m_Ok)
        {
            EXPECT_EQ(DecodeRelativeLocation(reference, x, y), c.m_Location);
        }
    }
}

class CMapLocatedElementTest : public TMapFixture
{
};

TEST_F(CMapLocatedElementTest, ClosestPositionOfAWideElement)
{
    TTestElement* big = Make(c_UnitType, 0x2500);
    big->SetPositionoffsets(4, 4);
    big->SetPosition(At(100, 100));  // no controller: stays out of the hash
    EXPECT_FALSE(big->IsInRevPos());
    EXPECT_EQ(big->GetClosestPosition(At(110, 100)), At(103, 100));
    EXPECT_EQ(big->GetClosestPosition(At(110, 110)), At(103, 102));
    // Asked about its own position, the element answers with a neighbouring cell, not with (100,
    // 100).
    EXPECT_EQ(big->GetClosestPosition(At(100, 100)), At(100, 99));
}

TEST_F(CMapLocatedElementTest, PositionsWithAZeroCoordinateRemoveAndContainmentLeavesTheHash)
{
    TTestElement* unit = Unit(m_Own, 40, 40);
    TTestElement* carrier = Unit(m_Own, 41, 41);
    unit->SetPosition(At(5, 0));
    EXPECT_FALSE(unit->IsInRevPos());
    EXPECT_EQ(unit->GetOwnPosition(), At(40, 40));  // kept, not consulted
    unit->SetPosition(At(42, 42));
    EXPECT_TRUE(unit->IsInRevPos());
    carrier->ContainElement(*unit);
    EXPECT_TRUE(unit->IsContained());
    EXPECT_EQ(unit->GetNumberOfOccupiedSquares(), 0);
    EXPECT_TRUE(unit->IsInRevPos());  // asked of the carrier
    EXPECT_EQ(unit->GetPosition(), At(41, 41));
    // Only the carrier is left in the square's count; the contained unit has given up its place.
    EXPECT_EQ(Find(40, 40)->GetMySoldierNum(), 1);
    // With NULLPOINT as the target the unit comes out at the carrier's position, which brings the
    // same square back to 2.
    EXPECT_TRUE(unit->Decontain(true, NULLPOINT, m_Own));
    EXPECT_TRUE(unit->IsInRevPos());
    EXPECT_EQ(unit->GetPosition(), At(41, 41));
    EXPECT_EQ(Find(40, 40)->GetMySoldierNum(), 2);
}

TEST_F(CMapLocatedElementTest, LineOfSightStampsPerRangeAndVisibilityIsModulo256)
{
    TTestElement* unit = Unit(m_Own, 40, 40);
    m_Hash->m_CurrentTick = 7;
    const struct
    {
        uint8_t m_Range;
        int32_t m_Offset;
        bool m_Seen;
    } cases[] = {{4, 0, true}, {4, 3, true}, {4, 5, false}, {16, 8, true}, {16, 15, true}, {16, 17, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.m_Range) << " at +" << c.m_Offset);
        // The ticks run from 107 to 607 and their low bytes all differ (107, 207, 51, 151, 251,
        // 95), so a stamp from an earlier row cannot pass for the current one.
        m_Hash->m_CurrentTick += 100;  // older stamps fall out of sight
        unit->SetLOSRange(c.m_Range);
        unit->UpdateLineOfSight();
        auto* square = static_cast<CRevPosHTCachedSquare*>(m_Hash->GetSquare(At(40 + c.m_Offset, 40), false));
        const uint8_t stamp = static_cast<uint8_t>(square->GetCellWord(At(40 + c.m_Offset, 40)) >> 16);
        EXPECT_EQ(stamp == static_cast<uint8_t>(m_Hash->m_CurrentTick.load()), c.m_Seen);
    }
    // Only the low byte of the tick is stamped, so an age of 256 looks like 0: 1000 and 1256 both
    // end in 232. Ages up to 2 are tested as visible, 3 as not.
    const struct
    {
        uint32_t m_Later;
        bool m_Visible;
    } ages[] = {{0, true}, {2, true}, {3, false}, {256, true}};
    for (const auto& a : ages)
    {
        SCOPED_TRACE(a.m_Later);
        m_Hash->m_CurrentTick = 1000;
        unit->UpdateLineOfSight();
        m_Hash->m_CurrentTick = 1000 + a.m_Later;
        EXPECT_EQ(unit->_IsVisibleInLOS(), a.m_Visible);
    }
}
