#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include "platform/PlatformExport.h"

constexpr uint32_t c_InfiniteWait = 0xFFFFFFFFu;

// Wrap-safe comparison of two 32-bit millisecond tick counts: true when a lies before b.
inline bool TickIsBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }
// Milliseconds from `from` to `to`, correct across one wrap of the counter.
inline uint32_t TickElapsed(uint32_t from, uint32_t to) { return to - from; }

// The one source of time. Every component that waits or measures asks a clock, so tests
// can swap in CVirtualClock and advance time instead of sleeping.
class CClock
{
public:
    virtual ~CClock() = default;
    virtual uint32_t GetTickCount() = 0;  // milliseconds, wraps at 2^32
    virtual void Sleep(uint32_t ms) = 0;
    // Waits on `cv` (with `lock` held) until `ready()` holds or `timeoutMs` passed on this
    // clock; c_InfiniteWait waits for ever. Returns ready().
    virtual bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         uint32_t timeoutMs, const std::function<bool()>& ready) = 0;
};

// Real time: a monotonic millisecond count.
class CSystemClock final : public CClock
{
public:
    uint32_t GetTickCount() override;
    void Sleep(uint32_t ms) override;
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 uint32_t timeoutMs, const std::function<bool()>& ready) override;
};

// Test time: moves only when told. Sleep advances the clock by the time slept (the sleeper
// is the only one waiting for it); timed waits end when another thread advances the clock
// past their deadline.
class CVirtualClock final : public CClock
{
public:
    explicit CVirtualClock(uint32_t start = 0);
    ~CVirtualClock() override;
    uint32_t GetTickCount() override;
    void Sleep(uint32_t ms) override;
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 uint32_t timeoutMs, const std::function<bool()>& ready) override;

    void Advance(uint32_t ms);       // wakes every timed waiter
    uint32_t GetSleptTotal() const;  // sum of all Sleep calls, for tests
    uint32_t GetSleepCount() const;
    // Timed waits in progress, so a test can advance only once a waiter is blocked.
    uint32_t GetWaiterCount() const;

private:
    struct TState;
    TState* m_State;
};

// The process clock, the system clock unless a test installed another one.
PLATFORM_PROCESS_WIDE CClock& GetPlatformClock();
// Installs `clock` as the process clock (null restores the system clock). Not owned.
PLATFORM_PROCESS_WIDE void SetPlatformClock(CClock* clock);

inline uint32_t PlatformGetTickCount() { return GetPlatformClock().GetTickCount(); }
inline void PlatformSleep(uint32_t ms) { GetPlatformClock().Sleep(ms); }
