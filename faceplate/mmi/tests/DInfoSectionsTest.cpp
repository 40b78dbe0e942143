/*
 * Checks what the info panel's sections put on screen for each kind of element: bars, rank images,
 * rows, item slots and skill buttons, and how much of it a foreign element reveals. Each test
 * writes raw attributes, selects the element, passes it to SetElement and reads the controls back.
 * The rank table is a static shared by all fighting elements, so the fixture replaces it with
 * round numbers and restores it afterwards. Own elements belong to the client player, foreign ones
 * to the rival.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "faceplate/mmi/DInfoUnit.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DDragButton.h"
#include "faceplate/mmi/controls/DStatusBar.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "faceplate/mmi/tests/TInfoPanelFixture.h"

namespace
{
// An avatar whose hero limit the test sets.
class THeroLimitAvatar final : public CAvatarPlayer
{
public:
    THeroLimitAvatar(TUniqueID id, bool aiWorld) : CAvatarPlayer(id, aiWorld) {}
    // Stands in for the real limit, so a test can allow or refuse a further hero by setting one
    // member. The default of 0 leaves no room.
    int32_t GetMaxHeroes() override { return m_MaxHeroes; }
    int32_t m_MaxHeroes = 0;
};

// The window is a DInfoUnit, but the tests hold it by its DInfoElementPanel base and check only
// what that class offers.
class DInfoSectionsTest : public TInfoPanelFixture
{
protected:
    void SetUp() override
    {
        TInfoPanelFixture::SetUp();
        ASSERT_TRUE(Start());
        // The unit info window, which gives the panel its rank images.
        m_Panel = new DInfoUnit();
        const TGfxRect where{878, 386, 1022, 632};
        (void)m_Panel->Create(u"Info Screen", DS_RENDERTARGET | DS_ENABLED | DS_SHOWBACK, &where, nullptr, 0);
        for (int32_t r = 0; r < 14; ++r)
        {
            // The old entry is saved before its experience is overwritten. Rank r then begins at r
            // * 100, from 0 to 1300, so each rank step is 100 wide and progress can be read off as
            // a percentage.
            m_SavedRanks[size_t(r)] = CFightingElement::s_RankTable[r];
            CFightingElement::s_RankTable[r].m_Experience = r * 100;
        }
    }
    void TearDown() override
    {
        // Done here and not at the end of a test body, because gtest runs TearDown even after a
        // failed assertion has left the body early. Later tests in the same process would
        // otherwise see the changed table.
        for (int32_t r = 0; r < 14; ++r)
            CFightingElement::s_RankTable[r] = m_SavedRanks[size_t(r)];
        TInfoPanelFixture::TearDown();
    }
    void Show(CBaseElement* element)
    {
        Select({element});
        m_Panel->SetElement(element);
    }
    // Experience is 32 bits wide and split over two short attributes, the low half in 4 and the
    // high half in 5. 450 is stored as 450 and 0, 70000 as 4464 and 1. Both must be written, or an
    // old high half would remain.
    static void SetExperience(CFightingElement& unit, int32_t experience)
    {
        unit.StoreShortAttribute(4, int16_t(experience & 0xFFFF));
        unit.StoreShortAttribute(5, int16_t(experience >> 16));
    }
    // Gives the IDs in slot order. Comparing the result with a list of six also pins the number of
    // slots.
    std::vector<TUniqueID> SlotElements() const
    {
        std::vector<TUniqueID> ids;
        for (int32_t i = 0; i < DInfoElementPanel::c_Slots; ++i)
            ids.push_back(m_Panel->GetSlotElement(i));
        return ids;
    }

    DInfoElementPanel* m_Panel = nullptr;  // owned by the desktop
    std::array<CFightingElement::TRankTableEntry, 14> m_SavedRanks{};
};
}  // namespace

TEST_F(DInfoSectionsTest, RankProgressIsTheShareOfTheStepCappedAndFullPastTheTable)
{
    struct TCase
    {
        const char* m_Name;
        int32_t m_Experience, m_Rank, m_Progress;
    };
    // The share is taken between a rank's entry and the next: 225 at rank 2 is (225 - 200) / 100 =
    // 25 %. 450 would be 250 % and is capped. Rank 12 still has entry 13 to measure against, while
    // rank 13 and the rank byte 200 have no next entry and count as full.
    const TCase cases[] = {
        {"start of rank 2", 200, 2, 0},
        {"a quarter", 225, 2, 25},
        {"past the next step", 450, 2, 100},
        {"last rank with a next entry", 1250, 12, 50},
        {"the table's last rank", 1300, 13, 100},
        {"a rank byte beyond the table", 5, 200, 100},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(DInfoElementPanel::RankProgress(c.m_Experience, c.m_Rank), c.m_Progress);
    }
    // A step of no width is full rather than a division by zero.
    CFightingElement::s_RankTable[4].m_Experience = CFightingElement::s_RankTable[3].m_Experience;
    // Entries 3 and 4 now both stand at 300, so the divisor would be 0. TearDown puts the table
    // right again.
    EXPECT_EQ(DInfoElementPanel::RankProgress(300, 3), 100);

    // Rank images: tier (r - 1) / 3, count (r - 1) mod 3 + 1.
    const std::pair<int32_t, std::pair<int32_t, int32_t>> images[] = {
        {0, {0, 0}}, {1, {0, 1}}, {3, {0, 3}}, {4, {1, 1}}, {12, {3, 3}}};
    // Rank 12 gives tier 11 / 3 = 3 and count 11 mod 3 + 1 = 3. Rank 0 lies below the formula and
    // has to come out with no images.
    for (const auto& [rank, expected] : images)
        EXPECT_EQ(DInfoElementPanel::RankImages(rank), expected) << rank;
}

// The promote button needs three things at once: rank 3, enough experience for rank 4, and room
// for another hero. The cases take one away at a time.
TEST_F(DInfoSectionsTest, ARaceUnitShowsItsNextLevelBarRankImagesAndThePromoteButtonOnlyWhenItMayRise)
{
    auto* avatar = Make<THeroLimitAvatar>(0x6300);
    avatar->SetType(CAvatarPlayer::c_ElementType);
    avatar->SetStateAndTicking(esPresent);
    m_Core.GetGlobalRoot()->InsertChild(*avatar, false);
    // The avatar replaces the fixture's client player, so that the unit it owns counts as the
    // player's own and the hero limit asked for is the one set here.
    m_Core.m_ClientPlayerElement = avatar;
    CRaceUnit* unit = Element<CRaceUnit>(0x6301, CRaceUnit::c_ElementType, avatar);
    // Short attribute 1 is the full life and 2 the present one, so the unit is unhurt.
    unit->StoreShortAttribute(1, 40);
    unit->StoreShortAttribute(2, 40);
    struct TCase
    {
        const char* m_Name;
        uint8_t m_Rank;
        int32_t m_Experience, m_MaxHeroes;
        bool m_Promote;
        int32_t m_Images;
    };
    // Rank 4 begins at 400, so 400 is enough and 399 is not. The last case has reached the next
    // threshold, 500, but a unit already at rank 4 is not offered the button. Its single image is
    // the first of the next tier.
    const TCase cases[] = {
        {"rank 3 at the rank-4 threshold", 3, 400, 1, true, 3},
        {"rank 3 below it", 3, 399, 1, false, 3},
        {"no room for a hero", 3, 400, 0, false, 3},
        {"rank 4", 4, 500, 1, false, 1},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        unit->SetCharAttributeUnchecked(12, c.m_Rank);
        SetExperience(*unit, c.m_Experience);
        avatar->m_MaxHeroes = c.m_MaxHeroes;
        Show(unit);
        EXPECT_EQ(m_Panel->GetPromoteButton()->IsVisible(), c.m_Promote);
        for (int32_t i = 0; i < DInfoElementPanel::c_RankImages; ++i)
            EXPECT_EQ(m_Panel->GetRankImage(i)->IsVisible(), i < c.m_Images) << i;
        EXPECT_TRUE(m_Panel->GetBar(2)->IsVisible()) << "the next-level bar of an own unit";
        EXPECT_TRUE(m_Panel->GetLevelLabel()->IsVisible());
    }
    // 450 of the step from 300 to 400 is past it: 100 %.
    unit->SetCharAttributeUnchecked(12, 3);
    SetExperience(*unit, 450);
    Show(unit);
    EXPECT_EQ(m_Panel->GetBarLabel(2)->GetValueLabel()->GetText(), u"100%");
}

TEST_F(DInfoSectionsTest, AForeignElementThatCannotBeHurtShowsNoBarsAndAnUnhurtUnitOnlyLifeAndDefense)
{
    CPlaceElement* place = Element<CPlaceElement>(0x7301, CPlaceElement::c_ElementType, m_Rival);
    // Char attribute 11 decides whether the element can be hurt. At 0 the panel shows neither bars
    // nor rows; the unit below has it at 1.
    place->SetCharAttributeUnchecked(11, 0);
    Show(place);
    for (int32_t b = 0; b < DInfoElementPanel::c_Bars; ++b)
        EXPECT_FALSE(m_Panel->GetBar(b)->IsVisible()) << b;
    EXPECT_EQ(m_Panel->GetRowCount(), 0);

    CUnitElement* unit = Element<CUnitElement>(0x7302, CUnitElement::c_ElementType, m_Rival);
    unit->SetCharAttributeUnchecked(11, 1);
    unit->StoreShortAttribute(1, 50);
    unit->StoreShortAttribute(2, 20);
    Show(unit);
    EXPECT_TRUE(m_Panel->GetBar(0)->IsVisible());
    // Present life comes first, then the full life: attribute 2 holds 20 and attribute 1 holds 50.
    EXPECT_EQ(m_Panel->GetBarLabel(0)->GetValueLabel()->GetText(), u"20/50");
    EXPECT_EQ(m_Panel->GetRowCount(), 2) << "defense and its empty pair";
    // It is enough that either the window or the slot is hidden, because a slot inside a hidden
    // window cannot be seen.
    EXPECT_FALSE(m_Panel->GetInventoryWindow()->IsVisible() && m_Panel->GetItemSlot(0)->IsVisible())
        << "no inventory for a foreign unit";
}

TEST_F(DInfoSectionsTest, AnOwnUnitsSlotsHoldItsWeaponAndFirstItemsAndItsSkillButtonsAreCapped)
{
    CRaceUnit* unit = Element<CRaceUnit>(0x6310, CRaceUnit::c_ElementType, m_Client);
    unit->SetCharAttributeUnchecked(49, 2);
    unit->SetCharAttributeUnchecked(19, 5);
    std::vector<CItemElement*> items;
    // The unit is passed as the parent, which makes the items its inventory. Six are made for five
    // free slots, so the last one has no place.
    for (uint32_t i = 0; i < 6; ++i)
        items.push_back(Element<CItemElement>(0x6320 + i, CItemElement::c_ElementType, m_Client, unit));
    Show(unit);
    // Slot 0 is reserved for the weapon, so item n appears in slot n + 1 and the loop below
    // compares with s - 1.
    EXPECT_FALSE(m_Panel->GetItemSlot(0)->HasDragData()) << "the weapon is not dragged";
    EXPECT_FALSE(m_Panel->GetItemSlot(0)->IsDraggable());
    for (int32_t s = 1; s < DInfoElementPanel::c_Slots; ++s)
    {
        SCOPED_TRACE(s);
        DDragButton* slot = m_Panel->GetItemSlot(s);
        EXPECT_TRUE(slot->IsVisible());
        ASSERT_TRUE(slot->HasDragData());
        EXPECT_EQ(slot->GetDragData().m_Kind, 2);
        EXPECT_EQ(slot->GetDragData().m_Element, items[size_t(s - 1)]->GetUniqueID());
        EXPECT_TRUE(slot->IsDraggable());
        EXPECT_EQ(m_Panel->GetSlotElement(s), items[size_t(s - 1)]->GetUniqueID());
    }
    // Five skills in the byte, four buttons; none usable without the skills known.
    for (int32_t i = 0; i < DInfoElementPanel::c_SkillButtons; ++i)
    {
        EXPECT_TRUE(m_Panel->GetSkillButton(i)->IsVisible()) << i;
        EXPECT_FALSE(m_Panel->GetSkillButton(i)->IsEnabled()) << i;
    }
    // An index outside the buttons gives null on both sides, so the fifth skill has no button to
    // ask for.
    EXPECT_EQ(m_Panel->GetSkillButton(4), nullptr);
    EXPECT_EQ(m_Panel->GetSkillButton(-1), nullptr);

    // Dead, the unit's items stay but cannot be dragged.
    unit->SetStateAndTicking(TElementState(15));
    // A plain refresh: the selection is unchanged, and only the new state may turn dragging off.
    m_Panel->SetElement(unit);
    EXPECT_FALSE(m_Panel->GetItemSlot(1)->IsDraggable());
}

TEST_F(DInfoSectionsTest, ATradersCargoFillsItsSlotsAndACellOfAnUnknownResourceIsSkipped)
{
    CTraderUnit* trader = Element<CTraderUnit>(0x6330, CTraderUnit::c_ElementType, m_Client);
    // Pairs of resource and amount. Cells 0 and 4 are valid; 20 is not a known resource, while 15
    // still is. Cell 2 has an amount without a resource, cell 3 a resource without an amount, and
    // cell 5 neither, so all three stay empty.
    const std::pair<uint8_t, uint8_t> cells[CTraderUnit::c_Cells] = {{3, 12}, {20, 5}, {0, 9}, {4, 0}, {15, 1}, {0, 0}};
    for (int32_t c = 0; c < CTraderUnit::c_Cells; ++c)
    {
        // Resources and amounts lie in two separate runs of attributes, and the same cell index is
        // used in both.
        trader->SetCharAttributeUnchecked(CTraderUnit::c_FirstResourceAttribute + c, cells[c].first);
        trader->SetCharAttributeUnchecked(CTraderUnit::c_FirstAmountAttribute + c, cells[c].second);
    }
    trader->SetCharAttributeUnchecked(CTraderUnit::c_CellCapAttribute, 20);
    Show(trader);
    for (int32_t c = 0; c < CTraderUnit::c_Cells; ++c)
    {
        SCOPED_TRACE(c);
        DDragButton* slot = m_Panel->GetItemSlot(c);
        EXPECT_TRUE(slot->IsVisible());
        // An empty or skipped cell keeps its slot visible but without drag data, and later cells
        // do not move up: cell 4 stays in slot 4.
        const bool full = c == 0 || c == 4;
        ASSERT_EQ(slot->HasDragData(), full);
        if (full)
        {
            EXPECT_EQ(slot->GetDragData().m_Kind, TDragPayload::c_Resource);
            // The payload names the trader and not an item, since cargo is no element of its own.
            // The resource and the cell index in m_Extra say what is being dragged.
            EXPECT_EQ(slot->GetDragData().m_Element, trader->GetUniqueID());
            EXPECT_EQ(slot->GetDragData().m_Extra[0], cells[c].first);
            EXPECT_EQ(slot->GetDragData().m_Extra[1], c);
            EXPECT_EQ(slot->GetText(), std::u16string(c == 0 ? u"12" : u"1"));
        }
    }
    // The unknown resource is reported once and does not stop the cells after it from being
    // filled.
    EXPECT_EQ(LogCount("Recoverable error. Cargo cell 1"), 1u);
    EXPECT_FALSE(m_Panel->GetSkillsWindow()->IsVisible()) << "a trader has no skill buttons";

    // Another player's trader shows no cargo.
    CTraderUnit* theirs = Element<CTraderUnit>(0x7330, CTraderUnit::c_ElementType, m_Rival);
    // The same contents as the first cell of the own trader, which did fill its slot, so it is the
    // owner that makes the difference.
    theirs->SetCharAttributeUnchecked(CTraderUnit::c_FirstResourceAttribute, 3);
    theirs->SetCharAttributeUnchecked(CTraderUnit::c_FirstAmountAttribute, 12);
    Show(theirs);
    EXPECT_FALSE(m_Panel->GetItemSlot(0)->HasDragData());
}

TEST_F(DInfoSectionsTest, TransportsAndMarkersShowTheirFirstSixUnits)
{
    CTransportUnit* transport = Element<CTransportUnit>(0x6340, CTransportUnit::c_ElementType, m_Client);
    std::vector<TUniqueID> loaded;
    // Eight units for six slots: the first six in loading order are shown and the other two are
    // left out.
    for (uint32_t i = 0; i < 8; ++i)
        loaded.push_back(Element<CUnitElement>(0x6350 + i, CUnitElement::c_ElementType, m_Client, transport)->GetUniqueID());
    Show(transport);
    EXPECT_EQ(SlotElements(), std::vector<TUniqueID>(loaded.begin(), loaded.begin() + 6));
    for (int32_t s = 0; s < DInfoElementPanel::c_Slots; ++s)
        EXPECT_TRUE(m_Panel->GetItemSlot(s)->IsDraggable()) << "an own transport's units are dragged out";

    CAIMarkerElement* marker = Element<CAIMarkerElement>(0x6360, CAIMarkerElement::c_ElementType, m_Client);
    std::vector<TUniqueID> targets;
    marker->SetTarget(0, TUniqueID{0x9999, 0});  // gone: skipped
    // Seven targets exist behind the missing one. Slot 0 must show target 1, so a skipped target
    // leaves no gap, and target 7 no longer fits.
    for (int32_t t = 1; t < 8; ++t)
    {
        targets.push_back(Element<CUnitElement>(0x6370 + t, CUnitElement::c_ElementType, m_Client)->GetUniqueID());
        marker->SetTarget(t, targets.back());
    }
    Show(marker);
    EXPECT_EQ(SlotElements(), std::vector<TUniqueID>(targets.begin(), targets.begin() + 6));
    EXPECT_EQ(m_Panel->GetItemCaption()->GetText(), m_Controller->GetText("Info Commanders"));
}

TEST_F(DInfoSectionsTest, AControlPointShowsItsControllerAndWhileSeizedItsSuccessorAndTimeLeft)
{
    CControlPoint* point = Element<CControlPoint>(0x6380, CControlPoint::c_ElementType, m_Rival);
    Show(point);
    // A caption and its text take two rows, so this is one pair: the controller and its name.
    EXPECT_EQ(m_Panel->GetRowCount(), 2);
    EXPECT_EQ(m_Panel->GetRow(0)->GetText(), m_Controller->GetText("Info Controller"));
    EXPECT_EQ(m_Panel->GetRow(1)->GetText(), u"Rival");
    EXPECT_FALSE(m_Panel->GetBar(3)->IsVisible());

    // Seized by a unit that is gone by now: the successor shows as none.
    point->AttachUnit(TUniqueID{0x9998, 0}, m_Client->GetUniqueID(), 40);
    Show(point);
    // The seizure adds a second pair of rows and the bar for the time left.
    EXPECT_EQ(m_Panel->GetRowCount(), 4);
    EXPECT_EQ(m_Panel->GetRow(2)->GetText(), m_Controller->GetText("Info Successor"));
    // The client's ID was passed to AttachUnit, yet "none" is shown: the name is looked up through
    // the seizing unit and not taken from that player ID.
    EXPECT_EQ(m_Panel->GetRow(3)->GetText(), m_Controller->GetText("Info None"));
    EXPECT_TRUE(m_Panel->GetBar(3)->IsVisible());
    EXPECT_TRUE(m_Panel->GetBarLabel(3)->IsVisible());

    // A present seizer names its owner.
    CUnitElement* seizer = Element<CUnitElement>(0x6381, CUnitElement::c_ElementType, m_Client);
    CControlPoint* second = Element<CControlPoint>(0x6382, CControlPoint::c_ElementType, m_Rival);
    second->AttachUnit(seizer->GetUniqueID(), m_Client->GetUniqueID(), 40);
    Show(second);
    // The same call with a unit that exists: its owner is the client player, whose name is shown.
    EXPECT_EQ(m_Panel->GetRow(3)->GetText(), u"Me");
}
