#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include "platform/clock/CClock.h"

enum TWaitResult
{
    wrSignalled,
    wrTimeout,
    wrFailed,  // the event was closed while waiting
};

// A manual- or auto-reset event. An auto-reset event releases one waiter per Set and
// clears itself; a manual-reset one stays set until Reset. Timed waits use a clock, the
// process clock unless one is given, so tests run on virtual time.
class CEvent
{
public:
    CEvent(bool manualReset, bool initiallySet, CClock* clock = nullptr);
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    TWaitResult Wait(uint32_t timeoutMs = c_InfiniteWait);
    // Wakes every waiter with wrFailed; later waits fail at once.
    void Close();

private:
    CClock& Clock() const;

    mutable std::mutex m_Mutex;
    std::condition_variable m_Condition;
    CClock* m_Clock;  // not owned; null means the process clock
    bool m_ManualReset;
    bool m_Set;
    bool m_Closed = false;
    uint32_t m_Waiters = 0;  // threads inside Wait; the destructor waits for them
};
