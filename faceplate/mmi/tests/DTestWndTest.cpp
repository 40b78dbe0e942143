/*
 * Checks the developer test window in two ways. The first group builds elements, paths, map cells
 * and log lines by hand on the world fixture, then compares the text or figures that DTestWnd
 * gives back, through static calls or a window on the stack. The second group starts the whole
 * interface from configuration the test writes itself, drives it with Ctrl keys and posted
 * messages, and pumps before checking their results. Configuration therefore has to be in place
 * before Start, and a machine source has to be installed before units create machines and stay
 * installed until those units are gone.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "bedrock/ai/CBaseAIMachine.h"
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/elements/CPath.h"
#include "bedrock/map/CRevPosHTCached.h"
#include "faceplate/mmi/DTestWnd.h"
#include "faceplate/mmi/MMIMessages.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "faceplate/mmi/tests/TMMIWorldFixture.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/config/CConfiguration.h"

namespace
{
// The world's elements as the test window describes them; no interface thread.
class DTestWndTest : public TMMIWorldFixture
{
protected:
    // Splits at each newline. A final newline adds no empty line, but empty lines in the middle
    // are kept: "a\n\nb\n" gives "a", "" and "b", and an empty text gives no lines.
    static std::vector<std::u16string> Lines(const std::u16string& text)
    {
        std::vector<std::u16string> lines;
        size_t from = 0;
        for (size_t at = text.find(u'\n'); at != std::u16string::npos; at = text.find(u'\n', from))
        {
            lines.push_back(text.substr(from, at - from));
            from = at + 1;
        }
        if (from < text.size())
            lines.push_back(text.substr(from));
        return lines;
    }
    // Compares whole lines, so a row that matches just the beginning of a longer line fails. Tests
    // that know only a prefix, such as one followed by a tick, search the text directly.
    static bool HasLine(const std::u16string& text, const std::u16string& line)
    {
        for (const std::u16string& l : Lines(text))
            if (l == line)
                return true;
        return false;
    }
    // Widens char by char without decoding, so it is right for ASCII text only.
    static std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }
};

// Machines of any class, kept until the source goes.
class TNamedMachineSource final : public CAIMachineSource
{
public:
    CBaseAIMachine* CreateMachine(int32_t machineClass) override
    {
        // Machines are stored in the order they are created, so a test can reach the second one
        // made as m_Machines[1]. The vector may grow freely: it moves the owning pointers, not the
        // machines they point to.
        m_Machines.push_back(std::make_unique<CBaseAIMachine>(machineClass, nullptr));
        return m_Machines.back().get();
    }
    // Cuts the link to the element but frees nothing. The machine stays in m_Machines, so a
    // pointer a test took earlier remains valid until the source is destroyed.
    void ReleaseMachine(CBaseAIMachine* machine) override { machine->m_DecideElement = nullptr; }
    CBaseAIMachine* GetMachineByIndex(uint32_t) override { return nullptr; }
    const char* GetMachineClassName(int32_t machineClass) override
    {
        // Two different names let the page test tell which class was looked up: 7 reads "Guard",
        // any other number "Other".
        return machineClass == 7 ? "Guard" : "Other";
    }
    std::vector<std::unique_ptr<CBaseAIMachine>> m_Machines;
};

// Puts its own machine source in place of the current one for the length of a test, so that
// machine classes and names are known to the expected text.
class DTestWndAITest : public DTestWndTest
{
protected:
    void SetUp() override
    {
        DTestWndTest::SetUp();
        m_PreviousSource = GetAIMachineSource();
        SetAIMachineSource(&m_Source);
        m_Core.m_AIActive = true;
    }
    void TearDown() override
    {
        // The base teardown comes first, while m_Source is still installed, so machines given back
        // then reach this source and not the previous one, which never made them.
        DTestWndTest::TearDown();
        SetAIMachineSource(m_PreviousSource);
    }
    TNamedMachineSource m_Source;  // outlives the elements, which give their machines back
    CAIMachineSource* m_PreviousSource = nullptr;
};
}  // namespace

// Rates are 1000 divided by a mean frame time in whole milliseconds. The reset means are 77 ms for
// the long window and 76 ms for the short one, so integer division gives 12 and 13 and shows which
// window a getter reads.
TEST_F(DTestWndTest, FrameRatesStartFromTheResetWindows)
{
    DTestWnd window;
    EXPECT_EQ(window.GetAverageFPS(), 1000 / 77);
    EXPECT_EQ(window.GetRecentFPS(), 1000 / 76);
    // Fifty 20 ms frames fill the short window; the long one barely moves.
    uint32_t now = 5000;
    // The first call only sets the starting time. Had 5000 been taken as a frame length, the
    // maximum checked below would not be 20.
    window.OnFrame(now);
    for (int i = 0; i < 50; ++i)
        window.OnFrame(now += 20);
    EXPECT_EQ(window.GetRecentFPS(), 50);
    // The long window holds 1000 frames, of which 950 still carry the reset value: (73150 + 1000)
    // / 1000 is 74 after truncation, and 1000 / 74 gives 13.
    EXPECT_EQ(window.GetAverageFPS(), 1000 / ((77 * 950 + 20 * 50) / 1000));
    EXPECT_EQ(window.GetMaxFrameTime(), 20u);
    window.OnFrame(now += 300);
    EXPECT_EQ(window.GetMaxFrameTime(), 300u);
    window.ResetStats();
    EXPECT_EQ(window.GetAverageFPS(), 12);
    EXPECT_EQ(window.GetRecentFPS(), 13);
    EXPECT_EQ(window.GetMaxFrameTime(), 0u);
    // Frames under a millisecond read 999.
    for (int i = 0; i < 1001; ++i)
        window.OnFrame(now);
    // A mean of 0 ms can't be divided by, so the rate is fixed at 999. The 1001 calls leave 1000
    // zero-length frames even if one call goes to setting the start time, enough to push the reset
    // values out of the long window.
    EXPECT_EQ(window.GetAverageFPS(), 999);
    EXPECT_EQ(window.GetRecentFPS(), 999);
}

// A line is kept when its severity is at or above the threshold of its module. Both sides of the
// limit are tried: lsMinor passes and lsMinor - 1 does not.
TEST_F(DTestWndTest, LogLinesPassTheirModulesThreshold)
{
    DTestWnd window;
    const struct
    {
        uint8_t m_Module;
        int32_t m_Severity;
        bool m_Kept;
    } rows[] = {
        {uint8_t(lmMMI), lsMinor - 1, false},
        {uint8_t(lmMMI), lsMinor, true},
        {uint8_t(lmSound), lsMinor, true},
        {uint8_t(lmSound), lsMinor - 1, false},
        {uint8_t(lmMaxModule - 1), lsSevere, true},
        {uint8_t(lmMaxModule), lsCrash, false},
        {255, lsCrash, false},
    };
    // Counts the lines that should be kept so far. Checking the size after each row pins a failure
    // to that row, which a single total at the end could not do.
    size_t kept = 0;
    for (const auto& r : rows)
    {
        // Packs module and severity into one number for the failure message, as module * 100 +
        // severity.
        SCOPED_TRACE(int(r.m_Module) * 100 + r.m_Severity);
        window.AddLogLine(r.m_Module, r.m_Severity, u"line");
        kept += r.m_Kept ? 1 : 0;
        EXPECT_EQ(window.GetLogLines().size(), kept);
    }
    // A module's own threshold decides for it alone.
    window.SetLogThreshold(uint8_t(lmSound), uint8_t(lsCrash));
    // The same severity goes to both modules: lsSevere is below the new lsCrash limit for lmSound
    // but still passes for lmMMI, so only one line is added.
    window.AddLogLine(uint8_t(lmSound), lsSevere, u"quiet");
    window.AddLogLine(uint8_t(lmMMI), lsSevere, u"loud");
    EXPECT_EQ(window.GetLogLines().back(), u"loud");
    EXPECT_EQ(window.GetLogLines().size(), kept + 1);
}

TEST_F(DTestWndTest, LogKeepsTheNewestLines)
{
    DTestWnd window;
    for (size_t i = 0; i < DTestWnd::c_MaxLogLines + 5; ++i)
    {
        const std::string n = std::to_string(i);
        window.AddLogLine(uint8_t(lmMMI), lsSevere, std::u16string(n.begin(), n.end()));
    }
    ASSERT_EQ(window.GetLogLines().size(), DTestWnd::c_MaxLogLines);
    EXPECT_EQ(window.GetLogLines().front(), u"5");
    EXPECT_EQ(window.GetLogLines().back(), u"2004");
}

// There are three pages, 0 to 2, and a new window starts on page 0. Going back from 0 gives 2, and
// going forward from 2 gives 0.
TEST_F(DTestWndTest, PagesWrapBothWays)
{
    DTestWnd window;
    const int32_t back[] = {2, 1, 0, 2};
    for (int32_t expected : back)
    {
        window.PrevPage();
        EXPECT_EQ(window.GetPage(), expected);
    }
    const int32_t forward[] = {0, 1, 2, 0};
    for (int32_t expected : forward)
    {
        window.NextPage();
        EXPECT_EQ(window.GetPage(), expected);
    }
}

// Gives each printed field a value of its own where it can, so that swapped fields show up. IDs,
// the move type and the masks elsewhere print in hex without a prefix: 0x6101 reads 6101.
TEST_F(DTestWndTest, PagesDescribeAMovingFighter)
{
    TUnit* unit = Unit(0x6101, m_Client, CUnitElement::c_ElementType, 10, 12);
    unit->SetMoveType(0x0103);
    unit->SetCurrentMovementPoints(5);
    unit->SetBaseMovementPoints(7);
    unit->SetDesiredMovementPoints(9);
    unit->GetWalkLoopData().m_Destination = At(20, 30);
    // The map stands in as the destination element, and its ID is the 5000 expected in the "Dest
    // pos" row.
    unit->GetWalkLoopData().m_DestElement = m_Map;
    unit->GetWalkLoopData().m_DestRange = 2;
    unit->SetAITargetLocation(At(12, 14));
    unit->SetCurrentActionPoints(4);
    unit->SetMaxActionPoints(6);
    unit->SetMaxLife(100);
    unit->SetLife(80);
    // Three fields share the word: duty from bit 28, formation from bit 24, radius from bit 16.
    // Here it is 0x12050000, which page 2 must print as Duty 1, Formation 2 and Radius 5.
    unit->SetFormationWord((1u << 28) | (2u << 24) | (5u << 16));
    unit->SetLastRecv(63);
    unit->SetLastOrderTick(120);
    unit->SetAIWaitTick(130);
    // Takes the name of message 63 from the registry, so the expected row follows the registered
    // name instead of repeating it.
    const std::string msg = m_Core.GetComm()->GetRegistry().GetName(63);
    const struct
    {
        int32_t m_Page;
        std::u16string m_Line;
    } rows[] = {
        {0, W("State: 32 last msg:" + msg + "(63)")},
        {0, u"Type:UnitElement(33) Subtype:(0)"},
        {0, u"ElemID:6101 ParentID:6000"},
        {0, u"Position 10,12"},
        {0, u"MoveType 0103 MP:5(7,9)"},
        {0, u"Dest pos:20,30 element:5000"},
        {0, u"AP:4(6) Life:80(100) SP:0(0)"},
        {1, u"Translate time 120 expires 130"},
        // No path: the null pointer printed whole.
        {1, u"Path(0000000000000000) next 0 - l:0 i:0 a:0"},
        {2, u"Translate time 120 expires 130"},
        {2, u"True Target : 12,14"},
        {2, u"Path(0000000000000000) next 0 - l:0 i:0 a:0"},
        {2, u"Real Pos: 10,12"},
        {2, u"Want to be at: 20 30  - 2"},
        {2, u"Index Pos 0,0"},
        {2, u"Formation: 2"},
        {2, u" Radius:5"},
        {2, u" Duty:1"},
    };
    for (const auto& r : rows)
    {
        const std::u16string text = DTestWnd::ElementText(r.m_Page, *unit);
        EXPECT_TRUE(HasLine(text, r.m_Line)) << "page " << r.m_Page << ": " << std::string(r.m_Line.begin(), r.m_Line.end())
                                             << "\nin:\n"
                                             << std::string(text.begin(), text.end());
    }
    // The rest of these lines isn't fixed by the test, so they are searched for as fragments and
    // not as whole lines.
    const std::u16string page0 = DTestWnd::ElementText(0, *unit);
    EXPECT_NE(page0.find(u"Element is:InRevPos(k:1 "), std::u16string::npos);
    EXPECT_NE(page0.find(u"\nname:" + unit->GetName() + u"\n"), std::u16string::npos);
    EXPECT_NE(page0.find(u" OwnerID:6000\n"), std::u16string::npos);
}

TEST_F(DTestWndAITest, PageOneListsTheMachinesAndTheFirstFourVariables)
{
    TPrototypeEntry* entry = m_Core.GetEngineElementTypeMngr()->GetDefaultEntry(CUnitElement::c_ElementType);
    ASSERT_NE(entry, nullptr);
    // Clears the slots first so that the unit gets exactly the two machines set below, whatever
    // the default entry listed before.
    std::fill(std::begin(entry->m_AIMachines), std::end(entry->m_AIMachines), NoAIMachine);
    entry->m_AIMachines[0] = 7;
    entry->m_AIMachines[1] = 9;
    TUnit* unit = Unit(0x6101, m_Client);
    TUnit* other = Unit(0x6102, m_Client, CUnitElement::c_ElementType, 31, 32);
    unit->CreateThinkingMachines(true);
    ASSERT_EQ(unit->GetAIMachinesNum(), 2);
    // The second machine made is the one of class 9. Its target action is the 5 that ends the
    // "Name:Other(9)" line, while the first machine keeps 0.
    m_Source.m_Machines[1]->m_TargetAction = 5;
    unit->GetAIVariable(0).m_Value = CVariant(At(3, 4));
    unit->GetAIVariable(0).m_Verb = AI_VERB_HOLD_POSITION;
    // The cast stores the value as a located element. The page then prints that element's own
    // position, 31,32, with "type:Element", where a plain location prints "type:Position".
    unit->GetAIVariable(1).m_Value = CVariant(static_cast<CMapLocatedElement*>(other));
    unit->GetAIVariable(1).m_Verb = AI_VERB_STAY;
    unit->GetAIVariable(4).m_Verb = AI_VERB_STAY;  // past the first four
    const std::u16string text = DTestWnd::ElementText(1, *unit);
    const std::u16string expected =
        u"Translate time 0 expires 0\n"
        u"Path(0000000000000000) next 0 - l:0 i:0 a:0\n"
        u"Name:Guard(7) - 0\n"
        u"Name:Other(9) - 5\n" +
        W(std::string("Style:") + c_ALVerbNames[AI_VERB_HOLD_POSITION]) + u"\nDest:3,4(type:Position)\n" +
        W(std::string("Style:") + c_ALVerbNames[AI_VERB_STAY]) + u"\nDest:31,32(type:Element)\n" +
        W(std::string("Style:") + c_ALVerbNames[AI_VERB_NONE]) + u"\nDest:0,0(type:Position)\n" +
        W(std::string("Style:") + c_ALVerbNames[AI_VERB_NONE]) + u"\nDest:0,0(type:Position)\n";
    // The whole text is compared, so an extra line fails too. That is what proves the fifth
    // variable, set to AI_VERB_STAY above, is left out, and that unset variables still print with
    // a 0,0 destination.
    EXPECT_EQ(text, expected) << std::string(text.begin(), text.end());
    // A verb outside the table names nothing.
    unit->GetAIVariable(0).m_Verb = c_ALVerbCount;
    EXPECT_TRUE(HasLine(DTestWnd::ElementText(1, *unit), u"Style:"));
}

// A bare CBaseElement carries the map's type number and has no parent or position. The lines for
// movement, fighting, paths and machines must be missing from all pages, not printed with zeros.
TEST_F(DTestWndTest, APlainElementGetsNoMovingOrFightingLines)
{
    CBaseElement* plain = Make<CBaseElement>(0x6201);
    plain->SetType(CBaseMap::c_ElementType);
    plain->SetStateAndTicking(esPresent);
    const std::u16string page0 = DTestWnd::ElementText(0, *plain);
    EXPECT_NE(page0.find(u"Element is:NOT INREVPOS!!!"), std::u16string::npos) << std::string(page0.begin(), page0.end());
    EXPECT_TRUE(HasLine(page0, u"ElemID:6201 ParentID:0"));
    const char16_t* absent[] = {u"MoveType", u"Dest pos", u"AP:", u"Path(", u"True Target", u"Formation", u"Name:"};
    for (int32_t page = 0; page < DTestWnd::c_PageCount; ++page)
    {
        const std::u16string text = DTestWnd::ElementText(page, *plain);
        for (const char16_t* word : absent)
            EXPECT_EQ(text.find(word), std::u16string::npos) << page;
    }
    // Pages 1 and 2 are the translate line alone.
    EXPECT_EQ(DTestWnd::ElementText(1, *plain), u"Translate time 0 expires 0\n");
    EXPECT_EQ(DTestWnd::ElementText(2, *plain), u"Translate time 0 expires 0\n");
    // A page number past the last one gives an empty text; it does not wrap as NextPage does.
    EXPECT_EQ(DTestWnd::ElementText(3, *plain), u"");
}

// The cell word holds the height in its low byte and the terrain in the next one: 0x0a05 reads as
// terrain 10, height 5. The terrain then indexes the cost table, which gives the class in brackets
// and the two masks, printed in hex.
TEST_F(DTestWndTest, TheCellLineReadsTheSquareAndTheMapTable)
{
    auto* map = Make<CBaseMap>(0x5100);
    map->SetType(CBaseMap::c_ElementType);
    map->SetStateAndTicking(esPresent);
    m_World->InsertChild(*map, false);
    static TMovementCostTable costs;
    static TTerrainEquivalenceTable classes;
    // The tables are static because the map is handed their addresses and lives longer than this
    // test body. Entry 3 is left at zero, so terrain 3 shows class 0 and empty masks.
    costs[0x0a].m_TerrainEquivalenceClass = 3;
    costs[0x0a].m_AlternativeCostMask = 0x0012;
    costs[0x0a].m_EntryForbiddingMask = 0x8001;
    map->SetMovementTables(&costs, &classes, 0, 0);
    TUnit* unit = Unit(0x6101, m_Client, CUnitElement::c_ElementType, 20, 37);
    // Done before the lookup below, because FindSquare makes no square and the test needs one at
    // 20,37. The unit also accounts for the "G-Occup:1" of the first row.
    unit->SetPosition(CMapLocation(map, 20, 37));
    auto* hash = dynamic_cast<CRevPosHTCached*>(m_Core.GetRevPosHT());
    ASSERT_NE(hash, nullptr);
    auto* square = static_cast<CRevPosHTCachedSquare*>(hash->FindSquare(CMapLocation(map, 20, 37)));
    ASSERT_NE(square, nullptr);
    square->SetCellWord(CMapLocation(map, 20, 37), 0x00000a05u);
    // The neighbouring cell lies in the same square but has no unit, which shows that both the
    // word and the occupation are read per cell.
    square->SetCellWord(CMapLocation(map, 21, 37), 0x00000307u);
    const struct
    {
        CMapLocation m_At;
        std::u16string m_Text;
    } rows[] = {
        {CMapLocation(map, 20, 37), u"Mouse: x=20,y=37. Ter=10(3) h=5\nReducefCostMask=12 UnPassMask=8001\nG-Occup:1 F-Occup:0\n"},
        {CMapLocation(map, 21, 37), u"Mouse: x=21,y=37. Ter=3(0) h=7\nReducefCostMask=0 UnPassMask=0\nG-Occup:0 F-Occup:0\n"},
        // No square there: nothing is made, the word reads 0.
        {CMapLocation(map, 4000, 4000), u"Mouse: x=4000,y=4000. Ter=0(0) h=0\nReducefCostMask=0 UnPassMask=0\nG-Occup:0 F-Occup:0\n"},
        // A map without tables names no family or masks.
        {At(10, 10), u"Mouse: x=10,y=10. Ter=0(0) h=0\nReducefCostMask=0 UnPassMask=0\nG-Occup:0 F-Occup:0\n"},
        // Over no map there is no cell.
        {CMapLocation(nullptr, 20, 37), u""},
    };
    for (const auto& r : rows)
    {
        const std::u16string text = DTestWnd::CellText(r.m_At);
        EXPECT_EQ(text, r.m_Text) << std::string(text.begin(), text.end());
    }
    // Looked up again after CellText has run, to prove that describing a cell far out did not
    // create a square for it.
    EXPECT_EQ(hash->FindSquare(CMapLocation(map, 4000, 4000)), nullptr);
    unit->SetPosition(NULLPOINT);
}

// Follows one window from no selection, through a selected unit, to another page. The highlight
// line belongs to page 0 and must be gone on page 2, which PrevPage reaches by wrapping.
TEST_F(DTestWndTest, TheWindowTextFollowsTheSelectionAndThePage)
{
    TUnit* unit = Unit(0x6101, m_Client);
    unit->SetLastOrderTick(7);
    DTestWnd window;
    // No view: the mouse names no cell, the highlight line stays.
    std::u16string text = window.BuildText();
    // Compares the start of the text alone, since the tick that follows is not set by the test.
    EXPECT_EQ(text.find(u"Page 0 Current Tick-"), 0u);
    EXPECT_TRUE(HasLine(text, u"HL: "));
    EXPECT_EQ(text.find(u"Mouse:"), std::u16string::npos);
    EXPECT_EQ(text.find(u"ElemID"), std::u16string::npos);
    (void)m_Controller->SelectElement(unit, false, false);
    ASSERT_EQ(m_Controller->GetSingleSelected(), unit);
    text = window.BuildText();
    EXPECT_TRUE(HasLine(text, u"ElemID:6101 ParentID:6000")) << std::string(text.begin(), text.end());
    window.PrevPage();
    text = window.BuildText();
    EXPECT_EQ(text.find(u"Page 2 Current Tick-"), 0u);
    EXPECT_TRUE(HasLine(text, u"Translate time 7 expires 0"));
    EXPECT_TRUE(HasLine(text, u" Duty:0"));
    EXPECT_EQ(text.find(u"HL: "), std::u16string::npos);
}

TEST_F(DTestWndTest, ThePathLinesNameThePathWholeAndItsCurrentPoint)
{
    TUnit* unit = Unit(0x6101, m_Client);
    // Sized so that one block takes the CPath header and 16 points, more than the 8 points asked
    // for below.
    CAllocator paths{static_cast<uint32_t>(sizeof(CPath) + 16 * sizeof(CMapLocation)), 2, 2, 0, 0, "Test Paths"};
    CPath* path = CPath::Create(paths, 8, unit->GetUniqueID());
    ASSERT_NE(path, nullptr);
    path->SetLength(4);
    path->GetPoint(2) = At(15, 16);
    unit->SetAIPath(path);
    unit->SetAIPathIndex(2);
    unit->SetAILastAchievedPathIndex(1);
    char pointer[32];
    // Builds the address as the page prints it: 16 upper-case hex digits with leading zeros.
    std::snprintf(pointer, sizeof pointer, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(path)));
    const std::u16string line = W(std::string("Path(") + pointer + ") next 0 - l:4 i:2 a:1");
    for (int32_t page : {1, 2})
        EXPECT_TRUE(HasLine(DTestWnd::ElementText(page, *unit), line)) << page;
    // Index 2 is the point set to 15,16 above. With a length of 4 the valid indices are 0 to 3, so
    // index 4 must give 0,0.
    EXPECT_TRUE(HasLine(DTestWnd::ElementText(2, *unit), u"Index Pos 15,16"));
    // Past the path's end there is no point to show.
    unit->SetAIPathIndex(4);
    EXPECT_TRUE(HasLine(DTestWnd::ElementText(2, *unit), u"Index Pos 0,0"));
    // The allocator is local and dies before the unit does, so the path has to go back here. The
    // checks after SetAIPath are EXPECTs, which do not leave the test, so this line is reached
    // even when one fails.
    unit->ReleaseAIPath();
}

namespace
{
// The developer windows as the interface makes them, with their keys.
class DTestWndControllerTest : public TMMIFixture
{
protected:
    // Writes the window set and the given keys as data files and registers both before Start,
    // which makes the windows from them. It returns void because gtest's ASSERT macros need that.
    void StartWith(const std::string& keys)
    {
        // The developer windows come with the whole window set.
        m_WindowSet = true;
        std::ifstream sample(std::string(QV_SOURCE_DIR) + "/DataFiles/Lang/English/MMI/MMIWnd.dat");
        std::stringstream windows;
        windows << sample.rdbuf();
        // A sample file that can't be opened leaves the stream empty, so this check reports it
        // before an empty window set is written.
        ASSERT_FALSE(windows.str().empty());
        WriteDataFile("MMI/MMIWnd.dat", windows.str());
        ASSERT_TRUE(m_Core.GetConfiguration()->AddIniFile("../DataFiles/MMI/MMIWnd.dat"));
        WriteDataFile("MMI/MMI.dat", "[MMI]\n" + keys);
        ASSERT_TRUE(m_Core.GetConfiguration()->AddIniFile("../DataFiles/MMI/MMI.dat"));
        ASSERT_TRUE(Start());
        EnterGame();
        m_Controller->SetAdminMode(1);
    }
    void TearDown() override
    {
        // Lets the interface handle what is still queued before the fixture stops it. The checks
        // cover a test whose Start failed and left no controller or running thread.
        if (m_Controller && m_Controller->IsThreadRunning())
            Pump();
        TMMIFixture::TearDown();
    }
    void Press(uint8_t key)
    {
        // The key is only queued here; after Pump the caller can check its effect.
        Input().PressKey(key, kmLCtrl);
        Pump();
    }
};
}  // namespace

TEST_F(DTestWndControllerTest, WindowsExistOnlyWithTheSetting)
{
    StartWith("ShowDMMITestWindow=0\n");
    EXPECT_EQ(m_Controller->GetTestWindow(), nullptr);
    EXPECT_EQ(m_Controller->GetDebugWindow(), nullptr);
    // Neither the key nor the log message below has a window to go to. There is nothing to compare
    // afterwards: the test passes if both are handled without harm.
    Press('D');
    (void)m_Controller->PostMMIMessage(mwmLogText, reinterpret_cast<TMMIParam>("dropped"),
                                       TMMIParam(lmMMI + 256 * lsSevere));
    Pump();
}

TEST_F(DTestWndControllerTest, KeysToggleTheWindowsAndResetTheStatistics)
{
    StartWith("ShowDMMITestWindow=1\n");
    DTestWnd* test = m_Controller->GetTestWindow();
    DWnd* debug = reinterpret_cast<DWnd*>(m_Controller->GetDebugWindow());
    ASSERT_NE(test, nullptr);
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(test->GetName(), u"Debug Win");
    EXPECT_EQ(debug->GetName(), u"Debug2 Win");
    EXPECT_FALSE(test->IsVisible());
    EXPECT_FALSE(debug->IsVisible());
    Press('D');
    EXPECT_TRUE(test->IsVisible());
    EXPECT_TRUE(debug->IsVisible());
    // The page shows once the window does.
    ASSERT_EQ(test->GetChildren().size(), 1u);
    EXPECT_EQ(test->GetChildren()[0]->GetText().rfind(u"Page 0 Current Tick-", 0), 0u);
    EXPECT_EQ(test->GetChildren()[0]->GetFont(), m_Controller->GetCurrentFont());
    EXPECT_GE(test->GetChildren()[0]->GetFont(), 0);
    // Hiding fades out; a press meanwhile shows again.
    Press('D');
    // Hiding disables the window at once but takes time to fade, so the test looks at the enabled
    // state and the effect, not at IsVisible.
    EXPECT_FALSE(test->IsEnabled());
    EXPECT_EQ(test->GetEffect(), DWnd::efFadeOut);
    EXPECT_EQ(debug->GetEffect(), DWnd::efFadeOut);
    Press('D');
    EXPECT_TRUE(test->IsEnabled());
    EXPECT_NE(test->GetEffect(), DWnd::efFadeOut);

    uint32_t now = 1000;
    test->OnFrame(now);
    for (int i = 0; i < 50; ++i)
        test->OnFrame(now += 20);
    // Fifty frames of 20 ms replace the whole short window, so the result is 50 whatever frames
    // the running interface delivered before.
    EXPECT_EQ(test->GetRecentFPS(), 50);
    Press('F');
    // Back to the reset means of 76 and 77 ms, which read 13 and 12.
    EXPECT_EQ(test->GetRecentFPS(), 13);
    EXPECT_EQ(test->GetAverageFPS(), 12);
}

// The second parameter packs the module in the low byte and the severity above it, as module + 256
// * severity. The first is a string literal, which stays valid until Pump has the message handled.
TEST_F(DTestWndControllerTest, LoggerLinesReachTheTestWindow)
{
    StartWith("ShowDMMITestWindow=1\n");
    DTestWnd* test = m_Controller->GetTestWindow();
    ASSERT_NE(test, nullptr);
    // The interface may have logged lines while starting, so the test counts from here.
    const size_t before = test->GetLogLines().size();
    (void)m_Controller->PostMMIMessage(mwmLogText, reinterpret_cast<TMMIParam>("kept line"),
                                       TMMIParam(lmMMI + 256 * lsSevere));
    (void)m_Controller->PostMMIMessage(mwmLogText, reinterpret_cast<TMMIParam>("minor 9"),
                                       TMMIParam(lmMMI + 256 * (lsMinor - 1)));
    (void)m_Controller->PostMMIMessage(mwmLogText, reinterpret_cast<TMMIParam>("sound line"),
                                       TMMIParam(lmSound + 256 * lsMinor));
    Pump();
    // Three lines were posted and two arrive, in posting order. The "minor 9" line is one step
    // below its module's threshold.
    ASSERT_EQ(test->GetLogLines().size(), before + 2);
    EXPECT_EQ(test->GetLogLines()[before], u"kept line");
    EXPECT_EQ(test->GetLogLines()[before + 1], u"sound line");
}

// Ctrl+R switches the view between active and inactive, so a second press must restore the first
// state. The next test presses the same key without the window and expects no change.
TEST_F(DTestWndControllerTest, CtrlRFlipsTheViewOnlyWithTheTestWindow)
{
    StartWith("ShowDMMITestWindow=1\n");
    const bool before = m_View->IsActive();
    Press('R');
    EXPECT_EQ(m_View->IsActive(), !before);
    Press('R');
    EXPECT_EQ(m_View->IsActive(), before);
}

TEST_F(DTestWndControllerTest, CtrlRDoesNothingWithoutTheTestWindow)
{
    StartWith("ShowDMMITestWindow=0\n");
    const bool before = m_View->IsActive();
    Press('R');
    EXPECT_EQ(m_View->IsActive(), before);
}
