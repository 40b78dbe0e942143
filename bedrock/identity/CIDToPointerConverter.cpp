#include "bedrock/identity/CIDToPointerConverter.h"
#include <thread>
#include "bedrock/elements/CEngineElement.h"
#include "groundwork/logger/CLogger.h"

namespace
{
// Optimistic reads before a reader waits for the writer instead.
constexpr int c_OptimisticReads = 4;
}  // namespace

CIDToPointerConverter::CIDToPointerConverter()
{
    m_AllSlots.push_back(std::make_unique<TSlots>(c_InitialBucketCount));
    m_Slots.store(m_AllSlots.back().get(), std::memory_order_release);
}

CIDToPointerConverter::~CIDToPointerConverter() = default;

uint32_t CIDToPointerConverter::Probe(const TSlots& slots, uint64_t key, bool& found)
{
    const uint32_t size = slots.Size();
    uint32_t at = HomeOf(key, slots.m_Buckets);
    // Bounded: a reader racing a writer may see a mix of states, never more than a full turn.
    for (uint32_t step = 0; step < size; ++step)
    {
        const TSlot& slot = slots.m_Slots[at];
        if (!slot.m_Element.load(std::memory_order_acquire))
            break;
        if (slot.m_Key.load(std::memory_order_acquire) == key)
        {
            found = true;
            return at;
        }
        at = at + 1 == size ? 0 : at + 1;
    }
    found = false;
    return at;
}

CEngineElement* CIDToPointerConverter::FindWritersLocked(uint32_t low, uint8_t highPart) const
{
    const TSlots& slots = *m_Slots.load(std::memory_order_relaxed);
    bool found = false;
    const uint32_t at = Probe(slots, KeyOf(low, highPart), found);
    return found ? slots.m_Slots[at].m_Element.load(std::memory_order_relaxed) : nullptr;
}

CEngineElement* CIDToPointerConverter::GetPointer(const TUniqueID& id) const
{
    // The high word is the element's own: read where the element cannot leave meanwhile.
    std::lock_guard<std::mutex> lock(m_WriteLock);
    CEngineElement* element = FindWritersLocked(id.GetLowPart(), id.GetHighPart());
    if (element && element->GetUniqueID().GetHighWord() != id.GetHighWord())
        return nullptr;
    return element;
}

CEngineElement* CIDToPointerConverter::GetPointer(uint32_t low, uint8_t highPart) const
{
    const uint64_t key = KeyOf(low, highPart);
    for (int attempt = 0; attempt < c_OptimisticReads; ++attempt)
    {
        // Pairs with EndWrite's release: what was written before it is seen here.
        const uint32_t before = m_Sequence.load(std::memory_order_acquire);
        if (before & 1)
        {
            std::this_thread::yield();
            continue;
        }
        const TSlots& slots = *m_Slots.load(std::memory_order_acquire);
        bool found = false;
        const uint32_t at = Probe(slots, key, found);
        CEngineElement* element = found ? slots.m_Slots[at].m_Element.load(std::memory_order_acquire) : nullptr;
        // A slot written after `before` carries the odd count with it (release stores,
        // acquire loads), so this sees the count moved.
        if (m_Sequence.load(std::memory_order_relaxed) == before)
            return element;
    }
    std::lock_guard<std::mutex> lock(m_WriteLock);
    return FindWritersLocked(low, highPart);
}

void CIDToPointerConverter::PrefetchSlot(uint32_t low, uint8_t highPart) const
{
    // Arrays are kept until the table goes, so even a replaced one is safe to touch.
    const TSlots& slots = *m_Slots.load(std::memory_order_acquire);
    __builtin_prefetch(&slots.m_Slots[HomeOf(KeyOf(low, highPart), slots.m_Buckets)]);
}

