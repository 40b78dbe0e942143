/*
 * Decides which elements a wild animal may take under its command. ValidateCommand refuses a dead
 * animal first, then answers for itself and for present children, and only after that looks at
 * race-unit leaders and the type.
 */
#include "rulebook/unit/CAnimalUnit.h"

CAnimalUnit::CAnimalUnit(TUniqueID id, bool aiWorld) : CUnitElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CAnimalUnit::CAnimalUnit(TElementSnapshot& kept) : CUnitElement(kept)
{
    SetType(c_ElementType);
}

CAnimalUnit::~CAnimalUnit() = default;

namespace
{
bool IsRaceUnit(CBTreeElement* element)
{
    const CEngineElement* engine = ElementCast<CEngineElement>(element);
    return engine && engine->IsElementOfType(cetRaceUnit);
}
}  // namespace

bool CAnimalUnit::ValidateCommand(CFightingElement& element, bool)
{
    if (static_cast<int32_t>(GetElementState()) <= esDead)
        return false;
    if (&element == this)
        return true;
    if (!IsNeighbor(element) || IsContained() || element.IsContained())
        return false;
    // A present child stays valid whatever its type, because this answer comes before the type
    // test.
    if (element.GetParent() == this)
        return true;
    for (CBTreeElement* parent = element.GetParent(); parent && IsRaceUnit(parent); parent = parent->GetParent())
        if (parent == this)
            return false;
    if (IsRaceUnit(GetParent()))
        return false;
    return element.GetType() == c_ElementType;
}
