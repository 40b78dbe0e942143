/*
 * Checks the device manager against a real OpenGL device by drawing quads and reading pixels back.
 * The fixture creates a headless window and a manager whose factory switches multisampling off,
 * and CentrePixel copies the back buffer to system memory to sample it. Two tests drop that
 * manager and build their own on the same window, with antialiasing asked for and the default
 * device. Drawing is done in scopes that hold the device lock, and the pixels are read after the
 * scope has closed.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/device/C3DStates.h"
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxSurface.h"
#include "platform/device/CGfxTexture.h"
#include "platform/device/GfxLog.h"
#include "platform/device/gl/CGlGfxDevice.h"

namespace
{
// Window side and quad side alike, so a full quad covers the pixel at (32, 32) that CentrePixel
// reads.
constexpr uint32_t c_Size = 64;

// The field order has to follow c_TexturedFvf: position with rhw, then diffuse, then one
// coordinate pair, 28 bytes in all. The positions are already in pixels, as rhw marks them as
// transformed.
struct TTexturedVertex
{
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
constexpr uint32_t c_TexturedFvf = GFVF_XYZRHW | GFVF_DIFFUSE | GFVF_TEX1;

// The device manager on the OpenGL device, headless through EGL.
class C3DManagerGlTest : public ::testing::Test, public CRecordingManagerFixture
{
protected:
    void SetUp() override
    {
        m_Manager = std::make_unique<C3DManager>();
        // Installed before Create, so that the manager gets its device from here.
        m_Manager->SetDeviceFactory([](CGfxWindow& window, const TGfxPresentParams& params) {
            TGfxDeviceOptions options;
            options.m_NoMultisample = true;
            return std::unique_ptr<CGfxDevice>(CGlGfxDevice::Create(window, params, options));
        });
        m_Window = CGfxWindow::CreateHeadless(c_Size, c_Size);
        ASSERT_TRUE(m_Manager->Create(*m_Window, c_Size, c_Size, 0));
    }
    CGfxDevice& Gfx() { return *M().GetDevice(); }

    uint32_t CentrePixel()
    {
        CGfxSurface* back = nullptr;
        EXPECT_EQ(Gfx().GetBackBuffer(&back), grOk);
        CGfxSurface* memory = nullptr;
        EXPECT_EQ(Gfx().CreateOffscreenPlainSurface(c_Size, c_Size, gfA8R8G8B8, gpSystemMem, &memory), grOk);
        EXPECT_EQ(Gfx().GetRenderTargetData(back, memory), grOk);
        TGfxLockedRect locked;
        EXPECT_EQ(memory->LockRect(locked, nullptr, GLOCK_READONLY), grOk);
        uint32_t pixel = 0;
        // Rows are stepped by the locked pitch, which may be larger than the 64 * 4 bytes of
        // pixels in a row.
        std::memcpy(&pixel, static_cast<const uint8_t*>(locked.m_Bits) + (c_Size / 2) * uint32_t(locked.m_Pitch) + (c_Size / 2) * 4,
                    4);
        memory->UnlockRect();
        memory->Release();
        back->Release();
        return pixel;
    }
};

// Loses the device in the middle of rendering to a texture, then checks that the set-ups, the file
// texture and a mutable buffer all work again.
TEST_F(C3DManagerGlTest, EveryNamedSetupValidatesAndAResetRebuildsThem)
{
    for (int32_t i = 0; i < C3DStates::c_NumNamedSetups; ++i)
        EXPECT_NE(C3DStates::m_RenderStates[i], -1) << "set-up " << i << ": " << C3DStates::GetSetupText(i);
    const std::string path = WriteTextureFile("Sand.png", 16, 16, 0xffc0a080);
    const int32_t file = M().LoadTexture(Utf8ToUtf16(path));
    const int32_t target = M().CreateTexture(32, 32, TTexture::texTarget, gfA8R8G8B8);
    const int32_t dynamic = M().CreateTexture(32, 32, TTexture::texDynamic, gfA8R8G8B8);
    ASSERT_GE(file, 0);
    TVertexBuffer quad, moving;
    const TTexturedVertex vertices[4] = {{0, 0, 0.5f, 1, 0xffffffff, 0, 0},
                                         {float(c_Size), 0, 0.5f, 1, 0xffffffff, 1, 0},
                                         {0, float(c_Size), 0.5f, 1, 0xffffffff, 0, 1},
                                         {float(c_Size), float(c_Size), 0.5f, 1, 0xffffffff, 1, 1}};
    M().CreateVertexBuffer(&quad, TVertexBuffer::bufStatic, c_TexturedFvf, sizeof(TTexturedVertex), 4);
    M().FillVertexBuffer(&quad, vertices, 4, 0);
    M().CreateVertexBuffer(&moving, TVertexBuffer::bufMutable, c_TexturedFvf, sizeof(TTexturedVertex), 4);
    M().FillVertexBuffer(&moving, vertices, 4, 0);
    // Left open on purpose: after the reset, drawing has to land in the back buffer again or
    // CentrePixel would not see the quad.
    M().BeginRenderToTexture(target, nullptr);

    Gfx().SimulateDeviceLoss();
    Gfx().SimulateDeviceRegain();
    ASSERT_TRUE(M().Reset());
    for (int32_t i = 0; i < C3DStates::c_NumNamedSetups; ++i)
        EXPECT_NE(C3DStates::m_RenderStates[i], -1) << "set-up " << i;

    // The file texture survived: a quad shows it.
    Gfx().SetRenderState(grsLighting, 0);
    Gfx().SetRenderState(grsZEnable, 0);
    Gfx().SetRenderState(grsCullMode, gcNone);
    {
        CGfxDeviceLock hold(Gfx());
        Gfx().BeginScene();
        // Set-up 17 is "se1-se1(tex);", the texture alone, so the pixel should be the file's
        // colour with no diffuse in it.
        M().ApplyNamedSetup(17);
        M().SetTexture(file, 0);
        // This buffer was filled before the loss, so the draw also depends on its vertices having
        // been restored.
        M().DrawQuads(&moving, 1, 0);
        Gfx().EndScene();
    }
    const uint32_t pixel = CentrePixel();
    EXPECT_NEAR(int((pixel >> 16) & 0xff), 0xc0, 2);
    EXPECT_NEAR(int((pixel >> 8) & 0xff), 0xa0, 2);
    EXPECT_NEAR(int(pixel & 0xff), 0x80, 2);
    M().ReleaseTexture(file);
    M().ReleaseTexture(target);
    M().ReleaseTexture(dynamic);
    m_Manager.reset();
}

TEST_F(C3DManagerGlTest, TheDefaultDeviceProbesMultisamplingAndDraws)
{
    // C3DStates keeps one static set of blocks, so the fixture's manager goes before another one
    // records its own.
    m_Manager.reset();
    C3DManager manager;
    ASSERT_TRUE(manager.Create(*m_Window, c_Size, c_Size, C3DManager::c_AntialiasingFlag));
    EXPECT_TRUE(m_Log.Contains("Supported AA"));
    EXPECT_EQ(manager.GetDevice()->GetPresentParams().m_MultiSampleType, manager.GetPresentParams().m_MultiSampleType);
    for (int32_t i = 0; i < C3DStates::c_NumNamedSetups; ++i)
        EXPECT_NE(C3DStates::m_RenderStates[i], -1) << "set-up " << i;
    manager.SetAntialiasing(true);
    manager.GetDevice()->SimulateDeviceLoss();
    manager.GetDevice()->SimulateDeviceRegain();
    EXPECT_TRUE(manager.Reset());
}

// A depth surface and a colour target have to agree in sample count, so the screen's multisampled
// depth cannot stay bound while a plain texture is the target. The test draws into such a texture,
// then checks that the screen's depth is bound again and that nothing was logged.
TEST_F(C3DManagerGlTest, ATextureTargetWithoutDepthDrawsOverAMultisampledScreen)
{
    m_Manager.reset();
    C3DManager manager;
    ASSERT_TRUE(manager.Create(*m_Window, c_Size, c_Size, C3DManager::c_AntialiasingFlag));
    if (manager.GetPresentParams().m_MultiSampleType == gmsNone)
        GTEST_SKIP() << "no multisampled framebuffers here";
    CGfxDevice& device = *manager.GetDevice();
    // Static because the sink below captures nothing and could not name an ordinary local. It
    // outlives the test, hence the clear for repeated runs.
    static std::vector<std::string> s_Refusals;
    s_Refusals.clear();
    SetGfxLogSink([](TGfxLogLevel, const char* line) { s_Refusals.emplace_back(line); });
    // Fetched before the target changes, as the surface to compare with afterwards.
    CGfxSurface* screenDepth = nullptr;
    ASSERT_EQ(device.GetDepthStencilSurface(&screenDepth), grOk);
    const int32_t target = manager.CreateTexture(32, 32, TTexture::texTarget, gfA8R8G8B8);
    ASSERT_GE(target, 0);
    TVertexBuffer quad;
    // A red quad over the left half of the 32x32 target; the right half keeps the green of the
    // clear.
    const TTexturedVertex vertices[4] = {
        {0, 0, 0.5f, 1, 0xffff0000, 0, 0}, {16, 0, 0.5f, 1, 0xffff0000, 1, 0}, {0, 32, 0.5f, 1, 0xffff0000, 0, 1}, {16, 32, 0.5f, 1, 0xffff0000, 1, 1}};
    manager.CreateVertexBuffer(&quad, TVertexBuffer::bufStatic, c_TexturedFvf, sizeof(TTexturedVertex), 4);
    manager.FillVertexBuffer(&quad, vertices, 4, 0);
    // The interface's start-up clear and its window drawing: no depth surface of their own.
    {
        CGfxDeviceLock hold(device);
        manager.BeginRenderToTexture(target, nullptr);
        EXPECT_EQ(device.Clear(GCLEAR_TARGET, 0xff00ff00, 1.0f, 0), grOk);
        device.SetRenderState(grsLighting, 0);
        device.SetRenderState(grsZEnable, 0);
        device.SetRenderState(grsCullMode, gcNone);
        device.BeginScene();
        manager.SetTexture(-1, 0);
        manager.ApplyNamedSetup(21);  // the diffuse colour alone
        manager.DrawQuads(&quad, 1, 0);
        device.EndScene();
        manager.EndRenderToTexture();
    }
    CGfxSurface* current = nullptr;
    ASSERT_EQ(device.GetDepthStencilSurface(&current), grOk);
    EXPECT_EQ(current, screenDepth) << "the screen's depth is back for the 3D view";
    current->Release();
    screenDepth->Release();

    CGfxSurface* copy = nullptr;
    manager.ReadRenderTarget(target, &copy);
    ASSERT_NE(copy, nullptr);
    TGfxLockedRect locked;
    ASSERT_EQ(copy->LockRect(locked, nullptr, GLOCK_READONLY), grOk);
    // Drops the alpha byte. It reads through `locked`, so it is valid only until UnlockRect.
    const auto pixel = [&](int x, int y) {
        uint32_t value = 0;
        std::memcpy(&value, static_cast<const uint8_t*>(locked.m_Bits) + y * locked.m_Pitch + x * 4, 4);
        return value & 0xffffff;
    };
    // Both samples keep well away from the quad's edge at x = 16.
    EXPECT_EQ(pixel(4, 16), 0xff0000u) << "the quad";
    EXPECT_EQ(pixel(28, 16), 0x00ff00u) << "the clear";
    copy->UnlockRect();
    copy->Release();
    SetGfxLogSink(nullptr);
    // The message is evaluated only on failure, when the list has an entry for front() to return.
    EXPECT_TRUE(s_Refusals.empty()) << s_Refusals.front();
    manager.ReleaseTexture(target);
}

// Channel c (shift 24 alpha, 16 red, 8 green, 0 blue) of a colour.
int Channel(uint32_t argb, int shift)
{
    return int((argb >> shift) & 0xff);
}
// Multiplies two bytes with 255 standing for one, rounding to nearest: 192 times 128 gives 24703 /
// 255 = 96.
int Times(int a, int b)
{
    return (a * b + 127) / 255;
}

// Diffuse, texel and factor differ in every channel, so a set-up that picks the wrong input shows
// up in the pixel.
TEST_F(C3DManagerGlTest, NamedSetupsCombineDiffuseTextureAndFactor)
{
    const uint32_t diffuse = 0xc0804020, texel = 0x80ff8040, factor = 0x4020c0ff;
    const int32_t slot = M().CreateTexture(2, 2, TTexture::texPlain, gfA8R8G8B8);
    CGfxTexture* texture = M().GetTextureSlot(slot).Texture;
    TGfxLockedRect locked;
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), grOk);
    // All four texels are alike, so neither filtering nor the coordinates can affect the result.
    for (int y = 0; y < 2; ++y)
    {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.m_Bits) + y * locked.m_Pitch);
        row[0] = row[1] = texel;
    }
    texture->UnlockRect(0);

    TVertexBuffer quad;
    const float s = float(c_Size);
    const TTexturedVertex vertices[4] = {{0, 0, 0.5f, 1, diffuse, 0, 0}, {s, 0, 0.5f, 1, diffuse, 1, 0}, {0, s, 0.5f, 1, diffuse, 0, 1}, {s, s, 0.5f, 1, diffuse, 1, 1}};
    M().CreateVertexBuffer(&quad, TVertexBuffer::bufStatic, c_TexturedFvf, sizeof(TTexturedVertex), 4);
    M().FillVertexBuffer(&quad, vertices, 4, 0);

    // What each set-up's text says the stage makes of D, T and F: colour, then alpha.
    auto mix = [](uint32_t a, uint32_t b, int shift) { return Times(Channel(a, shift), Channel(b, shift)); };
    // The expected values are worked out by hand from the set-up texts, not by running Parse.
    // Set-up 18, "se1-se2(tex,dif);", takes its colour from the texel and its alpha from the
    // diffuse: red is 255 drawn opaque and Times(255, 192) = 192 when blended.
    struct TCase
    {
        int32_t m_Setup;
        std::function<int(int)> m_Colour;  // per colour shift
        int m_Alpha;
    } cases[] = {
        {0, [&](int sh) { return mix(diffuse, texel, sh); }, Channel(texel, 24)},
        {8, [&](int sh) { return mix(texel, factor, sh); }, mix(texel, factor, 24)},
        {9, [&](int sh) { return mix(texel, diffuse, sh); }, mix(texel, diffuse, 24)},
        {17, [&](int sh) { return Channel(texel, sh); }, Channel(texel, 24)},
        {18, [&](int sh) { return Channel(texel, sh); }, Channel(diffuse, 24)},
        {20, [&](int sh) { return Channel(factor, sh); }, Channel(factor, 24)},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string("set-up ") + std::to_string(c.m_Setup) + ": " + C3DStates::GetSetupText(c.m_Setup));
        // Opaque first for the colour, then blended over black, which weighs it by the alpha.
        for (const int32_t blend : {0, 1})
        {
            {
                CGfxDeviceLock hold(Gfx());
                Gfx().SetRenderState(grsLighting, 0);
                Gfx().SetRenderState(grsZEnable, 0);
                Gfx().SetRenderState(grsCullMode, gcNone);
                Gfx().SetRenderState(grsTextureFactor, factor);
                // Black adds nothing under blending, so the blended pixel is simply colour times
                // alpha. That is how alpha gets checked without reading the alpha channel.
                Gfx().Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0);
                Gfx().BeginScene();
                M().SetBlendMode(blend);
                M().ApplyNamedSetup(c.m_Setup);
                M().SetTexture(slot, 0);
                M().DrawQuads(&quad, 1, 0);
                Gfx().EndScene();
            }
            const uint32_t pixel = CentrePixel();
            for (const int shift : {16, 8, 0})
            {
                const int expected = blend == 0 ? c.m_Colour(shift) : Times(c.m_Colour(shift), c.m_Alpha);
                // The tolerance allows for the device rounding differently from Times, which is
                // applied up to twice here.
                EXPECT_NEAR(Channel(pixel, shift), expected, 3) << "blend " << blend << " shift " << shift;
            }
        }
    }
    M().SetTexture(-1, 0);
    M().ReleaseTexture(slot);
}
}  // namespace
