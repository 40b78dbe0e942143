/*
 * Checks how the controller turns sections of a window data file into rectangles, flags, fonts and
 * finished windows. Each test writes its own sections and starts the interface through
 * StartWith(), because the data has to be loaded before anything can be made from it. Rectangles
 * are read on their own first, with worked results for edges, scaling and overflow; windows are
 * then created by section name and compared with the keys they came from. Bad data has two
 * outcomes: ReadRect() answers null, while creating a window or demanding its rectangle stops the
 * program.
 */
#include <gtest/gtest.h>
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/controls/DStatusBar.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "groundwork/config/CConfiguration.h"

namespace
{
// The factory over a MMI/MMIWnd.dat of the test's own, on a 640 x 480 screen designed at
// 512 x 384 (a factor of 1.25 both ways).
class DWndFactoryTest : public TMMIFixture
{
protected:
    void SetUp() override
    {
        TMMIFixture::SetUp();
        // Death tests fork the process, and a fork keeps only the calling thread. This style runs
        // the test binary anew for each death test, which suits a fixture that has started an
        // interface.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    // The general section carries the design size; a test passes an empty one to go without it.
    // The file must be written and added before Start(), and m_Parent can be set up only
    // afterwards.
    void StartWith(const std::string& sections,
                   const std::string& general = "[General]\nloc_left=0\nloc_top=0\nloc_right=512\nloc_bottom=384\n")
    {
        WriteDataFile("MMI/MMIWnd.dat", general + sections);
        ASSERT_TRUE(m_Core.GetConfiguration()->AddIniFile("../DataFiles/MMI/MMIWnd.dat"));
        ASSERT_TRUE(Start());
        m_Parent.InitDesktop(u"Parent", TGfxRect{0, 0, 200, 100});
    }
    void TearDown() override
    {
        // The parent and the windows made under it go first, while the controller still exists.
        m_Parent.Destroy();
        TMMIFixture::TearDown();
    }
    DWnd m_Parent;
};

bool Same(const TGfxRect& a, const TGfxRect& b)
{
    return a.m_Left == b.m_Left && a.m_Top == b.m_Top && a.m_Right == b.m_Right && a.m_Bottom == b.m_Bottom;
}
}  // namespace

TEST_F(DWndFactoryTest, ReadRectCountsFromEdgesAndScalesByTheDesignSize)
{
    // A negative coordinate counts back from the far edge, and a missing right or bottom is made
    // up from the width or height. The r_rel key picks what is scaled: 1 the position only, 2
    // position and size, 3 the position with the unscaled size centred in the scaled one. A result
    // that is still negative, incomplete or too large for 32 bits gives no rectangle.
    StartWith("[FromRight]\nr_left=-10\nr_top=5\nr_width=8\nr_height=4\n"
              "[RightZero]\nr_left=0\nr_top=0\nr_right=0\nr_bottom=0\n"
              "[Sized]\nr_left=10\nr_top=20\nr_right=30\nr_width=99\nr_height=7\n"
              "[Rel2]\nr_rel=2\nr_left=0\nr_top=0\nr_width=100\nr_height=40\n"
              "[Rel1]\nr_rel=1\nr_left=-50\nr_top=100\nr_width=20\nr_height=10\n"
              "[Rel3]\nr_rel=3\nr_left=100\nr_top=100\nr_width=40\nr_height=40\n"
              "[Incomplete]\nr_left=10\nr_top=10\n"
              "[Negative]\nr_left=10\nr_top=-1000\nr_width=5\nr_height=5\n"
              "[Large]\nr_rel=2\nr_left=0\nr_top=0\nr_right=10000000\nr_bottom=10000000\n"
              "[Huge]\nr_rel=2\nr_left=0\nr_top=0\nr_right=2000000000\nr_bottom=2000000000\n");
    struct TCase
    {
        const char* m_Name;
        const char* m_Section;
        bool m_WithParent;
        bool m_Valid;
        TGfxRect m_Rect;
    };
    // On a screen 640 wide, a left of -10 gives 630. For rel 3, 100 and 40 scale to 125 and 50,
    // whose centre is 150, and half of the unscaled 40 to each side gives 130 to 170. Right 0
    // means the far edge: 640 on the screen, but 201 in a parent 200 wide. For the huge case,
    // 2000000000 x 640 / 512 is 2500000000, above the 32-bit limit of 2147483647.
    const TCase cases[] = {
        {"left -10 in a parent 200 wide", "FromRight", true, true, {190, 5, 198, 9}},
        {"left -10 on the screen", "FromRight", false, true, {630, 5, 638, 9}},
        {"right 0 in a parent 200 wide", "RightZero", true, true, {0, 0, 201, 101}},
        {"right 0 on the screen", "RightZero", false, true, {0, 0, 640, 480}},
        {"width only when right is missing", "Sized", false, true, {10, 20, 30, 27}},
        {"rel 2 scales the size", "Rel2", false, true, {0, 0, 125, 50}},
        {"rel 1 keeps a left from the edge and scales the top", "Rel1", false, true, {590, 125, 610, 135}},
        {"rel 3 centres on the scaled size", "Rel3", false, true, {130, 130, 170, 170}},
        {"incomplete", "Incomplete", false, false, {}},
        {"negative", "Negative", false, false, {}},
        // 1e7 x 640 passes 32 bits only while multiplying.
        {"large coordinates scale in 64 bits", "Large", false, true, {0, 0, 12500000, 12500000}},
        {"scaled beyond 32 bits", "Huge", false, false, {}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        std::unique_ptr<TGfxRect> rect = m_Controller->ReadRect(c.m_Section, "r", c.m_WithParent ? &m_Parent : nullptr);
        // Fatal, because the comparison below makes sense only when the presence of the rectangle
        // is as expected.
        ASSERT_EQ(rect != nullptr, c.m_Valid);
        if (rect)
        {
            EXPECT_TRUE(Same(*rect, c.m_Rect)) << rect->m_Left << "," << rect->m_Top << "," << rect->m_Right << ","
                                               << rect->m_Bottom;
        }
    }
}

TEST_F(DWndFactoryTest, WithoutADesignSizeRectanglesStayUnscaled)
{
    StartWith("[Rel2]\nr_rel=2\nr_left=8\nr_top=4\nr_width=100\nr_height=40\n",
              "");
    // Without the general section the design size is 0 by 0 and no factor can be formed, so rel 2
    // falls back to plain sums: 8 + 100 = 108 and 4 + 40 = 44. The fallback is logged.
    EXPECT_EQ(m_Controller->GetDesignSize(), std::make_pair(0, 0));
    std::unique_ptr<TGfxRect> rect = m_Controller->ReadRect("Rel2", "r", nullptr);
    ASSERT_NE(rect, nullptr);
    EXPECT_TRUE(Same(*rect, TGfxRect{8, 4, 108, 44}));
    EXPECT_EQ(LogCount("is left unscaled"), 1u);
}

TEST_F(DWndFactoryTest, FlagsLayoutAndFontComeFromSubstrings)
{
    StartWith("");
    // The two results share only bit 0x2, which is DS_VISIBLE; 0x10 comes from DS_ENABLED and
    // 0x100 from DS_SHOWBACK. Unknown words add nothing, and separators do not matter.
    EXPECT_EQ(DMMIHandler::ParseStyleFlags("DS_VISIBLE|DS_ENABLED"), 0x12u);
    EXPECT_EQ(DMMIHandler::ParseStyleFlags("DS_VISIBLE DS_SHOWBACK junk DS_NOSUCH"), 0x102u);
    EXPECT_EQ(DMMIHandler::ParseStyleFlags("ERR"), 0u);
    // DT_LEFT is 0, so the sum is DT_VCENTER 0x4 and DT_WORDBREAK 0x10.
    EXPECT_EQ(DMMIHandler::ParseTextLayout("DT_LEFT|DT_VCENTER|DT_WORDBREAK"), 0x14u);
    // Both words occur in the text, and bold takes precedence over small. A text with no known
    // word gives -2.
    EXPECT_EQ(m_Controller->ParseFontChoice("Small Bold"), m_Controller->GetFont(DMMIHandler::mfBold));
    EXPECT_EQ(m_Controller->ParseFontChoice("Big"), m_Controller->GetFont(DMMIHandler::mfBig));
    EXPECT_EQ(m_Controller->ParseFontChoice("Regular"), -2);
}

TEST_F(DWndFactoryTest, ASectionBecomesAWindowWithItsKeys)
{
    StartWith("[Panel]\ntype=DWnd\nflags=DS_VISIBLE|DS_ENABLED|DS_SHOWTEXT|DS_RENDERTARGET|DS_REND2TEXTR\n"
              "loc_left=10\nloc_top=20\nloc_width=100\nloc_height=50\ntext=Some Key\nhint=Hint Key\n"
              "help=HelpTopic\nShowHelp=1\nDifferentTexturePos=1\nDiffTextLeft=300\nDiffTextTop=200\n"
              "textPosition=DT_RIGHT|DT_BOTTOM\nfont=Small\n");
    DWnd* panel = m_Controller->CreateWndFromDat(u"Panel", nullptr, 0);
    ASSERT_NE(panel, nullptr);
    // A null parent stands for the game desktop.
    EXPECT_EQ(panel->GetParent(), m_Controller->GetGameDesktop());
    EXPECT_EQ(panel->GetName(), u"Panel");
    EXPECT_TRUE(Same(panel->GetRect(), TGfxRect{10, 20, 110, 70}));
    EXPECT_EQ(panel->GetFlags(), uint32_t(DS_VISIBLE | DS_ENABLED | DS_SHOWTEXT | DS_RENDERTARGET | DS_REND2TEXTR));
    EXPECT_EQ(panel->GetText(), u"Some Key") << "a missing text shows its key";
    // The keys cross over here: the hint key fills the help text, while the help key is what
    // GetEventString() returns for a point inside the window, such as 15, 25.
    EXPECT_EQ(panel->GetHelpText(), u"Hint Key");
    EXPECT_EQ(panel->GetEventString(15, 25), u"HelpTopic");
    EXPECT_EQ(panel->GetTexturePos(), std::make_pair(300, 200));
    // DT_RIGHT is 2 and DT_BOTTOM is 8, together 0xA.
    EXPECT_EQ(panel->GetTextFormat(), 0xAu);
    EXPECT_EQ(panel->GetFont(), m_Controller->GetFont(DMMIHandler::mfSmall));
}

TEST_F(DWndFactoryTest, AMissingSectionOrAnUnknownTypeStops)
{
    StartWith("[Odd]\ntype=DNoSuchWindow\nflags=DS_VISIBLE\n");
    // The expected message is a regular expression, hence the escaped brackets. A missing section
    // fails at the check of its type text; a section with an unknown type gets past that and fails
    // for want of a window.
    EXPECT_DEATH((void)m_Controller->CreateWndFromDat(u"Not There", nullptr, 0),
                 "zq_strcmp\\(wndTypeW.data\\(\\),err.data\\(\\)\\)!=0");
    EXPECT_DEATH((void)m_Controller->CreateWndFromDat(u"Odd", nullptr, 0), "stopped on an assertion: res");
    // The section exists but has no loc keys. ReadRect() would answer null for it, whereas
    // GetRect() insists on a rectangle.
    EXPECT_DEATH((void)m_Controller->GetRect(u"Odd", u"loc"), "pos!=NULL");
}

TEST_F(DWndFactoryTest, LabelsStatusBarsAndInputBoxesAreMadeWithTheirKeys)
{
    StartWith("[Caption]\ntype=DLabel\nflags=DS_VISIBLE|DS_ENABLED|DS_SHOWTEXT\nloc_left=0\nloc_top=0\n"
              "loc_width=80\nloc_height=20\ntext=Caption Key\n"
              "[Gold]\ntype=DValueLabel\nflags=DS_VISIBLE|DS_SHOWTEXT|DS_SHOWBACK|DS_NOTEXTURE\nloc_left=4\n"
              "loc_top=8\nloc_width=100\nloc_height=16\nIndent=60\ntextPosition=DT_RIGHT\n"
              "[Life]\ntype=DStatusBar\nflags=DS_VISIBLE|DS_SHOWBACK|DS_NOTEXTURE\nloc_left=10\nloc_top=20\n"
              "loc_width=50\nloc_height=4\nAlignPos=sbaTop\ncolorFull=0xFF30D040\ncolorLow=0xFFE03020\n"
              "[Mana]\ntype=DStatusBar\nflags=DS_VISIBLE|DS_SHOWBACK|DS_NOTEXTURE\nloc_left=10\nloc_top=30\n"
              "loc_width=50\nloc_height=4\nAlignPos=sbaSideways\n"
              "[Name]\ntype=DInputBox\nflags=DS_VISIBLE|DS_ENABLED|DS_SHOWTEXT\nloc_left=0\nloc_top=40\n"
              "loc_width=120\nloc_height=20\n");
    DWnd* caption = m_Controller->CreateWndFromDat(u"Caption", &m_Parent, 0);
    ASSERT_NE(dynamic_cast<DLabel*>(caption), nullptr);
    EXPECT_TRUE(caption->IsEnabled()) << "the section's flags enable it";
    EXPECT_EQ(caption->GetText(), u"Caption Key");

    auto* gold = dynamic_cast<DValueLabel*>(m_Controller->CreateWndFromDat(u"Gold", &m_Parent, 0));
    ASSERT_NE(gold, nullptr);
    ASSERT_NE(gold->GetValueLabel(), nullptr);
    EXPECT_TRUE(Same(gold->GetRect(), TGfxRect{4, 8, 104, 24}));
    // The value label is placed in the coordinates of its own window, 100 by 16: it starts at the
    // indent of 60 and runs to the right edge.
    EXPECT_TRUE(Same(gold->GetValueLabel()->GetRect(), TGfxRect{60, 0, 100, 16})) << "from the indent";
    EXPECT_FALSE(gold->GetValueLabel()->GetFlags() & DS_SHOWBACK);
    EXPECT_EQ(gold->GetTextFormat(), 2u) << "the layout is the caption's";
    // The value label keeps 4, DT_VCENTER, although the section asks for DT_RIGHT; that key
    // reaches the caption alone.
    EXPECT_EQ(gold->GetValueLabel()->GetTextFormat(), 4u);

    auto* life = dynamic_cast<DStatusBar*>(m_Controller->CreateWndFromDat(u"Life", &m_Parent, 0));
    ASSERT_NE(life, nullptr);
    EXPECT_EQ(life->GetAlignment(), DStatusBar::sbaTop);
    // The order is full, medium, low. The section has no medium colour, so the full one is used
    // twice.
    EXPECT_EQ(life->GetColours(), (std::array<uint32_t, 3>{0xFF30D040, 0xFF30D040, 0xFFE03020}))
        << "the medium colour from the full one";
    EXPECT_TRUE(Same(life->GetFullRect(), life->GetRect()));
    auto* mana = dynamic_cast<DStatusBar*>(m_Controller->CreateWndFromDat(u"Mana", &m_Parent, 0));
    ASSERT_NE(mana, nullptr);
    // An alignment text that is not known falls back to the left instead of stopping, unlike an
    // unknown window type.
    EXPECT_EQ(mana->GetAlignment(), DStatusBar::sbaLeft) << "an unknown alignment";
    EXPECT_EQ(mana->GetColours()[0], DWnd::c_NoColour) << "the window's background colour";

    auto* name = dynamic_cast<DInputBox*>(m_Controller->CreateWndFromDat(u"Name", &m_Parent, 0));
    ASSERT_NE(name, nullptr);
    // Neither key is in the section, so 60 characters and a vertically centred text are the
    // defaults.
    EXPECT_EQ(name->GetMaxLength(), 60);
    EXPECT_EQ(name->GetTextFormat(), 4u);
}
