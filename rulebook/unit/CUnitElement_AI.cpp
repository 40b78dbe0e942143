/*
 * Turns the orders in a unit's AI variables into messages and works out the unit's desire table.
 * TranslateToLowLevel tries the pick-and-drop, movement and skill translators in turn; each looks
 * at its own AI variable and returns c_NotMine to pass the round on, 0 to end it with false, or 1
 * to end it with true. When all three pass, the fighting element's translation runs. A translator
 * that needs another element holds that element's lock until it returns.
 * RecalculateDesiresFulfilment stands apart from this and writes the first three desire entries
 * and the desire radius.
 */
#include <algorithm>
#include <limits>
#include "bedrock/ai/CALSentence.h"
#include "bedrock/ai/CVariant.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/THostSettings.h"
#include "bedrock/elements/ElementCast.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/unit/CRaceUnit.h"
#include "bedrock/economy/CCityEconomyServices.h"
#include "rulebook/framework/TContentElementType.h"

namespace
{
// Pick-and-drop verbs.
constexpr int32_t c_WieldItem = 36;
constexpr int32_t c_UnwieldItem = 37;
constexpr int32_t c_ItemInFocus = 38;
constexpr int32_t c_ActivateItem = 39;
constexpr int32_t c_PickItem = 40;
constexpr int32_t c_DropItem = 41;
constexpr int32_t c_DropAll = 42;
constexpr int32_t c_TransferItem = 43;
constexpr int32_t c_Trade = 44;
constexpr int32_t c_LoadUnit = 45;
constexpr int32_t c_UnloadUnit = 46;
// Movement verbs from hold position to move, and the entry into a place.
constexpr int32_t c_FirstMovementVerb = 4;
constexpr int32_t c_LastMovementVerb = 8;
constexpr int32_t c_EnterPlaceVerb = 10;
// Verb 63 stands for skill slot 0, 64 for slot 1 and so on, up to slot 32 for verb 95; the
// translator further limits the slot to the skills the unit has.
constexpr int32_t c_FirstSkillVerb = 63;
constexpr int32_t c_LastSkillVerb = 95;
constexpr uint8_t c_AIWalkSteps = 6;
// Must differ from 0 and 1, which both end the round in TranslateToLowLevel.
constexpr int32_t c_NotMine = -1;
// Desire kinds of the unit's table.
constexpr int32_t c_DesireStrength = 0;
constexpr int32_t c_DesireBalance = 1;
constexpr int32_t c_DesireSkills = 3;
constexpr int32_t c_DesireExperience = 5;

// Without host settings the result is 0, so the reach tests accept only the unit's own cell.
int32_t WalkSteps()
{
    const THostSettings* settings = CoreGlobals ? CoreGlobals->GetHostSettings() : nullptr;
    return settings ? settings->m_PathSteps : 0;
}

// Widens before subtracting, so differences and squares are computed in 64 bits. Callers compare
// the result with steps * steps and need no root: an offset of 3 and 4 gives 25, which is just
// within 5 steps. The maps are not compared here, so callers must do that first.
int64_t SquaredCells(const CMapLocation& a, const CMapLocation& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return dx * dx + dy * dy;
}

// Relies on the order of the variant types: every type from alvtElement upwards counts as naming
// an element.
bool NamesElement(const CVariant& value) { return value.GetType() >= alvtElement; }

CPlaceElement* AsPlace(CMapLocatedElement* element)
{
    CPlaceElement* place = ElementCast<CPlaceElement>(element);
    return place && place->IsElementOfType(cetPlaceElement) ? place : nullptr;
}

// The other element's lock for the time of a translation step; the tick takes locks in the
// other order, so a busy element is skipped this round.
class CTryLock
{
public:
    // A null element or the unit itself needs no lock here and counts as held, so callers test
    // Held() alone.
    CTryLock(CMapLocatedElement* element, const CMapLocatedElement* self)
        : m_Element(element && element != self ? element : nullptr),
          m_Held(!m_Element || m_Element->GetLock().TryEnter())
    {
    }
    // Leaves only a lock that this object entered itself; after a failed TryEnter there is nothing
    // to give back.
    ~CTryLock()
    {
        if (m_Element && m_Held)
            m_Element->GetLock().Leave();
    }
    // A copy would leave the same lock a second time.
    CTryLock(const CTryLock&) = delete;
    CTryLock& operator=(const CTryLock&) = delete;
    bool Held() const { return m_Held; }

private:
    // Must stay declared before m_Held, whose initialiser reads it.
    CMapLocatedElement* m_Element;
    bool m_Held;
};
}  // namespace

