/*
 * Keeps a hashed grid of county blocks and answers which county, cities and monsters belong to a
 * location. A location is walked out of containers and inner maps to the world map, its
 * coordinates are shifted down to a block, and the masked block numbers pick the bucket to search.
 * Registering a county and adding a player both find or create the block's entry, so either may
 * come first. The private lookups take no lock; the public methods calling them hold m_Lock.
 */
#include "rulebook/world/CRegionalSystem.h"
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <new>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CBasicPlayer.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/players/CCountyPlayer.h"
#include "rulebook/world/CPregenWorldMap.h"

namespace
{
// Without CoreGlobals the default is used. The upper bound limits the grid to 4096 x 4096, or
// 16,777,216, buckets.
int32_t ReadLogSize(const char* key, int32_t defaultValue)
{
    const int32_t value =
        CoreGlobals ? CoreGlobals->GetConfigInt("REGION GLOBALS", key, defaultValue, CRegionalSystem::c_RegionFile)
                    : defaultValue;
    if (value < 0 || value > CRegionalSystem::c_MaxLogSize)
        GLog(lmContent, lsCrash, "%s: [REGION GLOBALS] \"%s\" is %d; it must lie in 0..%d\n",
             CRegionalSystem::c_RegionFile, key, value, CRegionalSystem::c_MaxLogSize);
    QV_ASSERT_TEXT(value >= 0 && value <= CRegionalSystem::c_MaxLogSize, "log size within 0..12", lmContent);
    return value;
}
}  // namespace

CRegionalSystem::CRegionalSystem()
{
    CCriticalSectionLock lock(m_Lock);
    m_RowLogSize = ReadLogSize("RowLogSize", c_DefaultRowLogSize);
    m_ColLogSize = ReadLogSize("ColLogSize", c_DefaultColLogSize);
    // Both dimensions are powers of two so that BucketRow and BucketColumn can mask. With the
    // defaults 7 and 6 the grid is 128 x 64: block (130, -1) masks to row 2 and column 63, which
    // is bucket 2 * 64 + 63 = 191.
    m_Rows = 1 << m_RowLogSize;
    m_Columns = 1 << m_ColLogSize;
    m_EntryAllocator.reset(new (std::nothrow) CAllocator(static_cast<uint32_t>(sizeof(TCountyEntry)),
                                                         static_cast<uint32_t>(m_Rows * m_Columns), 32, 0, 0,
                                                         "Counties Allocator"));
    QV_ASSERT(m_EntryAllocator, lmContent);
    m_Counties.resize(static_cast<size_t>(m_Rows) * static_cast<size_t>(m_Columns));
    m_MapCenter = NULLPOINT;
}

CRegionalSystem::~CRegionalSystem()
{
    CCriticalSectionLock lock(m_Lock);
    for (auto& bucket : m_Counties)
    {
        for (const TBucketSlot& slot : bucket)
        {
            // Copied out first because it is a member of the entry destroyed on the next line. The
            // explicit destructor call matches the placement new in CreateEntry and releases the
            // entry's vectors.
            TChunkRecord* chunk = slot.m_Entry->m_Chunk;
            slot.m_Entry->~TCountyEntry();
            if (chunk)
                m_EntryAllocator->FreeChunk(chunk);
        }
        bucket.clear();
    }
    m_Counties.clear();
    m_EntryAllocator.reset();
}

size_t CRegionalSystem::GetBucketCount() const
{
    CCriticalSectionLock lock(m_Lock);
    return m_Counties.size();
}

namespace
{
// Deeper nesting than this is taken for a loop in server data.
constexpr int c_MaxMapNesting = 32;

bool IsWorldMap(const CMapLocatedElement* map)
{
    const auto* element = dynamic_cast<const CEngineElement*>(map);
    return element && element->GetUniqueID().GetLowPart() == CRegionalSystem::c_WorldMapID.GetLowPart() &&
           element->GetUniqueID().GetHighPart() == CRegionalSystem::c_WorldMapID.GetHighPart();
}

CMapLocation HomeLocation(const CEngineElement* element)
{
    const auto* player = dynamic_cast<const CBasicPlayer*>(element);
    return player ? player->GetPlayerLocation() : NULLPOINT;
}
}  // namespace

