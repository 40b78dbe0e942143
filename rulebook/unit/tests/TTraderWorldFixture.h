#pragma once
#include <vector>
#include "rulebook/place/CStoreElement.h"
#include "rulebook/place/CStoreStock.h"
#include "rulebook/unit/CTraderUnit.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"

// The fighting world with the client's trader A at (40, 40), a trader B of the monster
// player beside it and a working store of the monster player with its stock at (40, 41).
// Cells hold 10 units; the sample market trades resources 1-4, 6 and 7.
class TTraderWorldFixture : public TFightingWorldFixture
{
protected:
    void SetUp() override
    {
        TFightingWorldFixture::SetUp();
        Begin();
        m_Mine = Trader(0x3001, *m_Avatar, 40, 40);
        m_Other = Trader(0x5001, *m_Monsters, 41, 40);
        m_Store = Fighter<CStoreElement>(0x6001, *m_Monsters, 40, 41);
        m_Store->SetElementState(static_cast<TElementState>(26));
        m_Store->SetStoreMaxTypes(4);
        m_Store->SetStoreMaxCapacity(100);
        m_Store->SetMFU(1000);
        m_Stock = CreateElementInChunk<CStoreStock>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(0x6002, 0), false);
        static_cast<CBTreeElement&>(*m_Store).InsertChild(*m_Stock);
        m_Stock->SetElementState(static_cast<TElementState>(20));
        m_MMI.SetState(1);
    }
    CTraderUnit* Trader(uint32_t low, CPlayerElement& owner, int32_t x, int32_t y)
    {
        CTraderUnit* trader = Fighter<CTraderUnit>(low, owner, x, y);
        trader->SetCellCap(10);
        return trader;
    }
    // Cell `cell` of the store: type, sell price, buy price, amount.
    void StockCell(int32_t cell, uint8_t type, int16_t sell, int16_t buy, int16_t amount)
    {
        m_Stock->SetResourceType(cell, type);
        m_Stock->SetSellPrice(cell, sell);
        m_Stock->SetBuyPrice(cell, buy);
        m_Stock->SetAmount(cell, amount);
    }
    size_t TradeNotices(const CTraderUnit& trader, int32_t kind) const
    {
        size_t n = 0;
        for (const CRecordingMMIHandler::TPost& post : m_MMI.GetPosts())
            n += post.m_Code == mmcTradeEvent && post.m_First == trader.GetUniqueID().Get64() &&
                 post.m_Second == static_cast<TMMIParam>(kind);
        return n;
    }
    static std::vector<uint8_t> Cells(CTraderUnit& trader)
    {
        std::vector<uint8_t> out;
        for (int32_t place = CTraderUnit::c_FirstAmountAttribute; place < CTraderUnit::c_SpareAttribute; ++place)
            out.push_back(trader.GetCharAttribute(place));
        return out;
    }

    CTraderUnit* m_Mine = nullptr;
    CTraderUnit* m_Other = nullptr;
    CStoreElement* m_Store = nullptr;
    CStoreStock* m_Stock = nullptr;
};
