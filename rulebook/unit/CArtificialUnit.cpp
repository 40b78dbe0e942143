/*
 * Sets up built units and decides whom they may lead. ReadFromFile lets the unit layer load first
 * and then overwrites two attributes, so values the file gave for them do not survive.
 */
#include "rulebook/unit/CArtificialUnit.h"

CArtificialUnit::CArtificialUnit(TUniqueID id, bool aiWorld) : CUnitElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CArtificialUnit::CArtificialUnit(TElementSnapshot& kept) : CUnitElement(kept)
{
    SetType(c_ElementType);
}

CArtificialUnit::~CArtificialUnit() = default;

bool CArtificialUnit::ReadFromFile(const char* fileName)
{
    if (!CUnitElement::ReadFromFile(fileName))
        return false;
    SetColorAffinity(c_MachineColour);
    SetCharAttributeUnchecked(c_EnvironmentalismAttribute, 0);
    return true;
}

bool CArtificialUnit::ValidateCommand(CFightingElement& element, bool)
{
    if (static_cast<int32_t>(GetElementState()) <= esDead)
        return false;
    if (&element == this)
        return true;
    if (!IsNeighbor(element) || IsContained() || element.IsContained())
        return false;
    // The machine's own owner decides here; a machine without an owner passes.
    const CEngineElement* owner = GetOwnerPtr();
    return !owner || !owner->IsElementOfType(cetAvatarPlayer);
}
