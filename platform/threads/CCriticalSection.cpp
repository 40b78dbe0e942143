#include "platform/threads/CCriticalSection.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace
{
// A short spin first: most holds on the tick path are a few hundred nanoseconds, far less
// than a sleep and a wake.
constexpr int c_SpinsBeforeSleep = 64;

void FutexWait(std::atomic<uint32_t>& word, uint32_t expected)
{
    (void)syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWakeOne(std::atomic<uint32_t>& word)
{
    (void)syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
}  // namespace

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the futex word is the atomic itself");

CCriticalSection::~CCriticalSection()
{
    // Elements are deleted with their own lock held: release that hold so the lock dies
    // free. Another thread holding it here is the caller's bug.
    if (IsLockedByThisThread())
    {
        m_Owner.store(std::thread::id{}, std::memory_order_relaxed);
        m_Recursion = 0;
        m_State.store(c_Free, std::memory_order_release);
    }
    else if (IsLocked())
        std::fprintf(stderr, "Critical section destroyed while another thread holds it\n");
}

void CCriticalSection::EnterContended()
{
    for (int spin = 0; spin < c_SpinsBeforeSleep; ++spin)
    {
        CpuRelax();
        uint32_t expected = c_Free;
        if (m_State.load(std::memory_order_relaxed) == c_Free &&
            m_State.compare_exchange_weak(expected, c_Held, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
    // From here on the word says "contended" whenever this thread may sleep, so the holder's
    // Leave wakes it; a thread that gets the lock this way leaves it contended, which costs
    // at most one needless wake.
    while (m_State.exchange(c_Contended, std::memory_order_acquire) != c_Free)
        FutexWait(m_State, c_Contended);
}

void CCriticalSection::Leave()
{
    // Releasing a lock this thread does not hold would free it under its owner.
    if (!IsLockedByThisThread())
    {
        std::fprintf(stderr, "Critical section left by a thread that does not hold it\n");
        return;
    }
    if (--m_Recursion != 0)
        return;
    m_Owner.store(std::thread::id{}, std::memory_order_relaxed);
    if (m_State.exchange(c_Free, std::memory_order_release) == c_Contended)
        FutexWakeOne(m_State);
}

bool CCriticalSection::TryEnter()
{
    const std::thread::id self = std::this_thread::get_id();
    if (m_Owner.load(std::memory_order_relaxed) == self)
    {
        ++m_Recursion;
        return true;
    }
    uint32_t expected = c_Free;
    if (!m_State.compare_exchange_strong(expected, c_Held, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    m_Owner.store(self, std::memory_order_relaxed);
    m_Recursion = 1;
    return true;
}

bool CCriticalSection::IsLocked() const
{
    return m_Owner.load(std::memory_order_relaxed) != std::thread::id{};
}

uint32_t CCriticalSection::GetRecursionCount() const
{
    return IsLockedByThisThread() ? m_Recursion : 0;
}
