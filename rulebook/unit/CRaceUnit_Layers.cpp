/*
 * Adds the race layer to a unit: worn equipment, the subtype of the next rank and a command bonus
 * that is folded into the racial trait. Each message step lets CUnitElement handle its own layer
 * and keeps the race bytes at a fixed place, so a writer and its reader must agree on offsets and
 * order. Weapon changes through the checked setter go to SetEquipment, while loading and copying
 * store the raw index. The bonus lives in attribute 17 and also inside the trait, so the two have
 * to change together.
 */
#include <algorithm>
#include <cstring>
#include "bedrock/economy/CCityEconomyServices.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/market/CEquipmentSystem.h"
#include "rulebook/unit/CRaceUnit.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr int32_t c_ExperienceShort = 4;
constexpr int32_t c_LastRankRow = 13;
constexpr uint16_t c_MaxSunpowerFlag = 0x8000;
// The low four bits hold the bonus (0 to 15) and the weapon index starts right above them, so this
// mask and the shift below must change together.
constexpr uint32_t c_CommandBonusMask = 0x0F;
constexpr uint32_t c_WeaponShift = 4;
constexpr int32_t c_ResourceLockAttribute = 4;
// The bonus is read from body byte 8, which makes nine bytes the shortest usable body.
constexpr size_t c_CommandBonusBody = 9;
// Ordered as the weapon, armor and shield attributes, because both name lookups use the distance
// from c_WeaponAttribute as the index here.
constexpr const char* c_EquipmentNames[] = {"RaceUnitWeapon", "RaceUnitArmor", "RaceUnitShield"};
}  // namespace

// ---- Create Prototype, Create Instance ---------------------------------------------------------

bool CRaceUnit::CreatePrototypeMessage(CMsg& msg)
{
    if (!CUnitElement::CreatePrototypeMessage(msg))
        return false;
    uint8_t* part = GetContentPrototypePart(msg, c_PrototypePartEnd, c_RacePrototypeSize, false, "race", GetUniqueID());
    if (!part)
        return false;
    // InitPrototype reads these four bytes back in the same order.
    part[0] = GetWeaponIndex();
    part[1] = GetArmorIndex();
    part[2] = GetShieldIndex();
    part[3] = m_NextRankSubtype;
    return true;
}

bool CRaceUnit::InitPrototype(CMsg& msg)
{
    // Checked whole before the lower layers change the element.
    const uint8_t* part = GetContentPrototypePart(msg, c_PrototypePartEnd, c_RacePrototypeSize, true, "race",
                                                  GetUniqueID());
    if (!part || !CUnitElement::InitPrototype(msg))
        return false;
    // The checked setter would pass the weapon to SetEquipment and ignore it while no equipment
    // system exists, so the raw index is stored instead.
    SetCharAttributeUnchecked(c_WeaponAttribute, part[0]);
    SetCharAttributeUnchecked(c_ArmorAttribute, part[1]);
    SetCharAttributeUnchecked(c_ShieldAttribute, part[2]);
    m_NextRankSubtype = part[3];
    return true;
}

CMsg* CRaceUnit::BuildCreateInstanceMsg()
{
    CMsg* msg = CUnitElement::BuildCreateInstanceMsg();
    if (!msg)
        return nullptr;
    uint8_t* part = GetContentInstanceRoom(*msg, c_RaceInstanceOffset, c_RaceInstanceSize, "race", GetUniqueID());
    if (!part)
        return FinishElementMsg(msg, false, 0);
    // Bytes 2 and 3 are skipped by the Seek below; clearing first makes them go out as zero.
    std::fill(part, part + c_RaceInstanceSize, 0);
    CByteWriter writer(part, c_RaceInstanceSize);
    // Bonus 3 with weapon 5 packs to 3 | (5 << 4) = 83; InitInstance gets back 83 >> 4 = 5 and 83
    // & 15 = 3.
    const uint32_t word = (GetCommandBonus() & c_CommandBonusMask) | (static_cast<uint32_t>(GetWeaponIndex()) << c_WeaponShift);
    const bool written = writer.WriteI16(GetMaxSunpower()) && writer.Seek(4) && writer.WriteI16(GetAttackDamage()) &&
                         writer.WriteU32(word);
    if (!written)
        return FinishElementMsg(msg, false, 0);
    return WithInstanceLength(msg, c_RaceInstanceOffset + c_RaceInstanceSize, GetUniqueID());
}

