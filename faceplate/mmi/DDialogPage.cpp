/*
 * Shared behaviour for the pages of the info dialog: it remembers the two elements a page was
 * opened with, closes the dialog when either can no longer take part, and offers helpers for
 * building and scrolling lists. Open stores ids and names, and each later read turns an id back
 * into an element, so no element pointer is held between calls. Refresh runs the closing checks in
 * a fixed order and hands over to CancelWith, which shows one chat line and hides the parent.
 * Create must have run before Refresh, or the cancel texts are still empty.
 */
#include "faceplate/mmi/DDialogPage.h"
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DMsgWnd.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/TContentElementType.h"

namespace
{
constexpr int32_t c_DeadFrom = 15;
constexpr uint32_t c_LabelFlags = DS_VISIBLE | DS_SHOWTEXT | DS_REND2TEXTR;
// Counts characters without the terminator; the buffer in FormatNumber is one longer.
constexpr size_t c_NumberLength = 30;

DLabel* NewLabel(const char16_t* name, const TGfxRect& rect, DWnd* parent)
{
    auto* label = new DLabel();
    (void)label->Create(name, c_LabelFlags, &rect, parent, 0);
    return label;
}

CBaseElement* Resolve(const TUniqueID& id)
{
    // The cast passes a null lookup result through, so one null test covers a null id, a failed
    // lookup and an element of another class.
    return id == NullElementID ? nullptr : dynamic_cast<CBaseElement*>(FindElementByID(id));
}
}  // namespace

DDialogPage::DDialogPage() = default;

DDialogPage::~DDialogPage() = default;

bool DDialogPage::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    // Without the handler both texts stay empty and the page is still made; the result speaks for
    // the base window alone.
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
    // The names are copied beside the ids because CancelWith may have to print one after its
    // element can no longer be looked up.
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
    // State 15 counts as dead and 16 as alive. A null element is not dead, which lets Refresh pass
    // an acting element that was never given.
    return element && element->IsElementOfType(cetFightingElement) && int32_t(element->GetElementState()) <= c_DeadFrom;
}

int32_t DDialogPage::OwnerHostility(CBaseElement* element)
{
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    auto* owner = element ? dynamic_cast<CPlayerElement*>(element->GetOwnerPtr()) : nullptr;
    // The fallback of 0 lies below c_HostileFrom, so an element without a player as owner does not
    // trigger the war check.
    return client && owner ? owner->GetHostilityTo(*client) : 0;
}

void DDialogPage::Refresh()
{
    // A page opened without a shown element has nothing to watch; not even a dead acting element
    // closes it.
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
    // A null acting element matters only when an id was given at the open; a page opened without
    // one stays up.
    if ((m_ElementID != NullElementID && !element) || IsDeadFighter(element))
    {
        CancelWith(m_CancelDieText, element, m_ElementName);
        return;
    }
    // Hostility 127 keeps the page open and 128 closes it. Elements that do not fight, and those
    // of type 56, are exempt.
    if (nonPlayer->IsElementOfType(cetFightingElement) && !nonPlayer->IsElementOfType(56) &&
        OwnerHostility(nonPlayer) >= c_HostileFrom)
        CancelWith(m_CancelWarText, nonPlayer, m_NonPlayerName);
}

void DDialogPage::CancelWith(const std::u16string& format, CBaseElement* element, const std::u16string& kept)
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    // A dead fighter that can still be looked up gives its present name; a vanished one falls back
    // to the name stored by Open.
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
    // Hides the parent, not the page, so the whole dialog goes and not just this tab.
    if (m_Parent)
        (void)m_Parent->Hide();
}

DWnd* DDialogPage::MakeLabel(const char16_t* name, const TGfxRect& rect, DWnd* parent, std::u16string_view text)
{
    DLabel* label = NewLabel(name, rect, parent);
    label->SetText(text);
    return label;
}

DWnd* DDialogPage::MakeLabel(const char16_t* name, const TGfxRect& rect, DWnd* parent, std::u16string_view text,
                             uint32_t format)
{
    DLabel* label = NewLabel(name, rect, parent);
    label->SetTextFormat(format);
    label->SetText(text);
    return label;
}

