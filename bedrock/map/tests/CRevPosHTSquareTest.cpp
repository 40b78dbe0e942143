#include <vector>
#include "bedrock/map/tests/TMapFixture.h"

namespace
{
class CRevPosHTSquareTest : public TMapFixture
{
protected:
    // An own unit in corporeal state `state` at (x, y) of the first map.
    TTestElement* UnitIn(uint8_t state, int32_t x, int32_t y)
    {
        TTestElement* unit = Make(c_UnitType, 0x2100 + static_cast<uint32_t>(m_Elements.size()));
        unit->SetCorporealState(state);
        unit->ChangeController(*m_Own, false, false);
        unit->SetPosition(At(x, y));
        return unit;
    }

    // The 32 rows of a square: ground 0-15, then flying 0-15.
    static std::vector<uint32_t> Rows(const CRevPosHTSquare& square)
    {
        std::vector<uint32_t> rows;
        for (uint32_t row = 0; row < CRevPosHTSquare::c_GroundRows; ++row)
            rows.push_back(square.GetGroundOccupiedRow(row));
        for (uint32_t row = 0; row < CRevPosHTSquare::c_GroundRows; ++row)
            rows.push_back(square.GetFlyingOccupiedRow(row));
        return rows;
    }
    static std::vector<uint32_t> Only(std::vector<std::pair<uint32_t, uint32_t>> set)
    {
        std::vector<uint32_t> rows(2 * CRevPosHTSquare::c_GroundRows, 0);
        for (const auto& [row, bits] : set)
            rows[row] = bits;
        return rows;
    }
};
}  // namespace

TEST_F(CRevPosHTSquareTest, FootprintFollowsTheCorporealStateAndLeavesWithTheElement)
{
    const struct
    {
        const char* m_Name;
        uint8_t m_State;
        int32_t m_X, m_Y;
        std::vector<std::pair<uint32_t, uint32_t>> m_Rows;
    } cases[] = {
        {"small: its cell", _SMALL_CORPOREAL_, 20, 21, {{5, 1u << 4}}},
        {"flying: the flying rows", _FLYING_CORPOREAL_, 20, 21, {{16 + 5, 1u << 4}}},
        {"2x2: cells x - 1 and x of two rows", _2X2_CORPOREAL_, 22, 24, {{8, 0x60}, {9, 0x60}}},
        // Column 0 wraps the shift to bit 31; row 15's second row is the first flying row.
        {"2x2 at the square's corner", _2X2_CORPOREAL_, 16, 31, {{15, 0x80000000u}, {16, 0x80000000u}}},
        {"non-corporeal: none", 0, 20, 21, {}},
        {"stationary: none", 2, 20, 21, {}},
        {"big state: none", 3, 20, 21, {}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        TTestElement* unit = UnitIn(test.m_State, test.m_X, test.m_Y);
        CRevPosHTSquare* square = Find(test.m_X, test.m_Y);
        ASSERT_NE(square, nullptr);
        ASSERT_TRUE(square->IsActive());
        EXPECT_EQ(Rows(*square), Only(test.m_Rows));
        unit->SetPosition(At(0, 0));
        EXPECT_FALSE(unit->IsInRevPos());
        EXPECT_EQ(Rows(*square), Only({}));
    }
}

TEST_F(CRevPosHTSquareTest, StepsAndCorporealChangesMoveTheBitsAndClearingDropsThem)
{
    TTestElement* first = UnitIn(_SMALL_CORPOREAL_, 20, 21);
    TTestElement* second = UnitIn(_SMALL_CORPOREAL_, 30, 16);
    CRevPosHTSquare* square = Find(20, 21);
    ASSERT_EQ(square, Find(30, 16));
    EXPECT_EQ(Rows(*square), Only({{5, 1u << 4}, {0, 1u << 14}}));
    first->SetPosition(At(25, 18));
    EXPECT_EQ(Rows(*square), Only({{2, 1u << 9}, {0, 1u << 14}}));
    first->ChangeCorporealFlag(_FLYING_CORPOREAL_);
    EXPECT_EQ(Rows(*square), Only({{16 + 2, 1u << 9}, {0, 1u << 14}}));
    second->ChangeCorporealFlag(0);
    EXPECT_EQ(Rows(*square), Only({{16 + 2, 1u << 9}}));
    // A step to another square takes the bits along.
    first->SetPosition(At(40, 21));
    EXPECT_EQ(Rows(*square), Only({}));
    EXPECT_EQ(Rows(*Find(40, 21)), Only({{16 + 5, 1u << 8}}));
    // Clearing a square (as activation with clearing does) drops its bits with its lists.
    CRevPosHTSquare* other = Find(40, 21);
    first->SetPosition(At(0, 0));
    second->SetPosition(At(0, 0));
    (void)UnitIn(_SMALL_CORPOREAL_, 41, 22);
    {
        CSquareLock lock(*other, slcValidation);
        EXPECT_NE(Rows(*other), Only({}));
        m_Core.SetConnectionStage(0);  // a square with a soldier may be cleared before the connection
        other->Clear();
        EXPECT_EQ(Rows(*other), Only({}));
    }
}
