/*
 * Moves a hero's own data (traits, banner, skill slots and glory points) between the element, its
 * messages and other heroes, and guards how single attributes are changed. The layer overrides run
 * CRaceUnit's work and add the hero's share to it. In the instance message the hero part sits
 * behind the race part, and building and reading must agree on its byte layout. The attribute
 * setters divert traits and skill slots to their own rules and leave other places to the race
 * unit. The two send methods test the cost locally before a request goes out.
 */
#include <algorithm>
#include <iterator>
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/unit/CHeroUnit.h"
#include "rulebook/unit/UnitMessageBodies.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr int32_t c_TraitCount = CRaceUnit::NUM_OF_RACES;
constexpr int32_t c_SkillBytes = 2 * CUnitElement::UE_MAX_SKILLS;
// In the hero part the traits fill bytes 0 to 6, the banner is byte 7 and the skill slots start at
// byte 8. The glory points close it at bytes 24 and 25, which gives the 26 bytes of
// c_HeroInstanceSize.
constexpr size_t c_GloryAt = 24;
constexpr uint8_t c_CorpseGraphicType = 20;
constexpr size_t c_CorpseModelByte = 4;
// Seven 16-bit trait points, one skill byte, a 32-bit name length and 24 16-bit characters: 14 + 1
// + 4 + 48 = 67.
constexpr size_t c_SpendGloryBody = 67;
constexpr size_t c_NameCharacters = 24;
constexpr int32_t c_MinTraitSet = 10;
constexpr int32_t c_MaxTraitSet = 250;

bool IsTrait(int32_t place)
{
    return place >= CUnitElement::c_FirstTraitAttribute && place < CUnitElement::c_FirstTraitAttribute + c_TraitCount;
}

bool IsSkillSlot(int32_t place)
{
    return place >= CUnitElement::c_FirstSkillAttribute && place < CUnitElement::c_FirstSkillAttribute + c_SkillBytes;
}
}  // namespace

// ---- Layers and copies -------------------------------------------------------------------------

bool CHeroUnit::InitPrototype(CMsg& msg)
{
    if (!CRaceUnit::InitPrototype(msg))
        return false;
    // A rank past the end of the table takes the last row: with 10 rows, rank 12 would read row 9.
    const int32_t row = std::min<int32_t>(GetRank(), static_cast<int32_t>(std::size(s_RankTable)) - 1);
    SetGloryPoints(static_cast<int16_t>(s_RankTable[row].m_HeroValue & 0xFFFF));
    return true;
}

CMsg* CHeroUnit::BuildCreateInstanceMsg()
{
    CMsg* msg = CRaceUnit::BuildCreateInstanceMsg();
    if (!msg)
        return nullptr;
    uint8_t* part = GetContentInstanceRoom(*msg, c_HeroInstanceOffset, c_HeroInstanceSize, "hero", GetUniqueID());
    if (!part)
        return FinishElementMsg(msg, false, 0);
    std::fill(part, part + c_HeroInstanceSize, 0);
    for (int32_t t = 0; t < c_TraitCount; ++t)
        part[t] = GetTrait(t);
    part[c_TraitCount] = GetBanner();
    for (int32_t i = 0; i < c_SkillBytes; ++i)
        part[c_TraitCount + 1 + i] = GetCharAttribute(c_FirstSkillAttribute + i);
    CByteWriter writer(part + c_GloryAt, 2);
    if (!writer.WriteI16(GetShortAttribute(c_GloryAttribute)))
        return FinishElementMsg(msg, false, 0);
    return WithInstanceLength(msg, c_HeroInstanceOffset + c_HeroInstanceSize, GetUniqueID());
}

