/*
 * Runs a unit's timed effects, sums the bonuses they give, regains its sun power and life, and
 * translates between attribute names and numbers. The state sits in char and short attributes: an
 * effect slot is three consecutive bytes, reread whenever the slot is used. SetEffect fills a slot
 * and applies the effect, UpdateEffects counts it down and expires it, and RemoveEffect undoes it
 * early; all three find the effect object through s_SkillSystem. Regeneration multiplies a trait's
 * table value by a colour matrix entry, so the trait table has to be filled first.
 */
#include "rulebook/unit/CUnitElement.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/skills/CEffect.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/world/CSunElement.h"
#include <algorithm>
#include "wirebus/CMsg.h"
#include <strings.h>

namespace
{
constexpr int32_t c_FirstChar = 17;
// Position gives the attribute number, so the order must match the byte layout: entry 3 is byte
// 20, the first effect slot, and the 32 entries cover bytes 17 to 48. An insertion in the middle
// would shift the names after it.
constexpr const char* c_CharNames[] = {
    "UnitElementCommandBonusValue", "UnitElementControlDifficulty", "UnitElementNumSkills",
    "UnitElementGoodEffect1Type", "UnitElementGoodEffect1Timer", "UnitElementGoodEffect1Parameter",
    "UnitElementGoodEffect2Type", "UnitElementGoodEffect2Timer", "UnitElementGoodEffect2Parameter",
    "UnitElementBadEffect1Type", "UnitElementBadEffect1Timer", "UnitElementBadEffect1Parameter",
    "UnitElementSystemEffect1Type", "UnitElementSystemEffect1Timer", "UnitElementSystemEffect1Parameter",
    "UnitElementMaterialism", "UnitElementPolemics", "UnitElementIndustrialism", "UnitElementEnlightment",
    "UnitElementPolitics", "UnitElementEnvironmentalism", "UnitElementExistentialism", "UnitElementCooldownTimer",
    "UnitElementPreparedSkill", "UnitElementSkill1Index", "UnitElementSkill1Level", "UnitElementSkill2Index",
    "UnitElementSkill2Level", "UnitElementSkill3Index", "UnitElementSkill3Level", "UnitElementSkill4Index",
    "UnitElementSkill4Level"};
constexpr int32_t c_FirstShort = 6;
constexpr const char* c_ShortNames[] = {"UnitElementMaxSunpower", "UnitElementSunpower"};
constexpr int32_t c_CharCount = static_cast<int32_t>(sizeof(c_CharNames) / sizeof(c_CharNames[0]));
constexpr int32_t c_ShortCount = static_cast<int32_t>(sizeof(c_ShortNames) / sizeof(c_ShortNames[0]));
}  // namespace

// While this is null, GetEffect finds nothing and SetEffect refuses.
CSkillSystem* CUnitElement::s_SkillSystem = nullptr;

namespace
{
struct TTraitTable
{
    int32_t m_Values[CUnitElement::MAX_RACIAL_TRAIT + 1];
    // constexpr, so the values are ready before any dynamic initialisation copies them. Score 0
    // gives 50, 30 gives 200, and 40 or more gives 250.
    constexpr TTraitTable() : m_Values{}
    {
        for (int32_t v = 0; v <= CUnitElement::MAX_RACIAL_TRAIT; ++v)
            m_Values[v] = CUnitElement::DefaultTraitEffect(v);
    }
};
constexpr TTraitTable c_DefaultTraitEffects;
}  // namespace

// Writable, unlike the defaults above, because values read from the unit constants can replace
// them.
int32_t CUnitElement::s_RacialTraitEffectTable[MAX_RACIAL_TRAIT + 1] = {};
// Fixed: 4 on a colour's own sun, 0 on its opposite, 2 elsewhere.
int32_t CUnitElement::s_SunPowerRegenerationMatix[7][7] = {
    {4, 2, 2, 0, 2, 2, 2}, {2, 4, 2, 2, 0, 2, 2}, {2, 2, 4, 2, 2, 0, 2}, {0, 2, 2, 4, 2, 2, 2}, {2, 0, 2, 2, 4, 2, 2}, {2, 2, 0, 2, 2, 4, 2}, {2, 2, 2, 2, 2, 2, 2}};

