#include "rulebook/unit/CTransportUnit.h"

CTransportUnit::CTransportUnit(TUniqueID id, bool aiWorld) : CArtificialUnit(id, aiWorld)
{
    SetType(c_ElementType);
}

CTransportUnit::CTransportUnit(TElementSnapshot& kept) : CArtificialUnit(kept)
{
    SetType(c_ElementType);
}

CTransportUnit::~CTransportUnit() = default;
