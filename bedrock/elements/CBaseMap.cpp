/*
 * Prices single steps between cells, copies terrain words into cached squares, and checks map
 * messages before the attribute element reads them. SetMovementTables or UseMapTable supplies the
 * tables and constants that GetMovementCost and GetFirstTerrainTypeInEquivalenceClass read later.
 * FillMapSquareCacheData takes its cells from the virtual GetTerrainAt, so a derived map changes
 * the cache contents by overriding that method. The receiving methods test the body length before
 * handing the message on, and the building ones add the byte those tests count in.
 */
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/elements/ClassLayerByte.h"
#include <algorithm>
#include "bedrock/map/CMapTableRepository.h"
#include "bedrock/map/CRevPosHTCachedSquare.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/Assert.h"
#include "wirebus/CMsg.h"
#include "bedrock/messages/MsgReaders.h"

CBaseMap::CBaseMap(TUniqueID id, bool aiWorld) : CAttributeElement(id, aiWorld) { SetType(c_ElementType); }

// The tables and both constants are not taken from the snapshot: they start null and 0, so a
// rebuilt map needs SetMovementTables or UseMapTable again before ground steps can be priced.
CBaseMap::CBaseMap(TElementSnapshot& kept) : CAttributeElement(kept) {}

CBaseMap::~CBaseMap() = default;

void CBaseMap::SetMovementTables(const TMovementCostTable* costs, const TTerrainEquivalenceTable* classes,
                                 uint16_t heightCostFactor, uint16_t flyCost)
{
    m_MovementCostTable = costs;
    m_TerrainEquivalenceTable = classes;
    m_HeightCostFactor = heightCostFactor;
    m_FlyCost = flyCost;
}

bool CBaseMap::UseMapTable(const CMapTableRepository& repository, int32_t table)
{
    const TMovementCostTable* costs = repository.GetCostTable(table);
    const TTerrainEquivalenceTable* classes = repository.GetEquivalenceTable(table);
    // Both tables are looked up before anything is assigned, so a failed call leaves the earlier
    // pair in use.
    if (!costs || !classes)
        return false;
    // The map keeps the two constants as 16-bit values.
    SetMovementTables(costs, classes, static_cast<uint16_t>(repository.GetChangingHeightCost(table)),
                      static_cast<uint16_t>(repository.GetFlyCost(table)));
    return true;
}

uint16_t CBaseMap::GetMovementCost(TTerrain from, TTerrain to, bool diagonal, uint16_t moveType) const
{
    // Flying is tested first: its flat cost ignores terrain, climb and diagonal, and needs no
    // table.
    if (moveType & c_FlyingMoveType)
        return m_FlyCost;
    if (!m_MovementCostTable)
        return c_ImpassableCost;
    const TMovementCostEntry& row = (*m_MovementCostTable)[TerrainType(to)];
    // Entry is refused only when the terrain type changes, so something already on a forbidden
    // type can still move within it.
    if (TerrainType(from) != TerrainType(to) && (moveType & row.m_EntryForbiddingMask) != 0)
        return c_ImpassableCost;
    uint32_t cost = (moveType & row.m_AlternativeCostMask) != 0 ? row.m_AlternativeCost : row.m_Cost;
    // Any impassable value stays as it is: the surcharges below must not wrap it into a cheap step.
    if (cost >= c_ImpassableCost)
        return static_cast<uint16_t>(cost);
    // Only climbing costs extra, and the climb is capped at half the step's cost. With cost 10, a
    // rise of 3 and factor 32, climb is 96 >> 4 = 6, so the cost becomes min(15, 16) = 15; a
    // diagonal step then makes it 15 + 7 = 22.
    if (TerrainHeight(to) > TerrainHeight(from))
    {
        const uint32_t rise = uint32_t(TerrainHeight(to) - TerrainHeight(from));
        const uint16_t climb = static_cast<uint16_t>((rise * m_HeightCostFactor) >> 4);
        cost = std::min(cost + cost / 2, cost + climb);
    }
    if (diagonal)
        cost += cost / 2;
    // A table cost of 0 would otherwise make a free step.
    return static_cast<uint16_t>(std::max<uint32_t>(cost, 1));
}

