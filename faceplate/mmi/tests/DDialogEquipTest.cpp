/*
 * Tests of a trade page that lists what a city building offers a unit: item upgrades in a
 * smithium, artificial units in a workshop, race units in a parnassium and skills in an academium.
 * The fixture builds the four buildings and the buyers, registers prototypes for the units on sale
 * and runs the interface on a virtual clock. A test opens the page for a buyer and a building,
 * selects a line, confirms with OK or a double click, and checks the rows and the messages sent.
 * After a purchase OK stays locked, until a reply arrives for the smithium and until time has
 * passed for the unit shops.
 */
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include "faceplate/mmi/DDialogEquip.h"
#include "faceplate/mmi/DElementView.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "faceplate/mmi/tests/TInfoDialogFixture.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "platform/clock/CClock.h"
#include "rulebook/city/CAcademium.h"
#include "rulebook/city/CParnassium.h"
#include "rulebook/city/CSmithium.h"
#include "rulebook/city/CWorkShop.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/market/CEquipmentSystem.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/unit/CHeroUnit.h"

namespace
{
// The client's race unit and hero at (42, 40) beside the monster city's smithium, workshop,
// parnassium and academium, each with 100 of every resource in stock; the avatar has 100000
// MFU. The interface clock is virtual.
class DDialogEquipTest : public TInfoDialogFixture
{
protected:
    void SetUp() override
    {
        // The clock is replaced before the base SetUp, so whatever that builds already runs on
        // virtual time.
        SetPlatformClock(&m_Clock);
        TInfoDialogFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_Unit = Fighter<CRaceUnit>(0x3101, *m_Avatar, 42, 40);
        m_Hero = Fighter<CHeroUnit>(0x3102, *m_Avatar, 42, 40);
        m_Smithium = Shop<CSmithium>(0x5901, 43, 40);
        m_WorkShop = Shop<CWorkShop>(0x5902, 42, 41);
        m_Parnassium = Shop<CParnassium>(0x5903, 43, 41);
        for (int race = 0; race < CParnassium::c_NumRaces; ++race)
            m_Parnassium->SetPopulationOfRace(race, 50);
        // The academium is not built by Shop, so it gets no stock or base values here; its skills
        // are paid for with glory points.
        m_Academium = Fighter<CAcademium>(0x5904, *m_Monsters, 42, 39);
        m_Academium->SetNormalState(32);
        m_Academium->SetElementState(static_cast<TElementState>(32));
        // Short attribute 0 is the balance the page shows as money, and tests change it to make a
        // row affordable or too dear.
        m_Avatar->SetShortAttributeLong(0, 100000);
        RegisterPrototypes();
        // s_MinUnits is static and outlives the test, so the old value is kept for TearDown. At
        // 100 the avatar has free unit slots.
        m_MinUnits = CAvatarPlayer::s_MinUnits;
        CAvatarPlayer::s_MinUnits = 100;
    }
    void TearDown() override
    {
        CAvatarPlayer::s_MinUnits = m_MinUnits;
        TInfoDialogFixture::TearDown();
        // The real clock returns last, because the base TearDown may still read the time and
        // m_Clock lives only as long as this fixture.
        SetPlatformClock(nullptr);
    }
    // Every unit the market sells gets a prototype, race units of rank 3.
    void RegisterPrototypes()
    {
        EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
        const CMarketSystem& market = *m_Core.GetContentGlobals()->GetMarketSystem();
        for (int32_t i = 0; i < market.GetArtificialUnitCount(); ++i)
        {
            const TMarketArtificialUnit& unit = market.GetArtificialUnit(i);
            // A type and subtype that already has a prototype keeps it, which also covers market
            // entries that share the same pair.
            if (types.GetPrototype(uint8_t(unit.m_Type), uint8_t(unit.m_SubType)))
                continue;
            auto* prototype = CreateElementInChunk<CFightingElement>(*m_Core.GetElementsAllocator(), NullElementID, false);
            prototype->SetSubType(uint8_t(unit.m_SubType));
            types.RegisterPrototype(uint8_t(unit.m_Type), uint8_t(unit.m_SubType), prototype, "Test Unit");
        }
        for (int32_t i = 0; i < market.GetRaceUnitCount(); ++i)
        {
            const uint8_t subtype = uint8_t(market.GetRaceUnit(i).m_SubType);
            if (types.GetPrototype(CRaceUnit::c_ElementType, subtype))
                continue;
            auto* prototype = CreateElementInChunk<CRaceUnit>(*m_Core.GetElementsAllocator(), NullElementID, false);
            prototype->SetSubType(subtype);
            // This rank comes back as the level text "3 " in the parnassium's rows.
            prototype->SetRank(3);
            types.RegisterPrototype(CRaceUnit::c_ElementType, subtype, prototype, "Test Race Unit");
        }
    }
    template <class T>
    T* Shop(uint32_t low, int32_t x, int32_t y)
    {
        T* shop = Fighter<T>(low, *m_Monsters, x, y);
        shop->SetNormalState(32);
        shop->SetElementState(static_cast<TElementState>(32));
        for (int j = 0; j < 16; ++j)
            shop->SetStock(j, 100);
        shop->SetBaseValues(100, 100);
        return shop;
    }
    DDialogEquip* Page() const { return static_cast<DDialogEquip*>(m_Dialog->GetPage(dtEquip)); }
    void Open(CBaseElement* element, CBaseElement* building)
    {
        // No page type is passed, so the dialog has to choose the equip page from the building
        // alone.
        ASSERT_TRUE(OpenFor(element, building));
        ASSERT_EQ(m_Dialog->GetCurrentPage(), Page());
    }
    // Under the tick lock, as the page's clicks run.
    void Locked(const std::function<void()>& call)
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        call();
    }
    // Event 2 is a single click and event 3 a double click.
    void Click(DWnd* sender, int32_t event = 2)
    {
        Locked([&] { Page()->OnNotify(sender, event, 1); });
    }
    void Select(int32_t line) { Click(Page()->GetLine(line).m_Back); }
    static std::u16string TextOf(DWnd* window) { return window->GetText(); }
    CSkillSystem& Skills() const { return *m_Core.GetContentGlobals()->GetSkillSystem(); }

