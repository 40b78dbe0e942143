#pragma once
#include <cstdint>
#include "bedrock/map/CRevPosHTSquare.h"

// A square that also keeps one 32-bit terrain word per cell: bits 0-7 height, 8-15 terrain
// type (14 and 15 both set: the cell blocks sight), 16-23 the low 8 bits of the tick in
// which the line of sight last saw the cell. Cells are indexed (x & 15) * 16 + (y & 15).
// Words are written without the square lock by the line-of-sight pass (distributor thread,
// under the timer's lock) and read by queries; they are relaxed atomics.
class BEDROCK_API CRevPosHTCachedSquare : public CRevPosHTSquare
{
public:
    static constexpr uint32_t c_HeightMask = 0xFFu;
    static constexpr uint32_t c_SightBlocked = 0xC000u;
    static constexpr uint32_t c_StampShift = 16;

    using CRevPosHTSquare::CRevPosHTSquare;

    static uint32_t CellIndex(const CMapLocation& where) { return uint32_t(where.x & 15) * 16 + uint32_t(where.y & 15); }
    uint32_t GetCellWord(const CMapLocation& where) const;
    void SetCellWord(const CMapLocation& where, uint32_t word);
    // Replaces the sight stamp (bits 16-23) of a cell.
    void SetCellStamp(const CMapLocation& where, uint8_t stamp);

    // The square's highest cell and its height, kept by the map that fills the cells (under
    // the square's lock).
    void SetHighestPoint(const CMapLocation& where, uint32_t height)
    {
        m_HighestLocation = where;
        m_HighestHeight = height;
    }
    const CMapLocation& GetHighestLocation() const { return m_HighestLocation; }
    uint32_t GetHighestHeight() const { return m_HighestHeight; }

private:
    std::atomic<uint32_t> m_Cells[256] = {};
    CMapLocation m_HighestLocation;
    uint32_t m_HighestHeight = 0;
};
