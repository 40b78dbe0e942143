/*
 * Draws small scenes through the OpenGL device, reads the pixels back and compares them with
 * values worked out on the CPU. The fixture gives each test a new headless window and device in a
 * plain unlit, unculled, untextured state, so a test sets just the states it is about. The usual
 * path is clear, draw a quad in pixel coordinates, read back, then compare channels within a small
 * tolerance. Other tests look at result codes and counts instead: device loss, refused draws,
 * occlusion queries and program caching. The multisample and reference scene tests stand outside
 * the fixture because they need a different window or present parameters.
 */
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/device/CGfxBuffers.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxQuery.h"
#include "platform/device/CGfxStateBlock.h"
#include "platform/device/CGfxSurface.h"
#include "platform/device/CGfxTexture.h"
#include "platform/device/CGfxVertexDeclaration.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/gl/CGlGfxDevice.h"
#include "platform/device/gl/tests/PlainGlReferenceScene.h"
#include "platform/device/tests/GfxTestHelpers.h"
#include "platform/device/tests/ReferenceScene.h"
#include "platform/gfxmath/GfxMath.h"
#include "platform/image/PngWriter.h"

namespace
{
// Width and height of the fixture's back buffer. Many pixel positions and quad edges below are
// written as plain numbers that assume 64.
constexpr uint32_t c_Size = 64;
// Allowed difference per channel, in steps of 0..255. It absorbs rounding in blending and
// filtering, yet stays far below the gaps between the colours the tests tell apart.
constexpr int c_Tolerance = 3;

// GoogleTest builds a new fixture object for every TEST_F, so states a test leaves changed do not
// reach the next one. Within a test the states do carry over from draw to draw, which is why loops
// set again what they vary.
class CGlGfxDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Window = CGfxWindow::CreateHeadless(c_Size, c_Size);
        TGfxDeviceOptions options;
        options.m_NoMultisample = true;
        // Alpha is kept in the back buffer so read-backs can check it.
        TGfxPresentParams params;
        params.m_BackBufferFormat = gfA8R8G8B8;
        m_Device = CreateGfxDevice(gbkOpenGl, *m_Window, params, options);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use Gfx()
        // without a null check.
        ASSERT_NE(m_Device, nullptr);
        PlainStates();
    }

    // Plain colour from the diffuse: no lighting, no texture.
    void PlainStates()
    {
        // Lighting is on in the device's default state, as the device loss test checks, so it has
        // to be switched off for the vertex colour to arrive unchanged. The same set of states is
        // needed again after a Reset.
        Gfx().SetRenderState(grsLighting, 0);
        Gfx().SetRenderState(grsCullMode, gcNone);
        Gfx().SetRenderState(grsZEnable, 0);
        Gfx().SetTextureStageState(0, gtssColorOp, gtoSelectArg1);
        Gfx().SetTextureStageState(0, gtssColorArg1, gtaDiffuse);
        Gfx().SetTextureStageState(0, gtssAlphaOp, gtoSelectArg1);
        Gfx().SetTextureStageState(0, gtssAlphaArg1, gtaDiffuse);
    }

    CGfxDevice& Gfx() { return *m_Device; }

    // Without an argument the tests use this for the back buffer; the render-to-texture test
    // passes a texture level instead. It checks with EXPECT because an ASSERT macro cannot be used
    // in a function that returns a value.
    std::vector<uint32_t> ReadBack(CGfxSurface* target = nullptr)
    {
        std::vector<uint32_t> pixels = ReadBackPixels(Gfx(), target);
        EXPECT_FALSE(pixels.empty());
        return pixels;
    }

    // Rows are stored top first without padding, so (20, 20) on the 64-wide back buffer is index
    // 20 * 64 + 20 = 1300. Pass the width for a surface of another size, or the row step is wrong.
    // The coordinates are not range checked.
    uint32_t Pixel(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y, uint32_t width = c_Size)
    {
        return pixels[size_t(y) * width + x];
    }

    void ExpectColor(uint32_t actual, uint32_t expected, bool alpha = false)
    {
        // Shifts 0, 8 and 16 are blue, green and red; 24 is added when alpha is asked for. By
        // default the alpha byte of the expected colour is ignored, so callers may write any value
        // there.
        for (int shift = 0; shift <= (alpha ? 24 : 16); shift += 8)
            EXPECT_NEAR(Channel(actual, shift), Channel(expected, shift), c_Tolerance)
                << std::hex << "actual " << actual << " expected " << expected << " channel " << std::dec << shift;
    }

    void Save(const char* name)
    {
        // The directory has to exist before the screenshot is written. QV_TEST_OUTPUT must be a
        // string literal, since it is joined to "/" at compile time.
        std::filesystem::create_directories(QV_TEST_OUTPUT);
        EXPECT_TRUE(Gfx().SaveScreenshot((std::string(QV_TEST_OUTPUT "/") + name + ".png").c_str()));
    }

    // The device is created on this window. Members are destroyed in reverse order of declaration,
    // so the window has to stay declared before the device to outlive it.
    std::unique_ptr<CGfxWindow> m_Window;
    std::unique_ptr<CGfxDevice> m_Device;
};

TEST_F(CGlGfxDeviceTest, PreTransformedQuadCoversExactlyItsPixelRectangle)
{
    ASSERT_EQ(Gfx().Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0), grOk);
    // The right and bottom edges are exclusive: columns 8 to 23 and rows 10 to 29 are filled.
    // Pixel centres sit on whole coordinates, so an edge at 8 takes in column 8 while an edge at
    // 24 leaves out column 24.
    ASSERT_EQ(DrawRhwQuad(Gfx(), 8, 10, 24, 30, 0xffff0000), grOk);
    const std::vector<uint32_t> pixels = ReadBack();
    Save("rhw-quad-coverage");
    uint32_t covered = 0;
    for (uint32_t y = 0; y < c_Size; ++y)
    {
        for (uint32_t x = 0; x < c_Size; ++x)
        {
            const bool inside = x >= 8 && x < 24 && y >= 10 && y < 30;
            // Half intensity splits red from black, so each pixel counts as either covered or not.
            // An edge shifted by one pixel shows up as a whole row or column of failures.
            const bool red = Channel(Pixel(pixels, x, y), 16) > 128;
            EXPECT_EQ(red, inside) << x << ", " << y;
            covered += red;
        }
    }
    EXPECT_EQ(covered, 16u * 20u);
}

// One stage over a diffuse colour, a texture colour and the texture factor; the expected
// value is worked here from the operation's definition.
struct TCombinerCase
{
    const char* m_Name;
    uint32_t m_ColorOp, m_ColorArg1, m_ColorArg2;
    uint32_t m_AlphaOp, m_AlphaArg1, m_AlphaArg2;
};

// Clamps first, then rounds to the nearest integer. The upper limit matters for the doubled
// product: 2 * 255 * 255 / 255 = 510 becomes 255.
int Clamp255(double v)
{
    return int(std::lround(std::min(255.0, std::max(0.0, v))));
}

// Channel by channel (0 blue .. 3 alpha) on 0..255 values.
int Combine(uint32_t op, int a1, int a2, int diffuseAlpha, int textureAlpha, int factorAlpha, int currentAlpha)
{
    // The first argument is weighted by alpha and the second by the rest. For "blend texture
    // alpha" in red: factor 255, diffuse 128 and texture alpha 64 give (255 * 64 + 128 * 191) /
    // 255 = 159.9, so 160.
    auto blend = [&](int alpha) { return Clamp255((a1 * alpha + a2 * (255 - alpha)) / 255.0); };
    switch (op)
    {
    case gtoSelectArg1: return a1;
    case gtoSelectArg2: return a2;
    case gtoModulate: return Clamp255(a1 * a2 / 255.0);
    case gtoModulate2x: return Clamp255(2.0 * a1 * a2 / 255.0);
    case gtoBlendTextureAlpha: return blend(textureAlpha);
    case gtoBlendFactorAlpha: return blend(factorAlpha);
    case gtoBlendCurrentAlpha: return blend(currentAlpha);
    case gtoBlendDiffuseAlpha: return blend(diffuseAlpha);
    }
    // An operation without a case here gives -1, which the caller's cast turns into all one bits
    // instead of a channel value. Add a case before using a new operation in the table.
    return -1;
}

