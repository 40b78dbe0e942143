#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/containers/CSafeChunkBasedList.h"
#include "platform/threads/CEvent.h"

class C3DContentServices;
class C3DUnitServices;
class CAllocator;
class CAnimation;
class CBaseElement;
class CClock;
class CGraphicView;
class CLowLevelTimer;
class CThread;
struct CMapLocation;

// The graphics core (member 30, client role only; owned by the engine globals object): the
// registered views and the "GraphicsThread", which tells them about each new server tick
// and has each render at its own frame rate. The view list has its own lock, never held
// while a view is called, so views come and go from any thread; RemoveView returns only
// when no other thread is still inside a call on that view. Start and Stop: any one thread.
class BEDROCK_API CGraphicCore
{
public:
    static constexpr const char* c_ThreadName = "GraphicsThread";
    static constexpr uint32_t c_DefaultAffinity = 255;
    static constexpr uint32_t c_LongestSleepMs = 1000;
    static constexpr uint32_t c_ShortestSleepMs = 3;
    static constexpr uint32_t c_ReportPeriodMs = 1000;

    // Clock, timer and element allocator are not owned; null takes the process clock and
    // the core object's timer and element allocator.
    explicit CGraphicCore(CClock* clock = nullptr, CLowLevelTimer* timer = nullptr,
                          CAllocator* elementAllocator = nullptr);
    virtual ~CGraphicCore();  // 0
    CGraphicCore(const CGraphicCore&) = delete;
    CGraphicCore& operator=(const CGraphicCore&) = delete;

    // Starts the thread with the "GraphicsThread" affinity of Client.ini. 0 when no thread
    // could be made (or one runs already), and also when the mask was refused: the thread
    // then runs anywhere (IsGraphicsThreadRunning tells which).
    virtual int32_t Start();  // 1
    // Ends the thread, then deletes the effect element and the content database. Once.
    virtual void Stop();  // 2
    // The same view may be added twice; it is then called twice per pass.
    virtual void AddView(CGraphicView* view);     // 3
    virtual void RemoveView(CGraphicView* view);  // 4
    // Terrain at a cell changed (terrain modifiers, maps, places): every view is told.
    virtual void TerrainChanged(const CMapLocation& where);    // 5
    virtual void AddGraphicElement(CBaseElement* element);     // 6
    virtual void RemoveGraphicElement(CBaseElement* element);  // 7
    virtual uint32_t GraphicsThreadLoop();                     // 8

    // One pass of the thread (tick, renders, report); returns the time to sleep. `lastReport`
    // is the loop's last report time (0 = none yet).
    uint32_t GraphicsPass(uint32_t& lastReport);

    bool IsGraphicsThreadRunning() const;
    bool IsStopped() const { return m_Stop.load(std::memory_order_acquire); }
    uint32_t GetViewCount() { return m_Views.Size(); }
    // Passes the thread has finished (tests wait on it).
    uint32_t GetPassCount() const { return m_PassCount.load(std::memory_order_acquire); }
    // The length of the thread's last (or current) sleep.
    uint32_t GetLastSleep() const { return m_LastSleep.load(std::memory_order_acquire); }
    uint32_t GetTerrainChangedCount() const { return m_TerrainChanges.load(std::memory_order_relaxed); }

    // Stored by the front end before Start; owned from then on.
    void SetContentDatabase(C3DContentServices* database) { m_ContentDatabase = database; }
    C3DContentServices* GetContentDatabase() const { return m_ContentDatabase; }
    // Set by the content library while it lives (not owned); null without it.
    void SetUnitServices(C3DUnitServices* services) { m_UnitServices.store(services, std::memory_order_release); }
    C3DUnitServices* GetUnitServices() const { return m_UnitServices.load(std::memory_order_acquire); }

    // The last server tick number handed to the views.
    std::atomic<int32_t> m_LastTick{0};
    // Carries animation actions that belong to no element; in no tree. Null after Stop.
    CBaseElement* m_EffectElement = nullptr;

private:
    struct TViewCall
    {
        CGraphicView* m_View;
        std::thread::id m_Thread;
    };
    using TViewList = CSafeChunkBasedList<CGraphicView*>;

    // Calls `call` on every live view in list order, the list lock released during the call.
    template <class TCall>
    void ForEachView(TCall&& call);
    // Registers a call on the iterator's view; false when the view left the list meanwhile.
    bool EnterViewCall(CGraphicView* view, const TViewList::iterator& at);
    void LeaveViewCall(CGraphicView* view);
    int32_t ReadServerTick();
    uint32_t PeriodOf(CGraphicView& view);
    void ReportFrameRates();

    TChunkBasedListReference<CGraphicView*> m_ViewNodes;
    TChunkBasedListReference<CAnimation*> m_AnimationNodes;
    TViewList m_Views;
    C3DContentServices* m_ContentDatabase = nullptr;
    std::atomic<C3DUnitServices*> m_UnitServices{nullptr};
    std::atomic<bool> m_Stop{false};
    std::unique_ptr<CThread> m_Thread;
    std::mutex m_StartStopLock;  // Start and Stop against each other
    CEvent m_WakeEvent;          // set by Stop to cut the thread's sleep short
    CClock& m_Clock;
    CLowLevelTimer* m_Timer;  // fixed by Start when not given
    std::atomic<uint32_t> m_PassCount{0};
    std::atomic<uint32_t> m_LastSleep{0};
    std::atomic<uint32_t> m_TerrainChanges{0};

    std::mutex m_CallsLock;  // guards m_Calls; never held during a view call
    std::condition_variable m_CallsDone;
    std::vector<TViewCall> m_Calls;  // calls into views in progress, any thread
};
