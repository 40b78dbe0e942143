#include "rulebook/unit/CUnitElement.h"

CSkillSystem* CUnitElement::s_SkillSystem = nullptr;
CEquipmentSystem* CUnitElement::s_EquipmentSystem = nullptr;

CUnitElement::CUnitElement(TUniqueID id, bool aiWorld) : CFightingElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CUnitElement::CUnitElement(TElementSnapshot& kept) : CFightingElement(kept)
{
    SetType(c_ElementType);
}

CUnitElement::~CUnitElement() = default;