int32_t CBaseMap::GetFirstTerrainTypeInEquivalenceClass(int32_t terrainClass) const
{
    if (terrainClass < 0 || terrainClass >= _MAX_TERRAIN_TYPE_FAMILY_ || !m_TerrainEquivalenceTable)
    {
        GLog(lmCore, lsSevere, "Map %I64X refused terrain class %d (classes 0 to %d, table %s)\n", GetUniqueID(),
             terrainClass, _MAX_TERRAIN_TYPE_FAMILY_ - 1, m_TerrainEquivalenceTable ? "set" : "missing");
        return c_NoTerrainType;
    }
    const TTerrainEquivalenceEntry& entry = (*m_TerrainEquivalenceTable)[terrainClass];
    // A slot counts as filled only if it records its own index: slot 5 holding class 0 means that
    // no terrain type has class 5.
    if (entry.TerrainEquivalenceClass != terrainClass)
    {
        GLog(lmCore, lsSevere, "Map %I64X: no terrain type has class %d\n", GetUniqueID(), terrainClass);
        return c_NoTerrainType;
    }
    return entry.FirstTerrainType;
}

bool CBaseMap::GetTerrainAt(const CMapLocation& where, TTerrain& terrain)
{
    (void)where;
    terrain = c_UnknownTerrain;
    return false;
}

bool CBaseMap::AllowsMovementCommands() { return false; }

void CBaseMap::FillMapSquareCacheData(CRevPosHTSquare* square)
{
    CRevPosHTCachedSquare* cached = dynamic_cast<CRevPosHTCachedSquare*>(square);
    if (!cached)
    {
        GLog(lmCore, lsSevere, "Map %I64X asked to fill a square without a terrain cache\n", GetUniqueID());
        return;
    }
    const CMapLocation first = cached->GetSquareLocation();
    CMapLocation highest = first;
    uint32_t highestHeight = 0;
    int32_t unknown = 0;
    for (int32_t dx = 0; dx < _SIZE_OF_SQUARE_; ++dx)
        for (int32_t dy = 0; dy < _SIZE_OF_SQUARE_; ++dy)
        {
            const CMapLocation cell = first.Offset(dx, dy);
            // Preset so that an override returning false without writing still leaves the cell the
            // unknown terrain word.
            TTerrain terrain = c_UnknownTerrain;
            if (!GetTerrainAt(cell, terrain))
                ++unknown;
            cached->SetCellWord(cell, terrain);
            // Starting from height 0 with >=, the first cell always qualifies, and on flat ground
            // the last one visited wins.
            if (TerrainHeight(terrain) >= highestHeight)
            {
                highestHeight = TerrainHeight(terrain);
                highest = cell;
            }
        }
    cached->SetHighestPoint(highest, highestHeight);
    if (unknown != 0)
        GLog(lmCore, lsSevere, "Map %I64X knows no terrain at %d cells of the square at (%d,%d); they are impassable\n",
             GetUniqueID(), unknown, first.x, first.y);
}

bool CBaseMap::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    // The length test needs the size of the base part, so that part is parsed first; || keeps this
    // order.
    if (!ParseElementMsg(msg, part, GetUniqueID()) ||
        !BodyHolds(msg, part.GetSize() + GetCreatePrototypeOffset(), lmCore, GetUniqueID(), "Create Prototype", "map"))
        return false;
    return CAttributeElement::InitPrototype(msg);
}

bool CBaseMap::InitInstance(CMsg& msg)
{
    TCreateInstanceBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()) ||
        !BodyHolds(msg, part.GetElementSpecificData() + GetCreateInstanceOffset(), lmCore, GetUniqueID(), "Create Instance", "map"))
        return false;
    return CAttributeElement::InitInstance(msg);
}

bool CBaseMap::UpdateInstance(CMsg& msg)
{
    // The base part has a fixed length here, so no parse is needed before the test.
    if (!BodyHolds(msg, TUpdateInstanceBase::c_BaseElementLength + GetUpdateInstanceOffset(), lmCore, GetUniqueID(), "Update Instance", "map"))
        return false;
    return CAttributeElement::UpdateInstance(msg);
}

bool CBaseMap::InitAdditionalDataOfInstance(CMsg& msg)
{
    if (!BodyHolds(msg, TAdditionalDataBase::c_BaseElementLength + GetAdditionalDataOfInstanceOffset(), lmCore, GetUniqueID(), "Additional Data", "map"))
        return false;
    return CAttributeElement::InitAdditionalDataOfInstance(msg);
}

CMsg* CBaseMap::BuildCreatePrototypeMsg()
{
    return AddClassLayerByte(CAttributeElement::BuildCreatePrototypeMsg());
}

CMsg* CBaseMap::BuildAdditionalDataMsg()
{
    return AddClassLayerByte(CAttributeElement::BuildAdditionalDataMsg());
}

CMsg* CBaseMap::BuildCreateInstanceMsg()
{
    return AddClassLayerByte(CAttributeElement::BuildCreateInstanceMsg());
}

CMsg* CBaseMap::BuildUpdateInstanceMsg()
{
    return AddClassLayerByte(CAttributeElement::BuildUpdateInstanceMsg());
}
