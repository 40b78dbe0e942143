/*
 * Tests heaps of a market resource: loading them into a trader's six cells, turning them into
 * resource 0, and their messages, copies, name and graphic. Heap builds one on the map, and the
 * tests then either hand it to a unit with TakenBy or change it directly. A heap's quantity and
 * its life are tied together: when the last unit is taken the heap dies, and a refused take leaves
 * both alone. The tests rely on the resources of the fixture's market, such as the name of
 * resource 2 and the worth of resource 6.
 */
#include <gtest/gtest.h>
#include <vector>
#include "bedrock/economy/CCityEconomyServices.h"
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/items/CResourceItem.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/unit/tests/TTraderWorldFixture.h"
#include "wirebus/CMsg.h"

class CResourceItemTest : public TTraderWorldFixture
{
protected:
    // Stands in for the usual creation path: the heap is hung under the World root, owned by it,
    // given its contents and then laid at 41,41. It is also noted in m_Placed, the fixture's list
    // of placed elements.
    CResourceItem* Heap(uint32_t low, uint8_t resource, int16_t quantity)
    {
        auto* heap = CreateElementInChunk<CResourceItem>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(low, 0), false);
        static_cast<CBTreeElement*>(m_Core.GetGlobalRoot())->InsertChild(*heap);
        heap->SetOwner(m_Core.GetGlobalRoot());
        heap->SetElementState(esDead);
        heap->SetResourceIndex(resource);
        heap->SetQuantity(quantity);
        heap->SetPosition(CMapLocation(m_World, 41, 41));
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        m_Placed.push_back(heap);
        return heap;
    }
    // State 13 is what a destroyed item ends in, so anything above it counts as alive.
    static bool Alive(CResourceItem& heap) { return heap.GetElementState() > static_cast<TElementState>(13); }
};

TEST_F(CResourceItemTest, TradersLoadWhatFitsAndTheRestStays)
{
    struct TCase
    {
        const char* m_Name;
        // A full cell holds 10, so 2 full cells of 6 leave room for 40 and the heap of 30 goes in
        // whole. With 5 full cells there is room for 10, and 20 stay in the heap.
        int32_t m_FullCells;  // cells of the trader already full of resource 4
        int16_t m_Left;
        bool m_Stays;
    };
    // Room for 12: one cell of 2 left in a cell of 8, one empty cell.
    for (const TCase& c : {TCase{"room for 40", 2, 0, false}, TCase{"room for 10", 5, 20, true}})
    {
        SCOPED_TRACE(c.m_Name);
        for (int32_t cell = 0; cell < 6; ++cell)
            m_Mine->SetCell(cell, cell < c.m_FullCells ? 10 : 0, cell < c.m_FullCells ? 4 : 0);
        CResourceItem* heap = Heap(0x7100 + c.m_FullCells, 2, 30);
        heap->TakenBy(*m_Mine);
        EXPECT_EQ(heap->GetQuantity(), c.m_Left);
        EXPECT_EQ(Alive(*heap), c.m_Stays);
        // Loaded and left amounts must add up to the 30 of the heap, so nothing is lost or doubled
        // on the way.
        EXPECT_EQ(m_Mine->GetCargoAmount(2), 30 - c.m_Left);
        EXPECT_FALSE(heap->IsContained());
    }
    // The client's trader shouts what it picked up.
    std::vector<std::u16string> shouts;
    for (const CRecordingMMIHandler::TPost& post : m_MMI.GetPosts())
        if (post.m_Code == mmcTextBubble && post.m_Payload)
            shouts.push_back(post.m_Payload->m_Text);
    // The shout names the amount loaded, not the size of the heap: the second heap held 30 but 10
    // were taken.
    EXPECT_EQ(shouts, (std::vector<std::u16string>{u"Picked up 30 Metallix", u"Picked up 10 Metallix"}));
}

TEST_F(CResourceItemTest, ResourceZeroIsTakenWholeAndOthersNeedATraderWithRoom)
{
    // 500 is far more than six cells of 10 could hold, so resource 0 cannot be going through the
    // cargo cells.
    CResourceItem* fuzz = Heap(0x7201, 0, 500);
    fuzz->TakenBy(*m_Mine);
    EXPECT_EQ(fuzz->GetQuantity(), 0);
    EXPECT_FALSE(Alive(*fuzz));

    TRecordingLogger log;
    CResourceItem* heap = Heap(0x7202, 2, 30);
    heap->TakenBy(*m_A);  // a plain fighting element
    for (int32_t cell = 0; cell < 6; ++cell)
        m_Other->SetCell(cell, 10, 4);
    heap->TakenBy(*m_Other);  // a trader without room
    EXPECT_EQ(heap->GetQuantity(), 30);
    EXPECT_TRUE(Alive(*heap));
    // One error for the element that is no trader and one for the trader whose cells are full;
    // neither take touches the heap.
    EXPECT_EQ(log.Count("Recoverable error."), 2u);
}