    // Time stands still until a test calls Advance, so the lock-out after a purchase can be
    // checked to the tick.
    CVirtualClock m_Clock{200000};
    int32_t m_MinUnits = 0;
    CRaceUnit* m_Unit = nullptr;
    CHeroUnit* m_Hero = nullptr;
    CSmithium* m_Smithium = nullptr;
    CWorkShop* m_WorkShop = nullptr;
    CParnassium* m_Parnassium = nullptr;
    CAcademium* m_Academium = nullptr;
};
}  // namespace

TEST_F(DDialogEquipTest, TheSmithiumListsOnlyHigherLevelsOfTheItemWorn)
{
    const CEquipmentSystem& system = *CUnitElement::s_EquipmentSystem;
    // Entries of one section follow each other, one per level: the sword at +1 is worn.
    ASSERT_GE(system.GetMaxWeapon(), 3);
    ASSERT_EQ(system.GetWeapon(1).GetMasterworkLevel(), 1);
    m_Unit->SetCharAttribute(CRaceUnit::c_WeaponAttribute, 1);
    // Armour and shield are left empty, and the loop below accepts weapon rows only, so an empty
    // slot must not add offers of its own.
    m_Unit->SetCharAttribute(CRaceUnit::c_ArmorAttribute, CRaceUnit::c_NoEquipment);
    m_Unit->SetCharAttribute(CRaceUnit::c_ShieldAttribute, CRaceUnit::c_NoEquipment);
    Open(m_Unit, m_Smithium);
    DDialogEquip* page = Page();
    EXPECT_EQ(page->GetShop(), DDialogEquip::shSmithium);
    EXPECT_EQ(TextOf(page->GetHeader(0)), Text("Dialog Equip Item"));
    EXPECT_EQ(TextOf(page->GetOkButton()), Text("Dialog Equip Buy"));

    std::vector<int32_t> levels;
    for (int32_t r = 0; r < page->GetRowCount(); ++r)
    {
        const DDialogEquip::TRow& row = page->GetRow(r);
        SCOPED_TRACE(r);
        EXPECT_EQ(row.m_Kind, CWearable::c_WeaponKind);
        const CWeapon& weapon = system.GetWeapon(row.m_Subtype);
        // Index minus level gives the start of an item's section. The worn sword gives 1 - 1 = 0,
        // and its upgrades give 2 - 2 and 3 - 3; a different weapon would give another number.
        EXPECT_EQ(weapon.GetTableIndex() - weapon.GetMasterworkLevel(), 0) << "another item";
        EXPECT_EQ(row.m_Level, u"+" + std::u16string(1, char16_t(u'0' + weapon.GetMasterworkLevel())) + u" ");
        // The price is looked up by the row's list index, not by its subtype, and depends on the
        // buyer's trade materialism.
        EXPECT_EQ(row.m_Price, m_Smithium->GetEquipmentPrice(row.m_ListIndex, m_Unit->GetTradeMaterialism(*m_Unit)));
        levels.push_back(weapon.GetMasterworkLevel());
    }
    EXPECT_EQ(levels, (std::vector<int32_t>{2, 3}));
    // Nothing chosen: no details, OK off.
    EXPECT_EQ(page->GetSelected(), -1);
    EXPECT_FALSE(page->GetDetailName()->IsVisible());
    EXPECT_FALSE(page->IsOkEnabled());
    EXPECT_EQ(page->GetMoney(), 100000);
    EXPECT_EQ(TextOf(page->GetMoneyLabel()), Text("Dialog Equip Total MFU"));
}

