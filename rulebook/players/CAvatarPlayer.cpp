/*
 * Keeps a user's avatar as a set of byte and short attributes, a chat filter and a companion
 * extra-data element, and carries them between files, messages and copies. Both constructors bind
 * the companion by an ID derived from the avatar's own, and later access looks it up again through
 * that ID. The message writers and readers share fixed offsets and run the base player's layer
 * before their own bytes, while length checks on incoming bodies come before the base applies
 * anything. Loading and copying use unchecked or base setters, so stored values are kept as they
 * are, while the overridden setters clamp and refresh the levels.
 */
#include "rulebook/players/CAvatarPlayer.h"
#include <strings.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/map/CMapLocation.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/messages/MsgHelpers.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/players/CAvatarPlayerExtraData.h"
#include "wirebus/CMsg.h"

namespace
{
const char* c_ContentStrings = "Strings/ContentStrings.dat";
constexpr uint32_t c_ShoutMs = 5000;
// The bit pattern is above INT32_MAX, hence the explicit cast; as a signed value it is -1.
constexpr int32_t c_White = static_cast<int32_t>(0xFFFFFFFFu);
constexpr int32_t c_Red = static_cast<int32_t>(0xFFFF0000u);
constexpr uint32_t c_NewAvatarNotice = 5;
constexpr uint32_t c_NewAvatarSound = 17;
constexpr int32_t c_CopiedCharAttributes = 21;  // 0..20
constexpr int32_t c_CopiedShortAttributes = 5;  // 0..4
// Covers the low 13 bits of an ID's low part, the only bits ExtraDataIDOf changes.
constexpr uint32_t c_PlayerElementMask = 0x1FFF;

// Name row k names attribute k; null rows have no name.
const char* const c_CharNames[] = {
    "AvatarPlayerPowerCooldown",
    "AvatarPlayerNumPowers",
    "AvatarPlayerRaceAffiliation",
    "AvatarPlayerAssetType",
    nullptr,
    nullptr,
    "AvatarPlayerLevel1",
    "AvatarPlayerLevel2",
    "AvatarPlayerLevel3",
    "AvatarPlayerLevel4",
    "AvatarPlayerPower1Index",
    "AvatarPlayerPower1Level",
    "AvatarPlayerPower2Index",
    "AvatarPlayerPower2Level",
    "AvatarPlayerPower3Index",
    "AvatarPlayerPower3Level",
    "AvatarPlayerPower4Index",
    "AvatarPlayerPower4Level",
    nullptr,
    nullptr,
    nullptr,
};
// Counts 21 rows, for places 0 to 20. The null rows must stay in the table, because a removed row
// would shift the place of each name after it.
constexpr int32_t c_CharNameRows = static_cast<int32_t>(sizeof(c_CharNames) / sizeof(c_CharNames[0]));
// Indexed by short attribute place. Rows 0 and 1 name the two halves of the 32-bit MFU, rows 3 and
// 4 those of the karma, and flux fills a single short.
const char* const c_ShortNames[] = {"AvatarPlayerMFU1", "AvatarPlayerMFU2", "AvatarPlayerFlux", "AvatarPlayerKarma1",
                                    "AvatarPlayerKarma2"};
constexpr int32_t c_ShortNameRows = static_cast<int32_t>(sizeof(c_ShortNames) / sizeof(c_ShortNames[0]));

// After the player's part come the basic and content players' unwritten bytes.
size_t PrototypePartAt(const TCreatePrototypeBase& part)
{
    // CreatePrototypeMessage, BuildCreatePrototypeMsg and InitPrototype take their offset from
    // here, so the written bytes, the final length and the reading position move together.
    return part.GetSize() + CAttributeElement::GetCreatePrototypeOffset() + ElementMsgLayout::c_PlayerPrototypeSize +
           2;
}

// The avatar's Create Instance part starts 28 bytes after the base element's part.
constexpr size_t c_InstancePartOffset = 28;
}  // namespace

CSkillSystem* CAvatarPlayer::map_SkillSystem = nullptr;

CAvatarPlayer::CAvatarPlayer(TUniqueID id, bool aiWorld) : CContentPlayer(id, aiWorld)
{
    SetType(c_ElementType);
    BindExtraData();
}

// An avatar's child survives re-typing and keeps the derived ID, so BindExtraData normally finds
// it in the table and returns without creating another.
CAvatarPlayer::CAvatarPlayer(TElementSnapshot& kept) : CContentPlayer(kept)
{
    SetType(c_ElementType);
    BindExtraData();
}

