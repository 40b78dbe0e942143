/*
 * Builds the element as type 94 and picks its graphic on each client by comparing the owner's
 * controller with that client's own player element, so the real graphic is kept just where the two
 * match.
 */
#include "rulebook/world/CAdminEye.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/players/CPlayerElement.h"

CAdminEye::CAdminEye(TUniqueID id, bool aiWorld) : CBaseElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CAdminEye::CAdminEye(TElementSnapshot& kept) : CBaseElement(kept)
{
    SetType(c_ElementType);
}

CAdminEye::~CAdminEye() = default;

CMsg* CAdminEye::BuildCreatePrototypeMsg()
{
    return BuildPrototypeMsgOfLength(1);
}

void CAdminEye::DecideGraphicType(uint8_t type, uint8_t subType, TElementState, uint8_t& graphicType,
                                  uint8_t& graphicSubtype)
{
    const auto* owner = ElementCast<CMapLocatedElement>(GetOwnerPtr());
    const CMapLocatedElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    // A missing owner, client player or core globals object also ends in the hidden graphic below.
    if (owner && client && owner->GetController() == client)
    {
        graphicType = type;
        graphicSubtype = subType;
        return;
    }
    graphicType = c_HiddenGraphicType;
    graphicSubtype = c_HiddenGraphicSubtype;
}