bool CUnitElement::TranslateToLowLevel()
{
    // This verb takes the whole round: none of the translators below runs while it is set.
    if (GetAIVariable(c_AIGroupingOrder).m_Verb == AI_VERB_UNGROUPED_DUE_TO_DENSE_AREA)
    {
        // The hold command was the last one received, so sending it again each round would add
        // nothing.
        if (GetLastRecv() == mmHoldPositionCommand)
            return false;
        (void)SendHoldPositionCommand();
        GLog(lmAI, lsDebug3, "Unit %I64X sends go slowly message\n", GetUniqueID());
        return true;
    }
    // The order is a priority: a pick-and-drop order that can act comes before a movement order,
    // and a skill order comes last.
    for (int32_t (CUnitElement::*step)() :
         {&CUnitElement::TranslatePickDropOrder, &CUnitElement::TranslateMovementOrder,
          &CUnitElement::TranslateSkillOrder})
    {
        const int32_t result = (this->*step)();
        // Both 0 and 1 stop the search; a busy target therefore does not let a lower order slip in
        // before it.
        if (result != c_NotMine)
            return result != 0;
    }
    return CFightingElement::TranslateToLowLevel();
}

int32_t CUnitElement::TranslatePickDropOrder()
{
    // Taken by reference, because the verb and value are cleared in place when an order is
    // malformed or used up.
    TAIVariable& order = GetAIVariable(c_AIPickDropOrder);
    const int32_t state = order.m_Verb;
    // A trade order has no step of its own.
    if (state < c_WieldItem || state > c_UnloadUnit || state == c_Trade)
        return c_NotMine;
    // Only a drop order carries a position; the others must name an element, or the code below
    // would have no target.
    if (state != c_DropItem && !NamesElement(order.m_Value))
    {
        LogRecoverable(lmAI, "unit %I64X has pick-and-drop order %d without an element; order dropped\n",
                       GetUniqueID(), state);
        order.m_Verb = AI_VERB_NONE;
        order.m_Value = CVariant();
        return c_NotMine;
    }
    if (state == c_DropItem && order.m_Value.GetType() != alvtPosition)
    {
        LogRecoverable(lmAI, "unit %I64X has a drop order without a position; order dropped\n", GetUniqueID());
        order.m_Verb = AI_VERB_NONE;
        return c_NotMine;
    }
    CMapLocatedElement* target = state != c_DropItem ? order.m_Value.GetElement() : nullptr;
    // The order names an element that cannot be found now. It is kept, and the next translator
    // gets the round.
    if (state != c_DropItem && !target)
        return c_NotMine;
    CTryLock targetLock(target, this);
    // The order stays untouched, so the next round tries it again.
    if (!targetLock.Held())
        return 0;
    const int32_t steps = WalkSteps();
    // Wielding, unwielding, item in focus and drop-all involve no walk, so they skip the walk
    // loop.
    if (state != c_WieldItem && state != c_UnwieldItem && state != c_ItemInFocus && state != c_DropAll)
    {
        TWalkLoopData walk;
        walk.m_DestElement = target;
        walk.m_Destination = target ? target->GetPosition() : order.m_Value.GetPosition();
        // Activating, transferring and loading work from a neighbouring cell, range 1; picking,
        // dropping and unloading need the exact cell, range 0.
        const bool nextTo = state == c_ActivateItem || state == c_TransferItem || state == c_LoadUnit;
        walk.m_DestRange = nextTo ? 1 : 0;
        if (TryWalkLoop(&walk, steps) < 0)
            return c_NotMine;
    }
    CItemElement* targetItem = ElementCast<CItemElement>(target);
    CUnitElement* targetUnit = ElementCast<CUnitElement>(target);
    // The second operand of drop and transfer orders: the order's value already holds the position
    // or the receiver, so the item is kept in its own member.
    CItemElement* orderItem = ElementCast<CItemElement>(m_AIPickDropItem);
    switch (state)
    {
    case c_WieldItem:
    case c_UnwieldItem:
    {
        const bool sent = targetItem && (state == c_WieldItem ? SendItemUseMsg(*targetItem)
                                                              : SendItemUnuseMsg(*targetItem));
        // Cleared whether or not a message went out, so the use or unuse request is made once and
        // not every round. The other cases leave the order standing.
        order.m_Verb = AI_VERB_NONE;
        order.m_Value = CVariant();
        return sent ? 1 : c_NotMine;
    }
    case c_PickItem:
        if (targetItem)
            (void)SendPickItemMsg(*targetItem, c_AIWalkSteps);
        GLog(lmAI, lsDebug1, "Unit %I64X sends pick item msg for:%I64X\n", GetUniqueID(), target->GetUniqueID());
        return 1;
    case c_DropItem:
        if (orderItem)
            (void)SendDropItemMsg(*orderItem, order.m_Value.GetPosition(), c_AIWalkSteps);
        GLog(lmAI, lsDebug1, "Unit %I64X sends drop item msg for:%I64X\n", GetUniqueID(),
             orderItem ? orderItem->GetUniqueID() : NullElementID);
        return 1;
    // Drops the one item the order names, through the message form that takes neither position nor
    // walk steps.
    case c_DropAll:
        if (!targetItem)
            return c_NotMine;
        (void)SendDropItemMsg(*targetItem);
        GLog(lmAI, lsDebug1, "Unit %I64X sends drop item msg for:%I64X\n", GetUniqueID(), targetItem->GetUniqueID());
        return 1;
    case c_TransferItem:
        if (orderItem && targetUnit && targetUnit->IsElementOfType(cetUnit))
            (void)SendGiveItemMsg(*orderItem, *targetUnit, 0, c_AIWalkSteps);
        GLog(lmAI, lsDebug1, "Unit %I64X sends transfer item msg:%I64X to unit:%I64X\n", GetUniqueID(),
             orderItem ? orderItem->GetUniqueID() : NullElementID, target->GetUniqueID());
        return 1;
    case c_LoadUnit:
        if (targetUnit && targetUnit->IsElementOfType(cetUnit))
            (void)SendLoadUnitMsg(*targetUnit, c_AIWalkSteps);
        return 1;
    case c_UnloadUnit:
        (void)SendUnloadUnitMsg(target->GetUniqueID(), target->GetPosition());
        return 1;
    case c_ActivateItem:
    {
        // Only a race unit activates anything here: it seizes control points.
        auto* base = ElementCast<CBaseElement>(target);
        // The race unit test has to come before the static_cast below, which checks nothing at run
        // time.
        if (!IsElementOfType(cetRaceUnit) || !base || !base->IsElementOfType(cetControlPoint))
            return c_NotMine;
        (void)static_cast<CRaceUnit*>(this)->SendSeizeControlMsg(*base, c_AIWalkSteps);
        GLog(lmAI, lsDebug1, "Unit %I64X sends Seizecontrol msg for:%I64X\n", GetUniqueID(), target->GetUniqueID());
        return 1;
    }
    default:
        // Holding an item in focus asks nothing.
        return c_NotMine;
    }
}

