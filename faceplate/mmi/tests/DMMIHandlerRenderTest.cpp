#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "bedrock/core/CGraphicCore.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/device/CGfxSurface.h"

namespace
{
// The interface's frame, called here as the graphics thread calls it, on the recording
// device; the interface thread is idle meanwhile.
class DMMIHandlerRenderTest : public TMMIFixture
{
protected:
    // MMI/MMI.dat [MMI] with `keys`, read by the interface thread's start.
    void WriteMMIFile(const std::string& keys)
    {
        WriteDataFile("MMI/MMI.dat", "[MMI]\n" + keys);
        ASSERT_TRUE(m_Core.GetConfiguration()->AddIniFile("../DataFiles/MMI/MMI.dat"));
    }
    // The calls the frame made, from its first one.
    std::vector<std::string> Frame()
    {
        Pump();
        m_Device->ClearCalls();
        const size_t draws = m_Device->GetDraws().size();
        m_Drew = m_Controller->RenderFrame(1);
        m_Draws = m_Device->GetDraws().size() - draws;
        return m_Device->GetCalls();
    }
    static int Find(const std::vector<std::string>& calls, const std::string& call, int from = 0)
    {
        for (size_t i = size_t(from); i < calls.size(); ++i)
            if (calls[i] == call)
                return int(i);
        return -1;
    }
    bool m_Drew = true;
    size_t m_Draws = 0;
};
}  // namespace

TEST_F(DMMIHandlerRenderTest, TheFrameDrawsIntoTheRenderTargetThenToTheScreen)
{
    ASSERT_TRUE(Start());
    const std::vector<std::string> calls = Frame();
    EXPECT_FALSE(m_Drew) << "the empty desktops draw nothing";
    // Into the target and back: two render target changes, the depth test off between.
    int first = -1, second = -1;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind("SetRenderTarget 0 ", 0) == 0)
            (first < 0 ? first : second) = int(i);
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    EXPECT_NE(calls[size_t(first)], calls[size_t(second)]);
    EXPECT_LT(Find(calls, "SetRenderState 7 0"), first);
    // The states it leaves: depth and every colour channel on again, linear filtering, the
    // modulating first stage, the second stage off, alpha blending, no lighting.
    EXPECT_EQ(m_Device->GetRenderState(grsZEnable), 1u);
    EXPECT_EQ(m_Device->GetRenderState(grsColorWriteEnable), 15u);
    EXPECT_EQ(m_Device->GetRenderState(grsLighting), 0u);
    EXPECT_EQ(m_Device->GetSamplerState(0, gssMagFilter), uint32_t(gtfLinear));
    EXPECT_EQ(m_Device->GetSamplerState(0, gssMinFilter), uint32_t(gtfLinear));
    EXPECT_EQ(m_Device->GetSamplerState(0, gssMipFilter), uint32_t(gtfNone));
    EXPECT_EQ(m_Device->GetSamplerState(0, gssAddressU), uint32_t(gtadClamp));
    EXPECT_EQ(m_Device->GetSamplerState(0, gssAddressV), uint32_t(gtadClamp));
    EXPECT_EQ(m_Device->GetTextureStageState(0, gtssColorOp), uint32_t(gtoModulate));
    EXPECT_EQ(m_Device->GetTextureStageState(0, gtssColorArg1), uint32_t(gtaTexture));
    EXPECT_EQ(m_Device->GetTextureStageState(0, gtssColorArg2), uint32_t(gtaDiffuse));
    EXPECT_EQ(m_Device->GetTextureStageState(0, gtssAlphaOp), uint32_t(gtoModulate));
    EXPECT_EQ(m_Device->GetTextureStageState(0, gtssAlphaArg1), uint32_t(gtaTexture));
    EXPECT_EQ(m_Device->GetTextureStageState(1, gtssColorOp), uint32_t(gtoDisable));
    EXPECT_EQ(m_View->GetManager()->GetBlendMode(), 1);
    EXPECT_EQ(m_Draws, 0u);
}

TEST_F(DMMIHandlerRenderTest, TheFrameTouchesNothingOnceTheInterfaceHasEnded)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_Controller->RequestQuit());
    ASSERT_TRUE(WaitForThreadEnd());
    // The device went with the view.
    EXPECT_FALSE(m_Controller->RenderFrame(1));
    EXPECT_EQ(m_Controller->GetRenderTexture(), nullptr);
}

