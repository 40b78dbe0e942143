/*
 * Advances a city record by one pulse and copies the result to the town hall's shops and
 * parnassium. Pulse first squares the population total with its races, then settles level, patron
 * interest and money, turns commodity stocks that reached a bound into level changes, swaps some
 * inhabitants and sets the commission. Later steps read what earlier ones wrote, so their order
 * matters. Race and development picks hash the tick, position, id and a seed, so picks within one
 * tick differ only through their seeds. Pulse writes the child copies last, once the record is
 * final.
 */
#include <algorithm>
#include <cstdlib>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/math/CMathLib.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/city/CCityShop.h"
#include "rulebook/city/CParnassium.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/market/CMarketSystem.h"

namespace
{
// Indexed by race number, for the log only. The array takes its size from c_NumOfRaces, so raising
// that without adding names leaves null pointers that CheckPopulation would pass to %s.
const char* const c_RaceNames[TCityDataRecord::c_NumOfRaces] = {"Konkrateeka", "Chiki-Kah", "Olligar", "Ealthai",
                                                                "Nee", "Groguan", "Kablaz"};
constexpr int c_LastIndex = TCityDataRecord::c_NumOfRaces - 1;

uint32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? static_cast<uint32_t>(timer->GetCurrentTimeTick()) : 0;
}

// The hash's inputs but the seed, read once for a population change (none of them moves
// during one).
struct THashKey
{
    explicit THashKey(const CTownHall& hall)
        : m_Math(CoreGlobals ? CoreGlobals->GetMathLib() : nullptr)
    {
        // Without a math library the inputs stay 0 and Draw answers 0 for every seed, so the picks
        // below settle on index 0.
        if (!m_Math)
            return;
        const CMapLocation at = hall.GetPosition();
        m_Tick = CurrentTick();
        m_X = static_cast<uint32_t>(at.x);
        m_Y = static_cast<uint32_t>(at.y);
        // Only the low 24 bits count: 0x12345678 enters the hash as 0x345678.
        m_Id = hall.GetUniqueID().GetLowPart() & 0xFFFFFFu;
    }
    int32_t Draw(uint32_t seed) const { return m_Math ? m_Math->HashRandom(m_Tick, m_X, m_Y, m_Id, seed) : 0; }

    CMathLib* m_Math;
    uint32_t m_Tick = 0;
    uint32_t m_X = 0;
    uint32_t m_Y = 0;
    uint32_t m_Id = 0;
};

bool LocationKnown(const CMapLocatedElement& element)
{
    return element.GetPosition().Map != nullptr;
}

// The first race whose running sum reaches q (0 to 99), or the last race. Kept here, not as
// members, so the population change inlines them.
inline int DistributionPick(const TCityDataRecord& r, int q)
{
    // With shares starting 30, 20, a draw of 30 stops at race 0; a draw of 31 moves on to race 1,
    // where the sum is 50.
    int f = r.m_RaceDistribution[0];
    int i = 0;
    // A distribution summing below the draw ends at the last race instead of reading past it.
    while (f < q && i < c_LastIndex)
        f += r.m_RaceDistribution[++i];
    return i;
}

inline int SharePick(const TCityDataRecord& r, int q)
{
    // An empty city would divide by zero below. The answer is what shares of 0 throughout would
    // give: race 0 for a draw of 0, the last race for a higher one.
    if (r.m_TotalPopulation == 0)
        return q <= 0 ? 0 : c_LastIndex;
    // One division for all seven shares: with counts below 2^16 and 40 fraction bits the product
    // truncates to the same quotient as count x 100 / total.
    constexpr int c_Shift = 40;
    const uint64_t total = r.m_TotalPopulation;
    // The reciprocal must be rounded up. With 3 of 3 inhabitants in one race, a reciprocal rounded
    // down yields 99.99 and truncates to 99; rounded up it yields 100.
    const uint64_t percent = ((uint64_t{1} << c_Shift) + total - 1) / total * 100u;
    auto share = [&](int k) { return static_cast<int>((r.m_PopulationOfRace[k] * percent) >> c_Shift); };
    int f = share(0);
    int i = 0;
    // Truncated shares can sum below 100. Six races with one inhabitant each give 6 x 16 = 96, so
    // a draw of 97 runs on to the seventh race although it is empty; ChangePopulation copes with
    // that.
    while (f < q && i < c_LastIndex)
        f += share(++i);
    return i;
}
}  // namespace

