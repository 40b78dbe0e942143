/*
 * Shows how the client's player stands with another player and lets the client choose a state and
 * propose it. Open stores the ID of the player to show; Refresh reads both sides' proposals and
 * the current state as levels and derives from them the button marks, the offer indicator and the
 * label of the apply button. OnNotify turns clicks into m_Selected and sends the proposal on
 * apply. The clan name takes its own path: Refresh sends one web request per opening, and the
 * answer arrives in SetClanInfo through the sink registered in Create.
 */
#include "faceplate/mmi/DDialogDiplomacy.h"
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/frontend/TContentEditorRow.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/mmi/DInfoDialog.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/MMIHtmlClient.h"
#include "faceplate/mmi/MMIUrls.h"
#include "faceplate/mmi/MMIUtilities.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/framework/TContentElementType.h"

namespace
{
constexpr size_t c_ButtonNameChars = 40;
constexpr size_t c_QueryPartChars = 199;

// Both tables run from war to alliance, so a higher index is a friendlier state. ApplyLabelKey and
// the offer indicator compare levels in this order.
constexpr const char* c_DescKeys[DDialogDiplomacy::c_States] = {
    "Info Diplomacy Desc War", "Info Diplomacy Desc Hostility", "Info Diplomacy Desc Truce",
    "Info Diplomacy Desc Peace", "Info Diplomacy Desc Alliance"};
constexpr const char* c_InfoKeys[DDialogDiplomacy::c_States] = {
    "Info Diplomacy Info War", "Info Diplomacy Info Hostility", "Info Diplomacy Info Truce",
    "Info Diplomacy Info Peace", "Info Diplomacy Info Alliance"};

// The part of `text` that fits one line of `window`.
std::u16string FitTo(DWnd* window, const std::u16string& text)
{
    // Without a window there is no width to fit, so the text passes whole; otherwise the part that
    // does not fit is dropped.
    if (!window)
        return text;
    std::u16string fit;
    std::u16string rest;
    window->FitTextToWidth(text, fit, rest);
    return fit;
}
}  // namespace

DDialogDiplomacy::DDialogDiplomacy() = default;

DDialogDiplomacy::~DDialogDiplomacy()
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    // The sink is a single slot that a later page may have taken over in its own Create, so it is
    // cleared only while it still points here. Left set, it would lead a clan answer to a
    // destroyed page.
    if (mmi && mmi->GetHtmlClient().Sinks().m_Diplomacy == this)
        mmi->GetHtmlClient().Sinks().m_Diplomacy = nullptr;
}

bool DDialogDiplomacy::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DDialogPage::Create(name, flags, rect, parent, id);
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return made;
    m_DeclareText = mmi->GetText("Info Diplomacy Declare");
    m_OfferText = mmi->GetText("Info Diplomacy Offer");
    m_AcceptText = mmi->GetText("Info Diplomacy Accept");
    m_OfferedText = mmi->GetText("Info Diplomacy Offered");
    m_MyOfferText = mmi->GetText("Info Diplomacy My Offer");
    m_WithdrawText = mmi->GetText("Info Diplomacy Withdraw");
    m_RejectText = mmi->GetText("Info Diplomacy Reject");
    m_ClanLoadingText = mmi->GetText("Clan Loading");
    m_ClanEmptyText = mmi->GetText("Clan Empty");
    for (int32_t n = 0; n < c_States; ++n)
        m_StateTexts[size_t(n)] = mmi->GetText(c_InfoKeys[n]);

    (void)mmi->CreateWndFromDat(u"Dialog Box Seperator Bottom", this, 0);
    m_Apply = mmi->CreateWndFromDat(u"Info Diplomacy Apply", this, 0);
    m_Indicator = mmi->CreateWndFromDat(u"Info Diplomacy Offer Indicator", this, 0);
    for (int32_t n = 0; n < c_States; ++n)
    {
        // The level becomes part of the window name, from State0 upwards, so the interface data
        // needs one entry per level.
        char16_t buttonName[c_ButtonNameChars + 1] = {};
        (void)SNPrintfW(buttonName, c_ButtonNameChars, u"Info Diplomacy Button State%d", n);
        DWnd* button = mmi->CreateWndFromDat(buttonName, this, 0);
        // The cast can give null although the window exists. The help text and the highlight need
        // only the plain window, so they go on with button.
        m_StateButtons[size_t(n)] = dynamic_cast<DButton*>(button);
        if (!button)
            continue;
        (void)button->SetHelpText(mmi->GetText(c_DescKeys[n]));
        // A child of its button, so it is never moved; Refresh shows the one that belongs to the
        // current state.
        m_Highlights[size_t(n)] = mmi->CreateWndFromDat(u"Info Diplomacy State Highlight", button, 0);
    }
    m_StateLabel = mmi->CreateWndFromDat(u"Info Diplomacy State", this, 0);
    m_ClanLabel = dynamic_cast<DValueLabel*>(mmi->CreateWndFromDat(u"Info Diplomacy Clan", this, 0));
    m_StateIcon = mmi->CreateWndFromDat(u"Info Diplomacy State Icon", this, 0);
    m_Close = mmi->CreateWndFromDat(u"Dialog Box Cancel", this, 0);
    if (m_Close)
        m_Close->SetText(mmi->GetText("Dialog Equip Close"));
    m_ClanUrl = GetMMIUrl("PlayerClanUrl");
    // Registered once the windows have been made, because SetClanInfo writes to them.
    mmi->GetHtmlClient().Sinks().m_Diplomacy = this;
    return made;
}

