#pragma once
#include <atomic>
#include <cstdint>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/map/CMapLocation.h"

class CBaseElement;
class CEvent;
struct TPickInfo;  // the front end's pick record

struct TViewRect
{
    int32_t m_Left = 0;
    int32_t m_Top = 0;
    int32_t m_Right = 0;
    int32_t m_Bottom = 0;
};

// A view the front end draws (the 3D view, the radar). Registered with the graphics core,
// whose thread calls OnTick and Render and keeps the frame statistics here; the other
// operations come from the front end's threads, and a view guards its own state. A view
// removes itself from the graphics core in Shutdown.
class BEDROCK_API CGraphicView
{
public:
    static constexpr int32_t c_DefaultMaxFPS = 15;

    CGraphicView();
    virtual ~CGraphicView();
    CGraphicView(const CGraphicView&) = delete;
    CGraphicView& operator=(const CGraphicView&) = delete;

    virtual bool Init(void* setupData) = 0;                                                       // 1
    virtual void Shutdown() = 0;                                                                  // 2
    virtual void SetCenterLocation(const CMapLocation& location) = 0;                             // 3
    virtual CMapLocation GetCenterLocation() = 0;                                                 // 4
    virtual bool GetPickInfo(int32_t x, int32_t y, TPickInfo& info) = 0;                          // 5
    virtual void SetMousePosition(int32_t x, int32_t y);                                          // 6
    virtual void GetElementsInRect(const TViewRect& rect, std::vector<CBaseElement*>& elements);  // 7
    virtual void SetSelectionRect(const TViewRect& rect);                                         // 8
    virtual void ScrollLeft() = 0;                                                                // 9
    virtual void ScrollRight() = 0;                                                               // 10
    virtual void ScrollUp() = 0;                                                                  // 11
    virtual void ScrollDown() = 0;                                                                // 12
    virtual void StopScrolling() = 0;                                                             // 13
    virtual void Invalidate() = 0;                                                                // 14
    virtual void Refresh() = 0;                                                                   // 15
    // Graphics thread: the server tick number advanced (once however far it went).
    virtual void OnTick() = 0;  // 16
    // Graphics thread: draw one frame.
    virtual void Render(float secondsSinceLastFrame) = 0;                      // 17
    virtual void OnTerrainChanged(const CMapLocation& location);               // 18
    virtual CMapLocation ScreenToLocation(int32_t x, int32_t y);               // 19
    virtual void Zoom(int32_t steps);                                          // 20
    virtual void Reconfigure(int32_t mode);                                    // 21
    virtual void OnDebugKey(int32_t key);                                      // 22
    virtual void SetElementGraphicFlag(CBaseElement* element, int32_t value);  // 23
    // Frames per second at most; never 0.
    virtual int32_t GetMaxFPS();                                   // 24
    virtual void SetActive(bool active);                           // 25
    virtual void AddGraphicElement(CBaseElement* element) = 0;     // 26
    virtual void RemoveGraphicElement(CBaseElement* element) = 0;  // 27
    virtual CEvent* GetFrameEvent() = 0;                           // 28

    bool IsActive() const { return m_Active.load(std::memory_order_relaxed); }
    // Frame statistics: written by the graphics thread only; read them there or when the
    // thread is stopped.
    int32_t GetAverageRenderTime() const { return m_AverageRenderTime; }
    int32_t GetAverageTimeBetweenFrames() const { return m_AverageTimeBetweenFrames; }
    int32_t GetMinRenderTime() const { return m_MinRenderTime; }
    int32_t GetMaxRenderTime() const { return m_MaxRenderTime; }
    uint32_t GetLastRenderTime() const { return m_LastRenderTime; }
    uint32_t GetLastFrameEnd() const { return m_LastFrameEnd; }
    // Graphics thread: one render that began at `start` and ended at `end` (milliseconds).
    void UpdateFrameStatistics(uint32_t end, uint32_t start);

private:
    friend class CGraphicCore;  // keeps the frame rhythm in m_LastRenderTime

    std::atomic<bool> m_Active{true};
    uint32_t m_LastRenderTime = 0;     // start of the current frame period
    uint32_t m_LastFrameEnd = 0;       // 0 = no frame yet
    int32_t m_AverageRenderTime = -1;  // -1 = none yet
    int32_t m_AverageTimeBetweenFrames = -1;
    int32_t m_MinRenderTime = 100000;
    int32_t m_MaxRenderTime = -1;  // renders over 1000 ms are not counted here
};
