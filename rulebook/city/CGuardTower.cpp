/*
 * Scales a tower's strength from its prototype, level and upgrades, and draws its footprint and
 * four walls into the cached terrain of the squares around it. SetLevel works out the strength and
 * lets UpdateProjectile choose the first display bytes. GetModifiedTerrain tells what the tower
 * makes of a cell in its present state, MayHaveModified which cells it could have touched in
 * another. ApplyTerrainModification and RemoveTerrainModification use the two to write or rebuild
 * cells under the square's lock, and KillSelf and BeginConstruction call them around the base
 * class's change of state. Wall lengths come from the class file or the prototype message.
 */
#include "rulebook/city/CGuardTower.h"
#include <algorithm>
#include <climits>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/map/CRevPosHT.h"
#include "bedrock/map/CRevPosHTCachedSquare.h"
#include "bedrock/map/TMapTables.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "wirebus/CMsg.h"

CGuardTower::TConstants CGuardTower::s_Constants;

namespace
{
constexpr TElementState c_BuildingState = static_cast<TElementState>(psBuilding);
// Walls show only in states above this one; at 16 and below the tower changes just its footprint.
constexpr int32_t c_WallsState = 16;
constexpr uint8_t c_AreaDamageType = 4;
constexpr uint8_t c_AreaAttackType = 3;
// The fighting element's wire fields: range 4 bits, radius 3 bits, their sum within a square.
constexpr uint32_t c_MaxRadius = 7;
constexpr uint32_t c_MaxRangeAndRadius = 15;
constexpr uint32_t c_TypeByte = 0xFF00u;
constexpr int32_t c_SquareSize = 16;

// Wall lengths as the prototype message packs them: west, east, south, north nibbles.
constexpr CGuardTower::TWall c_NibbleOrder[CGuardTower::gwCount] = {CGuardTower::gwWest, CGuardTower::gwEast,
                                                                    CGuardTower::gwSouth, CGuardTower::gwNorth};
// ReadFromFile indexes these by TWall, so they must stay in the order of that enum. c_NibbleOrder
// holds the order of the wire, which starts with west.
const char* const c_WallKeys[CGuardTower::gwCount] = {"EastWallLength", "WestWallLength", "SouthWallLength",
                                                      "NorthWallLength"};

bool IsAttackCommand(uint16_t command)
{
    return command == fcAttackElement || command == fcAttackPosition || command == fcAttackAbsPosition;
}

// Replaces bits 8 to 15 and keeps the others: 0x1234 with type 5 gives 0x0534.
uint32_t WithType(uint32_t terrain, uint8_t type)
{
    return (terrain & ~c_TypeByte) | (uint32_t(type) << 8);
}
}  // namespace

CGuardTower::CGuardTower(TUniqueID id, bool aiWorld) : CIndustryBuilding(id, aiWorld)
{
    SetType(c_ElementType);
}

CGuardTower::CGuardTower(TElementSnapshot& kept) : CIndustryBuilding(kept)
{
    SetType(c_ElementType);
}

CGuardTower::~CGuardTower() = default;

bool CGuardTower::IsDerivedIndustryBuilding()
{
    return false;
}

// ---- Layers ----

bool CGuardTower::InitInstance(CMsg& msg)
{
    // The server's message: one that ends before the damage changes nothing.
    const uint8_t* part = GetContentInstancePart(msg, c_DamageAt, 2, "guard tower", GetUniqueID());
    if (!part || !CIndustryBuilding::InitInstance(msg))
        return false;
    CByteReader reader(part, 2);
    int16_t damage = 0;
    (void)reader.ReadI16(damage);
    // Set after the base has taken the message, as the damage here is this class's own field.
    // UpdateProjectile comes last because it chooses by the attack radius.
    SetAttackDamage(damage);
    UpdateProjectile();
    return true;
}

CMsg* CGuardTower::BuildCreatePrototypeMsg()
{
    // The two extra bytes are the packed wall lengths that CreatePrototypeMessage fills in.
    return BuildPrototypeWithExtra(2);
}

