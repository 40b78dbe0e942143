/*
 * Checks the life of the view on a recording device: start, shutdown, frame limits, preferences,
 * debug keys, device loss and locking. StartView writes the settings and initialises the view,
 * after which the tests compare its getters, the registrations in the core and the device's call
 * log. Order is proved by the positions of calls in that log, so tests that look at one later
 * phase clear it first. Preferences take effect only in Render, which is why those tests run a
 * frame before looking at the result.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "faceplate/graphics/view/tests/C3DGraphicsTestSupport.h"
#include "platform/device/CGfxBuffers.h"

namespace
{
class C3DGraphicsTest : public TViewFixture
{
protected:
    // The position of the first call starting with `prefix`, from `from` on; -1 when none.
    int Find(const std::string& prefix, int from = 0) const
    {
        // Without a recording device the answer is the same as for a call that was never made, so
        // a check fails instead of dereferencing null.
        return m_Recording ? m_Recording->FindCall(prefix, size_t(from)) : -1;
    }
};

// A view that notes what is still alive when Shutdown has released its resources.
class CReleaseWatchingView : public CTestView
{
public:
    using CTestView::CTestView;
    // Starts false, so the test also fails if the hook is never called.
    bool m_HandlesCleared = false;

protected:
    // Runs inside Shutdown, which lets the handles be examined at the moment the resources are
    // gone rather than after everything has finished.
    void OnResourcesReleased() override
    {
        m_HandlesCleared = !GetShadowMap() && !GetGridIndexBuffer() && !GetPickDepthStencil() &&
                           !GetUnitQuad().m_Buffer;
        // A single texture slot still filled turns the result false for good.
        for (int32_t slot = 0; slot < vtCount; ++slot)
            m_HandlesCleared = m_HandlesCleared && !GetTexture(slot);
    }
};
}  // namespace

TEST_F(C3DGraphicsTest, InitBuildsItsResourcesInOrderAndRegistersTheView)
{
    ASSERT_TRUE(StartView());
    EXPECT_TRUE(m_View->IsInitialised());
    EXPECT_FALSE(m_View->IsActive()) << "inactive until its owner activates it";
    // The view is reachable through two separate current pointers, and Init has to set both.
    EXPECT_EQ(C3DGraphics::GetCurrent(), m_View.get());
    EXPECT_EQ(C3DViewServices::GetCurrent(), m_View.get());
    EXPECT_EQ(Core()->GetContentDatabase(), m_View->GetContentDatabase());
    EXPECT_EQ(Core()->GetViewCount(), 1u);
    EXPECT_EQ(m_View->m_SequencesRegistered, 1);
    EXPECT_TRUE(m_Log.Contains("Init done adding to global graphics"));
    EXPECT_EQ(m_View->GetTickLength(), m_Core.GetTimer()->GetTickPeriod());

    // Fog colour texture, camera, unit quad, grid indices, pick target and its depth-stencil.
    const int fog = Find("CreateTexture 1 1 1 0 A8R8G8B8");
    // 192 bytes are 96 indices of 16 bits: 4 by 4 cells with two triangles, six indices, each.
    const int grid = Find("CreateIndexBuffer 192 8 INDEX16 1");
    const int pick = Find("CreateTexture 1 1 1 1 A8R8G8B8", grid);
    const int depth = Find("CreateDepthStencilSurface 1 1 D24X8", pick);
    // Together with the three comparisons below this also proves that no call is missing: a -1 for
    // any later one would break the rising order.
    ASSERT_GE(fog, 0);
    EXPECT_LT(fog, grid);
    EXPECT_LT(grid, pick);
    EXPECT_LT(pick, depth);
    // The default render states come before the fixed resources.
    const int alphaRef = Find("SetRenderState 24 8");
    // Needs its own check, because a missing call gives -1 and would pass the comparison below.
    EXPECT_GE(alphaRef, 0);
    EXPECT_LT(alphaRef, grid);
    EXPECT_EQ(m_Recording->GetRenderState(grsStencilRef), 7u);
    EXPECT_EQ(m_Recording->GetRenderState(grsStencilPass), uint32_t(gsoReplace));
    EXPECT_EQ(m_Recording->GetRenderState(grsAlphaFunc), uint32_t(gcmpGreaterEqual));
}

TEST_F(C3DGraphicsTest, InitWithoutADeviceRegistersNothing)
{
    // The second argument withholds the device. A failed start must leave no view, database or
    // current pointer behind for others to find.
    EXPECT_FALSE(StartView({}, false));
    EXPECT_FALSE(m_View->IsInitialised());
    EXPECT_EQ(Core()->GetViewCount(), 0u);
    EXPECT_EQ(Core()->GetContentDatabase(), nullptr);
    EXPECT_EQ(m_View->GetContentDatabase(), nullptr);
    EXPECT_EQ(C3DGraphics::GetCurrent(), nullptr);
    EXPECT_EQ(m_View->m_SequencesRegistered, 0);
}

TEST_F(C3DGraphicsTest, ShutdownReleasesEveryResourceThenTheDatabase)
{
    WriteDataFile("Gfx.ini", MinimalGfxIni());
    // Built by hand instead of through StartView, because the watching subclass is needed; the
    // settings file and the device factory therefore have to be supplied here as well.
    auto view = std::make_unique<CReleaseWatchingView>(&m_Clock);
    view->SetDeviceFactory([](CGfxWindow& window, const TGfxPresentParams& params) {
        return CreateGfxDevice(gbkRecording, window, params, TGfxDeviceOptions{});
    });
    ASSERT_TRUE(view->Init(m_Window.get()));
    // The shadow map appears only once a frame has applied the preferences. Without this frame the
    // check for its release would prove nothing.
    view->SetPreferences(TGraphicsPreferences{1, 30});
    view->Render(0.f);
    ASSERT_NE(view->GetShadowMap(), nullptr);

    view->Shutdown();
    EXPECT_TRUE(view->m_HandlesCleared);
    EXPECT_FALSE(view->IsInitialised());
    EXPECT_FALSE(view->IsActive());
    EXPECT_EQ(view->GetContentDatabase(), nullptr);
    EXPECT_EQ(Core()->GetContentDatabase(), nullptr);
    EXPECT_EQ(Core()->GetViewCount(), 0u);
    EXPECT_EQ(C3DGraphics::GetCurrent(), nullptr);
    // Ticks and frames after Shutdown do nothing.
    view->OnTick();
    view->Render(0.f);
}

TEST_F(C3DGraphicsTest, GridIndicesAndUnitQuadHoldTheirFixedValues)
{
    ASSERT_TRUE(StartView());
    CGfxIndexBuffer* grid = m_View->GetGridIndexBuffer();
    ASSERT_NE(grid, nullptr);
    void* data = nullptr;
    ASSERT_TRUE(GfxSucceeded(grid->Lock(0, 0, &data, 0)));
    const uint16_t* indices = static_cast<const uint16_t*>(data);
    // Worked by hand: (v, v+6, v+5), (v+1, v+6, v) for v = 5r + c.
    const std::vector<uint16_t> first = {0, 6, 5, 1, 6, 0, 1, 7, 6, 2, 7, 1};
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 12), first);
    // The last cell has r = 3 and c = 3, so v = 5 * 3 + 3 = 18. It is the sixteenth cell, and its
    // six indices start at 15 * 6 = 90.
    const std::vector<uint16_t> last = {18, 24, 23, 19, 24, 18};
    EXPECT_EQ(std::vector<uint16_t>(indices + 90, indices + 96), last);
    (void)grid->Unlock();

    const TVertexBuffer& quad = m_View->GetUnitQuad();
    ASSERT_NE(quad.m_Buffer, nullptr);
    // Five floats of four bytes for each vertex; four vertices make the 20 floats compared below.
    EXPECT_EQ(quad.m_VertexSize, 20);
    ASSERT_TRUE(GfxSucceeded(quad.m_Buffer->Lock(0, 0, &data, 0)));
    const float* v = static_cast<const float*>(data);
    // In each group of five, the last two values follow from the first two as (x + 1) / 2 and (1 -
    // y) / 2: the corner (1, -1) gives (1, 1) and (-1, 1) gives (0, 0).
    const std::vector<float> expected = {1, -1, 0, 1, 1, -1, -1, 0, 0, 1, 1, 1, 0, 1, 0, -1, 1, 0, 0, 0};
    EXPECT_EQ(std::vector<float>(v, v + 20), expected);
    (void)quad.m_Buffer->Unlock();
}

TEST_F(C3DGraphicsTest, TheFirstCentreBeforeAFrameWins)
{
    ASSERT_TRUE(StartView());
    CBaseElement* map = Make<CBaseElement>(0x4000);
    m_View->SetCenterLocation(CMapLocation(map, 10, 20));
    m_View->SetCenterLocation(CMapLocation(map, 30, 40));
    // No frame has run between the two calls, so the first centre is still waiting and the second
    // request is dropped.
    ASSERT_TRUE(m_View->IsPendingCentre());
    EXPECT_EQ(m_View->GetPendingCentre().x, 10);
    EXPECT_EQ(m_View->GetPendingCentre().y, 20);
}

TEST_F(C3DGraphicsTest, MaxFPSFollowsTheActiveFlagAtOnce)
{
    ASSERT_TRUE(StartView("[General]\nFrameRateLimit=50\nUIFrameRate=0\n"));
    // An inactive view is held to the UI frame rate, an active one to FrameRateLimit, so switching
    // the flag moves the limit between 8 and 50 without a frame.
    EXPECT_EQ(m_View->GetMaxFPS(), 8) << "a UI frame rate of 0 takes its default";
    m_View->SetActive(true);
    EXPECT_EQ(m_View->GetMaxFPS(), 50);
    m_View->SetActive(false);
    EXPECT_EQ(m_View->GetMaxFPS(), 8);
}

TEST_F(C3DGraphicsTest, PreferencesApplyFromTheNextFrame)
{
    ASSERT_TRUE(StartView());
    m_View->SetActive(true);
    // Shadow resolution 1 stands for a map of 512 by 512, and 25 becomes the frame limit while the
    // view is active.
    m_View->SetPreferences(TGraphicsPreferences{1, 25});
    EXPECT_EQ(m_View->GetMaxFPS(), 60) << "nothing changes before the frame";
    m_View->Render(0.f);
    ASSERT_NE(m_View->GetShadowMap(), nullptr);
    const auto [width, height] = m_View->GetManager()->GetTextureSize(m_View->GetShadowMap()->GetDeviceTexture(0));
    EXPECT_EQ(width, 512u);
    EXPECT_EQ(height, 512u);
    EXPECT_EQ(m_View->GetMaxFPS(), 25);

    // Out of range (the options window's record): clamped and logged, not fatal; a limit
    // of 0 would stop the graphics thread, so the old one stays.
    m_View->SetPreferences(TGraphicsPreferences{5, 0});
    m_View->Render(0.f);
    // 5 is clamped to 2, the highest setting, which gives 1024. The map is fetched again because
    // the frame may have replaced it.
    const auto [clamped, unused] = m_View->GetManager()->GetTextureSize(m_View->GetShadowMap()->GetDeviceTexture(0));
    EXPECT_EQ(clamped, 1024u);
    EXPECT_EQ(m_View->GetMaxFPS(), 25);
    EXPECT_TRUE(m_Log.Contains("Shadow resolution 5 is out of 0..2"));
}

TEST_F(C3DGraphicsTest, DebugKeys)
{
    ASSERT_TRUE(StartView("[Camera]\nDefaultRotation=10\nMaxRotation=30\n"));
    const float def = 10 * C3DGraphics::c_OneDegree;
    const float max = 30 * C3DGraphics::c_OneDegree;
    struct TCase
    {
        int32_t m_Key;
        float m_Rotation;
    };
    // The keys run in sequence on one view, but each result is counted from the default rotation
    // and not from the previous key: 10 + 30 = 40 degrees, then 10 - 30 = -20. Key 87 has to stay
    // in the list, since the fill mode check further down relies on its having been pressed once.
    const TCase rotations[] = {
        {46, def + max},
        {45, def - max},
        {12, def},
        {87, def + max},
        {75, def},
    };
    for (const TCase& c : rotations)
    {
        m_View->OnDebugKey(c.m_Key);
        EXPECT_NEAR(m_View->GetTargetRotation(), c.m_Rotation, 1e-5f) << "key " << c.m_Key;
    }
    // Keys 76 and 74 step from the camera's actual rotation, not from the target. No frame moves
    // the camera in between, so 74 ends one degree below the camera rather than undoing 76.
    const float camera = m_View->GetCamera().GetRotation();
    m_View->OnDebugKey(76);
    EXPECT_NEAR(m_View->GetTargetRotation(), camera + C3DGraphics::c_OneDegree, 1e-5f);
    m_View->OnDebugKey(74);
    EXPECT_NEAR(m_View->GetTargetRotation(), camera - C3DGraphics::c_OneDegree, 1e-5f);

    // W went to wireframe above; a second W goes back.
    EXPECT_EQ(m_Recording->GetRenderState(grsFillMode), uint32_t(gfmWireframe));
    m_View->OnDebugKey(87);
    EXPECT_EQ(m_Recording->GetRenderState(grsFillMode), uint32_t(gfmSolid));

    // Toggles, each twice.
    struct TToggle
    {
        int32_t m_Key;
        // Called afresh before and after each key press, so it has to read the live value from the
        // view.
        std::function<int()> m_Value;
        // The value expected after the first press; the second press must bring back whatever was
        // there before.
        int m_First;
    };
    // The first two keys raise a number from its starting value to 8 or 30, the other three switch
    // a setting off.
    const TToggle toggles[] = {
        {65, [&] { return m_View->GetMaxAIMachinesToShow(); }, 8},
        {80, [&] { return m_View->GetShowAiPathLength(); }, 30},
        {70, [&] { return int(m_View->DrawsFogOfWar()); }, 0},
        {83, [&] { return int(m_View->DrawsShadows()); }, 0},
        {90, [&] { return int(m_View->GetGeneralSettings().m_UpdateElementsOnZoom); }, 0},
    };
    for (const TToggle& t : toggles)
    {
        const int before = t.m_Value();
        m_View->OnDebugKey(t.m_Key);
        EXPECT_EQ(t.m_Value(), t.m_First) << "key " << t.m_Key;
        m_View->OnDebugKey(t.m_Key);
        EXPECT_EQ(t.m_Value(), before) << "key " << t.m_Key;
    }
    // An unknown key changes nothing.
    const float rotation = m_View->GetTargetRotation();
    // The rotation is compared exactly, with no tolerance, because an unknown key must not even
    // recompute it.
    m_View->OnDebugKey(66);
    EXPECT_EQ(m_View->GetTargetRotation(), rotation);
}

TEST_F(C3DGraphicsTest, RefreshWhileLostTouchesNothingAndANotResetDeviceGetsANewPickDepthStencil)
{
    ASSERT_TRUE(StartView());
    m_Recording->SimulateDeviceLoss();
    // Cleared after the loss, so the three searches below see only what Refresh itself does.
    m_Recording->ClearCalls();
    m_View->Refresh();
    EXPECT_EQ(m_Recording->FindCall("Reset"), -1);
    EXPECT_EQ(m_Recording->FindCall("Destroy"), -1);
    EXPECT_EQ(m_Recording->FindCall("Create"), -1);
    // While the device is still lost the reset must report failure, so that the caller can try
    // again later.
    EXPECT_FALSE(m_View->ResetDevice());

    m_Recording->SimulateDeviceRegain();
    CGfxSurface* before = m_View->GetPickDepthStencil();
    // The view keeps its own lost flag. Setting it makes ResetDevice do a real reset although the
    // device has already come back.
    m_View->SetDeviceLost(true);
    m_Recording->ClearCalls();
    EXPECT_TRUE(m_View->ResetDevice());
    const int reset = m_Recording->FindCall("Reset");
    const int depth = m_Recording->FindCall("CreateDepthStencilSurface 1 1 D24X8");
    EXPECT_GE(reset, 0);
    // The new depth-stencil must follow the reset. As the reset's position is at least 0, this
    // also rules out a missing creation call.
    EXPECT_GT(depth, reset);
    EXPECT_NE(m_View->GetPickDepthStencil(), nullptr);
    EXPECT_FALSE(m_View->IsDeviceLost());
    (void)before;
    EXPECT_TRUE(m_View->ResetDevice()) << "a working device needs nothing";
}

TEST_F(C3DGraphicsTest, LockAndThreadMutexPairsNest)
{
    ASSERT_TRUE(StartView());
    // There are no expectations here: the test passes by getting to its end, as a lock that could
    // not be taken again by the same thread would stop it at the key call.
    m_View->Lock();
    m_View->OnDebugKey(12);  // takes the render lock again: re-entrant
    m_View->Unlock();
    m_View->EnterThreadMutex();
    m_View->SetMousePosition(3, 4);
    m_View->LeaveThreadMutex();
}

TEST_F(C3DGraphicsTest, MoveCameraWithTheThreadMutexHeldStops)
{
    ASSERT_TRUE(StartView());
    // The statement runs in a child process, so the mutex it leaves held does not affect this one.
    // The text is matched against the child's error output, which ties the death to the check on
    // the mutex and not to some other crash.
    EXPECT_DEATH(
        {
            m_View->EnterThreadMutex();
            m_View->MoveCamera(AccurateLocation());
        },
        "m_ThreadMutex");
}
