/*
 * Lets a developer pick an element prototype from two linked lists. Create builds both columns,
 * Show fills the left one, and notifications drive the rest: a pick on the left refills the right
 * list, and a pick on the right opens the prototype in the content editor if that is visible. Each
 * line carries its type or subtype number as data, so the choice is read back from the lists and
 * no second copy has to be kept in step.
 */
#include "faceplate/mmi/DGodModeWnd.h"
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/mmi/DContentEditor.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DList.h"
#include "faceplate/mmi/controls/DScroller.h"

namespace
{
constexpr uint32_t c_ListFlags = 82;
constexpr int32_t c_LineHeight = 18;
constexpr int32_t c_Lines = 15;
constexpr uint32_t c_LineColour = 0xFFFFFFFF;

// Each byte becomes one character with no decoding, so this suits plain ASCII names only.
std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The data fits a byte because the fill methods store values from 0 to 254, which leaves 255 free
// to mean no selection. A missing list gives 255 too.
uint8_t SelectedValue(const DList* list)
{
    const DList::TLine* line = list ? list->GetSelectedLine() : nullptr;
    return line ? uint8_t(line->m_Data) : DGodModeWnd::c_NoneSelected;
}

EngineElementTypeMngr* Registry()
{
    return CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
}
}  // namespace

DGodModeWnd::~DGodModeWnd() = default;

bool DGodModeWnd::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    if (!DWnd::Create(name, flags, rect, parent, id))
        return false;
    const TGfxRect own = GetRect();
    const int32_t height = own.m_Bottom - own.m_Top;
    // One column is a list 140 wide with a scroller 10 wide at its right, so the second column
    // starts at 150 and ends at 300. A part that can't be created is deleted and left null while
    // Create still succeeds, which is why the other methods test these pointers.
    const auto column = [&](const char16_t* listName, const char16_t* scrollerName, int32_t left, DList*& list,
                            DScroller*& scroller) {
        list = new DList();
        const TGfxRect where{left, 0, left + 140, height};
        if (!list->Create(listName, c_ListFlags, &where, this, 0, c_Lines, c_LineHeight, true))
        {
            delete list;
            list = nullptr;
        }
        scroller = new DScroller();
        const TGfxRect bar{left + 140, 0, left + 150, height};
        if (!scroller->Create(scrollerName, c_ListFlags, &bar, 0, true, this, 0))
        {
            delete scroller;
            scroller = nullptr;
        }
    };
    column(u"Godmode Type List", u"Godmode Type Scroller", 0, m_TypeList, m_TypeScroller);
    column(u"Godmode Subtype List", u"Godmode Subtype Scroller", 150, m_SubtypeList, m_SubtypeScroller);
    return true;
}

bool DGodModeWnd::Show()
{
    FillTypes();
    return DWnd::Show();
}

void DGodModeWnd::FillTypes()
{
    EngineElementTypeMngr* registry = Registry();
    if (!m_TypeList || !registry)
        return;
    m_TypeList->Clear();
    // The loop stops short of 255, the value reserved for no selection.
    for (uint32_t type = 0; type < c_NoneSelected; ++type)
    {
        if (!registry->IsRegistered(uint8_t(type)))
            continue;
        const uint8_t count = registry->GetNumOfPrototypes(type);
        for (uint32_t sub = 0; sub < count; ++sub)
            if (registry->GetPrototype(uint8_t(type), uint8_t(sub)))
            {
                (void)m_TypeList->AddLine(Widen(registry->GetTypeName(type)), int32_t(type), c_LineColour);
                // One existing prototype is enough to list the type; going on would add the same
                // type again for each further one.
                break;
            }
    }
}

void DGodModeWnd::FillSubtypes()
{
    EngineElementTypeMngr* registry = Registry();
    if (!m_SubtypeList || !registry)
        return;
    // Cleared before the selection is read, so having no type selected leaves the right list
    // empty.
    m_SubtypeList->Clear();
    const uint8_t type = GetSelectedType();
    if (type == c_NoneSelected)
        return;
    const uint8_t count = registry->GetNumOfPrototypes(type);
    // Subtypes may have gaps, so the line stores the subtype and not its position: with prototypes
    // 0 and 2, the second line carries 2.
    for (uint32_t sub = 0; sub < count; ++sub)
        if (TPrototypeEntry* entry = registry->GetPrototypeEntry(type, uint8_t(sub)); entry && entry->m_Element)
            (void)m_SubtypeList->AddLine(Widen(entry->m_Name), int32_t(sub), c_LineColour);
}

uint8_t DGodModeWnd::GetSelectedType() const
{
    return SelectedValue(m_TypeList);
}

uint8_t DGodModeWnd::GetSelectedSubtype() const
{
    return SelectedValue(m_SubtypeList);
}

void DGodModeWnd::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    // The sender is tested for null first because a list that failed to be created is null as
    // well, and the two would compare equal.
    if (sender && sender == m_TypeList)
        FillSubtypes();
    else if (sender && sender == m_SubtypeList)
        OpenChosenPrototype();
    else if (sender && sender == m_TypeScroller && m_TypeList)
        m_TypeList->OnNotify(sender, event, param);
    else if (sender && sender == m_SubtypeScroller && m_SubtypeList)
        m_SubtypeList->OnNotify(sender, event, param);
    Invalidate();
}

void DGodModeWnd::OpenChosenPrototype()
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    DContentEditor* editor = controller ? controller->GetContentEditor() : nullptr;
    EngineElementTypeMngr* registry = Registry();
    const uint8_t type = GetSelectedType();
    const uint8_t subtype = GetSelectedSubtype();
    // The numbers come from list lines filled earlier, so they are checked against the registry
    // again before the prototype is fetched.
    if (!editor || !editor->IsVisible() || !registry || type == c_NoneSelected || subtype == c_NoneSelected ||
        !registry->IsRegistered(type) || subtype >= registry->GetNumOfPrototypes(type))
        return;
    auto* prototype = ElementCast<CBaseElement>(registry->GetPrototype(type, subtype));
    if (!prototype)
        return;
    (void)controller->SelectElement(prototype, false, false);
    editor->OpenPrototype(type, subtype);
}