CMsg* CGuardTower::BuildAdditionalDataMsg()
{
    return WithElementMsgLength(CIndustryBuilding::BuildAdditionalDataMsg(), c_AdditionalLength);
}

CMsg* CGuardTower::BuildCreateInstanceMsg()
{
    CMsg* msg = BuildInstanceWithExtra(c_InstanceEnd - c_DamageAt);
    if (!msg)
        return nullptr;
    // The base build has made room from c_DamageAt up to c_InstanceEnd; the damage goes to the
    // same place where InitInstance looks for it.
    uint8_t* part = GetContentInstanceRoom(*msg, c_DamageAt, 2, "guard tower", GetUniqueID());
    if (!part)
        return FinishElementMsg(msg, false, 0);
    CByteWriter writer(part, 2);
    (void)writer.WriteI16(GetAttackDamage());
    return msg;
}

CMsg* CGuardTower::BuildUpdateInstanceMsg()
{
    return WithElementMsgLength(CIndustryBuilding::BuildUpdateInstanceMsg(), c_UpdateLength);
}

// Both kinds of copy take the wall lengths whole, so a wall above 15 survives a copy though not
// the prototype message. A source that is no tower leaves the walls as they are. `other` stays
// locked until its lengths have been read too.
void CGuardTower::CopyTowerFrom(CMapLocatedElement& other, bool state)
{
    other.Lock();
    if (state)
        CIndustryBuilding::CopyStateFrom(other);
    else
        CIndustryBuilding::CopyInstanceFrom(other);
    if (auto* tower = dynamic_cast<CGuardTower*>(ContentCopySource<CPlaceElement>(*this, other)))
        for (int32_t wall = 0; wall < gwCount; ++wall)
            SetWallLength(TWall(wall), tower->GetWallLength(TWall(wall)));
    other.Unlock();
}

void CGuardTower::CopyStateFrom(CMapLocatedElement& other)
{
    CopyTowerFrom(other, true);
}

void CGuardTower::CopyInstanceFrom(CMapLocatedElement& other)
{
    CopyTowerFrom(other, false);
}

bool CGuardTower::CreatePrototypeMessage(CMsg& msg)
{
    if (!CIndustryBuilding::CreatePrototypeMessage(msg))
        return false;
    // Each of the two bytes holds a pair from c_NibbleOrder, the first wall in the low half: west
    // 3 and east 5 give 0x53, and the second byte does the same for south and north. A wall of 18
    // travels as 2.
    uint8_t* part = GetContentPrototypePart(msg, c_PrototypePartStart + 3, 2, false, "guard tower", GetUniqueID());
    if (!part)
        return false;
    // Longer walls travel as their low four bits; the class keeps the whole length.
    for (int32_t i = 0; i < 2; ++i)
        part[i] = static_cast<uint8_t>((GetWallLength(c_NibbleOrder[2 * i]) & 0x0F) |
                                       ((GetWallLength(c_NibbleOrder[2 * i + 1]) & 0x0F) << 4));
    return true;
}

bool CGuardTower::InitPrototype(CMsg& msg)
{
    const uint8_t* part = GetContentPrototypePart(msg, c_PrototypePartStart + 3, 2, true, "guard tower", GetUniqueID());
    // The part is looked up first, so a message without it is refused before the base takes
    // anything from it.
    if (!part || !CIndustryBuilding::InitPrototype(msg))
        return false;
    for (int32_t i = 0; i < 2; ++i)
    {
        // Undoes the packing: 0x53 gives west 3 and east 5. Lengths that arrive this way lie
        // between 0 and 15.
        SetWallLength(c_NibbleOrder[2 * i], part[i] & 0x0F);
        SetWallLength(c_NibbleOrder[2 * i + 1], part[i] >> 4);
    }
    return true;
}

// ---- Files ----

