/*
 * Shows the name, portrait and owner of the selected element, or a title when several are
 * selected. Create builds the windows and SetElement fills them, comparing the new id with the one
 * before to tell a refresh from a new element. The name field keeps an initial text beside its
 * current text, and the difference between them marks an edit by the player. The name window is
 * created under the panel's parent, so showing, hiding and redrawing are passed on to it by hand.
 */
#include "faceplate/mmi/DInfoMultiSelect.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/messages/MsgReaders.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "rulebook/players/CCityPlayer.h"
#include "rulebook/unit/CHeroUnit.h"

namespace
{
constexpr size_t c_PictureTexture = 2;
constexpr uint32_t c_OwnerLabelFlags = 0x62;
constexpr uint32_t c_OwnerColour = 0xFFFFFFFF;
constexpr uint32_t c_NameBack = 0xA5464646;
}  // namespace

DInfoMultiSelect::DInfoMultiSelect() = default;

DInfoMultiSelect::~DInfoMultiSelect() = default;

// Only the count that EditSelection writes to its argument is used; without a controller it is 0.
int32_t DInfoMultiSelect::SelectedCount()
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (!controller)
        return 0;
    int32_t count = 0;
    (void)controller->EditSelection(count);
    return count;
}

// Also null when the id belongs to an element that is not a CBaseElement.
CBaseElement* DInfoMultiSelect::Lookup(const TUniqueID& id)
{
    if (id == NullElementID)
        return nullptr;
    return dynamic_cast<CBaseElement*>(FindElementByID(id));
}

// Without a controller the child windows stay null, and SetElement then records the ids and
// returns before using them.
bool DInfoMultiSelect::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool created = DWnd::Create(name, flags, rect, parent, id);
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (!controller)
        return created;
    m_MultiTitle = controller->GetText("Info MultiSelect");
    m_NameWindow = controller->CreateWndFromDat(u"Info Name Window", parent, controller->GetTextureSlot(0));
    // The field and the owner label take their width from the name window with a margin of 2 on
    // both sides: a width of 150 gives 2 to 148.
    const int32_t width = m_NameWindow->GetRect().m_Right - m_NameWindow->GetRect().m_Left;
    m_NameField =
        dynamic_cast<DInputBox*>(controller->CreateWndFromDat(u"Unit Screen Name", m_NameWindow, controller->GetTextureSlot(0)));
    if (m_NameField)
    {
        m_NameField->SetMaxLength(c_NameLength);
        m_NameField->SetBackColors(c_NameBack, c_NameBack, c_NameBack, c_NameBack);
        (void)m_NameField->SetRect(2, 6, width - 2, 26, true);
        (void)m_NameField->SetFont(controller->GetFont(DMMIHandler::mfBold));
        m_NameField->SetTextFormat(5);
    }
    m_Portrait = controller->CreateWndFromDat(u"Unit Screen Portrait", this, controller->GetTextureSlot(c_PictureTexture));
    m_OwnerLabel = new DLabel();
    const TGfxRect ownerRect{2, 20, width - 2, 33};
    (void)m_OwnerLabel->Create(nullptr, c_OwnerLabelFlags, &ownerRect, m_NameWindow, 0);
    (void)m_OwnerLabel->SetFont(controller->GetFont(DMMIHandler::mfSmall));
    m_OwnerLabel->SetTextFormat(1);
    return created;
}

// Hiding or showing the panel does not reach the name window, which is its sibling, so it is
// switched here and in Hide.
bool DInfoMultiSelect::Show()
{
    if (m_NameWindow)
        (void)m_NameWindow->Show();
    return DWnd::Show();
}

bool DInfoMultiSelect::Hide()
{
    if (m_NameWindow)
        (void)m_NameWindow->Hide();
    return DWnd::Hide();
}

void DInfoMultiSelect::Invalidate()
{
    if (m_NameWindow)
        m_NameWindow->Invalidate();
    DWnd::Invalidate();
}

// A null element stands for an empty or a multiple selection, and the selection count tells them
// apart. Current id moves to previous id at each call, including those that return early.
void DInfoMultiSelect::SetElement(CBaseElement* element)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    // 1
    m_PreviousID = m_CurrentID;
    m_CurrentElement = element;
    m_CurrentID = element ? element->GetUniqueID() : NullElementID;
    if (!controller || !m_NameField)
        return;
    // 2
    if (!element)
    {
        if (SelectedCount() == 0)
        {
            (void)Hide();
            return;
        }
        // Text and initial text get the same title, so it does not count as an edited name, and
        // the field is disabled because a group has no name to change.
        m_NameField->SetText(m_MultiTitle);
        m_NameField->SetInitialText(m_MultiTitle);
        m_NameField->Enable(false, true);
        if (m_Portrait)
            (void)m_Portrait->Hide();
        Invalidate();
        return;
    }
    // 3
    if (m_Portrait)
    {
        const TGfxRect picture = controller->GetResources().GetPictureRect(element->GetType(), element->GetSubType());
        m_Portrait->SetTexture(controller->GetTextureSlot(c_PictureTexture), &picture);
        (void)m_Portrait->Show();
    }
    // 4
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    auto* owner = dynamic_cast<CBaseElement*>(element->GetOwnerPtr());
    const TGfxRect field = m_NameField->GetRect();
    bool editable = false;
    // Compared through CEngineElement, since the two pointers have different static types. For
    // another owner the field moves up to y 6 to make room for the owner label, otherwise it sits
    // at 10.
    if (owner && static_cast<CEngineElement*>(owner) != static_cast<CEngineElement*>(client))
    {
        const std::u16string ownerName =
            owner->IsElementOfType(CCityPlayer::c_ElementType) ? owner->GetShortName() : owner->GetName();
        m_OwnerLabel->SetText(ownerName, nullptr, c_OwnerColour);
        m_OwnerLabel->SetTextColors(c_OwnerColour, c_OwnerColour, c_OwnerColour, c_OwnerColour);
        (void)m_OwnerLabel->Show();
        (void)m_NameField->SetRect(field.m_Left, 6, field.m_Right, 26, true);
    }
    else
    {
        (void)m_OwnerLabel->Hide();
        (void)m_NameField->SetRect(field.m_Left, 10, field.m_Right, 30, true);
        // An element without an owner also comes here, so the owner is tested again; only the
        // player's own heroes can be renamed.
        editable = owner && element->IsElementOfType(CHeroUnit::c_ElementType);
    }
    (void)m_NameField->Show();
    m_NameField->Enable(editable, true);
    // 5: a refresh of the same element keeps what the user typed.
    const std::u16string shown = controller->GetElementName(element);
    // The typed text also gives way when the element's name itself changed. If the player types
    // over "Bran", the initial text is still "Bran" and the edit stays; once the element reports
    // "Brak", the field is overwritten.
    if (!(m_CurrentID == m_PreviousID && m_NameField->GetInitialText() == shown))
    {
        m_NameField->SetText(shown);
        m_NameField->SetInitialText(shown);
    }
    // 6
    const uint32_t colour = m_NameField->GetText() == m_NameField->GetInitialText() ? c_NameUnchanged : c_NameEdited;
    m_NameField->SetTextColors(colour, colour, colour, colour);
    Invalidate();
}
