/*
 * Takes a unit's skill order through to its effect: the command target becomes a variant, the
 * request is tested for range, target and points, the costs are taken and Perform runs. A second
 * path starts from received messages, which charge the caster and then show the action or end the
 * order. Both work on the caster's own attributes, so the cooldown set by the first path decides
 * whether PayOnMessage charges in the second. Avatar powers run a separate set of tests and report
 * a refusal as a code.
 */
#include <algorithm>
#include "bedrock/ai/CVariant.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementCast.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/skills/SkillMessages.h"
#include "rulebook/unit/CUnitElement.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint8_t c_PreparedSkill = 40;  // unit char attribute
constexpr uint8_t c_CurrentActionPoints = 4;
constexpr uint8_t c_SunpowerAttribute = 7;  // unit short attribute
constexpr uint32_t c_RecordOutOfRange = 19;
constexpr uint32_t c_RecordNoActionPoints = 20;
constexpr uint32_t c_RecordNoSunpower = 21;
constexpr uint32_t c_RecordInvalidTarget = 22;

bool NamesElement(const CVariant& target)
{
    // An element can arrive as a pointer or as an ID, and both count. GetElement may still give
    // null, so callers test the pointer before using it.
    return target.GetType() == alvtElement || target.GetType() == alvtElementID;
}
}  // namespace

bool CSkill::ApplySkillDamage(const TUniqueID& source, CMapLocatedElement& target, int32_t amount) const
{
    // The flag picks what the amount changes: sunpower, which needs a unit, or life, which needs a
    // fighting element. The sunpower branch returns true once the attribute is changed, while the
    // life branch passes on the result of ChangeLife.
    if (m_SunPowerDamage)
    {
        auto* unit = ElementCast<CUnitElement>(&target);
        if (!unit)
        {
            LogRecoverable(lmContentSkills, "Skill %s: sun power damage on %I64X, which is no unit; dropped\n",
                           m_SectionName, target.GetUniqueID());
            return false;
        }
        unit->AddToShortAttribute(c_SunpowerAttribute, amount);
        return true;
    }
    auto* fighter = ElementCast<CFightingElement>(&target);
    if (!fighter)
    {
        LogRecoverable(lmContentSkills, "Skill %s: damage on %I64X, which is no fighting element; dropped\n",
                       m_SectionName, target.GetUniqueID());
        return false;
    }
    return fighter->ChangeLife(source, amount);
}

bool CSkill::ApplySkillDamageLocked(const TUniqueID& source, CMapLocatedElement& target, int32_t amount) const
{
    // The lock is held until the function returns, so the result is taken before it is released.
    CElementLock held(target);
    const bool alive = ApplySkillDamage(source, target, amount);
    return alive;
}

bool CSkill::BeginActionOnElement(CUnitElement& caster, CMsg& msg, TElementAction& action) const
{
    // Reading comes first, so a short message costs the caster nothing. True does not promise a
    // visible target: m_Visible stays null for an element that is not found or not in an active
    // square.
    if (!ReadSkillActionOnElement(msg, action.m_Word, action.m_Visible, action.m_Target))
        return false;
    PayOnMessage(caster);
    return true;
}

bool CSkill::ProjectileToMessagePosition(CUnitElement& caster, CMsg& msg) const
{
    CMapLocation where;
    if (!ReadSkillMsgLocation(msg, 0, where))
        return false;
    AddProjectileToPosition(caster, where);
    // The lock covers only the sunpower change and is released by hand before EndSkillOrder
    // touches the caster.
    CElementLock held(caster);
    caster.AddToShortAttribute(c_SunpowerAttribute, -m_Sunpower);
    held.Unlock();
    EndSkillOrder(caster);
    return true;
}

void CSkill::PayOnMessage(CUnitElement& caster) const
{
    // Activate sets the cooldown after its own payment, so a unit still cooling down from it is
    // not charged again. The balance must cover the whole cost: 10 sunpower pays a cost of 10 and
    // leaves 0, while 9 gives -1 and nothing is taken.
    if (caster.GetCooldown() == 0 && static_cast<int32_t>(caster.GetSunpower()) - m_Sunpower >= 0)
        caster.AddToShortAttribute(c_SunpowerAttribute, -m_Sunpower);
}

int32_t CSkill::CheckElementTarget(CMapLocatedElement& caster, const CVariant& target, CUnitElement* unit) const
{
    CMapLocatedElement* element = NamesElement(target) ? target.GetElement() : nullptr;
    // With a unit given, the element is judged for that unit; otherwise it is judged alone. A
    // position target leaves the element null and ends here.
    if (!element || !(unit ? IsValidTargetFor(*unit, *element) : IsValidTarget(*element)))
        return srInvalidTarget;
    const int32_t hostility = GetTargetHostility(caster, *element);
    // A negative hostility is already a refusal code and is passed on unchanged; zero and above
    // become srAllowed.
    return hostility < 0 ? hostility : srAllowed;
}

void CSkill::ClearSkillOrder(CUnitElement& caster)
{
    // This leaves a running chase alone. Use EndSkillOrder where the unit must stop following its
    // target too.
    caster.SetLastRecv(0);
    caster.SetWantsToAct(0);
    caster.SetCharAttributeUnchecked(c_PreparedSkill, 0);
}

void CSkill::EndSkillOrder(CUnitElement& caster)
{
    caster.StopChase();
    ClearSkillOrder(caster);
}

CMapLocatedElement* CSkill::GetCommandTargetElement(CUnitElement& caster)
{
    return caster.GetWalkLoopData().m_DestElement;
}

CMapLocation CSkill::GetCommandTargetPosition(CUnitElement& caster)
{
    return caster.GetWalkLoopData().m_Destination;
}

