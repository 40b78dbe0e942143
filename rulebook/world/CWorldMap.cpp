#include "rulebook/world/CWorldMap.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/math/CMathLib.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/world/MapTableZero.h"

TWorldMapConstants CWorldMap::s_Constants;
int32_t CWorldMap::s_WaterLevel = 50;

namespace
{
// trunc(value x 1024), saturated: a field from a data file must not reach an undefined
// conversion.
int32_t ToFixed(float value)
{
    const double scaled = static_cast<double>(value) * 1024.0;
    if (std::isnan(scaled))
        return 0;
    if (scaled >= 2147483647.0)
        return INT32_MAX;
    if (scaled <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

constexpr uint32_t U(int32_t value) { return static_cast<uint32_t>(value); }
constexpr int32_t S(uint32_t value) { return static_cast<int32_t>(value); }
constexpr int32_t Index(int32_t value) { return value & 1023; }

uint32_t ReadFieldText(CBaseElement& element, const char* section, const char* key, char* buffer)
{
    const uint32_t length = element.GetElementString(section, key, "", buffer, CWorldMap::c_SizeOfIniString,
                                                     CWorldMap::c_MapFile, false);
    if (length >= CWorldMap::c_SizeOfIniString)
        GLog(lmMap, lsCrash, "%s: [%s] \"%s\" holds %d characters; at most %d fit\n", CWorldMap::c_MapFile, section,
             key, length, CWorldMap::c_SizeOfIniString - 1);
    QV_ASSERT_TEXT(length < CWorldMap::c_SizeOfIniString, "TmpLen <SizeOfIniString", lmMap);
    return length;
}
}  // namespace

CWorldMap::CWorldMap(TUniqueID id, bool aiWorld) : CBaseMap(id, aiWorld)
{
    SetType(c_ElementType);
    UseMapTableZero(*this);
}

CWorldMap::CWorldMap(TElementSnapshot& kept) : CBaseMap(kept)
{
    SetType(c_ElementType);
    UseMapTableZero(*this);
}

CWorldMap::~CWorldMap() = default;

bool CWorldMap::AllowsMovementCommands()
{
    return true;
}

int CWorldMap::ReadFixedFields(const char* text, uint32_t length, uint32_t width, bool real, int32_t* values,
                               int count)
{
    int read = 0;
    for (int j = 0; j < count; ++j)
    {
        // The server reads a field from its start to wherever "%f" or "%d" stops; a field
        // that does not parse keeps its value.
        const char* field = text + width * U(j);
        if (real)
        {
            float value = 0.0f;
            if (std::sscanf(field, "%f", &value) == 1)
                values[j] = ToFixed(value);
        }
        else
        {
            int value = 0;
            if (std::sscanf(field, "%d", &value) == 1)
                values[j] = value;
        }
        ++read;
        // The next field would start at or past the end of the text.
        if (width * U(j + 1) >= length)
            break;
    }
    return read;
}

bool CWorldMap::ReadConstantsFromFile(const char*)
{
    TWorldMapConstants& c = s_Constants;
    c = TWorldMapConstants();
    char text[c_SizeOfIniString];
    uint32_t length = ReadFieldText(*this, "Freq", "X", text);
    ReadFixedFields(text, length, 6, true, c.m_FreqX, TWorldMapConstants::c_Waves);
    length = ReadFieldText(*this, "Freq", "Y", text);
    ReadFixedFields(text, length, 6, true, c.m_FreqY, TWorldMapConstants::c_Waves);

    const int32_t seed = GetElementInt("Freq", "RandSeed", 5, c_MapFile, false);
    GLog(lmMap, lsDebug, "Amplitudes\n");
    for (int k = 0; k < TWorldMapConstants::c_Waves; ++k)
    {
        // The server seeds before every key; kept so a later draw sees the same sequence.
        std::srand(static_cast<unsigned>(seed));
        char key[4];
        std::snprintf(key, sizeof(key), "%d", k);
        length = ReadFieldText(*this, "Amp", key, text);
        int32_t values[TWorldMapConstants::c_Waves] = {};
        ReadFixedFields(text, length, 6, true, values, TWorldMapConstants::c_Waves);
        for (int j = 0; j < TWorldMapConstants::c_Waves; ++j)
        {
            c.m_Amp[j][k] = values[j];
            GLog(lmMap, lsDebug, "%d, %d: %d  \n", j, k, values[j]);
        }
    }
    length = ReadFieldText(*this, "Freq", "TreeStuffRarity", text);
    ReadFixedFields(text, length, 3, false, c.m_TreeRarity, TWorldMapConstants::c_Rarities);
    length = ReadFieldText(*this, "Freq", "BushStuffRarity", text);
    ReadFixedFields(text, length, 3, false, c.m_BushRarity, TWorldMapConstants::c_Rarities);

    c.m_CliffThreshold = S(U(GetElementInt("Climate", "Cliff Threshold", 50, c_MapFile, false)) << 10);
    s_WaterLevel = GetElementInt("Climate", "WaterLevel", 50, c_MapFile, false);
    c.m_DeepWaterLevel = GetElementInt("Climate", "DeepWaterLevel", 20, c_MapFile, false);
    c.m_DesertLevel = S(U(GetElementInt("Climate", "DesertLevel", 50, c_MapFile, false)) << 10);
    c.m_IceLevel = GetElementInt("Climate", "IceLevel", 200, c_MapFile, false);
    c.m_ShoreLevel = S(U(GetElementInt("Climate", "ShoreWidth", 200, c_MapFile, false)) + U(s_WaterLevel));
    return true;
}

uint32_t CWorldMap::HeightHash(int32_t x, int32_t y)
{
    const uint32_t ux = U(x);
    const uint32_t uy = U(y);
    return (uy * uy * 251125371u - ux * uy * 883754535u - ux * ux * 937592451u) >> 20;
}

TTerrain CWorldMap::ComputeTerrain(const CMathLib& math, int32_t x, int32_t y)
{
    const TWorldMapConstants& c = s_Constants;
    uint32_t high = 131072;
    uint32_t land = 131072;
    int32_t c_[TWorldMapConstants::c_Waves];
    int32_t d_[TWorldMapConstants::c_Waves];
    for (int j = 0; j < TWorldMapConstants::c_Waves; ++j)
    {
        const uint32_t v = U(c.m_FreqY[j]) * U(y);
        c_[j] = math.Wave(Index(S(v) >> 10)).Raw();
        d_[j] = math.Sin(Index(S(U(c_WaveFactor) * v) >> 20)).Raw();
    }
    for (int i = 0; i < TWorldMapConstants::c_Waves; ++i)
    {
        const uint32_t u = U(c.m_FreqX[i]) * U(x);
        const int32_t a = math.Wave(Index(S(u) >> 10)).Raw();
        const int32_t b = math.Sin(Index(S(U(c_WaveFactor) * u) >> 20)).Raw();
        for (int j = 0; j < TWorldMapConstants::c_Waves; ++j)
        {
            high += U(MulShift10(MulShift10(c.m_Amp[i][j], a), c_[j]));
            land += U(MulShift10(MulShift10(c.m_Amp[i][j], b), d_[j]));
        }
    }
    const int32_t height = S(high) >> 10;
    uint8_t byte0 = static_cast<uint8_t>(height);
    uint8_t type;
    if (height < s_WaterLevel)
        type = height < c.m_DeepWaterLevel ? c_DeepWater : c_ShallowWater;
    else if (height < c.m_ShoreLevel)
        type = c_ShallowWater;
    else if (height == c_SpecialHeight)
        return MakeTerrain(145, c_SpecialHeightType);
    else if (height > c.m_IceLevel)
    {
        byte0 = height > 255 ? 240 : static_cast<uint8_t>(height);
        type = c_Ice;
    }
    else
    {
        int32_t moisture = S(land);
        if (moisture < c.m_DesertLevel)
            moisture = c.m_DesertLevel;
        if (moisture > 230400)
            moisture = 230400;
        const int32_t t = (moisture >> 10) / 37 + 3;
        type = static_cast<uint8_t>(t);
        if (t >= 0 && t < TWorldMapConstants::c_Rarities && S(HeightHash(x, y) & 63u) < c.m_TreeRarity[t])
            type = static_cast<uint8_t>(t | c_TreeFlag);
    }
    if (IsMarkerCell(x, y))
        return MakeTerrain(static_cast<uint8_t>(byte0 + 5), c_Marker);
    return MakeTerrain(byte0, type);
}

bool CWorldMap::GetTerrainAt(const CMapLocation& where, TTerrain& terrain)
{
    const CMathLib* math = CoreGlobals ? CoreGlobals->GetMathLib() : nullptr;
    if (!math)
    {
        terrain = c_UnknownTerrain;
        return false;
    }
    terrain = ComputeTerrain(*math, where.x, where.y);
    return true;
}
