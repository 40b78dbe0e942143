#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "bedrock/map/CMapLocation.h"
#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/view/CRevPosHTGraphicSquare.h"

class CMapLocatedElement;

namespace Graphics
{
// The 3D view's hash of graphic squares: a fixed pool of squares found by (map, square x,
// square y) through a multiplicative hash; a square that is needed and not in the hash
// takes the place of the least recently used one, kept at the head of a ring of every
// square. Nothing is allocated after Init but the squares' element lists. Used by the view
// under its render lock; it goes before the element allocator (squares delete the elements
// the view made).
class FACEPLATE_API CRevPosHTGraphic
{
public:
    static constexpr const char* c_AllocFile = "../DataFiles/Client.ini";
    static constexpr int32_t c_DefaultLogBuckets = 12;
    static constexpr int32_t c_DefaultLogPool = 8;

    // Sizes from [GraphicsAlloc] "LogSizeOfRevPosHT" and "LogSizeOfRevPosDataTable".
    CRevPosHTGraphic();
    // Log2 of the bucket count (1 to 24) and of the pool size (4 to 16); others are clamped
    // with a line.
    CRevPosHTGraphic(int32_t logBuckets, int32_t logPool);
    virtual ~CRevPosHTGraphic();
    CRevPosHTGraphic(const CRevPosHTGraphic&) = delete;
    CRevPosHTGraphic& operator=(const CRevPosHTGraphic&) = delete;

    // Builds the pool (every square in the ring in pool order, none in a bucket).
    void Init();
    CRevPosHTGraphicSquare* FindSquare(const CMapLocation& where);
    // The square of `where`, reusing the least recently used one when it is not in the hash.
    CRevPosHTGraphicSquare* FindOrGenerateSquare(const CMapLocation& where);
    // Into the square of the element's position, which must exist (asserts).
    void AddElement(CMapLocatedElement& element);
    // Logs when the element's square is not in the hash.
    void RemoveElement(CMapLocatedElement& element);
    // The elements of the squares in the rectangle that lie strictly inside it.
    void ElementsInRect(std::vector<CMapLocatedElement*>& out, const CMapLocation& lower,
                        const CMapLocation& upper);

    int32_t GetLogBuckets() const { return m_LogBuckets; }
    int32_t GetLogPool() const { return m_LogPool; }
    uint32_t GetBucketCount() const { return m_BucketCount; }
    uint32_t GetDataTableSize() const { return m_PoolSize; }
    // The square the next generation reuses.
    CRevPosHTGraphicSquare* GetLeastRecentlyUsed() const { return m_LeastRecentlyUsed; }
    CRevPosHTGraphicSquare* GetPoolSquare(uint32_t index) const;

    // The bucket hash of square (sx, sy) of map `map` (the low 32 bits of its id), in
    // 32-bit wrap-around arithmetic.
    static uint32_t Hash(uint32_t map, int32_t squareX, int32_t squareY);
    uint32_t BucketOf(const CMapLocation& where) const;

protected:
    // The pool's squares; a view with richer squares makes its own.
    virtual std::unique_ptr<CRevPosHTGraphicSquare> CreateSquare();

private:
    CRevPosHTGraphicSquare* FindInBucket(const CMapLocation& where, uint32_t bucket) const;
    void MakeMostRecentlyUsed(CRevPosHTGraphicSquare& square);
    void UnlinkFromBucket(CRevPosHTGraphicSquare& square);

    int32_t m_LogBuckets = c_DefaultLogBuckets;
    int32_t m_LogPool = c_DefaultLogPool;
    uint32_t m_BucketCount = 0;
    uint32_t m_PoolSize = 0;
    std::vector<CRevPosHTGraphicSquare*> m_Buckets;  // chain heads, not owned
    std::vector<std::unique_ptr<CRevPosHTGraphicSquare>> m_Pool;
    CRevPosHTGraphicSquare* m_LeastRecentlyUsed = nullptr;  // head of the use ring
};
}  // namespace Graphics
