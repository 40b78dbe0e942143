/*
 * Gives tests a view that draws nothing and records what reaches it. Ticks, renders, terrain
 * changes and element additions or removals land in public atomics that a test reads back
 * directly, while scrolling, picking and the other overrides are inert.
 */
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>
#include "bedrock/graphics/CGraphicView.h"
#include "bedrock/map/CMapLocation.h"

// A view for tests: counts the graphics core's calls; Render runs an optional hook (to
// take virtual time, leave the core or block). Counters may be read from any thread.
class TTestGraphicView : public CGraphicView
{
public:
    explicit TTestGraphicView(int32_t maxFPS = 15) : m_MaxFPS(maxFPS) {}

    bool Init(void*) override { return true; }
    void Shutdown() override {}
    void SetCenterLocation(const CMapLocation&) override {}
    CMapLocation GetCenterLocation() override { return NULLPOINT; }
    bool GetPickInfo(int32_t, int32_t, TPickInfo&) override { return false; }
    void ScrollLeft() override {}
    void ScrollRight() override {}
    void ScrollUp() override {}
    void ScrollDown() override {}
    void StopScrolling() override {}
    void Invalidate() override {}
    void Refresh() override {}
    void OnTick() override { m_Ticks.fetch_add(1); }
    void Render(float seconds) override
    {
        // Stored before the count goes up, so a thread that sees the new count reads this call's
        // seconds or a later call's.
        m_LastSeconds.store(seconds);
        m_Renders.fetch_add(1);
        // Runs last, on the thread that called Render, so both values above are already current if
        // the hook blocks or reads them.
        if (m_OnRender)
            m_OnRender();
    }
    void OnTerrainChanged(const CMapLocation& location) override
    {
        m_TerrainChanges.fetch_add(1);
        m_LastTerrainX.store(location.x);
    }
    int32_t GetMaxFPS() override { return m_MaxFPS; }
    void AddGraphicElement(CBaseElement*) override { m_ElementsAdded.fetch_add(1); }
    void RemoveGraphicElement(CBaseElement*) override { m_ElementsRemoved.fetch_add(1); }
    CEvent* GetFrameEvent() override { return nullptr; }

    const int32_t m_MaxFPS;
    std::function<void()> m_OnRender;  // set before the view is registered
    std::atomic<uint32_t> m_Ticks{0};
    std::atomic<uint32_t> m_Renders{0};
    std::atomic<float> m_LastSeconds{0.0f};
    std::atomic<uint32_t> m_TerrainChanges{0};
    // Starts at 0, which is also a possible x, so check m_TerrainChanges before relying on it.
    std::atomic<int32_t> m_LastTerrainX{0};
    std::atomic<uint32_t> m_ElementsAdded{0};
    std::atomic<uint32_t> m_ElementsRemoved{0};
};
