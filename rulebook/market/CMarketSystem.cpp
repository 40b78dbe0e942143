#include "rulebook/market/CMarketSystem.h"
#include <cstdlib>
#include "bedrock/core/CCoreGlobals.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/framework/ContentRegistrations.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsgRegistry.h"

namespace
{
const char* const c_CommodityPrefixes[CMarketSystem::c_NumCommodities] = {"Fuzzz", "Constrix", "Metallix",
                                                                          "Tofi",  "Food",     "Enlightment"};
constexpr uint32_t c_ValueSize = 255;
const std::string c_NoKey;
}  // namespace

CMarketSystem::CMarketSystem() = default;
CMarketSystem::~CMarketSystem() = default;

std::string CMarketSystem::ReadRequired(const char* section, const char* key) const
{
    char value[c_ValueSize] = {};
    if (CoreGlobals)
        (void)CoreGlobals->GetConfigString(section, key, "", value, c_ValueSize, c_FileName);
    if (!value[0])
        GLog(lmContent, lsCrash, "%s: [%s] \"%s\" is missing or empty\n", c_FileName, section, key);
    QV_ASSERT_TEXT(value[0], "rc == 1", lmContent);
    return value;
}

int CMarketSystem::ReadRequiredInt(const char* section, const char* key) const
{
    const std::string text = ReadRequired(section, key);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str())
        GLog(lmContent, lsCrash, "%s: [%s] \"%s\" is no number\n", c_FileName, section, key);
    QV_ASSERT_TEXT(end != text.c_str(), "rc == 1", lmContent);
    return static_cast<int>(value);
}

std::u16string CMarketSystem::ReadRequiredText(const char* section, const char* key) const
{
    std::u16string text = CoreGlobals ? CoreGlobals->GetStringFromStringTable(section, key, u"", c_StringFile) : u"";
    if (text.empty())
        GLog(lmContent, lsCrash, "%s: [%s] \"%s\" is missing or empty\n", c_StringFile, section, key);
    QV_ASSERT_TEXT(!text.empty(), "!mmiName.empty()", lmContent);
    return text;
}

bool CMarketSystem::ReadConstants()
{
    for (int i = 0; i < c_MaxResources; ++i)
    {
        m_ResourceKeys[i].clear();
        m_ResourceNames[i].clear();
    }
    m_ResourceCount = m_RaceUnitCount = m_ArtificialUnitCount = m_EquipmentCount = 0;
    for (const char* prefix : c_CommodityPrefixes)
    {
        const std::string key = ReadRequired("MARKET COMMODITIES", StrPrintf("%s Name", prefix).c_str());
        m_ResourceKeys[m_ResourceCount] = key.substr(0, 254);
        m_ResourceNames[m_ResourceCount] = ReadRequiredText("MARKET NAMES", key.c_str());
        ++m_ResourceCount;
    }
    m_MFUName = ReadRequiredText("MARKET NAMES", "MFU Name");
    const int races = ReadRequiredInt("MARKET RACE UNITS", "Num of Race Units");
    const int artificial = ReadRequiredInt("MARKET ARTIFICIAL UNITS", "Num of Artificial Units");
    // The tables have fixed room; a file that declares more is refused as a data fault.
    if (races < 0 || races > c_MaxRaceUnits || artificial < 0 || artificial > c_MaxArtificialUnits)
        GLog(lmContent, lsCrash, "%s: %d race units and %d artificial units do not fit (at most %d and %d)\n",
             c_FileName, races, artificial, c_MaxRaceUnits, c_MaxArtificialUnits);
    QV_ASSERT_TEXT(races >= 0 && races <= c_MaxRaceUnits && artificial >= 0 && artificial <= c_MaxArtificialUnits,
                   "count within its table", lmContent);
    m_RaceUnitCount = races;
    m_ArtificialUnitCount = artificial;
    GLog(lmContent, lsDebug, "Market System: Finished reading constants \n");
    return true;
}

void CMarketSystem::RegisterMessages() const
{
    CComm* comm = CoreGlobals ? CoreGlobals->GetComm() : nullptr;
    if (!comm)
        return;
    auto table = [](int n) { return static_cast<uint16_t>(4 * (n + 1)); };
    const TContentTypeRow rows[] = {
        ContentMsg(255, "Upd Equip Costs", table(m_EquipmentCount), 1, 2, true, true, 43, 0, 0),
        ContentMsg(256, "Upd Artificial Unit Costs", table(m_ArtificialUnitCount), 1, 2, true, true, 43, 0, 0),
        ContentMsg(257, "Upd Race Unit Costs", table(m_RaceUnitCount), 1, 2, true, true, 43, 0, 0),
        ContentMsg(258, "Update Market Values", 12, 1, 2, false, false, 43, 0, 0),
    };
    for (const TContentTypeRow& row : rows)
        RegisterContentMsg(comm->GetRegistry(), row);
}

const std::string& CMarketSystem::GetResourceKey(int index) const
{
    return index >= 0 && index < m_ResourceCount ? m_ResourceKeys[index] : c_NoKey;
}

std::u16string CMarketSystem::GetCommodityName(int index) const
{
    return index >= 0 && index < c_NumCommodities && index < m_ResourceCount ? m_ResourceNames[index] : u"";
}
