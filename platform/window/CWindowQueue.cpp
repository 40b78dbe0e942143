/*
 * Holds the messages of one window thread and hands them out in a fixed order: the FIFO, then
 * quit, paint and timers. The last three are kept as state and become messages only when TakeNext
 * reaches them. Other threads may post and invalidate; taking, translating, dispatching and timers
 * belong to the owner thread. The loop takes a message, translates it and dispatches it, and
 * sleeps in WaitMessage either in the event source or on the condition variable. m_Mutex guards
 * the shared state and is released before the source is called.
 */
#include "platform/window/CWindowQueue.h"

#include <algorithm>
#include <chrono>

#include "platform/clock/CClock.h"
#include "platform/device/GfxLog.h"
#include "platform/window/CWindow.h"
#include "platform/window/CWindowSystem.h"

namespace
{
// The newest queue built on this thread. Each queue remembers the one before it, and its
// destructor puts that one back.
thread_local CWindowQueue* s_ThreadQueue = nullptr;

bool IsDue(uint32_t due, uint32_t now)
{
    // A timer is due at its exact tick, not one later.
    return !TickIsBefore(now, due);
}
}  // namespace

CWindowQueue::CWindowQueue(CClock* clock)
    : m_Clock(clock ? clock : &GetPlatformClock()), m_Owner(std::this_thread::get_id()), m_PreviousForThread(s_ThreadQueue)
{
    s_ThreadQueue = this;
}

CWindowQueue::~CWindowQueue()
{
    if (s_ThreadQueue == this)
        s_ThreadQueue = m_PreviousForThread;
}

CWindowQueue* CWindowQueue::ForThisThread()
{
    return s_ThreadQueue;
}

bool CWindowQueue::RefuseOffThread(const char* operation) const
{
    if (IsWindowThread())
        return false;
    GfxLog(glvSevere, "%s refused: called off the window thread", operation);
    return true;
}

// Call this last, with the change already made: it releases the lock when someone waits, so the
// caller may not touch guarded state afterwards. The source is woken once per wait, however many
// messages arrive, and outside the lock, so that its Wake does not run under it.
void CWindowQueue::WakeWaiter(std::unique_lock<std::mutex>& lock)
{
    if (!m_Waiting)
        return;
    m_Wake.notify_one();
    CWindowEventSource* source = m_WakeSent ? nullptr : m_Source.load(std::memory_order_relaxed);
    m_WakeSent = true;
    lock.unlock();
    if (source)
        source->Wake();
}

bool CWindowQueue::PostMessage(CWindow* window, uint32_t message, TWParam wParam, TLParam lParam)
{
    // A null window is accepted; dispatching such a message calls no procedure.
    if (window && window->IsDestroyed())
        return false;
    TEntry entry;
    entry.m_Msg.m_Window = window;
    entry.m_Msg.m_Message = message;
    entry.m_Msg.m_WParam = wParam;
    entry.m_Msg.m_LParam = lParam;
    entry.m_Msg.m_Time = m_Clock->GetTickCount();
    std::unique_lock lock(m_Mutex);
    if (m_Closed || m_Fifo.size() >= c_MaxMessages)
        return false;
    m_Fifo.push_back(std::move(entry));
    WakeWaiter(lock);
    return true;
}

bool CWindowQueue::PostInput(const TWindowMsg& msg, const CKeyState& keys, bool dispatchOnly, std::u16string text)
{
    std::unique_lock lock(m_Mutex);
    if (m_Closed || m_Fifo.size() >= c_MaxMessages)
        return false;
    // Moves that follow each other with the same window, flags and keys collapse into one entry
    // with the newest position. Only the tail is compared, so a move never passes a click: move,
    // move, click, move leaves three entries. No wake is needed, as the entry was already there to
    // be found.
    if (msg.m_Message == WM_MOUSEMOVE && !m_Fifo.empty())
    {
        TEntry& tail = m_Fifo.back();
        if (tail.m_Msg.m_Message == WM_MOUSEMOVE && tail.m_Msg.m_Window == msg.m_Window &&
            tail.m_Msg.m_WParam == msg.m_WParam && tail.m_Input && tail.m_Input->m_Keys == keys)
        {
            tail.m_Msg = msg;
            return true;
        }
    }
    TEntry entry;
    entry.m_Msg = msg;
    entry.m_Input = std::make_unique<TInputData>();
    entry.m_Input->m_Keys = keys;
    entry.m_Input->m_DispatchOnly = dispatchOnly;
    entry.m_Input->m_Text = std::move(text);
    m_Fifo.push_back(std::move(entry));
    WakeWaiter(lock);
    return true;
}

bool CWindowQueue::IsMessageQueued(CWindow* window, uint32_t message) const
{
    std::lock_guard lock(m_Mutex);
    return std::any_of(m_Fifo.begin(), m_Fifo.end(), [&](const TEntry& entry) {
        return entry.m_Msg.m_Window == window && entry.m_Msg.m_Message == message;
    });
}

