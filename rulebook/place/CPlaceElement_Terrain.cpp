/*
 * Stamps a place's terrain type into the main position hash, takes it out again, and supplies the
 * terrain of a place's interior. SetPosition drives the stamping: a live place that arrives on a
 * map ends in ApplyTerrainModification, and one moved across a map passes through
 * RemoveTerrainModification first. Both walk the cells between corners 0 and 3, change each cell
 * word under its square's lock and finish with TellTerrainChanged. Removal rebuilds a cell from
 * the map and from the other elements in the square, asked through GetModifiedTerrain. Separately,
 * BuildInteriorTerrain must fill the static table before GetTerrainAt can draw from it.
 */
#include <cstdint>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/map/CRevPosHT.h"
#include "bedrock/map/CRevPosHTCachedSquare.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/players/CPlayerElement.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/place/CPlaceElement.h"

TTerrain CPlaceElement::s_InteriorTerrain[c_InteriorVariants][c_InteriorSize][c_InteriorSize] = {};

namespace
{
// States up to and including 8 count as dead here, so 9 is the first state in which a place
// touches terrain.
constexpr int32_t c_LastDeadState = 8;
constexpr uint32_t c_TypeByte = 0xFF00u;
constexpr uint8_t c_InteriorHeight = 128;
constexpr uint32_t c_ImpassableType = 0x40u;

// Replaces byte 1 and keeps the other three, so height and upper half survive: 0x00010030 with
// type 0x40 gives 0x00014030.
TTerrain WithType(TTerrain terrain, uint8_t type)
{
    return (terrain & ~c_TypeByte) | (TTerrain(type) << 8);
}
}  // namespace

bool CPlaceElement::ModifiesTerrain() { return true; }

// True just for a place above the dead states whose own hash is the main one. A place kept in
// another hash, or in none, must leave the main cells alone. The null test on GetRevPos comes
// first because two null pointers would compare equal.
bool CPlaceElement::ChangesMainHash() const
{
    return CoreGlobals && GetRevPos() && GetRevPos() == static_cast<CRevPosHT*>(CoreGlobals->GetRevPosHT()) &&
           static_cast<int32_t>(GetElementState()) > c_LastDeadState;
}

// Lets another element's removal ask what this place does to a cell. Both corners are inclusive,
// and `terrain` stays untouched when the answer is false, so calls can be chained over one value.
bool CPlaceElement::GetModifiedTerrain(const CMapLocation& where, uint32_t& terrain)
{
    if (!ChangesMainHash())
        return false;
    const CMapLocation first = GetCorner(0);
    const CMapLocation last = GetCorner(3);
    if (where.Map != first.Map || where.x < first.x || where.x > last.x || where.y < first.y || where.y > last.y)
        return false;
    terrain = WithType(terrain, GetTerrainBelowPlace());
    return true;
}

void CPlaceElement::TellTerrainChanged()
{
    // Roles without a graphics core draw no terrain.
    CGraphicCore* graphics = CoreGlobals ? CoreGlobals->GetGraphicCore() : nullptr;
    if (!graphics)
        return;
    if (OccupiesSingleSquare())
    {
        graphics->TerrainChanged(GetPosition());
        return;
    }
    // A larger footprint is reported by its four corners, not cell by cell.
    for (int corner = 0; corner < 4; ++corner)
        graphics->TerrainChanged(GetCorner(corner));
}

