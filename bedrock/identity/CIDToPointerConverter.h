#pragma once
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"

class CEngineElement;

// The element-ID table: identifier (low part and high part) to element, the newest element
// added under an identifier replacing the older. The bucket count starts at 1000 and doubles
// whenever the table holds more elements than buckets, so a look-up stays short however many
// elements the server creates. Owns its slots, not the elements. Read from every thread
// while the distributor creates and destroys elements: look-ups by parts take no lock (a
// sequence count tells them to retry), writers take one mutex.
// Virtual operations keep their order.
class BEDROCK_API CIDToPointerConverter
{
public:
    static constexpr uint32_t c_InitialBucketCount = 1000;
    static constexpr uint64_t c_HashFactor = 284691;
    static constexpr uint32_t c_OddBucketFactor = 125;  // of 1000, which doubling keeps

    static uint32_t GetBucket(uint32_t low, uint8_t highPart, uint32_t bucketCount = c_InitialBucketCount)
    {
        const uint64_t key = (static_cast<uint64_t>(highPart) << 32) | low;
        const uint64_t hashed = key * c_HashFactor;  // low 64 bits kept
        // Every count the table uses is 125 * 2^t: the remainder by the constant 125 compiles
        // to multiplies and the 2^t part is a mask, the same value without a divide on
        // every look-up.
        const int t = std::countr_zero(bucketCount);
        if (bucketCount != 0 && bucketCount >> t == c_OddBucketFactor)
            return static_cast<uint32_t>((((hashed >> t) % c_OddBucketFactor) << t) | (hashed & ((1ull << t) - 1)));
        return static_cast<uint32_t>(hashed % bucketCount);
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
    // Starts loading the slots a look-up of these parts reads first, so that a caller with
    // several look-ups in view overlaps their cache misses; changes nothing.
    void PrefetchSlot(uint32_t low, uint8_t highPart) const;
    // Moves with every change of the table (odd while one is under way): a pointer found while
    // the count stood where it stands now is still what the table holds.
    uint32_t GetChangeCount() const { return m_Sequence.load(std::memory_order_acquire); }
    uint32_t GetCount() const;
    uint32_t GetBucketCount() const { return m_BucketCount.load(std::memory_order_acquire); }

private:
    // An open-addressing slot: the key is kept beside the element so that a reader never
    // touches an element that may be leaving. Empty while the element is null.
    struct TSlot
    {
        std::atomic<uint64_t> m_Key{0};
        std::atomic<CEngineElement*> m_Element{nullptr};
    };
    // Two slots per bucket, so the table is at most about half full. Replaced arrays are kept
    // until the table goes: a reader may still be walking one.
    struct TSlots
    {
        explicit TSlots(uint32_t buckets) : m_Buckets(buckets), m_Slots(new TSlot[static_cast<size_t>(buckets) * 2]) {}
        uint32_t Size() const { return m_Buckets * 2; }
        const uint32_t m_Buckets;
        std::unique_ptr<TSlot[]> m_Slots;
    };
    static uint64_t KeyOf(uint32_t low, uint8_t highPart) { return (static_cast<uint64_t>(highPart) << 32) | low; }
    static uint32_t HomeOf(uint64_t key, uint32_t buckets)
    {
        return GetBucket(static_cast<uint32_t>(key), static_cast<uint8_t>(key >> 32), buckets) * 2;
    }
    // The slot holding the key, or the empty slot that ends its run; relaxed loads.
    static uint32_t Probe(const TSlots& slots, uint64_t key, bool& found);
    CEngineElement* FindWritersLocked(uint32_t low, uint8_t highPart) const;
    // Brackets changes to the slots; readers that saw an odd or changed count read again.
    void BeginWrite();
    void EndWrite();
    void EraseSlot(TSlots& slots, uint32_t at);
    // Doubles the buckets; writer's mutex held.
    void Grow();

    mutable std::mutex m_WriteLock;
    std::atomic<uint32_t> m_Sequence{0};
    std::atomic<TSlots*> m_Slots{nullptr};
    std::vector<std::unique_ptr<TSlots>> m_AllSlots;  // writer's mutex; the last is current
    std::atomic<uint32_t> m_BucketCount{c_InitialBucketCount};
    std::atomic<uint32_t> m_Count{0};
};
