#pragma once
#include <mutex>
#include "bedrock/BedrockExport.h"
#include "platform/threads/CCriticalSection.h"

class CEngineElement;

// An element's lock held for a scope: taken in the constructor, or only tried (with
// std::try_to_lock, without waiting), left in the destructor or at Unlock. It keeps the lock
// itself, which stays with the element when the element is re-typed in place; the element
// must not be deleted while the lock is held.
class BEDROCK_API CElementLock
{
public:
    explicit CElementLock(const CEngineElement& element);
    // Null holds nothing.
    explicit CElementLock(const CEngineElement* element);
    CElementLock(const CEngineElement& element, std::try_to_lock_t);
    // Null holds nothing.
    CElementLock(const CEngineElement* element, std::try_to_lock_t);
    ~CElementLock() { Unlock(); }
    CElementLock(const CElementLock&) = delete;
    CElementLock& operator=(const CElementLock&) = delete;

    bool OwnsLock() const { return m_Section != nullptr; }
    explicit operator bool() const { return OwnsLock(); }
    // Leaves the lock before the scope ends; the destructor then leaves nothing.
    void Unlock()
    {
        if (m_Section)
            m_Section->Leave();
        m_Section = nullptr;
    }

private:
    CCriticalSection* m_Section = nullptr;  // not owned: the element's
};
