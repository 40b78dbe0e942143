#pragma once
#include <atomic>
#include <mutex>

// Stops a transfer in progress from another thread: Abort sets the flag, which the
// transfer's progress callback and its wait loop check, and wakes the transfer's wait so
// it ends at once instead of at its next time-out. One transfer uses a token at a time;
// the flag stays set until Reset.
class CHttpAbort
{
public:
    CHttpAbort() = default;
    CHttpAbort(const CHttpAbort&) = delete;
    CHttpAbort& operator=(const CHttpAbort&) = delete;

    void Abort();  // any thread
    void Reset();  // between transfers
    bool IsAborted() const { return m_Aborted.load(std::memory_order_acquire); }

    // The transfer registers the wait it sleeps in (a multi handle) while it runs.
    void Attach(void* multi);
    void Detach();

private:
    std::atomic<bool> m_Aborted{false};
    std::mutex m_Mutex;       // guards m_Multi against a wake-up after Detach
    void* m_Multi = nullptr;  // not owned
};
