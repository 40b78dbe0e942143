#include "bedrock/core/CGraphicCore.h"

CGraphicCore::CGraphicCore() = default;
CGraphicCore::~CGraphicCore() = default;

bool CGraphicCore::StartGraphicsThread()
{
    m_ThreadRunning = true;
    return true;
}

bool CGraphicCore::IsGraphicsThreadRunning() const
{
    return m_ThreadRunning;
}

void CGraphicCore::StopGraphicsThread()
{
    m_ThreadRunning = false;
}

void CGraphicCore::TerrainChanged(const CMapLocation&)
{
    m_TerrainChanges.fetch_add(1, std::memory_order_relaxed);
}
