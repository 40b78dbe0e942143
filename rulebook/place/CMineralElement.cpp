#include "rulebook/place/CMineralElement.h"
#include "bedrock/elements/CPlayerElement.h"
#include "groundwork/logger/CLogger.h"

CMineralElement::CMineralElement(TUniqueID id, bool aiWorld) : CPlaceElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CMineralElement::CMineralElement(TElementSnapshot& kept) : CPlaceElement(kept)
{
    SetType(c_ElementType);
}

CMineralElement::~CMineralElement() = default;

void CMineralElement::StartMining(CPlayerElement* player, int32_t strength)
{
    GLog(lmContent, lsDebug, "Mineral %I64X starts being mined for %I64X at strength %d\n", GetUniqueID(),
         player ? player->GetUniqueID() : NullElementID, strength);
}

bool CMineralElement::GetTerrainAt(const CMapLocation&, TTerrain& terrain)
{
    SetConstantSiteTerrain(terrain);
    return true;
}
