/*
 * Names the verbs of the AI language and decides whether the condition of a sentence holds.
 * CheckCondition works in two stages: the first answers the kinds that rest on ticks, on self or
 * on plain operand words, and the second resolves Var1 to an element for the remaining kinds.
 * Var1's two aux words supply a tick, radius, index or limit, while Var2 supplies a place, a
 * second element or a type. The local helpers read owners, attributes and the element tree, and a
 * missing element or owner makes the condition false.
 */
#include "bedrock/ai/CALSentence.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/ai/TALElementServices.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/timer/CHighLevelTimer.h"

// Position is meaning here: a row inserted in the middle renames every verb after it, so the
// reserved rows at 11 to 13 must stay. Too few rows would still compile and leave null names at
// the end.
const char* const c_ALVerbNames[c_ALVerbCount] = {
    "AI_VERB_NONE",
    "AI_VERB_RESET",
    "AI_VERB_SET_DEFAULT_ACTION_",
    "AI_VERB_READY",
    "AI_VERB_HOLD_POSITION",
    "AI_VERB_BOUND_WALK",
    "AI_VERB_STAY",
    "AI_VERB_ACT_PARALLEL",
    "AI_VERB_MOVE",
    "AI_VERB_PATROL",
    "AI_VERB_ENTER_PLACE",
    "AI_VERB_MOVE_reserved1",
    "AI_VERB_MOVE_reserved2",
    "AI_VERB_MOVE_reserved3",
    "AI_VERB_EMPHATY",
    "AI_VERB_DEFAULT_FIGHTING",
    "AI_VERB_ATTACK",
    "AI_VERB_GUARD",
    "AI_VERB_RETREAT",
    "AI_VERB_FLEE",
    "AI_VERB_ACT_PARALLEL_AND_THINK",
    "AI_VERB_USER_MOVE",
    "AI_VERB_USER_HOLD_POSITION",
    "alvPerimeter",
    "alvExplore",
    "AI_VERB_ROAM",
    "alvHome",
    "AI_VERB_CHANGE_FORMATION",
    "AI_VERB_TAKE_COMMAND_OVER_UNIT",
    "AI_VERB_CHANGE_DUTY",
    "AI_VERB_ASK_PARENT_HELP",
    "AI_VERB_GROUPED",
    "AI_VERB_UNGROUPED",
    "AI_VERB_AUTO_RESIZE_TREE",
    "AI_VERB_AUTO_DIVIDE_DUTY",
    "AI_VERB_AUTO_ITEM_MANAGEMENT",
    "AI_VERB_WIELD_ITEM",
    "AI_VERB_UNWIELD_ITEM",
    "AI_VERB_ITEM_IN_FOCUS",
    "AI_VERB_ACTIVATE_ITEM",
    "AI_VERB_PICK_ITEM",
    "AI_VERB_DROP_ITEM",
    "AI_VERB_DROP_ALL",
    "AI_VERB_TRANSFER_ITEM",
    "AI_VERB_TRADE",
    "AI_VERB_LOAD_UNIT",
    "AI_VERB_UNLOAD_UNIT",
    "alvBuild",
    "AI_VERB_BUILD_RALLY_POINT",
    "AI_VERB_BUILD_ARMY",
    "AI_VERB_FORM_ARMY",
    "AI_VERB_CHOOSE_TARGET",
    "AI_VERB_REQUEST_TARGET_DUMMY",
    "AI_VERB_DISPATCH_ARMY",
    "AI_VERB_GOTO_TARGET",
    "AI_VERB_PRODUCE_NEW_QUEST",
    "AI_VERB_CHECK_QUEST",
    "AI_VERB_INVALIDATE_QUEST",
    "AI_VERB_SAY",
    "alvSex",
    "alvX",
    "AI_VERB_CHANGE_DIPLOMATIC_STATE",
    "AI_VERB_AUTO_CAST_SKILL",
    "AI_VERB_ACTIVATE_SKILL",
    "AI_VERB_ACTIVATE_SKILL2",
    "AI_VERB_ACTIVATE_SKILL3",
    "AI_VERB_ACTIVATE_SKILL4",
    "AI_VERB_ACTIVATE_SKILL5",
    "AI_VERB_ACTIVATE_SKILL6",
    "AI_VERB_ACTIVATE_SKILL7",
    "AI_VERB_ACTIVATE_SKILL8",
    "AI_VERB_ACTIVATE_SKILL9",
    "AI_VERB_ACTIVATE_SKILL10",
    "AI_VERB_ACTIVATE_SKILL11",
    "AI_VERB_ACTIVATE_SKILL12",
    "AI_VERB_ACTIVATE_SKILL13",
    "AI_VERB_ACTIVATE_SKILL14",
    "AI_VERB_ACTIVATE_SKILL15",
    "AI_VERB_ACTIVATE_SKILL16",
    "AI_VERB_ACTIVATE_SKILL17",
    "AI_VERB_ACTIVATE_SKILL18",
    "AI_VERB_ACTIVATE_SKILL19",
    "AI_VERB_ACTIVATE_SKILL20",
    "AI_VERB_ACTIVATE_SKILL21",
    "AI_VERB_ACTIVATE_SKILL22",
    "AI_VERB_ACTIVATE_SKILL23",
    "AI_VERB_ACTIVATE_SKILL24",
    "AI_VERB_ACTIVATE_SKILL25",
    "AI_VERB_ACTIVATE_SKILL26",
    "AI_VERB_ACTIVATE_SKILL27",
    "AI_VERB_ACTIVATE_SKILL28",
    "AI_VERB_ACTIVATE_SKILL29",
    "AI_VERB_ACTIVATE_SKILL30",
    "AI_VERB_ACTIVATE_SKILL31",
    "AI_VERB_ACTIVATE_SKILL32",
    "AI_VERB_LastExternalVerb",
    "alvUsedByAIMachinesInternally_1",
    "alvUsedByAIMachinesInternally_2",
    "AI_VERB_REASEMBLE_GROUP_WALK_REGULAR",
    "AI_VERB_REASEMBLE_GROUP_WALK_SLOWLY",
    "AI_VERB_UNGROUPED_DUE_TO_DENSE_AREA",
};

