/*
 * Drives a list, a scroller and a scroll bar by calling their mouse and notify handlers directly,
 * then reads back rectangles, values and the notices their owner recorded. A bar consists of two
 * buttons and a scroller as its thumb; it reports a new value as c_ValueEvent, and a list that
 * gets this report from its attached bar scrolls, while scrolling the list moves the bar in turn.
 * List and bar both look at who sent a notice and ignore strangers.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DList.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "faceplate/mmi/controls/DScroller.h"
#include "faceplate/mmi/controls/tests/TControlsFixture.h"
#include "platform/window/WindowMessages.h"

namespace
{
class DListTest : public TControlsFixture
{
protected:
    // A selectable list of 5 lines of 18 pixels at (20, 40) under the owner, with a bar.
    DList* MakeList(CNotifyRecorder* owner, int32_t lines, bool withBar = true, int32_t lineHeight = 18)
    {
        // The height is 5 x 18 = 90 pixels whatever lineHeight says, so a test can pass an odd
        // line height without changing the list's rectangle.
        auto* list = new DList();
        const TGfxRect rect{20, 40, 220, 40 + 5 * 18};
        EXPECT_TRUE(list->Create(u"List", DS_VISIBLE | DS_ENABLED | DS_RENDERTARGET, &rect, owner, 0, 5, lineHeight,
                                 true));
        if (withBar)
        {
            // The bar is a sibling under the same owner, attached while the list is still empty,
            // so its range must come from the lines added later.
            auto* bar = new DScrollBar();
            const TGfxRect barRect{222, 40, 238, 172};
            EXPECT_TRUE(bar->Create(u"Bar", DS_VISIBLE | DS_ENABLED, &barRect, true, owner, 0));
            bar->SetVisibleCount(5);
            list->SetScrollBar(bar);
        }
        // AddLine returns the new line's index; the same number is stored as its data, so a test
        // can tell the lines apart.
        for (int32_t i = 0; i < lines; ++i)
            EXPECT_EQ(list->AddLine(u"Line " + std::u16string(1, char16_t(u'A' + i)), i, 0xFFF0F0F0), i);
        list->Invalidate();
        return list;
    }
};
using DScrollerTest = TControlsFixture;
using DScrollBarTest = TControlsFixture;

// The sample data's window file in place of the test's own.
class DScrollBarSampleTest : public TControlsFixture
{
protected:
    std::string Sections() const override { return SampleWindowFile(); }
};
}  // namespace

TEST_F(DListTest, TheBarShowsOnlyWhenTheLinesExceedTheVisibleOnes)
{
    CNotifyRecorder* owner = MakeOwner();
    DList* few = MakeList(owner, 3);
    EXPECT_FALSE(few->GetScrollBar()->IsVisible()) << "3 lines, 5 visible";
    DList* many = MakeList(owner, 12);
    DScrollBar* bar = many->GetScrollBar();
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_EQ(bar->GetThumbRangeMin(), 0);
    // 12 lines less the 5 visible: the largest first line that still fills the view.
    EXPECT_EQ(bar->GetThumbRangeMax(), 7);
    // The bar's report scrolls the list, and the list's scrolling moves the bar.
    many->OnNotify(bar, DScroller::c_ValueEvent, 4);
    EXPECT_EQ(many->GetFirstVisible(), 4);
    EXPECT_EQ(bar->GetValue(), 4);
    many->OnNotify(owner, DScroller::c_ValueEvent, 1);
    EXPECT_EQ(many->GetFirstVisible(), 4) << "only the attached bar counts";
}

TEST_F(DListTest, ScrollingAndSelectionKeepTheLinesInView)
{
    CNotifyRecorder* owner = MakeOwner();
    DList* list = MakeList(owner, 12, false);
    struct TScroll
    {
        int32_t m_To;
        int32_t m_First;
    };
    // The first line is clamped to 0 .. 7: 100 stops at 12 - 5 = 7 and -3 at 0.
    for (const TScroll& c : {TScroll{100, 7}, TScroll{-3, 0}, TScroll{4, 4}})
    {
        list->ScrollTo(c.m_To);
        EXPECT_EQ(list->GetFirstVisible(), c.m_First) << c.m_To;
    }
    struct TSelect
    {
        const char* m_Name;
        int32_t m_FirstBefore;
        int32_t m_Line;
        int32_t m_Selected;
        int32_t m_FirstAfter;
    };
    const TSelect cases[] = {
        {"below the view", 0, 9, 9, 5},
        {"above the view", 5, 2, 2, 2},
        {"inside the view", 3, 4, 4, 3},
        {"none", 3, -1, -1, 3},
        {"past the last line", 3, 12, 4, 3},
        {"below -1", 3, -2, 4, 3},
    };
    for (const TSelect& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        list->ScrollTo(c.m_FirstBefore);
        list->SetSelection(4, false);
        list->SetSelection(c.m_Line, true);
        EXPECT_EQ(list->GetSelection(), c.m_Selected);
        EXPECT_EQ(list->GetFirstVisible(), c.m_FirstAfter);
    }
    EXPECT_TRUE(owner->m_Notices.empty()) << "selecting from code sends nothing";
    ASSERT_NE(list->GetSelectedLine(), nullptr);
    EXPECT_EQ(list->GetSelectedLine()->m_Data, 4);
    list->Clear();
    EXPECT_EQ(list->GetLineCount(), 0);
    EXPECT_EQ(list->GetSelectedLine(), nullptr);
}

TEST_F(DListTest, AClickSelectsTheRowUnderThePointerAndTellsTheOwner)
{
    CNotifyRecorder* owner = MakeOwner();
    DList* list = MakeList(owner, 3, false);
    // With the first line at 0 the row is (y - 40) / 18: 63 gives 23 / 18 = 1, and 117 gives 77 /
    // 18 = 4, past the last line.
    list->ScrollTo(0);
    (void)list->OnLButtonDown(MK_LBUTTON, 30, 40 + 18 + 5);
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(owner->Params(DList::c_SelectEvent), std::vector<int32_t>{1});
    // Below the last of the 3 lines: nothing selected, nothing sent.
    (void)list->OnLButtonDown(MK_LBUTTON, 30, 40 + 4 * 18 + 5);
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(owner->Params(DList::c_SelectEvent).size(), 1u);
    // A line height of 0 from the data is taken as 1 instead of dividing by zero.
    DList* flat = MakeList(owner, 3, false, 0);
    (void)flat->OnLButtonDown(MK_LBUTTON, 30, 42);
    EXPECT_EQ(flat->GetSelection(), 2) << "one row per pixel";
    (void)flat->OnLButtonDown(MK_LBUTTON, 30, 40);
    EXPECT_EQ(flat->GetSelection(), 0);
}

TEST_F(DListTest, TheListHolds400LinesAndTheFactoryDefaultsToTheTop)
{
    CNotifyRecorder* owner = MakeOwner();
    DList* list = MakeList(owner, 0, false);
    // Each return value is checked, so the refusal after the loop is known to come at exactly 400
    // lines.
    for (int32_t i = 0; i < DList::c_Capacity; ++i)
        ASSERT_EQ(list->AddLine(u"x", i, 0), i);
    EXPECT_EQ(list->AddLine(u"one too many", 400, 0), -1);
    EXPECT_EQ(list->GetLineCount(), 400);
    EXPECT_EQ(list->GetLine(399).m_Data, 399);

    // "MaxLines" is missing: the rectangle's top (7) stands for it, as the data expects.
    auto* made = dynamic_cast<DList*>(m_Controller->CreateWndFromDat(u"Test List", nullptr, 0));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetVisibleLines(), 7);
    EXPECT_EQ(made->GetLineHeight(), 18);
    EXPECT_TRUE(made->IsSelectable());
}

// Positions 10 .. 110 for the range 0 .. 100: the drag follows the pointer, clamped at both
// ends, and reports every step.
TEST_F(DScrollerTest, ADragMapsTheEdgeToTheValue)
{
    CNotifyRecorder* owner = MakeOwner();
    auto* scroller = new DScroller();
    const TGfxRect rect{10, 200, 30, 216};
    // 110 is the largest left edge; the smallest is taken from the rectangle, here 10. With 100
    // pixels for 100 values, one pixel is one value.
    ASSERT_TRUE(scroller->Create(u"Knob", DS_VISIBLE | DS_ENABLED, &rect, 110, false, owner, 0));
    EXPECT_TRUE(scroller->IsModal()) << "it keeps input while it has the focus";
    EXPECT_EQ(scroller->GetMinPos(), 10);
    // Grab 5 pixels into the knob.
    ASSERT_TRUE(scroller->OnLButtonDown(MK_LBUTTON, 15, 205));
    EXPECT_EQ(m_Controller->GetFocusWindow(), scroller);
    struct TCase
    {
        int32_t m_PointerX;
        int32_t m_Left;
        int32_t m_Value;
    };
    // The knob's left edge is the pointer less the 5 pixels of the grab: 65 gives 60, value 60 -
    // 10 = 50. 300 gives 295, held at 110; -40 gives -45, held at 10.
    for (const TCase& c : {TCase{65, 60, 50}, TCase{300, 110, 100}, TCase{-40, 10, 0}, TCase{40, 35, 25}})
    {
        SCOPED_TRACE(c.m_PointerX);
        (void)scroller->OnMouseMove(MK_LBUTTON, c.m_PointerX, 205);
        EXPECT_EQ(scroller->GetRect().m_Left, c.m_Left);
        EXPECT_EQ(scroller->GetRect().m_Right - scroller->GetRect().m_Left, 20) << "the size stays";
        EXPECT_EQ(scroller->GetValue(), c.m_Value);
    }
    EXPECT_EQ(owner->Params(DScroller::c_ValueEvent), (std::vector<int32_t>{50, 100, 0, 25}));
    (void)scroller->OnLButtonUp(0, 40, 205);
    EXPECT_FALSE(scroller->IsDragging());
    // The press took the focus and the release gives it back, which also ends the modal hold on
    // input.
    EXPECT_EQ(m_Controller->GetFocusWindow(), nullptr);
    (void)scroller->OnMouseMove(0, 90, 205);
    EXPECT_EQ(scroller->GetValue(), 25) << "no drag after the release";

    // SetRange(10, 5) is 10 .. 10 and puts the value there.
    scroller->SetRange(10, 5);
    EXPECT_EQ(scroller->GetRangeMin(), 10);
    EXPECT_EQ(scroller->GetRangeMax(), 10);
    EXPECT_EQ(scroller->GetValue(), 10);
    EXPECT_EQ(scroller->GetRect().m_Left, 10) << "an empty range divides by 1";
}

TEST_F(DScrollerTest, NotifyOnReleaseReportsOnceWhenTheFocusGoes)
{
    CNotifyRecorder* owner = MakeOwner();
    auto* scroller = new DScroller();
    const TGfxRect rect{10, 200, 30, 216};
    ASSERT_TRUE(scroller->Create(u"Knob", DS_VISIBLE | DS_ENABLED, &rect, 110, false, owner, 0));
    // From here a drag sends nothing while it moves; the value at the release is compared with the
    // one at the grab and sent only if it differs.
    scroller->SetNotifyOnRelease(true);
    struct TDrag
    {
        int32_t m_Via;
        int32_t m_End;
    };
    // First drag: the left edge goes to 35 and then 60, values 25 and 50, so 50 is sent once.
    // Second: grabbed at 65 with the edge at 60, it goes to 85, value 75, and back to 50, so
    // nothing is sent.
    for (const TDrag& drag : {TDrag{40, 65}, TDrag{90, 65}})
    {
        SCOPED_TRACE(drag.m_End);
        // Grabbed 5 pixels into the knob wherever it stands.
        (void)scroller->OnLButtonDown(MK_LBUTTON, scroller->GetRect().m_Left + 5, 205);
        (void)scroller->OnMouseMove(MK_LBUTTON, drag.m_Via, 205);
        (void)scroller->OnMouseMove(MK_LBUTTON, drag.m_End, 205);
        (void)scroller->OnLButtonUp(0, drag.m_End, 205);
    }
    // The first drag ended at 50; the second came back to where it started.
    EXPECT_EQ(owner->Params(DScroller::c_ValueEvent), std::vector<int32_t>{50});
}

// A 100-pixel track (132 minus the two 16-pixel buttons), 10 items shown.
TEST_F(DScrollBarTest, TheThumbIsSizedToTheShareShown)
{
    CNotifyRecorder* owner = MakeOwner();
    auto* bar = dynamic_cast<DScrollBar*>(m_Controller->CreateWndFromDat(u"Test Scroll Bar", owner, 0));
    ASSERT_NE(bar, nullptr);
    DScroller* thumb = bar->GetThumb();
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(bar->GetLargestThumb(), 64);
    EXPECT_EQ(bar->GetFirstButton()->GetRect().m_Bottom, 16);
    EXPECT_EQ(bar->GetSecondButton()->GetRect().m_Top, 116);
    struct TCase
    {
        const char* m_Name;
        int32_t m_Visible;
        int32_t m_Max;
        int32_t m_Length;
    };
    // The length is track x visible / (visible + range), held to 12 .. 64: 100 x 10 / 20 = 50 when
    // half is shown, and 100 x 10 / 100 = 10 is raised to 12. With both counts 0 there is nothing
    // to divide by, and the smallest length is used.
    const TCase cases[] = {
        {"10 of 100 is 10 pixels, drawn 12", 10, 90, 12},
        {"an empty range fills the track up to the largest length", 10, 0, 64},
        {"half shown", 10, 10, 50},
        {"no items shown and no range", 0, 0, 12},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        bar->SetVisibleCount(c.m_Visible);
        bar->SetRange(0, c.m_Max);
        const TGfxRect r = thumb->GetRect();
        EXPECT_EQ(r.m_Bottom - r.m_Top, c.m_Length);
        const TGfxRect t = thumb->GetTextureRect();
        EXPECT_EQ(t.m_Bottom - t.m_Top, c.m_Length / 2 * 2) << "the texture follows around its centre";
        EXPECT_EQ((t.m_Top + t.m_Bottom) / 2, 48);
        // The thumb starts one pixel past the first button's end at 16 and may move until its
        // bottom meets the second button at 116.
        EXPECT_EQ(thumb->GetMinPos(), 17);
        EXPECT_EQ(thumb->GetMaxPos(), 116 - c.m_Length);
    }
}

TEST_F(DScrollBarTest, TrackClicksPageAndButtonsStep)
{
    CNotifyRecorder* owner = MakeOwner();
    auto* bar = dynamic_cast<DScrollBar*>(m_Controller->CreateWndFromDat(u"Test Scroll Bar", owner, 0));
    ASSERT_NE(bar, nullptr);
    bar->SetVisibleCount(10);
    bar->SetRange(0, 8);
    // The clicks are given in screen coordinates; bottom - 20 is 4 pixels above the second button,
    // in the track below the thumb.
    const TGfxRect screen = bar->GetScreenRect(false);
    // Below the thumb: +6, then limited to 8; above it: -6.
    (void)bar->OnLButtonDown(MK_LBUTTON, screen.m_Left + 8, screen.m_Bottom - 20);
    EXPECT_EQ(bar->GetValue(), 6);
    (void)bar->OnLButtonDown(MK_LBUTTON, screen.m_Left + 8, screen.m_Bottom - 20);
    EXPECT_EQ(bar->GetValue(), 8);
    // Read only now: the thumb has moved with the value, and 2 pixels above its new top is still
    // track.
    const int32_t thumbTop = bar->GetThumb()->GetScreenRect(false).m_Top;
    (void)bar->OnLButtonDown(MK_LBUTTON, screen.m_Left + 8, thumbTop - 2);
    EXPECT_EQ(bar->GetValue(), 2);
    // The first button steps back by one, the second forward; each a report.
    bar->OnNotify(bar->GetFirstButton(), DButton::c_ClickEvent, 0);
    // A double click steps like a click, so quick presses are not lost. The parameter 3 in the
    // next notice does not change the step of 1, and a notice from the owner is ignored.
    bar->OnNotify(bar->GetSecondButton(), DButton::c_DoubleClickEvent, 0);
    bar->OnNotify(bar->GetSecondButton(), DButton::c_ClickEvent, 3);
    bar->OnNotify(owner, DButton::c_ClickEvent, 0);
    EXPECT_EQ(bar->GetValue(), 3);
    EXPECT_EQ(owner->Params(DScroller::c_ValueEvent), (std::vector<int32_t>{6, 8, 2, 1, 2, 3}));
}

// The shipped "ScrollBar ..." sections make both bars: buttons at the ends, the thumb between
// them at its largest length while there is nothing to scroll.
TEST_F(DScrollBarSampleTest, TheShippedSectionsMakeBothBars)
{
    ASSERT_FALSE(Sections().empty());
    struct TCase
    {
        bool m_Vertical;
        TGfxRect m_Rect;
    };
    for (const TCase& c : {TCase{true, {0, 0, 16, 200}}, TCase{false, {0, 0, 200, 16}}})
    {
        SCOPED_TRACE(c.m_Vertical ? "vertical" : "horizontal");
        auto* bar = new DScrollBar();
        ASSERT_TRUE(bar->Create(u"Bar", DS_VISIBLE | DS_ENABLED, &c.m_Rect, c.m_Vertical, nullptr, 0));
        ASSERT_NE(bar->GetThumb(), nullptr);
        ASSERT_NE(bar->GetFirstButton(), nullptr);
        ASSERT_NE(bar->GetSecondButton(), nullptr);
        EXPECT_TRUE(bar->GetFirstButton()->IsTimedClick()) << "held, the buttons scroll on";
        // Picks the ends along the bar's own direction, so one set of numbers serves both: buttons
        // at 0 .. 16 and 184 .. 200, a track of 168 between them.
        const auto along = [&](const TGfxRect& r) {
            return c.m_Vertical ? std::make_pair(r.m_Top, r.m_Bottom) : std::make_pair(r.m_Left, r.m_Right);
        };
        EXPECT_EQ(along(bar->GetFirstButton()->GetRect()), std::make_pair(0, 16));
        EXPECT_EQ(along(bar->GetSecondButton()->GetRect()), std::make_pair(184, 200));
        EXPECT_EQ(bar->GetLargestThumb(), 64);
        EXPECT_EQ(along(bar->GetThumb()->GetRect()), std::make_pair(17, 17 + 64));
        EXPECT_EQ(bar->GetThumb()->IsVertical(), c.m_Vertical);
        bar->SetVisibleCount(10);
        bar->SetRange(0, 30);
        EXPECT_EQ(along(bar->GetThumb()->GetRect()), std::make_pair(17, 17 + 42)) << "168 x 10 / 40";
        bar->SetPosition(30);
        // Still 42 pixels long, the thumb now lies at 142 .. 184.
        EXPECT_EQ(along(bar->GetThumb()->GetRect()).second, 184) << "the last value puts it against the button";
    }
}
