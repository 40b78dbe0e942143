#pragma once
#include <cstdint>
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/RulebookExport.h"

// Type 40: a wild animal.
class RULEBOOK_API CAnimalUnit : public CUnitElement
{
public:
    static constexpr uint8_t c_ElementType = 40;

    CAnimalUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CAnimalUnit(TElementSnapshot& kept);
    ~CAnimalUnit() override;
};
