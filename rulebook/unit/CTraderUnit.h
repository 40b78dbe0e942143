#pragma once
#include <cstdint>
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/RulebookExport.h"

// Type 43: a unit that carries and trades resources; registered below the artificial
// unit (44) although it is built on the unit element.
class RULEBOOK_API CTraderUnit : public CUnitElement
{
public:
    static constexpr uint8_t c_ElementType = 43;

    CTraderUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CTraderUnit(TElementSnapshot& kept);
    ~CTraderUnit() override;
};
