/*
 * Checks how a smithium sells equipment: the price it quotes, who may buy and when money is taken.
 * The fixture builds stocked shops, and the market system supplies the price the shop's answers
 * are compared with. Each case sets the avatar's MFU, asks for the verdict and then pays, so the
 * balance afterwards shows whether the payment went through.
 */
#include <gtest/gtest.h>
#include "rulebook/city/CSmithium.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/tests/TUnitKindFixture.h"

namespace
{
class CSmithiumTest : public TUnitKindFixture
{
protected:
    CSmithium* Shop(int16_t stock)
    {
        // The counter gives each shop its own id, since one test makes two of them. All 16 stock
        // cells get the same amount, so whichever cells an entry draws on are equally full or
        // empty.
        auto* shop = Make<CSmithium>(0x5901 + m_Shops++);
        shop->SetElementState(esThinking);
        shop->SetNormalState(32);
        for (int j = 0; j < 16; ++j)
            shop->SetStock(j, stock);
        shop->SetBaseValues(100, 100);
        return shop;
    }
    int32_t MarketPrice(CSmithium& shop, int32_t entry, int32_t materialism)
    {
        int base = 0, markup = 0;
        return ContentGlobals->GetMarketSystem()->GetEquipmentPrice(shop, entry, materialism, base, markup);
    }
    // AddMFU takes a difference, not a balance: going from 500 to 300 adds -200.
    void SetMFU(int32_t mfu) { m_Avatar->AddMFU(mfu - m_Avatar->GetMFU()); }
    uint32_t m_Shops = 0;
};

TEST_F(CSmithiumTest, AvatarsPayFromTheirMFUOthersOnlyNeedAPrice)
{
    Begin();
    ASSERT_GT(ContentGlobals->GetMarketSystem()->GetEquipmentCount(), 0);
    CSmithium* shop = Shop(100);
    auto* mine = Fighter<CRaceUnit>(0x6301, *m_Avatar, 40, 43);
    auto* wild = Fighter<CRaceUnit>(0x6302, *m_Monsters, 40, 44);
    const int32_t price = MarketPrice(*shop, 0, mine->GetTradeMaterialism(*mine));
    ASSERT_GT(price, 0);

    struct TCase
    {
        const char* m_What;
        CRaceUnit* m_Unit;
        int32_t m_MFU;
        bool m_Check;
        bool m_CanBuy;
    };
    const TCase cases[] = {
        {"avatar with enough", mine, price, true, true},
        {"avatar one short", mine, price - 1, false, false},
        // The server can name a monster's unit: the purchase check refuses it, the shop
        // itself would sell to it.
        {"not an avatar", wild, 0, false, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_What);
        SetMFU(c.m_MFU);
        // Neither price starts at a value a real answer could have, so an output left unwritten
        // would show up in the comparison.
        int32_t got = -2, markup = 0;
        EXPECT_EQ(shop->CheckPurchase(*c.m_Unit, 0, got, markup), c.m_Check);
        int32_t canPrice = -2;
        EXPECT_EQ(shop->CanBuyEquipment(*c.m_Unit, 0, canPrice), c.m_CanBuy);
        EXPECT_EQ(canPrice, price);
        EXPECT_EQ(shop->PayForEquipment(*c.m_Unit, 0, got), c.m_Check);
        // A refused payment must leave the balance alone: with price - 1 the avatar still has
        // price - 1, and with exactly the price it ends at 0.
        EXPECT_EQ(m_Avatar->GetMFU(), c.m_Check ? c.m_MFU - price : c.m_MFU);
    }

    // A shop whose stock cannot cover the entry, an entry beyond the market, a closed shop.
    SetMFU(1000000);
    CSmithium* empty = Shop(0);
    int32_t got = 0, markup = 0;
    EXPECT_EQ(empty->GetEquipmentPrice(0, 0), -1);
    EXPECT_FALSE(empty->CanBuyEquipment(*wild, 0, got));
    EXPECT_FALSE(empty->PayForEquipment(*mine, 0, got));
    const int32_t beyond = ContentGlobals->GetMarketSystem()->GetEquipmentCount();
    EXPECT_EQ(shop->GetEquipmentPrice(beyond, 0), -1);
    EXPECT_FALSE(shop->CheckPurchase(*mine, beyond, got, markup));
    EXPECT_FALSE(shop->CheckPurchase(*mine, -1, got, markup));
    // Closing the shop comes last because the checks above need it open; the money is still ample,
    // so only the state can cause these refusals.
    shop->SetElementState(esDead);
    EXPECT_FALSE(shop->CanBuyEquipment(*wild, 0, got));
    EXPECT_FALSE(shop->PayForEquipment(*mine, 0, got));
    EXPECT_EQ(m_Avatar->GetMFU(), 1000000);
}
}  // namespace
