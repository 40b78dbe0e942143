/*
 * Checks how a trader's cargo of six cells, each an amount with a resource, changes through direct
 * calls and through messages from the server, and which bytes the trader sends or serializes. A
 * test loads the cells, then calls the trader or hands a raw body to the fixture's delivery
 * helper, and compares cells, sent bodies or logged lines. Steps within a test build on the cargo
 * the earlier ones left, so reordering them changes the expected numbers. The traders, the store
 * and the sent messages come from the shared fixture.
 */
#include <gtest/gtest.h>
#include <vector>
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/unit/tests/TTraderWorldFixture.h"
#include "wirebus/CMsg.h"

class CTraderUnitTest : public TTraderWorldFixture
{
protected:
    // Cells as (amount, resource) pairs.
    void Load(CTraderUnit& trader, const std::vector<std::pair<uint8_t, uint8_t>>& cells)
    {
        // Writes every cell, with 0 and 0 past the end of the list, so a second Load in the same
        // test leaves nothing of the first.
        for (int32_t i = 0; i < CTraderUnit::c_Cells; ++i)
            trader.SetCell(i, i < static_cast<int32_t>(cells.size()) ? cells[i].first : 0,
                           i < static_cast<int32_t>(cells.size()) ? cells[i].second : 0);
    }
    // Builds the 18-byte block the transaction messages share: six resource bytes, then six signed
    // 16-bit amounts, low byte first. Negative amounts sell, positive ones buy, and missing
    // entries become 0.
    static std::vector<uint8_t> Line(const std::vector<uint8_t>& resources, const std::vector<int16_t>& amounts)
    {
        std::vector<uint8_t> body;
        for (int32_t i = 0; i < 6; ++i)
            body.push_back(i < static_cast<int32_t>(resources.size()) ? resources[i] : 0);
        for (int32_t i = 0; i < 6; ++i)
        {
            const int16_t a = i < static_cast<int32_t>(amounts.size()) ? amounts[i] : 0;
            body.push_back(static_cast<uint8_t>(a));
            // Going through uint16_t keeps the shift off a negative value: -3 becomes 0xFFFD and
            // is written as 0xFD, 0xFF.
            body.push_back(static_cast<uint8_t>(static_cast<uint16_t>(a) >> 8));
        }
        return body;
    }
};

TEST_F(CTraderUnitTest, CargoArithmetic)
{
    Load(*m_Mine, {{5, 2}});
    // With 10 units to a cell, cell 0 has 5 left for resource 2 and the five empty cells add 50.
    // Resource 3 can't share cell 0, so it gets just the 50.
    EXPECT_EQ(m_Mine->GetFreeCapacityFor(2), 55);
    EXPECT_EQ(m_Mine->GetFreeCapacityFor(3), 50);
    // Without a resource named, the 5 units left in the partly filled cell don't count.
    EXPECT_EQ(m_Mine->GetFreeCargoSpace(), 50);
    // Tops up cell 0 with 5 and puts the other 7 in cell 1, which takes on type 2.
    EXPECT_TRUE(m_Mine->AddCargo(2, 12));
    EXPECT_EQ(Cells(*m_Mine), (std::vector<uint8_t>{10, 7, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0}));
    EXPECT_EQ(m_Mine->GetCargoAmount(2), 17);
    // Another resource goes to the first empty cell.
    EXPECT_TRUE(m_Mine->AddCargo(3, 4));
    EXPECT_EQ(m_Mine->GetCellResource(2), 3);
    // More than the room: refused, nothing changes.
    const std::vector<uint8_t> before = Cells(*m_Mine);
    // Room for resource 3 is 6 in cell 2 plus 30 in three empty cells, 36 in all. The 40 are
    // refused whole rather than added in part; the removal of 18 fails likewise against 17 held.
    EXPECT_FALSE(m_Mine->AddCargo(3, 40));
    EXPECT_FALSE(m_Mine->RemoveCargo(2, 18));
    EXPECT_EQ(Cells(*m_Mine), before);
    // Removing takes from the highest cells first; a cell emptied in part keeps its index.
    EXPECT_TRUE(m_Mine->RemoveCargo(2, 9));
    // Cell 1 gave its 7 and lost its type, then cell 0 gave the remaining 2.
    EXPECT_EQ(Cells(*m_Mine), (std::vector<uint8_t>{8, 0, 4, 0, 0, 0, 2, 0, 3, 0, 0, 0}));
    // This removal ends exactly with cell 0's last unit, so the amount drops to 0 but type 2
    // stays, unlike cell 1 above, which was used up with more still to take.
    EXPECT_TRUE(m_Mine->RemoveCargo(2, 8));
    EXPECT_EQ(m_Mine->GetCellAmount(0), 0);
    EXPECT_EQ(m_Mine->GetCellResource(0), 2);
    // The emptied cell that still carries index 2 is filled first again.
    EXPECT_TRUE(m_Mine->AddCargo(2, 3));
    EXPECT_EQ(m_Mine->GetCellAmount(0), 3);
}

