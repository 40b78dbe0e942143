/*
 * Loads the avatar's constants, level table, general powers and starting assets from a
 * configuration file into static tables, and answers from them what an avatar may own.
 * ReadConstantsFromFile must run before the limits mean anything. Karma drives the levels:
 * AddKarma stores it, UpdateLevels turns it into level attributes, and GetMaxFlux and GetUnitSlots
 * add those to the configured minimums. The buying and city checks compare the slots with
 * GetUsedUnitSlots, which walks the avatar's elements and keeps its result in the extra data for
 * the rest of the tick.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include "groundwork/config/CConfiguration.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/skills/SkillTypes.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "rulebook/players/CAvatarPlayerExtraData.h"
#include "rulebook/players/SubTreeWalk.h"
#include "rulebook/unit/CHeroUnit.h"
#include "rulebook/unit/CUnitElement.h"

// The extra row lets the table be indexed by level from 1; the loader does not fill row 0.
CAvatarPlayer::TLevelRow CAvatarPlayer::s_Levels[CAvatarPlayer::c_NumLevels + 1];
int32_t CAvatarPlayer::s_KarmaProtectionLevel = -1;
int32_t CAvatarPlayer::s_UnitSlotsOfCity = -1;
int32_t CAvatarPlayer::s_MinUnits = -1;
int32_t CAvatarPlayer::s_MinFlux = -1;
int32_t CAvatarPlayer::s_MaxUnits = -1;
int32_t CAvatarPlayer::s_MaxFlux = -1;
int32_t CAvatarPlayer::s_MaxMFU = -1;
int32_t CAvatarPlayer::s_HeroPerUnitRatio = 0;
int32_t CAvatarPlayer::s_TicksBetweenFluxReg = 0;
int32_t CAvatarPlayer::s_TicksBetweenUpdateHistory = 0;
int32_t CAvatarPlayer::s_TicksBetweenOfflineUpdateHistory = 0;
int32_t CAvatarPlayer::s_MaxKarma = -1;
uint8_t CAvatarPlayer::s_GeneralPowers[CAvatarPlayer::c_MaxGeneralPowers] = {};
uint8_t CAvatarPlayer::s_GeneralPowersStrength[CAvatarPlayer::c_MaxGeneralPowers] = {};
int32_t CAvatarPlayer::s_GeneralPowersCount = 0;
int32_t CAvatarPlayer::s_FluxRegeneration[CAvatarPlayer::c_Races][CAvatarPlayer::c_SunColumns] = {};
CAvatarPlayer::TAssetRow CAvatarPlayer::STARTING_PLAYER_ELEMENTS_TABLE[CAvatarPlayer::MAX_ASSET_TYPES]
                                                                      [CAvatarPlayer::MAX_ASSETS];

namespace
{
const char* c_ConstantsSection = "AVATARPLAYER CLASS CONSTANTS";
const char* c_LevelsSection = "AVATAR LEVELS";
const char* c_AssetsSection = "STARTING PLAYER ASSETS TABLE";
constexpr uint8_t c_NoPowerIndex = 0;  // the skill system's answer for an unknown name

// Accepts text only if strtol consumes it to the end, so "12" gives 12 while "12x" and an empty
// text fail. On failure the value is left unchanged.
bool ParseWholeDecimal(const std::string& text, int32_t& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (*end != 0 || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}
constexpr uint32_t c_LostProtectionNotice = 20;
// Heroes count towards the hero limit and use unit slots only in states above this one.
constexpr int32_t c_HeroStateFloor = 14;
// GetUsedUnitSlots adds nothing for an element in this state or a lower one.
constexpr int32_t c_SkippedStateCeiling = 8;
constexpr uint32_t c_NoUnitsNotice = 21;
constexpr uint32_t c_NoUnitsProtectedNotice = 22;
constexpr uint32_t c_FewUnitsNotice = 24;

uint32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? timer->GetCurrentTimeTick() : 0;
}

// Logs the file, key and value before raising the assertion, because the assertion's own text
// holds just the condition.
void Check(bool ok, const char* fileName, const char* key, int32_t value, const char* condition)
{
    if (ok)
        return;
    GLog(lmContent, lsCrash, "%s: [%s] \"%s\" is %d; it must satisfy %s\n", fileName ? fileName : "", c_ConstantsSection,
         key, value, condition);
    AssertionFailed(condition, lmContent, __FILE__, __LINE__, nullptr);
}
}  // namespace

bool CAvatarPlayer::ReadConstantsFromFile(const char* fileName)
{
    // The fallbacks passed here are values that the checks reject, so a missing key is reported
    // like a bad one: a missing MinFlux reads as -1 and fails "> 0".
    const auto read = [&](const char* key, int32_t fallback) {
        return GetElementInt(c_ConstantsSection, key, fallback, fileName, false);
    };
    s_KarmaProtectionLevel = read("KarmaProtectionLevel", -1);
    Check(s_KarmaProtectionLevel != -1, fileName, "KarmaProtectionLevel", s_KarmaProtectionLevel,
          "s_KarmaProtectionLevel != -1");
    s_UnitSlotsOfCity = read("UnitSlotsOfCity", -1);
    Check(s_UnitSlotsOfCity != -1, fileName, "UnitSlotsOfCity", s_UnitSlotsOfCity, "s_UnitSlotsOfCity != -1");
    s_MinUnits = read("MinUnits", -1);
    Check(s_MinUnits > 0, fileName, "MinUnits", s_MinUnits, "s_MinUnits > 0");
    s_MinFlux = read("MinFlux", -1);
    Check(s_MinFlux > 0, fileName, "MinFlux", s_MinFlux, "s_MinFlux > 0");
    s_MaxUnits = read("MaxUnits", -1);
    // The minimum has to be read before this test; the same goes for MinFlux and MaxFlux below.
    Check(s_MaxUnits >= s_MinUnits, fileName, "MaxUnits", s_MaxUnits, "s_MaxUnits >= s_MinUnits");
    s_MaxFlux = read("MaxFlux", -1);
    Check(s_MaxFlux >= s_MinFlux, fileName, "MaxFlux", s_MaxFlux, "s_MaxFlux >= s_MinFlux");
    s_MaxMFU = read("MaxMFU", -1);
    Check(s_MaxMFU > 0, fileName, "MaxMFU", s_MaxMFU, "s_MaxMFU > 0");
    s_HeroPerUnitRatio = read("HeroPerUnitRatio", 0);
    Check(s_HeroPerUnitRatio != 0, fileName, "HeroPerUnitRatio", s_HeroPerUnitRatio, "s_HeroPerUnitRatio != 0");
    s_TicksBetweenFluxReg = read("TicksBetweenFluxReg", 0);
    Check(s_TicksBetweenFluxReg != 0, fileName, "TicksBetweenFluxReg", s_TicksBetweenFluxReg,
          "s_TicksBetweenFluxReg != 0");
    s_TicksBetweenUpdateHistory = read("TicksBetweenUpdateHistory", 0);
    Check(s_TicksBetweenUpdateHistory != 0, fileName, "TicksBetweenUpdateHistory", s_TicksBetweenUpdateHistory,
          "s_TicksBetweenUpdateHistory != 0");
    s_TicksBetweenOfflineUpdateHistory = read("TicksBetweenOfflineUpdateHistory", 0);
    Check(s_TicksBetweenOfflineUpdateHistory != 0, fileName, "TicksBetweenOfflineUpdateHistory",
          s_TicksBetweenOfflineUpdateHistory, "s_TicksBetweenOfflineUpdateHistory != 0");
    s_MaxKarma = read("MaxKarma", -1);
    Check(s_MaxKarma > 0, fileName, "MaxKarma", s_MaxKarma, "s_MaxKarma > 0");

    // Each of the first six races gains 2 in its own column, 0 in the column three further round
    // the ring of six, and 1 elsewhere. Race 1 gets 2 in column 1 and 0 in column 4; race 4 gets 2
    // in column 4 and 0 in (4 + 3) % 6 = 1. Races from 6 on get 1 throughout.
    for (int32_t r = 0; r < c_Races; ++r)
        for (int32_t c = 0; c < c_SunColumns; ++c)
            s_FluxRegeneration[r][c] = (r < 6 && c == r) ? 2 : (r < 6 && c == (r + 3) % 6) ? 0
                                                                                           : 1;
    // ReadStartingAssets writes only the cells the file names, so the table is emptied first;
    // otherwise a second load would keep assets from the earlier one.
    for (auto& row : STARTING_PLAYER_ELEMENTS_TABLE)
        for (TAssetRow& cell : row)
            cell = TAssetRow();
    ReadStartingAssets(fileName);
    s_GeneralPowersCount = ReadPowerList(fileName, c_ConstantsSection, "GeneralPower%d", c_MaxGeneralPowers,
                                         s_GeneralPowers, s_GeneralPowersStrength, false);

    // The keys are the row numbers themselves, "1" up to c_NumLevels, and each value holds the
    // karma threshold, the unit level and the flux level in that order.
    for (int32_t row = 1; row <= c_NumLevels; ++row)
    {
        char text[256] = {};
        const std::string key = std::to_string(row);
        (void)GetElementString(c_LevelsSection, key.c_str(), "", text, sizeof(text), fileName, false);
        if (!*text)
            GLog(lmContent, lsCrash, "%s: [%s] row %d is missing\n", fileName ? fileName : "", c_LevelsSection, row);
        QV_ASSERT_TEXT(*text, "strcmp(buf, \"\")", lmContent);
        TLevelRow& level = s_Levels[row];
        const int rc = std::sscanf(text, "%d %d %d", &level.m_Threshold, &level.m_UnitLevel, &level.m_FluxLevel);
        if (rc != 3)
            GLog(lmContent, lsCrash, "%s: [%s] row %d is \"%s\"; it needs three numbers\n", fileName ? fileName : "",
                 c_LevelsSection, row, text);
        QV_ASSERT_TEXT(rc == 3, "rc == 3", lmContent);
    }
    return true;
}

// The protection level itself is still protected: with a level of 50, karma 50 is protected and 51
// is not.
bool CAvatarPlayer::IsKarmaProtected() { return GetKarma() <= s_KarmaProtectionLevel; }

// Kinds 0 to 4 read a stored level attribute; another kind is answered from the level table. The
// search runs from the top row down and takes the first threshold that karma reaches, so
// thresholds have to rise with the row. With thresholds 0, 100 and 300, karma 150 gives row 2.
// Karma below every threshold gives 1.
int32_t CAvatarPlayer::GetLevel(int32_t kind)
{
    if (kind >= 0 && kind <= 4)
        return GetCharAttribute(c_FirstLevelAttribute + kind);
    const int32_t karma = GetKarma();
    for (int32_t row = c_NumLevels; row >= 1; --row)
        if (s_Levels[row].m_Threshold <= karma)
            return row;
    return 1;
}

void CAvatarPlayer::UpdateLevels()
{
    // Kind 5 lies outside the stored attributes and so forces the table search; kind 0 would
    // return the old value that is about to be replaced.
    const int32_t row = GetLevel(5);
    const auto byte = [](int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); };
    // The first attribute holds the row counted from 0, so row 1 is stored as 0. The next two are
    // the levels that GetMaxFlux and GetUnitSlots read back as kinds 1 and 2. Values are held to
    // 0..255 because the attributes are bytes.
    SetCharAttributeUnchecked(c_FirstLevelAttribute, byte(row - 1));
    SetCharAttributeUnchecked(c_FirstLevelAttribute + 1, byte(s_Levels[row].m_FluxLevel));
    SetCharAttributeUnchecked(c_FirstLevelAttribute + 2, byte(s_Levels[row].m_UnitLevel));
}

void CAvatarPlayer::AddFlux(int32_t amount, bool ignoreCap)
{
    // Flux is stored in 16 signed bits, so the sum is kept within 0..32767 before the cast, even
    // when the cap is ignored.
    int32_t flux = std::clamp<int32_t>(GetFlux() + amount, 0, 32767);
    // Flux that an earlier call raised above the cap is cut back here by a later capped call, even
    // one that adds 0.
    if (!ignoreCap && flux > GetMaxFlux())
        flux = std::clamp<int32_t>(GetMaxFlux(), 0, 32767);
    SetFlux(static_cast<int16_t>(flux));
}

void CAvatarPlayer::AddKarma(int32_t amount)
{
    // Protection is sampled before the change, so the notice goes out only on the step that
    // crosses the level. With a level of 50, going from 45 to 55 posts it, and going from 55 to 60
    // does not.
    const bool wasProtected = IsKarmaProtected();
    // The sum is taken in 64 bits so that a large amount cannot overflow before it is limited to
    // 0..s_MaxKarma.
    const int64_t sum = static_cast<int64_t>(GetKarma()) + amount;
    const int32_t karma = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(sum, 0), s_MaxKarma));
    SetShortAttributeLong(c_KarmaAttribute, karma);
    if (wasProtected && !IsKarmaProtected())
        (void)MMIPostMessage(mmcGameNotice, c_LostProtectionNotice, 0);
    // Must follow the store above, since the new row is looked up from the stored karma.
    UpdateLevels();
}

int32_t CAvatarPlayer::GetMaxFlux() { return GetLevel(1) + s_MinFlux; }

int32_t CAvatarPlayer::GetUnitSlots() { return GetLevel(2) + s_MinUnits; }

// The division rounds down: 7 slots at a ratio of 3 allow 2 heroes. A ratio of 0, the value before
// loading, allows none instead of dividing by zero.
int32_t CAvatarPlayer::GetMaxHeroes() { return s_HeroPerUnitRatio != 0 ? GetUnitSlots() / s_HeroPerUnitRatio : 0; }

// Counts the heroes below this avatar that are in a state above the floor and compares them with
// GetMaxHeroes; reaching the limit exactly means no more.
bool CAvatarPlayer::CanHaveMoreHeroes()
{
    int32_t heroes = 0;
    WalkSubTree(*this, [&](CEngineElement& element) {
        if (element.IsElementOfType(CHeroUnit::c_ElementType) &&
            static_cast<int32_t>(element.GetElementState()) > c_HeroStateFloor)
            ++heroes;
        return true;
    });
    return heroes < GetMaxHeroes();
}

// The cost comes from the type's prototype, since the unit does not exist yet. A prototype that is
// no fighting element costs 1 slot, and a type without a prototype cannot be bought.
bool CAvatarPlayer::CanBuyUnit(uint8_t type, uint8_t subType)
{
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    CEngineElement* prototype = types && types->IsRegistered(type) ? types->GetPrototype(type, subType) : nullptr;
    if (!prototype)
        return false;
    auto* fighter = ElementCast<CFightingElement>(prototype);
    const int32_t cost = fighter ? fighter->GetUnitSlotCost() : 1;
    // An exact fit is allowed: with 10 slots and 7 used, a cost of 3 passes and a cost of 4 does
    // not.
    return GetUnitSlots() >= cost + GetUsedUnitSlots();
}

bool CAvatarPlayer::CanTakeCity() { return GetUnitSlots() >= s_UnitSlotsOfCity + GetUsedUnitSlots(); }

// Needs three things: no running cooldown, a promotion power in one of the own or general slots,
// and room for another hero. The loop stops at the first promotion power it finds.
bool CAvatarPlayer::CanPromote()
{
    if (GetPowerCooldown() != 0)
        return false;
    bool holdsPromotion = false;
    for (int32_t slot = 0; slot < c_MaxOwnPowers + c_MaxGeneralPowers && !holdsPromotion; ++slot)
    {
        const CAvatarPower* power = IsPowerSlot(slot) ? GetPowerSkill(slot) : nullptr;
        holdsPromotion = power && power->GetSkillType() == skPromotePower;
    }
    return holdsPromotion && CanHaveMoreHeroes();
}

// Adds the slots taken by cities to those taken by living units. The avatar's lock is held from
// here on, so every way out has to release it.
int32_t CAvatarPlayer::GetUsedUnitSlots()
{
    // The interface thread asks as well as the tick: the cache and totals are guarded here.
    Lock();
    CAvatarPlayerExtraData* extra = GetExtraData();
    const int32_t tick = static_cast<int32_t>(CurrentTick());
    // One count serves the whole tick, so a change made after it shows up in the next tick at the
    // earliest.
    if (extra && extra->GetUnitSlotCache().m_Tick == tick)
    {
        const int32_t cached = extra->GetUnitSlotCache().m_UsedUnitSlots;
        Unlock();
        return cached;
    }
    const int32_t cities = GetPatronCityCount() * s_UnitSlotsOfCity;
    int32_t units = 0, heroRanks = 0, otherRanks = 0;
    WalkSubTree(*this, [&](CEngineElement& element) {
        // Each element is read under its own lock: the tick changes states under it.
        CElementLock held(element);
        const int32_t state = static_cast<int32_t>(element.GetElementState());
        auto* fighter = state > c_SkippedStateCeiling ? ElementCast<CFightingElement>(&element) : nullptr;
        // A hero's slots and rank have separate conditions: the slots need a state above the
        // floor, while the rank counts as soon as the state is above esDead.
        if (fighter && fighter->IsElementOfType(CHeroUnit::c_ElementType))
        {
            if (state > c_HeroStateFloor)
                units += fighter->GetUnitSlotCost();
            if (state > esDead)
                heroRanks += fighter->GetRank();
        }
        else if (fighter && state > esDead)
        {
            auto* unit = ElementCast<CUnitElement>(fighter);
            // Summoned units take no slots and add no rank. A fighter that is no CUnitElement
            // cannot be summoned and is counted.
            if (!unit || !unit->IsSummoned())
            {
                units += fighter->GetUnitSlotCost();
                otherRanks += fighter->GetRank();
            }
        }
        held.Unlock();
        return state > c_SkippedStateCeiling;
    });
    const int32_t used = cities + units;
    // Without extra data there is nowhere to keep the result, so each call walks again and no
    // notice is posted.
    if (!extra)
    {
        Unlock();
        return used;
    }
    CAvatarPlayerExtraData::TUnitSlotCache& cache = extra->GetUnitSlotCache();
    cache.m_HeroesRankTotal = heroRanks;
    cache.m_OtherRankTotal = otherRanks;
    // The old total has to be compared before it is overwritten below, so that notices are posted
    // on a change and not on every tick.
    if (used != cache.m_UsedUnitSlots)
    {
        // Here units is a sum of slot costs without the cities. An avatar with a city and no units
        // still gets the no-units notice, and a single unit costing 4 slots does not raise the
        // few-units one.
        if (units == 0)
            (void)MMIPostMessage(mmcGameNotice, IsKarmaProtected() ? c_NoUnitsProtectedNotice : c_NoUnitsNotice, 0);
        else if (units <= 3)
            cache.m_Notice = true;
    }
    cache.m_UsedUnitSlots = used;
    cache.m_Tick = tick;
    // No client operation gives a unit a test value above 0, so the notice clears at once.
    if (cache.m_Notice)
    {
        cache.m_Notice = false;
        (void)MMIPostMessage(mmcGameNotice, c_FewUnitsNotice, 0);
    }
    Unlock();
    return used;
}

void CAvatarPlayer::AddMFU(int32_t amount)
{
    int64_t sum = static_cast<int64_t>(GetMFU()) + amount;
    // The 64-bit sum is limited to the 32-bit range and then to s_MaxMFU: 900 plus 200 with a
    // maximum of 1000 gives 1000. There is no floor at 0, so a negative amount can take the money
    // below zero.
    sum = std::clamp<int64_t>(sum, INT32_MIN + 1, INT32_MAX);
    CContentPlayer::SetShortAttributeLong(c_MFUAttribute, static_cast<int32_t>(std::min<int64_t>(sum, s_MaxMFU)));
}

// Takes the whole amount or nothing. The amount is expected to be positive; HandleBuyElement turns
// away prices of 0 and less before it calls this.
bool CAvatarPlayer::SpendMFU(int32_t amount)
{
    const int32_t mfu = GetMFU();
    if (mfu < amount)
        return false;
    CContentPlayer::SetShortAttributeLong(c_MFUAttribute,
                                          static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(mfu) - amount,
                                                                                   INT32_MIN + 1, INT32_MAX)));
    return true;
}

// Reads entries of the form name(strength) under numbered keys and packs the good ones together.
// If keys 0 and 2 are filled and key 1 is missing, they land in places 0 and 1 and the result is
// 2. Both arrays need room for count entries, and the unused ones stay 0.
int32_t CAvatarPlayer::ReadPowerList(const char* fileName, const char* section, const char* format, int32_t count,
                                     uint8_t* indexes, uint8_t* strengths, bool clampStrength)
{
    int32_t stored = 0;
    for (int32_t k = 0; k < count; ++k)
    {
        indexes[k] = 0;
        strengths[k] = 0;
    }
    for (int32_t k = 0; k < count; ++k)
    {
        char buffer[260] = {};
        const std::string key = StrPrintf(format, k);
        (void)GetElementString(section, key.c_str(), "", buffer, sizeof(buffer), fileName, false);
        const std::string text(buffer);
        const size_t open = text.find('(');
        if (text.empty() || open == std::string::npos)
            continue;
        const std::string name = text.substr(0, open);
        const uint8_t powerIndex = map_SkillSystem ? map_SkillSystem->GetAvatarPowerIndexByName(name.c_str()) : 0;
        // The line is logged before the assertion so that the log names the file, the key and the
        // unknown power.
        if (powerIndex == c_NoPowerIndex)
            GLog(lmContent, lsCrash, "%s: [%s] \"%s\" names no avatar power \"%s\"\n", fileName ? fileName : "",
                 section, key.c_str(), name.c_str());
        QV_ASSERT_TEXT(powerIndex != c_NoPowerIndex, "powerIndex != _ERROR_AVATAR_POWER_INDEX_", lmContent);
        int strength = 0;
        // An entry without a number after the parenthesis is skipped and takes no place in the
        // arrays.
        if (std::sscanf(text.c_str() + open, "(%d", &strength) != 1)
            continue;
        indexes[stored] = powerIndex;
        // A strength of 300 becomes 255 when clamped; otherwise its low byte is kept, which is 44.
        strengths[stored] = clampStrength ? static_cast<uint8_t>(std::clamp(strength, 0, 255))
                                          : static_cast<uint8_t>(strength & 0xFF);
        ++stored;
    }
    return stored;
}

void CAvatarPlayer::ReadStartingAssets(const char* fileName)
{
    QV_ASSERT_TEXT(fileName, "FileName", lmContent);
    const CConfigSection* section = GetElementSection(fileName, c_AssetsSection);
    if (!section)
        GLog(lmContent, lsCrash, "%s: [%s] is missing\n", fileName, c_AssetsSection);
    QV_ASSERT_TEXT(section, "confSection", lmContent);
    for (const std::string& key : section->GetKeyNames())
    {
        int32_t assetType = 0;
        // Keys that are not whole numbers are passed over, so the section may hold other entries
        // too.
        if (!ParseWholeDecimal(key, assetType))
            continue;
        if (assetType < 0 || assetType >= MAX_ASSET_TYPES)
            GLog(lmContent, lsCrash, "%s: [%s] asset type %d is beyond %d\n", fileName, c_AssetsSection, assetType,
                 MAX_ASSET_TYPES - 1);
        // The asset type is used as a row index below, so it has to be in range before anything is
        // stored.
        QV_ASSERT_TEXT((assetType >= 0) && (assetType < MAX_ASSET_TYPES),
                       "(AssetType >= 0) && (AssetType < MAX_ASSET_TYPES)", lmContent);
        char buffer[256] = {};
        (void)GetElementString(c_AssetsSection, key.c_str(), "", buffer, sizeof(buffer), fileName, false);
        if (!*buffer)
            GLog(lmContent, lsCrash, "%s: [%s] asset type %d has no assets\n", fileName, c_AssetsSection, assetType);
        QV_ASSERT_TEXT(*buffer, "strcmp(buf, \"\")", lmContent);
        std::istringstream words{std::string(buffer)};
        std::string type, subType, countText;
        // The value is a run of triples of type, subtype and count. "a b 2 c d 1" fills cells 0
        // and 1 of the row; the words are stored as text, and only the count has to be a number.
        for (int32_t i = 0; words >> type; ++i)
        {
            int32_t count = 0;
            // A triple that does not read whole ends the value; the cells before it stay.
            if (!(words >> subType >> countText) || !ParseWholeDecimal(countText, count))
            {
                GLog(lmContent, lsMinor, "%s: [%s] asset type %d: triple %d is incomplete; the rest is ignored\n",
                     fileName, c_AssetsSection, assetType, i);
                break;
            }
            if (i >= MAX_ASSETS)
                GLog(lmContent, lsCrash, "%s: [%s] asset type %d holds more than %d assets\n", fileName,
                     c_AssetsSection, assetType, MAX_ASSETS);
            QV_ASSERT_TEXT(i < MAX_ASSETS, "i<MAX_ASSETS", lmContent);
            STARTING_PLAYER_ELEMENTS_TABLE[assetType][i] = TAssetRow{type, subType, count};
        }
    }
}
