#include "host/CHostCoreGlobals.h"
#include "bedrock/core/CEngineCoreGlobals.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/CContentGlobals.h"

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
    m_Disconnected.store(true);
}

void CHostCoreGlobals::ReachStage(uint8_t stage)
{
    SetConnectionStage(stage);
    if (stage > m_HighestStage.load())
        m_HighestStage.store(stage);
    GLog(lmCore, lsSevere, "Host: connection stage %d\n", stage);
}

// The client player was set at login (timer started there), so stage 3 only records.
void CHostCoreGlobals::OnConnectionStage3(CPlayerElement*)
{
    ReachStage(3);
}

void CHostCoreGlobals::OnConnectionStage4(CPlayerElement* player, int count)
{
    ReachStage(4);
    if (m_EngineGlobals)
        static_cast<CBaseGlobal*>(m_EngineGlobals)->OnConnectionStage4(player, count);
    if (m_ContentGlobals)
        static_cast<CBaseGlobal*>(m_ContentGlobals)->OnConnectionStage4(player, count);
}

void CHostCoreGlobals::OnConnectionStage5(CPlayerElement* player)
{
    ReachStage(5);
    if (m_EngineGlobals)
        static_cast<CBaseGlobal*>(m_EngineGlobals)->OnConnectionStage5(player);
    if (m_ContentGlobals)
        static_cast<CBaseGlobal*>(m_ContentGlobals)->OnConnectionStage5(player);
}

void CHostCoreGlobals::OnConnectionStage6(CPlayerElement* player)
{
    ReachStage(6);
    if (m_EngineGlobals)
        static_cast<CBaseGlobal*>(m_EngineGlobals)->OnConnectionStage6(player);
    if (m_ContentGlobals)
        static_cast<CBaseGlobal*>(m_ContentGlobals)->OnConnectionStage6(player);
}

int CHostCoreGlobals::GetAIMachineClass(const char* name, bool& found)
{
    if (!m_ContentGlobals)
        return CCoreGlobals::GetAIMachineClass(name, found);
    return static_cast<CBaseGlobal*>(m_ContentGlobals)->GetAIMachineIndex(name, found);
}
