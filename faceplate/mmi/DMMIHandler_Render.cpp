/*
 * Draws the interface for one frame and, when switched on, a line of frame statistics. RenderFrame
 * first places the message windows that follow elements, then updates the current desktop's tree
 * into a texture and renders the tree from there, with SetRenderTarget2D preparing the device for
 * each half. The drawing runs under m_MMILock, and the helpers rely on RenderFrame having taken it
 * and checked the device and manager.
 */
#include <optional>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DTestWnd.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "platform/device/CGfxDevice.h"
#include "platform/text/SNPrintf.h"

namespace
{
// One bit for each of the four colour channels: 1 + 2 + 4 + 8.
constexpr uint32_t c_AllColours = 15;
constexpr uint32_t c_FpsColour = 0xFFF0F0F0;
constexpr uint32_t c_FpsFormat = 4;
constexpr TGfxRect c_FpsRect{0, 40, 600, 80};
// About 57.2958, so a camera rotation of 1.5708 is shown as 90.
constexpr float c_DegreesPerRadian = 180.f / 3.1415927f;
constexpr int32_t c_BlendOff = 0;
constexpr int32_t c_BlendAlpha = 1;
}  // namespace

// Returns whether the desktop's tree drew something; the statistics line does not count.
bool DMMIHandler::RenderFrame(int32_t)
{
    bool drew = false;
    // The bubbles over elements read the elements first, in the lock order (the tick lock,
    // then the MMI lock); the walks below read no element. Without a bubble over an element
    // the tick lock is not taken.
    bool following = false;
    {
        // This first look takes the MMI lock alone and releases it, because taking the tick lock
        // while holding it would reverse the lock order and could deadlock.
        CCriticalSectionLock hold(m_MMILock);
        following = m_FrameView && m_Manager && m_State.load() != msQuitting && HasFollowingBubble();
    }
    if (following)
    {
        CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
        // Declared before the MMI lock below, so it is destroyed after it and the locks are
        // released in reverse order.
        std::optional<CTickLockScope> tick;
        if (timer)
            tick.emplace(*timer, tlhNone);
        // The lock was free for a moment, so the conditions are tested again before the windows
        // are placed.
        CCriticalSectionLock hold(m_MMILock);
        if (m_FrameView && m_Manager && m_State.load() != msQuitting)
            PlaceMessageWindows();
    }
    // 1
    CCriticalSectionLock hold(m_MMILock);
    // 2
    if (m_State.load() != msQuitting && m_Device && m_Manager)
    {
        // a
        if (m_InterfaceShown.load() && m_CurrentDesktop && m_RenderTarget)
        {
            SetRenderTarget2D(true);
            (void)m_CurrentDesktop->UpdateTree();
            SetRenderTarget2D(false);
            // The call stands left of the || so that the tree is rendered whatever drew already
            // holds.
            drew = m_CurrentDesktop->RenderTree() || drew;
            (void)m_Device->SetSamplerState(0, gssMagFilter, gtfLinear);
            (void)m_Device->SetSamplerState(0, gssMinFilter, gtfLinear);
        }
        // b
        if (m_ShowTestWindow && m_ShowFPS)
            DrawFrameStatistics();
    }
    // 4, with 3 after it: the interface thread lets the device go under this lock.
    if (m_Device)
    {
        (void)m_Device->SetRenderState(grsZEnable, 1);
        (void)m_Device->SetRenderState(grsColorWriteEnable, c_AllColours);
    }
    return drew;
}

void DMMIHandler::DrawFrameStatistics()
{
    // The test window keeps the statistics once it exists.
    uint32_t recent = 0, average = 0, longest = 0;
    // Only one counter is fed per frame: while the test window exists, m_FrameStatistics sees no
    // frames.
    if (m_TestWindow)
    {
        m_TestWindow->OnFrame(Now());
        recent = uint32_t(m_TestWindow->GetRecentFPS());
        average = uint32_t(m_TestWindow->GetAverageFPS());
        longest = m_TestWindow->GetMaxFrameTime();
    }
    else
    {
        m_FrameStatistics.OnFrame(Now());
        recent = uint32_t(m_FrameStatistics.GetRecentFPS());
        average = uint32_t(m_FrameStatistics.GetAverageFPS());
        longest = m_FrameStatistics.GetMaxFrameTime();
    }
    const float angle = m_View ? m_View->GetCamera().GetRotation() * c_DegreesPerRadian : 0.f;
    const std::u16string line = StrPrintfW(u"FPS: last 50:%u,last 1000:%u, longest MS:%u view angle %f\n",
                                           recent, average, longest, angle);
    // The test window's font is the normal one.
    if (m_Fonts[mfNormal] >= 0)
        (void)m_Manager->DrawText(m_Fonts[mfNormal], line, c_FpsRect, c_FpsFormat, c_FpsColour);
    // Runs even when no normal font is loaded and nothing was drawn.
    m_Manager->ResetFontState();
}

// Calls come in pairs: true begins rendering to the texture, false ends it and prepares for
// drawing the result. Depth testing is off and filtering is by nearest point in both halves;
// RenderFrame sets linear filtering and depth testing again afterwards.
void DMMIHandler::SetRenderTarget2D(bool toTexture)
{
    (void)m_Device->SetRenderState(grsZEnable, 0);
    m_Manager->SetLighting(false);
    (void)m_Device->SetTextureStageState(0, gtssColorArg1, gtaTexture);
    (void)m_Device->SetTextureStageState(0, gtssColorArg2, gtaDiffuse);
    (void)m_Device->SetTextureStageState(0, gtssColorOp, gtoModulate);
    (void)m_Device->SetTextureStageState(0, gtssAlphaArg1, gtaTexture);
    (void)m_Device->SetTextureStageState(0, gtssAlphaArg2, gtaDiffuse);
    (void)m_Device->SetTextureStageState(1, gtssColorOp, gtoDisable);
    (void)m_Device->SetSamplerState(0, gssMagFilter, gtfPoint);
    (void)m_Device->SetSamplerState(0, gssMinFilter, gtfPoint);
    (void)m_Device->SetSamplerState(0, gssMipFilter, gtfNone);
    (void)m_Device->SetSamplerState(0, gssAddressU, gtadClamp);
    (void)m_Device->SetSamplerState(0, gssAddressV, gtadClamp);
    (void)m_Device->SetRenderState(grsColorWriteEnable, c_AllColours);
    if (toTexture)
    {
        (void)m_Device->SetTextureStageState(0, gtssAlphaOp, gtoModulate);
        m_Manager->SetBlendMode(c_BlendOff);
        // Needs m_RenderTarget, which RenderFrame checks before the pair of calls.
        m_Manager->BeginRenderToTexture(m_RenderTarget->GetSlot(), nullptr);
    }
    else
    {
        m_Manager->EndRenderToTexture();
        // Blending is off while the texture is filled and on when it is drawn. Texture and diffuse
        // alpha are multiplied, so 0.5 and 0.5 give 0.25.
        m_Manager->SetBlendMode(c_BlendAlpha);
        (void)m_Device->SetTextureStageState(0, gtssAlphaOp, gtoModulate);
    }
}
