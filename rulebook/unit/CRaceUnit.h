#pragma once
#include <cstdint>
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/RulebookExport.h"

// Type 34: a unit of one of the seven races, bought in cities.
class RULEBOOK_API CRaceUnit : public CUnitElement
{
public:
    static constexpr uint8_t c_ElementType = 34;

    CRaceUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CRaceUnit(TElementSnapshot& kept);
    ~CRaceUnit() override;
};
