/*
 * Builds the unit tree over a small world and checks which elements it lists, in what order, at
 * what depth and in which row slots. A test adds units under the client, calls Rebuild and
 * compares the resulting records, or the windows showing them, with what it expects. Records are a
 * snapshot made by Rebuild, so changes to rank, life or the expanded flag are followed by another
 * call. The rows run from left to right, which is why sizes and scroll positions are measured in
 * widths.
 */
#include <gtest/gtest.h>
#include "bedrock/map/CRevPosHTQueries.h"
#include "faceplate/mmi/tests/TTreeFixture.h"

namespace
{
class DTreeUnitTest : public TTreeFixture
{
protected:
    // The visible extent along which the rows are laid out. The scroll tests derive from it how
    // many rows fit, so they do not depend on a fixed window size.
    int32_t Width() const
    {
        const TGfxRect r = m_Tree->GetRect();
        return r.m_Right - r.m_Left;
    }
    // Row widths are read from the windows themselves, so the layout checks follow the definitions
    // instead of repeating their numbers.
    static int32_t WidthOf(const DWnd* window)
    {
        const TGfxRect r = window->GetRect();
        return r.m_Right - r.m_Left;
    }
};
}  // namespace

// Top units by their key, equal keys in the tree's order, each followed by its
// subordinates, which are ordered by their own key.
TEST_F(DTreeUnitTest, LeadershipOrdersTopUnitsKeepsTiesInTreeOrderAndSubordinatesFollowTheirTop)
{
    auto* a = Unit(0x100);
    a->SetRank(1);
    Unit(0x101, a)->SetRank(0);
    Unit(0x102, a)->SetRank(5);
    Unit(0x103, a)->SetRank(5);
    Unit(0x200)->SetRank(3);
    Unit(0x300)->SetRank(1);
    Rebuild(DTreeUnit::skLeadership);
    // Rank 3 comes first, then the two rank 1 units in tree order. The rank 5 subordinates 0x102
    // and 0x103 tie, keep their order and precede 0x101, but their rank does not lift them above
    // their top unit or 0x200.
    EXPECT_EQ(Order(), (std::vector<uint32_t>{0x200, 0x100, 0x102, 0x103, 0x101, 0x300}));
    const std::vector<TTreeLineData>& records = m_Tree->GetRecords();
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[1].m_Depth, 1);
    EXPECT_TRUE(records[1].m_HasChildren) << "the top unit with subordinates";
    EXPECT_FALSE(records[0].m_HasChildren);
    EXPECT_EQ(records[2].m_Depth, 2);
    for (const TTreeLineData& record : records)
        EXPECT_EQ(record.m_InTree, 1);
}

// What the walk lists: fighting elements and AI markers above the dead state, heroes from
// state 15; deeper levels count as depth 2; an element that is not listed is not entered and
// its expanded flag follows its life.
TEST_F(DTreeUnitTest, TheWalkListsLiveFightersHeroesAndMarkersToDepthTwo)
{
    auto* top = Unit(0x100);
    auto* sub = Unit(0x110, top);
    Unit(0x111, sub);  // depth 3, shown at depth 2
    auto* dead = Unit(0x200);
    dead->SetStateAndTicking(esDead);
    // Set on purpose before the walk, so that the check at the end shows Rebuild clearing it.
    dead->SetTreeExpanded(true);
    Unit(0x210, dead);  // under an element that is not listed
    auto* hero = Unit(0x300, nullptr, CHeroUnit::c_ElementType);
    // The same state as the unit above, yet the hero is listed: the limit depends on the element
    // type.
    hero->SetStateAndTicking(esDead);
    auto* marker = MakeElement<CAIMarkerElement>(0x400);
    marker->SetType(CAIMarkerElement::c_ElementType);
    marker->SetStateAndTicking(esPresent);
    m_Client->InsertChild(*marker, false);
    Rebuild(DTreeUnit::skLeadership);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{0x300, 0x100, 0x110, 0x111, 0x400})) << "the hero, the units, the marker";
    // Keyed by the low part of the id, so the depth can be checked without relying on the sort
    // order.
    std::map<uint32_t, int32_t> depths;
    for (const TTreeLineData& record : m_Tree->GetRecords())
        depths[record.m_Element.GetLowPart()] = record.m_Depth;
    EXPECT_EQ(depths[0x111], 2);
    EXPECT_FALSE(dead->IsTreeExpanded()) << "a dead element is collapsed";
    EXPECT_TRUE(m_Tree->GetRecords()[1].m_HasChildren);
    // Record 2 is 0x110, which does have the subordinate 0x111.
    EXPECT_FALSE(m_Tree->GetRecords()[2].m_HasChildren) << "only depth 1 records have children flagged";
}

