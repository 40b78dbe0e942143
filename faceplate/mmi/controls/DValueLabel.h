#pragma once
#include <string_view>
#include "faceplate/mmi/controls/DLabel.h"

// A caption (the window's own text) with a value beside it, shown by a child label that
// starts `indent` pixels in. The child is in the window's child list, so the tree frees it.
// Font, show and hide reach the value before the caption. Interface thread.
class FACEPLATE_API DValueLabel : public DLabel
{
public:
    static constexpr size_t c_NumberCharacters = 20;
    static constexpr size_t c_PairCharacters = 40;

    DValueLabel();
    ~DValueLabel() override;

    bool SetFont(int32_t font) override;  // 0
    bool Show() override;                 // 1
    bool Hide() override;                 // 2

    // Colours and texts: c_NoColour keeps the colour, a null text keeps the text.
    virtual bool CreateValueLabel(const char16_t* name, uint32_t flags, const TGfxRect* rect, int32_t indent,
                                  DWnd* parent, int32_t id);                                         // 72
    virtual void SetColors(uint32_t captionColour, uint32_t valueColour);                            // 73
    virtual void SetCaptionAndPair(const char16_t* caption, int32_t a, int32_t b, uint32_t colour);  // 74
    virtual void SetCaptionAndNumber(const char16_t* caption, int32_t n, uint32_t colour);           // 75
    virtual void SetCaptionAndText(const char16_t* caption, const char16_t* text, uint32_t colour);  // 76
    virtual void SetPair(int32_t a, int32_t b, uint32_t colour = c_NoColour);                        // 77
    virtual void SetNumber(int32_t n, uint32_t colour = c_NoColour);                                 // 78
    virtual void SetValueText(const char16_t* text, uint32_t colour = c_NoColour);                   // 79

    // Null before CreateValueLabel.
    DLabel* GetValueLabel() const { return m_ValueLabel; }

private:
    DLabel* m_ValueLabel = nullptr;  // a child: owned by the tree
};
