#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "faceplate/mmi/MMIMessages.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DSysDlg.h"
#include "faceplate/mmi/controls/tests/TControlsFixture.h"
#include "platform/window/WindowMessages.h"

namespace
{
class DSysDlgTest : public TControlsFixture
{
protected:
    void SetUp() override
    {
        TControlsFixture::SetUp();
        m_Dialog = dynamic_cast<DSysDlg*>(m_Controller->CreateWndFromDat(u"SysDlg Window", m_Desktop, 0));
        ASSERT_NE(m_Dialog, nullptr);
        for (int32_t i = 0; i < DSysDlg::c_ButtonCount; ++i)
            ASSERT_NE(m_Dialog->GetButton(i), nullptr);
    }
    // The texts of the buttons shown, in index order, and their left edges.
    std::vector<std::u16string> ShownTexts(std::vector<int32_t>* lefts = nullptr) const
    {
        std::vector<std::u16string> texts;
        for (int32_t i = 0; i < DSysDlg::c_ButtonCount; ++i)
        {
            DButton* button = m_Dialog->GetButton(i);
            if (!button->IsVisible() || button->GetEffect() == DWnd::efFadeOut)
                continue;
            texts.push_back(button->GetText());
            if (lefts)
                lefts->push_back(button->GetRect().m_Left);
        }
        return texts;
    }
    // Clicks button `index` through the window layer.
    void ClickButton(int32_t index)
    {
        const auto [x, y] = Centre(*m_Dialog->GetButton(index));
        Play([x = x, y = y](CSyntheticInput& input) { input.Click(VK_LBUTTON, x, y); });
    }
    DSysDlg* m_Dialog = nullptr;
};

class DSysDlgSampleTest : public TControlsFixture
{
protected:
    std::string Sections() const override { return SampleWindowFile(); }
};
}  // namespace

TEST_F(DSysDlgTest, TheTypeChoosesTheButtonsLaidOutAcrossTheMiddle)
{
    EXPECT_FALSE(m_Dialog->IsVisible()) << "hidden after creation";
    EXPECT_TRUE(m_Dialog->IsModal());
    struct TCase
    {
        int32_t m_Type;
        std::vector<std::u16string> m_Texts;
        std::vector<int32_t> m_Lefts;  // (400 - n x 100) / 2 + 2, then + 100 each
    };
    const std::vector<TCase> cases = {
        {0, {u"SysDlg Ok"}, {152}},
        {1, {u"SysDlg Yes", u"SysDlg No"}, {102, 202}},
        {2, {u"SysDlg Ok", u"SysDlg Cancel"}, {102, 202}},
        {3, {u"SysDlg Yes", u"SysDlg No", u"SysDlg Cancel"}, {52, 152, 252}},
        {4, {u""}, {152}},
        {7, {u"SysDlg Ok"}, {152}},
        {-1, {u"SysDlg Ok"}, {152}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Type);
        DSysDlg* shown = m_Controller->ShowSysDlg(nullptr, c.m_Type, u"Question", 0);
        ASSERT_EQ(shown, m_Dialog);
        EXPECT_TRUE(m_Dialog->IsShown());
        EXPECT_EQ(m_Controller->GetFocusWindow(), m_Dialog);
        EXPECT_EQ(m_Dialog->GetTextWindow()->GetText(), u"Question");
        std::vector<int32_t> lefts;
        EXPECT_EQ(ShownTexts(&lefts), c.m_Texts);
        EXPECT_EQ(lefts, c.m_Lefts);
        (void)m_Dialog->Hide();
        EXPECT_EQ(m_Controller->GetFocusWindow(), nullptr);
    }
    // The custom texts, one kept when a null is given.
    m_Controller->SetSysDlgTexts(u"Close", u"Retry", u"Wait");
    m_Controller->SetSysDlgTexts(nullptr, u"Again", nullptr);
    (void)m_Controller->ShowSysDlg(nullptr, 6, u"Custom", 0);
    EXPECT_EQ(ShownTexts(), (std::vector<std::u16string>{u"Close", u"Again", u"Wait"}));
}

