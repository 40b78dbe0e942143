/*
 * Exercises the base window on a running controller: its place in the tree, geometry, hit testing,
 * colours, notifications, text fitting, fades, teardown and the marking of what must be drawn
 * again. The tests call the windows directly, mostly on ones made by the fixture's Make, which
 * hangs them under the game desktop unless a parent is given. The order of creation matters in
 * several tests, because it decides the serials, the drawing order and which child is asked first
 * for a click. One test renders frames on a second thread and reads the window's quad under its
 * lock.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "faceplate/mmi/controls/tests/TWndFixture.h"

namespace
{
using DWndTest = TWndFixture;

bool Same(const TGfxRect& a, const TGfxRect& b)
{
    return a.m_Left == b.m_Left && a.m_Top == b.m_Top && a.m_Right == b.m_Right && a.m_Bottom == b.m_Bottom;
}
}  // namespace

TEST_F(DWndTest, CreateLinksUnderTheGameDesktopAndNumbersInOrder)
{
    DWnd* first = Make(TGfxRect{0, 0, 10, 10});
    DWnd* second = Make(TGfxRect{0, 0, 10, 10}, DS_VISIBLE, nullptr, nullptr);
    EXPECT_EQ(first->GetParent(), m_Desktop) << "a null parent is the game desktop";
    EXPECT_EQ(second->GetSerial(), first->GetSerial() + 1);
    EXPECT_EQ(second->GetName(), u"DefWndName");
    // The desktop may hold other windows already, so only its last two children are looked at; a
    // new window is added at the end.
    const std::vector<DWnd*> children = m_Desktop->GetChildren();
    ASSERT_GE(children.size(), 2u);
    EXPECT_EQ(children[children.size() - 2], first);
    EXPECT_EQ(children.back(), second);
    EXPECT_TRUE(first->IsEnabled());
    EXPECT_FALSE(second->IsEnabled()) << "visible without DS_ENABLED stays disabled";
}

TEST_F(DWndTest, MinimumSizeWidensAtCreateAndRefusesSetRect)
{
    // Made by hand instead of through Make, because the minimum size has to be set before Create
    // applies it.
    auto* window = new CCountingWnd();
    window->m_MinSize = {20, 10};
    const TGfxRect narrow{10, 10, 15, 12};
    ASSERT_TRUE(window->Create(u"Min", DS_VISIBLE, &narrow, nullptr, 0));
    // The rectangle asked for is 5 by 2. The top left corner stays and the other one moves: right
    // is 10 + 20 and bottom is 10 + 10.
    EXPECT_TRUE(Same(window->GetRect(), TGfxRect{10, 10, 30, 20})) << "widened right and down";
    struct TCase
    {
        const char* m_Name;
        TGfxRect m_Rect;
        bool m_Absolute;
        bool m_Accepted;
        TGfxRect m_After;
    };
    // The rows work on one window, each starting from the rectangle the one before left. A
    // relative rectangle is added edge by edge: {5, 5, 5, 5} on {0, 0, 40, 10} gives {5, 5, 45,
    // 15}. Taking 30 from the right edge would then leave a width of 10, below the minimum of 20,
    // and is refused as a whole. An unchanged rectangle also returns false.
    const TCase cases[] = {
        {"below the minimum", {0, 0, 5, 5}, true, false, {10, 10, 30, 20}},
        {"unchanged", {10, 10, 30, 20}, true, false, {10, 10, 30, 20}},
        {"new place", {0, 0, 40, 10}, true, true, {0, 0, 40, 10}},
        {"relative move", {5, 5, 5, 5}, false, true, {5, 5, 45, 15}},
        {"relative shrink below the minimum", {0, 0, -30, 0}, false, false, {5, 5, 45, 15}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(window->SetRect(c.m_Rect.m_Left, c.m_Rect.m_Top, c.m_Rect.m_Right, c.m_Rect.m_Bottom, c.m_Absolute),
                  c.m_Accepted);
        EXPECT_TRUE(Same(window->GetRect(), c.m_After));
    }
    EXPECT_TRUE(window->Move(100, 50, true));
    EXPECT_TRUE(Same(window->GetRect(), TGfxRect{100, 50, 140, 60})) << "the size stays";
}

TEST_F(DWndTest, GeometryConvertsThroughTheTreeAndTheTexturePosition)
{
    DWnd* panel = Make(TGfxRect{100, 50, 300, 250}, DS_VISIBLE | DS_ENABLED | DS_RENDERTARGET | DS_REND2TEXTR);
    DWnd* child = Make(TGfxRect{10, 20, 60, 40}, DS_VISIBLE | DS_ENABLED, panel);
    // The child's edges are added to the panel's corner: 100 + 10 and 50 + 20. ScreenToClient goes
    // the other way, so 115 - 110 and 75 - 70 give (5, 5).
    EXPECT_TRUE(Same(child->GetScreenRect(false), TGfxRect{110, 70, 160, 90}));
    EXPECT_EQ(child->ScreenToClient(115, 75, false), std::make_pair(5, 5));
    // From here on the panel has two places. Passing true asks for the one in the interface
    // texture and false for the one on the screen, which the texture position must not change.
    panel->SetTexturePos(400, 300);
    EXPECT_TRUE(Same(panel->GetScreenRect(true), TGfxRect{400, 300, 600, 500}));
    EXPECT_TRUE(Same(child->GetScreenRect(true), TGfxRect{410, 320, 460, 340})) << "the child follows the panel";
    EXPECT_TRUE(Same(child->GetScreenRect(false), TGfxRect{110, 70, 160, 90}));
    // The child lacks DS_REND2TEXTR, so the call has no effect and the child's place in the
    // texture still comes from the panel.
    child->SetTexturePos(0, 0);
    EXPECT_FALSE(child->HasTexturePos()) << "only a composed panel takes a texture position";
}

TEST_F(DWndTest, EdgesHitButLieOutsideTheAlphaAndClipAlphaReadsTheTexture)
{
    // Left half transparent, right half opaque.
    const int32_t texture = MakeTexture(8, 8, [](uint32_t x, uint32_t) { return x < 4 ? 0x00FF0000u : 0xFF00FF00u; });
    // The window is 16 by 16 and the texture 8 by 8, so a texel covers two pixels each way: x = 2
    // reads column 1, which is transparent, and x = 12 reads column 6, which is opaque.
    DWnd* window = Make(TGfxRect{10, 10, 26, 26}, DS_VISIBLE | DS_ENABLED | DS_SHOWBACK);
    window->SetTexture(texture, nullptr);
    struct TCase
    {
        const char* m_Name;
        int32_t m_X, m_Y;
        uint32_t m_Alpha;  // GetAlphaAt in window coordinates
    };
    // Inside means 0 to 15 here. From 16 on, and below 0, the answer is 0xFFFFFFFF, so a point on
    // the edge counts as opaque even though HitTest accepts it as part of the window.
    const TCase cases[] = {
        {"transparent texel", 2, 2, 0x00FF0000u},
        {"opaque texel", 12, 12, 0xFF00FF00u},
        {"right edge", 16, 5, 0xFFFFFFFFu},
        {"bottom edge", 5, 16, 0xFFFFFFFFu},
        {"left of the window", -1, 5, 0xFFFFFFFFu},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(window->GetAlphaAt(c.m_X, c.m_Y), c.m_Alpha);
    }
    EXPECT_EQ(window->GetAlphaByteAt(12, 12), 0xFFu);
    // HitTest takes points in the coordinates of the window's own rectangle, unlike GetAlphaAt:
    // (12, 12) here is (2, 2) inside the window.
    EXPECT_TRUE(window->HitTest(26, 26)) << "the right and bottom edges hit";
    EXPECT_FALSE(window->HitTest(27, 20));
    EXPECT_TRUE(window->HitTest(12, 12)) << "without DS_CLIPALPHA the alpha does not matter";
    DWnd* clipped = Make(TGfxRect{10, 10, 26, 26}, DS_VISIBLE | DS_ENABLED | DS_SHOWBACK | DS_CLIPALPHA);
    clipped->SetTexture(texture, nullptr);
    // Both points lie in the rectangle, but (12, 12) falls on the transparent half and (22, 12),
    // which is (12, 2) inside the window, on the opaque one.
    EXPECT_FALSE(clipped->HitTest(12, 12));
    EXPECT_TRUE(clipped->HitTest(22, 12));
    window->Hide();
    EXPECT_FALSE(window->HitTest(12, 12)) << "a hidden window is not hit";
}

// What the player sees under the mouse takes the click: children draw first to last, so the
// later of two overlapping ones (a dialog over the top bar) is asked first.
TEST_F(DWndTest, TheChildDrawnOnTopOfAnotherGetsTheClick)
{
    DWnd* panel = Make(TGfxRect{0, 0, 200, 200});
    auto* first = Make<CCountingWnd>(TGfxRect{10, 10, 60, 60}, DS_VISIBLE | DS_ENABLED, panel);
    auto* second = Make<CCountingWnd>(TGfxRect{30, 30, 90, 90}, DS_VISIBLE | DS_ENABLED, panel);
    // (40, 40) lies in both children, whose common area runs from 30 to 60; (20, 20) further down
    // lies in the first alone.
    EXPECT_TRUE(panel->OnLButtonDown(0, 40, 40));
    EXPECT_EQ(second->m_Downs, 1);
    EXPECT_EQ(first->m_Downs, 0) << "under the later child";
    EXPECT_TRUE(panel->OnLButtonDown(0, 20, 20));
    EXPECT_EQ(first->m_Downs, 1) << "where only the first lies";
    // The second argument tells whether the change is also stored in the window's flags; here it
    // is not.
    second->Enable(false, false);
    EXPECT_TRUE(panel->OnLButtonDown(0, 40, 40));
    EXPECT_EQ(first->m_Downs, 2) << "a disabled child is passed over";
    // The window is still disabled at this point, so the answer below comes from this setting
    // alone.
    second->SetHitWhenDisabled(true);
    EXPECT_TRUE(second->AcceptsClicks());
}

TEST_F(DWndTest, ColourDefaults)
{
    struct TCase
    {
        const char* m_Name;
        bool m_Text;
        std::array<uint32_t, 4> m_Given;
        std::array<uint32_t, 5> m_Result;  // current, normal, over, pressed, disabled
    };
    constexpr uint32_t none = DWnd::c_NoColour;
    // Colours are given as normal, over, pressed, disabled. A missing pressed colour follows over
    // and a missing disabled one follows normal. The two kinds differ in a missing over colour:
    // for text it becomes the normal one, while for the background it stays c_NoColour, and
    // pressed with it.
    const TCase cases[] = {
        {"text from one colour", true, {0xFF112233, none, none, none}, {0xFF112233, 0xFF112233, 0xFF112233, 0xFF112233, 0xFF112233}},
        {"text pressed follows over", true, {0xFF000001, 0xFF000002, none, none}, {0xFF000001, 0xFF000001, 0xFF000002, 0xFF000002, 0xFF000001}},
        {"back all absent keeps normal", false, {none, none, none, none}, {0xFF445566, 0xFF445566, none, none, 0xFF445566}},
        {"back over and disabled given", false, {0xFF000010, 0xFF000020, none, 0xFF000040}, {0xFF000010, 0xFF000010, 0xFF000020, 0xFF000020, 0xFF000040}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        DWnd* window = Make(TGfxRect{0, 0, 10, 10});
        if (c.m_Text)
        {
            window->SetTextColors(c.m_Given[0], c.m_Given[1], c.m_Given[2], c.m_Given[3]);
            EXPECT_EQ(window->GetTextColors(), c.m_Result);
        }
        else
        {
            // Gives the background a known colour first, so that the row with nothing given has
            // something to keep.
            window->SetBackColors(0xFF445566, none, none, none);
            window->SetBackColors(c.m_Given[0], c.m_Given[1], c.m_Given[2], c.m_Given[3]);
            EXPECT_EQ(window->GetBackColors(), c.m_Result);
        }
    }
}

TEST_F(DWndTest, MouseEnterLeaveAndEnableSwitchTheCurrentColours)
{
    DWnd* window = Make(TGfxRect{0, 0, 10, 10});
    // The last digit tells the states apart: 1 normal, 2 over, 3 pressed, 4 disabled. The current
    // colour is the one expected to move between them.
    window->SetBackColors(0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004);
    window->SetTextColors(0xFF000011, 0xFF000012, 0xFF000013, 0xFF000014);
    EXPECT_TRUE(window->SetMouseOver(true));
    EXPECT_EQ(window->GetBackColor(), 0xFF000002u);
    EXPECT_EQ(window->GetTextColor(), 0xFF000012u);
    (void)window->SetMouseOver(false);
    EXPECT_EQ(window->GetBackColor(), 0xFF000001u);
    window->Enable(false, true);
    EXPECT_EQ(window->GetBackColor(), 0xFF000004u);
    EXPECT_EQ(window->GetTextColor(), 0xFF000014u);
    // The second argument of Enable was true, so the flag itself is cleared as well, not just the
    // present state.
    EXPECT_EQ(window->GetFlags() & DS_ENABLED, 0u) << "persisted";
    window->Enable(true, true);
    EXPECT_EQ(window->GetBackColor(), 0xFF000001u);
}

TEST_F(DWndTest, DisablingTheHoversSubtreeFindsTheHoverAgainUnderTheMouse)
{
    // The controller's mouse starts at (150, 150).
    const auto [mx, my] = m_Controller->GetMousePosition();
    DWnd* panel = Make(TGfxRect{0, 0, 50, 50});
    DWnd* inner = Make(TGfxRect{5, 5, 20, 20}, DS_VISIBLE | DS_ENABLED, panel);
    // Covers the mouse position by 10 pixels each way, so a new search for the window under the
    // mouse has to find this one.
    DWnd* under = Make(TGfxRect{mx - 10, my - 10, mx + 10, my + 10});
    // Set by hand, because the mouse is not over this window. Disabling its parent takes it out of
    // use as well, so the hover may not stay on it and is looked for again at the real mouse
    // position.
    m_Controller->SetHoverWindow(inner);
    panel->Enable(false, false);
    EXPECT_FALSE(panel->IsEnabled());
    EXPECT_EQ(m_Controller->GetHoverWindow(), under);
    // A window outside the hover's path leaves the hover alone.
    m_Controller->SetHoverWindow(inner);
    DWnd* other = Make(TGfxRect{300, 300, 310, 310});
    other->Enable(false, false);
    EXPECT_EQ(m_Controller->GetHoverWindow(), inner);
}

TEST_F(DWndTest, EventStrings)
{
    DWnd* window = Make(TGfxRect{0, 0, 50, 50}, DS_VISIBLE | DS_ENABLED, nullptr, u"Help Skill Button");
    EXPECT_EQ(window->GetEventString(5, 5), u"") << "no events raised";
    window->SetEventString(true, nullptr);
    EXPECT_TRUE(window->HasEvent(5, 5));
    // With a null string the event is built from the window's name, its blanks turned into
    // underscores. A string given by the caller is returned as it is, as the blank kept in "Inner
    // Page" shows.
    EXPECT_EQ(window->GetEventString(5, 5), u"EventString=Help_Skill_Button&EventID=1");
    window->SetEventString(true, u"Page=City");
    EXPECT_EQ(window->GetEventString(5, 5), u"Page=City");
    DWnd* child = Make(TGfxRect{0, 0, 10, 10}, DS_VISIBLE | DS_ENABLED, window, u"Inner");
    child->SetEventString(true, u"Inner Page");
    EXPECT_EQ(window->GetEventString(5, 5), u"Inner Page") << "the child under the point answers first";
    // The child covers only 10 by 10, so (30, 30) falls to the parent.
    EXPECT_EQ(window->GetEventString(30, 30), u"Page=City");
}

TEST_F(DWndTest, NotificationsGoToTheTargetElseTheParent)
{
    // Records what it is told and does not call the base, so a notification ends here and is not
    // passed further up.
    struct CNotified : DWnd
    {
        void OnNotify(DWnd* sender, int32_t event, int32_t param) override
        {
            m_Seen.push_back({sender, event, param});
        }
        struct TSeen
        {
            DWnd* m_Sender;
            int32_t m_Event, m_Param;
        };
        std::vector<TSeen> m_Seen;
    };
    auto* parent = Make<CNotified>(TGfxRect{0, 0, 50, 50});
    auto* target = Make<CNotified>(TGfxRect{0, 0, 50, 50});
    DWnd* control = Make(TGfxRect{0, 0, 10, 10}, DS_VISIBLE | DS_ENABLED, parent);
    // The control is a plain DWnd, whose OnNotify is the part that passes the event on. It is
    // called directly here, in place of a control that reports something.
    control->OnNotify(control, 2, 1);
    EXPECT_TRUE(parent->m_Seen.empty()) << "notify is off";
    control->SetNotifyParent(true);
    control->OnNotify(control, 2, 3);
    ASSERT_EQ(parent->m_Seen.size(), 1u);
    EXPECT_EQ(parent->m_Seen[0].m_Param, 3);
    control->SetNotifyTarget(target);
    control->OnNotify(control, 5, 0);
    ASSERT_EQ(target->m_Seen.size(), 1u);
    EXPECT_EQ(target->m_Seen[0].m_Event, 5);
    // Still the one event from before: once a target is set, the parent is no longer told.
    EXPECT_EQ(parent->m_Seen.size(), 1u);
}

TEST_F(DWndTest, FitTextToWidthCutsBeforeTheLongestPrefixOrAfterTheLastFittingBlank)
{
    DWnd* window = Make(TGfxRect{0, 0, 10, 20});
    ASSERT_GE(window->GetFont(), 0) << "the controller's font";
    // Measures a text in the window's font. The result of MeasureText is dropped because it tells
    // whether the text fits the window, which is only 10 wide here; the size is filled in either
    // way.
    const auto width = [&](std::u16string_view text) {
        std::pair<int32_t, int32_t> size;
        (void)window->MeasureText(text, &size);
        return size.first;
    };
    // Three words of which two fit.
    const std::u16string words = u"alpha beta gamma";
    const int32_t twoWords = width(u"alpha beta");
    // Makes sure the third word does not fit with the 2 pixels of slack, or there would be nothing
    // to cut.
    ASSERT_LT(twoWords + 2, width(words));
    ASSERT_TRUE(window->SetRect(0, 0, twoWords + 2, 20, true));
    std::u16string fit, rest;
    window->FitTextToWidth(words, fit, rest);
    // The cut comes after the blank, so the blank stays with the first part and the rest starts
    // with a letter.
    EXPECT_EQ(fit, u"alpha beta ");
    EXPECT_EQ(rest, u"gamma");
    // No blanks: one character before the end of the longest fitting prefix.
    const std::u16string letters = u"abcdefghijklmnopqrstuvwxyz";
    ASSERT_TRUE(window->SetRect(0, 0, width(u"abcdefghij") + 1, 20, true));
    // The longest fitting prefix depends on the font, so it is found by measuring one length after
    // another, not written down as a number.
    size_t longest = 0;
    for (size_t n = 1; n <= letters.size(); ++n)
        if (window->MeasureText(letters.substr(0, n), nullptr))
            longest = n;
    ASSERT_GE(longest, 2u);
    window->FitTextToWidth(letters, fit, rest);
    EXPECT_EQ(fit, letters.substr(0, longest - 1));
    // The two parts put together give the whole text again, so no character is lost or doubled at
    // the cut.
    EXPECT_EQ(fit + rest, letters);
    // A window too narrow for one character still gives the first one.
    ASSERT_TRUE(window->SetRect(0, 0, 1, 20, true));
    window->FitTextToWidth(letters, fit, rest);
    EXPECT_EQ(fit, u"a");
    EXPECT_EQ(rest, letters.substr(1));
    // Fitting texts and empty texts stay whole.
    ASSERT_TRUE(window->SetRect(0, 0, 2000, 20, true));
    window->FitTextToWidth(words, fit, rest);
    EXPECT_EQ(fit, words);
    EXPECT_EQ(rest, u"");
    // Starts at (7, 7) so that the zeros expected below prove that the size is written for an
    // empty text too.
    std::pair<int32_t, int32_t> empty{7, 7};
    EXPECT_TRUE(window->MeasureText(u"", &empty));
    EXPECT_EQ(empty, std::make_pair(0, 0));
}

TEST_F(DWndTest, ShowDuringAFadeOutShowsAtOnceAndShowOnAVisibleWindowDoesNothing)
{
    DWnd* window = Make(TGfxRect{0, 0, 10, 10}, DS_VISIBLE | DS_ENABLED | DS_EFFECTS);
    EXPECT_FALSE(window->Show()) << "already visible";
    EXPECT_TRUE(window->Hide());
    EXPECT_EQ(window->GetEffect(), DWnd::efFadeOut);
    EXPECT_TRUE(window->IsVisible()) << "visible while it fades";
    EXPECT_FALSE(window->IsEnabled());
    (void)window->Update();
    (void)window->Update();
    // The first step of a fade-out still shows full alpha, so it takes the two updates above to
    // bring it below 1.
    EXPECT_LT(window->GetAlpha(), 1.f);
    EXPECT_TRUE(window->Show());
    EXPECT_EQ(window->GetEffect(), DWnd::efNone);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_TRUE(window->IsEnabled()) << "DS_ENABLED enables it again";
    (void)window->Update();
    EXPECT_EQ(window->GetAlpha(), 1.f) << "full alpha on the next update";
}

TEST_F(DWndTest, HelpClickAsksTheChildUnderThePointFirst)
{
    DWnd* window = Make(TGfxRect{0, 0, 50, 50});
    DWnd* child = Make(TGfxRect{0, 0, 10, 10}, DS_VISIBLE | DS_ENABLED, window);
    // Neither window has a help text yet, so the click is not taken.
    EXPECT_FALSE(window->OnHelpClick(5, 5));
    EXPECT_TRUE(child->SetHelpText(u"Child help"));
    EXPECT_TRUE(window->OnHelpClick(5, 5));
    EXPECT_FALSE(window->OnHelpClick(30, 30)) << "no help of its own";
    // An empty text is refused with false.
    EXPECT_FALSE(window->SetHelpText(u""));
}

TEST_F(DWndTest, ADestroyedTreeIsFreedOnceWithItsOwner)
{
    // The three windows share this counter and add to it when they are deleted. A total below 3
    // would mean a window left behind, a higher one a window freed twice.
    int deleted = 0;
    auto* root = new CCountingWnd(&deleted);
    const TGfxRect rect{0, 0, 40, 40};
    ASSERT_TRUE(root->Create(u"Root", DS_VISIBLE, &rect, nullptr, 0));
    auto* child = new CCountingWnd(&deleted);
    ASSERT_TRUE(child->Create(u"Child", DS_VISIBLE, &rect, root, 0));
    auto* grandchild = new CCountingWnd(&deleted);
    ASSERT_TRUE(grandchild->Create(u"Grandchild", DS_VISIBLE, &rect, child, 0));
    // Destroy takes the window out of the tree and clears its serial, parent and name, but the
    // object itself remains and the test still has to delete it.
    root->Destroy();
    EXPECT_EQ(root->GetSerial(), 0);
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_TRUE(root->GetName().empty());
    for (const DWnd* w : m_Desktop->GetChildren())
        EXPECT_NE(w, root) << "unlinked from the desktop";
    delete root;
    EXPECT_EQ(deleted, 3);
}

// The graphics thread draws while the interface thread moves the window: every frame sees
// one whole rectangle (the quad's width always matches its left edge).
TEST_F(DWndTest, RectangleChangesAndFramesTwoThreads)
{
    // Starts as one of the two rectangles the loop below switches between, and one frame is
    // rendered before the thread starts, so the quad already holds it at the first look.
    DWnd* window = Make(TGfxRect{0, 0, 10, 10}, DS_VISIBLE | DS_ENABLED | DS_RENDERTARGET | DS_SHOWBACK |
                                                    DS_NOTEXTURE);
    (void)m_Controller->RenderFrame(1);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread frames([&] {
        while (!stop.load())
        {
            (void)m_Controller->RenderFrame(1);
            // Held while the quad is read, so that the other thread cannot change the window
            // between the reads of the two corners.
            CCriticalSectionLock hold(window->GetLock());
            const std::array<TMMIVertex, 6>& quad = window->GetScreenQuad();
            const float w = quad[1].m_X - quad[0].m_X;
            // Only two pairs are whole: left 0 with width 10 and left 100 with width 50. Left 100
            // with width 10, for example, would be half of one rectangle and half of the other.
            if (!(quad[0].m_X == 0.f && w == 10.f) && !(quad[0].m_X == 100.f && w == 50.f))
                ++torn;
        }
    });
    for (int i = 0; i < 300; ++i)
    {
        if (i % 2)
            (void)window->SetRect(0, 0, 10, 10, true);
        else
            (void)window->SetRect(100, 100, 150, 150, true);
        // The counter in the low bits makes a new colour each time, so the colours change under
        // the drawing thread as well.
        window->SetBackColors(0xFF000000u | uint32_t(i), DWnd::c_NoColour, DWnd::c_NoColour, DWnd::c_NoColour);
    }
    // Must come before the join, since the thread leaves its loop only when it sees the flag.
    stop.store(true);
    frames.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST_F(DWndTest, AWindowWithoutBackgroundRedrawsThePanelThatPaintsUnderIt)
{
    // The panel and the box paint a background of their own; the label in the box and the sibling
    // on the panel show only text, so their pixels depend on what lies beneath.
    DWnd* panel = Make(TGfxRect{0, 0, 100, 50}, DS_VISIBLE | DS_SHOWBACK | DS_REND2TEXTR | DS_RENDERTARGET);
    DWnd* box = Make(TGfxRect{0, 0, 100, 20}, DS_VISIBLE | DS_SHOWBACK | DS_REND2TEXTR, panel);
    DWnd* label = Make(TGfxRect{0, 0, 50, 10}, DS_VISIBLE | DS_SHOWTEXT | DS_REND2TEXTR, box);
    DWnd* sibling = Make(TGfxRect{0, 30, 50, 40}, DS_VISIBLE | DS_SHOWTEXT | DS_REND2TEXTR, panel);
    const auto validateAll = [&] {
        for (DWnd* window : {panel, box, label, sibling})
            window->Validate();
    };
    struct TCase
    {
        const char* m_Name;
        DWnd* m_Invalidated;
        bool m_Panel, m_Box, m_Label, m_Sibling;
    };
    // A window without a background passes the mark up to the nearest one that paints beneath it,
    // and that one redraws with all it holds. The sibling therefore marks the whole panel,
    // including the box and label it does not touch.
    const TCase cases[] = {
        // The label's pixels lie on the box's background: the box and what it holds redraw.
        {"text-only label in a box", label, false, true, true, false},
        {"window with its own background", box, false, true, true, false},
        {"text-only label on the panel", sibling, true, true, true, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        validateAll();
        c.m_Invalidated->Invalidate();
        EXPECT_EQ(panel->IsDirty(), c.m_Panel);
        EXPECT_EQ(box->IsDirty(), c.m_Box);
        EXPECT_EQ(label->IsDirty(), c.m_Label);
        EXPECT_EQ(sibling->IsDirty(), c.m_Sibling);
    }
    // Hidden, it draws nothing, so nothing under it needs redrawing.
    validateAll();
    label->Hide();
    // Clears what hiding the label marked, so that only the Invalidate that follows is tested.
    validateAll();
    label->Invalidate();
    EXPECT_FALSE(box->IsDirty());
}

namespace
{
// Counts its draws into the interface texture.
class CDrawCountingWnd : public DWnd
{
public:
    bool RenderToTexture() override
    {
        ++m_Draws;
        return DWnd::RenderToTexture();
    }
    int m_Draws = 0;
};
}  // namespace

// The desktop's windows share the interface texture: a window drawn again paints over the
// later windows it overlaps (the chat box over the element dialog), which draw again after
// it in the same pass, and nothing else does.
TEST_F(DWndTest, AWindowDrawnAgainHasTheLaterWindowsItOverlapsDrawnAfterIt)
{
    // Each window paints its own background, so no redraw is passed up to a parent and the counts
    // below come from overlaps alone.
    constexpr uint32_t flags = DS_VISIBLE | DS_REND2TEXTR | DS_RENDERTARGET | DS_SHOWBACK | DS_NOTEXTURE;
    auto* below = Make<CDrawCountingWnd>(TGfxRect{0, 0, 100, 100}, flags);
    auto* inBelow = Make<CDrawCountingWnd>(TGfxRect{80, 80, 95, 95}, flags, below);
    auto* above = Make<CDrawCountingWnd>(TGfxRect{50, 50, 150, 150}, flags);
    auto* inside = Make<CDrawCountingWnd>(TGfxRect{5, 5, 20, 20}, flags, above);
    auto* apart = Make<CDrawCountingWnd>(TGfxRect{200, 200, 250, 250}, flags);
    auto* top = Make<CDrawCountingWnd>(TGfxRect{140, 140, 180, 180}, flags);
    // On the desktop, `above` (50 to 150) overlaps `below` and `inBelow` (80 to 95), and `top`
    // (140 to 180) overlaps only the corner of `above`. `apart` touches nothing. The update that
    // follows draws them all once, so the cases start clean.
    const std::vector<CDrawCountingWnd*> all{below, inBelow, above, inside, apart, top};
    (void)m_Desktop->UpdateTree();
    // Sets the counters to zero, runs one update of the desktop's tree and returns the draws in
    // the order of `all`.
    const auto pass = [&] {
        for (CDrawCountingWnd* w : all)
            w->m_Draws = 0;
        (void)m_Desktop->UpdateTree();
        std::vector<int> draws;
        for (CDrawCountingWnd* w : all)
            draws.push_back(w->m_Draws);
        return draws;
    };
    struct TCase
    {
        const char* m_Name;
        DWnd* m_Invalidated;
        std::vector<int> m_Draws;  // below, inBelow, above, inside, apart, top
    };
    // The effect goes on from window to window: `below` makes `above` draw again, which takes
    // `inside` along and in turn reaches `top`, though `top` does not touch `below`. It never goes
    // back to earlier windows, so `above` leaves `below` alone.
    const TCase cases[] = {
        {"the lowest: the windows over it, and over those", below, {1, 1, 1, 1, 0, 1}},
        {"a child under a later window", inBelow, {0, 1, 1, 1, 0, 1}},
        {"a window with one over it", above, {0, 0, 1, 1, 0, 1}},
        {"a window over nothing later", top, {0, 0, 0, 0, 0, 1}},
        {"a window apart", apart, {0, 0, 0, 0, 1, 0}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        c.m_Invalidated->Invalidate();
        EXPECT_EQ(pass(), c.m_Draws);
        EXPECT_EQ(pass(), std::vector<int>(all.size(), 0)) << "once: the next pass draws nothing";
    }
    // A window that leaves has the windows that were under it drawn again, wherever they are
    // in the order.
    ASSERT_TRUE(above->Hide());
    // All three lie partly under or over the place that `above` has left, so `top` is drawn again
    // although it comes later in the order.
    EXPECT_EQ(pass(), (std::vector<int>{1, 1, 0, 0, 0, 1})) << "hidden";
    below->Invalidate();
    // With `above` gone, nothing links `below` to `top` any more, so `top` is left out.
    EXPECT_EQ(pass(), (std::vector<int>{1, 1, 0, 0, 0, 0})) << "a hidden window is not drawn";
    ASSERT_TRUE(above->Show());
    EXPECT_EQ(pass(), (std::vector<int>{0, 0, 1, 1, 0, 1})) << "shown";
    ASSERT_TRUE(apart->Move(300, 300, true));
    EXPECT_EQ(pass(), (std::vector<int>{0, 0, 0, 0, 1, 0})) << "moved over nothing";
    // Brought to the front, it is drawn again over the windows that were drawn after it.
    below->BringToFront();
    // `below` and its child are now the last to be drawn, so no later window overlaps them and
    // `above` needs no redraw.
    EXPECT_EQ(pass(), (std::vector<int>{1, 1, 0, 0, 0, 0}));
    below->BringToFront();
    EXPECT_EQ(pass(), std::vector<int>(all.size(), 0)) << "already in front";
}
