/*
 * Checks where the hint box opens, how it splits a long text, what it shows for an element and how
 * it looks when drawn. SetUp writes the window sections, registers the unit classes and creates
 * two players; each test then calls Begin, which starts the interface and has the factory make the
 * hint. After that a test calls ShowHint again and again on the same window and reads back its
 * lines, borders, bars and rank marks. Expected widths come from WidthOf, which measures with the
 * hint itself and so works only after Begin. Hostility is whatever the test last put into the
 * fixture's diplomacy table.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/graphics/device/tests/GlFrameTestSupport.h"
#include "faceplate/mmi/DHintWnd.h"
#include "faceplate/mmi/controls/DStatusBar.h"
#include "faceplate/mmi/tests/MMIGlTestSupport.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "groundwork/config/CConfiguration.h"
#include "rulebook/players/CContentPlayer.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/CUnitElement.h"

namespace
{
// A diplomacy table that answers one hostility for every pair.
class TFixedDiplomacy final : public CDiplomacy
{
public:
    TFixedDiplomacy() : CDiplomacy(nullptr) {}
    // Ignores both elements, so a test changes m_Hostility and the next ShowHint sees the new
    // value.
    int32_t GetHostility(CMapLocatedElement&, CMapLocatedElement&) override { return m_Hostility; }
    // The start value 0 lies below 128, the first value that the tests expect to give a hostile
    // border.
    int32_t m_Hostility = 0;
};

// A player named in code; the resource texts would name it otherwise.
class TNamedPlayer final : public CPlayerElement
{
public:
    TNamedPlayer(TUniqueID id, bool aiMirror) : CPlayerElement(id, aiMirror) {}
    std::u16string GetName() override { return m_Name; }
    // Empty until Player fills it in, after construction.
    std::u16string m_Name;
};

// The hint's sections as the sample window file has them.
constexpr const char* c_HintSections =
    "[General]\nloc_left=0\nloc_top=0\nloc_right=1024\nloc_bottom=768\n"
    "[Hint Window]\ntype=DHintWnd\nflags=DS_RENDERTARGET|DS_NOTEXTURE|DS_SHOWBACK\n"
    "loc_left=0\nloc_top=0\nloc_right=200\nloc_bottom=26\n"
    "[Hint Window Border]\ntype=DWnd\nflags=DS_RENDERTARGET|DS_VISIBLE|DS_NOTEXTURE|DS_SHOWBACK\n"
    "loc_left=0\nloc_top=0\nloc_right=1\nloc_bottom=1\n"
    "[Hint Rank0]\ntype=DWnd\nflags=DS_RENDERTARGET|DS_ALPHABLENDT|DS_SHOWBACK\n"
    "loc_left=0\nloc_top=0\nloc_right=15\nloc_bottom=15\n"
    "texNormal_left=0\ntexNormal_top=626\ntexNormal_right=15\ntexNormal_bottom=641\n"
    "[Hint Rank1]\ntype=DWnd\nflags=DS_RENDERTARGET|DS_ALPHABLENDT|DS_SHOWBACK\n"
    "loc_left=0\nloc_top=0\nloc_right=15\nloc_bottom=15\n"
    "texNormal_left=16\ntexNormal_top=626\ntexNormal_right=31\ntexNormal_bottom=641\n"
    "[Hint Rank2]\ntype=DWnd\nflags=DS_RENDERTARGET|DS_ALPHABLENDT|DS_SHOWBACK\n"
    "loc_left=0\nloc_top=0\nloc_right=15\nloc_bottom=15\n"
    "texNormal_left=32\ntexNormal_top=626\ntexNormal_right=47\ntexNormal_bottom=641\n"
    "[Hint Window Bar1 Back]\ntype=DWnd\nflags=DS_RENDERTARGET|DS_SHOWBACK\n"
    "loc_left=0\nloc_top=0\nloc_right=60\nloc_bottom=6\n"
    "texNormal_left=501\ntexNormal_top=278\ntexNormal_right=629\ntexNormal_bottom=290\n"
    "[Hint Window Bar2 Back]\ntype=DWnd\nflags=DS_RENDERTARGET|DS_SHOWBACK\n"
    "loc_left=0\nloc_top=0\nloc_right=60\nloc_bottom=6\n"
    "texNormal_left=501\ntexNormal_top=278\ntexNormal_right=629\ntexNormal_bottom=290\n"
    "[Hint Window Bar1]\ntype=DStatusBar\nflags=DS_RENDERTARGET|DS_VISIBLE|DS_SHOWBACK\n"
    "loc_left=1\nloc_top=1\nloc_right=59\nloc_bottom=5\n"
    "[Hint Window Bar2]\ntype=DStatusBar\nflags=DS_RENDERTARGET|DS_VISIBLE|DS_SHOWBACK\n"
    "loc_left=1\nloc_top=1\nloc_right=59\nloc_bottom=5\n";

// The hint window made by the factory from those sections, on an interface started by the
// test, with a client player, another content player and the unit classes registered.
class DHintWndTest : public TMMIFixture
{
protected:
    // The order matters: element classes are registered before elements of them are made, and the
    // window file is written before it is added to the configuration. Everything is in place
    // before Begin starts the interface.
    void SetUp() override
    {
        TMMIFixture::SetUp();
        EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
        // Each class names its parent's type, so the chain is registered from the top down:
        // fighting element, unit, race unit.
        types.RegisterElementClass(CFightingElement::c_ElementType, CMovingElement::c_ElementType,
                                   &ElementFactory<CFightingElement>, sizeof(CFightingElement), 0, "FightingElement",
                                   "", 0.f, nullptr, esPresent, false);
        types.RegisterElementClass(CUnitElement::c_ElementType, CFightingElement::c_ElementType,
                                   &ElementFactory<CUnitElement>, sizeof(CUnitElement), 0, "UnitElement", "", 0.f,
                                   nullptr, esPresent, false);
        types.RegisterElementClass(CRaceUnit::c_ElementType, CUnitElement::c_ElementType, &ElementFactory<CRaceUnit>,
                                   sizeof(CRaceUnit), 0, "RaceUnit", "", 0.f, nullptr, esPresent, false);
        // The content player's type is registered with the factory and size of the plain player
        // element. Player() sets this type by hand on the TNamedPlayer objects it makes.
        types.RegisterElementClass(CContentPlayer::c_ElementType, CPlayerElement::c_ElementType,
                                   &ElementFactory<CPlayerElement>, sizeof(CPlayerElement), 0, "ContentPlayer", "",
                                   0.f, nullptr, esPresent, true);
        WriteDataFile("MMI/MMIWnd.dat", c_HintSections);
        ASSERT_TRUE(m_Core.GetConfiguration()->AddIniFile("../DataFiles/MMI/MMIWnd.dat"));
        m_Client = Player(0x6000, u"Me");
        m_Core.m_ClientPlayerElement = m_Client;
        m_Other = Player(0x7000, u"Rival");
        // The core gets a plain pointer to a member of this fixture; TearDown has to take it back.
        m_Core.m_Diplomacy = &m_Diplomacy;
    }
    // The interface on the recording device, or on the OpenGL one headless; the hint made.
    void Begin(bool openGl)
    {
        if (!openGl)
            ASSERT_TRUE(Start());
        else
        {
            ASSERT_TRUE(StartOnOpenGl());
            m_Controller->SetDesktop(m_Controller->GetGameDesktop());
        }
        // The ASSERT macros leave only this function when they fail. Tests therefore wrap the call
        // in ASSERT_NO_FATAL_FAILURE, or they would go on with a null m_Hint.
        m_Hint = dynamic_cast<DHintWnd*>(m_Controller->CreateWndFromDat(u"Hint Window", nullptr, 0));
        ASSERT_NE(m_Hint, nullptr);
        // Read after the start, because the edge cases are worked out from the real screen size.
        const auto [width, height] = m_Controller->GetScreenSize();
        m_Width = int32_t(width);
        m_Height = int32_t(height);
    }
    // Clears both pointers before the base fixture takes the core down, so that nothing run during
    // that step can reach the test's diplomacy table or client player through them.
    void TearDown() override
    {
        m_Core.m_Diplomacy = nullptr;
        m_Core.m_ClientPlayerElement = nullptr;
        TMMIFixture::TearDown();
    }
    // Makes a player of the content player type, present and placed under the global root. The
    // parameter low is the element's id and must differ for each element in a test.
    CPlayerElement* Player(uint32_t low, const char16_t* name)
    {
        TNamedPlayer* player = Make<TNamedPlayer>(low);
        player->SetType(CContentPlayer::c_ElementType);
        player->SetStateAndTicking(esPresent);
        player->m_Name = name;
        m_Core.GetGlobalRoot()->InsertChild(*player, false);
        return player;
    }
    // T and type are given separately and must belong together, as SetType doesn't derive one from
    // the other. The unit is tied to its player twice, as owner and as child.
    template <class T>
    T* Unit(uint32_t low, uint8_t type, CPlayerElement& owner)
    {
        T* unit = Make<T>(low);
        unit->SetType(type);
        unit->SetStateAndTicking(esPresent);
        unit->SetOwner(&owner);
        owner.InsertChild(*unit, false);
        unit->SetElementName(u"Scout");
        // Attribute 1 is the maximum and 2 the current value, which is why the hint later reports
        // the pair (30, 50).
        unit->StoreShortAttribute(1, 50);  // life 30 of 50
        unit->StoreShortAttribute(2, 30);
        return unit;
    }
    // Measures with the hint's own font, so expected sizes follow the font in use and no pixel
    // width is fixed in the tests.
    int32_t WidthOf(const std::u16string& text)
    {
        std::pair<int32_t, int32_t> size{0, 0};
        (void)m_Hint->MeasureText(text, &size);
        return size.first;
    }

    TFixedDiplomacy m_Diplomacy;
    CPlayerElement* m_Client = nullptr;
    CPlayerElement* m_Other = nullptr;
    DHintWnd* m_Hint = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};
}  // namespace

// The box normally opens 32 pixels below the point and is 26 high, so y = 100 gives 132 to 158. At
// m_Height - 49 it still opens below; at m_Height - 10 it stands above, with its bottom edge on
// the point. Near the right edge it moves left until its right side is at m_Width - 1.
TEST_F(DHintWndTest, TheBoxOpensBelowTheMouseAboveItAtTheBottomAndEndsInsideTheRightEdge)
{
    ASSERT_NO_FATAL_FAILURE(Begin(false));
    const std::u16string text = u"Build a town hall";
    // The box is 10 pixels wider than its text.
    const int32_t e = WidthOf(text) + 10;
    // With no font the width would be 0 and the cases below would compare boxes without text.
    ASSERT_GT(e, 10) << "the hint measures with a font";
    struct TCase
    {
        const char* m_Name;
        int32_t m_X, m_Y;
        TGfxRect m_Rect;
    };
    const TCase cases[] = {
        {"in the middle: below the point", 100, 100, {100, 132, 100 + e, 158}},
        {"room for it just above the margin", 100, m_Height - 23 - 26, {100, m_Height - 49 + 32, 100 + e, m_Height - 49 + 58}},
        {"at the bottom edge: above the point", 100, m_Height - 10, {100, m_Height - 36, 100 + e, m_Height - 10}},
        {"at the right edge: one pixel inside", m_Width - 5, 100, {m_Width - e - 1, 132, m_Width - 1, 158}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        ASSERT_TRUE(m_Hint->ShowHint(nullptr, text.c_str(), nullptr, c.m_X, c.m_Y));
        EXPECT_TRUE(m_Hint->IsVisible());
        const TGfxRect r = m_Hint->GetRect();
        EXPECT_EQ(r.m_Left, c.m_Rect.m_Left);
        EXPECT_EQ(r.m_Top, c.m_Rect.m_Top);
        EXPECT_EQ(r.m_Right, c.m_Rect.m_Right);
        EXPECT_EQ(r.m_Bottom, c.m_Rect.m_Bottom);
        EXPECT_EQ(m_Hint->GetFirstLine()->GetText(), text);
        EXPECT_FALSE(m_Hint->GetSecondLine()->IsVisible());
        // Children are placed in the box's own coordinates. The right border starts at e - 2 and
        // the text ends one pixel before it; the bottom border starts at 24 of 26.
        EXPECT_EQ(m_Hint->GetFirstLine()->GetRect().m_Right, e - 3);
        EXPECT_EQ(m_Hint->GetBorder(DHintWnd::hbRight)->GetRect().m_Left, e - 2);
        EXPECT_EQ(m_Hint->GetBorder(DHintWnd::hbBottom)->GetRect().m_Top, 24);
        EXPECT_EQ(m_Hint->GetBorderColour(), DHintWnd::c_DefaultBorder);
        EXPECT_FALSE(m_Hint->GetBarBack(0)->IsVisible());
    }
    // Nothing to show hides the box.
    ASSERT_TRUE(m_Hint->ShowHint(nullptr, u"", nullptr, 10, 10));
    // Such a call still returns true, so the caller can't tell from the result whether a box is on
    // screen.
    EXPECT_FALSE(m_Hint->IsVisible());
}

// Covers the split of a single wide text into two lines, the cases where it doesn't apply, and the
// cut of an overlong text.
TEST_F(DHintWndTest, AWideTextSplitsAtTheFirstBlankAfterItsMiddle)
{
    ASSERT_NO_FATAL_FAILURE(Begin(false));
    std::u16string words;
    // Adds words until the text is just wider than the split limit, whatever the font. The blank
    // left at the end is then removed, so it can't count as a place to split.
    while (WidthOf(words) <= DHintWnd::c_SplitWidth)
        words += u"sunstone ";
    words.pop_back();
    std::u16string solid(words.size(), u'x');
    solid[2] = u' ';  // a blank before the middle only
    struct TCase
    {
        const char* m_Name;
        std::u16string m_Text;
        std::u16string m_First, m_Second;
    };
    // The search begins at the middle itself. Four words, for example, make 35 characters with the
    // middle at 17; the blank at 17 is taken, the first line gets characters 0 to 16 and the
    // second starts at 18. The blank itself is in neither line.
    const size_t cut = words.find(u' ', words.size() / 2);
    const TCase cases[] = {
        {"a blank after the middle", words, words.substr(0, cut), words.substr(cut + 1)},
        {"no blank after the middle", solid, solid, u""},
        {"a narrow text stays whole", u"short words", u"short words", u""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        ASSERT_TRUE(m_Hint->ShowHint(nullptr, c.m_Text.c_str(), nullptr, 50, 50));
        EXPECT_EQ(m_Hint->GetFirstLine()->GetText(), c.m_First);
        // A wide text with no blank to split at still gets its second line, only empty, so the box
        // is tall in that case too.
        const bool twoLines = c.m_Text != u"short words";
        EXPECT_EQ(m_Hint->GetSecondLine()->IsVisible(), twoLines);
        if (twoLines)
        {
            EXPECT_EQ(m_Hint->GetSecondLine()->GetText(), c.m_Second);
        }
        const TGfxRect r = m_Hint->GetRect();
        // The second line adds 20 pixels to the height of 26.
        EXPECT_EQ(r.m_Bottom - r.m_Top, twoLines ? 46 : 26);
    }
    // A given second text is never replaced, and a data text far too long is cut, not fatal.
    ASSERT_TRUE(m_Hint->ShowHint(nullptr, words.c_str(), u"below", 50, 50));
    EXPECT_EQ(m_Hint->GetFirstLine()->GetText(), words);
    EXPECT_EQ(m_Hint->GetSecondLine()->GetText(), u"below");
    // 450 characters without a blank: no split can shorten the first line, so its length shows the
    // cut alone.
    const std::u16string endless(450, u'y');
    ASSERT_TRUE(m_Hint->ShowHint(nullptr, endless.c_str(), nullptr, 50, 50));
    EXPECT_EQ(m_Hint->GetFirstLine()->GetText().size(), DHintWnd::c_MaxFirstText);
}

// Checks the element side of ShowHint in three parts: a rival's unit with owner line and border,
// the client's own unit with its health bar, and a race unit with rank marks and a second bar.
TEST_F(DHintWndTest, AnElementShowsItsNameOwnerBarsAndRankMarks)
{
    ASSERT_NO_FATAL_FAILURE(Begin(false));
    CFightingElement* theirs = Unit<CFightingElement>(0x7010, CFightingElement::c_ElementType, *m_Other);
    CFightingElement* mine = Unit<CFightingElement>(0x6010, CFightingElement::c_ElementType, *m_Client);
    // The owner line and the border by the owner's hostility towards the client player.
    const std::pair<int32_t, uint32_t> borders[] = {{127, DHintWnd::c_DefaultBorder}, {128, DHintWnd::c_HostileBorder}};
    // 127 and 128 stand on either side of the limit: the border turns hostile from 128 on.
    for (const auto& [hostility, border] : borders)
    {
        SCOPED_TRACE(hostility);
        m_Diplomacy.m_Hostility = hostility;
        // Given an element, the hint takes the element's name and the passed text must not appear.
        ASSERT_TRUE(m_Hint->ShowHint(theirs, u"ignored", nullptr, 50, 50));
        EXPECT_EQ(m_Hint->GetFirstLine()->GetText(), m_Controller->GetElementName(theirs));
        EXPECT_EQ(m_Hint->GetSecondLine()->GetText(), u"Rival");
        EXPECT_EQ(m_Hint->GetBorderColour(), border);
        // Checks the panel on screen as well as the stored colour, since the two could differ.
        EXPECT_EQ(m_Hint->GetBorder(DHintWnd::hbTop)->GetBackColor(), border);
    }
    // The client's own unit: no owner line; the health bar under the box.
    ASSERT_TRUE(m_Hint->ShowHint(mine, nullptr, nullptr, 50, 50));
    EXPECT_FALSE(m_Hint->GetSecondLine()->IsVisible());
    ASSERT_TRUE(m_Hint->GetBarValue(0).has_value());
    EXPECT_EQ(*m_Hint->GetBarValue(0), std::make_pair(30, 50));
    // A plain fighting element fills just the first bar; the race unit further down shows both
    // panels.
    EXPECT_FALSE(m_Hint->GetBarValue(1).has_value());
    EXPECT_TRUE(m_Hint->GetBarBack(0)->IsVisible());
    EXPECT_FALSE(m_Hint->GetBarBack(1)->IsVisible());
    // The panel hangs 2 pixels below the one-line box of 26, outside the box's own area.
    EXPECT_EQ(m_Hint->GetBarBack(0)->GetRect().m_Top, 26 + 2);
    auto* health = dynamic_cast<DStatusBar*>(m_Hint->GetBar(0));
    ASSERT_NE(health, nullptr);
    // The bar's section runs from 1 to 59, so a full bar is 58 wide. 58 * 30 / 50 is 34 in whole
    // numbers, with the fraction dropped.
    EXPECT_EQ(health->GetRect().m_Right - health->GetRect().m_Left, 58 * 30 / 50) << "30 of 50 filled";

    // A race unit: rank r shows (r - 1) mod 3 + 1 marks from icon column (r - 1) / 3.
    CRaceUnit* race = Unit<CRaceUnit>(0x6020, CRaceUnit::c_ElementType, *m_Client);
    struct TRank
    {
        uint8_t m_Rank;
        int32_t m_Marks, m_Column;
    };
    // Rank 4 starts a new column: 3 mod 3 + 1 is one mark, and 3 / 3 is column 1. Rank 9 gives
    // three marks in column 2. Rank 200 gives 199 mod 3 + 1, two marks, but its column 66 is held
    // at 2, the last one. Rank 0 has no marks at all.
    const TRank ranks[] = {{0, 0, 0}, {1, 1, 0}, {3, 3, 0}, {4, 1, 1}, {9, 3, 2}, {200, 2, 2}};
    for (const TRank& r : ranks)
    {
        SCOPED_TRACE(int(r.m_Rank));
        // Attribute 12 carries the rank. The same unit is used for every row, so marks from a
        // higher rank must disappear again when a lower count follows.
        race->SetCharAttributeUnchecked(12, r.m_Rank);
        ASSERT_TRUE(m_Hint->ShowHint(race, nullptr, nullptr, 50, 50));
        EXPECT_EQ(m_Hint->GetRankMarkCount(), r.m_Marks);
        EXPECT_EQ(m_Hint->GetRankColumn(), r.m_Column);
        for (int32_t i = 0; i < DHintWnd::c_RankMarks; ++i)
            EXPECT_EQ(m_Hint->GetRankMark(i)->IsVisible(), i < r.m_Marks) << i;
        // The name's text format changes as soon as marks share the line with it.
        EXPECT_EQ(m_Hint->GetFirstLine()->GetTextFormat(), r.m_Marks > 0 ? 4u : 5u);
        // Each mark widens the box by 15 pixels, the width of a rank icon in the sections; three
        // marks add 45.
        const int32_t e = WidthOf(m_Controller->GetElementName(race)) + 10 + 15 * r.m_Marks;
        EXPECT_EQ(m_Hint->GetRect().m_Right - m_Hint->GetRect().m_Left, e);
        // Holds for rank 0 too, so the second bar doesn't depend on the rank.
        EXPECT_TRUE(m_Hint->GetBarBack(1)->IsVisible());
    }

    // Hiding takes the bar panels with it.
    EXPECT_TRUE(m_Hint->Hide());
    // The panels lie below the box and have their own visible state, so each one is checked after
    // the hide.
    EXPECT_FALSE(m_Hint->GetBarBack(0)->IsVisible());
    EXPECT_FALSE(m_Hint->GetBarBack(1)->IsVisible());
}

// Draws one frame on the OpenGL device, tests a few pixels whose colour is known, and then
// compares the whole picture with a stored one. The pixel checks say what is wrong when the
// comparison only says that something is.
TEST_F(DHintWndTest, AHintOverAHostileRaceUnitIsDrawnWithItsRedBorderTextAndBars)
{
    ASSERT_NO_FATAL_FAILURE(Begin(true));
    m_Diplomacy.m_Hostility = 200;
    CRaceUnit* race = Unit<CRaceUnit>(0x7020, CRaceUnit::c_ElementType, *m_Other);
    // Rank 4 gives one mark from the second icon column.
    race->SetCharAttributeUnchecked(12, 4);
    ASSERT_TRUE(m_Hint->ShowHint(race, nullptr, nullptr, 60, 40));
    const TGfxRect box = m_Hint->GetRect();
    // The point's 40 plus the offset of 32; the pixel positions below are counted from this box.
    ASSERT_EQ(box.m_Top, 72);

    const uint32_t width = uint32_t(m_Width), height = uint32_t(m_Height);
    std::vector<uint32_t> pixels;
    // The colour passed here fills the view where nothing is drawn, and the checks outside the box
    // look for it.
    ASSERT_TRUE(RenderFramePixels(*m_Controller, width, height, 0xFF406080, pixels));
    const std::filesystem::path written = std::filesystem::path(QV_TEST_OUTPUT) / "DHintWndTest-hint.png";
    ASSERT_TRUE(WriteTestPicture(written, pixels, width, height));

    // Pixels lie row by row, and the mask drops alpha so that colours compare as plain RGB. There
    // is no range check, so the box must lie well inside the screen.
    const auto at = [&](int32_t x, int32_t y) { return pixels[size_t(y) * width + size_t(x)] & 0xFFFFFF; };
    // One pixel in from the edge falls inside the border, which is 2 pixels thick.
    EXPECT_EQ(at(box.m_Left + 1, (box.m_Top + box.m_Bottom) / 2), 0xFF0000u) << "the left border";
    EXPECT_EQ(at((box.m_Left + box.m_Right) / 2, box.m_Top + 1), 0xFF0000u) << "the top border";
    EXPECT_EQ(at(box.m_Left - 5, box.m_Top + 5), 0x406080u) << "the view around the box";
    size_t lit = 0, black = 0;
    // Starts 3 pixels in to stay clear of the borders and covers 20 rows, the height of the first
    // line. Bright red values count as text and pure black as background; blended edge pixels may
    // count as neither.
    for (int32_t y = box.m_Top + 3; y < box.m_Top + 23; ++y)
        for (int32_t x = box.m_Left + 3; x < box.m_Right - 3; ++x)
        {
            lit += ((at(x, y) >> 16) & 0xFF) > 0xC0 ? 1 : 0;
            black += at(x, y) == 0 ? 1 : 0;
        }
    EXPECT_GT(lit, 20u) << "the name";
    EXPECT_GT(black, lit) << "the black background";
    // The panel begins 2 pixels under the box and is 6 high, so 4 pixels down falls inside it.
    EXPECT_NE(at((box.m_Left + box.m_Right) / 2, box.m_Bottom + 4), 0x406080u) << "the health bar's panel";

    // The limit below allows one channel in a thousand to differ: on a screen of 1024 by 768 that
    // is 3145 of 3145728. This leaves room for small differences in drawing but not for a missing
    // line or bar.
    const std::filesystem::path reference = std::filesystem::path(QV_SOURCE_DIR) / "faceplate/mmi/tests/data/DHintWndTest-hint.png";
    // The limit counts the channels of every pixel, alpha too.
    ExpectNearReference(written, reference, size_t(width) * height * 4 / 1000);
}