// Handles only the parts of a movement order that cross a place's border, by sending enter and
// leave messages. Ordinary walking on one map returns c_NotMine and is left to the later
// translation.
int32_t CUnitElement::TranslateMovementOrder()
{
    TAIVariable& order = GetAIVariable(c_AIMovementOrder);
    const int32_t state = order.m_Verb;
    const bool moving = state >= c_FirstMovementVerb && state <= c_LastMovementVerb;
    if (!moving && state != c_EnterPlaceVerb)
        return c_NotMine;
    CMapLocatedElement* targetElement = NamesElement(order.m_Value) ? order.m_Value.GetElement() : nullptr;
    CTryLock targetLock(targetElement, this);
    if (!targetLock.Held())
        return 0;
    const int32_t steps = WalkSteps();
    // Squared to match SquaredCells: 5 steps give 25.
    const int64_t reach = static_cast<int64_t>(steps) * steps;
    const CMapLocation position = GetPosition();
    CPlaceElement* here = GetCurrentPlace();
    if (moving)
    {
        const CMapLocation target = order.m_Value.GetPosition();
        // A place can itself be the map of a location, so a target on another map means leaving or
        // entering a place.
        if (target.Map && target.Map != position.Map)
        {
            // The current place stands on the target map, so leaving it brings the unit onto that
            // map.
            if (here && here->GetPosition().Map == target.Map)
            {
                (void)SendLeavePlaceMsg(*here);
                return 1;
            }
            CPlaceElement* there = AsPlace(target.Map);
            // Entry is asked for only from the map the place stands on and within one walk loop's
            // reach; farther away, the code falls through and the approach is left to others.
            if (there && position.Map && there->GetPosition().Map == position.Map &&
                SquaredCells(there->GetPosition(), position) <= reach)
            {
                (void)SendEnterPlaceMsg(*there, c_AIWalkSteps);
                return 1;
            }
        }
        // A contained unit ordered to its own position has no way to go, so the order is read as
        // leaving its container.
        CBaseElement* container = IsContained() ? ElementCast<CBaseElement>(GetParent()) : nullptr;
        if (container && target == position)
        {
            (void)SendLeavePlaceMsg(*container);
            return 1;
        }
        return c_NotMine;
    }
    CPlaceElement* place = AsPlace(targetElement);
    if (!place)
        return c_NotMine;
    // The unit is in a different place on the same map as the wanted one. It leaves first; the
    // order remains, so a later round can send the entry.
    if (here && place != here && place->GetPosition().Map == here->GetPosition().Map)
    {
        (void)SendLeavePlaceMsg(*here);
        return 1;
    }
    if (position.Map && place->GetPosition().Map == position.Map &&
        SquaredCells(place->GetPosition(), position) <= reach)
    {
        (void)SendEnterPlaceMsg(*place, c_AIWalkSteps);
        return 1;
    }
    return c_NotMine;
}

