/*
 * Answers terrain questions from the cached spatial hash, with one square look-up for each call.
 * The methods that return a value share one shape: without a hash, a map or a square they give a
 * neutral answer instead of failing. That answer is height byte 128, which is height 0, or status
 * 0, tick 0 or cluster 7. Only the stamp ageing writes to the cells, and it does nothing when the
 * square is absent.
 */
#include "faceplate/graphics/camera/C3DTerrainSource.h"

#include "bedrock/map/CRevPosHTCached.h"

uint32_t C3DHashTerrainSource::GetCellWord(const CMapLocation& where)
{
    if (!m_Hash || !where.Map)
        return c_NoMapWord;
    CRevPosHTCachedSquare* square = m_Hash->GetCachedSquare(where, true);
    return square ? square->GetCellWord(where) : c_NoMapWord;
}

uint32_t C3DHashTerrainSource::GetHighestHeight(const CMapLocation& where)
{
    if (!m_Hash || !where.Map)
        return c_NoMapWord;
    CRevPosHTCachedSquare* square = m_Hash->GetCachedSquare(where, true);
    return square ? square->GetHighestHeight() : c_NoMapWord;
}

int32_t C3DHashTerrainSource::GetSquareStatus(const CMapLocation& where)
{
    if (!m_Hash || !where.Map)
        return 0;
    CRevPosHTCachedSquare* square = m_Hash->GetCachedSquare(where, true);
    return square ? square->GetStatus() : 0;
}

void C3DHashTerrainSource::AgeSquareStamps(const CMapLocation& origin, uint8_t tick)
{
    if (!m_Hash || !origin.Map)
        return;
    CRevPosHTCachedSquare* square = m_Hash->GetCachedSquare(origin, false);
    if (!square)
        return;
    // Masking with ~15 finds the low corner from any cell of the square, also below zero: x = -1
    // gives -16, so the loop covers -16 to -1.
    for (int32_t x = 0; x < 16; ++x)
        for (int32_t y = 0; y < 16; ++y)
            AgeCellStamp(square->GetCellWordRef(CMapLocation(origin.Map, (origin.x & ~15) + x, (origin.y & ~15) + y)),
                         tick);
}

uint32_t C3DHashTerrainSource::GetModificationTick(const CMapLocation& where)
{
    if (!m_Hash || !where.Map)
        return 0;
    CRevPosHTCachedSquare* square = m_Hash->GetCachedSquare(where, true);
    return square ? square->GetModificationTick() : 0;
}

uint32_t C3DHashTerrainSource::GetClusterValue(const CMapLocation& where)
{
    if (!m_Hash || !where.Map)
        return c_NoCluster;
    CRevPosHTCachedSquare* square = m_Hash->GetCachedSquare(where, true);
    return square ? square->GetReservedWord() : c_NoCluster;
}
