/*
 * Keeps a table of message registrations indexed by id and answers questions about sizes, handler
 * types and names from it. Registering takes the lock exclusively, appends to the id's entry and
 * then publishes a packed summary of that entry through an atomic. The look-up that also judges a
 * body size reads the summary and goes to the locked table just when a fixed-size id has several
 * registrations; the other look-ups take the lock shared. Registrations are not removed here, so
 * what the first one gave an id stays.
 */
#include "wirebus/CMsgRegistry.h"
#include <algorithm>
#include <mutex>
#include "groundwork/logger/CLogger.h"

CMsgRegistry::CMsgRegistry() : m_Inbound("Inbound"), m_Outbound("Outbound")
{
}

CMsgRegistry::~CMsgRegistry() = default;

bool CMsgRegistry::RegisterMsg(uint16_t id, uint16_t bodySize, uint32_t p3, uint32_t p4, bool p5, bool variableSize,
                               uint8_t handlerType, uint8_t p8, uint8_t p9, const char* name)
{
    if (id > c_MaxId)
    {
        GLog(lmComm, lsSevere, "RegisterMsg refused id %u (%s): ids have 10 bits\n", id, name ? name : "");
        return false;
    }
    std::unique_lock lock(m_Lock);
    TMsgRegistration registration;
    registration.m_BodySize = bodySize;
    registration.m_P3 = p3;
    registration.m_P4 = p4;
    registration.m_P5 = p5;
    registration.m_VariableSize = variableSize;
    registration.m_HandlerType = handlerType;
    registration.m_P8 = p8;
    registration.m_P9 = p9;
    if (name)
    {
        // A deque does not move its elements when it grows at the end, so the c_str pointers
        // handed out earlier stay valid; a vector would move short strings together with their
        // characters.
        m_Names.emplace_back(name);
        registration.m_Name = m_Names.back().c_str();
    }
    TEntry& entry = m_Entries[id];
    if (!entry.m_Registrations.empty())
    {
        const TMsgRegistration& first = entry.m_Registrations.front();
        // A mismatch is logged, but the registration is still kept and its size counts. After a
        // fixed 8, a variable 32 makes exactly 8 and 32 acceptable, not 9 to 31.
        if (first.m_VariableSize != variableSize || first.m_HandlerType != handlerType)
            GLog(lmComm, lsMinor,
                 "RegisterMsg id %u (%s) differs from its first registration in variable size or handler type; "
                 "the first one stands\n",
                 id, name ? name : "");
    }
    entry.m_Registrations.push_back(registration);
    entry.m_Largest = std::max(entry.m_Largest, bodySize);
    // The name is stored before the release store of the summary, so a reader that finds the
    // registered bit through its acquire load also sees the name. Both stores follow the push
    // because they read the first registration.
    entry.m_FirstName.store(entry.m_Registrations.front().m_Name, std::memory_order_relaxed);
    entry.m_Summary.store(Summarize(entry), std::memory_order_release);
    return true;
}

namespace
{
// Bits of an entry's summary.
constexpr uint64_t c_SumRegistered = 1;
constexpr uint64_t c_SumVariable = 2;
constexpr uint64_t c_SumSeveralSizes = 4;  // fixed size, more than one registered: ask the table
// The handler type takes bits 8 to 15, the first size 16 to 31 and the largest 32 to 47. A
// variable type with handler 2 and size 32 gives 0x2000200203.
constexpr int c_SumHandlerShift = 8;
constexpr int c_SumFirstSizeShift = 16;
constexpr int c_SumLargestShift = 32;
}  // namespace

uint64_t CMsgRegistry::Summarize(const TEntry& entry)
{
    if (entry.m_Registrations.empty())
        return 0;
    const TMsgRegistration& first = entry.m_Registrations.front();
    uint64_t summary = c_SumRegistered | (uint64_t(first.m_HandlerType) << c_SumHandlerShift) |
                       (uint64_t(first.m_BodySize) << c_SumFirstSizeShift) |
                       (uint64_t(entry.m_Largest) << c_SumLargestShift);
    // A variable size is judged by the largest alone. For fixed sizes the bit goes by the count,
    // so two registrations of 8 set it too; that costs a locked look-up and gives the same answer.
    if (first.m_VariableSize)
        summary |= c_SumVariable;
    else if (entry.m_Registrations.size() > 1)
        summary |= c_SumSeveralSizes;
    return summary;
}

