/*
 * Makes an idle effect roam and counts one extra byte in each of its four built messages. While
 * GetLastRecv gives 0, TranslateToLowLevel searches for a random place 8 to 15 away and sends a go
 * command if the owner's county holds it. Every path returns true, whether or not a walk begins.
 */
#include "rulebook/world/CWanderingEffect.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/world/CRegionalSystem.h"
#include "wirebus/CMsg.h"

namespace
{
CMsg* WithSpareByte(CMsg* msg)
{
    // A null from the base builder passes through; a body of 40 bytes comes back counted as 41.
    return msg ? WithElementMsgLength(msg, msg->GetDataLen() + 1u) : nullptr;
}
}  // namespace

CWanderingEffect::CWanderingEffect(TUniqueID id, bool aiWorld) : CMovingElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CWanderingEffect::CWanderingEffect(TElementSnapshot& kept) : CMovingElement(kept)
{
    SetType(c_ElementType);
}

CWanderingEffect::~CWanderingEffect() = default;

CMsg* CWanderingEffect::BuildCreatePrototypeMsg()
{
    return WithSpareByte(CMovingElement::BuildCreatePrototypeMsg());
}

CMsg* CWanderingEffect::BuildAdditionalDataMsg()
{
    return WithSpareByte(CMovingElement::BuildAdditionalDataMsg());
}

CMsg* CWanderingEffect::BuildCreateInstanceMsg()
{
    return WithSpareByte(CMovingElement::BuildCreateInstanceMsg());
}

CMsg* CWanderingEffect::BuildUpdateInstanceMsg()
{
    return WithSpareByte(CMovingElement::BuildUpdateInstanceMsg());
}

bool CWanderingEffect::TranslateToLowLevel()
{
    if (GetLastRecv() != 0)
        return true;
    auto* hash = dynamic_cast<CRevPosHTQueries*>(GetRevPos());
    CRegionalSystem* regions = ContentGlobals ? ContentGlobals->GetRegionalSystem() : nullptr;
    if (!hash || !regions)
        return true;
    CMapLocation where;
    (void)hash->FindRandomPlace(where, *this, GetPosition(), c_MinWander, c_MaxWander, 0, false, false);
    // The place itself tells how the search went, so its return value is dropped.
    if (where == NULLPOINT)
        return true;
    // A place in another county is given up without a second search; the next call draws anew.
    if (regions->GetCountyPlayerAt(where) == GetOwnerPtr())
        (void)SendGoCommand(where, c_WanderLookAhead);
    return true;
}