TEST_F(CGlGfxDeviceTest, CombinerOperationsOverDiffuseTextureAndFactor)
{
    // The three alphas differ (0xC0, 0x40, 0x80), so a blend that takes its weight from the wrong
    // source gives another result. The colour channels differ too, which exposes swapped arguments
    // or swapped channels.
    const uint32_t diffuse = 0xC0806040;
    const uint32_t texel = 0x40C02080;
    const uint32_t factor = 0x80FF8000;
    const TCombinerCase cases[] = {
        {"modulate diffuse texture", gtoModulate, gtaDiffuse, gtaTexture, gtoModulate, gtaDiffuse, gtaTexture},
        {"modulate2x", gtoModulate2x, gtaDiffuse, gtaTexture, gtoSelectArg2, gtaDiffuse, gtaTexture},
        {"select texture", gtoSelectArg1, gtaTexture, gtaDiffuse, gtoSelectArg1, gtaTexture, gtaDiffuse},
        {"select factor", gtoSelectArg2, gtaDiffuse, gtaTFactor, gtoSelectArg2, gtaDiffuse, gtaTFactor},
        {"blend texture alpha", gtoBlendTextureAlpha, gtaTFactor, gtaDiffuse, gtoSelectArg1, gtaDiffuse, gtaTexture},
        {"blend factor alpha", gtoBlendFactorAlpha, gtaTexture, gtaDiffuse, gtoSelectArg1, gtaTFactor, gtaTexture},
        {"blend current alpha", gtoBlendCurrentAlpha, gtaTexture, gtaTFactor, gtoSelectArg1, gtaCurrent, gtaTexture},
        {"current is diffuse at stage 0", gtoSelectArg1, gtaCurrent, gtaTexture, gtoSelectArg1, gtaCurrent, gtaTexture},
        {"complement of texture", gtoSelectArg1, gtaTexture | gtaComplement, gtaDiffuse, gtoSelectArg1, gtaDiffuse,
         gtaTexture},
    };
    // All sixteen texels are equal, so filtering and texture coordinates cannot influence the
    // result; only the combiner does.
    CGfxTexture* texture = MakeTexture(Gfx(), 4, 4, std::vector<uint32_t>(16, texel));
    ASSERT_NE(texture, nullptr);
    Gfx().SetTexture(0, texture);
    Gfx().SetRenderState(grsTextureFactor, factor);
    for (const TCombinerCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // All six combiner states are written for each case, so nothing of the case before it
        // remains in stage 0.
        Gfx().SetTextureStageState(0, gtssColorOp, c.m_ColorOp);
        Gfx().SetTextureStageState(0, gtssColorArg1, c.m_ColorArg1);
        Gfx().SetTextureStageState(0, gtssColorArg2, c.m_ColorArg2);
        Gfx().SetTextureStageState(0, gtssAlphaOp, c.m_AlphaOp);
        Gfx().SetTextureStageState(0, gtssAlphaArg1, c.m_AlphaArg1);
        Gfx().SetTextureStageState(0, gtssAlphaArg2, c.m_AlphaArg2);
        ASSERT_EQ(Gfx().Clear(GCLEAR_TARGET, 0, 1.0f, 0), grOk);
        ASSERT_EQ(DrawRhwQuad(Gfx(), 0, 0, c_Size, c_Size, diffuse), grOk);
        const uint32_t actual = Pixel(ReadBack(), 20, 20);
        // Gives one channel of a combiner argument. At stage 0 there is no earlier result, so
        // "current" reads the diffuse colour. The complement flag lies outside gtaSelectMask and
        // is applied afterwards: red of the complemented texture is 255 - 192 = 63.
        auto value = [&](uint32_t arg, int shift) {
            uint32_t word = 0;
            switch (arg & gtaSelectMask)
            {
            case gtaDiffuse:
            case gtaCurrent: word = diffuse; break;
            case gtaTexture: word = texel; break;
            case gtaTFactor: word = factor; break;
            }
            const int v = Channel(word, shift);
            return (arg & gtaComplement) ? 255 - v : v;
        };
        uint32_t expected = 0;
        // Builds the expected word one channel at a time, with the alpha operation at shift 24 and
        // the colour operation below it. For "modulate diffuse texture", red is 128 * 192 / 255 =
        // 96.4, so 96.
        for (int shift = 0; shift <= 24; shift += 8)
        {
            const bool alpha = shift == 24;
            const uint32_t op = alpha ? c.m_AlphaOp : c.m_ColorOp;
            const uint32_t a1 = alpha ? c.m_AlphaArg1 : c.m_ColorArg1;
            const uint32_t a2 = alpha ? c.m_AlphaArg2 : c.m_ColorArg2;
            // The last argument, the current alpha, is the diffuse alpha for the same stage 0
            // reason as in the lambda above.
            const int v = Combine(op, value(a1, shift), value(a2, shift), Channel(diffuse, 24), Channel(texel, 24),
                                  Channel(factor, 24), Channel(diffuse, 24));
            expected |= uint32_t(v) << shift;
        }
        // Alpha is compared here as well. This works because the fixture asks for a back buffer
        // with an alpha channel and blending is off, so the combiner's alpha is stored as it is.
        ExpectColor(actual, expected, true);
    }
    Gfx().SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(CGlGfxDeviceTest, TwoStagesAndTheTempRegister)
{
    // Stage 0 keeps diffuse x texture in TEMP; stage 1 selects TEMP plus nothing else.
    const uint32_t diffuse = 0xFF808080;
    const uint32_t texel = 0xFF4080C0;
    CGfxTexture* texture = MakeTexture(Gfx(), 2, 2, std::vector<uint32_t>(4, texel));
    ASSERT_NE(texture, nullptr);
    Gfx().SetTexture(0, texture);
    Gfx().SetTextureStageState(0, gtssColorOp, gtoModulate);
    Gfx().SetTextureStageState(0, gtssColorArg1, gtaDiffuse);
    Gfx().SetTextureStageState(0, gtssColorArg2, gtaTexture);
    // With the product sent to TEMP, "current" does not receive it. Stage 1 therefore shows the
    // product only if it really reads TEMP.
    Gfx().SetTextureStageState(0, gtssResultArg, gtaTemp);
    Gfx().SetTextureStageState(1, gtssColorOp, gtoSelectArg1);
    Gfx().SetTextureStageState(1, gtssColorArg1, gtaTemp);
    Gfx().SetTextureStageState(1, gtssAlphaOp, gtoSelectArg1);
    Gfx().SetTextureStageState(1, gtssAlphaArg1, gtaDiffuse);
    Gfx().Clear(GCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(DrawRhwQuad(Gfx(), 0, 0, c_Size, c_Size, diffuse), grOk);
    // The products are 128 * 64 / 255 = 32 (0x20), 128 * 128 / 255 = 64 (0x40) and 128 * 192 / 255
    // = 96 (0x60). Plain diffuse would show 0x80 in all three channels.
    ExpectColor(Pixel(ReadBack(), 5, 5), 0xFF204060);
    Gfx().SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(CGlGfxDeviceTest, AlphaTestAtReference8KeepsAlpha8AndRefuses7)
{
    Gfx().Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0);
    Gfx().SetRenderState(grsAlphaTestEnable, 1);
    Gfx().SetRenderState(grsAlphaFunc, gcmpGreaterEqual);
    Gfx().SetRenderState(grsAlphaRef, 8);
    // The two halves sit on either side of the limit: alpha 7 fails "greater or equal 8" and
    // leaves the black of the clear, while alpha 8 passes. Testing neighbouring values catches a
    // reference that is off by one when converted to a fraction.
    ASSERT_EQ(DrawRhwQuad(Gfx(), 0, 0, 32, 64, 0x0700ff00), grOk);
    ASSERT_EQ(DrawRhwQuad(Gfx(), 32, 0, 64, 64, 0x0800ff00), grOk);
    const std::vector<uint32_t> pixels = ReadBack();
    ExpectColor(Pixel(pixels, 10, 10), 0xff000000);
    ExpectColor(Pixel(pixels, 50, 10), 0xff00ff00);
}

TEST_F(CGlGfxDeviceTest, BlendModes)
{
    struct TCase
    {
        const char* m_Name;
        uint32_t m_Dest;
        // With the inverse source alpha, red is (255 * 128 + 64 * 127) / 255 = 159 and green and
        // blue are 64 * 127 / 255 = 31. With "one", red is 128 + 64 = 192 and the others stay 64.
        // The alpha byte is not compared.
        uint32_t m_Expected;
    };
    // Source 0x80 alpha red over a grey background of 0x40.
    const TCase cases[] = {
        {"source alpha, inverse source alpha", gbInvSrcAlpha, 0xFF000000 | uint32_t((0xff * 128 + 0x40 * 127) / 255) << 16 | uint32_t(0x40 * 127 / 255) << 8 | uint32_t(0x40 * 127 / 255)},
        {"source alpha, one", gbOne, 0xFF000000 | uint32_t(std::min(255, 0xff * 128 / 255 + 0x40)) << 16 | 0x4040},
    };
    Gfx().SetRenderState(grsAlphaBlendEnable, 1);
    Gfx().SetRenderState(grsSrcBlend, gbSrcAlpha);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        Gfx().SetRenderState(grsDestBlend, c.m_Dest);
        Gfx().Clear(GCLEAR_TARGET, 0xff404040, 1.0f, 0);
        ASSERT_EQ(DrawRhwQuad(Gfx(), 0, 0, c_Size, c_Size, 0x80ff0000), grOk);
        ExpectColor(Pixel(ReadBack(), 30, 30), c.m_Expected);
    }
}

TEST_F(CGlGfxDeviceTest, StencilWriteMasksThenEqualTests)
{
    // Reference 7 written through masks 4, 3 and 2 into four columns, then "equal" with
    // masks 5 and 6: a column passes when (stencil & mask) == (7 & mask).
    struct TColumn
    {
        // Applied in order, one draw per mask. Starting from 0 with reference 7, the four columns
        // end as 4, 7, 2 and 3; in the second column the writes through 4 and 3 add up to 7.
        std::vector<uint32_t> m_WriteMasks;
    };
    const TColumn columns[4] = {{{4}}, {{4, 3}}, {{2}}, {{3}}};
    Gfx().Clear(GCLEAR_TARGET | GCLEAR_STENCIL, 0xff000000, 1.0f, 0);
    Gfx().SetRenderState(grsStencilEnable, 1);
    Gfx().SetRenderState(grsStencilFunc, gcmpAlways);
    Gfx().SetRenderState(grsStencilPass, gsoReplace);
    Gfx().SetRenderState(grsStencilRef, 7);
    // The first pass should change the stencil only. With colour writes on, its white quads would
    // also paint the target.
    Gfx().SetRenderState(grsColorWriteEnable, 0);
    // A CPU copy of what each column should hold. It starts at 0, the value the stencil was
    // cleared to.
    uint32_t stencil[4] = {};
    for (uint32_t column = 0; column < 4; ++column)
    {
        for (const uint32_t mask : columns[column].m_WriteMasks)
        {
            Gfx().SetRenderState(grsStencilWriteMask, mask);
            ASSERT_EQ(DrawRhwQuad(Gfx(), float(column * 16), 0, float(column * 16 + 16), c_Size, 0xffffffff), grOk);
            // Mirrors a masked replace: bits outside the mask keep their old value and bits inside
            // it take those of the reference.
            stencil[column] = (stencil[column] & ~mask) | (7 & mask);
        }
    }
    Gfx().SetRenderState(grsColorWriteEnable, 0xf);
    // From here the stencil is only read. A write mask of 0 together with "keep" makes sure the
    // draw with mask 5 leaves the values intact for mask 6.
    Gfx().SetRenderState(grsStencilWriteMask, 0);
    Gfx().SetRenderState(grsStencilFunc, gcmpEqual);
    Gfx().SetRenderState(grsStencilPass, gsoKeep);
    for (const uint32_t mask : {5u, 6u})
    {
        SCOPED_TRACE(mask);
        // Only the colour is cleared; clearing the stencil too would wipe the values under test.
        Gfx().Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0);
        Gfx().SetRenderState(grsStencilMask, mask);
        ASSERT_EQ(DrawRhwQuad(Gfx(), 0, 0, c_Size, c_Size, 0xffffffff), grOk);
        const std::vector<uint32_t> pixels = ReadBack();
        for (uint32_t column = 0; column < 4; ++column)
        {
            // Mask 5 needs 5 and mask 6 needs 6. The columns 4, 7, 2, 3 give 4, 5, 0, 1 under mask
            // 5 and 4, 6, 2, 2 under mask 6, so only the second column passes in both rounds. Each
            // sample is taken in the middle of its 16-pixel column.
            const bool passes = (stencil[column] & mask) == (7 & mask);
            EXPECT_EQ(Channel(Pixel(pixels, column * 16 + 8, 32), 16) > 128, passes) << "column " << column;
        }
    }
}

