#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/ai/CVariant.h"

// Condition kinds of a sentence; 0, 1, 3 and every kind above 24 are never true.
enum TALConditionKind : int32_t
{
    alcNone = 0,
    alcAlways = 2,
    alcUntilTick = 4,
    alcFromTick = 5,
    alcEveryTicks = 6,
    alcSelfNear = 7,
    alcAttributeAbove = 8,
    alcAttributeBelow = 9,
    alcAttributeEquals = 10,
    alcStateAbove = 11,
    alcStateBelow = 12,
    alcStateAtMost = 13,
    alcStateEquals = 14,
    alcHostilityAtLeast = 15,
    alcHostilityAtMost = 16,
    alcElementNear = 17,
    alcSubtreeNear = 18,
    alcIsChildOf = 19,
    alcHasChildOfTypeAndSubtype = 20,
    alcHasChildOfType = 21,
    alcAuxCompare = 22,
    alcSomeChildAttributeAtMost = 23,
    alcMostChildrenAttributeAtMost = 24,
};

// Verbs that the engine and the interface name; the whole vocabulary is c_ALVerbNames.
enum TALVerb : int32_t
{
    AI_VERB_NONE = 0,
    AI_VERB_MOVE = 8,
    AI_VERB_ATTACK = 16,
    AI_VERB_RETREAT = 18,
    AI_VERB_AUTO_ITEM_MANAGEMENT = 35,
    AI_VERB_ITEM_IN_FOCUS = 38,
    alvBuild = 47,
    AI_VERB_CHANGE_DIPLOMATIC_STATE = 61,
    AI_VERB_AUTO_CAST_SKILL = 62,
    AI_VERB_ACTIVATE_SKILL = 63,  // skill n (from 1) is verb 62 + n
    AI_VERB_LastExternalVerb = 95,
    AI_VERB_UNGROUPED_DUE_TO_DENSE_AREA = 100,
};

inline constexpr int32_t c_ALVerbCount = 101;
// The verb names in verb order (row i names verb i).
BEDROCK_API extern const char* const c_ALVerbNames[c_ALVerbCount];

// Hostility of an element owned by the World root, whatever the diplomacy table says.
inline constexpr int32_t c_NeutralHostility = 96;

// A sentence of the AI language: a condition (kind and subject operand) and an order (verb
// and object operand) with an importance. A plain value; CheckCondition reads the element
// tree, states and attributes without locks of its own, on the thread that owns the
// evaluating element.
class BEDROCK_API CALSentence
{
public:
    CALSentence() = default;
    CALSentence(int32_t conditionKind, CVariant var1, CVariant var2, int32_t verb, int32_t importance)
        : Var1(var1), ConditionKind(conditionKind), Verb(verb), Var2(var2), Importance(importance)
    {
    }

    // `self` may be null (the content library's markers evaluate without an element).
    bool CheckCondition(const CMapLocatedElement* self) const;

    bool operator==(const CALSentence& other) const = default;

    CVariant Var1;
    int32_t ConditionKind = alcNone;
    int32_t Verb = AI_VERB_NONE;
    CVariant Var2;
    int32_t Importance = 0;
};

inline const CALSentence NullSentence{};
