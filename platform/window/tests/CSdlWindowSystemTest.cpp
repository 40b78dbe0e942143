/*
 * Runs the window system on its real SDL2 backend and checks the path from SDL event to window
 * procedure, then full screen scaling, cursors and the clipboard. CSdlFixture makes the window and
 * records each message its procedure gets; a test pushes events or synthetic input, calls
 * PumpUntil to dispatch, and looks the result up with Find. Tests pump on the thread that built
 * the fixture, while posts and synthetic input may come from another.
 */
#include "platform/window/sdl/CSdlWindowSystem.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/device/CGfxWindow.h"
#include "platform/window/CCursor.h"
#include "platform/window/headless/CSyntheticInput.h"

// Runs under xvfb-run (label "window"): the real SDL2 window, its events pumped by the
// queue. Time here is real; the waits are bounded.
namespace
{
// A message together with the key state and composition text at the moment of its dispatch. They
// are copied then because the queue's answers change with later messages.
struct TSeen
{
    uint32_t m_Message;
    TWParam m_WParam;
    TLParam m_LParam;
    bool m_Ctrl;
    bool m_Alt;
    std::u16string m_Text;
};

// Owns the window system and the log of messages. The window procedure holds a pointer to the
// fixture, so it must stay where it was built.
class CSdlFixture
{
public:
    // On failure the constructor returns with m_Window still null, which is why the tests assert
    // on it first.
    explicit CSdlFixture(const TDisplayMode* mode = nullptr)
    {
        TWindowSystemOptions options;
        options.m_Backend = wbSdl;
        m_System = CWindowSystem::Create(options);
        if (!m_System)
            return;
        if (mode && !m_System->ChangeDisplayMode(*mode))
            return;
        TWindowCreateParams params{"Main Quelvaris Client Window Class", "window layer test", 320, 240,
                                   [this](CWindow* window, uint32_t message, TWParam wParam, TLParam lParam) {
                                       // The queue is reached through the argument because
                                       // m_Window stays null until CreateMainWindow returns, and
                                       // messages may come before that.
                                       CWindowQueue& queue = window->GetQueue();
                                       m_Seen.push_back(TSeen{message, wParam, lParam,
                                                              queue.GetKeyState(VK_CONTROL) < 0,
                                                              queue.GetKeyState(VK_MENU) < 0,
                                                              queue.GetCompositionResult()});
                                       // Answering here keeps the window alive, since the default
                                       // handling of WM_CLOSE destroys it.
                                       if (message == WM_CLOSE)
                                           return TLResult(0);
                                       return queue.DefWindowProc(window, message, wParam, lParam);
                                   }};
        m_Window = m_System->CreateMainWindow(params);
    }

    SDL_Window* Sdl() const { return static_cast<SDL_Window*>(m_Window->GetBackendWindow()); }

    // Dispatches until `done` holds or two seconds passed.
    bool PumpUntil(const std::function<bool()>& done)
    {
        CWindowQueue& queue = m_System->GetQueue();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            TWindowMsg msg;
            if (queue.PeekMessage(msg, pmRemove))
            {
                queue.TranslateMessage(msg);
                queue.DispatchMessage(msg);
            }
            else
            {
                // A short wait lets the loop test its condition again even when no message comes,
                // as needed when the condition asks SDL for the window's size.
                queue.WaitMessage(20);
            }
        }
        return true;
    }
    // Returns the first match. The pointer goes into m_Seen, so it is good only until another
    // message is recorded or the log is cleared.
    const TSeen* Find(uint32_t message) const
    {
        for (const TSeen& seen : m_Seen)
            if (seen.m_Message == message)
                return &seen;
        return nullptr;
    }

    std::unique_ptr<CWindowSystem> m_System;
    CWindow* m_Window = nullptr;
    std::vector<TSeen> m_Seen;
};

