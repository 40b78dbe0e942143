/*
 * Keeps a circular list that two loops can walk while other threads insert, remove and destroy
 * elements. Two counts protect an entry: a cursor's reference while it stands there, and a holder
 * count while a loop works on the element. A loop calls Take, then LockTaken, and finishes with
 * Drop. MarkRemoved just sets a flag, and EraseWhenUnreferenced frees the entry once neither count
 * is above zero. Detach and DetachElement clear the element pointer first and then wait for the
 * holders.
 */
#include "bedrock/timer/CDecideList.h"
#include <thread>
#include "bedrock/elements/CHighLevelElement.h"
#include "groundwork/logger/CLogger.h"
#include "platform/clock/CClock.h"

CDecideList::CDecideList(CClock* clock) : m_Clock(clock ? clock : &GetPlatformClock())
{
    // The marker stays first because InsertAfter puts new entries at the end or behind an existing
    // one. It also keeps the list from being empty, so Begin and Next can dereference without a
    // check.
    m_Marker = m_Entries.insert(m_Entries.end(), TEntry{});
}

CDecideList::TPosition CDecideList::Begin()
{
    CCriticalSectionLock lock(m_Lock);
    TPosition first = m_Entries.begin();
    ++first->m_RefCount;
    return first;
}

void CDecideList::Next(TPosition& cursor)
{
    CCriticalSectionLock lock(m_Lock);
    --cursor->m_RefCount;
    ++cursor;
    if (cursor == m_Entries.end())
        cursor = m_Entries.begin();
    ++cursor->m_RefCount;
}

void CDecideList::Release(TPosition& cursor)
{
    CCriticalSectionLock lock(m_Lock);
    --cursor->m_RefCount;
    // The cursor holds no reference on the marker now, so it must not be passed to Next or Release
    // again.
    cursor = m_Marker;
}

CDecideList::TPosition CDecideList::InsertAfter(const TPosition& after, CHighLevelElement& element)
{
    CCriticalSectionLock lock(m_Lock);
    TPosition before = after == m_Marker ? m_Entries.end() : std::next(after);
    return m_Entries.insert(before, TEntry{&element, 0, 0, 0});
}

void CDecideList::MarkRemoved(const TPosition& entry)
{
    CCriticalSectionLock lock(m_Lock);
    entry->m_Removed = 1;
}

void CDecideList::EraseWhenUnreferenced(const TPosition& entry)
{
    for (;;)
    {
        // The break leaves the loop with the lock still held, so no cursor can step onto the entry
        // between the check and the erase. The caller must not hold the entry or the list's lock
        // itself, or the wait could not end.
        m_Lock.Enter();
        if (entry->m_RefCount <= 0 && entry->m_Holders <= 0)
            break;
        GLog(lmGroundwork, lsDebug9, "Trying to remove Safe iterator but ref count is:%d\n", entry->m_RefCount);
        m_Lock.Leave();
        m_Clock->Sleep(1);
    }
    GLog(lmGroundwork, lsDebug9, "Removing Safe iterator, ref count should be zero->%d\n", entry->m_RefCount);
    m_Entries.erase(entry);
    m_Lock.Leave();
}

CHighLevelElement* CDecideList::Take(TPosition& cursor, TPosition& taken)
{
    CCriticalSectionLock lock(m_Lock);
    taken = cursor;
    CHighLevelElement* element = taken->m_Element;
    // Nothing is counted for a null element, so Drop belongs only to a non-null result.
    if (element)
        ++taken->m_Holders;
    Next(cursor);
    return element;
}

void CDecideList::Drop(const TPosition& taken)
{
    CCriticalSectionLock lock(m_Lock);
    --taken->m_Holders;
}

bool CDecideList::LockTaken(const TPosition& taken, CHighLevelElement& element)
{
    // The destroying thread may hold the element's lock while it waits for the holders to
    // let go, so a held element is only tried, never waited for.
    for (;;)
    {
        {
            CCriticalSectionLock lock(m_Lock);
            if (!taken->m_Element)
                return false;
        }
        if (element.GetLock().TryEnter())
        {
            // The pointer is checked again because a detach may have cleared it since the first
            // look. On true the element's lock stays held and the caller has to release it.
            CCriticalSectionLock lock(m_Lock);
            if (taken->m_Element)
                return true;
            element.GetLock().Leave();
            return false;
        }
        std::this_thread::yield();
    }
}

bool CDecideList::IsRemoved(const TPosition& entry)
{
    CCriticalSectionLock lock(m_Lock);
    return entry->m_Removed != 0;
}

void CDecideList::Detach(const TPosition& entry)
{
    for (;;)
    {
        {
            CCriticalSectionLock lock(m_Lock);
            entry->m_Element = nullptr;
            entry->m_Removed = 1;
            if (entry->m_Holders <= 0)
                return;
        }
        std::this_thread::yield();
    }
}

void CDecideList::DetachElement(const CHighLevelElement& element)
{
    // Entries are marked rather than remembered: one a loop has let go of may be erased
    // while this waits, so each pass looks them up again.
    for (;;)
    {
        bool held = false;
        {
            CCriticalSectionLock lock(m_Lock);
            for (TEntry& entry : m_Entries)
            {
                // The second comparison finds entries cleared in an earlier round, whose m_Element
                // is already null but which a loop may still hold.
                if (entry.m_Element != &element && entry.m_DetachedFrom != &element)
                    continue;
                entry.m_Element = nullptr;
                entry.m_Removed = 1;
                entry.m_DetachedFrom = &element;
                held = held || entry.m_Holders > 0;
            }
        }
        if (!held)
            return;
        std::this_thread::yield();
    }
}

uint32_t CDecideList::GetElementCount() const
{
    CCriticalSectionLock lock(m_Lock);
    // Entries marked removed still count until they are erased.
    return static_cast<uint32_t>(m_Entries.size() - 1);
}
