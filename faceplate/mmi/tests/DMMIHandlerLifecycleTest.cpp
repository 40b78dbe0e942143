/*
 * Checks how the controller starts, fails to start, quits and shuts down, and where it passes
 * resource data. Tests either make a controller without starting it or start it with its interface
 * thread, then read its state and the calls recorded by the sound manager and the view. Order
 * across threads is checked through positions in the shared log, where a negative index means the
 * line is missing. Shutdown also disposes of the controller, so the tests clear their pointer
 * afterwards and do not use it again.
 */
#include <gtest/gtest.h>
#include "faceplate/mmi/tests/TMMIFixture.h"

namespace
{
// Adds nothing to the base: TEST_F takes the suite's name from the class.
class DMMIHandlerLifecycleTest : public TMMIFixture
{
};
}  // namespace

TEST_F(DMMIHandlerLifecycleTest, InitReturnsOnceTheWindowsExistInStateOne)
{
    MakeController();
    // Making the controller creates neither window nor thread; both come with Init.
    EXPECT_EQ(m_Controller->GetHWnd(), nullptr);
    EXPECT_EQ(m_Controller->GetThreadHandle(), 0u);
    // No Pump follows, because Init returns after the interface thread has made the windows
    // checked below.
    ASSERT_TRUE(m_Controller->Init(nullptr, 0));
    EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msLogin);
    ASSERT_NE(m_Controller->GetHWnd(), nullptr);
    EXPECT_TRUE(m_Controller->GetHWnd()->IsVisible());
    EXPECT_EQ(m_Controller->GetHWnd()->GetTitle(), "Quelvaris Client");
    EXPECT_EQ(m_Controller->GetHWnd()->GetClassName(), "Main Quelvaris Client Window Class");
    EXPECT_EQ(m_Controller->GetHWnd()->GetWidth(), 640u);
    EXPECT_NE(m_Controller->GetThreadHandle(), 0u);
    ASSERT_NE(m_Controller->GetCurrentDesktop(), nullptr);
    EXPECT_EQ(m_Controller->GetCurrentDesktop()->GetName(), u"Init Desktop");
    EXPECT_EQ(m_Controller->GetCurrentDesktop()->GetRect().m_Bottom, 480);
    ASSERT_NE(m_Controller->GetRenderTexture(), nullptr);
    EXPECT_EQ(m_Controller->GetScreenSize(), std::make_pair(640u, 480u));
    for (int font = 0; font < DMMIHandler::mfCount; ++font)
        EXPECT_GE(m_Controller->GetFont(DMMIHandler::TFont(font)), 0) << font;
    // The sound manager started before the windows; the view is made but not shown yet.
    EXPECT_EQ(m_Sound->Calls().front(), "Init");
    // The start deactivates the view itself, so tests that count "SetActive 0" later have to allow
    // for this call.
    EXPECT_GE(m_View->Count("SetActive 0"), 1u);
    EXPECT_EQ(m_View->Count("SetActive 1"), 0u);
    // A cursor file that is missing leaves its entry empty.
    EXPECT_EQ(m_Controller->GetCursorEntry(0), nullptr);
    // A missing cursor is logged once and does not make the start fail.
    EXPECT_EQ(LogCount("Cursor file ../DataFiles/qel/CRSRS/normal.cur"), 1u);
}

TEST_F(DMMIHandlerLifecycleTest, AStartWithoutItsWindowOrDeviceFailsAndEnds)
{
    // The first case stops before a window exists. The second has its window but no device, so a
    // window already made must also be gone afterwards.
    const struct
    {
        const char* m_Name;
        bool m_RefuseWindow;
        bool m_Device;
        const char* m_Line;
    } cases[] = {
        {"no main window", true, true, "The main window could not be created"},
        {"no device", false, false, "The 3D view could not be started on the main window"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        MakeController(c.m_RefuseWindow, c.m_Device);
        EXPECT_FALSE(m_Controller->Init(nullptr, 0));
        // Init has reported the failure, but the thread may still be cleaning up; the state is
        // read after it has ended.
        EXPECT_TRUE(WaitForThreadEnd());
        EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msCreated);
        EXPECT_EQ(m_Controller->GetHWnd(), nullptr);
        EXPECT_EQ(m_Controller->GetCurrentDesktop(), nullptr);
        EXPECT_EQ(m_Controller->GetWindowSystem(), nullptr);
        EXPECT_GE(LogIndex(c.m_Line), 0);
        // What the start made went again; posts find no window.
        EXPECT_EQ(m_Sound->Count("Shutdown"), 1u);
        EXPECT_FALSE(m_Controller->PostMMIMessage(mmcGameNotice, 5, 0));
        m_Controller->Shutdown();
        m_Controller = nullptr;
        // The globals are deleted by hand and CoreGlobals is pointed back at m_Core, so that the
        // next case can make a controller from a clean start within the same test.
        delete static_cast<CBaseGlobal*>(m_Globals);
        m_Globals = nullptr;
        CoreGlobals = &m_Core;
    }
}

