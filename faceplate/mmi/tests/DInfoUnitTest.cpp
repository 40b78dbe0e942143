/*
 * Drives the unit information screen through selection changes and button notifications, and
 * checks which windows it shows, what its buttons do and how it is drawn. Each test calls Begin
 * first, which starts the fixture and finds or makes the screen, a dialog and the command bar. The
 * test then creates elements, puts them into the controller's selection, refreshes, and reads the
 * outcome from the screen, the bar and the controller's armed action. Transitions advance only as
 * the test moves its clock and calls Update. The last test runs on OpenGL and compares a rendered
 * frame with a stored picture.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "faceplate/graphics/device/tests/GlFrameTestSupport.h"
#include "faceplate/mmi/DHiveUnit.h"
#include "faceplate/mmi/DInfoUnit.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DDragButton.h"
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/controls/DStatusBar.h"
#include "faceplate/mmi/tests/MMIGlTestSupport.h"
#include "faceplate/mmi/tests/TInfoPanelFixture.h"

namespace
{
// The "Info Screen" made by the window factory on the game desktop, beside a plain "Info
// Dialog" and the "Hive Unit Window" as the window set has them.
class DInfoUnitTest : public TInfoPanelFixture
{
protected:
    // A failed assertion here returns from this method only, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE. Without that a test would go on with m_Info still null.
    void Begin(bool openGl)
    {
        // The plain start reports failure by its result, the OpenGL start by fatal assertions of
        // its own, hence the two forms.
        if (!openGl)
            ASSERT_TRUE(Start());
        else
            ASSERT_NO_FATAL_FAILURE(StartOnOpenGlWithSampleTextures());
        // The window set's own windows when it made them.
        m_Dialog = Top(u"Info Dialog");
        // The tests only show and hide the dialog, so a bare window under the same name is enough.
        if (!m_Dialog)
            m_Dialog = Plain(u"Info Dialog");
        m_CommandBar = Top(u"Hive Unit Window");
        // A bare window would not do here, because the first test casts the command bar to
        // DHiveUnit.
        if (!m_CommandBar)
            m_CommandBar = m_Controller->CreateWndFromDat(u"Hive Unit Window", nullptr, 0);
        // The null left on the OpenGL path makes the creation further down run even when the
        // desktop already has such a screen. A window of that name but of another class gives null
        // too.
        m_Info = openGl ? nullptr : dynamic_cast<DInfoUnit*>(Top(u"Info Screen"));
        // Drawn alone: a screen of its own made with the textures loaded here.
        if (openGl)
            for (DWnd* child : m_Controller->GetGameDesktop()->GetChildren())
                (void)child->Hide();
        if (!m_Info)
            m_Info = dynamic_cast<DInfoUnit*>(m_Controller->CreateWndFromDat(u"Info Screen", nullptr, 0));
        // Catches a factory that returned nothing as well as one that returned another class,
        // since the cast gives null for both.
        ASSERT_NE(m_Info, nullptr);
        (void)m_Dialog->Hide();
    }
    // Looks at the direct children of the desktop only and returns the first with that name, or
    // null, which Begin takes as the sign to make the window itself.
    DWnd* Top(const char16_t* name)
    {
        for (DWnd* child : m_Controller->GetGameDesktop()->GetChildren())
            if (child->GetName() == name)
                return child;
        return nullptr;
    }
    // A failed Create is recorded as a test failure but does not end the test, and the window is
    // returned either way, so the result is not null.
    DWnd* Plain(const char16_t* name)
    {
        auto* window = new DWnd();
        const TGfxRect where{0, 0, 10, 10};
        EXPECT_TRUE(window->Create(name, DS_ENABLED, &where, nullptr, 0));
        return window;
    }
    // The selection has to be in place before the refresh, which works from it. The windows can be
    // checked as soon as this returns.
    void Refresh(std::initializer_list<CBaseElement*> elements)
    {
        Select(elements);
        m_Controller->RefreshSelectionInfo(true);
    }

    DInfoUnit* m_Info = nullptr;  // owned by the desktop
    // Hidden at the end of Begin, so a test that needs it open has to show it.
    DWnd* m_Dialog = nullptr;
    DWnd* m_CommandBar = nullptr;
};
}  // namespace

// One screen goes through all rows in turn, so each row also checks the change from the row
// before. The repeated hero shows that a second refresh of the same selection keeps everything
// open, and the foreign unit that the bar is let go after five bound rows.
TEST_F(DInfoUnitTest, TheSelectionDecidesTheExpandedScreenTheCommandBarAndTheSideWindows)
{
    ASSERT_NO_FATAL_FAILURE(Begin(false));
    CHeroUnit* hero = Element<CHeroUnit>(0x6400, CHeroUnit::c_ElementType, m_Client);
    CRaceUnit* race = Element<CRaceUnit>(0x6401, CRaceUnit::c_ElementType, m_Client);
    CUnitElement* theirs = Element<CUnitElement>(0x7400, CUnitElement::c_ElementType, m_Rival);
    CTraderUnit* trader = Element<CTraderUnit>(0x6402, CTraderUnit::c_ElementType, m_Client);
    auto* bar = dynamic_cast<DHiveUnit*>(m_CommandBar);
    ASSERT_NE(bar, nullptr);
    struct TCase
    {
        const char* m_Name;
        std::vector<CBaseElement*> m_Selection;
        // What each window should show after the refresh. m_Expanded stands for both the
        // permission to expand and the expanded part being visible, m_CommandBar for both the
        // binding and the bar being visible.
        bool m_Expanded, m_CommandBar, m_Inventory, m_Skills;
        CBaseElement* m_Bound;  // the unit the command bar shows, when it shows
    };
    // The hero with a second element keeps the command bar on the hero, the first in the
    // selection, but loses the expanded screen that the hero has alone. The trader is the one row
    // with an inventory and no skills.
    const TCase cases[] = {
        {"a lone own hero", {hero}, true, true, true, true, hero},
        {"the same hero again", {hero}, true, true, true, true, hero},
        {"an own race unit", {race}, false, true, true, true, race},
        {"an own trader", {trader}, false, true, true, false, trader},
        {"the hero with a second element", {hero, race}, false, true, true, true, hero},
        {"a foreign unit", {theirs}, false, false, false, false, nullptr},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        Select({});
        int32_t count = 0;
        // The reference reaches the controller's own selection, so the ids are written in place.
        // The count handed back is not used, because the new size is set after the loop and before
        // the refresh.
        auto& selection = m_Controller->EditSelection(count);
        for (size_t i = 0; i < c.m_Selection.size(); ++i)
            selection[i] = c.m_Selection[i]->GetUniqueID();
        m_Controller->SetSelectionCount(int32_t(c.m_Selection.size()));
        m_Controller->RefreshSelectionInfo(true);
        EXPECT_TRUE(m_Info->IsVisible());
        // Permission and visibility are checked apart: the expanded part is expected to be open as
        // soon as it is allowed, without a click.
        EXPECT_EQ(m_Info->IsExpandedAllowed(), c.m_Expanded);
        EXPECT_EQ(m_Info->GetExpanded()->IsVisible(), c.m_Expanded);
        EXPECT_EQ(m_Info->IsCommandBarBound(), c.m_CommandBar);
        EXPECT_EQ(bar->IsVisible(), c.m_CommandBar);
        // Null only in the foreign row, where the bar is hidden and has no unit to compare.
        if (c.m_Bound)
        {
            EXPECT_EQ(bar->GetUnit(), c.m_Bound->GetUniqueID());
            // A trader trades where another unit attacks.
            const bool trades = c.m_Bound == trader;
            EXPECT_EQ(bar->GetButton(DHiveUnit::hsTrade)->IsVisible(), trades);
            EXPECT_EQ(bar->GetButton(DHiveUnit::hsAttack)->IsVisible(), !trades);
        }
        EXPECT_EQ(m_Info->GetInventoryWindow()->IsVisible(), c.m_Inventory);
        EXPECT_EQ(m_Info->GetSkillsWindow()->IsVisible(), c.m_Skills);
    }
    // Nothing selected hides the screen with its side windows.
    Refresh({});
    EXPECT_FALSE(m_Info->IsVisible());
    EXPECT_FALSE(m_Info->GetInventoryWindow()->IsVisible());
    EXPECT_FALSE(m_Info->GetNameWindow()->IsVisible());
}

// Goes through one full cycle: open, wait out the transition, close, then cut the closing short by
// hiding and showing the window.
TEST_F(DInfoUnitTest, TheExpandedScreenOpensAndClosesWithTheButtonsFollowingAfterFiveUpdates)
{
    ASSERT_NO_FATAL_FAILURE(Begin(false));
    CHeroUnit* hero = Element<CHeroUnit>(0x6410, CHeroUnit::c_ElementType, m_Client);
    Refresh({hero});
    DButton* maximize = m_Info->GetMaximizeButton();
    DButton* minimize = m_Info->GetMinimizeButton();
    // The click is delivered by calling OnNotify directly, so the button is enabled by hand first.
    // The check after the click then shows that the handler itself disabled it.
    maximize->Enable(true, true);
    m_Info->OnNotify(maximize, DButton::c_ClickEvent, 0);
    EXPECT_FALSE(maximize->IsEnabled()) << "disabled while the screen opens";
    EXPECT_TRUE(m_Info->IsExpanding());
    EXPECT_TRUE(m_Info->GetExpanded()->IsVisible());
    // A second press inside the transition does nothing.
    m_Info->OnNotify(maximize, DButton::c_ClickEvent, 0);
    EXPECT_TRUE(m_Info->IsExpanding());
    // Taken while the transition is running, so the later comparison of the top edge covers the
    // updates and not only the click.
    const TGfxRect where = m_Info->GetRect();
    // The loop may run one turn more than c_TransitionSteps. A transition that never ends
    // therefore fails the check after the loop instead of hanging the test, and one that ends
    // early leaves the loop early.
    for (int32_t i = 0; i < DInfoUnit::c_TransitionSteps + 1 && m_Info->IsExpanding(); ++i)
    {
        m_Clock.Advance(100);
        (void)m_Info->Update();
    }
    EXPECT_FALSE(m_Info->IsExpanding());
    // The flag is read directly because the button is hidden by now; what counts is the state it
    // keeps for its next showing.
    EXPECT_NE(maximize->GetFlags() & DS_ENABLED, 0u) << "enabled, to come back so when shown";
    EXPECT_FALSE(maximize->IsVisible());
    EXPECT_TRUE(minimize->IsVisible());
    EXPECT_EQ(m_Info->GetRect().m_Top, where.m_Top) << "the window stays in its place";

    // Closing hides the expanded part and swaps the two buttons within the click, although
    // IsRestoring still reports a running transition.
    m_Info->OnNotify(minimize, DButton::c_ClickEvent, 0);
    EXPECT_FALSE(m_Info->GetExpanded()->IsVisible());
    EXPECT_FALSE(minimize->IsVisible());
    EXPECT_TRUE(maximize->IsVisible());
    EXPECT_TRUE(m_Info->IsRestoring());
    // Showing the hidden window ends the transition at once.
    (void)m_Info->DWnd::Hide();
    (void)m_Info->SetVisible(true);
    // No Update has run since the click. The base class Hide, called by its qualified name to pass
    // over an override, and then SetVisible are enough to end the transition and enable the
    // maximize button.
    EXPECT_FALSE(m_Info->IsRestoring());
    EXPECT_TRUE(maximize->IsEnabled());
}

// The add button is pressed once with the dialog open and once with it closed, so the same click
// shows both outcomes. The last part moves on to two units to follow the focus.
TEST_F(DInfoUnitTest, WithTheElementDialogOpenOnlyTheInventoryExpandButtonWorks)
{
    ASSERT_NO_FATAL_FAILURE(Begin(false));
    CTransportUnit* transport = Element<CTransportUnit>(0x6420, CTransportUnit::c_ElementType, m_Client);
    CUnitElement* first = Element<CUnitElement>(0x6421, CUnitElement::c_ElementType, m_Client);
    CUnitElement* second = Element<CUnitElement>(0x6422, CUnitElement::c_ElementType, m_Client);
    Refresh({transport});
    (void)m_Dialog->Show();
    // Kept so that the second press can be shown to bring the window back to the same left edge.
    const TGfxRect open = m_Info->GetInventoryWindow()->GetRect();
    m_Info->OnNotify(m_Info->GetAddButton(), DButton::c_ClickEvent, 0);
    EXPECT_EQ(m_Controller->GetAction().Verb, AI_VERB_NONE);
    // A refused press must not leave the button down, which would show an action that was not
    // armed.
    EXPECT_FALSE(m_Info->GetAddButton()->IsDown());
    // The button is a toggle, and the inventory starts expanded: the first press collapses it and
    // moves it sideways, the second puts it back.
    m_Info->OnNotify(m_Info->GetInventoryExpand(), DButton::c_ClickEvent, 0);
    EXPECT_FALSE(m_Info->IsInventoryExpanded());
    EXPECT_NE(m_Info->GetInventoryWindow()->GetRect().m_Left, open.m_Left) << "collapsed aside";
    m_Info->OnNotify(m_Info->GetInventoryExpand(), DButton::c_ClickEvent, 0);
    EXPECT_EQ(m_Info->GetInventoryWindow()->GetRect().m_Left, open.m_Left);

    // Closed, the add button arms loading; a cell click makes its element the focus.
    (void)m_Dialog->Hide();
    m_Info->OnNotify(m_Info->GetAddButton(), DButton::c_ClickEvent, 0);
    EXPECT_EQ(m_Controller->GetAction().Verb, 45);
    EXPECT_TRUE(m_Info->GetAddButton()->IsDown());
    // Ends the armed loading before the selection changes, so it cannot carry over into the cell
    // checks.
    m_Controller->CancelAction();
    Refresh({first, second});
    // With several elements selected the focus starts on the first. Cells count from 0 in
    // selection order, so the click on cell 1 moves it to the second unit.
    EXPECT_EQ(m_Info->GetMultiElement(), first->GetUniqueID());
    m_Info->OnNotify(m_Info->GetCell(1).m_Button, DButton::c_ClickEvent, 0);
    EXPECT_EQ(m_Info->GetMultiElement(), second->GetUniqueID());
    EXPECT_EQ(m_Info->GetCell(1).m_Row->GetBackColor(), DInfoElementPanel::c_FocusCellColour);
    EXPECT_EQ(m_Info->GetCurrentID(), second->GetUniqueID()) << "the focus element's sections";
}

TEST_F(DInfoUnitTest, ASkillWithoutRangeActsAtOnceAndAClickOnAVanishedElementIsIgnored)
{
    ASSERT_NO_FATAL_FAILURE(Begin(false));
    CRaceUnit* unit = Element<CRaceUnit>(0x6430, CRaceUnit::c_ElementType, m_Client);
    unit->SetCharAttributeUnchecked(19, 1);
    Refresh({unit});
    DButton* skill = m_Info->GetSkillButton(0);
    // Enabled by hand, so the outcome rests on the click handler and not on what the refresh
    // decided about the button.
    skill->Enable(true, true);
    m_Info->OnNotify(skill, DButton::c_ClickEvent, 0);
    EXPECT_FALSE(skill->IsDown()) << "the buttons are released once the skill is applied";
    EXPECT_EQ(m_Controller->GetAction().Verb, AI_VERB_NONE);

    // The unit goes between the refresh and the click: logged and ignored, no stop.
    m_Controller->SetSelectionCount(2);
    int32_t count = 0;
    auto& selection = m_Controller->EditSelection(count);
    // No element in this test is made with these ids, so looking them up has to find nothing.
    selection[0] = TUniqueID{0x9990, 0};
    selection[1] = TUniqueID{0x9991, 0};
    m_Controller->RefreshSelectionInfo(true);
    m_Info->OnNotify(skill, DButton::c_RightPressEvent, 0);
    // At least one error rather than exactly one, which leaves room for the refresh of the missing
    // elements to log as well.
    EXPECT_GE(LogCount("Recoverable error."), 1u);
}

TEST_F(DInfoUnitTest, AnOwnRaceUnitIsDrawnWithItsPortraitNameBarsSlotsAndSkillButtons)
{
    ASSERT_NO_FATAL_FAILURE(Begin(true));
    CRaceUnit* unit = Element<CRaceUnit>(0x6440, CRaceUnit::c_ElementType, m_Client, nullptr, u"Corin");
    // Fixed values, because whatever the screen draws from them has to match the stored picture. A
    // change here calls for a new reference picture.
    unit->StoreShortAttribute(1, 80);
    unit->StoreShortAttribute(2, 60);
    unit->StoreShortAttribute(6, 40);
    unit->StoreShortAttribute(7, 10);
    unit->StoreShortAttribute(3, 9);
    unit->SetCharAttributeUnchecked(8, 6);
    unit->SetCharAttributeUnchecked(10, 4);
    unit->SetCharAttributeUnchecked(12, 2);
    unit->SetCharAttributeUnchecked(19, 2);
    unit->SetCharAttributeUnchecked(11, 1);
    for (uint32_t i = 0; i < 2; ++i)
        (void)Element<CItemElement>(0x6450 + i, CItemElement::c_ElementType, m_Client, unit);
    // No refresh here: the screen is shown and filled directly. A null element must not hide it
    // while the selection holds a unit.
    Select({unit});
    (void)m_Info->Show();
    m_Info->SetElement(nullptr);
    ASSERT_TRUE(m_Info->IsVisible());
    EXPECT_EQ(m_Info->GetNameField()->GetText(), m_Controller->GetElementName(unit));
    // The picture is the screen alone; the command bar it binds has its own test.
    EXPECT_TRUE(m_CommandBar->IsVisible());
    (void)m_CommandBar->Hide();

    const auto [screenWidth, screenHeight] = m_Controller->GetScreenSize();
    const uint32_t width = screenWidth, height = screenHeight;
    std::vector<uint32_t> pixels;
    // The frame is cleared to this colour, and the checks below take a pixel that still has it as
    // one nothing was drawn on.
    ASSERT_TRUE(RenderFramePixels(*m_Controller, width, height, 0xFF406080, pixels));
    const std::filesystem::path written = std::filesystem::path(QV_TEST_OUTPUT) / "DInfoUnitTest-unit.png";
    // Written before the pixels are checked, so the picture is there to look at when a check
    // fails.
    ASSERT_TRUE(WriteTestPicture(written, pixels, width, height));

    // Pixels lie row by row from the top-left corner of the screen coordinates. The mask drops the
    // top byte, so colours are compared without their alpha.
    const auto at = [&](int32_t x, int32_t y) { return pixels[size_t(y) * width + size_t(x)] & 0xFFFFFF; };
    const TGfxRect panel = m_Info->GetScreenRect(false);
    // Fatal, because the loop below uses the panel's coordinates as indexes, and a panel reaching
    // past the frame would read the wrong row or beyond the vector.
    ASSERT_LE(panel.m_Right, int32_t(width));
    ASSERT_LE(panel.m_Bottom, int32_t(height));
    EXPECT_EQ(at(5, 5), 0x406080u) << "the view beside the screen";
    size_t changed = 0;
    for (int32_t y = panel.m_Top; y < panel.m_Bottom; ++y)
        for (int32_t x = panel.m_Left; x < panel.m_Right; ++x)
            changed += at(x, y) != 0x406080u ? 1 : 0;
    // More than half of the panel must differ from the background. A panel of 200 by 100 has 20000
    // pixels and needs at least 10001 changed ones.
    EXPECT_GT(changed, size_t((panel.m_Right - panel.m_Left) * (panel.m_Bottom - panel.m_Top)) / 2) << "the panel";

    // The limit passed along is a thousandth of all channels: a frame of 1000 by 500 has 2000000
    // of them and gets a limit of 2000.
    const std::filesystem::path reference =
        std::filesystem::path(QV_SOURCE_DIR) / "faceplate/mmi/tests/data/DInfoUnitTest-unit.png";
    // The limit counts the channels of every pixel, alpha too.
    ExpectNearReference(written, reference, size_t(width) * height * 4 / 1000);
}