namespace
{
bool IsAlive(const CEngineElement& element)
{
    return element.GetElementState() > esDead;
}

// The downcast is unchecked, so the trees walked here may hold nothing but map-located elements.
CMapLocatedElement* AsMapLocated(CBTreeElement* element)
{
    return static_cast<CMapLocatedElement*>(static_cast<CEngineElement*>(element));
}

uint32_t Distance(const CMapLocation& a, const CMapLocation& b)
{
    return static_cast<uint32_t>(a.DistanceLMax(b));
}

// Without core globals or a timer the tick reads 0: alcUntilTick then holds for any x, alcFromTick
// for x = 0 alone, and alcEveryTicks for any x but 0.
uint32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? timer->GetCurrentTimeTick() : 0;
}

// False when no attribute service is installed or the service itself declines; use the value only
// after true.
bool GetAttribute(const CMapLocatedElement& element, uint32_t index, int32_t& value)
{
    const TALElementServices& services = GetALElementServices();
    return services.m_GetAttribute && services.m_GetAttribute(element, index, value);
}

// Returns false, with the output untouched, when either owner is missing or the hostility service
// is needed but not installed.
bool GetHostility(const CMapLocatedElement& self, const CMapLocatedElement& element, int32_t& hostility)
{
    const CEngineElement* selfOwner = self.GetOwnerPtr();
    const CEngineElement* elementOwner = element.GetOwnerPtr();
    if (!selfOwner || !elementOwner)
        return false;
    // Tested before the World case, so two elements that both belong to the World root get 0 and
    // not 96.
    if (selfOwner->GetUniqueID() == elementOwner->GetUniqueID())
        hostility = 0;
    else if (elementOwner->GetUniqueID() == WorldElementID)
        hostility = c_NeutralHostility;
    else
    {
        const TALElementServices& services = GetALElementServices();
        if (!services.m_GetHostility)
            return false;
        hostility = services.m_GetHostility(selfOwner->GetUniqueID(), elementOwner->GetUniqueID());
    }
    return true;
}

