/*
 * Sends mouse input through the controller to three recording windows on the game desktop and
 * checks who receives it, what the view is told, and how hover, focus and front order change. The
 * windows note what reaches them and answer as the test has set them, which lets a table row steer
 * a press along its route from focus to hover to desktop. Input is queued with Input() and takes
 * effect in Pump, so expectations follow a Pump. The last test needs no windows and calls the
 * static pick rating directly.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "faceplate/mmi/tests/TMMIFixture.h"

namespace
{
// A window that records the mouse input reaching it and takes what it is told to.
class CInputWindow final : public DWnd
{
public:
    bool OnMouseMove(uint32_t keys, int32_t x, int32_t y) override
    {
        // The call is noted before it is answered, so a refused move is recorded too. The base
        // method runs only when the window doesn't take the move.
        m_Got.push_back("move");
        return m_Takes || DWnd::OnMouseMove(keys, x, y);
    }
    bool OnLButtonDown(uint32_t, int32_t, int32_t) override
    {
        m_Got.push_back("down");
        // The base method is left out here, so m_Takes alone decides whether the press goes on to
        // the next receiver.
        return m_Takes;
    }
    bool OnFocus(bool got) override
    {
        m_Focus.push_back(got);
        return DWnd::OnFocus(got);
    }
    bool OnMouseLeave() override
    {
        ++m_Leaves;
        return DWnd::OnMouseLeave();
    }
    void KeepInput(bool on) { m_KeepsInput = on; }
    bool m_Takes = false;
    std::vector<std::string> m_Got;
    std::vector<bool> m_Focus;
    int m_Leaves = 0;
};

// Mouse input through the headless window layer, over windows of the test's own on the
// controller's game desktop.
class DMMIHandlerInputTest : public TMMIFixture
{
protected:
    void SetUp() override
    {
        TMMIFixture::SetUp();
        ASSERT_TRUE(Start());
        m_Desktop = m_Controller->GetGameDesktop();
        // Panel (100,100)-(300,300) holding child (150,150)-(200,200), and a loose window.
        const TGfxRect panel{100, 100, 300, 300};
        // Child coordinates count from the panel's corner: 100 + 50 gives 150 and 100 + 100 gives
        // 200 on the screen.
        const TGfxRect child{50, 50, 100, 100};
        const TGfxRect other{400, 100, 500, 200};
        (void)m_Panel->Create(u"Panel", DS_VISIBLE | DS_ENABLED, &panel, m_Desktop, 1);
        (void)m_Child->Create(u"Child", DS_VISIBLE | DS_ENABLED, &child, m_Panel, 2);
        (void)m_Other->Create(u"Other", DS_VISIBLE | DS_ENABLED, &other, m_Desktop, 3);
        // Makes the game desktop current, so that the windows just created on it lie under the
        // mouse.
        EnterGame();
    }
    void TearDown() override
    {
        if (m_Controller)
        {
            // Waiting input is handled first, because a mouse move processed later would set the
            // hover window again. Both pointers are cleared before the base teardown.
            Pump();
            m_Controller->SetFocusWindow(nullptr);
            m_Controller->SetHoverWindow(nullptr);
        }
        TMMIFixture::TearDown();
    }
    void Move(int32_t x, int32_t y)
    {
        Input().MoveMouse(x, y);
        Pump();
    }
    void Clear()
    {
        // Resets the recorded input and both switches, but not m_Focus or m_Leaves, which keep
        // counting through a whole test.
        for (CInputWindow* w : {m_Panel, m_Child, m_Other})
        {
            w->m_Got.clear();
            w->m_Takes = false;
            w->KeepInput(false);
        }
    }

    DWnd* m_Desktop = nullptr;
    // Owned by the desktop.
    CInputWindow* m_Panel = new CInputWindow();
    CInputWindow* m_Child = new CInputWindow();
    CInputWindow* m_Other = new CInputWindow();
};
}  // namespace

// A press is offered to the focus window, then to the hover window, then to the desktop, and stops
// at the first that takes it. A focus window that keeps input ends the route even when it refuses
// the press. The hover window is asked only if the point lies in it: m_Other starts at x 400, so a
// press at 160 passes it by.
TEST_F(DMMIHandlerInputTest, ThePressGoesToFocusHoverOrDesktopAndOnlyTheDesktopsReachesTheWorld)
{
    const struct
    {
        const char* m_Name;
        CInputWindow* m_Focus;
        bool m_FocusTakes;
        bool m_FocusKeeps;
        CInputWindow* m_Hover;
        bool m_HoverTakes;
        int32_t m_X, m_Y;
        bool m_SwitchOn;
        std::vector<std::string> m_FocusGot, m_HoverGot;
        bool m_World;
    } cases[] = {
        {"the focus takes it", m_Other, true, false, m_Child, true, 160, 160, true, {"down"}, {}, false},
        {"a focus that keeps input", m_Other, false, true, m_Child, true, 160, 160, true, {"down"}, {}, false},
        {"the focus lets it pass to the hover", m_Other, false, false, m_Child, true, 160, 160, true, {"down"}, {"down"}, false},
        {"the hover lets it pass to the desktop", nullptr, false, false, m_Child, false, 160, 160, true, {}, {"down"}, true},
        {"a hover away from the point is not asked", nullptr, false, false, m_Other, true, 160, 160, true, {}, {}, true},
        {"the input switch off asks no window", m_Other, true, false, m_Child, true, 160, 160, false, {}, {}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        Clear();
        // The move comes first because it sets the hover window from the mouse position; the row's
        // own choice, set below, would otherwise be overwritten.
        Move(c.m_X, c.m_Y);
        m_Controller->SetInterfaceShown(c.m_SwitchOn);
        m_Controller->SetFocusWindow(c.m_Focus);
        m_Controller->SetHoverWindow(c.m_Hover);
        if (c.m_Focus)
        {
            c.m_Focus->m_Takes = c.m_FocusTakes;
            c.m_Focus->KeepInput(c.m_FocusKeeps);
        }
        c.m_Hover->m_Takes = c.m_HoverTakes;
        // The move above may have left a "move" entry in the hover window, which would spoil the
        // comparison with the expected presses.
        c.m_Hover->m_Got.clear();
        // Apart in time: not a double click.
        Advance(1000);
        Input().PressButton(VK_LBUTTON);
        Pump();
        if (c.m_Focus)
        {
            EXPECT_EQ(c.m_Focus->m_Got, c.m_FocusGot);
        }
        EXPECT_EQ(c.m_Hover->m_Got, c.m_HoverGot);
        // A press on the world starts the rubber band.
        EXPECT_EQ(m_Controller->IsPressed(), c.m_World);
        // Releasing the button and restoring switch and focus lets the next row start without a
        // rubber band or a leftover receiver.
        Input().ReleaseButton(VK_LBUTTON);
        m_Controller->SetInterfaceShown(true);
        m_Controller->SetFocusWindow(nullptr);
        Pump();
    }
}

// The widened child spans 150 to 350 on the screen while its panel ends at 300. At x 320 the mouse
// is inside the child but outside the panel, and that must not count as being over the child.
TEST_F(DMMIHandlerInputTest, AMoveOffersTheHoverOnlyInsideItsParent)
{
    // The child reaches beyond its panel; a move there is the desktop's.
    (void)m_Child->SetRect(50, 50, 250, 100, true);
    const struct
    {
        const char* m_Name;
        int32_t m_X, m_Y;
        bool m_Asked;
    } cases[] = {{"inside both", 160, 160, true}, {"outside the parent", 320, 160, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        Clear();
        m_Controller->SetHoverWindow(m_Child);
        m_Child->m_Takes = true;
        Move(c.m_X, c.m_Y);
        // A row counts as asked only when the child both received input and is still the hover
        // window.
        EXPECT_EQ(!m_Child->m_Got.empty() && m_Controller->GetHoverWindow() == m_Child, c.m_Asked);
    }
}

// Each axis is compared by itself: (5, 5) is still rest, while six pixels on one axis are a move
// whatever the other does.
TEST_F(DMMIHandlerInputTest, AMoveOfFivePixelsIsRestAndSixIsAMove)
{
    const struct
    {
        int32_t m_Dx, m_Dy;
        bool m_Moved;
    } cases[] = {{5, 0, false}, {0, -5, false}, {5, 5, false}, {6, 0, true}, {0, -6, true}, {-6, 2, true}};
    Move(50, 400);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Dx * 100 + c.m_Dy);
        Move(50, 400);
        // Time has to pass here, or a real move could store the same tick as before and look like
        // rest.
        Advance(1000);
        const uint32_t before = m_Controller->GetLastMoveTick();
        Move(50 + c.m_Dx, 400 + c.m_Dy);
        EXPECT_EQ(m_Controller->GetLastMoveTick() != before, c.m_Moved);
    }
}

TEST_F(DMMIHandlerInputTest, TheViewLearnsTheMouseOnlyOverTheWorld)
{
    const struct
    {
        const char* m_Name;
        int32_t m_X, m_Y;
        const char* m_Told;
    } cases[] = {
        {"the world", 50, 400, "SetMousePosition 50,400"},
        {"a window", 160, 160, "SetMousePosition -1,-1"},
        {"back on the world", 600, 50, "SetMousePosition 600,50"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const size_t from = m_View->Calls().size();
        Move(c.m_X, c.m_Y);
        // Comparing the whole list demands exactly one call per move; over a window the view gets
        // -1,-1 in place of the position.
        EXPECT_EQ(m_View->CallsFrom(from, "SetMousePosition"), std::vector<std::string>{c.m_Told});
    }
}

// The far edges begin at the size minus the margin: 640 - 2 = 638 scrolls and 637 doesn't. The
// near edges take positions below the margin: 1 scrolls and 2 doesn't. In a corner both directions
// are called, the horizontal one first.
TEST_F(DMMIHandlerInputTest, TheViewScrollsWithinTheMarginOfEachEdge)
{
    // 640 / 500 + 1: two pixels on every edge of the 640 x 480 screen.
    ASSERT_EQ(m_Controller->GetEdgeMargin(), 2);
    const struct
    {
        int32_t m_X, m_Y;
        std::vector<std::string> m_Scrolls;
    } cases[] = {
        {638, 240, {"ScrollRight"}},
        {637, 240, {}},
        {1, 240, {"ScrollLeft"}},
        {2, 240, {}},
        {320, 478, {"ScrollDown"}},
        {320, 477, {}},
        {320, 1, {"ScrollUp"}},
        {639, 0, {"ScrollRight", "ScrollUp"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_X * 1000 + c.m_Y);
        const size_t from = m_View->Calls().size();
        Move(c.m_X, c.m_Y);
        EXPECT_EQ(m_View->CallsFrom(from, "Scroll"), c.m_Scrolls);
    }
}

TEST_F(DMMIHandlerInputTest, OnlyTheHoverWindowIsMarkedAndTheOldChainIsLeft)
{
    Move(160, 160);
    ASSERT_EQ(m_Controller->GetHoverWindow(), m_Child);
    EXPECT_TRUE(m_Child->IsMouseOver());
    // The panel also lies under the mouse as the child's parent, yet only the innermost window is
    // marked.
    EXPECT_FALSE(m_Panel->IsMouseOver());
    Move(450, 150);
    EXPECT_EQ(m_Controller->GetHoverWindow(), m_Other);
    EXPECT_TRUE(m_Other->IsMouseOver());
    EXPECT_FALSE(m_Child->IsMouseOver());
    EXPECT_EQ(m_Child->m_Leaves, 1);
    // Null is the current desktop.
    m_Controller->SetHoverWnd(nullptr);
    EXPECT_EQ(m_Controller->GetHoverWindow(), m_Desktop);
    EXPECT_FALSE(m_Other->IsMouseOver());
}

// Setting the same focus window again sends no second OnFocus, so the panel's record stays at one
// entry. Null really clears the focus, whereas a null hover falls back to the desktop.
TEST_F(DMMIHandlerInputTest, FocusMovesOnceAndBringsItsWindowToTheFront)
{
    m_Controller->SetFocusWnd(m_Panel);
    EXPECT_EQ(m_Controller->GetFocusWindow(), m_Panel);
    EXPECT_EQ(m_Desktop->GetChildren().back(), m_Panel);
    m_Controller->SetFocusWnd(m_Panel);
    EXPECT_EQ(m_Panel->m_Focus, std::vector<bool>{true});
    m_Controller->SetFocusWnd(m_Other);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(m_Panel->m_Focus, (std::vector<bool>{true, false}));
    EXPECT_FALSE(m_Panel->HasFocus());
    EXPECT_TRUE(m_Other->HasFocus());
    m_Controller->SetFocusWnd(nullptr);
    EXPECT_FALSE(m_Other->HasFocus());
    EXPECT_EQ(m_Controller->GetFocusWindow(), nullptr);
}

TEST_F(DMMIHandlerInputTest, BringToFrontMovesAChildLastAndLeavesRootsAlone)
{
    EXPECT_EQ(m_Controller->BringToFront(nullptr), nullptr);
    EXPECT_EQ(m_Controller->BringToFront(m_Desktop), m_Desktop);
    // A copy of the list is needed, since the call below reorders the desktop's own children. All
    // other windows must keep their order among themselves.
    const std::vector<DWnd*> before = m_Desktop->GetChildren();
    EXPECT_EQ(m_Controller->BringToFront(m_Panel), m_Panel);
    std::vector<DWnd*> expected;
    for (DWnd* w : before)
        if (w != m_Panel)
            expected.push_back(w);
    expected.push_back(m_Panel);
    EXPECT_EQ(m_Desktop->GetChildren(), expected);
    EXPECT_FALSE(m_Controller->IsReordering());
}

TEST_F(DMMIHandlerInputTest, PickPrioritiesFollowTheElementsKindAndState)
{
    using TFacts = DMMIHandler::TPickFacts;
    // The flags are positional: mine only, mine, admin with Ctrl, hero, item, unit, place, then
    // the state.
    const auto facts = [](bool mineOnly, bool mine, bool admin, bool hero, bool item, bool unit, bool place,
                          int32_t state) {
        TFacts f;
        f.m_MineOnly = mineOnly;
        f.m_Mine = mine;
        f.m_AdminWithCtrl = admin;
        f.m_Hero = hero;
        f.m_Item = item;
        f.m_Unit = unit;
        f.m_Place = place;
        f.m_State = state;
        return f;
    };
    const struct
    {
        const char* m_Name;
        TFacts m_Facts;
        int32_t m_Rating;
    } cases[] = {
        {"someone else's unit, mine only", facts(true, false, false, false, false, true, false, 20), 0},
        {"someone else's unit", facts(false, false, false, false, false, true, false, 20), 10},
        {"admin with Ctrl picks anything", facts(true, true, true, false, false, false, false, 0), 10},
        {"my dead hero", facts(false, true, false, true, false, true, false, 15), 10},
        {"another's dead hero", facts(false, false, false, true, false, true, false, 15), 0},
        {"an item, even dead", facts(false, false, false, false, true, false, false, 3), 1},
        {"a dead unit", facts(false, true, false, false, false, true, false, 15), 0},
        {"a live unit at 16", facts(false, true, false, false, false, true, false, 16), 10},
        {"a place", facts(false, false, false, false, false, false, true, 20), 5},
        {"anything else", facts(false, false, false, false, false, false, false, 20), 0},
    };
    // Units rate 10, places 5 and items 1, so a unit wins over an item at the same spot. State 15
    // counts as dead and 16 as alive: the same unit of mine rates 0 and then 10. My own hero keeps
    // 10 at state 15, an item keeps its 1 even at state 3, and admin with Ctrl gives 10 to an
    // element of no kind at all.
    for (const auto& c : cases)
        EXPECT_EQ(DMMIHandler::RatePick(c.m_Facts), c.m_Rating) << c.m_Name;
}
