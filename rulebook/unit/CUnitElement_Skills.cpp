/*
 * Handles a unit's skill messages and the later step that casts a prepared skill. An activation
 * message picks one of the unit's slots; ActivateSkill sends the unit towards the target and
 * stores the slot as an attribute, and HandleSkillMessage then records the message id with
 * SetLastRecv. MakeSkillCommandStep depends on both values to find the skill again and activate it
 * at its destination. Action and effect messages instead name a skill by its index in the skill
 * system and are passed to that CSkill, while smAddEffect sets an effect directly on the unit it
 * names.
 */
#include <algorithm>
#include "bedrock/ai/CVariant.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementCast.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/skills/SkillMessages.h"
#include "rulebook/unit/CUnitElement.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint32_t c_RecordAddEffect = 18;
constexpr uint32_t c_SlotMask = 0x3;
// Where 266 to 268 carry the word whose bits 0-1 name the skill slot.
constexpr size_t c_ActivateOnElementSlot = 9;
constexpr size_t c_ActivateOnPositionSlot = 17;
constexpr size_t c_ActivateOnSelfSlot = 0;
// 280's body.
constexpr size_t c_AddEffectIndex = 8;
constexpr size_t c_AddEffectParameter = 9;
constexpr size_t c_AddEffectTimer = 10;
constexpr size_t c_AddEffectSource = 11;
constexpr int32_t c_AutoCastSkillVerb = 62;
constexpr int32_t c_FirstSkillVerb = 63;
constexpr int32_t c_LastSkillVerb = 95;
constexpr int32_t c_BoundWalkVerb = 5;

// Works out the default limits at compile time, so they are ready before startup code runs. The
// trait value is the index and MAX_RACIAL_TRAIT itself is valid, hence the extra entry.
struct TMaxESLTable
{
    uint8_t m_Values[CUnitElement::MAX_RACIAL_TRAIT + 1];
    constexpr TMaxESLTable() : m_Values{}
    {
        for (int32_t v = 0; v <= CUnitElement::MAX_RACIAL_TRAIT; ++v)
            m_Values[v] = static_cast<uint8_t>(CUnitElement::DefaultMaxESL(v));
    }
};
constexpr TMaxESLTable c_DefaultMaxESL;

// Keeps the two lowest bits of a four-byte word, so the slot is 0 to 3: a word of 0x0E gives 2.
// The body must reach at + 4, which is 13 bytes for offset 9. On failure `slot` is not written.
bool ReadSlot(const CMsg& msg, size_t at, uint32_t& slot)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    uint32_t word = 0;
    if (!reader.Seek(at) || !reader.ReadU32(word))
    {
        LogRecoverable(lmContent, "message %d has a body of %d bytes, its skill slot needs %d; dropped\n",
                       static_cast<int32_t>(msg.GetType()), static_cast<int32_t>(msg.GetDataLen()),
                       static_cast<int32_t>(at + 4));
        return false;
    }
    slot = word & c_SlotMask;
    return true;
}
}  // namespace

uint8_t CUnitElement::s_RacialTraitMaxESL[MAX_RACIAL_TRAIT + 1] = {};

namespace
{
// The flag exists for the sake of its initializer, which copies the defaults into the table at
// startup. An initializer in another source that runs earlier would still read zeros.
const bool c_MaxESLFilled = [] {
    std::copy(std::begin(c_DefaultMaxESL.m_Values), std::end(c_DefaultMaxESL.m_Values),
              CUnitElement::s_RacialTraitMaxESL);
    return true;
}();
}  // namespace

// The value is used directly as an index, so callers must keep it within 0 to MAX_RACIAL_TRAIT.
uint8_t CUnitElement::GetRacialTraitMaxESL(int32_t value)
{
    QV_ASSERT_TEXT(value >= 0 && value <= MAX_RACIAL_TRAIT, "RacialTraitValue>=0 && RacialTraitValue<=MAX_RACIAL_TRAIT",
                   lmContent);
    return s_RacialTraitMaxESL[value];
}

