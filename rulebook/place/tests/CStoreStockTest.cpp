/*
 * Runs a store together with its stock: cell layout, costs and attribute limits, the checks before
 * a trade, the messages that change cells and MFU, requests passed on by a trader, and death.
 * SetUp fills two cells, and later numbers build on them: resource 1 sells at 20, is bought at 10
 * and has 5 in stock; resource 2 has 30, 15 and 8. Changes made through m_Store show up in
 * m_Stock, which holds the cells. Message bodies are put together byte by byte here, so the layout
 * is checked apart from the code that reads it.
 */
#include <gtest/gtest.h>
#include <vector>
#include "rulebook/unit/tests/TTraderWorldFixture.h"
#include "wirebus/CMsg.h"

// The store of the trader world with cells for resources 1 and 2 (MaxTypes 4, capacity 100,
// 1000 MFU); the store belongs to the monster player, the traders' relation to it is hostile
// but not 0.
class CStoreStockTest : public TTraderWorldFixture
{
protected:
    void SetUp() override
    {
        TTraderWorldFixture::SetUp();
        StockCell(0, 1, 20, 10, 5);
        StockCell(1, 2, 30, 15, 8);
    }
    static std::vector<uint8_t> Le16(int16_t v)
    {
        // The value goes through uint16_t before the shift so that a negative one keeps its bit
        // pattern: -3 gives FD FF.
        return {static_cast<uint8_t>(v), static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8)};
    }
    // Builds the body of message 311: the store's id, the amount spent, the tick, the entry count
    // and the entries. The count is passed separately from the entries so that a test can make
    // them disagree.
    std::vector<uint8_t> StoreEffect(uint8_t count, const std::vector<std::vector<uint8_t>>& entries, int32_t spent,
                                     int32_t tick)
    {
        std::vector<uint8_t> body = Id(m_Store->GetUniqueID());
        for (int32_t v : {spent, tick})
            for (int s = 0; s < 32; s += 8)
                body.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
        body.push_back(count);
        for (const std::vector<uint8_t>& entry : entries)
            body.insert(body.end(), entry.begin(), entry.end());
        // Pads with zeros to the fixed length. With an 8-byte id the part before the entries takes
        // 17 bytes, which leaves 60 for ten entries of six bytes.
        body.resize(77);
        return body;
    }
};

TEST_F(CStoreStockTest, CellsSitAtSevenByteStepsInTheBlock)
{
    m_Stock->SetSellPrice(9, 0x0102);
    m_Stock->SetBuyPrice(9, -2);
    m_Stock->SetAmount(9, 0x0304);
    m_Stock->SetResourceType(9, 7);
    std::vector<uint8_t> golden(70, 0);
    const std::vector<uint8_t> cell0 = {20, 0, 10, 0, 5, 0, 1};
    const std::vector<uint8_t> cell1 = {30, 0, 15, 0, 8, 0, 2};
    // A cell holds sell price, buy price and amount as 16-bit values, low byte first, then the
    // type in one byte. The buy price -2 becomes FE FF, and cell 9 starts at 9 * 7 = 63, which
    // makes it the last in the 70 bytes.
    const std::vector<uint8_t> cell9 = {0x02, 0x01, 0xFE, 0xFF, 0x04, 0x03, 7};
    std::copy(cell0.begin(), cell0.end(), golden.begin());
    std::copy(cell1.begin(), cell1.end(), golden.begin() + 7);
    std::copy(cell9.begin(), cell9.end(), golden.begin() + 63);
    EXPECT_EQ(std::vector<uint8_t>(m_Stock->GetStock(), m_Stock->GetStock() + 70), golden);
    // Cells beyond the block read 0 and are not written.
    m_Stock->SetAmount(10, 99);
    EXPECT_EQ(m_Stock->GetAmount(10), 0);
    EXPECT_EQ(std::vector<uint8_t>(m_Stock->GetStock(), m_Stock->GetStock() + 70), golden);
}

