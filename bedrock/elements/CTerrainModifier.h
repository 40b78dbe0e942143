#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/map/TMapTables.h"

// Type 13: a non-corporeal element that, while alive (state above 15) on the main spatial
// hash and not contained, overlays its prototype's 16 x 16 pattern of terrain types on the
// cached cells it covers and keeps their heights between MinHeight and MaxHeight. The
// pattern belongs to the map table repository. Callers hold the element's lock; rebuilding a
// square after the element leaves takes that square's lock.
class BEDROCK_API CTerrainModifier : public CBaseElement
{
public:
    static constexpr uint8_t c_ElementType = 13;
    static constexpr const char* c_PatternFile = "../DataFiles/Content/Misc/Terrain/TerrainModificationElements.dat";
    static constexpr const char* c_ParametersSection = "TERRAIN MODIFIER CLASS PARAMETERS";
    // This layer's part of Create Prototype, right after the base element's.
    static constexpr size_t c_PrototypePartSize = 8;
    // Rows too short to hold their values give this pattern byte.
    static constexpr uint8_t c_ShortRowPattern = 31;

    CTerrainModifier(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CTerrainModifier(TElementSnapshot& kept);
    ~CTerrainModifier() override;

    // Create Prototype carries the eight field bytes; the other messages carry one byte more
    // than the base element's, which nothing writes.
    CMsg* BuildCreatePrototypeMsg() override;                   // 6
    CMsg* BuildAdditionalDataMsg() override;                    // 7
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    CMsg* BuildUpdateInstanceMsg() override;                    // 9
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    // Refuses a body without the field bytes; registers the pattern under the content file.
    bool InitPrototype(CMsg& msg) override;                // 16
    bool CreatePrototypeMessage(CMsg& msg) override;       // 18
    void SetPosition(const CMapLocation& where) override;  // 20
    bool ModifiesTerrain() override;                       // 26
    // Overlays `terrain` with the pattern byte of a covered cell; the terrain byte then
    // becomes the pattern byte. True when something changed.
    bool GetModifiedTerrain(const CMapLocation& where, uint32_t& terrain) override;  // 27
    void ApplyTerrainModification() override;                                        // 28
    // Rebuilds the active squares under the corners from the map, then lets every other
    // terrain modifier standing there apply itself again.
    void RemoveTerrainModification() override;  // 29
    void KillSelf() override;                   // 51
    // Refuses (false) when the base element's reading or the pattern fails.
    bool ReadFromFile(const char* fileName) override;  // 56

    virtual bool UnnamedQuery84();  // 84
    // Reads the pattern of this prototype (type, subtype) from section `fileName` (after its
    // last '/') of the pattern file and sets the width offsets. False (logged, pattern and
    // offsets unchanged) for a missing or out-of-range width or a malformed row.
    virtual bool RegisterTerrainChanger(const char* fileName);  // 85

    // One cell under pattern byte `pattern`: a pattern type that outranks the cell's (low 6
    // bits, then the whole byte) replaces it; a pattern with a type clamps the height.
    static bool OverlayCell(TTerrain& terrain, uint8_t pattern, uint8_t minHeight, uint8_t maxHeight);

    uint8_t GetMinHeight() const { return m_MinHeight; }
    uint8_t GetMinHeightTerrain() const { return m_MinHeightTerrain; }
    uint8_t GetMaxHeight() const { return m_MaxHeight; }
    void SetHeightLimits(uint8_t minHeight, uint8_t minHeightTerrain, uint8_t maxHeight)
    {
        m_MinHeight = minHeight;
        m_MinHeightTerrain = minHeightTerrain;
        m_MaxHeight = maxHeight;
    }

private:
    // Whether the element changes terrain now: alive on the core object's main hash.
    bool IsModifyingHash() const;
    // The pattern byte at (px, py) from the first corner; 0 without a pattern.
    uint8_t PatternAt(int32_t px, int32_t py) const;
    void TellTerrainChanged();
    void CopyFields(const CMapLocatedElement& other);

    // In the order of the Create Prototype part.
    uint8_t m_MinHeight = 0;
    uint8_t m_MinHeightTerrain = 0;  // carried only
    uint8_t m_Reserved1[2] = {};
    uint8_t m_MaxHeight = 255;
    uint8_t m_Reserved2[3] = {};
};
