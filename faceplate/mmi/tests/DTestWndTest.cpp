#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include <string>
#include "faceplate/mmi/DTestWnd.h"
#include "faceplate/mmi/MMIMessages.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "groundwork/config/CConfiguration.h"

TEST(DTestWndTest, FrameRatesStartFromTheResetWindows)
{
    DTestWnd window;
    EXPECT_EQ(window.GetAverageFPS(), 1000 / 77);
    EXPECT_EQ(window.GetRecentFPS(), 1000 / 76);
    // Fifty 20 ms frames fill the short window; the long one barely moves.
    uint32_t now = 5000;
    window.OnFrame(now);
    for (int i = 0; i < 50; ++i)
        window.OnFrame(now += 20);
    EXPECT_EQ(window.GetRecentFPS(), 50);
    EXPECT_EQ(window.GetAverageFPS(), 1000 / ((77 * 950 + 20 * 50) / 1000));
    EXPECT_EQ(window.GetMaxFrameTime(), 20u);
    window.OnFrame(now += 300);
    EXPECT_EQ(window.GetMaxFrameTime(), 300u);
    window.ResetStats();
    EXPECT_EQ(window.GetAverageFPS(), 12);
    EXPECT_EQ(window.GetRecentFPS(), 13);
    EXPECT_EQ(window.GetMaxFrameTime(), 0u);
    // Frames under a millisecond read 999.
    for (int i = 0; i < 1001; ++i)
        window.OnFrame(now);
    EXPECT_EQ(window.GetAverageFPS(), 999);
    EXPECT_EQ(window.GetRecentFPS(), 999);
}

TEST(DTestWndTest, LogLinesPassTheirModulesThreshold)
{
    DTestWnd window;
    const struct
    {
        uint8_t m_Module;
        int32_t m_Severity;
        bool m_Kept;
    } rows[] = {
        {uint8_t(lmMMI), lsMinor - 1, false},
        {uint8_t(lmMMI), lsMinor, true},
        {uint8_t(lmSound), lsMinor, true},
        {uint8_t(lmSound), lsMinor - 1, false},
        {uint8_t(lmMaxModule - 1), lsSevere, true},
        {uint8_t(lmMaxModule), lsCrash, false},
        {255, lsCrash, false},
    };
    size_t kept = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE(int(r.m_Module) * 100 + r.m_Severity);
        window.AddLogLine(r.m_Module, r.m_Severity, u"line");
        kept += r.m_Kept ? 1 : 0;
        EXPECT_EQ(window.GetLogLines().size(), kept);
    }
    // A module's own threshold decides for it alone.
    window.SetLogThreshold(uint8_t(lmSound), uint8_t(lsCrash));
    window.AddLogLine(uint8_t(lmSound), lsSevere, u"quiet");
    window.AddLogLine(uint8_t(lmMMI), lsSevere, u"loud");
    EXPECT_EQ(window.GetLogLines().back(), u"loud");
    EXPECT_EQ(window.GetLogLines().size(), kept + 1);
}

TEST(DTestWndTest, LogKeepsTheNewestLines)
{
    DTestWnd window;
    for (size_t i = 0; i < DTestWnd::c_MaxLogLines + 5; ++i)
    {
        const std::string n = std::to_string(i);
        window.AddLogLine(uint8_t(lmMMI), lsSevere, std::u16string(n.begin(), n.end()));
    }
    ASSERT_EQ(window.GetLogLines().size(), DTestWnd::c_MaxLogLines);
    EXPECT_EQ(window.GetLogLines().front(), u"5");
    EXPECT_EQ(window.GetLogLines().back(), u"2004");
}

TEST(DTestWndTest, PagesWrapBothWays)
{
    DTestWnd window;
    const int32_t back[] = {2, 1, 0, 2};
    for (int32_t expected : back)
    {
        window.PrevPage();
        EXPECT_EQ(window.GetPage(), expected);
    }
    const int32_t forward[] = {0, 1, 2, 0};
    for (int32_t expected : forward)
    {
        window.NextPage();
        EXPECT_EQ(window.GetPage(), expected);
    }
}