namespace
{
// The default trait table is filled before any unit exists.
const bool c_TraitTableFilled = [] {
    std::copy(std::begin(c_DefaultTraitEffects.m_Values), std::end(c_DefaultTraitEffects.m_Values),
              CUnitElement::s_RacialTraitEffectTable);
    // The result has no use of its own; initialising the constant is what makes the copy run at
    // start-up.
    return true;
}();
}  // namespace
CEquipmentSystem* CUnitElement::s_EquipmentSystem = nullptr;

CUnitElement::CUnitElement(TUniqueID id, bool aiWorld) : CFightingElement(id, aiWorld)
{
    // The base constructor has finished by now, so this type number replaces what it set; a
    // derived constructor's body runs later and can set its own.
    SetType(c_ElementType);
}

CUnitElement::CUnitElement(TElementSnapshot& kept) : CFightingElement(kept)
{
    SetType(c_ElementType);
}

// Nothing is deleted here: the effect records belong to the effect lists, and the AI item is not
// owned.
CUnitElement::~CUnitElement() = default;

// Case is ignored, and this layer's names win over the base's. "unitelementcooldowntimer" matches
// entry 22 and gives 17 + 22 = 39. A null name skips the loop and is left to the base class.
int32_t CUnitElement::ParseCharAttributeName(const char* name)
{
    for (int32_t i = 0; name && i < c_CharCount; ++i)
        if (strcasecmp(name, c_CharNames[i]) == 0)
            return c_FirstChar + i;
    return CFightingElement::ParseCharAttributeName(name);
}

int32_t CUnitElement::ParseShortAttributeName(const char* name)
{
    for (int32_t i = 0; name && i < c_ShortCount; ++i)
        if (strcasecmp(name, c_ShortNames[i]) == 0)
            return c_FirstShort + i;
    return CFightingElement::ParseShortAttributeName(name);
}

// The inverse of ParseCharAttributeName: 17 to 48 are answered here, other numbers by the base
// class.
const char* CUnitElement::GetCharAttributeName(int32_t place)
{
    if (place >= c_FirstChar && place < c_FirstChar + c_CharCount)
        return c_CharNames[place - c_FirstChar];
    return CFightingElement::GetCharAttributeName(place);
}

const char* CUnitElement::GetShortAttributeName(int32_t place)
{
    if (place >= c_FirstShort && place < c_FirstShort + c_ShortCount)
        return c_ShortNames[place - c_FirstShort];
    return CFightingElement::GetShortAttributeName(place);
}

namespace
{
// Effect kinds of the timers that make a unit summoned.
constexpr int32_t c_SelfDestructKind = 1;
// Both kinds are compared with what CEffect::GetEffectType returns, not with the effect index
// stored in a slot.
constexpr int32_t c_SummonedTimerKind = 3;
constexpr uint32_t c_RecordEffectRemoved = 5;
constexpr uint32_t c_RecordEffectSet = 20;

uint32_t EffectTick()
{
    // Without core globals or a timer the tick is 0, which is a multiple of every ticking
    // interval.
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? static_cast<uint32_t>(timer->GetCurrentTimeTick()) : 0;
}
}  // namespace

int32_t CUnitElement::DecodeEffectParameter(uint8_t parameter)
{
    // Sign and magnitude, not two's complement: 0x05 is 5, 0x85 is -5, and 0x80 is 0. The range is
    // -127 to 127.
    return (parameter & 0x80) ? -static_cast<int32_t>(parameter & 0x7F) : parameter;
}

uint8_t CUnitElement::GetEffectType(int32_t slot)
{
    QV_ASSERT_TEXT(slot >= 0 && slot < UE_MAX_EFFECTS, "Effect < UE_MAX_EFFECTS", lmContent);
    // Slot 2 starts at 20 + 3 * 2 = 26, with its timer at 27 and its parameter at 28.
    return GetCharAttribute(c_FirstEffectAttribute + 3 * slot);
}

uint8_t CUnitElement::GetEffectTimer(int32_t slot)
{
    QV_ASSERT_TEXT(slot >= 0 && slot < UE_MAX_EFFECTS, "Effect < UE_MAX_EFFECTS", lmContent);
    return GetCharAttribute(c_FirstEffectAttribute + 3 * slot + 1);
}

uint8_t CUnitElement::GetEffectParameter(int32_t slot)
{
    QV_ASSERT_TEXT(slot >= 0 && slot < UE_MAX_EFFECTS, "Effect < UE_MAX_EFFECTS", lmContent);
    return GetCharAttribute(c_FirstEffectAttribute + 3 * slot + 2);
}