TEST_F(CStoreStockTest, LookUpsCostsAndVirtualAttributes)
{
    EXPECT_TRUE(m_Store->HasResourceCell(2));
    EXPECT_FALSE(m_Store->HasResourceCell(3));
    StockCell(2, 3, 1, 1, 1);
    // Resource 3 sits in cell 2. With the limit at 2 the search covers cells 0 and 1, so the
    // resource is not found although its cell is still filled; raising the limit brings it back.
    m_Store->SetStoreMaxTypes(2);
    EXPECT_FALSE(m_Store->HasResourceCell(3));
    m_Store->SetStoreMaxTypes(4);
    // 5 + 8 + 1 over the three filled cells.
    EXPECT_EQ(m_Store->GetTotalStock(), 14);
    EXPECT_EQ(m_Store->GetSellCost(1, 5, 0, 0), 0);
    EXPECT_EQ(m_Store->GetSellCost(1, 0, 0, 1), 0);
    // Quantity times price once the last argument is 1: 5 * 20 here and 2 * 15 for the purchase
    // below. With 0 as the last argument the same five units cost 0.
    EXPECT_EQ(m_Store->GetSellCost(1, 5, 0, 1), 100);
    EXPECT_EQ(m_Store->GetBuyCost(2, 2, 0, 1), 30);

    struct TCase
    {
        int32_t m_Short;
        int16_t m_Value;
        int16_t m_Stored;
    };
    // For attribute 17 the capacity of 100 is the highest value that is kept; 101 reads back as 0,
    // not as 100. The MFU limit further down works differently and caps the value at s_MaxMFU.
    for (const TCase& c : {TCase{17, 101, 0}, TCase{17, -1, 0}, TCase{17, 100, 100}, TCase{27, -5, 0},
                           TCase{37, 44, 44}})
    {
        SCOPED_TRACE(c.m_Short);
        m_Store->SetShortAttribute(c.m_Short, c.m_Value);
        EXPECT_EQ(m_Store->GetShortAttribute(c.m_Short), c.m_Stored);
    }
    m_Store->SetCharAttribute(61, 5);  // not traded
    EXPECT_EQ(m_Store->GetCharAttribute(61), 0);
    m_Store->SetCharAttribute(61, 7);
    EXPECT_EQ(m_Store->GetCharAttribute(61), 7);
    m_Store->SetShortAttributeLong(16, -5);
    EXPECT_EQ(m_Store->GetShortAttributeLong(16), 0);
    m_Store->SetShortAttributeLong(16, CStoreElement::s_MaxMFU + 1);
    EXPECT_EQ(m_Store->GetShortAttributeLong(16), CStoreElement::s_MaxMFU);
    EXPECT_FALSE(m_Store->AdminIsShortAttributeReadOnly(45));
    EXPECT_FALSE(m_Store->AdminIsCharAttributeReadOnly(69));
    EXPECT_FALSE(m_Store->AdminIsLongAttributeReadOnly(16));
    // The attribute path stamps the update tick.
    m_Timer->SetCurrentTimeTick(345);
    m_Store->OnAttributesChanged();
    EXPECT_EQ(m_Store->GetUpdateTick(), 345u);
}

