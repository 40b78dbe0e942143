#pragma once
#include <cstdint>

// How long the client waits for a silent server, read from ../DataFiles/Connection.ini
// [connection]: "HandshakeTimeoutSec" (default 60) until the playing stage,
// "ServerSilenceSec" (default 120) after it; a missing or non-positive value takes the
// default.
struct TSilenceSettings
{
    static constexpr const char* c_ConnectionIni = "../DataFiles/Connection.ini";
    uint32_t m_HandshakeTimeoutMs = 60000;
    uint32_t m_ServerSilenceMs = 120000;
    uint32_t m_ReportEveryMs = 10000;

    static TSilenceSettings Read(const char* file = c_ConnectionIni);
};

// Watches a session for a server that stopped talking: during the handshake it reports
// every 10 s without a message, in the playing stage every 10 s without a tick, and gives
// up after the timeout of the stage without a message. The caller passes the inbound
// message total and the timer's tick as it polls; all times are the caller's clock
// (wrap-safe). One thread.
class CServerSilenceWatch
{
public:
    enum TVerdict
    {
        svQuiet,    // nothing to say
        svWaiting,  // say what the client is waiting for (GetWaitedMs tells how long)
        svSilent,   // the timeout passed: end the session
    };

    CServerSilenceWatch(const TSilenceSettings& settings, uint32_t now);

    TVerdict Check(uint32_t now, uint64_t messagesIn, uint32_t tick, bool playing);
    // For the last svWaiting or svSilent: how long without a message (or a tick, while
    // playing and messages still come).
    uint32_t GetWaitedMs() const { return m_WaitedMs; }
    // Whether the last verdict was about ticks rather than any message.
    bool IsWaitingForTicks() const { return m_ForTicks; }

private:
    TSilenceSettings m_Settings;
    uint64_t m_MessagesIn = 0;
    uint32_t m_Tick = 0;
    bool m_Playing = false;
    uint32_t m_LastMessageAt;
    uint32_t m_LastTickAt;
    uint32_t m_ReportsMade = 0;  // since the reference time of the reports
    uint32_t m_WaitedMs = 0;
    bool m_ForTicks = false;
};
