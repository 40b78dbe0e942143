/*
 * Decides who may command a town hall, carries out a change of patron, and builds the requests
 * that a player sends about the city. A management sender turns its actor into the controlling
 * player, checks that player's control level, and hands a subtype with its payload to
 * SendManagementMsg. The senders change no city data themselves; ApplyCityMsg does that when the
 * effect message arrives. SetNewPatron and ClearPatron keep m_Patron in step with the patron ID
 * held by the city player, and SetNewPatron needs the city record to be present.
 */
#include <algorithm>
#include <cstring>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CAdminPlayerElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/messages/MsgHelpers.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/city/CControlPoint.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/city/TownHallServices.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CCityPlayer.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr const char* c_ContentStrings = "Strings/ContentStrings.dat";
constexpr size_t c_ContractChars = 4096;
constexpr int32_t c_AlliedBelow = 32;

bool IsAvatar(const CMapLocatedElement* element)
{
    return element && element->IsElementOfType(CAvatarPlayer::c_ElementType);
}

// The request is made in the name of whoever controls the actor, not of the actor itself. No actor
// gives null, which the senders' checks turn away.
CPlayerElement* ActingPlayer(const CBaseElement* actor)
{
    return actor ? ElementCast<CPlayerElement>(actor->GetController()) : nullptr;
}

const char* SharedText(bool shared) { return shared ? "Shared" : "Not shared"; }

}  // namespace

// ---- Queries ------------------------------------------------------------------------------

CTownHall::TControlLevel CTownHall::GetControlLevelForPlayer(const CPlayerElement* player)
{
    // Null yields clNone, so the senders may pass ActingPlayer's result straight in and
    // dereference it once the level is known to be something else.
    if (!player)
        return clNone;
    // Tested before the city data, so admins and the patron keep full control even when m_CityData
    // is null. The NullElementID test keeps a city without a patron from matching a player whose
    // ID is null too.
    if (player->IsElementOfType(CAdminPlayerElement::c_ElementType) ||
        (m_Patron != NullElementID && player->GetUniqueID() == m_Patron))
        return clFull;
    CMapLocatedElement* city = GetController();
    if (!m_CityData || !Data().m_SharedControl || !city)
        return clNone;
    // The relation is read, not changed.
    const int32_t relation = const_cast<CPlayerElement*>(player)->GetHostilityTo(*city);
    // Sharing needs exactly this relation; a lower or a higher hostility gives clNone.
    return relation == c_SharedControlRelation ? clShared : clNone;
}

// Looks at direct children only and compares the player's hostility to each holder with a limit: 0
// for the strict count, 31 for the allied one. The allied count therefore includes the strict one:
// holders at hostility 0, 20 and 40 give 1 without allies and 2 with them.
int CTownHall::GetNumberOfSiezedControlPoints(const CPlayerElement* player, bool allies)
{
    if (!player)
        return 0;
    const int32_t limit = allies ? c_AlliedBelow - 1 : 0;
    int count = 0;
    for (CBTreeElement* child = GetFirstChild(); child; child = child->GetNextSibling())
    {
        const auto* point = ElementCast<CBaseElement>(child);
        if (!point || !point->IsElementOfType(CControlPoint::c_ElementType))
            continue;
        CMapLocatedElement* holder = point->GetController();
        // A point without a holder, or held by something other than an avatar, counts towards
        // neither total.
        if (!IsAvatar(holder))
            continue;
        count += const_cast<CPlayerElement*>(player)->GetHostilityTo(*holder) <= limit ? 1 : 0;
    }
    return count;
}

bool CTownHall::CanTakePatronship(const CPlayerElement* player)
{
    if (!player)
        return false;
    // The avatar's own CanTakeCity test applies to avatars only; other kinds of player go straight
    // to the control points.
    if (IsAvatar(player))
    {
        auto* avatar = dynamic_cast<CAvatarPlayer*>(const_cast<CPlayerElement*>(player));
        if (!avatar || !avatar->CanTakeCity())
            return false;
    }
    // Both thresholds must be met. As the allied count is never below the strict one, the second
    // test decides only when s_MinAlliedControlPoints is the larger number.
    return GetNumberOfSiezedControlPoints(player, false) >= s_MinControlPoints &&
           GetNumberOfSiezedControlPoints(player, true) >= s_MinAlliedControlPoints;
}

