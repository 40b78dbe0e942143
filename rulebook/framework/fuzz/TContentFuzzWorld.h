#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/items/CResourceItem.h"
#include "rulebook/place/CMineralElement.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/place/CStoreElement.h"
#include "rulebook/place/CStoreStock.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CMonsterPlayer.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CTraderUnit.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/world/CWorldMap.h"

// The small world the content fuzzer's fighters stand in: the world map (id 4), the client's
// avatar and a hostile monster player, built once for the whole run. Each input gets two fresh
// fighters on neighbouring land cells, A of the client and B of the monsters, so the spatial
// hash's paths (targets on squares, blows on positions, the walk) are reached; they and all
// the input added below the players go at the input's end, the map and players stay.
namespace ContentMsgFuzzInput
{
inline constexpr uint32_t c_WorldMapID = 4;
inline constexpr uint32_t c_WorldAvatarID = 0x7200;
inline constexpr uint32_t c_WorldMonstersID = 0x7300;  // apart: a player's own child takes the next id
inline constexpr uint32_t c_FighterIDs[2] = {0x7210, 0x7211};
inline constexpr int32_t c_FighterCells[2][2] = {{40, 40}, {41, 40}};
inline constexpr int16_t c_FighterLife = 100;
// Beside the fighters: the client's unit U, a thing T on the cell next to it and a place P of
// the monsters (types 33, 72 and 49), so the item and place messages find what they name.
inline constexpr uint32_t c_WorldUnitID = 0x7212;
inline constexpr uint32_t c_WorldThingID = 0x7213;
inline constexpr uint32_t c_WorldPlaceID = 0x7301;
inline constexpr int32_t c_WorldUnitCell[2] = {40, 41};
inline constexpr int32_t c_WorldThingCell[2] = {41, 41};
inline constexpr int32_t c_WorldPlaceCell[2] = {45, 40};
// The trade elements: a trader of each player, a working store of the monsters with its
// stock, a working mineral of the client and a heap of resource 2, all beside the fighters.
inline constexpr uint32_t c_TradeIDs[6] = {0x7220, 0x7221, 0x7222, 0x7223, 0x7224, 0x7225};
inline constexpr size_t c_TradeElements = 6;

struct TContentFuzzWorld
{
    CWorldMap* m_Map = nullptr;
    CAvatarPlayer* m_Avatar = nullptr;
    CMonsterPlayer* m_Monsters = nullptr;
    CFightingElement* m_Fighters[2] = {nullptr, nullptr};
    CUnitElement* m_Unit = nullptr;
    CItemElement* m_Thing = nullptr;
    CPlaceElement* m_Place = nullptr;
    CMapLocatedElement* m_Trade[c_TradeElements] = {};
    std::vector<CBTreeElement*> m_Kept;  // the players' own children (their death objects)

    // False when an element could not be made (the caller stops the run).
    bool Build(CCoreGlobals& core)
    {
        CAllocator& allocator = *core.GetElementsAllocator();
        auto* root = static_cast<CBTreeElement*>(core.GetGlobalRoot());
        m_Map = CreateElementInChunk<CWorldMap>(allocator, TUniqueID::FromParts(c_WorldMapID, 0), false);
        m_Avatar = CreateElementInChunk<CAvatarPlayer>(allocator, TUniqueID::FromParts(c_WorldAvatarID, 0), false);
        m_Monsters = CreateElementInChunk<CMonsterPlayer>(allocator, TUniqueID::FromParts(c_WorldMonstersID, 0), false);
        if (!m_Map || !m_Avatar || !m_Monsters || !core.GetRevPosHT() || !core.GetDiplomacy())
            return false;
        root->InsertChild(*m_Map);
        m_Map->SetElementState(esThinking);
        for (CPlayerElement* player : Players())
        {
            root->InsertChild(*player);
            player->SetElementState(esThinking);
            player->SetOwner(player);
            player->ChangeControllerOfSubTree(*player, false, false);
        }
        core.m_ClientPlayerElement = m_Avatar;
        core.GetRevPosHT()->m_HTController = m_Avatar;
        CDiplomacy& diplomacy = *core.GetDiplomacy();
        diplomacy.GetLock().Enter();
        diplomacy.SetRelation(*m_Avatar, m_Monsters->GetUniqueID(), 160, 0);
        diplomacy.SetRelation(*m_Monsters, m_Avatar->GetUniqueID(), 160, 0);
        diplomacy.GetLock().Leave();
        for (CPlayerElement* player : Players())
            for (CBTreeElement* child = static_cast<CBTreeElement*>(player)->GetFirstChild(); child;
                 child = child->GetNextSibling())
                m_Kept.push_back(child);
        return true;
    }

