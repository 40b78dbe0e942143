#pragma once
#include <cstdint>
#include <list>
#include "bedrock/BedrockExport.h"
#include "platform/threads/CCriticalSection.h"

class CClock;
class CHighLevelElement;

// The thinking elements in decide order, walked round by the two AI loops. The first entry
// is a marker {null, 0, 0} that marks the wrap-around point. A cursor holds one reference on
// the entry it stands on, so an entry is erased only once no cursor references it. An entry
// is marked removed when its element stops thinking and erased later by the translate loop.
// m_Lock guards the structure, every entry field and the elements' registrations.
class BEDROCK_API CDecideList
{
public:
    struct TEntry
    {
        CHighLevelElement* m_Element = nullptr;  // not owned; null once the element is gone
        int32_t m_RefCount = 0;
        int32_t m_Removed = 0;
        int32_t m_Holders = 0;                 // loops working on the element right now
        const void* m_DetachedFrom = nullptr;  // the element it named before; compared only
    };
    using TPosition = std::list<TEntry>::iterator;

    explicit CDecideList(CClock* clock);
    CDecideList(const CDecideList&) = delete;
    CDecideList& operator=(const CDecideList&) = delete;

    TPosition GetMarker() { return m_Marker; }
    bool IsMarker(const TPosition& at) const { return at == m_Marker; }

    // The first entry (the marker), referenced.
    TPosition Begin();
    // Moves a cursor on, wrapping from the end to the marker.
    void Next(TPosition& cursor);
    // Drops the cursor's reference; the cursor rests on the marker.
    void Release(TPosition& cursor);
    // A new entry for `element` placed after `after`'s entry (at the end when `after` is the
    // marker). Unreferenced.
    TPosition InsertAfter(const TPosition& after, CHighLevelElement& element);
    void MarkRemoved(const TPosition& entry);
    // Waits in 1 ms steps until no cursor references the entry, then erases it.
    void EraseWhenUnreferenced(const TPosition& entry);

    // The cursor's element, held against destruction until Drop, and the cursor moved on.
    // Null (nothing held) on the marker or on an entry whose element is gone.
    CHighLevelElement* Take(TPosition& cursor, TPosition& taken);
    void Drop(const TPosition& taken);
    // Locks the taken element unless it goes away meanwhile; false when it went.
    bool LockTaken(const TPosition& taken, CHighLevelElement& element);
    bool IsRemoved(const TPosition& entry);
    // The element is being destroyed: the entry forgets it (marked removed), and this waits
    // until no loop holds it.
    void Detach(const TPosition& entry);
    // Every entry naming the element forgets it; returns once no loop holds any of them.
    // The list's lock must not be held by the caller: the loops need it to let go.
    void DetachElement(const CHighLevelElement& element);

    // Entries minus the marker.
    uint32_t GetElementCount() const;
    CCriticalSection& GetLock() const { return m_Lock; }
    std::list<TEntry>& GetEntries() { return m_Entries; }

private:
    mutable CCriticalSection m_Lock;
    std::list<TEntry> m_Entries;
    TPosition m_Marker;
    CClock* m_Clock;  // not owned
};
