/*
 * Holds the rules for raising a city's level, checks proposed development and race shares, and
 * works out tax, the split of the patron account and resource shortages. Apart from the level
 * raise, these methods only compute answers from the city record, the class-wide limits and the
 * market's rules. The two account cuts belong together, as the patron's is whatever the allies'
 * cut leaves.
 */
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementCast.h"
#include "rulebook/city/CControlPoint.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/market/CMarketSystem.h"

namespace
{
// Percent of the patron account each control point held by the patron's allies takes.
constexpr int c_AllyCutPercent = 10;
constexpr int c_LastRace = TCityDataRecord::c_NumOfRaces - 1;
constexpr int c_LastRaceMaxShare = 10;
constexpr int c_MaxRaceShare = 94;
constexpr int c_FullShares = 100;
// Cells 6 and up are the market's resources; the commodities below them.
constexpr int c_FirstResourceCell = 6;
constexpr int c_FirstShortageCell = 1;
constexpr int c_LastShortageCell = 4;

}  // namespace

void CTownHall::ApplyRaiseLevel()
{
    // None of the conditions in CanRaiseLevel are tested here, and no stock or money is deducted;
    // only the top level is enforced.
    if (GetCityLevel() < s_MaxCityLevel)
        SetCityLevel(static_cast<uint8_t>(GetCityLevel() + 1));
    RefreshShopMirrors();
}

bool CTownHall::CanRaiseLevel()
{
    if (!m_CityData)
        return false;
    const int level = GetCityLevel();
    // Leaving here at the top level also keeps a zero maximum from reaching the divisions below.
    if (level >= s_MaxCityLevel)
        return false;
    const TCityDataRecord& r = Data();
    const CMarketSystem* market = ContentGlobals ? ContentGlobals->GetMarketSystem() : nullptr;
    // Without a market no resource cell is checked, so stock cannot block the raise.
    for (int cell = c_FirstResourceCell; cell < TCityDataRecord::c_StockPileSize; ++cell)
        if (market && market->IsResourceTradable(cell) && r.m_ResourceStock[cell] < (level + 1) * s_LevelResourceCost)
            return false;
    if (r.m_PatronAccount < GetMaxPatronAccount() / 2)
        return false;
    // The population must exceed the current level's proportional share less half a step. With a
    // population maximum of 10000, 10 city levels and level 3, that is 3000 - 500, so 2501 is
    // enough.
    return r.m_TotalPopulation >
           level * s_MaxPopulationLevel / s_MaxCityLevel - s_MaxPopulationLevel / (2 * s_MaxCityLevel);
}

bool CTownHall::IsValidDevelopmentDistribution(const uint8_t (&shares)[TCityDataRecord::c_DevelTypes], bool partial)
{
    int sum = 0;
    for (const uint8_t share : shares)
    {
        if (share < s_MinDevelDistribution || share > s_MaxDevelDistribution)
            return false;
        sum += share;
    }
    // A partial edit is excused only the total of 100; the limits on each share still hold.
    return sum == c_FullShares || partial;
}

bool CTownHall::IsValidRaceDistribution(const uint8_t (&shares)[TCityDataRecord::c_NumOfRaces], bool partial)
{
    if (shares[c_LastRace] > c_LastRaceMaxShare)
        return false;
    int sum = 0;
    bool withinLimits = true;
    for (const uint8_t share : shares)
    {
        if (share == 0 || share > c_MaxRaceShare)
            return false;
        withinLimits = withinLimits && share >= s_MinRaceDistribution && share <= s_MaxRaceDistribution;
        sum += share;
    }
    // A partial edit may break the configured limits and the total, but not the fixed bounds that
    // returned false above.
    return partial || (withinLimits && sum == c_FullShares);
}

int CTownHall::GetNextTaxAmount() const
{
    if (m_Patron == NullElementID || !m_CityData)
        return 0;
    const TCityDataRecord& r = m_CityData->GetRecord();
    const int p = r.m_TotalPopulation;
    // The brackets meet at their edges, so tax never jumps: 3000 inhabitants give 1750 and 6000
    // give 2750 by either neighbouring formula.
    const int tax = p < 500 ? p : p < 3000 ? p / 2 + 250
                              : p < 6000   ? p / 3 + 750
                                           : p / 5 + 1550;
    const int most = Self().GetMaxPatronAccount();
    return r.m_PatronAccount + tax > most ? most - r.m_PatronAccount : tax;
}

int CTownHall::GetAccountAlliesCut() const
{
    CPlayerElement* patron = Self().GetPatron();
    if (!patron || !m_CityData)
        return 0;
    // The count with allies includes the patron's own points, so subtracting those leaves the
    // allies' alone. Three allied points on an account of 2000 take 600.
    const int allied =
        Self().GetNumberOfSiezedControlPoints(patron, true) - Self().GetNumberOfSiezedControlPoints(patron, false);
    return m_CityData->GetRecord().m_PatronAccount * c_AllyCutPercent * allied / 100;
}

int CTownHall::GetAccountPatronCut() const
{
    if (!Self().GetPatron() || !m_CityData)
        return 0;
    // Subtracting, rather than taking a percentage, leaves the allies' rounding remainder with the
    // patron.
    return m_CityData->GetRecord().m_PatronAccount - GetAccountAlliesCut();
}

int CTownHall::FindResourceShortage() const
{
    const CMarketSystem* market = ContentGlobals ? ContentGlobals->GetMarketSystem() : nullptr;
    if (!market || !m_CityData)
        return -1;
    const TCityDataRecord& r = m_CityData->GetRecord();
    for (int cell = c_FirstShortageCell; cell <= c_LastShortageCell; ++cell)
    {
        const int point = market->GetStockRule(cell).m_BalancePoint;
        // A balance point of zero becomes 1 because it divides below.
        const int balance = point == 0 ? 1 : point;
        const int stock = r.m_ResourceStock[cell];
        if (stock >= balance)
            continue;
        const int chance = stock * 100 / balance;
        if (static_cast<int>(ContentGlobals->NextRandom() % 100u) >= 100 - chance)
            return cell;
    }
    return -1;
}