DWnd* DDialogPage::MakeHeader(const char16_t* name, const TGfxRect& rect, DWnd* parent, std::u16string_view text,
                              uint32_t format)
{
    DWnd* header = MakeLabel(name, rect, parent, text, format);
    header->SetTextColors(c_NoColour, c_NoColour, c_NoColour, c_NoColour);
    if (DMMIHandler* mmi = DMMIHandler::GetInstance())
        (void)header->SetFont(mmi->GetFont(DMMIHandler::mfBig));
    return header;
}

DWnd* DDialogPage::MakeLineBack(DWnd* parent, uint32_t flags, const TGfxRect& rect, uint32_t colour)
{
    auto* back = new DMsgWnd();
    (void)back->Create(u"LineParent", flags, &rect, parent, 0);
    back->SetBackColors(colour, colour, colour, colour);
    return back;
}

CMarketSystem* DDialogPage::Market()
{
    CContentGlobals* content = CoreGlobals ? CoreGlobals->GetContentGlobals() : nullptr;
    return content ? content->GetMarketSystem() : nullptr;
}

CTownHall* DDialogPage::ShownTownHall(bool& refused) const
{
    // A hall that has gone returns null without setting `refused` or logging: that is an ordinary
    // end, and Refresh closes the page for it.
    CBaseElement* hall = GetNonPlayer();
    if (!hall)
        return nullptr;
    // Both the type and the class must fit; an element that reports the type but fails the cast
    // falls through to the refusal.
    if (hall->IsElementOfType(CTownHall::c_ElementType))
        if (auto* townHall = dynamic_cast<CTownHall*>(hall))
            return townHall;
    // The page choice opens the city pages on town halls only; a caller that names another
    // element is refused, not obeyed.
    if (!refused)
        GLog(lmMMI, lsSevere, "City page refused: m_nonPlayer->IsElementOfType(cetTownHall) does not hold for %I64X\n",
             hall->GetUniqueID());
    refused = true;
    return nullptr;
}

int32_t DDialogPage::PlayerMoney(CEngineElement* player)
{
    auto* attributes = dynamic_cast<CAttributeElement*>(player);
    return attributes ? attributes->GetShortAttributeLong(0) : 0;
}

std::u16string DDialogPage::FormatNumber(const char16_t* format, int32_t value)
{
    // A plainly printed int takes up to 11 characters (-2147483648), which leaves a format 19 for
    // its own text.
    char16_t text[c_NumberLength + 1] = {};
    (void)SNPrintfW(text, c_NumberLength, format, value);
    return text;
}

void DDialogPage::SetScrollBar(DWnd* scrollBar, int32_t max, int32_t position, bool enabled)
{
    if (auto* bar = dynamic_cast<DScrollBar*>(scrollBar))
    {
        bar->SetRange(0, max);
        bar->SetPosition(position);
    }
    // Enabling works on any window, so a scroller that is not a DScrollBar is still switched on or
    // off.
    if (scrollBar)
        scrollBar->Enable(enabled, true);
}

int32_t DDialogPage::WheelScroll(DWnd* scrollBar, int32_t position, int32_t max, int32_t delta)
{
    // A negative delta moves down the list: with max 5, position 3 becomes 4 and 5 stays 5. The
    // size of delta is ignored, and 0 leaves the position alone.
    if (delta < 0)
        position = std::min(position + 1, max);
    else if (delta > 0)
        position = std::max(position - 1, 0);
    if (auto* bar = dynamic_cast<DScrollBar*>(scrollBar))
        bar->SetPosition(position);
    return position;
}

bool DDialogPage::ClientControls(CTownHall& hall) const
{
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    // A control level of 0 means no control, and a vanished acting element rules out orders
    // whatever the level.
    return m_ElementID != NullElementID && GetElement() && hall.GetControlLevelForPlayer(client) > 0;
}

bool DDialogPage::HideOnCancel(DWnd* sender, DWnd* cancel)
{
    // The null test keeps a null sender from matching a Cancel window that was never created.
    if (!sender || sender != cancel)
        return false;
    if (m_Parent)
        (void)m_Parent->Hide();
    return true;
}
