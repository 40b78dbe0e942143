/*
 * Renders a generated unit figure with a headless OpenGL device and judges the result by its
 * pixels. SetUp builds the manager, the content and the camera. Frame then draws one unit at the
 * camera's centre and returns both the computed screen rectangle and the back buffer as read by
 * Pixels. The test compares three such frames: one side, another side, and the first side with a
 * sword. What the unit carries comes from a reader function held statically by C3DMeshObject, so
 * it is shared state that must be reset after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/graphics/motion/CMovement.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DMeshObject.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"
#include "faceplate/graphics/objects/tests/ObjectTestSupport.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxSurface.h"
#include "platform/device/gl/CGlGfxDevice.h"

namespace
{
constexpr uint32_t c_Width = 320;
constexpr uint32_t c_Height = 240;
constexpr uint32_t c_Background = 0xff203040;
// A made-up address that only gives the locations a map identity. There is no object behind it, so
// nothing reached by this test may dereference it.
CMapLocatedElement* const c_Map = reinterpret_cast<CMapLocatedElement*>(uintptr_t(0x1000));

// Weapon index 1 leads to type 79 subtype 1, for which SetUp registers the sword's line.
TLinkFacts Armed(const C3DObjectInstance&)
{
    TLinkFacts facts;
    facts.m_IsRaceUnit = true;
    facts.m_WeaponIndex = 1;
    return facts;
}

// The generated unit figure with its sword, lit and textured, on the OpenGL device headless.
class C3DMeshObjectGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory has to be in place before Create, which needs it to make a device.
        // Multisampling is off, so edge pixels are not averages of figure and background when the
        // frames are compared by colour.
        m_Manager.SetDeviceFactory([](CGfxWindow& window, const TGfxPresentParams& params) {
            TGfxDeviceOptions options;
            options.m_NoMultisample = true;
            return std::unique_ptr<CGfxDevice>(CGlGfxDevice::Create(window, params, options));
        });
        m_Window = CGfxWindow::CreateHeadless(c_Width, c_Height);
        ASSERT_TRUE(m_Manager.Create(*m_Window, c_Width, c_Height, 0));
        m_Content = std::make_unique<C3DContentManager>(m_Manager);
        m_Content->SetMediaDirectory(QV_MEDIA_DIR);
        m_Content->SetResManager(&m_Res);
        // The key of a line is the type shifted by 16 joined with the subtype shifted by 8: type
        // 30 subtype 1 gives 0x1e0100. The lines and the media directory are set before Init.
        m_Res.m_Lines[14 << 16] = "SamplePlaceholder.k3o 1.0";
        m_Res.m_Lines[30 << 16 | 1 << 8] = "SampleUnit.k3o 1.0";
        m_Res.m_Lines[79 << 16 | 1 << 8] = "SampleSword.k3o 0.6";
        ASSERT_TRUE(m_Content->Init());

        CGfxDevice& device = Gfx();
        m_Camera.Attach(&device, nullptr);
        m_Camera.SetProjection(c_Width, c_Height);
        m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, 10, 10), 0.5f, 0.5f));
        m_Camera.SetDistance(6.0f);
        m_Camera.Apply(true);
        m_Manager.SetCamera(&m_Camera);
        TGfxLight sun;
        sun.m_Diffuse = {1, 1, 1, 1};
        sun.m_Direction = {0.3f, 0.6f, -0.75f};
        m_Manager.SetLight(0, sun);
        m_Manager.EnableLight(0, true);
        // White material under the ambient light 0xff404040 keeps about a quarter of the texture's
        // brightness (0x40 of 0xff) on faces turned from the sun, so they still differ from black.
        // Culling is off, so the winding of the faces does not matter.
        TGfxMaterial material;
        material.m_Diffuse = {1, 1, 1, 1};
        material.m_Ambient = {1, 1, 1, 1};
        (void)device.SetMaterial(material);
        (void)device.SetRenderState(grsAmbient, 0xff404040);
        (void)device.SetRenderState(grsCullMode, gcNone);
    }
    void TearDown() override
    {
        // The reader is static and would otherwise stay armed for tests that run later in the same
        // process.
        C3DMeshObject::SetLinkFactsReader(nullptr);
        // m_Camera is declared after m_Manager and so is destroyed first. Detaching it keeps the
        // manager from holding a pointer to a dead camera.
        m_Manager.SetCamera(nullptr);
        m_Content.reset();
    }
    CGfxDevice& Gfx() { return *m_Manager.GetDevice(); }

    // One frame of the unit in `affiliation`; its screen rectangle and the frame's pixels.
    std::vector<uint32_t> Frame(int32_t affiliation, TGfxRect& outRect, const char* screenshot = nullptr)
    {
        // A new instance for each frame, so that no rectangle, movement or affiliation carries
        // over from the frame before.
        C3DObjectInstance unit;
        unit.SetType(30, 1, gaStand);
        unit.SetAffiliation(affiliation);
        CMovement* movement = unit.GetMovement(mkStatic);
        movement->SetLocation(m_Camera.GetCenterLocation());
        // The look-at point ends up half a unit above the height at which the figure is placed,
        // rather than at its feet.
        movement->SetHeight(m_Camera.GetCurrentHeight() - 0.5f);
        {
            CGfxDeviceLock frame(Gfx());
            (void)Gfx().Clear(GCLEAR_TARGET | GCLEAR_ZBUFFER, c_Background, 1.0f, 0);
            (void)Gfx().BeginScene();
            // The rectangle is computed in the same frame and with the same camera as the draw, so
            // the box and the pixels describe one pose.
            unit.ComputeScreenRect(m_Camera);
            outRect = unit.GetScreenRect();
            unit.Draw(&m_Camera, 1, -1, 0);
            (void)Gfx().EndScene();
        }
        if (screenshot)
        {
            std::filesystem::create_directories(QV_TEST_OUTPUT);
            EXPECT_TRUE(Gfx().SaveScreenshot((std::string(QV_TEST_OUTPUT "/") + screenshot).c_str()));
        }
        return Pixels();
    }
    // Copies the back buffer into a system memory surface of the same size and format, which can
    // be locked for reading, and returns it as tightly packed rows from the top.
    std::vector<uint32_t> Pixels()
    {
        CGfxSurface* back = nullptr;
        EXPECT_EQ(Gfx().GetBackBuffer(&back), grOk);
        CGfxSurface* memory = nullptr;
        EXPECT_EQ(Gfx().CreateOffscreenPlainSurface(c_Width, c_Height, gfA8R8G8B8, gpSystemMem, &memory), grOk);
        EXPECT_EQ(Gfx().GetRenderTargetData(back, memory), grOk);
        TGfxLockedRect locked;
        EXPECT_EQ(memory->LockRect(locked, nullptr, GLOCK_READONLY), grOk);
        std::vector<uint32_t> pixels(size_t(c_Width) * c_Height);
        // Rows are copied one by one because the pitch may be larger than the 320 x 4 = 1280 bytes
        // of a row.
        for (uint32_t y = 0; y < c_Height; ++y)
            std::memcpy(&pixels[size_t(y) * c_Width], static_cast<const uint8_t*>(locked.m_Bits) + y * uint32_t(locked.m_Pitch),
                        c_Width * 4);
        memory->UnlockRect();
        memory->Release();
        back->Release();
        return pixels;
    }
    // Counts pixels that differ from the background, ignoring alpha. A figure pixel that happens
    // to have the background's colour is not counted.
    static size_t Drawn(const std::vector<uint32_t>& pixels)
    {
        size_t count = 0;
        for (uint32_t pixel : pixels)
            count += (pixel & 0xffffff) != (c_Background & 0xffffff);
        return count;
    }

    // Declared before the manager so that it is destroyed after it: the device was created on this
    // window.
    std::unique_ptr<CGfxWindow> m_Window;
    C3DManager m_Manager;
    CLineResManager m_Res;
    std::unique_ptr<C3DContentManager> m_Content;
    C3DCamera m_Camera;
};

TEST_F(C3DMeshObjectGlTest, TheUnitDrawsInsideItsBoxAndItsSideColoursIt)
{
    TGfxRect rect;
    const std::vector<uint32_t> bare = Frame(1, rect);
    // An empty rectangle has to stop the test here, since with an area of 0 the coverage check
    // below would mean little.
    ASSERT_LT(rect.m_Left, rect.m_Right);
    ASSERT_LT(rect.m_Top, rect.m_Bottom);
    // The figure fills a good part of its box and nothing outside it.
    size_t inside = 0, outside = 0;
    for (uint32_t y = 0; y < c_Height; ++y)
        for (uint32_t x = 0; x < c_Width; ++x)
        {
            if ((bare[size_t(y) * c_Width + x] & 0xffffff) == (c_Background & 0xffffff))
                continue;
            // One pixel of slack on each side absorbs rounding between the projected box and the
            // rasterised edges.
            const bool in = int32_t(x) >= rect.m_Left - 1 && int32_t(x) <= rect.m_Right + 1 &&
                            int32_t(y) >= rect.m_Top - 1 && int32_t(y) <= rect.m_Bottom + 1;
            (in ? inside : outside)++;
        }
    EXPECT_EQ(outside, 0u);
    const size_t area = size_t(rect.m_Right - rect.m_Left) * size_t(rect.m_Bottom - rect.m_Top);
    // A box of 80 x 80 has an area of 6400 and needs more than 800 drawn pixels, which leaves room
    // for a thin figure but not for a few stray triangles.
    EXPECT_GT(inside, area / 8) << "of " << area;

    // Another side's texture changes the colour where the figure is.
    TGfxRect same;
    const std::vector<uint32_t> foe = Frame(3, same);
    size_t changed = 0;
    // Only pixels the first frame drew are compared, so a change in the background cannot count as
    // a change of side.
    for (size_t i = 0; i < bare.size(); ++i)
        changed += (bare[i] & 0xffffff) != (c_Background & 0xffffff) && bare[i] != foe[i];
    EXPECT_GT(changed, inside / 4);

    // The sword in the hand adds its pixels.
    C3DMeshObject::SetLinkFactsReader(Armed);
    TGfxRect armedRect;
    const std::vector<uint32_t> armed = Frame(1, armedRect, "C3DMeshObjectGlTest-unit.png");
    // The margin of 20 pixels asks for a visible sword instead of a stray difference at the edges.
    EXPECT_GT(Drawn(armed), Drawn(bare) + 20);
}
}  // namespace
