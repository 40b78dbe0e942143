/*
 * Builds a town hall with known figures, opens the city development page on it, raises one share
 * through a button notification and checks the drawn pixels. Limits and record are filled before
 * the page opens and the raise comes before the drawing. The checks then sample a single picture
 * at rectangles the page itself reports.
 */
#include <gtest/gtest.h>
#include <vector>
#include "faceplate/mmi/DDialogCityDevelop.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "faceplate/mmi/tests/TDialogPagesGlFixture.h"
#include "rulebook/city/CCityData.h"
#include "rulebook/city/CTownHall.h"

TEST_F(DDialogPagesGlTest, TheDevelopmentPageShowsItsSevenLinesWithAChangedShareInGreen)
{
    // The limits are static and outlive this test, so the old values are kept here and put back
    // once the page is drawn.
    const int32_t keptMin = CTownHall::s_MinDevelDistribution;
    const int32_t keptMax = CTownHall::s_MaxDevelDistribution;
    CTownHall::s_MinDevelDistribution = 5;
    CTownHall::s_MaxDevelDistribution = 50;
    CTownHall* hall = Fighter<CTownHall>(0x7701, *m_Monsters, 43, 43);
    TCityDataRecord& r = hall->Data();
    // The seven shares add up to 100: three times 20 and four times 10.
    const uint8_t shares[7] = {20, 20, 20, 10, 10, 10, 10};
    const uint8_t modifiers[6] = {40, 80, 100, 130, 200, 100};
    for (int32_t n = 0; n < 7; ++n)
    {
        r.m_DevelDistribution[n] = shares[n];
        r.m_CurrentDevelLevel[n] = uint8_t(3 * n + 1);
        if (n < 6)
            r.m_Modifiers[n] = modifiers[n];
    }
    hall->SetPatronId(m_Avatar->GetUniqueID());
    auto* page = static_cast<DDialogCityDevelop*>(m_Dialog->GetPage(dtCityDevelop));
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        ASSERT_TRUE(m_Dialog->OpenFor(m_Mine, hall, dtCityDevelop, 0, 0, 0));
        page->OnNotify(page->GetLine(0).m_Raise, 2, 0);
    }
    ASSERT_EQ(page->GetShares()[0], 21);
    const std::vector<uint32_t> pixels = Draw("DDialogCityDevelop.png", [&](const std::vector<uint32_t>& drawn) {
        const TGfxRect odd = Screen(page->GetLine(1).m_Back);
        return Near(At(drawn, odd.m_Right - 4, odd.m_Top + 3), 0x5A5A5Au) &&
               Lit(drawn, Screen(page->GetLine(0).m_Share), 8, 16) > 10u;
    });
    CTownHall::s_MinDevelDistribution = keptMin;
    CTownHall::s_MaxDevelDistribution = keptMax;
    // The lines alternate black and grey at their right end, clear of the controls.
    for (int32_t n = 0; n < 7; ++n)
    {
        const TGfxRect line = Screen(page->GetLine(n).m_Back);
        const uint32_t seen = At(pixels, line.m_Right - 4, line.m_Top + 3);
        EXPECT_TRUE(Near(seen, n % 2 == 0 ? 0x000000u : 0x5A5A5Au)) << "line " << n << std::hex << ": " << seen;
    }
    // The raised share in green, an unchanged one in white; every line has its caption.
    EXPECT_GT(Lit(pixels, Screen(page->GetLine(0).m_Share), 8, 16), 10u) << "green text";
    EXPECT_EQ(Lit(pixels, Screen(page->GetLine(1).m_Share), 8, 16), 0u) << "no green text";
    EXPECT_GT(Lit(pixels, Screen(page->GetLine(1).m_Share), 16), 10u) << "white text";
    for (int32_t n = 0; n < 7; ++n)
        EXPECT_GT(Lit(pixels, Screen(page->GetLine(n).m_Value), 16), 10u) << "caption of line " << n;
    EXPECT_TRUE(page->GetUpdateButton()->IsVisible());
}