// Each slot takes two attributes, the skill's index and then its level: slot 2 has them at offsets
// 4 and 5 from c_FirstSkillAttribute. Null means no skill system or an index beyond its count. The
// slot itself must be in range, so callers holding a slot from a message test it first.
CSkill* CUnitElement::GetSkill(int32_t slot)
{
    QV_ASSERT_TEXT(slot >= 0 && slot < GetNumSkills() && slot < UE_MAX_SKILLS, "Skill < DefNumSkills", lmContent);
    if (!s_SkillSystem)
        return nullptr;
    const uint8_t index = GetCharAttribute(c_FirstSkillAttribute + 2 * slot);
    return index < s_SkillSystem->GetNumOfSkills() ? s_SkillSystem->GetSkill(index) : nullptr;
}

// Scales the limit for the discipline's trait score by level quarters. A discipline outside 0 to
// WHITE_SUN - 1 has no trait to read and gives 0.
int32_t CUnitElement::GetSkillStrength(int32_t slot)
{
    CSkill* skill = GetSkill(slot);
    const int32_t discipline = skill ? skill->GetDiscipline() : 0;
    if (discipline < 0 || discipline >= WHITE_SUN)
        return 0;
    const int32_t score = GetCharAttribute(c_FirstTraitAttribute + discipline);
    const int32_t level = GetCharAttribute(c_FirstSkillAttribute + 2 * slot + 1);
    // Multiplying first keeps the fraction until the end: a limit of 10 at level 3 gives 30 / 4 =
    // 7, while 3 / 4 taken first would give 0.
    return GetRacialTraitMaxESL(score) * level / 4;
}

// Prepares a skill; the casting is left to MakeSkillCommandStep. Skill index 0 counts as an empty
// slot and is refused like a missing skill.
bool CUnitElement::ActivateSkill(int32_t slot, const CVariant& target)
{
    CSkill* skill = GetSkill(slot);
    const int32_t index = skill ? skill->GetIndex() : 0;
    GLog(lmContent, lsDebug, "Received message element%I64Xto activate skill %d(%d in skill system)\n", GetUniqueID(),
         slot, index);
    if (!skill || index == 0)
        return false;
    // A level from the server can exceed what a strength holds.
    const auto strength = static_cast<uint8_t>(std::clamp(GetSkillStrength(slot), 0, _MAX_SKILL_STRENGTH_));
    // The slot is stored only after the target is accepted, so a refused order does not replace
    // the prepared slot.
    if (!skill->MoveToTarget(*this, strength, target))
        return false;
    SetCharAttributeUnchecked(c_PreparedSkillAttribute, static_cast<uint8_t>(slot));
    SetWantsToAct(1);
    return true;
}

// HandleMessage routes by this test. It relies on the ids from smActivateSkillOnElement to
// smUpdateSkillCosts being a block of skill messages; smAddEffect lies apart and is named
// separately.
bool CUnitElement::IsSkillMessage(uint16_t id)
{
    return (id >= smActivateSkillOnElement && id <= smUpdateSkillCosts) || id == smAddEffect;
}

namespace
{
// The skill a message names: one the skill system defines, else a line and null.
CSkill* NamedSkill(const CMsg& msg, uint8_t index)
{
    CSkillSystem* skills = CUnitElement::s_SkillSystem;
    CSkill* skill = skills && index < skills->GetNumOfSkills() ? skills->GetSkill(index) : nullptr;
    if (!skill)
        LogRecoverable(lmContent, "message %d names skill %d, beyond the %d defined; dropped\n",
                       static_cast<int32_t>(msg.GetType()), static_cast<int32_t>(index),
                       skills ? static_cast<int32_t>(skills->GetNumOfSkills()) : 0);
    return skill;
}

CPlayerElement* OwnerPlayer(CUnitElement& unit)
{
    return ElementCast<CPlayerElement>(unit.GetOwnerPtr());
}
}  // namespace

