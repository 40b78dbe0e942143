/*
 * Builds and frees reference-counted paths whose storage is either one allocator chunk or a chunk
 * plus a heap array. Create makes that choice and records it in m_PointsInChunk; Release reads the
 * flag to know whether an array has to be deleted. GetPoint serves both layouts alike, since
 * m_Points addresses either place.
 */
#include "bedrock/elements/CPath.h"
#include <new>
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"

namespace
{
// The points follow the record, aligned for a location.
constexpr size_t PointsOffset()
{
    // Rounds up to the next multiple of the alignment: a 44-byte record with alignment 8 gives (44
    // + 7) / 8 * 8 = 48.
    return (sizeof(CPath) + alignof(CMapLocation) - 1) / alignof(CMapLocation) * alignof(CMapLocation);
}
}  // namespace

CPath* CPath::Create(CAllocator& allocator, uint16_t maxSize, TUniqueID creator)
{
    if (sizeof(CPath) > allocator.ChunkSize())
    {
        GLog(lmCore, lsSevere, "A path record does not fit a chunk of %s\n", allocator.GetName());
        return nullptr;
    }
    const bool inChunk = PointsOffset() + size_t(maxSize) * sizeof(CMapLocation) <= allocator.ChunkSize();
    CMapLocation* points = nullptr;
    if (!inChunk)
    {
        points = new (std::nothrow) CMapLocation[maxSize];
        if (!points)
        {
            GLog(lmCore, lsSevere, "No memory for a path of %d points\n", maxSize);
            return nullptr;
        }
    }
    // The chunk is taken after the array, so a failed array allocation has no chunk to return.
    TChunkRecord* record = allocator.GetChunk(0);
    if (!record)
    {
        GLog(lmCore, lsSevere, "No free chunk in allocator %s for a path\n", allocator.GetName());
        delete[] points;
        return nullptr;
    }
    CPath* path = new (record->m_Chunk) CPath();
    path->m_OwnChunk = record;
    path->m_MaxPathSize = maxSize;
    path->m_Creator = creator;
    path->m_PointsInChunk = inChunk;
    if (inChunk)
    {
        path->m_Points = reinterpret_cast<CMapLocation*>(static_cast<uint8_t*>(record->m_Chunk) + PointsOffset());
        for (uint16_t i = 0; i < maxSize; ++i)
            new (&path->m_Points[i]) CMapLocation();
    }
    else
        path->m_Points = points;
    return path;
}

void CPath::Release(CPath* path)
{
    if (!path)
    {
        GLog(lmCore, lsSevere, "Delete of NULL Path\n");
        return;
    }
    QV_ASSERT_TEXT(path->m_OwnChunk, "((CPath*)TheObj)->m_OwnChunk", lmGroundwork);
    // fetch_sub returns the count before the decrement, so 1 marks the last holder.
    if (path->m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Saved first, because the path lives inside the chunk and its fields end with the destructor.
    TChunkRecord* record = path->m_OwnChunk;
    if (!path->m_PointsInChunk)
        delete[] path->m_Points;
    path->~CPath();
    record->m_Owner->FreeChunk(record);
}

CMapLocation& CPath::GetPoint(uint16_t index)
{
    QV_ASSERT_TEXT(index < m_MaxPathSize, "index<m_MaxPathSize", lmGroundwork);
    return m_Points[index];
}
