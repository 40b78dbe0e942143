/*
 * Gives the optional view operations defaults that do nothing or return a fixed value, and turns
 * render times into running statistics.
 */
#include "bedrock/graphics/CGraphicView.h"

namespace
{
constexpr int32_t c_ShortestCountedRenderMs = 2;
constexpr int32_t c_LongestCountedMaxRenderMs = 1000;

int32_t RunningAverage(int32_t average, int32_t sample)
{
    if (average == -1)
        return sample;
    // The result is truncated: average 20 and sample 25 give 20.5, stored as 20, so small rises
    // may not show.
    return static_cast<int32_t>(0.9 * average + 0.1 * sample);
}
}  // namespace

CGraphicView::CGraphicView() = default;
CGraphicView::~CGraphicView() = default;

void CGraphicView::SetMousePosition(int32_t, int32_t) {}
void CGraphicView::GetElementsInRect(const TViewRect&, std::vector<CBaseElement*>&) {}
void CGraphicView::SetSelectionRect(const TViewRect&) {}
void CGraphicView::OnTerrainChanged(const CMapLocation&) {}
CMapLocation CGraphicView::ScreenToLocation(int32_t, int32_t) { return NULLPOINT; }
void CGraphicView::Zoom(int32_t) {}
void CGraphicView::Reconfigure(int32_t) {}
void CGraphicView::OnDebugKey(int32_t) {}
void CGraphicView::SetElementGraphicFlag(CBaseElement*, int32_t) {}
int32_t CGraphicView::GetMaxFPS() { return c_DefaultMaxFPS; }
void CGraphicView::SetActive(bool active) { m_Active.store(active, std::memory_order_relaxed); }

void CGraphicView::UpdateFrameStatistics(uint32_t end, uint32_t start)
{
    // The first frame has no predecessor, so its own start stands in and the interval equals its
    // render time.
    if (m_LastFrameEnd == 0)
        m_LastFrameEnd = start;
    uint32_t between = end - m_LastFrameEnd;
    if (between == 0)
        between = 1;
    m_LastFrameEnd = end;
    m_AverageTimeBetweenFrames = RunningAverage(m_AverageTimeBetweenFrames, static_cast<int32_t>(between));

    const int32_t duration = static_cast<int32_t>(end - start);
    // Renders under 2 ms count towards the frame interval above but not towards the render times.
    if (duration < c_ShortestCountedRenderMs)
        return;
    m_AverageRenderTime = RunningAverage(m_AverageRenderTime, duration);
    if (duration < m_MinRenderTime)
        m_MinRenderTime = duration;
    // A render of 1500 ms still enters the average, but not the maximum.
    if (duration <= c_LongestCountedMaxRenderMs && duration > m_MaxRenderTime)
        m_MaxRenderTime = duration;
}
