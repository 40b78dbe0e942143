/*
 * Reads the settings of the summoning skills and powers and plays the client's part in them.
 * Constructors set defaults and then read the section, so a key that is left out keeps its default
 * where the reader allows it. The skills create no unit: they clear the order and show an effect
 * where a message says. The powers first look for room for the unit's prototype, then show the
 * effect, and start a life timer when a message names the new unit.
 */
#include "rulebook/skills/CSummoningSkills.h"
#include "bedrock/ai/CVariant.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/Dice.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/unit/CRaceUnit.h"
#include "wirebus/CMsg.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/skills/TSkillKeyReader.h"

CSummoningSkill::CSummoningSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CSkill(system, index, file, section)
{
    // The kind is set in the body, after the base constructor has run. SetDefaults must come
    // before the read, because it would otherwise overwrite the values from the file.
    m_SkillType = skSummoningSkill;
    CSummoningSkill::SetDefaults();
    CheckKindRead(CSummoningSkill::ReadFromFile(system, m_FileName, m_SectionName), false);
}

bool CSummoningSkill::ReadFromFile(CSkillSystem*, const char* file, const char* section)
{
    const TSkillKeyReader reader(file, section, lmContent);
    const int32_t type = reader.ClassName("Unit Type", false, "Value >= 0", lmContentSkills);
    // A negative result means no usable class was named, and the default from SetDefaults stays in
    // place.
    if (type >= 0)
        m_UnitType = type;
    reader.OptionalInt("Unit SubType", m_UnitSubType);
    reader.RequiredFactors("Duration Factors", m_SummonDurationBase, m_SummonDurationFactor);
    // Both factors must have been read before this line, since the value for strength 1 is worked
    // out once and kept.
    m_DurationAtOne = LinearAtStrength(m_SummonDurationBase, m_SummonDurationFactor, 1);
    m_BaseQuantity = reader.RequiredInt("Base Quantity");
    m_Flags |= sfBeforeBattle;
    return true;
}

CSummonRandomUnitByTypeSkill::CSummonRandomUnitByTypeSkill(CSkillSystem* system, uint8_t index, const char* file,
                                                           const char* section)
    : CSummoningSkill(system, index, file, section)
{
    // The base constructor has already read the whole section as a CSummoningSkill, so only the
    // kind is replaced here. This class's SetDefaults resets just m_ListsBuilt, which keeps the
    // unit type that was read.
    m_SkillType = skSummonRandomUnitByType;
    CSummonRandomUnitByTypeSkill::SetDefaults();
}

CSummonRandomUnitByTypeSkill::~CSummonRandomUnitByTypeSkill() = default;