TEST_F(DMMIHandlerRenderTest, TheFrameRateLineNeedsTheTestWindowAndShowFPS)
{
    const struct
    {
        const char* m_Name;
        const char* m_Settings;
        const char* m_MMI;
        bool m_Text;
    } cases[] = {
        {"neither", "", "", false},
        {"show FPS without the test window", "ShowFPS=1\n", "", false},
        {"the test window without show FPS", "", "ShowDMMITestWindow=1\n", false},
        {"both", "ShowFPS=1\n", "ShowDMMITestWindow=1\n", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        WriteSettings(c.m_Settings);
        WriteMMIFile(c.m_MMI);
        ASSERT_TRUE(Start());
        (void)Frame();
        EXPECT_EQ(m_Draws > 0, c.m_Text);
        m_Controller->Shutdown();
        m_Controller = nullptr;
        delete static_cast<CBaseGlobal*>(m_Globals);
        m_Globals = nullptr;
        CoreGlobals = &m_Core;
    }
}

TEST_F(DMMIHandlerRenderTest, CtrlFSwitchesTheFrameRateLine)
{
    WriteSettings("");
    WriteMMIFile("ShowDMMITestWindow=1\n");
    ASSERT_TRUE(Start());
    m_Controller->SetAdminMode(1);
    const bool shown[] = {true, false, true};
    for (bool expected : shown)
    {
        Input().PressKey('F', kmLCtrl);
        (void)Frame();
        EXPECT_EQ(m_Controller->GetFrameStatisticsSwitch(), expected);
        EXPECT_EQ(m_Draws > 0, expected);
    }
}

TEST_F(DMMIHandlerRenderTest, FramesOnTheGraphicsThreadRaceTheInterfaceThreadTwoThreads)
{
    ASSERT_TRUE(Start());
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread graphics([this, &stop, &frames] {
        // Frames come at a rate, not back to back.
        while (!stop.load())
        {
            (void)m_Controller->RenderFrame(1);
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int round = 0; round < 20; ++round)
    {
        for (int stage : {3, 4, 5, 6})
            m_Controller->PostLoadStage(stage, round);
        Input().SetFocus(round % 2 == 0);
        Input().Wheel(1);
        TMMIVector3 at{1.f, 2.f, 3.f};
        (void)m_Controller->PostMMIMessage(mmcListenerPosition, reinterpret_cast<TMMIParam>(&at), 0);
        Pump();
    }
    // The loop ends and tears down while frames still come.
    ASSERT_TRUE(m_Controller->RequestQuit());
    ASSERT_TRUE(WaitForThreadEnd());
    stop.store(true);
    graphics.join();
    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msQuitting);
}

namespace
{
// The view registered with a graphics core whose thread draws it in real time, so the
// interface's frame runs inside the view's, under the view's own locks.
class DMMIHandlerViewFrameTest : public DMMIHandlerRenderTest
{
protected:
    void SetUp() override
    {
        DMMIHandlerRenderTest::SetUp();
        m_Graphics = std::make_unique<CGraphicCore>(&m_RealTime);
        m_Core.m_GraphicCore = m_Graphics.get();
    }
    void TearDown() override
    {
        if (m_Controller)
        {
            m_Controller->Shutdown();
            m_Controller = nullptr;
        }
        m_Graphics.reset();
        m_Core.m_GraphicCore = nullptr;
        DMMIHandlerRenderTest::TearDown();
    }
    CSystemClock m_RealTime;
    std::unique_ptr<CGraphicCore> m_Graphics;
};
}  // namespace

// The interface thread calls the view's scrolling, refresh, activation and shutdown while
// frames run: none of them with the MMI lock held, or a frame (which takes that lock inside
// the view's flags lock) and the call would wait for each other.
TEST_F(DMMIHandlerViewFrameTest, TheViewsFramesAndTheInterfaceThreadInterleaveTwoThreads)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_Graphics->IsGraphicsThreadRunning());
    const uint32_t passes = m_Graphics->GetPassCount();
    for (int round = 0; round < 10; ++round)
    {
        Input().SetFocus(round % 2 == 1);
        Input().PressKey(VK_INSERT);
        Input().Wheel(1);
        if (round == 5)
            m_Controller->PostLoadStage(6, 0);
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < 200 && m_Graphics->GetPassCount() < passes + 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(m_Graphics->GetPassCount(), passes + 3) << "the graphics thread draws";
    EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msGame);
    // Teardown shuts the view down while it is drawn; it waits for the frame in progress.
    ASSERT_TRUE(m_Controller->RequestQuit());
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_EQ(m_Graphics->GetViewCount(), 0u);
}
