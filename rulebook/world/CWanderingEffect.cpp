#include "rulebook/world/CWanderingEffect.h"

CWanderingEffect::CWanderingEffect(TUniqueID id, bool aiWorld) : CMovingElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CWanderingEffect::CWanderingEffect(TElementSnapshot& kept) : CMovingElement(kept)
{
    SetType(c_ElementType);
}

CWanderingEffect::~CWanderingEffect() = default;
