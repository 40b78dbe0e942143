#pragma once
#include <atomic>
#include <cstdint>
#include "wirebus/WirebusExport.h"

class CMsgRegistry;

// Messages and bytes per type id for one direction, counted while enabled. The second
// 32-bit word is the "enabled" word. Counting is lock-free (any thread); PrintReport, called
// by the owner of the tick, logs and restarts the counts since its previous report. Owned
// by the communication object.
class WIREBUS_API CMsgFlowHistogram
{
public:
    static constexpr uint32_t c_Ids = 1024;

    CMsgFlowHistogram(uint32_t direction, const CMsgRegistry* registry);
    CMsgFlowHistogram(const CMsgFlowHistogram&) = delete;
    CMsgFlowHistogram& operator=(const CMsgFlowHistogram&) = delete;

    bool IsEnabled() const { return m_Enabled.load(std::memory_order_relaxed) != 0; }
    void SetEnabled(bool enabled) { m_Enabled.store(enabled ? 1u : 0u, std::memory_order_relaxed); }

    void Count(uint16_t id, uint32_t bodyBytes)
    {
        CountTotal(1);
        CountType(id, bodyBytes);
    }
    // The two halves of Count, for a receiver that adds a whole read to the total at once.
    void CountTotal(uint64_t messages) { m_TotalMessages.fetch_add(messages, std::memory_order_relaxed); }
    void CountType(uint16_t id, uint32_t bodyBytes);
    uint32_t GetMessages(uint16_t id) const;
    uint64_t GetBytes(uint16_t id) const;
    // Every message since construction, enabled or not; reports do not restart it.
    uint64_t GetTotalMessages() const { return m_TotalMessages.load(std::memory_order_relaxed); }

    // One summary line, then one line per id seen since the last report (lmComm, lsMinor).
    void PrintReport();

    static constexpr uint32_t c_Inbound = 0;
    static constexpr uint32_t c_Outbound = 1;

private:
    uint32_t m_Direction;  // c_Inbound or c_Outbound
    std::atomic<uint32_t> m_Enabled{0};
    const CMsgRegistry* m_Registry;  // not owned: names for the report
    std::atomic<uint32_t> m_Messages[c_Ids];
    std::atomic<uint64_t> m_Bytes[c_Ids];
    std::atomic<uint64_t> m_TotalMessages{0};
};