bool CUnitElement::HandleSkillMessage(CMsg& msg)
{
    const uint16_t id = msg.GetType();
    // Concerns the whole skill system and not this unit. Without a skill system the message counts
    // as handled.
    if (id == smUpdateSkillCosts)
        return s_SkillSystem ? s_SkillSystem->UpdateSkillCosts(msg) : true;
    if (id >= smActivateSkillOnElement && id <= smActivateSkillOnSelf)
    {
        uint32_t slot = 0;
        const size_t at = id == smActivateSkillOnElement       ? c_ActivateOnElementSlot
                          : id == smActivateSkillOnAbsPosition ? c_ActivateOnPositionSlot
                                                               : c_ActivateOnSelfSlot;
        if (!ReadSlot(msg, at, slot))
            return false;
        // Two bits can name a slot this unit does not have, and GetSkill asserts on such a slot,
        // so it is refused here with a log line.
        if (slot >= GetNumSkills() || slot >= static_cast<uint32_t>(UE_MAX_SKILLS))
        {
            LogRecoverable(lmContent, "unit %I64X: message %d names skill slot %d of %d; dropped\n", GetUniqueID(),
                           static_cast<int32_t>(id), static_cast<int32_t>(slot), static_cast<int32_t>(GetNumSkills()));
            return false;
        }
        CVariant target;
        if (id == smActivateSkillOnElement)
        {
            TUniqueID targetId;
            if (!ReadSkillMsgID(msg, 0, targetId))
                return false;
            CMapLocatedElement* element = FindSkillMsgElement(targetId);
            // A target that cannot be found ends the order before the unit's state is touched.
            if (!element)
                return false;
            target = CVariant(element);
        }
        else if (id == smActivateSkillOnAbsPosition)
        {
            CMapLocation where;
            if (!ReadSkillMsgLocation(msg, 0, where))
                return false;
            target = CVariant(where);
        }
        else
            target = CVariant(static_cast<CMapLocatedElement*>(this));
        if (!ActivateSkill(static_cast<int32_t>(slot), target))
            return false;
        // Recorded only on success, because MakeSkillCommandStep acts on this id together with the
        // slot that ActivateSkill stored.
        SetLastRecv(id);
        return true;
    }
    if (id == smAddEffect)
    {
        TUniqueID unitId, sourceId;
        uint8_t effect = 0, parameter = 0, timer = 0;
        // All five values are read before anything is changed, so a body that ends early has no
        // effect. The source id starts at byte 11, right after the three single bytes.
        if (!ReadSkillMsgID(msg, 0, unitId) || !ReadSkillMsgByte(msg, c_AddEffectIndex, effect) ||
            !ReadSkillMsgByte(msg, c_AddEffectParameter, parameter) || !ReadSkillMsgByte(msg, c_AddEffectTimer, timer) ||
            !ReadSkillMsgID(msg, c_AddEffectSource, sourceId))
            return false;
        // The affected unit is the one named in the body, which may differ from the unit handling
        // the message.
        auto* unit = ElementCast<CUnitElement>(FindSkillMsgElement(unitId));
        if (!unit)
        {
            LogRecoverable(lmContent, "message 280 names %I64X, which is no unit the client holds; dropped\n", unitId);
            return false;
        }
        GLogRecord(lmContent8, lsDebug, c_RecordAddEffect, unitId.Get64(), static_cast<int32_t>(effect),
                   static_cast<int32_t>(parameter), static_cast<int32_t>(timer), sourceId.Get64());
        // The lock lasts to the end of the block and so spans SetEffect. Mind the order of
        // arguments: the body has the parameter before the timer, SetEffect takes the timer first.
        CElementLock held(*unit);
        (void)unit->SetEffect(ElementCast<CBaseElement>(FindSkillMsgElement(sourceId)), effect, timer, parameter);
        return true;
    }
    // 269 to 274: the skill word's low byte names the skill.
    size_t wordAt = SkillMsg::c_ActionElementWord;
    // smSkillActionOnElement has no case because wordAt already starts with its offset. A new id
    // needs one, or its word is read from the wrong place.
    switch (id)
    {
    case smSkillActionOnAbsPosition: wordAt = SkillMsg::c_ActionPositionWord; break;
    case smSkillActionOnSelf: wordAt = SkillMsg::c_ActionSelfWord; break;
    case smSkillBSEffect: wordAt = SkillMsg::c_BSEffectWord; break;
    case smSkillEffect: wordAt = SkillMsg::c_EffectWord; break;
    case smSkillEffectOnAbsPosition: wordAt = SkillMsg::c_EffectPositionWord; break;
    default: break;
    }
    TSkillWord word;
    if (!ReadSkillMsgWord(msg, wordAt, word))
        return false;
    // The index comes from the message and refers to the skill system, not to the unit's slots, so
    // the unit need not have the skill in a slot.
    CSkill* skill = NamedSkill(msg, word.m_Index);
    if (!skill)
        return false;
    switch (id)
    {
    case smSkillActionOnElement:
        return skill->OnActionOnElement(*this, msg);
    case smSkillActionOnAbsPosition:
        return skill->OnActionOnAbsPosition(*this, msg);
    case smSkillActionOnSelf:
        GLog(lmContent, lsDebug, "Received message element%I64Xto acivate skill (BS) %d\n", GetUniqueID(),
             static_cast<int32_t>(word.m_Index));
        return skill->OnActionOnSelf(*this, msg);
    case smSkillEffectOnAbsPosition:
    {
        CMapLocation where;
        if (!ReadSkillMsgLocation(msg, SkillMsg::c_EffectPositionMap, where))
            return false;
        GLog(lmContent, lsDebug, "Received message element%I64Xto take effect on abs position for skill %d\n",
             GetUniqueID(), static_cast<int32_t>(word.m_Index));
        return skill->ApplyOnPosition(*this, where, word.m_Strength);
    }
    default:
        break;
    }
    // 272 and 273: the effect on the affected element, for a player.
    TUniqueID affectedId;
    if (!ReadSkillMsgID(msg, 0, affectedId))
        return false;
    CPlayerElement* player = OwnerPlayer(*this);
    // 273 acts for the unit's owner. 272 names its player in the body, and a dummy player with
    // that id replaces the owner.
    if (id == smSkillBSEffect)
    {
        TUniqueID playerId;
        if (!ReadSkillMsgID(msg, SkillMsg::c_BSEffectPlayer, playerId))
            return false;
        // The owner makes the dummy player if it is a player; otherwise the global root does. With
        // neither, the message is dropped.
        CPlayerElement* maker = player ? player : (CoreGlobals ? CoreGlobals->GetGlobalRoot() : nullptr);
        player = maker ? maker->CreateDummyPlayer(playerId) : nullptr;
        if (!player)
        {
            LogRecoverable(lmContent, "message 272 names player %I64X, which cannot be made; dropped\n", playerId);
            return false;
        }
    }
    CMapLocatedElement* affected = FindSkillMsgElement(affectedId);
    if (!affected)
    {
        LogRecoverable(lmContent, "message %d names affected element %I64X, which the client does not hold; dropped\n",
                       static_cast<int32_t>(id), affectedId);
        return false;
    }
    return skill->ApplyToElement(*this, player, *affected, word.m_Strength);
}