TEST_F(CTraderUnitTest, CanCarryTransactionCountsCellsFreedAndNeeded)
{
    struct TCase
    {
        const char* m_Name;
        std::vector<std::pair<uint8_t, uint8_t>> m_Cells;
        std::vector<uint8_t> m_Resources;
        std::vector<int16_t> m_Amounts;
        bool m_Expected;
    };
    // Sales are settled before purchases are placed. In the first case 15 of resource 1 less 10
    // leaves 5, which fit one cell, so one cell is free for 10 of resource 3; 11 would need two.
    // In the last two, lines of one resource are summed: 60 fill six cells, 61 need a seventh.
    const std::vector<TCase> cases = {
        {"sells 10 of 10+5 freeing one cell for a full buy", {{10, 1}, {5, 1}, {10, 2}, {10, 2}, {10, 2}, {10, 2}}, {1, 3}, {-10, 10}, true},
        {"needs two cells but one is freed", {{10, 1}, {5, 1}, {10, 2}, {10, 2}, {10, 2}, {10, 2}}, {1, 3}, {-10, 11}, false},
        {"sells more than held", {{5, 1}}, {1}, {-6}, false},
        {"the sale counts all six cells", {{4, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {4, 1}}, {1}, {-8}, true},
        {"buys into the partly filled cell", {{7, 2}, {10, 3}, {10, 3}, {10, 3}, {10, 3}, {10, 3}}, {2}, {3}, true},
        {"one unit beyond the partly filled cell", {{7, 2}, {10, 3}, {10, 3}, {10, 3}, {10, 3}, {10, 3}}, {2}, {4}, false},
        {"two lines of one resource add up", {}, {4, 4}, {30, 30}, true},
        {"seven cells of buying", {}, {4, 4}, {30, 31}, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        Load(*m_Mine, c.m_Cells);
        // One count serves both arrays, so a case must give as many amounts as resources.
        EXPECT_EQ(m_Mine->CanCarryTransaction(c.m_Resources.data(), c.m_Amounts.data(),
                                              static_cast<int32_t>(c.m_Resources.size())),
                  c.m_Expected);
    }
}

TEST_F(CTraderUnitTest, TransactionAnswerMovesCargoWhenTheShopIsNear)
{
    Load(*m_Mine, {{5, 1}});
    std::vector<uint8_t> body = Id(m_Store->GetUniqueID());
    const std::vector<uint8_t> lines = Line({1, 2}, {-3, 2});
    body.insert(body.end(), lines.begin(), lines.end());
    // These four bytes stand where SendTransactionMsg writes the store's update tick.
    body.insert(body.end(), {0, 0, 0, 0});
    EXPECT_TRUE(Deliver(*m_Mine, tmTransaction, body));
    EXPECT_EQ(m_Mine->GetCargoAmount(1), 2);
    EXPECT_EQ(m_Mine->GetCargoAmount(2), 2);

    // A line naming a resource that is not traded (5) is skipped, the others apply.
    TRecordingLogger log;
    std::vector<uint8_t> bad = Id(m_Store->GetUniqueID());
    const std::vector<uint8_t> badLines = Line({5, 2}, {4, 1});
    bad.insert(bad.end(), badLines.begin(), badLines.end());
    bad.insert(bad.end(), {0, 0, 0, 0});
    // Delivery returns true even though a line is skipped, so the cargo and the log have to show
    // what was applied.
    EXPECT_TRUE(Deliver(*m_Mine, tmTransaction, bad));
    EXPECT_EQ(m_Mine->GetCargoAmount(5), 0);
    EXPECT_EQ(m_Mine->GetCargoAmount(2), 3);
    EXPECT_EQ(log.Count("Recoverable error."), 1u);

    // A shop out of reach changes nothing.
    m_Store->SetPosition(CMapLocation(m_World, 60, 60));
    m_Core.GetRevPosHT()->ProcessSquareDeactivations();
    EXPECT_TRUE(Deliver(*m_Mine, tmTransaction, body));
    EXPECT_EQ(m_Mine->GetCargoAmount(1), 2);
}

TEST_F(CTraderUnitTest, EffectsAndDropsChangeCargo)
{
    Load(*m_Mine, {{5, 1}, {6, 2}});
    // This body is the bare line block, with no store id in front and no tick behind.
    EXPECT_TRUE(Deliver(*m_Mine, tmTransactionBSAction, Line({1, 3}, {-5, 4})));
    EXPECT_EQ(m_Mine->GetCargoAmount(1), 0);
    EXPECT_EQ(m_Mine->GetCargoAmount(3), 4);
    // After eight leading bytes come the amount and then the resource: 2 units of resource 2,
    // leaving 4 of 6.
    EXPECT_TRUE(Deliver(*m_Mine, tmDropResourcesEffect, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2}));
    EXPECT_EQ(m_Mine->GetCargoAmount(2), 4);
    // A drop of more than the cargo holds: logged, nothing changes.
    TRecordingLogger log;
    EXPECT_TRUE(Deliver(*m_Mine, tmDropResourcesEffect, {0, 0, 0, 0, 0, 0, 0, 0, 9, 2}));
    EXPECT_EQ(m_Mine->GetCargoAmount(2), 4);
    EXPECT_EQ(log.Count("Recoverable error."), 1u);
}

TEST_F(CTraderUnitTest, TradeEffectMovesGoodsOfTheNamedTrader)
{
    Load(*m_Mine, {{6, 1}});
    Load(*m_Other, {});
    // Removes 8 of resource 1 (only 6 held: all of it), adds 3 of resource 4.
    std::vector<uint8_t> body = Id(m_Mine->GetUniqueID());
    // Four groups of six bytes follow the id: amounts removed, their types, amounts added, their
    // types.
    body.insert(body.end(), {8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0});
    // The message goes to the other trader, yet the cargo that changes is that of the trader whose
    // id opens the body.
    EXPECT_TRUE(Deliver(*m_Other, tmTradeEffect, body));
    EXPECT_EQ(m_Mine->GetCargoAmount(1), 0);
    EXPECT_EQ(m_Mine->GetCargoAmount(4), 3);
    EXPECT_EQ(m_Log->Count("Received Trade Effect Msg"), 1u);

    // Naming no trader: dropped.
    TRecordingLogger log;
    std::vector<uint8_t> none = Id(m_Store->GetUniqueID());
    // Skips the 8-byte id, so the two bodies differ just in whom they name.
    none.insert(none.end(), body.begin() + 8, body.end());
    EXPECT_TRUE(Deliver(*m_Other, tmTradeEffect, none));
    EXPECT_EQ(m_Mine->GetCargoAmount(4), 3);
    EXPECT_EQ(log.Count("Recoverable error."), 1u);
}

TEST_F(CTraderUnitTest, TradeWithShopAsksTheStore)
{
    StockCell(0, 1, 20, 10, 5);
    StockCell(1, 2, 30, 15, 0);
    Load(*m_Mine, {{4, 2}});
    const uint8_t resources[] = {1, 2};
    const int16_t amounts[] = {3, -2};
    int cost = 0;
    EXPECT_TRUE(m_Mine->TradeWithShop(resources, amounts, 2, *m_Store, cost));
    // Purchases are charged at the third StockCell argument and sales credited at the fourth: 60 -
    // 30 = 30.
    EXPECT_EQ(cost, 3 * 20 - 2 * 15);
    // Beyond what the cargo holds: the trader refuses before the store is asked.
    const int16_t tooMuch[] = {3, -5};
    EXPECT_FALSE(m_Mine->TradeWithShop(resources, tooMuch, 2, *m_Store, cost));
    // A plain unit is no shop.
    EXPECT_FALSE(m_Mine->TradeWithShop(resources, amounts, 2, *m_A, cost));
}

TEST_F(CTraderUnitTest, SendersWriteTheirBodies)
{
    Load(*m_Mine, {{5, 1}, {3, 2}});
    Load(*m_Other, {{2, 4}});
    const uint8_t mine[6] = {5, 0, 0, 0, 0, 0};
    const uint8_t theirs[6] = {2, 0, 0, 0, 0, 0};
    // The caller passes amounts per cell; the resource types in the body are read from both
    // traders' cells.
    EXPECT_TRUE(m_Mine->SendTradeOfferMsg(m_Other->GetUniqueID(), mine, theirs, -7));
    const uint8_t resources[] = {1};
    const int16_t amounts[] = {-3};
    m_Store->SetUpdateTick(0x01020304);
    EXPECT_TRUE(m_Mine->SendTransactionMsg(resources, amounts, 1, *m_Store));
    EXPECT_FALSE(m_Mine->SendTransactionMsg(resources, amounts, 1, *m_A));
    EXPECT_TRUE(m_Mine->SendDropResourcesMsg(3, 2));
    // The cargo holds 3 of resource 2, so dropping 4 is refused, and so is dropping 0.
    EXPECT_FALSE(m_Mine->SendDropResourcesMsg(4, 2));
    EXPECT_FALSE(m_Mine->SendDropResourcesMsg(0, 2));
    // Accept and cancel need a negotiation.
    EXPECT_FALSE(m_Mine->SendTradeAcceptMsg(m_Other->GetUniqueID()));
    EXPECT_FALSE(m_Mine->SendTradeCancelMsg(m_Other->GetUniqueID()));
    // Not a trader: no offer.
    EXPECT_FALSE(m_Mine->SendTradeOfferMsg(m_A->GetUniqueID(), mine, theirs, 0));

    std::vector<uint8_t> offer = Id(m_Other->GetUniqueID());
    // Type 2 of the second cell is sent although its offered amount is 0. The money -7 goes out as
    // a signed 32-bit value, low byte first.
    offer.insert(offer.end(), {5, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0xF9, 0xFF, 0xFF, 0xFF});
    // A count of one also shows that the refused calls sent nothing.
    ASSERT_EQ(SentOfType(tmTradeOffer).size(), 1u);
    EXPECT_EQ(BodyOf(SentOfType(tmTradeOffer)[0]), offer);
    EXPECT_EQ(ElementOf(SentOfType(tmTradeOffer)[0]), m_Mine->GetUniqueID().Get64());
    std::vector<uint8_t> transaction = Id(m_Store->GetUniqueID());
    transaction.insert(transaction.end(), {1, 0, 0, 0, 0, 0, 0xFD, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1});
    ASSERT_EQ(SentOfType(tmTransaction).size(), 1u);
    EXPECT_EQ(BodyOf(SentOfType(tmTransaction)[0]), transaction);
    ASSERT_EQ(SentOfType(tmDropResources).size(), 1u);
    EXPECT_EQ(BodyOf(SentOfType(tmDropResources)[0]), (std::vector<uint8_t>{3, 2}));
}

TEST_F(CTraderUnitTest, LayersAndCopiesCarryTheCargo)
{
    Load(*m_Mine, {{5, 1}, {3, 2}});
    m_Mine->SetCharAttributeUnchecked(CTraderUnit::c_SpareAttribute, 9);
    CMsg* msg = m_Mine->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    TCreateInstanceBase part;
    ASSERT_TRUE(LoadElementMsg(*msg, part));
    const size_t at = part.GetElementSpecificData() + 33;
    EXPECT_EQ(msg->GetDataLen(), at + 18);
    // The trader's part holds six amounts, six types, the spare attribute and the cell cap; four
    // more bytes end the message.
    EXPECT_EQ(std::vector<uint8_t>(msg->GetBody() + at, msg->GetBody() + at + 14),
              (std::vector<uint8_t>{5, 3, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 9, 10}));
    CTraderUnit* copy = Trader(0x3101, *m_Avatar, 42, 42);
    // Clearing the cap first proves that the 10 found afterwards came from the message.
    copy->SetCellCap(0);
    EXPECT_TRUE(copy->InitInstance(*msg));
    EXPECT_EQ(Cells(*copy), Cells(*m_Mine));
    EXPECT_EQ(copy->GetCellCap(), 10);
    // The built messages belong to the caller, which has to free each one.
    CMsg_delete(msg);

    CMsg* proto = m_Mine->BuildCreatePrototypeMsg();
    ASSERT_NE(proto, nullptr);
    TCreatePrototypeBase protoPart;
    ASSERT_TRUE(LoadElementMsg(*proto, protoPart));
    EXPECT_EQ(proto->GetDataLen(), 130 + protoPart.GetAIMachineCount());
    CMsg_delete(proto);
    CMsg* update = m_Mine->BuildUpdateInstanceMsg();
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->GetDataLen(), 48u);
    CMsg_delete(update);

    // Both copy paths must bring over the cells and the spare attribute, so each runs on a fresh
    // trader.
    for (bool instance : {false, true})
    {
        CTraderUnit* target = Trader(instance ? 0x3103 : 0x3102, *m_Avatar, 43, 43);
        if (instance)
            target->CopyInstanceFrom(*m_Mine);
        else
            target->CopyStateFrom(*m_Mine);
        EXPECT_EQ(Cells(*target), Cells(*m_Mine));
        EXPECT_EQ(target->GetCharAttribute(CTraderUnit::c_SpareAttribute), 9);
    }
}

TEST_F(CTraderUnitTest, CellTypesMustBeTransportable)
{
    m_Mine->SetCharAttribute(CTraderUnit::c_FirstResourceAttribute, 3);
    EXPECT_EQ(m_Mine->GetCellResource(0), 3);
    for (uint8_t refused : {uint8_t{5}, uint8_t{9}, uint8_t{200}})
    {
        // The checked setter drops a type that can't be carried and keeps the old one, so cell 0
        // stays at 3 through all three tries.
        m_Mine->SetCharAttribute(CTraderUnit::c_FirstResourceAttribute, refused);
        EXPECT_EQ(m_Mine->GetCellResource(0), 3) << int(refused);
    }
    EXPECT_FALSE(m_Mine->AdminIsCharAttributeReadOnly(40));
    EXPECT_FALSE(m_Mine->AdminIsCharAttributeReadOnly(53));
}
