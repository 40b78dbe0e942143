/*
 * Keeps two ring buffers of frame times with running sums, so a rate needs one division instead of
 * a walk over the window. OnFrame swaps the oldest entry for the new one in both.
 */
#include "faceplate/mmi/CFrameStatistics.h"

void CFrameStatistics::ResetStats()
{
    m_Long.fill(77);
    m_LongSum = 77 * c_LongWindow;
    m_Short.fill(76);
    m_ShortSum = 76 * c_ShortWindow;
    m_Max = 0;
    m_LongIndex = 0;
    m_ShortIndex = 0;
    m_LastFrame = 0;
}

void CFrameStatistics::OnFrame(uint32_t now)
{
    if (m_LastFrame != 0)
    {
        const uint32_t frame = now - m_LastFrame;
        m_LongSum = m_LongSum - m_Long[m_LongIndex] + frame;
        m_Long[m_LongIndex] = frame;
        m_ShortSum = m_ShortSum - m_Short[m_ShortIndex] + frame;
        m_Short[m_ShortIndex] = frame;
        if (frame > m_Max)
            m_Max = frame;
    }
    m_LastFrame = now;
    m_LongIndex = (m_LongIndex + 1) % c_LongWindow;
    m_ShortIndex = (m_ShortIndex + 1) % c_ShortWindow;
}

int32_t CFrameStatistics::GetAverageFPS() const
{
    // The average is cut to whole milliseconds first: 16.9 ms counts as 16 and gives 62.
    const uint32_t average = m_LongSum / c_LongWindow;
    return average == 0 ? 999 : int32_t(1000 / average);
}

int32_t CFrameStatistics::GetRecentFPS() const
{
    const uint32_t average = m_ShortSum / c_ShortWindow;
    return average == 0 ? 999 : int32_t(1000 / average);
}