// Searches by ID at each call, so a player that no longer exists gives null and not a dangling
// pointer.
CPlayerElement* DDialogDiplomacy::ShownPlayer() const
{
    return m_ShownID == NullElementID ? nullptr : dynamic_cast<CPlayerElement*>(FindElementByID(m_ShownID));
}

void DDialogDiplomacy::Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
                            int32_t extra2)
{
    DDialogPage::Open(element, nonPlayer, parameter, extra1, extra2);
    CPlayerElement* shown = nullptr;
    // A player is shown as itself, and for another element its owner is shown. If neither gives a
    // player, the null ID makes Refresh leave the diplomacy windows untouched.
    if (nonPlayer && nonPlayer->IsElementOfType(CPlayerElement::c_ElementType))
        shown = dynamic_cast<CPlayerElement*>(nonPlayer);
    else if (nonPlayer)
        shown = dynamic_cast<CPlayerElement*>(nonPlayer->GetOwnerPtr());
    m_ShownID = shown ? shown->GetUniqueID() : NullElementID;
    // Clans are asked for only with avatar players. The flag is merely set here; Refresh sends the
    // request once it has found both players.
    m_ClanPending = shown && shown->IsElementOfType(cetAvatarPlayer);
    if (m_ClanLabel)
    {
        if (m_ClanPending)
        {
            m_ClanLabel->SetValueText(m_ClanLoadingText.c_str());
            (void)m_ClanLabel->Show();
        }
        else
            (void)m_ClanLabel->Hide();
    }
    m_DisplayName = shown ? shown->GetName() : std::u16string();
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    CDiplomacy* diplomacy = CoreGlobals ? CoreGlobals->GetDiplomacy() : nullptr;
    // The selection starts at the client's own standing proposal. The client's own player counts
    // as 0, as in Refresh, and -1 is converted when no proposal can be looked up.
    int32_t mine = -1;
    if (shown && shown == client)
        mine = 0;
    else if (shown && client && diplomacy)
        mine = diplomacy->GetProposal(*client, *shown);
    m_Selected = DiplomacyValueToLevel(mine);
    Refresh();
}

// The order of the tests matters, as several can hold at once. Take current 2. With mine 2 and
// their 3, selecting 3 accepts, 2 rejects, 4 offers and 1 declares. With mine 3 and their 2,
// selecting 2 withdraws the client's offer, while 3 gives null because that offer already stands.
// Withdrawing is tested before rejecting, so an own open offer takes precedence when the current
// state is selected.
const char* DDialogDiplomacy::ApplyLabelKey(int32_t selected, int32_t current, int32_t mine, int32_t their)
{
    if (selected == mine && their == current)
        return nullptr;
    if (selected < current)
        return "Info Diplomacy Declare";
    if (selected == current && mine != current)
        return "Info Diplomacy Withdraw";
    if (selected == their)
        return "Info Diplomacy Accept";
    if (selected == current)
        return "Info Diplomacy Reject";
    return "Info Diplomacy Offer";
}

