#pragma once
#include <string>
#include <string_view>
#include "faceplate/mmi/controls/DWnd.h"

// A one-line text field: takes the focus when pressed, edits its text at a caret, shows the
// part around the caret (asterisks for a password) and reports Enter (5), Tab (6) or, when
// asked, every change (7) through its own OnNotify (its owner switches notify on). The window text holds
// what is shown; the edited text is apart. Every change of the text and caret is made under
// the window lock, so SetText may come from another thread; the rest runs on the interface
// thread.
class FACEPLATE_API DInputBox : public DWnd
{
public:
    static constexpr int32_t c_DefaultMaxLength = 60;
    static constexpr uint32_t c_EditFormat = 4;    // vertically centred, left-aligned
    static constexpr uint32_t c_CaretFormat = 40;  // single line, bottom-aligned
    static constexpr uint32_t c_BlinkPeriodMs = 1000;
    static constexpr uint32_t c_CaretOnMs = 500;
    static constexpr uint32_t c_PasteCode = 22;  // Ctrl+V

    DInputBox();
    ~DInputBox() override;

    bool OnFocus(bool got) override;                                   // 49
    bool OnLButtonDown(uint32_t keys, int32_t x, int32_t y) override;  // 59
    bool OnRButtonDown(uint32_t keys, int32_t x, int32_t y) override;  // 61
    bool OnChar(uint32_t character, uint32_t data) override;           // 64
    bool Update() override;                                            // 69
    void OnRender(bool intoTexture) override;                          // 71

    // The caret goes to the end.
    void SetText(std::u16string_view text);
    // What Escape restores.
    void SetInitialText(std::u16string_view text);
    // The edited text. Not slot 17: through a DWnd the shown text answers, so a password
    // never leaves the box that way.
    std::u16string GetText();
    std::u16string GetInitialText();
    // Appends the clipboard's text up to its first character below 27; false when the
    // clipboard holds no text.
    bool ReadClipboard(std::u16string& text);

    // Set by the owning window.
    void SetNotifyEveryChange(bool on) { m_NotifyEveryChange = on; }
    void SetPassword(bool on);
    void SetMaxLength(int32_t length) { m_MaxLength = length; }
    int32_t GetMaxLength() const { return m_MaxLength; }

    int32_t GetCaret();
    bool IsCaretShown() const { return m_CaretShown; }
    // Screen coordinates, as the last Update laid it out.
    TGfxRect GetCaretRect();

private:
    // The shown part and the caret rectangle, from the text and caret.
    void Layout();
    // Width of `text` as drawn before more text (trailing blanks count).
    int32_t WidthBefore(const std::u16string& text, int32_t caretWidth);

    std::u16string m_EditText;
    uint32_t m_LastKeyTime = 0;
    bool m_CaretShown = false;
    bool m_NotifyEveryChange = false;
    bool m_Password = false;
    std::u16string m_InitialText;
    int32_t m_Caret = 0;
    bool m_Changed = true;
    uint32_t m_SavedFormat = c_EditFormat;
    int32_t m_MaxLength = c_DefaultMaxLength;
    TGfxRect m_CaretRect{};
};