// Each step replaces the location by that of the map it lies on: the outermost container's
// position if that map is contained, else its own. The walk ends at the world map or when no map
// is left, so a non-null Map in the result is the world map.
CMapLocation CRegionalSystem::GetTopLevelLocation(const CMapLocation& where)
{
    CMapLocation at = where;
    for (int depth = 0; at.Map && !IsWorldMap(at.Map); ++depth)
    {
        // After 32 steps without reaching the world map the walk gives up; the null map makes
        // callers treat the location as lying nowhere.
        if (depth == c_MaxMapNesting)
            return CMapLocation(nullptr, at.x, at.y);
        const CMapLocatedElement& map = *at.Map;
        if (map.IsContained())
            at = map.GetOutermostContainer().GetPositionRec();
        else
            at = map.GetOwnPosition();
    }
    return at;
}

// Callers hold m_Lock. Different blocks can share a bucket (with 128 rows, blocks 2 and 130 have
// the same row), so both block numbers are compared.
TCountyEntry* CRegionalSystem::FindEntry(const CMapLocation& where)
{
    const CMapLocation top = GetTopLevelLocation(where);
    if (!top.Map)
        return nullptr;
    // The shift rounds down, also below zero: with a log size of 3, x = 17 gives block 2 and x =
    // -1 gives block -1, where a division would put it in block 0.
    const int32_t blockX = top.x >> CCountyPlayer::s_CountyLogSize;
    const int32_t blockY = top.y >> CCountyPlayer::s_CountyLogSize;
    for (const TBucketSlot& slot : Bucket(blockX, blockY))
        if (slot.m_BlockX == blockX && slot.m_BlockY == blockY)
            return slot.m_Entry;
    return nullptr;
}

// Callers hold m_Lock and have found no entry for the block; duplicates are not checked here.
// `topLevel` must already be resolved to the world map.
TCountyEntry* CRegionalSystem::CreateEntry(const CMapLocation& topLevel, const TUniqueID& countyId)
{
    QV_ASSERT_TEXT(topLevel.Map, "CountyLoc.Map", lmContent);
    TChunkRecord* chunk = m_EntryAllocator->GetChunk(0);
    QV_ASSERT(chunk, lmContent);
    auto* entry = new (chunk->m_Chunk) TCountyEntry();
    entry->m_Chunk = chunk;
    entry->m_CountyId = countyId;
    entry->m_BlockX = topLevel.x >> CCountyPlayer::s_CountyLogSize;
    entry->m_BlockY = topLevel.y >> CCountyPlayer::s_CountyLogSize;
    entry->m_Value = 0;
    const int32_t row = BucketRow(entry->m_BlockX);
    const int32_t column = BucketColumn(entry->m_BlockY);
    GLog(lmContent, lsDebug, "RS: Adding County Entry(%d,%d) for %I64X at %d,%d\n", row, column, countyId,
         entry->m_BlockX, entry->m_BlockY);
    Bucket(entry->m_BlockX, entry->m_BlockY).push_back(TBucketSlot{entry->m_BlockX, entry->m_BlockY, entry});
    return entry;
}

// A block first seen through a city or monster has an entry with NullElementID, which the county
// claims here. Registering the same county again returns its existing entry.
TCountyEntry* CRegionalSystem::RegisterCounty(CEngineElement& county, const CMapLocation& where)
{
    if (where == NULLPOINT)
        return nullptr;
    const TUniqueID id = county.GetUniqueID();
    QV_ASSERT_TEXT(id != NullElementID, "CountyID != NullElementID", lmContent);
    CCriticalSectionLock lock(m_Lock);
    const CMapLocation top = GetTopLevelLocation(where);
    if (!top.Map)
    {
        LogRecoverable(lmContent, "County %I64X at %d,%d lies on no known map; not registered\n", id, where.x, where.y);
        return nullptr;
    }
    TCountyEntry* entry = FindEntry(where);
    if (entry && entry->m_CountyId != NullElementID && entry->m_CountyId != id)
    {
        LogRecoverable(lmContent, "County %I64X claims block %d,%d of county %I64X; not registered\n", id,
                       entry->m_BlockX, entry->m_BlockY, entry->m_CountyId);
        return nullptr;
    }
    if (!entry)
        entry = CreateEntry(top, id);
    entry->m_CountyId = id;
    GLog(lmContent, lsDebug, "RS: Setting County ID %I64X for Entry at %d,%d\n", id, entry->m_BlockX,
         entry->m_BlockY);
    return entry;
}

