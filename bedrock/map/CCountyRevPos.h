#pragma once
#include <cstdint>
#include "bedrock/map/CRevPosHT.h"

// A square of the county hash: how many events its county saw lately and the tick of the
// last one. Lives in the county hash's pool; the counter changes under the square's lock.
class BEDROCK_API CCountySquare : public CRevPosHTSquare
{
public:
    // Increments older than this many ticks no longer count.
    static constexpr uint32_t c_RecentTicks = 500;
    // Lock-holder code of the counter operations (for post-mortem dumps).
    static constexpr int32_t c_CountLockCode = 16;

    explicit CCountySquare(CRevPosHT& owner) : CRevPosHTSquare(owner) {}

    // A recycled square starts its new county with no count.
    void InitAt(const CMapLocation& where, const TColumnRange& range, bool fill) override;

    // The counter, after dropping it when the last increment is more than c_RecentTicks old.
    virtual uint32_t GetRecentCount();  // 10
    virtual void Increment();           // 11

    uint32_t GetLastIncrementTick() const { return m_LastIncrementTick; }

private:
    uint32_t m_Counter = 0;
    uint32_t m_LastIncrementTick = 0;
};

// The county spatial hash (member 34): a small hash whose squares count recent events per
// county, a block of 8192 x 8192 cells. It holds no elements. Built and deleted by the
// engine globals object; its squares read the tick from the core object's timer.
class BEDROCK_API CCountyRevPos : public CRevPosHT
{
public:
    static constexpr uint32_t c_CountySquareSize = sizeof(CCountySquare);

    CCountyRevPos(uint32_t poolSize, uint32_t logHashSize, uint32_t squareSize);
    ~CCountyRevPos() override;

    void ValidateActiveList() override;
    void AddElement(CMapLocatedElement& element) override;
    void RemoveElement(CMapLocatedElement& element) override;
    CRevPosHTSquare* ConstructSquare(void* memory) override;
    // The square of (map, x >> 9, y >> 9): one square per 8192 x 8192 cells.
    virtual CCountySquare* GetCountySquare(const CMapLocation& where);  // 11
};