bool CRaceUnit::InitInstance(CMsg& msg)
{
    const uint8_t* part = GetContentInstancePart(msg, c_RaceInstanceOffset, c_RaceInstanceSize, "race", GetUniqueID());
    // The race part is located first, so a message without it is refused before the unit layer
    // changes anything.
    if (!part || !CUnitElement::InitInstance(msg))
        return false;
    CByteReader reader(part, c_RaceInstanceSize);
    uint16_t sunpower = 0;
    int16_t damage = 0;
    uint32_t word = 0;
    (void)(reader.ReadU16(sunpower) && reader.Seek(4) && reader.ReadI16(damage) && reader.ReadU32(word));
    // A value with the top bit set would turn negative as a signed short, so it is read as the
    // maximum: 0x8001 becomes 32767, while 0x7000 stays 28672.
    SetMaxSunpower(static_cast<int16_t>((sunpower & c_MaxSunpowerFlag) ? 32767 : sunpower));
    SetAttackDamage(damage);
    uint8_t weapon = static_cast<uint8_t>(word >> c_WeaponShift);
    const CEquipmentSystem* system = s_EquipmentSystem;
    // Without an equipment system nothing can be looked up, so a named weapon then ends as none
    // worn, just like an unknown index.
    const CWeapon* worn = weapon != c_NoEquipment && system ? system->FindWeapon(weapon) : nullptr;
    if (weapon != c_NoEquipment && !worn)
    {
        LogRecoverable(lmContent, "Create Instance of %I64X names weapon %d, beyond the equipment tables; none worn\n",
                       GetUniqueID(), static_cast<int32_t>(weapon));
        weapon = c_NoEquipment;
    }
    SetCharAttributeUnchecked(c_WeaponAttribute, weapon);
    const uint8_t bonus = static_cast<uint8_t>(word & c_CommandBonusMask);
    SetCharAttributeUnchecked(17, bonus);
    const int32_t primary = c_FirstTraitAttribute + GetRace();
    // The unit layer has loaded the trait by now and the bonus goes on top. ApplyCommandBonus
    // later takes the same amount off again.
    SetCharAttributeUnchecked(primary, static_cast<uint8_t>(GetCharAttribute(primary) + bonus));
    if (worn)
    {
        // Speed and corporeality come from the weapon's table entry; with no weapon worn they stay
        // as the unit layer left them.
        SetAttackSpeed(static_cast<uint8_t>(worn->GetActionPoints()));
        SetAttackCorporeality(static_cast<uint8_t>(worn->GetAttackCorporeality(1)));
    }
    UpdateWeaponDisplay();
    return true;
}

// ---- Copies ------------------------------------------------------------------------------------

void CRaceUnit::CopyStateFields(CRaceUnit& other)
{
    // The unit's copy has taken bytes 17 to 48 and the sun power already.
    CopyInstanceFields(other);
}

// Also serves the state copy through CopyStateFields, so a new race field added here reaches both
// kinds of copy.
void CRaceUnit::CopyInstanceFields(CRaceUnit& other)
{
    for (int32_t place = c_WeaponAttribute; place <= c_ShieldAttribute; ++place)
        SetCharAttributeUnchecked(place, other.GetCharAttribute(place));
    m_NextRankSubtype = other.m_NextRankSubtype;
}

void CRaceUnit::CopyStateFrom(CMapLocatedElement& other)
{
    // The source stays locked over the unit copy and the race copy, so both parts are taken under
    // one lock.
    other.Lock();
    CUnitElement::CopyStateFrom(other);
    if (CRaceUnit* race = ContentCopySourceAs<CRaceUnit, CUnitElement>(*this, other))
        CopyStateFields(*race);
    other.Unlock();
}

void CRaceUnit::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    CUnitElement::CopyInstanceFrom(other);
    if (CRaceUnit* race = ContentCopySourceAs<CRaceUnit, CUnitElement>(*this, other))
        CopyInstanceFields(*race);
    other.Unlock();
}

// ---- Attributes --------------------------------------------------------------------------------

void CRaceUnit::SetShortAttributeLong(int32_t place, int32_t value)
{
    // The last rank row caps experience. The inner max keeps the upper bound from falling below 0,
    // which std::clamp requires.
    if (place == c_ExperienceShort)
        value = std::clamp(value, 0, std::max(s_RankTable[c_LastRankRow].m_Experience, 0));
    CUnitElement::SetShortAttributeLong(place, value);
}

void CRaceUnit::SetCharAttribute(int32_t place, uint8_t value)
{
    if (place != c_WeaponAttribute)
    {
        CUnitElement::SetCharAttribute(place, value);
        return;
    }
    const CEquipmentSystem* system = s_EquipmentSystem;
    // A weapon beyond the tables, or a unit that cannot wear equipment, leaves the current weapon
    // in place without a log line.
    if (CanWearEquipment() && system && value <= system->GetMaxWeapon())
        SetEquipment(value, GetArmorIndex(), GetShieldIndex(), nullptr);
}