// Shared by AddCity and AddMonster. The id must already resolve to an element, since the entry
// stores the pointer and not the id.
bool CRegionalSystem::AddPlayer(const TUniqueID& id, const CMapLocation& where, bool city)
{
    if (where == NULLPOINT)
        return false;
    CCriticalSectionLock lock(m_Lock);
    CEngineElement* player = FindElementByID(id);
    if (!player)
        return false;
    const CMapLocation top = GetTopLevelLocation(where);
    if (!top.Map)
    {
        LogRecoverable(lmContent, "%s %I64X at %d,%d lies on no known map; not registered\n", city ? "City" : "Monster",
                       id, where.x, where.y);
        return false;
    }
    TCountyEntry* entry = FindEntry(top);
    if (entry)
    {
        std::vector<CEngineElement*>& list = city ? entry->m_Cities : entry->m_Monsters;
        if (std::find(list.begin(), list.end(), player) != list.end())
            return false;
        list.push_back(player);
        GLog(lmContent, lsDebug, city ? "RS: Adding city %I64X to County %I64X\n" : "RS: Adding Monster %I64X to County %I64X\n",
             id, entry->m_CountyId);
        return true;
    }
    // The player arrived before its county, so the entry has no owner until RegisterCounty sets
    // one.
    entry = CreateEntry(top, NullElementID);
    GLog(lmContent, lsDebug,
         city ? "RS: Adding city %I64X of County %I64X Entry\n" : "RS: Adding Monster %I64X of County %I64X Entry\n", id,
         NullElementID);
    (city ? entry->m_Cities : entry->m_Monsters).push_back(player);
    return true;
}

bool CRegionalSystem::AddCity(const TUniqueID& cityId, const CMapLocation& where)
{
    return AddPlayer(cityId, where, true);
}

bool CRegionalSystem::AddMonster(const TUniqueID& monsterId, const CMapLocation& where)
{
    return AddPlayer(monsterId, where, false);
}

TUniqueID CRegionalSystem::GetCountyIdAt(const CMapLocation& where)
{
    CCriticalSectionLock lock(m_Lock);
    const TCountyEntry* entry = FindEntry(where);
    return entry ? entry->m_CountyId : NullElementID;
}

CEngineElement* CRegionalSystem::GetCountyPlayerAt(const CMapLocation& where)
{
    return FindElementByID(GetCountyIdAt(where));
}

// Looks only at cities listed in the block of `where`, so a closer one in the next block is not
// considered. On a tie the city listed first wins, as the comparison is strict.
CEngineElement* CRegionalSystem::GetNearestCity(const CMapLocation& where)
{
    CCriticalSectionLock lock(m_Lock);
    const TCountyEntry* entry = FindEntry(where);
    if (!entry)
        return nullptr;
    CEngineElement* nearest = nullptr;
    uint64_t best = 0;
    for (CEngineElement* city : entry->m_Cities)
    {
        const uint64_t distance = SquaredDistance(where, HomeLocation(city));
        if (!nearest || distance < best)
        {
            nearest = city;
            best = distance;
        }
    }
    return nearest;
}

// Asks the county player itself and not the grid, so it takes no lock and also works for a county
// that was never registered.
CMapLocation CRegionalSystem::GetCountyLocation(const TUniqueID& countyId)
{
    CEngineElement* county = FindElementByID(countyId);
    return county ? HomeLocation(county) : NULLPOINT;
}

