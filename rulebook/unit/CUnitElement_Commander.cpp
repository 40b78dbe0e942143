/*
 * Hands all map-located children of a unit to a new commander on the same location, or none of
 * them: one pass checks, a second moves.
 */
#include "bedrock/economy/CCityEconomyServices.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/unit/CUnitElement.h"

bool CUnitElement::MoveChildrenToCommander(CUnitElement& commander)
{
    if (commander.GetPosition() != GetPosition())
    {
        LogRecoverable(lmContent, "Unit %I64X: new commander %I64X stands elsewhere; nothing moved\n", GetUniqueID(),
                       commander.GetUniqueID());
        return false;
    }
    // Checked before anything moves, so that a refusal leaves both units as they were.
    for (CBTreeElement* node = GetFirstChild(); node; node = node->GetNextSibling())
    {
        auto* child = dynamic_cast<CMapLocatedElement*>(node);
        // Items are exempt, since being contained is normal for a carried item; any other
        // contained child refuses the whole move.
        if (child && !child->IsElementOfType(CItemElement::c_ElementType) && child->IsContained())
        {
            LogRecoverable(lmContent, "Unit %I64X: child %I64X is contained; nothing moved to %I64X\n", GetUniqueID(),
                           child->GetUniqueID(), commander.GetUniqueID());
            return false;
        }
    }
    CCityEconomyServices* economy = ContentGlobals ? ContentGlobals->GetCityEconomy() : nullptr;
    CBTreeElement* node = GetFirstChild();
    while (node)
    {
        // Read before the child moves, because changing its parent takes it out of this sibling
        // chain.
        CBTreeElement* next = node->GetNextSibling();
        if (auto* child = dynamic_cast<CMapLocatedElement*>(node))
        {
            if (auto* item = dynamic_cast<CItemElement*>(child))
            {
                // Told while the item still belongs to this unit; without an economy service the
                // item moves all the same.
                if (economy)
                    economy->ItemDroppedTo(*item);
                item->TakeLocked(commander);
            }
            child->ChangeParent(commander, true);
        }
        node = next;
    }
    return true;
}
