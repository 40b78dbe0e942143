/*
 * Gives the selection's actions one set of element type codes, states and dialog cookies, with
 * small tests built on them. The helpers that take an element accept null and answer false, 0 or
 * null, so they can be combined without checks. OwnerHostility and ControlledByClient measure
 * against ClientPlayer, which may itself be null.
 */
#pragma once
#include <cstdint>
#include "bedrock/ai/CALSentence.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/players/CPlayerElement.h"

// Element kinds, states and ownership as the selection's actions test them. Interface
// thread, with the tick lock held by the caller.
namespace MMIActionKinds
{
constexpr uint8_t c_ContentPlayerType = 22;
constexpr uint8_t c_CountyPlayerType = 28;
constexpr uint8_t c_CityPlayerType = 29;
constexpr uint8_t c_AvatarType = 30;
constexpr uint8_t c_FightingType = 32;
constexpr uint8_t c_UnitType = 33;
constexpr uint8_t c_RaceUnitType = 34;
constexpr uint8_t c_NPCUnitType = 36;
constexpr uint8_t c_TraderType = 43;
constexpr uint8_t c_PlaceType = 48;
constexpr uint8_t c_StoreType = 50;
constexpr uint8_t c_TownHallType = 56;
constexpr uint8_t c_MarketPlaceType = 58;
constexpr uint8_t c_SmithiumType = 59;
constexpr uint8_t c_WorkShopType = 60;
constexpr uint8_t c_ParnassiumType = 61;
constexpr uint8_t c_AcademiumType = 63;
constexpr uint8_t c_ItemType = 71;
constexpr uint8_t c_ControlPointType = 89;
constexpr int32_t c_DeadState = 15;
constexpr int32_t c_LiveUnitState = 14;
constexpr int32_t c_ActingState = 31;
constexpr int32_t c_BuiltState = 25;
constexpr int32_t c_Hostile = 128;
constexpr int32_t c_Friendly = 64;
constexpr int32_t c_WarLevel = 191;
constexpr int32_t c_SkillRefused = -102;
constexpr uint8_t c_OrderSteps = 6;
constexpr int32_t c_GraphicFlagActing = 7;
constexpr int32_t c_TradeReach = 15;
constexpr int32_t c_NoticeMs = 6500;
constexpr int c_ResultSound = 16;
// The system dialog's yes-or-no kind, and the cookies its questions come back with.
constexpr int32_t c_YesNoDialog = 1;
constexpr int32_t c_QuitDialog = 0;
constexpr int32_t c_QuitDialogToo = 1;
constexpr int32_t c_WarDialog = 10;
constexpr int32_t c_SkillWarDialog = 11;
constexpr int32_t c_CityWarDialog = 12;
// BaseVerb clears these two bits, 384 together: 133 = 128 + 5 becomes 5.
constexpr int32_t c_ModifierBits = 128 | 256;

inline int32_t BaseVerb(int32_t verb) { return verb & ~c_ModifierBits; }

inline bool Is(const CBaseElement* element, uint8_t type)
{
    return element && element->IsElementOfType(type);
}

// The 0 for no element equals none of the states named above, so a null element fails a comparison
// with each of them.
inline int32_t StateOf(const CBaseElement* element)
{
    return element ? int32_t(element->GetElementState()) : 0;
}

// Both ends belong to the range. Modifier bits are not removed here, so a verb that carries them
// is compared with them included.
inline bool IsSkillVerb(int32_t verb)
{
    return verb >= AI_VERB_ACTIVATE_SKILL && verb <= AI_VERB_LastExternalVerb;
}

inline CPlayerElement* ClientPlayer()
{
    return CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
}

// The player that owns `element` (itself for a player).
inline CPlayerElement* OwnerOf(CBaseElement* element)
{
    if (!element)
        return nullptr;
    if (CPlayerElement* player = dynamic_cast<CPlayerElement*>(element))
        return player;
    // Looks one step up only; an owner that is no player gives null.
    return dynamic_cast<CPlayerElement*>(element->GetOwnerPtr());
}

// The owner's hostility towards the client player; 0 without either.
inline int32_t OwnerHostility(CBaseElement* element)
{
    // The direction matters: this is how the owner regards the client, not the reverse. The 0 for
    // a missing side lies below both c_Friendly and c_Hostile.
    CPlayerElement* owner = OwnerOf(element);
    CPlayerElement* client = ClientPlayer();
    return owner && client ? owner->GetHostilityTo(*client) : 0;
}

inline bool ControlledByClient(const CBaseElement* element)
{
    // Testing ClientPlayer first keeps an element without a controller from matching when there is
    // no client player, as null would equal null.
    return element && ClientPlayer() && element->GetController() == ClientPlayer();
}

// The shops where a talk with their keeper starts with the element dialog.
inline bool IsServiceElement(const CBaseElement* element)
{
    // One matching type is enough; c_TownHallType and c_TraderType are not asked for.
    return Is(element, c_NPCUnitType) || Is(element, c_MarketPlaceType) || Is(element, c_StoreType) ||
           Is(element, c_SmithiumType) || Is(element, c_AcademiumType) || Is(element, c_WorkShopType) ||
           Is(element, c_ParnassiumType);
}

inline bool OnPlaceMap(const CMapLocation& where)
{
    // A location without a map casts to null, which Is answers with false.
    const CBaseElement* map = dynamic_cast<const CBaseElement*>(where.Map);
    return Is(map, c_PlaceType);
}
}  // namespace MMIActionKinds