bool CGuardTower::ReadFromFile(const char* fileName)
{
    if (!CIndustryBuilding::ReadFromFile(fileName))
        return false;
    // A length is kept in one byte, so the clamp comes before the cast: 300 becomes 255 instead of
    // wrapping to 44, and -4 becomes 0.
    for (int32_t wall = 0; wall < gwCount; ++wall)
        SetWallLength(TWall(wall),
                      static_cast<uint8_t>(std::clamp(ReadRequiredNumber(c_ClassSection, c_WallKeys[wall], fileName), 0, 255)));
    return true;
}

bool CGuardTower::ReadConstantsFromFile(const char* fileName)
{
    if (!CIndustryBuilding::ReadConstantsFromFile(fileName))
        return false;
    struct TKey
    {
        const char* m_Key;
        int32_t* m_Value;
    };
    TConstants& c = s_Constants;
    // The keys are looked up exactly as spelled here, so a change of spelling has to be made in
    // the data file as well.
    const TKey keys[] = {
        {"Life Per Upgrade", &c.m_LifePerUpgrade},
        {"Damage Per Upgrade", &c.m_DamagePerUpgrade},
        {"Life Per Level", &c.m_LifePerLevel},
        {"Damage Per Level", &c.m_DamagePerLevel},
        {"Defense Per Level", &c.m_DefensePerLevel},
        {"Attack Per Level", &c.m_AttackPerLevel},
        {"Raduis Projectile", &c.m_RadiusProjectile[0]},
        {"Radius Explosion", &c.m_RadiusProjectile[1]},
        {"Radius Projectile Flight Speed", &c.m_RadiusProjectile[2]},
        {"Radius Projectile Flight Type", &c.m_RadiusProjectile[3]},
    };
    for (const TKey& key : keys)
    {
        // The default of -1 lets one test catch both a missing key and a negative number; 0 is
        // allowed.
        const int32_t value = GetElementInt(c_ConstantsSection, key.m_Key, -1, fileName, false);
        if (value < 0)
            GLog(lmContentCity, lsCrash, "%s: [%s] \"%s\" is missing or below 0 (GuardTower)\n", fileName,
                 c_ConstantsSection, key.m_Key);
        QV_ASSERT_TEXT(value >= 0, "value>=0", lmContentCity);
        *key.m_Value = value;
    }
    return true;
}

bool CGuardTower::RegisterMMIResources(const char* fileName)
{
    return CIndustryBuilding::RegisterMMIResources(fileName);
}

// ---- Level ----

void CGuardTower::UpdateProjectile()
{
    uint8_t bytes[c_DisplayBytes] = {};
    // The whole array is copied first because only the first four bytes are replaced; the others
    // must go back unchanged.
    std::copy(GetDisplayBytes(), GetDisplayBytes() + c_DisplayBytes, bytes);
    // With a radius the four bytes come from the class constants, without one from the prototype.
    // That second branch also undoes the first when a radius drops back to 0. With neither a
    // radius nor a prototype, nothing changes.
    if (GetAttackRadius() != 0)
    {
        for (int32_t i = 0; i < 4; ++i)
            bytes[i] = static_cast<uint8_t>(s_Constants.m_RadiusProjectile[i]);
    }
    else if (auto* prototype = ElementCast<CFightingElement>(GetPrototypeElement()))
        std::copy(prototype->GetDisplayBytes(), prototype->GetDisplayBytes() + 4, bytes);
    else
        return;
    SetDisplayBytes(bytes);
}