int32_t CUnitElement::TranslateSkillOrder()
{
    TAIVariable& order = GetAIVariable(c_AISkillOrder);
    const int32_t state = order.m_Verb;
    if (state < c_FirstSkillVerb || state > c_LastSkillVerb)
        return c_NotMine;
    const int32_t slot = state - c_FirstSkillVerb;
    // The verb range is wider than a unit's skills need be, so the slot is checked against both
    // the unit's count and the table size.
    if (slot >= GetNumSkills() || slot >= UE_MAX_SKILLS)
        return c_NotMine;
    CSkill* skill = GetSkill(slot);
    if (!skill)
        return c_NotMine;
    CMapLocatedElement* targetElement = NamesElement(order.m_Value) ? order.m_Value.GetElement() : nullptr;
    // A named element that is gone must not fall through to the position branch below.
    if (NamesElement(order.m_Value) && !targetElement)
        return c_NotMine;
    CTryLock targetLock(targetElement, this);
    if (!targetLock.Held())
        return 0;
    // Clamped before narrowing: a strength of -1 would otherwise become 255.
    const auto strength = static_cast<uint8_t>(std::clamp(GetSkillStrength(slot), 0, _MAX_SKILL_STRENGTH_));
    const int32_t range = skill->GetRange(strength);
    const int32_t steps = WalkSteps();
    TWalkLoopData walk;
    walk.m_DestElement = targetElement;
    walk.m_Destination = targetElement ? targetElement->GetPosition() : order.m_Value.GetPosition();
    // The walk gets at most 63, while the nearness test below uses the full range.
    walk.m_DestRange = static_cast<uint8_t>(std::clamp(range, 0, 63));
    const CMapLocation position = GetPosition();
    // One walk loop may still close the gap, so its steps are added: range 4 with 5 steps accepts
    // a target 9 away.
    const bool near = targetElement ? IsWithinRangeOfElement(position, *targetElement, range + steps)
                                    : IsAtDestination(position, walk, range + steps);
    if (!near)
        return c_NotMine;
    // Goes straight to the moving element's translation, past the fighting one, and its 1 or 0
    // ends the round either way.
    if (TryWalkLoop(&walk, steps) < 0)
        return CMovingElement::TranslateToLowLevel() ? 1 : 0;
    return SendActivateSkillOnAbsPositionMsg(slot, order.m_Value, c_AIWalkSteps) ? 1 : c_NotMine;
}

