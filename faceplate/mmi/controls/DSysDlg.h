#pragma once
#include <array>
#include <cstdint>
#include <string>
#include "faceplate/mmi/controls/DWnd.h"

class DButton;

// The modal message box: a text and one to three buttons chosen by the type. A press hides
// it and reports (button index, cookie) to the owner's OnSysDlgResult, or to the
// controller's without an owner. Each desktop has one; while it has the focus no other
// window gets keyboard or wheel input. A second question while one is shown is ignored.
class FACEPLATE_API DSysDlg : public DWnd
{
public:
    static constexpr int32_t c_ButtonCount = 3;
    static constexpr int32_t c_ButtonGap = 4;

    // Looks up the standard button texts.
    DSysDlg();

    bool Hide() override;                                                                                        // 2
    ~DSysDlg() override = default;                                                                               // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26

    // Types 0 Ok; 1 Yes, No; 2 Ok, Cancel; 3 Yes, No, Cancel; 4 to 6 the custom texts 1 to
    // 3; any other type one Ok.
    virtual void ShowDialog(DWnd* owner, int32_t type, const char16_t* text, int32_t cookie);  // 72

    // A null text keeps that one.
    void SetTexts(const char16_t* custom1, const char16_t* custom2, const char16_t* custom3);

    DWnd* GetTextWindow() const { return m_TextWindow; }
    DButton* GetButton(int32_t index) const { return m_Buttons[size_t(index)]; }
    DWnd* GetOwner() const { return m_Owner; }
    int32_t GetCookie() const { return m_Cookie; }
    // Shown and not fading out.
    bool IsShown() const { return m_Visible && m_Effect != efFadeOut; }

private:
    DWnd* m_TextWindow = nullptr;                     // owned by the tree
    std::array<DButton*, c_ButtonCount> m_Buttons{};  // owned by the tree
    std::u16string m_Ok;
    std::u16string m_Cancel;
    std::u16string m_Yes;
    std::u16string m_No;
    std::array<std::u16string, c_ButtonCount> m_Custom;
    DWnd* m_Owner = nullptr;  // not owned
    int32_t m_Cookie = 0;
    int32_t m_SavedCursor = 0;
};
