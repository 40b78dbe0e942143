/*
 * Switches a map to table 0, or leaves it untouched while the core globals or their repository are
 * missing.
 */
#include "rulebook/world/MapTableZero.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/map/CMapTableRepository.h"

void UseMapTableZero(CBaseMap& map)
{
    const CMapTableRepository* tables = CoreGlobals ? CoreGlobals->GetMapTableRepository() : nullptr;
    if (tables)
        (void)map.UseMapTable(*tables, 0);
}