TEST_F(CGlGfxDeviceTest, DepthBiasDrawsTheBiasedCoplanarQuadInFront)
{
    const TGfxMatrix view = MatrixLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
    const TGfxMatrix projection = MatrixPerspectiveFovLH(0.8f, 1.0f, 1.0f, 100.0f);
    Gfx().SetTransform(gtsView, view);
    Gfx().SetTransform(gtsProjection, projection);
    Gfx().SetRenderState(grsZEnable, 1);
    // "Less" refuses equal depth. The second quad has the same vertices as the first, so without a
    // bias it fails everywhere and blue stays.
    Gfx().SetRenderState(grsZFunc, gcmpLess);
    const TXyzVertex quad[4] = {{-1, 1, 0, 0xff0000ff, 0, 0}, {1, 1, 0, 0xff0000ff, 1, 0}, {-1, -1, 0, 0xff0000ff, 0, 1}, {1, -1, 0, 0xff0000ff, 1, 1}};
    TXyzVertex red[4];
    std::memcpy(red, quad, sizeof quad);
    for (TXyzVertex& v : red)
        v.diffuse = 0xffff0000;
    Gfx().SetFVF(c_XyzFvf);
    for (const bool biased : {false, true})
    {
        SCOPED_TRACE(biased ? "biased" : "plain");
        Gfx().Clear(GCLEAR_TARGET | GCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        // The blue quad is drawn without bias in both rounds, so the red quad's own bias is the
        // only difference between them.
        Gfx().SetRenderState(grsDepthBias, 0);
        ASSERT_EQ(Gfx().DrawPrimitiveUP(gptTriangleStrip, 2, quad, sizeof(TXyzVertex)), grOk);
        // A negative bias moves the quad towards the viewer. The amount is tiny, 0.00008 of the
        // depth range, but enough to turn "equal" into "less".
        const float bias = biased ? -(4 * 0.00002f) : 0.0f;
        uint32_t bits;
        // Render states are 32-bit words, so the bias is passed as the bit pattern of the float. A
        // numeric conversion to an integer would turn this small value into 0.
        std::memcpy(&bits, &bias, sizeof bits);
        Gfx().SetRenderState(grsDepthBias, bits);
        ASSERT_EQ(Gfx().DrawPrimitiveUP(gptTriangleStrip, 2, red, sizeof(TXyzVertex)), grOk);
        ExpectColor(Pixel(ReadBack(), 32, 32), biased ? 0xffff0000 : 0xff0000ff);
    }
    Gfx().SetRenderState(grsDepthBias, 0);
}

TEST_F(CGlGfxDeviceTest, CullModesFollowTheWindingOnScreen)
{
    // On screen (y down) left-top, left-bottom, right-top runs counter-clockwise.
    const TRhwVertex ccw[3] = {{8, 8, 0.5f, 1, 0xffffffff, 0, 0}, {8, 56, 0.5f, 1, 0xffffffff, 0, 0}, {56, 8, 0.5f, 1, 0xffffffff, 0, 0}};
    // Swapping the last two corners reverses the winding and keeps the same triangle, so a change
    // in the result can only come from culling.
    const TRhwVertex cw[3] = {ccw[0], ccw[2], ccw[1]};
    // The same on the transformed path: identity matrices, clip y up.
    const TXyzVertex ccwXyz[3] = {{-0.75f, 0.75f, 0.5f, 0xffffffff, 0, 0}, {-0.75f, -0.75f, 0.5f, 0xffffffff, 0, 0}, {0.75f, 0.75f, 0.5f, 0xffffffff, 0, 0}};
    const TXyzVertex cwXyz[3] = {ccwXyz[0], ccwXyz[2], ccwXyz[1]};
    struct TCase
    {
        const char* m_Name;
        uint32_t m_Cull;
        bool m_Ccw;
        bool m_Drawn;
    };
    const TCase cases[] = {
        {"ccw culls ccw", gcCcw, true, false},
        {"ccw keeps cw", gcCcw, false, true},
        {"cw culls cw", gcCw, false, false},
        {"cw keeps ccw", gcCw, true, true},
        {"none keeps ccw", gcNone, true, true},
    };
    // Both vertex paths are tried because pre-transformed positions have y down and clip space has
    // y up. A flip handled in only one of them would cull the wrong side there. The clip
    // coordinates -0.75 and 0.75 land on pixels 8 and 56, matching the other triangle.
    for (const bool transformed : {false, true})
    {
        for (const TCase& c : cases)
        {
            SCOPED_TRACE(std::string(c.m_Name) + (transformed ? " transformed" : " pre-transformed"));
            Gfx().SetRenderState(grsCullMode, c.m_Cull);
            Gfx().Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0);
            if (transformed)
            {
                Gfx().SetFVF(c_XyzFvf);
                ASSERT_EQ(Gfx().DrawPrimitiveUP(gptTriangleList, 1, c.m_Ccw ? ccwXyz : cwXyz, sizeof(TXyzVertex)), grOk);
            }
            else
            {
                Gfx().SetFVF(c_RhwFvf);
                ASSERT_EQ(Gfx().DrawPrimitiveUP(gptTriangleList, 1, c.m_Ccw ? ccw : cw, sizeof(TRhwVertex)), grOk);
            }
            // (16, 16) is inside the triangle on both paths, since its long edge runs where x + y
            // = 64. White on black can be judged from green alone.
            EXPECT_EQ(Channel(Pixel(ReadBack(), 16, 16), 8) > 128, c.m_Drawn);
        }
    }
    Gfx().SetRenderState(grsCullMode, gcNone);
}

