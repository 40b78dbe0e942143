#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>
#include "faceplate/FaceplateExport.h"

// One weighted tile of a terrain's block or pass list: a graphic element subtype.
struct TTileEntry
{
    uint8_t m_Type = 14;  // always "Graphics"
    uint8_t m_SubType = 0;
    int32_t m_Weight = 0;
};

// A terrain's weighted tile list. A borrowed list shares another terrain's entries, so
// freeing every list frees each set of entries once.
struct FACEPLATE_API TTileList
{
    bool m_Borrowed = false;
    int32_t m_Count = 0;
    int32_t m_TotalWeight = 0;
    std::shared_ptr<const std::vector<TTileEntry>> m_Entries;

    // The first entry whose running weight sum passes `value`; null when the list is empty
    // or `value` reaches the total.
    const TTileEntry* Pick(int32_t value) const;
};

// A texture atlas of square cells: n cells a row (a power of two), each `m_CellSize` wide
// after `m_Offset`, fractions inside a cell scaled by `m_FractionScale`.
struct FACEPLATE_API TAtlasRecord
{
    int16_t m_CellsPerRow = 1;
    float m_CellSize = 0;
    float m_Offset = 0;
    float m_FractionScale = 0;

    // Texture coordinates of cell (a, b), taken as 16-bit, at fractions (c, d).
    void Coordinates(int32_t a, int32_t b, float c, float d, float& u, float& v) const;
    // The cell (a, b) of cell number i.
    void CellOf(int32_t index, int32_t& a, int32_t& b) const;
};

// The terrain builder's tables from Gfx.ini [Terrain]: the alpha row and blend priority of
// every terrain type, its block and pass tile lists and its four cumulative subtype
// thresholds. Read on the interface thread at start-up or under the view's render lock;
// a broken table stops the process with its assertion (a local file, read at load time).
class FACEPLATE_API C3DTerrainTables
{
public:
    static constexpr int32_t c_TerrainTypes = 64;
    static constexpr int32_t c_AlphaRows = 16;
    static constexpr uint8_t c_NoRow = 0xFF;

    // "Alpha0" to "Alpha15": each terrain in exactly one row.
    void ReadAlphaRows(const char* file);
    // "%d-block", "%d-pass" and "%d-subtypes" of every terrain; the old lists are freed first.
    void ReadTileLists(const char* file);
    void FreeTileLists();
    // [Water] "WaveEmitters": the eight emitters of the wave effects; fewer stop the load.
    void ReadWaveEmitters(const char* file);
    const std::array<uint8_t, 8>& GetWaveEmitters() const { return m_WaveEmitters; }

    uint8_t GetAlphaRow(int32_t terrain) const { return m_TerrainAlphaRow[Index(terrain)]; }
    // Row x 64 + position in the row: the lower blends first.
    int16_t GetBlendPriority(int32_t terrain) const { return m_BlendPriority[Index(terrain)]; }
    const TTileList& GetBlockList(int32_t terrain) const { return m_BlockLists[Index(terrain)]; }
    const TTileList& GetPassList(int32_t terrain) const { return m_PassLists[Index(terrain)]; }
    const std::array<uint8_t, 4>& GetSubtypeThresholds(int32_t terrain) const
    {
        return m_SubtypeThresholds[Index(terrain)];
    }

private:
    static size_t Index(int32_t terrain) { return static_cast<size_t>(terrain & (c_TerrainTypes - 1)); }
    void ReadTileList(const char* file, const char* key, int32_t terrain, std::array<TTileList, 64>& lists);
    void ReadSubtypes(const char* file, int32_t terrain);

    std::array<uint8_t, c_TerrainTypes> m_TerrainAlphaRow{};
    std::array<int16_t, c_TerrainTypes> m_BlendPriority{};
    std::array<TTileList, c_TerrainTypes> m_BlockLists;
    std::array<TTileList, c_TerrainTypes> m_PassLists;
    std::array<std::array<uint8_t, 4>, c_TerrainTypes> m_SubtypeThresholds{};
    std::array<uint8_t, 8> m_WaveEmitters{};
};
