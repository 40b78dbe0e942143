#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

// A re-entrant lock that knows its owner. Destroying it while the destroying thread holds
// it is allowed (elements are deleted with their own lock held). An uncontended Enter and
// Leave are one atomic operation each: the tick takes element locks by the million.
class CCriticalSection
{
public:
    CCriticalSection() = default;
    ~CCriticalSection();
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Enter()
    {
        const std::thread::id self = std::this_thread::get_id();
        if (m_Owner.load(std::memory_order_relaxed) == self)
        {
            ++m_Recursion;
            return;
        }
        uint32_t expected = c_Free;
        if (!m_State.compare_exchange_strong(expected, c_Held, std::memory_order_acquire, std::memory_order_relaxed))
            EnterContended();
        m_Owner.store(self, std::memory_order_relaxed);
        m_Recursion = 1;
    }
    bool TryEnter();
    void Leave();
    bool IsLockedByThisThread() const
    {
        return m_Owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    bool IsLocked() const;
    uint32_t GetRecursionCount() const;  // only meaningful for the owner

private:
    // m_State: free, held, or held with a thread (maybe) asleep on it; only the contended
    // path sleeps, out of line.
    static constexpr uint32_t c_Free = 0;
    static constexpr uint32_t c_Held = 1;
    static constexpr uint32_t c_Contended = 2;
    void EnterContended();

    // Taken once per outermost Enter; nested entries only count. The owner is only ever
    // compared with the calling thread's own id, which that thread alone writes, so it
    // needs no ordering of its own: m_State's acquire and release order the data.
    std::atomic<uint32_t> m_State{c_Free};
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
