#include "faceplate/mmi/GetCellData.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/map/CRevPosHTCached.h"

bool GetCellData(const CMapLocation& where, uint32_t& out)
{
    out = 0;
    auto* hash = CoreGlobals ? dynamic_cast<CRevPosHTCached*>(CoreGlobals->GetRevPosHT()) : nullptr;
    if (!hash || !where.Map)
        return false;
    // Looking must not make squares the world has not filled: GetSquare would.
    const auto* square = static_cast<const CRevPosHTCachedSquare*>(hash->FindSquare(where));
    if (!square)
        return false;
    out = CRevPosHTCached::GetCellWord(*square, where);
    return true;
}
