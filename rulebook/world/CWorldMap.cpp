/*
 * Sets up a world map: both constructors stamp the type and select map table 0, and movement
 * commands are always allowed.
 */
#include "rulebook/world/CWorldMap.h"
#include "rulebook/world/MapTableZero.h"

CWorldMap::CWorldMap(TUniqueID id, bool aiWorld) : CBaseMap(id, aiWorld)
{
    SetType(c_ElementType);
    UseMapTableZero(*this);
}

CWorldMap::CWorldMap(TElementSnapshot& kept) : CBaseMap(kept)
{
    SetType(c_ElementType);
    UseMapTableZero(*this);
}

CWorldMap::~CWorldMap() = default;

bool CWorldMap::AllowsMovementCommands()
{
    return true;
}
