/*
 * Sends the avatar's commands and carries out the messages that come back for it. ActivatePower
 * only checks a power and sends a request; the power works, and its flux and cooldown are charged,
 * when HandleMessage gets the perform order. HandleMessage sorts by message id, and handlers check
 * the body length before they read at fixed offsets. A message that names an avatar may mean
 * another one than the receiver, so AddressedAvatar looks it up. ProcessTick runs the cooldown
 * down and refills flux, and CollectCountyPlayers lists the counties where the avatar has
 * elements.
 */
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "rulebook/city/CTownHall.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/map/CMapLocation.h"
#include "bedrock/messages/MsgHelpers.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/place/CMineralElement.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/place/CSanctuary.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/players/CAvatarPlayerExtraData.h"
#include "rulebook/players/CContentPlayer.h"
#include "rulebook/players/SubTreeWalk.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/skills/SkillMessages.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CHeroUnit.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/world/CRegionalSystem.h"
#include "rulebook/world/CSunElement.h"
#include "wirebus/CMsg.h"

namespace
{
const char* c_ContentStrings = "Strings/ContentStrings.dat";
constexpr uint32_t c_ShoutMs = 5000;
constexpr int32_t c_White = static_cast<int32_t>(0xFFFFFFFFu);
constexpr uint32_t c_BoughtSound = 29;
// The longest pick-up text in characters; the buffer gets one more for the terminator.
constexpr size_t c_PickedUpChars = 4096;
// A chat signal is passed on only if the hostility value found for the player is at least this.
constexpr int32_t c_MinRelayHostility = 32;
constexpr uint32_t c_RelayedKind = 5;

enum TAvatarMsgId : uint16_t
{
    amChatSignal = 134,
    amActivatePowerOnElement = 276,
    amActivatePowerOnAbsPos = 277,
    amTownHallTakePatronship = 293,
    amUpdateCityManagement = 295,
    amProduceMarker = 298,
    amBuyElement = 299,
    amReleaseUnits = 300,
    amReleaseUnitEffect = 301,
    amAddMFU = 302,
    amAddKarma = 303,
    amCeaseHostilitiesEffect = 304,
    amBankAccount = 305,
};

// The chat body adds up as three ids of 8 bytes, the kind of 4, two single bytes and two locations
// of 16: 24 + 4 + 2 + 32 = 62.
constexpr uint16_t c_ChatSignalBody = 62;
constexpr uint16_t c_PowerOnElementBody = 12;
constexpr uint16_t c_PowerOnAbsPosBody = 20;
constexpr uint16_t c_ProduceMarkerBody = 16;
constexpr uint16_t c_ReleaseUnitsBody = 32;

uint32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? timer->GetCurrentTimeTick() : 0;
}

// Makes a command whose header targets this avatar. The result is null when no message could be
// made, and the senders have to test for that before writing the body.
CMsg* NewAvatarCommand(uint16_t id, uint16_t body, const TUniqueID& self)
{
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + body, id, 1);
    if (!msg)
        return nullptr;
    SetTargetElementID(*CheckNullElementID(msg), self);
    return msg;
}

// Writes 16 bytes: the id of the map element and the two coordinates. A location without a map
// element is sent with NullElementID.
void WriteLocation(CByteWriter& writer, const CMapLocation& where)
{
    const auto* map = dynamic_cast<const CEngineElement*>(where.Map);
    WriteUniqueID(writer, map ? map->GetUniqueID() : NullElementID);
    writer.WriteI32(where.x);
    writer.WriteI32(where.y);
}

// The power a message names with its strength: a defined power and at most strength 15, else
// a line and null.
CAvatarPower* NamedPower(const CMsg& msg, uint8_t index, uint8_t strength)
{
    CSkillSystem* skills = CAvatarPlayer::map_SkillSystem;
    // The index comes straight from a message, so it is compared with the number of powers before
    // it is used for the lookup.
    CAvatarPower* power = skills && index < skills->GetNumOfPowers() ? skills->GetAvatarPower(index) : nullptr;
    if (!power)
    {
        LogRecoverable(lmContent, "message %d names power %d, beyond the %d defined; dropped\n",
                       static_cast<int32_t>(msg.GetType()), static_cast<int32_t>(index),
                       skills ? static_cast<int32_t>(skills->GetNumOfPowers()) : 0);
        return nullptr;
    }
    if (strength > _MAX_SKILL_STRENGTH_)
    {
        LogRecoverable(lmContent, "message %d names power strength %d, above %d; dropped\n",
                       static_cast<int32_t>(msg.GetType()), static_cast<int32_t>(strength), _MAX_SKILL_STRENGTH_);
        return nullptr;
    }
    return power;
}

}  // namespace

