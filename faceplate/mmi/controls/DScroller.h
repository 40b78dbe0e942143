#pragma once
#include <cstdint>
#include "faceplate/mmi/controls/DWnd.h"

// A slider's knob: a window that moves along one axis between two pixel positions (its
// parent's coordinates) and maps its place to a value in a range. A drag holds the mouse
// (the scroller keeps input while it has the focus) and reports event 1 with the value,
// during the drag or, with notify on release, once when it loses the focus.
class FACEPLATE_API DScroller : public DWnd
{
public:
    static constexpr int32_t c_ValueEvent = 1;

    DScroller();

    ~DScroller() override = default;                                                                 // 3
    bool SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom, bool absolute) override;  // 16
    bool OnFocus(bool got) override;                                                                 // 49
    bool OnMouseMove(uint32_t keys, int32_t x, int32_t y) override;                                  // 54
    bool OnLButtonUp(uint32_t keys, int32_t x, int32_t y) override;                                  // 58
    bool OnLButtonDown(uint32_t keys, int32_t x, int32_t y) override;                                // 59

    virtual bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, int32_t maxPos, bool vertical,
                        DWnd* parent, int32_t id);  // 72
    using DWnd::Create;
    virtual int32_t GetValue() const;             // 73
    virtual void SetPosition(int32_t value);      // 74
    virtual void SetRange(int32_t a, int32_t b);  // 75
    virtual int32_t GetRangeMin() const;          // 76
    virtual int32_t GetRangeMax() const;          // 77
    virtual int32_t GetMinPos() const;            // 78
    virtual int32_t GetMaxPos() const;            // 79
    virtual void SetMinPos(int32_t position);     // 80
    virtual void SetMaxPos(int32_t position);     // 81

    void SetNotifyOnRelease(bool on) { m_NotifyOnRelease = on; }
    bool IsVertical() const { return m_Vertical; }
    bool IsDragging() const { return m_Dragging != 0; }

protected:
    // Moves the window's top (vertical) or left edge to `edge`, size kept; not through
    // SetRect, which would take the edge as the new minimum position.
    void MoveToEdge(int32_t edge);

    uint32_t m_Dragging = 0;
    int32_t m_MinPos = 0;
    int32_t m_MaxPos = 0;
    int32_t m_RangeMin = 0;
    int32_t m_RangeMax = 100;
    int32_t m_Value = 0;
    int32_t m_GrabX = 0;
    int32_t m_GrabY = 0;
    bool m_Vertical = false;
    bool m_NotifyOnRelease = false;
    int32_t m_ValueAtFocus = 0;
};
