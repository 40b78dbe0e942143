/*
 * Shows one player as a row with a highlight, a name and a diplomacy button. The row keeps the
 * player's id and a copy of the name, and looks the element up again whenever it needs it. A
 * record is stored first; the next repaint reads the live element and fills the child windows from
 * it. Mouse and button handlers take a tick hold before the lookup, then hand the player to the
 * interface handler's dialog, chat or map view.
 */
#include <cstdlib>
#include <optional>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/mmi/DChatBox.h"
#include "faceplate/mmi/DHeader.h"
#include "faceplate/mmi/DInfoDialog.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DTreeLine.h"
#include "faceplate/mmi/MMIUtilities.h"
#include "faceplate/mmi/controls/DButton.h"
#include "rulebook/framework/TContentElementType.h"

namespace
{
// Reads elements on the interface thread: the tick lock where there is a timer.
class TTickHold
{
public:
    // With no core globals or no timer the optional stays empty and the caller simply goes on
    // without a lock. Declare the hold before looking up an element, so that the lock covers the
    // pointer's whole use.
    TTickHold()
    {
        if (CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr)
            m_Scope.emplace(*timer, tlhNone);
    }

private:
    std::optional<CTickLockScope> m_Scope;
};
}  // namespace

// The leading :: in the body is needed: without it the call would find this member again and
// recurse without end.
int32_t DTreeLinePlayer::DiplomacyValueToLevel(int32_t value)
{
    return ::DiplomacyValueToLevel(value);
}

DTreeLinePlayer::DTreeLinePlayer() = default;

DTreeLinePlayer::~DTreeLinePlayer() = default;

bool DTreeLinePlayer::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    // The result reports only the row's own creation. Child windows that could not be made leave
    // null pointers, which the later code tests for.
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return made;
    const TGfxRect whole = GetRect();
    m_Highlight = mmi->CreateWndFromDat(u"Tree Highlight", this, 0);
    // Child coordinates start at the row's own corner, so only the size matters: a row from 10 to
    // 210 gives a right edge of 199.
    if (m_Highlight)
        (void)m_Highlight->SetRect(0, 0, whole.m_Right - whole.m_Left - 1, whole.m_Bottom - whole.m_Top, true);
    m_Diplomacy = dynamic_cast<DButton*>(mmi->CreateWndFromDat(u"Tree Line Player Diplomacy", this, 0));
    if (m_Diplomacy)
        m_Diplomacy->SetNotifyParent(true);
    m_NameLabel = mmi->CreateWndFromDat(u"Tree Line Player Name", this, 0);
    return made;
}

// Nothing is drawn from the record here apart from the help text; the children change at the next
// Invalidate.
void DTreeLinePlayer::SetPlayer(const TPlayerRecord& record)
{
    m_Player = record.m_Player;
    m_Name = record.m_Name;
    m_Key = record.m_Key;
    m_Value = record.m_Value;
    (void)SetHelpText(m_Name);
}

// Gives null for the null id, for an id that finds nothing and for an object of another type, so
// callers must test the result.
CBaseElement* DTreeLinePlayer::GetPlayer() const
{
    return m_Player == NullElementID ? nullptr : dynamic_cast<CBaseElement*>(FindElementByID(m_Player));
}

void DTreeLinePlayer::Invalidate()
{
    // The flag guards against re-entry: if changing a child below leads back here, the nested call
    // does only the plain repaint instead of starting a second fill.
    if (m_Filling || !DTreeLine::CanReadElements())
    {
        DWnd::Invalidate();
        return;
    }
    m_Filling = true;
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    CBaseElement* element = GetPlayer();
    auto* player = dynamic_cast<CMapLocatedElement*>(element);
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    if (player)
    {
        if (m_Highlight)
            (void)(mmi && mmi->GetCurrentElement() == m_Player ? m_Highlight->Show() : m_Highlight->Hide());
        int32_t b = 0, h = 0;
        CDiplomacy* diplomacy = CoreGlobals ? CoreGlobals->GetDiplomacy() : nullptr;
        // The client's own row skips the lookup and keeps both values at 0, so it has no gap to
        // blink for.
        if (client && player != static_cast<CMapLocatedElement*>(client))
        {
            // The two values run in opposite directions: b is the client's stance towards the
            // player, h is what the player proposes to the client. Without diplomacy both are -1,
            // which again leaves no gap.
            b = diplomacy ? diplomacy->FindHostility(*client, *player) : -1;
            h = diplomacy ? diplomacy->GetProposal(*player, *client) : -1;
        }
        m_ShownLevel = DiplomacyValueToLevel(b);
        if (m_Diplomacy)
        {
            const TTreeLineIcons& icons = m_Icons ? *m_Icons : TTreeLineIcons::Shared();
            const TGfxRect& rect = icons.m_Diplomacy[size_t(m_ShownLevel)];
            m_Diplomacy->SetTextures(mmi ? mmi->GetWindowTexture() : -1, &rect, &rect, &rect, &rect);
            // The size of the gap counts, not its sign: 30 against -20 gives 50 either way round.
            // The flag is rewritten on each fill, so repeated repaints switch it with the blink
            // tick.
            m_Diplomacy->SetFlag(DS_BLINKING, std::abs(h - b) >= c_BlinkDifference && DTreeLine::IsBlinkTick());
        }
        if (m_NameLabel)
            m_NameLabel->SetText(element->GetBaseName());
    }
    else if (m_NameLabel)
        m_NameLabel->SetText(m_Name);
    m_Filling = false;
    DWnd::Invalidate();
}

void DTreeLinePlayer::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    // The null test on the sender comes first because m_Diplomacy may itself be null, and two
    // nulls would compare equal.
    if (!mmi || !sender || sender != m_Diplomacy)
    {
        DWnd::OnNotify(sender, event, param);
        return;
    }
    const TTickHold tick;
    CBaseElement* player = GetPlayer();
    if (player && mmi->GetInfoDialog())
        (void)mmi->GetInfoDialog()->OpenFor(player, player, -1, 0, 0, 0);
}

bool DTreeLinePlayer::OnLButtonDown(uint32_t keys, int32_t x, int32_t y)
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return DWnd::OnLButtonDown(keys, x, y);
    const TTickHold tick;
    CBaseElement* player = GetPlayer();
    if (!player)
        return DWnd::OnLButtonDown(keys, x, y);
    // Whether the dialog is open is read before the current element changes; the last argument
    // below is true only while it is closed.
    const bool dialogOpen = mmi->GetInfoDialog() && mmi->GetInfoDialog()->IsOpen();
    mmi->SetCurrentElement(player, 0, !dialogOpen);
    DTreeLine::RefreshTreeWindow();
    return true;
}

bool DTreeLinePlayer::OnLButtonDblClk(uint32_t keys, int32_t x, int32_t y)
{
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return DWnd::OnLButtonDblClk(keys, x, y);
    const TTickHold tick;
    CBaseElement* player = GetPlayer();
    if (!player)
        return DWnd::OnLButtonDblClk(keys, x, y);
    const int32_t admin = mmi->GetAdminLevel();
    // The order decides for admins: at level 1 or 2 a city player opens a chat too, while other
    // users get the map centred on it.
    if (player->IsElementOfType(cetAvatarPlayer) || admin == 1 || admin == 2)
    {
        DHeader* header = mmi->GetHeader();
        if (DChatBox* chat = header ? header->GetChatBox() : nullptr)
            chat->OpenPrivateChat(player);
    }
    else if (player->IsElementOfType(cetCityPlayer))
        (void)mmi->CenterOnElement(m_Player);
    return true;
}