// Builds the whole key again on each call. A loop of many draws is cheaper with one THashKey, as
// in ChangePopulation.
int32_t CTownHall::Hash(uint32_t seed)
{
    return THashKey(*this).Draw(seed);
}

int CTownHall::RaceByDistribution(const TCityDataRecord& r, int q)
{
    return DistributionPick(r, q);
}

int CTownHall::RaceByShare(const TCityDataRecord& r, int q)
{
    return SharePick(r, q);
}

int CTownHall::PickRace(uint32_t seed)
{
    return RaceByDistribution(Data(), Hash(seed) % 100);
}

int CTownHall::PickPopulatedRace(uint32_t seed)
{
    return RaceByShare(Data(), Hash(seed) % 100);
}

int CTownHall::PickDevelType(uint32_t seed)
{
    const TCityDataRecord& r = Data();
    const int q = Hash(seed) % 100;
    int f = r.m_DevelDistribution[0];
    // Draws end at 99, so a running sum above 99 already decides the pick. Here and in the loop
    // this only saves further steps.
    if (f > 99)
        return 0;
    int i = 0;
    while (f < q && i < TCityDataRecord::c_DevelTypes - 1)
    {
        f += r.m_DevelDistribution[++i];
        if (f > 99)
            break;
    }
    return i;
}

void CTownHall::CheckPopulation()
{
    TCityDataRecord& r = Data();
    GLog(lmContentCity, lsDebug, "Calculating City Population. currently %d\n", int32_t{r.m_TotalPopulation});
    int sum = 0;
    const bool logRaces = GLogAdmits(lmContentCity, lsDebug);
    for (int race = 0; race < TCityDataRecord::c_NumOfRaces; ++race)
    {
        if (logRaces)
            GLog(lmContentCity, lsDebug, "Population of race %s in city is %d\n", c_RaceNames[race],
                 int32_t{r.m_PopulationOfRace[race]});
        sum += r.m_PopulationOfRace[race];
    }
    if (sum != r.m_TotalPopulation)
    {
        // The record comes from the server; its sum is what the races say.
        LogRecoverable(lmContentCity, "Town hall %I64X: population %d, its races sum to %d; set to the sum\n",
                       GetUniqueID(), int32_t{r.m_TotalPopulation}, sum);
        // The cast keeps 16 bits: without the bound a sum of 65536 would be stored as 0.
        r.m_TotalPopulation = static_cast<uint16_t>(std::min(sum, 65535));
    }
    GLog(lmContentCity, lsDebug, "Population is %d.\n", int32_t{r.m_TotalPopulation});
}

