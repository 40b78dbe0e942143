/*
 * Keeps per-id message and body byte counts in relaxed atomics and writes them to the log on
 * request. CountType adds only while counting is enabled, whereas the running total grows
 * regardless. PrintReport swaps each counter for zero, so successive reports cover separate spans.
 */
#include "wirebus/CMsgFlowHistogram.h"
#include "groundwork/logger/CLogger.h"
#include "wirebus/CMsgRegistry.h"

CMsgFlowHistogram::CMsgFlowHistogram(uint32_t direction, const CMsgRegistry* registry)
    : m_Direction(direction), m_Registry(registry)
{
    // The arrays have no initialisers in the class, so they are zeroed here before counting
    // starts.
    for (uint32_t i = 0; i < c_Ids; ++i)
    {
        m_Messages[i].store(0, std::memory_order_relaxed);
        m_Bytes[i].store(0, std::memory_order_relaxed);
    }
}

void CMsgFlowHistogram::CountType(uint16_t id, uint32_t bodyBytes)
{
    if (!IsEnabled() || id >= c_Ids)
        return;
    // Two independent adds: a report running between them can take the message now and leave its
    // bytes for later.
    m_Messages[id].fetch_add(1, std::memory_order_relaxed);
    m_Bytes[id].fetch_add(bodyBytes, std::memory_order_relaxed);
}

uint32_t CMsgFlowHistogram::GetMessages(uint16_t id) const
{
    return id < c_Ids ? m_Messages[id].load(std::memory_order_relaxed) : 0;
}

uint64_t CMsgFlowHistogram::GetBytes(uint16_t id) const
{
    return id < c_Ids ? m_Bytes[id].load(std::memory_order_relaxed) : 0;
}

void CMsgFlowHistogram::PrintReport()
{
    uint32_t messages[c_Ids];
    uint64_t bytes[c_Ids];
    uint64_t totalMessages = 0;
    uint64_t totalBytes = 0;
    for (uint32_t i = 0; i < c_Ids; ++i)
    {
        // Exchange reads and clears in one step, so a count arriving meanwhile lands in this
        // report or the next. The copies let the summary line come before the lines per id.
        messages[i] = m_Messages[i].exchange(0, std::memory_order_relaxed);
        bytes[i] = m_Bytes[i].exchange(0, std::memory_order_relaxed);
        totalMessages += messages[i];
        totalBytes += bytes[i];
    }
    const char* direction = m_Direction == c_Inbound ? "Inbound" : "Outbound";
    GLog(lmComm, lsMinor, "%s message flow: %llu messages, %llu body bytes\n", direction, totalMessages, totalBytes);
    for (uint32_t i = 0; i < c_Ids; ++i)
    {
        if (messages[i] == 0)
            continue;
        const char* name = m_Registry ? m_Registry->GetName(static_cast<uint16_t>(i)) : "";
        GLog(lmComm, lsMinor, "%s message flow: id %u (%s) %u messages, %llu body bytes\n", direction, i, name,
             messages[i], bytes[i]);
    }
}