CAvatarPlayer::~CAvatarPlayer()
{
    // Re-typing keeps the child; the new class binds it again.
    if (GetRetypeSnapshot() || GetUniqueID() == NullElementID)
        return;
    // Looked up, not remembered: a tree walk may have deleted the child first.
    CIDToPointerConverter* table = GetIDTable();
    // A child that has moved to another parent, or whose ID now belongs to an element of another
    // class, fails the tests below and is left alone.
    CEngineElement* extra = table ? table->FindElement(m_ExtraDataID) : nullptr;
    if (extra && extra->GetParent() == this && dynamic_cast<CAvatarPlayerExtraData*>(extra))
        delete extra;
}

// Derives the companion's ID by stepping the low 13 bits twice, wrapping inside them; the other
// bits and the high word stay. A low part of 0x2005 gives 0x2007, and 0x3FFF goes to 0x2000 and
// then 0x2001. Nothing is looked up, so the same avatar ID gives the same result wherever it is
// computed.
TUniqueID CAvatarPlayer::ExtraDataIDOf(TUniqueID id)
{
    for (int step = 0; step < 2; ++step)
    {
        const uint32_t low = id.GetLowPart();
        id = TUniqueID((low & ~c_PlayerElementMask) | ((low + 1) & c_PlayerElementMask), id.GetHighWord());
    }
    return id;
}

// Ends in one of three ways: the element with the derived ID already has the right type and is
// kept, an element of another type is re-typed in place, or a new one is made in an element chunk.
// Without an allocator the avatar stays without extra data, so users of GetExtraData must test for
// null.
void CAvatarPlayer::BindExtraData()
{
    EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    if (GetUniqueID() == NullElementID)
        return;  // the registry's default instance of type 31 stands for it
    // Stored before any return below, since GetExtraData and the destructor find the child by this
    // ID alone.
    m_ExtraDataID = ExtraDataIDOf(GetUniqueID());
    CIDToPointerConverter* table = GetIDTable();
    CEngineElement* known = table ? table->FindElement(m_ExtraDataID) : nullptr;
    if (known && known->IsElementOfType(CAvatarPlayerExtraData::c_ElementType))
        return;
    if (known && types)
    {
        // A dummy that arrived before the avatar: adopted in place.
        if (known->GetParent())
            (void)known->RemoveSelf();
        CEngineElement* adopted = types->CreateElementInstance(known, CAvatarPlayerExtraData::c_ElementType);
        auto* extra = dynamic_cast<CAvatarPlayerExtraData*>(adopted);
        if (!extra)
        {
            // The ID stays set after this failure, but GetExtraData then returns null because its
            // cast rejects the element found there.
            GLog(lmContent, lsSevere, "Element %I64X could not become the extra data of avatar %I64X\n", m_ExtraDataID,
                 GetUniqueID());
            return;
        }
        extra->SetElementState(types->GetDefaultState(CAvatarPlayerExtraData::c_ElementType));
        CMapLocatedElement::InsertChild(*extra, false);
        // Must run before SetOwner, which replaces the owner being recorded here.
        extra->SetPreviousOwnerID(extra->GetOwnerPtr() ? extra->GetOwnerPtr()->GetUniqueID() : NullElementID);
        extra->SetOwner(this);
        return;
    }
    CAllocator* allocator = CoreGlobals ? CoreGlobals->GetElementsAllocator() : nullptr;
    if (!allocator)
        return;
    auto* extra = CreateElementInChunk<CAvatarPlayerExtraData>(*allocator, m_ExtraDataID, IsAIWorldElement());
    if (!extra)
        return;
    if (types)
        extra->SetElementState(types->GetDefaultState(CAvatarPlayerExtraData::c_ElementType));
    extra->SetOwner(this);
    CMapLocatedElement::InsertChild(*extra, true);
}

// Looks the child up on each call, so a deleted child gives null and not a stale pointer. The
// null-ID default avatar gets the registry's default extra data instead, which it shares and does
// not own.
CAvatarPlayerExtraData* CAvatarPlayer::GetExtraData()
{
    if (GetUniqueID() == NullElementID)
    {
        const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
        return types ? dynamic_cast<CAvatarPlayerExtraData*>(types->GetDefaultElement(CAvatarPlayerExtraData::c_ElementType))
                     : nullptr;
    }
    CIDToPointerConverter* table = GetIDTable();
    return dynamic_cast<CAvatarPlayerExtraData*>(table ? table->FindElement(m_ExtraDataID) : nullptr);
}

