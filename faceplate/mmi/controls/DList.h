#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "faceplate/mmi/controls/DWnd.h"

class DScrollBar;

// A column of text lines of one height, of which a fixed number show from the first
// visible line; it may let the user select a line (event 0 with the line) and drives a
// scroll bar its owner made beside it (not owned). Holds at most 400 lines.
class FACEPLATE_API DList : public DWnd
{
public:
    static constexpr int32_t c_Capacity = 400;
    static constexpr int32_t c_SelectEvent = 0;
    static constexpr uint32_t c_SelectedColour = 0xFFFF0000;
    static constexpr uint32_t c_LineFormat = 4;

    struct TLine
    {
        std::u16string m_Text;
        uint32_t m_Colour = 0;
        int32_t m_Data = 0;
    };

    DList();

    ~DList() override = default;                                         // 3
    void Invalidate() override;                                          // 5
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;  // 26
    bool OnLButtonDown(uint32_t keys, int32_t x, int32_t y) override;    // 59
    void OnRender(bool intoTexture) override;                            // 71

    virtual bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id,
                        int32_t visibleLines, int32_t lineHeight, bool selectable);  // 72
    using DWnd::Create;
    // Draws one line in list coordinates; false stops the drawing of the lines below.
    virtual bool DrawLine(const TGfxRect& rect, const std::u16string& text, uint32_t colour, int32_t data,
                          int32_t index);  // 73

    // The line's index, -1 when the list is full. Nothing is redrawn.
    int32_t AddLine(std::u16string_view text, int32_t data, uint32_t colour);
    void Clear();
    void ScrollTo(int32_t line);
    // -1 selects nothing; an index outside -1 .. count - 1, or a list that is not selectable,
    // changes nothing. No notification.
    void SetSelection(int32_t line, bool scrollIntoView);
    const TLine* GetSelectedLine() const;
    void SetScrollBar(DScrollBar* bar) { m_ScrollBar = bar; }
    DScrollBar* GetScrollBar() const { return m_ScrollBar; }

    int32_t GetLineCount() const { return m_LineCount; }
    int32_t GetFirstVisible() const { return m_FirstVisible; }
    int32_t GetSelection() const { return m_Selected; }
    int32_t GetVisibleLines() const { return m_VisibleLines; }
    int32_t GetLineHeight() const { return m_LineHeight; }
    bool IsSelectable() const { return m_Selectable; }
    const TLine& GetLine(int32_t index) const { return m_Lines[size_t(index)]; }

private:
    // The list itself when it draws to the screen, else its parent.
    void InvalidateView();

    int32_t m_VisibleLines = 0;
    int32_t m_LineHeight = 0;
    int32_t m_FirstVisible = 0;
    int32_t m_Selected = -1;
    int32_t m_LineCount = 0;
    bool m_Selectable = false;
    std::vector<TLine> m_Lines;
    DScrollBar* m_ScrollBar = nullptr;  // not owned
};