TEST_F(CResourceItemTest, FuzzifyKeepsAMultipleOfTheOldQuantity)
{
    // Resource 6 is worth 100 x 1.5 = 150: c = 150 x 105 / 100 / d.
    struct TCase
    {
        int16_t m_Quantity;
        int32_t m_Strength;
        uint32_t m_Tick;
        int16_t m_Expected;
    };
    // d = (3 - strength) x 2, at least 1; tick 5 gives no variation, tick 0 takes 5 percent.
    for (const TCase& c : {TCase{10, 3, 5, 1570}, TCase{10, 2, 5, 780}, TCase{10, 2, 0, 810}, TCase{300, 3, 5, 32700},
                           TCase{0, 3, 5, 0}})
    {
        SCOPED_TRACE(c.m_Quantity);
        m_Timer->SetCurrentTimeTick(c.m_Tick);
        // Every heap starts as resource 6; the quantity and the tick go into the id.
        CResourceItem* heap = Heap(0x7300 + static_cast<uint32_t>(c.m_Quantity) + c.m_Tick, 6, c.m_Quantity);
        ContentGlobals->GetCityEconomy()->FuzzifyResource(*heap, c.m_Strength);
        EXPECT_EQ(heap->GetQuantity(), c.m_Expected);
        // The result is a heap of resource 0. An empty heap has nothing to convert and keeps its
        // resource 6.
        EXPECT_EQ(heap->GetResourceIndex(), c.m_Quantity > 0 ? 0 : 6);
    }
    // 10 units at about 5000 a unit: the largest multiple of 10 in 16 bits.
    CMarketSystem* market = ContentGlobals->GetMarketSystem();
    // 100 x 47.6190476 x 105 / 100 is about 5000, so 10 units would come to about 50000, past the
    // 32767 of a signed 16-bit quantity. The result is cut to 3276 x 10 = 32760.
    const int rich = market->AddResource("Rich", u"Rich", u"R", u"", 0, 1, 1, 100, 10, 47.6190476f);
    ASSERT_GT(rich, 0);
    CResourceItem* heap = Heap(0x7399, static_cast<uint8_t>(rich), 10);
    m_Timer->SetCurrentTimeTick(5);
    heap->Fuzzify(3);
    EXPECT_EQ(heap->GetQuantity(), 32760);
}

TEST_F(CResourceItemTest, LayersNameAndGraphics)
{
    CResourceItem* heap = Heap(0x7401, 2, 30);
    // A value unlike the resource number, so that a copy reading the wrong byte would show 77
    // instead of 2.
    heap->SetCharAttributeUnchecked(1, 77);  // rarity
    CMsg* msg = heap->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    TCreateInstanceBase part;
    ASSERT_TRUE(LoadElementMsg(*msg, part));
    // The heap's own bytes follow one byte and the nine bytes of the item's instance layer: the
    // resource, then the quantity in two bytes with the low one first.
    const size_t at = part.GetElementSpecificData() + 10;
    ASSERT_EQ(msg->GetDataLen(), at + 3);
    EXPECT_EQ(std::vector<uint8_t>(msg->GetBody() + at, msg->GetBody() + at + 3), (std::vector<uint8_t>{2, 30, 0}));
    CResourceItem* received = Heap(0x7402, 0, 0);
    EXPECT_TRUE(received->InitInstance(*msg));
    EXPECT_EQ(received->GetResourceIndex(), 2);
    EXPECT_EQ(received->GetQuantity(), 30);
    CMsg_delete(msg);

    // Copies take the resource from byte 4, not the rarity.
    for (bool instance : {false, true})
    {
        CResourceItem* copy = Heap(instance ? 0x7404 : 0x7403, 0, 0);
        if (instance)
            copy->CopyInstanceFrom(*heap);
        else
            copy->CopyStateFrom(*heap);
        EXPECT_EQ(copy->GetResourceIndex(), 2);
    }

    uint8_t type = 0, subtype = 0;
    // An empty heap gets the same graphic as a hidden item, whatever type is asked for.
    heap->SetQuantity(0);
    heap->DecideGraphicType(76, 2, esDead, type, subtype);
    EXPECT_EQ(type, 14);
    EXPECT_EQ(subtype, 5);
    heap->SetQuantity(12);
    const std::u16string name = heap->GetName();
    EXPECT_EQ(name.substr(0, 3), u"12 ");

    // Set-up and the resource attribute refuse what the market lacks.
    heap->UnnamedSlot110(3, 4, 4);
    EXPECT_EQ(heap->GetResourceIndex(), 3);
    EXPECT_EQ(heap->GetQuantity(), 4);
    // Neither this call nor the next may change anything, not even one of the two fields: the heap
    // keeps resource 3 and quantity 4.
    heap->UnnamedSlot110(3, 9, 4);
    heap->UnnamedSlot110(40, 1, 1);
    EXPECT_EQ(heap->GetResourceIndex(), 3);
    EXPECT_EQ(heap->GetQuantity(), 4);
    heap->SetCharAttribute(4, 5);  // not transportable
    EXPECT_EQ(heap->GetResourceIndex(), 3);
    // An accepted resource also becomes the sub-type, so the two must be changed together.
    heap->SetCharAttribute(4, 7);
    EXPECT_EQ(heap->GetResourceIndex(), 7);
    EXPECT_EQ(heap->GetSubType(), 7);
}

TEST_F(CResourceItemTest, TradersTakeOnlyHeapsTheyHaveRoomFor)
{
    CResourceItem* heap = Heap(0x7501, 2, 30);
    CResourceItem* fuzz = Heap(0x7502, 0, 30);
    CResourceItem* empty = Heap(0x7503, 2, 0);
    EXPECT_TRUE(m_Mine->CanTakeItem(*heap, false));
    EXPECT_FALSE(m_Mine->CanTakeItem(*empty, false));
    // With every cell full of another resource the heap of 30 is refused, but resource 0 needs no
    // room and is still accepted.
    for (int32_t cell = 0; cell < 6; ++cell)
        m_Mine->SetCell(cell, 10, 4);
    EXPECT_FALSE(m_Mine->CanTakeItem(*heap, false));
    EXPECT_TRUE(m_Mine->CanTakeItem(*fuzz, false));
    // Other units never take heaps.
    auto* unit = Unit<CRaceUnit>(0x7504, *m_Avatar, 40, 42);
    EXPECT_FALSE(unit->CanTakeItem(*heap, false));
}
