/*
 * Exercises the window that shows the unit tree and the player list, using synthetic clicks and
 * typed keys. Filter buttons make up a bit mask, sort buttons choose one key, and both lists are
 * rebuilt from these two values. The helpers read back the state of the buttons and the
 * controller's selection, so each test compares what is pressed with what the window has stored.
 * Units and other players are set up first and need a Refresh() before the lists reflect them.
 */
#include <gtest/gtest.h>
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/tests/TTreeFixture.h"

namespace
{
class DWndTreeTest : public TTreeFixture
{
protected:
    // Positions of the filter buttons in the window, not bits of the filter; the bits are the pf
    // values of DWndTree.
    enum : size_t
    {
        c_Cities = 0,
        c_Clan = 1,
        c_War = 2,
        c_Neutral = 3,
        c_Peace = 4,
    };
    DButton* Filter(size_t i) const { return dynamic_cast<DButton*>(m_Window->GetFilterButton(i)); }
    DButton* Sort(size_t i) const { return dynamic_cast<DButton*>(m_Window->GetSortButton(i)); }
    std::vector<bool> FiltersDown() const
    {
        std::vector<bool> down;
        for (size_t i = 0; i < DWndTree::c_FilterButtons; ++i)
            down.push_back(Filter(i)->IsDown());
        return down;
    }
    std::vector<bool> SortsDown() const
    {
        return {Sort(0)->IsDown(), Sort(1)->IsDown(), Sort(2)->IsDown()};
    }
    // Ids in the order in which the controller holds them. That order is part of what the last
    // test checks.
    std::vector<uint32_t> Selected()
    {
        int32_t count = 0;
        const auto& selection = m_Controller->EditSelection(count);
        std::vector<uint32_t> ids;
        // Only the first count entries belong to the selection, so the loop goes by count and not
        // by the container.
        for (int32_t i = 0; i < count; ++i)
            ids.push_back(selection[size_t(i)].GetLowPart());
        return ids;
    }
    void ClickOn(DWnd* window, bool shift = false)
    {
        const auto [x, y] = Centre(*window);
        // The coordinates are copied into captures of their own, because C++17 does not let a
        // lambda capture structured bindings by themselves.
        Play([&, x = x, y = y](CSyntheticInput& input) {
            if (shift)
                input.KeyDown(VK_SHIFT, kmShift);
            input.Click(VK_LBUTTON, x, y);
            if (shift)
                input.KeyUp(VK_SHIFT);
            // The next click is not a double click.
            (void)input.AdvanceClock(1000);
        });
    }
};
}  // namespace

TEST_F(DWndTreeTest, StartsSortedByLeadershipWithEveryFilterButCities)
{
    EXPECT_EQ(m_Window->GetSortKey(), 0);
    EXPECT_EQ(SortsDown(), (std::vector<bool>{true, false, false}));
    // 30 is 2 + 4 + 8 + 16, four bits for the four pressed buttons.
    EXPECT_EQ(m_Window->GetFilter(), 30);
    EXPECT_EQ(FiltersDown(), (std::vector<bool>{false, true, true, true, true}));
    ASSERT_NE(m_Window->GetPlayerWindow(), nullptr);
    EXPECT_EQ(m_Window->GetPlayerWindow()->GetParent(), m_Controller->GetGameDesktop())
        << "the player list is a window of its own";
    EXPECT_EQ(m_Controller->GetCommandWindow(), m_Window);
}

TEST_F(DWndTreeTest, ShiftClickOnWarLeavesOnlyWarPressed)
{
    // War is already pressed at the start, so a plain click would release it. With Shift it stays
    // down and the other buttons are released.
    ClickOn(Filter(c_War), true);
    EXPECT_EQ(FiltersDown(), (std::vector<bool>{false, false, true, false, false}));
    EXPECT_EQ(m_Window->GetFilter(), DWndTree::pfWar);
}

// A plain click toggles its own button; with only Clan left nobody is listed.
TEST_F(DWndTreeTest, OnlyClanPressedListsNoOtherPlayer)
{
    Other(0x7001, u"Friend", 10);
    Other(0x7002, u"Foe", 200);
    m_Window->Refresh();
    EXPECT_EQ(m_Players->GetEntries().size(), 2u);
    // Three plain clicks take War, Neutral and Peace out of the mask. No Refresh() follows, so the
    // clicks themselves have to rebuild the player list for it to be empty below.
    for (size_t i : {c_War, c_Neutral, c_Peace})
        ClickOn(Filter(i));
    EXPECT_EQ(FiltersDown(), (std::vector<bool>{false, true, false, false, false}));
    EXPECT_EQ(m_Window->GetFilter(), DWndTree::pfClan);
    EXPECT_TRUE(m_Players->GetEntries().empty());
    // A plain click adds its bit to those already set; Clan stays pressed.
    ClickOn(Filter(c_Cities));
    EXPECT_EQ(m_Window->GetFilter(), DWndTree::pfClan | DWndTree::pfCities);
}