void CAvatarPlayer::ShoutNewAvatar()
{
    // The process role decides, so a server can call this without effect.
    if (!CoreGlobals || CoreGlobals->GetProcessRole() != prClient)
        return;
    const CMapLocation& home = GetPlayerLocation();
    // The location counts as unset only when the map is null and both coordinates equal NULLPOINT.
    // Either branch shows a text, and both messages below are posted in both cases.
    if (!home.Map && home.x == NULLPOINT.x && home.y == NULLPOINT.y)
        MMIShout(u"EROR, UnInitialized Player", false, true, c_ShoutMs, c_Red);
    else
        MMIShout(CoreGlobals->GetStringFromStringTable("GENERAL", "NewAvatar", u"", c_ContentStrings), false, true,
                 c_ShoutMs, c_White);
    (void)MMIPostMessage(mmcGameNotice, c_NewAvatarNotice, 0);
    (void)MMIPostMessage(mmcElementSound, c_NewAvatarSound, reinterpret_cast<TMMIParam>(this));
}

// Attributes ----------------------------------------------------------------------------

void CAvatarPlayer::SetShortAttribute(int32_t place, int16_t value)
{
    // Only the upper end is limited: flux below the maximum passes as it is, even when negative.
    // The maximum is itself brought into 0..32767 before the cast, so a maximum of -5 turns a flux
    // of 3 into 0. SetFlux does not come through here.
    if (place == c_FluxAttribute && value > GetMaxFlux())
        value = static_cast<int16_t>(std::clamp(GetMaxFlux(), 0, 32767));
    CContentPlayer::SetShortAttribute(place, value);
}

void CAvatarPlayer::SetShortAttributeLong(int32_t place, int32_t value)
{
    // The inner max keeps the upper bound from falling below 0, because std::clamp is undefined
    // when its bounds are reversed. A limit of -1 therefore stores 0.
    if (place == c_MFUAttribute)
        value = std::clamp(value, 0, std::max(s_MaxMFU, 0));
    if (place == c_KarmaAttribute)
        value = std::clamp(value, 0, std::max(s_MaxKarma, 0));
    CContentPlayer::SetShortAttributeLong(place, value);
    // Runs after the store, since the levels are worked out from the karma now held. Code that
    // stores karma through the base setter skips this step and must supply the levels itself.
    if (place == c_KarmaAttribute)
        UpdateLevels();
}

bool CAvatarPlayer::AdminIsLongAttributeReadOnly(int32_t index)
{
    return index != c_MFUAttribute && index != c_KarmaAttribute;
}

bool CAvatarPlayer::AdminIsShortAttributeReadOnly(int32_t index) { return index != c_FluxAttribute; }

// Leaves places 6 to 20 editable, which covers the level bytes and the power pairs. Cooldown,
// power count, race and asset type stay read-only.
bool CAvatarPlayer::AdminIsCharAttributeReadOnly(int32_t index) { return index < 6 || index > 20; }

// Recounts the own powers after an edit by walking the index bytes at 12, 14, 16 and 18 up to the
// first zero. Indexes 5, 0, 7, 0 give a count of 1, so a power behind a gap is not reachable
// through IsPowerSlot.
void CAvatarPlayer::OnAttributesChanged()
{
    CContentPlayer::OnAttributesChanged();
    uint8_t powers = 0;
    while (powers < c_MaxOwnPowers && GetCharAttribute(c_FirstPowerAttribute + 2 * powers) != 0)
        ++powers;
    SetCharAttributeUnchecked(c_NumPowersAttribute, powers);
}

// Matches without regard to case and returns the row number as the attribute place. A null name
// skips the loop and goes to the base class, as does a name with no match.
int32_t CAvatarPlayer::ParseCharAttributeName(const char* name)
{
    for (int32_t i = 0; name && i < c_CharNameRows; ++i)
        if (c_CharNames[i] && strcasecmp(name, c_CharNames[i]) == 0)
            return i;
    return CContentPlayer::ParseCharAttributeName(name);
}

int32_t CAvatarPlayer::ParseShortAttributeName(const char* name)
{
    for (int32_t i = 0; name && i < c_ShortNameRows; ++i)
        if (strcasecmp(name, c_ShortNames[i]) == 0)
            return i;
    return CContentPlayer::ParseShortAttributeName(name);
}

const char* CAvatarPlayer::GetCharAttributeName(int32_t place)
{
    // The null test sends unnamed places such as 4 or 18 to the base class, like places outside
    // the table.
    if (place >= 0 && place < c_CharNameRows && c_CharNames[place])
        return c_CharNames[place];
    return CContentPlayer::GetCharAttributeName(place);
}

const char* CAvatarPlayer::GetShortAttributeName(int32_t place)
{
    if (place >= 0 && place < c_ShortNameRows)
        return c_ShortNames[place];
    return CContentPlayer::GetShortAttributeName(place);
}

std::u16string CAvatarPlayer::GetName() { return GetElementName(); }