// Quit is a flag and not a FIFO entry, so messages already queued are handled before WM_QUIT
// appears.
void CWindowQueue::PostQuitMessage(int exitCode)
{
    if (RefuseOffThread("PostQuitMessage"))
        return;
    std::lock_guard lock(m_Mutex);
    m_QuitPending = true;
    m_QuitCode = exitCode;
}

// Runs without the lock around PumpEvents, since pumped events may be posted to this very queue.
// With always false the once-a-millisecond limit applies only while messages are queued; an empty
// FIFO asks the source each time.
void CWindowQueue::PumpSource(bool always)
{
    CWindowEventSource* source = m_Source.load(std::memory_order_acquire);
    if (!source)
        return;
    const uint32_t now = m_Clock->GetTickCount();
    {
        // A loop busy with posted messages asks the backend once a millisecond, not once a
        // message: each ask may cost the window system a round trip.
        std::lock_guard lock(m_Mutex);
        if (!always && !m_Fifo.empty() && now == m_LastPump)
            return;
        m_LastPump = now;
    }
    source->PumpEvents();
}

bool CWindowQueue::HasReadyExceptTimers() const
{
    return !m_Fifo.empty() || m_QuitPending || !m_Invalid.empty();
}

bool CWindowQueue::HasReady(uint32_t now) const
{
    if (HasReadyExceptTimers())
        return true;
    return std::any_of(m_Timers.begin(), m_Timers.end(), [&](const TTimer& timer) { return IsDue(timer.m_Due, now); });
}

uint32_t CWindowQueue::UntilNextTimer(uint32_t now) const
{
    uint32_t wait = c_InfiniteWait;
    // At tick 1000, timers due at 1016 and 1250 give a wait of 16. Without timers the wait stays
    // infinite.
    for (const TTimer& timer : m_Timers)
        wait = std::min(wait, IsDue(timer.m_Due, now) ? 0u : timer.m_Due - now);
    return wait;
}

// Call with m_Mutex held. With remove false nothing is consumed, and the key state and composition
// text stay as they were. When nothing is ready it returns false, but msg has been overwritten by
// then.
bool CWindowQueue::TakeNext(TWindowMsg& msg, bool remove)
{
    if (!m_Fifo.empty())
    {
        TEntry& front = m_Fifo.front();
        msg = front.m_Msg;
        if (!remove)
            return true;
        m_DispatchOnly = false;
        if (front.m_Input)
        {
            // The keys of this input message stand until the next one is taken.
            m_DispatchOnly = front.m_Input->m_DispatchOnly;
            // Dispatch-only keys go to a separate table, so the Alt of a close request does not
            // replace the state left by real input.
            if (m_DispatchOnly)
                m_DispatchKeys = front.m_Input->m_Keys;
            else
                m_KeyState = front.m_Input->m_Keys;
            if (msg.m_Message == WM_IME_COMPOSITION)
                m_Composition = std::move(front.m_Input->m_Text);
        }
        m_Fifo.pop_front();
        return true;
    }
    // Time is read only once the FIFO is empty: a loop busy with posts never asks for it.
    const uint32_t now = m_Clock->GetTickCount();
    msg = TWindowMsg{};
    msg.m_Time = now;
    if (remove)
        m_DispatchOnly = false;
    // Reached only with an empty FIFO, so quit waits for posted messages but goes ahead of paints
    // and timers.
    if (m_QuitPending)
    {
        msg.m_Message = WM_QUIT;
        msg.m_WParam = TWParam(intptr_t(m_QuitCode));
        if (remove)
            m_QuitPending = false;
        return true;
    }
    if (!m_Invalid.empty())
    {
        msg.m_Window = m_Invalid.front();
        msg.m_Message = WM_PAINT;
        // Taking the paint also validates the window; an invalidation during the handler therefore
        // asks for a new paint.
        if (remove)
            m_Invalid.erase(m_Invalid.begin());
        return true;
    }
    // The most overdue timer first.
    TTimer* next = nullptr;
    for (TTimer& timer : m_Timers)
        if (IsDue(timer.m_Due, now) && (!next || TickIsBefore(timer.m_Due, next->m_Due)))
            next = &timer;
    if (!next)
        return false;
    msg.m_Window = next->m_Window;
    msg.m_Message = WM_TIMER;
    msg.m_WParam = next->m_Id;
    if (remove)
    {
        // Periods missed while the loop was busy are dropped, not queued up.
        next->m_Due += next->m_Elapse;
        if (IsDue(next->m_Due, now))
            next->m_Due = now + next->m_Elapse;
    }
    return true;
}

