/*
 * Draws two pages of the info dialog, store prices and diplomacy, and compares pixels and window
 * state with values set up by hand. Each test builds its elements first, then opens the dialog and
 * sends button notifications under a tick lock, and draws after that lock's scope has ended. Draw
 * takes a condition on the picture and returns the pixels, which the checks sample at screen
 * rectangles taken from the page's own windows.
 */
#include <gtest/gtest.h>
#include <vector>
#include "bedrock/core/CDiplomacy.h"
#include "faceplate/mmi/DDialogDiplomacy.h"
#include "faceplate/mmi/DDialogStorePrice.h"
#include "faceplate/mmi/controls/DDragButton.h"
#include "faceplate/mmi/tests/TDialogPagesGlFixture.h"
#include "rulebook/players/CAvatarPlayer.h"

// The client trader's own store with three of its four cells in use, drawn on the price page.
TEST_F(DDialogPagesGlTest, TheStorePricePageShowsTheResourceStripAndItsLines)
{
    CStoreElement* store = Fighter<CStoreElement>(0x6101, *m_Avatar, 42, 41);
    store->SetElementState(static_cast<TElementState>(26));
    store->SetStoreMaxTypes(4);
    store->SetMFU(2500);
    CStoreStock* stock =
        CreateElementInChunk<CStoreStock>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(0x6102, 0), false);
    static_cast<CBTreeElement&>(*store).InsertChild(*stock);
    stock->SetElementState(static_cast<TElementState>(20));
    const struct
    {
        uint8_t m_Type;
        int16_t m_Sell, m_Buy, m_Amount;
    } cells[] = {{1, 40, 25, 12}, {2, 18, 9, 0}, {0, 0, 0, 0}, {4, 60, 30, 3}};
    // Type 0 leaves the third cell unused, while the second has a type and prices but an amount of
    // 0. Cell i is checked below as line i of the page.
    for (int32_t i = 0; i < 4; ++i)
    {
        stock->SetResourceType(i, cells[i].m_Type);
        stock->SetSellPrice(i, cells[i].m_Sell);
        stock->SetBuyPrice(i, cells[i].m_Buy);
        stock->SetAmount(i, cells[i].m_Amount);
    }
    m_Avatar->SetShortAttributeLong(CAvatarPlayer::c_MFUAttribute, 700);
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        ASSERT_TRUE(m_Dialog->OpenFor(m_Mine, store, -1, 0, 0, 0));
        // The trade opens first; the prices are the second tab.
        m_Dialog->OnNotify(m_Dialog->GetTabButton(1), 2, 0);
    }
    // The cast checks nothing by itself; the comparison after it proves that the press on the
    // second tab made this page the current one.
    auto* page = static_cast<DDialogStorePrice*>(m_Dialog->GetPage(dtStorePrice));
    ASSERT_EQ(m_Dialog->GetCurrentPage(), page);
    ASSERT_GE(page->GetLineCount(), 4);
    ASSERT_FALSE(page->GetStrip().empty());
    const std::vector<uint32_t> pixels = Draw("DDialogStorePrice.png", [&](const std::vector<uint32_t>& drawn) {
        const TGfxRect r = Screen(page->GetLine(1).m_Back);
        return Near(At(drawn, r.m_Right - 4, r.m_Top + 3), 0x5A5A5Au) && Lit(drawn, Screen(page->GetLine(0).m_Back)) > 20u;
    });
    // The strip's grey behind its icons, and icons drawn on it.
    const TGfxRect strip = Screen(page->GetStripWindow());
    EXPECT_TRUE(Near(At(pixels, strip.m_Right - 3, strip.m_Bottom - 3), 0x5A5A5Au))
        << std::hex << At(pixels, strip.m_Right - 3, strip.m_Bottom - 3);
    // Counts the pixels in the first button that differ from the strip's grey. A button showing
    // bare background would give about 0, so more than 50 means that an icon was drawn.
    size_t coloured = 0;
    const TGfxRect first = Screen(page->GetStrip().front().m_Button);
    for (int32_t y = first.m_Top; y < first.m_Bottom; ++y)
        for (int32_t x = first.m_Left; x < first.m_Right; ++x)
            coloured += Near(At(pixels, x, y), 0x5A5A5Au) ? 0 : 1;
    EXPECT_GT(coloured, 50u) << "the first icon of the strip";
    // Alternating line backgrounds; the line of resource 1 shows its prices.
    const uint32_t colours[2] = {0x000000u, 0x5A5A5Au};
    for (int32_t j = 0; j < 4; ++j)
    {
        const TGfxRect r = Screen(page->GetLine(j).m_Back);
        const uint32_t seen = At(pixels, r.m_Right - 4, r.m_Top + 3);
        EXPECT_TRUE(Near(seen, colours[j % 2])) << "line " << j << std::hex << ": " << seen;
    }
    EXPECT_GT(Lit(pixels, Screen(page->GetLine(0).m_Sell)), 5u);
    EXPECT_GT(Lit(pixels, Screen(page->GetStoreQuantity())), 5u);
    EXPECT_EQ(Lit(pixels, Screen(page->GetLine(2).m_Sell)), 0u) << "an empty cell shows no prices";
}

