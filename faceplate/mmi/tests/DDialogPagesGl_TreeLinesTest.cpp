#include <gtest/gtest.h>
#include <vector>
#include "faceplate/mmi/DMsgWnd.h"
#include "faceplate/mmi/DTreeLine.h"
#include "faceplate/mmi/controls/DStatusBar.h"
#include "faceplate/mmi/tests/TDialogPagesGlFixture.h"
#include "rulebook/place/CSanctuary.h"

namespace
{
// Line backs as the dialog pages have them.
constexpr uint32_t c_BackFlags = 0x215A;
constexpr uint32_t c_LineColours[2] = {0x000000u, 0x5A5A5Au};
constexpr int32_t c_Margin = 12;
}  // namespace

// A column of three full lines, each on a back of the list colours: a unit
// of the client's at 3/4 of its life, the monster player's store and the monster player.
TEST_F(DDialogPagesGlTest, AColumnOfTreeLinesShowsAUnitAPlaceAndAPlayer)
{
    CRaceUnit* unit = Unit<CRaceUnit>(0x2501, *m_Avatar, 44, 44);
    unit->SetLife(int16_t(unit->GetMaxLife() * 3 / 4));
    m_Store->SetMaxLife(400);
    m_Store->SetLife(400);
    CBaseElement* shown[3] = {unit, m_Store, m_Monsters};
    std::vector<DTreeLineSingle*> lines;
    std::vector<DWnd*> backs;
    const TGfxRect size = m_Controller->GetRect(u"Tree Unit Line Window", u"loc");
    const int32_t w = size.m_Right - size.m_Left, h = size.m_Bottom - size.m_Top;
    // The column stands on a page of the open dialog (an empty sanctuary's), drawn into the
    // page's texture as the unit tree's lines are drawn into their window's.
    CSanctuary* sanctuary = Fighter<CSanctuary>(0x7601, *m_Avatar, 70, 70);
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        ASSERT_TRUE(m_Dialog->OpenFor(sanctuary, sanctuary, dtSanctuary, 0, 0, 0));
    }
    DWnd* panel = m_Dialog->GetPage(dtSanctuary);
    int32_t top = 4;
    for (int32_t i = 0; i < 3; ++i)
    {
        const TGfxRect backRect{0, top, w + 2 * c_Margin, top + h + 2 * c_Margin};
        auto* back = new DMsgWnd();
        (void)back->Create(u"Tree Column Line", c_BackFlags, &backRect, panel, 0);
        (void)back->Show();
        auto* line = dynamic_cast<DTreeLineSingle*>(m_Controller->CreateWndFromDat(u"Tree Unit Line Window", back, 0));
        ASSERT_NE(line, nullptr);
        const uint32_t colour = 0xFF000000u | c_LineColours[i % 2];
        back->SetBackColors(colour, colour, colour, colour);
        (void)line->SetRect(c_Margin, c_Margin, c_Margin + w, c_Margin + h, true);
        TTreeLineData record;
        record.m_Element = shown[i]->GetUniqueID();
        record.m_Depth = 1;
        record.m_InTree = 1;
        {
            CTickLockScope tick(*m_Timer, tlhNone);
            line->SetText(record, 1);
            (void)line->Show();
            line->Invalidate();
        }
        lines.push_back(line);
        backs.push_back(back);
        top = backRect.m_Bottom;
    }
    const TGfxRect bar = Screen(lines[0]->GetLifeBar());
    const std::vector<uint32_t> pixels = Draw("DTreeLines.png", [&](const std::vector<uint32_t>& drawn) {
        return Near(At(drawn, Screen(backs[1]).m_Left + 3, Screen(backs[1]).m_Top + 3), c_LineColours[1]) &&
               ((At(drawn, bar.m_Left + 2, bar.m_Top + 1) >> 8) & 0xFF) > 0x60;
    });
    // The backs alternate black and grey beside the lines.
    for (int32_t i = 0; i < 3; ++i)
    {
        const TGfxRect r = Screen(backs[size_t(i)]);
        EXPECT_TRUE(Near(At(pixels, r.m_Left + 3, r.m_Top + 3), c_LineColours[i % 2])) << "line " << i;
    }
    // The unit's life bar: green over three quarters of its width, not beyond.
    const TGfxRect full = lines[0]->GetLifeBar()->GetFullRect();
    const int32_t width = full.m_Right - full.m_Left;
    const uint32_t filled = At(pixels, bar.m_Left + 2, bar.m_Top + 1);
    EXPECT_GT((filled >> 8) & 0xFF, (filled >> 16) & 0xFF) << std::hex << filled;
    EXPECT_GT((filled >> 8) & 0xFF, filled & 0xFF) << std::hex << filled;
    EXPECT_LE(bar.m_Right - bar.m_Left, width * 3 / 4 + 1);
    EXPECT_GE(bar.m_Right - bar.m_Left, width * 3 / 4 - 1);
    // The place shows its life, the player none.
    EXPECT_TRUE(lines[1]->GetLifeBar()->IsVisible());
    EXPECT_FALSE(lines[2]->GetLifeBar()->IsVisible());
}
