/*
 * Prices resources for a city shop and judges whether a list of trades can go through. A
 * resource's value is divided by the stock, so scarce goods cost more, and the commission lowers
 * what the shop pays and raises what it asks. Totals are summed unit by unit, because each unit
 * shifts the stock that the next is priced at. Validation changes neither stock nor money. The
 * figures behind the prices travel in the shop's instance part, whose reader and writer must keep
 * the same field order.
 */
#include "rulebook/city/CCityShop.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "wirebus/CMsg.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/market/PriceArithmetic.h"

namespace
{
const CMarketSystem* Market()
{
    // Without a market, values and maximum prices come out as 0, so prices fall to their floors,
    // and ValidateTransaction refuses each line with an amount.
    return ContentGlobals ? ContentGlobals->GetMarketSystem() : nullptr;
}

}  // namespace

CCityShop::CCityShop(TUniqueID id, bool aiWorld) : CIndustryBuilding(id, aiWorld)
{
    SetType(c_ElementType);
}

CCityShop::CCityShop(TElementSnapshot& kept) : CIndustryBuilding(kept)
{
    SetType(c_ElementType);
}

CCityShop::~CCityShop() = default;

int CCityShop::GetResourceValue(int resource) const
{
    const CMarketSystem* market = Market();
    if (resource < 0 || resource >= c_StockPileSize || !market)
        return 0;
    const float unit = market->GetResource(resource).m_ValueModifier * static_cast<float>(market->GetGlobalFactor());
    // Indices 0 to 5 use the commodity base value, 6 to 15 the resource base value.
    const uint16_t base = resource < c_FirstResource ? m_CommodityBaseValue : m_ResourceBaseValue;
    return ClampToInt(TruncClamped(static_cast<double>(unit) * base));
}

int CCityShop::CommitionFactor(int materialism) const
{
    const CMarketSystem* market = Market();
    return market ? market->GetCommition(m_Commition, materialism) : 0;
}

int CCityShop::GetBuyPrice(int resource, int k, int materialism) const
{
    if (resource == 0)
        return 1;
    const CMarketSystem* market = Market();
    // The factor is a percentage: 25 gives 0.75. The cap at 1.0 keeps a negative factor from
    // raising what the shop pays.
    double x = std::min(1.0, 1.0 - CommitionFactor(materialism) / 100.0);
    if (m_Commition == 0 || x == 0.0)
        x = 1.0;
    // k is the number of units already handed over in this deal, so they count as stock. With
    // value 1000, stock 9, factor 25 and a high enough maximum price, the first unit brings 1000 /
    // 10 * 0.75 = 75 and the second 1000 / 11 = 90, then 67.
    const int64_t s = static_cast<int64_t>(GetStock(resource)) + k;
    int64_t v = GetResourceValue(resource);
    if (s > 0)
        v /= s + 1;
    const int64_t maxPrice = market ? market->GetResource(resource).m_MaxPrice : 0;
    const int64_t price = TruncClamped(x * static_cast<double>(std::min(v, maxPrice)));
    return ClampToInt(std::max<int64_t>(price, 1));
}

int CCityShop::GetSellPrice(int resource, int k, int materialism) const
{
    if (resource == 0)
        return 1;
    const CMarketSystem* market = Market();
    double x = std::max(1.0, 1.0 + CommitionFactor(materialism) / 100.0);
    if (m_Commition == 0)
        x = 1.0;
    // Here the k units have left the stock. With value 1000, stock 11 and factor 25 the first unit
    // costs 1000 / 10 * 1.25 + 1 = 126.
    const int64_t d = static_cast<int64_t>(GetStock(resource)) - k;
    int64_t v = GetResourceValue(resource);
    // A remaining stock of 1 would divide by zero, so at 1 or below the full value stands.
    if (d > 1)
        v /= d - 1;
    const int64_t maxPrice = market ? market->GetResource(resource).m_MaxPrice : 0;
    const int64_t price = TruncClamped(x * static_cast<double>(std::min(v, maxPrice)));
    // The added 1 and the floor of 2 keep the asking price above the lowest buying price, which is
    // 1.
    return ClampToInt(std::max<int64_t>(price + 1, 2));
}

template <class TUnitPrice>
int CCityShop::SumUnits(int resource, int amount, TUnitPrice unitPrice) const
{
    // Resource 0 is worth 1 a unit, so its amount is already its price.
    if (amount == 0 || resource == 0)
        return amount;
    // Summed in 64 bits, so that many large unit prices cannot overflow before the clamp.
    int64_t total = 0;
    for (int k = 0; k < amount; ++k)
        total += unitPrice(k);
    return ClampToInt(total);
}

