#include <gtest/gtest.h>
#include <string>
#include "faceplate/mmi/DHintWnd.h"
#include "faceplate/mmi/tests/TGameWindowsFixture.h"

namespace
{
// The window set's hint window driven by the controller: the 250 ms timer shows the hint of
// the window under a resting mouse, moves and presses take it away.
class DMMIHandlerHintTest : public TGameWindowsFixture
{
protected:
    void SetUp() override
    {
        TGameWindowsFixture::SetUp();
        EnterGame();
        m_Hint = dynamic_cast<DHintWnd*>(m_Controller->GetHintWindow());
        ASSERT_NE(m_Hint, nullptr);
        m_Button = m_Header->GetHelpButton();
        ASSERT_NE(m_Button, nullptr);
        ASSERT_FALSE(m_Button->GetHelpText().empty());
    }
    void Move(int32_t x, int32_t y)
    {
        Input().MoveMouse(x, y);
        Pump();
    }
    bool HintShown() const { return m_Hint->IsVisible(); }
    std::u16string HintText() const { return m_Hint->GetFirstLine()->GetText(); }

    DHintWnd* m_Hint = nullptr;
    DWnd* m_Button = nullptr;  // the top bar's help button
};
}  // namespace

TEST_F(DMMIHandlerHintTest, AWindowsHintShowsOnceTheMouseRestsAndGoesWithAMoveOrAPress)
{
    const auto [x, y] = Centre(*m_Button);
    Move(x, y);
    ASSERT_EQ(m_Controller->GetHoverWindow(), m_Button);
    EXPECT_FALSE(HintShown());

    Advance(1000);
    EXPECT_FALSE(HintShown()) << "1000 ms of rest are not yet enough";
    Advance(250);
    ASSERT_TRUE(HintShown());
    EXPECT_EQ(HintText(), m_Button->GetHelpText());
    // Near the top edge: below the mouse, ending inside the screen's right edge.
    const TGfxRect box = m_Hint->GetScreenRect(false);
    EXPECT_EQ(box.m_Top, y + DHintWnd::c_BelowMouse);
    EXPECT_LE(box.m_Right, int32_t(m_Controller->GetScreenSize().first) - 1);

    const struct
    {
        const char* m_Name;
        int32_t m_Dx;
        bool m_Stays;
    } moves[] = {
        {"five pixels keep it", 5, true},
        {"six pixels hide it", 6, false},
    };
    for (const auto& m : moves)
    {
        SCOPED_TRACE(m.m_Name);
        Move(x, y);
        Advance(1250);
        ASSERT_TRUE(HintShown());
        Move(x - m.m_Dx, y);
        EXPECT_EQ(HintShown(), m.m_Stays);
    }
    // It comes back after the next rest, at the new place.
    Advance(1250);
    ASSERT_TRUE(HintShown());
    Play([&](CSyntheticInput& input) { input.PressButton(1); });
    EXPECT_FALSE(HintShown()) << "a press hides it";
    Play([&](CSyntheticInput& input) { input.ReleaseButton(1); });
}

TEST_F(DMMIHandlerHintTest, AWindowWithoutAHintAndTheEmptyWorldShowNone)
{
    const auto [x, y] = Centre(*m_Button);
    Move(x, y);
    Advance(1250);
    ASSERT_TRUE(HintShown());

    // The top bar's time label has no hint: the timer takes away a box left from before.
    DWnd* time = m_Header->GetTimeWindow();
    ASSERT_NE(time, nullptr);
    ASSERT_TRUE(time->GetHelpText().empty());
    const auto [tx, ty] = Centre(*time);
    Move(tx, ty);
    EXPECT_FALSE(HintShown()) << "the move hides it";
    m_Controller->ShowHint(nullptr, u"left over", nullptr);
    ASSERT_TRUE(HintShown());
    Advance(1250);
    EXPECT_FALSE(HintShown());

    // Over the world with nothing under the mouse.
    m_Controller->ShowHint(nullptr, u"left over", nullptr);
    m_Controller->SetHoverWindow(nullptr);
    Advance(250);
    EXPECT_FALSE(HintShown());
}

TEST_F(DMMIHandlerHintTest, TheHintComesAboveWindowsBroughtToTheFrontSinceAndNeedsTheWindowSet)
{
    DWnd* desktop = m_Controller->GetGameDesktop();
    m_Controller->ShowHint(nullptr, u"first", nullptr);
    m_Controller->HideHint();
    (void)m_Controller->BringToFront(m_Header);
    ASSERT_EQ(desktop->GetChildren().back(), m_Header);
    m_Controller->ShowHint(nullptr, u"second", nullptr);
    EXPECT_EQ(desktop->GetChildren().back(), m_Hint);
    EXPECT_EQ(HintText(), u"second");
    // An empty text hides the box.
    m_Controller->ShowHint(nullptr, u"", nullptr);
    EXPECT_FALSE(HintShown());
}