TEST(CSdlWindowSystemTest, TheWindowsEventsArePumpedAndAPostWakesTheWait)
{
    CSdlFixture fixture;
    ASSERT_NE(fixture.m_Window, nullptr);
    CWindowSystem& system = *fixture.m_System;
    CWindowQueue& queue = system.GetQueue();
    ASSERT_NE(fixture.m_Window->GetGfxWindow(), nullptr);
    EXPECT_FALSE(fixture.m_Window->GetGfxWindow()->IsHeadless());
    EXPECT_STREQ(SDL_GetWindowTitle(fixture.Sdl()), "window layer test");
    EXPECT_NE(SDL_GetWindowFlags(fixture.Sdl()) & SDL_WINDOW_HIDDEN, 0u);
    system.SetFocus(fixture.m_Window);
    // The return value tells whether the window was visible before, and it was created hidden.
    EXPECT_FALSE(system.ShowWindow(fixture.m_Window, SW_SHOW));
    ASSERT_TRUE(fixture.PumpUntil([&] { return fixture.Find(WM_PAINT) != nullptr; }));
    EXPECT_NE(fixture.Find(WM_SETFOCUS), nullptr);

    // SDL2 events as the window system would send them.
    const uint32_t id = SDL_GetWindowID(fixture.Sdl());
    // The key, the text and the close request go in this order, so once WM_CLOSE is seen the other
    // two have been handled as well.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = id;
    key.key.keysym.sym = SDLK_v;
    key.key.keysym.scancode = SDL_SCANCODE_V;
    key.key.keysym.mod = KMOD_LCTRL;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = id;
    std::strcpy(text.text.text, "\xC3\xA9");
    ASSERT_EQ(SDL_PushEvent(&text), 1);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = id;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    ASSERT_TRUE(fixture.PumpUntil([&] { return fixture.Find(WM_CLOSE) != nullptr; }));
    const TSeen* down = fixture.Find(WM_KEYDOWN);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->m_WParam, TWParam('V'));
    EXPECT_TRUE(down->m_Ctrl);
    ASSERT_NE(fixture.Find(WM_CHAR), nullptr);
    // V is the 22nd letter, so Ctrl+V makes character 22.
    EXPECT_EQ(fixture.Find(WM_CHAR)->m_WParam, 22u);
    ASSERT_NE(fixture.Find(WM_IME_COMPOSITION), nullptr);
    EXPECT_EQ(fixture.Find(WM_IME_COMPOSITION)->m_Text, u"\u00E9");
    // No Alt key was pushed; the close request itself makes Alt read as down during its dispatch.
    EXPECT_TRUE(fixture.Find(WM_CLOSE)->m_Alt);
    EXPECT_FALSE(fixture.m_Window->IsDestroyed());

    // A post from another thread ends a long wait at once.
    TWindowMsg msg;
    // Left-over messages would end the wait below early.
    while (queue.PeekMessage(msg, pmRemove))
        queue.DispatchMessage(msg);
    // The post is held back until the queue is idle, so that it meets a thread that is already
    // waiting.
    std::thread poster([&] {
        EXPECT_TRUE(queue.WaitUntilIdle(5000));
        EXPECT_TRUE(queue.PostMessage(fixture.m_Window, WM_USER + 3, 9, 0));
    });
    const auto start = std::chrono::steady_clock::now();
    bool posted = false;
    // Other window events can end a wait too, hence the loop. A wait that slept through the post
    // would last 10 seconds and break the 5-second limit.
    while (!posted && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    {
        queue.WaitMessage(10000);
        while (queue.PeekMessage(msg, pmRemove))
            posted |= msg.m_Message == WM_USER + 3;
    }
    poster.join();
    EXPECT_TRUE(posted);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(CSdlWindowSystemTest, SyntheticInputFromAnotherThreadComesThroughTheSameQueue)
{
    CSdlFixture fixture;
    ASSERT_NE(fixture.m_Window, nullptr);
    CSyntheticInput* input = fixture.m_System->GetSyntheticInput();
    ASSERT_NE(input, nullptr);
    EXPECT_FALSE(fixture.m_System->ShowWindow(fixture.m_Window, SW_SHOW));
    // An input script's thread: a click and a text, as a player's mouse and keyboard would.
    std::thread script([&] {
        input->Click(VK_LBUTTON, 10, 20);
        input->TypeText("ab");
    });
    // The script ends before pumping starts, so input is queued without the window thread's help.
    // The text comes last, so seeing it means the click has been dispatched.
    script.join();
    ASSERT_TRUE(fixture.PumpUntil([&] { return fixture.Find(WM_IME_COMPOSITION) != nullptr; }));
    const TSeen* down = fixture.Find(WM_LBUTTONDOWN);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(GetXLParam(down->m_LParam), 10);
    EXPECT_EQ(GetYLParam(down->m_LParam), 20);
    EXPECT_NE(fixture.Find(WM_LBUTTONUP), nullptr);
    EXPECT_EQ(fixture.Find(WM_IME_COMPOSITION)->m_Text, u"ab");
}

TEST(CSdlWindowSystemTest, AnotherModeIsFullScreenOnTheDesktopWithPointsInInterfacePixels)
{
    const TDisplayMode interfaceMode{320, 240, 32, false};
    CSdlFixture fixture(&interfaceMode);
    ASSERT_NE(fixture.m_Window, nullptr);
    CWindowSystem& system = *fixture.m_System;
    const TDisplayMode desktop = system.GetDesktopMode();
    ASSERT_GT(desktop.m_Width, 320u);
    EXPECT_TRUE(system.GetDisplayMode().m_FullScreen);
    // SDL_WINDOW_FULLSCREEN_DESKTOP includes the SDL_WINDOW_FULLSCREEN bit, so the whole mask is
    // compared; a plain nonzero test would also pass for exclusive full screen.
    EXPECT_EQ(SDL_GetWindowFlags(fixture.Sdl()) & SDL_WINDOW_FULLSCREEN_DESKTOP, uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP));
    EXPECT_TRUE(fixture.m_Window->GetGfxWindow()->IsFullScreen());
    system.ShowWindow(fixture.m_Window, SW_SHOW);
    ASSERT_TRUE(fixture.PumpUntil([&] {
        int w = 0, h = 0;
        SDL_GetWindowSize(fixture.Sdl(), &w, &h);
        return uint32_t(w) == desktop.m_Width && uint32_t(h) == desktop.m_Height && fixture.Find(WM_PAINT);
    }));

    // The far corner of the desktop is the interface's far corner.
    TWindowMsg msg;
    while (system.GetQueue().PeekMessage(msg, pmRemove))
        system.GetQueue().DispatchMessage(msg);
    // Find returns the first match, so earlier mouse moves have to go.
    fixture.m_Seen.clear();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(fixture.Sdl());
    // On a desktop 1920 wide the last column is 1919, and 1919 * 320 / 1920 is 319.8, whose whole
    // part is 319, the interface's last column.
    motion.motion.x = int32_t(desktop.m_Width - 1);
    motion.motion.y = int32_t(desktop.m_Height - 1);
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    ASSERT_TRUE(fixture.PumpUntil([&] { return fixture.Find(WM_MOUSEMOVE) != nullptr; }));
    EXPECT_EQ(GetXLParam(fixture.Find(WM_MOUSEMOVE)->m_LParam), 319);
    EXPECT_EQ(GetYLParam(fixture.Find(WM_MOUSEMOVE)->m_LParam), 239);

    // The desktop's own mode leaves full screen.
    ASSERT_TRUE(system.ChangeDisplayMode(desktop));
    EXPECT_FALSE(system.GetDisplayMode().m_FullScreen);
    EXPECT_EQ(SDL_GetWindowFlags(fixture.Sdl()) & SDL_WINDOW_FULLSCREEN, 0u);
}

