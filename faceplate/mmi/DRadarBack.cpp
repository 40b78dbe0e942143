/*
 * Builds the radar's frame, with the map window, its five buttons and the markers list, and turns
 * button notifications into calls on the radar. Create makes the windows and links radar and list
 * to each other; OnNotify then recognises a button by comparing the sender with the stored
 * pointers. The destructor cuts the link again. Flags here mirror the pressed states, changed by
 * clicks or by the press and release methods.
 */
#include "faceplate/mmi/DRadarBack.h"
#include <algorithm>
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DMarker.h"
#include "faceplate/mmi/DRadar.h"
#include "faceplate/mmi/controls/DButton.h"

namespace
{
// A child from its definition; without the controller (tests) a plain one at `rect`.
template <class TWindow>
TWindow* MakeChild(const char16_t* name, DWnd* parent, const TGfxRect& rect, uint32_t flags)
{
    // Here `rect` and `flags` go unused. The cast gives null when the window made is not a
    // TWindow, so callers test the result.
    if (DMMIHandler* controller = DMMIHandler::GetInstance())
        return dynamic_cast<TWindow*>(controller->CreateWndFromDat(name, parent, 0));
    auto* window = new TWindow();
    (void)window->Create(name, flags, &rect, parent, 0);
    return window;
}
// A sticky button's state after its click; a plain window (no definition) flips `was`.
bool PressedAfterClick(DWnd* sender, bool was)
{
    auto* button = dynamic_cast<DButton*>(sender);
    return button ? button->IsDown() : !was;
}

void PressButton(DWnd* window, bool down)
{
    if (auto* button = dynamic_cast<DButton*>(window))
        button->SetPressed(down);
}
}  // namespace

DRadarBack::~DRadarBack()
{
    // The list is the game desktop's and goes after this window.
    if (m_MarkersList)
    {
        m_MarkersList->SetRadar(nullptr, nullptr);
        if (m_Radar)
            m_Radar->SetMarkersList(nullptr);
    }
}

bool DRadarBack::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    constexpr uint32_t c_Shown = DS_VISIBLE | DS_ENABLED;
    // The fallback rectangle is 140 - 12 = 128 by 134 - 6 = 128, the size of the radar's map.
    m_Radar = MakeChild<DRadar>(u"Radar Window", this, TGfxRect{12, 6, 140, 134}, DS_RENDERTARGET | c_Shown);
    if (m_Radar)
        (void)m_Radar->Init(nullptr);
    m_ZoomIn = MakeChild<DWnd>(u"Radar Button Zoom In", this, TGfxRect{8, 138, 32, 162}, c_Shown);
    m_ZoomOut = MakeChild<DWnd>(u"Radar Button Zoom Out", this, TGfxRect{36, 138, 60, 162}, c_Shown);
    m_LockMarker = MakeChild<DWnd>(u"Radar Button LockMarker", this, TGfxRect{64, 138, 88, 162}, c_Shown);
    m_MarkPlayer = MakeChild<DWnd>(u"Radar Button MarkPlayer", this, TGfxRect{92, 138, 116, 162}, c_Shown);
    m_Markers = MakeChild<DWnd>(u"Radar Button Markers", this, TGfxRect{120, 138, 144, 162}, c_Shown);
    // Created without a parent and without DS_VISIBLE: the fallback list starts hidden until the
    // Markers button shows it.
    m_MarkersList = MakeChild<DMarker>(u"Markers Window", nullptr, TGfxRect{688, 200, 864, 380}, DS_ENABLED);
    if (m_MarkersList)
        m_MarkersList->SetRadar(m_Radar, this);
    if (m_Radar)
        m_Radar->SetMarkersList(m_MarkersList);
    // Reports the frame's own creation only; a child that could not be made stays null.
    return made;
}

void DRadarBack::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    // A null sender must stop here, since it would equal the pointer of a button that was not
    // made.
    if (!sender || event != 2 || !m_Radar)
    {
        DWnd::OnNotify(sender, event, param);
        return;
    }
    if (sender == m_ZoomIn)
        m_Radar->SetZoom(std::min(m_Radar->GetZoom() + 1, DRadar::c_MaxZoom));
    else if (sender == m_ZoomOut)
    {
        const int32_t zoom = m_Radar->GetZoom();
        // Zooming out of the farthest zoom shows the whole map instead.
        if (zoom == 0)
            DRadar::OpenMapPage();
        // At zoom 0 this gives max(-1, 0) = 0, so the zoom stays put while the map page opens.
        m_Radar->SetZoom(std::max(zoom - 1, 0));
    }
    else if (sender == m_MarkPlayer)
    {
        m_MarkPlayerPressed = PressedAfterClick(sender, m_MarkPlayerPressed);
        if (m_MarkPlayerPressed)
            DRadar::StartSignalMode();
        else
            DRadar::ResetAction();
    }
    else if (sender == m_Markers)
    {
        // Asks the list itself rather than a stored flag, so the click toggles what is really
        // shown.
        if (m_MarkersList && m_MarkersList->IsVisible())
            (void)m_MarkersList->Hide();
        else if (m_MarkersList)
            (void)m_MarkersList->Show();
    }
    else if (sender == m_LockMarker)
    {
        // The graphics thread reads the radar's copy of the state.
        m_LockPressed = PressedAfterClick(sender, m_LockPressed);
        m_Radar->SetMarkersLocked(m_LockPressed);
    }
    else
        DWnd::OnNotify(sender, event, param);
}

void DRadarBack::PressMarkPlayerButton()
{
    // Signal mode is not started here. Setting the flag makes the next click on a plain window
    // flip it to false and reset the action.
    m_MarkPlayerPressed = true;
    PressButton(m_MarkPlayer, true);
}

void DRadarBack::ReleaseMarkPlayerButton()
{
    m_MarkPlayerPressed = false;
    PressButton(m_MarkPlayer, false);
}

void DRadarBack::SetMarkersPressed(bool pressed)
{
    m_MarkersPressed = pressed;
    PressButton(m_Markers, pressed);
}
