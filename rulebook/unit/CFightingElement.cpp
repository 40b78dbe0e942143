/*
 * Holds the combat layer above CMovingElement: byte and short attributes with their names, the
 * Create Instance part that carries them, copying, ticks and merging. Incoming messages run
 * through InitInstance to ApplyCreateInstanceMessage, which undoes what FillCreateInstanceMessage
 * packs, so the two must agree on order, masks and shifts. Copies take the combat attributes only
 * when ContentCopySource yields a fighting source and otherwise fall back to the movement layer.
 * Life can be changed through ChangeLife or stored raw, so the choice of setter matters.
 */
#include "rulebook/unit/CFightingElement.h"
#include <strings.h>
#include <algorithm>
#include <cstring>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/world/CNameGenerator.h"
#include "rulebook/world/ElementNames.h"
#include "platform/text/SNPrintf.h"
#include "wirebus/CMsg.h"

namespace
{
// Place of the first entry in c_CharNames. The rest follow without a gap, so the range, entry 3,
// is place 6, and a name inserted in the middle would shift the places of all names behind it.
constexpr int32_t c_FirstChar = 3;
// The editor spells the range attribute this way; prototype data depends on it.
constexpr const char* c_CharNames[] = {
    "FightingElementMaxActionPoints", "FightingElementCurrentActionPoints", "FightingElementAttackRadius",
    "FightnigElementAttackRange", "FightingElementAttackType", "FightingElementAttack",
    "FightingElementDamageType", "FightingElementDefense", "FightingElementVulnerability",
    "FightingElementRank", "FightingElementColorAffinity", "FightingElementAttackSpeed",
    "FightingElementDefenseType", "FightingElementAttackCorporeality"};
// Same scheme for the shorts: life is place 2, and EXP and EXP1 fall on 4 and 5, the two halves
// StoreExperience writes.
constexpr int32_t c_FirstShort = 1;
constexpr const char* c_ShortNames[] = {"FightingElementMaxLife", "FightingElementLife", "FightingElementAttackDamage",
                                        "FightingElementEXP", "FightingElementEXP1"};
// Bit fields of the fighting Create Instance part.
constexpr uint8_t c_VulnerabilityMask = 0x01;
constexpr uint8_t c_RangeMask = 0x0F;
constexpr uint8_t c_AttackTypeMask = 0x03;
constexpr uint8_t c_RadiusMask = 0x07;
constexpr uint8_t c_RankMask = 0x3F;
constexpr int32_t c_LifeShort = 2;
constexpr int32_t c_CurrentMovementChar = 1;
constexpr size_t c_MaxGeneratedName = 23;
// Message bytes 89 and 90: body bytes of the Create Instance type and subtype.
constexpr size_t c_TypeByte = 48;

using namespace ContentMsgLayout;

constexpr int32_t c_CharCount = static_cast<int32_t>(sizeof(c_CharNames) / sizeof(c_CharNames[0]));
constexpr int32_t c_ShortCount = static_cast<int32_t>(sizeof(c_ShortNames) / sizeof(c_ShortNames[0]));
}  // namespace

uint8_t CFightingElement::s_InjuredThreshHoldPer = 0;
CFightingElement::TRankTableEntry CFightingElement::s_RankTable[14] = {};
int32_t CFightingElement::s_MinSurfaceToAirRange = 0;
uint32_t CFightingElement::s_RedTextColor = 0xFFFF0000u;
uint32_t CFightingElement::s_Red2TextColor = 0xFFFFA000u;
uint32_t CFightingElement::s_WhiteTextColor = 0xFFFFFFFFu;
uint32_t CFightingElement::s_BlueTextColor = 0xFF0000FFu;
// Fixed: 8 on a colour's own sun, 2 on its opposite (three colours on), 4 elsewhere.
int32_t CFightingElement::s_LifeRegenerationMatrix[7][7] = {
    {8, 4, 4, 2, 4, 4, 4}, {4, 8, 4, 4, 2, 4, 4}, {4, 4, 8, 4, 4, 2, 4}, {2, 4, 4, 8, 4, 4, 4}, {4, 2, 4, 4, 8, 4, 4}, {4, 4, 2, 4, 4, 8, 4}, {4, 4, 4, 4, 4, 4, 4}};

