/*
 * Supplies the core object's do-nothing defaults for the operations a host overrides, a fallback
 * settings record, and the process-end request, which one atomic claims for a single writer and a
 * second publishes to readers.
 */
#include "bedrock/core/CCoreGlobals.h"
#include "groundwork/logger/CLogger.h"

CCoreGlobals* CoreGlobals = nullptr;

namespace
{
const THostSettings c_DefaultHostSettings{};
}

bool THostSettings::HandleAITransferMsg(CMsg&) const
{
    return false;
}

CCoreGlobals::CCoreGlobals() = default;
CCoreGlobals::~CCoreGlobals() = default;

void CCoreGlobals::Attach() {}
void CCoreGlobals::Release() {}
void CCoreGlobals::OnPlayerIdKnown(CPlayerElement*) {}
void CCoreGlobals::UnusedSlot4() {}
void CCoreGlobals::UnusedSlot5() {}
void CCoreGlobals::UnusedSlot6() {}
void CCoreGlobals::UnusedSlot7() {}
void CCoreGlobals::OnMMIThreadEnded() {}
void CCoreGlobals::UnusedSlot9() {}
void CCoreGlobals::OnDisconnected(CPlayerElement*) {}
void CCoreGlobals::OnConnectionStage3(CPlayerElement*) {}
void CCoreGlobals::UnusedSlot12() {}
void CCoreGlobals::OnConnectionStage5(CPlayerElement*) {}
void CCoreGlobals::OnConnectionStage4(CPlayerElement*, int) {}
void CCoreGlobals::OnConnectionStage6(CPlayerElement*) {}

int CCoreGlobals::GetAIMachineClass(const char*, bool& found)
{
    found = false;
    return 0;
}

const THostSettings* CCoreGlobals::GetHostSettings() const
{
    return m_HostSettings ? m_HostSettings : &c_DefaultHostSettings;
}

void CCoreGlobals::RequestProcessEnd(int32_t exitCode, const char* reason)
{
    if (!reason)
        reason = "";
    // Logging comes before the claim, so requests that lose still leave their reason in the log.
    GLog(lmCore, lsSevere, "Process end requested (exit code %d): %s\n", exitCode, reason);
    if (GLogger)
        GLogger->Flush(0, 0);
    // The exchange returns the old value, so one caller alone sees false and writes the fields
    // below.
    if (m_EndClaimed.exchange(true))
        return;
    m_RequestedExitCode = exitCode;
    size_t at = 0;
    // Stops at 127 characters to leave room for the terminator; a 200-character reason loses its
    // last 73.
    for (; reason[at] && at < sizeof(m_EndReason) - 1; ++at)
        m_EndReason[at] = reason[at];
    m_EndReason[at] = 0;
    // Stored last with release order, pairing with the acquire in IsProcessEndRequested; any
    // earlier, a reader could see a half-copied reason.
    m_EndRequested.store(true, std::memory_order_release);
}
