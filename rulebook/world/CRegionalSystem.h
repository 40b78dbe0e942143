#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "bedrock/elements/TUniqueID.h"
#include "bedrock/map/CMapLocation.h"
#include "platform/threads/CCriticalSection.h"
#include "rulebook/RulebookExport.h"

class CAllocator;
class CEngineElement;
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

private:
    std::unique_ptr<CAllocator> m_EntryAllocator;
    CMapLocation m_MapCenter = NULLPOINT;
    std::vector<std::vector<std::vector<TCountyEntry*>>> m_Counties;
    int32_t m_RowLogSize = c_DefaultRowLogSize;
    int32_t m_ColLogSize = c_DefaultColLogSize;
    int32_t m_Rows = 0;
    int32_t m_Columns = 0;
    mutable CCriticalSection m_Lock;
};