// Powers --------------------------------------------------------------------------------

bool CAvatarPlayer::SpendFlux(int16_t amount)
{
    const int32_t flux = GetFlux();
    if (flux < amount)
        return false;
    SetFlux(static_cast<int16_t>(std::clamp<int32_t>(flux - amount, 0, 32767)));
    return true;
}

CAvatarPower* CAvatarPlayer::GetPowerSkill(int32_t slot)
{
    const uint8_t index = GetPowerIndex(slot);
    // Index 0 marks an empty slot, so it gives null just like an index beyond the defined powers.
    if (!map_SkillSystem || index == 0 || index >= map_SkillSystem->GetNumOfPowers())
        return nullptr;
    return map_SkillSystem->GetAvatarPower(index);
}

// Checks the slot, the owner types and the power's own conditions, then sends a request. True
// means that the request was sent, not that the power has worked; flux and cooldown are untouched
// here.
bool CAvatarPlayer::ActivatePower(int32_t slot, const CVariant& target)
{
    // The AI or the interface names the slot: one beyond the avatar's powers is refused.
    CAvatarPower* power = IsPowerSlot(slot) ? GetPowerSkill(slot) : nullptr;
    if (!power)
    {
        GLog(lmContent, lsMinor, "Avatar %I64X has no power in slot %d; not activated\n", GetUniqueID(), slot);
        return false;
    }
    // The avatar must be of the power's valid owner type and must not be of its invalid one, which
    // can shut out a narrower type within the valid one.
    if (!IsElementOfType(static_cast<uint8_t>(power->m_ValidOwner)) ||
        IsElementOfType(static_cast<uint8_t>(power->m_InvalidOwner)))
        return false;
    if (power->CanActivate(*this, GetPowerStrength(slot), target) != srAllowed)
        return false;
    CMsg* msg = nullptr;
    // The kind of target picks the message: a position travels as a 16-byte location, an element
    // as its 8-byte id. Other kinds are refused before anything is sent.
    if (target.GetType() == alvtPosition)
    {
        msg = NewAvatarCommand(amActivatePowerOnAbsPos, c_PowerOnAbsPosBody, GetUniqueID());
        if (!msg)
            return false;
        CByteWriter writer(msg->GetBody(), c_PowerOnAbsPosBody);
        WriteLocation(writer, target.GetPosition());
        // The request names the slot, whereas the perform order that HandleMessage reads names the
        // power index and its strength.
        writer.WriteU8(static_cast<uint8_t>(slot));
    }
    else if (target.GetType() == alvtElement)
    {
        msg = NewAvatarCommand(amActivatePowerOnElement, c_PowerOnElementBody, GetUniqueID());
        if (!msg)
            return false;
        CByteWriter writer(msg->GetBody(), c_PowerOnElementBody);
        const CMapLocatedElement* element = target.GetElement();
        WriteUniqueID(writer, element ? element->GetUniqueID() : NullElementID);
        writer.WriteU8(static_cast<uint8_t>(slot));
    }
    else
        return false;
    (void)CMsg_Send(msg, 0);
    return true;
}

// Turns a power verb into a slot by its distance from the first one, so c_FirstPowerVerb + 2 means
// slot 2. Other verbs go to the base class.
bool CAvatarPlayer::TranslateToLowLevel()
{
    TAIVariable& order = GetAIVariable(0);
    if (order.m_Verb < c_FirstPowerVerb || order.m_Verb > c_LastPowerVerb)
        return CContentPlayer::TranslateToLowLevel();
    (void)ActivatePower(order.m_Verb - c_FirstPowerVerb, order.m_Value);
    // The order is cleared even if the power was refused, so the same order is not tried again on
    // the next pass.
    order.m_Verb = AI_VERB_NONE;
    return true;
}

// Senders -------------------------------------------------------------------------------