CEffect* CUnitElement::GetEffect(int32_t slot)
{
    const uint8_t type = GetEffectType(slot);
    // Index 0 marks an empty slot, so it gives null without a log line.
    if (type == 0 || !s_SkillSystem)
        return nullptr;
    if (type >= s_SkillSystem->GetNumOfEffects())
    {
        LogRecoverable(lmContent, "unit %I64X effect slot %d names effect %d, which the skill system does not have\n",
                       GetUniqueID(), slot, static_cast<int32_t>(type));
        return nullptr;
    }
    return s_SkillSystem->GetEffect(type);
}

void CUnitElement::RemoveEffect(int32_t slot)
{
    // Read before the slot is cleared, since it decides whether there is still something to undo.
    const uint8_t timer = GetEffectTimer(slot);
    GLogRecord(lmContent, lsDebug4, c_RecordEffectRemoved, GetUniqueID().Get64(), static_cast<int64_t>(slot),
               static_cast<uint64_t>(GetEffectType(slot)), static_cast<uint64_t>(timer));
    if (timer != 0)
        if (CEffect* effect = GetEffect(slot))
            (void)effect->Remove(*this, DecodeEffectParameter(GetEffectParameter(slot)));
    // Clearing comes after Remove, which needs the effect index and parameter still held in these
    // bytes.
    for (int32_t i = 0; i < 3; ++i)
        SetCharAttributeUnchecked(c_FirstEffectAttribute + 3 * slot + i, 0);
    DropEffectRecord(slot);
}

bool CUnitElement::SetEffect(CBaseElement* source, uint8_t effect, int32_t timer, uint8_t parameter)
{
    if (static_cast<int32_t>(GetElementState()) <= esDead)
    {
        // Messages can name a unit that died earlier in the same tick.
        GLog(lmContent, lsSevere, "unit %I64X is dead; effect %d not set\n", GetUniqueID(), static_cast<int32_t>(effect));
        return false;
    }
    CEffect* object = s_SkillSystem && effect < s_SkillSystem->GetNumOfEffects() ? s_SkillSystem->GetEffect(effect)
                                                                                 : nullptr;
    if (!object)
    {
        LogRecoverable(lmContent, "unit %I64X is given effect %d, which the skill system does not have\n",
                       GetUniqueID(), static_cast<int32_t>(effect));
        return false;
    }
    // Ordinary effects choose between slots 0 and 1; system and bad effects have one slot each, so
    // a new one replaces whatever is there.
    int32_t first = 0, last = 1;
    if (object->IsSystemEffect())
        first = last = c_SystemSlot;
    else if (object->IsBadEffect())
        first = last = c_BadSlot;
    int32_t chosen = -1;
    // The same effect already in range keeps its slot, so setting it again renews it instead of
    // filling a second slot.
    for (int32_t slot = first; slot <= last && chosen < 0; ++slot)
        if (GetEffectType(slot) == effect)
            chosen = slot;
    // Searched from the top: with both ordinary slots empty, the first effect goes to slot 1 and
    // the next to slot 0.
    for (int32_t slot = last; slot >= first && chosen < 0; --slot)
        if (GetEffectType(slot) == 0)
            chosen = slot;
    if (chosen < 0)
    {
        chosen = first;
        // With the range full, the effect with the fewest ticks left gives way. Timers 5 and 3
        // choose slot 1; equal timers keep the lower slot.
        for (int32_t slot = first + 1; slot <= last; ++slot)
            if (GetEffectTimer(slot) < GetEffectTimer(chosen))
                chosen = slot;
    }
    // The old effect is undone before its bytes are overwritten; otherwise its changes would stay
    // on the unit with nothing left to take them back.
    if (GetEffectType(chosen) != 0)
        RemoveEffect(chosen);
    const int32_t at = c_FirstEffectAttribute + 3 * chosen;
    SetCharAttributeUnchecked(at, effect);
    // The slot is written before Apply runs, so code reached from there already sees the new
    // effect. The timer has to fit in a byte.
    SetCharAttributeUnchecked(at + 1, static_cast<uint8_t>(timer));
    SetCharAttributeUnchecked(at + 2, parameter);
    (void)object->Apply(*this, DecodeEffectParameter(parameter));
    MakeEffectRecord(source, chosen, static_cast<uint8_t>(object->GetGraphicEffect()));
    GLogRecord(lmContent8, lsDebug4, c_RecordEffectSet, GetUniqueID().Get64(), static_cast<uint64_t>(effect));
    return true;
}

