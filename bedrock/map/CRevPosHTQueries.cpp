#include "bedrock/map/CRevPosHTQueries.h"

CRevPosHTQueries::CRevPosHTQueries(uint32_t poolSize, uint32_t logHashSize, CRevPosHTQueries* parent,
                                   uint32_t zoomStep, uint32_t squareSize)
    : CRevPosHT(poolSize, logHashSize, squareSize), m_PoolSize(poolSize), m_LogHashSize(logHashSize),
      m_Parent(parent), m_ZoomStep(zoomStep)
{
}

CRevPosHTQueries::~CRevPosHTQueries() = default;

void CRevPosHTQueries::ValidateActiveListCallback(void* level, uint32_t)
{
    static_cast<CRevPosHTQueries*>(level)->ValidateActiveList();
}
