#pragma once
#include <filesystem>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "rulebook/framework/tests/TContentInstall.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CMonsterPlayer.h"
#include "rulebook/world/CWorldMap.h"

// What the content benches stand on: the content library on the sample tree (with a bench's
// own data, if any), the world map (id 4), the client's avatar and a monster player. The bench's own elements go below them
// and are deleted by the bench (DeleteElements) before this tears the players down.
class TBenchPlayersWorld
{
protected:
    // False when the library or one of the three elements could not be made. `extraText`, when
    // given, is appended to the data file `extraFile` before the library starts.
    bool BuildPlayers(const char* extraFile = nullptr, const char* extraText = nullptr)
    {
        if (!m_Install.Prepare(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles"))
            return false;
        if (extraFile && extraText)
            m_Install.AppendDataFile(extraFile, extraText);
        if (!m_Install.Start(prNoCommClient))
            return false;
        CCoreGlobals& core = m_Install.Core();
        auto* root = static_cast<CBTreeElement*>(core.GetGlobalRoot());
        CAllocator& chunks = *core.GetElementsAllocator();
        m_Map = CreateElementInChunk<CWorldMap>(chunks, TUniqueID::FromParts(4, 0), false);
        m_Avatar = CreateElementInChunk<CAvatarPlayer>(chunks, TUniqueID::FromParts(0x2000, 0), false);
        m_Monsters = CreateElementInChunk<CMonsterPlayer>(chunks, TUniqueID::FromParts(0x4000, 0), false);
        if (!m_Map || !m_Avatar || !m_Monsters)
            return false;
        root->InsertChild(*m_Map);
        m_Map->SetElementState(esThinking);
        for (CPlayerElement* player : {static_cast<CPlayerElement*>(m_Avatar), static_cast<CPlayerElement*>(m_Monsters)})
        {
            root->InsertChild(*player);
            player->SetElementState(esThinking);
            player->SetOwner(player);
            player->ChangeControllerOfSubTree(*player, false, false);
        }
        core.m_ClientPlayerElement = m_Avatar;
        core.GetRevPosHT()->m_HTController = m_Avatar;
        return true;
    }

    // Newest first, each out of the spatial hash before it goes.
    template <class T>
    static void DeleteElements(std::vector<T*>& elements)
    {
        for (auto it = elements.rbegin(); it != elements.rend(); ++it)
        {
            if ((*it)->IsInRevPos())
                (*it)->SetPosition(NULLPOINT);
            (*it)->RemoveSubTree();
            delete *it;
        }
        elements.clear();
    }

    ~TBenchPlayersWorld()
    {
        CCoreGlobals& core = m_Install.Core();
        if (core.GetRevPosHT())
        {
            core.GetRevPosHT()->ProcessSquareDeactivations();
            core.GetRevPosHT()->m_HTController = nullptr;
        }
        core.m_ClientPlayerElement = nullptr;
        for (CMapLocatedElement* element : {static_cast<CMapLocatedElement*>(m_Monsters),
                                            static_cast<CMapLocatedElement*>(m_Avatar),
                                            static_cast<CMapLocatedElement*>(m_Map)})
            if (element)
            {
                element->RemoveSubTree();
                delete element;
            }
    }

    TContentInstall m_Install;
    CWorldMap* m_Map = nullptr;
    CAvatarPlayer* m_Avatar = nullptr;
    CMonsterPlayer* m_Monsters = nullptr;
};
