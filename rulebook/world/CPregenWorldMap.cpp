#include "rulebook/world/CPregenWorldMap.h"

CPregenWorldMap::CPregenWorldMap(TUniqueID id, bool aiWorld) : CWorldMap(id, aiWorld)
{
    SetType(c_ElementType);
}

CPregenWorldMap::CPregenWorldMap(TElementSnapshot& kept) : CWorldMap(kept)
{
    SetType(c_ElementType);
}

CPregenWorldMap::~CPregenWorldMap() = default;
