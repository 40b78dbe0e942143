#include "rulebook/city/CControlPoint.h"

CControlPoint::CControlPoint(TUniqueID id, bool aiWorld) : CBaseElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CControlPoint::CControlPoint(TElementSnapshot& kept) : CBaseElement(kept)
{
    SetType(c_ElementType);
}

CControlPoint::~CControlPoint() = default;