std::u16string CAvatarPlayer::GetBaseName() { return GetElementName(); }

// Deliberately empty override: the base class's handling does not run for avatars unless it is
// called here.
void CAvatarPlayer::DiplomacyChangeNotify(CPlayerElement&, int32_t, int32_t, bool) {}

// Hands out the address of the member itself. A write through it changes the filter without the
// message that SetChatFilter sends.
int16_t* CAvatarPlayer::GetChatFilter() { return &m_ChatFilter; }

void CAvatarPlayer::SetChatFilter(const int16_t* filter)
{
    if (!filter)
        return;
    // Stored before the message is built, because CreateAdditionalDataOfInstance writes the member
    // into the body. The new value stays even when no message can be built.
    m_ChatFilter = *filter;
    CMsg* msg = BuildAdditionalDataMsg();
    if (!msg)
        return;
    SetTargetElementID(*msg, GetUniqueID());
    (void)CMsg_Send(msg, 1);
}

// Power slots ---------------------------------------------------------------------------

bool CAvatarPlayer::IsPowerSlot(int32_t slot)
{
    // Own slots are limited by the avatar's count, general slots by the shared one. With 2 own and
    // 3 general powers, slots 0, 1, 4, 5 and 6 are valid, while 2 and 3 are not.
    if (slot >= 0 && slot < c_MaxOwnPowers)
        return slot < GetNumOfPowers();
    return slot >= c_MaxOwnPowers && slot < c_MaxOwnPowers + c_MaxGeneralPowers &&
           slot - c_MaxOwnPowers < s_GeneralPowersCount;
}

uint8_t CAvatarPlayer::GetPowerIndex(int32_t slot)
{
    if (!IsPowerSlot(slot))
        return 0;
    // Own slot k keeps its index at place 12 + 2k and its strength one place later, so slot 2 uses
    // 16 and 17. General slot 4 reads entry 0 of the shared array. The slot test above keeps both
    // lookups in range.
    return slot < c_MaxOwnPowers ? GetCharAttribute(c_FirstPowerAttribute + 2 * slot)
                                 : s_GeneralPowers[slot - c_MaxOwnPowers];
}

uint8_t CAvatarPlayer::GetPowerStrength(int32_t slot)
{
    if (!IsPowerSlot(slot))
        return 0;
    return slot < c_MaxOwnPowers ? GetCharAttribute(c_FirstPowerAttribute + 2 * slot + 1)
                                 : s_GeneralPowersStrength[slot - c_MaxOwnPowers];
}

// Element messages ----------------------------------------------------------------------

bool CAvatarPlayer::CreatePrototypeMessage(CMsg& msg)
{
    TCreatePrototypeBase part;
    // The base layer fills the message first; the header is then loaded back from it, because the
    // avatar's offset depends on the size found there.
    if (!CContentPlayer::CreatePrototypeMessage(msg) || !LoadElementMsg(msg, part))
        return false;
    const size_t at = PrototypePartAt(part);
    // Writing is bounded by the buffer's capacity, while InitPrototype tests the received length.
    if (at + c_PrototypePartBytes > msg.GetMaxDataLen())
    {
        GLog(lmContent, lsSevere, "Create Prototype of avatar %I64X has no room for its part\n", GetUniqueID());
        return false;
    }
    CByteWriter writer(msg.GetBody() + at, c_PrototypePartBytes);
    for (int32_t i = 0; i <= 20; ++i)
        writer.WriteU8(GetCharAttribute(i));
    // MFU goes out as one 32-bit value covering shorts 0 and 1. The three shorts that follow are
    // flux and the two halves of the karma.
    writer.WriteI32(GetMFU());
    writer.WriteI16(GetShortAttribute(2));
    writer.WriteI16(GetShortAttribute(3));
    writer.WriteI16(GetShortAttribute(4));
    CAvatarPlayerExtraData* extra = GetExtraData();
    // An avatar without extra data sends this default record, so the chat filter after it keeps
    // its position.
    const CAvatarPlayerExtraData::TAccountRecord none;
    (void)(extra ? extra->GetAccounts() : none).Write(writer);
    writer.WriteI16(m_ChatFilter);
    return !writer.Failed();
}

// Fixes the message length at the end of the avatar's part. A null message or an unreadable header
// goes to FinishElementMsg as a failure.
CMsg* CAvatarPlayer::BuildCreatePrototypeMsg()
{
    CMsg* msg = CContentPlayer::BuildCreatePrototypeMsg();
    TCreatePrototypeBase part;
    if (!msg || !LoadElementMsg(*msg, part))
        return FinishElementMsg(msg, false, 0);
    return FinishElementMsg(msg, true, PrototypePartAt(part) + c_PrototypePartBytes);
}