TEST_F(CGlGfxDeviceTest, WireframeDrawsEdgesOnly)
{
    Gfx().Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0);
    Gfx().SetRenderState(grsFillMode, gfmWireframe);
    ASSERT_EQ(DrawRhwQuad(Gfx(), 8, 8, 56, 56, 0xffffffff), grOk);
    // Solid filling is restored right after the one draw that needs wireframe.
    Gfx().SetRenderState(grsFillMode, gfmSolid);
    const std::vector<uint32_t> pixels = ReadBack();
    Save("wireframe");
    // The point avoids both possible diagonals, x = y and x + y = 64, so it is dark however the
    // quad is split into triangles.
    EXPECT_LT(Channel(Pixel(pixels, 32, 20), 8), 64);  // inside, off the diagonal
    uint32_t lit = 0;
    for (uint32_t x = 0; x < c_Size; ++x)
        lit += Channel(Pixel(pixels, x, 8), 8) > 128;
    // The edge runs from x = 8 to 56, about 48 pixels. The limit of 40 leaves room for differences
    // in how the ends of a line are rasterized.
    EXPECT_GT(lit, 40u);  // the top edge
}

TEST_F(CGlGfxDeviceTest, TexturedQuadHalfAPixelUpAndLeftReproducesItsTexels)
{
    // The multipliers give neighbouring texels clearly different colours, so a shift or a mix is
    // visible: texel 0 is black and texel 1 has red 37, green 91, blue 13.
    std::vector<uint32_t> texels(8 * 8);
    for (uint32_t i = 0; i < texels.size(); ++i)
        texels[i] = 0xff000000 | (i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (i * 13 % 256);
    CGfxTexture* texture = MakeTexture(Gfx(), 8, 8, texels);
    ASSERT_NE(texture, nullptr);
    Gfx().SetTexture(0, texture);
    Gfx().SetTextureStageState(0, gtssColorArg1, gtaTexture);
    // Bilinear filtering: any misplacement would mix neighbours.
    Gfx().SetSamplerState(0, gssMagFilter, gtfLinear);
    Gfx().SetSamplerState(0, gssMinFilter, gtfLinear);
    Gfx().Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0);
    // The half-pixel offset puts pixel centres on texel centres. Pixel 20 lies 0.5 into a quad
    // that starts at 19.5, so u = 0.5 / 8, the middle of texel 0. There bilinear filtering gives
    // full weight to a single texel.
    ASSERT_EQ(DrawRhwQuad(Gfx(), 20 - 0.5f, 12 - 0.5f, 28 - 0.5f, 20 - 0.5f, 0xffffffff), grOk);
    const std::vector<uint32_t> pixels = ReadBack();
    Save("texel-exact");
    for (uint32_t y = 0; y < 8; ++y)
    {
        for (uint32_t x = 0; x < 8; ++x)
        {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            ExpectColor(Pixel(pixels, 20 + x, 12 + y), texels[y * 8 + x]);
        }
    }
    // The pixels just left of the first column and just right of the last one have to stay black,
    // which shows that the offset does not widen the quad.
    ExpectColor(Pixel(pixels, 19, 12), 0xff000000);
    ExpectColor(Pixel(pixels, 28, 19), 0xff000000);
    Gfx().SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(CGlGfxDeviceTest, RenderIntoATextureThenSampleAndReadItBack)
{
    CGfxTexture* target = nullptr;
    ASSERT_EQ(Gfx().CreateTexture(16, 16, 1, GUSAGE_RENDERTARGET, gfA8R8G8B8, gpDefault, &target), grOk);
    CGfxSurface* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), grOk);
    CGfxSurface* backBuffer = nullptr;
    // The back buffer is fetched before the target changes, so that it can be bound again for the
    // second pass.
    ASSERT_EQ(Gfx().GetBackBuffer(&backBuffer), grOk);
    ASSERT_EQ(Gfx().SetRenderTarget(0, level), grOk);
    // The texture is drawn without a depth surface. None is bound again later in the test, which
    // does not matter because PlainStates turned depth testing off.
    Gfx().SetDepthStencilSurface(nullptr);
    Gfx().Clear(GCLEAR_TARGET, 0xff0000ff, 1.0f, 0);
    ASSERT_EQ(DrawRhwQuad(Gfx(), 0, 0, 8, 4, 0xffff0000), grOk);  // the top-left corner red
    const std::vector<uint32_t> rendered = ReadBack(level);
    // The texture is 16 pixels wide, so the width has to be passed. Red covers columns 0 to 7 of
    // rows 0 to 3: (2, 1) is inside, (2, 10) is below it and (12, 1) is to its right.
    ExpectColor(Pixel(rendered, 2, 1, 16), 0xffff0000);
    ExpectColor(Pixel(rendered, 2, 10, 16), 0xff0000ff);
    ExpectColor(Pixel(rendered, 12, 1, 16), 0xff0000ff);

    // The back buffer becomes the target again before the texture is bound for sampling, so the
    // texture is not read and written by the same draw.
    ASSERT_EQ(Gfx().SetRenderTarget(0, backBuffer), grOk);
    Gfx().SetTexture(0, target);
    Gfx().SetTextureStageState(0, gtssColorArg1, gtaTexture);
    Gfx().Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0);
    ASSERT_EQ(DrawRhwQuad(Gfx(), -0.5f, -0.5f, 63.5f, 63.5f, 0xffffffff), grOk);
    const std::vector<uint32_t> sampled = ReadBack();
    Save("render-to-texture");
    // Each texel covers 4 by 4 pixels, so the red corner grows to 32 by 16. (8, 4) falls inside it
    // and (8, 50) far below; an image stored upside down would fail here.
    ExpectColor(Pixel(sampled, 8, 4), 0xffff0000);  // the right way up: red at the top
    ExpectColor(Pixel(sampled, 8, 50), 0xff0000ff);
    Gfx().SetTexture(0, nullptr);
    level->Release();
    backBuffer->Release();
    target->Release();
}