// Computes each strength value afresh from the prototype, so repeated calls do not add up. `value`
// packs the upgrades: bits 0-2 life, 3-5 attack, 6-8 defense, 9-11 damage, 12-13 range, 14-15
// radius. For example 0x1002 means two life upgrades and one of range.
void CGuardTower::SetLevel(int level, int value)
{
    auto* prototype = ElementCast<CFightingElement>(GetPrototypeElement());
    if (!prototype)
    {
        // Nothing to scale from: the level is kept, the strength stays as it is.
        LogRecoverable(lmContentCity, "GuardTower %I64X has no prototype of subtype %d; its strength is kept\n",
                       GetUniqueID(), int32_t{GetSubType()});
        CIndustryBuilding::SetLevel(level, value);
        return;
    }
    const TConstants& c = s_Constants;
    // Read now for the log line below, before the base SetLevel is called.
    const int32_t before = GetLevel();
    SetShortAttributeLong(6, value);
    const uint32_t mask = static_cast<uint32_t>(value);
    const uint32_t l = static_cast<uint32_t>(level);

    const int32_t oldMax = GetMaxLife();
    // Levels add first and upgrades then add a percentage of that sum. With 20 per level, level 3
    // and a prototype of 100 the sum is 160; two upgrades of 10 percent add 32 and give 192. The
    // unsigned types make an overflow wrap instead of being undefined.
    uint32_t life = static_cast<uint32_t>(c.m_LifePerLevel) * l + static_cast<uint32_t>(int32_t{prototype->GetMaxLife()});
    life += ((mask & 7) * static_cast<uint32_t>(c.m_LifePerUpgrade) * life) / 100;
    SetMaxLife(static_cast<int16_t>(life));
    // A living tower gains or loses as much life as its maximum did: 40 of 100 becomes 100 of 160.
    // The floor of 1 keeps a lower maximum from killing it, and a tower at 0 is not revived.
    if (GetLife() > 0)
        SetLife(static_cast<int16_t>(std::max<int32_t>(GetLife() + (GetMaxLife() - oldMax), 1)));

    // A tower being built has no attack or damage; its defense, range and radius are set all the
    // same. A call in another state works out the two missing values.
    if (GetElementState() == c_BuildingState)
    {
        SetAttack(0);
        SetAttackDamage(0);
    }
    else
    {
        uint32_t damage = static_cast<uint32_t>(c.m_DamagePerLevel) * l +
                          static_cast<uint32_t>(int32_t{prototype->GetAttackDamage()});
        // Same rule as for life: a sum of 20 with one upgrade of 25 percent becomes 25.
        damage += (((mask >> 9) & 7) * static_cast<uint32_t>(c.m_DamagePerUpgrade) * damage) / 100;
        SetAttackDamage(static_cast<int16_t>(damage));
        // Attack upgrades add one point each, not a percentage; defense below works the same way.
        SetAttack(static_cast<uint8_t>(static_cast<uint32_t>(c.m_AttackPerLevel) * l + ((mask >> 3) & 7) +
                                       prototype->GetAttack()));
    }
    SetDefense(static_cast<uint8_t>(static_cast<uint32_t>(c.m_DefensePerLevel) * l + ((mask >> 6) & 7) +
                                    prototype->GetDefense()));

    // Upgrades stop where the fighting element's wire fields end.
    const uint32_t radius = std::min<uint32_t>(((mask >> 14) & 3) + prototype->GetAttackRadius(), c_MaxRadius);
    // The radius is settled first and the range gets what is left of 15: with radius 3, a range of
    // 14 is cut to 12.
    const uint32_t range =
        std::min<uint32_t>(((mask >> 12) & 3) + prototype->GetAttackRange(), c_MaxRangeAndRadius - radius);
    SetAttackRadius(static_cast<uint8_t>(radius));
    SetAttackRange(static_cast<uint8_t>(range));
    // Compared after the cap, so an upgrade that could not raise the radius keeps the prototype's
    // types. A radius that did grow turns the attack into an area attack.
    if (radius == prototype->GetAttackRadius())
    {
        SetDamageType(prototype->GetDamageType());
        SetAttackType(prototype->GetAttackType());
    }
    else
    {
        SetDamageType(c_AreaDamageType);
        SetAttackType(c_AreaAttackType);
    }
    // An attack order already being carried out holds its own copy of the range, which has to
    // follow the new one.
    if (IsAttackCommand(GetLastRecv()))
        GetWalkLoopData().m_DestRange = static_cast<uint8_t>(range);

    GLog(lmContentCity, lsStrongDebug,
         "GuardTower %I64XChanged Level from %d to %d (extra %X)MaxHP/HP (%d,%d) range/radius/dam %d/%d/%d,Att/def "
         "(%d/%d)\n",
         GetUniqueID(), before, level, mask, int32_t{GetMaxLife()}, int32_t{GetLife()}, int32_t{GetAttackRange()},
         int32_t{GetAttackRadius()}, int32_t{GetAttackDamage()}, int32_t{GetAttack()}, int32_t{GetDefense()});
    CIndustryBuilding::SetLevel(level, value);
    // Needs the attack radius set above, and runs after the base SetLevel so that its choice of
    // the four bytes is the last one made here.
    UpdateProjectile();
}