bool CAvatarPlayer::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    const size_t at = PrototypePartAt(part);
    // Tested before the base class applies its part, so a body that is too short leaves the player
    // unchanged.
    if (at + c_PrototypePartBytes > msg.GetDataLen())
    {
        LogRecoverable(lmContent, "Create Prototype of avatar %I64X lacks its part (%d of %d bytes); dropped\n",
                       GetUniqueID(), msg.GetDataLen(), static_cast<int32_t>(at + c_PrototypePartBytes));
        return false;
    }
    if (!CContentPlayer::InitPrototype(msg))
        return false;
    CByteReader reader(msg.GetBody() + at, c_PrototypePartBytes);
    for (int32_t i = 0; i <= 20; ++i)
    {
        uint8_t value = 0;
        reader.ReadU8(value);
        SetCharAttributeUnchecked(i, value);
    }
    // MFU, the shorts, the accounts and the filter wait in locals until the reader has been
    // checked.
    int32_t mfu = 0;
    int16_t shorts[3] = {};
    reader.ReadI32(mfu);
    for (int16_t& value : shorts)
        reader.ReadI16(value);
    CAvatarPlayerExtraData::TAccountRecord record;
    (void)record.Read(reader);
    int16_t filter = -1;
    reader.ReadI16(filter);
    if (reader.Failed())
        return false;
    // The base setter avoids the clamp to the local MFU limit. The shorts below are stored
    // unchecked for the same effect: places 3 and 4 rebuild the karma without UpdateLevels, as the
    // level bytes arrived among the 21 chars.
    CContentPlayer::SetShortAttributeLong(c_MFUAttribute, mfu);
    for (int32_t i = 0; i < 3; ++i)
        SetShortAttributeUnchecked(2 + i, shorts[i]);
    if (CAvatarPlayerExtraData* extra = GetExtraData())
        extra->SetAccounts(record);
    m_ChatFilter = filter;
    return true;
}

bool CAvatarPlayer::AcceptsInstanceMsg(CMsg& msg)
{
    if (!CContentPlayer::AcceptsInstanceMsg(msg))
        return false;
    TCreateInstanceBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    // The part must fit whole. If the element-specific data starts at 40, the part runs from 68 to
    // 104, and a body of 100 bytes is refused.
    const size_t end = part.GetElementSpecificData() + c_InstancePartOffset + c_InstancePartBytes;
    if (end <= msg.GetDataLen())
        return true;
    LogRecoverable(lmContent, "Create Instance of avatar %I64X ends inside its avatar part (%d of %d bytes); dropped\n",
                   part.m_ID, msg.GetDataLen(), static_cast<int32_t>(end));
    return false;
}

// Checked before any layer applies, so a short body changes nothing.
bool CAvatarPlayer::InitInstance(CMsg& msg) { return AcceptsInstanceMsg(msg) && CContentPlayer::InitInstance(msg); }

bool CAvatarPlayer::InitPlayerInstance(CMsg& msg)
{
    if (!CContentPlayer::InitPlayerInstance(msg))
        return false;
    TCreateInstanceBase part;
    // Zero marks a failed parse; it cannot be a real offset, since a parsed one is at least 28.
    // The bounds are tested again because this method can be entered without InitInstance.
    const size_t at = ParseElementMsg(msg, part, GetUniqueID()) ? part.GetElementSpecificData() + c_InstancePartOffset : 0;
    if (at == 0 || at + c_InstancePartBytes > msg.GetDataLen())
        return false;
    CByteReader reader(msg.GetBody() + at, c_InstancePartBytes);
    uint16_t bits = 0;
    int16_t flux = 0;
    uint8_t cooldown = 0;
    uint8_t levels[5] = {};
    int32_t karma = 0, mfu = 0;
    uint8_t powers[8] = {};
    // The reads must keep the order and widths used by BuildCreateInstanceMsg, including the two
    // skipped bytes. They take 28 of the part's 36 bytes.
    reader.ReadU16(bits);
    reader.ReadI16(flux);
    reader.ReadU8(cooldown);
    (void)reader.Skip(2);
    for (uint8_t& level : levels)
        reader.ReadU8(level);
    reader.ReadI32(karma);
    reader.ReadI32(mfu);
    for (uint8_t& power : powers)
        reader.ReadU8(power);
    // The avatar's own attributes are set only after this check, although the base class has
    // already applied its part.
    if (reader.Failed())
        return false;
    SetPowerCooldown(cooldown);
    SetFlux(std::max<int16_t>(flux, 0));
    // Uses the base setter so that UpdateLevels does not run; the levels come from the message and
    // are stored below.
    CContentPlayer::SetShortAttributeLong(c_KarmaAttribute, std::max(karma, 0));
    // The inverse of the packing in BuildCreateInstanceMsg: 0x2B gives 3 powers from the low three
    // bits and race 5 from the next four.
    SetCharAttributeUnchecked(c_RaceAffiliationAttribute, static_cast<uint8_t>((bits >> 3) & 0x0F));
    SetCharAttributeUnchecked(c_NumPowersAttribute, static_cast<uint8_t>(bits & 0x07));
    for (int32_t i = 0; i < 5; ++i)
        SetCharAttributeUnchecked(c_FirstLevelAttribute + i, levels[i]);
    // INT32_MIN is the one value whose negation overflows, so it is raised by one. Other negative
    // amounts are kept, since the base setter does not apply the avatar's clamp.
    CContentPlayer::SetShortAttributeLong(c_MFUAttribute, mfu == INT32_MIN ? INT32_MIN + 1 : mfu);
    for (int32_t i = 0; i < 8; ++i)
        SetCharAttributeUnchecked(c_FirstPowerAttribute + i, powers[i]);
    return true;
}

