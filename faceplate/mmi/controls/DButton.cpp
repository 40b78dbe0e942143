/*
 * Turns mouse input into button state, a look and clicks. A press sets m_PressedBy and m_Down; a
 * plain button clicks on release, a stick or timed one already on the press, and a timed one again
 * from OnHoldTimer. Clicks pass through OnClick, which reports m_RepeatCount, so the count is set
 * before each call. The shown look is a pointer into m_Looks, and slot 0 of the colour arrays
 * holds the colours in use.
 */
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/mmi/controls/ControlNotify.h"
#include "platform/clock/CClock.h"
#include "platform/window/WindowMessages.h"

namespace
{
bool SameRect(const TGfxRect& a, const TGfxRect& b)
{
    return a.m_Left == b.m_Left && a.m_Top == b.m_Top && a.m_Right == b.m_Right && a.m_Bottom == b.m_Bottom;
}

// Alpha kept, each colour byte halved, red and blue exchanged.
uint32_t DisabledTextColour(uint32_t normal)
{
    // 0xFF804020 gives red 0x40, green 0x20 and blue 0x10, packed as 0xFF102040.
    const uint32_t red = ((normal >> 16) & 0xFF) / 2;
    const uint32_t green = ((normal >> 8) & 0xFF) / 2;
    const uint32_t blue = (normal & 0xFF) / 2;
    return (normal & 0xFF000000) | blue << 16 | green << 8 | red;
}
}  // namespace

bool DButton::CreateButton(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id,
                           bool pressGraphics, bool stickMode, bool autoRelease, bool timedClick)
{
    m_PressGraphics = pressGraphics;
    m_StickMode = stickMode;
    m_ReleaseOnPress = stickMode && autoRelease;
    m_TimedClick = timedClick;
    if (pressGraphics)
        flags |= DS_DIFFUSEMULT;
    const bool created = DWnd::Create(name, flags, rect, parent, id);
    // Written after DWnd::Create, so these replace whatever it left in the slots. The disabled
    // text colour derives from slot 1 as it stands now; a later change to slot 1 does not carry
    // over.
    if (pressGraphics)
    {
        CCriticalSectionLock hold(m_Lock);
        m_BackColors[3] = c_PressedBackColour;
        m_BackColors[4] = c_DisabledBackColour;
        m_TextColors[4] = DisabledTextColour(m_TextColors[1]);
    }
    return created;
}

void DButton::SetTextures(int32_t texture, const TGfxRect* normal, const TGfxRect* pressed, const TGfxRect* over,
                          const TGfxRect* disabled)
{
    int32_t width = 0;
    int32_t height = 0;
    if (C3DManager* manager = Manager(); manager && texture >= 0)
    {
        const auto size = manager->GetTextureSize(texture);
        width = int32_t(size.first);
        height = int32_t(size.second);
    }
    {
        CCriticalSectionLock hold(m_Lock);
        // The order must match TLook, because the loop index is the look.
        const TGfxRect* rects[4] = {normal, pressed ? pressed : normal, over ? over : normal,
                                    disabled ? disabled : normal};
        for (size_t i = 0; i < m_Looks.size(); ++i)
            m_Looks[i].SetTexture(texture, width, height, rects[i]);
        m_renderTexture = &m_Looks[blNormal];
    }
    InvalidateGeometry();
}

void DButton::ShowLook(TLook look)
{
    DTextureRect& record = m_Looks[size_t(look)];
    if (record.m_Texture < 0)
        return;
    {
        CCriticalSectionLock hold(m_Lock);
        // Looks are compared by content as well as by address. When no pressed rectangle was
        // given, blPressed equals blNormal, so nothing is redrawn and GetShownLook goes on
        // answering 0.
        if (m_renderTexture == &record ||
            (m_renderTexture && m_renderTexture->m_Texture == record.m_Texture &&
             SameRect(m_renderTexture->m_Rect, record.m_Rect)))
            return;
        m_renderTexture = &record;
    }
    InvalidateGeometry();
    Invalidate();
}

int32_t DButton::GetShownLook() const
{
    CCriticalSectionLock hold(m_Lock);
    for (size_t i = 0; i < m_Looks.size(); ++i)
        if (m_renderTexture == &m_Looks[i])
            return int32_t(i);
    return -1;
}

void DButton::ApplyColours(size_t index)
{
    CCriticalSectionLock hold(m_Lock);
    // Slots 1 to 4 stay untouched, so a state's colours can be applied again at any time.
    m_TextColors[0] = m_TextColors[index];
    m_BackColors[0] = m_BackColors[index];
    // The background colour lives in the vertices.
    m_GeometryDirty = true;
    Invalidate();
}

void DButton::SetPressed(bool down)
{
    if (!m_StickMode)
        return;
    // Remembered even while disabled: OnEnable passes m_Down back in here to show it.
    m_Down = down;
    if (!m_Enabled)
        return;
    ApplyColours(down ? 3 : 1);
    ShowLook(down ? blPressed : blNormal);
}

