#include "bedrock/map/CRevPosHTQueries.h"
#include "groundwork/logger/CLogger.h"

namespace
{
// 2^31 chains is far past any square pool the settings describe.
constexpr uint32_t c_MaxLogHashSize = 30;
}

CRevPosHTQueries::CRevPosHTQueries(uint32_t poolSize, uint32_t logHashSize, CRevPosHTQueries* parent,
                                   uint32_t zoomStep, uint32_t squareSize)
    : m_PoolSize(poolSize), m_LogHashSize(logHashSize), m_Parent(parent), m_ZoomStep(zoomStep),
      m_SquareSize(squareSize)
{
}

CRevPosHTQueries::~CRevPosHTQueries() = default;

void CRevPosHTQueries::ValidateActiveList() {}

bool CRevPosHTQueries::InitSquares()
{
    if (m_PoolSize == 0 || m_LogHashSize > c_MaxLogHashSize)
    {
        GLog(lmMap, lsSevere, "Spatial hash: refused pool of %u squares with hash size 2^%u\n", m_PoolSize,
             m_LogHashSize);
        return false;
    }
    m_SquaresInitialised = true;
    return true;
}

void CRevPosHTQueries::ValidateActiveListCallback(void* level, uint32_t)
{
    static_cast<CRevPosHTQueries*>(level)->ValidateActiveList();
}
