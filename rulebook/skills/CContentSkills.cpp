/*
 * Builds the skill and power kinds from their file sections and implements the four unit skills:
 * fuzzify, mine, merge and deploy. A constructor sets the kind's type number and, where the kind
 * has keys of its own, reads them after the base class has stored file and section names. At run
 * time CanActivate judges a target, Perform acts on the caster's own command, OnActionOnElement
 * acts on a message, and ApplyToElement handles one affected element. Perform and
 * OnActionOnElement finish the order with EndSkillOrder once their work is done. The helpers with
 * "Locked" in their names take the target's lock themselves.
 */
#include "rulebook/skills/CContentSkills.h"
#include "bedrock/ai/CVariant.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/economy/CCityEconomyServices.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/place/CMineralElement.h"
#include "rulebook/skills/TSkillKeyReader.h"
#include "rulebook/unit/CDeployUnit.h"
#include "rulebook/unit/CUnitElement.h"
#include "wirebus/CMsg.h"

CFuzzifySkill::CFuzzifySkill(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CSkill(system, index, file, section)
{
    m_SkillType = skFuzzifySkill;
    // ReadFromFile is called by its qualified name because inside a constructor a derived override
    // would not be reached anyway. The flag for CheckKindRead is false for the skills in this file
    // and true for the avatar powers.
    CheckKindRead(CFuzzifySkill::ReadFromFile(system, m_FileName, m_SectionName), false);
}

bool CFuzzifySkill::ReadFromFile(CSkillSystem*, const char*, const char*)
{
    // Reads no keys: it clears two values that the base part may have filled, and cannot fail.
    m_Flags = 0;
    m_AffectedAttribute = 0;
    return true;
}

CMineMineralSkill::CMineMineralSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CSkill(system, index, file, section)
{
    m_SkillType = skMineMineralSkill;
}

CMergeSkill::CMergeSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CSkill(system, index, file, section)
{
    m_SkillType = skMergeSkill;
    // Defaults go in before the read, so a key that the file leaves out keeps its default; after
    // the read they would wipe the file's values.
    CMergeSkill::SetDefaults();
    CheckKindRead(CMergeSkill::ReadFromFile(system, m_FileName, m_SectionName), false);
}

bool CMergeSkill::ReadFromFile(CSkillSystem*, const char* file, const char* section)
{
    const TSkillKeyReader reader(file, section, lmContentSkills);
    // -1 stands for a missing key, so a file that really says -1 is reported as missing too.
    m_MergeTypeIndex = reader.Int("MergeType", -1);
    if (m_MergeTypeIndex == -1)
        reader.Fail("MergeType", "is missing", "m_MergeTypeIndex!=-1", lmContentSkills);
    // The state window read so far becomes the merge window, and the general window is then opened
    // to 9 to 255. With 20 to 40 in the file, the merge window is 20 to 40 and IsValidTarget no
    // longer filters by it; CanActivate does. The copy must come first, and a second call would
    // copy 9 to 255 over the merge window.
    m_MergeMinState = m_MinValidState;
    m_MergeMaxState = m_MaxValidState;
    m_MinValidState = 9;
    m_MaxValidState = 255;
    return true;
}

CDeploySkill::CDeploySkill(CSkillSystem* system, uint8_t index, const char* file, const char* section, int32_t kind)
    : CSkill(system, index, file, section)
{
    // The type number comes from the caller, so more than one skill kind can share this class.
    m_SkillType = kind;
    CDeploySkill::SetDefaults();
    CheckKindRead(CDeploySkill::ReadFromFile(system, m_FileName, m_SectionName), false);
}

bool CDeploySkill::ReadFromFile(CSkillSystem*, const char* file, const char* section)
{
    const TSkillKeyReader reader(file, section, lmContent);
    // A negative result means that no class was found, and m_ElementType then keeps what it had.
    // The check below reports the case where either half of the pair is still -1.
    const int32_t type = reader.ClassName("Unit Type", false, "Value >= 0", lmContentSkills);
    if (type >= 0)
        m_ElementType = type;
    reader.OptionalInt("Unit SubType", m_ElementSubType);
    if (m_ElementType == -1 || m_ElementSubType == -1)
        reader.Fail("Unit Type", "and \"Unit SubType\" must both be given",
                    "(m_ElementType != -1) && (m_ElementSubType != -1)", lmContentSkills);
    return true;
}

CCreateAIMarkerPower::CCreateAIMarkerPower(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CAvatarPower(system, index, file, section)
{
    m_SkillType = skCreateAIMarkerPower;
    CheckKindRead(CCreateAIMarkerPower::ReadFromFile(system, m_FileName, m_SectionName), true);
}

bool CCreateAIMarkerPower::ReadFromFile(CSkillSystem*, const char* file, const char* section)
{
    const TSkillKeyReader reader(file, section, lmContent);
    // Compared with the number of living markers in CanPerform, which refuses once that many
    // exist.
    m_MaxMarkers = reader.RequiredInt("Max Number Of Markers");
    m_MarkerLOSRange = reader.RequiredInt("Marker LOS Range");
    return true;
}

CPromotePower::CPromotePower(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CAvatarPower(system, index, file, section)
{
    m_SkillType = skPromotePower;
    CheckKindRead(CPromotePower::ReadFromFile(system, m_FileName, m_SectionName), true);
}

bool CPromotePower::ReadFromFile(CSkillSystem*, const char* file, const char* section)
{
    const TSkillKeyReader reader(file, section, lmContent);
    // Stored as a byte. The value is not checked against the rank table here; CanPerform does that
    // before it uses it as an index.
    m_RankForPromote = static_cast<uint8_t>(reader.RequiredInt("Rank For Promote"));
    m_ParalyzeTime = reader.RequiredInt("Paralyze Time");
    return true;
}

CResurrectionPower::CResurrectionPower(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CAvatarPower(system, index, file, section)
{
    m_SkillType = skResurrectionPower;
    CResurrectionPower::SetDefaults();
    CheckKindRead(CResurrectionPower::ReadFromFile(system, m_FileName, m_SectionName), true);
}

bool CResurrectionPower::ReadFromFile(CSkillSystem*, const char* file, const char* section)
{
    // Given to SetEffect as the duration when PerformPower brings the unit back.
    m_ParalyzeTime = TSkillKeyReader(file, section, lmContent).RequiredInt("Paralyze Time");
    return true;
}

CDismissalPower::CDismissalPower(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CAvatarPower(system, index, file, section)
{
    m_SkillType = skDismissalPower;
    CDismissalPower::SetDefaults();
    CheckKindRead(CDismissalPower::ReadFromFile(system, m_FileName, m_SectionName), true);
}

void CDismissalPower::SetDefaults()
{
    SetWindows(0, 0, 0, 0);
    // By default a dismissal costs no karma and pays no flux, and it ends in the dead state.
    m_KarmaCostBase = m_FluxRewardBase = 0;
    m_KarmaCostFactor = m_FluxRewardFactor = 0.0f;
    m_DismissWithKill = true;
}

bool CDismissalPower::ReadFromFile(CSkillSystem*, const char* file, const char* section)
{
    const TSkillKeyReader reader(file, section, lmContent);
    // Base and factor are combined with the dismissed unit's rank when the power is performed; the
    // text "0, 0.0" stands for neither cost nor reward.
    reader.OptionalFactors("Karma Cost", "0, 0.0", m_KarmaCostBase, m_KarmaCostFactor);
    reader.OptionalFactors("Flux Reward", "0, 0.0", m_FluxRewardBase, m_FluxRewardFactor);
    // A missing key counts as 1, in line with SetDefaults; a value other than 0 means true.
    m_DismissWithKill = reader.Int("DismissWithKill", 1) != 0;
    return true;
}

CAdvancePower::CAdvancePower(CSkillSystem* system, uint8_t index, const char* file, const char* section)
    : CAvatarPower(system, index, file, section)
{
    m_SkillType = skAdvancePower;
    // This kind has no keys of its own to read, so the defaults complete the construction.
    CAdvancePower::SetDefaults();
}

namespace
{
bool NamesElement(const CVariant& target)
{
    return target.GetType() == alvtElement || target.GetType() == alvtElementID;
}

CMapLocatedElement* NamedElement(const CVariant& target) { return NamesElement(target) ? target.GetElement() : nullptr; }

void LogActivated(const char* kind, CUnitElement& caster, uint8_t strength, const CMapLocatedElement* target,
                  int32_t cost)
{
    // A null target is written as NullElementID. The cost is only reported; the sunpower shown is
    // whatever the caster has at this moment.
    GLog(lmContent, lsDebug,
         "Skill System: Unit %I64X activated '%s' at strength %d on %I64X with SP cost of %d; SP is now %d of %d\n",
         caster.GetUniqueID(), kind, static_cast<int32_t>(strength), target ? target->GetUniqueID() : NullElementID,
         cost, static_cast<int32_t>(caster.GetSunpower()), static_cast<int32_t>(caster.GetMaxSunpower()));
}

void Projectile(const CSkill& skill, CUnitElement& caster, CMapLocatedElement* target)
{
    // An element that is not drawable gets no projectile, and the skill carries on without it.
    if (auto* drawable = ElementCast<CDrawableElement>(target))
        skill.AddProjectileAnimation(caster, *drawable);
}

void TargetEffect(const CSkill& skill, CMapLocatedElement& target)
{
    if (auto* drawable = ElementCast<CDrawableElement>(&target))
        skill.AddTargetEffect(*drawable);
}

// The fuzzify and mine kinds name their target class; another class (which a server message
// can name) is dropped with a line.
bool IsOfKind(const CSkill& skill, CMapLocatedElement& target, uint8_t type, const char* what)
{
    if (target.IsElementOfType(type))
        return true;
    LogRecoverable(lmContent, "Skill %s: %I64X is no %s; dropped\n", skill.GetSectionName(), target.GetUniqueID(), what);
    return false;
}

bool FuzzifyLocked(const CSkill& skill, CMapLocatedElement& target, uint8_t strength)
{
    // The class is tested before the economy is looked up and before the lock is taken, so a wrong
    // target leaves no trace but the log line. False also comes back when there is no economy to
    // do the work.
    if (!IsOfKind(skill, target, cetResourceItem, "resource item"))
        return false;
    CCityEconomyServices* economy = ContentGlobals ? ContentGlobals->GetCityEconomy() : nullptr;
    if (!economy)
        return false;
    CElementLock held(target);
    economy->FuzzifyResource(target, strength);
    return true;
}

bool MineLocked(const CSkill& skill, CMapLocatedElement& target, CPlayerElement* player, uint8_t strength)
{
    if (!IsOfKind(skill, target, CMineralElement::c_ElementType, "mineral"))
        return false;
    // The type test above gives the log line; this cast gives the pointer that StartMining needs.
    // `player` can be null, since OwnerPlayerOf returns null for an owner that is no player.
    auto* mineral = dynamic_cast<CMineralElement*>(&target);
    if (!mineral)
        return false;
    CElementLock held(*mineral);
    mineral->StartMining(player, strength);
    return true;
}

CPlayerElement* OwnerPlayerOf(CMapLocatedElement& element)
{
    return dynamic_cast<CPlayerElement*>(element.GetOwnerPtr());
}

// Under its lock: killed, dead state, animations flushed, a new graphic type.
void RemoveElement(CMapLocatedElement& element)
{
    auto* base = ElementCast<CBaseElement>(&element);
    if (!base)
        return;
    base->Lock();
    // The kill runs first and the state is written after it, so 13 is what remains.
    // CContentPowers.cpp uses the same number as c_DeadState.
    base->KillSelf();
    base->SetElementState(static_cast<TElementState>(13));
    base->FlushAllAnimations(true);
    base->AddUpdateGraphicTypeAction();
    base->Unlock();
}
}  // namespace

int32_t CFuzzifySkill::CanActivate(CUnitElement& unit, uint8_t, const CVariant& target)
{
    CMapLocatedElement* element = NamedElement(target);
    return element && IsValidTargetFor(unit, *element) ? srAllowed : srInvalidTarget;
}

bool CFuzzifySkill::Perform(CUnitElement& caster, uint8_t strength, bool)
{
    // The target comes from the caster's command and may be null by now. The order is ended even
    // then, so the caster does not stay stuck in it.
    CMapLocatedElement* target = GetCommandTargetElement(caster);
    LogActivated("Fuzzify", caster, strength, target, m_Sunpower);
    Projectile(*this, caster, target);
    if (target)
        (void)FuzzifyLocked(*this, *target, strength);
    EndSkillOrder(caster);
    return true;
}

bool CFuzzifySkill::OnActionOnElement(CUnitElement& caster, CMsg& msg)
{
    TElementAction action;
    // False means that the message could not be taken up. Without a visible element the message
    // still counts as handled, but this function returns before EndSkillOrder.
    if (!BeginActionOnElement(caster, msg, action))
        return false;
    if (!action.m_Visible)
        return true;
    Projectile(*this, caster, action.m_Visible);
    (void)FuzzifyLocked(*this, *action.m_Visible, action.m_Word.m_Strength);
    EndSkillOrder(caster);
    return true;
}

bool CFuzzifySkill::ApplyToElement(CUnitElement&, CPlayerElement*, CMapLocatedElement& affected, uint8_t strength)
{
    // Tested here as well as in FuzzifyLocked, so that an element of the wrong class does not show
    // the target effect.
    if (!IsOfKind(*this, affected, cetResourceItem, "resource item"))
        return false;
    TargetEffect(*this, affected);
    return FuzzifyLocked(*this, affected, strength);
}

int32_t CMineMineralSkill::CanActivate(CUnitElement& unit, uint8_t, const CVariant& target)
{
    CMapLocatedElement* element = NamedElement(target);
    return element && IsValidTargetFor(unit, *element) ? srAllowed : srInvalidTarget;
}

bool CMineMineralSkill::Perform(CUnitElement& caster, uint8_t strength, bool)
{
    CMapLocatedElement* target = GetCommandTargetElement(caster);
    LogActivated("MineMineral", caster, strength, target, m_Sunpower);
    Projectile(*this, caster, target);
    if (target)
        (void)MineLocked(*this, *target, OwnerPlayerOf(caster), strength);
    EndSkillOrder(caster);
    return true;
}

bool CMineMineralSkill::OnActionOnElement(CUnitElement& caster, CMsg& msg)
{
    TElementAction action;
    if (!BeginActionOnElement(caster, msg, action))
        return false;
    if (!action.m_Visible)
        return true;
    Projectile(*this, caster, action.m_Visible);
    (void)MineLocked(*this, *action.m_Visible, OwnerPlayerOf(caster), action.m_Word.m_Strength);
    EndSkillOrder(caster);
    return true;
}

bool CMineMineralSkill::ApplyToElement(CUnitElement&, CPlayerElement* player, CMapLocatedElement& affected,
                                       uint8_t strength)
{
    // Unlike fuzzify, the effect is shown on whatever was hit. The class is tested quietly before
    // MineLocked, so other elements in the area produce no log line, and the result is true either
    // way.
    TargetEffect(*this, affected);
    if (affected.IsElementOfType(CMineralElement::c_ElementType))
        (void)MineLocked(*this, affected, player, strength);
    return true;
}

int32_t CMergeSkill::CanActivate(CUnitElement& unit, uint8_t, const CVariant& target)
{
    // Both ends belong to the window: with 20 to 40, the states 20 and 40 pass and 41 does not.
    // These are the limits that ReadFromFile set aside from the general window.
    const auto inWindow = [this](const CMapLocatedElement& element) {
        const int32_t state = static_cast<int32_t>(element.GetElementState());
        return state >= m_MergeMinState && state <= m_MergeMaxState;
    };
    CMapLocatedElement* element = NamedElement(target);
    // The null test leads, as the rest dereference the element. A contained element is refused
    // because it does not stand on the cell by itself.
    if (!element || !IsValidTargetFor(unit, *element) || element->IsContained() || !inWindow(*element))
        return srInvalidTarget;
    // The hash comes from the caster, while the cell searched is the target's.
    auto* hash = dynamic_cast<CRevPosHTQueries*>(unit.GetRevPos());
    if (!hash)
        return srInvalidTarget;
    TSquareElementList onCell;
    (void)hash->GetElementsOnCell(element->GetPosition(), onCell, 1u);
    // Counts the elements on the cell that could take part, by the same two tests the target had
    // to pass; the target is included if the query returns it.
    uint32_t taking = 0;
    for (CMapLocatedElement* other : onCell)
        taking += other && !other->IsContained() && inWindow(*other) ? 1u : 0u;
    if (taking == 0)
    {
        LogRecoverable(lmContentSkills, "Skill %s: nothing to merge on the cell of %I64X\n", m_SectionName,
                       element->GetUniqueID());
        return srInvalidTarget;
    }
    // The crowd limit is exclusive: one fewer than c_MergeCrowd is allowed, exactly c_MergeCrowd
    // is refused. srKindRefuses tells the caller that the target is fine but the cell is too full.
    return taking < c_MergeCrowd ? srAllowed : srKindRefuses;
}

bool CMergeSkill::Perform(CUnitElement& caster, uint8_t strength, bool)
{
    CMapLocatedElement* target = GetCommandTargetElement(caster);
    LogActivated("Merge", caster, strength, target, m_Sunpower);
    // Apart from the projectile and the end of the order nothing happens here; no unit is changed
    // or removed by this function.
    Projectile(*this, caster, target);
    EndSkillOrder(caster);
    return true;
}

bool CMergeSkill::OnActionOnElement(CUnitElement& caster, CMsg& msg)
{
    TElementAction action;
    if (!BeginActionOnElement(caster, msg, action))
        return false;
    if (!action.m_Visible)
        return true;
    Projectile(*this, caster, action.m_Visible);
    EndSkillOrder(caster);
    return true;
}

bool CMergeSkill::ApplyToElement(CUnitElement&, CPlayerElement*, CMapLocatedElement& affected, uint8_t)
{
    TargetEffect(*this, affected);
    return true;
}

bool CDeploySkill::CanDeployAt(CMapLocatedElement& element, const CMapLocation& where) const
{
    const EngineElementTypeMngr* classes = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    if (!classes)
        return false;
    // The skill's own type and subtype serve for ordinary elements; a deploy unit replaces both
    // below with the pair stored in its attributes.
    uint8_t type = static_cast<uint8_t>(m_ElementType & 0xFF);
    uint8_t subType = static_cast<uint8_t>(m_ElementSubType & 0xFF);
    if (element.IsElementOfType(CDeployUnit::c_ElementType))
    {
        auto* unit = ElementCast<CAttributeElement>(&element);
        if (!unit)
            return false;
        // These bytes arrive from outside, so CheckMessageTypes has to accept the pair before it
        // is used for a lookup.
        type = unit->GetCharAttribute(c_DeployTypeAttribute);
        subType = unit->GetCharAttribute(c_DeploySubTypeAttribute);
        // The unit's attributes are the server's.
        if (!classes->CheckMessageTypes(type, subType, "deploy prototype"))
            return false;
    }
    // Subtypes count from 0: with three prototypes 0 to 2 pass and 3 is refused. This must come
    // before GetPrototype, which is given the subtype as an index.
    if (subType >= classes->GetNumOfPrototypes(type))
        return false;
    auto* prototype = dynamic_cast<CMapLocatedElement*>(classes->GetPrototype(type, subType));
    auto* hash = dynamic_cast<CRevPosHTQueries*>(element.GetRevPos());
    // Both callers pass the element's own position, where it is still standing, so an occupancy
    // test would count the element against itself. A missing prototype or hash means no
    // deployment.
    return prototype && hash && hash->CanPlaceIgnoringOccupancy(*prototype, where, true);
}

int32_t CDeploySkill::CanActivate(CUnitElement& unit, uint8_t, const CVariant& target)
{
    CMapLocatedElement* element = NamedElement(target);
    if (!element || !IsValidTargetFor(unit, *element))
        return srInvalidTarget;
    return CanDeployAt(*element, element->GetPosition()) ? srAllowed : srInvalidTarget;
}

bool CDeploySkill::Perform(CUnitElement& caster, uint8_t strength, bool)
{
    // A range of 0 at this strength means that the caster deploys itself; otherwise the target is
    // taken from its command.
    CMapLocatedElement* target = GetRange(strength) != 0 ? GetCommandTargetElement(caster) : &caster;
    LogActivated("Deploy", caster, strength, target, m_Sunpower);
    // The ground is tested again, since it may have changed after CanActivate. If it no longer
    // fits, the element stays and just the order ends.
    if (target && CanDeployAt(*target, target->GetPosition()))
    {
        Projectile(*this, caster, target);
        // With range 0 this removes the caster, which EndSkillOrder then still uses, so removal
        // must not destroy the object at once.
        RemoveElement(*target);
    }
    EndSkillOrder(caster);
    return true;
}

bool CDeploySkill::OnActionOnElement(CUnitElement& caster, CMsg& msg)
{
    TElementAction action;
    if (!BeginActionOnElement(caster, msg, action))
        return false;
    // Chosen as in Perform, from the range and the caster's command, and not from action.m_Visible
    // as the other skills do.
    CMapLocatedElement* target =
        GetRange(action.m_Word.m_Strength) != 0 ? GetCommandTargetElement(caster) : &caster;
    if (!target)
        return true;
    Projectile(*this, caster, target);
    // CanDeployAt is not asked here: once the message has been accepted, the element is removed
    // without another look at the ground.
    RemoveElement(*target);
    EndSkillOrder(caster);
    return true;
}

bool CDeploySkill::ApplyToElement(CUnitElement&, CPlayerElement*, CMapLocatedElement& affected, uint8_t)
{
    // Shows the effect and nothing else; the removal belongs to Perform and OnActionOnElement.
    TargetEffect(*this, affected);
    return true;
}