TEST_F(DDialogEquipTest, OkNeedsASelectionTheMoneyAndNoWaitAndASmithiumPurchaseWaitsForTheReply)
{
    m_Unit->SetCharAttribute(CRaceUnit::c_WeaponAttribute, 0);
    Open(m_Unit, m_Smithium);
    DDialogEquip* page = Page();
    ASSERT_GT(page->GetRowCount(), 0);
    const int32_t price = page->GetRow(0).m_Price;
    ASSERT_GT(price, 0);

    struct TCase
    {
        const char* m_What;
        int32_t m_Money;
        bool m_Ok;
        uint32_t m_Colour;  // 0: the default
    };
    // Money equal to the price is enough. One less turns OK off and gives the line's price and
    // name the too-dear colour.
    const TCase cases[] = {
        {"exactly the price", price, true, 0},
        {"one short", price - 1, false, DDialogEquip::c_TooDear},
    };
    Select(0);
    const uint32_t normal = page->GetLine(1).m_Name->GetTextColor();
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_What);
        m_Avatar->SetShortAttributeLong(0, c.m_Money);
        // The balance is changed behind the page's back, and only a refresh brings it into the
        // colours and the OK button.
        Refresh();
        EXPECT_EQ(page->GetSelected(), 0) << "kept by kind and subtype";
        EXPECT_EQ(page->IsOkEnabled(), c.m_Ok);
        EXPECT_EQ(page->GetLine(0).m_Price->GetTextColor(), c.m_Colour ? c.m_Colour : normal);
        EXPECT_EQ(page->GetLine(0).m_Name->GetTextColor(), c.m_Colour ? c.m_Colour : normal);
        EXPECT_TRUE(page->GetLine(0).m_Frame->IsVisible());
        EXPECT_FALSE(page->GetLine(1).m_Frame->IsVisible());
    }
    // Details of the chosen entry: its picture, name and texts; no model.
    EXPECT_TRUE(page->GetDetailIcon()->IsVisible());
    EXPECT_EQ(TextOf(page->GetDetailName()), page->GetRow(0).m_Name);
    EXPECT_FALSE(page->GetElementView()->IsVisible());

    // A purchase: message 220, the smithium locked, OK off while the page waits.
    m_Avatar->SetShortAttributeLong(0, 100000);
    Refresh();
    ASSERT_TRUE(page->IsOkEnabled());
    Click(page->GetOkButton());
    const auto sent = SentOfType(CRaceUnit::c_ChangeEquipmentMsg);
    ASSERT_EQ(sent.size(), 1u);
    const size_t body = CMsg::c_HeaderSize;
    // The message starts with one byte for each equipment slot. The purchase puts the row's list
    // index in the first and leaves the other two at the no-equipment value.
    EXPECT_EQ(sent[0].m_Image[body], uint8_t(page->GetRow(0).m_ListIndex));
    EXPECT_EQ(sent[0].m_Image[body + 1], CRaceUnit::c_NoEquipment);
    EXPECT_EQ(sent[0].m_Image[body + 2], CRaceUnit::c_NoEquipment);
    EXPECT_TRUE(page->IsWaiting());
    EXPECT_FALSE(page->IsOkEnabled());
    // Five times the span that frees the workshop's OK button has no effect here, since a smithium
    // purchase ends its wait through a reply and not through time.
    m_Clock.Advance(5000);
    Refresh();
    EXPECT_FALSE(page->IsOkEnabled()) << "still waiting";
    // A reply about another element changes nothing; the smithium's closes the dialog.
    Locked([&] { m_Dialog->OnContentReply(m_Unit, 0, 0); });
    EXPECT_TRUE(page->IsWaiting());
    Locked([&] { m_Dialog->OnContentReply(m_Smithium, 0, 0); });
    EXPECT_FALSE(page->IsWaiting());
    EXPECT_EQ(page->GetSelected(), -1);
    EXPECT_FALSE(m_Dialog->IsOpen());
}