CSummoningPower::CSummoningPower(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CAvatarPower(system, index, file, section)
{
    m_SkillType = skSummoningPower;
    CSummoningPower::SetDefaults();
    CheckKindRead(CSummoningPower::ReadFromFile(system, m_FileName, m_SectionName), true);
}

bool CSummoningPower::ReadFromFile(CSkillSystem* system, const char* file, const char* section)
{
    // The common skill keys come first; if they are refused, none of the summoning keys are read.
    if (!CSkill::ReadFromFile(system, file, section))
        return false;
    const TSkillKeyReader reader(file, section, lmContent);
    const int32_t type = reader.ClassName("Summon Type", false, "value >= 0", lmContentSkills);
    // A negative class is an error here, whereas CSummoningSkill falls back to its default.
    if (type < 0)
        reader.Fail("Summon Type", "names no registered class", "value >= 0", lmContentSkills);
    m_UnitType = type;
    // The class must be a kind of unit, because StartLifeTimer later casts the summoned element to
    // CUnitElement.
    if (!IsTypeOf(m_UnitType, cetUnitElement))
        reader.Fail("Summon Type", "is no unit class",
                    "CoreGlobals->GetEngineElementTypeMngr().IsElementOfType(m_UnitType,cetUnit)", lmContentSkills);
    m_UnitSubType = reader.RequiredInt("Unit SubType");
    // The fallback is 0 rather than the 100 of SetDefaults, so a missing key fails the test below
    // just as a zero or negative duration does.
    m_LivingDuration = reader.Int("Summon Duration", 0);
    if (m_LivingDuration <= 0)
        reader.Fail("Summon Duration", "must be at least 1", "m_LivingDuration > 0", lmContent);
    return true;
}

CSummonShadowPower::CSummonShadowPower(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CAvatarPower(system, index, file, section)
{
    m_SkillType = skSummonShadowPower;
    CSummonShadowPower::SetDefaults();
    CheckKindRead(CSummonShadowPower::ReadFromFile(system, m_FileName, m_SectionName), true);
}

bool CSummonShadowPower::ReadFromFile(CSkillSystem* system, const char* file, const char* section)
{
    if (!CSkill::ReadFromFile(system, file, section))
        return false;
    const TSkillKeyReader reader(file, section, lmContent);
    // The subtype may be left out here, while CSummoningPower requires it. The duration has no
    // such freedom: a missing key reads as 0 and is reported.
    reader.OptionalInt("Unit SubType", m_UnitSubType);
    m_LivingDuration = reader.Int("Summon Duration", 0);
    if (m_LivingDuration <= 0)
        reader.Fail("Summon Duration", "must be at least 1", "m_LivingDuration>0", lmContent);
    return true;
}

namespace
{
constexpr uint32_t c_RecordMoveToTarget = 3;
constexpr uint32_t c_RecordPerform = 6;
constexpr uint32_t c_RankAttribute = 12;
constexpr uint32_t c_RandomUnitSaltStep = 34;
constexpr uint8_t c_SummonedUnitEffect = 2;

// -104 unless the target is a position; -106 without a place for the unit; else 0.
template <class TPower>
int32_t CheckSummoningPlace(TPower& power, CPlayerElement& avatar, const CVariant& target)
{
    // The type is tested first, so IsPlaceFree is asked only about real positions. The template is
    // needed because each of the two powers declares its own IsPlaceFree.
    if (target.GetType() != alvtPosition)
        return srPositionRequired;
    return power.IsPlaceFree(target, avatar) ? srAllowed : srPlaceTaken;
}

// Room for `prototype` within the search limit of the target position; a null position is
// always free, a missing prototype never.
bool PrototypeFindsPlace(const CVariant& target, uint8_t type, uint8_t subType)
{
    const CMapLocation where = target.GetPosition();
    if (where == NULLPOINT)
        return true;
    const EngineElementTypeMngr* classes = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // Registration is tested before the count is asked for. With 3 prototypes, subtypes 0 to 2
    // pass and 3 is refused.
    if (!classes || !classes->IsRegistered(type) || subType >= classes->GetNumOfPrototypes(type))
        return false;
    auto* prototype = dynamic_cast<CMapLocatedElement*>(classes->GetPrototype(type, subType));
    // CoreGlobals needs no second test, since classes could not be set without it.
    CRevPosHTQueries* hash = CoreGlobals->GetRevPosHT();
    if (!prototype || !hash)
        return false;
    CMapLocation found;
    // Only whether a place exists matters, so the location found is dropped. The search changes
    // nothing, and the server's choice may differ.
    return hash->FindNearestPlace(found, *prototype, where, CSummoningPower::c_PlaceSearchLimit, false) != NULLPOINT;
}

bool TargetEffectAtMessagePosition(const CSkill& power, CMsg& msg)
{
    CMapLocation where;
    // The location starts at byte 8 and takes 16 bytes, so the body must hold at least 24.
    if (!ReadSkillMsgLocation(msg, SkillMsg::c_PowerPositionMap, where))
        return false;
    power.AddTargetEffectAt(where);
    return true;
}

// The life timer on the new unit of 281's body 0-7, under its lock.
bool StartLifeTimer(const char* power, CMsg& msg, int32_t duration)
{
    TUniqueID id;
    if (!ReadSkillMsgID(msg, 0, id))
        return false;
    auto* unit = ElementCast<CUnitElement>(FindSkillMsgElement(id));
    if (!unit)
    {
        LogRecoverable(lmContent, "Power %s: summoned unit %I64X is no unit the client holds; dropped\n", power, id);
        return false;
    }
    CElementLock held(*unit);
    (void)unit->SetEffect(nullptr, c_SummonedUnitEffect, duration, EncodeEffectParameter(duration));
    // The result of SetEffect is discarded, so true means that the unit was found, not that the
    // timer was accepted.
    return true;
}
}  // namespace

bool CSummoningSkill::MoveToTarget(CUnitElement& caster, uint8_t strength, const CVariant&)
{
    GLogRecord(lmContentSkills, lsDebug, c_RecordMoveToTarget, caster.GetUniqueID().Get64(),
               static_cast<int32_t>(m_Index), static_cast<int32_t>(strength));
    // The caster becomes its own chase target, so the target passed in has no influence.
    caster.ChaseElement(&caster, 0, 6);
    return true;
}

bool CSummoningSkill::Perform(CUnitElement& caster, uint8_t strength, bool)
{
    GLogRecord(lmContentSkills, lsDebug, c_RecordPerform, caster.GetUniqueID().Get64(), static_cast<int32_t>(m_Index),
               static_cast<int32_t>(strength));
    // Activate has already taken the costs and set the cooldown, so only the order is left to
    // clear. The effect is shown later, by OnActionOnAbsPosition.
    ClearSkillOrder(caster);
    return true;
}

bool CSummoningSkill::OnActionOnAbsPosition(CUnitElement& caster, CMsg& msg)
{
    CMapLocation where;
    // A short message returns before anything is paid, shown or cleared.
    if (!ReadSkillMsgLocation(msg, 0, where))
        return false;
    PayOnMessage(caster);
    AddTargetEffectAt(where);
    ClearSkillOrder(caster);
    return true;
}

bool CSummoningSkill::ApplyOnPosition(CUnitElement&, const CMapLocation& where, uint8_t)
{
    // Shows the effect only; unlike OnActionOnAbsPosition it neither charges the caster nor clears
    // its order.
    AddTargetEffectAt(where);
    return true;
}

void CSummonRandomUnitByTypeSkill::BuildRankLists()
{
    // Set before the tests, so a build that finds no class manager or no registered class is not
    // repeated on the next Perform. The lists then stay empty and no dice are rolled.
    m_ListsBuilt = true;
    const EngineElementTypeMngr* classes = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // Only the low byte names the class: 40 stays 40, and 296 would also become 40.
    const auto type = static_cast<uint8_t>(m_UnitType & 0xFF);
    if (!classes || !classes->IsRegistered(type))
        return;
    bool skippedLogged = false;
    // The counter is wider than the subtype it is cast to, because a uint8_t could never reach a
    // count of 256 and the loop would not end.
    for (uint32_t subType = 0; subType < classes->GetNumOfPrototypes(type); ++subType)
    {
        auto* prototype = ElementCast<CAttributeElement>(classes->GetPrototype(type, static_cast<uint8_t>(subType)));
        if (!prototype)
            continue;
        const uint32_t rank = prototype->GetCharAttribute(c_RankAttribute);
        if (rank >= c_Ranks)
        {
            // Ranks travel in six bits, the lists stop at 62.
            if (!skippedLogged)
                GLog(lmContentSkills, lsMinor, "Skill %s: prototype %u of class %d has rank %u, above %u; skipped\n",
                     m_SectionName, subType, m_UnitType, rank, c_Ranks - 1);
            skippedLogged = true;
            continue;
        }
        // The lists hold pointers to the class manager's prototypes, so they must not be deleted
        // through them.
        m_RankLists[rank].push_back(prototype);
    }
}

bool CSummonRandomUnitByTypeSkill::Perform(CUnitElement& caster, uint8_t strength, bool)
{
    GLogRecord(lmContentSkills, lsDebug, c_RecordPerform, caster.GetUniqueID().Get64(), static_cast<int32_t>(m_Index),
               static_cast<int32_t>(strength));
    if (!m_ListsBuilt)
        BuildRankLists();
    // The remainder keeps the index within the 63 lists: strength 5 reads list 5, and 63 would
    // read list 0. The size feeds the roll, so changing which prototypes BuildRankLists keeps also
    // changes the draw.
    const auto candidates = static_cast<uint32_t>(m_RankLists[strength % c_Ranks].size());
    // Drawn only to keep the dice in step with the server; an empty list draws nothing.
    if (candidates != 0)
        (void)RollDice(candidates, 1, c_RandomUnitSaltStep);
    ClearSkillOrder(caster);
    return true;
}

int32_t CSummoningPower::CanPerform(CPlayerElement& avatar, uint8_t, const CVariant& target)
{
    // Strength plays no part in the answer; only the target's type and the room around it count.
    return CheckSummoningPlace(*this, avatar, target);
}

bool CSummoningPower::IsPlaceFree(const CVariant& target, CPlayerElement&)
{
    // Both numbers are cut to their low byte to fit the prototype lookup, so a subtype of 256
    // would be looked up as 0.
    return PrototypeFindsPlace(target, static_cast<uint8_t>(m_UnitType & 0xFF), static_cast<uint8_t>(m_UnitSubType & 0xFF));
}

bool CSummoningPower::PerformPower(CPlayerElement&, CMsg& msg) { return TargetEffectAtMessagePosition(*this, msg); }

bool CSummoningPower::OnPowerEffect(CPlayerElement&, CMsg& msg)
{
    // The duration comes from the section, not the message, which supplies only the unit's ID.
    return StartLifeTimer(m_SectionName, msg, m_LivingDuration);
}

int32_t CSummonShadowPower::CanPerform(CPlayerElement& avatar, uint8_t, const CVariant& target)
{
    return CheckSummoningPlace(*this, avatar, target);
}

bool CSummonShadowPower::IsPlaceFree(const CVariant& target, CPlayerElement& avatar)
{
    // The avatar's race affiliation serves as the prototype index. With affiliation 3, the race
    // unit class must have at least 4 prototypes, or no place is ever found for a non-null
    // position.
    return PrototypeFindsPlace(target, CRaceUnit::c_ElementType,
                               avatar.GetCharAttribute(CAvatarPlayer::c_RaceAffiliationAttribute));
}

bool CSummonShadowPower::PerformPower(CPlayerElement&, CMsg& msg) { return TargetEffectAtMessagePosition(*this, msg); }

bool CSummonShadowPower::OnPowerEffect(CPlayerElement&, CMsg& msg)
{
    return StartLifeTimer(m_SectionName, msg, m_LivingDuration);
}
