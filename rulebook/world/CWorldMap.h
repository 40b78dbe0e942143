#pragma once
#include <cstdint>
#include "bedrock/elements/CBaseMap.h"
#include "rulebook/RulebookExport.h"

class CMathLib;

// The terrain constants of "../DataFiles/Core/Map.ini", shared by every world map (the
// pregenerated one too). Values marked x 1024 are kept in fixed point.
struct TWorldMapConstants
{
    static constexpr int c_Waves = 7;
    static constexpr int c_Rarities = 32;

    int32_t m_FreqX[c_Waves] = {};         // x 1024
    int32_t m_FreqY[c_Waves] = {};         // x 1024
    int32_t m_Amp[c_Waves][c_Waves] = {};  // x 1024, [x wave][y wave]
    int32_t m_TreeRarity[c_Rarities] = {};
    int32_t m_BushRarity[c_Rarities] = {};
    int32_t m_CliffThreshold = 50 * 1024;  // x 1024
    int32_t m_DeepWaterLevel = 20;
    int32_t m_DesertLevel = 50 * 1024;  // x 1024
    int32_t m_IceLevel = 200;
    int32_t m_ShoreLevel = 200 + 50;
};

// Type 83: the world map, priced by table 0 of the map table repository. Its terrain is not
// stored: every client computes a cell from its coordinates with the server's own wrapping
// 32-bit arithmetic, so all of them agree. Elements on it take movement commands.
class RULEBOOK_API CWorldMap : public CBaseMap
{
public:
    static constexpr uint8_t c_ElementType = 83;
    static constexpr const char* c_MapFile = "../DataFiles/Core/Map.ini";
    // Fixed-width field texts longer than this stop the load.
    static constexpr uint32_t c_SizeOfIniString = 128;
    static constexpr int32_t c_WaveFactor = 1331;
    static constexpr int32_t c_SpecialHeight = 140;

    // Terrain types the procedural map writes.
    static constexpr uint8_t c_DeepWater = 1;
    static constexpr uint8_t c_ShallowWater = 2;
    static constexpr uint8_t c_Ice = 4;
    static constexpr uint8_t c_Marker = 13;
    static constexpr uint8_t c_SpecialHeightType = 14;
    static constexpr uint8_t c_BushFlag = 0x80;
    static constexpr uint8_t c_TreeFlag = 0xC0;

    CWorldMap(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CWorldMap(TElementSnapshot& kept);
    ~CWorldMap() override;

    // Reads the map file whatever name is passed.
    bool ReadConstantsFromFile(const char* fileName) override;                 // 60
    bool GetTerrainAt(const CMapLocation& where, TTerrain& terrain) override;  // 111
    bool AllowsMovementCommands() override;                                    // 112

    // The cell's terrain from the constants and the math library's wave tables.
    static TTerrain ComputeTerrain(const CMathLib& math, int32_t x, int32_t y);
    // 26 pseudo-random bits of a cell, the same on every client.
    static uint32_t HeightHash(int32_t x, int32_t y);
    // Both coordinates' bits 2, 4 to 7 clear: coordinates 0..3 and 8..11 of every 256.
    static constexpr bool IsMarkerCell(int32_t x, int32_t y) { return (x & 0xF4) == 0 && (y & 0xF4) == 0; }
    // Reads up to `count` fields of `width` characters (real: x 1024) into `values`; the
    // number of fields looked at.
    static int ReadFixedFields(const char* text, uint32_t length, uint32_t width, bool real, int32_t* values,
                               int count);

    static TWorldMapConstants s_Constants;
    static int32_t s_WaterLevel;
};