TEST_F(DDialogEquipTest, AWorkShopPurchaseLocksOkForASecondWithTheBusyCursor)
{
    Open(m_Unit, m_WorkShop);
    DDialogEquip* page = Page();
    CMarketSystem& market = *m_Core.GetContentGlobals()->GetMarketSystem();
    // The workshop lists every artificial unit in market order, so row number and list index are
    // the same.
    ASSERT_EQ(page->GetRowCount(), market.GetArtificialUnitCount());
    for (int32_t r = 0; r < page->GetRowCount(); ++r)
    {
        EXPECT_EQ(page->GetRow(r).m_Kind, market.GetArtificialUnit(r).m_Type);
        EXPECT_EQ(page->GetRow(r).m_ListIndex, r);
    }
    Select(1);
    // A unit is shown as a model and not as a picture, the reverse of the smithium's items.
    EXPECT_TRUE(page->GetElementView()->IsVisible());
    EXPECT_FALSE(page->GetDetailIcon()->IsVisible());
    // An avatar without a free unit slot cannot buy.
    CAvatarPlayer::s_MinUnits = -1000;
    Refresh();
    EXPECT_FALSE(page->IsOkEnabled());
    CAvatarPlayer::s_MinUnits = 100;
    Refresh();
    ASSERT_TRUE(page->IsOkEnabled());
    Click(page->GetOkButton());
    EXPECT_EQ(SentOfType(CRaceUnit::c_BuyUnitMsg).size(), 1u);

    struct TStep
    {
        uint32_t m_After;
        bool m_Ok;
        int m_Cursor;
    };
    // The times add up: OK is still locked after 999 ticks in all and free after 999 + 2 = 1001.
    // Cursor 1 is the busy one and goes back to 0 together with the lock.
    const TStep steps[] = {{0, false, 1}, {999, false, 1}, {2, true, 0}};
    for (const TStep& s : steps)
    {
        SCOPED_TRACE(s.m_After);
        m_Clock.Advance(s.m_After);
        Refresh();
        EXPECT_EQ(page->IsOkEnabled(), s.m_Ok);
        EXPECT_EQ(m_Controller->GetCursorIndex(), s.m_Cursor);
    }
}

