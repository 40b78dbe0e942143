#pragma once
#include <cstdint>
#include "faceplate/mmi/controls/DWnd.h"

class DMarker;
class DRadar;

// The frame around the radar with its zoom, lock, mark-player and markers buttons; owns the
// radar (a child) and makes the markers list as a window of its own. Interface thread. The
// sticky buttons' states are mirrored here (the radar reads its LockMarker copy on the
// graphics thread).
class FACEPLATE_API DRadarBack final : public DWnd
{
public:
    DRadarBack() = default;
    ~DRadarBack() override;
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;

    // The controller's click modes press and release the MarkPlayer button.
    void PressMarkPlayerButton();
    void ReleaseMarkPlayerButton();
    // The markers list shows and hides with the Markers button.
    void SetMarkersPressed(bool pressed);

    DRadar* GetRadar() const { return m_Radar; }
    DMarker* GetMarkersList() const { return m_MarkersList; }
    DWnd* GetZoomIn() const { return m_ZoomIn; }
    DWnd* GetZoomOut() const { return m_ZoomOut; }
    DWnd* GetLockMarker() const { return m_LockMarker; }
    DWnd* GetMarkPlayer() const { return m_MarkPlayer; }
    DWnd* GetMarkersButton() const { return m_Markers; }
    bool IsMarkPlayerPressed() const { return m_MarkPlayerPressed; }
    bool IsLockMarkerPressed() const { return m_LockPressed; }
    bool IsMarkersPressed() const { return m_MarkersPressed; }

private:
    DRadar* m_Radar = nullptr;  // child
    DWnd* m_ZoomIn = nullptr;   // children
    DWnd* m_ZoomOut = nullptr;
    DWnd* m_LockMarker = nullptr;
    DWnd* m_MarkPlayer = nullptr;
    DWnd* m_Markers = nullptr;
    DMarker* m_MarkersList = nullptr;  // the game desktop's
    bool m_MarkPlayerPressed = false;
    bool m_LockPressed = false;
    bool m_MarkersPressed = false;
};
