#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

// A re-entrant lock that knows its owner. Destroying it while the destroying thread holds
// it is allowed (elements are deleted with their own lock held).
class CCriticalSection
{
public:
    CCriticalSection() = default;
    ~CCriticalSection();
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Enter();
    bool TryEnter();
    void Leave();
    bool IsLockedByThisThread() const;
    bool IsLocked() const;
    uint32_t GetRecursionCount() const;  // only meaningful for the owner

private:
    // Taken once per outermost Enter; nested entries only count. The owner is only ever
    // compared with the calling thread's own id, which that thread alone writes, so it
    // needs no ordering of its own: the mutex orders the data.
    std::mutex m_Mutex;
    std::atomic<std::thread::id> m_Owner{};
    uint32_t m_Recursion = 0;  // written by the owner only
};

// Scoped Enter/Leave.
class CCriticalSectionLock
{
public:
    explicit CCriticalSectionLock(CCriticalSection& section) : m_Section(section) { m_Section.Enter(); }
    ~CCriticalSectionLock() { m_Section.Leave(); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

private:
    CCriticalSection& m_Section;
};
