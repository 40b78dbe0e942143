/*
 * Adjusts how many elements the AI loops handle per pass, judged by the time their batches leave
 * unused. The two Account methods take a batch's count and duration, gather spare time and return
 * how long to sleep. When a measurement closes, the average spare time becomes a percentage for
 * RaiseLoad, which lifts the think quota and lets Rescale carry the change to the other two. The
 * Account methods call RaiseLoad and LowerLoad with the load lock already held, so it must be a
 * lock its owner can enter again.
 */
#include "bedrock/timer/CAILoadBalance.h"
#include "groundwork/logger/CLogger.h"

CAILoadBalance::CAILoadBalance(const TAILoadSettings& settings)
    : m_ConfiguredThinkQuota(settings.m_ThinkQuota), m_Balance(settings.m_Balance), m_SecondsBetweenTranslate(settings.m_SecondsBetweenTranslate), m_ThinkQuota(settings.m_ThinkQuota), m_TranslateQuota(settings.m_TranslateQuota), m_RecalculateQuota(settings.m_RecalculateQuota)
{
}

void CAILoadBalance::Rescale()
{
    // Rescaled against the configured base, not the previous value. A configured quota of 0
    // would divide by zero: the other quotas then stay as they are.
    if (m_ConfiguredThinkQuota <= 0)
        return;
    // Multiplying before dividing keeps integer precision: with 20 configured and a think quota
    // just raised to 23, a translate quota of 20 becomes 20 * 23 / 20 = 23, whereas 23 / 20 on its
    // own would round to 1.
    m_TranslateQuota = m_TranslateQuota * m_ThinkQuota / m_ConfiguredThinkQuota;
    m_RecalculateQuota = m_RecalculateQuota * m_ThinkQuota / m_ConfiguredThinkQuota;
}

void CAILoadBalance::LogQuotas(const char* format, int64_t step) const
{
    GLog(lmCore, lsDebug9, format, step, m_ThinkQuota, m_TranslateQuota, m_RecalculateQuota);
}

void CAILoadBalance::RaiseLoad(int64_t percentage, int32_t commLoad)
{
    CCriticalSectionLock lock(m_LoadLock);
    // 40 percent gives step 10, so a think quota of 20 grows to 22; 44 percent gives 11, which
    // becomes 15, and the quota grows to 23. Rounding can swallow a small step: 20 * 4 / 100 is 0.
    int64_t step = percentage / 4;
    if (step <= 0)
        return;
    if (step > 10)
        step = 15;
    if (commLoad >= 2)
        return;
    m_ThinkQuota += m_ThinkQuota * step / 100;
    Rescale();
    LogQuotas("raising load by %d raising load to order%d send%d recalc%d\n", step);
}

void CAILoadBalance::LowerLoad()
{
    CCriticalSectionLock lock(m_LoadLock);
    // The cut shrinks as the quota sinks. With 100 configured, a quota of 120 loses 10 percent
    // (12), 80 loses 5 percent (4), 40 loses 1 percent, which rounds to 0, and 30 is left alone.
    int64_t step = m_ThinkQuota >= m_ConfiguredThinkQuota ? 10 : 5;
    if (m_ThinkQuota * 2 < m_ConfiguredThinkQuota)
        step = 1;
    if (m_ThinkQuota * 3 < m_ConfiguredThinkQuota)
        step = 0;
    m_ThinkQuota -= m_ThinkQuota * step / 100;
    Rescale();
    LogQuotas("lowering load by %d lowering load to order%d send%d recalc%d\n", step);
}

uint32_t CAILoadBalance::AccountDecidePass(int64_t decided, int64_t elapsedMs, int64_t periodMs, int32_t commLoad)
{
    if (elapsedMs >= periodMs - c_SpareMs)
    {
        if (m_Balance)
        {
            CCriticalSectionLock lock(m_LoadLock);
            m_DecidePasses = 0;
            m_DecideSpare = 0;
            if (elapsedMs < periodMs)
                LowerLoad();
        }
        return c_SpareMs;
    }
    if (m_Balance)
    {
        CCriticalSectionLock lock(m_LoadLock);
        // A batch below its quota closes the measurement, as do more than 100 gathered passes.
        // With a period of 1000 ms, two passes with 1600 ms spare in total give 800 * 100 / 1000 =
        // 80 percent. The closing pass is not added itself.
        if (decided < m_ThinkQuota || m_DecidePasses > 100)
        {
            if (m_DecidePasses > 1 && periodMs > 0)
                RaiseLoad(m_DecideSpare / m_DecidePasses * 100 / periodMs, commLoad);
            m_DecidePasses = 0;
            m_DecideSpare = 0;
        }
        else
        {
            m_DecideSpare += periodMs - elapsedMs - c_SpareMs;
            ++m_DecidePasses;
        }
    }
    // More than c_SpareMs is left at this point, so the difference is positive: 300 ms of a 1000
    // ms period leaves 700 ms of sleep.
    return static_cast<uint32_t>(periodMs - elapsedMs);
}

