#pragma once
#include <cstdint>
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/RulebookExport.h"

// Type 44: a built unit (the base of transport, artillery and deploy units). Machines have
// colour affinity 2 and no environmentalism, take two unit slots and carry no items.
class RULEBOOK_API CArtificialUnit : public CUnitElement
{
public:
    static constexpr uint8_t c_ElementType = 44;
    static constexpr uint8_t c_MachineColour = 2;
    static constexpr int32_t c_SlotCost = 2;
    // The classes below keep their own bytes from here.
    static constexpr int32_t c_ClassAttribute = 49;

    CArtificialUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CArtificialUnit(TElementSnapshot& kept);
    ~CArtificialUnit() override;

    bool ReadFromFile(const char* fileName) override;  // 56
    using CUnitElement::ReadFromFile;
    // The unit's tables are read for plain units only.
    bool ReadConstantsFromFile(const char*) override { return true; }  // 60
    using CUnitElement::ReadConstantsFromFile;
    // Only units of players other than avatars may be led by a machine.
    bool ValidateCommand(CFightingElement& element, bool withSubTree) override;
    int32_t GetUnitSlotCost() override { return c_SlotCost; }         // 121
    bool CanTakeItem(CItemElement&, bool) override { return false; }  // 143

protected:
    size_t GetUnitPrototypeSpare() const override { return 1; }
    size_t GetUnitInstanceSpare() const override { return 1; }
};
