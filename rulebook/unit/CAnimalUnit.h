#pragma once
#include <cstdint>
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/RulebookExport.h"

// Type 40: a wild animal. Animals lead only animals, and none while a race unit leads them.
class RULEBOOK_API CAnimalUnit : public CUnitElement
{
public:
    static constexpr uint8_t c_ElementType = 40;

    CAnimalUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CAnimalUnit(TElementSnapshot& kept);
    ~CAnimalUnit() override;

    // The unit's tables are read for plain units only.
    bool ReadConstantsFromFile(const char*) override { return true; }  // 60
    using CUnitElement::ReadConstantsFromFile;
    bool ValidateCommand(CFightingElement& element, bool withSubTree) override;

protected:
    // Each animal message counts one byte more than the unit's, never written.
    size_t GetUnitPrototypeSpare() const override { return 1; }
    size_t GetUnitInstanceSpare() const override { return 1; }
};
