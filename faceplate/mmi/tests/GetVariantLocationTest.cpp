/*
 * Checks how GetVariantLocation turns an AI variable into a map cell. SetUp places one unit at 20,
 * 30 on a map element and swaps in a logger that keeps its lines. The tests pass a position, an
 * element pointer or an element id, the last two with an offset, then elements that cannot be
 * located, and finally a kind that holds no place at all.
 */
#include <gtest/gtest.h>
#include "bedrock/ai/CVariant.h"
#include "bedrock/elements/CBaseElement.h"
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/graphics/view/tests/TViewEngineFixture.h"
#include "faceplate/mmi/GetVariantLocation.h"

namespace
{
class GetVariantLocationTest : public TViewEngineFixture
{
protected:
    void SetUp() override
    {
        TViewEngineFixture::SetUp();
        m_PreviousLogger = GLogger;
        GLogger = &m_Log;
        m_Map = Make<CBaseElement>(0x4000);
        m_Map->SetType(1);
        m_Map->SetStateAndTicking(esPresent);
        m_Unit = Make<CBaseElement>(0x4001);
        m_Unit->SetStateAndTicking(esPresent);
        m_Unit->SetPosition(CMapLocation(m_Map, 20, 30));
    }
    void TearDown() override
    {
        GLogger = m_PreviousLogger;
        // The unit is taken off the map before the base fixture tears down.
        m_Unit->SetPosition(NULLPOINT);
        TViewEngineFixture::TearDown();
    }
    // Takes the variant by value, so the offset lands on a copy and the caller's stays as it was.
    CVariant WithOffset(CVariant variant, int32_t dx, int16_t dy)
    {
        variant.SetAuxData(dx, dy);
        return variant;
    }

    CCaptureLogger m_Log;
    CLogger* m_PreviousLogger = nullptr;
    CBaseElement* m_Map = nullptr;
    CBaseElement* m_Unit = nullptr;
};
}  // namespace

TEST_F(GetVariantLocationTest, EachKindGivesItsCellAndKindsFromAnElementAddTheOffset)
{
    const CMapLocation cell(m_Map, 7, 9);
    // A position is its own cell (its y shares the word an element's offset takes).
    EXPECT_EQ(GetVariantLocation(CVariant(cell)), cell);
    // The offset is added to the unit's cell: 20 + 3 = 23 and 30 - 4 = 26.
    EXPECT_EQ(GetVariantLocation(WithOffset(CVariant(static_cast<CMapLocatedElement*>(m_Unit)), 3, -4)),
              CMapLocation(m_Map, 23, 26));
    // The last two arguments are the offset, which leads from 20, 30 to 21, 32.
    const CVariant byId = CVariant::MakeElementID(m_Unit->GetUniqueID(), 0, 0, 1, 2);
    EXPECT_EQ(GetVariantLocation(byId), CMapLocation(m_Map, 21, 32));
    EXPECT_FALSE(m_Log.Contains("Recoverable error."));
}

TEST_F(GetVariantLocationTest, MissingElementsGiveTheNullLocationWithoutTheOffset)
{
    const CVariant unknown = CVariant::MakeElementID(TUniqueID{0x7777, 0}, 0, 0, 5, 5);
    EXPECT_EQ(GetVariantLocation(unknown), NULLPOINT);
    // Present but never given a position. Adding 5, 5 to its null location would yield a cell that
    // looks real.
    CBaseElement* nowhere = Make<CBaseElement>(0x4002);
    nowhere->SetStateAndTicking(esPresent);
    EXPECT_EQ(GetVariantLocation(WithOffset(CVariant(static_cast<CMapLocatedElement*>(nowhere)), 5, 5)), NULLPOINT);
    EXPECT_EQ(GetVariantLocation(CVariant::MakeElementID(nowhere->GetUniqueID(), 0, 0, 5, 5)), NULLPOINT);
}

TEST_F(GetVariantLocationTest, AnyOtherKindIsARecoverableError)
{
    // The call still returns, with the same NULLPOINT a missing element gives, so the log line is
    // checked too.
    EXPECT_EQ(GetVariantLocation(CVariant::MakeWord(alvtInteger, 12)), NULLPOINT);
    EXPECT_TRUE(m_Log.Contains(
        "Recoverable error. Requested position from AI variable , but it is of wrong type (2)"));
}
