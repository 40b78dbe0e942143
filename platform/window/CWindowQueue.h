#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/CKeyState.h"
#include "platform/window/WindowMessages.h"

class CClock;

// A backend with events of its own (SDL2): the queue pumps it when it looks for messages
// and waits in it, so a backend event and a post both end a wait.
class CWindowEventSource
{
public:
    virtual ~CWindowEventSource() = default;
    // Window thread: moves the backend's pending events into the queue.
    virtual void PumpEvents() = 0;
    // Window thread: returns on a backend event, after Wake, or after timeoutMs.
    virtual void WaitEvents(uint32_t timeoutMs) = 0;
    // Any thread: ends the wait in progress, or the next one.
    virtual void Wake() = 0;
};

enum TPeekRemove
{
    pmNoRemove = 0,
    pmRemove = 1,
};

// The message queue of the window thread (the thread that created it). Posted and input
// messages come out in one FIFO; when it is empty the queue makes WM_QUIT (after
// PostQuitMessage), then WM_PAINT (once per invalidation), then WM_TIMER (at most one per
// timer, so a late loop sees a slow timer once, not a burst). Timers and message times run
// on the clock given, the process clock by default. Post from any thread; everything else
// on the window thread. GetKeyState answers for the input message taken last, not for the
// keyboard now.
class CWindowQueue
{
public:
    // A full queue refuses posts, so a stalled window thread cannot grow it without bound.
    static constexpr size_t c_MaxMessages = 10000;
    // Win32 rounds shorter timers up to this.
    static constexpr uint32_t c_MinTimerMs = 10;

    explicit CWindowQueue(CClock* clock = nullptr);
    ~CWindowQueue();
    CWindowQueue(const CWindowQueue&) = delete;
    CWindowQueue& operator=(const CWindowQueue&) = delete;

    // The queue created on the calling thread, or null.
    static CWindowQueue* ForThisThread();
    bool IsWindowThread() const { return std::this_thread::get_id() == m_Owner; }
    CClock& GetClock() const { return *m_Clock; }

    // Any thread. False, and nothing queued, when the window is destroyed, the queue is
    // closed or full: the caller still owns whatever the parameters point to. A null
    // window makes a thread message, which DispatchMessage hands to nobody.
    [[nodiscard]] bool PostMessage(CWindow* window, uint32_t message, TWParam wParam, TLParam lParam);

    // The loop's side (window thread only; elsewhere they refuse and log).
    void PostQuitMessage(int exitCode);
    bool PeekMessage(TWindowMsg& msg, TPeekRemove remove);
    // Waits for the next message; false when it is WM_QUIT (msg holds it).
    bool GetMessage(TWindowMsg& msg);
    // Waits until a message can be taken, at most timeoutMs and never past the next
    // timer's due time; a post from another thread ends it at once. True when a message
    // is there.
    bool WaitMessage(uint32_t timeoutMs);
    // Makes WM_CHAR, next in the queue, for the control characters of a key press
    // (Ctrl+A to Ctrl+Z as 1 to 26, Backspace 8, Tab 9, Enter 13, Escape 27). Printable
    // characters come as text input only (WM_IME_COMPOSITION), so none arrives twice.
    bool TranslateMessage(const TWindowMsg& msg);
    TLResult DispatchMessage(const TWindowMsg& msg);
    // WM_CLOSE destroys the window; everything else is taken as handled with 0.
    TLResult DefWindowProc(CWindow* window, uint32_t message, TWParam wParam, TLParam lParam);

    // Starts or restarts timer `id` of the window; returns the id, 0 when refused.
    uintptr_t SetTimer(CWindow* window, uintptr_t id, uint32_t elapseMs);
    bool KillTimer(CWindow* window, uintptr_t id);

    // The window gets one WM_PAINT once the queue is otherwise empty. Any thread.
    void InvalidateWindow(CWindow* window);
    void ValidateWindow(CWindow* window);
    bool IsInvalid(CWindow* window) const;

    // Of the message being handled (window thread).
    int16_t GetKeyState(int key) const;
    const CKeyState& GetKeyStateTable() const { return m_DispatchOnly ? m_DispatchKeys : m_KeyState; }
    // The result string of the last WM_IME_COMPOSITION taken. With GCS_RESULTSTR and a null
    // buffer (or size 0) the size in bytes; else copies at most bufferBytes / 2 units and
    // returns the bytes copied (no terminator is added). 0 for other kinds.
    size_t GetCompositionString(uint32_t kind, char16_t* buffer, size_t bufferBytes) const;
    const std::u16string& GetCompositionResult() const { return m_Composition; }

    // Refuses every later post (the loop is over); what is queued stays for draining.
    void Close();
    bool IsClosed() const;
    size_t GetQueuedCount() const;

    // Any thread: waits until the window thread waits in WaitMessage with nothing to take
    // and no timer due, at most realTimeoutMs of real time. For tests and the synthetic
    // input driver.
    bool WaitUntilIdle(uint32_t realTimeoutMs);

    // Window layer: the backend that feeds and wakes this queue (set before posts start).
    void SetEventSource(CWindowEventSource* source);
    // An input message with the key state it leaves behind. With dispatchOnly the keys
    // stand only while the message is dispatched (a close request with Alt down). A mouse
    // move replaces one at the tail for the same window and buttons, as moves coalesce.
    bool PostInput(const TWindowMsg& msg, const CKeyState& keys, bool dispatchOnly, std::u16string text = {});
    bool IsMessageQueued(CWindow* window, uint32_t message) const;
    // A destroyed window's timers and paint go.
    void ForgetWindow(CWindow* window);

private:
    struct TInputData
    {
        CKeyState m_Keys;
        bool m_DispatchOnly = false;
        std::u16string m_Text;
    };
    struct TEntry
    {
        TWindowMsg m_Msg;
        std::unique_ptr<TInputData> m_Input;  // null for posted messages
    };
    struct TTimer
    {
        CWindow* m_Window;
        uintptr_t m_Id;
        uint32_t m_Elapse;
        uint32_t m_Due;
    };

    bool RefuseOffThread(const char* operation) const;
    void PumpSource(bool always);
    // Under m_Mutex.
    bool TakeNext(TWindowMsg& msg, bool remove);
    bool HasReady(uint32_t now) const;
    bool HasReadyExceptTimers() const;
    uint32_t UntilNextTimer(uint32_t now) const;
    void WakeWaiter(std::unique_lock<std::mutex>& lock);

    CClock* m_Clock;  // not owned
    std::thread::id m_Owner;
    CWindowQueue* m_PreviousForThread;

    std::atomic<CWindowEventSource*> m_Source{nullptr};  // not owned; written under m_Mutex
    mutable std::mutex m_Mutex;                          // guards everything below
    std::condition_variable m_Wake;                      // the window thread waits here (no event source)
    std::condition_variable m_Idle;                      // WaitUntilIdle waits here
    std::deque<TEntry> m_Fifo;
    std::vector<TTimer> m_Timers;
    std::vector<CWindow*> m_Invalid;
    bool m_Waiting = false;
    bool m_WakeSent = false;
    uint32_t m_LastPump = 0;
    bool m_QuitPending = false;
    int m_QuitCode = 0;
    bool m_Closed = false;
    CKeyState m_KeyState;
    CKeyState m_DispatchKeys;
    bool m_DispatchOnly = false;
    std::u16string m_Composition;
};