TEST_F(CGlGfxDeviceTest, OcclusionQueryCountsSamplesAndZeroBehindANearerQuad)
{
    CGfxQuery* query = nullptr;
    ASSERT_EQ(Gfx().CreateQuery(gqtOcclusion, &query), grOk);
    // Draws a 10 by 10 quad at depth z between the begin and end of the query and returns the
    // number of samples that passed. With multisampling off that is one per pixel, so a fully
    // visible quad gives 100.
    auto count = [&](float z) {
        EXPECT_EQ(query->Issue(GISSUE_BEGIN), grOk);
        DrawRhwQuad(Gfx(), 10, 10, 20, 20, 0xffffffff, z);
        EXPECT_EQ(query->Issue(GISSUE_END), grOk);
        static_cast<CGlGfxDevice&>(Gfx()).Finish();
        // Starts at a value that neither check expects, so a query that never delivers cannot pass
        // for a count of 0.
        uint32_t samples = 0xffffffff;
        TGfxResult result = grNotReady;
        // Finish has already waited for the drawing, but the result is still polled. The limit of
        // 1000 makes a query that stays unready fail instead of hanging the test.
        for (int poll = 0; poll < 1000 && result == grNotReady; ++poll)
            result = query->GetData(samples);
        EXPECT_EQ(result, grOk);
        return samples;
    };
    Gfx().SetRenderState(grsZEnable, 1);
    Gfx().SetRenderState(grsZFunc, gcmpLessEqual);
    Gfx().Clear(GCLEAR_TARGET | GCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    EXPECT_EQ(count(0.5f), 100u);
    // The first counted quad also left its depth of 0.5 behind, and "less or equal" would let an
    // equal depth pass again. The second count is therefore 0 only because of this quad at 0.1.
    DrawRhwQuad(Gfx(), 0, 0, c_Size, c_Size, 0xff00ff00, 0.1f);  // nearer, over all of it
    EXPECT_EQ(count(0.5f), 0u);
    query->Release();
}

TEST_F(CGlGfxDeviceTest, DxtTexturesGiveTheirColoursCompressedAndDecoded)
{
    // One 4x4 block per format, every texel index 0: colour 0 (pure red in 5:6:5);
    // DXT3 alpha 4 bits of 0x8 (136), DXT5 alpha endpoint 0 = 200.
    const uint8_t dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
    uint8_t dxt3[16] = {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
    uint8_t dxt5[16] = {200, 50, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
    struct TCase
    {
        const char* m_Name;
        TGfxFormat m_Format;
        const uint8_t* m_Block;
        size_t m_Size;
        // The expected texture alpha on a scale of 0 to 255. Blended over black, it is also the
        // red value on screen.
        int m_Alpha;
    };
    const TCase cases[] = {{"DXT1", gfDxt1, dxt1, 8, 255}, {"DXT3", gfDxt3, dxt3, 16, 136}, {"DXT5", gfDxt5, dxt5, 16, 200}};
    auto& gl = static_cast<CGlGfxDevice&>(Gfx());
    EXPECT_TRUE(gl.HasCompressedTextures());
    Gfx().SetTextureStageState(0, gtssColorArg1, gtaTexture);
    Gfx().SetTextureStageState(0, gtssAlphaArg1, gtaTexture);
    // Blending turns the texture's alpha into a visible brightness, so the colour comparison below
    // checks the alpha as well. The DXT3 case shows 255 * 136 / 255 = 136 in red.
    Gfx().SetRenderState(grsAlphaBlendEnable, 1);
    Gfx().SetRenderState(grsSrcBlend, gbSrcAlpha);
    Gfx().SetRenderState(grsDestBlend, gbInvSrcAlpha);
    for (const bool decode : {false, true})
    {
        // The switch is set before the textures are created, and each case makes a new one, so
        // both the compressed and the decoded way start from the same block and must give the same
        // picture.
        gl.SetDecodeCompressed(decode);
        for (const TCase& c : cases)
        {
            SCOPED_TRACE(std::string(c.m_Name) + (decode ? " decoded" : " compressed"));
            CGfxTexture* texture = nullptr;
            ASSERT_EQ(Gfx().CreateTexture(4, 4, 1, 0, c.m_Format, gpManaged, &texture), grOk);
            TGfxLockedRect locked;
            ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), grOk);
            // For block formats the pitch counts the bytes in a row of blocks. A texture 4 texels
            // wide has one block per row, so the pitch equals the block size, 8 or 16.
            EXPECT_EQ(locked.m_Pitch, int32_t(c.m_Size));
            std::memcpy(locked.m_Bits, c.m_Block, c.m_Size);
            texture->UnlockRect(0);
            Gfx().SetTexture(0, texture);
            Gfx().Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0);
            ASSERT_EQ(DrawRhwQuad(Gfx(), 0, 0, c_Size, c_Size, 0xffffffff), grOk);
            // Red over black, weighted by the texture's alpha.
            ExpectColor(Pixel(ReadBack(), 30, 30), 0xff000000 | uint32_t(c.m_Alpha) << 16);
            Gfx().SetTexture(0, nullptr);
            texture->Release();
        }
    }
    gl.SetDecodeCompressed(false);
}

