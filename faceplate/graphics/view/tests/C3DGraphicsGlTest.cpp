#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include "faceplate/graphics/device/tests/GlFrameTestSupport.h"
#include "faceplate/graphics/view/tests/C3DGraphicsFrameTestSupport.h"
#include "bedrock/elements/CAnimationRecords.h"

namespace
{
constexpr uint32_t c_Width = 320;
constexpr uint32_t c_Height = 240;
constexpr uint32_t c_Hidden = 0xffff00ffu;
const std::filesystem::path c_OutputDir = QV_TEST_OUTPUT;

// The frame on the OpenGL device headless: units behind houses, the client's one shown
// through its cover in the hidden-object colour.
class C3DGraphicsGlTest : public TFrameFixture
{
protected:
    void SetUp() override
    {
        TFrameFixture::SetUp();
        m_Window = CGfxWindow::CreateHeadless(c_Width, c_Height);
        WriteDataFile("Settings.ini", "[Graphics]\nResolutionX=320\nResolutionY=240\nFullScreen=0\nWater=0\n");
    }
    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(ReadBackBuffer(*m_View->GetManager()->GetDevice(), c_Width, c_Height, pixels));
        return pixels;
    }
};
}  // namespace

TEST_F(C3DGraphicsGlTest, TheClientsUnitShowsThroughItsCoverInTheHiddenObjectColourAndTheFoesDoesNot)
{
    ASSERT_TRUE(StartFrameView("[General]\nShowWhenHidden=1\nHiddenObjectColor=0xffff00ff\nBackgroundColor=0xff203040\n"
                               "[Camera]\nDefaultRotation=0\nHeight=12\n",
                               true));
    m_View->GetContentDatabase()->SetMediaDirectory(std::string(QV_SOURCE_DIR) + "/DataFiles/Media");
    ASSERT_NE(DefineLine(c_UnitType, 1, "SampleUnit.k3o 1.0"), nullptr);
    ASSERT_NE(DefineLine(c_UnitType, 2, "SamplePlaceholder.k3o 3.0 Hiding"), nullptr);
    m_View->SetCenterLocation(Cell(40, 40));
    Unit(0x5000, 38, 40, m_Client);
    Unit(0x5001, 42, 40, m_Foe);
    Unit(0x5002, 38, 41, m_Foe, 2);
    Unit(0x5003, 42, 41, m_Foe, 2);
    for (int i = 0; i < 3; ++i)
        RunFrame();
    std::filesystem::create_directories(c_OutputDir);
    const std::vector<uint32_t> pixels = Pixels();
    ASSERT_TRUE(m_View->GetManager()->GetDevice()->SaveScreenshot((c_OutputDir / "C3DGraphicsGlTest.png").c_str()));
    size_t left = 0, right = 0;
    for (uint32_t y = 0; y < c_Height; ++y)
        for (uint32_t x = 0; x < c_Width; ++x)
            if (pixels[size_t(y) * c_Width + x] == c_Hidden)
                ++(x < c_Width / 2 ? left : right);
    EXPECT_GT(left, 0u) << "the own unit's hidden part";
    EXPECT_EQ(right, 0u) << "the foe stays hidden";
}

// An effect a unit carries (a persistent animation effect, as the unit's effect slot keeps
// it) is drawn as its graphic-effect object where the unit stands: a bright additive ring
// around the unit that the frame without it does not have.
TEST_F(C3DGraphicsGlTest, AnEffectOnAUnitIsDrawnAroundIt)
{
    ASSERT_TRUE(StartFrameView("[General]\nBackgroundColor=0xff203040\n[Camera]\nDefaultRotation=0\nHeight=12\n", true));
    m_View->GetContentDatabase()->SetMediaDirectory(std::string(QV_SOURCE_DIR) + "/DataFiles/Media");
    ASSERT_NE(DefineLine(c_UnitType, 1, "SampleUnit.k3o 1.0"), nullptr);
    constexpr uint8_t c_EffectType = 15, c_Glow = 5;
    ASSERT_NE(DefineLine(c_EffectType, c_Glow,
                         "circle-highlight.quad 1.8 NoShadow NoLighting Add NotSelectable NoRandomRotation Hover=0.05"),
              nullptr);
    m_View->SetCenterLocation(Cell(40, 40));
    CMovingElement* unit = Unit(0x5100, 40, 40, m_Client);
    Tick(1);
    for (int i = 0; i < 3; ++i)
        RunFrame();
    const std::vector<uint32_t> bare = Pixels();

    auto* effect = new CAnimationEffect;
    effect->m_EffectKind = 1;
    effect->m_GraphicEffect = c_Glow;
    unit->Lock();
    unit->AddAnimationEffect(effect);  // the unit's lists own it from here
    unit->Unlock();
    Tick(2);
    for (int i = 0; i < 3; ++i)
        RunFrame();
    const std::vector<uint32_t> glowing = Pixels();
    std::filesystem::create_directories(c_OutputDir);
    ASSERT_TRUE(
        m_View->GetManager()->GetDevice()->SaveScreenshot((c_OutputDir / "C3DGraphicsGlTest-effect.png").c_str()));
    // Additive: pixels only grow brighter where the ring lies, near the middle of the view.
    size_t brighter = 0;
    for (uint32_t y = 0; y < c_Height; ++y)
        for (uint32_t x = 0; x < c_Width; ++x)
        {
            const uint32_t a = bare[size_t(y) * c_Width + x], b = glowing[size_t(y) * c_Width + x];
            const auto sum = [](uint32_t argb) { return (argb & 0xff) + ((argb >> 8) & 0xff) + ((argb >> 16) & 0xff); };
            if (sum(b) > sum(a) + 30)
            {
                ++brighter;
                EXPECT_LT(std::abs(int(x) - int(c_Width / 2)), int(c_Width / 3)) << x << "," << y;
            }
        }
    EXPECT_GT(brighter, 200u) << "no ring around the unit";
}
