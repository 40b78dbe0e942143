/*
 * Builds and runs the bar with the player's figures, menu and power buttons and the chat input.
 * Create makes the child windows, Refresh rewrites what they show under the tick lock, and
 * OnNotify turns clicks into calls on the interface handler. Refresh also records which power slot
 * each button stands for, and OnNotify relies on that record, so a click means what the last
 * refresh showed. SendChatInput tries a line as an access code, then as a command, and only then
 * as speech for the channel. It shows its notices without holding its own tick lock.
 */
#include "faceplate/mmi/DHeader.h"
#include <algorithm>
#include <optional>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CAdminPlayerElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/mmi/CChatMsg.h"
#include "faceplate/mmi/DChatBox.h"
#include "faceplate/mmi/DInfoDialog.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/MMIMessages.h"
#include "faceplate/mmi/WritePrivateProfileInt.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "platform/files/Profile.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/world/CSunElement.h"

namespace
{
constexpr uint8_t c_ContentPlayerType = 22;
constexpr uint32_t c_KarmaProtectedColour = 0xFF00FF00;
constexpr int32_t c_IconSheet = 8;
constexpr int32_t c_WindowTexture = 0;
constexpr int32_t c_IconsTexture = 1;
constexpr size_t c_UnitSpeechChars = 127;
// The general information page's parameter for the player's own page ("PlayerMain").
constexpr int32_t c_PlayerMainPage = 4;

// One access code: the settings key it is read from, the text used without a setting, the admin
// level it sets and the notice that confirms it.
struct TCode
{
    const char* m_Key;
    const char16_t* m_Default;
    // Zero is a real level, the one that ends admin mode, so AdminLevelOf reports no match as -1.
    int32_t m_Level;
    const char16_t* m_Notice;
};
// The access codes are settings so a build can change them; never logged or shown.
constexpr TCode c_Codes[] = {
    {"AdminSuperModeCode", u"QoTreVu", 2, u"Admin SuperMode Enabled!"},
    {"AdminModeCode", u"PX7WMAT", 1, u"Admin Mode Enabled!"},
    {"AdminModeOffCode", u"KQ#7VBNE", 0, u"Admin Mode Disabled!"},
};

// Folds only A to Z. Accented and other letters pass unchanged, so they match only in the same
// case.
char16_t Lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    // Equal lengths are required first, which lets the loop index both texts with one counter.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool StartsWith(std::u16string_view line, std::u16string_view prefix)
{
    // The size test keeps a line shorter than the prefix from matching. Case is ignored, so "/msg
    // " typed in small letters still finds "/Msg ".
    return line.size() >= prefix.size() && SameIgnoringCase(line.substr(0, prefix.size()), prefix);
}

// "name, text": the part before the comma and the text after it (one blank skipped); false
// without a comma.
bool SplitAtComma(std::u16string_view rest, std::u16string_view& head, std::u16string_view& text)
{
    // The first comma splits, so later ones stay in the text: "Rex, hi, you" gives "Rex" and "hi,
    // you". Both results are views into the given line, which must outlive them. Without a comma
    // they are left untouched.
    const size_t comma = rest.find(u',');
    if (comma == std::u16string_view::npos)
        return false;
    head = rest.substr(0, comma);
    text = rest.substr(comma + 1);
    if (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    return true;
}

// A player a private line may go to: of a content player class (not the base itself) or an
// admin player.
bool IsPrivateRecipient(CBaseElement* element)
{
    // Accepting null lets callers pass in the result of a failed lookup or cast directly.
    if (!element)
        return false;
    if (element->IsElementOfType(CAdminPlayerElement::c_ElementType))
        return true;
    return element->IsElementOfType(c_ContentPlayerType) && element->GetType() != c_ContentPlayerType;
}

// Without core globals or a timer the scope stays empty and the caller carries on without a lock.
// The optional lets a caller release the lock early with reset().
void TakeTickLock(std::optional<CTickLockScope>& scope)
{
    if (CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr)
        scope.emplace(*timer, tlhNone);
}

DLabel* MakeLabel(DHeader* bar, const char16_t* name, const TGfxRect& rect, const char* hintKey)
{
    DLabel* label = new DLabel();
    (void)label->Create(name, DS_REND2TEXTR | DS_SHOWTEXT | DS_VISIBLE, &rect, bar, 0);
    // A null key makes a label with neither help text nor event string, as the name label is.
    if (hintKey)
    {
        if (DMMIHandler* mmi = DMMIHandler::GetInstance())
            (void)label->SetHelpText(mmi->GetText(hintKey));
        label->SetEventString(true, nullptr);
    }
    return label;
}
}  // namespace

DHeader::~DHeader() = default;

bool DHeader::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    // Without the handler there is nothing to build the children from, so the bar stays bare and
    // the base class's result is returned.
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return made;
    // 1
    m_ChatBox = dynamic_cast<DChatBox*>(mmi->CreateWndFromDat(u"Header Window ChatBox", this, 0));
    // The pointer is null if the window data gives no chat box. AddChatLine then drops its lines
    // and SendChatInput does nothing.
    if (m_ChatBox)
    {
        m_ChatBox->SetHeader(this);
        m_ChatInput = m_ChatBox->GetInputBox();
    }
    // 2
    m_OptionsButton = mmi->CreateWndFromDat(u"Header Window Options", this, 0);
    m_PlayerInfoButton = mmi->CreateWndFromDat(u"Header Window Player Info Button", this, 0);
    m_HelpButton = mmi->CreateWndFromDat(u"Header Window Help Button", this, 0);
    // OnNotify tells a right press on this button from other events to start help mode, so the
    // button has to report right clicks.
    if (DButton* help = dynamic_cast<DButton*>(m_HelpButton))
        help->SetRightClickNotify(true);
    // 3: the name label shares the MFU label's window name
    m_NameLabel = MakeLabel(this, u"MFU label", TGfxRect{243, 2, 330, 24}, nullptr);
    m_MfuLabel = MakeLabel(this, u"MFU label", TGfxRect{394, 2, 444, 24}, "Header Hint MFU");
    m_FluxLabel = MakeLabel(this, u"FLUX label", TGfxRect{479, 2, 529, 24}, "Header Hint Flux");
    m_UnitsLabel = MakeLabel(this, u"UNITS label", TGfxRect{330, 2, 360, 24}, "Header Hint Units");
    m_KarmaLabel = MakeLabel(this, u"KARMA label", TGfxRect{562, 2, 612, 24}, "Header Hint Karma");
    // 4
    m_GroupModeButton = mmi->CreateWndFromDat(u"Header Window Group Mode", this, 0);
    if (DButton* group = dynamic_cast<DButton*>(m_GroupModeButton))
    {
        // The handler's current mode is the fallback when nothing is saved. The mode is then set
        // from the button's own state, so button and handler start out in agreement.
        const int32_t saved =
            GetPrivateProfileInt("General", "GroupMode", mmi->GetGroupMode() ? 1 : 0, DMMIHandler::c_SettingsFile);
        group->SetPressed(saved != 0);
        mmi->SetGroupMode(group->IsDown());
    }
    // 5
    m_SunColour = mmi->CreateWndFromDat(u"Header Window Suncolor", this, 0);
    m_TimeWindow = mmi->CreateWndFromDat(u"Header Window Time", this, 0);
    // 6
    for (int32_t n = 0; n < c_SunRects; ++n)
        m_SunRects[size_t(n)] =
            mmi->GetRect(StrPrintfW(u"Header Window Suncolor Pos%d", n), std::u16string_view(u"texNormal"));
    // 7
    for (int32_t k = 0; k < c_PowerButtons; ++k)
    {
        DButton* button = new DButton();
        // Buttons are 22 wide and touch each other: the first spans 662 to 684, the second 684 to
        // 706.
        const TGfxRect r{662 + 22 * k, 2, 684 + 22 * k, 24};
        (void)button->CreateButton(u"Power Button", DS_SHOWBACK | DS_REND2TEXTR | DS_ENABLED, &r, this, 0, true, true,
                                   false, false);
        button->SetTextFormat(10);
        (void)button->SetFont(mmi->GetFont(DMMIHandler::mfSmall));
        m_PowerButtons[size_t(k)] = button;
    }
    // 8
    InvalidateGeometry();
    return made;
}

