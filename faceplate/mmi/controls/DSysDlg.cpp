/*
 * Asks one question at a time in a dialog whose text window and buttons are made once and reused.
 * ShowDialog stores who asked, sets the labels for the type, and lays out the buttons it needs. A
 * click reaches OnNotify, which hides the dialog and passes the button's index to the owner, or to
 * the controller when there is no owner. The index is a position and not a meaning: 1 is No for
 * type 1 but Cancel for type 2.
 */
#include "faceplate/mmi/controls/DSysDlg.h"
#include <vector>
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DButton.h"
#include "groundwork/logger/CLogger.h"

DSysDlg::DSysDlg()
{
    m_KeepsInput = true;
    if (DMMIHandler* controller = DMMIHandler::GetInstance())
    {
        m_Ok = controller->GetText("SysDlg Ok");
        m_Cancel = controller->GetText("SysDlg Cancel");
        m_Yes = controller->GetText("SysDlg Yes");
        m_No = controller->GetText("SysDlg No");
    }
}

bool DSysDlg::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    // 1
    const bool created = DWnd::Create(name, flags, rect, parent, id);
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (!controller)
        return created;
    // 2
    m_TextWindow = controller->CreateWndFromDat(u"SysDlg Text", this, 0);
    // 3
    for (DButton*& button : m_Buttons)
    {
        DWnd* made = controller->CreateWndFromDat(u"SysDlg Button", this, 0);
        // A window of another class leaves a null slot, which the layout loop in ShowDialog skips.
        button = dynamic_cast<DButton*>(made);
        if (!button)
            GLog(lmMMI, lsSevere, "SysDlg Button is not a button: the system dialog has fewer buttons\n");
    }
    return created;
}

// A null argument keeps the label set earlier. ShowDialog hands the labels to the buttons, so the
// texts must be set before it is called.
void DSysDlg::SetTexts(const char16_t* custom1, const char16_t* custom2, const char16_t* custom3)
{
    const char16_t* texts[c_ButtonCount] = {custom1, custom2, custom3};
    for (size_t i = 0; i < m_Custom.size(); ++i)
        if (texts[i])
            m_Custom[i] = texts[i];
}

void DSysDlg::ShowDialog(DWnd* owner, int32_t type, const char16_t* text, int32_t cookie)
{
    // 1: the first question stays with its owner and cookie.
    if (IsShown())
        return;
    DMMIHandler* controller = DMMIHandler::GetInstance();
    // 2
    m_Owner = owner;
    m_Cookie = cookie;
    if (controller)
    {
        // Saved before the cursor is replaced, for Hide to restore. The early return above keeps a
        // second call from saving the dialog's own cursor over it.
        m_SavedCursor = controller->GetCursorIndex();
        controller->SetCursorIndex(0, false);
    }
    // 3
    if (m_TextWindow)
        m_TextWindow->SetText(text ? std::u16string_view(text) : std::u16string_view());
    // 4
    std::vector<const std::u16string*> labels;
    // The order of the labels fixes the index that the owner receives: for type 3, Yes is 0, No is
    // 1 and Cancel is 2.
    switch (type)
    {
    case 1:
        labels = {&m_Yes, &m_No};
        break;
    case 2:
        labels = {&m_Ok, &m_Cancel};
        break;
    case 3:
        labels = {&m_Yes, &m_No, &m_Cancel};
        break;
    case 4:
        labels = {&m_Custom[0]};
        break;
    case 5:
        labels = {&m_Custom[0], &m_Custom[1]};
        break;
    case 6:
        labels = {&m_Custom[0], &m_Custom[1], &m_Custom[2]};
        break;
    default:
        // Type 0, and any type the system does not define: one Ok rather than no way out.
        labels = {&m_Ok};
        break;
    }
    // 5
    if (m_Buttons[0])
    {
        // The first button supplies the width and the row for all of them, so without it none is
        // laid out.
        const TGfxRect first = m_Buttons[0]->GetRect();
        const TGfxRect dialog = GetRect();
        const int32_t width = first.m_Right - first.m_Left;
        const int32_t n = int32_t(labels.size());
        // Relative to the dialog's left edge. Were the gap 10, two buttons 80 wide in a dialog 300
        // wide would start at (300 - 180) / 2 + 2 = 62.
        int32_t left = (dialog.m_Right - n * (width + c_ButtonGap) - dialog.m_Left) / 2 + 2;
        for (int32_t i = 0; i < c_ButtonCount; ++i)
        {
            DButton* button = m_Buttons[size_t(i)];
            if (!button)
                continue;
            // Buttons past the count are hidden, since an earlier question may have left them
            // showing.
            if (i < n)
            {
                button->SetText(*labels[size_t(i)]);
                (void)button->Move(left, first.m_Top, true);
                (void)button->Show();
                left += width + c_ButtonGap;
            }
            else
                (void)button->Hide();
        }
    }
    // 6
    if (!m_HasFocus)
        SetFocus();
    // 7
    if (controller)
        controller->EdgeScroll(true);
    // 8
    (void)Show();
}

bool DSysDlg::Hide()
{
    // A dialog that is not visible must not touch the focus or put back a cursor saved for an
    // earlier question.
    if (!m_Visible)
        return false;
    if (DMMIHandler* controller = DMMIHandler::GetInstance())
    {
        controller->SetFocusWnd(nullptr);
        controller->SetCursorIndex(m_SavedCursor, false);
    }
    return DWnd::Hide();
}

void DSysDlg::OnNotify(DWnd* sender, int32_t, int32_t)
{
    int32_t index = -1;
    for (int32_t i = 0; i < c_ButtonCount; ++i)
        if (sender && sender == m_Buttons[size_t(i)])
            index = i;
    if (index < 0)
        return;
    // Copied and hidden before the callback so that the receiver can ask the next question from
    // inside it: ShowDialog ignores calls while the dialog is shown, and a new call overwrites the
    // owner and cookie.
    DWnd* owner = m_Owner;
    const int32_t cookie = m_Cookie;
    (void)Hide();
    if (owner)
        owner->OnSysDlgResult(index, cookie);
    else if (DMMIHandler* controller = DMMIHandler::GetInstance())
        controller->OnSysDlgResult(index, cookie);
}