// ---- Terrain ----

bool CGuardTower::GetModifiedTerrain(const CMapLocation& where, uint32_t& terrain)
{
    // On a false return `terrain` is untouched, so callers can pass in the present value and
    // ignore the result.
    if (!ChangesMainHash())
        return false;
    // Corner 0 is taken as the lowest x and y and corner 3 as the highest; a null map there means
    // there is nothing to change.
    const CMapLocation first = GetCorner(0);
    const CMapLocation last = GetCorner(3);
    if (!first.Map || where.Map != first.Map)
        return false;
    const uint8_t type = GetTerrainBelowPlace();
    // The footprint counts in whatever state the tower is; only the walls below depend on it.
    if (where.x >= first.x && where.x <= last.x && where.y >= first.y && where.y <= last.y)
    {
        terrain = WithType(terrain, type);
        return true;
    }
    if (static_cast<int32_t>(GetElementState()) <= c_WallsState)
        return false;
    const CMapLocation& at = GetPosition();
    // 64-bit sums: a wall at the edge of the coordinates must not wrap.
    const int64_t x = where.x, y = where.y;
    const int64_t east = GetWallLength(gwEast), west = GetWallLength(gwWest);
    const int64_t south = GetWallLength(gwSouth), north = GetWallLength(gwNorth);
    // A wall starts just outside the footprint and runs in line with the tower's position. With
    // last.x at 100 and an east length of 3 it covers x 101 to 103 in the row at.y. A length of 0
    // means no wall on that side.
    const bool wall = (y == at.y && east && x > last.x && x <= last.x + east) ||
                      (y == at.y && west && x >= first.x - west && x < first.x) ||
                      (x == at.x && south && y > last.y && y <= last.y + south) ||
                      (x == at.x && north && y >= first.y - north && y < first.y);
    if (!wall)
        return false;
    terrain = WithType(terrain, static_cast<uint8_t>(type | c_WallBit));
    return true;
}

// Covers at least the cells GetModifiedTerrain can change, so that old walls are found again. The
// map is not compared: `where` must lie on the tower's own map.
bool CGuardTower::MayHaveModified(const CMapLocation& where)
{
    const CMapLocation first = GetCorner(0);
    const CMapLocation last = GetCorner(3);
    const CMapLocation& at = GetPosition();
    const int64_t x = where.x, y = where.y;
    if (x >= first.x && x <= last.x && y >= first.y && y <= last.y)
        return true;
    // The walls at their full length, whatever the state: a state change may have hidden them.
    return (y == at.y && x >= first.x - GetWallLength(gwWest) && x <= last.x + GetWallLength(gwEast)) ||
           (x == at.x && y >= first.y - GetWallLength(gwNorth) && y <= last.y + GetWallLength(gwSouth));
}

// Null when the tower is not in the position hash, spans several squares, or stands on a square
// that is absent or not a cached one. `operation` only names the caller in the log.
CRevPosHTCachedSquare* CGuardTower::TowerSquare(const char* operation)
{
    if (!IsInRevPos())
        return nullptr;
    // Position and size come from the server: a tower over several squares is not ours to draw.
    if (!OccupiesSingleSquare())
    {
        LogRecoverable(lmContentCity, "GuardTower %I64X spans several squares; %s skipped\n", GetUniqueID(),
                       operation);
        return nullptr;
    }
    return dynamic_cast<CRevPosHTCachedSquare*>(GetRevPos()->FindSquare(GetPosition()));
}