TEST_F(DTreeUnitTest, SortKeysByLeadershipRaceAndLife)
{
    auto* race = Unit(0x100);
    auto* hero = Unit(0x101, nullptr, CHeroUnit::c_ElementType);
    auto* plain = Unit(0x102, nullptr, CUnitElement::c_ElementType);
    // The subtype ends up in the low byte of the race key, below the part that comes from the
    // affinity.
    plain->SetSubType(4);
    race->SetSubType(5);
    struct TCase
    {
        const char* m_Name;
        std::function<void()> m_Set;
        CBaseElement* m_Element;
        int32_t m_Key;
        uint32_t m_Expected;
    };
    // The rows run in order on the same three elements, and later rows lean on earlier ones: full
    // life at 100 needs the vulnerability set one row before. Race keys are a high part times 256
    // plus the subtype, so 99 and 5 give 25349. The life rows fit 2001 less a fifth of the maximum
    // for a full unit (2001 - 20 = 1981), and 2001 plus the missing share of 63534 for a hurt one,
    // up to 65535. A hurt unit thus gets a larger key than a full one.
    const TCase cases[] = {
        {"race unit of rank 2", [&] { race->SetRank(2); }, race, DTreeUnit::skLeadership, 6},
        {"hero of rank 2", [&] { hero->SetRank(2); }, hero, DTreeUnit::skLeadership, 7},
        {"another unit", [] {}, plain, DTreeUnit::skLeadership, 1},
        {"nothing", [] {}, nullptr, DTreeUnit::skLeadership, 0},
        {"race: affinity 3", [&] { race->SetColorAffinity(3); }, race, DTreeUnit::skRace, (99u << 8) | 5},
        {"race: affinity 200 stays within 16 bits", [&] { race->SetColorAffinity(200); }, race, DTreeUnit::skRace,
         0xFFFF},
        {"race: another unit by type", [] {}, plain, DTreeUnit::skRace, (33u << 8) | 4},
        {"life: full at 10000", [&] { race->SetVulnerability(1), race->SetMaxLife(10000), race->SetLife(10000); },
         race, DTreeUnit::skLife, 1},
        {"life: full at 100", [&] { race->SetMaxLife(100), race->SetLife(100); }, race, DTreeUnit::skLife, 1981},
        {"life: half", [&] { race->SetMaxLife(10000), race->SetLife(5000); }, race, DTreeUnit::skLife,
         63534 / 2 + 2001},
        {"life: none left", [&] { race->SetLife(0); }, race, DTreeUnit::skLife, 65535},
        {"life: invulnerable", [&] { race->SetVulnerability(0); }, race, DTreeUnit::skLife, 0},
        {"life: another unit", [] {}, plain, DTreeUnit::skLife, 0},
        {"another key: the index", [] {}, race, 3, 9},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        c.m_Set();
        // The last argument is the element's index. Only the row with key 3 returns it, which is
        // why 9 appears there.
        EXPECT_EQ(DTreeUnit::SortKey(c.m_Element, c.m_Key, 9), c.m_Expected);
    }
}

// A colour affinity of 160 or more from the server gives the largest key, not a stop.
TEST_F(DTreeUnitTest, RaceSortWithAHighAffinityStillSorts)
{
    Unit(0x100)->SetColorAffinity(2);
    Unit(0x200)->SetColorAffinity(250);
    Unit(0x300)->SetColorAffinity(255);
    Rebuild(DTreeUnit::skRace);
    // Affinities 250 and 255 both end at the largest key, so they tie and keep their tree order
    // ahead of affinity 2.
    EXPECT_EQ(Order(), (std::vector<uint32_t>{0x200, 0x300, 0x100}));
}