// Adds or removes one inhabitant at a time. Arrivals follow the fixed race distribution, while
// departures follow the current shares, which are worked out again after each removal. The closing
// CheckPopulation compares the total with the races once more.
void CTownHall::ChangePopulation(int n)
{
    if (n == 0 || !m_CityData)
        return;
    TCityDataRecord& r = Data();
    const THashKey key(*this);
    // The sign of n is part of this seed, so removing 5 and adding 5 in one tick start from
    // separate draws. A count of 3 then uses the seeds base + 2, base + 1 and base.
    const uint32_t base = static_cast<uint32_t>(key.Draw(static_cast<uint32_t>(n)));
    const int count = std::abs(n);
    GLog(lmContentCity, lsDebug, "%s population by %d.\n", n > 0 ? "Increasing" : "Decreasing", count);
    for (int i = 0; i < count && n > 0; ++i)
    {
        const int race = DistributionPick(r, key.Draw(base + static_cast<uint32_t>(count - i - 1)) % 100);
        ++r.m_PopulationOfRace[race];
        ++r.m_TotalPopulation;
    }
    for (int i = 0; i < count && n < 0; ++i)
    {
        if (r.m_TotalPopulation == 0)
            break;
        int race = SharePick(r, key.Draw(base + static_cast<uint32_t>(count - i - 1)) % 100);
        int steps = 0;
        // The picked race can be empty, so the search walks on to the next one with inhabitants
        // and wraps from 6 to 0. The step limit ends the walk when every race is empty.
        while (r.m_PopulationOfRace[race] == 0 && steps <= TCityDataRecord::c_NumOfRaces)
        {
            race = (race + 1) % TCityDataRecord::c_NumOfRaces;
            ++steps;
        }
        if (r.m_PopulationOfRace[race] == 0)
        {
            LogRecoverable(lmContentCity, "Town hall %I64X: population %d with no inhabitant of any race\n",
                           GetUniqueID(), int32_t{r.m_TotalPopulation});
            // The total is wrong here, not the races: CheckPopulation below sets it to their sum,
            // 0.
            break;
        }
        --r.m_PopulationOfRace[race];
        --r.m_TotalPopulation;
    }
    CheckPopulation();
}

// Leaves out the two base values, which RefreshMirrors writes in a walk of its own.
void CTownHall::RefreshShopMirrors()
{
    const TCityDataRecord& r = Data();
    for (CBaseElement* at = GetFirstChildOfType(CCityShop::c_ElementType, 13); at;
         at = at->GetNextSiblingOfType(CCityShop::c_ElementType, 13))
        if (auto* shop = dynamic_cast<CCityShop*>(at))
        {
            for (int cell = 0; cell < TCityDataRecord::c_StockPileSize; ++cell)
                shop->SetStock(cell, r.m_ResourceStock[cell]);
            shop->SetCityMFU(r.m_CityMFU);
            shop->SetLastUpdateTime(r.m_LastUpdateTime);
            shop->SetCommition(r.m_CityCommition);
        }
}

void CTownHall::RefreshParnassiumMirror()
{
    const TCityDataRecord& r = Data();
    auto* parnassium = dynamic_cast<CParnassium*>(GetFirstChildOfType(CParnassium::c_ElementType, 13));
    if (!parnassium)
        return;
    // CheckMirrors narrows the city's count with the same cast before comparing. The two must stay
    // alike, or a count above 32767 could be reported as a difference.
    for (int race = 0; race < TCityDataRecord::c_NumOfRaces; ++race)
        parnassium->SetPopulationOfRace(race, static_cast<int16_t>(r.m_PopulationOfRace[race]));
}

void CTownHall::RefreshMirrors()
{
    if (!m_CityData)
        return;
    RefreshShopMirrors();
    const TCityDataRecord& r = Data();
    for (CBaseElement* at = GetFirstChildOfType(CCityShop::c_ElementType, 13); at;
         at = at->GetNextSiblingOfType(CCityShop::c_ElementType, 13))
        if (auto* shop = dynamic_cast<CCityShop*>(at))
            shop->SetBaseValues(r.m_CommodityBaseValue, r.m_ResourceBaseValue);
    RefreshParnassiumMirror();
}