void CGuardTower::TellTowerTerrainChanged()
{
    if (CGraphicCore* graphics = CoreGlobals ? CoreGlobals->GetGraphicCore() : nullptr)
        graphics->TerrainChanged(GetPosition());
}

void CGuardTower::ApplyTerrainModification()
{
    if (!ChangesMainHash())
        return;
    CRevPosHTCachedSquare* square = TowerSquare("ApplyTerrainModification");
    if (!square)
        return;
    const uint32_t stamp = GetRevPos()->m_CurrentTick.load(std::memory_order_relaxed);
    const CMapLocation origin = square->GetSquareLocation();
    {
        // The renderer reads the cache on the graphics thread.
        CSquareLock lock(*square, c_TerrainLockCode);
        for (int32_t dx = 0; dx < c_SquareSize; ++dx)
            for (int32_t dy = 0; dy < c_SquareSize; ++dy)
            {
                const CMapLocation cell = origin.Offset(dx, dy);
                // The present word is the starting value, so the bits outside the type byte go
                // back as they were.
                uint32_t word = square->GetCellWord(cell);
                if (!GetModifiedTerrain(cell, word))
                    continue;
                square->SetCellWord(cell, word);
                square->MarkModified(stamp);
                GLog(lmContent, lsDebug2, "place add. Terrain at %x ^ %x changed to %d(h:%d)\n", cell.x, cell.y,
                     TerrainType(word), TerrainHeight(word));
            }
    }
    // Called after the lock above has been released, because it locks the squares itself, the
    // tower's own among them. It also draws the walls that reach past the square's edge.
    RefreshSquaresAround(true);
    TellTowerTerrainChanged();
}

void CGuardTower::RefreshSquaresAround(bool withSelf)
{
    const CMapLocation& at = GetPosition();
    CRevPosHT* hash = GetRevPos();
    if (!at.Map || !hash)
        return;
    CBaseMap* map = ElementCast<CBaseMap>(at.Map);
    const uint32_t stamp = hash->m_CurrentTick.load(std::memory_order_relaxed);
    CGraphicCore* graphics = CoreGlobals ? CoreGlobals->GetGraphicCore() : nullptr;
    // Clears the low four bits to get the square's origin: x 37 gives 32.
    const CMapLocation own(at.Map, at.x & ~(c_SquareSize - 1), at.y & ~(c_SquareSize - 1));
    for (int32_t sx = -1; sx <= 1; ++sx)
        for (int32_t sy = -1; sy <= 1; ++sy)
        {
            // Worked out in 64 bits so that squares beyond either end of the coordinates are
            // skipped: an origin at 0 has a neighbour at -16, which is passed over.
            const int64_t x0 = int64_t(own.x) + sx * c_SquareSize, y0 = int64_t(own.y) + sy * c_SquareSize;
            if (x0 < 0 || y0 < 0 || x0 > INT32_MAX - c_SquareSize || y0 > INT32_MAX - c_SquareSize)
                continue;
            const CMapLocation origin(at.Map, int32_t(x0), int32_t(y0));
            auto* square = dynamic_cast<CRevPosHTCachedSquare*>(hash->FindSquare(origin));
            if (!square)
                continue;
            bool changed = false;
            {
                CSquareLock lock(*square, c_TerrainLockCode);
                for (int32_t dx = 0; dx < c_SquareSize; ++dx)
                    for (int32_t dy = 0; dy < c_SquareSize; ++dy)
                    {
                        const CMapLocation cell = origin.Offset(dx, dy);
                        if (!MayHaveModified(cell))
                            continue;
                        const uint32_t before = square->GetCellWord(cell);
                        // Builds the cell up again in layers: the cached word, the map's own
                        // terrain over it, then the other modifiers in this square. The tower goes
                        // last, and only when `withSelf` is set; leaving it out is what erases it.
                        TTerrain terrain = before;
                        if (map)
                            (void)map->GetTerrainAt(cell, terrain);
                        for (uint32_t state = 0; state < _CORPOREAL_STATES_; ++state)
                            for (CMapLocatedElement* other : square->GetList(state))
                                if (other && other != this && other->ModifiesTerrain())
                                    (void)other->GetModifiedTerrain(cell, terrain);
                        if (withSelf)
                            (void)GetModifiedTerrain(cell, terrain);
                        // The cache's upper half holds its own sight stamps.
                        const uint32_t after = (before & 0xFFFF0000u) | (terrain & 0xFFFFu);
                        // Unchanged cells are not written, so a square with no real change is
                        // neither marked nor reported to the graphics.
                        if (after == before)
                            continue;
                        square->SetCellWord(cell, after);
                        changed = true;
                    }
                if (changed)
                    square->MarkModified(stamp);
            }
            // The tower's own square is told by the caller.
            if (changed && graphics && (sx != 0 || sy != 0))
                graphics->TerrainChanged(origin);
        }
}