bool CMsgRegistry::IsRegistered(uint16_t id) const
{
    if (id > c_MaxId)
        return false;
    std::shared_lock lock(m_Lock);
    return !m_Entries[id].m_Registrations.empty();
}

// Walks the vector, so the caller must hold m_Lock.
bool CMsgRegistry::IsSizeAcceptable(const TEntry& entry, uint32_t bodySize)
{
    if (entry.m_Registrations.empty())
        return false;
    if (entry.m_Registrations.front().m_VariableSize)
        return bodySize <= entry.m_Largest;
    for (const TMsgRegistration& registration : entry.m_Registrations)
        if (registration.m_BodySize == bodySize)
            return true;
    return false;
}

bool CMsgRegistry::IsBodySizeAcceptable(uint16_t id, uint32_t bodySize) const
{
    if (id > c_MaxId)
        return false;
    std::shared_lock lock(m_Lock);
    return IsSizeAcceptable(m_Entries[id], bodySize);
}

uint16_t CMsgRegistry::GetLargestBodySize(uint16_t id) const
{
    if (id > c_MaxId)
        return 0;
    std::shared_lock lock(m_Lock);
    return m_Entries[id].m_Largest;
}

CMsgRegistry::TTypeInfo CMsgRegistry::InfoOf(const TEntry& entry)
{
    TTypeInfo info;
    if (entry.m_Registrations.empty())
        return info;
    const TMsgRegistration& first = entry.m_Registrations.front();
    info.m_Registered = true;
    info.m_VariableSize = first.m_VariableSize;
    info.m_HandlerType = first.m_HandlerType;
    info.m_Name = first.m_Name;
    info.m_FirstBodySize = first.m_BodySize;
    return info;
}

CMsgRegistry::TTypeInfo CMsgRegistry::GetTypeInfo(uint16_t id) const
{
    if (id > c_MaxId)
        return TTypeInfo();
    std::shared_lock lock(m_Lock);
    return InfoOf(m_Entries[id]);
}

CMsgRegistry::TTypeInfo CMsgRegistry::GetTypeInfo(uint16_t id, uint32_t bodySize, bool& sizeAcceptable) const
{
    sizeAcceptable = false;
    TTypeInfo info;
    if (id > c_MaxId)
        return info;
    // The array never changes its size, so the entry can be reached without the lock. Here just
    // its two atomics are read, as the vector may be growing at the same time.
    const TEntry& entry = m_Entries[id];
    const uint64_t summary = entry.m_Summary.load(std::memory_order_acquire);
    if (!(summary & c_SumRegistered))
        return info;
    info.m_Registered = true;
    info.m_VariableSize = (summary & c_SumVariable) != 0;
    info.m_HandlerType = static_cast<uint8_t>(summary >> c_SumHandlerShift);
    info.m_FirstBodySize = static_cast<uint16_t>(summary >> c_SumFirstSizeShift);
    info.m_Name = entry.m_FirstName.load(std::memory_order_relaxed);
    if (info.m_VariableSize)
        sizeAcceptable = bodySize <= static_cast<uint16_t>(summary >> c_SumLargestShift);
    else if (!(summary & c_SumSeveralSizes))
        sizeAcceptable = bodySize == info.m_FirstBodySize;
    else
        sizeAcceptable = IsBodySizeAcceptable(id, bodySize);
    return info;
}

const char* CMsgRegistry::GetName(uint16_t id) const
{
    const char* name = GetTypeInfo(id).m_Name;
    return name ? name : "";
}

std::vector<TMsgRegistration> CMsgRegistry::GetRegistrations(uint16_t id) const
{
    if (id > c_MaxId)
        return {};
    std::shared_lock lock(m_Lock);
    return m_Entries[id].m_Registrations;
}
