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
