#include "rulebook/items/CItemElement.h"
#include "bedrock/economy/CCityEconomyServices.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/CContentGlobals.h"

CItemElement::CItemElement(TUniqueID id, bool aiWorld) : CAttributeElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CItemElement::CItemElement(TElementSnapshot& kept) : CAttributeElement(kept)
{
    SetType(c_ElementType);
}

CItemElement::~CItemElement() = default;

void CItemElement::TakeLocked(CEngineElement& holder)
{
    CCityEconomyServices* economy = ContentGlobals ? ContentGlobals->GetCityEconomy() : nullptr;
    if (!economy)
    {
        GLog(lmContent, lsSevere, "Item %I64X cannot be taken by %I64X: no city and economy services\n", GetUniqueID(),
             holder.GetUniqueID());
        return;
    }
    Lock();
    economy->ItemTakenBy(*this, holder);
    Unlock();
}
