/*
 * Runs a thread that makes repeated passes over a shared list of views: it tells them of a new
 * server tick, renders those whose frame period has run out, and sleeps until the next is due.
 * Other threads call into the same views through the terrain and element notifications. Each call
 * into a view is therefore entered in m_Calls by EnterViewCall and taken out by LeaveViewCall, and
 * RemoveView waits on that record. Stop joins the thread before it frees the effect element and
 * the content database.
 */
#include "bedrock/core/CGraphicCore.h"
#include <algorithm>
#include <new>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/graphics/C3DGraphicsServices.h"
#include "bedrock/graphics/CGraphicView.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "platform/clock/CClock.h"
#include "platform/files/Profile.h"
#include "platform/threads/CThread.h"

namespace
{
constexpr const char* c_ClientIni = "../DataFiles/Client.ini";
}

CGraphicCore::CGraphicCore(CClock* clock, CLowLevelTimer* timer, CAllocator* elementAllocator)
    : m_ViewNodes(32, 16, "Safe Chunk based List Allocator"),
      m_AnimationNodes(1000, 1000, "Chunk Based List Allocator"),
      m_WakeEvent(true, false, clock),
      m_Clock(clock ? *clock : GetPlatformClock()),
      m_Timer(timer)
{
    if (!m_ViewNodes.IsHeld() || !m_Views.IsUsable())
        GLog(lmGraphics, lsSevere, "No node allocator for the view list: no view can be added\n");
    // An allocator passed in wins over the one of the globals object. With neither, the effect
    // element stays null and the rest of the core still works.
    CAllocator* allocator = elementAllocator ? elementAllocator : (CoreGlobals ? CoreGlobals->GetElementsAllocator() : nullptr);
    if (allocator)
        m_EffectElement = CreateElementInChunk<CBaseElement>(*allocator, NullElementID, false);
    if (!m_EffectElement)
        GLog(lmGraphics, lsSevere, "No effect element: effects that belong to no element are not drawn\n");
}

CGraphicCore::~CGraphicCore()
{
    // The thread must be joined before the list is emptied, since a pass may be iterating it.
    // After an earlier Stop this returns at once.
    Stop();
    m_Views.RemoveAll();
}

bool CGraphicCore::IsGraphicsThreadRunning() const
{
    return m_Thread && m_Thread->IsRunning();
}

int32_t CGraphicCore::Start()
{
    std::lock_guard<std::mutex> guard(m_StartStopLock);
    if (m_Thread)
    {
        GLog(lmGraphics, lsSevere, "The graphics thread runs already\n");
        return 0;
    }
    // Seeds the tick so that only later ones are announced: started at tick 500, the views get
    // their first OnTick at 501.
    m_LastTick.store(ReadServerTick(), std::memory_order_relaxed);
    // Cleared before the thread exists: the loop tests the flag first and would end at once after
    // an earlier Stop.
    m_Stop.store(false, std::memory_order_release);
    m_WakeEvent.Reset();
    // The cast to 32 bits keeps a negative setting from being sign-extended: -1 becomes
    // 0xFFFFFFFF, not a mask of 64 set bits.
    const uint64_t mask =
        static_cast<uint32_t>(GetPrivateProfileInt("Affinity", c_ThreadName, c_DefaultAffinity, c_ClientIni));
    m_Thread.reset(new (std::nothrow) CThread(c_ThreadName));
    if (!m_Thread || !m_Thread->Start([this] { return GraphicsThreadLoop(); }, mask))
    {
        GLog(lmGraphics, lsSevere, "The graphics thread could not be created\n");
        m_Thread.reset();
        return 0;
    }
    return m_Thread->HadAffinityError() ? 0 : 1;
}

void CGraphicCore::Stop()
{
    std::lock_guard<std::mutex> guard(m_StartStopLock);
    // The flag also marks the work as done. It is false before the first Start, so a Stop without
    // any Start still frees the effect element and the database.
    if (m_Stop.load(std::memory_order_acquire))
        return;
    m_Stop.store(true, std::memory_order_release);
    // Set after the flag, so that a thread woken by it finds m_Stop true and leaves the loop.
    m_WakeEvent.Set();
    if (m_Thread)
    {
        // Joins while holding m_StartStopLock, so a view must not call Start or Stop from inside a
        // call on the graphics thread.
        m_Thread->Join();
        m_Thread.reset();
    }
    if (m_EffectElement)
    {
        delete static_cast<CEngineElement*>(m_EffectElement);
        m_EffectElement = nullptr;
    }
    delete m_ContentDatabase;
    m_ContentDatabase = nullptr;
}