bool CHeroUnit::InitInstance(CMsg& msg)
{
    const uint8_t* part = GetContentInstancePart(msg, c_HeroInstanceOffset, c_HeroInstanceSize, "hero", GetUniqueID());
    // The hero part is fetched first, so a message without it is refused before the race unit
    // changes anything.
    if (!part || !CRaceUnit::InitInstance(msg))
        return false;
    // The unchecked setter takes the bytes as sent; SetCharAttribute would drop a trait below 10
    // or a skill level of 0.
    for (int32_t t = 0; t < c_TraitCount; ++t)
        SetCharAttributeUnchecked(c_FirstTraitAttribute + t, part[t]);
    SetCharAttributeUnchecked(c_BannerAttribute, part[c_TraitCount]);
    for (int32_t i = 0; i < c_SkillBytes; ++i)
        SetCharAttributeUnchecked(c_FirstSkillAttribute + i, part[c_TraitCount + 1 + i]);
    CByteReader reader(part + c_GloryAt, 2);
    int16_t glory = 0;
    (void)reader.ReadI16(glory);
    SetGloryPoints(glory);
    // The skill count is not in the hero part, so it is derived here, once the slots are filled.
    OnAttributesChanged();
    SetEquipment(GetWeaponIndex(), GetArmorIndex(), GetShieldIndex(), nullptr);
    return true;
}

void CHeroUnit::CopyHeroFields(CHeroUnit& other)
{
    // Traits and skill slots are not copied here; they stay as the race unit's copy left them.
    SetCharAttributeUnchecked(c_BannerAttribute, other.GetBanner());
    SetGloryPoints(other.GetGloryPoints());
}

void CHeroUnit::CopyStateFrom(CMapLocatedElement& other)
{
    // The lock spans both the race copy and the hero copy. When the source does not yield a hero
    // the cast gives null, and only the race unit's copy takes place.
    other.Lock();
    CRaceUnit::CopyStateFrom(other);
    if (CHeroUnit* hero = ContentCopySourceAs<CHeroUnit, CUnitElement>(*this, other))
        CopyHeroFields(*hero);
    other.Unlock();
}

void CHeroUnit::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    CRaceUnit::CopyInstanceFrom(other);
    if (CHeroUnit* hero = ContentCopySourceAs<CHeroUnit, CUnitElement>(*this, other))
        CopyHeroFields(*hero);
    other.Unlock();
}

void CHeroUnit::DecideGraphicType(uint8_t type, uint8_t subType, TElementState state, uint8_t& graphicType,
                                  uint8_t& graphicSubtype)
{
    const int32_t dead = static_cast<int32_t>(state);
    if (dead == 14 || dead == 15)
    {
        // In states 14 and 15 the model comes from byte 4 of the hero's display bytes, and the
        // type and subtype passed in are ignored.
        graphicType = c_CorpseGraphicType;
        graphicSubtype = GetDisplayBytes()[c_CorpseModelByte];
        return;
    }
    CRaceUnit::DecideGraphicType(type, subType, state, graphicType, graphicSubtype);
}

void CHeroUnit::GetMetaData(TMetaData* table, int32_t& count, int32_t capacity)
{
    CRaceUnit::GetMetaData(table, count, capacity);
    AppendMetaData(table, count, capacity, "Glory Points", "HERO UNIT CLASS PARAMETERS", 5, 6, c_GloryAttribute);
}

// ---- Attributes --------------------------------------------------------------------------------

void CHeroUnit::OnAttributesChanged()
{
    int32_t count = 0;
    // Each slot is an index byte followed by a level byte, hence the step of two. Counting stops
    // at the first index of 0: indexes 5, 9, 0, 3 count as 2, and the last one is not seen.
    while (count < UE_MAX_SKILLS && GetCharAttribute(c_FirstSkillAttribute + 2 * count) != 0)
        ++count;
    SetCharAttributeUnchecked(c_NumSkillsAttribute, static_cast<uint8_t>(count));
}

void CHeroUnit::SetCharAttribute(int32_t place, uint8_t value)
{
    if (IsTrait(place))
    {
        // The trait add takes a difference, so a trait at 40 set to 55 passes 15. Values outside
        // 10 to 250 are dropped silently.
        if (value >= c_MinTraitSet && value <= c_MaxTraitSet)
            AddToRacialTrait(place - c_FirstTraitAttribute, value - GetCharAttribute(place));
        return;
    }
    if (IsSkillSlot(place))
    {
        const bool index = (place - c_FirstSkillAttribute) % 2 == 0;
        // Without a skill system the count is 0 and no index is accepted, not even the 0 that
        // empties a slot.
        const int32_t skills = s_SkillSystem ? s_SkillSystem->GetNumOfSkills() : 0;
        if (index ? value < skills : (value >= 1 && value <= c_MaxSkillLevel))
            SetCharAttributeUnchecked(place, value);
        return;
    }
    CRaceUnit::SetCharAttribute(place, value);
}

