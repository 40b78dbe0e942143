/*
 * Reads a place's settings from its file and decides which graphic stands for its current state.
 * ReadFromFile fills the terrain, slot cost and normal state attributes, and RegisterMMIResources
 * fills the six display bytes. DecideGraphicType later combines those bytes with the build
 * percentage, which follows from the countdown timer. TurnToPlaceholder sets up the waiting state
 * that the tick code leaves once the area is free.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "groundwork/logger/Assert.h"
#include "rulebook/place/CPlaceElement.h"

namespace
{
constexpr const char* c_PlaceSection = "PLACE ELEMENT PARAMETERS";
constexpr const char* c_MMISection = "MMI";
// The flag shares a byte with the terrain number: terrain 5 is stored as 69 while impassable and
// as 5 when passable.
constexpr uint8_t c_ImpassableBit = 0x40;
constexpr uint8_t c_NoTerrainBelow = 127;
constexpr int32_t c_MaxTerrainBelow = 64;
constexpr uint8_t c_PlaceHolderGraphic = 21;
constexpr uint8_t c_RuinsGraphic = 20;
constexpr int32_t c_LastDeadState = 15;
constexpr size_t c_CorpseModelByte = 4;
constexpr size_t c_BuildEffectByte = 0;
constexpr size_t c_PlatformModelByte = 1;
// Bytes 2 to 5 hold the four build models, which together with the effect and the platform fill
// the display bytes.
constexpr size_t c_FirstBuildModelByte = 2;
constexpr int32_t c_BuildModels = 4;

struct TNormalState
{
    const char* m_Name;
    uint8_t m_State;
};
// These are the same states IsNormalPlaceState accepts. A state added only here would be replaced
// by psWorking when the building finishes.
constexpr TNormalState c_NormalStates[] = {
    {"Suspended", psSuspended}, {"Working", psWorking}, {"WorkingAndThinking", psWorkingAndThinking}};
}  // namespace

bool CPlaceElement::ReadFromFile(const char* fileName)
{
    if (!CFightingElement::ReadFromFile(fileName))
        return false;
    SetCharAttributeUnchecked(0, 0);
    SetTerrainBelowPlace(c_NoTerrainBelow);
    char text[255] = {};
    (void)GetElementString(c_PlaceSection, "Terrain Below Place", "", text, sizeof(text), fileName, true);
    if (text[0] != '\0')
    {
        int value = -1;
        QV_ASSERT_TEXT(std::sscanf(text, "%d", &value) == 1, "rc == 1", lmContent);
        QV_ASSERT_TEXT(value >= 0 && value <= c_MaxTerrainBelow, "TerrainBelowPlace <= 64", lmContent);
        SetTerrainBelowPlace(static_cast<uint8_t>(value));
    }
    // Impassable is the default; the next key changes it only when the file gives a value.
    SetTerrainBelowPlace(static_cast<uint8_t>(GetTerrainBelowPlace() | c_ImpassableBit));

    (void)GetElementString(c_PlaceSection, "Terrain Below Place Passable", "", text, sizeof(text), fileName, true);
    if (text[0] != '\0')
    {
        int passable = 0;
        QV_ASSERT_TEXT(std::sscanf(text, "%d", &passable) == 1, "rc == 1", lmContent);
        const uint8_t terrain = GetTerrainBelowPlace();
        SetTerrainBelowPlace(passable != 0 ? static_cast<uint8_t>(terrain & ~c_ImpassableBit)
                                           : static_cast<uint8_t>(terrain | c_ImpassableBit));
    }
    SetUnitSlotCost(static_cast<uint8_t>(GetElementInt(c_PlaceSection, "Unit Slot Cost", 1, fileName, true)));

    (void)GetElementString(c_PlaceSection, "NormalState", "", text, sizeof(text), fileName, true);
    QV_ASSERT_TEXT(text[0] != '\0', "strcmp(buf,\"\")", lmContent);
    int32_t found = -1;
    // The comparison runs through the terminating zero, so "Working" does not match
    // "WorkingAndThinking". Case matters.
    for (const TNormalState& state : c_NormalStates)
        if (std::strncmp(text, state.m_Name, sizeof(text)) == 0)
            found = state.m_State;
    QV_ASSERT_TEXT(found != -1, "unknown NormalState", lmContent);
    SetNormalState(static_cast<uint8_t>(found));
    return true;
}

// The file name is not used: the constants here are the interior table, shared by the whole class.
bool CPlaceElement::ReadConstantsFromFile(const char*)
{
    (void)BuildInteriorTerrain();
    return true;
}

bool CPlaceElement::RegisterMMIResources(const char* fileName)
{
    char text[255] = {};
    (void)GetElementString(c_MMISection, "Build Effect", "0x00", text, sizeof(text), fileName, true);
    unsigned effect = 0;
    // The effect is read as hexadecimal, with or without the 0x prefix, and only its low byte is
    // kept.
    QV_ASSERT_TEXT(text[0] != '\0' && std::sscanf(text, "%x", &effect) == 1, "rc == 1", lmContent);
    m_PlaceDisplayBytes[c_BuildEffectByte] = static_cast<uint8_t>(effect & 0xFF);
    for (int32_t i = 0; i < c_BuildModels; ++i)
    {
        char key[32];
        std::snprintf(key, sizeof(key), "Build Model%d", i);
        int32_t model = GetElementInt(c_MMISection, key, -1, fileName, true);
        QV_ASSERT_TEXT(i > 0 || model != -1, "BuildModel[0] != -1", lmContent);
        // A missing model repeats the one before it: 7, missing, 9, missing becomes 7, 7, 9, 9.
        // The loop must therefore run upwards.
        if (model == -1)
            model = m_PlaceDisplayBytes[c_FirstBuildModelByte + static_cast<size_t>(i) - 1];
        m_PlaceDisplayBytes[c_FirstBuildModelByte + static_cast<size_t>(i)] = static_cast<uint8_t>(model);
    }
    m_PlaceDisplayBytes[c_PlatformModelByte] =
        static_cast<uint8_t>(GetElementInt(c_MMISection, "Build Platform Model", 254, fileName, true));
    return CFightingElement::RegisterMMIResources(fileName);
}

int32_t CPlaceElement::GetBuildPercent()
{
    const int32_t time = GetBuildTime();
    const int32_t left = GetBuildTimer();
    // With a build time of 20 and 15 ticks left the result is 25. A build time of 0 or a timer
    // above the build time counts as complete, which avoids a division by zero and a negative
    // percentage.
    if (time != 0 && time >= left)
        return (time - left) * 100 / time;
    return 100;
}

// StartBuildingFromPlaceholder undoes the corporeal and vulnerability changes with the prototype's
// help; the attack returns only in FinishBuilding.
void CPlaceElement::TurnToPlaceholder()
{
    SetElementState(static_cast<TElementState>(psPlaceholder));
    SetVulnerability(0);
    SetAttack(0);
    ChangeCorporealFlag(0);
}

void CPlaceElement::DecideGraphicType(uint8_t type, uint8_t subType, TElementState state, uint8_t& graphicType,
                                      uint8_t& graphicSubtype)
{
    const int32_t s = static_cast<int32_t>(state);
    graphicType = type;
    graphicSubtype = subType;
    if (s == psPlaceholder)
    {
        graphicType = c_PlaceHolderGraphic;
        graphicSubtype = m_PlaceDisplayBytes[c_PlatformModelByte];
    }
    else if (s == psBuilding)
    {
        // Each quarter of the build has its own stage: 24 percent gives 0 and 25 gives 1. The
        // limit matters at 100 percent, which would otherwise give 4.
        const int32_t model = std::min(GetBuildPercent() * c_BuildModels / 100, c_BuildModels - 1);
        graphicType = c_PlaceHolderGraphic;
        graphicSubtype = static_cast<uint8_t>(model);
    }
    else if (s <= c_LastDeadState)
    {
        graphicType = c_RuinsGraphic;
        graphicSubtype = GetDisplayBytes()[c_CorpseModelByte];
    }
}

void CPlaceElement::GetMetaData(TMetaData* table, int32_t& count, int32_t capacity)
{
    // The fighting layer's rows come first and advance the shared count, so the rows here are
    // appended behind them. When the table is full, the remaining rows are left out without an
    // error.
    CFightingElement::GetMetaData(table, count, capacity);
    static const struct
    {
        const char* m_Label;
        const char* m_Key;
        int32_t m_Storage;
        int32_t m_Index;
    } rows[] = {
        {"Unit Cost", "Unit Slot Cost", 1, 19},
        {"Terrain", "Terrain Below Place", 0, 0},
    };
    for (const auto& row : rows)
    {
        if (count >= capacity)
            return;
        TMetaData& out = table[count++];
        out = TMetaData();
        out.m_Key = row.m_Label;
        out.m_Section = c_PlaceSection;
        out.m_Label = row.m_Key;
        out.m_Kind = 2;
        out.m_AttributeStorage = row.m_Storage;
        out.m_AttributeIndex = row.m_Index;
    }
}