CFightingElement::CFightingElement(TUniqueID id, bool aiWorld) : CMovingElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CFightingElement::CFightingElement(TElementSnapshot& kept) : CMovingElement(kept)
{
    SetType(c_ElementType);
}

CFightingElement::~CFightingElement() = default;

int32_t CFightingElement::ParseCharAttributeName(const char* name)
{
    // The null test sits in the loop condition, so a null name matches nothing here and goes on to
    // the movement layer like an unknown one.
    for (int32_t i = 0; name && i < c_CharCount; ++i)
        if (strcasecmp(name, c_CharNames[i]) == 0)
            return c_FirstChar + i;
    return CMovingElement::ParseCharAttributeName(name);
}

int32_t CFightingElement::ParseShortAttributeName(const char* name)
{
    for (int32_t i = 0; name && i < c_ShortCount; ++i)
        if (strcasecmp(name, c_ShortNames[i]) == 0)
            return c_FirstShort + i;
    return CMovingElement::ParseShortAttributeName(name);
}

const char* CFightingElement::GetCharAttributeName(int32_t place)
{
    // The reverse of the parser: places 3 to 16 are answered here, others by the movement layer.
    if (place >= c_FirstChar && place < c_FirstChar + c_CharCount)
        return c_CharNames[place - c_FirstChar];
    return CMovingElement::GetCharAttributeName(place);
}

const char* CFightingElement::GetShortAttributeName(int32_t place)
{
    if (place >= c_FirstShort && place < c_FirstShort + c_ShortCount)
        return c_ShortNames[place - c_FirstShort];
    return CMovingElement::GetShortAttributeName(place);
}

// Splits the 32-bit value over shorts 4 and 5, low half first; negative input is stored as 0. For
// example, 70000 is 0x11170, so short 4 gets 0x1170 (4464) and short 5 gets 1, and GetExperience
// joins them again.
void CFightingElement::StoreExperience(int32_t experience)
{
    experience = std::max(experience, 0);
    StoreShortAttribute(4, static_cast<int16_t>(experience & 0xFFFF));
    StoreShortAttribute(5, static_cast<int16_t>((static_cast<uint32_t>(experience) >> 16) & 0xFFFF));
}

int32_t CFightingElement::GetExperience()
{
    // The cast to uint16_t prevents sign extension. A low half of 40000 is stored as -25536 and
    // would otherwise fill the upper 16 bits with ones.
    const uint32_t low = static_cast<uint16_t>(GetShortAttribute(4));
    const uint32_t high = static_cast<uint16_t>(GetShortAttribute(5));
    return static_cast<int32_t>(low | (high << 16));
}

int32_t CFightingElement::GetUnitSlotCost()
{
    return 1;
}

void CFightingElement::OnCommandStateChange(uint16_t, uint16_t) {}

void CFightingElement::SetDisplayBytes(const uint8_t bytes[c_DisplayBytes])
{
    std::memcpy(m_DisplayBytes, bytes, c_DisplayBytes);
}

std::string CFightingElement::GetClientExtraInfo(uint8_t number)
{
    // The string is built with an explicit length, since the bytes may hold zeros that would end a
    // C string early.
    if (number == c_ElementType)
        return std::string(reinterpret_cast<const char*>(m_DisplayBytes), c_DisplayBytes);
    return CMovingElement::GetClientExtraInfo(number);
}