TEST(CSdlWindowSystemTest, CursorsAndTheClipboardGoThroughSdl)
{
    CSdlFixture fixture;
    ASSERT_NE(fixture.m_Window, nullptr);
    CWindowSystem& system = *fixture.m_System;
    system.ShowWindow(fixture.m_Window, SW_SHOW);

    TCursorImage image;
    image.m_Width = 32;
    image.m_Height = 32;
    image.m_HotX = 3;
    image.m_HotY = 4;
    image.m_Pixels.assign(32 * 32, 0xFF00FF00);
    std::unique_ptr<CCursor> cursor = CCursor::FromImage(image, "green");
    ASSERT_NE(cursor, nullptr);
    system.SetCursor(cursor.get());
    SDL_Cursor* shown = SDL_GetCursor();
    EXPECT_NE(shown, SDL_GetDefaultCursor());
    system.SetCursor(cursor.get());  // made once, shown again
    EXPECT_EQ(SDL_GetCursor(), shown);
    // Null hides the pointer; it does not bring the default cursor back.
    system.SetCursor(nullptr);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    system.SetCursor(cursor.get());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    // The text has an accented letter and a character that needs two UTF-16 units, since SDL's
    // clipboard takes UTF-8 and both must survive the way there and back.
    const std::u16string text = u"Clip \u00E9\U0001F600";
    ASSERT_TRUE(system.SetClipboardText(text));
    std::u16string back;
    ASSERT_TRUE(system.GetClipboardText(back));
    EXPECT_EQ(back, text);
}
}  // namespace
