#include "rulebook/world/CAdminEye.h"

CAdminEye::CAdminEye(TUniqueID id, bool aiWorld) : CBaseElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CAdminEye::CAdminEye(TElementSnapshot& kept) : CBaseElement(kept)
{
    SetType(c_ElementType);
}

CAdminEye::~CAdminEye() = default;
