#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include "faceplate/mmi/controls/DWnd.h"

// The push button: one of four looks (normal, pressed, over, disabled) from its texture,
// colours that follow its state, and clicks reported to its owner (event 2 with the repeat
// count, 3 double click, 4 right press when asked). It can stick down (mode buttons),
// release on a second press, and repeat its click on the hold timer while held.
class FACEPLATE_API DButton : public DWnd
{
public:
    enum TLook : int32_t
    {
        blNormal = 0,
        blPressed = 1,
        blOver = 2,
        blDisabled = 3,
    };
    static constexpr int32_t c_ClickEvent = 2;
    static constexpr int32_t c_DoubleClickEvent = 3;
    static constexpr int32_t c_RightPressEvent = 4;
    static constexpr uint32_t c_RepeatDelayMs = 500;
    static constexpr uint32_t c_PressedBackColour = 0x800000FF;
    static constexpr uint32_t c_DisabledBackColour = 0xFF646464;

    DButton() = default;

    bool Hide() override;                                                // 2
    ~DButton() override = default;                                       // 3
    bool OnEnable(bool enabled) override;                                // 48
    void OnHoldTimer(uint32_t keys, int32_t x, int32_t y) override;      // 53
    bool OnMouseMove(uint32_t keys, int32_t x, int32_t y) override;      // 54
    bool OnMouseEnter() override;                                        // 56
    bool OnMouseLeave() override;                                        // 57
    bool OnLButtonUp(uint32_t keys, int32_t x, int32_t y) override;      // 58
    bool OnLButtonDown(uint32_t keys, int32_t x, int32_t y) override;    // 59
    bool OnRButtonDown(uint32_t keys, int32_t x, int32_t y) override;    // 61
    bool OnLButtonDblClk(uint32_t keys, int32_t x, int32_t y) override;  // 62

    virtual bool CreateButton(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id,
                              bool pressGraphics, bool stickMode, bool autoRelease, bool timedClick);  // 72
    // A null rectangle takes the normal one; `normal` null is the whole texture.
    virtual void SetTextures(int32_t texture, const TGfxRect* normal, const TGfxRect* pressed, const TGfxRect* over,
                             const TGfxRect* disabled);  // 73
    // Stick mode only.
    virtual void SetPressed(bool down);                         // 74
    virtual TGfxRect GetNormalTextureRect() const;              // 75
    virtual std::pair<int32_t, int32_t> GetBorderSize() const;  // 76
    virtual bool OnClick(uint32_t keys, int32_t x, int32_t y);  // 77

    // Owners that want right presses (event 4) switch this on.
    void SetRightClickNotify(bool on) { m_RightClickNotify = on; }
    bool IsDown() const { return m_Down; }
    bool IsPressed() const { return m_PressedBy != 0; }
    bool IsStickMode() const { return m_StickMode; }
    bool IsTimedClick() const { return m_TimedClick; }
    bool HasPressGraphics() const { return m_PressGraphics; }
    int32_t GetRepeatCount() const { return m_RepeatCount; }
    // The look shown, -1 when the background comes from elsewhere.
    int32_t GetShownLook() const;
    const DTextureRect& GetLook(TLook look) const { return m_Looks[size_t(look)]; }

protected:
    // Shows a look's texture rectangle; nothing for one without texture or the one shown.
    void ShowLook(TLook look);
    // Current text and background colours := those of slot `index` (1 normal ... 4 disabled).
    void ApplyColours(size_t index);

    std::array<DTextureRect, 4> m_Looks;
    uint32_t m_PressedBy = 0;
    bool m_StickMode = false;
    bool m_Down = false;
    bool m_ReleaseOnPress = false;
    bool m_PressGraphics = false;
    bool m_TimedClick = false;
    bool m_RightClickNotify = false;
    uint32_t m_PressTime = 0;
    int32_t m_RepeatCount = 0;
};