void CGuardTower::RemoveTerrainModification()
{
    if (!ChangesMainHash())
        return;
    // The tower's own square is rebuilt from the map and the other modifiers, without this tower.
    // The lock lives only in this block and is gone before RefreshSquaresAround takes its own.
    if (CRevPosHTCachedSquare* square = TowerSquare("RemoveTerrainModification"))
    {
        const uint32_t stamp = GetRevPos()->m_CurrentTick.load(std::memory_order_relaxed);
        const CMapLocation origin = square->GetSquareLocation();
        CBaseMap* map = ElementCast<CBaseMap>(origin.Map);
        CSquareLock lock(*square, c_TerrainLockCode);
        for (int32_t dx = 0; dx < c_SquareSize; ++dx)
            for (int32_t dy = 0; dy < c_SquareSize; ++dy)
            {
                const CMapLocation cell = origin.Offset(dx, dy);
                // The other cells hold what the map and the other modifiers gave them.
                if (!MayHaveModified(cell))
                    continue;
                // Without a map the cached word stays the base for the other modifiers.
                TTerrain terrain = square->GetCellWord(cell);
                if (map)
                    (void)map->GetTerrainAt(cell, terrain);
                for (uint32_t state = 0; state < _CORPOREAL_STATES_; ++state)
                    for (CMapLocatedElement* other : square->GetList(state))
                        if (other && other != this && other->ModifiesTerrain())
                            (void)other->GetModifiedTerrain(cell, terrain);
                // The cache's upper half holds its own sight stamps.
                square->SetCellWord(cell, (square->GetCellWord(cell) & 0xFFFF0000u) | (terrain & 0xFFFFu));
            }
        square->MarkModified(stamp);
    }
    // Walls that reached into the squares around go with the tower too.
    if (IsInRevPos() && OccupiesSingleSquare())
        RefreshSquaresAround(false);
    // Told even if no square was rebuilt; RefreshSquaresAround leaves the tower's own square to
    // its caller.
    TellTowerTerrainChanged();
}

// ---- Life ----

void CGuardTower::KillSelf()
{
    if (IsOuterBuilding())
    {
        // The flag is the server's: such a tower dies as any industry building.
        LogRecoverable(lmContentCity, "GuardTower %I64X dies as an outer building\n", GetUniqueID());
        CIndustryBuilding::KillSelf();
        return;
    }
    // The terrain is cleared before the base changes the tower and applied again afterwards, so
    // the cells show what the new state gives: the footprint in either case, the walls only above
    // state 16.
    RemoveTerrainModification();
    CIndustryBuilding::KillSelf();
    ApplyTerrainModification();
}

void CGuardTower::BeginConstruction()
{
    // The base goes first because ApplyTerrainModification reads the state to decide about the
    // walls.
    CIndustryBuilding::BeginConstruction();
    ApplyTerrainModification();
}

void CGuardTower::TurnToPlaceholder()
{
    CIndustryBuilding::TurnToPlaceholder();
}
