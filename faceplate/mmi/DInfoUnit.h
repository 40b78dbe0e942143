#pragma once
#include <cstdint>
#include "faceplate/mmi/DInfoElementPanel.h"

// The element info panel as the game desktop's "Info Screen": it shows the controller's
// selection, shows the inventory and skills windows for the player's own units, opens the
// expanded screen for a lone own hero and turns the panel's clicks into selection changes.
// Its maximize and minimize buttons follow the expanded screen after five updates. MMI thread.
class FACEPLATE_API DInfoUnit : public DInfoElementPanel
{
public:
    static constexpr int32_t c_TransitionSteps = 5;

    DInfoUnit();
    ~DInfoUnit() override;

    bool Hide() override;                                                                                        // 2
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    bool SetVisible(bool visible) override;                                                                      // 46
    bool Update() override;                                                                                      // 69
    void SetElement(CBaseElement* element) override;                                                             // 72

    void Minimize(bool atOnce);
    void ShowSubPanel();

    DWnd* GetExpanded() const { return m_Expanded; }
    DButton* GetMinimizeButton() const { return m_Minimize; }
    DButton* GetMaximizeButton() const { return m_Maximize; }
    bool IsExpandedAllowed() const { return m_ExpandedAllowed; }
    bool IsRestoring() const { return m_Restoring; }
    bool IsExpanding() const { return m_Expanding; }
    // Whether the last refresh bound the unit command bar.
    bool IsCommandBarBound() const { return m_CommandBarBound; }

private:
    // A window of the game desktop by name, null when the window set has none.
    static DWnd* FindTopWindow(const char16_t* name);
    bool IsInfoDialogShown() const;
    void StepTransition(const TGfxRect& from, const TGfxRect& to, int32_t step);

    DWnd* m_Expanded = nullptr;  // top-level, owned by the desktop
    DButton* m_Minimize = nullptr;
    DButton* m_Maximize = nullptr;
    bool m_Restoring = false;
    bool m_Expanding = false;
    TGfxRect m_Restored{};
    TGfxRect m_ExpandedRect{};
    int32_t m_StoredCount = 0;
    bool m_ExpandedAllowed = false;
    bool m_CommandBarBound = false;
};