CMsg* CAvatarPlayer::BuildCreateInstanceMsg()
{
    CMsg* msg = CContentPlayer::BuildCreateInstanceMsg();
    TCreateInstanceBase part;
    if (!msg || !LoadElementMsg(*msg, part))
        return FinishElementMsg(msg, false, 0);
    const size_t at = part.GetElementSpecificData() + c_InstancePartOffset;
    if (at + c_InstancePartBytes > msg->GetMaxDataLen())
        return FinishElementMsg(msg, false, 0);
    CByteWriter writer(msg->GetBody() + at, c_InstancePartBytes);
    // Three bits hold the power count and the four above them the race: 3 powers and race 5 give 3
    // + 40 = 43, or 0x2B. A count above 7 or a race above 15 would lose its high bits.
    writer.WriteU16(static_cast<uint16_t>((GetNumOfPowers() & 0x07) | ((GetRaceAffiliation() & 0x0F) << 3)));
    writer.WriteI16(GetFlux());
    writer.WriteU8(GetPowerCooldown());
    (void)writer.Skip(2);
    for (int32_t i = 0; i < 5; ++i)
        writer.WriteU8(GetCharAttribute(c_FirstLevelAttribute + i));
    writer.WriteI32(GetKarma());
    writer.WriteI32(GetMFU());
    for (int32_t i = 0; i < 8; ++i)
        writer.WriteU8(GetCharAttribute(c_FirstPowerAttribute + i));
    // The length covers the full 36 bytes although the fields end after 28, because
    // AcceptsInstanceMsg requires the whole part.
    return FinishElementMsg(msg, !writer.Failed(), at + c_InstancePartBytes);
}

bool CAvatarPlayer::CreateAdditionalDataOfInstance(CMsg& msg)
{
    if (!CContentPlayer::CreateAdditionalDataOfInstance(msg))
        return false;
    if (c_ChatFilterAt + 2 > msg.GetMaxDataLen())
        return false;
    // The filter fills bytes 23 and 24. BuildAdditionalDataMsg then sets the length to 26, one
    // byte beyond it, while the reader needs only 25.
    CByteWriter writer(msg.GetBody() + c_ChatFilterAt, 2);
    writer.WriteI16(m_ChatFilter);
    return !writer.Failed();
}

CMsg* CAvatarPlayer::BuildAdditionalDataMsg()
{
    CMsg* msg = CContentPlayer::BuildAdditionalDataMsg();
    return msg ? FinishElementMsg(msg, true, c_AdditionalDataLength) : nullptr;
}

bool CAvatarPlayer::InitAdditionalDataOfInstance(CMsg& msg)
{
    // Comes before the base call, so a body without the filter changes nothing in either layer.
    if (c_ChatFilterAt + 2 > msg.GetDataLen())
    {
        LogRecoverable(lmContent, "Additional Data of avatar %I64X ends before its chat filter (%d bytes); dropped\n",
                       GetUniqueID(), msg.GetDataLen());
        return false;
    }
    if (!CContentPlayer::InitAdditionalDataOfInstance(msg))
        return false;
    CByteReader reader(msg.GetBody() + c_ChatFilterAt, 2);
    int16_t filter = 0;
    if (!reader.ReadI16(filter))
        return false;
    m_ChatFilter = filter;
    return true;
}

