#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/device/tests/GlFrameTestSupport.h"
#include "faceplate/mmi/DInfoExpanded.h"
#include "faceplate/mmi/tests/MMIGlTestSupport.h"
#include "faceplate/mmi/tests/TInfoPanelFixture.h"
#include "groundwork/config/CConfiguration.h"

namespace
{
// A hero whose glory step buys one attribute point for one glory point.
class TOnePointHero final : public CHeroUnit
{
public:
    TOnePointHero(TUniqueID id, bool aiWorld) : CHeroUnit(id, aiWorld) {}
    int32_t GetBaseRacialTraitCost() override { return 10; }
    float GetTraitGain(int32_t points, int32_t) override { return float(points); }
    int32_t GetMaxAttribute(int32_t) override { return 100; }
};

// The expanded info screen drawn on the OpenGL device, headless, with the sample textures.
class DInfoExpandedGlTest : public TInfoPanelFixture
{
protected:
    void SetUp() override
    {
        TInfoPanelFixture::SetUp();
        // The sample's texts, so that the picture reads as a player sees it.
        std::ifstream texts(std::string(QV_SOURCE_DIR) + "/DataFiles/Lang/English/Strings/MMIText.ini");
        std::stringstream text;
        text << texts.rdbuf();
        WriteDataFile("Lang/English/Strings/MMIText.ini", text.str());
        (void)m_Core.GetConfiguration()->ReloadFile("Strings/MMIText.ini");
        ASSERT_NO_FATAL_FAILURE(StartOnOpenGlWithSampleTextures());
    }
    // One frame of the interface over a plain background, as 0xAARRGGBB pixels.
    std::vector<uint32_t> Draw(uint32_t& width, uint32_t& height)
    {
        const auto size = m_Controller->GetScreenSize();
        width = size.first;
        height = size.second;
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(RenderFramePixels(*m_Controller, width, height, 0xFF406080, pixels));
        return pixels;
    }
};
}  // namespace

TEST_F(DInfoExpandedGlTest, TheManagementPanelShowsItsRowsAndThePendingAttribute)
{
    auto* screen = dynamic_cast<DInfoExpanded*>(m_Controller->CreateWndFromDat(u"Info Expanded Window", nullptr, 0));
    ASSERT_NE(screen, nullptr);
    // Drawn alone on the game desktop.
    for (DWnd* child : m_Controller->GetGameDesktop()->GetChildren())
        if (child != screen)
            (void)child->Hide();
    auto* hero = Element<TOnePointHero>(0x6400, CHeroUnit::c_ElementType, m_Client, nullptr, u"Aldo");
    hero->CAttributeElement::SetShortAttributeUnchecked(8, 12);
    for (int32_t i = 0; i < 7; ++i)
        hero->SetCharAttributeUnchecked(32 + i, uint8_t(20 + i));
    screen->SetTabs(DInfoExpanded::c_ManagePanel, 0, 0, 0, 0);
    (void)screen->Show();
    screen->SetElement(hero);
    auto* panel = dynamic_cast<DInfoManagePanel*>(screen->GetPanel(DInfoExpanded::c_ManagePanel));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->IsVisible());
    ASSERT_TRUE(panel->AddPoint(0));
    screen->SetElement(hero);

    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = Draw(width, height);
    const std::filesystem::path written = std::filesystem::path(QV_TEST_OUTPUT) / "DInfoManagePanel.png";
    ASSERT_TRUE(WriteTestPicture(written, pixels, width, height));
    const auto at = [&](int32_t x, int32_t y) { return pixels[size_t(y) * width + size_t(x)] & 0xFFFFFF; };
    // Each row's left edge shows its background: black for even rows, grey for odd ones.
    for (int32_t i = 0; i < DInfoManagePanel::c_Attributes; ++i)
    {
        const TGfxRect row = panel->GetRow(i)->GetScreenRect(false);
        ASSERT_LE(row.m_Right, int32_t(width));
        const uint32_t seen = at(row.m_Left + 1, row.m_Top + 1);
        const uint32_t wanted = i % 2 ? 0x5A5A5Au : 0x000000u;
        for (const uint32_t shift : {0u, 8u, 16u})
            EXPECT_NEAR(int((seen >> shift) & 0xFF), int((wanted >> shift) & 0xFF), 8) << i << " " << std::hex << seen;
    }
    // The pending attribute's value is written in green, the others are not.
    const auto greens = [&](int32_t i) {
        const TGfxRect row = panel->GetRow(i)->GetScreenRect(false);
        size_t count = 0;
        for (int32_t y = row.m_Top; y < row.m_Bottom; ++y)
            for (int32_t x = row.m_Left + 96; x < row.m_Left + 120; ++x)
            {
                const uint32_t p = at(x, y);
                count += ((p >> 8) & 0xFF) > 150 && (p >> 16) < 100 && (p & 0xFF) < 100 ? 1 : 0;
            }
        return count;
    };
    EXPECT_GT(greens(0), 5u);
    EXPECT_EQ(greens(1), 0u);
}
