#pragma once
#include <cstdint>
#include "faceplate/mmi/controls/DScroller.h"

class DButton;

// A scroll bar: two step buttons and a thumb (a scroller) made from the "ScrollBar ..."
// sections, the thumb sized to the share of the items shown. Its value is the thumb's; it
// reports event 1 with that value on every step, page and drag.
class FACEPLATE_API DScrollBar : public DScroller
{
public:
    static constexpr int32_t c_PageStep = 6;
    static constexpr int32_t c_SmallestThumb = 12;

    // Disabled until created, text format 4.
    DScrollBar();

    ~DScrollBar() override = default;                                                                // 3
    bool SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom, bool absolute) override;  // 16
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                              // 26
    bool OnFocus(bool got) override;                                                                 // 49
    bool OnMouseMove(uint32_t keys, int32_t x, int32_t y) override;                                  // 54
    bool OnLButtonUp(uint32_t keys, int32_t x, int32_t y) override;                                  // 58
    bool OnLButtonDown(uint32_t keys, int32_t x, int32_t y) override;                                // 59
    int32_t GetValue() const override;                                                               // 73
    void SetPosition(int32_t value) override;                                                        // 74
    void SetRange(int32_t min, int32_t max) override;                                                // 75
    void SetMinPos(int32_t position) override;                                                       // 80
    void SetMaxPos(int32_t position) override;                                                       // 81

    virtual bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, bool vertical, DWnd* parent,
                        int32_t id);  // 82
    using DScroller::Create;
    virtual int32_t GetThumbValue() const;  // 83
    // Takes effect at the next SetRange.
    virtual void SetVisibleCount(int32_t count);  // 84
    virtual int32_t GetVisibleCount() const;      // 85
    virtual int32_t GetThumbRangeMin() const;     // 86
    virtual int32_t GetThumbRangeMax() const;     // 87
    virtual int32_t GetThumbMinPos() const;       // 88
    virtual int32_t GetThumbMaxPos() const;       // 89

    DScroller* GetThumb() const { return m_Thumb; }
    DButton* GetFirstButton() const { return m_First; }
    DButton* GetSecondButton() const { return m_Second; }
    int32_t GetLargestThumb() const { return m_LargestThumb; }

private:
    // The parts for the bar's rectangle; the thumb keeps its length.
    void LayOut();
    // Along the axis: a rectangle's start and end, and a point's coordinate.
    int32_t Start(const TGfxRect& r) const { return m_Vertical ? r.m_Top : r.m_Left; }
    int32_t End(const TGfxRect& r) const { return m_Vertical ? r.m_Bottom : r.m_Right; }

    DScroller* m_Thumb = nullptr;  // owned by the tree
    DButton* m_First = nullptr;    // owned by the tree
    DButton* m_Second = nullptr;   // owned by the tree
    int32_t m_LargestThumb = 0;
    int32_t m_VisibleCount = 10;
    int32_t m_TextureCentre = 0;
};
