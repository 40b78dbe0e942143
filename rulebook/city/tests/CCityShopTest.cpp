/*
 * Checks the pricing and trading rules of a market place, and the attributes, race draws and
 * desires of the parnassium and the academium. The price tests fix the formula for one unit, and
 * the total tests then compare a whole deal with the sum of those unit prices. The transaction
 * tests build on both, adding the limits of stock, money, tradability and state. Prices are whole
 * numbers, so fractions are dropped at each unit and a total cannot be worked out from an average
 * price.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <set>
#include <vector>
#include "rulebook/city/CAcademium.h"
#include "rulebook/city/CMarketPlace.h"
#include "rulebook/city/CParnassium.h"
#include "rulebook/city/CWorkShop.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/market/CMarketSystem.h"

// The sample market: value modifier 1 and global factor 1 for the commodities, so a
// commodity's value is the shop's commodity base value; Constrix (1) tops out at 25, Crystal
// (6) has modifier 1.5 and a maximum of 80; Enlightment (5) is not tradable.
class CCityShopTest : public TContentElementFixture
{
protected:
    // Gives all sixteen resources the same stock and uses one number for both base values. The
    // element is made in esThinking with normal state 32; transactions are accepted only in the
    // normal state, so these two have to agree.
    CMarketPlace* MakeShop(int16_t stock, uint16_t base, uint8_t commition, int32_t money = 0)
    {
        auto* shop = Make<CMarketPlace>(0x5801 + m_Made++, esThinking);
        shop->SetNormalState(32);
        for (int j = 0; j < 16; ++j)
            shop->SetStock(j, stock);
        shop->SetBaseValues(base, base);
        shop->SetCommition(commition);
        shop->SetCityMFU(money);
        return shop;
    }
    uint32_t m_Made = 0;
};

TEST_F(CCityShopTest, UnitPricesByStockValueAndCommission)
{
    struct TCase
    {
        const char* m_Name;
        int16_t m_Stock;
        uint16_t m_Base;
        uint8_t m_Commition;
        int m_Resource;
        int m_K;
        int m_Materialism;
        int m_Buy;
        int m_Sell;
    };
    // The unit number k moves the divisor: for k = 2 at stock 9 it is 9 + 1 + 2 = 12 to buy and 9
    // - 1 - 2 = 6 to sell. Resource 6 has the value 40 * 1.5 = 60, so stock 29 gives 60 / 30 = 2
    // and 60 / 28 + 1 = 3. At stock 0 the selling price is 60 + 1, so the divisor does not fall
    // below 1. Money costs 1 each way, whatever the commission.
    const TCase cases[] = {
        // value 100 / (9 + 1) = 10 to buy; 100 / (9 - 1) = 12, + 1 to sell; both under the maximum of 25.
        {"stock 9", 9, 100, 0, 1, 0, 0, 10, 13},
        {"maximum price caps", 0, 100, 0, 1, 0, 0, 25, 26},
        {"third unit of a deal", 9, 100, 0, 1, 2, 0, 100 / 12, 100 / 6 + 1},
        {"money", 9, 100, 10, 0, 5, 50, 1, 1},
        {"value 0", 9, 0, 0, 2, 0, 0, 1, 2},
        // commission 10 at materialism 50: 10 - 5 + 1 = 6 percent each way.
        {"commission", 9, 100, 10, 1, 0, 50, 9, 13},
        {"materialism 0 takes none", 9, 100, 10, 1, 0, 0, 10, 13},
        {"resource value", 0, 40, 0, 6, 0, 0, 60, 61},
        {"resource value with stock", 29, 40, 0, 6, 0, 0, 2, 3},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CMarketPlace* shop = MakeShop(c.m_Stock, c.m_Base, c.m_Commition);
        EXPECT_EQ(shop->GetBuyPrice(c.m_Resource, c.m_K, c.m_Materialism), c.m_Buy);
        EXPECT_EQ(shop->GetSellPrice(c.m_Resource, c.m_K, c.m_Materialism), c.m_Sell);
    }
}

TEST_F(CCityShopTest, TotalsSumTheUnitsOfADeal)
{
    CMarketPlace* shop = MakeShop(9, 100, 0);
    int buy = 0, sell = 0;
    for (int k = 0; k < 5; ++k)
    {
        buy += shop->GetBuyPrice(1, k, 0);
        sell += shop->GetSellPrice(1, k, 0);
    }
    EXPECT_EQ(shop->GetTotalBuyPrice(1, 5, 0, -1), buy);
    EXPECT_EQ(shop->GetTotalSellPrice(1, 5, 0, -1), sell);
    EXPECT_EQ(shop->GetTotalSellPrice(1, 0, 0, -1), 0);
    // Money is worth one per unit, so 77 units total 77 regardless of stock and base value.
    EXPECT_EQ(shop->GetTotalBuyPrice(0, 77, 0, -1), 77);
    // The whole of a large stock: cheap while the stock is high, capped when it runs out.
    CMarketPlace* big = MakeShop(32767, 60000, 0);
    int64_t whole = 0;
    for (int k = 0; k < 32767; ++k)
        whole += big->GetSellPrice(1, k, 0);
    EXPECT_EQ(big->GetTotalSellPrice(1, 32767, 0, -1), whole);
    // For the last unit the divisor is 32767 - 1 - 32766 = 0, so the maximum of 25 applies, plus
    // 1. For the first it is 32766, and 60000 / 32766 gives 1, plus 1.
    EXPECT_EQ(big->GetSellPrice(1, 32766, 0), 26);
    EXPECT_EQ(big->GetSellPrice(1, 0, 0), 2);
}

TEST_F(CCityShopTest, TransactionsCheckStockMoneyAndTradability)
{
    struct TCase
    {
        const char* m_Name;
        std::vector<uint8_t> m_Resources;
        std::vector<int16_t> m_Amounts;
        int32_t m_Money;
        bool m_Want;
    };
    // Positive amounts leave the shop and negative ones are bought by the city. Three units of
    // resource 1 cost 10 + 9 + 8 = 27, which 50 would cover, so it is the sum of both lines that
    // is refused. An amount of 0 passes even for resource 5, which cannot be traded. Negating
    // -32768 does not fit in 16 bits, so the amount needs a wider type.
    const TCase cases[] = {
        {"no lines, money", {}, {}, 0, true},
        {"no lines, debt", {}, {}, -1, false},
        {"a purchase earns", {1}, {3}, 0, true},
        {"beyond the stock", {1}, {10}, 0, false},
        {"the city buys and can pay", {1}, {-2}, 100, true},
        {"the city buys and cannot pay", {1, 2}, {-3, -3}, 50, false},
        {"zero lines skipped", {1, 5}, {0, 0}, 0, true},
        {"not tradable", {5}, {1}, 0, false},
        {"beyond the market", {8}, {1}, 0, false},
        {"money is not traded", {0}, {1}, 0, false},
        {"the most negative amount", {1}, {-32768}, 2000000000, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CMarketPlace* shop = MakeShop(9, 100, 0, c.m_Money);
        int total = -1;
        EXPECT_EQ(shop->ValidateTransaction(c.m_Resources.data(), c.m_Amounts.data(), total,
                                            static_cast<int>(c.m_Resources.size()), 0, 0),
                  c.m_Want);
    }
    // The total: what the buyer pays, negative when the city pays.
    CMarketPlace* shop = MakeShop(9, 100, 0, 1000);
    const uint8_t resources[] = {1, 2};
    const int16_t amounts[] = {2, -3};
    int total = 0;
    EXPECT_TRUE(shop->ValidateTransaction(resources, amounts, total, 2, 0, 0));
    // The two lines offset each other. The first brings in 13 + 15 = 28, from 100 / 8 + 1 and 100
    // / 7 + 1, and the purchase of three units is taken off that.
    EXPECT_EQ(total, shop->GetTotalSellPrice(1, 2, 0, -1) - shop->GetTotalBuyPrice(2, 3, 0, -1));
    // Only in its normal state.
    shop->SetElementState(esBuilding);
    EXPECT_FALSE(shop->ValidateTransaction(resources, amounts, total, 2, 0, 0));
}

TEST_F(CCityShopTest, ParnassiumPopulationsLiveInItsShortAttributes)
{
    auto* parnassium = Make<CParnassium>(0x6101, esThinking);
    const int16_t populations[7] = {10, 0, 0, 0, 0, 0, 5};
    for (int r = 0; r < 7; ++r)
        parnassium->SetPopulationOfRace(r, populations[r]);
    EXPECT_EQ(parnassium->GetTotalPopulation(), 15);
    // Races 0 to 6 occupy short attributes 8 to 14, so another use of those indexes would change
    // the populations.
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(parnassium->GetShortAttribute(8 + r), populations[r]) << r;
    EXPECT_EQ(Make<CWorkShop>(0x6001)->GetType(), 60);
    EXPECT_EQ(parnassium->GetType(), 61);
}

TEST_F(CCityShopTest, AnAcademiumDrawsItsRaceAtEveryStateCopy)
{
    auto* source = Make<CAcademium>(0x6301);
    auto* target = Make<CAcademium>(0x6302);
    // The draws follow the seeded generator: the same seed gives the same races.
    std::vector<int> first, second;
    for (std::vector<int>* races : {&first, &second})
    {
        // Seeding again before each round restarts the sequence, so both rounds must record the
        // same eight races.
        m_Content->SeedRandom(1234);
        for (int i = 0; i < 8; ++i)
        {
            target->CopyStateFrom(*source);
            races->push_back(target->GetRace());
            EXPECT_LT(target->GetRace(), 7);
        }
    }
    EXPECT_EQ(first, second);
    // Guards against a draw that gives one fixed race, which would also pass the comparison above.
    EXPECT_GT(std::set<int>(first.begin(), first.end()).size(), 1u);
    // An instance copy draws nothing: the source's race comes with the attributes.
    target->CopyInstanceFrom(*source);
    EXPECT_EQ(target->GetRace(), source->GetRace());
}

TEST_F(CCityShopTest, AParnassiumWantsTradeAndCareWhileItStands)
{
    auto* parnassium = Make<CParnassium>(0x6111, esThinking);
    // The unchecked setter is needed to store a value below that range, and GetDesireRadius must
    // then return 2 unchanged.
    parnassium->SetCharAttributeUnchecked(6, 2);  // below the minimum range of other places
    for (int16_t life : {int16_t{10}, int16_t{0}})
    {
        parnassium->SetLife(life);
        parnassium->RecalculateDesiresFulfilment();
        const TAIDesires& desires = parnassium->GetDesires();
        EXPECT_GE(desires.m_Count, 4);
        EXPECT_EQ(desires.m_Entries[2].m_Kind, 13);
        EXPECT_EQ(desires.m_Entries[3].m_Kind, 11);
        // At life 10 the two entries are fulfilled to 2.0 and 0.5; at life 0 both drop to 0 but
        // stay in the list with the same kinds.
        EXPECT_FLOAT_EQ(desires.m_Entries[2].m_Fulfilment, life > 0 ? 2.0f : 0.0f);
        EXPECT_FLOAT_EQ(desires.m_Entries[3].m_Fulfilment, life > 0 ? 0.5f : 0.0f);
        EXPECT_EQ(parnassium->GetDesireRadius(), 2);
    }
}
