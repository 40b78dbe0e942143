/*
 * Checks which units the sanctuary and mineral pages list, how the grid scrolls, how a selection
 * behaves and which release message the exit buttons send. The fixture sets up a sanctuary, puts
 * units into it and opens its page; events then go straight to the page, and the tests read the
 * result from its getters or from the captured messages. Where units come or go while the page is
 * open, a refresh follows before the checks, since that builds the list again. The mineral test
 * opens its own page and leaves the sanctuary aside.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "faceplate/mmi/DDialogSanctuary.h"
#include "faceplate/mmi/DTreeLine.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "faceplate/mmi/tests/TInfoDialogFixture.h"
#include "rulebook/place/CMineralElement.h"
#include "rulebook/place/CSanctuary.h"

namespace
{
constexpr uint16_t c_ReleaseUnits = 300;

// A sanctuary of the monster player (at peace with the client) with the client's units
// inside, and the dialog's sanctuary page.
class DDialogSanctuaryTest : public TInfoDialogFixture
{
protected:
    void SetUp() override
    {
        TInfoDialogFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check the
        // sanctuary would be made on a half-built fixture.
        if (HasFatalFailure())
            return;
        m_Sanctuary = Fighter<CSanctuary>(0x7201, *m_Monsters, 80, 80);
    }
    DDialogSanctuary* Page() const { return static_cast<DDialogSanctuary*>(m_Dialog->GetPage(dtSanctuary)); }
    // `count` of the client's units entered, in tree order.
    std::vector<CRaceUnit*> Enter(int32_t count, CPlayerElement* owner = nullptr)
    {
        // Without an owner the units are the client's; another player gives units the page must
        // leave out. m_NextLow runs on between calls, so units entered in several steps get
        // different ids.
        std::vector<CRaceUnit*> units;
        // Sixteen units go to a row: unit 0 to cell (1, 1), unit 15 to (16, 1), unit 16 to (1, 2).
        for (int32_t i = 0; i < count; ++i)
        {
            CRaceUnit* unit = Unit<CRaceUnit>(m_NextLow++, owner ? *owner : *m_Avatar, 60, 60);
            // Cell 0 on either axis is no position.
            m_Sanctuary->OnUnitEnter(*unit, CMapLocation(m_Sanctuary, 1 + i % 16, 1 + i / 16));
            units.push_back(unit);
        }
        return units;
    }
    void Open() { ASSERT_TRUE(OpenFor(m_Sanctuary, m_Sanctuary, dtSanctuary)); }
    void Notify(DWnd* sender, int32_t event = 2, int32_t param = 0)
    {
        // The lock ends with this call, so the checks that follow run without it.
        CTickLockScope tick(*m_Timer, tlhNone);
        Page()->OnNotify(sender, event, param);
    }
    int32_t ShownItems() const
    {
        // Item windows exist whatever the number of units, and those without one are hidden, so
        // the count levels off at 44 on a longer list.
        int32_t shown = 0;
        for (int32_t k = 0; k < DDialogPlaceUnits::c_Items; ++k)
            shown += Page()->GetItem(k)->IsVisible() ? 1 : 0;
        return shown;
    }
    // The four words the release names.
    std::vector<uint32_t> ReleaseWords(const TCapturedMsg& msg) const
    {
        // The first 16 bytes are read as four words, low byte first, so 01 72 00 00 gives 0x7201.
        // The other 16 must be zero.
        const std::vector<uint8_t> body = BodyOf(msg);
        EXPECT_EQ(body.size(), 32u);
        std::vector<uint32_t> words;
        // The size check above doesn't stop the test, so the loop keeps its own bound and a short
        // body gives fewer words.
        for (size_t i = 0; i + 4 <= body.size() && i < 16; i += 4)
            words.push_back(uint32_t(body[i]) | uint32_t(body[i + 1]) << 8 | uint32_t(body[i + 2]) << 16 |
                            uint32_t(body[i + 3]) << 24);
        for (size_t i = 16; i < body.size(); ++i)
            EXPECT_EQ(body[i], 0) << "byte " << i;
        return words;
    }

    CSanctuary* m_Sanctuary = nullptr;
    uint32_t m_NextLow = 0x2201;
};
}  // namespace

TEST_F(DDialogSanctuaryTest, TheGridShowsElevenARowAndScrollsByRows)
{
    // The counts must not fall from one case to the next, as each case enters only the difference.
    // Four rows of 11 are visible: 45 units need five rows and scroll by 1, 56 need six and scroll
    // by 2.
    const struct
    {
        int32_t m_Count;
        int32_t m_ScrollMax;
        int32_t m_Shown;
    } cases[] = {{0, 0, 0}, {12, 0, 12}, {44, 0, 44}, {45, 1, 44}, {56, 2, 44}};
    int32_t entered = 0;
    Open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Count);
        (void)Enter(c.m_Count - entered);
        entered = c.m_Count;
        Refresh();
        EXPECT_EQ(Page()->GetElementCount(), c.m_Count);
        EXPECT_EQ(Page()->GetScrollMax(), c.m_ScrollMax);
        EXPECT_EQ(ShownItems(), c.m_Shown);
        EXPECT_EQ(Page()->GetExitAllButton()->IsEnabled(), c.m_Count > 0);
        EXPECT_FALSE(Page()->GetExitSelectedButton()->IsEnabled()) << "nothing selected";
    }
    // 12 units: a row of 11 and one in the second row.
    const TGfxRect first = Page()->GetItem(0)->GetRect();
    // Item 11 opens the second row, so it has the left edge of item 0 and lies below it.
    const TGfxRect twelfth = Page()->GetItem(11)->GetRect();
    EXPECT_EQ(twelfth.m_Left, first.m_Left);
    EXPECT_GT(twelfth.m_Top, first.m_Bottom);
    // 56 units at row 2: units 22 to 55 on the first 34 items.
    Notify(Page()->GetScroller(), DScrollBar::c_ValueEvent, 2);
    EXPECT_EQ(Page()->GetFirstRow(), 2);
    EXPECT_EQ(ShownItems(), 34);
    EXPECT_EQ(Page()->GetItem(0)->GetRecord().m_Element, Page()->GetElements()[22]);
    EXPECT_EQ(Page()->GetItem(33)->GetRecord().m_Element, Page()->GetElements()[55]);
}

TEST_F(DDialogSanctuaryTest, OnlyTheClientsUnitsInThisSanctuaryAreListed)
{
    const std::vector<CRaceUnit*> mine = Enter(3);
    (void)Enter(2, m_Monsters);
    // The client's own unit, but never entered: ownership alone must not put it on the list.
    CRaceUnit* outside = Unit<CRaceUnit>(0x2301, *m_Avatar, 62, 62);
    (void)outside;
    Open();
    ASSERT_EQ(Page()->GetElementCount(), 3);
    for (size_t i = 0; i < mine.size(); ++i)
        EXPECT_EQ(Page()->GetElements()[i], mine[i]->GetUniqueID());
}

TEST_F(DDialogSanctuaryTest, ASelectionFollowsTheClickAndStaysWhileTheUnitIsListed)
{
    const std::vector<CRaceUnit*> units = Enter(5);
    Open();
    {
        // The item tells its page, as a press on it does.
        CTickLockScope tick(*m_Timer, tlhNone);
        EXPECT_TRUE(Page()->GetItem(3)->OnLButtonDown(0, 0, 0));
    }
    // The selection is held as the unit's id and not as an item number, so it can be matched
    // against a list built anew.
    EXPECT_EQ(Page()->GetSelected(), units[3]->GetUniqueID());
    EXPECT_TRUE(Page()->GetHighlight()->IsVisible());
    EXPECT_EQ(Page()->GetHighlight()->GetRect().m_Left, Page()->GetItem(3)->GetRect().m_Left);
    EXPECT_EQ(Page()->GetHighlight()->GetRect().m_Top, Page()->GetItem(3)->GetRect().m_Top);
    EXPECT_TRUE(Page()->GetExitSelectedButton()->IsEnabled());
    Refresh();
    EXPECT_EQ(Page()->GetSelected(), units[3]->GetUniqueID()) << "kept over a refresh";
    // The server moved it out: the next refresh drops the selection.
    m_Sanctuary->OnUnitLeave(*units[3], CMapLocation(m_World, 70, 70));
    Refresh();
    EXPECT_EQ(Page()->GetSelected(), NullElementID);
    EXPECT_FALSE(Page()->GetHighlight()->IsVisible());
    EXPECT_FALSE(Page()->GetExitSelectedButton()->IsEnabled());
    EXPECT_EQ(Page()->GetElementCount(), 4);
}

TEST_F(DDialogSanctuaryTest, TheExitButtonsSendTheReleaseWithItsThirtyTwoBytes)
{
    const std::vector<CRaceUnit*> units = Enter(2);
    Open();
    Notify(Page()->GetItem(1));
    Notify(Page()->GetExitSelectedButton());
    std::vector<TCapturedMsg> sent = SentOfType(c_ReleaseUnits);
    ASSERT_EQ(sent.size(), 1u);
    // The message is addressed to the client's avatar; the sanctuary is named only in the body.
    EXPECT_EQ(ElementOf(sent[0]), m_Avatar->GetUniqueID().Get64());
    const TUniqueID place = m_Sanctuary->GetUniqueID();
    const TUniqueID unit = units[1]->GetUniqueID();
    EXPECT_EQ(ReleaseWords(sent[0]),
              (std::vector<uint32_t>{place.GetLowPart(), place.GetHighPart(), unit.GetLowPart(), unit.GetHighPart()}));
    EXPECT_TRUE(m_Dialog->IsVisible()) << "exit-selected leaves the page open";

    Notify(Page()->GetExitAllButton());
    sent = SentOfType(c_ReleaseUnits);
    // The captured messages add up over the test, so the second release is at index 1.
    ASSERT_EQ(sent.size(), 2u);
    // Exit-all names the place but no unit, which leaves the last two words zero.
    EXPECT_EQ(ReleaseWords(sent[1]), (std::vector<uint32_t>{place.GetLowPart(), place.GetHighPart(), 0u, 0u}));
    EXPECT_FALSE(m_Dialog->IsOpen()) << "exit-all closes the dialog";
}

TEST_F(DDialogSanctuaryTest, TheListStopsAtTwoHundredFiftyWithOneLogLine)
{
    (void)Enter(252);
    Open();
    EXPECT_EQ(Page()->GetElementCount(), DDialogPlaceUnits::c_MaxElements);
    Refresh();
    size_t lines = 0;
    for (const std::string& line : m_Log->m_Lines)
        lines += line.find("more than 250 units") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 2u) << "one line for each build, the open's and the refresh's";
    // 249 / 11 = 22 is the row of the last unit, counted from 0; with four rows visible the
    // highest first row is 22 - 3 = 19.
    EXPECT_EQ(Page()->GetScrollMax(), (250 - 1) / 11 - 3);
}

TEST_F(DDialogSanctuaryTest, TheMineralReleasesOneUnitOnlyForTheClientsSide)
{
    // The own unit stands 2 cells away, the foreign one 3 and the far one 30, so the list goes by
    // distance and not by owner.
    auto* mineral = Fighter<CMineralElement>(0x7501, *m_Monsters, 90, 50);
    CRaceUnit* own = Unit<CRaceUnit>(0x2401, *m_Avatar, 92, 50);
    CRaceUnit* foreign = Unit<CRaceUnit>(0x4401, *m_Monsters, 93, 50);
    CRaceUnit* far = Unit<CRaceUnit>(0x2402, *m_Avatar, 90, 80);
    (void)far;
    auto* page = static_cast<DDialogMineral*>(m_Dialog->GetPage(dtMineral));
    ASSERT_TRUE(OpenFor(nullptr, mineral, dtMineral));
    const std::vector<TUniqueID>& listed = page->GetElements();
    ASSERT_EQ(listed.size(), 2u) << "the two units within 16 cells";
    // List index and item index agree because the page isn't scrolled. An unlisted unit gives
    // null, which select would pass on as the sender, so select only units known to be listed.
    const auto itemOf = [&](CRaceUnit* unit) {
        for (size_t i = 0; i < listed.size(); ++i)
            if (listed[i] == unit->GetUniqueID())
                return page->GetItem(int32_t(i));
        return static_cast<DTreeLineSingle*>(nullptr);
    };
    const auto select = [&](CRaceUnit* unit) {
        CTickLockScope tick(*m_Timer, tlhNone);
        page->OnNotify(itemOf(unit), 2, 0);
    };
    select(foreign);
    EXPECT_EQ(page->GetSelected(), foreign->GetUniqueID());
    // One of the two must belong to the client, the unit or the mineral; here both are the monster
    // player's.
    EXPECT_FALSE(page->GetExitSelectedButton()->IsEnabled()) << "neither the unit nor the mineral is the client's";
    select(own);
    EXPECT_TRUE(page->GetExitSelectedButton()->IsEnabled());
    // At the client's own mineral a foreign unit may be sent out too.
    mineral->SetOwner(m_Avatar);
    select(foreign);
    EXPECT_TRUE(page->GetExitSelectedButton()->IsEnabled());
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        page->OnNotify(page->GetExitAllButton(), 2, 0);
    }
    const std::vector<TCapturedMsg> sent = SentOfType(c_ReleaseUnits);
    ASSERT_EQ(sent.size(), 1u);
    const TUniqueID place = mineral->GetUniqueID();
    // Exit-all at a mineral repeats the mineral's id in the unit's two words, where the sanctuary
    // page sends zeros.
    EXPECT_EQ(ReleaseWords(sent[0]), (std::vector<uint32_t>{place.GetLowPart(), place.GetHighPart(),
                                                            place.GetLowPart(), place.GetHighPart()}));
}