bool CAvatarPlayer::SendChatSignal(const TUniqueID& player, const CMapLocation& first, const CMapLocation& second,
                                   int32_t kind)
{
    CMsg* msg = NewAvatarCommand(amChatSignal, c_ChatSignalBody, GetUniqueID());
    if (!msg)
        return true;
    CByteWriter writer(msg->GetBody(), c_ChatSignalBody);
    WriteUniqueID(writer, GetUniqueID());
    WriteUniqueID(writer, player);
    writer.WriteI32(kind);
    // Mode 0 lies outside the modes 2 to 5 that HandleChatSignal passes on.
    writer.WriteU8(0);
    writer.WriteU8(1);
    WriteLocation(writer, first);
    WriteLocation(writer, second);
    WriteUniqueID(writer, NullElementID);
    (void)CMsg_Send(msg, 1);
    return true;
}

bool CAvatarPlayer::SendReleaseUnitsMsg(int32_t a, int32_t b, int32_t c, int32_t d)
{
    CMsg* msg = NewAvatarCommand(amReleaseUnits, c_ReleaseUnitsBody, GetUniqueID());
    if (!msg)
        return true;
    CByteWriter writer(msg->GetBody(), c_ReleaseUnitsBody);
    // The values go out in the order of the parameters and fill the first 16 bytes of the body.
    for (int32_t value : {a, b, c, d})
        writer.WriteI32(value);
    (void)CMsg_Send(msg, 1);
    return true;
}

bool CAvatarPlayer::SendProduceMarkerMsg(CEngineElement* element, int32_t a, int32_t b)
{
    CMsg* msg = NewAvatarCommand(amProduceMarker, c_ProduceMarkerBody, GetUniqueID());
    if (!msg)
        return true;
    CByteWriter writer(msg->GetBody(), c_ProduceMarkerBody);
    // A null element is allowed and is sent as NullElementID.
    WriteUniqueID(writer, element ? element->GetUniqueID() : NullElementID);
    writer.WriteI32(a);
    writer.WriteI32(b);
    (void)CMsg_Send(msg, 0);
    return true;
}

// Messages ------------------------------------------------------------------------------

CAvatarPlayer* CAvatarPlayer::AddressedAvatar(CMsg& msg, size_t needed)
{
    if (!BodyHolds(msg, needed, lmContent, GetUniqueID()))
        return nullptr;
    TUniqueID id;
    if (!ReadSkillMsgID(msg, 0, id))
        return nullptr;
    CEngineElement* element = FindElementByID(id);
    // The type is tested before the cast, because the id may belong to an element of another kind.
    auto* avatar = element && element->IsElementOfType(c_ElementType) ? dynamic_cast<CAvatarPlayer*>(element) : nullptr;
    if (!avatar)
        LogRecoverable(lmContent, "message %d names %I64X, which is no avatar; dropped\n",
                       static_cast<int32_t>(msg.GetType()), id);
    return avatar;
}