void CPlaceElement::ApplyTerrainModification()
{
    const CMapLocation first = GetCorner(0);
    const CMapLocation last = GetCorner(3);
    if (!first.Map || !ChangesMainHash())
        return;
    GLog(lmContent, lsDebug8, "changing terrain from %d %d to %d %d becuase of %I64X \n", first.x, first.y, last.x,
         last.y, GetUniqueID());
    CRevPosHT* hash = GetRevPos();
    // Read once, so all cells of the footprint carry the same tick.
    const uint32_t stamp = hash->m_CurrentTick.load(std::memory_order_relaxed);
    const uint8_t type = GetTerrainBelowPlace();
    // 64-bit counters: a footprint at the edge of the coordinates must not wrap.
    for (int64_t x = first.x; x <= last.x; ++x)
        for (int64_t y = first.y; y <= last.y; ++y)
        {
            const CMapLocation cell(first.Map, static_cast<int32_t>(x), static_cast<int32_t>(y));
            auto* square = dynamic_cast<CRevPosHTCachedSquare*>(hash->GetSquare(cell, true));
            if (!square)
                continue;
            // The lock covers reading, changing and writing the word, so a change made under the
            // same lock cannot be lost in between. It is released at the end of each cell.
            CSquareLock lock(*square, c_TerrainLockCode);
            const TTerrain value = WithType(square->GetCellWord(cell), type);
            square->SetCellWord(cell, value);
            square->MarkModified(stamp);
            GLog(lmContent, lsDebug, "place add. Terrain at %x ^ %x changed to %d(h:%d)\n", cell.x, cell.y, TerrainType(value),
                 TerrainHeight(value));
        }
    TellTerrainChanged();
}

void CPlaceElement::RemoveTerrainModification()
{
    if (!ChangesMainHash())
        return;
    const CMapLocation first = GetCorner(0);
    const CMapLocation last = GetCorner(3);
    if (first.Map)
    {
        GLog(lmContent, lsDebug8, "Removing element - changing terrain from %d %d to %d %d becuase of %I64X \n",
             first.x, first.y, last.x, last.y, GetUniqueID());
        CRevPosHT* hash = GetRevPos();
        const uint32_t stamp = hash->m_CurrentTick.load(std::memory_order_relaxed);
        CBaseMap* map = ElementCast<CBaseMap>(first.Map);
        // Decides just whether a missing square is worth a log line; the cells are handled alike
        // for all owners.
        const bool mine = static_cast<CMapLocatedElement*>(CoreGlobals->GetClientPlayerElement()) == GetController();
        for (int64_t x = first.x; x <= last.x; ++x)
            for (int64_t y = first.y; y <= last.y; ++y)
            {
                const CMapLocation cell(first.Map, static_cast<int32_t>(x), static_cast<int32_t>(y));
                auto* square = dynamic_cast<CRevPosHTCachedSquare*>(hash->FindSquare(cell));
                if (!square)
                {
                    // Nothing to restore in a square nobody keeps; the client goes on.
                    if (mine)
                        LogRecoverable(lmContent, "Place %I64X finds no square under its cell %d,%d; skipped\n",
                                       GetUniqueID(), cell.x, cell.y);
                    continue;
                }
                CSquareLock lock(*square, c_TerrainLockCode);
                // The current word is the fallback: without a map object the rebuild starts from
                // what the cell already holds.
                TTerrain terrain = square->GetCellWord(cell);
                if (map)
                    (void)map->GetTerrainAt(cell, terrain);
                // Elements that still overlap the cell put their terrain back, in order of state
                // and then list position, so the last one to answer decides. This place may still
                // be in these lists, and without the `other != this` test it would stamp itself
                // again.
                for (uint32_t state = 0; state < _CORPOREAL_STATES_; ++state)
                    for (CMapLocatedElement* other : square->GetList(state))
                        if (other && other != this && other->ModifiesTerrain())
                            (void)other->GetModifiedTerrain(cell, terrain);
                // The cache's upper half holds its own sight stamps.
                const TTerrain value = (square->GetCellWord(cell) & 0xFFFF0000u) | (terrain & 0xFFFFu);
                square->SetCellWord(cell, value);
                square->MarkModified(stamp);
                GLog(lmContent, lsSevere, "place remove. Terrain at %d ^ %d changed to %d(h:%d)\n", cell.x, cell.y,
                     TerrainType(value), TerrainHeight(value));
            }
    }
    TellTerrainChanged();
}

