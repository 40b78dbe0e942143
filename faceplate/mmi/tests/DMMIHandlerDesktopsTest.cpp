/*
 * Starts the controller on the sample window set and checks which windows exist, which desktop
 * holds them, and how states, desktops and the rubber band react. Each test begins with StartWith,
 * which writes the connection settings and then starts the controller; two tests do so once per
 * table row. Controller calls that belong on the interface thread go through OnInterfaceThread,
 * and results are read back from the controller's getters after a Pump. The view and the device
 * record their calls, so a test marks or clears the log before an action and then looks only at
 * what that action added.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "faceplate/mmi/DElementFloatWnd.h"
#include "faceplate/mmi/controls/DSysDlg.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "groundwork/config/CConfiguration.h"

namespace
{
constexpr uint64_t c_PlayerId = 0x50002A000;

// The whole window set from the sample MMI/MMIWnd.dat, with the loading picture's random
// source fixed.
class DMMIHandlerDesktopsTest : public TMMIFixture
{
protected:
    void SetUp() override
    {
        TMMIFixture::SetUp();
        // The lambda reads m_Drawn when it is called, not when it is stored, so a test picks the
        // drawn value by assigning m_Drawn before StartWith.
        m_RandomSource = [this] { return m_Drawn; };
        // A fatal assertion inside a helper leaves only that helper; the macro makes SetUp stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(UseSampleWindowSet());
    }
    void TearDown() override
    {
        // m_Window is a member of this class and is destroyed before the base fixture's members,
        // so the focus is dropped while the interface thread can still handle the Pump. A test
        // that has already ended the thread skips this.
        if (m_Controller && m_Controller->IsThreadRunning())
        {
            m_Controller->SetFocusWindow(nullptr);
            Pump();
        }
        TMMIFixture::TearDown();
    }
    void StartWith(const std::string& connection)
    {
        // The caller's lines land in the [connection] section because they are appended directly
        // after the Server line. The file has to be written before Start for the settings to
        // count.
        WriteDataFile("Connection.ini", "[connection]\nServer=web.example\n" + connection);
        ASSERT_TRUE(Start());
    }
    // `action` on the interface thread, through a typed character to the focus window.
    void OnInterfaceThread(std::function<void()> action)
    {
        // The action must be in place before the character is typed, and Pump must run before it
        // is cleared, or the character would find nothing to run. Actions may capture locals by
        // reference because they are finished when this method returns.
        m_Window.m_Action = std::move(action);
        m_Controller->SetFocusWindow(&m_Window);
        Input().TypeText("x");
        Pump();
        m_Window.m_Action = nullptr;
        m_Controller->SetFocusWindow(nullptr);
    }
    static bool Within(const DWnd* window, const DWnd* ancestor)
    {
        for (const DWnd* w = window; w; w = w->GetParent())
            if (w == ancestor)
                return true;
        return false;
    }
    // Visible and not fading out.
    static bool Shown(const DWnd* window) { return window->IsVisible() && window->GetEffect() != DWnd::efFadeOut; }
    std::u16string DesktopName() const
    {
        // Without a current desktop the placeholder name makes a comparison fail readably instead
        // of dereferencing null.
        const DWnd* desktop = m_Controller->GetCurrentDesktop();
        return desktop ? desktop->GetName() : u"(none)";
    }

    // By the modulo rule that the loading picture test checks, 10 leaves 3 and so stands for
    // loading03.jpg.
    uint32_t m_Drawn = 10;
    CActionWindow m_Window;
    TMMILoginAnswer m_Answer;
};

bool Same(const TGfxRect& a, const TGfxRect& b)
{
    return a.m_Left == b.m_Left && a.m_Top == b.m_Top && a.m_Right == b.m_Right && a.m_Bottom == b.m_Bottom;
}
}  // namespace

TEST_F(DMMIHandlerDesktopsTest, TheWindowSetStandsOnItsDesktopsAndTheLoginWindowShows)
{
    StartWith("");
    EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msLogin);
    EXPECT_EQ(DesktopName(), u"Init Desktop");
    DWnd* init = m_Controller->GetInitDesktop();
    DWnd* game = m_Controller->GetGameDesktop();
    DWnd* options = m_Controller->GetOptionsDesktop();
    ASSERT_TRUE(init && game && options);
    // No avatar creation desktop exists after the start; the state test reaches one through a
    // login answer with code 5.
    EXPECT_EQ(m_Controller->GetCreateDesktop(), nullptr);

    // The login window shows over the init desktop; the splash screen waits hidden.
    DWnd* login = m_Controller->GetLoginWindow();
    DWnd* splash = m_Controller->GetSplashScreen();
    ASSERT_TRUE(login && splash);
    EXPECT_EQ(login->GetName(), u"MainDesktop dialogue");
    EXPECT_EQ(login->GetParent(), init);
    EXPECT_TRUE(login->IsVisible());
    EXPECT_EQ(splash->GetParent(), init);
    EXPECT_FALSE(splash->IsVisible());
    // The whole flag word is compared, so an extra flag fails too; DS_VISIBLE is absent, which
    // agrees with the hidden splash screen.
    EXPECT_EQ(splash->GetFlags(), DS_SHOWBACK | DS_EFFECTS | DS_ENABLED | DS_RENDERTARGET);
    EXPECT_TRUE(Same(splash->GetRect(), TGfxRect{0, 0, 640, 480}));
    ASSERT_NE(m_Controller->GetLoadingLabel(), nullptr);
    EXPECT_EQ(m_Controller->GetLoadingLabel()->GetParent(), splash);
    EXPECT_EQ(m_Controller->GetLoadingLabel()->GetText(), u"Init Initializing");
    ASSERT_NE(m_Controller->GetMotdLabel(), nullptr);
    EXPECT_EQ(m_Controller->GetMotdLabel()->GetParent(), splash);
    DWnd* error = m_Controller->GetLoginErrorLabel();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetParent(), login);
    EXPECT_TRUE(Same(error->GetRect(), TGfxRect{273, 517, 738, 544}));
    EXPECT_EQ(error->GetId(), 129);

    // Each of the three desktops has its own system dialog.
    for (DWnd* desktop : {game, init, options})
    {
        // GetCurrentSysDlg answers for the current desktop, so each desktop has to be made current
        // before its dialog can be checked.
        m_Controller->SetDesktop(desktop);
        DWnd* dialog = m_Controller->GetCurrentSysDlg();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetName(), u"SysDlg Window");
        EXPECT_EQ(dialog->GetParent(), desktop);
    }
    m_Controller->SetDesktop(init);

    // The frame's edges, the drag window, the hint and the top-level windows stand on the
    // game desktop; the options window on its own.
    for (int32_t edge = 0; edge < 4; ++edge)
    {
        DWnd* side = m_Controller->GetSelectWindow(edge);
        ASSERT_NE(side, nullptr);
        EXPECT_EQ(side->GetParent(), game);
        EXPECT_EQ(side->GetBackColors()[1], 0xFF00FF00u);
    }
    for (const char16_t* name : {u"Header Window", u"Help Window", u"Tree Unit Window", u"Info Screen", u"Info Dialog",
                                 u"Radar Back", u"Hive Unit Window"})
    {
        DWnd* window = m_Controller->GetTopWindow(name);
        // The name is narrowed character by character for the failure message, which works because
        // the names listed are plain ASCII.
        ASSERT_NE(window, nullptr) << std::string(name, name + std::char_traits<char16_t>::length(name));
        EXPECT_EQ(window->GetParent(), game);
    }
    EXPECT_EQ(m_Controller->GetTopWindow(u"Hive Unit Window")->GetBackColors()[1], 0u);
    ASSERT_NE(m_Controller->GetDragWindow(), nullptr);
    EXPECT_EQ(m_Controller->GetDragWindow()->GetTextColors()[1], 0xFFF0FF00u);
    EXPECT_TRUE(m_Controller->GetDragWindow()->HasShadow());
    ASSERT_NE(m_Controller->GetHintWindow(), nullptr);
    ASSERT_NE(m_Controller->GetOptionsWindow(), nullptr);
    EXPECT_EQ(m_Controller->GetOptionsWindow()->GetParent(), options);
    // Developer windows only with the test window switched on.
    EXPECT_EQ(m_Controller->GetTopWindow(u"Debug Win"), nullptr);
    EXPECT_EQ(m_Controller->GetMessageWindows()[99]->GetParent(), game);
}

// DemoDirectConnection alone decides whether the box exists: an address with the switch at 0
// creates none. DemoDirectServer only supplies the text, and a missing one gives "UNKNOWN".
TEST_F(DMMIHandlerDesktopsTest, TheAddressBoxExistsOnlyWithDirectConnections)
{
    const struct
    {
        const char* m_Name;
        std::string m_Connection;
        bool m_Box;
        std::u16string m_Text;
    } cases[] = {
        {"no key", "", false, u""},
        {"switched off", "DemoDirectConnection=0\nDemoDirectServer=10.0.0.5\n", false, u""},
        {"on with an address", "DemoDirectConnection=1\nDemoDirectServer=10.0.0.5\n", true, u"10.0.0.5"},
        {"on without one", "DemoDirectConnection=1\n", true, u"UNKNOWN"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        StartWith(c.m_Connection);
        DWnd* box = m_Controller->GetDirectServerBox();
        EXPECT_EQ(box != nullptr, c.m_Box);
        // The expected text counts only where a box exists; the empty texts of the first two rows
        // are never compared.
        if (box)
        {
            EXPECT_EQ(box->GetParent(), m_Controller->GetLoginWindow());
            EXPECT_EQ(box->GetText(), c.m_Text);
        }
    }
}

// The drawn number modulo seven selects the picture: 6 stays 6, 7 wraps to 0, and 0xFFFFFFFF,
// which is 7 * 613566756 + 3, gives 3. The last row also shows that the value is treated as
// unsigned, since a signed -1 would leave no valid index.
TEST_F(DMMIHandlerDesktopsTest, TheLoadingPictureIsOneOfSevenByTheRandomSource)
{
    const struct
    {
        uint32_t m_Drawn;
        const char* m_Picture;
    } cases[] = {{0, "loading00.jpg"}, {6, "loading06.jpg"}, {7, "loading00.jpg"}, {0xFFFFFFFF, "loading03.jpg"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Picture);
        m_Drawn = c.m_Drawn;
        StartWith("");
        EXPECT_EQ(m_Controller->GetLoadingPictureName(), c.m_Picture);
    }
}

// The rows form one continuous walk, each starting in the state the previous one left, so they
// can't be reordered or run alone. The numbers in the names are the states: 1 login, 2 avatar
// creation, 3 logging in, 4 game, 5 options. Only the state at the end of a step is compared, so
// the passage through 3 in the first two rows isn't observed.
TEST_F(DMMIHandlerDesktopsTest, TheStatesMoveAsTheLoginAndTheWindowsAsk)
{
    StartWith("");
    // The callback copies m_Answer when the login is made, so a step must fill it before it calls
    // Login.
    m_Controller->SetLoginCall([this](const TMMILoginRequest&, TMMILoginAnswer& answer) { answer = m_Answer; });
    DWnd* login = m_Controller->GetLoginWindow();
    DWnd* splash = m_Controller->GetSplashScreen();
    const struct
    {
        const char* m_Name;
        std::function<void()> m_Step;
        int m_State;
        const char16_t* m_Desktop;
    } steps[] = {
        {"refused: 1 to 3 to 1",
         [&] {
             // Starting from a default answer keeps fields set by an earlier step out of this one.
             // Code 3 is a refusal and ends at the login window again.
             m_Answer = TMMILoginAnswer{};
             m_Answer.m_Code = 3;
             OnInterfaceThread([&] { m_Controller->Login(u"ann", u"pw"); });
         },
         DMMIHandler::msLogin, u"Init Desktop"},
        {"a new avatar: 3 to 2",
         [&] {
             m_Answer = TMMILoginAnswer{};
             m_Answer.m_Code = 5;
             OnInterfaceThread([&] { m_Controller->Login(u"ann", u"pw"); });
         },
         DMMIHandler::msAvatarCreation, u"Create Desktop"},
        {"back from the avatar creation: 2 to 1",
         [&] { OnInterfaceThread([&] { m_Controller->ShowLoginDesktop(); }); }, DMMIHandler::msLogin,
         u"Init Desktop"},
        {"accepted: 1 to 3",
         [&] {
             m_Answer = TMMILoginAnswer{};
             // Code 0 accepts the login but doesn't enter the game: the splash screen stays up in
             // state 3 until the next step calls EnterGame.
             m_Answer.m_Code = 0;
             m_Answer.m_PlayerId = c_PlayerId;
             OnInterfaceThread([&] { m_Controller->Login(u"ann", u"pw"); });
         },
         DMMIHandler::msLoggingIn, u"Init Desktop"},
        {"load stage 6: 3 to 4", [&] { EnterGame(); }, DMMIHandler::msGame, u"Game Desktop"},
        {"options: 4 to 5", [&] { OnInterfaceThread([&] { m_Controller->ShowOptionsDesktop(); }); },
         DMMIHandler::msOptions, u"Options Desktop"},
        {"back to the game: 5 to 4", [&] { OnInterfaceThread([&] { m_Controller->ShowGameDesktop(); }); },
         DMMIHandler::msGame, u"Game Desktop"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.m_Name);
        step.m_Step();
        EXPECT_EQ(m_Controller->GetState(), step.m_State);
        EXPECT_EQ(DesktopName(), step.m_Desktop);
        // The current desktop's own system dialog, the avatar creation's included.
        DWnd* dialog = m_Controller->GetCurrentSysDlg();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetParent(), m_Controller->GetCurrentDesktop());
        if (step.m_State == DMMIHandler::msLogin)
        {
            // Shown is used instead of IsVisible because a window that is fading out still reports
            // itself visible.
            EXPECT_TRUE(Shown(login));
            EXPECT_FALSE(Shown(splash));
            EXPECT_EQ(m_Controller->GetCursorIndex(), 0);
        }
        if (step.m_State == DMMIHandler::msLoggingIn)
        {
            EXPECT_FALSE(Shown(login));
            EXPECT_TRUE(Shown(splash));
        }
        if (step.m_State == DMMIHandler::msOptions)
        {
            EXPECT_TRUE(Shown(m_Controller->GetOptionsWindow()));
        }
    }
    // Any state to 6: nothing is drawn and the loop ends.
    ASSERT_TRUE(m_Controller->RequestQuit());
    // The state is read after the thread has ended, so nothing can change it any more. TearDown
    // then finds no running thread and leaves out its own Pump.
    EXPECT_TRUE(WaitForThreadEnd());
    EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msQuitting);
}

// A desktop change must clear both records of the focus, the controller's pointer and the window's
// own flag, so the test sets both first and checks them separately.
TEST_F(DMMIHandlerDesktopsTest, ChangingTheDesktopHidesItsDialogAndDropsFocusAndHover)
{
    StartWith("");
    DWnd* init = m_Controller->GetInitDesktop();
    m_Controller->SetDesktop(init);
    DWnd* dialog = m_Controller->GetCurrentSysDlg();
    (void)dialog->Show();
    DWnd* login = m_Controller->GetLoginWindow();
    m_Controller->SetFocusWindow(login);
    (void)login->SetHasFocus(true);
    m_Controller->SetHoverWindow(login);
    Pump();
    // The log is emptied after the Pump so that a Clear found below can only come from the desktop
    // change.
    m_Device->ClearCalls();
    m_Controller->SetDesktop(m_Controller->GetGameDesktop());
    // The login window's picture stays in no corner of the game desktop.
    EXPECT_GE(m_Device->FindCall("Clear 1 00000000"), 0);
    EXPECT_FALSE(Shown(dialog));
    EXPECT_FALSE(login->HasFocus());
    EXPECT_EQ(m_Controller->GetFocusWindow(), nullptr);
    EXPECT_EQ(m_Controller->GetHoverWindow(), nullptr);
    EXPECT_EQ(DesktopName(), u"Game Desktop");
    m_Device->ClearCalls();
    m_Controller->SetDesktop(m_Controller->GetGameDesktop());
    // FindCall gives a negative index when nothing matches.
    EXPECT_LT(m_Device->FindCall("Clear"), 0) << "the same desktop again keeps what is drawn";
    // Without a current desktop there is no dialog to ask for.
    m_Controller->SetDesktop(nullptr);
    EXPECT_EQ(m_Controller->GetCurrentSysDlg(), nullptr);
    // Puts a desktop back, so that the Pump in TearDown doesn't run without one.
    m_Controller->SetDesktop(init);
}

TEST_F(DMMIHandlerDesktopsTest, TheMessageOfTheDayGoesToTheSplashScreen)
{
    StartWith("");
    DWnd* motd = m_Controller->GetMotdLabel();
    m_Controller->SetLabelText(u"Welcome back");
    EXPECT_EQ(motd->GetText(), u"Welcome back");
    EXPECT_TRUE(m_Controller->GetSplashScreen()->IsDirty());
    // Null leaves the earlier message standing instead of emptying the label.
    m_Controller->SetLabelText(nullptr);
    EXPECT_EQ(motd->GetText(), u"Welcome back");
    ASSERT_NE(m_Controller->GetCommandWindow(), nullptr);
    EXPECT_EQ(m_Controller->GetCommandWindow(), m_Controller->GetTopWindow(u"Tree Unit Window"));
}

// The limit is measured on each axis from the press point at (300, 300), not from the previous
// mouse position. (305, 305) is five away on both axes and selects nothing, and neither does the
// ten pixel jump to (295, 295); (306, 300) is six away on one axis, which is enough. The frame
// shows from the first move, even below the limit.
TEST_F(DMMIHandlerDesktopsTest, AFiveSixPixelDragShowsTheFrameAndSelectsOnlyBeyondFive)
{
    StartWith("");
    EnterGame();
    DWnd* game = m_Controller->GetGameDesktop();
    // A point no window of the sample covers: the world.
    Input().MoveMouse(300, 300);
    Pump();
    ASSERT_EQ(m_Controller->GetHoverWindow(), game);
    Input().PressButton(VK_LBUTTON);
    Pump();
    ASSERT_TRUE(m_Controller->IsPressed());
    const struct
    {
        int32_t m_X, m_Y;
        const char* m_Selected;  // the view's selection rectangle; null: none given
    } moves[] = {
        {305, 305, nullptr},
        {295, 295, nullptr},
        {306, 300, "SetSelectionRect 300,300,306,300"},
        {300, 294, "SetSelectionRect 300,294,300,300"},
    };
    for (const auto& move : moves)
    {
        SCOPED_TRACE(move.m_X * 1000 + move.m_Y);
        // Remembering the log's length limits the check to calls made by this one move.
        const size_t from = m_View->Calls().size();
        Input().MoveMouse(move.m_X, move.m_Y);
        Pump();
        const std::vector<std::string> made = m_View->CallsFrom(from, "SetSelectionRect");
        // A null entry demands that no selection call is made at all. The rectangle arrives
        // sorted, so the upward drag to y 294 gives 294 before 300.
        EXPECT_EQ(made, move.m_Selected ? std::vector<std::string>{move.m_Selected} : std::vector<std::string>{});
        for (int32_t edge = 0; edge < 4; ++edge)
            EXPECT_TRUE(m_Controller->GetSelectWindow(edge)->IsVisible());
    }
    // Edges three pixels thick around (300, 294) to (300, 300).
    const TGfxRect expected[] = {{299, 293, 302, 301}, {299, 293, 302, 301}, {299, 293, 300, 296}, {299, 299, 300, 302}};
    // The last move went straight up, so the dragged area has no width. The first two edges
    // therefore coincide, 299 to 302 across, while the other two lie at 293 to 296 and 299 to 302
    // down.
    for (int32_t edge = 0; edge < 4; ++edge)
        EXPECT_TRUE(Same(m_Controller->GetSelectWindow(edge)->GetRect(), expected[edge])) << edge;
    const size_t from = m_View->Calls().size();
    Input().ReleaseButton(VK_LBUTTON);
    Pump();
    // The release withdraws the selection with exactly one call, whose left value is -1.
    EXPECT_EQ(m_View->CallsFrom(from, "SetSelectionRect"), std::vector<std::string>{"SetSelectionRect -1,0,0,0"});
    EXPECT_FALSE(m_Controller->IsPressed());
    for (int32_t edge = 0; edge < 4; ++edge)
        EXPECT_FALSE(m_Controller->GetSelectWindow(edge)->IsVisible());
}
