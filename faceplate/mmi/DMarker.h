#pragma once
#include <array>
#include <cstdint>
#include <vector>
#include "faceplate/mmi/controls/DWnd.h"

class DRadar;
class DRadarBack;
class DRadarMarker;

// The markers list: five lines of the radar's ordinary markers, in-use markers first, each
// with a freeze and a show button. Interface thread; a refresh takes this window's lock,
// then the radar's (the radar never takes this one under its own).
class FACEPLATE_API DMarker final : public DWnd
{
public:
    static constexpr int32_t c_Lines = 5;
    static constexpr int32_t c_LineHeight = 25;
    static constexpr uint32_t c_LineFlags = 0x215A;
    static constexpr uint32_t c_EvenLine = 0xFF000000;
    static constexpr uint32_t c_OddLine = 0xFF5A5A5A;

    // One line: its button, the text inside it, its two sticky buttons and their states.
    struct TLine
    {
        DWnd* m_Button = nullptr;
        DWnd* m_Label = nullptr;
        DWnd* m_Freeze = nullptr;
        DWnd* m_Show = nullptr;
        bool m_FreezePressed = false;
        bool m_ShowPressed = false;
    };

    DMarker() = default;
    bool Show() override;
    bool Hide() override;
    ~DMarker() override;
    void Invalidate() override;
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;

    void SetRadar(DRadar* radar, DRadarBack* back)
    {
        m_Radar = radar;
        m_Back = back;
    }
    const std::array<TLine, c_Lines>& GetLines() const { return m_Lines; }
    int32_t GetInUse() const { return m_InUse; }
    int32_t GetFirstLine() const { return m_FirstLine; }
    DWnd* GetScroller() const { return m_Scroller; }
    // The scroller's range as the last refresh set it.
    int32_t GetScrollRange() const { return m_ScrollRange; }

private:
    void RefreshLines();
    DRadarMarker* MarkerOnLine(int32_t line) const;

    DRadar* m_Radar = nullptr;     // not owned
    DRadarBack* m_Back = nullptr;  // not owned
    DWnd* m_Scroller = nullptr;    // child
    std::array<TLine, c_Lines> m_Lines{};
    std::vector<DRadarMarker*> m_Sorted;  // the radar's markers
    int32_t m_InUse = 0;
    int32_t m_FirstLine = 0;
    int32_t m_ScrollRange = 0;
    bool m_Refreshing = false;
};