uint32_t CAILoadBalance::AccountTranslatePass(int64_t translated, int64_t recalculated, int64_t elapsedMs,
                                              int64_t periodMs, int32_t commLoad)
{
    if (elapsedMs >= periodMs - c_SpareMs)
    {
        if (m_Balance)
        {
            CCriticalSectionLock lock(m_LoadLock);
            m_TranslatePasses = m_RecalculatePasses = 0;
            m_TranslateSpare = m_RecalculateSpare = 0;
            if (elapsedMs >= periodMs)
                LowerLoad();
        }
        return c_SpareMs;
    }
    if (m_Balance && periodMs > 0)
    {
        CCriticalSectionLock lock(m_LoadLock);
        if (translated < m_TranslateQuota || m_TranslatePasses > 100)
        {
            if (m_TranslatePasses > static_cast<uint32_t>(m_SecondsBetweenTranslate / 2) &&
                m_TranslateQuota < 2 * m_ThinkQuota)
            {
                RaiseLoad(m_TranslateSpare / m_TranslatePasses * 100 / periodMs, commLoad);
                // The raise may have changed the recalculate quota, so figures gathered under the
                // old one are dropped. That also keeps the block below from raising again in the
                // same call, since it asks for more than one gathered pass.
                m_RecalculatePasses = 0;
                m_RecalculateSpare = 0;
            }
            m_TranslatePasses = 0;
            m_TranslateSpare = 0;
        }
        else
        {
            m_TranslateSpare += periodMs - elapsedMs - c_SpareMs;
            ++m_TranslatePasses;
        }
        if (recalculated == m_RecalculateQuota && m_RecalculatePasses <= 100)
        {
            m_RecalculateSpare += periodMs - elapsedMs - c_SpareMs;
            ++m_RecalculatePasses;
        }
        else
        {
            if (m_RecalculatePasses > 1)
            {
                RaiseLoad(m_RecalculateSpare / m_RecalculatePasses * 100 / periodMs, commLoad);
                m_TranslatePasses = 0;
                m_TranslateSpare = 0;
            }
            m_RecalculatePasses = 0;
            m_RecalculateSpare = 0;
        }
    }
    return static_cast<uint32_t>(periodMs - elapsedMs);
}

int64_t CAILoadBalance::GetThinkQuota() const
{
    CCriticalSectionLock lock(m_LoadLock);
    return m_ThinkQuota;
}

int64_t CAILoadBalance::GetTranslateQuota() const
{
    CCriticalSectionLock lock(m_LoadLock);
    return m_TranslateQuota;
}

int64_t CAILoadBalance::GetRecalculateQuota() const
{
    CCriticalSectionLock lock(m_LoadLock);
    return m_RecalculateQuota;
}

void CAILoadBalance::SetQuotas(int64_t think, int64_t translate, int64_t recalculate)
{
    CCriticalSectionLock lock(m_LoadLock);
    // The configured think quota stays untouched, so the next Rescale still divides by the value
    // from the settings.
    m_ThinkQuota = think;
    m_TranslateQuota = translate;
    m_RecalculateQuota = recalculate;
}

uint32_t CAILoadBalance::GetDecidePassCount() const
{
    CCriticalSectionLock lock(m_LoadLock);
    return m_DecidePasses;
}

uint32_t CAILoadBalance::GetTranslatePassCount() const
{
    CCriticalSectionLock lock(m_LoadLock);
    return m_TranslatePasses;
}

uint32_t CAILoadBalance::GetRecalculatePassCount() const
{
    CCriticalSectionLock lock(m_LoadLock);
    return m_RecalculatePasses;
}