TGfxRect DButton::GetNormalTextureRect() const
{
    return m_Looks[blNormal].m_Rect;
}

std::pair<int32_t, int32_t> DButton::GetBorderSize() const
{
    return {5, 5};
}

bool DButton::OnClick(uint32_t, int32_t, int32_t)
{
    NotifyOwner(*this, c_ClickEvent, m_RepeatCount);
    return true;
}

bool DButton::OnLButtonDown(uint32_t keys, int32_t x, int32_t y)
{
    // Start of the hold delay that OnHoldTimer measures.
    m_PressTime = PlatformGetTickCount();
    // A button already stuck down skips this branch. Without m_ReleaseOnPress the press then
    // changes nothing, and it stays down until SetPressed(false).
    if (!(m_StickMode && m_Down))
    {
        // A press always holds the left button, whatever flags a caller passes.
        m_PressedBy = keys | MK_LBUTTON;
        m_Down = true;
        ApplyColours(3);
        ShowLook(blPressed);
        if (m_StickMode || m_TimedClick)
        {
            m_RepeatCount = 0;
            (void)OnClick(keys, x, y);
        }
    }
    else if (m_ReleaseOnPress)
    {
        SetPressed(false);
        m_RepeatCount = 0;
        (void)OnClick(keys, x, y);
    }
    return true;
}

bool DButton::OnLButtonUp(uint32_t keys, int32_t x, int32_t y)
{
    // With no press pending, the press began elsewhere or was cancelled by OnMouseLeave or Hide.
    // Stick buttons have already clicked on the press.
    if (m_PressedBy == 0 || m_StickMode)
        return true;
    ApplyColours(2);
    // The owner hears of the click while IsPressed still answers true; the press is cleared
    // afterwards.
    if (!m_TimedClick)
    {
        m_RepeatCount = 0;
        (void)OnClick(keys, x, y);
    }
    ShowLook(blOver);
    m_PressedBy = 0;
    m_Down = false;
    return true;
}

void DButton::OnHoldTimer(uint32_t keys, int32_t x, int32_t y)
{
    // m_PressTime is not renewed by a repeat, so once more than 500 ms have passed each call
    // clicks, and the callers set the pace. The press itself reports 0, the first repeat 1, the
    // next 2.
    if (m_PressedBy == 0 || !m_TimedClick || PlatformGetTickCount() - m_PressTime <= c_RepeatDelayMs)
        return;
    ++m_RepeatCount;
    (void)OnClick(keys, x, y);
}

bool DButton::OnMouseMove(uint32_t keys, int32_t x, int32_t y)
{
    // Moving the mouse during a hold therefore adds repeats to those of the timer.
    OnHoldTimer(keys, x, y);
    return DWnd::OnMouseMove(keys, x, y);
}

bool DButton::OnMouseEnter()
{
    // A stick button's look tells whether it is down, so hovering must not replace it.
    if (m_Enabled && !m_StickMode)
        ShowLook(blOver);
    return DWnd::OnMouseEnter();
}

bool DButton::OnMouseLeave()
{
    if (m_Enabled)
    {
        // Leaving cancels a press: the release outside does not click.
        m_PressedBy = 0;
        if (!m_StickMode)
        {
            m_Down = false;
            ShowLook(blNormal);
        }
    }
    return DWnd::OnMouseLeave();
}

bool DButton::OnEnable(bool enabled)
{
    if (m_PressGraphics)
    {
        CCriticalSectionLock hold(m_Lock);
        if (enabled)
            m_Flags |= DS_DIFFUSEMULT;
        else
            m_Flags &= ~DS_DIFFUSEMULT;
    }
    // The last known mouse position decides whether an enabled button comes back hovered or
    // normal.
    if (!enabled)
        ShowLook(blDisabled);
    else if (HitTest(m_LastMouseX, m_LastMouseY))
        ShowLook(blOver);
    else
        ShowLook(blNormal);
    const bool result = DWnd::OnEnable(enabled);
    // Brings back the stuck state. SetPressed stops early while m_Enabled is false, so this has to
    // follow the base call.
    if (enabled)
        SetPressed(m_Down);
    return result;
}

bool DButton::Hide()
{
    if (m_Enabled)
    {
        // Ends a press in progress so that a later release does not click; a stuck button keeps
        // m_Down.
        m_PressedBy = 0;
        if (!m_StickMode)
        {
            m_Down = false;
            ShowLook(blNormal);
        }
        ApplyColours(1);
    }
    return DWnd::Hide();
}

bool DButton::OnLButtonDblClk(uint32_t, int32_t, int32_t)
{
    // The press state is left alone, so on a plain button the release that follows finds no press
    // and does not click.
    NotifyOwner(*this, c_DoubleClickEvent, 0);
    return true;
}

bool DButton::OnRButtonDown(uint32_t, int32_t, int32_t)
{
    // The press counts as handled even when the owner did not ask for it.
    if (m_RightClickNotify)
        NotifyOwner(*this, c_RightPressEvent, 0);
    return true;
}
