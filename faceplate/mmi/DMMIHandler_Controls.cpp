/*
 * Shows the current desktop's system dialog, passes custom texts to it, and starts dragging a
 * button. The dialog is found by its class among the desktop's direct children, so the same code
 * serves whichever desktop is current. A button drag records its payload and start point, dresses
 * the drag window with icon and number if the game desktop has one, and then hands over to
 * StartDrag.
 */
#include <string>
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DDragButton.h"
#include "faceplate/mmi/controls/DSysDlg.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "groundwork/logger/CLogger.h"

namespace
{
constexpr size_t c_IconsTexture = 1;

// The first window named `name` among the desktop's children, of class T.
template <class T>
T* FindChild(DWnd* desktop, std::u16string_view name)
{
    if (!desktop)
        return nullptr;
    // An empty name matches by class alone. Grandchildren are not searched.
    for (DWnd* child : desktop->GetChildren())
        if (auto* found = dynamic_cast<T*>(child); found && (name.empty() || child->GetName() == name))
            return found;
    return nullptr;
}
}  // namespace

DSysDlg* DMMIHandler::ShowSysDlg(DWnd* owner, int type, const char16_t* text, int cookie)
{
    // Raised before the checks, so it is set even when no dialog comes up.
    m_InterfaceShown.store(true);
    if (!m_CurrentDesktop)
        return nullptr;
    DSysDlg* dialog = FindChild<DSysDlg>(m_CurrentDesktop, u"");
    if (!dialog)
    {
        GLog(lmMMI, lsSevere, "Recoverable error. The desktop %S has no system dialog for: %S\n",
             m_CurrentDesktop->GetName(), text ? std::u16string(text) : std::u16string());
        return nullptr;
    }
    dialog->ShowDialog(owner, type, text, cookie);
    return dialog;
}

void DMMIHandler::SetSysDlgTexts(const char16_t* custom1, const char16_t* custom2, const char16_t* custom3)
{
    if (DSysDlg* dialog = FindChild<DSysDlg>(m_CurrentDesktop, u""))
        dialog->SetTexts(custom1, custom2, custom3);
}

void DMMIHandler::StartButtonDrag(const TDragPayload& payload, int32_t x, int32_t y, const TGfxRect& icon,
                                  const std::u16string& number)
{
    m_ButtonDrag.m_Kind = payload.m_Kind;
    m_ButtonDrag.m_Element = payload.m_Element;
    m_ButtonDrag.m_Extra = payload.m_Extra;
    m_ButtonDrag.m_X = x;
    m_ButtonDrag.m_Y = y;
    // A desktop without this window does not stop the drag: just the icon and the number are left
    // out.
    if (DWnd* drag = FindChild<DWnd>(m_GameDesktop.get(), u"Drag Drop Window"))
    {
        drag->SetTexture(m_TextureSlots[c_IconsTexture], &icon);
        drag->SetText(number);
    }
    m_ButtonDrag.m_Pressed = true;
    StartDrag(TDragObject{payload.m_Kind, payload.m_Element, payload.m_Extra}, x, y);
}