// Serves both copy methods; the flag picks the matching method of the base class and of the extra
// data. If the other element is not an avatar of a fitting type, nothing is copied, not even the
// base part.
void CAvatarPlayer::CopyAvatarPart(CMapLocatedElement& other, bool instance)
{
    // Held across the whole copy and released at the single exit, so a return added in between
    // would leave the other element locked. Only the other element is locked here.
    other.Lock();
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    auto* avatar = dynamic_cast<CAvatarPlayer*>(&other);
    if (avatar && types && types->IsElementOfType(other.GetType(), GetType()))
    {
        if (instance)
            CContentPlayer::CopyInstanceFrom(other);
        else
            CContentPlayer::CopyStateFrom(other);
        for (int32_t i = 0; i < c_CopiedCharAttributes; ++i)
            SetCharAttributeUnchecked(i, avatar->GetCharAttribute(i));
        // Copies flux and both halves of MFU and karma unclamped. The levels need no update, as
        // they were copied with the chars above.
        for (int32_t i = 0; i < c_CopiedShortAttributes; ++i)
            SetShortAttributeUnchecked(i, avatar->GetShortAttribute(i));
        m_ChatFilter = avatar->m_ChatFilter;
        CAvatarPlayerExtraData* mine = GetExtraData();
        CAvatarPlayerExtraData* theirs = avatar->GetExtraData();
        // Either side may lack extra data, and copying an avatar onto itself would give the same
        // child twice.
        if (mine && theirs && mine != theirs)
        {
            if (instance)
                mine->CopyInstanceFrom(*theirs);
            else
                mine->CopyStateFrom(*theirs);
        }
    }
    other.Unlock();
}

void CAvatarPlayer::CopyStateFrom(CMapLocatedElement& other) { CopyAvatarPart(other, false); }

void CAvatarPlayer::CopyInstanceFrom(CMapLocatedElement& other) { CopyAvatarPart(other, true); }

// Class parameters ----------------------------------------------------------------------

namespace
{
const char* c_ParametersSection = "AVATAR CLASS PARAMETERS";
// Stands for a missing key, so a file that really gives 65000 as its starting MFU is reported as
// missing too.
constexpr int32_t c_UnsetStart = 65000;
}  // namespace

bool CAvatarPlayer::ReadFromFile(const char* fileName)
{
    if (!CContentPlayer::ReadFromFile(fileName))
        return false;
    const char* file = fileName ? fileName : "";
    const int32_t mfu = GetElementInt(c_ParametersSection, "Starting MFU", c_UnsetStart, fileName, false);
    if (mfu == c_UnsetStart)
        GLog(lmContent, lsCrash, "%s: [%s] \"Starting MFU\" is missing\n", file, c_ParametersSection);
    QV_ASSERT_TEXT(mfu != c_UnsetStart, "GetMFU() != 65000", lmContent);
    CContentPlayer::SetShortAttributeLong(c_MFUAttribute, mfu);
    // A missing key is not reported here: 65000 narrows to -536 in 16 bits, and the next step
    // raises it to 0. Any value from 32768 to 65535 likewise ends as 0.
    const auto flux =
        static_cast<int16_t>(GetElementInt(c_ParametersSection, "Starting Flux", c_UnsetStart, fileName, false));
    SetFlux(std::max<int16_t>(flux, 0));
    const int32_t karma = GetElementInt(c_ParametersSection, "Starting Karma", -1, fileName, false);
    if (karma == -1)
        GLog(lmContent, lsCrash, "%s: [%s] \"Starting Karma\" is missing\n", file, c_ParametersSection);
    QV_ASSERT_TEXT(karma != -1, "GetKarma() != -1", lmContent);
    CContentPlayer::SetShortAttributeLong(c_KarmaAttribute, std::max(karma, 0));
    // Cleared first, so a level that UpdateLevels leaves alone starts at 0 and not at an old
    // value. The explicit call is needed because the base setter stored the karma without it.
    for (int32_t i = 0; i < 5; ++i)
        SetCharAttributeUnchecked(c_FirstLevelAttribute + i, 0);
    UpdateLevels();
    // The default of 255 lies outside 0 to 6, so a missing key fails the same range check as a
    // wrong one.
    const int32_t race = GetElementInt(c_ParametersSection, "Race Affiliation Index", 255, fileName, false);
    if (race < 0 || race > 6)
        GLog(lmContent, lsCrash, "%s: [%s] \"Race Affiliation Index\" is %d; it must be 0 to 6\n", file,
             c_ParametersSection, race);
    QV_ASSERT_TEXT(race >= 0 && race <= 6, "GetRaceAffiliation() <= 6", lmContent);
    SetCharAttributeUnchecked(c_RaceAffiliationAttribute, static_cast<uint8_t>(race));
    char text[260] = {};
    (void)GetElementString(c_ParametersSection, "Asset Type", "", text, sizeof(text), fileName, false);
    // An empty or non-numeric text leaves -1 and fails the check. sscanf stops at the first
    // non-digit, so "12abc" is read as 12.
    int assetType = -1;
    const bool read = *text && std::sscanf(text, "%d", &assetType) == 1;
    if (!read || assetType < 0 || assetType >= MAX_ASSET_TYPES)
        GLog(lmContent, lsCrash, "%s: [%s] \"Asset Type\" is \"%s\"; it must be 0 to %d\n", file, c_ParametersSection,
             text, MAX_ASSET_TYPES - 1);
    QV_ASSERT_TEXT(read && assetType >= 0 && assetType < MAX_ASSET_TYPES, "value < MAX_ASSET_TYPES", lmContent);
    SetCharAttributeUnchecked(c_AssetTypeAttribute, static_cast<uint8_t>(assetType));
    // Zeroed so that slots the list does not fill are stored as index 0, the value
    // OnAttributesChanged takes as the end of the powers.
    uint8_t indexes[c_MaxOwnPowers] = {};
    uint8_t strengths[c_MaxOwnPowers] = {};
    const int32_t powers =
        ReadPowerList(fileName, c_ParametersSection, "Power%d", c_MaxOwnPowers, indexes, strengths, true);
    for (int32_t k = 0; k < c_MaxOwnPowers; ++k)
    {
        SetCharAttributeUnchecked(c_FirstPowerAttribute + 2 * k, indexes[k]);
        SetCharAttributeUnchecked(c_FirstPowerAttribute + 2 * k + 1, strengths[k]);
    }
    SetCharAttributeUnchecked(c_NumPowersAttribute, static_cast<uint8_t>(powers));
    SetPowerCooldown(0);
    if (CAvatarPlayerExtraData* extra = GetExtraData())
        extra->SetAccounts(CAvatarPlayerExtraData::TAccountRecord());
    m_ChatFilter = -1;
    return true;
}

