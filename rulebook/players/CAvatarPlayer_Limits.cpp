#include <algorithm>
#include <cstdio>
#include <string>
#include "bedrock/frontend/DMMIHandler.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/unit/CHeroUnit.h"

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

namespace
{
const char* c_ConstantsSection = "AVATARPLAYER CLASS CONSTANTS";
const char* c_LevelsSection = "AVATAR LEVELS";
constexpr uint32_t c_LostProtectionNotice = 20;
constexpr int32_t c_HeroStateFloor = 14;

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

bool CAvatarPlayer::IsKarmaProtected() { return GetKarma() <= s_KarmaProtectionLevel; }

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
    const int32_t row = GetLevel(5);
    const auto byte = [](int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); };
    SetCharAttributeUnchecked(c_FirstLevelAttribute, byte(row - 1));
    SetCharAttributeUnchecked(c_FirstLevelAttribute + 1, byte(s_Levels[row].m_FluxLevel));
    SetCharAttributeUnchecked(c_FirstLevelAttribute + 2, byte(s_Levels[row].m_UnitLevel));
}

bool CAvatarPlayer::CanHaveMoreHeroes()
{
    int32_t heroes = 0;
    // Depth first below the avatar.
    CBTreeElement* node = GetFirstChild();
    while (node)
    {
        auto* element = dynamic_cast<CEngineElement*>(node);
        if (element && element->IsElementOfType(CHeroUnit::c_ElementType) &&
            static_cast<int32_t>(element->GetElementState()) > c_HeroStateFloor)
            ++heroes;
        if (CBTreeElement* child = node->GetFirstChild())
        {
            node = child;
            continue;
        }
        while (node && node != this && !node->GetNextSibling())
            node = node->GetParent();
        node = node && node != this ? node->GetNextSibling() : nullptr;
    }
    return heroes < GetMaxHeroes();
}

void CAvatarPlayer::AddFlux(int32_t amount, bool ignoreCap)
{
    int32_t flux = std::clamp<int32_t>(GetFlux() + amount, 0, 32767);
    if (!ignoreCap && flux > GetMaxFlux())
        flux = std::clamp<int32_t>(GetMaxFlux(), 0, 32767);
    SetFlux(static_cast<int16_t>(flux));
}

void CAvatarPlayer::AddKarma(int32_t amount)
{
    const bool wasProtected = IsKarmaProtected();
    const int64_t sum = static_cast<int64_t>(GetKarma()) + amount;
    const int32_t karma = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(sum, 0), s_MaxKarma));
    SetShortAttributeLong(c_KarmaAttribute, karma);
    if (wasProtected && !IsKarmaProtected())
        (void)MMIPostMessage(mmcGameNotice, c_LostProtectionNotice, 0);
    UpdateLevels();
}
