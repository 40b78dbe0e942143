#pragma once
#include <cstdint>
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/RulebookExport.h"

// Type 57: the base of the city shops (factory only; no default element). Keeps a mirror of
// its city's stock, money, base values and commission, written by the town hall, and
// prices resources from it with the market's values.
class RULEBOOK_API CCityShop : public CIndustryBuilding
{
public:
    static constexpr uint8_t c_ElementType = 57;
    static constexpr int c_StockPileSize = 16;
    static constexpr int c_FirstResource = 6;

    CCityShop(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CCityShop(TElementSnapshot& kept);
    ~CCityShop() override;

    static constexpr size_t c_ShopPartStart = 25;
    static constexpr size_t c_ShopPartSize = 45;

    bool InitInstance(CMsg& msg) override;     // 3
    CMsg* BuildCreatePrototypeMsg() override;  // 6
    CMsg* BuildAdditionalDataMsg() override;   // 7
    CMsg* BuildCreateInstanceMsg() override;   // 8
    CMsg* BuildUpdateInstanceMsg() override;   // 9

    // Whether the shop takes the lines: positive amounts are bought from it, negative ones
    // sold to it; `total` gets what the buyer pays (negative: what the city pays).
    virtual bool ValidateTransaction(const uint8_t* resources, const int16_t* amounts, int& total, int count,
                                     int materialism, int unused);
    virtual int GetTotalBuyPrice(int resource, int amount, int materialism, int unused) const;
    virtual int GetTotalSellPrice(int resource, int amount, int materialism, int unused) const;
    virtual int GetBuyPrice(int resource, int k, int materialism) const;
    virtual int GetSellPrice(int resource, int k, int materialism) const;

    // One unit of resource r at the market's value and this city's base value.
    int GetResourceValue(int resource) const;
    int16_t GetStock(int resource) const
    {
        return resource >= 0 && resource < c_StockPileSize ? m_CurrentResourceInStock[resource] : 0;
    }
    void SetStock(int resource, int16_t amount)
    {
        if (resource >= 0 && resource < c_StockPileSize)
            m_CurrentResourceInStock[resource] = amount;
    }
    int32_t GetLastUpdateTime() const { return m_LastUpdateTime; }
    void SetLastUpdateTime(int32_t tick) { m_LastUpdateTime = tick; }
    int32_t GetCityMFU() const { return m_CityMFU; }
    void SetCityMFU(int32_t money) { m_CityMFU = money; }
    uint16_t GetResourceBaseValue() const { return m_ResourceBaseValue; }
    uint16_t GetCommodityBaseValue() const { return m_CommodityBaseValue; }
    void SetBaseValues(uint16_t commodities, uint16_t resources)
    {
        m_CommodityBaseValue = commodities;
        m_ResourceBaseValue = resources;
    }
    uint8_t GetCommition() const { return m_Commition; }
    void SetCommition(uint8_t percent) { m_Commition = percent; }

protected:
    // The shop's messages with `extra` bytes past its own parts (the subclasses' room).
    CMsg* BuildShopInstance(size_t extra);

private:
    template <class TUnitPrice>
    int SumUnits(int resource, int amount, TUnitPrice unitPrice) const;
    int CommitionFactor(int materialism) const;

    int32_t m_LastUpdateTime = 0;
    int16_t m_CurrentResourceInStock[c_StockPileSize] = {};
    int32_t m_CityMFU = 0;
    uint16_t m_ResourceBaseValue = 0;
    uint16_t m_CommodityBaseValue = 0;
    uint8_t m_Commition = 0;
};
