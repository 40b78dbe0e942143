/*
 * Feeds start and end ticks of renders into a view and compares its running averages and extremes,
 * then checks what a view answers before anything has been rendered.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "bedrock/graphics/CGraphicView.h"
#include "bedrock/graphics/tests/TTestGraphicView.h"

namespace
{
struct TRender
{
    uint32_t m_Start;
    uint32_t m_End;
};

struct TStatisticsCase
{
    const char* m_Name;
    std::vector<TRender> m_Renders;
    int32_t m_AverageRender;
    int32_t m_AverageBetween;
    int32_t m_Min;
    int32_t m_Max;
};

TEST(CGraphicViewTest, FrameStatisticsFollowTheRunningAverages)
{
    // In the second row the new render takes 30 ms, so the average is (10 * 9 + 30) / 10 = 12. The
    // frames end 120 ms apart, which gives (10 * 9 + 120) / 10 = 21. In the last row the distance
    // 0 counts as 1, and 91 / 10 is cut to 9.
    const TStatisticsCase cases[] = {
        {"first render counts from its own start", {{100, 110}}, 10, 10, 10, 10},
        {"averages weigh the new sample a tenth", {{100, 110}, {200, 230}}, 12, 21, 10, 30},
        {"a render under 2 ms changes the between-frames average only", {{100, 101}}, -1, 1, 100000, -1},
        {"a 1500 ms render enters the average and the minimum, not the maximum", {{0, 1500}}, 1500, 1500, 1500, -1},
        {"frames ending at the same tick count one millisecond apart", {{100, 110}, {110, 110}}, 10, 9, 10, 10},
    };
    for (const TStatisticsCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // A new view for each row, since the averages build on earlier samples.
        TTestGraphicView view;
        for (const TRender& render : c.m_Renders)
            view.UpdateFrameStatistics(render.m_End, render.m_Start);
        EXPECT_EQ(view.GetAverageRenderTime(), c.m_AverageRender);
        EXPECT_EQ(view.GetAverageTimeBetweenFrames(), c.m_AverageBetween);
        EXPECT_EQ(view.GetMinRenderTime(), c.m_Min);
        EXPECT_EQ(view.GetMaxRenderTime(), c.m_Max);
        EXPECT_EQ(view.GetLastFrameEnd(), c.m_Renders.back().m_End);
    }
}

TEST(CGraphicViewTest, DefaultsOfTheOptionalOperations)
{
    TTestGraphicView view;
    EXPECT_TRUE(view.IsActive());
    EXPECT_EQ(view.GetLastRenderTime(), 0u);
    EXPECT_EQ(view.GetLastFrameEnd(), 0u);
    // The qualified name calls the base version, whatever the test view overrides.
    EXPECT_EQ(view.CGraphicView::GetMaxFPS(), 15);
    EXPECT_EQ(view.ScreenToLocation(10, 20), NULLPOINT);
    view.SetActive(false);
    EXPECT_FALSE(view.IsActive());
}
}  // namespace