namespace
{
// The developer windows as the interface makes them, with their keys.
class DTestWndControllerTest : public TMMIFixture
{
protected:
    void StartWith(const std::string& keys)
    {
        // The developer windows come with the whole window set.
        m_WindowSet = true;
        std::ifstream sample(std::string(QV_SOURCE_DIR) + "/DataFiles/Lang/English/MMI/MMIWnd.dat");
        std::stringstream windows;
        windows << sample.rdbuf();
        ASSERT_FALSE(windows.str().empty());
        WriteDataFile("MMI/MMIWnd.dat", windows.str());
        ASSERT_TRUE(m_Core.GetConfiguration()->AddIniFile("../DataFiles/MMI/MMIWnd.dat"));
        WriteDataFile("MMI/MMI.dat", "[MMI]\n" + keys);
        ASSERT_TRUE(m_Core.GetConfiguration()->AddIniFile("../DataFiles/MMI/MMI.dat"));
        ASSERT_TRUE(Start());
        EnterGame();
        m_Controller->SetAdminMode(1);
    }
    void TearDown() override
    {
        if (m_Controller && m_Controller->IsThreadRunning())
            Pump();
        TMMIFixture::TearDown();
    }
    void Press(uint8_t key)
    {
        Input().PressKey(key, kmLCtrl);
        Pump();
    }
};
}  // namespace

TEST_F(DTestWndControllerTest, WindowsExistOnlyWithTheSetting)
{
    StartWith("ShowDMMITestWindow=0\n");
    EXPECT_EQ(m_Controller->GetTestWindow(), nullptr);
    EXPECT_EQ(m_Controller->GetDebugWindow(), nullptr);
    Press('D');
    (void)m_Controller->PostMMIMessage(mwmLogText, reinterpret_cast<TMMIParam>("dropped"),
                                       TMMIParam(lmMMI + 256 * lsSevere));
    Pump();
}

TEST_F(DTestWndControllerTest, KeysToggleTheWindowsAndResetTheStatistics)
{
    StartWith("ShowDMMITestWindow=1\n");
    DTestWnd* test = m_Controller->GetTestWindow();
    DWnd* debug = reinterpret_cast<DWnd*>(m_Controller->GetDebugWindow());
    ASSERT_NE(test, nullptr);
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(test->GetName(), u"Debug Win");
    EXPECT_EQ(debug->GetName(), u"Debug2 Win");
    EXPECT_FALSE(test->IsVisible());
    EXPECT_FALSE(debug->IsVisible());
    Press('D');
    EXPECT_TRUE(test->IsVisible());
    EXPECT_TRUE(debug->IsVisible());
    // Hiding fades out; a press meanwhile shows again.
    Press('D');
    EXPECT_FALSE(test->IsEnabled());
    EXPECT_EQ(test->GetEffect(), DWnd::efFadeOut);
    EXPECT_EQ(debug->GetEffect(), DWnd::efFadeOut);
    Press('D');
    EXPECT_TRUE(test->IsEnabled());
    EXPECT_NE(test->GetEffect(), DWnd::efFadeOut);

    uint32_t now = 1000;
    test->OnFrame(now);
    for (int i = 0; i < 50; ++i)
        test->OnFrame(now += 20);
    EXPECT_EQ(test->GetRecentFPS(), 50);
    Press('F');
    EXPECT_EQ(test->GetRecentFPS(), 13);
    EXPECT_EQ(test->GetAverageFPS(), 12);
}

TEST_F(DTestWndControllerTest, LoggerLinesReachTheTestWindow)
{
    StartWith("ShowDMMITestWindow=1\n");
    DTestWnd* test = m_Controller->GetTestWindow();
    ASSERT_NE(test, nullptr);
    const size_t before = test->GetLogLines().size();
    (void)m_Controller->PostMMIMessage(mwmLogText, reinterpret_cast<TMMIParam>("kept line"),
                                       TMMIParam(lmMMI + 256 * lsSevere));
    (void)m_Controller->PostMMIMessage(mwmLogText, reinterpret_cast<TMMIParam>("minor 9"),
                                       TMMIParam(lmMMI + 256 * (lsMinor - 1)));
    (void)m_Controller->PostMMIMessage(mwmLogText, reinterpret_cast<TMMIParam>("sound line"),
                                       TMMIParam(lmSound + 256 * lsMinor));
    Pump();
    ASSERT_EQ(test->GetLogLines().size(), before + 2);
    EXPECT_EQ(test->GetLogLines()[before], u"kept line");
    EXPECT_EQ(test->GetLogLines()[before + 1], u"sound line");
}

TEST_F(DTestWndControllerTest, CtrlRFlipsTheViewOnlyWithTheTestWindow)
{
    StartWith("ShowDMMITestWindow=1\n");
    const bool before = m_View->IsActive();
    Press('R');
    EXPECT_EQ(m_View->IsActive(), !before);
    Press('R');
    EXPECT_EQ(m_View->IsActive(), before);
}

TEST_F(DTestWndControllerTest, CtrlRDoesNothingWithoutTheTestWindow)
{
    StartWith("ShowDMMITestWindow=0\n");
    const bool before = m_View->IsActive();
    Press('R');
    EXPECT_EQ(m_View->IsActive(), before);
}
