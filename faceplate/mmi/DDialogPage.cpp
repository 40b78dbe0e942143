#include "faceplate/mmi/DDialogPage.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/framework/TContentElementType.h"

namespace
{
constexpr int32_t c_DeadFrom = 15;

CBaseElement* Resolve(const TUniqueID& id)
{
    return id == NullElementID ? nullptr : dynamic_cast<CBaseElement*>(FindElementByID(id));
}
}  // namespace

DDialogPage::DDialogPage() = default;

DDialogPage::~DDialogPage() = default;

bool DDialogPage::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    if (DMMIHandler* mmi = DMMIHandler::GetInstance())
    {
        m_CancelDieText = mmi->GetText("Dialog Base Cancel Die");
        m_CancelWarText = mmi->GetText("Dialog Base Cancel War");
    }
    return made;
}

void DDialogPage::Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t, int32_t)
{
    m_ElementID = element ? element->GetUniqueID() : NullElementID;
    m_NonPlayerID = nonPlayer ? nonPlayer->GetUniqueID() : NullElementID;
    m_ElementName = element ? element->GetName() : std::u16string();
    m_NonPlayerName = nonPlayer ? nonPlayer->GetName() : std::u16string();
    m_Parameter = parameter;
}

CBaseElement* DDialogPage::GetElement() const
{
    return Resolve(m_ElementID);
}

CBaseElement* DDialogPage::GetNonPlayer() const
{
    return Resolve(m_NonPlayerID);
}

bool DDialogPage::IsDeadFighter(CBaseElement* element)
{
    return element && element->IsElementOfType(cetFightingElement) && int32_t(element->GetElementState()) <= c_DeadFrom;
}

int32_t DDialogPage::OwnerHostility(CBaseElement* element)
{
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    auto* owner = element ? dynamic_cast<CPlayerElement*>(element->GetOwnerPtr()) : nullptr;
    return client && owner ? owner->GetHostilityTo(*client) : 0;
}

void DDialogPage::Refresh()
{
    if (m_NonPlayerID == NullElementID)
        return;
    CBaseElement* nonPlayer = GetNonPlayer();
    CBaseElement* element = GetElement();
    // An element that went without a word died for the player as well.
    if (!nonPlayer || IsDeadFighter(nonPlayer))
    {
        CancelWith(m_CancelDieText, nonPlayer, m_NonPlayerName);
        return;
    }
    if ((m_ElementID != NullElementID && !element) || IsDeadFighter(element))
    {
        CancelWith(m_CancelDieText, element, m_ElementName);
        return;
    }
    if (nonPlayer->IsElementOfType(cetFightingElement) && !nonPlayer->IsElementOfType(56) &&
        OwnerHostility(nonPlayer) >= c_HostileFrom)
        CancelWith(m_CancelWarText, nonPlayer, m_NonPlayerName);
}

void DDialogPage::CancelWith(const std::u16string& format, CBaseElement* element, const std::u16string& kept)
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    const std::u16string name = element ? (mmi ? mmi->GetElementName(element) : element->GetName()) : kept;
    char16_t text[c_CancelTextLength + 1] = {};
    (void)SNPrintfW(text, c_CancelTextLength, format.c_str(), name);
    ShowLine(text, int32_t(c_WarningColour), c_WarningDurationMs);
    Close();
}

void DDialogPage::ShowLine(const std::u16string& text, int32_t colour, int32_t durationMs)
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return;
    TMMIMessageRecord record;
    record.m_Text = text;
    record.m_Chat = true;
    record.m_Colour = colour;
    record.m_Duration = durationMs;
    record.m_WithName = true;
    (void)mmi->ShowMessage(record);
}

void DDialogPage::OnHide() {}

void DDialogPage::OnContentReply(CBaseElement*, int32_t, int32_t) {}

void DDialogPage::Close()
{
    if (m_Parent)
        (void)m_Parent->Hide();
}