void CPlaceElement::SetPosition(const CMapLocation& where)
{
    // A dead place moves like any fighting element and leaves the cells as they are.
    if (static_cast<int32_t>(GetElementState()) <= c_LastDeadState)
    {
        CFightingElement::SetPosition(where);
        return;
    }
    if (where == NULLPOINT)
    {
        CFightingElement::SetPosition(where);
        RemoveTerrainModification();
        return;
    }
    // A contained place is skipped here, since it stands inside something else and not on the
    // cells of its own footprint.
    if (GetOwnPosition().Map && !IsContained())
    {
        // Moved while on a map: the old cells get their terrain back first.
        GLog(lmContent, lsSevere, "Place %I64X moves on the map from %d,%d to %d,%d\n", GetUniqueID(),
             GetOwnPosition().x, GetOwnPosition().y, where.x, where.y);
        RemoveTerrainModification();
        // The hash does not teleport big elements: off the map, then on at the new place.
        CFightingElement::SetPosition(NULLPOINT);
    }
    CFightingElement::SetPosition(where);
    // Runs after the base call because the corners and the hash are read from the element's new
    // position.
    ApplyTerrainModification();
}

// Each variant receives the same pattern. Every fourth row and column forms a grid, and marks sit
// on its lines midway between crossings: (0,2) and (2,0) are marked, (0,0) and (2,2) are not. The
// mark is stored as 1 in byte 2.
bool CPlaceElement::BuildInteriorTerrain()
{
    for (auto& variant : s_InteriorTerrain)
        for (int32_t i = 0; i < c_InteriorSize; ++i)
            for (int32_t j = 0; j < c_InteriorSize; ++j)
            {
                const bool grid = i % 4 == 0 || j % 4 == 0;
                const bool mark = (i % 4 == 0 && j % 4 == 2) || (i % 4 == 2 && j % 4 == 0);
                variant[i][j] = MakeTerrain(0, grid ? 0xF0 : 0x30) | (TTerrain(mark ? 1 : 0) << 16);
            }
    return true;
}

bool CPlaceElement::GetTerrainAt(const CMapLocation& where, TTerrain& terrain)
{
    // The unique id picks the variant, so one place gets the same variant on every call.
    const uint32_t variant = static_cast<uint32_t>(GetUniqueID().Get64() % c_InteriorVariants);
    // Unsigned, so that a negative coordinate still gives a valid index; a signed remainder could
    // be negative.
    const uint32_t x = static_cast<uint32_t>(where.x);
    const uint32_t y = static_cast<uint32_t>(where.y);
    TTerrain cell = s_InteriorTerrain[variant][x % c_InteriorSize][y % c_InteriorSize];
    cell = (cell & 0x00FFFF00u) | c_InteriorHeight;
    // Wrapping 32-bit arithmetic, as the pattern has always been drawn.
    const uint32_t hash = (123u - 39u * x) * y - 131u * x;
    // Bit 8 of the hash picks which marked cells change type. At x = 2, y = 4 the hash is 45 * 4 -
    // 262 = -82, which wraps to 0xFFFFFFAE and has that bit set. A type of 0xF0 plus 0x40 is
    // 0x130, and the cast leaves 0x30.
    if (((cell >> 16) & 0xFF) == 1 && (hash & 0x100u) != 0)
    {
        // Added within byte 1: no carry into byte 2.
        const uint8_t type = static_cast<uint8_t>(TerrainType(cell) + c_ImpassableType);
        cell = WithType(cell, type);
    }
    terrain = cell;
    return true;
}

void CPlaceElement::SetConstantSiteTerrain(TTerrain& terrain)
{
    // Just byte 2 of the caller's value survives; the rest comes from the constant, whatever the
    // cell.
    terrain = (terrain & 0x00FF0000u) | MakeTerrain(50, 4);
}