// Moves the window sideways only: its left edge goes to the button's, while width, top and bottom
// stay. A window from 10 to 50 and a button at 200 give 200 to 240. Both must have the same
// parent, as they do in Create, for the coordinates to agree. A state outside the range moves
// nothing.
void DDialogDiplomacy::MoveToState(DWnd* window, int32_t state)
{
    DWnd* button = state >= 0 && state < c_States ? m_StateButtons[size_t(state)] : nullptr;
    if (!window || !button)
        return;
    const TGfxRect r = window->GetRect();
    const int32_t left = button->GetRect().m_Left;
    (void)window->SetRect(left, r.m_Top, left + (r.m_Right - r.m_Left), r.m_Bottom, true);
}

void DDialogDiplomacy::Refresh()
{
    CPlayerElement* shown = ShownPlayer();
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    CDiplomacy* diplomacy = CoreGlobals ? CoreGlobals->GetDiplomacy() : nullptr;
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (shown && client && diplomacy)
    {
        // 1
        const bool self = shown == client;
        // Each side has its own proposal, so both directions are read. For the client's own player
        // 0 replaces the lookups, which makes their and mine equal.
        const int32_t their = DiplomacyValueToLevel(self ? 0 : diplomacy->GetProposal(*shown, *client));
        const int32_t mine = DiplomacyValueToLevel(self ? 0 : diplomacy->GetProposal(*client, *shown));
        // Used directly as an index into the buttons and state texts, so it has to lie between 0
        // and c_States - 1.
        const int32_t current = DiplomacyValueToLevel(GetDialogHostility(*diplomacy, *client, *shown));
        const int32_t stateType = diplomacy->GetStateType(*client, *shown);
        // 2
        if (m_StateIcon && m_StateButtons[size_t(current)] && mmi)
        {
            // The icon borrows the current state's button image, so it needs no picture table of
            // its own.
            const TGfxRect normal = m_StateButtons[size_t(current)]->GetNormalTextureRect();
            m_StateIcon->SetTexture(mmi->GetWindowTexture(), &normal);
        }
        if (m_StateLabel)
            m_StateLabel->SetText(m_DisplayName + u" " + m_StateTexts[size_t(current)]);
        // 3, 4, 6
        const bool open = shown->HasDiplomacy() && stateType < c_FixedStateType;
        for (int32_t n = 0; n < c_States; ++n)
        {
            if (DButton* button = m_StateButtons[size_t(n)])
            {
                // The choice is locked if the player has no diplomacy or the state type has
                // reached c_FixedStateType.
                button->Enable(open, true);
                // Only a choice that differs from the current state looks pressed; the current
                // state is marked by its highlight.
                button->SetPressed(n == m_Selected && n != current);
            }
            if (DWnd* highlight = m_Highlights[size_t(n)])
                (void)(n == current ? highlight->Show() : highlight->Hide());
        }
        // 5
        const int32_t best = std::max(their, mine);
        // The friendlier of the two proposals is shown. With current 2, mine 2 and their 3 the
        // indicator moves to button 3 with the offered text. If both sides propose the same level
        // and it is not the current one, the text for the client's own offer is used.
        if (m_Indicator)
        {
            if (best == current)
                (void)m_Indicator->Hide();
            else
            {
                MoveToState(m_Indicator, best);
                m_Indicator->SetText(best == mine ? m_MyOfferText : m_OfferedText);
                (void)m_Indicator->Show();
            }
        }
        // 7
        if (m_Apply)
        {
            // Null means that applying would change nothing, so the button is hidden rather than
            // given a label.
            const char* key = ApplyLabelKey(m_Selected, current, mine, their);
            if (!key)
                (void)m_Apply->Hide();
            else
            {
                MoveToState(m_Apply, m_Selected);
                m_Apply->SetText(mmi ? mmi->GetText(key) : std::u16string());
                (void)m_Apply->Show();
            }
        }
        // 8
        if (m_ClanPending)
            SendClanRequest(*shown, *client);
    }
    Redraw();
    DDialogPage::Refresh();
}