bool CAvatarPlayer::HandleMessage(CMsg* msg)
{
    // A null message gets id 0 here, so the pointer is not followed to choose the case.
    const uint16_t id = msg ? msg->GetType() : 0;
    switch (id)
    {
    case amChatSignal:
        return HandleChatSignal(*msg);
    // These are the requests that ActivatePower sends; when one arrives here it is taken without
    // action, as the work is done on the perform orders below.
    case amActivatePowerOnElement:
    case amActivatePowerOnAbsPos:
        return true;
    case amReleaseUnits:
        GLog(lmContent, lsDebug, "Received message to to Free units\n");
        return true;
    case amTownHallTakePatronship:
    case amUpdateCityManagement:
        return CTownHall::HandleAvatarCityMsg(*msg, *this);
    case amProduceMarker:
        GLog(lmContent, lsDebug, "(%d)Received message Produce an AI Marker %I64X (hope it will)\n",
             static_cast<int32_t>(CurrentTick()), GetUniqueID());
        return true;
    case amBuyElement:
        return HandleBuyElement(*msg);
    case amReleaseUnitEffect:
        return HandleReleaseUnitEffect(*msg);
    case amAddMFU:
    {
        GLog(lmContent, lsDebug, "Received message to add MFU\n");
        // The 12 bytes are the avatar's id and the 4-byte amount behind it.
        CAvatarPlayer* avatar = AddressedAvatar(*msg, 12);
        if (!avatar)
            return true;
        CByteReader reader(msg->GetBody() + 8, 4);
        int32_t amount = 0;
        reader.ReadI32(amount);
        const std::u16string format =
            CoreGlobals ? CoreGlobals->GetStringFromStringTable("ITEMS", "PickedUp", u"", c_ContentStrings) : u"";
        CMarketSystem* market = ContentGlobals ? ContentGlobals->GetMarketSystem() : nullptr;
        const std::u16string money = market ? market->GetMFUName() : u"";
        std::u16string text(c_PickedUpChars + 1, u'\0');
        const int written = SNPrintfW(text.data(), c_PickedUpChars, format.c_str(), amount, money.c_str());
        // The length is limited on both sides: a negative result of the formatting gives an empty
        // text, and a result longer than the buffer is cut to 4096.
        text.resize(static_cast<size_t>(std::clamp(written, 0, static_cast<int>(c_PickedUpChars))));
        avatar->MMIShout(text, true, true, c_ShoutMs, c_White);
        // AddMFU may cut the sum at the maximum, while the shout above shows the amount as it was
        // sent.
        avatar->AddMFU(amount);
        return true;
    }
    case amAddKarma:
    {
        GLog(lmContent, lsDebug, "Received message to add Karma\n");
        CAvatarPlayer* avatar = AddressedAvatar(*msg, 12);
        if (!avatar)
            return true;
        CByteReader reader(msg->GetBody() + 8, 4);
        int32_t amount = 0;
        reader.ReadI32(amount);
        avatar->AddKarma(amount);
        return true;
    }
    case amCeaseHostilitiesEffect:
        return HandleCeaseHostilities(*msg);
    case amBankAccount:
        return HandleBankAccount(*msg);
    case smPerformPowerOnElement:
    case smPerformPowerOnAbsPosition:
    {
        // The two orders keep the power index at different offsets, because a position is longer
        // than an element id; the strength is the byte right after it in both.
        const size_t at = id == smPerformPowerOnElement ? SkillMsg::c_PowerElementIndex : SkillMsg::c_PowerPositionIndex;
        uint8_t index = 0, strength = 0;
        if (!ReadSkillMsgByte(*msg, at, index) || !ReadSkillMsgByte(*msg, at + 1, strength))
            return true;
        GLog(lmContent, lsDebug,
             id == smPerformPowerOnElement ? "Avatar%I64X got order to Perform Power index:%d,Strength:%d\n"
                                           : "Avatar%I64X got order to Perform Power on abs pos('BS') index:%d,Strength:%d\n",
             GetUniqueID(), static_cast<int32_t>(index), static_cast<int32_t>(strength));
        CAvatarPower* power = NamedPower(*msg, index, strength);
        // The power has to work before it is charged: if PerformPower returns false, neither flux
        // nor cooldown changes.
        if (power && power->PerformPower(*this, *msg))
        {
            (void)SpendFlux(static_cast<int16_t>(power->GetSunpower()));
            // The cooldown is a byte that ProcessTick lowers by one per tick, so a value of 10
            // blocks promotion for ten ticks.
            SetPowerCooldown(static_cast<uint8_t>(power->GetCooldown() & 0xFF));
        }
        return true;
    }
    case smPowerEffect:
    {
        TUniqueID affected;
        uint8_t index = 0, strength = 0;
        if (!ReadSkillMsgID(*msg, 0, affected) || !ReadSkillMsgByte(*msg, SkillMsg::c_PowerElementIndex, index) ||
            !ReadSkillMsgByte(*msg, SkillMsg::c_PowerElementIndex + 1, strength))
            return true;
        GLog(lmContent, lsDebug, "Avatar %I64X recieved BS area power effect on element %I64X (BS) %d\n", GetUniqueID(),
             affected, static_cast<int32_t>(index));
        // The effect of a power is applied without any charge; flux and cooldown belong to the
        // perform order above.
        if (CAvatarPower* power = NamedPower(*msg, index, strength))
            (void)power->OnPowerEffect(*this, *msg);
        return true;
    }
    default:
        return CContentPlayer::HandleMessage(msg);
    }
}

