#pragma once
#include <cstdint>
#include <string>
#include "platform/device/GfxDeviceTypes.h"
#include "platform/threads/CCriticalSection.h"

// The window base as far as the controller uses it so far: a named root window over the
// screen (a desktop) that draws nothing and takes no input, so a frame over the 3D view
// stays the view's. Made, changed and destroyed on the interface thread under the
// controller's lock; the frame reads it on the graphics thread under that lock too. Its
// own lock guards what drawing reads.
class DWnd
{
public:
    DWnd();
    virtual ~DWnd();
    DWnd(const DWnd&) = delete;
    DWnd& operator=(const DWnd&) = delete;

    // A root window with the given name over `rect`.
    void InitDesktop(const std::string& name, const TGfxRect& rect);
    const std::string& GetName() const { return m_Name; }
    const TGfxRect& GetRect() const { return m_Rect; }
    // The rectangle in screen coordinates: a root window's own rectangle is one already.
    TGfxRect GetScreenRect(bool useTexturePosition) const;

    // Redraws the changed windows of the tree into the interface's render target; true
    // when anything was drawn.
    virtual bool UpdateTree();
    // Draws the tree from the render target to the back buffer; true when anything was drawn.
    virtual bool RenderTree();
    virtual void Invalidate();
    bool IsInvalid() const { return m_Invalid; }
    virtual void Destroy();
    virtual void Hide();
    bool IsVisible() const { return m_Visible; }
    bool IsModal() const { return m_Modal; }
    virtual void SetHasFocus(bool focus);

    // Input: true when the window took it.
    virtual bool HitTest(int32_t x, int32_t y) const;
    virtual bool OnMouseMove(uint32_t keys, int32_t x, int32_t y);
    virtual bool OnLButtonDown(uint32_t keys, int32_t x, int32_t y);
    virtual bool OnLButtonUp(uint32_t keys, int32_t x, int32_t y);
    virtual bool OnLButtonDblClk(uint32_t keys, int32_t x, int32_t y);
    virtual bool OnRButtonDown(uint32_t keys, int32_t x, int32_t y);
    virtual bool OnRButtonUp(uint32_t keys, int32_t x, int32_t y);
    virtual bool OnMouseWheel(uint32_t keys, int32_t delta, int32_t x, int32_t y);
    virtual bool OnChar(uint32_t character);
    virtual bool OnKeyUp(uint32_t key, uint32_t data);
    virtual void OnHoldTimer(int32_t value, int32_t x, int32_t y);
    virtual bool OnHelpClick(int32_t x, int32_t y);

    CCriticalSection& GetLock() { return m_Lock; }

private:
    CCriticalSection m_Lock;
    std::string m_Name;
    TGfxRect m_Rect;
    bool m_Invalid = true;
    bool m_Visible = true;
    bool m_Modal = false;
    bool m_Destroyed = false;
};
