#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/map/TMapTables.h"

class CMapTableRepository;
class CRevPosHTSquare;

// Type 1: an element others stand on. Prices a step from a cost table and fills squares'
// terrain caches from its cells. The tables belong to the map table repository (which
// outlives every map); the engine class has none, so every step is impassable. Locks as the
// attribute element's; the cache fill runs under the square's lock.
class BEDROCK_API CBaseMap : public CAttributeElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CBaseMap, CAttributeElement, eclBaseMap)
    static constexpr uint8_t c_ElementType = 1;
    // What the engine class answers for a cell: an impassable type that also blocks sight.
    static constexpr TTerrain c_UnknownTerrain = MakeTerrain(0, 0x40);

    CBaseMap(TUniqueID id, bool aiWorld);
    explicit CBaseMap(TElementSnapshot& kept);
    ~CBaseMap() override;

    // Each message carries one byte more than the attribute element's: this class's layer,
    // which writes nothing. Received bodies without that byte are refused.
    bool InitInstance(CMsg& msg) override;                  // 3
    bool UpdateInstance(CMsg& msg) override;                // 4
    CMsg* BuildCreatePrototypeMsg() override;               // 6
    CMsg* BuildAdditionalDataMsg() override;                // 7
    CMsg* BuildCreateInstanceMsg() override;                // 8
    CMsg* BuildUpdateInstanceMsg() override;                // 9
    bool InitPrototype(CMsg& msg) override;                 // 16
    bool InitAdditionalDataOfInstance(CMsg& msg) override;  // 17

    // Writes the 256 terrain words of a cached square (index dx * 16 + dy) and its highest
    // cell (the last of equal heights in that order). Other squares are refused.
    virtual void FillMapSquareCacheData(CRevPosHTSquare* square);  // 109
    // The lowest terrain type of a class; c_NoTerrainType (logged) for a class outside 0 to
    // 15, one the table does not hold, or a map without tables.
    virtual int32_t GetFirstTerrainTypeInEquivalenceClass(int32_t terrainClass) const;  // 110
    // The terrain word of a cell; false when the map does not know it (this class knows no
    // cell and answers c_UnknownTerrain). Every map that elements stand on overrides it.
    virtual bool GetTerrainAt(const CMapLocation& where, TTerrain& terrain);  // 111
    // Whether elements standing here accept movement commands; false in this class.
    virtual bool AllowsMovementCommands();  // 112

    // The cost of one step from a cell to its neighbour for a move type; c_ImpassableCost or
    // more means impassable.
    uint16_t GetMovementCost(TTerrain from, TTerrain to, bool diagonal, uint16_t moveType) const;

    // Points the map at table `table` of the repository (false, nothing changed, for a table
    // that does not exist).
    [[nodiscard]] bool UseMapTable(const CMapTableRepository& repository, int32_t table);
    void SetMovementTables(const TMovementCostTable* costs, const TTerrainEquivalenceTable* classes,
                           uint16_t heightCostFactor, uint16_t flyCost);
    uint16_t GetHeightCostFactor() const { return m_HeightCostFactor; }
    uint16_t GetFlyCost() const { return m_FlyCost; }
    const TMovementCostTable* GetMovementCostTable() const { return m_MovementCostTable; }
    const TTerrainEquivalenceTable* GetTerrainEquivalenceTable() const { return m_TerrainEquivalenceTable; }

    // Where the next class's part starts, counted from the end of the base element's part.
    static constexpr size_t GetCreatePrototypeOffset() { return CAttributeElement::GetCreatePrototypeOffset() + 1; }
    static constexpr size_t GetCreateInstanceOffset() { return CAttributeElement::GetCreateInstanceOffset() + 1; }
    static constexpr size_t GetUpdateInstanceOffset() { return CAttributeElement::GetUpdateInstanceOffset() + 1; }
    static constexpr size_t GetAdditionalDataOfInstanceOffset()
    {
        return CAttributeElement::GetAdditionalDataOfInstanceOffset() + 1;
    }

private:
    uint16_t m_HeightCostFactor = 0;  // sixteenths per unit climbed
    uint16_t m_FlyCost = 0;
    const TMovementCostTable* m_MovementCostTable = nullptr;              // not owned
    const TTerrainEquivalenceTable* m_TerrainEquivalenceTable = nullptr;  // not owned
};