// Null does not prove that m_Patron is empty: the ID may name an element that is not found or is
// no avatar, such as the dummy SetNewPatron makes. Use the ID to ask whether there is a patron.
CPlayerElement* CTownHall::GetPatron()
{
    CEngineElement* patron = FindElementByID(m_Patron);
    return patron && patron->IsElementOfType(CAvatarPlayer::c_ElementType) ? ElementCast<CPlayerElement>(patron)
                                                                           : nullptr;
}

CCityPlayer* CTownHall::GetCityPlayer()
{
    CMapLocatedElement* controller = GetController();
    return controller && controller->IsElementOfType(CCityPlayer::c_ElementType)
               ? dynamic_cast<CCityPlayer*>(controller)
               : nullptr;
}

// ---- Patronship ---------------------------------------------------------------------------

void CTownHall::ClearControlPoints(TUniqueID player)
{
    // Points go back to the hall's controller, not to the hall, so without a controller nothing is
    // released.
    const TUniqueID city = GetController() ? GetController()->GetUniqueID() : NullElementID;
    if (player == NullElementID || city == NullElementID)
        return;
    for (CBTreeElement* child = GetFirstChild(); child; child = child->GetNextSibling())
    {
        auto* point = dynamic_cast<CControlPoint*>(child);
        if (!point || !point->IsElementOfType(CControlPoint::c_ElementType) || !point->GetController() ||
            point->GetController()->GetUniqueID() != player)
            continue;
        CElementLock held(*point);
        point->OverrideControllingPlayer(city);
    }
}

// Only the two patron IDs are reset. The account and the upgrade mask stay in the record until
// something else writes them, as SetNewPatron does.
void CTownHall::ClearPatron(bool)
{
    if (m_Patron != NullElementID)
        if (CCityPlayer* city = GetCityPlayer())
            city->SetPatronId(NullElementID);
    m_Patron = NullElementID;
}

void CTownHall::SetNewPatron(const TUniqueID& patron, int32_t account, uint32_t mask)
{
    TCityDataRecord& r = Data();
    // A negative old account is only reported; the new value replaces it below.
    if (r.m_PatronAccount < 0)
        LogRecoverable(lmContentCity, "town hall %I64X held a patron account of %d before its new patron\n",
                       GetUniqueID(), r.m_PatronAccount);
    // Must run while m_Patron still holds the old ID, because ClearPatron tells the city player
    // only if there was a patron.
    ClearPatron(false);
    m_Patron = patron;
    r.m_PatronAccount = account;
    r.m_UpgradeMask = mask;
    // Looked up before a dummy can be made, so for a patron created here `known` stays null and
    // neither the announcement nor the complaint below runs.
    CEngineElement* known = FindElementByID(patron);
    // Made before the link so that its count of cities is raised with the others'.
    if (!known && patron != NullElementID)
        if (CConnectionManagerElement* root = CoreGlobals ? CoreGlobals->GetGlobalRoot() : nullptr)
            (void)root->CreateDummyPlayer(patron);
    if (CCityPlayer* city = GetCityPlayer())
        city->SetPatronId(patron);
    // A dummy is not an avatar until the server's data arrives: nothing to tell yet.
    auto* avatar = known && known->IsElementOfType(CAvatarPlayer::c_ElementType) ? ElementCast<CPlayerElement>(known)
                                                                                 : nullptr;
    if (avatar)
        AnnouncePatron(*avatar);
    else if (known)
        LogRecoverable(lmContentCity, "new patron %I64X of town hall %I64X is no avatar player\n", patron,
                       GetUniqueID());
    GLog(lmContentCity, lsMinor, "new Patron set to player %I64X with starting account %d\n", patron, account);
}

void CTownHall::AnnouncePatron(CPlayerElement& patron)
{
    if (!CoreGlobals)
        return;
    CCityPlayer* city = GetCityPlayer();
    const std::u16string cityName = city ? city->GetName() : std::u16string();
    const std::u16string patronName = patron.GetName();
    const std::u16string format = CoreGlobals->GetStringFromStringTable("GENERAL", "SetContract", u"", c_ContentStrings);
    // One character more than the limit leaves room for the terminator: 4096 of text in a buffer
    // of 4097. The resize below then cuts the string back to the length really written.
    std::u16string text(c_ContractChars + 1, u'\0');
    (void)SNPrintfW(text.data(), c_ContractChars + 1, format.c_str(), cityName, patronName);
    // Cut at the limit, the text stays terminated.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    MMIShout(nullptr, text, false, true, c_ContractShoutMs, -1);
}