bool CRaceUnit::AdminIsShortAttributeReadOnly(int32_t index)
{
    // Of these two, experience (4) may be edited and 3 may not, whatever the unit layer says.
    if (index == 3 || index == 4)
        return index == 3;
    return CUnitElement::AdminIsShortAttributeReadOnly(index);
}

bool CRaceUnit::AdminIsCharAttributeReadOnly(int32_t index)
{
    if ((index >= 5 && index <= 9) || index == 14)
        return true;
    if (index == c_WeaponAttribute)
        return false;
    return CUnitElement::AdminIsCharAttributeReadOnly(index);
}

void CRaceUnit::AddToCharAttributeChecked(int32_t place, int32_t amount)
{
    if (place == 1)
    {
        // Movement points are a signed byte, so the sum stops at the ends: 120 + 20 gives 127.
        SetCurrentMovementPoints(static_cast<int8_t>(std::clamp(GetCurrentMovementPoints() + amount, -128, 127)));
        return;
    }
    constexpr int32_t c_Rank = 12;
    if (place == c_Rank)
    {
        AddCharWithin(place, amount);
        return;
    }
    CUnitElement::AddToCharAttributeChecked(place, amount);
}

void CRaceUnit::AddToShortAttribute(uint8_t place, int32_t amount)
{
    constexpr uint8_t c_AttackDamage = 3;
    if (place == c_AttackDamage)
    {
        AddShortSaturated(place, amount);
        return;
    }
    CUnitElement::AddToShortAttribute(place, amount);
}

int32_t CRaceUnit::ParseCharAttributeName(const char* name)
{
    for (int32_t i = 0; name && i < 3; ++i)
        if (std::strcmp(name, c_EquipmentNames[i]) == 0)
            return c_WeaponAttribute + i;
    return CUnitElement::ParseCharAttributeName(name);
}

const char* CRaceUnit::GetCharAttributeName(int32_t place)
{
    if (place >= c_WeaponAttribute && place <= c_ShieldAttribute)
        return c_EquipmentNames[place - c_WeaponAttribute];
    return CUnitElement::GetCharAttributeName(place);
}

void CRaceUnit::AppendMetaData(TMetaData* table, int32_t& count, int32_t capacity, const char* key,
                               const char* section, int32_t kind, int32_t storage, int32_t index)
{
    // A full table drops the row silently and leaves the count alone.
    if (count >= capacity)
        return;
    TMetaData& out = table[count++];
    out = TMetaData();
    out.m_Key = key;
    out.m_Section = section;
    out.m_Label = key;
    out.m_Kind = kind;
    out.m_AttributeStorage = storage;
    out.m_AttributeIndex = index;
}

void CRaceUnit::GetMetaData(TMetaData* table, int32_t& count, int32_t capacity)
{
    CUnitElement::GetMetaData(table, count, capacity);
    AppendMetaData(table, count, capacity, "Weapon", "RACE UNIT CLASS PARAMETERS", 1, 3, c_WeaponAttribute);
}

bool CRaceUnit::CanTakeItem(CItemElement& item, bool given)
{
    if (!item.IsElementOfType(cetResourceItem))
        return CUnitElement::CanTakeItem(item, given);
    // A locked resource is refused, and one inside a container is accepted only when it is being
    // given.
    if (item.GetCharAttribute(c_ResourceLockAttribute) != 0 || (item.IsContained() && !given))
        return false;
    return GetCarriedItemCount() < GetMaxItems();
}

bool CRaceUnit::ApplyCommandBonus(CMsg& msg)
{
    if (msg.GetDataLen() < c_CommandBonusBody)
    {
        LogRecoverable(lmContent, "command bonus for %I64X has a body of %d bytes, needs %d; dropped\n", GetUniqueID(),
                       static_cast<int32_t>(msg.GetDataLen()), static_cast<int32_t>(c_CommandBonusBody));
        return true;
    }
    // The old bonus must come off before attribute 17 is overwritten. With a trait of 10, an old
    // bonus of 3 and a new one of 5, the trait goes 10, 7, 12.
    AddToRacialTrait(GetRace(), -static_cast<int32_t>(GetCommandBonus()));
    const uint8_t bonus = static_cast<uint8_t>(msg.GetBody()[8] & c_CommandBonusMask);
    SetCharAttributeUnchecked(17, bonus);
    AddToRacialTrait(GetRace(), bonus);
    return true;
}
