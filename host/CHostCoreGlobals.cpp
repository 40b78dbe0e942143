#include "host/CHostCoreGlobals.h"
#include "groundwork/logger/CLogger.h"

CHostCoreGlobals::CHostCoreGlobals(int32_t role, const THostSettings* settings)
{
    m_ProcessRole = role;
    m_HostSettings = settings;
}

CHostCoreGlobals::~CHostCoreGlobals()
{
    if (m_AttachCount != 0)
        GLog(lmCore, lsSevere, "Host: the core object dies with %d library attachments left\n", m_AttachCount);
}

void CHostCoreGlobals::Attach()
{
    ++m_AttachCount;
}

void CHostCoreGlobals::Release()
{
    --m_AttachCount;
}

void CHostCoreGlobals::OnDisconnected(CPlayerElement*)
{
    GLog(lmCore, lsSevere, "Host: disconnected from the server\n");
}
