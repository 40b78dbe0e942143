#pragma once
#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"

class CEngineElement;

// The element-ID table: identifier (low part and high part) to element, buckets in insertion
// order, the newest element added under an identifier replacing the older. The bucket count
// starts at 1000 and doubles whenever the table holds more elements than buckets, so a
// look-up stays short however many elements the server creates. Owns its buckets, not the
// elements. Read from every thread while the distributor creates and destroys elements:
// striped reader-writer locks guard the buckets; growth takes every stripe.
// Virtual operations keep their order.
class BEDROCK_API CIDToPointerConverter
{
public:
    static constexpr uint32_t c_InitialBucketCount = 1000;
    static constexpr uint64_t c_HashFactor = 284691;

    static uint32_t GetBucket(uint32_t low, uint8_t highPart, uint32_t bucketCount = c_InitialBucketCount)
    {
        const uint64_t key = (static_cast<uint64_t>(highPart) << 32) | low;
        return static_cast<uint32_t>((key * c_HashFactor) % bucketCount);  // low 64 bits kept
    }

    CIDToPointerConverter();
    virtual ~CIDToPointerConverter();
    CIDToPointerConverter(const CIDToPointerConverter&) = delete;
    CIDToPointerConverter& operator=(const CIDToPointerConverter&) = delete;

    // The element under the id's parts whose whole high word also matches; null when none.
    virtual CEngineElement* GetPointer(const TUniqueID& id) const;  // 0
    // The element under low part and high part; null when none.
    virtual CEngineElement* GetPointer(uint32_t low, uint8_t highPart) const;  // 1
    // Removes every entry that is this object; nothing when it is not there.
    virtual void RemoveElement(CEngineElement* element);  // 2
    // Enters the element under its identifier, replacing (with a log line) an older holder.
    virtual void AddElement(CEngineElement* element);  // 3

    // The element under the id's low part and high part, or null.
    CEngineElement* FindElement(const TUniqueID& id) const { return GetPointer(id.GetLowPart(), id.GetHighPart()); }
    uint32_t GetCount() const;
    uint32_t GetBucketCount() const { return m_BucketCount.load(std::memory_order_acquire); }

private:
    static constexpr uint32_t c_StripeCount = 64;
    struct alignas(64) TStripe
    {
        mutable std::shared_mutex m_Lock;
    };
    // Entries in insertion order: the first inline, since most buckets hold one or none.
    struct TBucket
    {
        CEngineElement* m_First = nullptr;
        std::vector<CEngineElement*> m_More;
    };
    // Locks the stripe of the parts' bucket at the current bucket count; returns the bucket.
    template <class TLock>
    uint32_t LockBucket(uint32_t low, uint8_t highPart, TLock& lock) const;
    CEngineElement* FindLocked(uint32_t bucket, uint32_t low, uint8_t highPart) const;
    void RemoveLocked(uint32_t bucket, CEngineElement* element);
    static void Append(TBucket& bucket, CEngineElement* element);
    // Doubles the buckets unless another thread already grew them past `seen`.
    void Grow(uint32_t seen);

    TStripe m_Stripes[c_StripeCount];
    std::vector<TBucket> m_Buckets;
    std::atomic<uint32_t> m_BucketCount{c_InitialBucketCount};
    std::atomic<uint32_t> m_Count{0};
};
