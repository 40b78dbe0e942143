#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include "faceplate/mmi/controls/DWnd.h"

class CBaseElement;

// The interface's tooltip: a bordered box near the mouse with a text (the hint of the window
// under it) or an element's summary: its name, its owner, a health bar, a second bar and rank
// marks. Made without parent from the "Hint Window" section; ShowHint runs on the MMI thread,
// with the tick lock held by the caller when it passes an element.
class FACEPLATE_API DHintWnd : public DWnd
{
public:
    static constexpr uint32_t c_DefaultBorder = 0xFFFFB25A;
    static constexpr uint32_t c_HostileBorder = 0xFFFF0000;
    static constexpr uint32_t c_Background = 0xFF000000;
    static constexpr int32_t c_HostileFrom = 128;
    // A first text wider than this many pixels is split into two lines.
    static constexpr int32_t c_SplitWidth = 400;
    // Longer first texts are cut to this many characters.
    static constexpr size_t c_MaxFirstText = 399;
    static constexpr int32_t c_RankMarks = 3;
    static constexpr int32_t c_OneLineHeight = 26;
    static constexpr int32_t c_TwoLineHeight = 46;
    // The box goes above the mouse when it would come closer to the screen's bottom.
    static constexpr int32_t c_BottomMargin = 23;
    static constexpr int32_t c_BelowMouse = 32;

    DHintWnd();

    bool Hide() override;                                                                                        // 2
    ~DHintWnd() override;                                                                                        // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    // Fills, sizes, places and shows the box for screen point (x, y); true, also when there is
    // nothing to show and it hides instead.
    virtual bool ShowHint(CBaseElement* element, const char16_t* text, const char16_t* secondText, int32_t x,
                          int32_t y);  // 72

    enum TBorder
    {
        hbLeft,
        hbRight,
        hbTop,
        hbBottom,
    };
    DWnd* GetBorder(TBorder which) const { return m_Borders[which]; }
    DWnd* GetFirstLine() const { return m_Lines[0]; }
    DWnd* GetSecondLine() const { return m_Lines[1]; }
    DWnd* GetRankMark(int32_t index) const { return m_RankMarks[size_t(index)]; }
    DWnd* GetBarBack(int32_t bar) const { return m_BarBacks[size_t(bar)]; }
    DWnd* GetBar(int32_t bar) const { return m_Bars[size_t(bar)]; }
    // What the last ShowHint set: the border colour, the bars' (value, maximum), the rank marks
    // shown and the icon column they took.
    uint32_t GetBorderColour() const { return m_BorderColour; }
    std::optional<std::pair<int32_t, int32_t>> GetBarValue(int32_t bar) const { return m_BarValues[size_t(bar)]; }
    int32_t GetRankMarkCount() const { return m_RankMarkCount; }
    int32_t GetRankColumn() const { return m_RankColumn; }

private:
    // The content of step one: the lines, the border, the bars and the rank of an element.
    struct TContent
    {
        std::u16string m_First;
        std::optional<std::u16string> m_Second;
        uint32_t m_Border = c_DefaultBorder;
        std::array<std::optional<std::pair<int32_t, int32_t>>, 2> m_Bars;
        int32_t m_Rank = 0;
    };
    void FillFromElement(CBaseElement& element, TContent& content);
    int32_t TextWidth(const std::u16string& text);
    void Layout(const TContent& content, int32_t width, int32_t height);

    std::array<DWnd*, 4> m_Borders{};    // children
    std::array<DWnd*, 2> m_Lines{};      // children
    std::array<DWnd*, 3> m_RankMarks{};  // children
    std::array<DWnd*, 2> m_BarBacks{};   // children
    std::array<DWnd*, 2> m_Bars{};       // children of their back panels
    // The icon of each rank column: the texture rectangles the rank marks were made with.
    std::array<TGfxRect, c_RankMarks> m_RankIcons{};
    int32_t m_RankTexture = -1;
    uint32_t m_BorderColour = c_DefaultBorder;
    std::array<std::optional<std::pair<int32_t, int32_t>>, 2> m_BarValues;
    int32_t m_RankMarkCount = 0;
    int32_t m_RankColumn = 0;
};
