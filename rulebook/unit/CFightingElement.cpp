#include "rulebook/unit/CFightingElement.h"
#include <strings.h>

namespace
{
constexpr int32_t c_FirstChar = 3;
// The editor spells the range attribute this way; prototype data depends on it.
constexpr const char* c_CharNames[] = {
    "FightingElementMaxActionPoints", "FightingElementCurrentActionPoints", "FightingElementAttackRadius",
    "FightnigElementAttackRange",     "FightingElementAttackType",          "FightingElementAttack",
    "FightingElementDamageType",      "FightingElementDefense",             "FightingElementVulnerability",
    "FightingElementRank",            "FightingElementColorAffinity",       "FightingElementAttackSpeed",
    "FightingElementDefenseType",     "FightingElementAttackCorporeality"};
constexpr int32_t c_FirstShort = 1;
constexpr const char* c_ShortNames[] = {"FightingElementMaxLife", "FightingElementLife", "FightingElementAttackDamage",
                                        "FightingElementEXP", "FightingElementEXP1"};
constexpr int32_t c_CharCount = static_cast<int32_t>(sizeof(c_CharNames) / sizeof(c_CharNames[0]));
constexpr int32_t c_ShortCount = static_cast<int32_t>(sizeof(c_ShortNames) / sizeof(c_ShortNames[0]));
}  // namespace

CFightingElement::CFightingElement(TUniqueID id, bool aiWorld) : CMovingElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CFightingElement::CFightingElement(TElementSnapshot& kept) : CMovingElement(kept)
{
    SetType(c_ElementType);
}

CFightingElement::~CFightingElement() = default;

int32_t CFightingElement::ParseCharAttributeName(const char* name)
{
    for (int32_t i = 0; name && i < c_CharCount; ++i)
        if (strcasecmp(name, c_CharNames[i]) == 0)
            return c_FirstChar + i;
    return CMovingElement::ParseCharAttributeName(name);
}

int32_t CFightingElement::ParseShortAttributeName(const char* name)
{
    for (int32_t i = 0; name && i < c_ShortCount; ++i)
        if (strcasecmp(name, c_ShortNames[i]) == 0)
            return c_FirstShort + i;
    return CMovingElement::ParseShortAttributeName(name);
}

const char* CFightingElement::GetCharAttributeName(int32_t place)
{
    if (place >= c_FirstChar && place < c_FirstChar + c_CharCount)
        return c_CharNames[place - c_FirstChar];
    return CMovingElement::GetCharAttributeName(place);
}

const char* CFightingElement::GetShortAttributeName(int32_t place)
{
    if (place >= c_FirstShort && place < c_FirstShort + c_ShortCount)
        return c_ShortNames[place - c_FirstShort];
    return CMovingElement::GetShortAttributeName(place);
}
