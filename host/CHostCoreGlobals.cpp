/*
 * Takes notices about the player, the connection stages and the disconnection, and keeps them in
 * atomics for the host thread. Stages 4 to 6 also go on through Relay to the engine, the content
 * and the interface. ReachStage runs before Relay, so a handler already finds the new stage
 * recorded.
 */
#include "host/CHostCoreGlobals.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/core/CBaseGlobal.h"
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

template <class TCall>
void CHostCoreGlobals::Relay(TCall call)
{
    CBaseGlobal* const engine = m_EngineGlobals;
    CBaseGlobal* const content = m_ContentGlobals;
    // The interface pointer is loaded once, so the null test and the call use the same value even
    // if another thread clears it.
    for (CBaseGlobal* globals : {engine, content, m_Interface.load()})
        if (globals)
            call(*globals);
}

void CHostCoreGlobals::OnPlayerIdKnown(CPlayerElement* player)
{
    // The id is stored before the pointer, so a thread that sees the player also finds its id. A
    // null player clears the pointer but leaves the last id.
    if (player)
        m_KnownPlayerId.store(player->GetUniqueID().Get64());
    m_KnownPlayer.store(player);
}

void CHostCoreGlobals::OnDisconnected(CPlayerElement*)
{
    GLog(lmCore, lsSevere, "Host: disconnected from the server\n");
    m_Disconnected.store(true);
    // The interface tells the player; the engine and the content see the end in their poll.
    if (CBaseGlobal* mmi = m_Interface.load())
        mmi->OnNetworkDisconnected(0);
}

void CHostCoreGlobals::ReachStage(uint8_t stage)
{
    SetConnectionStage(stage);
    // The current stage may go back, the highest may not: stage 4 after stage 6 leaves 6 here.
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
    Relay([&](CBaseGlobal& globals) { globals.OnConnectionStage4(player, count); });
}

void CHostCoreGlobals::OnConnectionStage5(CPlayerElement* player)
{
    ReachStage(5);
    Relay([&](CBaseGlobal& globals) { globals.OnConnectionStage5(player); });
}

void CHostCoreGlobals::OnConnectionStage6(CPlayerElement* player)
{
    ReachStage(6);
    Relay([&](CBaseGlobal& globals) { globals.OnConnectionStage6(player); });
}

int CHostCoreGlobals::GetAIMachineClass(const char* name, bool& found)
{
    // Without content globals the base class answers.
    if (!m_ContentGlobals)
        return CCoreGlobals::GetAIMachineClass(name, found);
    return static_cast<CBaseGlobal*>(m_ContentGlobals)->GetAIMachineIndex(name, found);
}
