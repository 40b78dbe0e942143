#pragma once
#include <cstdint>
#include "bedrock/containers/CChunkBasedList.h"
#include "bedrock/containers/TChunkBasedListData.h"
#include "platform/threads/CCriticalSection.h"

// One owner's reference on the node allocator of CChunkBasedList<T>, held for the owner's life.
template <class T>
class TChunkBasedListReference
{
public:
    TChunkBasedListReference(uint32_t initialChunks, uint32_t growth, const char* name)
        : m_Held(TChunkBasedListData<T>::CreateOrReference(initialChunks, growth, name))
    {
    }
    ~TChunkBasedListReference()
    {
        if (m_Held)
            TChunkBasedListData<T>::Release();
    }
    TChunkBasedListReference(const TChunkBasedListReference&) = delete;
    TChunkBasedListReference& operator=(const TChunkBasedListReference&) = delete;
    bool IsHeld() const { return m_Held; }

private:
    bool m_Held;
};

// A CChunkBasedList with a lock of its own, for lists that several threads change and walk.
// Every insertion, removal and iterator move or copy takes the lock; reading an iterator's
// value does not (it never changes), so callers use the value with the lock released. A node
// removed under an iterator stays valid for it and is skipped by every walk. The owner keeps
// a TChunkBasedListReference<T> for the list's whole life, taken before the list is built.
template <class T>
class CSafeChunkBasedList
{
    using TList = CChunkBasedList<T>;

public:
    class iterator
    {
    public:
        iterator() = default;
        iterator(const iterator& other) : m_Owner(other.m_Owner)
        {
            if (m_Owner)
            {
                CCriticalSectionLock guard(m_Owner->m_Lock);
                m_Position = other.m_Position;
            }
        }
        iterator& operator=(const iterator& other)
        {
            if (this == &other)
                return *this;
            CSafeChunkBasedList* lockOwner = other.m_Owner ? other.m_Owner : m_Owner;
            if (!lockOwner)
                return *this;
            CCriticalSectionLock guard(lockOwner->m_Lock);
            m_Position = other.m_Position;
            m_Owner = other.m_Owner;
            return *this;
        }
        ~iterator()
        {
            if (!m_Owner)
                return;
            CCriticalSectionLock guard(m_Owner->m_Lock);
            m_Position = typename TList::iterator();
        }

        T operator*() const { return *m_Position; }
        iterator& Next()
        {
            CCriticalSectionLock guard(m_Owner->m_Lock);
            m_Position.Next();
            return *this;
        }
        bool AtEnd() const
        {
            CCriticalSectionLock guard(m_Owner->m_Lock);
            return m_Position == m_Owner->m_List.End();
        }
        bool IsErased() const
        {
            CCriticalSectionLock guard(m_Owner->m_Lock);
            return m_Position.IsErased();
        }

    private:
        friend class CSafeChunkBasedList;
        CSafeChunkBasedList* m_Owner = nullptr;
        typename TList::iterator m_Position;
    };

    CSafeChunkBasedList() = default;
    ~CSafeChunkBasedList() { RemoveAll(); }
    CSafeChunkBasedList(const CSafeChunkBasedList&) = delete;
    CSafeChunkBasedList& operator=(const CSafeChunkBasedList&) = delete;

    bool IsUsable() const { return m_List.IsUsable(); }
    uint32_t Size()
    {
        CCriticalSectionLock guard(m_Lock);
        return m_List.Size();
    }

    iterator Begin()
    {
        CCriticalSectionLock guard(m_Lock);
        iterator result;
        result.m_Owner = this;
        result.m_Position = m_List.Begin();
        return result;
    }

    // False when no node could be had.
    [[nodiscard]] bool PushBack(T value)
    {
        CCriticalSectionLock guard(m_Lock);
        if (!m_List.IsUsable())
            return false;
        return m_List.PushBack(value) != m_List.End();
    }

    // Erases the iterator's node; the iterator moves to the next live node (or the previous).
    void Erase(iterator& position, bool toNext = true)
    {
        CCriticalSectionLock guard(m_Lock);
        position.m_Position = m_List.Erase(position.m_Position, toNext);
    }

    // Erases every node holding `value`; returns how many.
    uint32_t Remove(T value)
    {
        CCriticalSectionLock guard(m_Lock);
        return m_List.Remove(value);
    }

    void RemoveAll()
    {
        CCriticalSectionLock guard(m_Lock);
        m_List.Clear();
    }

private:
    CCriticalSection m_Lock;
    TList m_List;
};
