/*
 * Turns what the caller polls into a verdict on whether the server still talks. The settings come
 * from an ini file with built-in fallbacks, and each Check call then measures the caller's clock
 * against two reference times, the last message and the last tick. State carries over between
 * calls, so one clock has to serve the constructor and each Check.
 */
#include "host/CServerSilenceWatch.h"
#include "platform/clock/CClock.h"
#include "platform/files/Profile.h"

namespace
{
constexpr const char* c_ConnectionSection = "connection";

uint32_t ReadSeconds(const char* key, uint32_t defaultMs, const char* file)
{
    // A missing key reads as 0 and so ends in the default.
    const int32_t seconds = GetPrivateProfileInt(c_ConnectionSection, key, 0, file);
    // Kept below the wrap of the millisecond counter.
    if (seconds <= 0 || seconds > 86400)
        return defaultMs;
    return static_cast<uint32_t>(seconds) * 1000u;
}
}  // namespace

TSilenceSettings TSilenceSettings::Read(const char* file)
{
    TSilenceSettings settings;
    settings.m_HandshakeTimeoutMs = ReadSeconds("HandshakeTimeoutSec", settings.m_HandshakeTimeoutMs, file);
    settings.m_ServerSilenceMs = ReadSeconds("ServerSilenceSec", settings.m_ServerSilenceMs, file);
    return settings;
}

CServerSilenceWatch::CServerSilenceWatch(const TSilenceSettings& settings, uint32_t now)
    : m_Settings(settings), m_LastMessageAt(now), m_LastTickAt(now)
{
}

CServerSilenceWatch::TVerdict CServerSilenceWatch::Check(uint32_t now, uint64_t messagesIn, uint32_t tick,
                                                         bool playing)
{
    if (messagesIn != m_MessagesIn)
    {
        m_MessagesIn = messagesIn;
        m_LastMessageAt = now;
        // While playing, reports count from the last tick, so a message alone must not restart
        // them.
        if (!playing)
            m_ReportsMade = 0;
    }
    if (playing && (!m_Playing || tick != m_Tick))
    {
        // Entering the playing stage counts as a tick: the wait for the first one starts.
        m_LastTickAt = now;
        m_ReportsMade = 0;
    }
    m_Playing = playing;
    m_Tick = tick;

    const uint32_t silentMs = TickElapsed(m_LastMessageAt, now);
    const uint32_t timeoutMs = playing ? m_Settings.m_ServerSilenceMs : m_Settings.m_HandshakeTimeoutMs;
    // Only messages count here: stalled ticks under continuing messages give svWaiting, not
    // svSilent.
    if (silentMs >= timeoutMs)
    {
        m_WaitedMs = silentMs;
        m_ForTicks = false;
        return svSilent;
    }
    const uint32_t waitedMs = playing ? TickElapsed(m_LastTickAt, now) : silentMs;
    m_ForTicks = playing;
    // At 10000 ms, a wait of 25000 makes 2: one report, then quiet until 30000.
    if (m_Settings.m_ReportEveryMs == 0 || waitedMs / m_Settings.m_ReportEveryMs <= m_ReportsMade)
        return svQuiet;
    m_ReportsMade = waitedMs / m_Settings.m_ReportEveryMs;
    m_WaitedMs = waitedMs;
    return svWaiting;
}