TEST_F(DTreeUnitTest, AnInjuredUnitIsFlaggedAndAHealthyOneIsNot)
{
    const int32_t threshold = CFightingElement::GetInjuredThreshHoldPer();
    CFightingElement::SetInjuredThreshHoldPer(30);
    Unit(0x100)->SetLife(29);
    Unit(0x200)->SetLife(30);
    Rebuild();
    // The percentage is static, so it is put back before the first ASSERT, which could leave the
    // test early. The alert flags were already stored by Rebuild and do not change with it.
    CFightingElement::SetInjuredThreshHoldPer(threshold);
    ASSERT_EQ(m_Tree->GetRecords().size(), 2u);
    for (const TTreeLineData& record : m_Tree->GetRecords())
        EXPECT_EQ(bool(record.m_Alert), record.m_Element.GetLowPart() == 0x100) << record.m_Element.GetLowPart();
}

// The subordinates of a collapsed unit fold two to a double row.
TEST_F(DTreeUnitTest, ACollapsedUnitWithThreeSubordinatesShowsOneFullRowAndTwoDoubleRows)
{
    auto* top = Unit(0x100);
    top->SetTreeExpanded(false);
    for (uint32_t i = 1; i <= 3; ++i)
        Unit(0x100 + i, top);
    Rebuild();
    const std::vector<TTreeLineData>& records = m_Tree->GetRecords();
    ASSERT_EQ(records.size(), 4u);
    const int32_t full = WidthOf(m_Tree->GetFullLine(0));
    const int32_t half = WidthOf(m_Tree->GetDoubleRow(0));
    // Rows count from 1, and m_YOffset is the distance from the left edge. The top unit fills row
    // 1, the first two subordinates share row 2, and the third stands alone in row 3 behind one
    // full and one double row.
    const std::pair<int32_t, int32_t> rows[] = {{1, 0}, {2, full}, {2, full}, {3, full + half}};
    for (size_t i = 0; i < records.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].m_Row, rows[i].first);
        EXPECT_EQ(records[i].m_YOffset, rows[i].second);
    }
    // The last double row holds a single line but still takes its whole width.
    EXPECT_EQ(m_Tree->GetTotalWidth(), full + 2 * half);
    EXPECT_TRUE(m_Tree->GetFullLine(0)->IsVisible());
    EXPECT_FALSE(m_Tree->GetDoubleRow(0)->IsVisible());
    // Each slot has both a full line and a double row, and a used slot shows just one of them.
    for (int32_t slot : {1, 2})
    {
        SCOPED_TRACE(slot);
        EXPECT_FALSE(m_Tree->GetFullLine(slot)->IsVisible());
        EXPECT_TRUE(m_Tree->GetDoubleRow(slot)->IsVisible());
    }
    EXPECT_EQ(m_Tree->GetDoubleRow(2)->GetRect().m_Left, full + half);
    // Two small lines, then one.
    EXPECT_TRUE(m_Tree->GetDoubleRow(1)->GetLine(1)->IsVisible());
    EXPECT_TRUE(m_Tree->GetDoubleRow(2)->GetLine(0)->IsVisible());
    EXPECT_FALSE(m_Tree->GetDoubleRow(2)->GetLine(1)->IsVisible());
    EXPECT_EQ(m_Tree->GetDoubleRow(2)->GetLine(0)->GetRecord().m_Element.GetLowPart(), 0x103u);
    EXPECT_EQ(m_Tree->GetFullLine(0)->GetRecord().m_Element.GetLowPart(), 0x100u);
    // Three rows are in use, so slot 3 must show neither kind.
    EXPECT_FALSE(m_Tree->GetDoubleRow(3)->IsVisible());
    EXPECT_FALSE(m_Tree->GetFullLine(3)->IsVisible());

    top->SetTreeExpanded(true);
    Rebuild();
    for (int32_t slot = 0; slot < 4; ++slot)
        EXPECT_TRUE(m_Tree->GetFullLine(slot)->IsVisible()) << "expanded: all full rows, slot " << slot;
}