void DHeader::OnNotify(DWnd* sender, int32_t event, int32_t)
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!sender || !mmi)
        return;
    if (sender == m_OptionsButton)
        mmi->ShowOptionsDesktop();
    else if (sender == m_PlayerInfoButton)
    {
        // The lock covers both fetching the player element and opening the dialog on it, and is
        // released at the end of this branch.
        std::optional<CTickLockScope> tick;
        TakeTickLock(tick);
        CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
        if (DInfoDialog* dialog = mmi->GetInfoDialog(); dialog && client)
            (void)dialog->OpenFor(nullptr, client, dtGeneralInfo, c_PlayerMainPage, 0, 0);
    }
    else if (sender == m_HelpButton)
    {
        if (event == DButton::c_RightPressEvent)
            mmi->StartHelpMode();
        else
            (void)mmi->PostMMIMessage(mwmEventHelp, 4, 0);
    }
    else if (sender == m_GroupModeButton)
    {
        // The new mode is read from the button's own state and saved under the key that Create
        // reads, so it lasts into the next session.
        const bool on = dynamic_cast<DButton*>(sender) && static_cast<DButton*>(sender)->IsDown();
        mmi->SetGroupMode(on);
        (void)WritePrivateProfileInt("General", "GroupMode", on ? 1 : 0, DMMIHandler::c_SettingsFile);
    }
    else if (sender == m_SunColour)
        (void)mmi->PostMMIMessage(mwmEventHelp, 8, 0);
    for (int32_t k = 0; k < c_PowerButtons; ++k)
    {
        if (sender != m_PowerButtons[size_t(k)])
            continue;
        // The earlier action is dropped before the new verb is set, so the verb below is the one
        // left pending.
        mmi->ResetAction();
        mmi->CancelAction();
        m_PowerButtons[size_t(k)]->SetPressed(true);
        CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
        // The verb is a base number plus the power's slot, not the button's position. For a player
        // with two own powers, the third button carries the first general power's slot.
        mmi->SetPendingVerb(c_ActivateSkillVerb + m_PowerSlots[size_t(k)], client);
        mmi->SetCursor(c_TargetCursor);
        // The power buttons act as a group: pressing one lets the others up.
        for (int32_t other = 0; other < c_PowerButtons; ++other)
            if (other != k)
                m_PowerButtons[size_t(other)]->SetPressed(false);
        return;
    }
}

