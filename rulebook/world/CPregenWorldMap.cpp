#include "rulebook/world/CPregenWorldMap.h"

CMapLocation CPregenWorldMap::s_MapCenter(nullptr, 1048576, 1048576);
uint32_t CPregenWorldMap::s_ContinentRadius = 512;

CPregenWorldMap::CPregenWorldMap(TUniqueID id, bool aiWorld) : CWorldMap(id, aiWorld)
{
    SetType(c_ElementType);
}

CPregenWorldMap::CPregenWorldMap(TElementSnapshot& kept) : CWorldMap(kept)
{
    SetType(c_ElementType);
}

CPregenWorldMap::~CPregenWorldMap() = default;
