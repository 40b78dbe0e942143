#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/CLowLevelElement.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/allocator/CAllocator.h"
#include "rulebook/city/CAcademium.h"
#include "rulebook/city/CBastilium.h"
#include "rulebook/city/CCityData.h"
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/city/CMilitiaUnit.h"
#include "rulebook/city/CMarketPlace.h"
#include "rulebook/city/CParnassium.h"
#include "rulebook/city/CResidentialBuilding.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/fuzz/TContentFuzzWorld.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/place/CKPocket.h"
#include "rulebook/place/CMine.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/place/CSanctuary.h"
#include "rulebook/place/CStoreElement.h"
#include "rulebook/place/CStoreStock.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CAvatarPlayerExtraData.h"
#include "rulebook/players/CCityPlayer.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/world/CAIMarkerElement.h"
#include "rulebook/city/CSmithium.h"
#include "rulebook/unit/CHeroUnit.h"
#include "rulebook/unit/CRaceUnit.h"
#include "wirebus/CComm.h"
#include "rulebook/unit/CMonsterUnit.h"
#include "rulebook/unit/CNPCUnit.h"
#include "rulebook/unit/CTransportUnit.h"
#include "rulebook/city/CControlPoint.h"
#include "rulebook/city/CGuardTower.h"
#include "rulebook/city/CMonument.h"
#include "rulebook/world/CAdminEye.h"
#include "rulebook/world/CWanderingEffect.h"
#include "wirebus/CMsg.h"
#include "wirebus/CMsgRegistry.h"