bool CAvatarPlayer::HandleChatSignal(CMsg& msg)
{
    if (!BodyHolds(msg, c_ChatSignalBody, lmContent, GetUniqueID()))
        return true;
    const uint8_t* body = msg.GetBody();
    TUniqueID addressee, relay;
    (void)ReadSkillMsgID(msg, 8, addressee);
    (void)ReadSkillMsgID(msg, 54, relay);
    // A signal with a serial that is addressed to this very avatar goes no further: it is neither
    // passed on nor shown.
    if (msg.GetSerial() != 0 && addressee.SamePartsAs(GetUniqueID()))
        return true;
    const uint8_t mode = body[20];
    const bool relayed = body[21] != 0;
    // The relay flag picks which bit of m_ChatFilter has to be set for the signal to be passed on.
    const int16_t wanted = relayed ? c_RelayedChat : c_DirectChat;
    if (mode >= 2 && mode <= 5 && (m_ChatFilter & wanted) != 0)
    {
        auto* player = dynamic_cast<CMapLocatedElement*>(FindElementByID(relay));
        if (player && player->IsElementOfType(eetPlayer))
        {
            CDiplomacy* diplomacy = CoreGlobals ? CoreGlobals->GetDiplomacy() : nullptr;
            // The avatar itself counts as 0 and missing diplomacy as -1. Both lie below the
            // threshold of 32, so neither leads to a relay.
            const int32_t relation = player == this ? 0 : diplomacy ? diplomacy->FindHostility(*this, *player)
                                                                    : -1;
            if (relation >= c_MinRelayHostility)
                if (CMsg* copy = CMsg_new(CMsg::c_HeaderSize + msg.GetMaxDataLen(), msg.GetType(), 1))
                {
                    CopyFrom(copy, &msg);
                    CByteWriter writer(copy->GetBody(), copy->GetDataLen());
                    // The copy names this avatar as its sender. The seek to 16 steps over the
                    // addressee, which stays as received, and the kind behind it is replaced.
                    WriteUniqueID(writer, GetUniqueID());
                    (void)writer.Seek(16);
                    writer.WriteU32(c_RelayedKind);
                    // This sets the mode at offset 20 to 1. As only modes 2 to 5 are passed on, a
                    // receiver does not relay the copy again and the signal cannot circle.
                    writer.WriteU8(1);
                    (void)CMsg_Send(copy, 1);
                }
        }
    }
    // The interface thread frees the copy it is handed.
    if (CMsg* copy = CMsg_new(CMsg::c_HeaderSize + msg.GetMaxDataLen(), msg.GetType(), 1))
    {
        CopyFrom(copy, &msg);
        // The copy changes hands only if the post succeeds; otherwise nobody else will free it, so
        // it is deleted here.
        if (!MMIPostMessage(mmcChatSignal, reinterpret_cast<TMMIParam>(copy), 1))
            CMsg_delete(copy);
    }
    return true;
}

bool CAvatarPlayer::HandleBuyElement(CMsg& msg)
{
    GLog(lmContent, lsDebug, "Received message to buy element\n");
    // The body needs 34 bytes: the avatar's id at the start, the type at 28, the subtype at 29 and
    // the 4-byte price at 30.
    CAvatarPlayer* avatar = AddressedAvatar(msg, 34);
    if (!avatar)
        return true;
    GLog(lmContent, lsDebug5, "Avtar %I64X Received HandleBuyElementMsg\n", avatar->GetUniqueID());
    CByteReader reader(msg.GetBody() + 28, 6);
    uint8_t type = 0, subType = 0;
    int32_t price = 0;
    reader.ReadU8(type);
    reader.ReadU8(subType);
    reader.ReadI32(price);
    // Only a price from 1 up to the avatar's money goes on. A price of 0 or less has to stop here,
    // since SpendMFU would accept it and a negative one would raise the money.
    if (price <= 0 || price > avatar->GetMFU())
        return false;
    const bool spent = avatar->SpendMFU(price);
    QV_ASSERT_TEXT(spent, "Money validated before how did this happen??", lmContent);
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // The subtype is compared with the number of prototypes before the lookup. An unknown type
    // gives a null prototype, which still goes with the sound; the money has been spent by then.
    CEngineElement* prototype = types && types->IsRegistered(type) && subType < types->GetNumOfPrototypes(type)
                                    ? types->GetPrototype(type, subType)
                                    : nullptr;
    (void)MMIPostMessage(mmcElementSound, c_BoughtSound, reinterpret_cast<TMMIParam>(prototype));
    avatar->MMIShout(CoreGlobals->GetStringFromStringTable("GENERAL", "NewUnits", u"", c_ContentStrings), false, false,
                     c_ShoutMs, c_White);
    return true;
}