TEST_F(DDialogEquipTest, ADoubleClickBuysOnlyWithOkEnabled)
{
    Open(m_Unit, m_Parnassium);
    DDialogEquip* page = Page();
    ASSERT_GT(page->GetRowCount(), 0);
    EXPECT_EQ(TextOf(page->GetHeader(0)), Text("Dialog Equip Race"));
    for (int32_t r = 0; r < page->GetRowCount(); ++r)
    {
        EXPECT_EQ(page->GetRow(r).m_Kind, CRaceUnit::c_ElementType);
        EXPECT_GT(page->GetRow(r).m_Price, 0);
        // The level text is the rank 3 set by RegisterPrototypes, followed by a space.
        EXPECT_EQ(page->GetRow(r).m_Level, u"3 ");
    }
    // Not chosen yet: the double click only chooses nothing.
    Click(page->GetLine(0).m_Back, 3);
    EXPECT_TRUE(SentOfType(CRaceUnit::c_BuyUnitMsg).empty());
    // Chosen but too dear.
    Select(0);
    m_Avatar->SetShortAttributeLong(0, 0);
    Refresh();
    Click(page->GetLine(0).m_Back, 3);
    EXPECT_TRUE(SentOfType(CRaceUnit::c_BuyUnitMsg).empty());
    m_Avatar->SetShortAttributeLong(0, 100000);
    Refresh();
    ASSERT_TRUE(page->IsOkEnabled());
    Click(page->GetLine(0).m_Back, 3);
    EXPECT_EQ(SentOfType(CRaceUnit::c_BuyUnitMsg).size(), 1u);
    // Within the lock-out a second double click does nothing.
    Click(page->GetLine(0).m_Back, 3);
    // The clock has not moved since the first purchase, so the page is still locked and the count
    // stays at one.
    EXPECT_EQ(SentOfType(CRaceUnit::c_BuyUnitMsg).size(), 1u);
}