// Appends the avatar's rows behind those of the base class, advancing the shared count. There are
// 16: eight fixed ones and two for each own power slot.
void CAvatarPlayer::GetMetaData(TMetaData* table, int32_t& count, int32_t capacity)
{
    CContentPlayer::GetMetaData(table, count, capacity);
    struct TRow
    {
        std::string m_Label;
        std::string m_Key;
        int32_t m_Kind;
        int32_t m_Minimum;
        int32_t m_Maximum;
        int32_t m_Storage;
        int32_t m_Index;
    };
    // Rows with an empty key describe attributes that have no starting value in the class file.
    // The index is a place within the kind of attribute the row uses, so MFU and the cooldown can
    // both have 0.
    std::vector<TRow> rows = {
        {"MFU", "Starting MFU", 8, 0, 0, 8, c_MFUAttribute},
        {"Flux", "Starting Flux", 5, 0, 0, 6, c_FluxAttribute},
        {"Karma", "Starting Karma", 8, 0, 0, 8, c_KarmaAttribute},
        {"Race Affiliation", "Race Affiliation Index", 4, 0, 6, 3, c_RaceAffiliationAttribute},
        {"Flux Level", "", 4, 0, 200, 3, c_FirstLevelAttribute + 1},
        {"Unit Level", "", 4, 0, 200, 3, c_FirstLevelAttribute + 2},
        {"Power Cooldown", "", 2, 0, 0, 3, c_PowerCooldownAttribute},
        {"Number of Powers", "", 4, 0, c_MaxOwnPowers, 3, c_NumPowersAttribute},
    };
    for (int32_t k = 0; k < c_MaxOwnPowers; ++k)
    {
        rows.push_back({StrPrintf("Power Index%d", k), StrPrintf("Power%d", k), 1, 0, 0, 3, c_FirstPowerAttribute + 2 * k});
        rows.push_back({StrPrintf("Power Strength%d", k), "", 4, 0, 3, 3, c_FirstPowerAttribute + 2 * k + 1});
    }
    for (const TRow& row : rows)
    {
        // A full table ends the list quietly. With room for ten rows, the fixed eight and the pair
        // of power slot 0 are written.
        if (count >= capacity)
            return;
        TMetaData& out = table[count++];
        out = TMetaData();
        // As the unit classes fill it: the label in m_Key, the file key in m_Label.
        out.m_Key = row.m_Label;
        out.m_Section = c_ParametersSection;
        out.m_Label = row.m_Key;
        out.m_Kind = row.m_Kind;
        out.m_Minimum = row.m_Minimum;
        out.m_Maximum = row.m_Maximum;
        out.m_AttributeStorage = row.m_Storage;
        out.m_AttributeIndex = row.m_Index;
    }
}
