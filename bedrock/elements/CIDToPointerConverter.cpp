/*
 * Maps element identifiers to element pointers through hashed buckets, each guarded by one of the
 * striped reader-writer locks. Lookups share a stripe while adding and removing hold it
 * exclusively. The Locked helpers take no lock themselves, so their callers must already hold the
 * bucket's stripe.
 */
#include "bedrock/elements/CIDToPointerConverter.h"
#include <algorithm>
#include <mutex>
#include "bedrock/elements/CEngineElement.h"
#include "groundwork/logger/CLogger.h"

CIDToPointerConverter::CIDToPointerConverter() = default;
CIDToPointerConverter::~CIDToPointerConverter() = default;

CEngineElement* CIDToPointerConverter::FindLocked(uint32_t bucket, uint32_t low, uint8_t highPart) const
{
    for (CEngineElement* element : m_Buckets[bucket])
    {
        const TUniqueID& id = element->GetUniqueID();
        if (id.GetLowPart() == low && id.GetHighPart() == highPart)
            return element;
    }
    return nullptr;
}

// Low part 5 with high part 0 gives 5 * 284691 = 1423455, so bucket 455 and stripe 455 % 64 = 7.
// The lock covers the lookup only and does not keep the element alive after the return.
CEngineElement* CIDToPointerConverter::GetPointer(const TUniqueID& id) const
{
    const uint32_t bucket = GetBucket(id.GetLowPart(), id.GetHighPart());
    std::shared_lock<std::shared_mutex> lock(StripeOf(bucket));
    CEngineElement* element = FindLocked(bucket, id.GetLowPart(), id.GetHighPart());
    // FindLocked compares only the two parts, so an entry whose high word differs is turned into
    // null here.
    if (element && element->GetUniqueID().GetHighWord() != id.GetHighWord())
        return nullptr;
    return element;
}

CEngineElement* CIDToPointerConverter::GetPointer(uint32_t low, uint8_t highPart) const
{
    const uint32_t bucket = GetBucket(low, highPart);
    std::shared_lock<std::shared_mutex> lock(StripeOf(bucket));
    return FindLocked(bucket, low, highPart);
}

void CIDToPointerConverter::RemoveLocked(uint32_t bucket, CEngineElement* element)
{
    std::vector<CEngineElement*>& entries = m_Buckets[bucket];
    const auto end = std::remove(entries.begin(), entries.end(), element);
    // Counted before the erase, which invalidates end; an absent element subtracts 0. Stripes
    // change the count concurrently, hence the atomic.
    m_Count.fetch_sub(static_cast<uint32_t>(entries.end() - end), std::memory_order_relaxed);
    entries.erase(end, entries.end());
}

void CIDToPointerConverter::RemoveElement(CEngineElement* element)
{
    if (!element)
        return;
    // The bucket comes from the element's present identifier, so that must not change while the
    // element is in the table. Matching is by pointer: removing an element that was already
    // replaced leaves its successor in place.
    const TUniqueID& id = element->GetUniqueID();
    const uint32_t bucket = GetBucket(id.GetLowPart(), id.GetHighPart());
    std::unique_lock<std::shared_mutex> lock(StripeOf(bucket));
    RemoveLocked(bucket, element);
}

void CIDToPointerConverter::AddElement(CEngineElement* element)
{
    if (!element)
        return;
    const TUniqueID& id = element->GetUniqueID();
    const uint32_t bucket = GetBucket(id.GetLowPart(), id.GetHighPart());
    // Held from the search to the insertion, so two threads adding the same identifier cannot both
    // find it free.
    std::unique_lock<std::shared_mutex> lock(StripeOf(bucket));
    if (CEngineElement* old = FindLocked(bucket, id.GetLowPart(), id.GetHighPart()))
    {
        // Written whatever the module's threshold.
        const std::string line = StrPrintf("Override of element ID HT for ID %I64X\n", id.GetKey40());
        if (GLogger)
            GLogger->WriteLine(lmCore, lsSevere, line.c_str());
        else
            LogToStandardError(lmCore, lsSevere, line.c_str());
        // The older holder has the same parts, so it sits in the same bucket.
        RemoveLocked(bucket, old);
    }
    m_Buckets[bucket].push_back(element);
    m_Count.fetch_add(1, std::memory_order_relaxed);
}

uint32_t CIDToPointerConverter::GetCount() const { return m_Count.load(std::memory_order_relaxed); }
