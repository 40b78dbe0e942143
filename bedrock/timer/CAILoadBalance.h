#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "platform/threads/CCriticalSection.h"

// Settings of the AI loops as "ClientTimer"/"OfflineTimer" of Client.ini give them.
struct TAILoadSettings
{
    int64_t m_ThinkQuota = 20;              // "NumOfThinkingPerSecond"
    int64_t m_TranslateQuota = 20;          // "NumOfTranslatesPerSecond"
    int32_t m_SecondsBetweenTranslate = 5;  // "NumOfSecondsBetweenTranslate" (in ticks)
    int64_t m_RecalculateQuota = 50;        // "NumOfRecalcDesiresPerSecond"
    bool m_Balance = false;                 // "Balance"
};

// The batch quotas of the two AI loops and the pass accounting that raises or lowers them so
// that a batch leaves 100 ms of each tick period free. Both AI threads call it; the load lock
// guards quotas, counters and sums. The communication load comes in as an argument (a load
// of 2 or more forbids raising).
class BEDROCK_API CAILoadBalance
{
public:
    static constexpr int64_t c_SpareMs = 100;

    explicit CAILoadBalance(const TAILoadSettings& settings);

    // Percentage X: step X / 4, capped to 15 above 10; nothing for a step of 0 or a busy link.
    void RaiseLoad(int64_t percentage, int32_t commLoad);
    void LowerLoad();

    // Accounting after a decide batch of `decided` elements that took `elapsedMs` of a period
    // of `periodMs`; returns how long the thread sleeps.
    uint32_t AccountDecidePass(int64_t decided, int64_t elapsedMs, int64_t periodMs, int32_t commLoad);
    // The same after the recalculate (`recalculated`) and translate (`translated`) batches.
    uint32_t AccountTranslatePass(int64_t translated, int64_t recalculated, int64_t elapsedMs, int64_t periodMs,
                                  int32_t commLoad);

    int64_t GetThinkQuota() const;
    int64_t GetTranslateQuota() const;
    int64_t GetRecalculateQuota() const;
    int64_t GetConfiguredThinkQuota() const { return m_ConfiguredThinkQuota; }
    int32_t GetSecondsBetweenTranslate() const { return m_SecondsBetweenTranslate; }
    bool IsBalancing() const { return m_Balance; }
    void SetQuotas(int64_t think, int64_t translate, int64_t recalculate);
    uint32_t GetDecidePassCount() const;
    uint32_t GetTranslatePassCount() const;
    uint32_t GetRecalculatePassCount() const;
    CCriticalSection& GetLoadLock() const { return m_LoadLock; }

private:
    void Rescale();
    void LogQuotas(const char* format, int64_t step) const;

    mutable CCriticalSection m_LoadLock;
    const int64_t m_ConfiguredThinkQuota;
    const bool m_Balance;
    const int32_t m_SecondsBetweenTranslate;
    int64_t m_ThinkQuota;
    int64_t m_TranslateQuota;
    int64_t m_RecalculateQuota;
    uint32_t m_DecidePasses = 0;
    int64_t m_DecideSpare = 0;
    uint32_t m_TranslatePasses = 0;
    int64_t m_TranslateSpare = 0;
    uint32_t m_RecalculatePasses = 0;
    int64_t m_RecalculateSpare = 0;
};
