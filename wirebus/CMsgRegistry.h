#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <shared_mutex>
#include <string>
#include <vector>
#include "wirebus/CMsgAllocatorSet.h"
#include "wirebus/WirebusExport.h"

// One RegisterMsg call, kept as given.
struct TMsgRegistration
{
    uint16_t m_BodySize = 0;
    uint32_t m_P3 = 0;
    uint32_t m_P4 = 0;
    bool m_P5 = false;
    bool m_VariableSize = false;
    uint8_t m_HandlerType = 0;
    uint8_t m_P8 = 0;
    uint8_t m_P9 = 0;
    const char* m_Name = nullptr;  // the registry's copy, or null
};

// The message types known to this side, and the inbound and outbound message allocators.
// An id (10 bits, 0 to 1023) may be registered several times with other sizes and names;
// every registration is kept, and the first one gives the id's variable-size flag, handler
// type and name. Registration happens at start-up; look-ups come from every thread (sender
// threads, the receive thread), so the table sits behind a reader-writer lock.
class WIREBUS_API CMsgRegistry
{
public:
    static constexpr uint16_t c_MaxId = 1023;

    CMsgRegistry();
    ~CMsgRegistry();
    CMsgRegistry(const CMsgRegistry&) = delete;
    CMsgRegistry& operator=(const CMsgRegistry&) = delete;

    // False (and a log line) for an id above 1023.
    bool RegisterMsg(uint16_t id, uint16_t bodySize, uint32_t p3, uint32_t p4, bool p5, bool variableSize,
                     uint8_t handlerType, uint8_t p8, uint8_t p9, const char* name);

    bool IsRegistered(uint16_t id) const;
    // Fixed size: exactly one of the registered sizes; variable size: at most the largest.
    bool IsBodySizeAcceptable(uint16_t id, uint32_t bodySize) const;
    // Largest registered body size, 0 for an unknown id.
    uint16_t GetLargestBodySize(uint16_t id) const;
    // What a new message of this id carries: all false/0/null for an unknown id.
    struct TTypeInfo
    {
        bool m_Registered = false;
        bool m_VariableSize = false;
        uint8_t m_HandlerType = 0;
        const char* m_Name = nullptr;
        uint16_t m_FirstBodySize = 0;
    };
    TTypeInfo GetTypeInfo(uint16_t id) const;
    // GetTypeInfo and IsBodySizeAcceptable under one look at the table (the receive path's).
    TTypeInfo GetTypeInfo(uint16_t id, uint32_t bodySize, bool& sizeAcceptable) const;
    uint8_t GetHandlerType(uint16_t id) const { return GetTypeInfo(id).m_HandlerType; }
    // First registration's name; "" for an unknown or unnamed id.
    const char* GetName(uint16_t id) const;
    std::vector<TMsgRegistration> GetRegistrations(uint16_t id) const;

    CMsgAllocatorSet& GetInboundAllocator() { return m_Inbound; }
    CMsgAllocatorSet& GetOutboundAllocator() { return m_Outbound; }

private:
    struct TEntry
    {
        std::vector<TMsgRegistration> m_Registrations;
        uint16_t m_Largest = 0;
        // What the receive path needs, readable without the lock (written under it): see
        // Summarize. Most ids have one size or a variable size, and never need the lock.
        std::atomic<uint64_t> m_Summary{0};
        std::atomic<const char*> m_FirstName{nullptr};
    };
    static uint64_t Summarize(const TEntry& entry);
    static bool IsSizeAcceptable(const TEntry& entry, uint32_t bodySize);
    static TTypeInfo InfoOf(const TEntry& entry);

    mutable std::shared_mutex m_Lock;
    TEntry m_Entries[c_MaxId + 1];    // guarded by m_Lock
    std::deque<std::string> m_Names;  // stable storage for the names handed out
    CMsgAllocatorSet m_Inbound;
    CMsgAllocatorSet m_Outbound;
};