int CCityShop::GetTotalBuyPrice(int resource, int amount, int materialism, int) const
{
    // GetBuyPrice is virtual, so a subclass that changes the unit price changes the total too.
    return SumUnits(resource, amount, [&](int k) { return GetBuyPrice(resource, k, materialism); });
}

int CCityShop::GetTotalSellPrice(int resource, int amount, int materialism, int) const
{
    return SumUnits(resource, amount, [&](int k) { return GetSellPrice(resource, k, materialism); });
}

bool CCityShop::ValidateTransaction(const uint8_t* resources, const int16_t* amounts, int& total, int count,
                                    int materialism, int)
{
    // Trading is open only in the normal state. This and the refusals inside the loop leave total
    // untouched; it is written once the lines have passed.
    if (GetElementState() != static_cast<TElementState>(GetNormalState()))
        return false;
    const CMarketSystem* market = Market();
    int64_t sum = 0;
    for (int i = 0; i < count && resources && amounts; ++i)
    {
        const int resource = resources[i];
        const int amount = amounts[i];
        // Skipped before the tradable test, so an empty line for an untradable resource does not
        // spoil the deal.
        if (amount == 0)
            continue;
        // The lines come from the interface or the server: refuse what cannot be traded.
        if (!market || resource >= market->GetResourceCount() || !market->IsResourceTradable(resource))
        {
            GLog(lmContentCity, lsMinor, "City shop: resource %d cannot be traded\n", resource);
            return false;
        }
        if (amount < 0)
        {
            // -32768 has no positive 16-bit twin.
            sum -= GetTotalBuyPrice(resource, -amount, materialism, 0);
        }
        else
        {
            if (GetStock(resource) < amount)
                return false;
            sum += GetTotalSellPrice(resource, amount, materialism, 0);
        }
    }
    total = ClampToInt(sum);
    if (sum > 0)
        return true;
    // The city is the payer here, so its money must cover the sum: with 100 in hand, a sum of -120
    // is refused. The 64-bit addition cannot overflow.
    return static_cast<int64_t>(m_CityMFU) + sum >= 0;
}

bool CCityShop::InitInstance(CMsg& msg)
{
    const uint8_t* part = GetContentInstancePart(msg, c_ShopPartStart, c_ShopPartSize, "city shop", GetUniqueID());
    if (!part || !CIndustryBuilding::InitInstance(msg))
        return false;
    // The read results can be dropped because the part is known to hold all 45 bytes: 4 + 32 + 4 +
    // 2 + 2 + 1.
    CByteReader reader(part, c_ShopPartSize);
    (void)reader.ReadI32(m_LastUpdateTime);
    for (int16_t& cell : m_CurrentResourceInStock)
        (void)reader.ReadI16(cell);
    (void)reader.ReadI32(m_CityMFU);
    (void)reader.ReadU16(m_ResourceBaseValue);
    (void)reader.ReadU16(m_CommodityBaseValue);
    (void)reader.ReadU8(m_Commition);
    return true;
}

CMsg* CCityShop::BuildShopInstance(size_t extra)
{
    // Room for the subclass is reserved up front; only the shop's own 45 bytes are written here,
    // and the subclass fills its extra bytes afterwards.
    CMsg* msg = BuildInstanceWithExtra(c_ShopPartSize + extra);
    if (!msg)
        return nullptr;
    uint8_t* part = GetContentInstanceRoom(*msg, c_ShopPartStart, c_ShopPartSize, "city shop", GetUniqueID());
    if (!part)
        return FinishElementMsg(msg, false, 0);
    CByteWriter writer(part, c_ShopPartSize);
    (void)writer.WriteI32(m_LastUpdateTime);
    for (int16_t cell : m_CurrentResourceInStock)
        (void)writer.WriteI16(cell);
    (void)writer.WriteI32(m_CityMFU);
    (void)writer.WriteU16(m_ResourceBaseValue);
    (void)writer.WriteU16(m_CommodityBaseValue);
    (void)writer.WriteU8(m_Commition);
    return msg;
}

CMsg* CCityShop::BuildCreateInstanceMsg()
{
    return BuildShopInstance(0);
}

CMsg* CCityShop::BuildCreatePrototypeMsg()
{
    return BuildPrototypeWithExtra(1);
}

CMsg* CCityShop::BuildAdditionalDataMsg()
{
    return WithElementMsgLength(CIndustryBuilding::BuildAdditionalDataMsg(), 20);
}

CMsg* CCityShop::BuildUpdateInstanceMsg()
{
    return WithElementMsgLength(CIndustryBuilding::BuildUpdateInstanceMsg(), 41);
}