// Plays one input of the content message fuzzer on a started engine and content library:
// the five elements (fighting element, unit, place, store, store stock) are made under the
// World root, take the input's messages and ticks, and are deleted at its end. As on the
// receive path, a Create Instance or Change Attribute reaches the element its id names (the
// id is set to the target's) and a Create Prototype builds a prototype of the target's class.
//
// Input: one byte, the tick to start at (x 16); then records until the input ends:
//   byte k; k % 8 < 4: a message (Create Prototype, Create Instance, Update Instance,
//   Additional Data), k % 8 == 7: a Change Attribute (the server's way to set attributes,
//   the unit's effect slots among them), each for element (next byte % 5), body length (next
//   two bytes, little-endian, taken modulo one more than the largest body the registry takes
//   for that message), then the body (cut at the input's end); k % 8 == 6: a skill or power
//   message, id 266 + next byte % 16, for the unit when (next byte / 16) is even, else for an
//   avatar, its body length and body as above; k % 16 == 13: a fighting or unit message (next
//   byte: its id, % 22 of those ids, and its element, / 22 % 4 of the first four) queued for the
//   element's next tick, as the distributor queues it, its body length and body as above;
//   k % 32 == 28 with a world (TContentFuzzWorld.h): a message for a fighter in the world (next
//   byte: % 18 one of the fighting ids, then Create Instance, Update Instance, Additional Data;
//   / 18 % 2 the fighter, A the client's or B the monsters'), its body length and body as
//   above, the fighting ids queued as the distributor queues them; without a world a tick;
//   k % 32 == 20 with a world: an item, place or load message for the world's unit U (next
//   byte % 23: one of the 17 unit ids, then Create Instance, Update Instance, Additional Data
//   for the thing T, then for the place P), its body length and body as above, the unit ids
//   queued as the distributor queues them; without a world a tick;
//   k % 32 == 12: a player message (next byte: % 14 one of c_PlayerMsgs, the avatar's and
//   the marker's own and the three instance layers; / 14 % 3 the avatar, its extra data or an
//   AI marker; / 42 % 2 == 0 addresses the body's first id to the avatar, so the handlers
//   reach it), its body length and body as above;
//   k % 64 == 53: a city record (next byte: % 10 which, / 10 % 6 the city element: industry
//   building, a placeholder, residential building, market place, parnassium, academium, city
//   data): which 0-3 the four layer messages for it, 4 a 297 whose body names it, 5 a 297 as
//   it comes, both queued for the market place (a placeholder takes no messages itself), 6-9
//   the market's 255-258; its body length and body as above;
//   k % 32 == 5 with a world: a trade record (next byte: % 23 one of c_TradeMsgs, the layers
//   then the trade, store and mineral messages; / 23 % 6 the element: the client's trader, the
//   monsters' trader, the store, its stock, the mineral, the heap), its body length and body
//   as above, the messages queued as the distributor queues them; without a world a tick;
//   k % 64 == 21: a message for a creature (next byte % 7: a monster unit, a transport, a
//   lair, a mine, a sanctuary, a wandering effect, an admin eye; / 7 % 7: Create Prototype,
//   Create Instance, Update Instance, Additional Data, 262, 263, 265), its body length and
//   body as above;
//   k % 128 == 117: a message for a defender (next byte % 3: a non-player unit, a militia
//   unit, a bastilium; / 3 as the creature's), its body length and body as above;
//   k % 128 == 100: a control point record (next byte: % 5 Create Instance, Update Instance,
//   Additional Data, 243, 244; / 5 % 2 a control point or a monument, each held by the avatar;
//   / 10 % 2 == 0 addresses 244's first id to it), its body length and body as above, then
//   the point's tick step;
//   k % 128 == 45: a town hall record (next byte: % 19 one of c_TownHallMsgs, the city's
//   messages then the three instance layers; / 19 % 2 the town hall or its market place;
//   / 38 % 2 == 0 addresses the body's first id to the town hall), its body length and body as
//   above; 293 and 295 go to the avatar, the others to the town hall's handler; with
//   k / 128 == 1 the three layers go instead to the city player that controls the town hall
//   (/ 19 % 2 == 0) or, as the receive path hands them over, to the control point;
//   k % 128 == 68: a guard tower record (next byte: % 6 Create Prototype, Create Instance,
//   Update Instance, Additional Data, a 297 whose body names the tower, a 297 as it comes;
//   / 6 % 2 == 1 then starts its construction, which writes its terrain), its body length
//   and body as above;
//   k % 128 == 36: a race unit record (next byte: % 13 one of c_RaceMsgs, the race and hero
//   messages then the four layer messages; / 13 % 2 a race unit or a hero of the avatar;
//   / 26 % 4 what the body's element id (220: bytes 4-11, the others 0-7) is made to name: as
//   it comes, a smithium of the town hall, the control point, the town hall's market place),
//   its body length and body as above, the messages queued as the distributor queues them
//   (with a world both units, the smithium and the control point stand side by side on its
//   map);
//   otherwise one tick. The unit holds two skills; players a 272 names as dummies are deleted
//   at the input's end with the rest.
namespace ContentMsgFuzzInput
{
inline constexpr uint32_t c_MaxBody = 1024;
inline constexpr uint32_t c_FirstID = 0x7100;
inline constexpr size_t c_Elements = 5;
inline constexpr uint16_t c_MessageIds[] = {emCreatePrototype, emCreateInstance, emUpdateInstance, emAdditionalData};
inline constexpr uint16_t c_ChangeAttributeId = c_ChangeAttributeMsgId;
inline constexpr uint8_t c_ChangeAttributeKind = 7;

// The concrete types that hold prototypes (the classes' own types hold none): a race unit's
// and a wilderness building's.
inline constexpr uint8_t c_Types[c_Elements] = {34, 34, 49, 50, 92};
inline constexpr uint32_t c_AvatarID = c_FirstID + c_Elements;
inline constexpr uint16_t c_FightingMsgs[] = {192, 193, 194, 195, 196, 197, 198, 199, 200, 216,
                                              222, 264, 265, 318, 319, 219, 225, 226, 227, 228, 236, 237};
inline constexpr size_t c_FightingMsgCount = sizeof(c_FightingMsgs) / sizeof(c_FightingMsgs[0]);
inline constexpr size_t c_FightingElements = 4;
inline constexpr uint16_t c_FirstSkillMsg = 266;
inline constexpr uint32_t c_SkillMsgs = 16;
inline constexpr uint8_t c_SkillKind = 6;
inline constexpr uint8_t c_WorldKind = 28;
inline constexpr uint16_t c_WorldLayerMsgs[] = {emCreateInstance, emUpdateInstance, emAdditionalData};
// The world's fighters take the fighting element's own messages (the first 15), so the unit
// messages added after them do not change what a world record means.
inline constexpr size_t c_WorldFightingMsgCount = 15;
inline constexpr size_t c_WorldMsgCount = c_WorldFightingMsgCount + 3;
inline constexpr uint8_t c_UnitItemKind = 20;
inline constexpr uint16_t c_UnitItemMsgs[] = {202, 203, 204, 205, 206, 207, 208, 209, 229,
                                              230, 231, 232, 233, 234, 235, 238, 239};
inline constexpr size_t c_UnitItemMsgCount = sizeof(c_UnitItemMsgs) / sizeof(c_UnitItemMsgs[0]);
inline constexpr size_t c_UnitItemRecordCount = c_UnitItemMsgCount + 6;
inline constexpr uint8_t c_PlayerKind = 12;
inline constexpr uint16_t c_PlayerMsgs[] = {134, 298, 299, 300, 301, 302, 303, 304, 305, 307, 308,
                                            emCreateInstance, emAdditionalData, emUpdateInstance};
inline constexpr size_t c_PlayerMsgCount = sizeof(c_PlayerMsgs) / sizeof(c_PlayerMsgs[0]);
inline constexpr uint32_t c_MarkerID = c_FirstID + 0x10;

inline constexpr uint8_t c_CityKind = 53;
inline constexpr uint32_t c_CityFirstID = 0x7180;
inline constexpr size_t c_CityElements = 6;
inline constexpr size_t c_CityMsgCount = 10;
inline constexpr size_t c_CityMarketPlace = 2;
inline constexpr uint16_t c_FirstMarketMsg = 255;

// Trade records (world only): the trade, store and mineral messages and the layers, to one
// of the world's trade elements.
inline constexpr uint8_t c_TradeKind = 5;
inline constexpr uint16_t c_TradeMsgs[] = {emCreateInstance, emUpdateInstance, emAdditionalData, 9, 246, 247, 248,
                                           249, 250, 251, 252, 253, 254, 255, 256, 257, 258, 260, 261, 309, 310,
                                           311, 312};
inline constexpr size_t c_TradeLayerMsgs = 3;
inline constexpr size_t c_TradeMsgCount = sizeof(c_TradeMsgs) / sizeof(c_TradeMsgs[0]);

inline constexpr uint8_t c_CreatureKind = 21;
inline constexpr uint8_t c_TownHallKind = 45;  // of kind % 128
inline constexpr uint32_t c_TownHallID = 0x7190;
inline constexpr uint16_t c_TownHallMsgs[] = {245, 282, 283, 284, 285, 286, 287, 288, 289, 290, 291, 292, 293, 294, 295, 296,
                                              emCreateInstance, emUpdateInstance, emAdditionalData};
inline constexpr size_t c_TownHallMsgCount = std::size(c_TownHallMsgs);
inline constexpr uint32_t c_TownHallLargestBody = 60;
inline constexpr uint32_t c_CityPlayerID = c_TownHallID + 0x20;
inline constexpr size_t c_Creatures = 7;
// Behind the creatures in their list; k % 128 picks them before the city's k % 64.
inline constexpr uint8_t c_DefenceKind = 117;
inline constexpr size_t c_Defenders = 3;
inline constexpr uint32_t c_FirstCreatureID = c_FirstID + 0x20;
inline constexpr uint16_t c_CreatureMsgs[] = {emCreatePrototype, emCreateInstance, emUpdateInstance, emAdditionalData,
                                              262, 263, 265};
inline constexpr size_t c_CreatureMsgCount = sizeof(c_CreatureMsgs) / sizeof(c_CreatureMsgs[0]);

inline constexpr uint8_t c_GuardTowerKind = 68;  // of kind % 128
inline constexpr uint32_t c_GuardTowerID = c_FirstID + 0x48;
inline constexpr uint16_t c_GuardTowerMsgs[] = {emCreatePrototype, emCreateInstance, emUpdateInstance, emAdditionalData,
                                                CIndustryBuilding::c_LevelChangeMsg, CIndustryBuilding::c_LevelChangeMsg};
inline constexpr size_t c_GuardTowerMsgCount = std::size(c_GuardTowerMsgs);

inline constexpr uint8_t c_ControlPointKind = 100;
inline constexpr uint32_t c_FirstControlPointID = c_FirstID + 0x30;
inline constexpr uint16_t c_ControlPointMsgs[] = {emCreateInstance, emUpdateInstance, emAdditionalData,
                                                  CControlPoint::c_AbortSeizeMsg,
                                                  CControlPoint::c_OverrideControllingPlayerMsg};
inline constexpr size_t c_ControlPointMsgCount = sizeof(c_ControlPointMsgs) / sizeof(c_ControlPointMsgs[0]);

inline constexpr uint8_t c_RaceKind = 36;  // of kind % 128
inline constexpr uint32_t c_RaceFirstID = 0x71C0;
inline constexpr uint16_t c_RaceMsgs[] = {214, 215, 220, 221, 223, 224, 240, 241, 292,
                                          emCreatePrototype, emCreateInstance, emUpdateInstance, emAdditionalData};
inline constexpr size_t c_RaceMsgCount = std::size(c_RaceMsgs);
inline constexpr size_t c_RaceUnits = 2;
inline constexpr size_t c_RaceNamed = 4;
inline constexpr uint16_t c_RaceChangeEquipmentMsg = 220;
// With a world the race unit, the hero, the smithium and the control point stand together
// in the fighters' square (units act only in a square with the client's soldiers), a few
// cells from them, so a seizure and a purchase find them in reach.
inline constexpr int32_t c_RaceUnitCells[c_RaceUnits][2] = {{36, 44}, {37, 45}};
inline constexpr int32_t c_RacePointCell[2] = {37, 44};
inline constexpr int32_t c_RaceSmithiumCell[2] = {34, 44};

// A prototype the registry would build from a Create Prototype: no id, out of the tree.
template <class T>
void ApplyToPrototype(CCoreGlobals& core, CMsg& msg)
{
    T* element = CreateElementInChunk<T>(*core.GetElementsAllocator(), NullElementID, false);
    (void)element->ApplyCreatePrototypeMsg(msg);
    element->RemoveSubTree();
    delete element;
}

inline void ApplyToPrototype(CCoreGlobals& core, size_t target, CMsg& msg)
{
    switch (target)
    {
    case 0: ApplyToPrototype<CFightingElement>(core, msg); break;
    case 1: ApplyToPrototype<CUnitElement>(core, msg); break;
    case 2: ApplyToPrototype<CPlaceElement>(core, msg); break;
    case 3: ApplyToPrototype<CStoreElement>(core, msg); break;
    default: ApplyToPrototype<CStoreStock>(core, msg); break;
    }
}

inline void ApplyToCityPrototype(CCoreGlobals& core, size_t city, CMsg& msg)
{
    switch (city)
    {
    case 0: ApplyToPrototype<CIndustryBuilding>(core, msg); break;
    case 1: ApplyToPrototype<CResidentialBuilding>(core, msg); break;
    case 2: ApplyToPrototype<CMarketPlace>(core, msg); break;
    case 3: ApplyToPrototype<CParnassium>(core, msg); break;
    case 4: ApplyToPrototype<CAcademium>(core, msg); break;
    default: ApplyToPrototype<CCityData>(core, msg); break;
    }
}

template <class T>
CMapLocatedElement* MakeCreature(CCoreGlobals& core, uint32_t index)
{
    T* element = CreateElementInChunk<T>(*core.GetElementsAllocator(), TUniqueID::FromParts(c_FirstCreatureID + index, 0),
                                         false);
    static_cast<CBTreeElement*>(core.GetGlobalRoot())->InsertChild(*element);
    element->SetElementState(esThinking);
    return element;
}

inline std::vector<CMapLocatedElement*> MakeCreatures(CCoreGlobals& core)
{
    return {MakeCreature<CMonsterUnit>(core, 0), MakeCreature<CTransportUnit>(core, 1), MakeCreature<CKPocket>(core, 2),
            MakeCreature<CMine>(core, 3), MakeCreature<CSanctuary>(core, 4), MakeCreature<CWanderingEffect>(core, 5),
            MakeCreature<CAdminEye>(core, 6), MakeCreature<CNPCUnit>(core, 7), MakeCreature<CMilitiaUnit>(core, 8),
            MakeCreature<CBastilium>(core, 9)};
}

template <class T>
CControlPoint* MakeControlPoint(CCoreGlobals& core, uint32_t index, CPlayerElement& holder)
{
    T* point = CreateElementInChunk<T>(*core.GetElementsAllocator(),
                                       TUniqueID::FromParts(c_FirstControlPointID + index, 0), false);
    static_cast<CBTreeElement*>(core.GetGlobalRoot())->InsertChild(*point);
    point->SetElementState(esThinking);
    point->SetOwner(&holder);
    point->ChangeController(holder, false, false);
    return point;
}

// A race unit or hero of the avatar, race 2, its traits at 10.
template <class T>
T* MakeRaceUnit(CCoreGlobals& core, uint32_t index, CAvatarPlayer& avatar)
{
    T* unit = CreateElementInChunk<T>(*core.GetElementsAllocator(), TUniqueID::FromParts(c_RaceFirstID + index, 0),
                                      false);
    static_cast<CBTreeElement*>(core.GetGlobalRoot())->InsertChild(*unit);
    unit->SetElementState(esThinking);
    unit->SetOwner(&avatar);
    unit->ChangeController(avatar, false, false);
    unit->SetColorAffinity(2);
    for (int32_t trait = 0; trait < CRaceUnit::NUM_OF_RACES; ++trait)
        unit->SetCharAttributeUnchecked(CUnitElement::c_FirstTraitAttribute + trait, 10);
    return unit;
}

inline void PlaceRaceRecordElements(CCoreGlobals& core, TContentFuzzWorld& world,
                                    CRaceUnit* const (&units)[c_RaceUnits], CSmithium& smithium,
                                    CControlPoint& point, CCityPlayer& city)
{
    // Only a controlled element enters the spatial hash.
    smithium.ChangeController(city, false, false);
    for (size_t i = 0; i < c_RaceUnits; ++i)
        units[i]->SetPosition(CMapLocation(world.m_Map, c_RaceUnitCells[i][0], c_RaceUnitCells[i][1]));
    point.SetPosition(CMapLocation(world.m_Map, c_RacePointCell[0], c_RacePointCell[1]));
    smithium.SetPositionoffsets(2, 2);
    smithium.SetTerrainBelowPlace(0x45);
    smithium.SetPosition(CMapLocation(world.m_Map, c_RaceSmithiumCell[0], c_RaceSmithiumCell[1]));
    core.GetRevPosHT()->ProcessSquareDeactivations();
}

inline void ApplyToCreaturePrototype(CCoreGlobals& core, size_t creature, CMsg& msg)
{
    switch (creature)
    {
    case 0: ApplyToPrototype<CMonsterUnit>(core, msg); break;
    case 1: ApplyToPrototype<CTransportUnit>(core, msg); break;
    case 2: ApplyToPrototype<CKPocket>(core, msg); break;
    case 3: ApplyToPrototype<CMine>(core, msg); break;
    case 4: ApplyToPrototype<CSanctuary>(core, msg); break;
    case 5: ApplyToPrototype<CWanderingEffect>(core, msg); break;
    case 6: ApplyToPrototype<CAdminEye>(core, msg); break;
    case 7: ApplyToPrototype<CNPCUnit>(core, msg); break;
    case 8: ApplyToPrototype<CMilitiaUnit>(core, msg); break;
    default: ApplyToPrototype<CBastilium>(core, msg); break;
    }
}

// The receive path hands a message to the element its id names: the id field (body bytes
// `idAt` to `idAt` + 7) says so.
inline void AddressTo(CMsg& msg, uint32_t idAt, const TUniqueID& id)
{
    if (msg.GetDataLen() < idAt + 8)
        return;
    uint8_t* at = msg.GetBody() + idAt;
    const uint32_t words[2] = {id.GetLowPart(), id.GetHighWord()};
    for (int w = 0; w < 2; ++w)
        for (int b = 0; b < 4; ++b)
            at[4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
}

template <class T>
CMapLocatedElement* Make(CCoreGlobals& core, uint32_t low)
{
    T* element = CreateElementInChunk<T>(*core.GetElementsAllocator(), TUniqueID::FromParts(low, 0), false);
    element->SetType(c_Types[low - c_FirstID]);
    static_cast<CBTreeElement*>(core.GetGlobalRoot())->InsertChild(*element);
    element->SetElementState(esThinking);
    return element;
}

// Leaves first, each out of the spatial hash before it goes.
inline void DeleteAll(std::vector<CMapLocatedElement*>& elements)
{
    // An element may stand on another's interior map: all leave the hash before any goes.
    for (CMapLocatedElement* element : elements)
        if (element->IsInRevPos() && !element->IsContained())
            element->SetPosition(NULLPOINT);
    while (!elements.empty())
    {
        bool deleted = false;
        for (size_t i = 0; i < elements.size(); ++i)
        {
            CMapLocatedElement* element = elements[i];
            if (element->GetFirstChild())
                continue;
            if (element->IsInRevPos() && !element->IsContained())
                element->SetPosition(NULLPOINT);
            element->SetSubTreeController(nullptr);
            element->RemoveSubTree();
            delete element;
            elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(i));
            deleted = true;
            break;
        }
        if (!deleted)
        {
            std::fprintf(stderr, "content fuzzer: an element holds an element it did not make\n");
            std::abort();
        }
    }
}

inline CMapLocatedElement* MakeMarker(CCoreGlobals& core)
{
    auto* marker = CreateElementInChunk<CAIMarkerElement>(*core.GetElementsAllocator(),
                                                          TUniqueID::FromParts(c_MarkerID, 0), false);
    static_cast<CBTreeElement*>(core.GetGlobalRoot())->InsertChild(*marker);
    marker->SetElementState(esThinking);
    return marker;
}

// The city's elements: the industry building waits as a placeholder for a 297 to start it.
template <class T>
CMapLocatedElement* MakeCity(CCoreGlobals& core, size_t index, int32_t state)
{
    T* element = CreateElementInChunk<T>(*core.GetElementsAllocator(),
                                         TUniqueID::FromParts(c_CityFirstID + static_cast<uint32_t>(index), 0), false);
    static_cast<CBTreeElement*>(core.GetGlobalRoot())->InsertChild(*element);
    element->SetElementState(static_cast<TElementState>(state));
    // What a prototype would have given: built, they work.
    if constexpr (std::is_base_of_v<CPlaceElement, T>)
        element->SetNormalState(psWorking);
    return element;
}

inline std::vector<CMapLocatedElement*> MakeCityElements(CCoreGlobals& core)
{
    return {MakeCity<CIndustryBuilding>(core, 0, 16), MakeCity<CResidentialBuilding>(core, 1, 26),
            MakeCity<CMarketPlace>(core, 2, 26), MakeCity<CParnassium>(core, 3, 26),
            MakeCity<CAcademium>(core, 4, 26), MakeCity<CCityData>(core, 5, 32)};
}

// Messages 255-258 as the trader hands them to the market.
inline void HandleMarketMsg(uint16_t id, const CMsg& msg)
{
    CMarketSystem* market = ContentGlobals ? ContentGlobals->GetMarketSystem() : nullptr;
    if (!market)
        return;
    switch (id)
    {
    case 255: (void)market->HandleUpdEquipCostsMsg(msg); break;
    case 256: (void)market->HandleUpdArtificialUnitCostsMsg(msg); break;
    case 257: (void)market->HandleUpdRaceUnitCostsMsg(msg); break;
    default: (void)market->HandleUpdateMarketValuesMsg(msg); break;
    }
}

inline CMapLocatedElement* MakeAvatar(CCoreGlobals& core)
{
    auto* avatar = CreateElementInChunk<CAvatarPlayer>(*core.GetElementsAllocator(), TUniqueID::FromParts(c_AvatarID, 0),
                                                       false);
    static_cast<CBTreeElement*>(core.GetGlobalRoot())->InsertChild(*avatar);
    avatar->SetElementState(esThinking);
    return avatar;
}

// Two skills the messages can name by slot: the first two of the skill table.
inline void GiveSkills(CUnitElement& unit)
{
    unit.SetCharAttributeUnchecked(CUnitElement::c_NumSkillsAttribute, 2);
    for (uint8_t slot = 0; slot < 2; ++slot)
    {
        unit.SetCharAttributeUnchecked(CUnitElement::c_FirstSkillAttribute + 2 * slot, static_cast<uint8_t>(slot + 1));
        unit.SetCharAttributeUnchecked(CUnitElement::c_FirstSkillAttribute + 2 * slot + 1, 4);
    }
}

// What the input added under the World root (dummy players) and below the elements (a
// player's death object), for deletion with the rest.
inline void CollectNewChildren(CCoreGlobals& core, const std::vector<CMapLocatedElement*>& before,
                               std::vector<CMapLocatedElement*>& elements)
{
    auto add = [&](CBTreeElement& parent) {
        for (CBTreeElement* child = parent.GetFirstChild(); child; child = child->GetNextSibling())
        {
            auto* element = static_cast<CMapLocatedElement*>(static_cast<CEngineElement*>(child));
            if (std::find(before.begin(), before.end(), element) == before.end() &&
                std::find(elements.begin(), elements.end(), element) == elements.end())
                elements.push_back(element);
        }
    };
    add(*static_cast<CBTreeElement*>(core.GetGlobalRoot()));
    for (size_t i = 0; i < elements.size(); ++i)
        add(*elements[i]);
}

inline std::vector<CMapLocatedElement*> ChildrenOf(CCoreGlobals& core)
{
    std::vector<CMapLocatedElement*> children;
    auto* root = static_cast<CBTreeElement*>(core.GetGlobalRoot());
    for (CBTreeElement* child = root->GetFirstChild(); child; child = child->GetNextSibling())
        children.push_back(static_cast<CMapLocatedElement*>(static_cast<CEngineElement*>(child)));
    return children;
}

inline void Tick(CHighLevelTimer& timer)
{
    timer.EnterTickLock(tlhServerTick);
    timer.ProcessTick();
    timer.LeaveTickLock();
}
inline void Play(CCoreGlobals& core, CAllocator& messages, const uint8_t* data, size_t size,
                 TContentFuzzWorld* world = nullptr)
{
    if (size < 1 || !core.GetComm() || !core.GetTimer())
        return;
    CHighLevelTimer& timer = *core.GetTimer();
    const CMsgRegistry& registry = core.GetComm()->GetRegistry();
    timer.SetCurrentTimeTick(uint32_t(data[0]) * 16u);

    const std::vector<CMapLocatedElement*> before = ChildrenOf(core);
    std::vector<CMapLocatedElement*> elements = {
        Make<CFightingElement>(core, c_FirstID), Make<CUnitElement>(core, c_FirstID + 1),
        Make<CPlaceElement>(core, c_FirstID + 2), Make<CStoreElement>(core, c_FirstID + 3),
        Make<CStoreStock>(core, c_FirstID + 4), MakeAvatar(core), MakeMarker(core)};
    auto* avatar = static_cast<CAvatarPlayer*>(elements[c_Elements]);
    // The marker reports to the avatar and runs its plan as the client's own.
    elements[c_Elements + 1]->ChangeControllerOfSubTree(*avatar, false, false);
    CMapLocatedElement* extra = static_cast<CMapLocatedElement*>(avatar->GetExtraData());
    GiveSkills(*static_cast<CUnitElement*>(elements[1]));
    const std::vector<CMapLocatedElement*> targets = elements;
    const std::vector<CMapLocatedElement*> city = MakeCityElements(core);
    elements.insert(elements.end(), city.begin(), city.end());
    const std::vector<CMapLocatedElement*> creatures = MakeCreatures(core);
    // A city of its own: the town hall, its city data and a market place mirroring it.
    auto* hall = CreateElementInChunk<CTownHall>(*core.GetElementsAllocator(), TUniqueID::FromParts(c_TownHallID, 0),
                                                 false);
    static_cast<CBTreeElement*>(core.GetGlobalRoot())->InsertChild(*hall);
    hall->SetElementState(esThinking);
    hall->SetCityLevel(2);
    auto* hallShop = CreateElementInChunk<CMarketPlace>(*core.GetElementsAllocator(),
                                                        TUniqueID::FromParts(c_TownHallID + 8, 0), false);
    static_cast<CBTreeElement*>(hall)->InsertChild(*hallShop);
    hallShop->SetElementState(esThinking);
    // Its city player, which the notices and the patron link go through.
    auto* cityPlayer = CreateElementInChunk<CCityPlayer>(*core.GetElementsAllocator(),
                                                         TUniqueID::FromParts(c_CityPlayerID, 0), false);
    static_cast<CBTreeElement*>(core.GetGlobalRoot())->InsertChild(*cityPlayer);
    cityPlayer->SetElementState(esThinking);
    hall->SetOwner(cityPlayer);
    hall->ChangeControllerOfSubTree(*cityPlayer, false, false);
    elements.push_back(hallShop);
    // The race records' smithium stands in the same city.
    auto* smithium = CreateElementInChunk<CSmithium>(*core.GetElementsAllocator(),
                                                     TUniqueID::FromParts(c_RaceFirstID + c_RaceUnits, 0), false);
    static_cast<CBTreeElement*>(hall)->InsertChild(*smithium);
    smithium->SetElementState(static_cast<TElementState>(26));
    smithium->SetNormalState(psWorking);
    elements.push_back(smithium);
    elements.push_back(hall);
    auto* hero = MakeRaceUnit<CHeroUnit>(core, 1, *avatar);
    hero->SetGloryPoints(100);
    CRaceUnit* const raceUnits[c_RaceUnits] = {MakeRaceUnit<CRaceUnit>(core, 0, *avatar), hero};
    elements.insert(elements.end(), std::begin(raceUnits), std::end(raceUnits));
    elements.push_back(cityPlayer);
    elements.insert(elements.end(), creatures.begin(), creatures.end());
    CControlPoint* const points[2] = {MakeControlPoint<CControlPoint>(core, 0, *avatar),
                                      MakeControlPoint<CMonument>(core, 1, *avatar)};
    elements.insert(elements.end(), std::begin(points), std::end(points));
    auto* tower = CreateElementInChunk<CGuardTower>(*core.GetElementsAllocator(),
                                                    TUniqueID::FromParts(c_GuardTowerID, 0), false);
    static_cast<CBTreeElement*>(core.GetGlobalRoot())->InsertChild(*tower);
    tower->SetElementState(static_cast<TElementState>(psWorking));
    elements.push_back(tower);
    if (world)
    {
        world->PlaceFighters(core);
        world->PlaceTraders(core);
        PlaceRaceRecordElements(core, *world, raceUnits, *smithium, *points[0], *cityPlayer);
    }

    size_t at = 1;
    while (at < size)
    {
        const uint8_t kind = data[at++];
        const bool skill = kind % 8 == c_SkillKind;
        const bool townHall = kind % 128 == c_TownHallKind;
        const bool fighting = !townHall && kind % 16 == 13;
        const bool inWorld = world && kind % 32 == c_WorldKind;
        const bool defence = kind % 128 == c_DefenceKind;
        const bool inCity = kind % 64 == c_CityKind && !defence;
        const bool unitItem = world && kind % 32 == c_UnitItemKind;
        const bool player = kind % 32 == c_PlayerKind;
        const bool trade = world && kind % 32 == c_TradeKind;
        const bool creature = kind % 64 == c_CreatureKind || defence;
        const bool controlPoint = kind % 128 == c_ControlPointKind;
        const bool guardTower = kind % 128 == c_GuardTowerKind;
        const bool race = kind % 128 == c_RaceKind;
        if (kind % 8 >= 4 && kind % 8 != c_ChangeAttributeKind && !skill && !fighting && !inWorld && !unitItem &&
            !player && !inCity && !trade &&
            !creature && !controlPoint && !townHall && !guardTower && !race)
        {
            Tick(timer);
            continue;
        }
        if (size - at < 3)
            break;
        uint16_t id = kind % 8 == c_ChangeAttributeKind ? c_ChangeAttributeId : c_MessageIds[kind % 4];
        size_t target = data[at] % c_Elements;
        if (skill)
        {
            id = static_cast<uint16_t>(c_FirstSkillMsg + data[at] % c_SkillMsgs);
            target = (data[at] / c_SkillMsgs) % 2 == 0 ? 1 : c_Elements;
        }
        if (fighting)
        {
            id = c_FightingMsgs[data[at] % c_FightingMsgCount];
            target = (data[at] / c_FightingMsgCount) % c_FightingElements;
        }
        CMapLocatedElement* element = targets[target];
        bool toAvatar = false;
        if (player)
        {
            id = c_PlayerMsgs[data[at] % c_PlayerMsgCount];
            const size_t which = (data[at] / c_PlayerMsgCount) % 3;
            element = which == 0 ? targets[c_Elements] : which == 1 ? extra
                                                                    : targets[c_Elements + 1];
            toAvatar = (data[at] / (c_PlayerMsgCount * 3)) % 2 == 0;
            if (!element)
                element = targets[c_Elements];
        }
        if (creature)
        {
            const size_t kinds = defence ? c_Defenders : c_Creatures;
            target = data[at] % kinds + (defence ? c_Creatures : 0);
            id = c_CreatureMsgs[(data[at] / kinds) % c_CreatureMsgCount];
            element = creatures[target];
        }
        CControlPoint* point = nullptr;
        bool toPoint = false;
        if (controlPoint)
        {
            id = c_ControlPointMsgs[data[at] % c_ControlPointMsgCount];
            point = points[(data[at] / c_ControlPointMsgCount) % 2];
            toPoint = (data[at] / (c_ControlPointMsgCount * 2)) % 2 == 0;
            element = point;
        }
        if (inWorld)
        {
            const size_t which = data[at] % c_WorldMsgCount;
            id = which < c_WorldFightingMsgCount ? c_FightingMsgs[which] : c_WorldLayerMsgs[which - c_WorldFightingMsgCount];
            element = world->m_Fighters[(data[at] / c_WorldMsgCount) % 2];
        }
        bool queued = fighting || (inWorld && id != emCreateInstance && id != emUpdateInstance && id != emAdditionalData);
        if (unitItem)
        {
            const size_t which = data[at] % c_UnitItemRecordCount;
            queued = which < c_UnitItemMsgCount;
            element = world->m_Unit;
            if (!queued)
            {
                id = c_WorldLayerMsgs[(which - c_UnitItemMsgCount) % 3];
                element = which - c_UnitItemMsgCount < 3 ? static_cast<CMapLocatedElement*>(world->m_Thing)
                                                         : static_cast<CMapLocatedElement*>(world->m_Place);
            }
            else
                id = c_UnitItemMsgs[which];
        }
        size_t cityWhich = 0;
        if (inCity)
        {
            cityWhich = data[at] % c_CityMsgCount;
            target = (data[at] / c_CityMsgCount) % c_CityElements;
            element = city[target];
            id = cityWhich < 4   ? c_MessageIds[cityWhich]
                 : cityWhich < 6 ? CIndustryBuilding::c_LevelChangeMsg
                                 : static_cast<uint16_t>(c_FirstMarketMsg + cityWhich - 6);
        }
        if (trade)
        {
            const size_t which = data[at] % c_TradeMsgCount;
            id = c_TradeMsgs[which];
            element = world->m_Trade[(data[at] / c_TradeMsgCount) % c_TradeElements];
        }
        size_t towerWhich = 0;
        bool towerBuilds = false;
        if (guardTower)
        {
            towerWhich = data[at] % c_GuardTowerMsgCount;
            towerBuilds = (data[at] / c_GuardTowerMsgCount) % 2 == 1;
            id = c_GuardTowerMsgs[towerWhich];
            element = tower;
        }
        bool hallAddressed = false;
        if (townHall)
        {
            id = c_TownHallMsgs[data[at] % c_TownHallMsgCount];
            element = (data[at] / c_TownHallMsgCount) % 2 == 0 ? static_cast<CMapLocatedElement*>(hall) : hallShop;
            hallAddressed = (data[at] / (c_TownHallMsgCount * 2)) % 2 == 0;
            const bool layer = id == emCreateInstance || id == emUpdateInstance || id == emAdditionalData;
            if (layer && kind / 128 == 1)
            {
                if ((data[at] / c_TownHallMsgCount) % 2 == 0)
                    element = cityPlayer;
                else
                    point = points[0];
            }
        }
        CRaceUnit* raceUnit = nullptr;
        size_t raceNamed = 0;
        if (race)
        {
            id = c_RaceMsgs[data[at] % c_RaceMsgCount];
            raceUnit = raceUnits[(data[at] / c_RaceMsgCount) % c_RaceUnits];
            raceNamed = (data[at] / (c_RaceMsgCount * c_RaceUnits)) % c_RaceNamed;
            element = raceUnit;
        }
        const uint32_t largest = std::min<uint32_t>(
            std::max<uint32_t>(registry.GetLargestBodySize(id), townHall ? c_TownHallLargestBody : 0u), c_MaxBody);
        uint32_t length = (uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8) % (largest + 1);
        at += 3;
        length = std::min<uint32_t>(length, static_cast<uint32_t>(size - at));
        CMsg* msg = CMsg::Construct(messages.GetChunk(0), MsgChunkBytes(CMsg::c_HeaderSize + c_MaxBody),
                                    static_cast<uint16_t>(id | CMsg::c_VariableSizeFlag),
                                    static_cast<uint16_t>(length), 0, "Fuzz", 1);
        for (uint32_t i = 0; i < length; ++i)
            msg->GetBody()[i] = data[at + i];
        at += length;
        if (toAvatar && id != emCreateInstance && id != emAdditionalData && id != emUpdateInstance)
            AddressTo(*msg, 0, avatar->GetUniqueID());
        if (point)
        {
            if (toPoint)
                AddressTo(*msg, 0, point->GetUniqueID());
            point->Lock();
            if (id == emCreateInstance)
            {
                AddressTo(*msg, 40, point->GetUniqueID());
                if (point->AcceptsInstanceMsg(*msg))
                    (void)point->InitInstance(*msg);
            }
            else if (id == emUpdateInstance)
                (void)point->UpdateInstance(*msg);
            else if (id == emAdditionalData)
                (void)point->ApplyAdditionalDataMsg(*msg);
            else
                (void)point->HandleMessage(msg);
            (void)point->ProcessTick();
            point->Unlock();
            CMsg_delete(msg);
            continue;
        }
        if (guardTower)
        {
            if (id == emCreatePrototype)
                ApplyToPrototype<CGuardTower>(core, *msg);
            else
            {
                if (towerWhich == 4)
                    AddressTo(*msg, 0, tower->GetUniqueID());
                tower->Lock();
                if (id == emCreateInstance)
                {
                    AddressTo(*msg, 40, tower->GetUniqueID());
                    if (tower->AcceptsInstanceMsg(*msg))
                        (void)tower->InitInstance(*msg);
                }
                else if (id == emUpdateInstance)
                    (void)tower->UpdateInstance(*msg);
                else if (id == emAdditionalData)
                    (void)tower->ApplyAdditionalDataMsg(*msg);
                else
                    (void)tower->HandleMessage(msg);
                if (towerBuilds)
                    tower->BeginConstruction();
                tower->Unlock();
            }
            CMsg_delete(msg);
            continue;
        }
        if (race && id > emAdditionalData)
        {
            const CBaseElement* const named[c_RaceNamed] = {nullptr, smithium, points[0], hallShop};
            if (named[raceNamed])
                AddressTo(*msg, id == c_RaceChangeEquipmentMsg ? 4 : 0, named[raceNamed]->GetUniqueID());
            ElementCast<CLowLevelElement>(raceUnit)->PushMessage(msg);
            continue;
        }
        if (race && id == emCreatePrototype)
        {
            if (raceUnit->IsHeroUnit())
                ApplyToPrototype<CHeroUnit>(core, *msg);
            else
                ApplyToPrototype<CRaceUnit>(core, *msg);
            CMsg_delete(msg);
            continue;
        }
        if (townHall && id != emCreateInstance && id != emUpdateInstance && id != emAdditionalData)
        {
            if (hallAddressed)
                AddressTo(*msg, 0, hall->GetUniqueID());
            CLowLevelElement* handler = id == CTownHall::c_TakePatronshipMsg || id == CTownHall::c_UpdateCityManagementMsg
                                            ? static_cast<CLowLevelElement*>(avatar)
                                            : static_cast<CLowLevelElement*>(hall);
            handler->Lock();
            (void)handler->HandleMessage(msg);
            handler->Unlock();
            CMsg_delete(msg);
            continue;
        }
        if (inCity && cityWhich >= 4)
        {
            if (cityWhich >= 6)
            {
                HandleMarketMsg(id, *msg);
                CMsg_delete(msg);
                continue;
            }
            if (cityWhich == 4)
                AddressTo(*msg, 0, element->GetUniqueID());
            ElementCast<CLowLevelElement>(city[c_CityMarketPlace])->PushMessage(msg);
            continue;
        }
        if (inCity && id == emCreatePrototype)
        {
            ApplyToCityPrototype(core, target, *msg);
            CMsg_delete(msg);
            continue;
        }
        if (inCity && id == emCreateInstance)
        {
            // As the receive path: a class that refuses the message keeps what it has.
            AddressTo(*msg, 40, element->GetUniqueID());
            element->Lock();
            if (ElementCast<CBaseElement>(element)->AcceptsInstanceMsg(*msg))
                (void)element->InitInstance(*msg);
            element->Unlock();
            CMsg_delete(msg);
            continue;
        }
        const bool layer = id == emCreateInstance || id == emUpdateInstance || id == emAdditionalData;
        if (queued || (trade && !layer))
        {
            // Blows roll the dice: they wait for the element's tick, as from the distributor.
            ElementCast<CLowLevelElement>(element)->PushMessage(msg);
            continue;
        }
        if (id == emCreatePrototype && creature)
        {
            ApplyToCreaturePrototype(core, target, *msg);
            CMsg_delete(msg);
            continue;
        }
        if (id == emCreatePrototype)
        {
            ApplyToPrototype(core, target, *msg);
            CMsg_delete(msg);
            continue;
        }
        if (id == c_ChangeAttributeId)
        {
            // The player's handler looks the target up by the body's id (any attribute element
            // does); the store stock is none, so it drops the message.
            AddressTo(*msg, 0, element->GetUniqueID());
            (void)static_cast<CAttributeElement*>(targets[0])->ApplyChangeAttributeMsg(*msg);
            CMsg_delete(msg);
            continue;
        }
        element->Lock();
        switch (skill || (player && !layer) || (creature && id > emAdditionalData) ? 0 : id)
        {
        case 0: (void)ElementCast<CLowLevelElement>(element)->HandleMessage(msg); break;
        case emCreateInstance:
            AddressTo(*msg, 40, element->GetUniqueID());
            (void)element->InitInstance(*msg);
            break;
        case emUpdateInstance: (void)element->UpdateInstance(*msg); break;
        default: (void)element->ApplyAdditionalDataMsg(*msg); break;
        }
        element->Unlock();
        CMsg_delete(msg);
    }
    Tick(timer);
    // Dead elements leave the tick lists with messages still queued.
    std::vector<CMapLocatedElement*> queued = targets;
    queued.insert(queued.end(), city.begin(), city.end());
    queued.insert(queued.end(), creatures.begin(), creatures.end());
    queued.insert(queued.end(), std::begin(raceUnits), std::end(raceUnits));
    for (CMapLocatedElement* element : queued)
        if (auto* low = ElementCast<CLowLevelElement>(element))
        {
            low->Lock();
            (void)low->DeleteQueuedMessages();
            low->Unlock();
        }
    if (world)
    {
        for (CLowLevelElement* low : {static_cast<CLowLevelElement*>(world->m_Fighters[0]),
                                      static_cast<CLowLevelElement*>(world->m_Fighters[1]),
                                      static_cast<CLowLevelElement*>(world->m_Unit),
                                      static_cast<CLowLevelElement*>(world->m_Place)})
        {
            low->Lock();
            (void)low->DeleteQueuedMessages();
            low->Unlock();
        }
        for (CMapLocatedElement* element : world->m_Trade)
            if (auto* low = ElementCast<CLowLevelElement>(element))
            {
                low->Lock();
                (void)low->DeleteQueuedMessages();
                low->Unlock();
            }
        world->CollectFighters(elements);
    }
    CollectNewChildren(core, before, elements);
    DeleteAll(elements);
    if (world)
    {
        world->m_Fighters[0] = world->m_Fighters[1] = nullptr;
        world->m_Unit = nullptr;
        world->m_Thing = nullptr;
        world->m_Place = nullptr;
        for (CMapLocatedElement*& element : world->m_Trade)
            element = nullptr;
        core.GetRevPosHT()->ProcessSquareDeactivations();
    }
}
}  // namespace ContentMsgFuzzInput