// Lets a unit out of the sanctuary or mineral it stands in. The unit's id is read at 8 and the
// exit location at 16, which ends at byte 32, the length checked first.
bool CAvatarPlayer::HandleReleaseUnitEffect(CMsg& msg)
{
    GLog(lmContent, lsDebug, "avatar %I64X received effect message to release units from sanctuary\n", GetUniqueID());
    if (!BodyHolds(msg, c_ReleaseUnitsBody, lmContent, GetUniqueID()))
        return true;
    TUniqueID unitID;
    CMapLocation where;
    if (!ReadSkillMsgID(msg, 8, unitID) || !ReadSkillMsgLocation(msg, 16, where))
        return true;
    auto* unit = dynamic_cast<CUnitElement*>(FindElementByID(unitID));
    if (!unit || !unit->IsElementOfType(CUnitElement::c_ElementType))
    {
        LogRecoverable(lmContent, "release of %I64X, which is no unit; dropped\n", unitID);
        return true;
    }
    // The place is taken from the unit's own position and not from the message, so a unit that has
    // already left is reported and dropped.
    auto* place = dynamic_cast<CEngineElement*>(unit->GetPosition().Map);
    if (!place || !(place->IsElementOfType(CSanctuary::c_ElementType) ||
                    place->IsElementOfType(CMineralElement::c_ElementType)))
    {
        LogRecoverable(lmContent, "release of unit %I64X, which stands in no sanctuary or mineral; dropped\n", unitID);
        return true;
    }
    auto* exit = ElementCast<CPlaceElement>(place);
    if (!exit)
    {
        LogRecoverable(lmContent, "release of unit %I64X from %I64X, which is no place; dropped\n", unitID,
                       place->GetUniqueID());
        return true;
    }
    (void)exit->OnUnitLeave(*unit, where);
    return true;
}

// Both the fighter, at offset 0, and the content player, at 8, must exist. The player is only
// checked; what changes is the fighter's walk loop.
bool CAvatarPlayer::HandleCeaseHostilities(CMsg& msg)
{
    if (!BodyHolds(msg, 16, lmContent, GetUniqueID()))
        return true;
    TUniqueID fighterID, playerID;
    (void)ReadSkillMsgID(msg, 0, fighterID);
    (void)ReadSkillMsgID(msg, 8, playerID);
    auto* fighter = ElementCast<CFightingElement>(FindElementByID(fighterID));
    CEngineElement* player = FindElementByID(playerID);
    if (!fighter || !player || !player->IsElementOfType(CContentPlayer::c_ElementType))
    {
        LogRecoverable(lmContent, "cease hostilities of %I64X against %I64X names no fighter or no content player; dropped\n",
                       fighterID, playerID);
        return true;
    }
    // The fighter is locked while its walk loop is reset, and the lock lasts until the return.
    CElementLock held(*fighter);
    fighter->ResetWalkLoop();
    return true;
}

// Opens an account for a county and deposits the first amount. The 25 bytes are the avatar's id at
// 0, one byte that is not read at 8, the kind at 9, the county at 13 and the amount at 21.
bool CAvatarPlayer::HandleBankAccount(CMsg& msg)
{
    if (!BodyHolds(msg, 25, lmContent, GetUniqueID()))
        return true;
    CByteReader reader(msg.GetBody() + 9, 16);
    uint32_t kind = 0;
    TUniqueID county;
    int32_t amount = 0;
    reader.ReadU32(kind);
    ReadUniqueID(reader, county);
    reader.ReadI32(amount);
    GLog(lmContent, lsDebug, "Received bank account message %d\n", static_cast<int32_t>(kind));
    CAvatarPlayer* avatar = AddressedAvatar(msg, 25);
    if (!avatar)
        return true;
    CAvatarPlayerExtraData* extra = avatar->GetExtraData();
    if (!extra || !extra->IsElementOfType(CAvatarPlayerExtraData::c_ElementType))
    {
        LogRecoverable(lmContent, "bank account message for avatar %I64X, which has no extra data; dropped\n",
                       avatar->GetUniqueID());
        return true;
    }
    // Only kind 0 opens an account; other kinds are taken without any change.
    if (kind != 0)
        return true;
    county = TUniqueID::FromParts(county.GetLowPart(), county.GetHighPart());
    // A repeated message does not deposit again: the account keeps its balance and its two stored
    // values.
    if (extra->HasAccount(county))
    {
        GLog(lmContent, lsMinor, "Avatar %I64X already has an account for county %I64X; the account is kept\n",
             avatar->GetUniqueID(), county);
        return true;
    }
    const uint8_t* image = msg.GetImage();
    // The two stored values come from the message header, 8 bytes from the source server field on,
    // and not from the body.
    CByteReader header(image + CMsg::c_OffSourceServer, 8);
    int32_t first = 0, second = 0;
    header.ReadI32(first);
    header.ReadI32(second);
    // The account has to exist before the deposit, because AddToAccount asserts that it finds one.
    // If the account is refused, the amount is dropped with it.
    if (extra->AddBankAccount(county, first, second))
        (void)extra->AddToAccount(county, amount);
    return true;
}

