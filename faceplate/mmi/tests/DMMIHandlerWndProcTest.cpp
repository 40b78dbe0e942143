/*
 * Feeds mouse, key, text, focus and timer input through the headless window layer and checks where
 * the controller's window procedure delivers it. Input is only queued until Pump runs, so a test
 * sends input, pumps, and then reads the recording window, the view's list of calls or the log.
 * The recording window belongs to the test and is lent to the controller as hover or focus window,
 * so it has to be taken back before the fixture ends.
 */
#include <gtest/gtest.h>
#include "faceplate/mmi/tests/TMMIFixture.h"

namespace
{
// The interface's window procedure, fed through the headless window layer's input.
class DMMIHandlerWndProcTest : public TMMIFixture
{
protected:
    void SetUp() override
    {
        TMMIFixture::SetUp();
        ASSERT_TRUE(Start());
        m_Window.InitDesktop(u"Test Window", TGfxRect{0, 0, 200, 200});
        // A desktop stays hidden; as the hover window this one must be hit.
        (void)m_Window.SetVisible(true);
    }
    // Queued input is run first, while the window may still receive it, and then both pointers are
    // cleared. The controller may be missing if the set-up failed.
    void TearDown() override
    {
        // The windows are the test's: the controller must not keep them.
        if (m_Controller)
        {
            Pump();
            m_Controller->SetFocusWindow(nullptr);
            m_Controller->SetHoverWindow(nullptr);
        }
        TMMIFixture::TearDown();
    }
    CRecordingWindow m_Window;
};
}  // namespace

// A hover or focus window is offered the wheel first and the view zooms only if it declines. One
// notch forward zooms by -24, so two notches back give 48.
TEST_F(DMMIHandlerWndProcTest, AWheelNotchZoomsTheGameViewUnlessAWindowTakesIt)
{
    const struct
    {
        const char* m_Name;
        bool m_Game;
        bool m_Hover;
        bool m_Focus;
        bool m_TakesWheel;
        int32_t m_Notches;
        const char* m_Zoom;  // null: no zoom
    } cases[] = {
        {"at the login nothing zooms", false, false, false, false, 1, nullptr},
        {"over the desktop in the game", true, false, false, false, 1, "Zoom -24"},
        {"two notches toward the user", true, false, false, false, -2, "Zoom 48"},
        {"a hover window takes it", true, true, false, true, 1, nullptr},
        {"a hover window lets it pass", true, true, false, false, 1, "Zoom -24"},
        {"the focus window takes it", true, false, true, true, 1, nullptr},
    };
    Input().MoveMouse(50, 60);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The game is entered once and not left again, so the login case has to come first in the
        // table.
        if (c.m_Game && m_Controller->GetState() != DMMIHandler::msGame)
            EnterGame();
        Pump();
        m_Window.m_TakesWheel = c.m_TakesWheel;
        m_Window.m_Wheel.clear();
        m_Controller->SetHoverWindow(c.m_Hover ? &m_Window : nullptr);
        m_Controller->SetFocusWindow(c.m_Focus ? &m_Window : nullptr);
        // The view's list keeps growing over the cases; only calls from this index on belong to
        // the current one.
        const size_t zooms = m_View->Calls().size();
        Input().Wheel(c.m_Notches);
        Pump();
        const std::vector<std::string> calls = m_View->Calls();
        std::vector<std::string> made;
        for (size_t i = zooms; i < calls.size(); ++i)
            if (calls[i].rfind("Zoom", 0) == 0)
                made.push_back(calls[i]);
        EXPECT_EQ(made, c.m_Zoom ? std::vector<std::string>{c.m_Zoom} : std::vector<std::string>{});
        if (c.m_Hover || c.m_Focus)
        {
            // The window gets the wheel in units of 120 a notch, whether or not it then takes it.
            EXPECT_EQ(m_Window.m_Wheel, std::vector<int32_t>{c.m_Notches * 120});
        }
    }
}

