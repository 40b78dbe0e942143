/*
 * Checks the radar's two coordinate labels against a followed view that the test moves by hand.
 * The fixture starts the engine, points CoreGlobals at its own core, hangs a world map under the
 * global root and builds a radar whose view and corner picker both answer from that map. Each test
 * sets the view's centre, runs Refresh and compares the label texts with the offset from the
 * county corner. CoreGlobals and the pregenerated map centre are shared statics, so SetUp saves
 * them before replacing them and TearDown puts them back.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "faceplate/mmi/DRadar.h"
#include "faceplate/mmi/tests/TRadarFixture.h"
#include "rulebook/framework/tests/TContentFixture.h"
#include "rulebook/world/CPregenWorldMap.h"
#include "rulebook/world/CWorldMap.h"

namespace
{
// The engine and the content library on the sample data, so the labels read the regional
// system's world map centre: the pregenerated centre (10000, 7000) rounds down to the county
// corner (9728, 6656). A radar without a controller follows a view the test moves.
class DRadarCoordinatesTest : public TContentFixture
{
protected:
    // Both coordinates are multiples of 512: 10000 = 19 * 512 + 272 and 7000 = 13 * 512 + 344, so
    // the rounding drops 272 and 344.
    static constexpr int32_t c_CentreX = 9728;
    static constexpr int32_t c_CentreY = 6656;

    void SetUp() override
    {
        TContentFixture::SetUp();
        m_PreviousCore = CoreGlobals;
        m_PregenCentre = CPregenWorldMap::s_MapCenter;
        Start(prNoCommClient);
        CoreGlobals = &m_Core;
        m_World = CreateElementInChunk<CWorldMap>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(4, 0), false);
        ASSERT_NE(m_World, nullptr);
        static_cast<CBTreeElement*>(m_Core.GetGlobalRoot())->InsertChild(*m_World);
        m_World->SetElementState(esThinking);
        CPregenWorldMap::s_MapCenter = CMapLocation(nullptr, 10000, 7000);
        m_Followed.SetCentre(At(c_CentreX, c_CentreY));
        m_Radar = std::make_unique<DRadar>();
        m_Radar->SetFollowedView(&m_Followed);
        // The picker ignores the screen position, so moving the followed view changes the centre
        // but never the picked corners.
        m_Radar->SetCornerPicker([this](float, float) { return At(c_CentreX, c_CentreY); });
        const TGfxRect rect{0, 0, 128, 128};
        (void)m_Radar->Create(u"Radar Window", DS_RENDERTARGET | DS_VISIBLE | DS_ENABLED, &rect, nullptr, 0);
        ASSERT_NE(m_Radar->GetXLabel(), nullptr);
        ASSERT_NE(m_Radar->GetYLabel(), nullptr);
    }
    void TearDown() override
    {
        // The radar goes first: it points at m_Followed, its picker captures this fixture, and its
        // own core is still the global one.
        m_Radar.reset();
        CPregenWorldMap::s_MapCenter = m_PregenCentre;
        CoreGlobals = m_PreviousCore;
        TContentFixture::TearDown();
    }
    CMapLocation At(int32_t x, int32_t y) const { return CMapLocation(m_World, x, y); }
    std::string Text(const DWnd* label) const
    {
        // Narrowing unit by unit is right only for ASCII, which is enough for the letters, digits
        // and spaces of the labels.
        const std::u16string text = label->GetText();
        return std::string(text.begin(), text.end());
    }

    CCoreGlobals* m_PreviousCore = nullptr;
    CMapLocation m_PregenCentre;
    CWorldMap* m_World = nullptr;
    CCentreView m_Followed;
    std::unique_ptr<DRadar> m_Radar;
};

TEST_F(DRadarCoordinatesTest, TheLabelsGiveTheDistanceAndSideOfTheWorldCentre)
{
    EXPECT_EQ(Text(m_Radar->GetXLabel()), "  0") << "before the first pass";
    EXPECT_EQ(Text(m_Radar->GetYLabel()), "0  ");
    // West and north are the negative sides: -300 gives "W 300" and -40 gives "40 N". The letter
    // stands before the number for x and after it for y, and zero has two spaces in its place.
    const struct
    {
        const char* m_Name;
        int32_t m_DX;
        int32_t m_DY;
        const char* m_X;
        const char* m_Y;
    } cases[] = {
        {"north-west", -300, -40, "W 300", "40 N"},
        {"south-east", 5, 17, "E 5", "17 S"},
        {"on the centre", 0, 0, "  0", "0  "},
        {"due east", 1, 0, "E 1", "0  "},
        {"due north", 0, -9000, "  0", "9000 N"},
        {"far south-west", -c_CentreX, 100000, "W 9728", "100000 S"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Followed.SetCentre(At(c_CentreX + c.m_DX, c_CentreY + c.m_DY));
        m_Radar->Refresh();
        EXPECT_EQ(Text(m_Radar->GetXLabel()), c.m_X);
        EXPECT_EQ(Text(m_Radar->GetYLabel()), c.m_Y);
    }
}

TEST_F(DRadarCoordinatesTest, HiddenLabelsKeepTheirTextUntilShownAgain)
{
    m_Followed.SetCentre(At(c_CentreX - 12, c_CentreY + 3));
    m_Radar->Refresh();
    m_Radar->ShowCoordinates(false);
    EXPECT_FALSE(m_Radar->GetXLabel()->IsVisible());
    EXPECT_FALSE(m_Radar->GetYLabel()->IsVisible());
    // The offset is now 70 east and 8 north, but the hidden labels must still show the 12 west and
    // 3 south of the first pass.
    m_Followed.SetCentre(At(c_CentreX + 70, c_CentreY - 8));
    m_Radar->Refresh();
    EXPECT_EQ(Text(m_Radar->GetXLabel()), "W 12") << "not updated while hidden";
    EXPECT_EQ(Text(m_Radar->GetYLabel()), "3 S");
    // Shown again, they are brought up to date at once, before any pass.
    m_Radar->ShowCoordinates(true);
    EXPECT_TRUE(m_Radar->GetXLabel()->IsVisible());
    EXPECT_TRUE(m_Radar->GetYLabel()->IsVisible());
    EXPECT_EQ(Text(m_Radar->GetXLabel()), "E 70");
    EXPECT_EQ(Text(m_Radar->GetYLabel()), "8 N");
}
}  // namespace
