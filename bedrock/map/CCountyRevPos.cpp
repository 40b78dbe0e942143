/*
 * Counts recent events per county by letting one square of the spatial hash stand for a whole
 * county. A cell's coordinates are scaled down before the base class lookup, and the square found
 * keeps a count with the tick of its last increment. A stale count is dropped when it is next
 * read, not by a timer.
 */
#include "bedrock/map/CCountyRevPos.h"
#include <new>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"

namespace
{
uint32_t TimerTick()
{
    return CoreGlobals && CoreGlobals->GetTimer() ? CoreGlobals->GetTimer()->GetCurrentTimeTick() : 0;
}
}  // namespace

void CCountySquare::InitAt(const CMapLocation& where, const TColumnRange& range, bool fill)
{
    CRevPosHTSquare::InitAt(where, range, fill);
    m_Counter = 0;
    m_LastIncrementTick = 0;
}

uint32_t CCountySquare::GetRecentCount()
{
    // Reading needs the lock too, because it may reset the counter. An age of exactly 500 ticks
    // keeps the count; 501 drops it.
    CSquareLock guard(*this, c_CountLockCode);
    // Unsigned difference: stays right across the tick counter's wrap.
    if (TimerTick() - m_LastIncrementTick > c_RecentTicks)
        m_Counter = 0;
    return m_Counter;
}

void CCountySquare::Increment()
{
    CSquareLock guard(*this, c_CountLockCode);
    ++m_Counter;
    m_LastIncrementTick = TimerTick();
}

CCountyRevPos::CCountyRevPos(uint32_t poolSize, uint32_t logHashSize, uint32_t squareSize)
    // The pool squares are county squares whatever size the caller reckoned with.
    : CRevPosHT(poolSize, logHashSize, squareSize < c_CountySquareSize ? c_CountySquareSize : squareSize)
{
}

CCountyRevPos::~CCountyRevPos() = default;

void CCountyRevPos::ValidateActiveList() {}

void CCountyRevPos::AddElement(CMapLocatedElement&) { QV_ASSERT_TEXT(false, "DONT CALL THIS FUNCTION", lmCore); }

void CCountyRevPos::RemoveElement(CMapLocatedElement&) { QV_ASSERT_TEXT(false, "DONT CALL THIS FUNCTION", lmCore); }

CRevPosHTSquare* CCountyRevPos::ConstructSquare(void* memory) { return new (memory) CCountySquare(*this); }

CCountySquare* CCountyRevPos::GetCountySquare(const CMapLocation& where)
{
    // The cast holds because ConstructSquare builds pool squares as CCountySquare. Cell x 8191
    // becomes 15 and 8192 becomes 16, which fall in squares 0 and 1.
    return static_cast<CCountySquare*>(GetSquare(CMapLocation(where.Map, where.x >> 9, where.y >> 9), false));
}