// Builds two figures, m from defence and life and o from attack, and derives the desires from
// them. With m = 6000 and o = 1000.1 the strength is about 6000600 and the balance about 166683.
int32_t CUnitElement::RecalculateDesiresFulfilment()
{
    TAIDesires& desires = GetDesires();
    // The added 50 keeps a unit without defence above zero: defence 10 and 100 for the sum of life
    // and environmentalism give 60 * 100 = 6000.
    const float m = static_cast<float>(GetDefense() + 50) * static_cast<float>(GetLife() + GetEnvironmentalism());
    // An attack speed of 0 (a type without prototypes) costs like 1, not a division by zero.
    const int32_t speed = std::max<int32_t>(GetAttackSpeed(), 1);
    // Attack 20, damage 10, 100 action points and speed 50 give 50 * 10 * 100 / 50 = 1000, plus
    // 0.1. That last term keeps the figure above zero for a unit that deals no damage.
    const float o =
        static_cast<float>((GetAttack() + 30) * GetAttackDamage() * GetMaxActionPoints()) / static_cast<float>(speed) +
        0.1f;
    int32_t best = std::numeric_limits<int32_t>::min();
    int32_t radius = 0;
    const int32_t skills = std::min<int32_t>(GetNumSkills(), UE_MAX_SKILLS);
    bool anySkill = false;
    for (int32_t slot = 0; slot < skills; ++slot)
    {
        CSkill* skill = GetSkill(slot);
        if (!skill)
            continue;
        const auto strength = static_cast<uint8_t>(std::clamp(GetSkillStrength(slot), 0, _MAX_SKILL_STRENGTH_));
        // Computed in 64 bits, since the sunpower scaling below multiplies before it divides.
        int64_t h = static_cast<int64_t>(skill->GetAIBonus(1)) * strength;
        // Scales by the unit's share of the sunpower the skill needs: 30 with 50 of 100 becomes
        // 15, and with 200 it becomes 60. The test also prevents a division by zero.
        if (skill->GetSunpower() > 0)
            h = h * GetSunpower() / skill->GetSunpower();
        const auto value = static_cast<int32_t>(std::clamp<int64_t>(h, std::numeric_limits<int32_t>::min() + 1,
                                                                    std::numeric_limits<int32_t>::max()));
        // The comparison is strict, so on a tie the earlier slot keeps its value and its radius.
        if (!anySkill || value > best)
        {
            best = value;
            radius = skill->GetRange(strength);
        }
        anySkill = true;
    }
    // The radius comes from the best skill, not the widest one; the attack range and a floor of 4
    // can raise it.
    SetDesireRadius(std::max({radius, static_cast<int32_t>(GetAttackRange()), 4}));
    desires.m_Entries[0] = {c_DesireStrength, m * o};
    // A unit whose m is 0 gets 0 here instead of a division by zero.
    desires.m_Entries[1] = {c_DesireBalance, m > 0.0f ? 1000000.0f * o / m : 0.0f};
    // Without a usable skill the third entry falls back to experience, and its kind changes with
    // it.
    const float third = anySkill ? static_cast<float>(best) : static_cast<float>(GetExperience());
    desires.m_Entries[2] = {anySkill ? c_DesireSkills : c_DesireExperience, m > 0.0f ? third : 0.0f};
    // Raises the count to cover the three entries written here but keeps a larger one, so later
    // entries stay in the table.
    desires.m_Count = std::max(desires.m_Count, 3);
    return 0;
}
