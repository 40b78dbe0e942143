/*
 * Exercises the expanded info screen: its tabs, the spending of glory points, the race values and
 * the grid of units inside a sanctuary. The fixture takes the screen from the window factory and
 * gives it a hero whose costs, gains and caps are plain members, and which keeps outgoing requests
 * instead of sending them. Tests set the tabs, write raw attributes, call SetElement and read the
 * labels; an attribute changed later shows only after another SetElement. Clicks are simulated by
 * passing a button to OnNotify, so no mouse input is involved.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "faceplate/mmi/DInfoExpanded.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "faceplate/mmi/tests/TInfoPanelFixture.h"
#include "rulebook/framework/TContentElementType.h"

namespace
{
// Widening char by char is enough because std::to_string gives only ASCII digits and a minus sign,
// which have the same values in UTF-16.
std::u16string U(int32_t n)
{
    const std::string text = std::to_string(n);
    return std::u16string(text.begin(), text.end());
}

// A hero whose glory step, gains and caps the test sets, and that keeps what it would send.
class TStepHero final : public CHeroUnit
{
public:
    TStepHero(TUniqueID id, bool aiWorld) : CHeroUnit(id, aiWorld) {}
    int32_t GetBaseRacialTraitCost() override { return m_Step; }
    // The gain is linear and ignores its second argument, so every attribute has the same price.
    // With the defaults, 10 points gain 10 * 0.1 = 1.
    float GetTraitGain(int32_t points, int32_t) override { return float(points) * m_GainPerPoint; }
    int32_t GetMaxAttribute(int32_t) override { return m_Max; }
    // Stores a copy and reports success without calling the base, so a test can inspect the
    // request even after the panel has dropped its pending points.
    bool SendSpendGloryPointsMsg(const TGloryRequest& request) override
    {
        m_Requests.push_back(request);
        return true;
    }
    // Kept apart from the glory requests, since the panel sends the banner as a message of its
    // own.
    bool SendChangeBannerIndexMsg(uint8_t index) override
    {
        m_Banners.push_back(index);
        return true;
    }
    int32_t m_Step = 10;
    float m_GainPerPoint = 0.1f;
    int32_t m_Max = 100;
    std::vector<TGloryRequest> m_Requests;
    std::vector<uint8_t> m_Banners;
};

// The expanded info screen made by the window factory from the sample section, without owner.
class DInfoExpandedTest : public TInfoPanelFixture
{
protected:
    void SetUp() override
    {
        TInfoPanelFixture::SetUp();
        ASSERT_TRUE(Start());
        // The cast gives null both when the factory makes nothing and when it makes another class,
        // so the one assertion below covers the two cases.
        m_Screen = dynamic_cast<DInfoExpanded*>(m_Controller->CreateWndFromDat(u"Info Expanded Window", nullptr, 0));
        ASSERT_NE(m_Screen, nullptr);
        m_Hero = Element<TStepHero>(0x6400, CHeroUnit::c_ElementType, m_Client, nullptr, u"Aldo");
        // These are the glory points, the "5" that the tests expect in the glory label. The
        // qualified call picks CAttributeElement's own setter, bypassing any override further
        // down.
        m_Hero->CAttributeElement::SetShortAttributeUnchecked(8, 5);
        // Attribute i starts at 10 + i, so each row has a different value and a mixed-up index
        // shows at once: attribute 3 must read 13.
        for (int32_t i = 0; i < 7; ++i)
            m_Hero->SetCharAttributeUnchecked(32 + i, uint8_t(10 + i));
    }
    // Gives null if the screen has no such panel or one of another class, so the tests assert on
    // it before relying on it.
    DInfoManagePanel* Manage() const
    {
        return dynamic_cast<DInfoManagePanel*>(m_Screen->GetPanel(DInfoExpanded::c_ManagePanel));
    }
    // Reads the value half of the pair; GetText on the label itself gives its caption. For a race
    // bonus the caption is "+" and the value "3".
    static std::u16string Value(DValueLabel* label) { return label->GetValueLabel()->GetText(); }

    DInfoExpanded* m_Screen = nullptr;  // top-level, owned by the desktop
    TStepHero* m_Hero = nullptr;
};

// The screen's panels, each on the same screen.
class DInfoManagePanelTest : public DInfoExpandedTest
{
};
class DInfoSanctuaryPanelTest : public DInfoExpandedTest
{
};
}  // namespace

TEST_F(DInfoExpandedTest, TheManagementTabAloneStandsFirstAndFillsItsPanel)
{
    // -1 means that no tab position is current, which is the state before the first SetTabs and
    // again once all positions are empty.
    EXPECT_EQ(m_Screen->GetCurrentPosition(), -1);
    for (int32_t panel = 1; panel < DInfoExpanded::c_Panels; ++panel)
        ASSERT_NE(m_Screen->GetTabButton(panel), nullptr) << panel;
    // The arguments are panel numbers by position, and 0 leaves a position empty. Panel numbers
    // therefore start at 1, as in the loop above.
    m_Screen->SetTabs(5, 0, 0, 0, 0);
    DButton* tab = m_Screen->GetTabButton(5);
    EXPECT_TRUE(tab->IsVisible());
    EXPECT_EQ(tab->GetRect().m_Left, 17);
    EXPECT_EQ(tab->GetText(), m_Controller->GetText("Info Tab Abilities"));
    for (int32_t panel : {1, 2, 4, 7, 10})
        EXPECT_FALSE(m_Screen->GetTabButton(panel)->IsVisible()) << panel;
    // No tab has been clicked, yet the screen must end up on position 0 with the element handed on
    // to that panel.
    m_Screen->SetElement(m_Hero);
    EXPECT_EQ(m_Screen->GetCurrentPosition(), 0);
    ASSERT_NE(Manage(), nullptr);
    EXPECT_EQ(Manage()->GetHero(), m_Hero);
    EXPECT_EQ(Value(Manage()->GetGloryLabel()), u"5");
    EXPECT_EQ(Value(Manage()->GetAttributeLabel(3)), u"13");

    // Four positions at 17, 42, 67 and 93; a current position emptied falls back to the first.
    m_Screen->SetTabs(4, 2, 5, 7, 0);
    const int32_t lefts[] = {17, 42, 67, 93};
    // In the same order as the SetTabs arguments, so index i pairs a position with the panel
    // standing there.
    const int32_t numbers[] = {4, 2, 5, 7};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(m_Screen->GetTabButton(numbers[i])->GetRect().m_Left, lefts[i]) << i;
    // The current position is an index among the tabs and not a panel number: clicking the button
    // of panel 2 gives position 1.
    m_Screen->OnNotify(m_Screen->GetTabButton(2), DButton::c_ClickEvent, 0);
    EXPECT_EQ(m_Screen->GetCurrentPosition(), 1);
    // Position 1 was current and is now empty, so the screen must go back to position 0 and hide
    // the button that stood there.
    m_Screen->SetTabs(4, 0, 0, 0, 0);
    EXPECT_EQ(m_Screen->GetCurrentPosition(), 0);
    EXPECT_FALSE(m_Screen->GetTabButton(2)->IsVisible());
    m_Screen->SetTabs(0, 0, 0, 0, 0);
    EXPECT_EQ(m_Screen->GetCurrentPosition(), -1);
    // Hiding the screen makes its panels forget their element.
    m_Screen->SetTabs(5, 0, 0, 0, 0);
    // The hero is set again first, so that the panel holds an element when Hide is called and the
    // null below means something.
    m_Screen->SetElement(m_Hero);
    (void)m_Screen->Hide();
    EXPECT_EQ(Manage()->GetHero(), nullptr);
}

// Walks the management panel through pricing, clicks up to the last point, the cap, Apply, Cancel
// and the banner. The blocks build on each other's state, so their order matters.
TEST_F(DInfoManagePanelTest, GloryStepsCostAndGainAsTheHeroCountsThem)
{
    m_Screen->SetTabs(5, 0, 0, 0, 0);
    m_Screen->SetElement(m_Hero);
    DInfoManagePanel* panel = Manage();
    ASSERT_NE(panel, nullptr);
    // Step 10 at 0.1 per point: 10 points buy 1, so one step costs trunc(10.1 / 1.0) = 10.
    m_Hero->m_GainPerPoint = 0.1f;
    EXPECT_EQ(DInfoManagePanel::StepOf(*m_Hero, 0), (std::pair<int32_t, int32_t>{10, 1}));
    // Step 10 at 1.0 per point: trunc(10.1 / 10.0) = 1 point for 1.
    m_Hero->m_GainPerPoint = 1.f;
    EXPECT_EQ(DInfoManagePanel::StepOf(*m_Hero, 0), (std::pair<int32_t, int32_t>{1, 1}));
    // No gain at all makes no step.
    m_Hero->m_GainPerPoint = 0.f;
    // Only the cost is checked: a cost of 0 marks that there is no step to buy.
    EXPECT_EQ(DInfoManagePanel::StepOf(*m_Hero, 0).first, 0);
    // Back to 1 point for 1, which the table relies on: each accepted click moves the glory label
    // and the attribute by one.
    m_Hero->m_GainPerPoint = 1.f;

    // Each row starts where the one before ended, so rows cannot be reordered or removed alone.
    // The glory left runs 4, 3, 4, 4, 3, 2, 1, 0, 0 from a start of 5. The pending count belongs
    // to the row's own attribute, while the glory is shared by all of them.
    const struct
    {
        const char* m_Name;
        bool m_Add;
        int32_t m_Attribute;
        bool m_Taken;
        int32_t m_Pending, m_Glory;
    } steps[] = {
        {"add to attribute 0", true, 0, true, 1, 4},
        {"and again", true, 0, true, 2, 3},
        {"remove one", false, 0, true, 1, 4},
        {"remove what another attribute does not hold", false, 1, false, 0, 4},
        {"add to attribute 1", true, 1, true, 1, 3},
        {"add until the points run out", true, 2, true, 1, 2},
        {"", true, 2, true, 2, 1},
        {"", true, 2, true, 3, 0},
        {"no point left", true, 2, false, 3, 0},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.m_Name);
        DButton* button = step.m_Add ? panel->GetAddButton(step.m_Attribute) : panel->GetSubtractButton(step.m_Attribute);
        const int32_t before = panel->GetTotalPending();
        panel->OnNotify(button, DButton::c_ClickEvent, 1);
        // The total over all attributes shows whether a click was taken. A refused click must
        // leave it unchanged, as when attribute 1 has nothing pending although attribute 0 holds a
        // point.
        EXPECT_EQ(panel->GetTotalPending() != before, step.m_Taken);
        EXPECT_EQ(panel->GetPendingPoints(step.m_Attribute), step.m_Pending);
        EXPECT_EQ(Value(panel->GetGloryLabel()), U(step.m_Glory));
        // The label shows the base value plus what is pending: attribute 2 with three points reads
        // 10 + 2 + 3 = 15.
        EXPECT_EQ(Value(panel->GetAttributeLabel(step.m_Attribute)),
                  U(10 + step.m_Attribute + step.m_Pending));
    }
    EXPECT_EQ(panel->GetAttributeLabel(2)->GetValueLabel()->GetTextColor(), DInfoManagePanel::c_PendingColour);

    // The cap: attribute 4 stands at 14 of at most 15.
    m_Hero->CAttributeElement::SetShortAttributeUnchecked(8, 9);
    // Glory has gone from 5 to 9 since the last SetElement, and that change makes the panel start
    // over. Attribute 2 therefore falls from 15 back to its stored 12.
    m_Screen->SetElement(m_Hero);
    EXPECT_EQ(panel->GetTotalPending(), 0) << "a change of the glory points drops what was pending";
    EXPECT_EQ(Value(panel->GetAttributeLabel(2)), u"12");
    m_Hero->m_Max = 15;
    // The first point takes attribute 4 from 14 to 15. The second is refused with 8 of the 9 glory
    // points still unspent, so it is the cap that stops it and not a lack of points.
    EXPECT_TRUE(panel->AddPoint(4));
    EXPECT_FALSE(panel->AddPoint(4));
    EXPECT_EQ(panel->GetPendingGain(4), 1);

    // Apply sends the pending points with the name, then the banner; Cancel drops them.
    panel->OnNotify(panel->GetBannerPrev(), DButton::c_ClickEvent, 1);
    // GetBannerPrev raises the index and GetBannerNext lowers it, here from 0 to 1. The wrap
    // checks at the end depend on the same direction.
    EXPECT_EQ(panel->GetBannerIndex(), 1);
    panel->OnNotify(panel->GetApplyButton(), DButton::c_ClickEvent, 1);
    // An assertion and not an expectation, because the lines below index the first request.
    ASSERT_EQ(m_Hero->m_Requests.size(), 1u);
    EXPECT_EQ(m_Hero->m_Requests[0].m_TraitPoints[4], 1);
    EXPECT_EQ(m_Hero->m_Requests[0].m_Skill, 0);
    EXPECT_TRUE(m_Hero->m_Requests[0].m_Name.empty()) << "no owner, so no name field";
    EXPECT_EQ(m_Hero->m_Banners, std::vector<uint8_t>{1});
    // Cancel also takes the banner from 1 back to 0: the hero only recorded the message, and its
    // own banner was not changed.
    panel->OnNotify(panel->GetCancelButton(), DButton::c_ClickEvent, 1);
    EXPECT_EQ(panel->GetTotalPending(), 0);
    EXPECT_EQ(panel->GetBannerIndex(), 0);
    // The banner wraps both ways.
    panel->OnNotify(panel->GetBannerNext(), DButton::c_ClickEvent, 1);
    EXPECT_EQ(panel->GetBannerIndex(), panel->GetBannerCount() - 1);
    panel->OnNotify(panel->GetBannerPrev(), DButton::c_ClickEvent, 1);
    EXPECT_EQ(panel->GetBannerIndex(), 0);
}

// Checks that a bonus is split off from the row it belongs to and not added on top of the stored
// value.
TEST_F(DInfoExpandedTest, TheRacePanelShowsTheCommandBonusBesideItsAttribute)
{
    m_Screen->SetTabs(4, 0, 0, 0, 0);
    // With these values the bonus of 3 falls on row 2. Stored there is 10 + 2 = 12, shown as 9
    // with "+" and 3 beside it.
    m_Hero->SetCharAttributeUnchecked(17, 3);
    m_Hero->SetCharAttributeUnchecked(13, 2);
    m_Hero->SetCharAttributeUnchecked(12, 3);
    m_Hero->SetCharAttributeUnchecked(0, 6);
    m_Screen->SetElement(m_Hero);
    auto* race = dynamic_cast<DInfoRacePanel*>(m_Screen->GetPanel(DInfoExpanded::c_RacePanel));
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(Value(race->GetRankLabel()), u"3/0");
    EXPECT_EQ(Value(race->GetAttributeLabel(2)), u"9");
    EXPECT_EQ(race->GetBonusLabel(2)->GetText(), u"+");
    EXPECT_EQ(Value(race->GetBonusLabel(2)), u"3");
    EXPECT_EQ(Value(race->GetAttributeLabel(1)), u"11");
    // A row without a bonus leaves the value empty instead of showing "0".
    EXPECT_EQ(Value(race->GetBonusLabel(1)), u"");
    EXPECT_EQ(Value(race->GetSpeedLabel()), u"6");
    EXPECT_EQ(Value(race->GetGloryLabel()), u"5");
    // Without a bonus every row shows its value.
    m_Hero->SetCharAttributeUnchecked(17, 0);
    m_Screen->SetElement(m_Hero);
    // The 3 is no longer split off, so the row shows the full stored 12.
    EXPECT_EQ(Value(race->GetAttributeLabel(2)), u"12");
    EXPECT_EQ(Value(race->GetBonusLabel(2)), u"");
}

TEST_F(DInfoSanctuaryPanelTest, ThePlayersUnitsInsideAreListedSixBySix)
{
    EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
    // Sets up the sanctuary type with CPlaceElement's class type and factory before the two
    // sanctuaries are made, so a plain place element can serve as one.
    types.RegisterElementClass(cetSanctuary, CPlaceElement::c_ElementType, &ElementFactory<CPlaceElement>,
                               sizeof(CPlaceElement), 0, "Sanctuary", "", 0.f, nullptr, esPresent, false);
    auto* sanctuary = Element<CPlaceElement>(0x5000, cetSanctuary, nullptr);
    auto* other = Element<CPlaceElement>(0x5001, cetSanctuary, nullptr);
    m_Screen->SetTabs(DInfoExpanded::c_SanctuaryPanel, 0, 0, 0, 0);
    auto* panel = dynamic_cast<DInfoSanctuaryPanel*>(m_Screen->GetPanel(DInfoExpanded::c_SanctuaryPanel));
    ASSERT_NE(panel, nullptr);
    std::vector<CUnitElement*> units;
    // Only adds units, up to the wanted total. The cases must therefore go upwards, from 0 to 201.
    // Units are kept in the order they entered, which the check of cell 7 relies on.
    const auto fill = [&](size_t inside) {
        while (units.size() < inside)
        {
            auto* unit = Element<CUnitElement>(0x6500 + uint32_t(units.size()), CUnitElement::c_ElementType, m_Client);
            // A location that names the sanctuary as its place is what puts the unit inside.
            unit->SetPosition(CMapLocation(sanctuary, 1, 1));
            units.push_back(unit);
        }
    };
    const struct
    {
        size_t m_Units;
        bool m_Scrolls;
        // The highest first row the scroll bar allows, which is the rows needed less the six
        // visible. 37 units need 7 rows, giving 1; the 200 listed ones need 34, giving 28.
        int32_t m_Last;
        size_t m_Listed;
    } cases[] = {
        {0, false, 0, 0},
        {36, false, 0, 36},
        {37, true, 1, 37},
        {201, true, 28, 200},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Units);
        fill(c.m_Units);
        // The log keeps growing over the cases, so only the difference counts: one message for 201
        // units, none for the others.
        const size_t logged = LogCount("the rest is not listed");
        m_Screen->SetElement(sanctuary);
        EXPECT_EQ(panel->GetUnitCount(), c.m_Listed);
        EXPECT_EQ(LogCount("the rest is not listed"), logged + (c.m_Units > 200 ? 1u : 0u));
        EXPECT_EQ(panel->GetScrollBar()->IsVisible(), c.m_Scrolls);
        if (c.m_Scrolls)
        {
            EXPECT_EQ(panel->GetScrollBar()->GetThumbRangeMax(), c.m_Last);
        }
        EXPECT_EQ(panel->GetExitAll()->IsEnabled(), c.m_Listed > 0);
        // Filling the list selects nothing, so this button stays off even when the one for all
        // units is on.
        EXPECT_FALSE(panel->GetExitSelected()->IsEnabled());
        for (int32_t k = 0; k < DInfoSanctuaryPanel::c_Cells; ++k)
            EXPECT_EQ(panel->GetCell(k)->IsVisible(), size_t(k) < c.m_Listed) << k;
    }
    // A unit chosen in the grid; scrolled out of sight the frame goes, the choice stays.
    panel->OnNotify(panel->GetCell(7), DButton::c_ClickEvent, 1);
    // Cell 7 is the second cell of the second row. Nothing is scrolled yet, so the cell index is
    // also the unit index.
    EXPECT_EQ(panel->GetSelected(), units[7]);
    EXPECT_TRUE(panel->GetExitSelected()->IsEnabled());
    EXPECT_TRUE(panel->GetSelector()->IsVisible());
    panel->OnNotify(panel->GetScrollBar(), 1, 2);
    // The first visible row is now 2, and the chosen unit sits in row 1, just above it. The button
    // for the selected unit is off while the unit is out of view, yet the selection itself must be
    // kept.
    EXPECT_EQ(panel->GetFirstRow(), 2);
    EXPECT_FALSE(panel->GetExitSelected()->IsEnabled());
    EXPECT_EQ(panel->GetSelected(), units[7]);
    // Another sanctuary starts afresh.
    m_Screen->SetElement(other);
    EXPECT_EQ(panel->GetUnitCount(), 0u);
    EXPECT_EQ(panel->GetSelected(), nullptr);
    EXPECT_EQ(panel->GetFirstRow(), 0);
    // Takes the units out again, so that none is still placed inside the sanctuary when the
    // fixture is torn down.
    for (CUnitElement* unit : units)
        unit->SetPosition(NULLPOINT);
}
