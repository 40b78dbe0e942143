/*
 * Checks that GetCellData hands out the word stored for a map cell, and that a cell without a
 * square gives false and zero and does not get a square made for it.
 */
#include <gtest/gtest.h>
#include "bedrock/map/CRevPosHTCached.h"
#include "faceplate/mmi/GetCellData.h"
#include "faceplate/mmi/tests/TMMIWorldFixture.h"

namespace
{
class GetCellDataTest : public TMMIWorldFixture
{
};
}  // namespace

TEST_F(GetCellDataTest, ReadsTheCellWordOfAnExistingSquareAndMakesNone)
{
    auto* hash = dynamic_cast<CRevPosHTCached*>(m_Core.GetRevPosHT());
    ASSERT_NE(hash, nullptr);
    (void)Unit(0x6101, m_Client, CUnitElement::c_ElementType, 20, 37);
    // The unit placed above is what brings this square into being.
    auto* square = static_cast<CRevPosHTCachedSquare*>(hash->FindSquare(At(20, 37)));
    ASSERT_NE(square, nullptr);
    square->SetCellWord(At(20, 37), 0x00120a05u);
    square->SetCellWord(At(21, 37), 0x00000307u);
    const struct
    {
        int32_t m_X, m_Y;
        bool m_Found;
        uint32_t m_Word;
    } cases[] = {{20, 37, true, 0x00120a05u}, {21, 37, true, 0x00000307u}, {4000, 4000, false, 0u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_X);
        // Starts as a non-zero pattern, so the zero expected on a miss must have been written by
        // the call.
        uint32_t word = 0xDEADBEEF;
        EXPECT_EQ(GetCellData(At(c.m_X, c.m_Y), word), c.m_Found);
        EXPECT_EQ(word, c.m_Word);
    }
    EXPECT_EQ(hash->FindSquare(At(4000, 4000)), nullptr) << "reading made a square";
    uint32_t word = 1;
    // A location without a map also counts as a miss.
    EXPECT_FALSE(GetCellData(CMapLocation(nullptr, 20, 37), word));
    EXPECT_EQ(word, 0u);
}