TEST_F(CGlGfxDeviceTest, StageZeroTextureTranslationScrollsByHalfATexture)
{
    // Left half red, right half green; a translation of 0.5 in u swaps them.
    const std::vector<uint32_t> texels = {0xffff0000, 0xff00ff00};
    CGfxTexture* texture = MakeTexture(Gfx(), 2, 1, texels);
    ASSERT_NE(texture, nullptr);
    Gfx().SetTexture(0, texture);
    Gfx().SetTextureStageState(0, gtssColorArg1, gtaTexture);
    const TXyzVertex quad[4] = {{-1, 1, 0.5f, 0xffffffff, 0, 0}, {1, 1, 0.5f, 0xffffffff, 1, 0}, {-1, -1, 0.5f, 0xffffffff, 0, 1}, {1, -1, 0.5f, 0xffffffff, 1, 1}};
    Gfx().SetFVF(c_XyzFvf);
    for (const bool scrolled : {false, true})
    {
        SCOPED_TRACE(scrolled ? "scrolled" : "still");
        TGfxMatrix matrix = MatrixIdentity();
        matrix.m[8] = scrolled ? 0.5f : 0.0f;  // third row: (u, v, 1, 0) picks it up
        Gfx().SetTransform(TGfxTransformState(gtsTexture0), matrix);
        // The matrix takes effect only with this flag, which asks for two transformed coordinates.
        Gfx().SetTextureStageState(0, gtssTextureTransformFlags, gttfCount2);
        Gfx().Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0);
        ASSERT_EQ(Gfx().DrawPrimitiveUP(gptTriangleStrip, 2, quad, sizeof(TXyzVertex)), grOk);
        const std::vector<uint32_t> pixels = ReadBack();
        // Pixel 16 has u near 0.25, the red texel; moved by 0.5 it reads 0.75, the green one.
        // Pixel 48 goes from 0.75 to 1.25, which wraps back to 0.25 and gives red, so the test
        // also relies on wrapping as the default addressing.
        ExpectColor(Pixel(pixels, 16, 32), scrolled ? 0xff00ff00 : 0xffff0000);
        ExpectColor(Pixel(pixels, 48, 32), scrolled ? 0xffff0000 : 0xff00ff00);
    }
    Gfx().SetTextureStageState(0, gtssTextureTransformFlags, gttfDisable);
    Gfx().SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(CGlGfxDeviceTest, DirectionalLightWithAmbientAndMaterial)
{
    struct TLitVertex
    {
        float x, y, z, nx, ny, nz;
    };
    const TLitVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
    Gfx().SetRenderState(grsLighting, 1);
    Gfx().SetRenderState(grsAmbient, 0xff202020);
    // The white ambient colour passes the scene's ambient light through unchanged, while the three
    // diffuse channels differ so that each gets its own expected value.
    TGfxMaterial material;
    material.m_Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    material.m_Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    Gfx().SetMaterial(material);
    TGfxLight light;
    light.m_Type = gltDirectional;
    light.m_Diffuse = {1, 1, 1, 1};
    // Travelling into the screen at 60 degrees from the normal: N.L = 0.5.
    light.m_Direction = {0.0f, -std::sqrt(3.0f) / 2.0f, 0.5f};
    Gfx().SetLight(0, light);
    Gfx().LightEnable(0, true);
    // The vertices carry a normal but no colour. What the combiner reads as diffuse is therefore
    // the result of the lighting.
    Gfx().SetFVF(GFVF_XYZ | GFVF_NORMAL);
    Gfx().Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0);
    ASSERT_EQ(Gfx().DrawPrimitiveUP(gptTriangleStrip, 2, quad, sizeof(TLitVertex)), grOk);
    const double ambient = 0x20 / 255.0;
    // Ambient plus half of the material's diffuse colour. Green, for instance, is 0x20 + 0.5 * 0.5
    // * 255 = 32 + 63.75, so 96.
    auto channel = [&](float diffuse) { return uint32_t(Clamp255((ambient + diffuse * 0.5) * 255.0)); };
    ExpectColor(Pixel(ReadBack(), 32, 32), 0xff000000 | channel(1.0f) << 16 | channel(0.5f) << 8 | channel(0.25f));
}

TEST_F(CGlGfxDeviceTest, LostDeviceRefusesResetWhileADefaultPoolTextureLives)
{
    // The two textures differ in pool: the managed one stays alive across the reset and is drawn
    // afterwards, while the one in the default pool blocks the reset for as long as it exists.
    CGfxTexture* managed = MakeTexture(Gfx(), 2, 2, std::vector<uint32_t>(4, 0xff00ff00));
    CGfxTexture* dynamic = nullptr;
    ASSERT_EQ(Gfx().CreateTexture(4, 4, 1, GUSAGE_DYNAMIC, gfA8R8G8B8, gpDefault, &dynamic), grOk);
    Gfx().SimulateDeviceLoss();
    EXPECT_EQ(Gfx().Present(), grDeviceLost);
    EXPECT_EQ(Gfx().TestCooperativeLevel(), grDeviceLost);
    // Regaining the device does not make it usable yet. It goes from lost to "not reset", and only
    // a successful Reset brings it back to grOk.
    Gfx().SimulateDeviceRegain();
    EXPECT_EQ(Gfx().TestCooperativeLevel(), grDeviceNotReset);
    EXPECT_EQ(Gfx().Reset(Gfx().GetPresentParams()), grInvalidCall);
    // A count of 0 shows that this was the last reference, so nothing else keeps the texture
    // alive. The same Reset that was refused above then succeeds.
    EXPECT_EQ(dynamic->Release(), 0u);
    ASSERT_EQ(Gfx().Reset(Gfx().GetPresentParams()), grOk);
    EXPECT_EQ(Gfx().TestCooperativeLevel(), grOk);
    // Every state is back at its default: set up the plain drawing again.
    EXPECT_EQ(static_cast<CGlGfxDevice&>(Gfx()).GetState().m_RenderStates[grsLighting], 1u);
    PlainStates();
    Gfx().SetTexture(0, managed);
    Gfx().SetTextureStageState(0, gtssColorArg1, gtaTexture);
    Gfx().Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0);
    ASSERT_EQ(DrawRhwQuad(Gfx(), 0, 0, c_Size, c_Size, 0xffffffff), grOk);
    // The managed texture still shows its green without being filled again by the test.
    ExpectColor(Pixel(ReadBack(), 10, 10), 0xff00ff00);
    EXPECT_EQ(Gfx().Present(), grOk);
    Gfx().SetTexture(0, nullptr);
    managed->Release();
}

TEST_F(CGlGfxDeviceTest, StateBlockRecordedThenApplied)
{
    // Until EndStateBlock, the state calls are collected in the block instead of reaching the
    // device.
    ASSERT_EQ(Gfx().BeginStateBlock(), grOk);
    Gfx().SetRenderState(grsTextureFactor, 0xff00ffff);
    Gfx().SetTextureStageState(0, gtssColorArg1, gtaTFactor);
    CGfxStateBlock* block = nullptr;
    ASSERT_EQ(Gfx().EndStateBlock(&block), grOk);
    // Recording changed nothing yet: the diffuse colour still shows.
    Gfx().Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0);
    DrawRhwQuad(Gfx(), 0, 0, c_Size, c_Size, 0xffff0000);
    ExpectColor(Pixel(ReadBack(), 5, 5), 0xffff0000);
    ASSERT_EQ(block->Apply(), grOk);
    // The vertices are red as before, so the cyan can only come from the applied factor and the
    // applied choice of argument.
    DrawRhwQuad(Gfx(), 0, 0, c_Size, c_Size, 0xffff0000);
    ExpectColor(Pixel(ReadBack(), 5, 5), 0xff00ffff);
    block->Release();
}

TEST_F(CGlGfxDeviceTest, ProgramsAreCachedByTheShapeOfTheStates)
{
    auto& gl = static_cast<CGlGfxDevice&>(Gfx());
    DrawRhwQuad(Gfx(), 0, 0, 8, 8, 0xffffffff);
    // Counted after a first draw, so that the checks below depend on changes alone and not on how
    // many programs exist already.
    const size_t programs = gl.GetProgramCount();
    // Uniform-only changes reuse the program.
    Gfx().SetRenderState(grsTextureFactor, 0xff123456);
    // The reference value is changed while the alpha test is still off. Neither it nor the factor
    // changes the kind of shader that is needed.
    Gfx().SetRenderState(grsAlphaRef, 20);
    DrawRhwQuad(Gfx(), 0, 0, 8, 8, 0xff00ff00);
    EXPECT_EQ(gl.GetProgramCount(), programs);
    Gfx().SetRenderState(grsAlphaTestEnable, 1);
    Gfx().SetRenderState(grsAlphaFunc, gcmpGreater);
    DrawRhwQuad(Gfx(), 0, 0, 8, 8, 0xff00ff00);
    // Two states changed, but only one draw followed, so exactly one program is added for the new
    // combination.
    EXPECT_EQ(gl.GetProgramCount(), programs + 1);
}

