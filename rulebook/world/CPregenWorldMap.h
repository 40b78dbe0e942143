#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "rulebook/world/CWorldMap.h"
#include "rulebook/RulebookExport.h"

// Type 84: the world map whose terrain comes from 512 x 512 terrain bitmaps (segments). The
// plane is tiled by segments chosen by hashes of the block coordinates; every cell blends
// three samples of differently offset tilings, heights fall off outside a round continent,
// and cells far above a neighbour are cliffs.
class RULEBOOK_API CPregenWorldMap : public CWorldMap
{
public:
    static constexpr uint8_t c_ElementType = 84;
    static constexpr int32_t c_SegmentSide = 512;
    static constexpr size_t c_SegmentBytes = size_t(c_SegmentSide) * c_SegmentSide * 4;
    static constexpr uint8_t c_Cliff = 6;
    static constexpr uint8_t c_FirstLandType = 16;
    static constexpr int32_t c_LandClasses = 16;

    CPregenWorldMap(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CPregenWorldMap(TElementSnapshot& kept);
    ~CPregenWorldMap() override;

    // The world map's constants, then the "Pregen" keys and the segment files.
    bool ReadConstantsFromFile(const char* fileName) override;                 // 60
    void FillMapSquareCacheData(CRevPosHTSquare* square) override;             // 109
    bool GetTerrainAt(const CMapLocation& where, TTerrain& terrain) override;  // 111

    // The blended, classified terrain of a cell before the cliff test.
    static TTerrain SampleTerrain(int32_t x, int32_t y);
    // `terrain` becomes a cliff when a neighbour lies more than the cliff threshold below it.
    static TTerrain ApplyCliff(TTerrain terrain, const uint8_t neighbourHeights[8]);
    static TTerrain ApplyCliffAbove(TTerrain terrain, uint8_t lowestNeighbour);
    // Reads one segment bitmap into `segment` (c_SegmentBytes). False, with the segment
    // zeroed, for a file that is not a 512 x 512 bitmap of 24 or 32 bits that holds all its
    // pixels; `wrongSize` tells a bitmap of other dimensions apart.
    static bool ReadSegmentBitmap(const std::vector<uint8_t>& file, uint8_t* segment, bool& wrongSize);
    static uint32_t SegmentA(int32_t bx, int32_t by);
    static uint32_t SegmentB(int32_t bx, int32_t by);
    static uint32_t SegmentC(int32_t bx, int32_t by);
    static uint8_t* Segment(uint32_t index) { return s_Segments.data() + index * c_SegmentBytes; }

    // The continent's centre cell and radius; the regional system takes its centre from it.
    static CMapLocation s_MapCenter;
    static uint32_t s_ContinentRadius;
    static uint32_t s_SegmentCount;
    static std::string s_SegmentPath;
    static std::vector<uint8_t> s_Segments;
    static int32_t s_Weights[257];
};