void CIDToPointerConverter::BeginWrite()
{
    // Slot stores that follow are release stores: a reader that sees one sees this too.
    m_Sequence.store(m_Sequence.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void CIDToPointerConverter::EndWrite()
{
    m_Sequence.store(m_Sequence.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void CIDToPointerConverter::EraseSlot(TSlots& slots, uint32_t at)
{
    // Later members of the run move back into the gap, so no probe stops short of them.
    const uint32_t size = slots.Size();
    uint32_t gap = at;
    for (uint32_t next = gap + 1 == size ? 0 : gap + 1;; next = next + 1 == size ? 0 : next + 1)
    {
        TSlot& slot = slots.m_Slots[next];
        CEngineElement* element = slot.m_Element.load(std::memory_order_relaxed);
        if (!element || next == at)
            break;
        const uint64_t key = slot.m_Key.load(std::memory_order_relaxed);
        const uint32_t home = HomeOf(key, slots.m_Buckets);
        // The entry may fill the gap when its home does not lie in (gap, next], cyclically.
        const bool homeBetween = gap < next ? (home > gap && home <= next) : (home > gap || home <= next);
        if (homeBetween)
            continue;
        slots.m_Slots[gap].m_Key.store(key, std::memory_order_release);
        slots.m_Slots[gap].m_Element.store(element, std::memory_order_release);
        gap = next;
    }
    slots.m_Slots[gap].m_Element.store(nullptr, std::memory_order_release);
    slots.m_Slots[gap].m_Key.store(0, std::memory_order_release);
}

void CIDToPointerConverter::RemoveElement(CEngineElement* element)
{
    if (!element)
        return;
    const TUniqueID& id = element->GetUniqueID();
    std::lock_guard<std::mutex> lock(m_WriteLock);
    TSlots& slots = *m_Slots.load(std::memory_order_relaxed);
    bool found = false;
    const uint32_t at = Probe(slots, KeyOf(id.GetLowPart(), id.GetHighPart()), found);
    if (!found || slots.m_Slots[at].m_Element.load(std::memory_order_relaxed) != element)
        return;
    BeginWrite();
    EraseSlot(slots, at);
    EndWrite();
    m_Count.fetch_sub(1, std::memory_order_relaxed);
}

void CIDToPointerConverter::AddElement(CEngineElement* element)
{
    if (!element)
        return;
    const TUniqueID& id = element->GetUniqueID();
    const uint64_t key = KeyOf(id.GetLowPart(), id.GetHighPart());
    std::lock_guard<std::mutex> lock(m_WriteLock);
    TSlots& slots = *m_Slots.load(std::memory_order_relaxed);
    bool found = false;
    const uint32_t at = Probe(slots, key, found);
    if (found)
    {
        // Written whatever the module's threshold.
        const std::string line = StrPrintf("Override of element ID HT for ID %I64X\n", id.GetKey40());
        if (GLogger)
            GLogger->WriteLine(lmCore, lsSevere, line.c_str());
        else
            LogToStandardError(lmCore, lsSevere, line.c_str());
    }
    BeginWrite();
    slots.m_Slots[at].m_Key.store(key, std::memory_order_release);
    slots.m_Slots[at].m_Element.store(element, std::memory_order_release);
    EndWrite();
    if (!found)
        m_Count.fetch_add(1, std::memory_order_relaxed);
    if (m_Count.load(std::memory_order_relaxed) > slots.m_Buckets && slots.m_Buckets <= UINT32_MAX / 4)
        Grow();
}

void CIDToPointerConverter::Grow()
{
    const TSlots& old = *m_Slots.load(std::memory_order_relaxed);
    auto grown = std::make_unique<TSlots>(old.m_Buckets * 2);
    for (uint32_t i = 0; i < old.Size(); ++i)
        if (CEngineElement* element = old.m_Slots[i].m_Element.load(std::memory_order_relaxed))
        {
            const uint64_t key = old.m_Slots[i].m_Key.load(std::memory_order_relaxed);
            bool found = false;
            const uint32_t at = Probe(*grown, key, found);
            grown->m_Slots[at].m_Key.store(key, std::memory_order_release);
            grown->m_Slots[at].m_Element.store(element, std::memory_order_release);
        }
    BeginWrite();
    m_Slots.store(grown.get(), std::memory_order_release);
    m_BucketCount.store(grown->m_Buckets, std::memory_order_release);
    EndWrite();
    m_AllSlots.push_back(std::move(grown));
}

uint32_t CIDToPointerConverter::GetCount() const { return m_Count.load(std::memory_order_relaxed); }