TEST_F(CGlGfxDeviceTest, DrawsOutsideTheBuffersAreRefused)
{
    CGfxVertexBuffer* buffer = nullptr;
    ASSERT_EQ(Gfx().CreateVertexBuffer(4 * sizeof(TRhwVertex), GUSAGE_WRITEONLY, c_RhwFvf, gpManaged, &buffer), grOk);
    CGfxIndexBuffer* indices = nullptr;
    ASSERT_EQ(Gfx().CreateIndexBuffer(6 * 2, GUSAGE_WRITEONLY, gfIndex16, gpManaged, &indices), grOk);
    uint16_t* index = nullptr;
    ASSERT_EQ(indices->Lock(0, 0, reinterpret_cast<void**>(&index), 0), grOk);
    // The first triangle uses vertices 0, 1, 2 and the second 1, 3, 9, so the number of triangles
    // drawn decides whether the bad index is reached.
    const uint16_t values[6] = {0, 1, 2, 1, 3, 9};  // 9 reads past the four vertices
    std::memcpy(index, values, sizeof values);
    indices->Unlock();
    Gfx().SetFVF(c_RhwFvf);
    Gfx().SetStreamSource(0, buffer, 0, sizeof(TRhwVertex));
    Gfx().SetIndices(indices);
    EXPECT_EQ(Gfx().DrawIndexedPrimitive(gptTriangleList, 0, 0, 4, 0, 1), grOk);
    EXPECT_EQ(Gfx().DrawIndexedPrimitive(gptTriangleList, 0, 0, 4, 0, 2), grInvalidCall);
    // A base of 1 moves the triangle to vertices 1, 2, 3, which still fit; a base of 2 reaches
    // vertex 4 and is refused. The accepted call declares a range of 4 vertices, which from base 1
    // would pass the end, so the check goes by the indices actually used.
    EXPECT_EQ(Gfx().DrawIndexedPrimitive(gptTriangleList, 1, 0, 4, 0, 1), grOk);
    EXPECT_EQ(Gfx().DrawIndexedPrimitive(gptTriangleList, 2, 0, 4, 0, 1), grInvalidCall);
    EXPECT_EQ(Gfx().DrawPrimitive(gptTriangleStrip, 0, 2), grOk);
    // A strip of 2 triangles needs 4 vertices. Starting at 1 it would read vertices 1 to 4, one
    // more than the buffer holds.
    EXPECT_EQ(Gfx().DrawPrimitive(gptTriangleStrip, 1, 2), grInvalidCall);
    Gfx().SetStreamSource(0, nullptr, 0, 0);
    Gfx().SetIndices(nullptr);
    indices->Release();
    buffer->Release();
}

// Two threads take turns: each creates a texture, fills it through a lock, draws it and
// reads the result back, so the context moves between threads on every turn.
TEST_F(CGlGfxDeviceTest, TwoThreadsAlternatelyCreateLockAndDraw)
{
    std::mutex mutex;
    std::condition_variable turnChanged;
    int turn = 0;
    // Both threads share the counter, and it is read once they have been joined.
    std::atomic<int> failures{0};
    auto body = [&](int self, uint32_t color) {
        for (int round = 0; round < 4; ++round)
        {
            std::unique_lock<std::mutex> wait(mutex);
            // The thread with self 0 takes the even turns and the other the odd ones, four each.
            // The condition is tested again after each wake-up, so a spurious one does no harm.
            turnChanged.wait(wait, [&] { return turn % 2 == self; });
            {
                // Holds the device for the whole sequence from creating the texture to releasing
                // it. The inner scope ends before the turn is passed on, so the lock is free when
                // the other thread goes ahead.
                CGfxDeviceLock hold(Gfx());
                CGfxTexture* texture = MakeTexture(Gfx(), 4, 4, std::vector<uint32_t>(16, color));
                if (!texture)
                {
                    ++failures;
                }
                else
                {
                    Gfx().SetTexture(0, texture);
                    Gfx().SetTextureStageState(0, gtssColorArg1, gtaTexture);
                    Gfx().Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0);
                    DrawRhwQuad(Gfx(), 0, 0, c_Size, c_Size, 0xffffffff);
                    const uint32_t pixel = Pixel(ReadBack(), 10, 10);
                    if ((pixel & 0xffffff) != (color & 0xffffff))
                        ++failures;
                    Gfx().SetTexture(0, nullptr);
                    texture->Release();
                }
            }
            // The turn changes while the mutex is still held, so the other thread cannot miss it
            // between testing the condition and going to sleep.
            ++turn;
            turnChanged.notify_all();
        }
    };
    std::thread first(body, 0, 0xffff0000u);
    std::thread second(body, 1, 0xff0000ffu);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
}

// Two of the renderer's declarations: positions and normals in stream 0 with texture
// coordinates from stream 1, and one stream whose TEXCOORD 5 sits over the position.
TEST_F(CGlGfxDeviceTest, VertexDeclarationsOverStreamsAndAliasedElements)
{
    struct TPositionNormal
    {
        float x, y, z, nx, ny, nz;
    };
    const TPositionNormal positions[4] = {{-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
    const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    // Creates a vertex buffer filled with a copy of the data. The caller owns the returned
    // reference and releases it at the end of the test. The vertex format is 0 because a
    // declaration describes the layout.
    auto buffer = [&](const void* data, uint32_t size) {
        CGfxVertexBuffer* vb = nullptr;
        EXPECT_EQ(Gfx().CreateVertexBuffer(size, GUSAGE_WRITEONLY, 0, gpManaged, &vb), grOk);
        void* bytes = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &bytes, 0), grOk);
        std::memcpy(bytes, data, size);
        vb->Unlock();
        return vb;
    };
    CGfxVertexBuffer* stream0 = buffer(positions, sizeof positions);
    CGfxVertexBuffer* stream1 = buffer(uvs, sizeof uvs);
    // Texture: left column red, right column green.
    CGfxTexture* texture = MakeTexture(Gfx(), 2, 1, {0xffff0000, 0xff00ff00});
    Gfx().SetTexture(0, texture);
    Gfx().SetTextureStageState(0, gtssColorArg1, gtaTexture);

    // Each element names its stream, byte offset, type, usage and usage index. The normal starts
    // at byte 12, after three floats of position; the texture coordinates start at byte 0 of the
    // second stream.
    const TGfxVertexElement twoStreams[] = {{0, 0, gdtFloat3, gduPosition, 0}, {0, 12, gdtFloat3, gduNormal, 0}, {1, 0, gdtFloat2, gduTexCoord, 0}};
    // The last element reads the first two floats of the position again, as texture coordinate set
    // 5.
    const TGfxVertexElement aliased[] = {{0, 0, gdtFloat3, gduPosition, 0}, {0, 12, gdtFloat3, gduNormal, 0}, {0, 0, gdtFloat2, gduTexCoord, 5}};
    CGfxVertexDeclaration* first = nullptr;
    CGfxVertexDeclaration* second = nullptr;
    ASSERT_EQ(Gfx().CreateVertexDeclaration(twoStreams, 3, &first), grOk);
    ASSERT_EQ(Gfx().CreateVertexDeclaration(aliased, 3, &second), grOk);
    Gfx().SetStreamSource(0, stream0, 0, sizeof(TPositionNormal));
    // The stride is two floats per vertex. The second stream stays bound for the aliased
    // declaration too, which does not refer to it.
    Gfx().SetStreamSource(1, stream1, 0, 8);

    Gfx().SetVertexDeclaration(first);
    Gfx().Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0);
    ASSERT_EQ(Gfx().DrawPrimitive(gptTriangleStrip, 0, 2), grOk);
    std::vector<uint32_t> pixels = ReadBack();
    ExpectColor(Pixel(pixels, 10, 32), 0xffff0000);
    ExpectColor(Pixel(pixels, 54, 32), 0xff00ff00);

    // Coordinates from the position: u = x runs from -1 to 1, so wrapping puts the
    // texture twice across the quad.
    Gfx().SetVertexDeclaration(second);
    // Tells stage 0 to take its coordinates from set 5; the aliased declaration supplies no set 0.
    Gfx().SetTextureStageState(0, gtssTexCoordIndex, 5);
    Gfx().Clear(GCLEAR_TARGET, 0xff000000, 1.0f, 0);
    ASSERT_EQ(Gfx().DrawPrimitive(gptTriangleStrip, 0, 2), grOk);
    pixels = ReadBack();
    ExpectColor(Pixel(pixels, 4, 32), 0xffff0000);   // u near -1: wraps to 0
    ExpectColor(Pixel(pixels, 28, 32), 0xff00ff00);  // u near -0.1: wraps to 0.9
    ExpectColor(Pixel(pixels, 36, 32), 0xffff0000);  // u near 0.1

    // The coordinate index, the declaration, both streams and the texture are unbound before the
    // test gives up its references to them.
    Gfx().SetTextureStageState(0, gtssTexCoordIndex, 0);
    Gfx().SetVertexDeclaration(nullptr);
    Gfx().SetStreamSource(0, nullptr, 0, 0);
    Gfx().SetStreamSource(1, nullptr, 0, 0);
    Gfx().SetTexture(0, nullptr);
    first->Release();
    second->Release();
    texture->Release();
    stream0->Release();
    stream1->Release();
}