bool CFightingElement::FillCreateInstanceMessage(CMsg& msg)
{
    uint8_t* part = GetContentInstanceRoom(msg, c_FightingInstanceOffset, c_FightingInstanceSize, "fighting",
                                           GetUniqueID());
    if (!part)
        return false;
    CByteWriter writer(part, c_FightingInstanceSize);
    writer.WriteU8(GetAttack());
    writer.WriteU8(GetDefense());
    // Three values share one byte: vulnerability in bit 0, range in bits 1 to 4, attack type in
    // bits 5 and 6. Vulnerability 1, range 5 and type 2 give 1 + 10 + 64 = 75. The masks drop
    // higher bits, so a range of 17 would arrive as 1.
    writer.WriteU8(static_cast<uint8_t>((GetVulnerability() & c_VulnerabilityMask) |
                                        ((GetAttackRange() & c_RangeMask) << 1) |
                                        ((GetAttackType() & c_AttackTypeMask) << 5)));
    writer.WriteU8(GetAttackRadius() & c_RadiusMask);
    writer.WriteU8(GetRank() & c_RankMask);
    writer.WriteI32(GetExperience());
    writer.WriteI16(GetMaxLife());
    writer.WriteI16(GetLife());
    // Measured from the start of the body, so the length covers the earlier layers' parts as well
    // as this one.
    const size_t end = static_cast<size_t>(part - msg.GetBody()) + c_FightingInstanceSize;
    return !writer.Failed() && SetElementMsgLength(msg, end);
}

CMsg* CFightingElement::BuildCreateInstanceMsg()
{
    CMsg* msg = CMovingElement::BuildCreateInstanceMsg();
    if (msg && !FillCreateInstanceMessage(*msg))
        return FinishElementMsg(msg, false, 0);
    return msg;
}

bool CFightingElement::ApplyCreateInstanceMessage(CMsg& msg)
{
    // The whole part is checked before any layer changes the element.
    const uint8_t* part = GetContentInstancePart(msg, c_FightingInstanceOffset, c_FightingInstanceSize, "fighting",
                                                 GetUniqueID());
    if (!part || !CMovingElement::InitInstance(msg))
        return false;
    CByteReader reader(part, c_FightingInstanceSize);
    uint8_t attack = 0, defense = 0, packed = 0, radius = 0, rank = 0;
    int32_t experience = 0;
    int16_t maxLife = 0, life = 0;
    (void)reader.ReadU8(attack);
    (void)reader.ReadU8(defense);
    (void)reader.ReadU8(packed);
    (void)reader.ReadU8(radius);
    (void)reader.ReadU8(rank);
    (void)reader.ReadI32(experience);
    (void)reader.ReadI16(maxLife);
    (void)reader.ReadI16(life);
    SetAttack(attack);
    SetDefense(defense);
    // Shift first, then mask, the reverse of the packing: 75 gives 75 & 1 = 1, (75 >> 1) & 15 = 5
    // and (75 >> 5) & 3 = 2.
    SetVulnerability(packed & c_VulnerabilityMask);
    SetAttackRange((packed >> 1) & c_RangeMask);
    SetAttackType((packed >> 5) & c_AttackTypeMask);
    SetAttackRadius(radius & c_RadiusMask);
    SetRank(rank & c_RankMask);
    // The message carries the experience as one 32-bit value, while the element keeps it in two
    // shorts.
    StoreExperience(experience);
    SetMaxLife(maxLife);
    SetLife(life);

    const uint8_t type = msg.GetBody()[c_TypeByte];
    const uint8_t subType = msg.GetBody()[c_TypeByte + 1];
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // A type without prototypes (the fighting element's own) has no attack speed to give.
    const bool prototyped = types && type < MaxElementType && types->IsRegistered(type) &&
                            types->GetNumOfPrototypes(type) > 0;
    // The fighting part carries no attack speed, so it is taken from the prototype that the
    // message's type and subtype name. Without such a prototype this step leaves the speed as it
    // is.
    if (prototyped && types->CheckMessageTypes(type, subType, "fighting Create Instance"))
        if (CFightingElement* prototype = ElementCast<CFightingElement>(types->GetPrototype(type, subType)))
            SetAttackSpeed(prototype->GetAttackSpeed());

    CNameGenerator* names = ContentGlobals ? ContentGlobals->GetNameGenerator() : nullptr;
    // Only an element that goes by its prototype's name gets a generated one; a name of its own is
    // left alone. The type, the subtype and both halves of the unique ID feed the generator, and
    // the result is cut to 23 UTF-16 units.
    if (GetUsesProtoName() && names)
    {
        std::u16string name;
        names->GenerateName(name, type, subType, GetUniqueID().GetLowPart(), GetUniqueID().GetHighPart());
        if (name.size() > c_MaxGeneratedName)
            name.resize(c_MaxGeneratedName);
        SetElementName(name.c_str());
    }
    return true;
}