void DDialogDiplomacy::SendClanRequest(CPlayerElement& shown, CPlayerElement& client)
{
    // Cleared before anything can fail, so later refreshes do not repeat the request; the next
    // Open may set it again.
    m_ClanPending = false;
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return;
    // The IDs go out in upper-case hexadecimal: 2A and 1 give ?PlayerID=2A&SelfID=1.
    char16_t player[c_QueryPartChars + 1] = {};
    char16_t self[c_QueryPartChars + 1] = {};
    (void)SNPrintfW(player, c_QueryPartChars, u"?PlayerID=%I64X", shown.GetUniqueID().Get64());
    (void)SNPrintfW(self, c_QueryPartChars, u"&SelfID=%I64X", client.GetUniqueID().Get64());
    // A failed request is only logged, and the clan label keeps its loading text.
    if (!mmi->RequestWeb(TMMIHtmlRequest::hkPlayerClan, m_ClanUrl, std::u16string(player) + self))
        GLog(lmMMI, lsMinor, "Diplomacy: the clan of %I64X could not be asked for\n", shown.GetUniqueID());
}

void DDialogDiplomacy::Redraw()
{
    if (m_Parent)
        m_Parent->Invalidate();
}

void DDialogDiplomacy::OnNotify(DWnd* sender, int32_t, int32_t)
{
    if (!sender)
        return;
    if (sender == m_Apply)
    {
        CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
        // The range test guards the index into c_ProposedValues; what is sent is the value stored
        // for the level, not the level itself.
        if (client && m_ShownID != NullElementID && m_Selected >= 0 && m_Selected < c_States)
            client->SendDiplomaticProposal(m_ShownID, c_ProposedValues[size_t(m_Selected)], c_ProposalType);
        // Repaints from what the diplomacy holds at this moment and keeps the selection.
        Refresh();
        return;
    }
    if (sender == m_Close)
    {
        // Hides the whole parent, not just this page.
        if (m_Parent)
            (void)m_Parent->Hide();
        return;
    }
    for (int32_t n = 0; n < c_States; ++n)
    {
        // The sender is known not to be null here, so a missing button cannot match.
        if (sender != m_StateButtons[size_t(n)])
            continue;
        // A click on the selected button releases it but keeps m_Selected; a new choice needs the
        // refresh to recompute the apply button.
        if (n == m_Selected)
            m_StateButtons[size_t(n)]->SetPressed(false);
        else
        {
            m_Selected = n;
            Refresh();
        }
        Redraw();
        return;
    }
}

// The web answer may arrive after the page was closed or opened on another player. The two ID
// halves are therefore joined and compared with m_ShownID, and an answer that does not fit changes
// no text.
void DDialogDiplomacy::SetClanInfo(uint32_t idLow, uint32_t idHigh, const std::u16string& clanName,
                                   const std::u16string& fullName)
{
    // In an info dialog IsOpen decides whether the page is on show; under another parent its
    // visibility does, and without a parent the answer is dropped.
    auto* dialog = dynamic_cast<DInfoDialog*>(m_Parent);
    const bool shownNow = IsVisible() && (dialog ? dialog->IsOpen() : m_Parent && m_Parent->IsVisible());
    if (shownNow && m_ShownID != NullElementID && TUniqueID(idLow, idHigh) == m_ShownID)
    {
        if (m_ClanLabel)
        {
            // An empty clan name is an answer too, and replaces the loading text with the text for
            // no clan.
            const std::u16string clan = clanName.empty() ? m_ClanEmptyText : clanName;
            m_ClanLabel->SetValueText(FitTo(m_ClanLabel->GetValueLabel(), clan).c_str());
        }
        // Only the stored name changes here; the state label takes it up at the next Refresh,
        // which joins name and state. An empty full name keeps the one from Open.
        if (!fullName.empty())
            m_DisplayName = FitTo(m_StateLabel, fullName);
    }
    Redraw();
}