// Tick ----------------------------------------------------------------------------------

bool CAvatarPlayer::ProcessTick()
{
    const TTickAction independent = [](CLowLevelElement& element) {
        auto& avatar = static_cast<CAvatarPlayer&>(element);
        // The test for more than 0 keeps the byte from wrapping round to 255.
        if (avatar.GetPowerCooldown() > 0)
            avatar.SetPowerCooldown(static_cast<uint8_t>(avatar.GetPowerCooldown() - 1));
        const uint64_t tick = CurrentTick();
        const uint64_t player = avatar.GetUniqueID().Get64() >> 13;
        const CSunElement* sun = ContentGlobals ? ContentGlobals->GetSunElement() : nullptr;
        const uint8_t race = avatar.GetRaceAffiliation();
        // Adding the shifted id to the tick spreads the avatars over the interval. With an
        // interval of 10, a shifted id of 3 gains flux at ticks 7, 17 and 27, and one of 4 at
        // ticks 6, 16 and 26. The interval must be above 0 for the remainder, and race and sun
        // colour are checked because both index the table. Only an avatar controlled by this
        // client's player gains flux here.
        if (s_TicksBetweenFluxReg > 0 && (player + tick) % static_cast<uint64_t>(s_TicksBetweenFluxReg) == 0 &&
            CoreGlobals && avatar.GetController() == CoreGlobals->GetClientPlayerElement() && race < c_Races && sun &&
            sun->GetColor() >= 0 && sun->GetColor() < c_SunColumns)
            avatar.AddFlux(static_cast<int16_t>(s_FluxRegeneration[race][sun->GetColor()] & 0xFFFF), false);
        return CPlayerElement::MakeIndependentTickAction(element);
    };
    return RunTickStep(independent, nullptr);
}

// The interface hears only of the death of an avatar owned by this client's player, and it is told
// before the base class carries the death out.
void CAvatarPlayer::KillSelf()
{
    if (CoreGlobals && GetOwnerPtr() == CoreGlobals->GetClientPlayerElement())
        if (DMMIHandlerInterface* mmi = CoreGlobals->GetMMIController())
            mmi->OnClientAvatarDied();
    GLog(lmContent, lsDebug, "Player %I64X has Died\n", GetUniqueID());
    CPlayerElement::KillSelf();
}

// Fills the list with the county players at the positions of the avatar's elements, each one once
// and in the order they are met. Earlier contents are discarded, and without a regional system the
// list stays empty.
void CAvatarPlayer::CollectCountyPlayers(std::list<CEngineElement*>& counties)
{
    counties.clear();
    CRegionalSystem* regions = ContentGlobals ? ContentGlobals->GetRegionalSystem() : nullptr;
    WalkSubTree(*this, [&](CEngineElement& element) {
        const int32_t state = static_cast<int32_t>(element.GetElementState());
        // Elements at esDead or below add no county, except heroes in exactly the esDead state,
        // whose position still counts.
        if (state <= esDead && !(state == esDead && element.IsElementOfType(CHeroUnit::c_ElementType)))
            return false;
        auto* located = dynamic_cast<CMapLocatedElement*>(&element);
        if (!regions || !located || !located->IsInRevPos())
            return true;
        CEngineElement* county = regions->GetCountyPlayerAt(located->GetPosition());
        // Several elements often stand in one county, so the list is searched before a county is
        // added.
        if (county && std::find(counties.begin(), counties.end(), county) == counties.end())
            counties.push_back(county);
        return true;
    });
}