// The first row stops where the rest fits; the scroll bar, the wheel and ScrollTo share the
// range.
TEST_F(DTreeUnitTest, ScrollingStopsWhereTheLastRowsFit)
{
    const int32_t full = WidthOf(m_Tree->GetFullLine(0));
    // Six rows more than fit, so the largest first row comes out as 6 for any window width. That
    // leaves room for the scroll to row 3 below.
    const int32_t rows = Width() / full + 6;
    for (int32_t i = 0; i < rows; ++i)
        Unit(0x100 + uint32_t(i));
    Rebuild(7);
    const int32_t total = rows * full;
    // The smallest first row whose rest fits in the width.
    int32_t largest = 0;
    while (total - largest * full > Width())
        ++largest;
    EXPECT_EQ(m_Tree->GetLargestFirstRow(), largest);
    struct TCase
    {
        const char* m_Name;
        std::function<void()> m_Do;
        int32_t m_First;
    };
    // Each row starts where the one before left the tree. A negative wheel delta moves one row on,
    // a positive one moves back, and requests beyond either end are held at 6 or 0.
    const TCase cases[] = {
        {"past the end", [&] { m_Tree->ScrollTo(1000); }, largest},
        {"before the start", [&] { m_Tree->ScrollTo(-4); }, 0},
        {"wheel down", [&] { (void)m_Tree->OnMouseWheel(0, -120, 0, 0); }, 1},
        {"wheel up", [&] { (void)m_Tree->OnMouseWheel(0, 120, 0, 0); }, 0},
        {"wheel up at the start", [&] { (void)m_Tree->OnMouseWheel(0, 120, 0, 0); }, 0},
        {"the scroll bar", [&] { m_Tree->OnNotify(m_Tree->GetScrollBar(), 1, 3); }, 3},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        c.m_Do();
        EXPECT_EQ(m_Tree->GetFirstRow(), c.m_First);
        // After each scroll the first shown row sits at the left edge, so slot 0 stands for a
        // different record and does not move out of view.
        EXPECT_EQ(m_Tree->GetFullLine(0)->GetRect().m_Left, 0);
    }
    // The rows left of the first are not shown: slot 0 shows record 3.
    EXPECT_TRUE(m_Tree->GetFullLine(0)->IsVisible());
    EXPECT_EQ(m_Tree->GetFullLine(0)->GetRecord().m_Element, m_Tree->GetRecords()[3].m_Element);

    // Fewer units: the first row goes back to 0.
    m_Tree->ScrollTo(largest);
    // Dead units are not listed, so marking them all leaves 0x900 as the only record without
    // taking the tree apart.
    for (CBTreeElement* child = m_Client->GetFirstChild(); child; child = child->GetNextSibling())
        dynamic_cast<CBaseElement*>(child)->SetStateAndTicking(esDead);
    Unit(0x900);
    Rebuild();
    EXPECT_EQ(m_Tree->GetLargestFirstRow(), 0);
    EXPECT_EQ(m_Tree->GetFirstRow(), 0);
}

// While a unit is dragged, a move at either edge scrolls one row every second move.
TEST_F(DTreeUnitTest, DraggingAUnitAtTheEdgesScrollsEverySecondMove)
{
    for (int32_t i = 0; i < 40; ++i)
        Unit(0x100 + uint32_t(i));
    Rebuild();
    const TGfxRect screen = m_Tree->GetScreenRect(false);
    // DragScroll takes a screen position, so the tree's own left edge is added to each offset.
    const int32_t right = screen.m_Left + Width() - 5;
    const int32_t middle = screen.m_Left + Width() / 2;
    m_Tree->DragScroll(right);
    EXPECT_EQ(m_Tree->GetFirstRow(), 0) << "no drag: nothing";
    m_Controller->EditDragObject().m_Kind = dkUnit;
    // The first move at the right edge leaves the row at 0 and the second takes it to 1; the next
    // pair does the same to reach 2. At the left edge the first move again changes nothing, and
    // the second goes back to 1.
    const std::pair<int32_t, int32_t> moves[] = {{middle, 0}, {right, 0}, {right, 1}, {right, 1}, {right, 2}, {screen.m_Left + 3, 2}, {screen.m_Left + 3, 1}};
    for (const auto& [x, first] : moves)
    {
        m_Tree->DragScroll(x);
        EXPECT_EQ(m_Tree->GetFirstRow(), first) << "at " << x - screen.m_Left;
    }
    m_Controller->EditDragObject().m_Kind = dkNone;
}