// The second button of a dialog with owner W and cookie 11: W hears (1, 11) once the dialog
// has let go of the focus and begun hiding; a click elsewhere meanwhile reached nothing.
TEST_F(DSysDlgTest, APressHidesTheDialogThenReportsToTheOwner)
{
    CNotifyRecorder* owner = Make<CNotifyRecorder>(TGfxRect{0, 0, 100, 100});
    bool hiddenFirst = false;
    owner->m_OnResult = [&] {
        hiddenFirst = !m_Dialog->IsShown() && m_Controller->GetFocusWindow() == nullptr;
    };
    CCountingWnd* other = Make<CCountingWnd>(TGfxRect{10, 10, 60, 60});
    ASSERT_EQ(m_Controller->ShowSysDlg(owner, 1, u"War?", 11), m_Dialog);
    // A second question while one is shown is ignored: the first keeps its owner and cookie.
    (void)m_Controller->ShowSysDlg(nullptr, 0, u"Other", 3);
    EXPECT_EQ(m_Dialog->GetOwner(), owner);
    EXPECT_EQ(m_Dialog->GetCookie(), 11);
    EXPECT_EQ(m_Dialog->GetTextWindow()->GetText(), u"War?");

    Play([](CSyntheticInput& input) { input.Click(VK_LBUTTON, 30, 30); });
    EXPECT_EQ(other->m_Downs, 0) << "the modal dialog keeps the input";
    ClickButton(1);
    ASSERT_EQ(owner->m_Results.size(), 1u);
    EXPECT_EQ(owner->m_Results[0], std::make_pair(1, 11));
    EXPECT_TRUE(hiddenFirst);
    // A question asked while it fades out is shown at once.
    EXPECT_EQ(m_Controller->ShowSysDlg(owner, 3, u"Next", 12), m_Dialog);
    EXPECT_TRUE(m_Dialog->IsShown());
    EXPECT_EQ(m_Dialog->GetCookie(), 12);
}

// Without an owner the controller hears the answer: the first button of the quit and notice
// types ends the interface; another button does not.
TEST_F(DSysDlgTest, AnOwnerlessOkOfTypeZeroOrOneQuits)
{
    (void)m_Controller->ShowSysDlg(nullptr, 1, u"Quit?", 1);
    ClickButton(1);
    EXPECT_TRUE(m_Controller->IsThreadRunning()) << "No does not quit";
    EXPECT_NE(m_Controller->GetState(), DMMIHandler::msQuitting);
    // The disconnection notice is type 2 with cookie 1: its Ok quits.
    (void)m_Controller->PostMMIMessage(mwmDisconnected, 0, 0);
    Pump();
    ASSERT_TRUE(m_Dialog->IsShown());
    EXPECT_EQ(m_Dialog->GetCookie(), 1);
    ReleaseTextures();
    ClickButton(0);
    EXPECT_TRUE(WaitForThreadEnd());
}

// The shipped "SysDlg ..." sections: a dialog with its text window and three buttons, laid
// out across its middle.
TEST_F(DSysDlgSampleTest, TheShippedSectionsMakeTheDialog)
{
    auto* dialog = dynamic_cast<DSysDlg*>(m_Controller->CreateWndFromDat(u"SysDlg Window", m_Desktop, 0));
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->GetTextWindow(), nullptr);
    for (int32_t i = 0; i < DSysDlg::c_ButtonCount; ++i)
        ASSERT_NE(dialog->GetButton(i), nullptr);
    ASSERT_EQ(m_Controller->ShowSysDlg(nullptr, 2, u"Disconnected", 1), dialog);
    const int32_t width = dialog->GetRect().m_Right - dialog->GetRect().m_Left;
    const TGfxRect ok = dialog->GetButton(0)->GetRect();
    const TGfxRect cancel = dialog->GetButton(1)->GetRect();
    EXPECT_EQ(ok.m_Left, (width - 2 * (96 + 4)) / 2 + 2);
    EXPECT_EQ(cancel.m_Left, ok.m_Right + 4);
    EXPECT_FALSE(dialog->GetButton(2)->IsVisible());
}
