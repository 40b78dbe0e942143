#pragma once
#include <atomic>
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"
#include "bedrock/map/CMapLocation.h"

class CAllocator;
struct TChunkRecord;

// An AI path: a record in one chunk of the path allocator and up to m_MaxPathSize locations,
// after the record in the same chunk when they fit, else in an array of their own. Shared by
// reference count; the last Release gives the chunk (and the array) back. The
// count is atomic (the translate thread and the element's tick may both hold one); the
// points are written by the path's maker before it is shared.
class BEDROCK_API CPath
{
public:
    // Null (logged) when the allocator has no free chunk or the chunk cannot hold maxSize
    // points. The new path holds one reference.
    static CPath* Create(CAllocator& allocator, uint16_t maxSize, TUniqueID creator);
    // Drops one reference; a null path is logged and ignored.
    static void Release(CPath* path);
    // The chunk size of the engine's path allocator.
    static constexpr size_t GetRecordSize() { return sizeof(CPath); }

    void AddRef() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_relaxed); }
    // Point `index`; asserts index < GetMaxPathSize().
    CMapLocation& GetPoint(uint16_t index);
    uint16_t GetMaxPathSize() const { return m_MaxPathSize; }
    uint16_t GetLength() const { return m_Length; }
    void SetLength(uint16_t length) { m_Length = length; }
    const TUniqueID& GetCreator() const { return m_Creator; }
    int32_t m_Time = 0;
    int32_t m_KeptCount = 0;

private:
    CPath() = default;

    TChunkRecord* m_OwnChunk = nullptr;
    std::atomic<int32_t> m_ReferenceCount{1};
    uint16_t m_MaxPathSize = 0;
    TUniqueID m_Creator;
    uint16_t m_Length = 0;
    CMapLocation* m_Points = nullptr;
    bool m_PointsInChunk = true;
};