TEST_F(CStoreStockTest, CanTradeSteps)
{
    struct TCase
    {
        const char* m_Name;
        int32_t m_State;
        int32_t m_MFU;
        std::vector<uint8_t> m_Types;
        std::vector<int16_t> m_Quantities;
        bool m_Expected;
        int m_Cost;
    };
    // A positive quantity is bought from the store at its sell price, a negative one is sold to it
    // at its buy price, so the first row costs 3 * 20 - 2 * 15 = 30. Refused trades can still
    // report a cost: 6 * 20 = 120, or -87 * 15 = -1305. In that last row the 14 units in stock
    // plus 87 make 101, one above the capacity.
    const std::vector<TCase> cases = {
        {"buys 3 of 5 and sells 2", 26, 1000, {1, 2}, {3, -2}, true, 60 - 30},
        {"not working", 25, 1000, {1}, {1}, false, 0},
        {"no cell for the type", 26, 1000, {3}, {1}, false, 0},
        {"not traded though the store has a cell", 26, 1000, {5}, {1}, false, 0},
        {"buys more than the cell holds", 26, 1000, {1}, {6}, false, 120},
        {"the store cannot pay", 26, 20, {2}, {-2}, false, -30},
        {"stock beyond capacity", 26, 1000, {2}, {-87}, false, -1305},
        {"zero quantities pass", 26, 0, {1, 2}, {0, 0}, true, 0},
    };
    // Gives type 5 a cell, so its row is refused for the type itself and not for a missing cell.
    StockCell(2, 5, 1, 1, 1);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Store->SetElementState(static_cast<TElementState>(c.m_State));
        m_Store->SetMFU(static_cast<uint32_t>(c.m_MFU));
        // Starts at -1 so that an expected cost of 0 proves CanTrade wrote it, even when no cell
        // matches.
        int cost = -1;
        EXPECT_EQ(m_Store->CanTrade(c.m_Types.data(), c.m_Quantities.data(), cost,
                                    static_cast<int32_t>(c.m_Types.size()), 0, 1),
                  c.m_Expected);
        if (c.m_State == 26)
        {
            EXPECT_EQ(cost, c.m_Cost);
        }
    }
}

TEST_F(CStoreStockTest, EffectMessagesSetCellsAndAccount)
{
    // 309: amounts by type and the MFU.
    std::vector<uint8_t> contents = Id(m_Store->GetUniqueID());
    // Six type bytes, then six 16-bit amounts in the same order, then the MFU, where 2C 01 is 300.
    // Type 2 gets 40, and the -3 for type 1 is stored as 0. The three unused places with type 0
    // log nothing.
    contents.insert(contents.end(), {2, 1, 7, 0, 0, 0});
    for (int16_t a : {int16_t{40}, int16_t{-3}, int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}})
    {
        const std::vector<uint8_t> b = Le16(a);
        contents.insert(contents.end(), b.begin(), b.end());
    }
    contents.insert(contents.end(), {0x2C, 0x01, 0, 0});
    TRecordingLogger log;
    EXPECT_TRUE(Deliver(*m_Store, 309, contents));
    EXPECT_EQ(m_Store->GetStockAmount(2), 40);
    EXPECT_EQ(m_Store->GetStockAmount(1), 0);
    EXPECT_EQ(m_Store->GetMFU(), 300u);
    // Type 7 has no cell: that entry alone is skipped, with a line.
    EXPECT_EQ(log.Count("Recoverable error."), 1u);

    // 311 with no entries: only the MFU and the tick.
    EXPECT_TRUE(Deliver(*m_Store, 311, StoreEffect(0, {}, 100, 77)));
    // The amount spent is taken off the MFU, 300 - 100, whereas the tick is replaced by the one in
    // the message.
    EXPECT_EQ(m_Store->GetMFU(), 200u);
    EXPECT_EQ(m_Store->GetUpdateTick(), 77u);
    EXPECT_EQ(m_Store->GetStockAmount(2), 40);
    // Two entries: cell 3 gets type 4 (negative buy price stored as 0), cell 0 type 6.
    EXPECT_TRUE(Deliver(*m_Store, 311, StoreEffect(2, {{3, 4, 12, 0, 0xFF, 0xFF}, {0, 6, 9, 0, 8, 0}}, 0, 78)));
    EXPECT_EQ(m_Stock->GetResourceType(3), 4);
    EXPECT_EQ(m_Stock->GetSellPrice(3), 12);
    EXPECT_EQ(m_Stock->GetBuyPrice(3), 0);
    EXPECT_EQ(m_Stock->GetResourceType(0), 6);
    EXPECT_EQ(m_Stock->GetAmount(0), 0);

    // Malformed 311s are refused whole.
    const std::vector<uint8_t> before(m_Stock->GetStock(), m_Stock->GetStock() + 70);
    // The first body counts 12 entries where ten fit; the second names cell 10, one past the last.
    // Had either been applied in part, the MFU would be 195 or the tick 90.
    for (const std::vector<uint8_t>& bad :
         {StoreEffect(12, {{1, 1, 1, 0, 1, 0}}, 5, 90), StoreEffect(1, {{10, 1, 1, 0, 1, 0}}, 5, 90)})
    {
        TRecordingLogger badLog;
        EXPECT_FALSE(Deliver(*m_Store, 311, bad));
        EXPECT_EQ(badLog.Count("Recoverable error."), 1u);
        EXPECT_EQ(m_Store->GetMFU(), 200u);
        EXPECT_EQ(m_Store->GetUpdateTick(), 78u);
        EXPECT_EQ(std::vector<uint8_t>(m_Stock->GetStock(), m_Stock->GetStock() + 70), before);
    }
    // Naming no store.
    std::vector<uint8_t> elsewhere = StoreEffect(0, {}, 5, 90);
    const std::vector<uint8_t> trader = Id(m_Mine->GetUniqueID());
    // Overwrites the id at the front of the body with the trader's, leaving the rest well formed.
    std::copy(trader.begin(), trader.end(), elsewhere.begin());
    EXPECT_FALSE(Deliver(*m_Store, 311, elsewhere));
    EXPECT_EQ(m_Store->GetMFU(), 200u);
}