TEST_F(DMMIHandlerWndProcTest, TheButtonUpAfterADoubleClickIsSwallowedOnce)
{
    m_Controller->SetHoverWindow(&m_Window);
    Input().DoubleClick(40, 40);
    Pump();
    // Down, up, double click, up: the last up is the double click's own.
    EXPECT_EQ(m_Window.m_DoubleClicks, 1);
    EXPECT_EQ(m_Window.m_LeftUps, 1);
    // A plain click afterwards must deliver its up again, which takes the count from 1 to 2.
    Input().Click(VK_LBUTTON, 40, 40);
    Pump();
    EXPECT_EQ(m_Window.m_LeftUps, 2);
}

// The two bytes C3 A9 are UTF-8 for one character, U+00E9. Ctrl+A arrives as 1 and Return as 13.
TEST_F(DMMIHandlerWndProcTest, TypedTextAndControlCharactersReachTheFocusWindowOnce)
{
    m_Controller->SetFocusWindow(&m_Window);
    Input().TypeText("h\xc3\xa9llo");
    Input().PressKey('A', kmCtrl);
    Input().PressKey(VK_RETURN);
    Input().PressKey('B');
    Pump();
    // 'B' alone makes no character: printable text comes only as text input.
    const char16_t expected[] = {u'h', u'\u00e9', u'l', u'l', u'o', 1, 13};
    EXPECT_EQ(m_Window.m_Characters, std::u16string(expected, std::size(expected)));
}

TEST_F(DMMIHandlerWndProcTest, MessageNumbersWithoutACaseAreLeftAlone)
{
    // Values that would crash if anything took them for payloads.
    const TMMIParam bogus = TMMIParam(0xdeadbeefcafeULL);
    for (uint32_t offset : {6u, 7u, 8u, 11u, 12u, 13u, 14u, 15u, 40u})
        EXPECT_TRUE(m_Controller->PostMMIMessage(WM_USER + offset, bogus, bogus)) << offset;
    // Counted after posting but before pumping, so any line logged while handling the messages
    // would show.
    const size_t lines = m_Log.Lines().size();
    Pump();
    EXPECT_EQ(m_Log.Lines().size(), lines);
    EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msLogin);
    EXPECT_TRUE(m_Controller->IsThreadRunning());
}

TEST_F(DMMIHandlerWndProcTest, KeysAndFocusReachTheView)
{
    Input().PressKey(VK_INSERT);
    Input().PressKey(VK_DELETE);
    Input().PressKey(VK_HOME);
    Pump();
    EXPECT_EQ(m_View->Count("OnDebugKey 12"), 2u);
    // Losing and regaining the focus together may add one refresh, not two.
    const size_t refreshes = m_View->Count("Refresh");
    Input().SetFocus(false);
    Pump();
    EXPECT_FALSE(m_Controller->HasFocus());
    Input().SetFocus(true);
    Pump();
    EXPECT_TRUE(m_Controller->HasFocus());
    EXPECT_EQ(m_View->Count("Refresh"), refreshes + 1);
}

TEST_F(DMMIHandlerWndProcTest, AContentReplyThatDoesNotComeIsDeliveredOnceAfterEightSeconds)
{
    // The id prints in hexadecimal, high part first and the low part filled to eight digits, which
    // gives 100002345 in the log line.
    const TUniqueID element = TUniqueID::FromParts(0x2345, 1);
    Pump();
    m_Controller->LockElement(element);
    const std::string reply = "Content reply for 100002345: kind 0 value 2";
    Advance(8000);
    EXPECT_EQ(LogCount(reply), 0u) << "8000 ms is not more than 8000 ms";
    Advance(250);
    EXPECT_EQ(LogCount(reply), 1u);
    // The clock passes the limit again, but the reply has been delivered and must not be repeated.
    Advance(2000);
    EXPECT_EQ(LogCount(reply), 1u);
}