TEST_F(DDialogEquipTest, TheAcademiumListsSkillsUpToLevelFourAndMarksWhatCannotBeLearned)
{
    CSkillSystem& skills = Skills();
    // The cases go up to skill 5, which takes six entries because index 0 counts too.
    ASSERT_GE(skills.GetNumOfSkills(), 6u);
    for (uint32_t s = 1; s < skills.GetNumOfSkills(); ++s)
        skills.GetSkill(s)->SetCost(uint8_t(10 * s));
    // Skill 1 at its top level is not listed; skill 2 at level 3 shows "4 "; the four slots
    // are full, so a skill the hero lacks cannot be learned.
    m_Hero->SetRank(30);
    const uint8_t slots[4][2] = {{1, 4}, {2, 3}, {3, 1}, {4, 1}};
    for (int32_t slot = 0; slot < 4; ++slot)
    {
        // Each slot takes two attributes in a row, the skill and then its level; slot 1 uses
        // offsets 2 and 3.
        m_Hero->SetCharAttribute(CUnitElement::c_FirstSkillAttribute + 2 * slot, slots[slot][0]);
        m_Hero->SetCharAttribute(CUnitElement::c_FirstSkillAttribute + 2 * slot + 1, slots[slot][1]);
    }
    m_Hero->SetGloryPoints(1000);
    Open(m_Hero, m_Academium);
    DDialogEquip* page = Page();
    EXPECT_EQ(TextOf(page->GetHeader(0)), Text("Dialog Equip Skill"));
    EXPECT_EQ(TextOf(page->GetHeader(1)), Text("Dialog Equip GloryPoints"));
    EXPECT_EQ(TextOf(page->GetOkButton()), Text("Dialog Equip Learn"));
    // For a hero in an academium, the page's money is the glory points and not the avatar's
    // balance.
    EXPECT_EQ(page->GetMoney(), 1000);

    struct TCase
    {
        uint8_t m_Skill;
        bool m_Listed;
        const char16_t* m_Level;
        bool m_Available;
    };
    // The level text names the level to be learned: skill 2 goes from 3 to "4 " and skill 3 from 1
    // to "2 ". Skill 5 is listed without a level because no slot is free for it.
    const TCase cases[] = {
        {1, false, u"", false},
        {2, true, u"4 ", true},
        {3, true, u"2 ", true},
        {5, true, u"", false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(int(c.m_Skill));
        int32_t found = -1;
        // Skill 1 is missing from the list, so row numbers do not follow skill numbers and the row
        // has to be searched for.
        for (int32_t r = 0; r < page->GetRowCount(); ++r)
            if (page->GetRow(r).m_Subtype == c.m_Skill)
                found = r;
        ASSERT_EQ(found >= 0, c.m_Listed);
        if (!c.m_Listed)
            continue;
        const DDialogEquip::TRow& row = page->GetRow(found);
        EXPECT_EQ(row.m_Kind, 0);
        EXPECT_EQ(row.m_Level, c.m_Level);
        // A price of -1 marks a skill that cannot be learned, and the line then shows a text in
        // place of a number.
        EXPECT_EQ(row.m_Price, c.m_Available ? 10 * c.m_Skill : -1);
        // Only the first c_Lines rows have a line on screen, so the window checks are skipped for
        // a row further down.
        if (found < DDialogEquip::c_Lines)
        {
            EXPECT_EQ(TextOf(page->GetLine(found).m_Price),
                      c.m_Available ? std::u16string(u"") + char16_t(u'0' + c.m_Skill) + u"0"
                                    : Text("Dialog Equip Not Available"));
            Select(found);
            // Skill 5 can be selected like the others, but OK stays off even with 1000 glory
            // points.
            EXPECT_EQ(page->IsOkEnabled(), c.m_Available);
            const TGfxRect r = page->GetDetailIcon()->GetRect();
            EXPECT_EQ(r.m_Right - r.m_Left, 37);
        }
    }
    // Learning goes out as a glory request.
    Select(0);
    // With skill 1 left out, skill 2 moves up to row 0.
    ASSERT_EQ(page->GetRow(page->GetSelected()).m_Subtype, 2);
    Click(page->GetOkButton());
    EXPECT_EQ(SentOfType(CHeroUnit::c_SpendGloryMsg).size(), 1u);
}

TEST_F(DDialogEquipTest, TheDescriptionButtonsToggleBetweenTwoPages)
{
    Open(m_Unit, m_WorkShop);
    DDialogEquip* page = Page();
    Select(0);
    struct TStep
    {
        bool m_Next;
        int32_t m_Page;
    };
    // The buttons lead to fixed pages, previous to 1 and next to 2. Pressing the same one again
    // changes nothing, so they do not wrap around.
    const TStep steps[] = {{false, 1}, {true, 2}, {true, 2}, {false, 1}, {false, 1}};
    for (const TStep& s : steps)
    {
        Click(s.m_Next ? page->GetNextButton() : page->GetPrevButton());
        EXPECT_EQ(page->GetDescriptionPage(), s.m_Page);
    }
    // Leaves the text on page 2, without which the return to page 1 below would prove nothing.
    Click(page->GetNextButton());
    // Choosing another row starts again on page 1.
    Select(1);
    EXPECT_EQ(page->GetDescriptionPage(), 1);
}

TEST_F(DDialogEquipTest, APageOpenedForABuildingOrUnitItDoesNotServeCloses)
{
    struct TCase
    {
        const char* m_What;
        CBaseElement* m_Element;
        CBaseElement* m_Building;
    };
    // The first pair fails on the building; the other two fail on a buyer that the building does
    // not serve.
    const TCase cases[] = {
        {"a store", m_Unit, m_Store},
        {"a trader at a smithium", m_Mine, m_Smithium},
        {"a race unit at an academium", m_Unit, m_Academium},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_What);
        // The equip page is requested by type, so the page itself has to turn the pair away.
        // OpenFor still reports success, and the refusal shows in the closed dialog and the empty
        // row list.
        ASSERT_TRUE(OpenFor(c.m_Element, c.m_Building, dtEquip));
        EXPECT_FALSE(m_Dialog->IsOpen());
        EXPECT_EQ(Page()->GetRowCount(), 0);
        EXPECT_TRUE(SentOfType(CRaceUnit::c_BuyUnitMsg).empty());
    }
}
