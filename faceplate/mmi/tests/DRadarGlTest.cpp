#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <vector>
#include "faceplate/graphics/device/tests/GlFrameTestSupport.h"
#include "faceplate/mmi/tests/MMIGlTestSupport.h"
#include "faceplate/mmi/tests/TRadarFixture.h"

namespace
{
constexpr uint32_t c_Width = 640;
constexpr uint32_t c_Height = 480;
constexpr int32_t c_Left = 100;
constexpr int32_t c_Top = 100;
const std::filesystem::path c_OutputDir = QV_TEST_OUTPUT;

// The radar on the OpenGL device headless, over a fixture map: a seen block of land with a
// river, the rest of the area dim, three element dots and a marker.
class DRadarGlTest : public TRadarFixture
{
protected:
    std::vector<uint32_t> Frame()
    {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(RenderFramePixels(*m_Controller, c_Width, c_Height, 0xFF203040, pixels));
        return pixels;
    }
    // The screen pixel of radar pixel (u, v), without alpha.
    static uint32_t At(const std::vector<uint32_t>& pixels, int32_t u, int32_t v)
    {
        return pixels[size_t(c_Top + v) * c_Width + size_t(c_Left + u)] & 0x00FFFFFF;
    }
    static bool Near(uint32_t a, uint32_t b, int tolerance = 6)
    {
        for (int shift : {16, 8, 0})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
                return false;
        return true;
    }
    CMapLocation Cell(int32_t x, int32_t y) const { return TRadarFixture::At(x, y); }
};
}  // namespace

TEST_F(DRadarGlTest, TheRadarWindowShowsItsMapDotsMarkerAndOutline)
{
    ASSERT_TRUE(StartWithSampleWindows(true));
    DRadar& radar =
        MakeRadar(m_Controller->GetGameDesktop(), DS_RENDERTARGET | DS_VISIBLE | DS_ENABLED | DS_SHOWBACK,
                  TGfxRect{c_Left, c_Top, c_Left + 128, c_Top + 128});
    ASSERT_TRUE(radar.Init(nullptr));
    ASSERT_TRUE(radar.HasMapTexture());
    // Land (colour 7) rising towards the south-east, a river (colour 2) across x 272..279;
    // squares 240..303 seen this tick, the others seen long ago.
    const uint8_t tick = 100;
    CPlayerElement* enemy = Make<CPlayerElement>(0x2100);
    SetHostility(*enemy, 150);
    Place(0x5001, 40, m_Client, 250, 262);
    Place(0x5002, 71, nullptr, 256, 262);
    Place(0x5003, 40, enemy, 262, 262);
    // One row of squares more: the last row is shaded from the squares below it.
    for (int32_t sx = 192; sx < 320; sx += 16)
        for (int32_t sy = 192; sy < 336; sy += 16)
        {
            const bool seen = sx >= 240 && sx < 304 && sy >= 240 && sy < 304;
            CRevPosHTCachedSquare& square = Square(sx, sy, true);
            for (int32_t dx = 0; dx < 16; ++dx)
                for (int32_t dy = 0; dy < 16; ++dy)
                {
                    const int32_t x = sx + dx, y = sy + dy;
                    const uint32_t colour = x >= 272 && x < 280 ? 2 : 7;
                    const uint32_t height = uint32_t(((x + y) / 3) & 0xFC);
                    square.SetCellWordAt(uint32_t(dx * 16 + dy), Word(height, colour, seen ? tick : tick - 60));
                }
        }
    // The map's pass reads the timer's tick.
    m_Core.GetTimer()->SetCurrentTimeTick(tick);
    radar.AddMarker(Cell(230, 300), u"mark", u"mark", 5, false, DRadar::c_OrdinaryLifetime, false, false);
    radar.Refresh();
    std::vector<uint32_t> pixels = Frame();
    pixels = Frame();

    // A 4x picture of the radar and its surroundings.
    constexpr int32_t c_Margin = 16, c_Scale = 4, c_Side = 128 + 2 * c_Margin;
    std::vector<uint32_t> picture(size_t(c_Side * c_Scale) * (c_Side * c_Scale));
    for (int32_t y = 0; y < c_Side * c_Scale; ++y)
        for (int32_t x = 0; x < c_Side * c_Scale; ++x)
            picture[size_t(y) * (c_Side * c_Scale) + size_t(x)] =
                pixels[size_t(c_Top - c_Margin + y / c_Scale) * c_Width + size_t(c_Left - c_Margin + x / c_Scale)];
    const std::filesystem::path written = c_OutputDir / "DRadar.png";
    ASSERT_TRUE(WriteTestPicture(written, picture, c_Side * c_Scale, c_Side * c_Scale));

    // Seen land at (250, 250), pixel (58, 58); the same land seen long ago at (200, 200).
    const uint32_t bright = Pixel(radar, 58, 58) & 0x00FFFFFF;
    EXPECT_EQ(Pixel(radar, 58, 58) >> 24, 0xFFu);
    EXPECT_TRUE(Near(At(pixels, 58, 58), bright)) << std::hex << At(pixels, 58, 58) << " " << bright;
    const uint32_t dim = Pixel(radar, 8, 8) & 0x00FFFFFF;
    EXPECT_EQ(Pixel(radar, 8, 8) >> 24, 0xFEu);
    EXPECT_TRUE(Near(At(pixels, 8, 8), dim)) << std::hex << At(pixels, 8, 8) << " " << dim;
    EXPECT_LT((dim >> 8) & 0xFF, (bright >> 8) & 0xFF) << "dim is darker";
    EXPECT_TRUE(Near(At(pixels, 84, 60), 0x2040A0)) << "the river, unshaded";
    // The dots: own unit, item, hostile unit.
    EXPECT_TRUE(Near(At(pixels, 58, 70), 0x00FFFF)) << std::hex << At(pixels, 58, 70);
    EXPECT_TRUE(Near(At(pixels, 64, 70), 0xFFFF00)) << std::hex << At(pixels, 64, 70);
    EXPECT_TRUE(Near(At(pixels, 70, 71), 0xFF0000)) << std::hex << At(pixels, 70, 71);
    // The marker: kind 5 at (230, 300), a 12-pixel square from (32, 102).
    EXPECT_TRUE(Near(At(pixels, 38, 108), 0x9E0B0E, 10)) << std::hex << At(pixels, 38, 108);
    // The outline: its top edge runs at v = 44 from u = 44 to 84, white with black outside.
    int32_t white = -1;
    for (int32_t v = 41; v <= 47 && white < 0; ++v)
        if (((At(pixels, 64, v) >> 8) & 0xFF) > 0xC0 && (At(pixels, 64, v) & 0xFF) > 0xC0)
            white = v;
    ASSERT_GE(white, 0) << "a white line near v = 44";
    bool blackAbove = false;
    for (int32_t v = white - 2; v < white; ++v)
        blackAbove = blackAbove || ((At(pixels, 64, v) >> 8) & 0xFF) < 0x40;
    EXPECT_TRUE(blackAbove) << "the black edge outside the white line";
}
