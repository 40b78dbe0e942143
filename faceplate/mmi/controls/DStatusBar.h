#pragma once
#include <array>
#include "faceplate/mmi/controls/DWnd.h"

// A bar that covers the part of its creation rectangle that a value fills of its maximum,
// growing from one edge, in a colour blended from low through medium to full. Passive like
// a label: disabled from construction. Interface thread.
class FACEPLATE_API DStatusBar : public DWnd
{
public:
    enum TAlignment : int32_t
    {
        sbaLeft = 0,
        sbaRight = 1,
        sbaTop = 2,
        sbaBottom = 3,
    };

    DStatusBar();
    ~DStatusBar() override;

    // A colour of c_NoColour takes the default: full the background, medium the full, low
    // the medium.
    virtual bool CreateStatusBar(const char16_t* name, uint32_t flags, const TGfxRect* rect, int32_t alignment,
                                 DWnd* parent, int32_t id, uint32_t full, uint32_t medium, uint32_t low);  // 72

    void SetValue(int32_t value, int32_t maximum);
    // The colour of `value` of `maximum` (both as SetValue takes them).
    uint32_t ColourFor(int32_t value, int32_t maximum) const;

    int32_t GetAlignment() const { return m_Alignment; }
    const TGfxRect& GetFullRect() const { return m_FullRect; }
    // Full, medium, low.
    const std::array<uint32_t, 3>& GetColours() const { return m_Colours; }

private:
    int32_t m_Alignment = sbaLeft;
    TGfxRect m_FullRect{};
    std::array<uint32_t, 3> m_Colours{c_NoColour, c_NoColour, c_NoColour};
};