TEST(CGlGfxDeviceMultisampleTest, TheProbeAnswersAndAMultisampledBackBufferResolves)
{
    auto window = CGfxWindow::CreateHeadless(32, 32);
    auto probe = CreateGfxDevice(gbkOpenGl, *window, TGfxPresentParams{});
    ASSERT_NE(probe, nullptr);
    uint32_t levels = 0;
    // Whether multisampling exists depends on the machine, so its absence skips the test instead
    // of failing it.
    if (probe->CheckDeviceMultiSampleType(gfX8R8G8B8, true, gmsNonMaskable, &levels) != grOk)
        GTEST_SKIP() << "no multisampled framebuffers here";
    EXPECT_GE(levels, 1u);
    // Each device is destroyed before the next one is created on the same window.
    probe.reset();

    TGfxDeviceOptions none;
    none.m_NoMultisample = true;
    auto told = CreateGfxDevice(gbkOpenGl, *window, TGfxPresentParams{}, none);
    // The same question that succeeded above must be refused here, which shows that the option
    // overrides what the machine can do.
    EXPECT_EQ(told->CheckDeviceMultiSampleType(gfX8R8G8B8, true, gmsNonMaskable, &levels), grNotSupported);
    told.reset();

    TGfxPresentParams params;
    params.m_MultiSampleType = gmsNonMaskable;
    params.m_MultiSampleQuality = 0;
    auto device = CreateGfxDevice(gbkOpenGl, *window, params);
    ASSERT_NE(device, nullptr);
    device->SetRenderState(grsLighting, 0);
    device->SetTextureStageState(0, gtssColorOp, gtoSelectArg1);
    device->SetTextureStageState(0, gtssColorArg1, gtaDiffuse);
    // This test does not go through the fixture's plain states, so depth testing keeps its
    // default. The depth buffer is therefore cleared along with the colour.
    device->Clear(GCLEAR_TARGET | GCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    ASSERT_EQ(DrawRhwQuad(*device, 0, 0, 16, 32, 0xffffffff), grOk);
    EXPECT_EQ(device->Present(), grOk);
    const std::vector<uint32_t> pixels = ReadBackPixels(*device);
    ASSERT_EQ(pixels.size(), 32u * 32u);
    // Both samples are in row 16, at columns 4 and 28. They stay well away from the quad's edge at
    // 16, where resolving the samples could mix white and black.
    EXPECT_EQ(pixels[16 * 32 + 4] & 0xffffff, 0xffffffu);
    EXPECT_EQ(pixels[16 * 32 + 28] & 0xffffff, 0u);
}

TEST(CGlGfxDeviceSceneTest, ReferenceSceneIsDrawnAndWrittenForALook)
{
    auto window = CGfxWindow::CreateHeadless(TReferenceGeometry::c_Width, TReferenceGeometry::c_Height);
    TGfxDeviceOptions options;
    options.m_NoMultisample = true;
    auto device = CreateGfxDevice(gbkOpenGl, *window, TGfxPresentParams{}, options);
    ASSERT_NE(device, nullptr);
    const TReferenceGeometry geometry = MakeReferenceGeometry(400);
    EXPECT_EQ(geometry.GetTriangleCount(), 32768u + 400u * 300u + 400u + 60u);
    {
        // The scene lives in an inner scope, so it is destroyed while the device it was created on
        // still exists.
        CDeviceReferenceScene scene;
        ASSERT_TRUE(scene.Create(*device, geometry));
        scene.DrawFrame(0);
        std::filesystem::create_directories(QV_TEST_OUTPUT);
        EXPECT_TRUE(device->SaveScreenshot(QV_TEST_OUTPUT "/reference-scene.png"));
        const std::vector<uint32_t> drawn = ReadBackPixels(*device);

        // The benchmark's baseline draws the same picture.
        auto& gl = static_cast<CGlGfxDevice&>(*device);
        // The baseline calls OpenGL directly. It needs the device's context to be current on this
        // thread, and the lock keeps it in place until the scope ends.
        CGfxDeviceLock hold(gl);
        ASSERT_TRUE(gl.MakeContextCurrent());
        CPlainGlReferenceScene plain;
        ASSERT_TRUE(plain.Create(geometry));
        plain.DrawFrame(0);
        const std::vector<uint32_t> baseline = plain.ReadPixels();
        plain.Destroy();
        // The baseline changed OpenGL state without the device knowing. What the device remembers
        // of that state no longer holds, so it has to be dropped before the device is used again.
        gl.InvalidateContextState();
        ASSERT_EQ(drawn.size(), baseline.size());
        // The picture is written before the comparison, so both images are there to look at when
        // the limits are exceeded.
        EXPECT_TRUE(WritePngFile(QV_TEST_OUTPUT "/reference-scene-baseline.png",
                                 reinterpret_cast<const uint8_t*>(baseline.data()), TReferenceGeometry::c_Width,
                                 TReferenceGeometry::c_Height, TReferenceGeometry::c_Width * 4, false));
        double total = 0;
        size_t farOff = 0;
        for (size_t i = 0; i < drawn.size(); ++i)
        {
            // The largest channel difference decides whether a pixel counts as far off, while the
            // total adds up all three channels. Alpha is left out.
            int worst = 0;
            for (int shift = 0; shift <= 16; shift += 8)
            {
                const int difference = std::abs(Channel(drawn[i], shift) - Channel(baseline[i], shift));
                total += difference;
                worst = std::max(worst, difference);
            }
            farOff += worst > 64;
        }
        // Averaged over channels, hence three per pixel. The mean catches a slight difference
        // spread over the whole picture, and the share of far-off pixels catches a local one that
        // the mean would hide. Out of 10000 pixels, at most 19 may be far off.
        const double mean = total / double(drawn.size() * 3);
        EXPECT_LT(mean, 1.0);
        EXPECT_LT(double(farOff) / double(drawn.size()), 0.002) << farOff << " pixels far off; mean " << mean;
    }
}
}  // namespace
