/*
 * Draws the information dialog and judges it by its pixels: lit points where text belongs, and
 * sampled colours where a line or a status does. A test places its elements, opens the dialog
 * inside a tick lock scope, leaves the scope, and only then draws and reads the returned picture.
 * One test draws nothing and instead moves the synthetic clock until a pending purchase is given
 * up. Pixels are packed as 0xRRGGBB, which the shifts in the colour tests rely on.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "faceplate/mmi/DDialogBuySell.h"
#include "faceplate/mmi/DDialogEquip.h"
#include "faceplate/mmi/DDialogTownhall.h"
#include "faceplate/mmi/tests/TInfoDialogGlFixture.h"
#include "rulebook/city/CSmithium.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/unit/CRaceUnit.h"

namespace
{
// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class DInfoDialogGlTest : public TInfoDialogGlFixture
{
};
}  // namespace

TEST_F(DInfoDialogGlTest, TheTownHallOpensWithSixTabsAndItsBlocks)
{
    CTownHall* hall = Fighter<CTownHall>(0x7401, *m_Monsters, 43, 43);
    hall->Data().m_ResourceStock[5] = 300;
    hall->Data().m_CityMFU = 4200;
    {
        // The inner braces bound the lock: it is held for the opening and released before the
        // drawing below.
        CTickLockScope tick(*m_Timer, tlhNone);
        ASSERT_TRUE(m_Dialog->OpenFor(m_Mine, hall, -1, 0, 0, 0));
    }
    auto* page = static_cast<DDialogTownhall*>(m_Dialog->GetPage(dtCityGeneral));
    // The function passed to Draw looks for more than 20 lit pixels in the first block; the checks
    // that follow use the picture Draw returns.
    const std::vector<uint32_t> pixels = Draw("DInfoDialog-townhall.png", [&](const std::vector<uint32_t>& drawn) {
        return Lit(drawn, Screen(page->GetBlock(0).m_Back)) > 20u;
    });
    // The tab row: each of the six buttons shows its page's name.
    for (int32_t i = 0; i < DInfoDialog::c_Tabs; ++i)
    {
        EXPECT_TRUE(m_Dialog->GetTabButton(i)->IsVisible());
        EXPECT_GT(Lit(pixels, Screen(m_Dialog->GetTabButton(i))), 10u) << "tab " << i;
    }
    const TGfxRect dialog = Screen(m_Dialog);
    // Four pixels left of the dialog the backdrop colour must be untouched, so the dialog paints
    // nothing outside its own rectangle there.
    EXPECT_EQ(At(pixels, dialog.m_Left - 4, dialog.m_Top + 10), 0x203040u) << "beside the dialog";
    // The first block's texts and the red status line.
    EXPECT_GT(Lit(pixels, Screen(page->GetBlock(0).m_Back)), 20u);
    // A pixel counts as red with a red part above 0xA0 and a green part below 0x40; blue is not
    // looked at. So 0xC01010 counts, while a light grey such as 0xC0C0C0 fails on its green.
    size_t red = 0;
    const TGfxRect status = Screen(page->GetStatusLabel());
    for (int32_t y = status.m_Top; y < status.m_Bottom; ++y)
        for (int32_t x = status.m_Left; x < status.m_Right; ++x)
            red += ((At(pixels, x, y) >> 16) & 0xFF) > 0xA0 && ((At(pixels, x, y) >> 8) & 0xFF) < 0x40 ? 1 : 0;
    EXPECT_GT(red, 20u) << "the status in red";
}

TEST_F(DInfoDialogGlTest, TheBuySellPageShowsItsLinesInBothColours)
{
    StockCell(0, 1, 10, 6, 20);
    StockCell(1, 2, 5, 3, 7);
    StockCell(2, 3, 7, 4, 9);
    m_Mine->SetCell(0, 8, 2);
    m_Mine->SetCell(1, 5, 4);
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        ASSERT_TRUE(m_Dialog->OpenFor(m_Mine, m_Store, -1, 0, 0, 0));
    }
    auto* page = static_cast<DDialogBuySell*>(m_Dialog->GetPage(dtBuySell));
    // The three filled store cells make the rows; the trader's two cells bring none of their own.
    ASSERT_EQ(page->GetRowCount(), 3);
    const std::vector<uint32_t> pixels = Draw("DDialogBuySell.png", [&](const std::vector<uint32_t>& drawn) {
        // The sample lies 4 pixels in from the right edge and 3 below the top. The other line
        // colour checks use the same offsets, so moving one means moving them all.
        const TGfxRect r = Screen(page->GetLine(1).m_Back);
        return Near(At(drawn, r.m_Right - 4, r.m_Top + 3), 0x5A5A5Au);
    });
    // The line colour modulates the window texture, which is nearly white there.
    const uint32_t colours[2] = {0x000000u, 0x5A5A5Au};
    for (int32_t j = 0; j < 2; ++j)
    {
        // Lines alternate: index 0 is black and index 1 grey. Near is used rather than equality
        // because the texture shifts the result a little.
        const TGfxRect r = Screen(page->GetLine(j).m_Back);
        const uint32_t seen = At(pixels, r.m_Right - 4, r.m_Top + 3);
        EXPECT_TRUE(Near(seen, colours[j])) << "line " << j << std::hex << ": " << seen;
    }
}

TEST_F(DInfoDialogGlTest, TheControllersTimeOutReachesThePageUnderTheTickLock)
{
    StockCell(0, 1, 10, 6, 20);
    m_Avatar->SetShortAttributeLong(0, 500);
    auto* page = static_cast<DDialogBuySell*>(m_Dialog->GetPage(dtBuySell));
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        ASSERT_TRUE(m_Dialog->OpenFor(m_Mine, m_Store, -1, 0, 0, 0));
        // The amount has to be stepped up before OK is pressed. OK then locks the page until a
        // reply comes, and this test never sends one.
        page->StepBuy(0, 2);
        page->OnNotify(page->GetOkButton(), 2, 0);
    }
    ASSERT_FALSE(page->IsEnabled()) << "waiting for the shop";
    CSyntheticInput& input = *m_Controller->GetWindowSystem()->GetSyntheticInput();
    // The hold timer checks every 250 ms; the reply is given up after 8000.
    for (uint32_t spent = 0; spent <= DMMIHandler::c_ContentReplyTimeoutMs + 500; spent += 250)
    {
        ASSERT_TRUE(input.AdvanceClock(250));
        ASSERT_TRUE(input.PumpUntilIdle());
    }
    EXPECT_TRUE(page->IsEnabled()) << "the time-out starts a fresh deal";
    EXPECT_EQ(page->GetAmount(1), 0);
    EXPECT_EQ(m_Controller->GetLastMessageLine(), Text("Dialog BuySell Invalid Transaction"));
    size_t delivered = 0;
    // The test's own lock ended with the scope above, so the controller has to take the lock
    // itself when it delivers the time-out. The log shows whether it did, and that the reply came
    // exactly once although many steps were run.
    for (const std::string& line : m_Log->m_Lines)
    {
        EXPECT_EQ(line.find("without the tick lock"), std::string::npos) << line;
        delivered += line.find("Content reply for") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(delivered, 1u);
}

TEST_F(DInfoDialogGlTest, TheEquipmentPageShowsTheChosenLineAndWhatIsTooDear)
{
    auto* smithium = Fighter<CSmithium>(0x7501, *m_Monsters, 41, 39);
    smithium->SetNormalState(32);
    smithium->SetElementState(static_cast<TElementState>(32));
    for (int j = 0; j < 16; ++j)
        smithium->SetStock(j, 100);
    // Stock and base values are filled before opening, because the rows and their prices are read
    // from the page right afterwards.
    smithium->SetBaseValues(100, 100);
    auto* unit = Fighter<CRaceUnit>(0x7502, *m_Avatar, 40, 39);
    unit->SetCharAttribute(CRaceUnit::c_WeaponAttribute, 0);
    unit->SetCharAttribute(CRaceUnit::c_ArmorAttribute, CRaceUnit::c_NoEquipment);
    unit->SetCharAttribute(CRaceUnit::c_ShieldAttribute, CRaceUnit::c_NoEquipment);
    auto* page = static_cast<DDialogEquip*>(m_Dialog->GetPage(dtEquip));
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        ASSERT_TRUE(m_Dialog->OpenFor(unit, smithium, -1, 0, 0, 0));
        ASSERT_GE(page->GetRowCount(), 3);
        // Only the first entry is paid for.
        m_Avatar->SetShortAttributeLong(0, page->GetRow(0).m_Price);
        // The order matters: the money is set to the first row's price, the rows are filled again
        // under that new amount, and only then is the first line chosen.
        page->Fill(false);
        page->OnNotify(page->GetLine(0).m_Back, 2, 1);
    }
    // The red price checks further down make sense only if the third entry costs more than the
    // avatar now has.
    ASSERT_GT(page->GetRow(2).m_Price, page->GetRow(0).m_Price);
    // The frame's blue, through the window texture's nearly white corner.
    const auto blue = [](uint32_t p) { return (p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x30 && (p >> 16) < 0x30; };
    const std::vector<uint32_t> pixels = Draw("DDialogEquip.png", [&](const std::vector<uint32_t>& drawn) {
        const TGfxRect r = Screen(page->GetLine(0).m_Back);
        return blue(At(drawn, r.m_Right - 4, r.m_Top + 3));
    });
    // The chosen line in the frame's blue, the next in the odd lines' grey.
    const TGfxRect chosen = Screen(page->GetLine(0).m_Back);
    EXPECT_TRUE(blue(At(pixels, chosen.m_Right - 4, chosen.m_Top + 3)))
        << std::hex << At(pixels, chosen.m_Right - 4, chosen.m_Top + 3);
    const TGfxRect odd = Screen(page->GetLine(1).m_Back);
    EXPECT_TRUE(Near(At(pixels, odd.m_Right - 4, odd.m_Top + 3), 0x5A5A5Au));
    // The dear entry's price in its red, the affordable one's not.
    const auto reddish = [&](const TGfxRect& r) {
        size_t n = 0;
        for (int32_t y = r.m_Top; y < r.m_Bottom; ++y)
            for (int32_t x = r.m_Left; x < r.m_Right; ++x)
            {
                const uint32_t p = At(pixels, x, y);
                n += ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0x40 && ((p >> 8) & 0xFF) < 0x90 ? 1 : 0;
            }
        return n;
    };
    EXPECT_GT(reddish(Screen(page->GetLine(2).m_Price)), 5u);
    EXPECT_EQ(reddish(Screen(page->GetLine(0).m_Price)), 0u);
    // The details of the chosen entry: its name in the detail name.
    EXPECT_GT(Lit(pixels, Screen(page->GetDetailName())), 10u);
}