CMapLocation CRegionalSystem::GetEntryCountyLocation(const TCountyEntry* entry)
{
    return entry ? GetCountyLocation(entry->m_CountyId) : NULLPOINT;
}

// Callers hold m_Lock. The county's own location leads to the block; the id is then compared
// because that block may have no owner or a different one.
TCountyEntry* CRegionalSystem::FindCountyEntry(const TUniqueID& countyId)
{
    if (!FindElementByID(countyId))
        return nullptr;
    TCountyEntry* entry = FindEntry(GetCountyLocation(countyId));
    return entry && entry->m_CountyId == countyId ? entry : nullptr;
}

// Appends to `out` without clearing it, so the results of several calls can be gathered in one
// vector. `entry` must not be null.
void CRegionalSystem::GetEntryCities(const TCountyEntry* entry, std::vector<CEngineElement*>& out)
{
    QV_ASSERT_TEXT(entry, "CountyEntry", lmContent);
    CCriticalSectionLock lock(m_Lock);
    out.insert(out.end(), entry->m_Cities.begin(), entry->m_Cities.end());
}

void CRegionalSystem::GetEntryMonsters(const TCountyEntry* entry, std::vector<CEngineElement*>& out)
{
    QV_ASSERT_TEXT(entry, "CountyEntry", lmContent);
    CCriticalSectionLock lock(m_Lock);
    out.insert(out.end(), entry->m_Monsters.begin(), entry->m_Monsters.end());
}

void CRegionalSystem::GetCountyCities(const TUniqueID& countyId, std::vector<CEngineElement*>& out)
{
    CCriticalSectionLock lock(m_Lock);
    if (const TCountyEntry* entry = FindCountyEntry(countyId))
        out.insert(out.end(), entry->m_Cities.begin(), entry->m_Cities.end());
}

void CRegionalSystem::GetCountyMonsters(const TUniqueID& countyId, std::vector<CEngineElement*>& out)
{
    CCriticalSectionLock lock(m_Lock);
    if (const TCountyEntry* entry = FindCountyEntry(countyId))
        out.insert(out.end(), entry->m_Monsters.begin(), entry->m_Monsters.end());
}

// Appends the kinds from 15 down to 0, so elements of higher kinds come first in `out`.
void CRegionalSystem::GetCountyElements(const TUniqueID& countyId, std::vector<CEngineElement*>& out)
{
    CCriticalSectionLock lock(m_Lock);
    if (const TCountyEntry* entry = FindCountyEntry(countyId))
        for (int kind = 15; kind >= 0; --kind)
            out.insert(out.end(), entry->m_Kinds[kind].begin(), entry->m_Kinds[kind].end());
}

// Coordinates are widened to 64 bits before subtracting, so opposite ends of the 32-bit range do
// not overflow. Offsets of 3 and 4 give 25; two offsets of 4294967295 saturate to UINT64_MAX.
uint64_t CRegionalSystem::SquaredDistance(const CMapLocation& a, const CMapLocation& b)
{
    const uint64_t dx = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(a.x) - b.x));
    const uint64_t dy = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(a.y) - b.y));
    // Each square fits; only their sum can pass 64 bits.
    const uint64_t x2 = dx * dx, y2 = dy * dy;
    return x2 > UINT64_MAX - y2 ? UINT64_MAX : x2 + y2;
}

CMapLocation CRegionalSystem::GetMapCenter()
{
    // Place names ask for it on the interface thread while messages are handled.
    CCriticalSectionLock lock(m_Lock);
    if (m_MapCenter.Map)
        return m_MapCenter;
    // Kept only once the world map exists: asked before, the centre has no map yet.
    const int32_t size = CCountyPlayer::s_CountySize;
    auto* world = dynamic_cast<CMapLocatedElement*>(FindElementByID(c_WorldMapID));
    // Dividing and multiplying back snaps the centre to a multiple of the county size: with a size
    // of 8, 1003 becomes 1000.
    const CMapLocation centre(world, (CPregenWorldMap::s_MapCenter.x / size) * size,
                              (CPregenWorldMap::s_MapCenter.y / size) * size);
    if (world)
        m_MapCenter = centre;
    return centre;
}