uint32_t DHeader::MfuColour(int32_t mfu, int32_t maxMfu)
{
    // A maximum below 8 has no eighth to fade over; above the maximum is the maximum.
    const int32_t eighth = maxMfu / 8;
    // With a maximum of 800 the fade covers the top 100: up to 700 the default colour stays, 750
    // gives 50 * 255 / 100 = 127 and so 0xFFFF7F7F, and 800 gives full red, 0xFFFF0000.
    if (eighth <= 0 || mfu <= (7 * maxMfu) / 8)
        return c_DefaultColour;
    const int32_t value = std::clamp(((maxMfu - std::min(mfu, maxMfu)) * 255) / eighth, 0, 255);
    // Red and alpha stay full while green and blue share the value, so the colour runs from nearly
    // white to red as the maximum nears.
    return 0xFFFF0000u | uint32_t(value) << 8 | uint32_t(value);
}

void DHeader::Refresh()
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return;
    // Held to the end of the method, because the sun, the player and the powers are read directly
    // from their elements below.
    std::optional<CTickLockScope> tick;
    TakeTickLock(tick);
    // 1
    CSunElement* sun = dynamic_cast<CSunElement*>(FindElementByID(TUniqueID{uint32_t(c_SunElementLow), 0}));
    // The colour is used as an index into m_SunRects, so it is clamped to the array. Without a sun
    // the last rectangle is shown.
    const int32_t colour = sun ? std::clamp(sun->GetColor(), 0, c_SunRects - 1) : c_SunRects - 1;
    if (DButton* button = dynamic_cast<DButton*>(m_SunColour))
        button->SetTextures(mmi->GetTextureSlot(c_WindowTexture), &m_SunRects[size_t(colour)], nullptr, nullptr,
                            nullptr);
    if (m_TimeWindow)
        m_TimeWindow->SetText(sun ? CSunElement::GetTimeName(sun->GetTicksLeft(), false, false, true)
                                  : CSunElement::GetTimeName(0, false, false, false));
    // 2
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    if (!client)
        return;
    m_NameLabel->SetText(client->GetName());
    // 3
    CAvatarPlayer* avatar =
        client->IsElementOfType(CAvatarPlayer::c_ElementType) ? dynamic_cast<CAvatarPlayer*>(client) : nullptr;
    // A client player that is not an avatar has none of these figures, so they read zero and the
    // power part is skipped.
    if (!avatar)
    {
        for (DLabel* label : {m_MfuLabel, m_FluxLabel, m_UnitsLabel, m_KarmaLabel})
            label->SetText(u"0");
        Invalidate();
        return;
    }
    const int32_t mfu = avatar->GetMFU();
    m_MfuLabel->SetText(StrPrintfW(u"%d", mfu));
    m_MfuLabel->SetTextColors(MfuColour(mfu, CAvatarPlayer::GetMaxMFU()), c_NoColour, c_NoColour, c_NoColour);
    const int32_t flux = avatar->GetFlux();
    m_FluxLabel->SetText(StrPrintfW(u"%d/%d", flux, avatar->GetMaxFlux()));
    m_UnitsLabel->SetText(StrPrintfW(u"%d/%d", avatar->GetUsedUnitSlots(), avatar->GetUnitSlots()));
    m_KarmaLabel->SetText(StrPrintfW(u"%d", avatar->GetKarma()));
    m_KarmaLabel->SetTextColors(avatar->IsKarmaProtected() ? c_KarmaProtectedColour : c_DefaultColour, c_NoColour,
                                c_NoColour, c_NoColour);
    std::vector<int32_t> slots;
    // Collects the slots to show, own powers first. General powers start at the fixed offset
    // c_MaxOwnPowers however many own ones there are, so two own and one general give 0, 1 and
    // c_MaxOwnPowers. The clamp keeps the own slots from running into the general range.
    const int32_t own = std::clamp(int32_t(avatar->GetNumOfPowers()), 0, CAvatarPlayer::c_MaxOwnPowers);
    for (int32_t s = 0; s < own; ++s)
        slots.push_back(s);
    const int32_t general = std::clamp(CAvatarPlayer::s_GeneralPowersCount, 0, CAvatarPlayer::c_MaxGeneralPowers);
    for (int32_t s = 0; s < general; ++s)
        slots.push_back(CAvatarPlayer::c_MaxOwnPowers + s);
    // A single cooldown serves all powers: while it runs, every shown power button is disabled.
    const bool cooling = avatar->GetPowerCooldown() != 0;
    for (int32_t k = 0; k < c_PowerButtons; ++k)
    {
        DButton* button = m_PowerButtons[size_t(k)];
        // Buttons beyond the number of powers are hidden. Powers beyond the number of buttons are
        // not shown.
        if (size_t(k) >= slots.size())
        {
            button->SetEventString(false, nullptr);
            (void)button->Hide();
            continue;
        }
        const int32_t slot = slots[size_t(k)];
        const CAvatarPower* power = avatar->GetPowerSkill(slot);
        // A slot without a skill still shows its button and strength, but disabled.
        if (power)
        {
            const TGfxRect icon = mmi->GetResources().GetIconRect(power->m_IconIndex, c_IconSheet);
            button->SetTextures(mmi->GetTextureSlot(c_IconsTexture), &icon, nullptr, nullptr, nullptr);
            // Flux equal to the cost is enough: at a cost of 50 the button works with 50 flux and
            // not with 49.
            button->Enable(int32_t(power->GetCost()) <= flux && !cooling, true);
            (void)button->SetHelpText(power->GetName() + u": " + power->GetTooltip());
            button->SetEventString(true, power->GetEventString().c_str());
        }
        else
            button->Enable(false, true);
        button->SetText(StrPrintfW(u"%d ", int32_t(avatar->GetPowerStrength(slot))));
        (void)button->Show();
        // OnNotify adds this slot to the verb when the button is pressed, so it must be stored
        // along with the icon and text shown.
        m_PowerSlots[size_t(k)] = slot;
    }
    // 4
    Invalidate();
}

