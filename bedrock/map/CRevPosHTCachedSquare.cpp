#include "bedrock/map/CRevPosHTCachedSquare.h"
#include "groundwork/logger/Assert.h"

uint32_t CRevPosHTCachedSquare::GetCellWord(const CMapLocation& where) const
{
    QV_ASSERT_TEXT(where.InSameSquareNoMapCheck(GetSquareLocation()),
                   "InSameSquareNoMapCheck(Where,Square->GetSquareLocation())", lmCore);
    return m_Cells[CellIndex(where)].load(std::memory_order_relaxed);
}

void CRevPosHTCachedSquare::SetCellWord(const CMapLocation& where, uint32_t word)
{
    QV_ASSERT_TEXT(where.InSameSquareNoMapCheck(GetSquareLocation()),
                   "InSameSquareNoMapCheck(Where,Square->GetSquareLocation())", lmCore);
    m_Cells[CellIndex(where)].store(word, std::memory_order_relaxed);
}

void CRevPosHTCachedSquare::SetCellStamp(const CMapLocation& where, uint8_t stamp)
{
    std::atomic<uint32_t>& cell = m_Cells[CellIndex(where)];
    const uint32_t word = cell.load(std::memory_order_relaxed);
    cell.store((word & ~(0xFFu << c_StampShift)) | (uint32_t(stamp) << c_StampShift), std::memory_order_relaxed);
}