void CUnitElement::UpdateEffects()
{
    // The test keeps a finished cooldown at 0; subtracting from 0 would wrap the byte to 255.
    if (GetCooldown() > 0)
        SetCooldown(static_cast<uint8_t>(GetCooldown() - 1));
    // Read once, so the slots are all measured against the same tick.
    const uint32_t tick = EffectTick();
    for (int32_t slot = 0; slot < UE_MAX_EFFECTS; ++slot)
    {
        if (GetEffectType(slot) == 0)
            continue;
        CEffect* effect = GetEffect(slot);
        // GetEffect also gives null without a skill system, so a filled slot is emptied in that
        // case too.
        if (!effect)
        {
            // An index the skill system lacks (logged once) counts as empty from now on.
            for (int32_t i = 0; i < 3; ++i)
                SetCharAttributeUnchecked(c_FirstEffectAttribute + 3 * slot + i, 0);
            DropEffectRecord(slot);
            continue;
        }
        const uint8_t timer = GetEffectTimer(slot);
        // The lowered timer is stored before Expire or Tick is called, so both see the ticks that
        // remain.
        SetCharAttributeUnchecked(c_FirstEffectAttribute + 3 * slot + 1, static_cast<uint8_t>(timer - 1));
        const int32_t parameter = DecodeEffectParameter(GetEffectParameter(slot));
        // A timer of 3 is stored as 2, then 1, and the third call expires the effect; that last
        // call makes no periodic step. Periodic steps follow the global tick, not the effect's
        // start: interval 10 acts on ticks 10, 20 and 30.
        if (timer == 1)
        {
            (void)effect->Expire(*this, parameter);
            // Type 0 alone frees the slot; the leftover parameter is overwritten by the next
            // SetEffect.
            SetCharAttributeUnchecked(c_FirstEffectAttribute + 3 * slot, 0);
            GLog(lmContent, lsDebug, "(%ld)unit %I64X needs to remove effect %d\n", static_cast<long>(tick),
                 GetUniqueID(), slot);
            DropEffectRecord(slot);
        }
        else if (effect->GetTickingInterval() != 0 &&
                 tick % static_cast<uint32_t>(effect->GetTickingInterval()) == 0)
            (void)effect->Tick(*this, parameter);
    }
}

void CUnitElement::AddEffectCharBonus(int32_t place, int32_t amount)
{
    QV_ASSERT_TEXT(place >= 0 && place < NUM_OF_CHAR_ATTRIBUTE, "Place<NUM_OF_CHAR_ATTRIBUTE", lmCore);
    // Added in 64 bits, so that no 32-bit amount can overflow before the clamp.
    const int64_t sum = static_cast<int64_t>(GetCharAttribute(place)) + amount;
    const int64_t kept = std::clamp<int64_t>(sum, 0, 255);
    if (kept != sum && !m_EffectBonusClipLogged)
    {
        m_EffectBonusClipLogged = true;
        GLog(lmContent, lsMinor, "unit %I64X: effect change %d of char attribute %d kept within 0..255\n",
             GetUniqueID(), amount, place);
    }
    // What the clamp cuts off is not remembered: 250 plus 10 is stored as 255, and taking 10 back
    // then gives 245.
    SetCharAttributeUnchecked(place, static_cast<uint8_t>(kept));
}

// Takes a combined index, with the shorts first and the chars after them; an index outside both
// gives 0. The sum is not clamped.
int32_t CUnitElement::GetAttributeBonus(int32_t attribute)
{
    if (attribute < 0 || attribute >= c_FirstCharCombinedIndex + NUM_OF_CHAR_ATTRIBUTE)
        return 0;
    int32_t bonus = GetItemsAttributeBonus(attribute);
    for (int32_t slot = 0; slot < UE_MAX_EFFECTS; ++slot)
    {
        CEffect* effect = GetEffect(slot);
        if (!effect)
            continue;
        bonus += attribute < c_FirstCharCombinedIndex ? effect->GetShortBonus(attribute, *this)
                                                      : effect->GetCharBonus(attribute - c_FirstCharCombinedIndex, *this);
    }
    return bonus;
}