// Lets up the power buttons only. The group mode button holds a lasting setting and keeps its
// state, and the pending verb is not touched here.
void DHeader::ReleaseModeButtons()
{
    for (DButton* button : m_PowerButtons)
        if (button)
            button->SetPressed(false);
    Invalidate();
}

void DHeader::AddChatLine(std::u16string_view text, const TUniqueID& sender, const CMsg* message, uint32_t colour)
{
    if (m_ChatBox)
        m_ChatBox->AddLine(text, sender, message, colour);
}

// Returns the level of the first code that equals the whole line, ignoring case, or -1. The
// settings are read on each call, so nothing is cached here.
int32_t DHeader::AdminLevelOf(std::u16string_view line)
{
    for (const TCode& code : c_Codes)
    {
        const std::u16string wanted = CoreGlobals ? CoreGlobals->GetStringFromStringTable(
                                                        "MMI", code.m_Key, code.m_Default, DMMIHandler::c_MMIFile)
                                                  : std::u16string(code.m_Default);
        // An empty setting matches no line, which switches that code off.
        if (!wanted.empty() && SameIgnoringCase(line, wanted))
            return code.m_Level;
    }
    return -1;
}

// Shows the text through the handler as a chat message. Without a handler the notice is dropped.
void DHeader::Notice(const std::u16string& text)
{
    if (DMMIHandler* mmi = DMMIHandler::GetInstance())
    {
        TMMIMessageRecord record;
        record.m_Text = text;
        record.m_Chat = true;
        (void)mmi->ShowMessage(record);
    }
}

