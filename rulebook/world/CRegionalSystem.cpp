#include "rulebook/world/CRegionalSystem.h"
#include <new>
#include "bedrock/core/CCoreGlobals.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"

namespace
{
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
    m_Rows = 1 << m_RowLogSize;
    m_Columns = 1 << m_ColLogSize;
    m_EntryAllocator.reset(new (std::nothrow) CAllocator(static_cast<uint32_t>(sizeof(TCountyEntry)),
                                                         static_cast<uint32_t>(m_Rows * m_Columns), 32, 0, 0,
                                                         "Counties Allocator"));
    QV_ASSERT(m_EntryAllocator, lmContent);
    m_Counties.resize(static_cast<size_t>(m_Rows));
    for (auto& row : m_Counties)
        row.resize(static_cast<size_t>(m_Columns));
    m_MapCenter = NULLPOINT;
}

CRegionalSystem::~CRegionalSystem()
{
    CCriticalSectionLock lock(m_Lock);
    for (auto& row : m_Counties)
        for (auto& bucket : row)
        {
            for (TCountyEntry* entry : bucket)
            {
                TChunkRecord* chunk = entry->m_Chunk;
                entry->~TCountyEntry();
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
    size_t count = 0;
    for (const auto& row : m_Counties)
        count += row.size();
    return count;
}
