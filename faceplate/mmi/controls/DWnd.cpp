#include "faceplate/mmi/controls/DWnd.h"

DWnd::DWnd() = default;

DWnd::~DWnd() = default;

void DWnd::InitDesktop(const std::string& name, const TGfxRect& rect)
{
    CCriticalSectionLock hold(m_Lock);
    m_Name = name;
    m_Rect = rect;
    m_Invalid = true;
}

bool DWnd::UpdateTree()
{
    CCriticalSectionLock hold(m_Lock);
    m_Invalid = false;
    return false;
}

bool DWnd::RenderTree()
{
    return false;
}

void DWnd::Invalidate()
{
    CCriticalSectionLock hold(m_Lock);
    m_Invalid = true;
}

void DWnd::Destroy()
{
    CCriticalSectionLock hold(m_Lock);
    m_Destroyed = true;
    m_Visible = false;
}

void DWnd::Hide()
{
    CCriticalSectionLock hold(m_Lock);
    m_Visible = false;
}

void DWnd::SetHasFocus(bool) {}

bool DWnd::HitTest(int32_t x, int32_t y) const
{
    return x >= m_Rect.m_Left && x < m_Rect.m_Right && y >= m_Rect.m_Top && y < m_Rect.m_Bottom;
}

bool DWnd::OnMouseMove(uint32_t, int32_t, int32_t)
{
    return false;
}

bool DWnd::OnLButtonDown(uint32_t, int32_t, int32_t)
{
    return false;
}

bool DWnd::OnLButtonUp(uint32_t, int32_t, int32_t)
{
    return false;
}

bool DWnd::OnLButtonDblClk(uint32_t, int32_t, int32_t)
{
    return false;
}

bool DWnd::OnRButtonDown(uint32_t, int32_t, int32_t)
{
    return false;
}

bool DWnd::OnRButtonUp(uint32_t, int32_t, int32_t)
{
    return false;
}

bool DWnd::OnMouseWheel(uint32_t, int32_t, int32_t, int32_t)
{
    return false;
}

bool DWnd::OnChar(uint32_t)
{
    return false;
}

bool DWnd::OnKeyUp(uint32_t, uint32_t)
{
    return false;
}

void DWnd::OnHoldTimer(int32_t, int32_t, int32_t) {}

bool DWnd::OnHelpClick(int32_t, int32_t)
{
    return false;
}

TGfxRect DWnd::GetScreenRect(bool) const
{
    return m_Rect;
}
