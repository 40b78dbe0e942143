/*
 * Finds or creates the client's own player element and registers it with the core object and the
 * main spatial hash. The required services are checked before anything is made or changed, so a
 * refusal at that point leaves the engine as it was. Both paths, known id and new element, meet at
 * the final two assignments.
 */
#include "bedrock/players/ClientPlayer.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "groundwork/logger/CLogger.h"

CPlayerElement* MakeClientPlayer(CCoreGlobals& core, const TUniqueID& id)
{
    CConnectionManagerElement* world = core.GetGlobalRoot();
    if (!world || !core.GetElementsAllocator() || !core.GetRevPosHT())
    {
        GLog(lmCore, lsSevere, "The client player %I64X cannot be made: the engine has not started\n", id);
        return nullptr;
    }
    CPlayerElement* player = nullptr;
    CEngineElement* known = core.GetIDToPointerConverter() ? core.GetIDToPointerConverter()->FindElement(id) : nullptr;
    if (known)
    {
        // A player the client already made a stand-in for becomes its own.
        player = dynamic_cast<CPlayerElement*>(known);
        if (!player)
        {
            GLog(lmCore, lsSevere, "The client player %I64X cannot be made: the id names another element\n", id);
            return nullptr;
        }
    }
    else
    {
        player = CreateElementInChunk<CPlayerElement>(*core.GetElementsAllocator(), id, false);
        if (!player)
            return nullptr;
        // Only a new element gets a controller and a parent here; one that was already known keeps
        // those it has.
        player->SetSubTreeController(player);
        world->InsertChild(*player, true);
    }
    core.GetRevPosHT()->m_HTController = player;
    core.m_ClientPlayerElement = player;
    return player;
}