TEST_F(CStoreStockTest, StoreRequestReachesTheStoreThroughATrader)
{
    std::vector<uint8_t> request = Id(m_Store->GetUniqueID());
    request.resize(73);
    // Handed on by the trader to the store it names; nothing changes.
    EXPECT_TRUE(Deliver(*m_Mine, 310, request));
    size_t notices = 0;
    for (const CRecordingMMIHandler::TPost& post : m_MMI.GetPosts())
        notices += post.m_Code == mmcTradeEvent && post.m_First == m_Store->GetUniqueID().Get64();
    EXPECT_EQ(notices, 1u);
    // Naming an element that is not a store: declined.
    std::vector<uint8_t> other = Id(m_Other->GetUniqueID());
    other.resize(73);
    EXPECT_FALSE(Deliver(*m_Mine, 310, other));
    std::vector<uint8_t> unknown = Id(TUniqueID::FromParts(0x9999, 0));
    unknown.resize(73);
    EXPECT_FALSE(Deliver(*m_Mine, 310, unknown));
}

TEST_F(CStoreStockTest, StoreRequestTakesTheFullBodyOrTheLengthOfTheCellsItCounts)
{
    struct TCase
    {
        uint8_t m_Count;
        size_t m_Length;
        bool m_Taken;
    };
    // A request is 13 bytes plus six for each cell, or the full 73 whatever its count. Two cells
    // thus pass with 25 or 73 but not with 31, the length for three. Eleven cells do match 13 + 66
    // = 79, yet are refused for exceeding ten.
    const TCase cases[] = {
        {0, 73, true},
        {0, 13, true},
        {2, 25, true},
        {10, 73, true},
        {2, 73, true},
        {2, 24, false},
        {2, 31, false},
        {11, 79, false},
        {0, 12, false},
        {3, 77, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.m_Count) << " cells in " << c.m_Length << " bytes");
        std::vector<uint8_t> request = Id(m_Store->GetUniqueID());
        // Grown to at least 13 bytes first so that the count at index 12 can be written, then cut
        // to the length under test. In the 12-byte case this removes the count again.
        request.resize(std::max<size_t>(c.m_Length, 13));
        request[12] = c.m_Count;
        request.resize(c.m_Length);
        // The log is shared by all cases, so refusals are compared with the number before this
        // delivery.
        const size_t refusals = m_Log->Count("Recoverable error. store request");
        EXPECT_EQ(Deliver(*m_Mine, 310, request), c.m_Taken);
        EXPECT_EQ(m_Log->Count("Recoverable error. store request"), refusals + (c.m_Taken ? 0 : 1));
    }
}

TEST_F(CStoreStockTest, DeathTakesTheStock)
{
    // KillSelf is called on the store alone; the stock has to be dead afterwards as a result.
    m_Store->KillSelf();
    EXPECT_EQ(m_Log->Count("has been Destroyed"), 1u);
    EXPECT_EQ(m_Stock->GetElementState(), esDead);
}
