#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include "faceplate/mmi/CFrameStatistics.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "groundwork/logger/LogTypes.h"

class CBaseElement;
struct CMapLocation;

// The developers' text window: three pages about the mouse's cell and the selected element,
// the overlay's frame statistics, and the interface logger's lines above a threshold per
// module. Interface thread; the statistics on the graphics thread under the controller's lock.
class FACEPLATE_API DTestWnd : public DWnd
{
public:
    static constexpr int32_t c_PageCount = 3;
    // Older lines go first: the window lives as long as the session.
    static constexpr size_t c_MaxLogLines = 2000;

    DTestWnd();
    ~DTestWnd() override;                                                                                        // 3
    void Invalidate() override;                                                                                  // 5
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    bool OnChar(uint32_t character, uint32_t data) override;                                                     // 64

    void ResetStats() { m_Stats.ResetStats(); }
    // One frame that ends now, by the platform's tick count.
    void OnFrame();
    void OnFrame(uint32_t now) { m_Stats.OnFrame(now); }
    int32_t GetAverageFPS() const { return m_Stats.GetAverageFPS(); }
    int32_t GetRecentFPS() const { return m_Stats.GetRecentFPS(); }
    uint32_t GetMaxFrameTime() const { return m_Stats.GetMaxFrameTime(); }

    // Kept when `severity` reaches the module's threshold.
    void AddLogLine(uint8_t module, int32_t severity, std::u16string_view text);
    void SetLogThreshold(uint8_t module, uint8_t threshold);
    const std::deque<std::u16string>& GetLogLines() const { return m_LogLines; }

    void NextPage() { m_Page = (m_Page + 1) % c_PageCount; }
    void PrevPage() { m_Page = (m_Page + c_PageCount - 1) % c_PageCount; }
    int32_t GetPage() const { return m_Page; }
    // What the label shows, as the last invalidation built it.
    std::u16string BuildText();
    // Page `page`'s lines about `element`, read under the element's lock.
    static std::u16string ElementText(int32_t page, CBaseElement& element);
    // Page 0's lines about the cell at `where`: its terrain, the map table's masks and the
    // occupancy; empty for a location without a map.
    static std::u16string CellText(const CMapLocation& where);

private:
    CBaseElement* m_Selected = nullptr;
    int32_t m_Page = 0;
    CFrameStatistics m_Stats;
    DWnd* m_Label = nullptr;
    std::u16string m_CellText;
    std::array<uint8_t, lmMaxModule> m_LogThresholds{};
    std::deque<std::u16string> m_LogLines;
};