// A rival avatar at truce, with alliance selected: the highlight on the truce, the offer
// button under the alliance.
TEST_F(DDialogPagesGlTest, TheDiplomacyPageShowsTheStateInForceAndTheSelectedOffer)
{
    auto* rival = CreateElementInChunk<CAvatarPlayer>(*m_Core.GetElementsAllocator(),
                                                      TUniqueID::FromParts(0x8000, 0), false);
    static_cast<CBTreeElement*>(m_Core.GetGlobalRoot())->InsertChild(*rival);
    rival->SetElementState(esThinking);
    rival->SetOwner(rival);
    rival->ChangeControllerOfSubTree(*rival, false, false);
    rival->SetElementName(u"Rival");
    CDiplomacy& diplomacy = *m_Core.GetDiplomacy();
    // Both directions of the relation are written under one hold of the lock, so nobody else who
    // takes it finds only one side at 96.
    diplomacy.GetLock().Enter();
    diplomacy.SetRelation(*m_Avatar, rival->GetUniqueID(), 96, 0);
    diplomacy.SetRelation(*rival, m_Avatar->GetUniqueID(), 96, 0);
    diplomacy.GetLock().Leave();
    auto* page = static_cast<DDialogDiplomacy*>(m_Dialog->GetPage(dtDiplomacy));
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        ASSERT_TRUE(m_Dialog->OpenFor(m_Avatar, rival, dtDiplomacy, 0, 0, 0));
        // Button 4 is the alliance. The press selects it as an offer and leaves the state in force
        // at truce, so the two can be told apart below.
        page->OnNotify(page->GetStateButton(4), 2, 0);
    }
    ASSERT_TRUE(page->GetApplyButton()->IsVisible());
    const std::vector<uint32_t> pixels = Draw("DDialogDiplomacy.png", [&](const std::vector<uint32_t>& drawn) {
        return Lit(drawn, Screen(page->GetApplyButton())) > 10u;
    });
    EXPECT_GT(Lit(pixels, Screen(page->GetStateLabel())), 20u) << "the name and the state";
    EXPECT_GT(Lit(pixels, Screen(page->GetApplyButton())), 10u) << "the offer button's label";
    const TGfxRect apply = Screen(page->GetApplyButton());
    const TGfxRect alliance = Screen(page->GetStateButton(4));
    EXPECT_EQ(apply.m_Left, alliance.m_Left);
    EXPECT_FALSE(page->GetOfferIndicator()->IsVisible());
    // Exactly the truce, index 2, may be highlighted; a highlight that followed the selection
    // would show at 4 and fail here.
    for (int32_t n = 0; n < DDialogDiplomacy::c_States; ++n)
        EXPECT_EQ(page->GetHighlight(n)->IsVisible(), n == 2) << n;
}
