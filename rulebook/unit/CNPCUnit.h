#pragma once
#include <cstdint>
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/RulebookExport.h"

// Type 36: a unit of a non-player character.
class RULEBOOK_API CNPCUnit : public CUnitElement
{
public:
    static constexpr uint8_t c_ElementType = 36;

    CNPCUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CNPCUnit(TElementSnapshot& kept);
    ~CNPCUnit() override;
};
