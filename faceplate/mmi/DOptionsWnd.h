#pragma once
#include <array>
#include <cstdint>
#include "faceplate/mmi/controls/DWnd.h"

class DButton;
class DOptionsTab;
class DScroller;

// The options desktop's window: four tab pages (game play, sound, graphics, credits) under
// their tab buttons, OK (save every page, back to the game), Cancel (reload every page, back)
// and Quit (the controller's quit question). MMI thread.
class FACEPLATE_API DOptionsWnd : public DWnd
{
public:
    static constexpr int32_t c_Tabs = 4;

    bool Show() override;                                                                                        // 1
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26

    // Every page reads its settings and applies them.
    void LoadSettings();
    int32_t GetCurrentTab() const { return m_CurrentTab; }
    DOptionsTab* GetPage(size_t tab) const { return m_Pages[tab]; }
    DButton* GetTabButton(size_t tab) const { return m_TabButtons[tab]; }
    DScroller* GetScroller() const { return m_Scroller; }
    DWnd* GetOkButton() const { return m_Ok; }
    DWnd* GetCancelButton() const { return m_Cancel; }
    DWnd* GetQuitButton() const { return m_Quit; }

private:
    void SelectTab(int32_t tab);
    std::array<DButton*, c_Tabs> m_TabButtons{};
    std::array<DOptionsTab*, c_Tabs> m_Pages{};
    int32_t m_CurrentTab = -1;
    DScroller* m_Scroller = nullptr;
    DWnd* m_Ok = nullptr;
    DWnd* m_Cancel = nullptr;
    DWnd* m_Quit = nullptr;
};