    // Out of the hash and the tree, for a fixture that outlives the world.
    void Destroy(CCoreGlobals& core)
    {
        if (core.GetRevPosHT())
        {
            core.GetRevPosHT()->ProcessSquareDeactivations();
            core.GetRevPosHT()->m_HTController = nullptr;
        }
        core.m_ClientPlayerElement = nullptr;
        for (CBTreeElement* child : m_Kept)
        {
            child->RemoveSubTree();
            delete static_cast<CMapLocatedElement*>(static_cast<CEngineElement*>(child));
        }
        for (CMapLocatedElement* element : {static_cast<CMapLocatedElement*>(m_Monsters),
                                            static_cast<CMapLocatedElement*>(m_Avatar),
                                            static_cast<CMapLocatedElement*>(m_Map)})
            if (element)
            {
                element->RemoveSubTree();
                delete element;
            }
        *this = TContentFuzzWorld{};
    }

    std::vector<CPlayerElement*> Players() const { return {m_Avatar, m_Monsters}; }

    // A and B as the fighting tests arm them: alive, in reach of each other, able to strike.
    void PlaceFighters(CCoreGlobals& core)
    {
        for (int i = 0; i < 2; ++i)
        {
            CPlayerElement& owner = i == 0 ? static_cast<CPlayerElement&>(*m_Avatar) : *m_Monsters;
            auto* unit = CreateElementInChunk<CFightingElement>(*core.GetElementsAllocator(),
                                                                TUniqueID::FromParts(c_FighterIDs[i], 0), false);
            static_cast<CBTreeElement&>(owner).InsertChild(*unit);
            unit->SetOwner(&owner);
            unit->SetElementState(esThinking);
            unit->ChangeControllerOfSubTree(owner, false, false);
            unit->SetMaxLife(c_FighterLife);
            unit->SetLife(c_FighterLife);
            unit->SetVulnerability(1);
            unit->SetMaxActionPoints(10);
            unit->SetCurrentActionPoints(10);
            unit->SetAttack(20);
            unit->SetDefense(10);
            unit->SetAttackDamage(30);
            unit->SetAttackRange(1);
            unit->SetAttackType(atClose);
            unit->SetAttackSpeed(4);
            unit->SetAttackCorporeality(62);
            unit->SetPosition(CMapLocation(m_Map, c_FighterCells[i][0], c_FighterCells[i][1]));
            m_Fighters[i] = unit;
        }
        PlaceUnitThingAndPlace(core);
        core.GetRevPosHT()->ProcessSquareDeactivations();
    }

    void PlaceUnitThingAndPlace(CCoreGlobals& core)
    {
        CAllocator& allocator = *core.GetElementsAllocator();
        m_Unit = CreateElementInChunk<CUnitElement>(allocator, TUniqueID::FromParts(c_WorldUnitID, 0), false);
        static_cast<CBTreeElement&>(*m_Avatar).InsertChild(*m_Unit);
        m_Unit->SetOwner(m_Avatar);
        m_Unit->SetElementState(esThinking);
        m_Unit->ChangeControllerOfSubTree(*m_Avatar, false, false);
        m_Unit->SetMaxLife(c_FighterLife);
        m_Unit->SetLife(c_FighterLife);
        m_Unit->SetPosition(CMapLocation(m_Map, c_WorldUnitCell[0], c_WorldUnitCell[1]));

        auto* root = core.GetGlobalRoot();
        m_Thing = CreateElementInChunk<CItemElement>(allocator, TUniqueID::FromParts(c_WorldThingID, 0), false);
        m_Thing->SetType(cetThing);
        static_cast<CBTreeElement*>(root)->InsertChild(*m_Thing);
        m_Thing->SetOwner(root);
        m_Thing->SetElementState(esDead);
        m_Thing->ChangeControllerOfSubTree(*root, false, false);
        m_Thing->SetValidUser(cetUnitElement);
        m_Thing->SetInvalidUser(CItemElement::c_NoInvalidUser);
        m_Thing->SetPosition(CMapLocation(m_Map, c_WorldThingCell[0], c_WorldThingCell[1]));

        m_Place = CreateElementInChunk<CPlaceElement>(allocator, TUniqueID::FromParts(c_WorldPlaceID, 0), false);
        m_Place->SetType(cetWildernessBuilding);
        static_cast<CBTreeElement&>(*m_Monsters).InsertChild(*m_Place);
        m_Place->SetOwner(m_Monsters);
        m_Place->SetElementState(static_cast<TElementState>(psWorking));
        m_Place->ChangeControllerOfSubTree(*m_Monsters, false, false);
        m_Place->SetPositionoffsets(2, 2);
        m_Place->SetTerrainBelowPlace(0x45);
        m_Place->SetPosition(CMapLocation(m_Map, c_WorldPlaceCell[0], c_WorldPlaceCell[1]));
    }

