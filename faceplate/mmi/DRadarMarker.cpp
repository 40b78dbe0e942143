/*
 * Creates a radar marker, maps its kind to a colour and turns mouse input on it into calls to the
 * parent radar. Place, kind and flags are guarded by the radar's lock, so the mouse handlers copy
 * what they need under that lock and let it go before calling the radar. The event then goes on to
 * DWnd, whose answer is returned.
 */
#include "faceplate/mmi/DRadarMarker.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DRadar.h"

DRadarMarker::~DRadarMarker() = default;

bool DRadarMarker::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    // Without the window texture the arrows cannot be drawn: the marker is a square of its colour.
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (!controller || controller->GetWindowTexture() < 0)
        flags |= DS_NOTEXTURE;
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    // Read back from the window after the base creation, so the stored size is the window's own
    // and not the requested one.
    const TGfxRect r = GetRect();
    m_Width = r.m_Right - r.m_Left;
    m_Height = r.m_Bottom - r.m_Top;
    return made;
}

uint32_t DRadarMarker::KindColour(int32_t kind)
{
    switch (kind)
    {
    case rmkOwnCity:
        return 0xFF00FF00;
    case rmkHostileCity:
    case rmkEnemySighted:
    case rmkUnderAttack:
        return 0xFFFF0000;
    case rmkUser:
        return 0xFF00FFFF;
    case rmkNotice:
        return 0xFF9E0B0E;
    default:
        return 0xFFFFF200;
    }
}

void DRadarMarker::Free()
{
    m_Kind = rmkFree;
    m_Lifetime = 0;
    m_Inside = false;
    m_Stationary = false;
    m_Frozen = false;
}

void DRadarMarker::SetShown(bool shown)
{
    // Without Show and Hide: those may move the hover, which is the interface thread's.
    CCriticalSectionLock hold(m_Lock);
    if (m_Visible == shown)
        return;
    m_Visible = shown;
    // Hiding also disables; showing enables again only if the window's flags carry DS_ENABLED.
    m_Enabled = shown && (m_Flags & DS_ENABLED) != 0;
    m_GeometryDirty = true;
    m_Dirty = true;
}

DRadar* DRadarMarker::Radar() const
{
    return dynamic_cast<DRadar*>(m_Parent);
}

bool DRadarMarker::OnLButtonDown(uint32_t keys, int32_t x, int32_t y)
{
    DRadar* radar = Radar();
    bool inside = false;
    if (radar)
    {
        CCriticalSectionLock hold(radar->GetLock());
        inside = m_Inside;
    }
    if (inside)
        radar->ClickAt(x, y);
    return DWnd::OnLButtonDown(keys, x, y);
}

bool DRadarMarker::OnRButtonUp(uint32_t keys, int32_t x, int32_t y)
{
    if (DRadar* radar = Radar())
    {
        CMapLocation where;
        {
            CCriticalSectionLock hold(radar->GetLock());
            where = m_Location;
        }
        radar->RightClickAt(where);
    }
    return DWnd::OnRButtonUp(keys, x, y);
}

bool DRadarMarker::OnLButtonDblClk(uint32_t keys, int32_t x, int32_t y)
{
    if (DRadar* radar = Radar())
    {
        CMapLocation where;
        bool inside = true;
        {
            CCriticalSectionLock hold(radar->GetLock());
            where = m_Location;
            inside = m_Inside;
        }
        // Only a marker pinned to the edge recentres the view; one inside the map has its place in
        // the picture already.
        if (!inside)
            radar->CentreView(where);
    }
    return DWnd::OnLButtonDblClk(keys, x, y);
}
