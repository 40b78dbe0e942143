#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "groundwork/logger/LogTypes.h"

// What every cached object carries: the cache that owns it and its slot there (-1 for an
// object handed away for good).
struct TCachedObject
{
    const void* m_Cache = nullptr;  // not owned
    int32_t m_CacheIndex = -1;
};

// A growable cache of pre-constructed objects with a free list, so that objects are built
// only when the cache grows, never per use. The cache owns its objects (one block per growth
// step) and destroys them with itself. Not locked: its owner serialises the calls.
template <class T>
class TCache
{
public:
    explicit TCache(int32_t growthStep) : m_GrowthStep(growthStep > 0 ? growthStep : 1) {}
    TCache(const TCache&) = delete;
    TCache& operator=(const TCache&) = delete;

    T* Take()
    {
        int32_t slot;
        if (m_FreeHead < 0)
        {
            ++m_HighWaterMark;
            // The grow test runs on the new mark, so one constructed slot always stays spare.
            if (m_HighWaterMark >= m_CacheSize)
                Grow();
            slot = m_HighWaterMark - 1;
        }
        else
        {
            slot = m_FreeHead;
            const int32_t next = m_FreeList[slot];
            m_FreeHead = next == c_EndOfFreeList ? -1 : next;
            m_FreeList[slot] = -1;
        }
        ++m_InUse;
        return m_Entries[slot];
    }

    void GiveBack(T* element)
    {
        TCachedObject& inElement = *element;
        QV_ASSERT_TEXT(inElement.m_Cache == this, "inElement->m_Cache == this", lmGraphics);
        const int32_t Index = inElement.m_CacheIndex;
        QV_ASSERT(Index >= 0 && Index < m_CacheSize && m_FreeList[Index] == -1, lmGraphics);
        m_FreeList[Index] = m_FreeHead < 0 ? c_EndOfFreeList : m_FreeHead;
        --m_InUse;
        m_FreeHead = Index;
    }

    int32_t GetCacheSize() const { return m_CacheSize; }
    int32_t GetHighWaterMark() const { return m_HighWaterMark; }
    int32_t GetInUse() const { return m_InUse; }
    int32_t GetGrowthStep() const { return m_GrowthStep; }

private:
    // The last free slot is told apart from a slot in use (-1), so that giving it back a
    // second time is caught instead of looping the free list onto itself.
    static constexpr int32_t c_EndOfFreeList = -2;

    void Grow()
    {
        const int32_t newSize = m_CacheSize + m_GrowthStep;
        m_Entries.resize(newSize, nullptr);
        m_FreeList.resize(newSize, -1);
        auto& block = m_Blocks.emplace_back(std::make_unique<T[]>(m_GrowthStep));
        for (int32_t i = 0; i < m_GrowthStep; ++i)
        {
            T& object = block[i];
            TCachedObject& cached = object;
            cached.m_Cache = this;
            cached.m_CacheIndex = m_CacheSize + i;
            m_Entries[m_CacheSize + i] = &object;
        }
        m_CacheSize = newSize;
        GLog(lmGraphics, lsDebug9, "New Cache Size %d for cache %p\n", m_CacheSize, static_cast<const void*>(this));
    }

    int32_t m_CacheSize = 0;
    int32_t m_HighWaterMark = 0;
    std::vector<int32_t> m_FreeList;  // next free slot, -1 in use, c_EndOfFreeList last
    int32_t m_FreeHead = -1;
    int32_t m_InUse = 0;
    int32_t m_GrowthStep;
    std::vector<T*> m_Entries;  // into m_Blocks
    std::vector<std::unique_ptr<T[]>> m_Blocks;
};