bool CWindowQueue::PeekMessage(TWindowMsg& msg, TPeekRemove remove)
{
    if (RefuseOffThread("PeekMessage"))
        return false;
    PumpSource(false);
    std::lock_guard lock(m_Mutex);
    return TakeNext(msg, remove == pmRemove);
}

bool CWindowQueue::GetMessage(TWindowMsg& msg)
{
    // Answering with WM_QUIT and false ends a message loop on the wrong thread instead of letting
    // it spin.
    if (RefuseOffThread("GetMessage"))
    {
        msg = TWindowMsg{};
        msg.m_Message = WM_QUIT;
        return false;
    }
    // The result of the wait does not matter, since the queue is looked at again after each wake.
    while (!PeekMessage(msg, pmRemove))
        WaitMessage(c_InfiniteWait);
    return msg.m_Message != WM_QUIT;
}

bool CWindowQueue::WaitMessage(uint32_t timeoutMs)
{
    if (RefuseOffThread("WaitMessage"))
        return false;
    // Events the backend already holds must reach the FIFO before the check below, or the wait
    // could begin with input pending.
    PumpSource(true);
    std::unique_lock lock(m_Mutex);
    const uint32_t now = m_Clock->GetTickCount();
    if (HasReady(now))
        return true;
    const uint32_t wait = std::min(timeoutMs, UntilNextTimer(now));
    // Due timers were ruled out above, so zero can only come from the caller's timeout: a plain
    // check without sleeping.
    if (wait == 0)
        return false;
    // Set under the same lock as the check above, so a post either is seen by that check or finds
    // a waiter to wake. A wake can come before WaitEvents has begun, so the source has to remember
    // it.
    m_Waiting = true;
    m_WakeSent = false;
    m_Idle.notify_all();
    if (CWindowEventSource* source = m_Source.load(std::memory_order_relaxed))
    {
        lock.unlock();
        source->WaitEvents(wait);
        lock.lock();
    }
    else
    {
        // The predicate leaves timers out because the wait time already ends at the next one.
        m_Clock->WaitFor(lock, m_Wake, wait, [this] { return HasReadyExceptTimers(); });
    }
    m_Waiting = false;
    lock.unlock();
    // The source may have returned because of new input, which becomes messages only when pumped.
    // The lock is dropped because PumpSource takes it.
    PumpSource(true);
    lock.lock();
    return HasReady(m_Clock->GetTickCount());
}

bool CWindowQueue::WaitUntilIdle(uint32_t realTimeoutMs)
{
    std::unique_lock lock(m_Mutex);
    // m_Waiting alone is not enough: after a post it stays true until the waiter runs again. The
    // timeout is real time, so it ends even if m_Clock stands still.
    return m_Idle.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                           [this] { return m_Waiting && !HasReady(m_Clock->GetTickCount()); });
}

// Adds WM_CHAR for control characters only: Ctrl+C gives 'C' - 'A' + 1 = 3. A letter without Ctrl
// gives nothing here, as typed text arrives as WM_IME_COMPOSITION.
bool CWindowQueue::TranslateMessage(const TWindowMsg& msg)
{
    if (msg.m_Message != WM_KEYDOWN || RefuseOffThread("TranslateMessage"))
        return false;
    const CKeyState& keys = GetKeyStateTable();
    const bool ctrl = keys.IsDown(VK_CONTROL);
    const bool alt = keys.IsDown(VK_MENU);
    const uint32_t key = uint32_t(msg.m_WParam);
    char16_t character = 0;
    if (key >= 'A' && key <= 'Z')
    {
        // Ctrl with Alt is AltGr on many layouts: its character comes as text input.
        if (ctrl && !alt)
            character = char16_t(key - 'A' + 1);
    }
    else if (!alt)
    {
        switch (key)
        {
        case VK_BACK:
            character = 8;
            break;
        case VK_TAB:
            character = 9;
            break;
        case VK_RETURN:
            character = 13;
            break;
        case VK_ESCAPE:
            character = 27;
            break;
        default:
            break;
        }
    }
    if (character == 0)
        return false;
    TEntry entry;
    entry.m_Msg = msg;
    entry.m_Msg.m_Message = WM_CHAR;
    entry.m_Msg.m_WParam = character;
    std::lock_guard lock(m_Mutex);
    // At the front, the character is taken right after its key press and before a release that may
    // already be queued. The window thread itself is running here, so there is no waiter to wake.
    m_Fifo.push_front(std::move(entry));
    return true;
}

TLResult CWindowQueue::DispatchMessage(const TWindowMsg& msg)
{
    if (RefuseOffThread("DispatchMessage"))
        return 0;
    TLResult result = 0;
    if (msg.m_Window)
        result = msg.m_Window->CallProc(msg.m_Message, msg.m_WParam, msg.m_LParam);
    // The special keys of a dispatch-only message end with its dispatch.
    m_DispatchOnly = false;
    return result;
}