// ---- Senders ------------------------------------------------------------------------------

void CTownHall::SendManagementMsg(const CPlayerElement& player, int32_t subtype, const uint8_t* data, size_t size)
{
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + c_ManagementBody, c_UpdateCityManagementMsg, 1);
    if (!msg)
        return;
    // Cleared first because most subtypes fill only part of the payload: an upgrade writes four of
    // its seven bytes, a sharing flag one, and the rest go out as zero.
    std::memset(msg->GetBody(), 0, c_ManagementBody);
    SetTargetElementID(*msg, player.GetUniqueID());
    CByteWriter writer(msg->GetBody(), c_ManagementBody);
    (void)WriteUniqueID(writer, GetUniqueID());
    (void)writer.WriteI32(subtype);
    // The writer's results are ignored, so the caller must keep `size` within what is left of the
    // body after the ID and the subtype.
    for (size_t i = 0; i < size; ++i)
        (void)writer.WriteU8(data[i]);
    (void)CMsg_Send(msg, 1);
}

void CTownHall::SendUpdateDevelopmentDistMsg(const CBaseElement* actor, const unsigned char distribution[7])
{
    const CPlayerElement* player = ActingPlayer(actor);
    // The array parameter is really a pointer and its length is not checked: the caller must
    // supply c_DevelTypes readable bytes.
    if (distribution && GetControlLevelForPlayer(player) != clNone)
        SendManagementMsg(*player, 0, distribution, TCityDataRecord::c_DevelTypes);
}

void CTownHall::SendUpdateRaceDistMsg(const CBaseElement* actor, const unsigned char distribution[7])
{
    const CPlayerElement* player = ActingPlayer(actor);
    if (distribution && GetControlLevelForPlayer(player) != clNone)
        SendManagementMsg(*player, 1, distribution, TCityDataRecord::c_NumOfRaces);
}

void CTownHall::SendRaiseLevelMsg(const CBaseElement* actor)
{
    const CPlayerElement* player = ActingPlayer(actor);
    if (GetControlLevelForPlayer(player) != clNone && CanRaiseLevel())
        SendManagementMsg(*player, 2, nullptr, 0);
}

void CTownHall::SendWithdrawlMsg(const CBaseElement* actor)
{
    const CPlayerElement* player = ActingPlayer(actor);
    if (GetControlLevelForPlayer(player) != clNone)
        SendManagementMsg(*player, 3, nullptr, 0);
}

void CTownHall::SendUpgradeCityMsg(const CBaseElement* actor, TUpgradeType type)
{
    const CPlayerElement* player = ActingPlayer(actor);
    // A type at its top (-1) still goes: the server has the last word.
    if (GetControlLevelForPlayer(player) == clNone || CanUpgrade(type) == 0)
        return;
    // The type travels as the first four payload bytes, from which ApplyCityMsg puts it together
    // again.
    uint8_t data[4];
    CByteWriter writer(data, sizeof(data));
    (void)writer.WriteI32(type);
    SendManagementMsg(*player, 4, data, sizeof(data));
}

void CTownHall::SendShareControlMsg(const CBaseElement* actor, bool shared)
{
    const CPlayerElement* player = ActingPlayer(actor);
    // Unlike the other management requests this one needs clFull, so a player who has control only
    // through sharing cannot switch the sharing.
    if (GetControlLevelForPlayer(player) != clFull)
        return;
    GLog(lmContentCity, lsMinor, "Sending Shared Control Message %s\n", SharedText(shared));
    const uint8_t flag = shared ? 1 : 0;
    SendManagementMsg(*player, 5, &flag, 1);
}

void CTownHall::SendTakePatronshipMsg(const CBaseElement* actor)
{
    CPlayerElement* player = ActingPlayer(actor);
    // No control level is asked for, since the player is not the patron yet. IsAvatar also turns
    // away null, which makes the later dereference valid.
    if (!IsAvatar(player))
        return;
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + c_TakePatronshipBody, c_TakePatronshipMsg, 1);
    if (!msg)
        return;
    std::memset(msg->GetBody(), 0, c_TakePatronshipBody);
    SetTargetElementID(*msg, player->GetUniqueID());
    CByteWriter writer(msg->GetBody(), c_TakePatronshipBody);
    (void)WriteUniqueID(writer, GetUniqueID());
    (void)writer.WriteU8(c_TakePatronshipFlag);
    (void)CMsg_Send(msg, 1);
}