// Sends from the client player and does nothing without one. The recipient is not checked here, so
// each caller has to decide first whether it may get a private line.
void DHeader::SendPrivate(const TUniqueID& recipient, std::u16string_view text)
{
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    if (client)
        (void)CChatMsg::Send(client->GetUniqueID(), recipient, CChatMsg::ckPrivate, text);
}

void DHeader::SendChatInput(int32_t channel)
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!m_ChatInput || !mmi)
        return;
    // A copy, because the views taken below point into it and must stay valid after the input box
    // is cleared.
    const std::u16string line = m_ChatInput->GetText();
    if (line.empty())
        return;
    auto clear = [this] { m_ChatInput->SetText(u""); };
    // 2
    const int32_t level = AdminLevelOf(line);
    if (level >= 0)
    {
        mmi->SetAdminMode(level);
        clear();
        for (const TCode& code : c_Codes)
            if (code.m_Level == level)
                Notice(code.m_Notice);
        return;
    }
    // From here on, player and other elements are looked up and used, so the lock is held until
    // the method returns or a branch resets it to show a notice.
    std::optional<CTickLockScope> tick;
    TakeTickLock(tick);
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    const std::u16string_view view(line);
    // 3
    if (client && client->GetAdminLevel() != 0)
    {
        // These two commands exist only for a client with an admin level. For anyone else the line
        // falls through and is treated as ordinary speech.
        if (StartsWith(view, u"/forget "))
        {
            const std::u16string_view name = view.substr(8);
            if (CBaseElement* found = mmi->FindElementByName(name))
            {
                client->SendRemoveDiplomacy(found->GetUniqueID());
                // The text is built while the lock still covers the found element. Only then is
                // the lock released and the notice shown.
                const std::u16string notice = StrPrintfW(u"Remove for %s(%I64X)", std::u16string(name), found->GetUniqueID());
                tick.reset();
                Notice(notice);
            }
            clear();
            return;
        }
        if (StartsWith(view, u"/MsgID "))
        {
            std::u16string_view head, text;
            TUniqueID id = NullElementID;
            // The tests run left to right, so the id is looked at only after it was parsed. Its
            // low 13 bits must be clear: a low part of 0x4000 passes, 0x4001 does not.
            if (SplitAtComma(view.substr(7), head, text) && DMMIHandler::ParseUniqueID(head, id) && id != NullElementID &&
                (id.GetLowPart() & 0x1FFF) == 0)
                SendPrivate(id, text);
            else
            {
                tick.reset();
                Notice(u"Msg not Sent!");
            }
            clear();
            return;
        }
    }
    // 4
    for (std::u16string_view prefix : {std::u16string_view(u"/Tell "), std::u16string_view(u"/Msg "),
                                       std::u16string_view(u"/M ")})
    {
        // Each prefix ends in a blank, so no line can match two of them and their order does not
        // matter.
        if (!StartsWith(view, prefix))
            continue;
        std::u16string_view name, text;
        CBaseElement* found = nullptr;
        if (SplitAtComma(view.substr(prefix.size()), name, text))
            found = mmi->FindElementByName(name);
        // A line without a comma leaves the element null, so it ends in the same notice as an
        // unknown name or an unsuitable recipient.
        if (found && client && IsPrivateRecipient(found))
            SendPrivate(found->GetUniqueID(), text);
        else
        {
            tick.reset();
            Notice(u"Msg not Sent!");
        }
        clear();
        return;
    }
    // 5
    if (StartsWith(view, u"/add "))
    {
        (void)mmi->FindElementByName(view.substr(5));
        return;
    }
    // Speech needs a sender. The line stays in the input box, so it is not lost.
    if (!client)
        return;
    // 7
    if (channel == DChatBox::c_UnitChannel)
    {
        const int32_t count = mmi->GetSelectionCount();
        // An empty selection has to stop here, since the count is the range for the random pick
        // below.
        if (count <= 0)
            return;
        // One selected unit, picked at random, speaks the line. It must be a unit of the player's
        // own; otherwise nothing is sent and the typed text stays.
        CUnitElement* unit = dynamic_cast<CUnitElement*>(mmi->GetSelected(int32_t(mmi->Random(uint32_t(count)))));
        if (unit && unit->IsElementOfType(CUnitElement::c_ElementType) && mmi->IsElementMine(unit))
        {
            (void)unit->SendUnitChatMsg(line.substr(0, c_UnitSpeechChars));
            clear();
        }
        return;
    }
    // 8
    if (channel >= 0 && channel <= 2)
    {
        // The channel is the index: 0 reaches everyone, 1 friends and 2 the system. The range test
        // above keeps it inside the array.
        const int32_t kinds[3] = {CChatMsg::ckEveryone, CChatMsg::ckFriends, CChatMsg::ckSystem};
        (void)CChatMsg::Send(client->GetUniqueID(), WorldElementID, kinds[channel], line);
        clear();
        return;
    }
    // 9
    if (channel >= 3 && channel < DChatBox::c_Channels)
    {
        // The remaining channels send a private line to the current element. With none chosen, the
        // typed text is kept so the player can choose one and send again.
        const TUniqueID current = mmi->GetCurrentElement();
        if (current == NullElementID)
            return;
        if (IsPrivateRecipient(dynamic_cast<CBaseElement*>(FindElementByID(current))))
            SendPrivate(current, line);
        else
        {
            // The lock is given up before the notice, as in the command branches above.
            tick.reset();
            Notice(u"Msg not Sent!");
        }
        clear();
    }
}
