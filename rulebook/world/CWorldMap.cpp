#include "rulebook/world/CWorldMap.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/map/CMapTableRepository.h"

namespace
{
// Movement is priced by table 0 of the repository; without a repository the engine's
// impassable defaults stay.
void UseTableZero(CBaseMap& map)
{
    const CMapTableRepository* tables = CoreGlobals ? CoreGlobals->GetMapTableRepository() : nullptr;
    if (tables)
        (void)map.UseMapTable(*tables, 0);
}
}  // namespace

CWorldMap::CWorldMap(TUniqueID id, bool aiWorld) : CBaseMap(id, aiWorld)
{
    SetType(c_ElementType);
    UseTableZero(*this);
}

CWorldMap::CWorldMap(TElementSnapshot& kept) : CBaseMap(kept)
{
    SetType(c_ElementType);
    UseTableZero(*this);
}

CWorldMap::~CWorldMap() = default;

bool CWorldMap::AllowsMovementCommands()
{
    return true;
}