// Does nothing unless the last received id is one of the three activations, so a later order of
// another kind cancels the cast by replacing that id.
void CUnitElement::MakeSkillCommandStep()
{
    const uint16_t command = GetLastRecv();
    if (command < smActivateSkillOnElement || command > smActivateSkillOnSelf)
        return;
    const int32_t slot = GetCharAttribute(c_PreparedSkillAttribute);
    if (slot >= GetNumSkills() || slot >= UE_MAX_SKILLS)
    {
        LogRecoverable(lmContent, "unit %I64X prepared skill slot %d of %d; order dropped\n", GetUniqueID(), slot,
                       static_cast<int32_t>(GetNumSkills()));
        // Clears the order as well as returning, otherwise the same bad slot would come up at the
        // next step.
        CSkill::ClearSkillOrder(*this);
        return;
    }
    CSkill* skill = GetSkill(slot);
    if (!skill)
        return;
    // Worked out again and not kept from ActivateSkill, so a level or trait that changed during
    // the walk counts. The clamp precedes the cast because a byte would wrap: 300 would become 44.
    const auto strength = static_cast<uint8_t>(std::clamp(GetSkillStrength(slot), 0, _MAX_SKILL_STRENGTH_));
    // False ends this step with the AI orders untouched.
    if (!skill->ActivateOnDestination(*this, strength))
        return;
    // A skill the AI asked for is done: back to casting on its own, and the unit stays put
    // (bound to its place when nobody watches).
    TAIVariable& skillOrder = GetAIVariable(c_AISkillOrder);
    // Only verbs 63 to 95 are reset. Verb 70, for instance, becomes 62 and the movement order is
    // replaced; verb 40 leaves both as they are.
    if (skillOrder.m_Verb < c_FirstSkillVerb || skillOrder.m_Verb > c_LastSkillVerb)
        return;
    skillOrder.m_Verb = c_AutoCastSkillVerb;
    TAIVariable& movement = GetAIVariable(c_AIMovementOrder);
    movement.m_Verb = CoreGlobals && CoreGlobals->IsMMIActive() ? AI_VERB_HOLD_POSITION : c_BoundWalkVerb;
    // Ties the new movement order to the spot where the unit stands after casting.
    movement.m_Value = CVariant(GetPosition());
}
