/*
 * Draws a small made-up landscape with the sample textures and settings on a headless OpenGL
 * device and judges the result by its colours. The fixture sets up device, content, camera, fog,
 * builder and drawer; DrawFrame builds the squares and draws them, ReadPixels copies the back
 * buffer to memory, and At projects a ground point through the camera and averages the pixels
 * around it. These three have to run in that order. The checks compare colours with each other
 * instead of with fixed values, so they hold for textures that are only roughly green or red.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bedrock/elements/CBaseElement.h"
#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/camera/C3DTerrainSource.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/tests/ObjectTestSupport.h"
#include "faceplate/graphics/terrain/C3DFogOfWar.h"
#include "faceplate/graphics/terrain/C3DTerrainBuilder.h"
#include "faceplate/graphics/terrain/C3DTerrainDrawer.h"
#include "faceplate/graphics/terrain/tests/TerrainGlTestSupport.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "faceplate/graphics/view/C3DTerrainTables.h"
#include "faceplate/graphics/view/tests/TViewEngineFixture.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxSurface.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/gl/CGlGfxDevice.h"

using namespace Graphics;

namespace
{
constexpr uint32_t c_Width = 320;
constexpr uint32_t c_Height = 240;
// Opaque black, so a spot the terrain failed to cover reads as a colour sum of 0.
constexpr uint32_t c_Background = 0xff000000;
// Black with alpha 0x80: blending it over the ground leaves 1 - 128 / 255, about half, of the
// brightness.
constexpr uint32_t c_FogColour = 0x80000000;

// Squares (16, 16) to (48, 48): grass (type 0) below y 40 and dirt (type 1) above, seen at
// tick 50 below x 40 and never beyond; a hill around (26, 26) and one tree at (26, 34).
class CHillWorld final : public C3DTerrainSource
{
public:
    uint32_t GetCellWord(const CMapLocation& where) override
    {
        const float d = std::hypot(float(where.x - 26), float(where.y - 26));
        // The top at (26, 26) is 128 + 24 = 152; two cells away it is 128 + 24 - 12 = 140, and
        // from a distance of 4 cells on the ground is flat at 128. The max keeps the far cells
        // from sinking below that.
        const uint32_t height = 128u + uint32_t(std::max(0.f, 24.f - d * 6.f));
        const uint32_t type = where.y >= 40 ? 1u : 0u;
        // The stamp has to equal the tick DrawFrame passes to the fog for these cells to count as
        // seen.
        const uint32_t stamp = where.x < 40 ? 50u : 0u;
        const uint32_t tree = where.x == 26 && where.y == 34 ? 0x8000u : 0u;
        return height | (type << 8) | tree | (stamp << 16);
    }
    // The height of the hilltop, given for every square; raise it together with the hill.
    uint32_t GetHighestHeight(const CMapLocation&) override { return 152; }
    int32_t GetSquareStatus(const CMapLocation&) override { return c_SightStatus; }
    uint32_t GetModificationTick(const CMapLocation&) override { return 1; }
};

struct TRgb
{
    float r = 0.f, g = 0.f, b = 0.f;
    // Serves as the measure of brightness, from 0 to 765.
    float Sum() const { return r + g + b; }
};

// The sample terrain textures and settings drawn through the terrain drawer on the OpenGL
// device headless, from the default camera.
class C3DTerrainGlTest : public TViewEngineFixture
{
protected:
    void SetUp() override
    {
        TViewEngineFixture::SetUp();
        m_Map = Make<CBaseElement>(0x4000);
        m_Map->SetType(1);
        // The factory has to be in place before Create, which obtains the device from it.
        m_Manager.SetDeviceFactory([](CGfxWindow& window, const TGfxPresentParams& params) {
            TGfxDeviceOptions options;
            options.m_NoMultisample = true;
            return std::unique_ptr<CGfxDevice>(CGlGfxDevice::Create(window, params, options));
        });
        m_Window = CGfxWindow::CreateHeadless(c_Width, c_Height);
        ASSERT_TRUE(m_Manager.Create(*m_Window, c_Width, c_Height, 0));
        m_Content = std::make_unique<C3DContentManager>(m_Manager);
        m_Content->SetMediaDirectory(QV_SOURCE_DIR "/DataFiles/Media");
        m_Res.m_Lines[14 << 16] = "SamplePlaceholder.k3o 1.0";
        m_Content->SetResManager(&m_Res);
        ASSERT_TRUE(m_Content->Init());
        std::ifstream sample(QV_SOURCE_DIR "/DataFiles/Gfx.ini");
        std::stringstream text;
        text << sample.rdbuf();
        // The sample settings are copied into the fixture's own settings file, and both readers
        // work on that copy.
        const std::string gfx = SettingsFile("Gfx", text.str());
        m_Tables.ReadAlphaRows(gfx.c_str());
        m_Tables.ReadTileLists(gfx.c_str());

        // The view's default camera at its default height.
        LookAtTerrain(m_Manager, m_Camera, &m_World, c_Width, c_Height,
                      AccurateLocation(CMapLocation(m_Map, 36, 36), 0.5f, 0.5f), 20.f, 0xff909090);

        m_Fog = std::make_unique<C3DFogOfWar>(&m_World);
        // Must come before the first fog update, and uses the same constant as the full-fog
        // texture so that both kinds of fogged square look alike.
        m_Fog->SetFogColour(c_FogColour);
        m_Builder = std::make_unique<C3DTerrainBuilder>(&m_World, m_Tables, m_Grid, &m_Manager);
        // Every subtype casts a shadow, so the tree gets its decal whichever subtype the sample
        // lists pick for it.
        m_Builder->SetShadowHook([](uint8_t) { return 2.5f; });
        m_Hash = std::make_unique<C3DTerrainSquareHash>(12, 4);
        m_Hash->Init();
        m_Drawer = std::make_unique<C3DTerrainDrawer>(m_Manager, *m_Hash, *m_Fog, *m_Builder);
        m_FullFog = new C3DRuntimeTexture();
        ASSERT_TRUE(m_FullFog->Create(1, 1, gfA8R8G8B8));
        TGfxLockedRect locked;
        // One texel is enough because the whole texture is a single colour; it is written through
        // the lock and takes effect with Unlock.
        m_FullFog->Lock(locked, C3DRuntimeTexture::lmWrite, nullptr);
        ASSERT_NE(locked.m_Bits, nullptr);
        *static_cast<uint32_t*>(locked.m_Bits) = c_FogColour;
        m_FullFog->Unlock();
        // The remaining textures keep their defaults: this scene has no elements, no markers and
        // no square whose fog was updated twice.
        C3DTerrainDrawer::TTextures textures;
        textures.m_Terrains = Texture("Terrains");
        textures.m_TerrainAlpha = Texture("TerrainAlpha");
        textures.m_DefaultShadow = Texture("Shadow");
        textures.m_FullFog = m_FullFog;
        m_Drawer->SetTextures(textures);
        m_Frame.m_Lower = CMapLocation(m_Map, 16, 16);
        m_Frame.m_Upper = CMapLocation(m_Map, 64, 64);
        // The same point the camera looks at, cell 36 plus one half. At subtracts it before
        // projecting, so the two have to change together.
        m_Frame.m_CentreX = 36.5f;
        m_Frame.m_CentreY = 36.5f;
    }
    void TearDown() override
    {
        m_Drawer.reset();
        m_Builder.reset();
        m_Hash.reset();
        m_Fog.reset();
        // TearDown also runs when SetUp stopped at a failed assertion, in which case this texture
        // may not have been created.
        if (m_FullFog)
            m_FullFog->Release();
        for (C3DTextureObject* texture : m_Loaded)
            texture->Release();
        // The camera is declared after the manager and so is destroyed before it; the manager must
        // not keep a pointer to it.
        m_Manager.SetCamera(nullptr);
        m_Content.reset();
        TViewEngineFixture::TearDown();
    }
    CGfxDevice& Gfx() { return *m_Manager.GetDevice(); }
    // Returns the picture to bind, while the texture object it came from is kept in m_Loaded and
    // released in TearDown. A texture that cannot be loaded fails the test and yields null.
    C3DBaseObject* Texture(const char* name)
    {
        C3DTextureObject* texture = m_Content->GetTextureObject(name, QV_SOURCE_DIR "/DataFiles/Media");
        EXPECT_NE(texture, nullptr) << name;
        if (!texture)
            return nullptr;
        m_Loaded.push_back(texture);
        return texture->GetSelectedTexture();
    }

    // Meshes and fog of all nine squares are prepared before the scene begins, and the device
    // stays locked until the frame is done. Tick 50 matches the world's stamps, so the cells with
    // stamp 0 come out fogged.
    void DrawFrame()
    {
        CGfxDeviceLock frame(Gfx());
        for (int32_t y = 16; y < 64; y += 16)
            for (int32_t x = 16; x < 64; x += 16)
            {
                const CMapLocation corner(m_Map, x, y);
                C3DTerrainSquare& square = *m_Hash->FindOrGenerateTerrainSquare(corner);
                (void)m_Builder->Build(corner, square);
                m_Fog->UpdateSquareFog(corner, square, 1000, 50);
            }
        (void)Gfx().Clear(GCLEAR_TARGET | GCLEAR_ZBUFFER, c_Background, 1.0f, 0);
        (void)Gfx().BeginScene();
        m_Drawer->DrawTerrain(5000, m_Frame, {});
        (void)Gfx().EndScene();
    }
    void ReadPixels()
    {
        CGfxSurface* back = nullptr;
        ASSERT_EQ(Gfx().GetBackBuffer(&back), grOk);
        CGfxSurface* memory = nullptr;
        // The back buffer is copied into a system memory surface that can be locked for reading;
        // size and format have to match for the copy.
        ASSERT_EQ(Gfx().CreateOffscreenPlainSurface(c_Width, c_Height, gfA8R8G8B8, gpSystemMem, &memory), grOk);
        ASSERT_EQ(Gfx().GetRenderTargetData(back, memory), grOk);
        TGfxLockedRect locked;
        ASSERT_EQ(memory->LockRect(locked, nullptr, GLOCK_READONLY), grOk);
        m_Pixels.assign(size_t(c_Width) * c_Height, 0);
        // Copied row by row because the pitch of the locked surface may be larger than the 320 x 4
        // = 1280 bytes of a packed row.
        for (uint32_t y = 0; y < c_Height; ++y)
            std::memcpy(&m_Pixels[size_t(y) * c_Width], static_cast<const uint8_t*>(locked.m_Bits) + y * uint32_t(locked.m_Pitch),
                        c_Width * 4);
        memory->UnlockRect();
        memory->Release();
        back->Release();
    }
    // The mean colour of the 5 x 5 pixels around where the ground point (x, y) shows.
    TRgb At(float x, float y)
    {
        // The height has to be the ground's own at that point, or a spot on the hill would be
        // projected to the wrong pixel.
        const float z = m_Camera.GetGroundHeight(CMapLocation(m_Map, int32_t(x), int32_t(y)), x - std::floor(x),
                                                 y - std::floor(y));
        const TGfxVector3 screen =
            m_Camera.Project({x - m_Frame.m_CentreX, y - m_Frame.m_CentreY, z}, MatrixIdentity());
        const int32_t sx = int32_t(screen.x);
        const int32_t sy = int32_t(screen.y);
        // The margin of 2 pixels keeps the whole 5 x 5 block on screen. A miss is reported without
        // stopping, so the loop still has to skip pixels outside the picture.
        EXPECT_TRUE(sx >= 2 && sy >= 2 && sx < int32_t(c_Width) - 2 && sy < int32_t(c_Height) - 2)
            << "(" << x << ", " << y << ") is off screen at " << sx << ", " << sy;
        TRgb mean;
        int32_t count = 0;
        for (int32_t j = sy - 2; j <= sy + 2; ++j)
            for (int32_t i = sx - 2; i <= sx + 2; ++i)
            {
                if (i < 0 || j < 0 || i >= int32_t(c_Width) || j >= int32_t(c_Height))
                    continue;
                // Indexes the copy made by ReadPixels, which must have run before. Red is in bits
                // 16 to 23, green in 8 to 15, blue in 0 to 7.
                const uint32_t p = m_Pixels[size_t(j) * c_Width + size_t(i)];
                mean.r += float((p >> 16) & 255u);
                mean.g += float((p >> 8) & 255u);
                mean.b += float(p & 255u);
                ++count;
            }
        // With no pixel inside the picture the mean stays black, and nothing is divided by zero.
        if (count > 0)
        {
            mean.r /= float(count);
            mean.g /= float(count);
            mean.b /= float(count);
        }
        return mean;
    }

    std::unique_ptr<CGfxWindow> m_Window;
    C3DManager m_Manager;
    CBaseElement* m_Map = nullptr;
    CLineResManager m_Res;
    std::unique_ptr<C3DContentManager> m_Content;
    C3DCamera m_Camera;
    CHillWorld m_World;
    C3DTerrainTables m_Tables;
    C3DTerrainGrid m_Grid;
    std::unique_ptr<C3DFogOfWar> m_Fog;
    std::unique_ptr<C3DTerrainBuilder> m_Builder;
    std::unique_ptr<C3DTerrainSquareHash> m_Hash;
    std::unique_ptr<C3DTerrainDrawer> m_Drawer;
    C3DRuntimeTexture* m_FullFog = nullptr;
    // Each entry stands for one Release owed in TearDown, before the content manager goes.
    std::vector<C3DTextureObject*> m_Loaded;
    C3DTerrainDrawer::TFrame m_Frame;
    // Row after row from the top, c_Width pixels each, without padding.
    std::vector<uint32_t> m_Pixels;
};
}  // namespace

TEST_F(C3DTerrainGlTest, BlendedBorderFogAndTreeShadowShowOnTheGround)
{
    DrawFrame();
    const std::filesystem::path output = QV_TEST_OUTPUT;
    std::filesystem::create_directories(output);
    EXPECT_TRUE(Gfx().SaveScreenshot((output / "C3DTerrainGlTest.png").string().c_str()));
    ReadPixels();
    // The tree at (26, 34) lies in the square with corner (16, 32), and one decal has 4 x 4
    // vertices. Checking this first separates a missing decal from one that is merely not visible.
    ASSERT_EQ(m_Hash->FindTerrainSquare(CMapLocation(m_Map, 16, 32))->m_Decals.size(), 16u) << "the tree's decal";

    // Grass is green above all, dirt red above blue; the border between them holds both.
    const TRgb grass = At(32.5f, 36.5f);
    // Taken at the same x as the grass, on the seen side of x 40, so that fog does not enter the
    // comparison.
    const TRgb dirt = At(32.5f, 44.5f);
    EXPECT_GT(grass.g, grass.r * 1.2f) << grass.r << " " << grass.g << " " << grass.b;
    EXPECT_GT(dirt.r, dirt.b * 1.3f) << dirt.r << " " << dirt.g << " " << dirt.b;
    EXPECT_GT(dirt.r, dirt.g * 0.95f);
    // The cells at y 39 have grass corners at 39 and dirt corners at 40, so this point lies in the
    // blended row.
    const TRgb border = At(32.5f, 39.5f);
    // Green as a share of the whole, which does not change when the light or shade scales all
    // three channels alike; the max avoids dividing by zero on black.
    const float greenness = [](const TRgb& c) { return c.g / std::max(c.Sum(), 1.f); }(border);
    EXPECT_LT(greenness, grass.g / grass.Sum() - 0.01f) << "the border is less green than grass";
    EXPECT_GT(greenness, dirt.g / dirt.Sum() + 0.01f) << "and greener than dirt";

    // The fogged half (x from 40 on) is darker by the fog colour's alpha (one half).
    for (float y : {34.5f, 42.5f})
    {
        // Both points have the same y, so they show the same ground type: grass at 34.5, dirt at
        // 42.5. Only the fog limit at x 40 lies between them.
        const float seen = At(36.5f, y).Sum();
        const float fogged = At(42.5f, y).Sum();
        // About 0.5 is expected; the range from 0.3 to 0.7 leaves room for the uneven pattern of
        // the textures.
        EXPECT_GT(fogged, seen * 0.3f) << y;
        EXPECT_LT(fogged, seen * 0.7f) << y;
    }

    // The tree's decal darkens the ground under it.
    EXPECT_LT(At(26.5f, 34.5f).Sum(), At(30.5f, 34.5f).Sum() * 0.9f);
}
