#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "bedrock/identity/TUniqueID.h"
#include "bedrock/map/CMapLocation.h"
#include "platform/threads/CCriticalSection.h"
#include "rulebook/RulebookExport.h"

class CAllocator;
class CEngineElement;
class CMapLocatedElement;
struct TChunkRecord;

// One county block the client has heard of: the county player that owns it and the city and
// monster players in it. Lives in a chunk of the regional system's allocator.
struct TCountyEntry
{
    TChunkRecord* m_Chunk = nullptr;
    TUniqueID m_CountyId = NullElementID;
    int32_t m_BlockX = 0;
    int32_t m_BlockY = 0;
    std::vector<CEngineElement*> m_Kinds[16];
    int32_t m_Value = 0;
    std::vector<CEngineElement*> m_Cities;
    std::vector<CEngineElement*> m_Monsters;
};

// The world map's county grid: rows x columns buckets of county entries, sized from
// "../DataFiles/Content/Region/Region.dat". Created and deleted by the content globals
// object; every operation on the grid takes m_Lock.
class RULEBOOK_API CRegionalSystem
{
public:
    static constexpr const char* c_RegionFile = "../DataFiles/Content/Region/Region.dat";
    static constexpr int32_t c_DefaultRowLogSize = 7;
    static constexpr int32_t c_DefaultColLogSize = 6;
    // Larger grids would not fit in memory; the file is refused beyond this.
    static constexpr int32_t c_MaxLogSize = 12;

    CRegionalSystem();
    virtual ~CRegionalSystem();
    CRegionalSystem(const CRegionalSystem&) = delete;
    CRegionalSystem& operator=(const CRegionalSystem&) = delete;

    int32_t GetRowLogSize() const { return m_RowLogSize; }
    int32_t GetColLogSize() const { return m_ColLogSize; }
    int32_t GetRows() const { return m_Rows; }
    int32_t GetColumns() const { return m_Columns; }
    const CAllocator& GetEntryAllocator() const { return *m_EntryAllocator; }
    size_t GetBucketCount() const;

    // Virtual operations in slot order.
    virtual CEngineElement* GetCountyPlayerAt(const CMapLocation& where);  // 0
    // Null when the block has no entry or no city.
    virtual CEngineElement* GetNearestCity(const CMapLocation& where);                             // 1
    virtual TUniqueID GetCountyIdAt(const CMapLocation& where);                                    // 2
    virtual CMapLocation GetEntryCountyLocation(const TCountyEntry* entry);                        // 3
    virtual CMapLocation GetCountyLocation(const TUniqueID& countyId);                             // 4
    virtual void GetEntryCities(const TCountyEntry* entry, std::vector<CEngineElement*>& out);     // 5
    virtual void GetCountyCities(const TUniqueID& countyId, std::vector<CEngineElement*>& out);    // 6
    virtual void GetEntryMonsters(const TCountyEntry* entry, std::vector<CEngineElement*>& out);   // 7
    virtual void GetCountyMonsters(const TUniqueID& countyId, std::vector<CEngineElement*>& out);  // 8
    virtual void GetCountyElements(const TUniqueID& countyId, std::vector<CEngineElement*>& out);  // 9
    virtual CMapLocation GetMapCenter();                                                           // 10

    // The entry of the county's block, which it now owns; null for NULLPOINT, a location
    // without a top-level map or a block another county owns (both logged).
    TCountyEntry* RegisterCounty(CEngineElement& county, const CMapLocation& where);
    // False for NULLPOINT, an unknown id, a location without a top-level map or a player
    // already listed.
    bool AddCity(const TUniqueID& cityId, const CMapLocation& where);
    bool AddMonster(const TUniqueID& monsterId, const CMapLocation& where);

    // dx^2 + dy^2, saturated: coordinates at the far ends of the map do not wrap to "near".
    static uint64_t SquaredDistance(const CMapLocation& a, const CMapLocation& b);
    // The location on the world map (or the last map reached) of a location inside
    // containers and inner maps.
    static CMapLocation GetTopLevelLocation(const CMapLocation& where);
    // Non-negative for every block, so negative blocks have a bucket too.
    int32_t BucketRow(int32_t blockX) const { return blockX & (m_Rows - 1); }
    int32_t BucketColumn(int32_t blockY) const { return blockY & (m_Columns - 1); }
    static constexpr TUniqueID c_WorldMapID{4, 0};

private:
    TCountyEntry* FindEntry(const CMapLocation& where);
    TCountyEntry* FindCountyEntry(const TUniqueID& countyId);
    TCountyEntry* CreateEntry(const CMapLocation& topLevel, const TUniqueID& countyId);
    bool AddPlayer(const TUniqueID& id, const CMapLocation& where, bool city);

    // A bucket's entry with its block beside it: a search reads no entry but the one found.
    struct TBucketSlot
    {
        int32_t m_BlockX = 0;
        int32_t m_BlockY = 0;
        TCountyEntry* m_Entry = nullptr;
    };
    std::vector<TBucketSlot>& Bucket(int32_t blockX, int32_t blockY)
    {
        return m_Counties[static_cast<size_t>(BucketRow(blockX)) * static_cast<size_t>(m_Columns) +
                          static_cast<size_t>(BucketColumn(blockY))];
    }

    std::unique_ptr<CAllocator> m_EntryAllocator;
    CMapLocation m_MapCenter = NULLPOINT;
    std::vector<std::vector<TBucketSlot>> m_Counties;  // rows x columns, row major
    int32_t m_RowLogSize = c_DefaultRowLogSize;
    int32_t m_ColLogSize = c_DefaultColLogSize;
    int32_t m_Rows = 0;
    int32_t m_Columns = 0;
    mutable CCriticalSection m_Lock;
};
