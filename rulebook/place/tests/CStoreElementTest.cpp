/*
 * Pins the byte layout of the instance messages of a store and of its stock, the length of the
 * store's prototype message, and what copying carries over. The instance tests build a message
 * from one element, compare its bytes, then load it whole and cut short into other elements to
 * show the round trip and the refusal. The last test follows a stock's memory chunk from creation
 * to delete.
 */
#include <gtest/gtest.h>
#include <vector>
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/place/CStoreElement.h"
#include "rulebook/place/CStoreStock.h"
#include "wirebus/CMsg.h"

class CStoreElementTest : public TContentElementFixture
{
};

TEST_F(CStoreElementTest, CreateInstanceIs86BytesWithTheStorePartAtItsEnd)
{
    auto* store = Make<CStoreElement>(0x7001, static_cast<TElementState>(26));
    store->SetBuildTimer(7);
    store->SetStoreMaxCapacity(400);
    store->SetMFU(0x01020304);
    store->SetUpdateTick(0xA0B0C0D0);
    store->SetLife(30);
    CMsg* msg = store->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    ASSERT_EQ(msg->GetDataLen(), 86);
    // Eleven bytes from offset 75, low byte first: the build timer 7, the capacity 400 as 90 01
    // (0x0190), four bytes of MFU and four of update tick. 75 + 11 gives the full 86.
    const std::vector<uint8_t> golden = {7, 0x90, 0x01, 0x04, 0x03, 0x02, 0x01, 0xD0, 0xC0, 0xB0, 0xA0};
    EXPECT_EQ(std::vector<uint8_t>(msg->GetBody() + 75, msg->GetBody() + 86), golden);

    auto* copy = Make<CStoreElement>(0x7002, static_cast<TElementState>(26));
    EXPECT_TRUE(copy->InitInstance(*msg));
    EXPECT_EQ(copy->GetBuildTimer(), 7);
    EXPECT_EQ(copy->GetStoreMaxCapacity(), 400);
    EXPECT_EQ(copy->GetMFU(), 0x01020304u);
    EXPECT_EQ(copy->GetUpdateTick(), 0xA0B0C0D0u);
    EXPECT_EQ(copy->GetLife(), 30);

    // Cut inside the place byte or any of the store's fields: dropped, nothing changed.
    const std::vector<uint8_t> body(msg->GetBody(), msg->GetBody() + 86);
    // The timer is at 75, the capacity at 76, the MFU at 78 and the tick at 82. So 76, 78 and 82
    // end just before a field, while 77, 80, 84 and 85 end inside one.
    for (size_t length : {75u, 76u, 77u, 78u, 80u, 82u, 84u, 85u})
    {
        SCOPED_TRACE(length);
        TRecordingLogger log;
        CMsg* cut = Received(emCreateInstance, std::vector<uint8_t>(body.begin(), body.begin() + length));
        auto* target = Make<CStoreElement>(0x7003, static_cast<TElementState>(26));
        // Life travels ahead of offset 75, so it is present in each cut body as 30. A load that
        // stored fields before finding the end missing would turn this 5 into 30.
        target->SetLife(5);
        EXPECT_FALSE(target->InitInstance(*cut));
        EXPECT_EQ(target->GetLife(), 5);
        EXPECT_EQ(target->GetMFU(), 0u);
        EXPECT_EQ(log.Count("Recoverable error."), 1u);
        CMsg_delete(cut);
    }
    CMsg_delete(msg);
}

TEST_F(CStoreElementTest, CreatePrototypeIs89PlusTheMachineCount)
{
    // The machine count comes from the element's prototype entry: none here.
    auto* store = Make<CStoreElement>(0x7101);
    CMsg* msg = store->BuildCreatePrototypeMsg();
    ASSERT_NE(msg, nullptr);
    TCreatePrototypeBase part;
    ASSERT_TRUE(LoadElementMsg(*msg, part));
    EXPECT_EQ(msg->GetDataLen(), 89 + part.GetAIMachineCount());
    // Together with the check above this also fixes the machine count at 0.
    EXPECT_EQ(msg->GetDataLen(), 89);
    CMsg_delete(msg);
}