// Kind 18: some element below `element` within `range` of `where`; a dead element is skipped
// together with its subtree, and the element after that subtree is tested as it stands.
bool SubtreeNear(const CMapLocatedElement& element, const CMapLocation& where, uint32_t range)
{
    // First element past the whole subtree, or null when the subtree closes the tree; the loop
    // stops on either.
    const CBTreeElement* end = element.GetNextTreeElementDFSAfterSubTree();
    CBTreeElement* current = element.GetFirstChild();
    while (current && current != end)
    {
        if (!IsAlive(*AsMapLocated(current)))
        {
            current = current->GetNextTreeElementDFSAfterSubTree();
            // Skipping a dead subtree can land on the end marker, which lies outside the searched
            // subtree, or on null, which the test below would dereference.
            if (!current || current == end)
                return false;
        }
        const CMapLocatedElement* located = AsMapLocated(current);
        // A contained element cannot match by itself, but the walk still goes on to its children.
        if (!located->IsContained() && Distance(located->GetPosition(), where) <= range)
            return true;
        current = current->GetNextTreeElementDFS();
    }
    return false;
}

// Kinds 23 and 24: children whose attribute `index` is at most `limit`.
void CountChildrenAtMost(const CMapLocatedElement& element, uint32_t index, int32_t limit, uint32_t& children,
                         uint32_t& atMost)
{
    // Dead children count as well, and a child without the attribute raises the total but not the
    // matches, which makes a majority harder to reach.
    children = atMost = 0;
    for (CBTreeElement* child = element.GetFirstChild(); child; child = child->GetNextSibling())
    {
        ++children;
        int32_t value = 0;
        if (GetAttribute(*AsMapLocated(child), index, value) && value <= limit)
            ++atMost;
    }
}
}  // namespace