bool CFightingElement::InitInstance(CMsg& msg)
{
    return ApplyCreateInstanceMessage(msg);
}

void CFightingElement::CopyFightingAttributes(CFightingElement& other)
{
    // Covers the fourteen places of c_CharNames, 3 + 14 - 1 = 16. The bounds are written out, so
    // they have to move along when a name is added.
    for (int32_t place = 3; place <= 16; ++place)
        SetCharAttributeUnchecked(place, other.GetCharAttribute(place));
    // Stored raw on purpose: SetShortAttribute would turn the life into a ChangeLife call and
    // would ignore a maximum life of 0 or less.
    for (int32_t place = 1; place <= 5; ++place)
        StoreShortAttribute(place, other.GetShortAttribute(place));
    m_FormationWord = other.m_FormationWord;
    // The bytes come from the source's prototype, not from the source itself. A failed read leaves
    // the buffer untouched, so it is zeroed to drop the bytes of an earlier state.
    if (!ReadPrototypeDisplayBytes(other, c_ElementType, m_DisplayBytes, c_DisplayBytes))
        std::memset(m_DisplayBytes, 0, c_DisplayBytes);
}

// Fills the buffer with one layer's record, asking the registry entry first and the prototype
// itself second. It is written only when at least count bytes were found; longer records are cut.
bool CFightingElement::ReadPrototypeDisplayBytes(CBaseElement& other, uint8_t layer, uint8_t* out, size_t count)
{
    CBaseElement* prototype = other.GetPrototypeElement();
    if (!prototype)
        return false;
    // A prototype made from the server's message reads no file: what its file says is kept in
    // the registry since the MMI resources were registered.
    std::string record;
    EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // Subtype and layer are both checked against their counts before they are used as an index.
    if (types && prototype->GetSubType() < types->GetNumOfPrototypes(prototype->GetType()))
        if (const TPrototypeEntry* entry = types->GetPrototypeEntry(prototype->GetType(), prototype->GetSubType());
            entry && entry->m_ClientExtraInfo && layer < entry->m_ClientExtraInfo->size())
            record = (*entry->m_ClientExtraInfo)[layer];
    // A record that is too short counts as missing, so the prototype is asked in that case too.
    if (record.size() < count)
        record = prototype->GetClientExtraInfo(layer);
    if (record.size() < count)
        return false;
    std::memcpy(out, record.data(), count);
    return true;
}

void CFightingElement::CopyStateFields(CFightingElement& other)
{
    // The qualified call is needed: a virtual one would lead back into the override that called
    // this method and recurse without end.
    CMovingElement::CopyStateFrom(other);
    CopyFightingAttributes(other);
}

void CFightingElement::CopyInstanceFields(CFightingElement& other)
{
    CMovingElement::CopyInstanceFrom(other);
    CopyFightingAttributes(other);
    // Only an instance copy takes over the attacker; after a state copy the element keeps its own.
    m_AttackerID = other.m_AttackerID;
}

void CFightingElement::CopyStateFrom(CMapLocatedElement& other)
{
    // Both branches must reach the Unlock at the end; an early return would leave the source
    // locked.
    other.Lock();
    if (CFightingElement* fighting = ContentCopySource<CFightingElement>(*this, other))
        CopyStateFields(*fighting);
    else
        CMovingElement::CopyStateFrom(other);
    other.Unlock();
}

void CFightingElement::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    if (CFightingElement* fighting = ContentCopySource<CFightingElement>(*this, other))
        CopyInstanceFields(*fighting);
    else
        CMovingElement::CopyInstanceFrom(other);
    other.Unlock();
}

// Adds a full allowance to the remaining points and clamps the sum between c_MinActionPoints and
// the maximum. Points below zero act as a debt: with a maximum of 10, -4 becomes 6 if the lower
// bound allows it, while 3 left over still gives 10, so nothing is saved up.
void CFightingElement::UpdateTickState()
{
    const int32_t most = GetMaxActionPoints();
    const int32_t points = std::max(std::min(most + GetCurrentActionPoints(), most), c_MinActionPoints);
    SetCurrentActionPoints(static_cast<int8_t>(points));
    const uint16_t command = GetLastRecv();
    // The attacker is remembered only while the last received command is one of these three
    // attacks; the tick after another command clears it.
    if (command != fcAttackElement && command != fcAttackPosition && command != fcAttackAbsPosition)
        m_AttackerID = NullElementID;
    UpdateMovementPoints();
}