// The super admin mode lists what the current element owns, at depth 1, unsorted.
TEST_F(DTreeUnitTest, TheSuperAdminModeListsTheCurrentElementsOwnings)
{
    TChatAvatar* other = Avatar(0x7000, u"Other");
    for (uint32_t low : {0x710u, 0x720u})
    {
        auto* unit = MakeElement<TNamedUnit<CHeroUnit>>(low);
        // The object is built from CHeroUnit but carries the race unit type.
        unit->SetType(CRaceUnit::c_ElementType);
        unit->SetOwner(other);
        // Both units hang below their player, yet this mode gives them depth 1 like the player
        // itself.
        other->InsertChild(*unit, false);
        unit->SetStateAndTicking(esThinking);
    }
    // Belongs to the client and not to the current element, so it must be missing from the first
    // list and be the only entry once the mode is off.
    Unit(0x100);
    m_Controller->SetAdminMode(2);
    m_Tree->Rebuild(other, 0, DTreeUnit::skLeadership);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{0x7000, 0x710, 0x720})) << "the player owns itself";
    for (const TTreeLineData& record : m_Tree->GetRecords())
        EXPECT_EQ(record.m_Depth, 1);
    m_Controller->SetAdminMode(0);
    Rebuild();
    EXPECT_EQ(Order(), (std::vector<uint32_t>{0x100}));
}

// Under attack: a unit whose timer runs, with a unit of a hostile owner within its radius;
// the alert raises the notice at the unit.
TEST_F(DTreeUnitTest, AUnitUnderAttackIsFlaggedWhenAHostileUnitStandsInItsRadius)
{
    CBaseElement* map = MakeElement<CBaseElement>(0x5000);
    map->SetType(1);
    map->SetStateAndTicking(esPresent);
    m_World->InsertChild(*map, false);
    // Set for the time the units stand on the map and cleared again at the end of the test.
    m_Core.GetRevPosHT()->m_HTController = m_Client;
    // The last argument separates the two players: at 200 the owner counts as hostile, at 96 it
    // does not.
    TChatAvatar* foe = Other(0x7000, u"Foe", 200);
    TChatAvatar* bystander = Other(0x7100, u"Bystander", 96);
    auto* mine = Unit(0x100);
    mine->SetAttackRadius(5);
    mine->SetPosition(CMapLocation(map, 20, 20));
    // Makes a unit that belongs to the given player, joins that player's tree and stands at (x,
    // 20), on the same line as the attacked unit at (20, 20).
    const auto near = [&](uint32_t low, CPlayerElement* owner, int32_t x) {
        auto* unit = MakeElement<TNamedUnit<CHeroUnit>>(low);
        unit->SetType(CRaceUnit::c_ElementType);
        unit->SetOwner(owner);
        owner->InsertChild(*unit, false);
        unit->ChangeControllerOfSubTree(*owner, false, false);
        unit->SetStateAndTicking(esThinking);
        unit->SetPosition(CMapLocation(map, x, 20));
        return unit;
    };
    // Two squares from the attacked unit, inside its radius of 5 in each case. The first case runs
    // the timer with only this unit near and expects no alert, so nearness alone is not enough.
    auto* neutral = near(0x7101, bystander, 22);
    auto* enemy = near(0x7001, foe, 40);
    struct TCase
    {
        const char* m_Name;
        float m_Timer;
        int32_t m_EnemyX;
        bool m_Alert;
    };
    // With the radius at 5, an enemy at x 40 is 20 squares away and one at 24 is 4 away. The alert
    // needs both the running timer and the near enemy, so only the last row raises it.
    const TCase cases[] = {
        {"the enemy outside the radius", 1.f, 40, false},
        {"the enemy inside, no timer", 0.f, 24, false},
        {"the enemy inside while attacked", 1.f, 24, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        mine->SetUnderAttackTimer(c.m_Timer);
        enemy->SetPosition(CMapLocation(map, c.m_EnemyX, 20));
        // Notices add up over the cases, so each case compares with the count taken just before
        // its own Rebuild.
        const int32_t shown = m_Controller->GetNoticesShown();
        Rebuild();
        ASSERT_EQ(m_Tree->GetRecords().size(), 1u);
        EXPECT_EQ(bool(m_Tree->GetRecords()[0].m_Alert), c.m_Alert);
        EXPECT_EQ(m_Controller->GetNoticesShown(), shown + (c.m_Alert ? 1 : 0));
    }
    // The units leave the map first, then the squares they held are deactivated while the
    // controller is still set, and only then is the controller cleared. The casts give the three
    // pointers one type for the list.
    for (CMapLocatedElement* placed : {static_cast<CMapLocatedElement*>(mine), static_cast<CMapLocatedElement*>(neutral),
                                       static_cast<CMapLocatedElement*>(enemy)})
        placed->SetPosition(NULLPOINT);
    m_Core.GetRevPosHT()->ProcessSquareDeactivations();
    m_Core.GetRevPosHT()->m_HTController = nullptr;
}