TEST_F(DMMIHandlerLifecycleTest, ShutdownEndsTheThreadAndDeletesInOrderTwoThreads)
{
    ASSERT_TRUE(Start());
    EnterGame();
    m_Controller->Shutdown();
    m_Controller = nullptr;
    EXPECT_EQ(m_Globals->GetController(), nullptr);
    EXPECT_EQ(m_Core.GetMMIController(), nullptr);
    const int quitting = LogIndex("Sound Subsystem Finished");
    const int deleted = LogIndex("Deleted Sound subsystem");
    const int destroyed = LogIndex("MMI Destroyed");
    // One presence check is enough: if the deleted or destroyed line were missing, its negative
    // index would fail the comparisons below.
    ASSERT_GE(quitting, 0);
    EXPECT_LT(quitting, deleted);
    EXPECT_LT(deleted, destroyed);
    // The sound manager shut down on the interface thread, before the line that says so,
    // and the view was shut down after the desktops went.
    const int sound = LogIndex("Sound call: Shutdown");
    ASSERT_GE(sound, 0);
    EXPECT_LT(sound, quitting);
    EXPECT_EQ(LogCount("Sound call: Shutdown"), 1u);
}

TEST_F(DMMIHandlerLifecycleTest, ACloseRequestReachesTheQuitQuestionAndEndsTheLoopTwoThreads)
{
    ASSERT_TRUE(Start());
    // Stands for the user closing the window and therefore passes through the quit question,
    // unlike RequestQuit in the next test.
    Input().RequestClose();
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msQuitting);
    EXPECT_EQ(LogCount("Quit asked: Sys Are You Sure Quit"), 1u);
    // The loop ended through Quit, which deactivated the view first.
    const int asked = LogIndex("Quit asked");
    const int inactive = LogIndex("View call: SetActive 0");
    EXPECT_GE(asked, 0);
    // One deactivation comes from the start and at least one more from Quit.
    EXPECT_GE(LogCount("View call: SetActive 0"), 2u);
    EXPECT_LT(inactive, asked) << "the start's own deactivation comes first";
    EXPECT_EQ(m_Controller->GetHWnd(), nullptr);
    // Once the loop has ended there is no window to take the request, so it is refused.
    EXPECT_FALSE(m_Controller->RequestQuit());
}

TEST_F(DMMIHandlerLifecycleTest, TheHostsQuitRequestEndsTheLoopTwoThreads)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(m_Controller->RequestQuit());
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msQuitting);
    // A quit requested by the host is not put to the user.
    EXPECT_EQ(LogCount("Quit asked"), 0u);
    EXPECT_GE(LogIndex("Sound Subsystem Finished"), 0);
}

TEST_F(DMMIHandlerLifecycleTest, TheDisplayModeGoesFullScreenAndComesBack)
{
    // Has to be written before Start, which reads the setting and switches the mode.
    WriteSettings("ChangeResolution=1\n");
    ASSERT_TRUE(Start());
    const TDisplayMode mode = m_Controller->GetWindowSystem()->GetDisplayMode();
    EXPECT_EQ(mode.m_Width, 640u);
    EXPECT_EQ(mode.m_Height, 480u);
    EXPECT_TRUE(mode.m_FullScreen);
    EXPECT_EQ(LogCount("could not be set"), 0u);
    m_Controller->Shutdown();
    m_Controller = nullptr;
    // The log belongs to the fixture and can still be read after the controller is gone.
    EXPECT_EQ(LogCount("could not be restored"), 0u);
}

TEST_F(DMMIHandlerLifecycleTest, ResourceDataGoesToTheSoundManagerOrTheResourceManager)
{
    // The controller is not started: resource data is accepted without windows or a thread.
    MakeController();
    const int32_t number = 7;
    const int32_t linkClass = 0x1A;
    // The type behind m_Data depends on the kind: narrow text for 9 to 11, UTF-16 text for 6, and
    // a pointer to an int32_t for the others. m_Extra is the name's index for kind 6. Link classes
    // start at kind 12, so 14 is link class 2 and 17 is link class 5.
    const struct
    {
        const char* m_Name;
        int m_Kind;
        const void* m_Data;
        int m_Extra;
        bool m_Result;
    } cases[] = {
        {"sound kind 9", 9, "Units\\a.wav", 3, true},
        {"effect kind 10", 10, "Sfx\\b.wav", 2, true},
        {"model line", 11, "unit.k3o 2", 0, true},
        {"name 1", 6, u"Spearman", 1, true},
        {"name index out of range", 6, u"Nobody", 5, false},
        {"link class 2", 14, &linkClass, 0, true},
        {"icon", 4, &number, 0, true},
        {"tree (not kept)", 3, &number, 0, false},
        {"link class 5 (not kept)", 17, &number, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_Controller->SetResourceData(c.m_Kind, 34, 1, c.m_Data, c.m_Extra), c.m_Result) << c.m_Name;
    // The sound manager gets the same 34 and 1, then the extra value and the file.
    EXPECT_EQ(m_Sound->Count("RegisterElementSound 34 1 3 Units\\a.wav"), 1u);
    EXPECT_EQ(m_Sound->Count("RegisterElementSfx 34 1 2 Sfx\\b.wav"), 1u);
    CResManager* resources = m_Controller->GetResManager();
    EXPECT_EQ(resources->GetObjectDefinitionLine(34, 1), "unit.k3o 2");
    EXPECT_EQ(resources->GetName(34, 1, 1), u"Spearman");
    EXPECT_EQ(resources->GetLinkClassSubtype(34, 1, 2), 0x1A);
    // Link class 3 was not set for this class and reads as -1.
    EXPECT_EQ(resources->GetLinkClassSubtype(34, 1, 3), -1);
    // A name the class did not give, and a class without a record: the defaults of (0, 0).
    EXPECT_EQ(resources->GetName(34, 1, 0), u"UNKNOWN");
    EXPECT_EQ(resources->GetName(35, 9, 0), u"UNKNOWN");
}