// A sort button releases the other two and sets its key, whatever its own state.
TEST_F(DWndTreeTest, ASortButtonReleasesTheOtherTwo)
{
    // Button 2 is clicked twice in a row: the second click must leave the key at 2 and not clear
    // it.
    const std::pair<size_t, int32_t> clicks[] = {{1, 1}, {2, 2}, {2, 2}, {0, 0}};
    for (const auto& [button, key] : clicks)
    {
        SCOPED_TRACE(button);
        ClickOn(Sort(button));
        EXPECT_EQ(m_Window->GetSortKey(), key);
        for (size_t i = 0; i < 3; ++i)
        {
            if (i != button)
            {
                EXPECT_FALSE(Sort(i)->IsDown()) << i;
            }
        }
    }
}

TEST_F(DWndTreeTest, TheFormationButtonSwitchesTheLineMode)
{
    ClickOn(m_Window->GetFormationButton());
    EXPECT_EQ(m_Tree->GetLineMode(), 1);
    ClickOn(m_Window->GetFormationButton());
    EXPECT_EQ(m_Tree->GetLineMode(), 0);
}

// The refresh rebuilds both lists with the window's key and filter.
TEST_F(DWndTreeTest, RefreshRebuildsTheTreeAndTheList)
{
    Unit(0x100)->SetRank(1);
    Unit(0x200)->SetRank(4);
    Other(0x7001, u"Friend", 10);
    m_Window->Refresh();
    // The window still sorts by leadership, so rank 4 stands before rank 1 although its id is
    // higher.
    EXPECT_EQ(Order(), (std::vector<uint32_t>{0x200, 0x100}));
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Friend"}));
}

// + and = select the line after the last selected one, - and _ the line before the first,
// wrapping; a selection reaching both ends of the list moves to its first or last gap.
TEST_F(DWndTreeTest, PlusAndMinusCycleTheSelectionThroughTheUnitTree)
{
    EnterGame();
    auto* first = Unit(0x100);
    auto* last = Unit(0x300);
    Unit(0x200)->SetRank(2);
    first->SetRank(4);
    last->SetRank(1);
    m_Window->Refresh();
    // Ranks 4, 2 and 1 put the units in a known order, which makes the steps below predictable.
    ASSERT_EQ(Order(), (std::vector<uint32_t>{0x100, 0x200, 0x300}));
    // Plays the keys and returns the selection they leave, so each step starts from the result of
    // the one before.
    const auto type = [this](const char* text) {
        Play([text](CSyntheticInput& input) { input.TypeText(text); });
        return Selected();
    };
    EXPECT_EQ(type("+"), (std::vector<uint32_t>{0x100})) << "nothing selected: the first line";
    EXPECT_EQ(type("+"), (std::vector<uint32_t>{0x200}));
    EXPECT_EQ(type("="), (std::vector<uint32_t>{0x300}));
    EXPECT_EQ(type("+"), (std::vector<uint32_t>{0x100})) << "wrapping";
    EXPECT_EQ(type("-"), (std::vector<uint32_t>{0x300})) << "wrapping back";
    EXPECT_EQ(type("_"), (std::vector<uint32_t>{0x200}));
    (void)m_Controller->SelectElement(first, false, false);
    (void)m_Controller->SelectElement(last, true, false);
    // The selection is replaced by the first unit and the last one is then added, leaving only the
    // middle line free. Going on after the last selected line would have wrapped to the first.
    EXPECT_EQ(type("+"), (std::vector<uint32_t>{0x200})) << "both ends selected: the gap";
    (void)m_Controller->SelectElement(first, true, false);
    (void)m_Controller->SelectElement(last, true, false);
    // The middle unit is still selected from the step before and the other two are added to it,
    // which explains the order. With no gap left, the key changes nothing.
    EXPECT_EQ(type("+"), (std::vector<uint32_t>{0x200, 0x100, 0x300})) << "every line selected: nothing";
}
