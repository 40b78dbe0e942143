#pragma once
#include <array>
#include <cstdint>

// Frame times of the interface's overlay: the last 1000 and the last 50 frames with their
// sums, the longest frame and the time of the last one. Starts (and resets) at 77 ms and
// 76 ms per frame so the rates read sensibly before real frames fill the windows.
// Graphics thread, under the controller's lock.
class CFrameStatistics
{
public:
    static constexpr uint32_t c_LongWindow = 1000;
    static constexpr uint32_t c_ShortWindow = 50;

    CFrameStatistics() { ResetStats(); }
    void ResetStats();
    // One frame that ends at `now` (milliseconds).
    void OnFrame(uint32_t now);
    // Frames per second over the last 1000 and the last 50 frames; 999 for frames under 1 ms.
    int32_t GetAverageFPS() const;
    int32_t GetRecentFPS() const;
    uint32_t GetMaxFrameTime() const { return m_Max; }

private:
    std::array<uint32_t, c_LongWindow> m_Long{};
    std::array<uint32_t, c_ShortWindow> m_Short{};
    uint32_t m_LongSum = 0;
    uint32_t m_ShortSum = 0;
    uint32_t m_Max = 0;
    uint32_t m_LongIndex = 0;
    uint32_t m_ShortIndex = 0;
    uint32_t m_LastFrame = 0;  // 0 before the first frame
};