// Compares only children that stand on a map, and only when the hall does too. A single difference
// rewrites every mirror through RefreshMirrors, including those left out of the comparison.
void CTownHall::CheckMirrors()
{
    if (!m_CityData || !LocationKnown(*this))
        return;
    const TCityDataRecord& r = Data();
    bool differs = false;
    for (CBaseElement* at = GetFirstChildOfType(CCityShop::c_ElementType, 13); at;
         at = at->GetNextSiblingOfType(CCityShop::c_ElementType, 13))
    {
        auto* shop = dynamic_cast<CCityShop*>(at);
        if (!shop || !LocationKnown(*shop))
            continue;
        for (int cell = 0; cell < TCityDataRecord::c_StockPileSize; ++cell)
            differs = differs || shop->GetStock(cell) != r.m_ResourceStock[cell];
        differs = differs || shop->GetCityMFU() != r.m_CityMFU || shop->GetLastUpdateTime() != r.m_LastUpdateTime ||
                  shop->GetCommodityBaseValue() != r.m_CommodityBaseValue ||
                  shop->GetResourceBaseValue() != r.m_ResourceBaseValue || shop->GetCommition() != r.m_CityCommition;
    }
    auto* parnassium = dynamic_cast<CParnassium*>(GetFirstChildOfType(CParnassium::c_ElementType, 13));
    if (parnassium && LocationKnown(*parnassium))
        for (int race = 0; race < TCityDataRecord::c_NumOfRaces; ++race)
            differs = differs || parnassium->GetPopulationOfRace(race) != static_cast<int16_t>(r.m_PopulationOfRace[race]);
    if (!differs)
        return;
    // The server sends the city and its shops in separate messages, so they may differ for a tick.
    LogRecoverable(lmContentCity, "Town hall %I64X: a shop's or the parnassium's mirror differs from the city; "
                                  "written again\n",
                   GetUniqueID());
    RefreshMirrors();
}

// The result stays within 0 and cap. Level 3 with n = -5 is reduced by 3 only; otherwise -2 would
// be stored as 65534. Even n = 0 pulls a level above cap down to it.
void CTownHall::ClampAdd(uint16_t& level, int n, int cap)
{
    if (n < 0)
        n = std::max(n, -int{level});
    level = static_cast<uint16_t>(std::min(level + n, cap));
}

// Moves the total by the full amount first, then takes back one for each pick that lands on a type
// already at 100 or at 0. Such a pick is lost, not passed to another type: n = 3 with one full
// type hit raises the total by 2.
void CTownHall::StepDevelopment(int n)
{
    TCityDataRecord& r = Data();
    if (n > 0)
    {
        r.m_TotalDevelLevel = static_cast<uint16_t>(r.m_TotalDevelLevel + n);
        for (int seed = n - 1; seed >= 0; --seed)
        {
            const int type = PickDevelType(static_cast<uint32_t>(seed));
            if (r.m_CurrentDevelLevel[type] == 100)
                --r.m_TotalDevelLevel;
            else
                ++r.m_CurrentDevelLevel[type];
        }
        return;
    }
    const int m = std::min(-n, int{r.m_TotalDevelLevel});
    r.m_TotalDevelLevel = static_cast<uint16_t>(r.m_TotalDevelLevel - m);
    // For m = 3 the seeds are -2, -1 and 0. With m = 0 the loop starts at 1 and does not run.
    for (int seed = -m + 1; seed <= 0; ++seed)
    {
        const int type = PickDevelType(static_cast<uint32_t>(seed));
        if (r.m_CurrentDevelLevel[type] == 0)
            ++r.m_TotalDevelLevel;
        else
            --r.m_CurrentDevelLevel[type];
    }
}

