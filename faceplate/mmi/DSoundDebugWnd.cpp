/*
 * Lists the sound kinds in a window and plays the selected one through the interface controller.
 * Showing the window refills the list, and a notification from the Play button leads to Play,
 * which reads the kind back from the selected line. The god-mode window supplies the element type
 * for kinds that need one. The controls are optional: one that cannot be made leaves its pointer
 * null, and the code checks for that.
 */
#include "faceplate/mmi/DSoundDebugWnd.h"
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/mmi/DGodModeWnd.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DList.h"
#include "faceplate/mmi/controls/DScroller.h"
#include "faceplate/sound/SoundNames.h"

namespace
{
constexpr uint32_t c_ListFlags = 82;
constexpr uint32_t c_ButtonFlags = 114;
constexpr uint32_t c_LineColour = 0xFFFFFFFF;
}  // namespace

DSoundDebugWnd::~DSoundDebugWnd() = default;

bool DSoundDebugWnd::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    if (!DWnd::Create(name, flags, rect, parent, id))
        return false;
    const TGfxRect own = GetRect();
    const int32_t height = own.m_Bottom - own.m_Top;
    auto* list = new DList();
    const TGfxRect listRect{0, 0, 240, height - 20};
    // The pointer is kept only if creation succeeded; a failed control is deleted here.
    if (list->Create(u"Sound Type List", c_ListFlags, &listRect, this, 0, 15, 16, true))
        m_List = list;
    else
        delete list;
    auto* scroller = new DScroller();
    const TGfxRect bar{240, 0, 250, height - 20};
    if (scroller->Create(u"Sound Type Scroller", c_ListFlags, &bar, 0, true, this, 0))
        m_Scroller = scroller;
    else
        delete scroller;
    auto* button = new DButton();
    const TGfxRect play{180, height - 20, 250, height};
    if (button->CreateButton(u"Sound Play", c_ButtonFlags, &play, this, 0, true, false, false, false))
    {
        button->SetText(u"Play");
        button->SetTextColors(0xFFDCDCDC, 0xFFFAC8C8, 0xFFDC32FF, 0xFFFFFFFF);
        m_Play = button;
    }
    else
        delete button;
    return true;
}

bool DSoundDebugWnd::Show()
{
    FillKinds();
    return DWnd::Show();
}

void DSoundDebugWnd::FillKinds()
{
    if (!m_List)
        return;
    m_List->Clear();
    // The kind number is stored as the line's data, so Play does not depend on the line's position
    // or text.
    for (int kind = 0; kind < c_SoundKindCount; ++kind)
    {
        const std::string text = GetSoundKindName(kind);
        (void)m_List->AddLine(std::u16string(text.begin(), text.end()), kind, c_LineColour);
    }
}

void DSoundDebugWnd::Play()
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    const DList::TLine* line = m_List ? m_List->GetSelectedLine() : nullptr;
    if (!controller || !line)
        return;
    const int kind = line->m_Data;
    TUniqueID element = NullElementID;
    // Kinds above c_LastElementSoundKind keep the null ID, as do element kinds without a god-mode
    // window or a full choice of type and subtype. The sound is still requested then.
    if (kind <= c_LastElementSoundKind && m_GodMode && CoreGlobals && CoreGlobals->GetEngineElementTypeMngr())
    {
        const uint8_t type = m_GodMode->GetSelectedType();
        const uint8_t subtype = m_GodMode->GetSelectedSubtype();
        if (type != DGodModeWnd::c_NoneSelected && subtype != DGodModeWnd::c_NoneSelected)
            if (CEngineElement* prototype = CoreGlobals->GetEngineElementTypeMngr()->GetPrototype(type, subtype))
                element = prototype->GetUniqueID();
    }
    controller->PlayElementSound(kind, element);
}

void DSoundDebugWnd::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    if (sender && sender == m_Play)
        Play();
    else if (sender && sender == m_Scroller && m_List)
        m_List->OnNotify(sender, event, param);
    // Runs for notifications from any sender, including those handled above.
    Invalidate();
}