void CGraphicCore::AddView(CGraphicView* view)
{
    if (!view)
        return;
    if (!m_Views.PushBack(view))
    {
        GLog(lmGraphics, lsSevere, "No list node for a view: it is not drawn\n");
        return;
    }
    GLog(lmGraphics, lsDebug7, "Added View\n");
}

void CGraphicCore::RemoveView(CGraphicView* view)
{
    // Erased before the wait, so that EnterViewCall turns away a pass still standing on the node.
    // The caller must not hold a lock that a running call on this view needs, or the wait never
    // ends.
    m_Views.Remove(view);
    // The caller may delete the view next: wait for calls other threads are making on it.
    // A call on this thread (a view leaving from inside its own call) is not waited for.
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_CallsLock);
    m_CallsDone.wait(lock, [&] {
        return std::none_of(m_Calls.begin(), m_Calls.end(),
                            [&](const TViewCall& call) { return call.m_View == view && call.m_Thread != self; });
    });
    GLog(lmGraphics, lsDebug7, "Removed View\n");
}

bool CGraphicCore::EnterViewCall(CGraphicView* view, const TViewList::iterator& at)
{
    {
        std::lock_guard<std::mutex> guard(m_CallsLock);
        m_Calls.push_back({view, std::this_thread::get_id()});
    }
    // Checked after registering: a RemoveView that erased the node before this point is
    // skipped here, one that erases it later waits for this call.
    if (!at.IsErased())
        return true;
    // Also wakes a RemoveView that saw this short-lived entry and began to wait for it.
    LeaveViewCall(view);
    return false;
}

void CGraphicCore::LeaveViewCall(CGraphicView* view)
{
    {
        std::lock_guard<std::mutex> guard(m_CallsLock);
        const std::thread::id self = std::this_thread::get_id();
        // Takes out one entry only. If a view's call leads to another call on the same view, the
        // outer call must stay registered until it returns too.
        for (auto it = m_Calls.end(); it != m_Calls.begin();)
        {
            --it;
            if (it->m_View == view && it->m_Thread == self)
            {
                m_Calls.erase(it);
                break;
            }
        }
    }
    m_CallsDone.notify_all();
}

template <class TCall>
void CGraphicCore::ForEachView(TCall&& call)
{
    // The pointer is copied out of the node first, and LeaveViewCall only compares its value, so a
    // view may leave the list and be deleted inside its own call.
    for (TViewList::iterator it = m_Views.Begin(); !it.AtEnd(); it.Next())
    {
        CGraphicView* view = *it;
        if (!EnterViewCall(view, it))
            continue;
        call(*view);
        LeaveViewCall(view);
    }
}

void CGraphicCore::TerrainChanged(const CMapLocation& where)
{
    m_TerrainChanges.fetch_add(1, std::memory_order_relaxed);
    ForEachView([&](CGraphicView& view) { view.OnTerrainChanged(where); });
}

void CGraphicCore::AddGraphicElement(CBaseElement* element)
{
    ForEachView([&](CGraphicView& view) { view.AddGraphicElement(element); });
}

void CGraphicCore::RemoveGraphicElement(CBaseElement* element)
{
    ForEachView([&](CGraphicView& view) { view.RemoveGraphicElement(element); });
}

int32_t CGraphicCore::ReadServerTick()
{
    CLowLevelTimer* timer = m_Timer ? m_Timer : (CoreGlobals ? CoreGlobals->GetTimer() : nullptr);
    return timer ? static_cast<int32_t>(timer->GetCurrentTimeTick()) : m_LastTick.load(std::memory_order_relaxed);
}

uint32_t CGraphicCore::PeriodOf(CGraphicView& view)
{
    // Whole milliseconds, rounded down: 60 frames per second give 16 ms, and a rate above 1000
    // gives 0. The rate must not be 0, as it is the divisor.
    const int32_t fps = view.GetMaxFPS();
    QV_ASSERT_TEXT(fps != 0, "(*Iter)->GetMaxFPS()", lmGraphics);
    return 1000u / static_cast<uint32_t>(fps);
}

