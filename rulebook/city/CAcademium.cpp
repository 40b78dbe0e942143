#include "rulebook/city/CAcademium.h"

CAcademium::CAcademium(TUniqueID id, bool aiWorld) : CIndustryBuilding(id, aiWorld)
{
    SetType(c_ElementType);
}

CAcademium::CAcademium(TElementSnapshot& kept) : CIndustryBuilding(kept)
{
    SetType(c_ElementType);
}

CAcademium::~CAcademium() = default;