    void PlaceTraders(CCoreGlobals& core)
    {
        CAllocator& allocator = *core.GetElementsAllocator();
        auto id = [](size_t i) { return TUniqueID::FromParts(c_TradeIDs[i], 0); };
        auto put = [&](auto& element, CPlayerElement& owner, int32_t x, int32_t y, int32_t state) {
            static_cast<CBTreeElement&>(owner).InsertChild(element);
            element.SetOwner(&owner);
            element.SetElementState(static_cast<TElementState>(state));
            element.ChangeControllerOfSubTree(owner, false, false);
            element.SetPosition(CMapLocation(m_Map, x, y));
        };
        for (size_t i = 0; i < 2; ++i)
        {
            auto* trader = CreateElementInChunk<CTraderUnit>(allocator, id(i), false);
            trader->SetCellCap(10);
            trader->SetMaxLife(c_FighterLife);
            trader->SetLife(c_FighterLife);
            trader->SetCorporealState(1);
            put(*trader, i == 0 ? static_cast<CPlayerElement&>(*m_Avatar) : *m_Monsters, 40 + static_cast<int32_t>(i), 41, 32);
            m_Trade[i] = trader;
        }
        auto* store = CreateElementInChunk<CStoreElement>(allocator, id(2), false);
        store->SetStoreMaxTypes(4);
        store->SetStoreMaxCapacity(100);
        store->SetMFU(1000);
        put(*store, *m_Monsters, 42, 40, 26);
        auto* stock = CreateElementInChunk<CStoreStock>(allocator, id(3), false);
        static_cast<CBTreeElement&>(*store).InsertChild(*stock);
        stock->SetElementState(static_cast<TElementState>(20));
        stock->SetResourceType(0, 2);
        stock->SetAmount(0, 10);
        auto* mineral = CreateElementInChunk<CMineralElement>(allocator, id(4), false);
        mineral->SetCharAttributeUnchecked(22, 2);
        mineral->SetCharAttributeUnchecked(23, 3);
        mineral->SetMaxScore(200);
        mineral->SetCurrentScore(100);
        mineral->SetGatherTime(5);
        put(*mineral, *m_Avatar, 42, 42, 26);
        auto* heap = CreateElementInChunk<CResourceItem>(allocator, id(5), false);
        heap->SetResourceIndex(2);
        heap->SetQuantity(30);
        put(*heap, *m_Avatar, 40, 42, 15);
        m_Trade[2] = store;
        m_Trade[3] = stock;
        m_Trade[4] = mineral;
        m_Trade[5] = heap;
        core.GetRevPosHT()->ProcessSquareDeactivations();
    }

    // Everything below the players (the fighters, what was re-parented to them), for deletion.
    void CollectFighters(std::vector<CMapLocatedElement*>& elements) const
    {
        for (CPlayerElement* player : Players())
            for (CBTreeElement* child = static_cast<CBTreeElement*>(player)->GetFirstChild(); child;
                 child = child->GetNextSibling())
            {
                auto* element = static_cast<CMapLocatedElement*>(static_cast<CEngineElement*>(child));
                if (std::find(m_Kept.begin(), m_Kept.end(), child) == m_Kept.end() &&
                    std::find(elements.begin(), elements.end(), element) == elements.end())
                    elements.push_back(element);
            }
        for (CMapLocatedElement* element : {static_cast<CMapLocatedElement*>(m_Fighters[0]),
                                            static_cast<CMapLocatedElement*>(m_Fighters[1]),
                                            static_cast<CMapLocatedElement*>(m_Unit),
                                            static_cast<CMapLocatedElement*>(m_Place)})
            if (element && std::find(elements.begin(), elements.end(), element) == elements.end())
                elements.push_back(element);
    }
};
}  // namespace ContentMsgFuzzInput