// Folds another element into this one: life and maximum life add up, while damage, attack and
// defense take the higher value. An element that is no fighting element changes nothing.
void CFightingElement::MergeElement(CBaseElement& other, uint32_t scale)
{
    CFightingElement* fighting = ElementCast<CFightingElement>(&other);
    if (!fighting)
        return;
    // A scale of 0 would divide by zero; the representative stands for itself then.
    scale = std::max(scale, 1u);
    SetMaxLife(static_cast<int16_t>(GetMaxLife() + fighting->GetMaxLife()));
    SetLife(static_cast<int16_t>(GetLife() + fighting->GetLife()));
    SetAttackDamage(std::max(GetAttackDamage(), fighting->GetAttackDamage()));
    SetAttack(std::max(GetAttack(), fighting->GetAttack()));
    SetDefense(std::max(GetDefense(), fighting->GetDefense()));
    // Compares the other's range with this one's multiplied by the scale, then divides with
    // rounding down. With scale 3 and own range 4, another range of 14 gives 14 / 3 = 4 and one of
    // 15 gives 5; a smaller one leaves 4, since 12 / 3 is the own range again.
    const uint32_t range = std::max<uint32_t>(fighting->GetAttackRange(), scale * GetAttackRange());
    SetAttackRange(static_cast<uint8_t>(range / scale));
}

int32_t CFightingElement::UpdateDerivedValues(uint32_t)
{
    const uint8_t state = GetCorporealState();
    // While s_MinSurfaceToAirRange still holds its initial 0, this is true for every range.
    const bool farReach = GetAttackRange() >= s_MinSurfaceToAirRange;
    uint8_t mask = 1;
    if (state >= 1 && state <= 3)
        mask = farReach ? 62 : 46;
    else if (state == 4)
        mask = farReach ? 62 : 16;
    SetAttackCorporeality(mask);
    return mask;
}

void CFightingElement::SetShortAttribute(int32_t place, int16_t value)
{
    if (place == 1)
    {
        // A maximum life of 0 or less is ignored without a log entry.
        if (value > 0)
            CMovingElement::SetShortAttribute(place, value);
        return;
    }
    if (place == 2)
    {
        // A new life value is applied as a difference: going from 12 to 5 calls ChangeLife with
        // -7. An element whose life is already 0 or less is not changed, so this setter cannot
        // revive it.
        if (GetLife() > 0)
            (void)ChangeLife(NullElementID, value - GetLife());
        return;
    }
    CMovingElement::SetShortAttribute(place, value);
}

void CFightingElement::SetShortAttributeUnchecked(int32_t place, int16_t value)
{
    // Life is stored directly, with neither ChangeLife nor the test for life above 0 that
    // SetShortAttribute makes. Other places are refused and logged.
    if (place == c_LifeShort)
    {
        StoreShortAttribute(place, value);
        return;
    }
    LogRecoverable(lmContent3, "Fighting element %I64X takes no unchecked set of short attribute %d; refused\n",
                   GetUniqueID(), place);
}

void CFightingElement::AddToCharAttributeChecked(int32_t place, int32_t amount)
{
    // Only the current movement points may be added to. The sum is kept modulo 256: 250 plus 10
    // gives 4, and 2 minus 3 gives 255.
    if (place == c_CurrentMovementChar)
    {
        // 8-bit wrap-around, as the movement layer counts its points.
        SetCharAttributeUnchecked(place, static_cast<uint8_t>(static_cast<uint32_t>(GetCharAttribute(place)) +
                                                              static_cast<uint32_t>(amount)));
        return;
    }
    LogRecoverable(lmContent3, "Fighting element %I64X takes no addition to byte attribute %d; refused\n",
                   GetUniqueID(), place);
}