void CTownHall::Pulse()
{
    if (!m_CityData)
        return;
    TCityDataRecord& r = Data();
    const CMarketSystem* market = ContentGlobals ? ContentGlobals->GetMarketSystem() : nullptr;
    const uint32_t now = CurrentTick();
    GLogRecord(lmContentCity, lsDebug, c_RecordPulse, GetUniqueID().Get64(), now);
    r.m_LastUpdateTime = static_cast<int32_t>(now);
    CheckPopulation();

    const int level = GetCityLevel();
    // Half the inhabitants that one city level stands for. It is 0 when no maximum level is set,
    // and the test below then skips the division by 2 * d.
    const int d = s_MaxCityLevel ? s_MaxPopulationLevel / (2 * s_MaxCityLevel) : 0;
    // With d = 100, a population of 450 gives level (450 + 200) / 200 = 3.
    if (level > 1 && d > 0 && r.m_TotalPopulation < GetMaxPopulation() - 3 * d)
        SetCityLevel(static_cast<uint8_t>(std::max(1, (r.m_TotalPopulation + 2 * d) / (2 * d))));

    if (m_Patron != NullElementID)
    {
        int interest = static_cast<int>(r.m_PatronAccount * s_BankIntrest / 100.0);
        // A small account would otherwise never grow: 40 at 1 percent truncates to 0 and is raised
        // to 1. The population caps the interest, so an empty city pays none.
        if (interest < 1 && r.m_PatronAccount != 0)
            interest = 1;
        interest = std::min(interest, int{r.m_TotalPopulation});
        r.m_PatronAccount = std::min(r.m_PatronAccount + interest, GetMaxPatronAccount());
    }

    // Stock 0 is money: it is emptied into the city's funds on each pulse. The sum is taken in 64
    // bits so that it cannot overflow before the clamp.
    const int64_t money = int64_t{r.m_CityMFU} + r.m_ResourceStock[0];
    r.m_ResourceStock[0] = 0;
    r.m_CityMFU = static_cast<int32_t>(std::clamp<int64_t>(money, -s_MaxMFULevel, s_MaxMFULevel));

    int change[6] = {};
    for (int c = 1; c <= 5 && market; ++c)
    {
        const TCommodityStockRule& rule = market->GetStockRule(c);
        // Read as 0 to 255, so the sign of a change comes only from the bound that was reached.
        const int gained = static_cast<uint8_t>(rule.m_LevelsGained);
        int16_t& stock = r.m_ResourceStock[c];
        // Reaching the maximum costs the distance to the balance point and keeps the surplus: with
        // maximum 100 and balance 50, a stock of 120 becomes 70. Reaching the minimum resets the
        // stock to the balance point.
        if (stock >= rule.m_Max)
        {
            change[c] = gained;
            stock = static_cast<int16_t>(stock + rule.m_BalancePoint - rule.m_Max);
        }
        if (stock <= rule.m_Min)
        {
            change[c] = -gained;
            stock = static_cast<int16_t>(rule.m_BalancePoint);
        }
    }
    if (change[1])
        StepDevelopment(change[1]);
    ClampAdd(r.m_MilitiaLevel, change[2], s_MaxMilitiaLevel);
    ClampAdd(r.m_LuxuryLevel, change[3], s_MaxLuxuryLevel);
    int grow = std::max(change[4], -int{r.m_TotalPopulation});
    // Also applies without growth: 520 inhabitants under a maximum of 500 give grow = -20.
    if (r.m_TotalPopulation + grow > GetMaxPopulation())
        grow = GetMaxPopulation() - r.m_TotalPopulation;
    ChangePopulation(grow);
    ClampAdd(r.m_KnowledgeLevel, change[5], s_MaxKnowledgeLevel);

    // Departures by share and arrivals by distribution shift the race mix toward the distribution
    // while the total stays the same. Removing first keeps the total from passing the maximum in
    // between.
    const int migrating = std::min(s_PopulationBalancer, int{r.m_TotalPopulation});
    ChangePopulation(-migrating);
    ChangePopulation(migrating);

    // Uses the share of race 0 after the swap, in whole percent; an empty city counts as 0.
    if (market)
        r.m_CityCommition = market->GetCommitionForShare(
            r.m_TotalPopulation ? r.m_PopulationOfRace[0] * 100 / r.m_TotalPopulation : 0);
    RefreshMirrors();
    GLogRecord(lmContentCity, lsDebug, c_RecordPulseDone, GetUniqueID().Get64());
    CheckMirrors();
}
