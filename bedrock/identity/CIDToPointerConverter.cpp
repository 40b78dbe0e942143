#include "bedrock/identity/CIDToPointerConverter.h"
#include <algorithm>
#include <mutex>
#include "bedrock/elements/CEngineElement.h"
#include "groundwork/logger/CLogger.h"

CIDToPointerConverter::CIDToPointerConverter() : m_Buckets(c_InitialBucketCount) {}
CIDToPointerConverter::~CIDToPointerConverter() = default;

template <class TLock>
uint32_t CIDToPointerConverter::LockBucket(uint32_t low, uint8_t highPart, TLock& lock) const
{
    // The count changes only under every stripe: once one is held, it stays.
    for (;;)
    {
        const uint32_t count = m_BucketCount.load(std::memory_order_acquire);
        const uint32_t bucket = GetBucket(low, highPart, count);
        lock = TLock(m_Stripes[bucket % c_StripeCount].m_Lock);
        if (m_BucketCount.load(std::memory_order_relaxed) == count)
            return bucket;
        lock.unlock();
    }
}

CEngineElement* CIDToPointerConverter::FindLocked(uint32_t bucket, uint32_t low, uint8_t highPart) const
{
    const TBucket& entries = m_Buckets[bucket];
    const auto matches = [low, highPart](const CEngineElement* element) {
        const TUniqueID& id = element->GetUniqueID();
        return id.GetLowPart() == low && id.GetHighPart() == highPart;
    };
    if (!entries.m_First)
        return nullptr;
    if (matches(entries.m_First))
        return entries.m_First;
    for (CEngineElement* element : entries.m_More)
        if (matches(element))
            return element;
    return nullptr;
}

CEngineElement* CIDToPointerConverter::GetPointer(const TUniqueID& id) const
{
    std::shared_lock<std::shared_mutex> lock;
    const uint32_t bucket = LockBucket(id.GetLowPart(), id.GetHighPart(), lock);
    CEngineElement* element = FindLocked(bucket, id.GetLowPart(), id.GetHighPart());
    if (element && element->GetUniqueID().GetHighWord() != id.GetHighWord())
        return nullptr;
    return element;
}

CEngineElement* CIDToPointerConverter::GetPointer(uint32_t low, uint8_t highPart) const
{
    std::shared_lock<std::shared_mutex> lock;
    const uint32_t bucket = LockBucket(low, highPart, lock);
    return FindLocked(bucket, low, highPart);
}

void CIDToPointerConverter::Append(TBucket& bucket, CEngineElement* element)
{
    if (!bucket.m_First)
        bucket.m_First = element;
    else
        bucket.m_More.push_back(element);
}

void CIDToPointerConverter::RemoveLocked(uint32_t bucket, CEngineElement* element)
{
    TBucket& entries = m_Buckets[bucket];
    uint32_t removed = static_cast<uint32_t>(std::erase(entries.m_More, element));
    if (entries.m_First == element)
    {
        ++removed;
        entries.m_First = nullptr;
        if (!entries.m_More.empty())
        {
            entries.m_First = entries.m_More.front();
            entries.m_More.erase(entries.m_More.begin());
        }
    }
    m_Count.fetch_sub(removed, std::memory_order_relaxed);
}

void CIDToPointerConverter::RemoveElement(CEngineElement* element)
{
    if (!element)
        return;
    const TUniqueID& id = element->GetUniqueID();
    std::unique_lock<std::shared_mutex> lock;
    const uint32_t bucket = LockBucket(id.GetLowPart(), id.GetHighPart(), lock);
    RemoveLocked(bucket, element);
}

void CIDToPointerConverter::AddElement(CEngineElement* element)
{
    if (!element)
        return;
    const TUniqueID& id = element->GetUniqueID();
    uint32_t seen = 0;
    {
        std::unique_lock<std::shared_mutex> lock;
        const uint32_t bucket = LockBucket(id.GetLowPart(), id.GetHighPart(), lock);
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
        Append(m_Buckets[bucket], element);
        m_Count.fetch_add(1, std::memory_order_relaxed);
        seen = m_BucketCount.load(std::memory_order_relaxed);
    }
    if (m_Count.load(std::memory_order_relaxed) > seen)
        Grow(seen);
}

void CIDToPointerConverter::Grow(uint32_t seen)
{
    for (TStripe& stripe : m_Stripes)
        stripe.m_Lock.lock();
    const uint32_t count = m_BucketCount.load(std::memory_order_relaxed);
    if (count == seen && count <= UINT32_MAX / 2)
    {
        // Each old bucket's entries keep their order in the new buckets they spread to.
        std::vector<TBucket> grown(static_cast<size_t>(count) * 2);
        const auto refile = [&grown](CEngineElement* element) {
            const TUniqueID& id = element->GetUniqueID();
            Append(grown[GetBucket(id.GetLowPart(), id.GetHighPart(), static_cast<uint32_t>(grown.size()))], element);
        };
        for (const TBucket& bucket : m_Buckets)
        {
            if (bucket.m_First)
                refile(bucket.m_First);
            for (CEngineElement* element : bucket.m_More)
                refile(element);
        }
        m_Buckets.swap(grown);
        m_BucketCount.store(count * 2, std::memory_order_release);
    }
    for (TStripe& stripe : m_Stripes)
        stripe.m_Lock.unlock();
}

uint32_t CIDToPointerConverter::GetCount() const { return m_Count.load(std::memory_order_relaxed); }