TEST_F(CStoreElementTest, StoreCopiesTakeTheStoreFields)
{
    auto* source = Make<CStoreElement>(0x7201);
    source->SetStoreMaxTypes(6);
    source->SetStoreMaxCapacity(250);
    source->SetMFU(77);
    source->SetUpdateTick(1234);
    source->SetBuildTimer(2);
    for (bool instance : {false, true})
    {
        // A new target for each pass keeps values copied by one method from hiding a gap in the
        // other.
        auto* target = Make<CStoreElement>(0x7202);
        if (instance)
            target->CopyInstanceFrom(*source);
        else
            target->CopyStateFrom(*source);
        EXPECT_EQ(target->GetStoreMaxTypes(), 6);
        EXPECT_EQ(target->GetStoreMaxCapacity(), 250);
        EXPECT_EQ(target->GetMFU(), 77u);
        EXPECT_EQ(target->GetUpdateTick(), 1234u);
        EXPECT_EQ(target->GetBuildTimer(), 2);
    }
}

TEST_F(CStoreElementTest, StockBytesTravelAndCopyOnlyFromStocks)
{
    auto* stock = Make<CStoreStock>(0x7301, static_cast<TElementState>(20));
    for (size_t i = 0; i < CStoreStock::c_StockBytes; ++i)
        stock->GetStock()[i] = static_cast<uint8_t>(i + 1);
    CMsg* msg = stock->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    ASSERT_EQ(msg->GetDataLen(), 57 + 70);
    EXPECT_EQ(std::vector<uint8_t>(msg->GetBody() + 57, msg->GetBody() + 127),
              std::vector<uint8_t>(stock->GetStock(), stock->GetStock() + 70));
    auto* received = Make<CStoreStock>(0x7302, static_cast<TElementState>(20));
    EXPECT_TRUE(received->InitInstance(*msg));
    EXPECT_EQ(received->GetStock()[69], 70);

    // One byte short of the stock: dropped.
    {
        TRecordingLogger log;
        CMsg* cut = Received(emCreateInstance, std::vector<uint8_t>(msg->GetBody(), msg->GetBody() + 126));
        auto* target = Make<CStoreStock>(0x7303, static_cast<TElementState>(20));
        EXPECT_FALSE(target->InitInstance(*cut));
        EXPECT_EQ(target->GetStock()[0], 0);
        EXPECT_EQ(log.Count("Recoverable error."), 1u);
        CMsg_delete(cut);
    }
    CMsg_delete(msg);

    for (bool instance : {false, true})
    {
        auto* copy = Make<CStoreStock>(0x7304, static_cast<TElementState>(20));
        // The copy from the store has to come before the copy from the stock: afterwards byte 5 is
        // 6, and a copy that did nothing could no longer be told apart.
        auto* store = Make<CStoreElement>(0x7305);
        // Across types nothing is copied.
        if (instance)
            copy->CopyInstanceFrom(*store);
        else
            copy->CopyStateFrom(*store);
        EXPECT_EQ(copy->GetStock()[5], 0);
        if (instance)
            copy->CopyInstanceFrom(*stock);
        else
            copy->CopyStateFrom(*stock);
        EXPECT_EQ(copy->GetStock()[5], 6);
    }
}

TEST_F(CStoreElementTest, DeletingAStockReturnsItsChunk)
{
    CAllocator& chunks = *m_Core.GetElementsAllocator();
    const uint32_t before = chunks.GetAvailableChunks();
    auto* stock = CreateElementInChunk<CStoreStock>(chunks, TUniqueID::FromParts(0x7401, 0), false);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(chunks.GetAvailableChunks(), before - 1);
    // The delete goes through the base class pointer, so finding the right destructor and giving
    // back the chunk rests on virtual destruction.
    delete static_cast<CEngineElement*>(stock);
    EXPECT_EQ(chunks.GetAvailableChunks(), before);
}