uint32_t CGraphicCore::GraphicsPass(uint32_t& lastReport)
{
    const int32_t tick = ReadServerTick();
    // Ticks missed between two passes are merged: going from 10 to 13 gives one OnTick.
    if (tick > m_LastTick.load(std::memory_order_relaxed))
    {
        m_LastTick.store(tick, std::memory_order_relaxed);
        ForEachView([](CGraphicView& view) { view.OnTick(); });
    }

    uint32_t now = m_Clock.GetTickCount();
    for (TViewList::iterator it = m_Views.Begin(); !it.AtEnd(); it.Next())
    {
        CGraphicView* view = *it;
        if (!EnterViewCall(view, it))
            continue;
        const uint32_t period = PeriodOf(*view);
        const uint32_t due = view->m_LastRenderTime + period;
        // Wrap-safe, except from a rhythm at 0 (a new view), which may lie more than half
        // the counter's range behind.
        const bool first = view->m_LastRenderTime == 0;
        const bool isDue = first ? now > due : TickIsBefore(due, now);
        if (isDue)
        {
            // The step in seconds is measured from the rhythm point, not from the last frame's
            // real start. A new view, whose point is 0, gets the whole counter value.
            view->Render(static_cast<float>((now - view->m_LastRenderTime) / 1000.0));
            const uint32_t after = m_Clock.GetTickCount();
            // A view that left the list inside its call may be gone once it returns.
            if (!it.IsErased())
            {
                // Keeps the rhythm without drift. With a last time of 1000, a period of 16 and now
                // at 1020, the new time is the due time 1016, so the next frame is due at 1032.
                // With now at 1100 the missed frames are dropped and the time becomes 1084.
                const uint32_t restart = now - period;
                const bool restartLater = first ? restart > due : TickIsBefore(due, restart);
                view->m_LastRenderTime = restartLater ? restart : due;
                // A frame that ended past the next one's due time would otherwise be followed
                // at once, and a renderer slower than the cap would draw back to back on
                // every core it has: the rhythm restarts from the frame's end instead.
                if (TickIsBefore(view->m_LastRenderTime + period, after))
                    view->m_LastRenderTime = after;
                view->UpdateFrameStatistics(after, now);
            }
            now = after;
        }
        // Left only after the last access to the view's fields, because the entry is what holds
        // back a RemoveView on another thread.
        LeaveViewCall(view);
    }

    int32_t sleep = static_cast<int32_t>(c_LongestSleepMs);
    ForEachView([&](CGraphicView& view) {
        // Signed on purpose: an overdue view gives a negative value, which the return statement
        // raises to the shortest sleep.
        const int32_t untilDue = static_cast<int32_t>(view.m_LastRenderTime + PeriodOf(view) - now);
        sleep = std::min(sleep, untilDue);
    });

    if (lastReport == 0)
        lastReport = now;
    if (now - lastReport > c_ReportPeriodMs)
    {
        ReportFrameRates();
        // Steps by the period instead of jumping to now, so reports keep their spacing. After a
        // gap of 3500 ms the next three passes each report once.
        lastReport += c_ReportPeriodMs;
    }
    m_PassCount.fetch_add(1, std::memory_order_acq_rel);
    return static_cast<uint32_t>(std::max(sleep, static_cast<int32_t>(c_ShortestSleepMs)));
}

void CGraphicCore::ReportFrameRates()
{
    int32_t number = 0;
    ForEachView([&](CGraphicView& view) {
        const int32_t render = view.GetAverageRenderTime();
        const int32_t between = view.GetAverageTimeBetweenFrames();
        QV_ASSERT_TEXT(render != 0, "(*Iter)->GetAverageRenderTime()!=0", lmGraphics);
        QV_ASSERT_TEXT(between != 0, "(*Iter)->GetAverageTimeBetweenFrames()!=0", lmGraphics);
        // The first rate is what the render time alone would allow, the "real" one comes from the
        // time between frames: 5 ms and 20 ms print 200 and 50.
        GLog(lmGraphics, lsDebug4, "View %d FPS: %d (%d to %d ms) (real: %d)\n", number, 1000 / render,
             view.GetMinRenderTime(), view.GetMaxRenderTime(), 1000 / between);
        ++number;
    });
}

uint32_t CGraphicCore::GraphicsThreadLoop()
{
    GLog(lmCore, lsMinor, "Graphics ThreadFunc\n");
    uint32_t lastReport = 0;
    while (!m_Stop.load(std::memory_order_acquire))
    {
        const uint32_t sleep = GraphicsPass(lastReport);
        if (m_Stop.load(std::memory_order_acquire))
            break;
        m_LastSleep.store(sleep, std::memory_order_release);
        (void)m_WakeEvent.Wait(sleep);
    }
    return 0;
}