int32_t CUnitElement::GetBaseTraitScore(int32_t trait)
{
    QV_ASSERT_TEXT(trait >= 0 && trait < 7, "trait < 7", lmContent);
    // The attribute is read by its plain char number, while the item bonus needs the combined
    // index.
    const int32_t place = c_FirstTraitAttribute + trait;
    int32_t score = GetCharAttribute(place) - GetItemsAttributeBonus(c_FirstCharCombinedIndex + place);
    for (int32_t slot = 0; slot < UE_MAX_EFFECTS; ++slot)
        if (CEffect* effect = GetEffect(slot))
            score -= effect->GetCharBonus(place, *this);
    // Traits and colours share their numbering, and the command bonus counts on the trait of the
    // unit's own colour. A byte of 60 with 5 from items, 10 from effects and a command bonus of 3
    // gives 42 there, and 45 on another trait. The result is not clamped.
    if (trait == GetColorAffinity())
        score -= GetCommandBonus();
    return score;
}

bool CUnitElement::IsSummoned()
{
    CEffect* effect = GetEffectType(c_SystemSlot) != 0 ? GetEffect(c_SystemSlot) : nullptr;
    // This GetEffectType is the effect object's kind; the unit's own method of that name returns a
    // slot's effect index.
    return effect &&
           (effect->GetEffectType() == c_SelfDestructKind || effect->GetEffectType() == c_SummonedTimerKind);
}

int32_t CUnitElement::GetRacialTraitEffect(int32_t value)
{
    QV_ASSERT_TEXT(value >= 0 && value <= MAX_RACIAL_TRAIT, "RacialTraitValue>=0 && RacialTraitValue<=MAX_RACIAL_TRAIT",
                   lmContent);
    return s_RacialTraitEffectTable[value];
}

namespace
{
constexpr uint32_t c_RecordLifeRegenerated = 2;
constexpr uint32_t c_RecordSunpowerRegenerated = 3;
// Bounds the affinity before it is used as a row of the 7 by 7 matrix.
constexpr int32_t c_Colours = 7;

// The sun's colour, or -1 without a sun element. Its day cycle comes later: colour 0 till then.
int32_t SunColour()
{
    return ContentGlobals && ContentGlobals->GetSunElement() ? 0 : -1;
}
}  // namespace

void CUnitElement::RegenerateSunpower()
{
    const int32_t sun = SunColour();
    const int32_t affinity = GetColorAffinity();
    // The affinity comes from the server: outside the matrix nothing is regained.
    if (sun < 0 || affinity >= c_Colours)
        return;
    // Multiplied before dividing, so the fraction is dropped once, at the end. With the default
    // table, Enlightment 30 gives 200: on the unit's own sun 200 * 4 / 100 = 8, on the opposite
    // one 0, elsewhere 4.
    const int32_t amount = GetRacialTraitEffect(GetEnlightment()) * s_SunPowerRegenerationMatix[affinity][sun] / 100;
    // A negative maximum counts as 0, because std::clamp requires its lower bound not to exceed
    // the upper one.
    const int32_t most = std::max<int32_t>(GetMaxSunpower(), 0);
    // Sun power already above the maximum is brought down to it, even when the amount is 0.
    SetSunpower(static_cast<int16_t>(std::clamp<int32_t>(GetSunpower() + amount, 0, most)));
    GLogRecord(lmContent, lsDebug4, c_RecordSunpowerRegenerated, static_cast<int64_t>(amount),
               static_cast<int64_t>(GetSunpower()), static_cast<int64_t>(most), static_cast<int64_t>(sun),
               static_cast<int64_t>(affinity), static_cast<int64_t>(GetEnlightment()));
}

// Works as RegenerateSunpower does, but with Environmentalism and the life matrix; a change to the
// sun or affinity checks belongs in both.
void CUnitElement::RegenerateLife()
{
    const int32_t sun = SunColour();
    const int32_t affinity = GetColorAffinity();
    if (sun < 0 || affinity >= c_Colours)
        return;
    const int32_t amount =
        GetRacialTraitEffect(GetEnvironmentalism()) * s_LifeRegenerationMatrix[affinity][sun] / 100;
    const int32_t most = std::max<int32_t>(GetMaxLife(), 0);
    // The sum is clamped as a 32-bit value before narrowing, so it cannot wrap in the 16-bit
    // attribute.
    SetLife(static_cast<int16_t>(std::clamp<int32_t>(GetLife() + amount, 0, most)));
    GLogRecord(lmContent, lsDebug4, c_RecordLifeRegenerated, static_cast<int64_t>(amount),
               static_cast<int64_t>(GetLife()), static_cast<int64_t>(most), static_cast<int64_t>(sun),
               static_cast<int64_t>(affinity), static_cast<int64_t>(GetEnvironmentalism()));
}
