#pragma once
#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/elements/TUniqueID.h"

class CEngineElement;

// The element-ID table: identifier (low part and high part) to element, 1000 fixed buckets
// in insertion order, the newest element added under an identifier replacing the older.
// Owns its buckets, not the elements. Read from every thread while the distributor creates
// and destroys elements: a reader-writer lock guards the buckets.
// Virtual operations keep their order.
class BEDROCK_API CIDToPointerConverter
{
public:
    static constexpr uint32_t c_BucketCount = 1000;
    static constexpr uint64_t c_HashFactor = 284691;

    static uint32_t GetBucket(uint32_t low, uint8_t highPart)
    {
        const uint64_t key = (static_cast<uint64_t>(highPart) << 32) | low;
        return static_cast<uint32_t>((key * c_HashFactor) % c_BucketCount);   // low 64 bits kept
    }

    CIDToPointerConverter();
    virtual ~CIDToPointerConverter();
    CIDToPointerConverter(const CIDToPointerConverter&) = delete;
    CIDToPointerConverter& operator=(const CIDToPointerConverter&) = delete;

    // The element under the id's parts whose whole high word also matches; null when none.
    virtual CEngineElement* GetPointer(const TUniqueID& id) const;                     // 0
    // The element under low part and high part; null when none.
    virtual CEngineElement* GetPointer(uint32_t low, uint8_t highPart) const;          // 1
    // Removes every entry that is this object; nothing when it is not there.
    virtual void RemoveElement(CEngineElement* element);                               // 2
    // Enters the element under its identifier, replacing (with a log line) an older holder.
    virtual void AddElement(CEngineElement* element);                                  // 3

    // The element under the id's low part and high part, or null.
    CEngineElement* FindElement(const TUniqueID& id) const { return GetPointer(id.GetLowPart(), id.GetHighPart()); }
    uint32_t GetCount() const;

private:
    static constexpr uint32_t c_StripeCount = 64;
    struct alignas(64) TStripe
    {
        mutable std::shared_mutex m_Lock;
    };
    std::shared_mutex& StripeOf(uint32_t bucket) const { return m_Stripes[bucket % c_StripeCount].m_Lock; }
    CEngineElement* FindLocked(uint32_t bucket, uint32_t low, uint8_t highPart) const;
    void RemoveLocked(uint32_t bucket, CEngineElement* element);

    TStripe m_Stripes[c_StripeCount];
    std::vector<CEngineElement*> m_Buckets[c_BucketCount];
    std::atomic<uint32_t> m_Count{0};
};