bool CSkill::Activate(CUnitElement& unit, uint8_t strength, const CVariant& target)
{
    QV_ASSERT_TEXT(unit.IsElementOfType(static_cast<uint8_t>(m_ValidOwner)) &&
                       !unit.IsElementOfType(static_cast<uint8_t>(m_InvalidOwner)),
                   "ActivatingUnit.IsElementOfType(m_ValidOwner) && !ActivatingUnit.IsElementOfType(m_InvalidOwner)",
                   lmContentSkills);
    const uint64_t unitId = unit.GetUniqueID().Get64();
    const int32_t index = m_Index;
    const int32_t range = GetRange(strength);
    CMapLocatedElement* element = NamesElement(target) ? target.GetElement() : nullptr;
    // Stays false when the target names an element that cannot be found: neither branch below
    // runs, and the order is refused as out of range.
    bool inRange = false;
    if (element)
        inRange = CMovingElement::IsWithinRangeOfElement(unit.GetPosition(), *element, range);
    else if (!NamesElement(target))
    {
        // IsAtDestination takes walk data, so a temporary one carries the position. The unit's
        // real walk data is not touched.
        TWalkLoopData at;
        at.m_Destination = target.GetPosition();
        inRange = at.m_Destination != NULLPOINT && CMovingElement::IsAtDestination(unit.GetPosition(), at, range);
    }
    if (!inRange)
    {
        GLogRecord(lmContentSkills, lsDebug, c_RecordOutOfRange, unitId, index, static_cast<int32_t>(strength));
        return false;
    }
    if (element && !IsValidTargetFor(unit, *element))
    {
        GLogRecord(lmContentSkills, lsDebug, c_RecordInvalidTarget, unitId, index, element->GetUniqueID().Get64());
        return false;
    }
    const int32_t actionPoints = unit.GetCurrentActionPoints();
    // Any positive balance is enough to act, even one below the skill's cost; the clamp below
    // deals with the shortfall.
    if (actionPoints <= 0 || unit.GetCurrentMovementPoints() < unit.GetMovementPointsPerTick())
    {
        GLogRecord(lmContentSkills, lsDebug, c_RecordNoActionPoints, unitId, index, actionPoints);
        return false;
    }
    // std::clamp needs its lower bound not to exceed the upper, so the maximum is raised to
    // c_MinActionPoints if it is smaller. With 2 points and a cost of 5 the difference is -3, and
    // the clamp keeps the stored value from falling below the minimum.
    const int32_t most = std::max<int32_t>(unit.GetMaxActionPoints(), CFightingElement::c_MinActionPoints);
    unit.SetCharAttributeUnchecked(
        c_CurrentActionPoints,
        static_cast<uint8_t>(std::clamp(actionPoints - m_ActionPoints, CFightingElement::c_MinActionPoints, most)));
    if (!PaySunpowerCost(unit))
    {
        GLogRecord(lmContentSkills, lsDebug, c_RecordNoSunpower, unitId, index,
                   static_cast<int32_t>(unit.GetSunpower()));
        return false;
    }
    unit.SetCooldown(static_cast<uint8_t>(m_Cooldown));
    const bool flag = Perform(unit, strength, true);
    // Perform overrides have to return true. The result is only asserted, and Activate reports
    // success from here on.
    QV_ASSERT_TEXT(flag == true, "flag==true", lmContentSkills);
    return true;
}

bool CSkill::ActivateOnDestination(CUnitElement& unit, uint8_t strength)
{
    // A destination element takes precedence; the stored position is used only when there is none.
    if (CMapLocatedElement* element = GetCommandTargetElement(unit))
        return Activate(unit, strength, CVariant(element));
    return Activate(unit, strength, CVariant(GetCommandTargetPosition(unit)));
}

bool CSkill::RefusedByKind(const char* operation, const CMsg* msg) const
{
    LogRecoverable(lmContent, "Skill %s (kind %d) has no %s; message %d dropped\n", m_SectionName, m_SkillType,
                   operation, msg ? static_cast<int32_t>(msg->GetType()) : 0);
    // The fixed false lets a handler return this call directly as its own refusal.
    return false;
}

namespace
{
constexpr int32_t c_PowerCooldown = 0;  // avatar char attribute
constexpr int32_t c_Flux = 2;           // avatar short attribute
constexpr TUniqueID c_WorldMapID{4, 0};
}  // namespace

bool CAvatarPower::CanActivateNow(CPlayerElement& avatar) const
{
    const int32_t cooldown = avatar.GetCharAttribute(c_PowerCooldown);
    if (cooldown != 0)
    {
        GLog(lmContent, lsDebug, "Avatar %I64X unable to activate power due to cooldown (%d)\n", avatar.GetUniqueID(),
             cooldown);
        return false;
    }
    // A balance equal to the cost is enough. Unlike the cooldown, a shortage is not logged.
    return avatar.GetShortAttribute(c_Flux) >= m_Sunpower;
}

int32_t CAvatarPower::CanActivate(CPlayerElement& avatar, uint8_t strength, const CVariant& target)
{
    if (!CanActivateNow(avatar))
        return srCannotUseNow;
    const CMapLocation where = target.GetPosition();
    // The map pointer is tested before its ID is read, since a position may have no map. These
    // general tests come before CanPerform, so a power's own check sees only targets on the world
    // map.
    if (!where.Map || where.Map->GetUniqueID() != c_WorldMapID)
        return srNotOnWorldMap;
    if (NamesElement(target))
    {
        CMapLocatedElement* element = target.GetElement();
        if (!element || !IsValidTarget(*element))
            return srInvalidTarget;
    }
    return CanPerform(avatar, strength, target);
}