bool CHeroUnit::AdminIsShortAttributeReadOnly(int32_t index)
{
    if (index == c_GloryAttribute)
        return false;
    return CRaceUnit::AdminIsShortAttributeReadOnly(index);
}

bool CHeroUnit::AdminIsCharAttributeReadOnly(int32_t index)
{
    if (IsTrait(index) || IsSkillSlot(index) || index == c_BannerAttribute)
        return false;
    return CRaceUnit::AdminIsCharAttributeReadOnly(index);
}

void CHeroUnit::AddToCharAttributeChecked(int32_t place, int32_t amount)
{
    if (IsTrait(place))
    {
        // The amount is passed on as it is; the 10 to 250 limit of SetCharAttribute is not applied
        // here.
        AddToRacialTrait(place - c_FirstTraitAttribute, amount);
        return;
    }
    if (place == 0)
    {
        AddCharWithin(place, amount);
        return;
    }
    CRaceUnit::AddToCharAttributeChecked(place, amount);
}

void CHeroUnit::AddToShortAttribute(uint8_t place, int32_t amount)
{
    constexpr uint8_t c_MaxSunpowerShort = 6;
    if (place == c_MaxSunpowerShort || place == c_GloryAttribute)
    {
        AddShortSaturated(place, amount);
        return;
    }
    CRaceUnit::AddToShortAttribute(place, amount);
}

// ---- Requests to the server --------------------------------------------------------------------

bool CHeroUnit::SendSpendGloryPointsMsg(const TGloryRequest& request)
{
    // Negative points do not count as spending: a request holding only those, with no skill and no
    // name, ends as empty.
    const bool spends = std::any_of(std::begin(request.m_TraitPoints), std::end(request.m_TraitPoints),
                                    [](int32_t points) { return points > 0; });
    if (!spends && request.m_Skill == 0 && request.m_Name.empty())
        return true;
    if (!CanSpendGloryPoints(request))
    {
        GLog(lmContent, lsMinor, "hero %I64X cannot pay for the glory request; not sent\n", GetUniqueID());
        return false;
    }
    CMsg* msg = UnitMsgBodies::NewUnitCommand(c_SpendGloryMsg, c_SpendGloryBody, GetUniqueID());
    if (!msg)
        return false;
    uint8_t* body = msg->GetBody();
    std::fill(body, body + c_SpendGloryBody, 0);
    CByteWriter writer(body, c_SpendGloryBody);
    bool built = true;
    // Points are clamped to 16 bits rather than wrapped, so 40000 would go out as 32767.
    for (int32_t points : request.m_TraitPoints)
        built = built && writer.WriteI16(static_cast<int16_t>(std::clamp(points, -32768, 32767)));
    // The name is cut at 23 characters although 24 are written, so the last is always zero.
    const size_t length = std::min<size_t>(request.m_Name.size(), c_MaxNameLength);
    built = built && writer.WriteU8(request.m_Skill) && writer.WriteI32(static_cast<int32_t>(length));
    for (size_t i = 0; built && i < c_NameCharacters; ++i)
        built = writer.WriteU16(i < length ? static_cast<uint16_t>(request.m_Name[i]) : 0);
    if (!built)
    {
        // The message still belongs to this method until it is sent, so a failed write has to
        // delete it.
        CMsg_delete(msg);
        return false;
    }
    return CMsg_Send(msg, 1);
}

bool CHeroUnit::SendLearnSkillMsg(uint8_t skill)
{
    const int32_t cost = SkillCost(skill);
    // The -1 of an unknown skill needs its own test, since any balance of zero or more would pass
    // the comparison.
    if (cost < 0 || GetGloryPoints() < cost)
        return false;
    TGloryRequest request;
    request.m_Skill = skill;
    return SendSpendGloryPointsMsg(request);
}
