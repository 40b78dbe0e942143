#pragma once
#include <cstdint>
#include "faceplate/mmi/controls/DWnd.h"

class DGodModeWnd;
class DList;
class DScroller;

// Plays any interface sound kind on demand: element kinds for the god-mode window's chosen
// prototype, system kinds as they are. Interface thread.
class FACEPLATE_API DSoundDebugWnd : public DWnd
{
public:
    bool Show() override;                                                                                        // 1
    ~DSoundDebugWnd() override;                                                                                  // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26

    void FillKinds();
    // The selected kind played for the god-mode prototype where one applies.
    void Play();
    void SetGodModeWindow(DGodModeWnd* godMode) { m_GodMode = godMode; }
    DList* GetList() const { return m_List; }
    DWnd* GetPlayButton() const { return m_Play; }

private:
    DList* m_List = nullptr;
    DScroller* m_Scroller = nullptr;
    DWnd* m_Play = nullptr;
    DGodModeWnd* m_GodMode = nullptr;
};