// Closing is the one message with a default action; a procedure that handles WM_CLOSE without
// calling this keeps its window.
TLResult CWindowQueue::DefWindowProc(CWindow* window, uint32_t message, TWParam, TLParam)
{
    if (window && message == WM_CLOSE)
        window->GetSystem().DestroyWindow(window);
    return 0;
}

uintptr_t CWindowQueue::SetTimer(CWindow* window, uintptr_t id, uint32_t elapseMs)
{
    if (RefuseOffThread("SetTimer"))
        return 0;
    if (!window || window->IsDestroyed() || id == 0)
    {
        GfxLog(glvSevere, "SetTimer refused: no window or timer id 0");
        return 0;
    }
    const uint32_t elapse = std::max(elapseMs, c_MinTimerMs);
    const uint32_t due = m_Clock->GetTickCount() + elapse;
    std::unique_lock lock(m_Mutex);
    auto found = std::find_if(m_Timers.begin(), m_Timers.end(),
                              [&](const TTimer& timer) { return timer.m_Window == window && timer.m_Id == id; });
    // Setting an existing id again replaces its period and restarts it from now, so a window never
    // has two timers with one id.
    if (found != m_Timers.end())
    {
        found->m_Elapse = elapse;
        found->m_Due = due;
    }
    else
    {
        m_Timers.push_back(TTimer{window, id, elapse, due});
    }
    // A waiter bounded by a later timer must look again.
    WakeWaiter(lock);
    return id;
}

bool CWindowQueue::KillTimer(CWindow* window, uintptr_t id)
{
    if (RefuseOffThread("KillTimer"))
        return false;
    std::lock_guard lock(m_Mutex);
    const auto before = m_Timers.size();
    // Timer messages are made when taken and never wait in the FIFO, so removing the record is
    // enough to stop them.
    std::erase_if(m_Timers, [&](const TTimer& timer) { return timer.m_Window == window && timer.m_Id == id; });
    return m_Timers.size() != before;
}

// Messages in the FIFO stay; CallProc ignores them once the window is marked destroyed.
void CWindowQueue::ForgetWindow(CWindow* window)
{
    std::lock_guard lock(m_Mutex);
    std::erase_if(m_Timers, [&](const TTimer& timer) { return timer.m_Window == window; });
    std::erase(m_Invalid, window);
}

void CWindowQueue::InvalidateWindow(CWindow* window)
{
    if (!window || window->IsDestroyed())
        return;
    std::unique_lock lock(m_Mutex);
    // A window is listed once, so many invalidations before the next paint give a single WM_PAINT.
    if (std::find(m_Invalid.begin(), m_Invalid.end(), window) != m_Invalid.end())
        return;
    m_Invalid.push_back(window);
    WakeWaiter(lock);
}

void CWindowQueue::ValidateWindow(CWindow* window)
{
    std::lock_guard lock(m_Mutex);
    std::erase(m_Invalid, window);
}

bool CWindowQueue::IsInvalid(CWindow* window) const
{
    std::lock_guard lock(m_Mutex);
    return std::find(m_Invalid.begin(), m_Invalid.end(), window) != m_Invalid.end();
}

int16_t CWindowQueue::GetKeyState(int key) const
{
    return GetKeyStateTable().Get(uint8_t(key & 0xFF));
}

// Sizes are in bytes and no terminator is written. For "abc" a null buffer returns 6, and a 5-byte
// buffer receives two units and returns 4. The text stays until the next composition message is
// taken.
size_t CWindowQueue::GetCompositionString(uint32_t kind, char16_t* buffer, size_t bufferBytes) const
{
    if (kind != GCS_RESULTSTR)
        return 0;
    const size_t bytes = m_Composition.size() * sizeof(char16_t);
    if (!buffer || bufferBytes == 0)
        return bytes;
    const size_t units = std::min(m_Composition.size(), bufferBytes / sizeof(char16_t));
    std::copy_n(m_Composition.data(), units, buffer);
    return units * sizeof(char16_t);
}

// Refuses later PostMessage and PostInput calls, while messages already queued can still be taken.
void CWindowQueue::Close()
{
    std::lock_guard lock(m_Mutex);
    m_Closed = true;
}

bool CWindowQueue::IsClosed() const
{
    std::lock_guard lock(m_Mutex);
    return m_Closed;
}

size_t CWindowQueue::GetQueuedCount() const
{
    std::lock_guard lock(m_Mutex);
    return m_Fifo.size();
}

void CWindowQueue::SetEventSource(CWindowEventSource* source)
{
    std::lock_guard lock(m_Mutex);
    // The release order pairs with the acquire in PumpSource, so the pumping thread sees a fully
    // built source. With null, WaitMessage sleeps on the clock instead.
    m_Source.store(source, std::memory_order_release);
}