void CFightingElement::AddToShortAttribute(uint8_t place, int32_t amount)
{
    // The amount is relative and goes to ChangeLife as it is, with no attacker named.
    if (place == c_LifeShort)
    {
        (void)ChangeLife(NullElementID, amount);
        return;
    }
    LogRecoverable(lmContent3, "Fighting element %I64X takes no addition to short attribute %d; refused\n",
                   GetUniqueID(), int32_t{place});
}

bool CFightingElement::AdminIsShortAttributeReadOnly(int32_t index)
{
    // Maximum life, life and attack damage can be edited; for the experience halves at 4 and 5 the
    // movement layer decides.
    if (index >= 1 && index <= 3)
        return false;
    return CMovingElement::AdminIsShortAttributeReadOnly(index);
}

bool CFightingElement::AdminIsCharAttributeReadOnly(int32_t index)
{
    // Editable are the places from the current action points (4) to the vulnerability (11), and
    // the attack speed (14). Maximum action points, rank, color, defense type and corporeality are
    // left to the movement layer's answer.
    if ((index >= 4 && index <= 11) || index == 14)
        return false;
    return CMovingElement::AdminIsCharAttributeReadOnly(index);
}

std::u16string CFightingElement::GetName()
{
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // An AI-world element without a prototype goes by its type name alone. The subtype is compared
    // with the count first, so GetPrototype is not asked for one out of range.
    if (IsAIWorldElement() && types &&
        (GetSubType() >= types->GetNumOfPrototypes(GetType()) || !types->GetPrototype(GetType(), GetSubType())))
        return StrPrintfW(u"%S", types->GetTypeName(GetType()).c_str());
    return WrapFullName(GetElementName(), GetUniqueID(), GetType(), GetSubType(), 0);
}

void CFightingElement::GetMetaData(TMetaData* table, int32_t& count, int32_t capacity)
{
    CMovingElement::GetMetaData(table, count, capacity);
    constexpr const char* c_Fighting = "FIGHTING CLASS PARAMETERS";
    // The last column repeats the attribute places, such as 6 for the range and 2 for the life, so
    // renumbering attributes means changing these rows too.
    static const struct
    {
        const char* m_Label;
        const char* m_Section;
        const char* m_Key;
        int32_t m_Kind;
        int32_t m_Storage;
        int32_t m_Index;
    } rows[] = {
        {"Color", c_Fighting, "", 2, 3, 13},
        {"Maximum Wounds", c_Fighting, "Maximum Wounds", 5, 5, 1},
        {"Wounds", c_Fighting, "", 5, 5, 2},
        {"Attack Damage", c_Fighting, "Attack Damage", 5, 5, 3},
        {"Attack Radius", c_Fighting, "Attack Radius", 2, 3, 5},
        {"Attack Range", c_Fighting, "Attack Range", 2, 3, 6},
        {"Attack", c_Fighting, "Attack", 2, 3, 8},
        {"Attack Speed", c_Fighting, "Attack Speed", 2, 3, 14},
        {"Attack Type", c_Fighting, "", 2, 3, 7},
        {"Defense", c_Fighting, "Defense", 2, 3, 10},
        {"Defense Type", c_Fighting, "", 2, 3, 15},
        {"Exp", c_Fighting, "", 10, 7, 4},
        {"Rank", c_Fighting, "Rank", 2, 3, 12},
        {"Vulnerability", c_Fighting, "Vulnerability", 2, 3, 11},
        {"Corpse Model", "MMI", "Corpse Model", 1, 0, 0},
    };
    for (const auto& row : rows)
    {
        // The rows go behind those of the movement layer, and a full table ends the list early
        // with count equal to capacity.
        if (count >= capacity)
            return;
        TMetaData& out = table[count++];
        out = TMetaData();
        out.m_Key = row.m_Label;
        out.m_Section = row.m_Section;
        out.m_Label = row.m_Key;
        out.m_Kind = row.m_Kind;
        out.m_AttributeStorage = row.m_Storage;
        out.m_AttributeIndex = row.m_Index;
        // Only the Exp row has kind 10. Its maximum is read from the last of the 14 rank entries
        // on each call, because the static rows are built once and would miss a later change to
        // the rank table.
        if (row.m_Kind == 10)
            out.m_Maximum = s_RankTable[13].m_Experience;
    }
}