bool CALSentence::CheckCondition(const CMapLocatedElement* self) const
{
    const int32_t x = Var1.GetAuxData1();
    const int32_t a2 = Var1.GetAuxData2();
    switch (ConditionKind)
    {
    case alcAlways:
        return true;
    case alcUntilTick:
        // Both tick limits are inclusive: with x = 100, alcUntilTick and alcFromTick are both true
        // at tick 100.
        return CurrentTick() <= static_cast<uint32_t>(x);
    case alcFromTick:
        return CurrentTick() >= static_cast<uint32_t>(x);
    // With x = 50 this holds at ticks 0, 50, 100 and so on. The 64-bit widening keeps the smallest
    // 32-bit value modulo -1 from overflowing.
    case alcEveryTicks:
        // No multiple of 0 is defined: never.
        return x != 0 && static_cast<int64_t>(static_cast<int32_t>(CurrentTick())) % x == 0;
    case alcSelfNear:
        // The radius is exclusive here, unlike in alcElementNear and alcSubtreeNear: with x = 5 a
        // distance of 5 fails, and x = 0 can't be met.
        return self && Distance(Var1.GetPosition(), self->GetPosition()) < static_cast<uint32_t>(x);
    case alcHostilityAtLeast:
    case alcHostilityAtMost:
    {
        // Hostility is measured from self's owner towards the owner of Var1's element, so without
        // self there is nothing to compare.
        const CMapLocatedElement* element = self ? Var1.GetElement() : nullptr;
        int32_t hostility = 0;
        if (!element || !GetHostility(*self, *element, hostility))
            return false;
        return ConditionKind == alcHostilityAtLeast ? hostility >= x : hostility <= x;
    }
    case alcAuxCompare:
        // Compares two words of the same operand, so the answer depends on neither self nor the
        // element tree.
        return Var2.GetAuxData2() >= Var2.GetAuxData1();
    case alcAttributeAbove:
    case alcAttributeBelow:
    case alcAttributeEquals:
    case alcStateAbove:
    case alcStateBelow:
    case alcStateAtMost:
    case alcStateEquals:
    case alcElementNear:
    case alcSubtreeNear:
    case alcIsChildOf:
    case alcHasChildOfTypeAndSubtype:
    case alcHasChildOfType:
    case alcSomeChildAttributeAtMost:
    case alcMostChildrenAttributeAtMost:
        // These kinds go on to the second switch, which may rely on Var1 having resolved to an
        // element. A new kind of this sort must be listed in both switches, or the default above
        // rejects it.
        break;
    default:
        return false;
    }

    // An element that can't be found is not treated as dead: alcStateBelow and alcStateAtMost are
    // false for it too.
    const CMapLocatedElement* element = Var1.GetElement();
    if (!element)
        return false;
    const int32_t state = element->GetElementState();
    switch (ConditionKind)
    {
    case alcAttributeAbove:
    case alcAttributeBelow:
    case alcAttributeEquals:
    {
        // Var1's first aux word picks the attribute and the second is the threshold. With a2 = 30
        // and a value of 30, above and below are both false and equals is true.
        int32_t value = 0;
        if (!GetAttribute(*element, static_cast<uint32_t>(x), value))
            return false;
        return ConditionKind == alcAttributeAbove   ? value > a2
               : ConditionKind == alcAttributeBelow ? value < a2
                                                    : value == a2;
    }
    case alcStateAbove:
        return state > x;
    case alcStateBelow:
        return state < x;
    case alcStateAtMost:
        return state <= x;
    case alcStateEquals:
        return state == x;
    case alcElementNear:
        return Distance(Var2.GetPosition(), element->GetPosition()) <= static_cast<uint32_t>(x);
    case alcSubtreeNear:
        return SubtreeNear(*element, Var2.GetPosition(), static_cast<uint32_t>(x));
    case alcIsChildOf:
    {
        // Var2 is the child and Var1 the parent. Only the direct parent is looked at, so a
        // grandchild does not match.
        const CMapLocatedElement* child = Var2.GetElement();
        const CBTreeElement* parent = child ? child->GetParent() : nullptr;
        return parent && static_cast<const CEngineElement*>(parent)->GetUniqueID() == element->GetUniqueID();
    }
    case alcHasChildOfTypeAndSubtype:
    case alcHasChildOfType:
    {
        // The wanted type comes from the operand's own fields, unless Var2 refers to an element,
        // which then serves as a model for type and subtype.
        uint8_t type = Var2.elementType;
        uint8_t subType = Var2.elementSubtype;
        if (Var2.Type == alvtElement)
        {
            const CMapLocatedElement* model = Var2.GetElement();
            if (!model)
                return false;
            type = model->GetType();
            subType = model->GetSubType();
        }
        for (CBTreeElement* node = element->GetFirstChild(); node; node = node->GetNextSibling())
        {
            const CMapLocatedElement* child = AsMapLocated(node);
            if (!IsAlive(*child))
                continue;
            // The first kind wants an exact match of both values; the second asks IsElementOfType
            // and ignores the subtype. The bound check comes first so that a type out of range is
            // not passed on.
            if (ConditionKind == alcHasChildOfTypeAndSubtype ? child->GetType() == type && child->GetSubType() == subType
                                                             : type < MaxElementType &&
                                                                   child->IsElementOfType(type))
                return true;
        }
        return false;
    }
    case alcSomeChildAttributeAtMost:
    case alcMostChildrenAttributeAtMost:
    {
        // The element must have the attribute itself or the condition is false; its value plays no
        // part in the count.
        int32_t ownValue = 0;
        if (!GetAttribute(*element, static_cast<uint32_t>(x), ownValue))
            return false;
        uint32_t children = 0;
        uint32_t atMost = 0;
        CountChildrenAtMost(*element, static_cast<uint32_t>(x), a2, children, atMost);
        // The majority is strict: 2 of 3 children give 4 > 3 and pass, 2 of 4 give 4 > 4 and fail,
        // and an element without children gives 0 > 0 and fails.
        return ConditionKind == alcSomeChildAttributeAtMost ? atMost > 0 : 2 * atMost > children;
    }
    default:
        return false;
    }
}
